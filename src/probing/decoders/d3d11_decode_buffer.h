#pragma once
// A decode buffer whose picture is a Direct3D 11 texture. The buffer manager that made the texture owns it and keeps
// it for its whole life; the buffer only names it, with the picture's description and the stride that the decoder
// wrote. It has no memory of its own, so it can neither reserve nor resize.

#include <cstdint>

#include "d3d11.h"
#include "gfx/decode_buffer.h"

namespace ovn::gfx {

// The description as the probe fills it: size and pixel-format code, the two 64-bit fields after them zero.
using DecodeBufferDesc = PictureDescription;

class D3D11DecodeBuffer final : public IDecodeBuffer {
 public:
  uint8_t* Data() override { return reinterpret_cast<uint8_t*>(texture_); }
  DecodeBufferInfo GetInfo() const override { return {description_, stride_, kNoCapacity}; }
  uint32_t Kind() const override { return kDecodeBufferD3D11Texture; }
  void SetData(uint8_t* texture) override { texture_ = reinterpret_cast<ID3D11Texture2D*>(texture); }
  void SetDescription(const DecodeBufferDesc& description) override { description_ = description; }
  void SetStride(uint32_t stride) override { stride_ = stride; }
  bool Reserve(uint32_t) override { return false; }
  bool Resize(uint32_t, uint32_t, uint32_t) override { return false; }

  ID3D11Texture2D* Texture() const { return texture_; }

 private:
  static constexpr uint32_t kNoCapacity = 0;

  DecodeBufferDesc description_;
  uint32_t stride_ = 0;
  ID3D11Texture2D* texture_ = nullptr;
};

}  // namespace ovn::gfx
