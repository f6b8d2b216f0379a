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
  const ovn::gfx::PlaneConverter convert = [](uint32_t, uint32_t outputFormat, const uint32_t strides[3],
                                              const uint8_t* const planes[3], const DecodeRegion*, uint8_t count,
                                              ovn::gfx::IDecodeBuffer*) {
    lumaStride = strides[0];
    return outputFormat == ovn::gfx::kOutputFormat8 && planes[2] != nullptr && count == 1;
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

class RendererDecoderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ovn::gfx::RendererParams params;
    params.width = 64;
    params.height = 64;
    renderer = ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
    ASSERT_TRUE(renderer);
  }
  std::shared_ptr<ovn::gfx::GfxRenderer> renderer;
};

TEST_P(RendererDecoderTest, TheRenderersOwnDecoderShowsEachFrameAtOnce) {
  const videotest::Fixture& f = videotest::FixtureNamed(GetParam());
  const uint32_t codec = f.name.starts_with("h265") ? ovn::gfx::kVideoCodecH265 : ovn::gfx::kVideoCodecAv1;
  SysDecodeBuffer buffer;
  const unique_gfx<GfxDecoder> decoder(
      renderer->CreateDecoder(codec, ovn::gfx::kColorFormatBase, {0, 0, 96, 64}, 0.0f, &buffer, true, nullptr));
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->Type(), ovn::gfx::kDecoderD3d11Hybrid);
  const auto units = videotest::ReadAccessUnits(f);
  const DecodeRegion whole{0, 0, 96, 64};
  for (size_t i = 0; i < units.size(); ++i) {
    uint8_t ready = 0;
    ASSERT_EQ(decoder->Decode(units[i].bytes.data(), uint32_t(units[i].bytes.size()), 0.0f, &whole, 1, 0, &ready),
              &buffer);
    ASSERT_EQ(ready, 1);
    EXPECT_GT(Psnr(buffer.Data(), buffer.GetInfo().stride, videotest::ExpectedBgra(f, i), 96, 64), 35.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RendererDecoderTest, ::testing::Values("h265_420", "av1_420"));

TEST_F(RendererDecoderTest, TheRendererRefusesDecodersBeyondItsBudgetAndPicturesLargerThanASurface) {
  SysDecodeBuffer buffer;
  const auto make = [&](base::Rect rect) {
    return unique_gfx<GfxDecoder>(renderer->CreateDecoder(ovn::gfx::kVideoCodecH265, ovn::gfx::kColorFormatBase, rect,
                                                          0.0f, &buffer, false, nullptr));
  };
  EXPECT_FALSE(make({0, 0, 16385, 64}));
  EXPECT_FALSE(make({0, 0, 0, 64}));
  for (int i = 0; i < 64; ++i) renderer->DecoderUsage(ovn::gfx::kVideoCodecH265, true, +1);
  EXPECT_FALSE(make({0, 0, 96, 64}));
  renderer->DecoderUsage(ovn::gfx::kVideoCodecH265, true, -1);
  EXPECT_TRUE(make({0, 0, 96, 64}));
}

}  // namespace
