#pragma once
// A video decoder of the renderer library: one per video region of a surface. It decodes access units into a decode
// buffer and converts only the regions it is given. Made by the renderer (CreateDecoder) or, for H.264 in software,
// by the driver through its GfxInterface; given back through Release.

#include <cstdint>

#include "base/geometry.h"
#include "gfx/decode_buffer.h"

namespace decoders {
struct YuvPicture;
}

namespace ovn::gfx {

// Codec numbers of the protocol that are video.
enum VideoCodecNumber : uint32_t {
  kVideoCodecH264 = 6,
  kVideoCodecH265 = 7,
  kVideoCodecAv1 = 9,
};

enum DecoderType : uint32_t {
  kDecoderCoreAvc = 1,
  kDecoderFfmpegH264 = 2,
  kDecoderDxvaH264 = 3,
  kDecoderDxvaH265 = 4,
  kDecoderVideoToolbox = 5,
  kDecoderD3d11H264 = 6,
  kDecoderD3d11H265 = 7,
  kDecoderD3d11Av1 = 8,
  kDecoderD3d11Hybrid = 9,
};

// Types 3 to 8 run on a graphics card; every other type, the hybrid one included, counts as software.
constexpr bool IsHardwareDecoderType(uint32_t type) {
  return type >= kDecoderDxvaH264 && type <= kDecoderD3d11Av1;
}

// Colour formats of decoders: 10 is the base format (4:2:0 at 8 bits); 11 to 14 are the richer formats that the
// server may send when the client offers them.
enum DecoderColorFormat : uint32_t {
  kColorFormatBase = 10,
  kColorFormat11 = 11,
  kColorFormat12 = 12,
  kColorFormat13 = 13,
  kColorFormat14 = 14,
};

// Output formats that the renderer asks of a software decoder. Format 7 is the region copy into 32-bit pixels; with
// format 10 the renderer's conversion routine takes the picture's planes as they are, and a surface converts them
// where it draws them.
enum DecoderOutputFormat : uint32_t {
  kOutputRegionCopy = 7,
  kOutputFormat8 = 8,
  kOutputPlanes = 10,
  kOutputFormat11 = 11,
  kOutputFormat13 = 13,
};

// A dirty region of a picture, relative to the decoder's rectangle; right and bottom excluded.
struct DecodeRegion {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t right = 0;
  uint32_t bottom = 0;
};
static_assert(sizeof(DecodeRegion) == 16);

// A conversion routine that the renderer may hand the software decoder: it takes the decoded picture (its planes,
// their strides, size and sampling) and the dirty regions into the decode buffer itself. The planes belong to the
// decoder and stay valid until its next decode.
using PlaneConverter = bool (*)(uint32_t colorFormat, uint32_t outputFormat, const decoders::YuvPicture& picture,
                                const DecodeRegion* regions, uint8_t regionCount, IDecodeBuffer* buffer);

class GfxDecoder {
 public:
  virtual void Release() = 0;
  // decodeBuffer may be null: the decoder then makes its own.
  virtual bool Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void* unused,
                          IDecodeBuffer* decodeBuffer) = 0;
  virtual bool Terminate() = 0;
  // The decode buffer with the picture (pictureReady says whether a new one came out), or null on failure.
  virtual IDecodeBuffer* Decode(const uint8_t* data, uint32_t length, float scale, const DecodeRegion* regions,
                                uint8_t regionCount, uint8_t flag, uint8_t* pictureReady) = 0;
  virtual uint32_t Type() const = 0;
  virtual uint32_t Codec() const = 0;
  virtual uint32_t ColorFormat() const = 0;
  virtual base::Rect Rectangle() const = 0;

 protected:
  virtual ~GfxDecoder() = default;
};

}  // namespace ovn::gfx
