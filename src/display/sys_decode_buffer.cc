/*
 * Keeps one block of picture memory with its description and stride, either allocated here or lent
 * by a caller; ownsData_ decides whether the block is freed. Resize works out the stride and lets
 * Reserve find the memory, while SetData puts borrowed pixels in its place. A row or picture whose
 * size overflows 32 bits is refused before Resize changes anything.
 */
#include "display/sys_decode_buffer.h"

#include <new>

#include "base/checked.h"

namespace ovn::gfx {

bool DecodeBufferStride(uint32_t width, uint32_t pixelFormat, uint32_t& stride) {
  if (pixelFormat == kPixelFormat24Bit) {
    // Three bytes a pixel, rows rounded to whole words.
    const auto pixels = base::CheckedAdd(width, 1u);
    // One pixel more, then rounding down, gives the smallest multiple of 4 that holds the row:
    // width 5 makes 18, cut to 16, for 15 bytes of pixels.
    const auto bytes = pixels ? base::CheckedMul(*pixels, 3u) : std::nullopt;
    if (!bytes) return false;
    stride = *bytes & ~3u;
    return true;
  }
  if (pixelFormat == kPixelFormat32Bit) {
    const auto bytes = base::CheckedMul(width, 4u);
    if (!bytes) return false;
    stride = *bytes;
    return true;
  }
  return false;
}

SysDecodeBuffer::SysDecodeBuffer(const PictureDescription& description, uint32_t stride, uint8_t* pixels)
    : description_(description), stride_(stride), data_(pixels) {}

SysDecodeBuffer::~SysDecodeBuffer() {
  FreeOwned();
}

void SysDecodeBuffer::FreeOwned() {
  if (ownsData_) delete[] data_;
  data_ = nullptr;
  ownsData_ = false;
}

void SysDecodeBuffer::SetData(uint8_t* pixels) {
  FreeOwned();
  data_ = pixels;
}

void SysDecodeBuffer::SetDescription(const PictureDescription& description) {
  description_ = description;
  uint32_t stride = 0;
  // A format without a known stride leaves the former stride in place.
  if (DecodeBufferStride(description.width, description.pixelFormat, stride)) stride_ = stride;
}

bool SysDecodeBuffer::Reserve(uint32_t bytes) {
  if (capacity_ >= bytes) return data_ != nullptr;
  // The capacity grows only with the memory, so that a failed request is tried again next time.
  uint8_t* block = new (std::nothrow) uint8_t[bytes];
  if (!block) return false;
  // The old pixels are not carried over, and they go only once the new block exists, so a failed
  // request leaves the former block usable.
  FreeOwned();
  data_ = block;
  ownsData_ = true;
  capacity_ = bytes;
  return true;
}

bool SysDecodeBuffer::Resize(uint32_t width, uint32_t height, uint32_t pixelFormat) {
  uint32_t stride = 0;
  if (!DecodeBufferStride(width, pixelFormat, stride)) return false;
  const auto bytes = base::CheckedMul(stride, height);
  if (!bytes) return false;
  stride_ = stride;
  description_.width = width;
  description_.height = height;
  return Reserve(*bytes);
}

}  // namespace ovn::gfx
