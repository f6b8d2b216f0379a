/*
 * Reads the operands of the two context commands in two steps: the block is taken off the command
 * stream whole, then its fields are read from a reader over that block alone. A block of another
 * kind is accepted with only its kind filled in, so whoever uses the operands must look at the
 * kind first.
 */
#include "protocol/commands/loss_tolerant_commands.h"

#include "base/byte_reader.h"
#include "protocol/command_stream.h"
#include "protocol/dispatcher.h"

namespace {
constexpr uint8_t kKnownKind = 1;
// 1 + 1 + 2 + 1 + 1 bytes and four 16-bit numbers make 14.
constexpr uint16_t kCreateBlockBytes = 14;
constexpr uint16_t kUpdateHeaderBytes = 8;

// The kind and the block it introduces, consumed whole.
bool ReadBlock(QxCommandStream& stream, uint8_t& kind, std::span<const uint8_t>& block) {
  uint16_t length = 0;
  return StreamReadU8(stream, kind) && StreamReadU16(stream, length) && StreamReadBytes(stream, length, block);
}

uint32_t Widened(base::ByteReader& in) {
  uint16_t value = 0;
  in.ReadU16(value);
  return value;
}
}  // namespace

bool validate_QX2_CREATE_LOSSTOLERANT_CONTEXT(QxCommandStream& stream, QxCreateContextParams& p) {
  std::span<const uint8_t> block;
  if (!ReadBlock(stream, p.kind, block)) return QxDataRejected(stream);
  if (p.kind != kKnownKind) return true;
  // This one check covers the reads below, which is why their results are not looked at. A longer
  // block is accepted and its surplus ignored.
  if (block.size() < kCreateBlockBytes) return QxDataRejected(stream);
  base::ByteReader in(block);
  in.ReadU8(p.contextId);
  in.ReadU8(p.mode);
  in.ReadU16(p.contextFlags);
  in.ReadU8(p.codec);
  in.ReadU8(p.colorFormat);
  p.left = Widened(in);
  p.top = Widened(in);
  p.width = Widened(in);
  p.height = Widened(in);
  return true;
}

bool validate_QX2_UPDATE_LOSSTOLERANT_CONTEXT(QxCommandStream& stream, QxUpdateContextParams& p) {
  std::span<const uint8_t> block;
  if (!ReadBlock(stream, p.kind, block)) return QxDataRejected(stream);
  if (p.kind != kKnownKind) return true;
  // The five fields take 1 + 1 + 2 + 2 + 2 = 8 bytes; a block of exactly 8 gives an empty payload.
  if (block.size() < kUpdateHeaderBytes) return QxDataRejected(stream);
  base::ByteReader in(block);
  in.ReadU8(p.contextId);
  in.ReadU8(p.updateFlags);
  in.ReadU16(p.sequence);
  in.ReadU16(p.frameId);
  in.ReadU16(p.reference);
  p.payload = in.Rest();
  p.payloadLength = static_cast<uint32_t>(p.payload.size());
  return true;
}
