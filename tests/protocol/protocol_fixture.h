#pragma once
// A session as the dispatcher sees it, with a platform layer whose entries record what the driver asks of the
// engine (packets sent upstream, the pointer, the time), and a builder of command-stream bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "base/byte_writer.h"
#include "protocol/dispatcher.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace protocol_test {

using Bytes = std::vector<uint8_t>;

// What the platform layer's entries saw, for the one session of a test.
struct PointerPlane {
  engine::PointerBitmapDescriptor descriptor;
  Bytes bytes;  // height x stride bytes of the plane
};
struct CreatedPointer {
  uint32_t hotSpotX, hotSpotY;
  bool monochrome;
  PointerPlane first, second;
};

struct EngineRecorder {
  // The blocks that the memory entries gave and that are not back yet, with their sizes; sizes from this one on
  // are refused.
  std::map<const void*, uint32_t> blocks;
  uint32_t failAllocationsFrom = UINT32_MAX;
  std::vector<Bytes> packets;
  std::vector<CreatedPointer> createdPointers;
  std::vector<uint64_t> pointers;
  uint32_t now = 0;
  int sessionStarts = 0;
  int sessionStops = 0;
  bool graphicsValue = true;
  std::vector<std::array<uint32_t, 6>> events;
};
EngineRecorder& Recorder();
// How many of the outstanding blocks have this size.
size_t BlocksOfSize(uint32_t size);

// A platform layer of version 2 whose entries are those of the recorder (memory from the C heap).
PlatformLayerInterface MakeRecordingPlatform();

// The operands of the stream, in the order the builder is told; Command starts a command by its byte.
class StreamBuilder {
 public:
  StreamBuilder& Command(uint8_t byte) { return U8(byte); }
  StreamBuilder& U8(uint8_t v) { return Put(v); }
  StreamBuilder& U16(uint16_t v) { return Put(v); }
  StreamBuilder& U32(uint32_t v) { return Put(v); }
  StreamBuilder& Raw(const Bytes& bytes) {
    out_.Bytes(bytes);
    return *this;
  }
  StreamBuilder& Var(uint32_t v);
  StreamBuilder& Pair(uint32_t a, uint32_t b);
  StreamBuilder& Delta(int32_t dx, int32_t dy);  // the 8-byte form, which holds any pair
  // A relative rectangle: delta of the origin from the last point, then the size.
  StreamBuilder& RelRect(int32_t dx, int32_t dy, uint32_t width, uint32_t height) {
    return Delta(dx, dy).Pair(width, height);
  }
  StreamBuilder& Rgb(uint8_t r, uint8_t g, uint8_t b) { return U8(r).U8(g).U8(b); }

  // INIT of the given version at 24-bit colour with a cache the default session accepts.
  StreamBuilder& Init(uint8_t version = 2, uint32_t echo = 0x5DF0AB46, const Bytes& caps = {});
  StreamBuilder& EndOfFrame() { return Command(0xBE).U8(0); }

  Bytes Take() { return out_.Take(); }

 private:
  template <typename T>
  StreamBuilder& Put(T v) {
    out_.Write(v);
    return *this;
  }
  base::ByteWriter out_;
};

class ProtocolTest : public ::testing::Test {
 protected:
  ProtocolTest();
  ~ProtocolTest() override;

  bool Dispatch(const Bytes& bytes) {
    return QxPrepareAndDispatch(*session, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, &errorInfo);
  }
  const std::vector<Bytes>& Packets() const { return Recorder().packets; }

  PlatformLayerInterface platform;
  std::unique_ptr<QxSessionContext> session;
  QxErrorInfo errorInfo;
};

}  // namespace protocol_test
