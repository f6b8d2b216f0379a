#pragma once
// A decode buffer holds one picture: its description, its stride and its pixels. Decoders write into it and a
// surface's BitBltImage reads from it. The driver implements the system-memory kind; the renderer's hardware decoders
// bring their own.

#include <cstdint>

namespace ovn::gfx {

enum PixelFormat : uint32_t {
  kPixelFormat24Bit = 7,  // blue, green, red
  kPixelFormat32Bit = 8,  // blue, green, red, unused
};

// Copied as a block; the 20 bytes after the format travel with the picture uninterpreted.
struct PictureDescription {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixelFormat = 0;
  uint8_t carried[20] = {};
};
static_assert(sizeof(PictureDescription) == 32);

struct DecodeBufferInfo {
  PictureDescription description;
  uint32_t stride = 0;
  uint32_t capacity = 0;
};
static_assert(sizeof(DecodeBufferInfo) == 40);

enum DecodeBufferKind : uint32_t {
  kDecodeBufferSystemMemory = 0,
  // Data() is the ID3D11Texture2D that holds the picture; the buffer does not own it.
  kDecodeBufferD3D11Texture = 2,
  // Data() is the decoders::YuvPicture whose planes hold the picture; the buffer does not own them.
  kDecodeBufferPlanes = 4,
};

class IDecodeBuffer {
 public:
  virtual ~IDecodeBuffer() = default;
  virtual uint8_t* Data() = 0;
  virtual DecodeBufferInfo GetInfo() const = 0;
  virtual uint32_t Kind() const = 0;
  // Uses outside pixels that the buffer does not own.
  virtual void SetData(uint8_t* pixels) = 0;
  // Copies the description and derives the stride from it.
  virtual void SetDescription(const PictureDescription& description) = 0;
  virtual void SetStride(uint32_t stride) = 0;
  // Makes at least this many bytes available.
  virtual bool Reserve(uint32_t bytes) = 0;
  // Sets the picture size and reserves room for it.
  virtual bool Resize(uint32_t width, uint32_t height, uint32_t pixelFormat) = 0;
};

}  // namespace ovn::gfx
