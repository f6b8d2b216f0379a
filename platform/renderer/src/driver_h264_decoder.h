#pragma once
// H.264 in software is the driver's decoder, made through its GfxInterface. The renderer asks it for the planes of
// each picture (output format kOutputPlanes) and gives it a VideoPicture of its own to put them in, so that the
// surface converts a picture only where it draws it. This object owns both and passes every call on.

#include <cstdint>

#include "gfx/decoder.h"
#include "gfx/gfx_interface.h"
#include "gfx/shared_gfx.h"
#include "video_picture.h"

namespace gfxrender {

class DriverH264Decoder final : public ovn::gfx::GfxDecoder {
 public:
  // Null when the driver makes no decoder or memory runs out.
  static DriverH264Decoder* Create(ovn::gfx::GfxInterface& driver);

  void Release() override { delete this; }
  // The decode buffer that the display gives is not used: the pictures go into this object's own.
  bool Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void* unused,
                  ovn::gfx::IDecodeBuffer* decodeBuffer) override;
  bool Terminate() override;
  ovn::gfx::IDecodeBuffer* Decode(const uint8_t* data, uint32_t length, float scale,
                                  const ovn::gfx::DecodeRegion* regions, uint8_t regionCount, uint8_t flag,
                                  uint8_t* pictureReady) override;
  uint32_t Type() const override { return decoder_->Type(); }
  uint32_t Codec() const override { return decoder_->Codec(); }
  uint32_t ColorFormat() const override { return decoder_->ColorFormat(); }
  base::Rect Rectangle() const override { return decoder_->Rectangle(); }

 private:
  explicit DriverH264Decoder(ovn::gfx::unique_gfx<ovn::gfx::GfxDecoder> decoder) : decoder_(std::move(decoder)) {}
  ~DriverH264Decoder() override = default;

  VideoPicture picture_;
  ovn::gfx::unique_gfx<ovn::gfx::GfxDecoder> decoder_;  // holds a pointer to picture_, so goes first
};

}  // namespace gfxrender
