#include "display/codecs/jpeg.h"

#include "display/codecs/jpeg_decompress.h"
#include "gfx/bitmap_description.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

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
  if (colorMode != kColorMode24Bpp && colorMode != kColorMode32Bpp) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeJpeg: colour mode %u has no JPEG form", colorMode);
    return {};
  }
  const bool withAlpha = colorMode == kColorMode32Bpp;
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
