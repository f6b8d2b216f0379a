/*
 * Before Initialize, Terminate and Decode reach the driver's decoder, picture_ is emptied, so
 * planes of an earlier picture are not taken for the result of the new call.
 */
#include "driver_h264_decoder.h"

#include <new>

namespace gfxrender {

DriverH264Decoder* DriverH264Decoder::Create(ovn::gfx::GfxInterface& driver) {
  // The address of HandOverPlanes travels as a plain integer, so the compiler cannot check that
  // its signature fits what the driver calls.
  ovn::gfx::unique_gfx<ovn::gfx::GfxDecoder> decoder(
      driver.CreateSoftwareDecoder(ovn::gfx::kOutputPlanes, reinterpret_cast<uint64_t>(&HandOverPlanes)));
  if (!decoder) return nullptr;
  // If this allocation fails, the local decoder still owns the driver's object and gives it back
  // on return.
  return new (std::nothrow) DriverH264Decoder(std::move(decoder));
}

bool DriverH264Decoder::Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void* unused,
                                   ovn::gfx::IDecodeBuffer*) {
  picture_.Forget();
  return decoder_->Initialize(colorFormat, rectangle, unused, &picture_);
}

bool DriverH264Decoder::Terminate() {
  picture_.Forget();
  return decoder_->Terminate();
}

ovn::gfx::IDecodeBuffer* DriverH264Decoder::Decode(const uint8_t* data, uint32_t length, float scale,
                                                   const ovn::gfx::DecodeRegion* regions, uint8_t regionCount,
                                                   uint8_t flag, uint8_t* pictureReady) {
  // The planes of the last picture go with this decode; a new picture puts its own.
  picture_.Forget();
  return decoder_->Decode(data, length, scale, regions, regionCount, flag, pictureReady);
}

}  // namespace gfxrender
