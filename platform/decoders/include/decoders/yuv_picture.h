#pragma once
// A decoded picture as its decoder holds it: three planes of luma and chroma samples, each with its own stride. The
// planes belong to the decoder and stay valid until its next decode.

#include <cstdint>

namespace decoders {

enum class ChromaFormat : uint8_t {
  k420,  // chroma at half width and half height
  k422,  // chroma at half width
  k444,  // chroma at full size
};

struct YuvPicture {
  uint32_t width = 0;   // after cropping
  uint32_t height = 0;  // after cropping
  ChromaFormat chroma = ChromaFormat::k420;
  uint32_t bitDepth = 8;  // 8, or 10 with each sample in the low bits of a 16-bit word
  bool fullRange = false;
  const uint8_t* planes[3] = {};
  uint32_t strides[3] = {};  // bytes from one row of the plane to the next
};

}  // namespace decoders
