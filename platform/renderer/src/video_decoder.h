#pragma once
// The renderer's own decoder for H.265 and AV1, on libavcodec: it decodes each access unit at once and hands out the
// picture's planes in a VideoPicture of its own, which the surface converts where it draws it; the display's decode
// buffer is not used. There is no graphics card, so it reports the hybrid type, which counts as software. Guarded by
// its own lock: the driver calls it under the display's lock.

#include <cstdint>
#include <memory>
#include <mutex>

#include "decoders/av_decoder.h"
#include "gfx/decoder.h"
#include "video_picture.h"

namespace gfxrender {

class VideoDecoder final : public ovn::gfx::GfxDecoder {
 public:
  // Null for a codec that is not H.265 or AV1, or when libavcodec cannot decode it.
  static VideoDecoder* Create(uint32_t codec);

  void Release() override { delete this; }
  bool Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void* unused,
                  ovn::gfx::IDecodeBuffer* decodeBuffer) override;
  bool Terminate() override;
  ovn::gfx::IDecodeBuffer* Decode(const uint8_t* data, uint32_t length, float scale,
                                  const ovn::gfx::DecodeRegion* regions, uint8_t regionCount, uint8_t flag,
                                  uint8_t* pictureReady) override;
  uint32_t Type() const override { return ovn::gfx::kDecoderD3d11Hybrid; }
  uint32_t Codec() const override { return codec_; }
  uint32_t ColorFormat() const override { return colorFormat_; }
  base::Rect Rectangle() const override { return rectangle_; }

 private:
  VideoDecoder(uint32_t codec, decoders::VideoCodec stream) : codec_(codec), stream_(stream) {}
  ~VideoDecoder() override = default;

  mutable std::recursive_mutex lock_;
  uint32_t codec_;
  decoders::VideoCodec stream_;
  uint32_t colorFormat_ = ovn::gfx::kColorFormatBase;
  base::Rect rectangle_;
  VideoPicture picture_;
  std::unique_ptr<decoders::AvDecoder> decoder_;  // holds the planes that picture_ shows, so goes first
};

}  // namespace gfxrender
