#pragma once
// The system-memory decode buffer. The display owns one and hands it to its decoders; blits wrap pixels they already
// have in short-lived instances that do not own them. No lock: it is used under the display's lock.

#include <cstdint>

#include "gfx/decode_buffer.h"

namespace ovn::gfx {

class SysDecodeBuffer final : public IDecodeBuffer {
 public:
  SysDecodeBuffer() = default;
  // A buffer over pixels that it does not own.
  SysDecodeBuffer(const PictureDescription& description, uint32_t stride, uint8_t* pixels);
  ~SysDecodeBuffer() override;
  SysDecodeBuffer(const SysDecodeBuffer&) = delete;
  SysDecodeBuffer& operator=(const SysDecodeBuffer&) = delete;

  uint8_t* Data() override { return data_; }
  DecodeBufferInfo GetInfo() const override { return {description_, stride_, capacity_}; }
  uint32_t Kind() const override { return kDecodeBufferSystemMemory; }
  void SetData(uint8_t* pixels) override;
  void SetDescription(const PictureDescription& description) override;
  void SetStride(uint32_t stride) override { stride_ = stride; }
  bool Reserve(uint32_t bytes) override;
  bool Resize(uint32_t width, uint32_t height, uint32_t pixelFormat) override;
  void SetCapacity(uint32_t capacity) { capacity_ = capacity; }

  bool OwnsData() const { return ownsData_; }

 private:
  void FreeOwned();

  PictureDescription description_;
  uint32_t stride_ = 0;
  uint32_t capacity_ = 0;
  uint8_t* data_ = nullptr;
  bool ownsData_ = false;
};

// The stride of a row of width pixels in a pixel format of the decode buffers, or nothing for another format or a
// row that does not fit in 32 bits.
bool DecodeBufferStride(uint32_t width, uint32_t pixelFormat, uint32_t& stride);

}  // namespace ovn::gfx
