#pragma once
// The driver's software H.264 decoder, which the renderer obtains through the GfxInterface: it feeds access units to
// the H.264 kit, drains it so that the newest picture shows at once, and converts the dirty regions of the picture
// into 32-bit pixels of a decode buffer, or hands the planes to the renderer's conversion routine. Every operation
// takes the decoder's recursive lock; the renderer may call it from its own threads.

#include <cstdint>
#include <memory>
#include <mutex>

#include "decoders/coreavc_kit.h"
#include "display/sys_decode_buffer.h"
#include "gfx/decoder.h"

namespace ovn::gfx {

// The kit's decoder and the state of one stream; made by Initialize, deleted by Terminate.
class CoreAVCDecodeHelper {
 public:
  virtual ~CoreAVCDecodeHelper() = default;

  bool Initialize();
  // Decodes one access unit, then drains unless noDrain. 0 with a picture (pictureReady 1), coreavc::kNoPicture, or
  // another kit result on failure.
  int DecodeYuv(const uint8_t* data, uint32_t length, bool noDrain, uint8_t& pictureReady);
  const decoders::YuvPicture& Picture() const { return picture_; }
  // The region copy: converts the regions, widened to 16-pixel blocks, into the buffer of width x height 32-bit
  // pixels. Only what lies inside both the picture and the buffer is written.
  bool CopyRegions(const DecodeRegion* regions, uint8_t regionCount, uint8_t* pixels, uint32_t width, uint32_t height,
                   uint32_t stride) const;

 private:
  std::unique_ptr<coreavc::KitDecoder> kit_;
  decoders::YuvPicture picture_;
};

class CoreAVCDecoder final : public GfxDecoder {
 public:
  // outputFormat: what the renderer wants written (DecoderOutputFormat); convert: its routine, or null.
  CoreAVCDecoder(uint32_t outputFormat, PlaneConverter convert);
  ~CoreAVCDecoder() override;

  void Release() override { delete this; }
  bool Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void* unused,
                  IDecodeBuffer* decodeBuffer) override;
  bool Terminate() override;
  IDecodeBuffer* Decode(const uint8_t* data, uint32_t length, float scale, const DecodeRegion* regions,
                        uint8_t regionCount, uint8_t noDrain, uint8_t* pictureReady) override;
  uint32_t Type() const override { return kDecoderCoreAvc; }
  uint32_t Codec() const override { return kVideoCodecH264; }
  uint32_t ColorFormat() const override;
  base::Rect Rectangle() const override;

 private:
  bool PrepareBuffer(uint32_t width, uint32_t height);

  mutable std::recursive_mutex lock_;
  base::Rect rectangle_;
  uint32_t colorFormat_ = kColorFormatBase;
  std::unique_ptr<SysDecodeBuffer> ownBuffer_;
  IDecodeBuffer* decodeBuffer_ = nullptr;
  uint32_t outputFormat_;
  std::unique_ptr<CoreAVCDecodeHelper> decodeHelper_;
  PlaneConverter convert_;
};

// The pixel column or row from which a region's conversion starts, and where it ends: left and top down to even and
// to a 16-pixel block, or to 0 when the region reaches into the buffer's last, partial block; right and bottom up to
// even.
struct WidenedRegion {
  uint32_t left, top, right, bottom;
};
WidenedRegion WidenRegion(const DecodeRegion& region, uint32_t bufferWidth, uint32_t bufferHeight);

}  // namespace ovn::gfx
