#include "protocol/images/uncached_bitmap.h"

#include <new>
#include <vector>

#include "protocol/command_ids.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

// One dirty region: the whole frame.
constexpr uint8_t kStartWhole = QxCommandByte(QxCommand::kBitbltImageAvoidCache);
// The next piece of the frame in progress.
constexpr uint8_t kContinue = QxCommandByte(QxCommand::kExtendBitbltImageAvoidCache);
// A list of dirty regions.
constexpr uint8_t kStartRegions = QxCommandByte(QxCommand::kBitbltImageRegionAvoidCache);
// An extra value, then as kStartRegions.
constexpr uint8_t kStartExtended = QxCommandByte(QxCommand::kBitbltImageAvoidCacheEx);
constexpr uint16_t kRegionCountMask = 0x1F;
constexpr uint16_t kRegionFlag = 0x8000;
// Room behind the frame's bytes that the decoders may read.
constexpr uint64_t kFrameSlack = 6;

// The frame in progress. Its buffer grows with the bytes that arrive, so that the declared length of a frame that
// never comes cannot claim memory.
struct UncachedFrameState {
  bool inProgress = false;  // a start has come and its frame is not complete
  uint32_t received = 0;
  uint32_t total = 0;
  ovn::gfx::BitmapDescription description;
  int32_t destX = 0;
  int32_t destY = 0;
  QxUncachedFrame frame;
  QxRegionList regions;
  uint8_t alphaFlags = 0;
  uint32_t alphaLength = 0;
  std::vector<uint8_t> buffer;
};

UncachedFrameState& State() {
  static auto* state = new UncachedFrameState;
  return *state;
}

bool ReadStart(QxCommandStream& stream, UncachedFrameState& s, uint8_t commandByte) {
  uint8_t format = 0;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  if (!StreamReadU32(stream, s.total) || !StreamReadU8(stream, format) || !StreamReadU16(stream, x) ||
      !StreamReadU16(stream, y) || !StreamReadU16(stream, width) || !StreamReadU16(stream, height)) {
    return false;
  }
  s.frame = {};
  s.frame.codec = format >> 4;
  s.destX = x;
  s.destY = y;
  s.regions = {};
  if (commandByte == kStartWhole) {
    s.regions.count = 1;
    s.regions.regions[0] = {0, 0, width, height};
  } else {
    if (commandByte == kStartExtended && !StreamReadU32(stream, s.frame.extra)) return false;
    uint16_t countWord = 0;
    if (!StreamReadU16(stream, countWord)) return false;
    s.regions.count = uint8_t(countWord & kRegionCountMask);
    s.regions.flag = (countWord & kRegionFlag) ? 1 : 0;
    for (uint32_t i = 0; i < s.regions.count; ++i) {
      for (uint32_t& edge : s.regions.regions[i]) {
        uint16_t value = 0;
        if (!StreamReadU16(stream, value)) return false;
        edge = value;
      }
    }
  }
  s.description = {};
  s.description.width = width;
  s.description.height = height;
  s.description.colorMode = ovn::gfx::kColorMode24Bpp;
  s.alphaFlags = 0;
  s.alphaLength = 0;
  if (stream.session && stream.session->capabilities.flags44.present) {
    if (!StreamReadU8(stream, s.alphaFlags)) return false;
    if ((s.alphaFlags & ovn::gfx::kAlphaFlagPlane) && !StreamReadVarUInt(stream, s.alphaLength)) return false;
  }
  if (s.alphaLength > s.total) return false;
  s.frame.colourLength = s.total - s.alphaLength;
  s.description.alphaFlags = s.alphaFlags;
  return true;
}

}  // namespace

void ResetReceivedUncachedBitmapData() {
  State().received = 0;
  State().inProgress = false;
}

bool Qx2ReceiveUncachedBitmap(QxCommandStream& stream, QxUncachedBitmapParams& p, uint8_t commandByte) {
  UncachedFrameState& s = State();
  const bool starts = commandByte == kStartWhole || commandByte == kStartRegions || commandByte == kStartExtended;
  if (!starts && commandByte != kContinue) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveUncachedBitmap: command 0x%02x taken as a continuation", commandByte);
  }
  if (starts) {
    if (s.inProgress) {
      DVQ_TRACE(DVQ_INFO, "Qx2ReceiveUncachedBitmap: a new frame while %u of %u bytes had come", s.received, s.total);
      ResetReceivedUncachedBitmapData();
      return false;
    }
    if (!ReadStart(stream, s, commandByte)) {
      DVQ_TRACE(DVQ_INFO, "Qx2ReceiveUncachedBitmap: the frame's description is cut short");
      return false;
    }
    s.inProgress = true;
  } else if (!s.inProgress) {
    // A continuation of no frame would be taken for the last frame's pieces.
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveUncachedBitmap: a piece without a frame");
    return false;
  }

  uint32_t length = 0;
  std::span<const uint8_t> piece;
  if (!StreamReadVarUInt(stream, length) || uint64_t{s.received} + length > uint64_t{s.total} + kFrameSlack ||
      !StreamReadBytes(stream, length, piece)) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveUncachedBitmap: a piece of %u bytes does not fit the frame", length);
    return false;
  }
  try {
    // A new frame starts the buffer over; the piece is appended without the buffer being cleared first.
    s.buffer.resize(s.received);
    s.buffer.insert(s.buffer.end(), piece.begin(), piece.end());
  } catch (const std::bad_alloc&) {
    DVQ_TRACE(DVQ_ERROR, "Qx2ReceiveUncachedBitmap: no memory for %u more bytes", length);
    return false;
  }

  s.frame.data = s.buffer.data();
  p.description = s.description;
  p.destX = s.destX;
  p.destY = s.destY;
  p.frame = &s.frame;
  p.regions = &s.regions;
  p.piece = s.buffer.data() + s.received;
  p.pieceLength = length;
  p.startedFrame = starts;
  p.alphaFlags = s.alphaFlags;
  p.alphaLength = s.alphaLength;
  p.alpha = s.alphaLength ? s.buffer.data() + s.frame.colourLength : nullptr;

  s.received += length;
  constexpr uint32_t kCodecH264 = 6;
  if (s.frame.codec == kCodecH264 && stream.session) stream.session->AddToCounter(QxCounter::kH264ByteCount, length);
  p.complete = s.received >= s.total;
  if (p.complete) ResetReceivedUncachedBitmapData();
  if (p.alpha && s.buffer.size() < s.total) p.alpha = nullptr;  // not all here yet
  return true;
}
