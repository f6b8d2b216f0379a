extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/decode_buffer.h"
#include "probe_fixture.h"
#include "probing/decoders/probe_log.h"
#include "probing/decoders/video_decoder.h"
#include "probing/decoders/video_stream_reader.h"
#include "xdecode/xdecode.h"

namespace probing_test {
namespace {

// Global, because CollectError receives nothing but the text and has no test object to store it
// in. It outlives each test, so SetUp has to empty it.
std::vector<std::string> g_errors;
// Copies the text into a string, so an entry stays valid when the caller's buffer is gone.
void CollectError(const char* text) {
  g_errors.emplace_back(text);
}

// Turns ProbeTest's scripted setup back into a real one: the actual decoder library and the actual
// file check, with logged errors gathered in g_errors for the tests to read.
class DecoderProbeTest : public ProbeTest {
 protected:
  // The base SetUp has to run first. It installs the scripted library and a stubbed file check,
  // and the lines after it replace both; in the other order the tests would run against the
  // script.
  void SetUp() override {
    ProbeTest::SetUp();
    // These tests decode the files that the build made.
    DefaultDecodeTester() = RealDecoderLibrary();
    TestFilePresent() = DecodeParamFileExists;
    g_errors.clear();
    ProbeLogError() = CollectError;
  }
  // Puts the default sink back before the base stops the probe, so messages from that stop do not
  // land in g_errors. The base itself restores the library and the file check.
  void TearDown() override {
    ProbeLogError() = ProbeLogErrorSink;
    ProbeTest::TearDown();
  }
  // In these tests index 0 is the H.264 stream of 3840 by 2160 and index 1 the H.265 one. An index
  // past the end throws from at() instead of reading outside the list.
  static DecodeParam Stream(size_t index) { return StreamTests().at(index); }
};

TEST_F(DecoderProbeTest, TheBuiltTestFilesArePresent) {
  EXPECT_TRUE(ValidateInputFiles());
}

TEST_F(DecoderProbeTest, AStreamIsDecodedAndMeasured) {
  DecoderCaps caps(DefaultDecodeTester());
  caps.DecodeStream({Stream(0)}, true);
  EXPECT_TRUE(caps.IsSupported(kCodecH264, kFormatYuv420));
  EXPECT_EQ(caps.GetNumberOfFrames(kCodecH264, kFormatYuv420), 60u);
  const int64_t ms = caps.GetDecodeTimeInMs(kCodecH264, kFormatYuv420);
  // Ends the test on 0, by which the next line would divide. The rate is frames times 1000 over
  // the time, in whole numbers: 60 frames in 400 ms give 150, in 7 ms 8571.
  ASSERT_GT(ms, 0);
  EXPECT_EQ(caps.GetFramesPerSecond(kCodecH264, kFormatYuv420), 60'000 / ms);
  // The result is a bit mask of codecs. Just the H.264 stream was run, so no other codec's bit may
  // be set.
  EXPECT_EQ(caps.GetSupportedCodecs(kFormatYuv420), uint32_t{kCodecH264});
}

TEST_F(DecoderProbeTest, TheLastTaskResultIsTheTaskRunTimeAndZeroWhenTheTaskWasSkipped) {
  // A run that died earlier: the next task logs it, skips, and its result is 0.
  ASSERT_TRUE(DecoderCapsCache().WriteRunState(1));
  {
    // Passing false leaves the cache in use, so the run state written above is looked at. The
    // inner block ends this object before the second one starts.
    DecoderCaps caps(DefaultDecodeTester());
    caps.DecodeStream({Stream(0)}, false);
    EXPECT_EQ(caps.GetLastTaskResult(), 0u);
    EXPECT_FALSE(caps.IsSupported(kCodecH264, kFormatYuv420));
    // An ASSERT, since the next line indexes the first element and must not do so on an empty
    // list.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("previous state is started"), std::string::npos);
  }
  // With the cache disabled the task runs all the same; its span holds the stream's timed decode.
  DecoderCaps caps(DefaultDecodeTester());
  caps.DecodeStream({Stream(0)}, true);
  const uint64_t taskMs = caps.GetLastTaskResult();
  EXPECT_GT(taskMs, 0u);
  EXPECT_TRUE(caps.IsSupported(kCodecH264, kFormatYuv420));
  // The task's span encloses the timed decode, so it cannot be shorter. Equality is allowed
  // because both are whole milliseconds.
  EXPECT_GE(taskMs, uint64_t(caps.GetDecodeTimeInMs(kCodecH264, kFormatYuv420)));
}

// Results are kept per pair of codec and format. A 4:4:4 success for H.265 therefore leaves the
// 4:2:0 mask at 0.
TEST_F(DecoderProbeTest, TheSingleFrameIsDecodedButDoesNotCountForYuv420) {
  DecoderCaps caps(DefaultDecodeTester());
  caps.DecodeSingleFrame(SingleFrameTests(), true);
  EXPECT_TRUE(caps.IsSupported(kCodecH265, kFormatYuv444_8Bit));
  EXPECT_EQ(caps.GetNumberOfFrames(kCodecH265, kFormatYuv444_8Bit), 1u);
  EXPECT_EQ(caps.GetSupportedCodecs(kFormatYuv420), 0u);
}

TEST_F(DecoderProbeTest, AStreamOfAnotherCodecOrSizeIsNotRead) {
  // Shared by the three failing calls; the check at the end shows that none of them left a packet
  // behind.
  PacketList packets;
  EXPECT_FALSE(VideoStreamReader::ParseStream(Stream(1).path, kCodecTypeH264, 3840, 2160, packets));
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "ParseStream stream is not h264 encoded");
  g_errors.clear();
  // A wrong size fails silently, unlike a wrong codec, which logs. The list was emptied just
  // before, so an empty list here speaks for this call alone.
  EXPECT_FALSE(VideoStreamReader::ParseStream(Stream(0).path, kCodecTypeH264, 1920, 1080, packets));
  EXPECT_TRUE(g_errors.empty());
  // Codec and size are right for this stream, so the missing file is the one reason left to fail.
  EXPECT_FALSE(VideoStreamReader::ParseStream(Stream(0).path + ".missing", kCodecTypeH264, 3840, 2160, packets));
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(g_errors[0].find("does not exist."), std::string::npos);
  EXPECT_TRUE(packets.empty());
}

TEST_F(DecoderProbeTest, DataThatCannotBeDecodedAndEmptyStreamsAreNotSupported) {
  DecoderSetup setup{xdecode::kCodecH265, 10, 3840, 2160, std::nullopt, false};
  // Without packets nothing can fail to decode, yet the answer still has to be false.
  EXPECT_FALSE(VideoDecoder().DecodeStream({}, setup));

  DecodeContext context;
  ASSERT_TRUE(VideoDecoder().CreateDecodeContext(setup, context));
  std::vector<uint8_t> noise(4096);
  // A fixed pattern instead of random bytes, so each run feeds the same data: 7, 138, 13 and so
  // on, modulo 256.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  xdecode::XdPicture picture{0, 3840, 2160};
  // The input holds plain pointers to the picture, the noise and the context's buffer, so all
  // three have to outlive the decode calls below.
  xdecode::XdDecodeInput input{};
  input.picture = &picture;
  input.data = noise.data();
  input.size = static_cast<uint32_t>(noise.size());
  input.buffer = context.buffer.get();
  bool refused = false;
  // The refusal need not come with the first call, so the same data is offered up to 32 times and
  // the loop stops at the first refusal.
  for (int i = 0; i < 32 && !refused; ++i) refused = !xdecode::XdDecode(context.handle, input);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(xdecode::XdClose(context.handle));
  // The handle was closed by the line above; a second close has to report failure.
  EXPECT_FALSE(xdecode::XdClose(context.handle));
}

TEST_F(DecoderProbeTest, ADecodedFrameIsInTheTexture) {
  const DecodeParam frame = SingleFrameTests().at(0);
  VideoDecoder decoder;
  const auto buffer =
      decoder.DecodeSingleFrame(frame.path, {xdecode::kCodecH265, 13, frame.width, frame.height, std::nullopt, false});
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->Kind(), uint32_t{ovn::gfx::kDecodeBufferD3D11Texture});
  const ovn::gfx::DecodeBufferInfo info = buffer->GetInfo();
  EXPECT_EQ(info.description.width, 3840u);
  EXPECT_EQ(info.description.height, 2160u);
  // 3840 pixels of 4 bytes make a row of 15360 bytes with no padding.
  EXPECT_EQ(info.stride, 15360u);
  ovn::gfx::ProbeBitmap bitmap;
  ASSERT_TRUE(decoder.CopyBitmap(buffer.get(), bitmap));
  EXPECT_EQ(bitmap.width, 3840u);
  EXPECT_EQ(bitmap.stride, 15360u);
  // 15360 bytes a row times 2160 rows.
  EXPECT_EQ(bitmap.pixels.size(), 33'177'600u);
  EXPECT_EQ(bitmap.format, 3u);
  // The test source is not a black picture.
  uint64_t sum = 0;
  // Adds up the 15360 bytes of row 1080, the first of the lower half, which starts at byte
  // 16,588,800.
  for (uint32_t x = 0; x < 3840 * 4; ++x) sum += bitmap.pixels[size_t{1080} * bitmap.stride + x];
  EXPECT_GT(sum, 0u);
}

// The file's picture is 3840 by 2160, while the setup asks for a texture of 1920 by 1080. The
// mismatch has to give a null buffer, not a cropped or scaled frame.
TEST_F(DecoderProbeTest, AFrameOfAnotherSizeThanTheTextureIsNoFrame) {
  const DecodeParam frame = SingleFrameTests().at(0);
  EXPECT_FALSE(
      VideoDecoder().DecodeSingleFrame(frame.path, {xdecode::kCodecH265, 13, 1920, 1080, std::nullopt, false}));
}

// The parameter sets in front of the single-frame test's first picture; empty when there is none.
std::vector<uint8_t> ParameterSetsOnly() {
  std::vector<uint8_t> bytes;
  // A file that cannot be read also gives an empty result, which is why both callers assert on it
  // before going on.
  if (!ReadFileIntoBuffer(SingleFrameTests().at(0).path, bytes)) return {};
  constexpr uint8_t kFirstNonPictureType = 32;
  size_t cut = 0;
  // Looks for the first start code 00 00 01 followed by a picture unit. The H.265 unit type is in
  // bits 1 to 6 of the next byte: 0x40 gives 32, a parameter set, and is passed over; 0x26 gives
  // 19, a picture, and sets the cut. A cut other than 0 ends the loop.
  for (size_t at = 0; at + 3 < bytes.size() && cut == 0; ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 &&
        ((bytes[at + 3] >> 1) & 0x3F) < kFirstNonPictureType)
      cut = at;
  }
  // Keeps what lies before the picture's start code. If no picture was found, cut is still 0 and
  // the result is empty.
  bytes.resize(cut);
  return bytes;
}

// Parameter sets alone are accepted, but make no picture: the texture holds no frame.
TEST_F(DecoderProbeTest, AFileWithoutAPictureDecodesNoFrame) {
  const std::vector<uint8_t> bytes = ParameterSetsOnly();
  const size_t cut = bytes.size();
  ASSERT_GT(cut, 0u);
  const std::string headers = "C:\\headers.h265";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before DecodeSingleFrame opens it.
  std::ofstream(HostFilePath(headers), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), cut);

  const DecoderSetup setup{xdecode::kCodecH265, 13, 3840, 2160, std::nullopt, false};
  VideoDecoder decoder;
  DecodeContext context;
  ASSERT_TRUE(decoder.CreateDecodeContext(setup, context));
  xdecode::XdPicture picture{0, 3840, 2160};
  xdecode::XdDecodeInput input{};
  input.picture = &picture;
  input.data = bytes.data();
  input.size = static_cast<uint32_t>(bytes.size());
  input.buffer = context.buffer.get();
  // The library takes the data without complaint, so success of this call says nothing about a
  // picture. The stride of 0 on the next line is what shows that no frame arrived.
  EXPECT_TRUE(xdecode::XdDecode(context.handle, input));
  EXPECT_EQ(context.buffer->GetInfo().stride, 0u);
  xdecode::XdClose(context.handle);

  // The same bytes, now read from the file: the decoder has to notice the absent frame although no
  // decode call was refused.
  EXPECT_FALSE(decoder.DecodeSingleFrame(headers, setup));
}

// A short stream that the library accepts throughout without making a picture does not count as decoded.
TEST_F(DecoderProbeTest, AStreamOfFewPacketsWithoutAPictureIsNotSupported) {
  const std::vector<uint8_t> bytes = ParameterSetsOnly();
  ASSERT_FALSE(bytes.empty());
  PacketList packets;
  for (int i = 0; i < 3; ++i) {
    OwnedPacket packet(av_packet_alloc());
    ASSERT_TRUE(packet);
    // Allocates a payload that the packet owns, so the bytes are copied in and freed with the
    // packet.
    ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(bytes.size())), 0);
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packets.push_back(std::move(packet));
  }
  // The preceding test shows that these bytes are accepted, so the false has to come from the
  // absence of a picture.
  EXPECT_FALSE(VideoDecoder().DecodeStream(packets, {xdecode::kCodecH265, 13, 3840, 2160, std::nullopt, false}));
}

TEST_F(DecoderProbeTest, CachedStreamResultsAreNotMeasuredAgain) {
  // The last argument is the number of frames. Two frames are enough for a stream result to be
  // reused, while the single frame of the H.265 entry below is not.
  Cache(kCodecH264, kFormatYuv420, true, 99, 2);
  Cache(kCodecH265, kFormatYuv420, true, 99, 1);
  auto scripted = std::make_shared<ScriptedDecoderLibrary>();
  DecoderCaps caps(scripted);
  caps.DecodeStream({Stream(0), Stream(1)}, false);
  EXPECT_EQ(caps.GetFramesPerSecond(kCodecH264, kFormatYuv420), 99u);
  // One frame is a single-frame result: the stream is measured again, here without a readable stream.
  EXPECT_EQ(scripted->streams, 1);
}

TEST_F(DecoderProbeTest, ACachedValueOfAnotherTypeIsAbsent) {
  Cache(kCodecAv1, kFormatYuv420, true, 99);
  DecoderCapsCache cache;
  const char16_t text[] = u"99";
  // Overwrites one number of a complete entry with text. The size is 6 bytes: two characters and
  // the terminating zero. One value of the wrong type makes the whole entry unreadable.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, cache.GetKeyPath(kCodecAv1, kFormatYuv420).c_str(), u"FramePerSecond",
                            REG_SZ, text, sizeof text),
            ERROR_SUCCESS);
  DecodeResult result;
  EXPECT_FALSE(cache.ReadEntry(kCodecAv1, kFormatYuv420, result));
  // The adapter's description names the key.
  EXPECT_EQ(DecoderCapsCache::GetKeyRoot(), std::u16string(kDecoderCapsKey) + u"\\Microsoft Basic Render Driver");
}

TEST_F(DecoderProbeTest, DecodeTimesAreStoredInTheirLow32Bits) {
  DecoderCapsCache cache;
  // The time is 4294967301, which is 2^32 + 5; its low 32 bits are 5.
  ASSERT_TRUE(cache.SaveEntry(kCodecH264, kFormatYuv420, {true, 600, (int64_t{1} << 32) + 5, 80}));
  DecodeResult result;
  ASSERT_TRUE(cache.ReadEntry(kCodecH264, kFormatYuv420, result));
  EXPECT_EQ(result, (DecodeResult{true, 600, 5, 80}));
}

TEST_F(DecoderProbeTest, TheResultMapIsLoadedAndSavedWhole) {
  Cache(kCodecH264, kFormatYuv420, true, 75);
  DecoderCaps caps(std::make_shared<ScriptedDecoderLibrary>());
  ASSERT_TRUE(caps.LoadCachedResults());
  EXPECT_EQ(caps.GetFramesPerSecond(kCodecH264, kFormatYuv420), 75u);
  // A pair that was only asked about is saved with zeros.
  EXPECT_EQ(caps.GetFramesPerSecond(kCodecAv1, kFormatYuv422), 0u);
  ASSERT_TRUE(caps.SaveResults());
  DecoderCapsCache cache;
  // Starts with values that differ from the expected zeros, so the check passes only if ReadEntry
  // really writes each field.
  DecodeResult asked{true, 9, 9, 9};
  ASSERT_TRUE(cache.ReadEntry(kCodecAv1, kFormatYuv422, asked));
  EXPECT_EQ(asked, (DecodeResult{false, 0, 0, 0}));
}

// The single frame's time is its decode alone; the check against the reference and the saved picture come after.
TEST_F(ProbeTest, ASingleFrameIsTimedWithoutItsValidationAndItsSaving) {
  constexpr int64_t kMs = 1'000'000;
  // With the clock held, time passes just where the scripted frame spends it, which makes the
  // figures below exact.
  const win32::testing::HeldSteadyClock held;
  library_->frameDecodes = true;
  library_->frame.decodeNs = 20 * kMs;
  library_->frame.compareNs = 500 * kMs;
  library_->frame.saveNs = 300 * kMs;
  library_->frame.matchesReference = false;
  DecodeParam test = SingleFrameTests().at(0);
  test.validate = true;
  test.referenceBitmap = "reference.bmp";
  test.outputBitmap = "decoded.bmp";
  DecoderCaps caps(DefaultDecodeTester());
  caps.DecodeSingleFrame({test}, true);
  EXPECT_EQ(caps.GetDecodeTimeInMs(kCodecH265, kFormatYuv444_8Bit), 20);
  // A frame that differs from its reference is not supported, though its time and its count of one
  // frame are still recorded.
  EXPECT_FALSE(caps.IsSupported(kCodecH265, kFormatYuv444_8Bit));
  EXPECT_EQ(caps.GetNumberOfFrames(kCodecH265, kFormatYuv444_8Bit), 1u);
  EXPECT_EQ(library_->frame.comparisons, 1);
  // The picture is saved even after the comparison failed.
  EXPECT_EQ(library_->frame.saved, std::vector<std::string>{"decoded.bmp"});
  // 20 ms of decoding, 500 of comparing and 300 of saving.
  EXPECT_EQ(caps.GetLastTaskResult(), 820u);  // the task's span holds all of it
}

TEST_F(DecoderProbeTest, TheProcessWideProbeIsMadeByItsFirstTest) {
  // The process keeps the probe that its first caller made: only a process of its own has none yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process. A failed check there would not reach this process by
  // itself, so the child turns it into its exit code. The queries before the decode have to answer
  // 0 or false without decoding, which the final count of one single frame confirms.
  EXPECT_EXIT(
      {
        auto scripted = std::make_shared<ScriptedDecoderLibrary>();
        scripted->frameDecodes = true;
        DefaultDecodeTester() = scripted;
        EXPECT_EQ(GetSupportedCodecs(kFormatYuv444_8Bit), 0u);
        EXPECT_FALSE(IsSupported(kCodecH265, kFormatYuv444_8Bit));
        EXPECT_EQ(GetLastTaskResult(), 0u);
        EXPECT_TRUE(DecodeSingleFrame(SingleFrameTests(), true));
        EXPECT_TRUE(IsSupported(kCodecH265, kFormatYuv444_8Bit));
        EXPECT_EQ(GetNumberOfFrames(kCodecH265, kFormatYuv444_8Bit), 1u);
        EXPECT_EQ(GetFramesPerSecond(kCodecH265, kFormatYuv444_8Bit), 1u);
        EXPECT_EQ(GetSupportedCodecs(kFormatYuv444_8Bit), uint32_t{kCodecH265});
        EXPECT_EQ(scripted->singleFrames, 1);
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace probing_test
