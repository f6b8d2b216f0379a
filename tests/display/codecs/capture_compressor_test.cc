#include "display/codecs/capture_compressor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decode_fixture.h"

namespace ovn::gfx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Strip(const std::vector<uint32_t>& pixels) {
  Bytes bytes;
  for (uint32_t p : pixels) bytes.insert(bytes.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
  return bytes;
}

Bytes Compress(const Bytes& strip, uint32_t stride, size_t room = 0) {
  std::vector<uint8_t> lowBits;
  Bytes out(room ? room : strip.size() * 4 / 3 + 64);
  const uint32_t size = LzCompressCapture(lowBits, strip, stride, out);
  out.resize(size);
  return out;
}

TEST(CaptureCompressor, ExamplesOfOneRow) {
  struct Case {
    std::vector<uint32_t> pixels;
    Bytes expected;
  };
  const Case cases[] = {
      // Black rows: one token without literals whose run is the row and the guard.
      {std::vector<uint32_t>(10, 0), {0xA0}},
      {std::vector<uint32_t>(20, 0), {0xF0, 21 - 16}},
      // A full pixel, its low bit behind the main stream.
      {{0x123456, 0x123456, 0x123456}, {0x22, 0x57, 0x34, 0x12, 0x00}},
      // White costs one byte; a grey not in the table two, and is then in the table.
      {{0xFFFFFF, 0x123456}, {0x04, 0xFE, 0x57, 0x34, 0x12, 0x00}},
      {{0x808080, 0x123456, 0x808080}, {0x06, 0xF6, 0x80, 0x57, 0x34, 0x12, 56 << 2 | 2, 0x00}},
      // Two full literals store their pair; the black between them copies the zero row above; the pair's
      // second appearance is one byte.
      {{0x123456, 0x654321, 0, 0, 0x123456, 0x654321},
       {0x15, 0x57, 0x34, 0x12, 0x21, 0x43, 0x65, 0x04, (53 + 1) << 2, 0x02}},
  };
  for (const Case& c : cases) {
    const Bytes strip = Strip(c.pixels);
    EXPECT_EQ(Compress(strip, strip.size()), c.expected) << c.pixels.size();
  }
}

TEST(CaptureCompressor, TheSecondGuardIsRaisedPastThePixelAboveIt) {
  // Two rows c, c + 1, c: the copy run of the second row covers the first guard (c, like the pixel above it);
  // the second guard would be c + 1, the pixel above it, and becomes c + 2, so the run ends there.
  constexpr uint32_t c = 0x102030;
  const Bytes strip = Strip({c, c + 1, c, c, c + 1, c});
  const Bytes out = Compress(strip, 9);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], 0x37);  // three literals, a copy run of four
}

TEST(CaptureCompressor, DeltaModeStartsOnceFullColoursOutweighTheRest) {
  // 334 full colours lift the balance from -1000 to 2; after their run the next token is in delta mode, where +1
  // in the low byte is the single byte 0x82.
  std::vector<uint32_t> pixels;
  for (uint32_t i = 0; i < 334; ++i) pixels.push_back(3 + (i << 8));
  pixels.push_back(pixels.back());
  pixels.insert(pixels.end(), 65, pixels.back() + 1);
  const Bytes strip = Strip(pixels);
  const Bytes out = Compress(strip, strip.size());
  // ... a literal and a run of 65 with its guard (0xF2, 65 - 16), the delta, then 334 low bits of 1.
  const size_t lowBytes = (334 + 7) / 8;
  ASSERT_GT(out.size(), lowBytes + 3);
  const size_t main = out.size() - lowBytes;
  EXPECT_EQ(Bytes(out.begin() + main - 3, out.begin() + main), (Bytes{0xF2, 65 - 15 - 1, 0x82}));
  EXPECT_EQ(Bytes(out.begin() + main, out.end() - 1), Bytes(lowBytes - 1, 0xFF));
  EXPECT_EQ(out.back(), 0x3F);
}

// Desktop-like rows: flat areas, text-like strokes that repeat from row to row, and a noisy photograph.
Bytes DesktopStrip(uint32_t width, uint32_t height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> pixels(width * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t& p = pixels[y * width + x];
      if (x < width / 3) {
        p = (y / 8) % 2 ? 0xF0F0F0 : 0x2060A0;
      } else if (x < 2 * width / 3) {
        p = ((x * 7 + (y % 11) * 3) % 13 < 3) ? 0x000000 : 0xFFFFFF;
      } else {
        p = (x * 3 + y * 5 + random() % 9) * 0x010203 & 0xFFFFFF;
      }
    }
  }
  return Strip(pixels);
}

TEST(CaptureCompressor, StripsDecodeToTheSamePixelsWithTheTwoDimensionalCodec) {
  struct Case {
    uint32_t width, height;
  };
  for (const Case& c : {Case{64, 16}, Case{97, 13}, Case{1, 40}, Case{300, 3}}) {
    const Bytes strip = DesktopStrip(c.width, c.height, c.width);
    const Bytes out = Compress(strip, c.width * 3);
    ASSERT_FALSE(out.empty()) << c.width;
    const auto decoded = testing::Decode(out, 8, c.width, c.height, kCodecTwoDimensional);
    ASSERT_TRUE(decoded.result);
    EXPECT_EQ(decoded.result.status, CodecStatus::kOk) << c.width;
    const auto pixels = decoded.Pixels32(c.width * c.height);
    EXPECT_EQ(Strip(pixels), strip) << c.width;
  }
}

TEST(CaptureCompressor, AnswersZeroWhenTheResultWouldNotFit) {
  const Bytes strip = DesktopStrip(64, 16, 1);
  const size_t needed = Compress(strip, 64 * 3).size();
  std::vector<uint8_t> lowBits;
  for (size_t room : {size_t{0}, size_t{1}, needed - 1}) {
    Bytes out(room + 8, 0xEE);
    EXPECT_EQ(LzCompressCapture(lowBits, strip, 64 * 3, std::span(out).first(room)), 0u) << room;
    EXPECT_EQ(Bytes(out.begin() + room, out.end()), Bytes(8, 0xEE)) << room;
  }
  Bytes exact(needed);
  EXPECT_EQ(LzCompressCapture(lowBits, strip, 64 * 3, exact), needed);
}

}  // namespace
}  // namespace ovn::gfx
