/*
 * Checks the JPEG decoder against stored pictures: the pixels it gives, the row layout, and its
 * answer to unsuitable arguments or data. Each decode goes into a buffer filled with a marker
 * byte, which shows what was written. Pixel checks allow a small difference from the reference,
 * while strides and padding must match exactly.
 */
#include "display/codecs/jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ovn::gfx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMode8Bpp = 4, kMode24Bpp = 7, kMode32Bpp = 8;
constexpr uint8_t kUntouched = 0xEE;

// A file that cannot be opened gives an empty vector, which the first test checks for before it
// decodes.
Bytes ReadPicture(const std::string& name) {
  std::ifstream file(std::string(VDQX_TEST_PICTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The result's pixels lie in output. Moving the struct keeps them valid because the vector's
// storage moves along; a copy would still point into the original's buffer.
struct Decoded {
  DecodedBitmap result;
  Bytes output;
};
Decoded Decode(const Bytes& jpeg, uint32_t mode, uint32_t width, uint32_t height, size_t room = 0) {
  Decoded d;
  // A room of 0 means the exact size for the mode. At least one byte is kept, so that Untouched
  // has something to look at when that size is 0.
  d.output.assign(room ? room : std::max<size_t>(JpegOutputSize(mode, width, height), 1), kUntouched);
  d.result = Qx2DecodeJpeg(jpeg, mode, width, height, d.output);
  return d;
}

bool Untouched(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kUntouched; });
}

// The decoder runs the fast integer transform, so it may differ from the reference by a few levels.
void ExpectCloseToReference(const Decoded& d, uint32_t pixelBytes, const Bytes& reference, uint32_t width,
                            uint32_t height) {
  int largest = 0;
  long total = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        // The decoded rows are a stride apart, whereas the reference is packed at three bytes a
        // pixel.
        const int got = d.result.pixels[y * d.result.stride + x * pixelBytes + c];
        const int want = reference[(y * width + x) * 3 + c];
        largest = std::max(largest, std::abs(got - want));
        total += std::abs(got - want);
      }
      if (pixelBytes == 4) {
        // The fourth byte must be opaque. A failure here leaves only this helper; the calling test
        // goes on.
        ASSERT_EQ(d.result.pixels[y * d.result.stride + x * 4 + 3], 0xFF);
      }
    }
  }
  EXPECT_LE(largest, 12);
  // An average of 2 levels per colour byte: 64 x 48 x 3 x 2 = 18432 for the photo.
  EXPECT_LE(total, long{width} * height * 3 * 2);
}

TEST(JpegDecoder, MatchesWhatAnotherProgramDecoded) {
  const Bytes jpeg = ReadPicture("photo.jpg");
  const Bytes reference = ReadPicture("photo.bgr");
  ASSERT_FALSE(jpeg.empty());
  ASSERT_EQ(reference.size(), 64u * 48 * 3);

  const Decoded bgr = Decode(jpeg, kMode24Bpp, 64, 48);
  ASSERT_TRUE(bgr.result);
  EXPECT_EQ(bgr.result.stride, 192u);
  ExpectCloseToReference(bgr, 3, reference, 64, 48);

  const Decoded bgra = Decode(jpeg, kMode32Bpp, 64, 48);
  ASSERT_TRUE(bgra.result);
  EXPECT_EQ(bgra.result.stride, 256u);
  ExpectCloseToReference(bgra, 4, reference, 64, 48);
}

TEST(JpegDecoder, RowsOfANarrowPictureKeepTheirPaddingAsItWas) {
  const Decoded d = Decode(ReadPicture("narrow.jpg"), kMode24Bpp, 3, 8);
  ASSERT_TRUE(d.result);
  // Three pixels take 9 bytes, rounded up to a multiple of 4, so bytes 9 to 11 of each row are
  // padding.
  EXPECT_EQ(d.result.stride, 12u);
  for (uint32_t y = 0; y < 8; ++y) {
    const uint8_t* row = d.result.pixels + y * 12;
    EXPECT_NEAR(row[0], 0xB0, 3);  // blue, green, red of 0x3070B0
    EXPECT_NEAR(row[1], 0x70, 3);
    EXPECT_NEAR(row[2], 0x30, 3);
    EXPECT_EQ(Bytes(row + 9, row + 12), Bytes(3, kUntouched));
  }
}

TEST(JpegDecoder, RefusalsWriteNothing) {
  const Bytes jpeg = ReadPicture("photo.jpg");
  struct Case {
    const char* what;
    Bytes data;
    uint32_t mode, width, height;
    size_t room;
  };
  // The paletted case names its room, so lack of space cannot be the cause of the refusal. The
  // photo needs 9216 bytes, and the case after it offers 9215.
  const Case cases[] = {
      {"another width", jpeg, kMode24Bpp, 63, 48, 0},
      {"another height", jpeg, kMode24Bpp, 64, 49, 0},
      {"a paletted mode", jpeg, kMode8Bpp, 64, 48, 64 * 48 * 4},
      {"too little output", jpeg, kMode24Bpp, 64, 48, 64 * 48 * 3 - 1},
      {"no data", {}, kMode24Bpp, 64, 48, 0},
      {"not a JPEG", Bytes(500, 0x42), kMode24Bpp, 64, 48, 0},
      {"only the header", Bytes(jpeg.begin(), jpeg.begin() + 300), kMode24Bpp, 64, 48, 0},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(c.data, c.mode, c.width, c.height, c.room);
    EXPECT_FALSE(d.result) << c.what;
    EXPECT_TRUE(Untouched(d.output)) << c.what;
  }
}

TEST(JpegDecoder, AStreamThatEndsEarlyFails) {
  const Bytes jpeg = ReadPicture("photo.jpg");
  for (size_t keep : {jpeg.size() / 2, jpeg.size() - 3}) {
    // Only the failure is checked here, not the output as in the refusals above.
    EXPECT_FALSE(Decode(Bytes(jpeg.begin(), jpeg.begin() + keep), kMode24Bpp, 64, 48).result) << keep;
  }
}

}  // namespace
}  // namespace ovn::gfx
