#include "decoders/yuv_converter.h"

#include <libyuv/convert_argb.h>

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

}  // namespace

bool ConvertRegion(const YuvPicture& picture, base::Rect region, const BgrxTarget& target) {
  if (!picture.planes[0] || !picture.planes[1] || !picture.planes[2] || !target.pixels) return false;
  region.left &= ~1;
  region.top &= ~1;
  const base::Rect bounds{0, 0, int32_t(std::min(picture.width, target.width)),
                          int32_t(std::min(picture.height, target.height))};
  const base::Rect area = base::Intersect(region, bounds);
  if (area.IsEmpty()) return true;
  const ChromaShift shift = ShiftOf(picture.chroma);
  const int32_t cx = area.left >> shift.x;
  const int32_t cy = area.top >> shift.y;
  uint8_t* destination = target.pixels + size_t(area.top) * target.stride + size_t(area.left) * 4;
  const int width = int(area.Width());
  const int height = int(area.Height());
  const int stride = int(target.stride);
  const libyuv::YuvConstants* matrix = picture.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
  int result = -1;
  if (picture.bitDepth == 8) {
    const uint8_t* y = At<uint8_t>(picture, 0, area.left, area.top);
    const uint8_t* u = At<uint8_t>(picture, 1, cx, cy);
    const uint8_t* v = At<uint8_t>(picture, 2, cx, cy);
    const int sy = int(picture.strides[0]), su = int(picture.strides[1]), sv = int(picture.strides[2]);
    switch (picture.chroma) {
      case ChromaFormat::k420:
        result = libyuv::I420ToARGBMatrix(y, sy, u, su, v, sv, destination, stride, matrix, width, height);
        break;
      case ChromaFormat::k422:
        result = libyuv::I422ToARGBMatrix(y, sy, u, su, v, sv, destination, stride, matrix, width, height);
        break;
      case ChromaFormat::k444:
        result = libyuv::I444ToARGBMatrix(y, sy, u, su, v, sv, destination, stride, matrix, width, height);
        break;
    }
  } else if (picture.bitDepth == 10) {
    const uint16_t* y = At<uint16_t>(picture, 0, area.left, area.top);
    const uint16_t* u = At<uint16_t>(picture, 1, cx, cy);
    const uint16_t* v = At<uint16_t>(picture, 2, cx, cy);
    // libyuv counts the strides of 16-bit planes in samples.
    const int sy = int(picture.strides[0] / 2), su = int(picture.strides[1] / 2), sv = int(picture.strides[2] / 2);
    switch (picture.chroma) {
      case ChromaFormat::k420:
        result = libyuv::I010ToARGBMatrix(y, sy, u, su, v, sv, destination, stride, matrix, width, height);
        break;
      case ChromaFormat::k422:
        result = libyuv::I210ToARGBMatrix(y, sy, u, su, v, sv, destination, stride, matrix, width, height);
        break;
      case ChromaFormat::k444:
        result = libyuv::I410ToARGBMatrix(y, sy, u, su, v, sv, destination, stride, matrix, width, height);
        break;
    }
  }
  return result == 0;
}

}  // namespace decoders
