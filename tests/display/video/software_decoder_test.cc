// The driver's software H.264 decoder as the renderer gets it through the GfxInterface, and the renderer's own H.265
// and AV1 decoders, on streams that the ffmpeg program encoded and decoded.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "display/gfx_interface_impl.h"
#include "display/sys_decode_buffer.h"
#include "display/video/core_avc_decoder.h"
#include "gfx/gfx_render.h"
#include "gfx/shared_gfx.h"
#include "stream_fixture.h"

namespace {

using ovn::gfx::DecodeRegion;
using ovn::gfx::GfxDecoder;
using ovn::gfx::SysDecodeBuffer;
using ovn::gfx::unique_gfx;

double Psnr(const uint8_t* pixels, uint32_t stride, const std::vector<uint8_t>& expected, uint32_t width,
            uint32_t height) {
  double squares = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double(pixels[y * stride + x * 4 + c]) - double(expected[(size_t(y) * width + x) * 4 + c]);
        squares += d * d;
      }
  return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * width * height)));
}

unique_gfx<GfxDecoder> SoftwareDecoder(uint32_t outputFormat, ovn::gfx::PlaneConverter convert = nullptr) {
  ovn::gfx::GfxInterfaceImpl callbacks;
  return unique_gfx<GfxDecoder>(callbacks.CreateSoftwareDecoder(outputFormat, reinterpret_cast<uint64_t>(convert)));
}

const videotest::Fixture& H264() {
  return videotest::FixtureNamed("h264_420");
}

TEST(SoftwareDecoderTest, EachFrameShowsAtOnceAsThirtyTwoBitPixelsEvenWhereAStillImageLeftTwentyFourBit) {
  SysDecodeBuffer buffer;
  buffer.Resize(10, 10, ovn::gfx::kPixelFormat24Bit);
  buffer.SetDescription({10, 10, ovn::gfx::kPixelFormat24Bit});
  const auto decoder = SoftwareDecoder(ovn::gfx::kOutputRegionCopy);
  ASSERT_TRUE(decoder->Initialize(ovn::gfx::kColorFormatBase, {0, 0, 96, 64}, nullptr, &buffer));
  const auto units = videotest::ReadAccessUnits(H264());
  const DecodeRegion whole{0, 0, 96, 64};
  for (size_t i = 0; i < units.size(); ++i) {
    if (i == 3) buffer.SetDescription({30, 2, ovn::gfx::kPixelFormat24Bit});  // another user of the buffer
    uint8_t ready = 0;
    ASSERT_EQ(decoder->Decode(units[i].bytes.data(), uint32_t(units[i].bytes.size()), 0.0f, &whole, 1, 0, &ready),
              &buffer);
    ASSERT_EQ(ready, 1) << "frame " << i;
    const auto info = buffer.GetInfo();
    EXPECT_EQ(info.description.pixelFormat, ovn::gfx::kPixelFormat32Bit);
    EXPECT_EQ(info.description.width, 96u);
    EXPECT_EQ(info.stride, 96u * 4);
    EXPECT_GT(Psnr(buffer.Data(), info.stride, videotest::ExpectedBgra(H264(), i), 96, 64), 35.0) << "frame " << i;
  }
}

TEST(SoftwareDecoderTest, OnlyTheDirtyRegionsWidenedToBlocksAreConverted) {
  SysDecodeBuffer buffer;
  const auto decoder = SoftwareDecoder(ovn::gfx::kOutputRegionCopy);
  ASSERT_TRUE(decoder->Initialize(ovn::gfx::kColorFormatBase, {0, 0, 96, 64}, nullptr, &buffer));
  ASSERT_TRUE(buffer.Resize(96, 64, ovn::gfx::kPixelFormat32Bit));
  std::memset(buffer.Data(), 0, 96 * 64 * 4);
  const auto units = videotest::ReadAccessUnits(H264());
  const DecodeRegion region{37, 21, 41, 25};  // becomes 32..42 x 16..26
  uint8_t ready = 0;
  ASSERT_TRUE(decoder->Decode(units[0].bytes.data(), uint32_t(units[0].bytes.size()), 0.0f, &region, 1, 0, &ready));
  const auto converted = [&](uint32_t x, uint32_t y) { return buffer.Data()[y * 96 * 4 + x * 4 + 3] == 0xFF; };
  EXPECT_TRUE(converted(32, 16));
  EXPECT_TRUE(converted(41, 25));
  EXPECT_FALSE(converted(42, 25));
  EXPECT_FALSE(converted(32, 26));
  EXPECT_FALSE(converted(31, 16));
}

TEST(SoftwareDecoderTest, RegionsWidenToEvenPixelsAndSixteenPixelBlocks) {
  struct Case {
    DecodeRegion region;
    uint32_t bufferWidth, bufferHeight;
    ovn::gfx::WidenedRegion widened;
  };
  const Case cases[] = {
      {{5, 5, 9, 9}, 1920, 1080, {0, 0, 10, 10}},
      {{37, 21, 41, 25}, 1920, 1080, {32, 16, 42, 26}},
      {{1900, 20, 1915, 30}, 1918, 1080, {0, 16, 1916, 30}},  // into the last, partial block column
      {{40, 1070, 50, 1079}, 1920, 1080, {32, 0, 50, 1080}},  // and row
  };
  for (const Case& c : cases) {
    const auto w = ovn::gfx::WidenRegion(c.region, c.bufferWidth, c.bufferHeight);
    EXPECT_EQ(w.left, c.widened.left);
    EXPECT_EQ(w.top, c.widened.top);
    EXPECT_EQ(w.right, c.widened.right);
    EXPECT_EQ(w.bottom, c.widened.bottom);
  }
}

TEST(SoftwareDecoderTest, AnOddRectangleGrowsTheBufferByTwo) {
  SysDecodeBuffer buffer;
  const auto decoder = SoftwareDecoder(ovn::gfx::kOutputRegionCopy);
  ASSERT_TRUE(decoder->Initialize(ovn::gfx::kColorFormatBase, {0, 0, 1921, 1081}, nullptr, &buffer));
  const uint8_t noPicture[] = {0, 0, 0, 1, 0x09, 0xF0};  // an access unit delimiter alone
  const DecodeRegion whole{0, 0, 1921, 1081};
  uint8_t ready = 1;
  EXPECT_EQ(decoder->Decode(noPicture, sizeof noPicture, 0.0f, &whole, 1, 0, &ready), &buffer);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(buffer.GetInfo().description.width, 1923u);
  EXPECT_EQ(buffer.GetInfo().description.height, 1083u);
}

TEST(SoftwareDecoderTest, APictureLargerOrSmallerThanTheRectangleIsCutToBoth) {
  const auto units = videotest::ReadAccessUnits(H264());  // 96 x 64
  for (const base::Rect rect : {base::Rect{0, 0, 64, 40}, base::Rect{0, 0, 200, 100}}) {
    SysDecodeBuffer buffer;
    const auto decoder = SoftwareDecoder(ovn::gfx::kOutputRegionCopy);
    ASSERT_TRUE(decoder->Initialize(ovn::gfx::kColorFormatBase, rect, nullptr, &buffer));
    const uint32_t width = uint32_t(rect.Width()), height = uint32_t(rect.Height());
    ASSERT_TRUE(buffer.Resize(width, height, ovn::gfx::kPixelFormat32Bit));
    std::memset(buffer.Data(), 0, size_t(width) * height * 4);
    const DecodeRegion whole{0, 0, width, height};
    uint8_t ready = 0;
    ASSERT_TRUE(decoder->Decode(units[0].bytes.data(), uint32_t(units[0].bytes.size()), 0.0f, &whole, 1, 0, &ready));
    const uint8_t* pixels = buffer.Data();
    EXPECT_EQ(pixels[(size_t(std::min(height, 64u) - 1) * width + std::min(width, 96u) - 1) * 4 + 3], 0xFF);
    if (width > 96) {
      EXPECT_EQ(pixels[(10 * size_t(width) + 150) * 4 + 3], 0);
    }
  }
}

TEST(SoftwareDecoderTest, AnotherOutputFormatNeedsTheRenderersConversion) {
  const auto units = videotest::ReadAccessUnits(H264());
  const DecodeRegion whole{0, 0, 96, 64};
  uint8_t ready = 0;
  {
    SysDecodeBuffer buffer;
    const auto decoder = SoftwareDecoder(ovn::gfx::kOutputFormat8);
    ASSERT_TRUE(decoder->Initialize(ovn::gfx::kColorFormatBase, {0, 0, 96, 64}, nullptr, &buffer));
    EXPECT_EQ(decoder->Decode(units[0].bytes.data(), uint32_t(units[0].bytes.size()), 0.0f, &whole, 1, 0, &ready),
              nullptr);
  }
  static uint32_t lumaStride = 0;
  const ovn::gfx::PlaneConverter convert = [](uint32_t, uint32_t outputFormat, const decoders::YuvPicture& picture,
                                              const DecodeRegion*, uint8_t count, ovn::gfx::IDecodeBuffer*) {
    lumaStride = picture.strides[0];
    return outputFormat == ovn::gfx::kOutputFormat8 && picture.planes[2] != nullptr && picture.width == 96 &&
           count == 1;
  };
  SysDecodeBuffer buffer;
  const auto decoder = SoftwareDecoder(ovn::gfx::kOutputFormat8, convert);
  ASSERT_TRUE(decoder->Initialize(ovn::gfx::kColorFormatBase, {0, 0, 96, 64}, nullptr, &buffer));
  EXPECT_EQ(decoder->Decode(units[0].bytes.data(), uint32_t(units[0].bytes.size()), 0.0f, &whole, 1, 0, &ready),
            &buffer);
  EXPECT_GE(lumaStride, 96u);
}

TEST(SoftwareDecoderTest, UnknownOutputFormatsAreRefusedAndATerminatedDecoderDecodesNothing) {
  SysDecodeBuffer buffer;
  EXPECT_FALSE(SoftwareDecoder(ovn::gfx::kOutputFormat11)->Initialize(10, {0, 0, 96, 64}, nullptr, &buffer));
  EXPECT_FALSE(SoftwareDecoder(9)->Initialize(10, {0, 0, 96, 64}, nullptr, &buffer));
  const auto decoder = SoftwareDecoder(ovn::gfx::kOutputRegionCopy);
  ASSERT_TRUE(decoder->Initialize(10, {0, 0, 96, 64}, nullptr, nullptr));  // with a buffer of its own
  EXPECT_EQ(decoder->Type(), ovn::gfx::kDecoderCoreAvc);
  EXPECT_EQ(decoder->Codec(), ovn::gfx::kVideoCodecH264);
  EXPECT_EQ(decoder->ColorFormat(), 10u);
  EXPECT_TRUE(decoder->Terminate());
  const auto units = videotest::ReadAccessUnits(H264());
  const DecodeRegion whole{0, 0, 96, 64};
  uint8_t ready = 0;
  EXPECT_EQ(decoder->Decode(units[0].bytes.data(), uint32_t(units[0].bytes.size()), 0.0f, &whole, 1, 0, &ready),
            nullptr);
}

// The renderer's decoders as the display uses them: a decoder from the renderer (H.264 through the driver's
// GfxInterface), and each picture drawn into a surface by BitBltImage, read back as other readers read it.
class RendererDecoderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ovn::gfx::RendererParams params;
    params.width = 96;
    params.height = 64;
    renderer = ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
    ASSERT_TRUE(renderer);
    renderer->RenderTarget()->SetGfxInterface(&callbacks);
    surface = ovn::gfx::make_shared_gfx(renderer->CreateSurface(0, kSurfaceWidth, kSurfaceHeight));
    ASSERT_TRUE(surface);
  }

  static uint32_t CodecOf(const videotest::Fixture& f) {
    if (f.name.starts_with("h264")) return ovn::gfx::kVideoCodecH264;
    if (f.name.starts_with("h265")) return ovn::gfx::kVideoCodecH265;
    return ovn::gfx::kVideoCodecAv1;
  }
  unique_gfx<GfxDecoder> Decoder(const videotest::Fixture& f) {
    return unique_gfx<GfxDecoder>(renderer->CreateDecoder(CodecOf(f), ovn::gfx::kColorFormatBase, {0, 0, 96, 64}, 0.0f,
                                                          &displayBuffer, false, surface.get()));
  }
  // The surface's pixels as a reader of its readback bitmap gets them, four bytes each.
  std::vector<uint8_t> Pixels() const {
    unique_gfx<ovn::gfx::GfxBitmap> bitmap(surface->CreateReadbackBitmap());
    std::vector<uint8_t> bytes(size_t{kSurfaceWidth} * kSurfaceHeight * 4);
    EXPECT_TRUE(bitmap->CopyOut({}, false, bytes.data(), kSurfaceWidth * 4, 1));
    return bytes;
  }

  static constexpr uint32_t kSurfaceWidth = 128;
  static constexpr uint32_t kSurfaceHeight = 80;
  ovn::gfx::GfxInterfaceImpl callbacks;
  SysDecodeBuffer displayBuffer;
  std::shared_ptr<ovn::gfx::GfxRenderer> renderer;
  std::shared_ptr<ovn::gfx::GfxSurface> surface;
};

TEST_P(RendererDecoderTest, EachFrameIsDrawnIntoTheSurfaceAtOnce) {
  const videotest::Fixture& f = videotest::FixtureNamed(GetParam());
  const unique_gfx<GfxDecoder> decoder = Decoder(f);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->Type(),
            CodecOf(f) == ovn::gfx::kVideoCodecH264 ? ovn::gfx::kDecoderCoreAvc : ovn::gfx::kDecoderD3d11Hybrid);
  // The ffmpeg program rounds 10-bit samples in its own way, so those pictures are only close.
  const double closeEnough = f.bitDepth > 8 ? 28.0 : 35.0;
  const auto units = videotest::ReadAccessUnits(f);
  const DecodeRegion whole{0, 0, 96, 64};
  for (size_t i = 0; i < units.size(); ++i) {
    uint8_t ready = 0;
    ovn::gfx::IDecodeBuffer* picture =
        decoder->Decode(units[i].bytes.data(), uint32_t(units[i].bytes.size()), 0.0f, &whole, 1, 0, &ready);
    ASSERT_TRUE(picture);
    ASSERT_EQ(ready, 1);
    EXPECT_NE(picture->Kind(), ovn::gfx::kDecodeBufferD3D11Texture) << "system memory: no device flag for the blit";
    ASSERT_TRUE(surface->BitBltImage({0, 0}, {0, 0}, 96, 64, picture, nullptr));
    const std::vector<uint8_t> pixels = Pixels();
    EXPECT_GT(Psnr(pixels.data(), kSurfaceWidth * 4, videotest::ExpectedBgra(f, i), 96, 64), closeEnough)
        << "frame " << i;
    for (size_t p = 3; p < pixels.size(); p += 4) ASSERT_EQ(pixels[p], 0) << "the unused byte of pixel " << p / 4;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RendererDecoderTest,
                         ::testing::Values("h264_420", "h264_444", "h264_420_10", "h265_420", "h265_444_10",
                                           "av1_420"));

// A blit draws its own part of the picture where it is told, cut to the picture and to the surface, and leaves every
// other pixel as it was: each pixel it draws is the one that the whole picture shows there.
TEST_F(RendererDecoderTest, ABlitDrawsItsPartOfThePictureAndNothingElse) {
  const videotest::Fixture& f = videotest::FixtureNamed("h264_420");
  const unique_gfx<GfxDecoder> decoder = Decoder(f);
  ASSERT_TRUE(decoder);
  const auto units = videotest::ReadAccessUnits(f);
  const DecodeRegion whole{0, 0, 96, 64};
  uint8_t ready = 0;
  ovn::gfx::IDecodeBuffer* picture =
      decoder->Decode(units[0].bytes.data(), uint32_t(units[0].bytes.size()), 0.0f, &whole, 1, 0, &ready);
  ASSERT_TRUE(picture);
  ASSERT_TRUE(surface->BitBltImage({0, 0}, {0, 0}, 96, 64, picture, nullptr));
  const std::vector<uint8_t> wholePicture = Pixels();
  struct Case {
    base::Point destination, source;
    uint32_t width, height;
    base::Rect drawn;  // in the surface
  };
  const Case cases[] = {
      {{7, 3}, {11, 9}, 29, 21, {7, 3, 36, 24}},        // odd edges everywhere
      {{100, 60}, {0, 0}, 96, 64, {100, 60, 128, 80}},  // cut by the surface
      {{0, 0}, {80, 50}, 40, 40, {0, 0, 16, 14}},       // cut by the picture
      {{-5, -3}, {0, 0}, 10, 10, {0, 0, 5, 7}},         // partly left of and above the surface
      {{20, 20}, {96, 0}, 10, 10, {}},                  // nothing of the picture
  };
  const ovn::gfx::GfxColor white = ovn::gfx::GfxColor::Rgb(0xFF, 0xFF, 0xFF);
  const base::Rect all{0, 0, int32_t(kSurfaceWidth), int32_t(kSurfaceHeight)};
  for (const Case& c : cases) {
    ASSERT_TRUE(surface->SolidFill(&all, &white, 0, nullptr));
    ASSERT_TRUE(surface->BitBltImage(c.destination, c.source, c.width, c.height, picture, nullptr));
    const std::vector<uint8_t> pixels = Pixels();
    for (int32_t y = 0; y < int32_t(kSurfaceHeight); ++y)
      for (int32_t x = 0; x < int32_t(kSurfaceWidth); ++x) {
        uint32_t shown = 0, wanted = 0x00FFFFFF;
        std::memcpy(&shown, &pixels[(size_t(y) * kSurfaceWidth + x) * 4], 4);
        if (c.drawn.Contains(base::Point{x, y})) {
          const int32_t sx = x - c.destination.x + c.source.x, sy = y - c.destination.y + c.source.y;
          std::memcpy(&wanted, &wholePicture[(size_t(sy) * kSurfaceWidth + sx) * 4], 4);
        }
        ASSERT_EQ(shown, wanted) << "pixel " << x << ", " << y << " of the part drawn at " << c.destination.x << ", "
                                 << c.destination.y;
      }
  }
}

TEST_F(RendererDecoderTest, TheRendererRefusesDecodersBeyondItsBudgetAndPicturesLargerThanASurface) {
  const auto make = [&](base::Rect rect) {
    return unique_gfx<GfxDecoder>(renderer->CreateDecoder(ovn::gfx::kVideoCodecH265, ovn::gfx::kColorFormatBase, rect,
                                                          0.0f, &displayBuffer, false, nullptr));
  };
  EXPECT_FALSE(make({0, 0, 16385, 64}));
  EXPECT_FALSE(make({0, 0, 0, 64}));
  for (int i = 0; i < 64; ++i) renderer->DecoderUsage(ovn::gfx::kVideoCodecH265, true, +1);
  EXPECT_FALSE(make({0, 0, 96, 64}));
  renderer->DecoderUsage(ovn::gfx::kVideoCodecH265, true, -1);
  EXPECT_TRUE(make({0, 0, 96, 64}));
}

}  // namespace
