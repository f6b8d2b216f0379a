#include "video_decoder.h"

#include <new>

#include "decoders/yuv_converter.h"
#include "surface_budget.h"

namespace gfxrender {
namespace {

bool StreamOf(uint32_t codec, decoders::VideoCodec& stream) {
  switch (codec) {
    case ovn::gfx::kVideoCodecH265:
      stream = decoders::VideoCodec::kH265;
      return true;
    case ovn::gfx::kVideoCodecAv1:
      stream = decoders::VideoCodec::kAv1;
      return true;
    default:
      return false;
  }
}

// Sizes and describes the buffer for 32-bit pixels of the picture's rectangle; another context or a still image may
// have left it in another size or format.
bool PrepareBuffer(ovn::gfx::IDecodeBuffer& buffer, uint32_t width, uint32_t height) {
  if (!buffer.Resize(width, height, ovn::gfx::kPixelFormat32Bit)) return false;
  ovn::gfx::PictureDescription description;
  description.width = width;
  description.height = height;
  description.pixelFormat = ovn::gfx::kPixelFormat32Bit;
  buffer.SetDescription(description);
  return buffer.Data() != nullptr;
}

}  // namespace

VideoDecoder* VideoDecoder::Create(uint32_t codec) {
  decoders::VideoCodec stream{};
  if (!StreamOf(codec, stream)) return nullptr;
  return new (std::nothrow) VideoDecoder(codec, stream);
}

bool VideoDecoder::Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void*,
                              ovn::gfx::IDecodeBuffer* decodeBuffer) {
  const std::lock_guard hold(lock_);
  if (!decodeBuffer || rectangle.IsEmpty() || rectangle.Width() > kMaxSurfaceSide ||
      rectangle.Height() > kMaxSurfaceSide)
    return false;
  decoder_ = decoders::AvDecoder::Create(stream_);
  if (!decoder_) return false;
  colorFormat_ = colorFormat;
  rectangle_ = rectangle;
  decodeBuffer_ = decodeBuffer;
  return true;
}

bool VideoDecoder::Terminate() {
  const std::lock_guard hold(lock_);
  decoder_.reset();
  return true;
}

ovn::gfx::IDecodeBuffer* VideoDecoder::Decode(const uint8_t* data, uint32_t length, float,
                                              const ovn::gfx::DecodeRegion* regions, uint8_t regionCount, uint8_t flag,
                                              uint8_t* pictureReady) {
  const std::lock_guard hold(lock_);
  if (pictureReady) *pictureReady = 0;
  if (!decoder_ || !data || length == 0 || !regions) return nullptr;
  decoders::DecodeResult result = decoder_->Decode({data, length});
  if (result == decoders::DecodeResult::kError) return nullptr;
  // The flag asks for no draining; otherwise the newest picture already decoded is shown.
  if (!flag)
    while (decoder_->Drain() == decoders::DecodeResult::kPicture) result = decoders::DecodeResult::kPicture;
  if (result != decoders::DecodeResult::kPicture) return decodeBuffer_;
  decoders::YuvPicture picture;
  if (!decoder_->Current(picture)) return nullptr;
  const uint32_t width = uint32_t(rectangle_.Width());
  const uint32_t height = uint32_t(rectangle_.Height());
  if (!PrepareBuffer(*decodeBuffer_, width, height)) return nullptr;
  const ovn::gfx::DecodeBufferInfo info = decodeBuffer_->GetInfo();
  const decoders::BgrxTarget target{decodeBuffer_->Data(), width, height, info.stride};
  for (uint8_t i = 0; i < regionCount; ++i) {
    const ovn::gfx::DecodeRegion& r = regions[i];
    const base::Rect region{int32_t(std::min<uint32_t>(r.left, width)), int32_t(std::min<uint32_t>(r.top, height)),
                            int32_t(std::min<uint32_t>(r.right, width)), int32_t(std::min<uint32_t>(r.bottom, height))};
    if (!decoders::ConvertRegion(picture, region, target)) return nullptr;
  }
  if (pictureReady) *pictureReady = 1;
  return decodeBuffer_;
}

}  // namespace gfxrender
