// Video geometry: real H.264 access units (the server's sample clip, 160 x 96, which the ffmpeg program encodes at
// build time) drawn into rectangles, regions and contexts that the input chooses, and that need not match the
// pictures. Each input starts with INIT, which makes the display, its decoders and the uncached frame afresh.
//
// Input: [u8 settings] then records [u8 kind][u16 length][bytes]. Kind modulo 4:
//   0  an uncached frame: [u8 unit][u8 command][u8 format][u16 x][u16 y][u16 width][u16 height][u8 pieces] then the
//      operands that the command reads after them (the extra word, the region count and regions, and the alpha
//      flags that the client's capabilities ask for); the unit's bytes follow as the frame, cut into that many
//      pieces (the second and later by the continuation command)
//   1  a context's creation: the block of CREATE_LOSSTOLERANT_CONTEXT after its kind
//   2  a context's update: [u8 unit] then the update block's header; the unit's bytes follow as its payload
//   3  channel data, delivered as it stands
// Bits 0 to 2 of the settings turn on the driver's settings that ignore errors, bit 3 every trace class.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "fuzzed_session.h"
#include "server/recording.h"
#include "server/sample_video.h"
#include "server/stream.h"

namespace {

constexpr uint32_t kRecordKinds = 4;
constexpr uint8_t kFrame = 0, kCreate = 1, kUpdate = 2;
// The uncached frame's commands: one start of each kind and the continuation.
constexpr uint8_t kStartCommands[] = {0xC2, 0xC5, 0xC8};
constexpr uint8_t kContinue = 0xC3;
constexpr uint8_t kCreateContext = 0xCC;
constexpr uint8_t kUpdateContext = 0xCD;
constexpr uint8_t kKnownKind = 1;
constexpr uint8_t kMostPieces = 8;

std::vector<uint8_t> InitStream() {
  server::InitParams init;
  init.width = 320;
  init.height = 240;
  return server::Stream().Init(init).Take();
}

std::span<const uint8_t> Unit(uint8_t index) {
  static const std::vector<std::span<const uint8_t>> units = server::SampleVideoFrames();
  return units[index % units.size()];
}

std::vector<uint8_t> Frame(std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint8_t unitIndex = 0, command = 0, format = 0, pieces = 0;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  if (!in.ReadU8(unitIndex) || !in.ReadU8(command) || !in.ReadU8(format) || !in.ReadU16(x) || !in.ReadU16(y) ||
      !in.ReadU16(width) || !in.ReadU16(height) || !in.ReadU8(pieces))
    return {};
  const std::span<const uint8_t> unit = Unit(unitIndex);
  base::ByteWriter out;
  out.U8(kStartCommands[command % std::size(kStartCommands)]).U32(static_cast<uint32_t>(unit.size())).U8(format);
  out.U16(x).U16(y).U16(width).U16(height).Bytes(in.Rest());
  const size_t count = std::clamp<size_t>(pieces % kMostPieces, 1, unit.size());
  const size_t step = (unit.size() + count - 1) / count;
  for (size_t start = 0; start < unit.size(); start += step) {
    const auto piece = unit.subspan(start, std::min(step, unit.size() - start));
    if (start > 0) out.U8(kContinue);
    server::Stream::PutVarUInt(out, static_cast<uint32_t>(piece.size()));
    out.Bytes(piece);
  }
  return out.Take();
}

std::vector<uint8_t> Block(uint8_t command, std::span<const uint8_t> block, std::span<const uint8_t> payload = {}) {
  base::ByteWriter out;
  out.U8(command).U8(kKnownKind).U16(static_cast<uint16_t>(block.size() + payload.size()));
  out.Bytes(block).Bytes(payload);
  return out.Take();
}

std::vector<uint8_t> Update(std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint8_t unitIndex = 0;
  if (!in.ReadU8(unitIndex)) return {};
  return Block(kUpdateContext, in.Rest(), Unit(unitIndex));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::ByteReader in(data, size);
  uint8_t settings = 0;
  if (!in.ReadU8(settings)) return 0;
  fuzz::FuzzedSession& session = fuzz::FuzzedSession::Get();
  session.Ensure(settings);
  session.Deliver(server::qxr_kind::kReliable, InitStream());

  uint8_t kind = 0;
  std::span<const uint8_t> bytes;
  while (fuzz::ReadRecord(in, kind, bytes)) {
    std::vector<uint8_t> commands;
    switch (kind % kRecordKinds) {
      case kFrame:
        commands = Frame(bytes);
        break;
      case kCreate:
        commands = Block(kCreateContext, bytes);
        break;
      case kUpdate:
        commands = Update(bytes);
        break;
      default:
        commands.assign(bytes.begin(), bytes.end());
    }
    session.Deliver(server::qxr_kind::kReliable, commands);
  }
  const uint8_t endOfFrame[] = {server::command::kEndOfFrame, 0};
  session.Deliver(server::qxr_kind::kReliable, endOfFrame);
  session.Engine().Poll();
  return 0;
}
