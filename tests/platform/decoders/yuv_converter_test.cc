// Conversion into 32-bit pixels against the ffmpeg program's BGRA of the same pictures, and the bounds of a region.

#include "decoders/yuv_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "decoders/av_decoder.h"
#include "stream_fixture.h"

namespace {

using decoders::BgrxTarget;
using decoders::YuvPicture;
using videotest::Fixture;

decoders::VideoCodec CodecOf(const Fixture& f) {
  if (f.name.starts_with("h264")) return decoders::VideoCodec::kH264;
  if (f.name.starts_with("h265")) return decoders::VideoCodec::kH265;
  // Any name without an H.264 or H.265 prefix counts as AV1.
  return decoders::VideoCodec::kAv1;
}

// The first picture of the fixture, decoded; the decoder holds its planes.
struct FirstPicture {
  // Only the first access unit is fed, so the fixture must show a picture from it at once. Keep
  // this object alive while `picture` is in use, as its plane pointers lead into the decoder.
  explicit FirstPicture(const Fixture& f) : decoder(decoders::AvDecoder::Create(CodecOf(f))) {
    decoder->Decode(videotest::ReadAccessUnits(f)[0].bytes);
    EXPECT_TRUE(decoder->Current(picture));
  }
  std::unique_ptr<decoders::AvDecoder> decoder;
  YuvPicture picture;
};

// Peak signal-to-noise ratio of the colour channels.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double squares = 0;
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Byte 3 of each pixel is alpha. Leaving it out of both the sum and the count keeps a constant
    // channel from raising the ratio.
    if (i % 4 == 3) continue;
    const double d = double(a[i]) - double(b[i]);
    squares += d * d;
    ++count;
  }
  return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (squares / double(count)));
}

// BT.601 at limited range, the textbook way: each pixel from its nearest chroma sample.
std::vector<uint8_t> ReferenceBgra(const YuvPicture& p, const Fixture& f) {
  std::vector<uint8_t> out(size_t(p.width) * p.height * 4);
  // Ten-bit samples are divided by 4 to reach the 8-bit scale of the formula, so black at 64
  // becomes 16. The fraction is kept until the final rounding.
  const double scale = p.bitDepth > 8 ? 4.0 : 1.0;
  const auto sample = [&](int plane, uint32_t x, uint32_t y) {
    // Strides count bytes, so the row is found on the byte pointer before it is read as 16-bit
    // samples.
    const uint8_t* row = p.planes[plane] + size_t(y) * p.strides[plane];
    const double v = p.bitDepth > 8 ? double(reinterpret_cast<const uint16_t*>(row)[x]) : double(row[x]);
    return v / scale;
  };
  const auto clamp = [](double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); };
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      // Limited range runs from 16 to 235: 16 gives 0, and 235 gives 1.164 * 219 = 254.9, which
      // rounds to 255.
      const double luma = 1.164 * (sample(0, x, y) - 16);
      // The shift picks the chroma sample that covers the pixel: at 4:2:0, columns 4 and 5 both
      // use sample 2.
      const double u = sample(1, x >> f.chromaShiftX, y >> f.chromaShiftY) - 128;
      const double v = sample(2, x >> f.chromaShiftX, y >> f.chromaShiftY) - 128;
      uint8_t* px = &out[(size_t(y) * p.width + x) * 4];
      // Blue comes first and red third. With both chroma samples at 128 the three channels equal
      // the luma, which is grey.
      px[0] = clamp(luma + 2.018 * u);
      px[1] = clamp(luma - 0.391 * u - 0.813 * v);
      px[2] = clamp(luma + 1.596 * v);
      px[3] = 0xFF;
    }
  return out;
}

class ConversionTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(ConversionTest, AWholePictureIsConvertedByTheTextbookFormulaAndLooksAsTheFfmpegProgramShowsIt) {
  const Fixture& f = GetParam();
  FirstPicture first(f);
  std::vector<uint8_t> pixels(size_t(f.width) * f.height * 4);
  ASSERT_TRUE(decoders::ConvertRegion(first.picture, {0, 0, int32_t(f.width), int32_t(f.height)},
                                      {pixels.data(), f.width, f.height, f.width * 4}));
  const std::vector<uint8_t> reference = ReferenceBgra(first.picture, f);
  int worst = 0;
  // All four bytes are compared, so this also holds alpha close to the reference's 0xFF. The limit
  // is on the worst single byte, so one bad pixel fails the test where an average would hide it.
  for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(reference[i])));
  EXPECT_LE(worst, 4);
  // The ffmpeg program interpolates chroma and rounds 10-bit samples in its own way, so it is only close.
  EXPECT_GT(Psnr(pixels, videotest::ExpectedBgra(f, 0)), 28.0);
}

// Into a surface, an area of any parity: each pixel from its own chroma sample as the textbook has it, the unused
// byte 0, and not a byte outside the area.
TEST_P(ConversionTest, IntoASurfaceAnyAreaMeetsTheTextbookAndNothingOutsideIsWritten) {
  constexpr uint8_t kUntouched = 0xA5;
  const Fixture& f = GetParam();
  FirstPicture first(f);
  const std::vector<uint8_t> reference = ReferenceBgra(first.picture, f);
  const int32_t w = int32_t(f.width), h = int32_t(f.height);
  // The areas cover an odd left, an odd top, both together, a single pixel, the picture's last
  // pixel and odd right or bottom edges. At subsampled formats an odd edge cuts through the pixels
  // that share a chroma sample.
  const base::Rect areas[] = {{0, 0, w, h},  {1, 0, w, h},         {0, 1, w, h},        {3, 5, 40, 31},
                              {7, 9, 8, 10}, {w - 1, h - 1, w, h}, {2, 3, w - 1, h - 2}};
  const uint32_t stride = f.width * 4;
  for (const base::Rect& area : areas) {
    // A fresh buffer for each area keeps pixels written for an earlier one from passing as this
    // one's.
    std::vector<uint8_t> pixels(size_t(stride) * f.height, kUntouched);
    // The pointer is to the area's own first pixel, not the surface's, while the stride stays that
    // of the whole surface. For the area at 3,5 in a 96-pixel-wide picture the offset is 5 * 384 +
    // 3 * 4 = 1932 bytes.
    ASSERT_TRUE(decoders::ConvertIntoSurface(
        first.picture, area, pixels.data() + size_t(area.top) * stride + size_t(area.left) * 4, stride));
    int worst = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t at = (size_t(y) * f.width + x) * 4;
        if (!area.Contains(base::Point{x, y})) {
          for (int b = 0; b < 4; ++b) ASSERT_EQ(pixels[at + b], kUntouched) << "pixel " << x << ", " << y;
          continue;
        }
        // The fourth byte differs between the two conversions: 0 here, 0xFF from ConvertRegion.
        ASSERT_EQ(pixels[at + 3], 0) << "the unused byte of pixel " << x << ", " << y;
        for (int b = 0; b < 3; ++b) worst = std::max(worst, std::abs(int(pixels[at + b]) - int(reference[at + b])));
      }
    EXPECT_LE(worst, 4) << "area from " << area.left << ", " << area.top;
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the names in the fixture table too.
INSTANTIATE_TEST_SUITE_P(Streams, ConversionTest, ::testing::ValuesIn(videotest::AllFixtures()),
                         [](const auto& info) { return info.param.name; });

TEST(YuvConverterTest, OnlyTheRegionInsideBothPictureAndTargetIsWritten) {
  constexpr uint8_t kUntouched = 0xA5;
  FirstPicture first(videotest::FixtureNamed("h264_420"));  // 96 x 64
  struct Case {
    base::Rect region;
    uint32_t targetWidth, targetHeight;
    base::Rect written;
  };
  // `written` is the region cut to both the picture and the target, after its left and top move
  // down to even positions: 11,9 becomes 10,8. When nothing is left the call still succeeds and
  // writes nothing.
  const Case cases[] = {
      {{10, 10, 30, 20}, 96, 64, {10, 10, 30, 20}},
      {{11, 9, 30, 20}, 96, 64, {10, 8, 30, 20}},      // left and top meet a chroma sample
      {{80, 50, 200, 300}, 96, 64, {80, 50, 96, 64}},  // beyond the picture
      {{0, 0, 96, 64}, 40, 30, {0, 0, 40, 30}},        // a target smaller than the picture
      {{50, 0, 200, 80}, 120, 80, {50, 0, 96, 64}},    // a target larger than the picture
      {{100, 70, 120, 80}, 120, 80, {}},               // nothing of the picture
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(size_t(c.targetWidth) * c.targetHeight * 4, kUntouched);
    ASSERT_TRUE(decoders::ConvertRegion(first.picture, c.region,
                                        {pixels.data(), c.targetWidth, c.targetHeight, c.targetWidth * 4}));
    for (uint32_t y = 0; y < c.targetHeight; ++y)
      for (uint32_t x = 0; x < c.targetWidth; ++x) {
        // Alpha tells whether a pixel was written, since the conversion sets it to 0xFF and the
        // buffer starts at 0xA5. The colours are not checked here.
        const bool inside = c.written.Contains(base::Point{int32_t(x), int32_t(y)});
        const uint8_t alpha = pixels[(size_t(y) * c.targetWidth + x) * 4 + 3];
        ASSERT_EQ(alpha == 0xFF, inside) << "pixel " << x << ", " << y << " of region " << c.region.left;
      }
  }
}

TEST(YuvConverterTest, RefusesAPictureWithoutPlanes) {
  std::vector<uint8_t> pixels(16 * 16 * 4);
  // A default picture has no planes to read, and both conversions must report that by returning
  // false. The target is valid, 16 pixels of 4 bytes making a stride of 64, so only the picture
  // can be the reason.
  EXPECT_FALSE(decoders::ConvertRegion(YuvPicture{}, {0, 0, 16, 16}, {pixels.data(), 16, 16, 64}));
  EXPECT_FALSE(decoders::ConvertIntoSurface(YuvPicture{}, {0, 0, 16, 16}, pixels.data(), 64));
}

TEST(YuvConverterTest, IntoASurfaceAnAreaBeyondThePictureIsRefusedUnwritten) {
  FirstPicture first(videotest::FixtureNamed("h264_420"));  // 96 x 64
  std::vector<uint8_t> pixels(96 * 64 * 4, 0xA5);
  // Each area crosses one edge only: left, top, right by one column, bottom by one row. Unlike
  // ConvertRegion, this conversion refuses such an area instead of clipping it.
  for (const base::Rect area :
       {base::Rect{-1, 0, 10, 10}, base::Rect{0, -2, 10, 10}, base::Rect{90, 0, 97, 10}, base::Rect{0, 60, 10, 65}})
    EXPECT_FALSE(decoders::ConvertIntoSurface(first.picture, area, pixels.data(), 96 * 4))
        << area.left << ", " << area.top;
  // Left equals right, so the area is empty and succeeds although it lies wholly outside the
  // picture.
  EXPECT_TRUE(decoders::ConvertIntoSurface(first.picture, {200, 200, 200, 300}, pixels.data(), 96 * 4))
      << "an empty area is drawn at once";
  // One count after all five calls covers the refused areas and the empty one: all 24576 bytes
  // must still hold the fill value.
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xA5), std::ptrdiff_t(pixels.size()));
}

}  // namespace
