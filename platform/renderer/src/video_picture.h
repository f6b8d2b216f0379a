#pragma once
// A decoded video picture on its way to a surface: its planes as the decoder holds them, not converted. A surface's
// BitBltImage converts what it draws of it straight into its own pixels, so that a video frame costs one pass from
// the decoder's planes to the surface. Each of the renderer's video decoders owns one and hands it out from Decode;
// the planes stay valid until that decoder's next decode, and the picture forgets them before it. Used under the
// display's lock, as the display's own decode buffer is; it has no lock of its own.

#include <cstdint>

#include "base/geometry.h"
#include "decoders/yuv_picture.h"
#include "gfx/decode_buffer.h"
#include "gfx/decoder.h"

namespace gfxrender {

class VideoPicture final : public ovn::gfx::IDecodeBuffer {
 public:
  void Show(const decoders::YuvPicture& planes) { planes_ = planes; }
  void Forget() { planes_ = {}; }
  // The planes of the picture, or null when it holds none.
  const decoders::YuvPicture* Planes() const { return planes_.planes[0] ? &planes_ : nullptr; }

  uint8_t* Data() override { return reinterpret_cast<uint8_t*>(&planes_); }
  ovn::gfx::DecodeBufferInfo GetInfo() const override { return {description_, 0, 0}; }
  uint32_t Kind() const override { return ovn::gfx::kDecodeBufferPlanes; }
  // The pixels are the decoder's planes: there is nothing to point elsewhere, to stride or to reserve.
  void SetData(uint8_t*) override {}
  void SetDescription(const ovn::gfx::PictureDescription& description) override { description_ = description; }
  void SetStride(uint32_t) override {}
  bool Reserve(uint32_t) override { return true; }
  bool Resize(uint32_t width, uint32_t height, uint32_t pixelFormat) override;

 private:
  decoders::YuvPicture planes_;
  ovn::gfx::PictureDescription description_;
};

// The renderer's conversion routine for the driver's software decoder (output format kOutputPlanes): the decoded
// planes go into the VideoPicture that the decoder was given. False for any other buffer.
bool HandOverPlanes(uint32_t colorFormat, uint32_t outputFormat, const decoders::YuvPicture& picture,
                    const ovn::gfx::DecodeRegion* regions, uint8_t regionCount, ovn::gfx::IDecodeBuffer* buffer);

}  // namespace gfxrender
