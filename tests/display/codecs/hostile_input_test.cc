// Random and mutated input for every decoder: each answers with a result or an error and stays inside the
// buffers it was given (the sanitizer build watches the reads, the marker bytes the writes).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decode_fixture.h"
#include "display/codecs/jpeg.h"
#include "display/codecs/lz_codec.h"
#include "server/encoders/bitmap_encoder.h"

namespace ovn::gfx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(std::mt19937& random, size_t size) {
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Decode adds 64 marker bytes after the size it computes. When no size can be computed, usedSize
// is 0 and the whole area must be untouched.
bool TailUntouched(const testing::Decoded& d) {
  return std::all_of(d.area.begin() + d.usedSize, d.area.end(), [](uint8_t b) { return b == testing::kUntouched; });
}

TEST(HostileInput, RunLengthDecodersStayInsideTheirOutput) {
  std::mt19937 random(2024);
  const uint32_t modes[] = {1, 2, 3, 4, 5, 6, 7, 8, 14};
  const uint32_t codecs[] = {0, 1, 2, 8};
  for (int round = 0; round < 300; ++round) {
    const uint32_t mode = modes[random() % std::size(modes)];
    const uint32_t codec = codecs[random() % std::size(codecs)];
    // The fixed seed makes a failing round repeatable, as long as the number and order of the
    // draws stay the same.
    const uint32_t width = 1 + random() % 70, height = 1 + random() % 20;
    const Bytes data = RandomBytes(random, random() % 600);
    const auto decoded = testing::Decode(data, mode, width, height, codec);
    // Whether the decode succeeded is left open; random data may give either answer.
    EXPECT_TRUE(TailUntouched(decoded)) << mode << "/" << codec << " " << width << "x" << height;
  }
}

TEST(HostileInput, DamagedRunLengthStreamsStayInsideTheirOutput) {
  std::mt19937 random(77);
  Bytes rows(64 * 16 * 4);
  // The value steps by 13 every 37 bytes, which is no multiple of the pixel size, and the noise
  // adds 0 to 2.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i / 37) * 13 + (random() % 3));
  for (uint32_t codec : {1u, 2u, 8u}) {
    const Bytes good = server::EncodeBitmap(rows, {8, 64, 16}, codec);
    for (int round = 0; round < 200; ++round) {
      Bytes bad = good;
      for (int flips = 0; flips < 3; ++flips) bad[random() % bad.size()] = static_cast<uint8_t>(random());
      // One round in four cuts the stream, to anything from no bytes to one less than all.
      bad.resize(random() % 4 ? bad.size() : random() % bad.size());
      const auto decoded = testing::Decode(bad, 8, 64, 16, codec);
      // A damaged or even empty stream must still give a picture, because mode and size are valid;
      // its status is not checked.
      EXPECT_TRUE(decoded.result);
      EXPECT_TRUE(TailUntouched(decoded));
    }
  }
}

TEST(HostileInput, LzBlocksNeverOverrunTheirOutput) {
  std::mt19937 random(5);
  const auto lz = LzCodecOpen(true, 0x80000, 0x20000, 0x4000, 1, 0x100);
  uint32_t consumed = 0;
  Bytes history(8000);
  // The index stays within the nine letters. The added i / 500 reaches 15, so the repeated text
  // changes every 500 bytes.
  for (size_t i = 0; i < history.size(); ++i) history[i] = static_cast<uint8_t>("abcabdabe"[i % 9] + i / 500);
  ASSERT_EQ(LzEncode(lz.get(), history, nullptr, 0, &consumed, nullptr), 0);
  for (int round = 0; round < 500; ++round) {
    const Bytes block = RandomBytes(random, 1 + random() % 200);
    // Drawn independently of the block's length, so the input may end long before n bytes are
    // produced.
    const uint32_t n = 1 + random() % 400;
    Bytes out(n + 16, 0xEE);
    const int32_t answer = LzDecodeBlockToBuffer(lz.get(), block, n, &consumed, std::span(out).first(n));
    // A partial count is not an accepted answer: it is all n bytes or one of the two errors.
    EXPECT_TRUE(answer == static_cast<int32_t>(n) || answer == kLzInputEnded || answer == kLzCorrupt) << answer;
    EXPECT_TRUE(std::all_of(out.begin() + n, out.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_LE(consumed, block.size());
  }
}

TEST(HostileInput, JpegDecoderRefusesGarbage) {
  std::mt19937 random(9);
  // The JPEG start-of-image marker and the marker of a quantization table. Odd rounds begin with
  // them, so the garbage is read as a segment instead of failing at the first bytes.
  Bytes start = {0xFF, 0xD8, 0xFF, 0xDB};
  for (int round = 0; round < 100; ++round) {
    Bytes data = RandomBytes(random, random() % 400);
    if (round % 2) data.insert(data.begin(), start.begin(), start.end());
    // Large enough for 32 x 32 pixels of four bytes, so a refusal is due to the data and not to
    // the room.
    Bytes out(32 * 32 * 4);
    EXPECT_FALSE(Qx2DecodeJpeg(data, 8, 32, 32, out));
  }
}

}  // namespace
}  // namespace ovn::gfx
