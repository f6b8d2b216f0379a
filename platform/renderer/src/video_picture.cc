#include "video_picture.h"

namespace gfxrender {

bool VideoPicture::Resize(uint32_t width, uint32_t height, uint32_t pixelFormat) {
  description_.width = width;
  description_.height = height;
  description_.pixelFormat = pixelFormat;
  return true;
}

bool HandOverPlanes(uint32_t, uint32_t, const decoders::YuvPicture& picture, const ovn::gfx::DecodeRegion*, uint8_t,
                    ovn::gfx::IDecodeBuffer* buffer) {
  auto* target = dynamic_cast<VideoPicture*>(buffer);
  if (!target) return false;
  // The surface converts what it draws; the regions are those the driver then draws.
  target->Show(picture);
  return true;
}

}  // namespace gfxrender
