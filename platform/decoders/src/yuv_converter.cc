#include "decoders/yuv_converter.h"

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <iterator>

#include "decoders/av_decoder.h"

namespace decoders {
namespace {

struct ChromaShift {
  int x;
  int y;
};

ChromaShift ShiftOf(ChromaFormat chroma) {
  switch (chroma) {
    case ChromaFormat::k420:
      return {1, 1};
    case ChromaFormat::k422:
      return {1, 0};
    case ChromaFormat::k444:
      return {0, 0};
  }
  return {1, 1};
}

template <typename Sample>
const Sample* At(const YuvPicture& picture, int plane, int32_t x, int32_t y) {
  return reinterpret_cast<const Sample*>(picture.planes[plane] + size_t(y) * picture.strides[plane] +
                                         size_t(x) * sizeof(Sample));
}

// What the fourth byte of a converted pixel holds.
enum class UnusedByte : uint8_t { kOpaque, kZero };

// A row of zero samples as long as any picture, read for every row (stride 0) as the alpha plane of libyuv's
// conversions with alpha: they then write the unused byte 0 in the same pass as the colours.
alignas(64) const uint16_t kZeroAlpha[kMaxPictureSide] = {};

template <typename Sample>
using OpaqueConversion = int (*)(const Sample*, int, const Sample*, int, const Sample*, int, uint8_t*, int,
                                 const libyuv::YuvConstants*, int, int);
template <typename Sample>
using AlphaConversion = int (*)(const Sample*, int, const Sample*, int, const Sample*, int, const Sample*, int,
                                uint8_t*, int, const libyuv::YuvConstants*, int, int, int);

template <typename Sample>
struct Conversions {
  OpaqueConversion<Sample> opaque;
  AlphaConversion<Sample> withAlpha;
};

// By ChromaFormat: 4:2:0, 4:2:2, 4:4:4.
constexpr Conversions<uint8_t> kEightBit[] = {
    {libyuv::I420ToARGBMatrix, libyuv::I420AlphaToARGBMatrix},
    {libyuv::I422ToARGBMatrix, libyuv::I422AlphaToARGBMatrix},
    {libyuv::I444ToARGBMatrix, libyuv::I444AlphaToARGBMatrix},
};
constexpr Conversions<uint16_t> kTenBit[] = {
    {libyuv::I010ToARGBMatrix, libyuv::I010AlphaToARGBMatrix},
    {libyuv::I210ToARGBMatrix, libyuv::I210AlphaToARGBMatrix},
    {libyuv::I410ToARGBMatrix, libyuv::I410AlphaToARGBMatrix},
};

// Converts part, whose left and top meet a chroma sample, to out. libyuv pairs two columns, and with 4:2:0 two rows,
// with each chroma sample from the first of them.
template <typename Sample>
bool ConvertPart(const Conversions<Sample>& conversions, const YuvPicture& picture, const base::Rect& part,
                 uint8_t* out, uint32_t stride, UnusedByte unused) {
  const ChromaShift shift = ShiftOf(picture.chroma);
  const int32_t cx = part.left >> shift.x;
  const int32_t cy = part.top >> shift.y;
  const Sample* y = At<Sample>(picture, 0, part.left, part.top);
  const Sample* u = At<Sample>(picture, 1, cx, cy);
  const Sample* v = At<Sample>(picture, 2, cx, cy);
  // libyuv counts the strides of 16-bit planes in samples.
  const int sy = int(picture.strides[0] / sizeof(Sample));
  const int su = int(picture.strides[1] / sizeof(Sample));
  const int sv = int(picture.strides[2] / sizeof(Sample));
  const libyuv::YuvConstants* matrix = picture.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
  const int width = int(part.Width());
  const int height = int(part.Height());
  if (unused == UnusedByte::kZero) {
    const auto* alpha = reinterpret_cast<const Sample*>(kZeroAlpha);
    return conversions.withAlpha(y, sy, u, su, v, sv, alpha, 0, out, int(stride), matrix, width, height, 0) == 0;
  }
  return conversions.opaque(y, sy, u, su, v, sv, out, int(stride), matrix, width, height) == 0;
}

bool ConvertAligned(const YuvPicture& picture, const base::Rect& part, uint8_t* out, uint32_t stride,
                    UnusedByte unused) {
  const auto chroma = static_cast<size_t>(picture.chroma);
  if (chroma >= std::size(kEightBit)) return false;
  if (picture.bitDepth == 8) return ConvertPart(kEightBit[chroma], picture, part, out, stride, unused);
  if (picture.bitDepth == 10) return ConvertPart(kTenBit[chroma], picture, part, out, stride, unused);
  return false;
}

bool HasPlanes(const YuvPicture& picture) {
  return picture.planes[0] && picture.planes[1] && picture.planes[2];
}

}  // namespace

bool ConvertRegion(const YuvPicture& picture, base::Rect region, const BgrxTarget& target) {
  if (!HasPlanes(picture) || !target.pixels) return false;
  region.left &= ~1;
  region.top &= ~1;
  const base::Rect bounds{0, 0, int32_t(std::min(picture.width, target.width)),
                          int32_t(std::min(picture.height, target.height))};
  const base::Rect area = base::Intersect(region, bounds);
  if (area.IsEmpty()) return true;
  uint8_t* destination = target.pixels + size_t(area.top) * target.stride + size_t(area.left) * 4;
  return ConvertAligned(picture, area, destination, target.stride, UnusedByte::kOpaque);
}

bool ConvertIntoSurface(const YuvPicture& picture, const base::Rect& area, uint8_t* out, uint32_t stride) {
  const base::Rect bounds{0, 0, int32_t(picture.width), int32_t(picture.height)};
  if (!HasPlanes(picture) || !out) return false;
  if (area.IsEmpty()) return true;
  if (!bounds.Contains(area) || area.Width() > kMaxPictureSide) return false;
  // A column or row that starts between two chroma samples is converted on its own, from its own sample; the rest
  // then starts on a sample.
  const ChromaShift shift = ShiftOf(picture.chroma);
  const int32_t splitX = shift.x && (area.left & 1) ? area.left + 1 : area.left;
  const int32_t splitY = shift.y && (area.top & 1) ? area.top + 1 : area.top;
  const int32_t columns[] = {area.left, splitX, area.right};
  const int32_t rows[] = {area.top, splitY, area.bottom};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      const base::Rect part{columns[column], rows[row], columns[column + 1], rows[row + 1]};
      if (part.IsEmpty()) continue;
      uint8_t* destination =
          out + size_t(part.top - area.top) * stride + size_t(part.left - area.left) * sizeof(uint32_t);
      if (!ConvertAligned(picture, part, destination, stride, UnusedByte::kZero)) return false;
    }
  }
  return true;
}

}  // namespace decoders
