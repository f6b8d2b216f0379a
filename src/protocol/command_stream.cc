#include "protocol/command_stream.h"

#include "gfx/bitmap_description.h"
#include "protocol/session_context.h"

namespace {

constexpr int kVarUIntMaxBytes = 5;
constexpr uint8_t kVarUIntMore = 0x80;
constexpr uint8_t kVarUIntGroup = 0x7F;

// The top two bits of the first byte of a pair say how long it is.
enum PairForm : uint8_t { kOneByte = 0, kTwoBytes = 1, kFourBytes = 2, kEightBytes = 3 };
constexpr PairForm FormOf(uint8_t lead) {
  return static_cast<PairForm>(lead >> 6);
}
constexpr size_t kFormLength[] = {1, 2, 4, 8};
constexpr uint8_t kLowSix = 0x3F;
constexpr uint8_t kDeltaSwapBit = 0x20;

constexpr int32_t kMinX = INT32_MIN;
constexpr int32_t kYLimit = 0x1FFFFFFF;

constexpr int32_t SignExtend(uint32_t value, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

// Reads a pair's whole encoding at once; the bytes after the lead come back big-endian.
bool ReadPairBytes(QxCommandStream& stream, uint8_t& lead, std::span<const uint8_t>& rest) {
  if (!stream.reader.ReadU8(lead)) return false;
  return stream.reader.ReadBytes(kFormLength[FormOf(lead)] - 1, rest);
}

uint32_t BigEndian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// 5-bit channels widen to 8 bits by repeating their top bits.
constexpr uint8_t Widen5(uint32_t channel) {
  return static_cast<uint8_t>(channel << 3 | channel >> 2);
}

}  // namespace

bool StreamReadU8(QxCommandStream& stream, uint8_t& value) {
  return stream.reader.ReadU8(value);
}
bool StreamReadU16(QxCommandStream& stream, uint16_t& value) {
  return stream.reader.ReadU16(value);
}
bool StreamReadU32(QxCommandStream& stream, uint32_t& value) {
  return stream.reader.ReadU32(value);
}
bool StreamSkip(QxCommandStream& stream, uint32_t count) {
  return stream.reader.Skip(count);
}
bool StreamReadBytes(QxCommandStream& stream, uint32_t count, std::span<const uint8_t>& bytes) {
  return stream.reader.ReadBytes(count, bytes);
}

bool StreamReadVarUInt(QxCommandStream& stream, uint32_t& value) {
  uint32_t result = 0;
  for (int i = 0; i < kVarUIntMaxBytes; ++i) {
    uint8_t byte = 0;
    if (!stream.reader.ReadU8(byte)) return false;
    result |= static_cast<uint32_t>(byte & kVarUIntGroup) << (7 * i);
    if (!(byte & kVarUIntMore)) break;
  }
  value = result;
  return true;
}

bool StreamReadPackedPair(QxCommandStream& stream, uint32_t& a, uint32_t& b) {
  uint8_t lead = 0;
  std::span<const uint8_t> rest;
  if (!ReadPairBytes(stream, lead, rest)) return false;
  switch (FormOf(lead)) {
    case kOneByte:
      b = (lead >> 3) & 7;
      a = lead & 7;
      break;
    case kTwoBytes:
      b = lead & kLowSix;
      a = rest[0];
      break;
    case kFourBytes:
      b = static_cast<uint32_t>(lead & kLowSix) << 8 | rest[0];
      a = BigEndian(rest.subspan(1, 2));
      break;
    case kEightBytes:
      b = static_cast<uint32_t>(lead & kLowSix) << 24 | BigEndian(rest.subspan(0, 3));
      a = BigEndian(rest.subspan(3, 4));
      break;
  }
  return true;
}

bool StreamReadDeltaPair(QxCommandStream& stream, int32_t& dx, int32_t& dy) {
  uint8_t lead = 0;
  std::span<const uint8_t> rest;
  if (!ReadPairBytes(stream, lead, rest)) return false;
  const int32_t s5 = SignExtend(lead & 0x1F, 5);
  const int32_t s6 = SignExtend(lead & kLowSix, 6);
  const bool swapped = lead & kDeltaSwapBit;
  switch (FormOf(lead)) {
    case kOneByte:
      dx = swapped ? 0 : s5;
      dy = swapped ? s5 : 0;
      break;
    case kTwoBytes: {
      const int32_t second = static_cast<int8_t>(rest[0]);
      dx = swapped ? second : s5;
      dy = swapped ? s5 : second;
      break;
    }
    case kFourBytes:
      dx = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int8_t>(rest[1])) << 8 | rest[2]);
      dy = static_cast<int32_t>(static_cast<uint32_t>(s6) << 8 | rest[0]);
      break;
    case kEightBytes:
      dx = static_cast<int32_t>(BigEndian(rest.subspan(3, 4)));
      dy = static_cast<int32_t>(static_cast<uint32_t>(s6) << 24 | BigEndian(rest.subspan(0, 3)));
      break;
  }
  return true;
}

bool IsValidCoordinatePair(int32_t x, int32_t y) {
  return x != kMinX && y >= -kYLimit && y <= kYLimit;
}

bool IsValidRect(const QxRect& r) {
  return r.right >= r.left && r.bottom >= r.top && r.left != kMinX && r.right != kMinX && r.top >= -kYLimit &&
         r.top <= kYLimit && r.bottom >= -kYLimit && r.bottom <= kYLimit;
}

bool StreamReadPoint(QxCommandStream& stream, int32_t& x, int32_t& y) {
  uint32_t a = 0, b = 0;
  if (!StreamReadPackedPair(stream, a, b)) return false;
  x = static_cast<int32_t>(a);
  y = static_cast<int32_t>(b);
  return IsValidCoordinatePair(x, y);
}

// Far corners wrap in 32 bits, as on the wire; IsValidRect refuses what wrapped below the origin.
static QxRect WithSize(int32_t left, int32_t top, uint32_t width, uint32_t height) {
  return {left, top, static_cast<int32_t>(static_cast<uint32_t>(left) + width),
          static_cast<int32_t>(static_cast<uint32_t>(top) + height)};
}

bool StreamReadRectangle(QxCommandStream& stream, QxRect& rect) {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  if (!StreamReadPackedPair(stream, left, top) || !StreamReadPackedPair(stream, width, height)) return false;
  rect = WithSize(static_cast<int32_t>(left), static_cast<int32_t>(top), width, height);
  return IsValidRect(rect);
}

static bool ReadRelativePoint(QxCommandStream& stream, int32_t& x, int32_t& y) {
  int32_t dx = 0, dy = 0;
  if (!StreamReadDeltaPair(stream, dx, dy)) return false;
  x = static_cast<int32_t>(static_cast<uint32_t>(stream.lastX) + static_cast<uint32_t>(dx));
  y = static_cast<int32_t>(static_cast<uint32_t>(stream.lastY) + static_cast<uint32_t>(dy));
  if (!IsValidCoordinatePair(x, y)) return false;
  stream.SetLastPoint({x, y});
  return true;
}

bool StreamReadCoordinates(QxCommandStream& stream, int32_t& x, int32_t& y) {
  return ReadRelativePoint(stream, x, y);
}

bool StreamReadRectangleShort(QxCommandStream& stream, QxRect& rect) {
  int32_t left = 0, top = 0;
  uint32_t width = 0, height = 0;
  if (!ReadRelativePoint(stream, left, top) || !StreamReadPackedPair(stream, width, height)) return false;
  rect = WithSize(left, top, width, height);
  return IsValidRect(rect);
}

bool StreamReadColor(QxCommandStream& stream, QxColor& color) {
  // desktopColourCode is the colour mode that INIT chose.
  const uint32_t mode = stream.session ? stream.session->desktopColourCode : ovn::gfx::kColorModeNone;
  switch (mode) {
    case ovn::gfx::kColorMode1Bpp:
    case ovn::gfx::kColorMode4Bpp:
    case ovn::gfx::kColorMode8Bpp:
      if (!stream.reader.ReadU8(color.redOrIndex)) return false;
      color.kind = ovn::gfx::ColorKind::kPaletteIndex;
      return true;
    case ovn::gfx::kColorMode15Bpp:
    case ovn::gfx::kColorMode16Bpp: {
      uint16_t pixel = 0;
      if (!stream.reader.ReadU16(pixel)) return false;
      color = {Widen5(pixel >> 10 & 0x1F), Widen5(pixel >> 5 & 0x1F), Widen5(pixel & 0x1F),
               ovn::gfx::ColorKind::kDirect};
      return true;
    }
    case ovn::gfx::kColorMode24Bpp: {
      std::span<const uint8_t> bytes;
      if (!stream.reader.ReadBytes(3, bytes)) return false;
      color = {bytes[0], bytes[1], bytes[2], ovn::gfx::ColorKind::kDirect};
      return true;
    }
    default:
      return false;
  }
}
