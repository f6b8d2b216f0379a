#include "display/codecs/jpeg.h"

#include <iterator>

#include "display/codecs/jpeg_decompress.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

constexpr uint32_t kMode24Bpp = 7;
constexpr uint32_t kMode32Bpp = 8;

// Bits a pixel by colour mode, as the bitmap header gives it.
constexpr uint32_t BitsPerPixel(uint32_t colorMode) {
  constexpr uint32_t kBits[] = {0, 1, 2, 4, 8, 15, 16, 24, 32};
  constexpr uint32_t kMode30Bpp = 14;
  if (colorMode < std::size(kBits)) return kBits[colorMode];
  return colorMode == kMode30Bpp ? 30 : 0;
}

constexpr uint64_t StrideOf(uint32_t bits, uint32_t width) {
  return (uint64_t{bits} * width + 31) / 32 * 4;
}

const char* OutcomeText(VdqxJpegOutcome outcome) {
  switch (outcome) {
    case kVdqxJpegDecoded:
      return "decoded";
    case kVdqxJpegLibraryError:
      return "the library failed";
    case kVdqxJpegNoImage:
      return "no image in the stream";
    case kVdqxJpegWrongSize:
      return "the picture's size is not the bitmap's";
    case kVdqxJpegOutputTooSmall:
      return "the output is too small";
    case kVdqxJpegTruncated:
      return "the stream ends early";
  }
  return "unknown";
}

}  // namespace

uint32_t JpegOutputSize(uint32_t colorMode, uint32_t width, uint32_t height) {
  const uint64_t size = StrideOf(BitsPerPixel(colorMode), width) * height;
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

DecodedBitmap Qx2DecodeJpeg(std::span<const uint8_t> data, uint32_t colorMode, uint32_t width, uint32_t height,
                            std::span<uint8_t> output) {
  if (data.empty()) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeJpeg: no data");
    return {};
  }
  if (colorMode != kMode24Bpp && colorMode != kMode32Bpp) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeJpeg: colour mode %u has no JPEG form", colorMode);
    return {};
  }
  const bool withAlpha = colorMode == kMode32Bpp;
  const uint64_t stride = StrideOf(withAlpha ? 32 : 24, width);
  const VdqxJpegRequest request{data.data(),         data.size(),   width,         height,
                                withAlpha ? 4u : 3u, output.data(), output.size(), static_cast<size_t>(stride)};
  VdqxJpegReport report{};
  const VdqxJpegOutcome outcome = VdqxJpegDecompress(&request, &report);
  if (outcome != kVdqxJpegDecoded) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeJpeg: %s (picture %ux%u, bitmap %ux%u, %zu bytes of output) %s",
              OutcomeText(outcome), report.imageWidth, report.imageHeight, width, height, output.size(),
              report.message);
    return {};
  }
  return {output.data(), static_cast<uint32_t>(stride), static_cast<uint32_t>(stride * height), CodecStatus::kOk};
}

}  // namespace ovn::gfx
