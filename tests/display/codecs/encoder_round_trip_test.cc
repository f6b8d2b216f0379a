// The server's encoders against the driver's decoders, on desktop-like pictures in every mode and codec.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "decode_fixture.h"
#include "display/codecs/lz_codec.h"
#include "server/encoders/bitmap_encoder.h"
#include "server/encoders/lz_static_block.h"

namespace ovn::gfx {
namespace {

using Bytes = std::vector<uint8_t>;

// Pixel values of a desktop: flat panels, thin strokes repeating down the rows, and a noisy photograph.
uint32_t DesktopPixel(uint32_t x, uint32_t y, uint32_t width, std::mt19937& random) {
  // Bands of five rows, so most rows equal the one above them. A width of 1 makes both limits 0,
  // and the whole picture falls to the noisy part below.
  if (x < width / 3) return (y / 5) % 2 ? 0x00F0E0D0 : 0x002060A0;
  if (x < 2 * width / 3) return ((x * 7 + (y % 9) * 3) % 11 < 3) ? 0x00000000 : 0x00FFFFFF;
  // The product also fills the top byte, which is why a 32-bit picture differs from what the
  // run-length codecs return until Carried clears that byte. The generator advances only for
  // pixels of this part.
  return (x * 3 + y * 5 + random() % 7) * 0x01010203u;
}

// Cuts each pixel value down to the mode's depth. The same arguments give the same picture, since
// the generator is seeded here.
Bytes DesktopRows(uint32_t mode, uint32_t width, uint32_t height, unsigned seed) {
  std::mt19937 random(seed);
  const server::PictureShape shape{mode, width, height};
  const uint32_t rowBytes = server::PackedRowBytes(shape);
  // The zero fill matters twice: the packing below only sets bits, and the unused bits at a row's
  // end stay 0. At 1 bit, width 77 fills 9 bytes and 5 bits of a tenth.
  Bytes rows(size_t{rowBytes} * height, 0);
  // Modes 1 and 2 are their own depth, 3 is 4 bits, 4 is 8, 7 is 24, 8 is 32, and the rest are 16.
  const uint32_t bits = mode <= 4 ? (mode == 4 ? 8 : mode == 3 ? 4 : mode) : mode == 7 ? 24 : mode == 8 ? 32 : 16;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t value = DesktopPixel(x, y, width, random);
      uint8_t* row = rows.data() + size_t{y} * rowBytes;
      if (bits < 8) {
        const uint32_t index = value % (1u << bits);
        const uint32_t bit = x * bits;
        // The leftmost pixel takes the highest bits. At 4 bits, pixel 1 starts at bit 4 and shifts
        // by 0 into the low half of byte 0; pixel 2 starts at bit 8 and shifts by 4 in byte 1.
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
      } else {
        std::memcpy(row + size_t{x} * (bits / 8), &value, bits / 8);
      }
    }
  }
  return rows;
}

// What the decoder gives back: the codecs carry 15 bits of a codec 2 16-bit pixel and 24 of a 32-bit one.
Bytes Carried(Bytes rows, uint32_t mode, uint32_t codec) {
  // Raw data keeps all bits, so this return has to come before the masks.
  if (codec == kCodecRaw) return rows;
  if (mode == 8) {
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 0;
  }
  if (mode == 6 && codec == kCodecRunLengthCached) {
    // The odd bytes are the high halves of the pixels, so 0xFFFF is expected back as 0x7FFF.
    for (size_t i = 1; i < rows.size(); i += 2) rows[i] &= 0x7F;
  }
  return rows;
}

TEST(EncoderRoundTrip, EveryModeAndCodecDecodesToThePicture) {
  struct Case {
    uint32_t mode, codec, width, height;
  };
  // Among the shapes are a single column, where no pixel has a left neighbour, and a single row,
  // where none has one above.
  const Case cases[] = {
      {1, 1, 40, 9},  {1, 2, 77, 5},  {3, 1, 16, 12}, {4, 1, 33, 17}, {4, 2, 64, 8},  {6, 1, 31, 10},
      {6, 2, 64, 20}, {7, 1, 30, 11}, {7, 2, 45, 9},  {7, 8, 50, 10}, {8, 1, 64, 16}, {8, 2, 63, 21},
      {8, 8, 96, 12}, {8, 0, 20, 4},  {7, 0, 5, 3},   {4, 0, 13, 3},  {8, 2, 1, 64},  {4, 1, 200, 1},
  };
  for (const Case& c : cases) {
    const Bytes rows = DesktopRows(c.mode, c.width, c.height, c.width + c.height);
    const server::PictureShape shape{c.mode, c.width, c.height};
    const Bytes data = server::EncodeBitmap(rows, shape, c.codec);
    ASSERT_FALSE(data.empty()) << c.mode << "/" << c.codec;
    const auto decoded = testing::Decode(data, c.mode, c.width, c.height, c.codec);
    // Stops the test before Rows reads through the picture pointer of a failed decode.
    ASSERT_TRUE(decoded.result) << c.mode << "/" << c.codec;
    EXPECT_EQ(decoded.result.status, CodecStatus::kOk) << c.mode << "/" << c.codec;
    const uint32_t rowBytes = server::PackedRowBytes(shape);
    EXPECT_EQ(decoded.Rows(rowBytes, c.height), Carried(rows, c.mode, c.codec)) << c.mode << "/" << c.codec;
  }
}

TEST(EncoderRoundTrip, RunLengthCodingIsSmallerThanThePicture) {
  const Bytes rows = DesktopRows(8, 256, 64, 3);
  for (uint32_t codec : {kCodecRunLength, kCodecRunLengthCached, kCodecTwoDimensional}) {
    // At four bytes a pixel the picture is 65536 bytes and the limit 32768. The noisy part,
    // columns 170 to 255, is 22016 bytes of it, so the panels and strokes must shrink well.
    EXPECT_LT(server::EncodeBitmap(rows, {8, 256, 64}, codec).size(), rows.size() / 2) << codec;
  }
}

TEST(EncoderRoundTrip, StaticBlocksDecodeAgainstTheTrainedContextWithoutChangingIt) {
  // Both ends train on the same history; the server codes blocks against its copy, the client decodes them.
  const auto client = LzCodecOpen(true, 0x80000, 0x20000, 0x4000, 1, 0x100);
  const auto server = LzCodecOpen(true, 0x80000, 0x20000, 0x4000, 1, 0x100);
  std::mt19937 random(11);
  // Shares the generator by reference, so each call continues the sequence and yields a different
  // block built from the same four words.
  const auto block = [&](size_t size) {
    Bytes bytes;
    const char* words[] = {"surface ", "bitmap ", "frame ", "region "};
    while (bytes.size() < size) {
      const char* w = words[random() % 4];
      bytes.insert(bytes.end(), w, w + std::strlen(w));
      if (random() % 3 == 0) bytes.push_back(static_cast<uint8_t>(random()));
    }
    bytes.resize(size);
    return bytes;
  };
  for (int round = 0; round < 4; ++round) {
    const Bytes history = block(6000);
    uint32_t consumed = 0;
    // Without an output the call only trains and answers 0. The 6000 bytes stay below the block
    // limit of 0x4000, beyond which training is refused.
    ASSERT_EQ(LzEncode(client.get(), history, nullptr, 0, &consumed, nullptr), 0);
    ASSERT_EQ(LzEncode(server.get(), history, nullptr, 0, &consumed, nullptr), 0);

    const Bytes payload = block(3000 + round * 500);
    const Bytes coded = server::LzEncodeStaticBlock(*server, payload);
    ASSERT_FALSE(coded.empty());
    EXPECT_LT(coded.size(), payload.size());
    // Had decoding altered the client's window, the two ends would no longer match in the next
    // round, which trains further on the same contexts.
    const Bytes windowBefore(client->windowBuffer.get(), client->windowBuffer.get() + client->WindowBufferSize());
    Bytes out(payload.size());
    ASSERT_EQ(LzDecodeBlockToBuffer(client.get(), coded, payload.size(), &consumed, out),
              static_cast<int32_t>(payload.size()));
    EXPECT_EQ(consumed, coded.size());
    EXPECT_EQ(out, payload);
    EXPECT_EQ(std::memcmp(windowBefore.data(), client->windowBuffer.get(), windowBefore.size()), 0);
  }
}

}  // namespace
}  // namespace ovn::gfx
