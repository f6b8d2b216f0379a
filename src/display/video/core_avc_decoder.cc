/*
 * Turns H.264 access units into pixels of a decode buffer. Decode first sizes the buffer for the
 * rectangle given to Initialize, then has the helper run the kit, and at last converts the dirty
 * regions, either through the renderer's routine or through the helper's own region copy. The
 * helper keeps the description of the latest picture between those two steps. Initialize must
 * succeed before Decode can work, and Terminate drops the helper, so that decoding fails until the
 * next Initialize. A null answer from Decode means failure; a buffer with pictureReady 0 means
 * that there is nothing to show yet.
 */
#include "display/video/core_avc_decoder.h"

#include <algorithm>

#include "decoders/yuv_converter.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

constexpr uint32_t kBlockPixels = 16;

void TraceLibavLine(decoders::LogLevel level, const char* line) {
  if (level == decoders::LogLevel::kError)
    DVQ_TRACE(DVQ_ERROR, "libavcodec: %s", line);
  else if (level == decoders::LogLevel::kWarning)
    DVQ_TRACE(DVQ_WARNING, "libavcodec: %s", line);
  else
    DVQ_TRACE(DVQ_INFO, "libavcodec: %s", line);
}

constexpr uint32_t RoundDownEven(uint32_t v) {
  return v & ~1u;
}
constexpr uint32_t RoundUpEven(uint32_t v) {
  // Adding 1 to the largest value would wrap to 0, so that one goes down to the even number below
  // it; 5 gives 6, and 6 stays 6.
  return v == UINT32_MAX ? v - 1 : (v + 1) & ~1u;
}
constexpr uint32_t RoundDownBlock(uint32_t v) {
  return v / kBlockPixels * kBlockPixels;
}

bool IsAcceptedOutputFormat(uint32_t format) {
  return format == kOutputRegionCopy || format == kOutputFormat8 || format == kOutputPlanes ||
         format == kOutputFormat13;
}

}  // namespace

WidenedRegion WidenRegion(const DecodeRegion& region, uint32_t bufferWidth, uint32_t bufferHeight) {
  WidenedRegion r{RoundDownEven(region.left), RoundDownEven(region.top), RoundUpEven(region.right),
                  RoundUpEven(region.bottom)};
  // In a buffer 1366 wide the last whole block ends at 1360. A region from 35 to 49 becomes 32 to
  // 50, while one from 1301 to 1361 ends at 1362, beyond 1360, and so starts from 0. Right and
  // bottom are never raised to a whole block, only to even.
  r.left = r.right > RoundDownBlock(bufferWidth) ? 0 : RoundDownBlock(r.left);
  r.top = r.bottom > RoundDownBlock(bufferHeight) ? 0 : RoundDownBlock(r.top);
  return r;
}

bool CoreAVCDecodeHelper::Initialize() {
  // Thread limit 0: the kit runs one slice thread per processor, at most 16.
  const int result = coreavc::KitDecoder::Open(0, kit_);
  if (result != coreavc::kOk) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecodeHelper::Initialize: the kit's decoder did not open (%d)", result);
    return false;
  }
  return true;
}

int CoreAVCDecodeHelper::DecodeYuv(const uint8_t* data, uint32_t length, bool noDrain, uint8_t& pictureReady) {
  pictureReady = 0;
  if (!kit_) return coreavc::kDecodeFailed;
  int result = kit_->Decode({data, length}, noDrain ? coreavc::kDecodeNoDrain : 0);
  // No picture yet is an ordinary outcome: it is passed on without an error trace, with
  // pictureReady still 0 and without draining.
  if (result == coreavc::kNoPicture) return result;
  if (result != coreavc::kOk) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecodeHelper::DecodeYuv: decode failed (%d)", result);
    return result;
  }
  // Empty input makes the kit give out the pictures it still holds, one a call, until it answers
  // something other than kOk. An error at this point is only traced, since the access unit itself
  // was decoded, and the picture is still fetched below.
  if (!noDrain) {
    uint32_t drained = 0;
    while ((result = kit_->Decode({}, 0)) == coreavc::kOk) ++drained;
    if (result == coreavc::kNoPicture)
      DVQ_TRACE(DVQ_NOISE, "CoreAVCDecodeHelper::DecodeYuv: %u more pictures drained", drained);
    else
      DVQ_TRACE(DVQ_ERROR, "CoreAVCDecodeHelper::DecodeYuv: draining ended with %d", result);
  }
  // This runs after the drain, so picture_ describes what the kit holds at that point and not the
  // first picture of the access unit. CopyRegions and the renderer's routine both read it later.
  if (!kit_->PictureInformation(picture_)) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecodeHelper::DecodeYuv: the picture has no description");
    return coreavc::kDecodeFailed;
  }
  pictureReady = 1;
  return coreavc::kOk;
}

bool CoreAVCDecodeHelper::CopyRegions(const DecodeRegion* regions, uint8_t regionCount, uint8_t* pixels, uint32_t width,
                                      uint32_t height, uint32_t stride) const {
  const decoders::BgrxTarget target{pixels, width, height, stride};
  for (uint8_t i = 0; i < regionCount; ++i) {
    // Zero regions count as success. The first region that fails ends the copy, and those before
    // it stay written in the buffer.
    const WidenedRegion r = WidenRegion(regions[i], width, height);
    // Beyond the buffer there is nothing to write; ConvertRegion cuts what is left to the picture and the buffer.
    const base::Rect region{int32_t(std::min(r.left, width)), int32_t(std::min(r.top, height)),
                            int32_t(std::min(r.right, width)), int32_t(std::min(r.bottom, height))};
    if (!decoders::ConvertRegion(picture_, region, target)) return false;
  }
  return true;
}

CoreAVCDecoder::CoreAVCDecoder(uint32_t outputFormat, PlaneConverter convert)
    : outputFormat_(outputFormat), convert_(convert) {
  // A local static is initialised once per process, even when several threads make decoders at the
  // same time, so the log sink is set by the first decoder alone.
  static const bool logsTraced = [] {
    decoders::SetLogSink(TraceLibavLine);
    return true;
  }();
  (void)logsTraced;
}

CoreAVCDecoder::~CoreAVCDecoder() {
  const std::lock_guard hold(lock_);
  decodeHelper_.reset();
}

bool CoreAVCDecoder::Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void*,
                                IDecodeBuffer* decodeBuffer) {
  const std::lock_guard hold(lock_);
  // A buffer passed in is borrowed and must outlive its use here; only one made here is held by
  // ownBuffer_. Either way the rest of the class goes through decodeBuffer_.
  if (!decodeBuffer) {
    ownBuffer_.reset(new (std::nothrow) SysDecodeBuffer);
    if (!ownBuffer_) {
      DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Initialize: no decode buffer could be made");
      return false;
    }
    decodeBuffer = ownBuffer_.get();
  }
  decodeBuffer_ = decodeBuffer;
  DVQ_TRACE(DVQ_INFO, "CoreAVCDecoder::Initialize: rectangle (%d, %d, %d, %d)", rectangle.left, rectangle.top,
            rectangle.right, rectangle.bottom);
  if (outputFormat_ == kOutputFormat11) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Initialize: output format 11 is not supported");
    return false;
  }
  if (!IsAcceptedOutputFormat(outputFormat_)) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Initialize: unknown output format %u", outputFormat_);
    return false;
  }
  // Past this check both sides are positive, which the casts to unsigned below and in Decode rely
  // on.
  if (rectangle.IsEmpty()) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Initialize: empty rectangle");
    return false;
  }
  rectangle_ = rectangle;
  colorFormat_ = colorFormat;
  decodeHelper_.reset(new (std::nothrow) CoreAVCDecodeHelper);
  if (!decodeHelper_ || !decodeHelper_->Initialize()) {
    decodeHelper_.reset();
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Initialize: the kit's decoder could not be initialised");
    return false;
  }
  PictureDescription description;
  description.width = uint32_t(rectangle.Width());
  description.height = uint32_t(rectangle.Height());
  // For the region copy the buffer holds 32-bit pixels, whatever number the output format has; for
  // the other formats that number itself serves as the pixel format.
  description.pixelFormat = outputFormat_ == kOutputRegionCopy ? kPixelFormat32Bit : outputFormat_;
  decodeBuffer_->SetDescription(description);
  return true;
}

// The buffer, rectangle and colour format stay as they are; only the kit's decoder and its stream
// state go. Calling it twice does no harm, as resetting an empty pointer does nothing.
bool CoreAVCDecoder::Terminate() {
  const std::lock_guard hold(lock_);
  decodeHelper_.reset();
  return true;
}

uint32_t CoreAVCDecoder::ColorFormat() const {
  const std::lock_guard hold(lock_);
  return colorFormat_;
}

base::Rect CoreAVCDecoder::Rectangle() const {
  const std::lock_guard hold(lock_);
  return rectangle_;
}

// The region copy writes 32-bit pixels, so the buffer is sized and described for them; other contexts and still
// images share the buffer and may have left another size or format in it.
bool CoreAVCDecoder::PrepareBuffer(uint32_t width, uint32_t height) {
  if (outputFormat_ != kOutputRegionCopy) {
    decodeBuffer_->Resize(width, height, outputFormat_);
    return decodeBuffer_->Data() != nullptr;
  }
  if (!decodeBuffer_->Resize(width, height, kPixelFormat32Bit)) return false;
  // Resize of the system-memory buffer sets the width and height of the description but not its
  // pixel format, so the whole description is written again here.
  PictureDescription description;
  description.width = width;
  description.height = height;
  description.pixelFormat = kPixelFormat32Bit;
  decodeBuffer_->SetDescription(description);
  return decodeBuffer_->Data() != nullptr;
}

IDecodeBuffer* CoreAVCDecoder::Decode(const uint8_t* data, uint32_t length, float, const DecodeRegion* regions,
                                      uint8_t regionCount, uint8_t noDrain, uint8_t* pictureReady) {
  const std::lock_guard hold(lock_);
  uint8_t ready = 0;
  // Cleared before the first exit, so that a caller who reads it after a failure finds no picture.
  if (pictureReady) *pictureReady = 0;
  if (!data || !regions || !decodeBuffer_) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Decode: no data or no regions");
    return nullptr;
  }
  // An odd side grows by 2, as the kit's pictures are whole pairs of pixels.
  uint32_t width = uint32_t(rectangle_.Width());
  uint32_t height = uint32_t(rectangle_.Height());
  if (width % 2) width += 2;
  if (height % 2) height += 2;
  if (!PrepareBuffer(width, height)) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Decode: no buffer memory for %u x %u", width, height);
    return nullptr;
  }
  if (!decodeHelper_) {
    DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Decode: not initialised");
    return nullptr;
  }
  const int result = decodeHelper_->DecodeYuv(data, length, noDrain != 0, ready);
  // The buffer is returned although nothing was written to it: null would be taken for a failed
  // decoder, and pictureReady is still 0.
  if (result == coreavc::kNoPicture) return decodeBuffer_;
  if (result != coreavc::kOk) return nullptr;
  const decoders::YuvPicture& picture = decodeHelper_->Picture();
  // With a routine from the renderer any accepted output format can be served. Without one only
  // the region copy is possible, so the other formats fail here even though Initialize took them.
  if (convert_) {
    if (!convert_(colorFormat_, outputFormat_, picture, regions, regionCount, decodeBuffer_)) {
      DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Decode: the renderer's conversion failed");
      return nullptr;
    }
  } else {
    const DecodeBufferInfo info = decodeBuffer_->GetInfo();
    if (outputFormat_ != kOutputRegionCopy ||
        !decodeHelper_->CopyRegions(regions, regionCount, decodeBuffer_->Data(), info.description.width,
                                    info.description.height, info.stride)) {
      DVQ_TRACE(DVQ_ERROR, "CoreAVCDecoder::Decode: the region copy failed (output format %u)", outputFormat_);
      return nullptr;
    }
  }
  // Reported only after the conversion has succeeded, as the helper sets its own flag as soon as
  // the picture is decoded.
  if (pictureReady) *pictureReady = ready;
  return decodeBuffer_;
}

}  // namespace ovn::gfx
