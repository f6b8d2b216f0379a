#pragma once
// The other end of the wire: writes the downstream command stream as a server would, one fluent call per command,
// in the operand forms that the client reads (packed and delta pairs, variable-length integers, colours of the
// session's colour mode). The writer keeps the stream's last point per surface as the client does, so relative
// coordinates come out right.
//
//   Stream().Init({.width = 640, .height = 480}).Fill(kRed, {10, 10, 20, 20}).EndOfFrame().Take();

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/byte_writer.h"
#include "base/geometry.h"
#include "protocol/images/colour_codes.h"

namespace server {

// The command bytes.
namespace command {
inline constexpr uint8_t kInit = 0x90;
inline constexpr uint8_t kHideMousePointer = 0x92;
inline constexpr uint8_t kNullClipRegion = 0x93;
inline constexpr uint8_t kSimpleClipRegion = 0x94;
inline constexpr uint8_t kNewSolidBrush = 0x96;
inline constexpr uint8_t kChangeTextMode = 0x98;
inline constexpr uint8_t kSolidFill = 0x9C;
inline constexpr uint8_t kSolidFillNewColor = 0x9D;
inline constexpr uint8_t kSolidFillNoClipping = 0x9E;
inline constexpr uint8_t kSolidFillNewColorNoClipping = 0x9F;
inline constexpr uint8_t kScreenToScreenBlt = 0xA2;
inline constexpr uint8_t kBitBlt = 0xA3;
inline constexpr uint8_t kTextOut = 0xA4;
inline constexpr uint8_t kCacheNewObject = 0xA6;
inline constexpr uint8_t kChangeTextColor = 0x99;
inline constexpr uint8_t kStartStopwatch = 0xAE;
inline constexpr uint8_t kStopStopwatch = 0xAF;
inline constexpr uint8_t kCreateSurface = 0xB4;
inline constexpr uint8_t kDeleteSurface = 0xB5;
inline constexpr uint8_t kChangeSurface = 0xB6;
inline constexpr uint8_t kRestoreMousePointer = 0xBC;
inline constexpr uint8_t kEndOfFrame = 0xBE;
inline constexpr uint8_t kSyncPoint = 0xCE;
}  // namespace command

// Raster operations used by the sample and the tests.
namespace rop {
inline constexpr uint8_t kSourceCopy = 0xCC;
inline constexpr uint8_t kPatternCopy = 0xF0;
inline constexpr uint8_t kBlackness = 0x00;
inline constexpr uint8_t kWhiteness = 0xFF;
inline constexpr uint8_t kDestinationInvert = 0x55;
}  // namespace rop

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  // Paletted modes send this index instead.
  uint8_t index = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

struct InitParams {
  uint8_t version = 2;
  uint32_t echoValue = 0x5EED;
  uint8_t colourMode = colour_code::kRgb24;
  uint32_t width = 1024;
  uint32_t height = 768;
  uint32_t cachePower = 20;
  uint32_t handlePower = 12;
  uint32_t maxObjectLength = 32768;
  // Capability blocks of a version-3 INIT.
  std::vector<uint8_t> capabilities;
};

class Stream {
 public:
  Stream& Init(const InitParams& params);
  // SOLID_FILL_NEW_COLOR, or its no-clipping form.
  Stream& Fill(Rgb colour, const base::Rect& rect, bool clipped = true);
  // SOLID_FILL in the current fill colour, or its no-clipping form.
  Stream& FillAgain(const base::Rect& rect, bool clipped = true);
  Stream& Brush(Rgb colour);
  // BITBLT without a source: the raster operation over the brush and the destination.
  Stream& PatternBlt(uint8_t rasterOperation, const base::Rect& rect);
  Stream& ScreenCopy(const base::Rect& source, base::Point destination, uint8_t rasterOperation = rop::kSourceCopy);
  // CACHE_NEW_OBJECT: the object takes the cache's next handle, counting from 0.
  Stream& CacheObject(std::span<const uint8_t> object);
  // BITBLT copying the cached bitmap of a handle to a point.
  Stream& CachedBitmap(uint16_t handle, base::Point destination);
  Stream& TextColour(Rgb colour);
  // TEXTOUT of cached glyphs (1 to 256) from an origin, inside bounds.
  Stream& Text(const base::Rect& bounds, base::Point origin, std::span<const uint16_t> glyphs);
  Stream& Clip(const base::Rect& rect);
  Stream& NoClip();
  Stream& CreateSurface(uint32_t id, base::Size size);
  Stream& ChangeSurface(uint32_t id);
  Stream& DeleteSurface(uint32_t id);
  Stream& StartStopwatch(uint16_t id);
  Stream& StopStopwatch(uint16_t id);
  Stream& SyncPoint();
  Stream& EndOfFrame();
  // Bytes as they stand, for what the writer has no call for.
  Stream& Raw(std::span<const uint8_t> bytes);
  Stream& Byte(uint8_t value);

  const std::vector<uint8_t>& Bytes() const { return out_.Data(); }
  // The bytes written so far, for one buffer; the writer goes on from the same last point.
  std::vector<uint8_t> Take() { return out_.Take(); }

  // The operand forms, for tests of the readers.
  static void PutPackedPair(base::ByteWriter& out, uint32_t a, uint32_t b);
  static void PutDeltaPair(base::ByteWriter& out, int32_t dx, int32_t dy);
  static void PutVarUInt(base::ByteWriter& out, uint32_t value);

 private:
  void PutColour(Rgb colour);
  void PutRelativePoint(base::Point point);
  void PutRelativeRect(const base::Rect& rect);

  base::ByteWriter out_;
  uint8_t colourMode_ = colour_code::kRgb24;
  base::Point last_;
  uint32_t surface_ = 0;
  std::map<uint32_t, base::Point> savedLast_;
};

}  // namespace server
