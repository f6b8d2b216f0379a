/*
 * Backs the fixture with one process-wide recorder. The platform entries are plain functions and
 * captureless lambdas, which hold no state, so they reach the current test's records through
 * Recorder(). Constructing a ProtocolTest empties that recorder and points a fresh session at the
 * table; the test then dispatches bytes from a StreamBuilder and reads what was recorded. The
 * mutex covers the block map alone.
 */
#include "protocol_fixture.h"

#include <cstring>
#include <mutex>

namespace protocol_test {

EngineRecorder& Recorder() {
  static EngineRecorder recorder;
  return recorder;
}

namespace {

// Capture send threads allocate beside the command thread.
std::mutex& BlocksMutex() {
  static std::mutex mutex;
  return mutex;
}

void* Given(void* block, uint32_t size) {
  const std::lock_guard lock(BlocksMutex());
  if (block) Recorder().blocks[block] = size;
  return block;
}

// A request at the limit is refused too: with failAllocationsFrom at 100, 99 bytes are given and
// 100 are not.
void* Allocate(uint32_t size) {
  return size >= Recorder().failAllocationsFrom ? nullptr : Given(std::malloc(size), size);
}

void* AllocateZeroed(uint32_t size) {
  return size >= Recorder().failAllocationsFrom ? nullptr : Given(std::calloc(1, size), size);
}

uint32_t Free(void* block) {
  {
    // The entry goes before the memory does. After std::free another thread could be given the
    // same address, and a late erase would drop that thread's new entry.
    const std::lock_guard lock(BlocksMutex());
    Recorder().blocks.erase(block);
  }
  std::free(block);
  return 0;
}

bool Send(engine::DriverRecord*, const void* data, uint16_t length, uint32_t) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  Recorder().packets.emplace_back(bytes, bytes + length);
  return true;
}

}  // namespace

size_t BlocksOfSize(uint32_t size) {
  const std::lock_guard lock(BlocksMutex());
  size_t count = 0;
  for (const auto& [block, blockSize] : Recorder().blocks) count += blockSize == size;
  return count;
}

PlatformLayerInterface MakeRecordingPlatform() {
  PlatformLayerInterface p{};
  p.version = kPlatformLayerVersion2;
  p.sessionStart = [](engine::DriverRecord*) { ++Recorder().sessionStarts; };
  p.sessionNotify = [](engine::DriverRecord*) { ++Recorder().sessionStops; };
  p.allocate = &Allocate;
  p.allocateZeroed = &AllocateZeroed;
  p.free = &Free;
  p.copy = std::memcpy;
  p.fill = std::memset;
  p.queryGraphicsValue = [] { return Recorder().graphicsValue; };
  p.queryGraphicsValueOk = [] { return true; };
  p.getTime = [] { return Recorder().now; };
  p.raiseEvent = [](uint8_t code, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    Recorder().events.push_back({code, a, b, c, d, e});
  };
  p.sendToServer = &Send;
  p.setPointer = [](engine::DriverRecord*, uint64_t image) {
    Recorder().pointers.push_back(image);
    return true;
  };
  p.createAndSetCursor = [](QxSessionContext* session, uint32_t x, uint32_t y, bool monochrome, const void* firstData,
                            const engine::PointerBitmapDescriptor* first, const void* secondData,
                            const engine::PointerBitmapDescriptor* second) -> uint32_t {
    // The descriptor is read even when the data is null, so both descriptors must be valid; null
    // data gives an empty plane.
    const auto plane = [](const void* data, const engine::PointerBitmapDescriptor* d) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      return PointerPlane{*d, bytes ? Bytes(bytes, bytes + size_t{d->height} * d->stride) : Bytes{}};
    };
    Recorder().createdPointers.push_back({x, y, monochrome, plane(firstData, first), plane(secondData, second)});
    // Counted after the push, so image n is createdPointers[n - 1] and no pointer gets 0.
    session->pointerImage = Recorder().createdPointers.size();
    return 0;
  };
  p.freeDecodeStaging = [](QxSessionContext* session) -> uint32_t {
    Free(session->decodeStaging.ringStart);
    // Cleared so that a second call frees null, which does nothing.
    session->decodeStaging.ringStart = nullptr;
    session->decodeStaging.ringSize = 0;
    return 0;
  };
  return p;
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02. The
// loop tests after writing, so 0 still takes one byte.
StreamBuilder& StreamBuilder::Var(uint32_t v) {
  do {
    uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v) byte |= 0x80;
    U8(byte);
  } while (v);
  return *this;
}

// The second value goes first and shares its top byte with the 0xC0 bits, so it keeps only its low
// 30 bits; the first keeps all 32. Pair(640, 480) writes C0 00 01 E0 00 00 02 80.
StreamBuilder& StreamBuilder::Pair(uint32_t a, uint32_t b) {
  // Always the 8-byte form: the readers' own tests cover the short ones.
  return U8(static_cast<uint8_t>(0xC0 | (b >> 24 & 0x3F)))
      .U8(b >> 16)
      .U8(b >> 8)
      .U8(b)
      .U8(a >> 24)
      .U8(a >> 16)
      .U8(a >> 8)
      .U8(a);
}

// Same layout as Pair, on two's complement values: a dy of -10 goes out as FF FF FF F6.
StreamBuilder& StreamBuilder::Delta(int32_t dx, int32_t dy) {
  const auto x = static_cast<uint32_t>(dx), y = static_cast<uint32_t>(dy);
  return U8(static_cast<uint8_t>(0xC0 | (y >> 24 & 0x3F)))
      .U8(y >> 16)
      .U8(y >> 8)
      .U8(y)
      .U8(x >> 24)
      .U8(x >> 16)
      .U8(x >> 8)
      .U8(x);
}

StreamBuilder& StreamBuilder::Init(uint8_t version, uint32_t echo, const Bytes& caps) {
  Command(0x90).U8(version).U32(echo).U8(5).Pair(640, 480).Var(22).Var(14).Var(65536).Var(0).Var(0);
  // Below version 3 the caps are ignored; from 3 on their length must fit 16 bits.
  if (version >= 3) U16(static_cast<uint16_t>(caps.size())).U16(0).Raw(caps);
  return *this;
}

ProtocolTest::ProtocolTest() : platform(MakeRecordingPlatform()), session(std::make_unique<QxSessionContext>()) {
  // Drops what the previous test left, including an allocation limit it may have set.
  Recorder() = {};
  session->platform = &platform;
  session->cachePowerLimit = 22;
  session->handlePowerLimit = 15;
  session->maxObjectSizeLimit = (1u << 22) / 12 - 2048;
  session->chunkPower = 30;
  session->desktopColourCode = 7;
}

// A handler called without INIT may leave decode scratch, which only a session's stop would give back.
ProtocolTest::~ProtocolTest() {
  if (session && session->decodeStaging.stagingBuffer && platform.free)
    platform.free(session->decodeStaging.stagingBuffer);
}

}  // namespace protocol_test
