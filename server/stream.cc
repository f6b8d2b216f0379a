#include "server/stream.h"

namespace server {

namespace {
constexpr uint32_t kOneByteLimit = 8;
constexpr uint32_t kTwoByteFirstLimit = 256;
constexpr uint32_t kTwoByteSecondLimit = 64;
constexpr uint32_t kFourByteFirstLimit = 1u << 16;
constexpr uint32_t kFourByteSecondLimit = 1u << 14;
constexpr uint8_t kFormTwoBytes = 0x40;
constexpr uint8_t kFormFourBytes = 0x80;
constexpr uint8_t kFormEightBytes = 0xC0;
constexpr uint8_t kDeltaSwapped = 0x20;
constexpr uint8_t kLowFiveBits = 0x1F;
constexpr uint8_t kLowSixBits = 0x3F;
constexpr uint8_t kVarContinues = 0x80;
constexpr uint8_t kVarGroup = 0x7F;
constexpr uint8_t kEndOfFrameOperand = 0;
constexpr uint8_t kRgb15ChannelShift = 3;

bool FitsSigned(int32_t value, int bits) {
  const int32_t limit = 1 << (bits - 1);
  return value >= -limit && value < limit;
}
}  // namespace

void Stream::PutPackedPair(base::ByteWriter& out, uint32_t a, uint32_t b) {
  if (a < kOneByteLimit && b < kOneByteLimit) {
    out.U8(static_cast<uint8_t>(b << 3 | a));
  } else if (a < kTwoByteFirstLimit && b < kTwoByteSecondLimit) {
    out.U8(static_cast<uint8_t>(kFormTwoBytes | b)).U8(static_cast<uint8_t>(a));
  } else if (a < kFourByteFirstLimit && b < kFourByteSecondLimit) {
    out.U8(static_cast<uint8_t>(kFormFourBytes | b >> 8)).U8(static_cast<uint8_t>(b));
    out.U8(static_cast<uint8_t>(a >> 8)).U8(static_cast<uint8_t>(a));
  } else {
    out.U8(static_cast<uint8_t>(kFormEightBytes | ((b >> 24) & kLowSixBits))).U8(static_cast<uint8_t>(b >> 16));
    out.U8(static_cast<uint8_t>(b >> 8)).U8(static_cast<uint8_t>(b));
    out.U8(static_cast<uint8_t>(a >> 24)).U8(static_cast<uint8_t>(a >> 16));
    out.U8(static_cast<uint8_t>(a >> 8)).U8(static_cast<uint8_t>(a));
  }
}

void Stream::PutDeltaPair(base::ByteWriter& out, int32_t dx, int32_t dy) {
  if (dy == 0 && FitsSigned(dx, 5)) {
    out.U8(static_cast<uint8_t>(dx & kLowFiveBits));
  } else if (dx == 0 && FitsSigned(dy, 5)) {
    out.U8(static_cast<uint8_t>(kDeltaSwapped | (dy & kLowFiveBits)));
  } else if (FitsSigned(dx, 5) && FitsSigned(dy, 8)) {
    out.U8(static_cast<uint8_t>(kFormTwoBytes | (dx & kLowFiveBits))).U8(static_cast<uint8_t>(dy));
  } else if (FitsSigned(dy, 5) && FitsSigned(dx, 8)) {
    out.U8(static_cast<uint8_t>(kFormTwoBytes | kDeltaSwapped | (dy & kLowFiveBits))).U8(static_cast<uint8_t>(dx));
  } else if (FitsSigned(dx, 16) && FitsSigned(dy, 14)) {
    out.U8(static_cast<uint8_t>(kFormFourBytes | ((dy >> 8) & kLowSixBits))).U8(static_cast<uint8_t>(dy));
    out.U8(static_cast<uint8_t>(dx >> 8)).U8(static_cast<uint8_t>(dx));
  } else {
    out.U8(static_cast<uint8_t>(kFormEightBytes | ((dy >> 24) & kLowSixBits))).U8(static_cast<uint8_t>(dy >> 16));
    out.U8(static_cast<uint8_t>(dy >> 8)).U8(static_cast<uint8_t>(dy));
    out.U8(static_cast<uint8_t>(dx >> 24)).U8(static_cast<uint8_t>(dx >> 16));
    out.U8(static_cast<uint8_t>(dx >> 8)).U8(static_cast<uint8_t>(dx));
  }
}

void Stream::PutVarUInt(base::ByteWriter& out, uint32_t value) {
  while (value > kVarGroup) {
    out.U8(static_cast<uint8_t>((value & kVarGroup) | kVarContinues));
    value >>= 7;
  }
  out.U8(static_cast<uint8_t>(value));
}

void Stream::PutColour(Rgb colour) {
  switch (colourMode_) {
    case colour_code::kRgb24:
      out_.U8(colour.red).U8(colour.green).U8(colour.blue);
      return;
    case colour_code::kRgb15:
      out_.U16(static_cast<uint16_t>((colour.red >> kRgb15ChannelShift) << 10 |
                                     (colour.green >> kRgb15ChannelShift) << 5 | colour.blue >> kRgb15ChannelShift));
      return;
    default:
      out_.U8(colour.index);
      return;
  }
}

void Stream::PutRelativePoint(base::Point point) {
  PutDeltaPair(out_, point.x - last_.x, point.y - last_.y);
  last_ = point;
}

void Stream::PutRelativeRect(const base::Rect& rect) {
  PutRelativePoint({rect.left, rect.top});
  PutPackedPair(out_, static_cast<uint32_t>(rect.Width()), static_cast<uint32_t>(rect.Height()));
}

Stream& Stream::Init(const InitParams& params) {
  out_.U8(command::kInit).U8(params.version).U32(params.echoValue).U8(params.colourMode);
  PutPackedPair(out_, params.width, params.height);
  PutVarUInt(out_, params.cachePower);
  PutVarUInt(out_, params.handlePower);
  PutVarUInt(out_, params.maxObjectLength);
  PutVarUInt(out_, 0);
  PutVarUInt(out_, 0);
  if (params.version >= 3) {
    out_.U16(static_cast<uint16_t>(params.capabilities.size())).U16(0);
    out_.Bytes(params.capabilities);
  }
  colourMode_ = params.colourMode;
  last_ = {};
  surface_ = 0;
  savedLast_.clear();
  return *this;
}

Stream& Stream::Fill(Rgb colour, const base::Rect& rect, bool clipped) {
  out_.U8(clipped ? command::kSolidFillNewColor : command::kSolidFillNewColorNoClipping);
  PutColour(colour);
  PutRelativeRect(rect);
  return *this;
}

Stream& Stream::FillAgain(const base::Rect& rect, bool clipped) {
  out_.U8(clipped ? command::kSolidFill : command::kSolidFillNoClipping);
  PutRelativeRect(rect);
  return *this;
}

Stream& Stream::Brush(Rgb colour) {
  out_.U8(command::kNewSolidBrush);
  PutColour(colour);
  return *this;
}

Stream& Stream::PatternBlt(uint8_t rasterOperation, const base::Rect& rect) {
  out_.U8(command::kBitBlt).U8(rasterOperation);
  PutRelativeRect(rect);
  return *this;
}

Stream& Stream::ScreenCopy(const base::Rect& source, base::Point destination, uint8_t rasterOperation) {
  out_.U8(command::kScreenToScreenBlt).U8(rasterOperation);
  PutRelativeRect(source);
  PutRelativePoint(destination);
  return *this;
}

Stream& Stream::CacheObject(std::span<const uint8_t> object) {
  out_.U8(command::kCacheNewObject);
  PutVarUInt(out_, static_cast<uint32_t>(object.size()));
  out_.Bytes(object);
  return *this;
}

Stream& Stream::CachedBitmap(uint16_t handle, base::Point destination) {
  constexpr uint8_t kBitmapSource = 0;
  out_.U8(command::kBitBlt).U8(rop::kSourceCopy).U8(kBitmapSource).U16(handle);
  PutRelativePoint(destination);
  return *this;
}

Stream& Stream::TextColour(Rgb colour) {
  out_.U8(command::kChangeTextColor);
  PutColour(colour);
  return *this;
}

Stream& Stream::Text(const base::Rect& bounds, base::Point origin, std::span<const uint16_t> glyphs) {
  out_.U8(command::kTextOut);
  PutRelativeRect(bounds);
  out_.U8(static_cast<uint8_t>(glyphs.size() - 1));
  PutRelativePoint(origin);
  for (const uint16_t handle : glyphs) out_.U16(handle);
  return *this;
}

Stream& Stream::Clip(const base::Rect& rect) {
  out_.U8(command::kSimpleClipRegion);
  PutRelativeRect(rect);
  return *this;
}

Stream& Stream::NoClip() {
  out_.U8(command::kNullClipRegion);
  return *this;
}

Stream& Stream::CreateSurface(uint32_t id, base::Size size) {
  out_.U8(command::kCreateSurface);
  PutVarUInt(out_, id);
  PutPackedPair(out_, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
  // The new surface becomes the current one, with its own last point.
  savedLast_[surface_] = last_;
  surface_ = id;
  last_ = {};
  return *this;
}

Stream& Stream::ChangeSurface(uint32_t id) {
  out_.U8(command::kChangeSurface);
  PutVarUInt(out_, id);
  savedLast_[surface_] = last_;
  surface_ = id;
  last_ = savedLast_[id];
  return *this;
}

Stream& Stream::DeleteSurface(uint32_t id) {
  out_.U8(command::kDeleteSurface);
  PutVarUInt(out_, id);
  savedLast_.erase(id);
  return *this;
}

Stream& Stream::StartStopwatch(uint16_t id) {
  out_.U8(command::kStartStopwatch).U16(id);
  return *this;
}

Stream& Stream::StopStopwatch(uint16_t id) {
  out_.U8(command::kStopStopwatch).U16(id);
  return *this;
}

Stream& Stream::SyncPoint() {
  out_.U8(command::kSyncPoint);
  last_ = {};
  return *this;
}

Stream& Stream::EndOfFrame() {
  out_.U8(command::kEndOfFrame).U8(kEndOfFrameOperand);
  return *this;
}

Stream& Stream::Raw(std::span<const uint8_t> bytes) {
  out_.Bytes(bytes);
  return *this;
}

Stream& Stream::Byte(uint8_t value) {
  out_.U8(value);
  return *this;
}

}  // namespace server
