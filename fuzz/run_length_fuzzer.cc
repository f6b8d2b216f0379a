// Raw and run-length coded bitmaps (codecs 0, 1, 2 and 8) in any colour mode and size, and alpha planes.
//
// Input: [u8 colour mode][u8 codec][u8 width - 1][u8 height - 1][u8 form], then the data. Form 0 decodes the data as
// the server sent them, into an output area of exactly the size asked for, so that the sanitizer sees any byte
// outside it; form 1 takes the data as a picture's packed rows, encodes them as a server would and checks that the
// decoder gives back the picture.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "display/codecs/colour_mode_bits.h"
#include "display/codecs/run_length.h"
#include "server/encoders/bitmap_encoder.h"

namespace {

using ovn::gfx::CodecStatus;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kColourModes[] = {1, 2, 3, 4, 5, 6, 7, 8, ovn::gfx::kColorMode30Bpp, 9};  // 9: a mode no codec knows
constexpr uint32_t kCodecs[] = {ovn::gfx::kCodecRaw, ovn::gfx::kCodecRunLength, ovn::gfx::kCodecRunLengthCached,
                                ovn::gfx::kCodecTwoDimensional};
constexpr uint8_t kFormRoundTrip = 1;

struct Shape {
  uint32_t colorMode = 0;
  uint32_t codec = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t form = 0;
};

bool ReadShape(base::ByteReader& in, Shape& shape) {
  uint8_t mode = 0, codec = 0, width = 0, height = 0;
  if (!(in.ReadU8(mode) && in.ReadU8(codec) && in.ReadU8(width) && in.ReadU8(height) && in.ReadU8(shape.form))) {
    return false;
  }
  shape.colorMode = kColourModes[mode % std::size(kColourModes)];
  shape.codec = kCodecs[codec % std::size(kCodecs)];
  shape.width = 1u + width;
  shape.height = 1u + height;
  return true;
}

void DecodeAsSent(std::span<const uint8_t> data, const Shape& shape) {
  const auto size = ovn::gfx::ComputeDecodedBitmapSize(shape.colorMode, shape.width, shape.height);
  if (!size) return;
  Bytes area(*size);
  const auto decoded = ovn::gfx::Qx2DecodeRle(data, shape.colorMode, shape.width, shape.height, shape.codec, area);
  if (decoded && (decoded.pixels < area.data() || decoded.outputSize > area.size())) std::abort();

  Bytes plane(size_t{shape.width} * shape.height);
  ovn::gfx::Qx2DecodeAlphaPlane(data, shape.width, shape.height, plane);
}

// What a codec carries of a pixel: 15 bits of a codec 2 16-bit one, 24 bits of a 32-bit one. Pictures of fewer
// than 32 packed bytes go raw whatever the codec.
constexpr size_t kSmallestCoded = 32;
Bytes Carried(Bytes rows, const Shape& shape) {
  if (shape.codec == ovn::gfx::kCodecRaw || rows.size() < kSmallestCoded) return rows;
  if (shape.colorMode == ovn::gfx::kColorMode32Bpp) {
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 0;
  }
  const bool sixteenBits = shape.colorMode == ovn::gfx::kColorMode15Bpp || shape.colorMode == ovn::gfx::kColorMode16Bpp;
  if (sixteenBits && shape.codec == ovn::gfx::kCodecRunLengthCached) {
    for (size_t i = 1; i < rows.size(); i += 2) rows[i] &= 0x7F;
  }
  return rows;
}

void RoundTrip(std::span<const uint8_t> data, const Shape& shape) {
  const server::PictureShape picture{shape.colorMode, shape.width, shape.height};
  const uint32_t rowBytes = server::PackedRowBytes(picture);
  Bytes rows(size_t{rowBytes} * shape.height, 0);
  if (rows.empty()) return;
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = data.empty() ? 0 : data[i % data.size()];

  const Bytes coded = server::EncodeBitmap(rows, picture, shape.codec);
  if (coded.empty()) return;  // a combination that the driver does not decode
  const auto size = ovn::gfx::ComputeDecodedBitmapSize(shape.colorMode, shape.width, shape.height);
  if (!size) return;
  Bytes area(*size);
  const auto decoded = ovn::gfx::Qx2DecodeRle(coded, shape.colorMode, shape.width, shape.height, shape.codec, area);
  if (!decoded || decoded.status != CodecStatus::kOk) std::abort();
  const Bytes expected = Carried(rows, shape);
  for (uint32_t y = 0; y < shape.height; ++y) {
    if (std::memcmp(decoded.pixels + size_t{y} * decoded.stride, expected.data() + size_t{y} * rowBytes, rowBytes)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::ByteReader in(data, size);
  Shape shape;
  if (!ReadShape(in, shape)) return 0;
  if (shape.form == kFormRoundTrip) {
    RoundTrip(in.Rest(), shape);
  } else {
    DecodeAsSent(in.Rest(), shape);
  }
  return 0;
}
