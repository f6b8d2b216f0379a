// The libavcodec wrapper against the ffmpeg program: the same streams give the same pictures, each as soon as its
// access unit has been fed, and a damaged access unit does not keep the next key frame from showing.

#include "decoders/av_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "decoders/coreavc_kit.h"
#include "decoders/h264_access_units.h"
#include "stream_fixture.h"

namespace {

using decoders::AvDecoder;
using decoders::DecodeResult;
using decoders::VideoCodec;
using decoders::YuvPicture;
using videotest::Fixture;

VideoCodec CodecOf(const Fixture& f) {
  if (f.name.starts_with("h264")) return VideoCodec::kH264;
  if (f.name.starts_with("h265")) return VideoCodec::kH265;
  return VideoCodec::kAv1;
}

// The picture's planes without their row padding, as the ffmpeg program writes raw video.
std::vector<uint8_t> PackedPlanes(const YuvPicture& p, const Fixture& f) {
  const size_t sample = p.bitDepth > 8 ? 2 : 1;
  std::vector<uint8_t> out;
  for (int plane = 0; plane < 3; ++plane) {
    const uint32_t shiftX = plane ? f.chromaShiftX : 0;
    const uint32_t shiftY = plane ? f.chromaShiftY : 0;
    const size_t rowBytes = ((p.width + (1u << shiftX) - 1) >> shiftX) * sample;
    const size_t rows = (p.height + (1u << shiftY) - 1) >> shiftY;
    for (size_t y = 0; y < rows; ++y) {
      const uint8_t* row = p.planes[plane] + y * p.strides[plane];
      out.insert(out.end(), row, row + rowBytes);
    }
  }
  return out;
}

class StreamTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(StreamTest, EachAccessUnitShowsTheSamePictureAsTheFfmpegProgramAtOnce) {
  const Fixture& f = GetParam();
  const auto units = videotest::ReadAccessUnits(f);
  ASSERT_EQ(units.size(), videotest::ExpectedPictureCount(f));
  const auto decoder = AvDecoder::Create(CodecOf(f));
  ASSERT_TRUE(decoder);
  for (size_t i = 0; i < units.size(); ++i) {
    ASSERT_EQ(decoder->Decode(units[i].bytes), DecodeResult::kPicture) << "access unit " << i;
    YuvPicture picture;
    ASSERT_TRUE(decoder->Current(picture));
    EXPECT_EQ(picture.width, f.width);
    EXPECT_EQ(picture.height, f.height);
    EXPECT_EQ(picture.bitDepth, f.bitDepth);
    EXPECT_TRUE(PackedPlanes(picture, f) == videotest::ExpectedPlanes(f, i)) << "picture " << i;
    // Nothing more is waiting: the decoder keeps no picture back.
    EXPECT_EQ(decoder->Drain(), DecodeResult::kNeedMoreData);
  }
}

TEST_P(StreamTest, ADamagedAccessUnitDoesNotStopTheNextKeyFrame) {
  const Fixture& f = GetParam();
  auto units = videotest::ReadAccessUnits(f);
  size_t nextKey = 0;
  for (size_t i = 2; i < units.size() && !nextKey; ++i)
    if (units[i].key) nextKey = i;
  ASSERT_GT(nextKey, 1u) << "the stream has a second key frame";
  // The predicted picture after the first key frame loses most of its bytes to noise.
  std::vector<uint8_t>& damaged = units[1].bytes;
  for (size_t i = damaged.size() / 4; i < damaged.size(); ++i) damaged[i] = uint8_t(i * 37 + 11);
  const auto decoder = AvDecoder::Create(CodecOf(f));
  ASSERT_TRUE(decoder);
  for (size_t i = 0; i < nextKey; ++i) decoder->Decode(units[i].bytes);
  for (size_t i = nextKey; i < units.size(); ++i) {
    ASSERT_EQ(decoder->Decode(units[i].bytes), DecodeResult::kPicture) << "access unit " << i;
    YuvPicture picture;
    ASSERT_TRUE(decoder->Current(picture));
    EXPECT_TRUE(PackedPlanes(picture, f) == videotest::ExpectedPlanes(f, i)) << "picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamTest, ::testing::ValuesIn(videotest::AllFixtures()),
                         [](const auto& info) { return info.param.name; });

TEST(AvDecoderTest, DataHoldingTwoPicturesShowsTheSecond) {
  const Fixture& f = videotest::FixtureNamed("h264_420");
  const auto units = videotest::ReadAccessUnits(f);
  std::vector<uint8_t> both = units[0].bytes;
  both.insert(both.end(), units[1].bytes.begin(), units[1].bytes.end());
  EXPECT_EQ(decoders::SplitH264AccessUnits(both).size(), 2u);
  const auto decoder = AvDecoder::Create(VideoCodec::kH264);
  ASSERT_EQ(decoder->Decode(both), DecodeResult::kPicture);
  YuvPicture picture;
  ASSERT_TRUE(decoder->Current(picture));
  EXPECT_TRUE(PackedPlanes(picture, f) == videotest::ExpectedPlanes(f, 1));
}

// Access units begin at a start code of three or four bytes before a parameter set, a message, a delimiter or the
// first slice of a picture; a one after a single zero, or a slice that goes on a picture, begins none.
TEST(AvDecoderTest, AccessUnitsBeginAtTheStartCodesThatBeginAPicture) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* what;
    Bytes data;
    std::vector<size_t> starts;  // where each unit begins
  };
  const uint8_t kIdrFirst = 0x65, kSliceFirst = 0x41, kSps = 0x67, kFirstMb = 0x80, kLaterMb = 0x40;
  const Case cases[] = {
      {"one picture", {0, 0, 0, 1, kSps, 7, 0, 0, 1, kIdrFirst, kFirstMb, 9}, {0}},
      {"three-byte codes", {0, 0, 1, kIdrFirst, kFirstMb, 1, 2, 0, 0, 1, kSliceFirst, kFirstMb, 3}, {0, 7}},
      {"a four-byte code", {0, 0, 1, kIdrFirst, kFirstMb, 5, 0, 0, 0, 1, kSliceFirst, kFirstMb}, {0, 6}},
      {"a parameter set after a slice",
       {0, 0, 1, kSliceFirst, kFirstMb, 0, 0, 1, kSps, 1, 0, 0, 1, kIdrFirst, kFirstMb},
       {0, 5}},
      {"a slice that goes on", {0, 0, 1, kSliceFirst, kFirstMb, 4, 0, 0, 1, kSliceFirst, kLaterMb, 4}, {0}},
      {"a one after one zero", {0, 0, 1, kSliceFirst, kFirstMb, 0, 1, kSliceFirst, kFirstMb, 1, 1, 1}, {0}},
      {"zeros and a one at the end", {0, 0, 1, kSliceFirst, kFirstMb, 0, 0, 1}, {0}},
      {"no start code", {1, 1, 0, 1, 0}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> starts;
    for (const decoders::H264AccessUnit& unit : decoders::SplitH264AccessUnits(c.data))
      starts.push_back(size_t(unit.bytes.data() - c.data.data()));
    EXPECT_EQ(starts, c.starts) << c.what;
  }
}

TEST(AvDecoderTest, ParameterSetsAloneShowNothingAndKeepTheStream) {
  const Fixture& f = videotest::FixtureNamed("h264_420");
  const auto units = videotest::ReadAccessUnits(f);
  // The first unit carries the parameter sets before its first slice (NAL type 5, the key picture).
  const std::vector<uint8_t>& first = units[0].bytes;
  size_t slice = 0;
  for (size_t i = 0; i + 3 < first.size() && !slice; ++i)
    if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && (first[i + 3] & 0x1F) == 5) slice = i;
  ASSERT_GT(slice, 0u);
  const auto decoder = AvDecoder::Create(VideoCodec::kH264);
  EXPECT_EQ(decoder->Decode({first.data(), slice}), DecodeResult::kNeedMoreData);
  YuvPicture picture;
  EXPECT_FALSE(decoder->Current(picture));
  EXPECT_EQ(decoder->Decode({first.data() + slice, first.size() - slice}), DecodeResult::kPicture);
  ASSERT_TRUE(decoder->Current(picture));
  EXPECT_TRUE(PackedPlanes(picture, f) == videotest::ExpectedPlanes(f, 0));
}

TEST(AvDecoderTest, SliceThreadsAreOnePerProcessorAtMostSixteen) {
  const uint32_t threads = decoders::SliceThreadCount();
  EXPECT_GE(threads, 1u);
  EXPECT_LE(threads, 16u);
}

TEST(CoreAvcKitTest, AnswersWithItsNumericResults) {
  std::unique_ptr<coreavc::KitDecoder> kit;
  EXPECT_EQ(coreavc::KitDecoder::Open(33, kit), coreavc::kThreadLimitTooHigh);
  ASSERT_EQ(coreavc::KitDecoder::Open(0, kit), coreavc::kOk);
  const auto units = videotest::ReadAccessUnits(videotest::FixtureNamed("h264_420"));
  EXPECT_EQ(kit->Decode(units[0].bytes, 0), coreavc::kOk);
  EXPECT_EQ(kit->Decode({}, 0), coreavc::kNoPicture);  // drained, and the stream goes on
  EXPECT_EQ(kit->Decode(units[1].bytes, coreavc::kDecodeNoDrain), coreavc::kOk);
  YuvPicture picture;
  EXPECT_TRUE(kit->PictureInformation(picture));
}

}  // namespace
