/*
 * Checks that bitmaps written to disk hold the expected bytes, read back unchanged and are refused
 * when header and contents disagree, then that frames held in textures compare correctly with such
 * files. The fixture fills textures through a decode buffer manager and reaches files by machine
 * path or host path, so a test can edit single header bytes between a save and a read. Error text
 * is gathered in a global list, which lets a test tell why a comparison failed. The last test runs
 * a decoder capability check against reference files made the same way.
 */
#include <fstream>
#include <iterator>

#include "display/sys_decode_buffer.h"
#include "probe_fixture.h"
#include "probing/bitmap_file.h"
#include "probing/decoders/decode_buffer_manager.h"
#include "probing/decoders/probe_log.h"
#include "probing/decoders/video_decoder.h"
#include "win32/files.h"

namespace probing_test {
namespace {

using ovn::gfx::ProbeBitmap;

// Outlives the single test, so SetUp has to empty it; otherwise back() could return an earlier
// test's message.
std::vector<std::string> g_messages;
void Collect(const char* text) {
  g_messages.emplace_back(text);
}

class BitmapFileTest : public ProbeTest {
 protected:
  void SetUp() override {
    ProbeTest::SetUp();
    g_messages.clear();
    // The hook is replaced through a reference and stays replaced after the test, so TearDown has
    // to put the usual sink back.
    ProbeLogError() = Collect;
  }
  void TearDown() override {
    ProbeLogError() = ProbeLogErrorSink;
    ProbeTest::TearDown();
  }
  // A machine path on the test's drive, and the same file as this file system sees it.
  static std::string MachineFile(const char* name) { return std::string("C:\\") + name; }
  // A file that cannot be opened gives an empty vector, which callers notice by its size or
  // content.
  static std::vector<uint8_t> HostBytes(const std::string& path) {
    std::ifstream in(HostFilePath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a test opens the file again. Old contents are dropped first.
    std::ofstream(HostFilePath(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // A texture buffer of the manager whose pixels count up from shade; flip changes one byte of one row.
  std::shared_ptr<ovn::gfx::IDecodeBuffer> Frame(uint32_t width, uint32_t height, uint8_t shade, int flipRow = -1) {
    auto buffer = manager_.CreateDecodeBuffer(width, height);
    EXPECT_TRUE(buffer);
    // Four bytes a pixel and no padding between rows; the row pitch given to UpdateSubresource
    // below has to match. Values wrap at 256.
    std::vector<uint8_t> pixels(size_t{width} * 4 * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width * 4; ++x) pixels[y * width * 4 + x] = static_cast<uint8_t>(shade + x + y);
    // Byte 7 is the last byte of the row's second pixel, so the width must be at least 2. Only its
    // lowest bit changes, the smallest difference a comparison could miss.
    if (flipRow >= 0) pixels[size_t(flipRow) * width * 4 + 7] ^= 1;
    win32::ComPtr<ID3D11DeviceContext> context;
    manager_.Device()->GetImmediateContext(context.ReleaseAndGetAddressOf());
    // Data() of a buffer from this manager is taken as the texture itself, not as pixel memory, so
    // the pixels go in through the device context.
    context->UpdateSubresource(reinterpret_cast<ID3D11Texture2D*>(buffer->Data()), 0, nullptr, pixels.data(), width * 4,
                               0);
    return buffer;
  }

  DecodeBufferManager manager_;
};

TEST_F(BitmapFileTest, ASavedBitmapIsATopDownFileThatReadsBack) {
  const uint8_t pixels[] = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_TRUE(ovn::gfx::SaveBitmapToFile(pixels, 2, 1, MachineFile("two.bmp")));
  const std::vector<uint8_t> file = HostBytes(MachineFile("two.bmp"));
  // 54 bytes of headers plus 2 * 1 * 4 bytes of pixels.
  ASSERT_EQ(file.size(), 62u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(file[2], 62);
  EXPECT_EQ(file[10], 54);
  // Height -1: rows top to bottom.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 22, file.begin() + 26), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(file[28], 32);
  ProbeBitmap read;
  ASSERT_TRUE(ovn::gfx::ReadBitmapFromFile(MachineFile("two.bmp"), read));
  EXPECT_EQ(read.pixels, std::vector<uint8_t>(std::begin(pixels), std::end(pixels)));
  EXPECT_EQ(read.format, ovn::gfx::kBitmapFormat32Bit);
  EXPECT_EQ(read.stride, 8u);
}

TEST_F(BitmapFileTest, AHeaderThatPromisesMoreThanTheFileHoldsIsRefused) {
  const uint8_t pixels[] = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_TRUE(ovn::gfx::SaveBitmapToFile(pixels, 2, 1, MachineFile("short.bmp")));
  std::vector<uint8_t> file = HostBytes(MachineFile("short.bmp"));
  // 3840 by 2160 claimed, eight bytes of pixels held.
  file[18] = 0x00;
  // Little endian: 00 0F is 0x0F00, or 3840. Bytes 24 and 25 keep the 0xFF of the saved height -1,
  // so the height stays negative and the rows still count as top-down.
  file[19] = 0x0F;
  file[22] = 0x70;
  file[23] = 0xF7;
  WriteHost(MachineFile("short.bmp"), file);
  ProbeBitmap read;
  EXPECT_FALSE(ovn::gfx::ReadBitmapFromFile(MachineFile("short.bmp"), read));
  EXPECT_TRUE(read.pixels.empty());
  // A bottom-up file is refused too.
  file = HostBytes(MachineFile("short.bmp"));
  // Width 2 and height +1 need just the eight pixel bytes the file holds, so the sign of the
  // height is what remains to refuse.
  file[18] = 2;
  file[19] = 0;
  file[22] = 1;
  file[23] = file[24] = file[25] = 0;
  WriteHost(MachineFile("short.bmp"), file);
  EXPECT_FALSE(ovn::gfx::ReadBitmapFromFile(MachineFile("short.bmp"), read));
}

TEST_F(BitmapFileTest, AFrameIsComparedRowByRowWithItsReference) {
  const auto frame = Frame(16, 8, 10);
  ASSERT_TRUE(manager_.SaveBitmap(frame.get(), MachineFile("reference.bmp")));
  EXPECT_TRUE(manager_.CompareBitmap(frame.get(), MachineFile("reference.bmp")));

  // The buffer made here lives until the end of the full expression, long enough for the raw
  // pointer. Rows count from zero, so the message names row 5.
  EXPECT_FALSE(manager_.CompareBitmap(Frame(16, 8, 10, 5).get(), MachineFile("reference.bmp")));
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages.back(),
            "ovn::gfx::decoder::DecodeBufferManager::CompareBitmap: CompareBitmap failed, line number 5");

  EXPECT_FALSE(manager_.CompareBitmap(Frame(8, 8, 10).get(), MachineFile("reference.bmp")));
  EXPECT_NE(g_messages.back().find("bitmap size does not match"), std::string::npos);
}

TEST_F(BitmapFileTest, AReferenceOf24BitsDoesNotMatchAFrameOf32) {
  const auto frame = Frame(4, 2, 0);
  ASSERT_TRUE(manager_.SaveBitmap(frame.get(), MachineFile("deep.bmp")));
  std::vector<uint8_t> file = HostBytes(MachineFile("deep.bmp"));
  // Only the depth field changes. At 24 bits the two rows need 12 bytes each, fewer than the 32
  // held, so the file is not too short and the format is what fails.
  file[28] = 24;
  WriteHost(MachineFile("deep.bmp"), file);
  EXPECT_FALSE(manager_.CompareBitmap(frame.get(), MachineFile("deep.bmp")));
  EXPECT_NE(g_messages.back().find("bitmap format does not match"), std::string::npos);
}

TEST_F(BitmapFileTest, OnlyTextureBuffersAreCopiedBack) {
  ovn::gfx::SysDecodeBuffer memory;
  ASSERT_TRUE(memory.Resize(4, 2, ovn::gfx::kPixelFormat32Bit));
  ProbeBitmap bitmap;
  EXPECT_FALSE(manager_.CopyBitmap(&memory, bitmap));
  EXPECT_FALSE(manager_.CopyBitmap(nullptr, bitmap));
  // A decoder without a manager has made no buffer to copy.
  EXPECT_FALSE(VideoDecoder().CopyBitmap(Frame(4, 2, 0).get(), bitmap));
}

TEST_F(BitmapFileTest, ASolidColourFileHasNoHeader) {
  // The colour goes in red first and is stored blue first with a zero fourth byte: {255, 128, 0}
  // becomes 0, 128, 255, 0, once for each of the four pixels.
  ASSERT_TRUE(ovn::gfx::CreateRGBFileWithSolidColor({255, 128, 0}, 2, 2, MachineFile("solid.rgb")));
  EXPECT_EQ(HostBytes(MachineFile("solid.rgb")),
            (std::vector<uint8_t>{0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0}));
}

// The probe's validation: a decoded single frame against a reference of itself and against another picture.
TEST_F(BitmapFileTest, ASingleFrameThatDiffersFromItsReferenceIsNotSupported) {
  DefaultDecodeTester() = RealDecoderLibrary();
  TestFilePresent() = DecodeParamFileExists;
  DecodeParam test = SingleFrameTests().at(0);
  test.outputBitmap = MachineFile("decoded.bmp");
  {
    // Each pass has its own DecoderCaps, so support found in one cannot carry over to the next.
    DecoderCaps caps(DefaultDecodeTester());
    caps.DecodeSingleFrame({test}, true);
    ASSERT_TRUE(caps.IsSupported(kCodecH265, kFormatYuv444_8Bit));
  }
  test.outputBitmap.clear();
  test.validate = true;
  // The picture saved by the first pass is now the reference, so decoding the same input again has
  // to match it.
  test.referenceBitmap = MachineFile("decoded.bmp");
  {
    DecoderCaps caps(DefaultDecodeTester());
    caps.DecodeSingleFrame({test}, true);
    EXPECT_TRUE(caps.IsSupported(kCodecH265, kFormatYuv444_8Bit));
  }
  ASSERT_TRUE(ovn::gfx::SaveSolidColorBitmap({0, 0, 0}, 3840, 2160, MachineFile("black.bmp")));
  test.referenceBitmap = MachineFile("black.bmp");
  DecoderCaps caps(DefaultDecodeTester());
  caps.DecodeSingleFrame({test}, true);
  EXPECT_FALSE(caps.IsSupported(kCodecH265, kFormatYuv444_8Bit));
}

}  // namespace
}  // namespace probing_test
