// Video frames through the built driver: the window shows each picture where the server drew it, as the coding left
// it, and a frame with dirty regions changes those regions only.

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "base/byte_writer.h"
#include "driver_fixture.h"
#include "stream_fixture.h"

namespace driver_test {
namespace {

constexpr uint8_t kUncachedWhole = 0xC2;
constexpr uint8_t kUncachedRegions = 0xC5;
constexpr uint8_t kCodecH264 = 6;
// The codec sits in the high four bits of its byte, so H.264 is sent as 6 << 4 = 0x60.
constexpr uint8_t kCodecShift = 4;
constexpr uint8_t kNoAlpha = 0;  // the client offers alpha flags, so the server sends them
constexpr server::Rgb kWhite{0xFF, 0xFF, 0xFF};

// One access unit as an uncached image at (x, y), whole or with dirty regions relative to (x, y).
std::vector<uint8_t> VideoFrame(std::span<const uint8_t> unit, base::Point at, base::Size size,
                                std::span<const base::Rect> regions = {}) {
  // The fields must be written in exactly this order, since nothing in the command labels them.
  // The unit's size occurs twice: as a fixed 32-bit field near the front and as a variable-length
  // number directly before the data.
  base::ByteWriter command;
  command.U8(regions.empty() ? kUncachedWhole : kUncachedRegions)
      .U32(uint32_t(unit.size()))
      .U8(kCodecH264 << kCodecShift)
      .U16(uint16_t(at.x))
      .U16(uint16_t(at.y))
      .U16(uint16_t(size.width))
      .U16(uint16_t(size.height));
  // The whole-image command has no region count at all, not a count of zero, so the list is
  // written only with the regions command.
  if (!regions.empty()) {
    command.U16(uint16_t(regions.size()));
    for (const base::Rect& r : regions)
      command.U16(uint16_t(r.left)).U16(uint16_t(r.top)).U16(uint16_t(r.right)).U16(uint16_t(r.bottom));
  }
  command.U8(kNoAlpha);
  server::Stream::PutVarUInt(command, uint32_t(unit.size()));
  command.Bytes(unit);
  return server::Stream().Raw(command.Data()).EndOfFrame().Take();
}

// Each test starts with an open session that has already received INIT, and leaves the session
// open for TearDown to close.
class VideoSessionTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    OpenSession();
    Play(server::Stream().Init(Init(1)).EndOfFrame().Take());
  }
  void TearDown() override {
    // The engine is closed before the base fixture is taken down. EXPECT rather than ASSERT lets
    // the base TearDown run even when closing fails.
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
    DriverTest::TearDown();
  }

  // Peak signal-to-noise ratio of the window's picture at `at` against the picture that the ffmpeg program decoded.
  double PsnrAt(base::Point at, const std::vector<uint8_t>& expected, uint32_t width, uint32_t height) const {
    // `expected` is tightly packed BGRA of exactly width x height pixels. Channel 0 is the low
    // byte of the window's value and is compared with blue; the fourth byte is left out, hence the
    // divisor 3 * width * height. Identical pictures would divide by zero, so they report 99.
    double squares = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t shown = WindowAt(uint32_t(at.x) + x, uint32_t(at.y) + y);
        const uint8_t* wanted = &expected[(size_t{y} * width + x) * 4];
        for (int channel = 0; channel < 3; ++channel) {
          const double d = double((shown >> (8 * channel)) & 0xFF) - double(wanted[channel]);
          squares += d * d;
        }
      }
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * width * height)));
  }
};

TEST_F(VideoSessionTest, EachFrameIsShownWhereItWasDrawnAsTheCodingLeftIt) {
  const videotest::Fixture& f = videotest::FixtureNamed("h264_420");
  const auto units = videotest::ReadAccessUnits(f);
  // An odd origin puts the 96 x 64 picture at x 33 to 128 and y 17 to 80. The four probes below
  // lie one pixel beyond each edge.
  const base::Point at{33, 17};
  const base::Size size{int32_t(f.width), int32_t(f.height)};
  // The units go in stream order because predicted pictures build on earlier ones. Each is checked
  // before the next one covers it. The limit of 35 dB allows a root mean square error of about 4.5
  // levels.
  for (size_t i = 0; i < units.size(); ++i) {
    Play(VideoFrame(units[i].bytes, at, size));
    EXPECT_GT(PsnrAt(at, videotest::ExpectedBgra(f, i), f.width, f.height), 35.0) << "frame " << i;
  }
  EXPECT_EQ(WindowAt(32, 40), 0u) << "left of the picture";
  EXPECT_EQ(WindowAt(60, 16), 0u) << "above it";
  EXPECT_EQ(WindowAt(33 + f.width, 40), 0u) << "right of it";
  EXPECT_EQ(WindowAt(60, 17 + f.height), 0u) << "below it";
  EXPECT_TRUE(engine_->ErrorCodes().empty());
}

TEST_F(VideoSessionTest, AFrameWithDirtyRegionsChangesThoseRegionsOnly) {
  const videotest::Fixture& f = videotest::FixtureNamed("h264_420");
  const auto units = videotest::ReadAccessUnits(f);
  const base::Point at{40, 20};
  const base::Size size{int32_t(f.width), int32_t(f.height)};
  // White marks every pixel the video leaves alone, so a change outside the regions shows up.
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 240}).EndOfFrame().Take());
  // The first region has odd edges; the second ends exactly at the picture's lower right corner,
  // 96,64.
  const base::Rect regions[] = {{5, 3, 41, 29}, {60, 40, 96, 64}};
  Play(VideoFrame(units[0].bytes, at, size, regions));
  const std::vector<uint8_t> expected = videotest::ExpectedBgra(f, 0);
  // PsnrAt wants packed pixels, so the region's rows are cut out of the full picture. Row 3 of the
  // first region is bytes 1172 to 1316, which is 36 pixels.
  for (const base::Rect& r : regions) {
    std::vector<uint8_t> part;
    for (int32_t y = r.top; y < r.bottom; ++y)
      part.insert(part.end(), expected.begin() + (y * f.width + r.left) * 4,
                  expected.begin() + (y * f.width + r.right) * 4);
    EXPECT_GT(PsnrAt({at.x + r.left, at.y + r.top}, part, uint32_t(r.Width()), uint32_t(r.Height())), 35.0);
  }
  // These probes lie inside the video picture but outside both regions, so drawing the whole
  // picture would fail them. Column 4 is just before left = 5, and row 29 is the first one past
  // the exclusive bottom.
  EXPECT_EQ(WindowAt(at.x + 4, at.y + 10), 0xFFFFFFu) << "left of the first region";
  EXPECT_EQ(WindowAt(at.x + 20, at.y + 29), 0xFFFFFFu) << "below it";
  EXPECT_EQ(WindowAt(at.x + 50, at.y + 30), 0xFFFFFFu) << "between the regions";
  EXPECT_TRUE(engine_->ErrorCodes().empty());
}

}  // namespace
}  // namespace driver_test
