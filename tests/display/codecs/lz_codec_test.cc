#include "display/codecs/lz_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ovn::gfx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWindow = 0x80000, kHash = 0x20000, kBlockLimit = 0x4000, kPeriod = 0x100;

LzCodecHandle OpenDriverContext() {
  return LzCodecOpen(true, kWindow, kHash, kBlockLimit, 1, kPeriod);
}

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A bit string written least significant bit first, with the codes that a fresh model gives each byte: groups 2
// to 8 are 8 - g zeros and a one, group 0 seven zeros and a one, group 1 eight zeros; then the rank's extra bits.
class Bits {
 public:
  Bits& Add(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  Bits& Ones(const std::string& pattern) {
    for (char c : pattern) bits_.push_back(c == '1');
    return *this;
  }
  Bits& FreshLiteral(uint8_t byte) {
    if (byte == 0) return Add(0, 7).Add(1, 1);
    if (byte == 1) return Add(0, 8);
    int group = 0;
    while ((1 << group) <= byte) ++group;
    Add(0, 8 - group).Add(1, 1);
    return Add(byte - (1 << (group - 1)), group - 1);
  }
  size_t Size() const { return bits_.size(); }
  Bytes Pack() const {
    Bytes bytes((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) bytes[i / 8] |= bits_[i] << (i % 8);
    return bytes;
  }

 private:
  std::vector<uint8_t> bits_;
};

uint32_t HashOf(const std::string& four) {
  uint32_t h = 0;
  for (unsigned char c : four) h = h * 32 + c;
  return h & (kHash - 1);
}

// A context that has seen `history` at window offset `at`, and whose hash and check tables predict that byte at
// `at` follows `context` (four bytes). Its models are fresh.
void Predict(LzCodecContext& lz, const std::string& context, const std::string& history, uint32_t at,
             bool valid = true) {
  std::memcpy(lz.windowStart + at, history.data(), history.size());
  const uint32_t index = HashOf(context);
  lz.checkTable[index] = static_cast<uint8_t>(context.back());
  lz.hashTable[index] = uint32_t{static_cast<uint8_t>(history[0])} << 24 | (valid ? 0x800000u : 0) | at;
}

struct StaticResult {
  int32_t answer;
  uint32_t consumed;
  Bytes out;
};
StaticResult DecodeStatic(const LzCodecContext& lz, const Bytes& block, uint32_t n) {
  StaticResult r{0, 0, Bytes(n, 0xEE)};
  r.answer = LzDecodeBlockToBuffer(&lz, block, n, &r.consumed, r.out);
  return r;
}

TEST(LzStaticBlock, StartsWithUpToFourLiteralsWithoutFlags) {
  const auto lz = OpenDriverContext();
  ASSERT_TRUE(lz);
  Bits bits;
  bits.Add(0, 1);
  for (uint8_t b : {0x00, 0x01, 0x02, 0xFF}) bits.FreshLiteral(b);
  EXPECT_EQ(bits.Size(), 33u);
  auto r = DecodeStatic(*lz, bits.Pack(), 4);
  EXPECT_EQ(r.answer, 4);
  EXPECT_EQ(r.consumed, 5u);
  EXPECT_EQ(r.out, (Bytes{0x00, 0x01, 0x02, 0xFF}));

  // Two bytes are exactly two literals; a first byte with bit 0 set is skipped whole.
  Bits two;
  two.Add(1, 8).FreshLiteral('Q').FreshLiteral('R');
  r = DecodeStatic(*lz, two.Pack(), 2);
  EXPECT_EQ(r.answer, 2);
  EXPECT_EQ(r.consumed, 3u);
  EXPECT_EQ(r.out, ToBytes("QR"));
}

TEST(LzStaticBlock, PredictionsMatchesAndTheLiteralAfterAMatch) {
  struct Case {
    std::string history;  // in the window where the prediction points
    bool valid;
    std::string after;  // the bits after "abcd": flag, length code, literal
    std::string expected;
  };
  const Case cases[] = {
      {"eX", true, "1 1 Q", "abcdeQ"},      // a match of length 1
      {"efX", true, "1 010 Q", "abcdefQ"},  // a match of length 2
      {"efgX", true, "1 011", "abcdefg"},   // a match of length 3 that ends the block
      {"eX", false, "1 Q", "abcdeQ"},       // an invalid entry gives its byte
      {"eX", true, "0 Q", "abcdQ"},         // flag 0: a literal
  };
  for (const Case& c : cases) {
    const auto lz = OpenDriverContext();
    Predict(*lz, "abcd", c.history, 100, c.valid);
    Bits bits;
    bits.Add(0, 1);
    for (char ch : std::string("abcd")) bits.FreshLiteral(ch);
    for (char ch : c.after) {
      if (ch == '0' || ch == '1') bits.Ones(std::string(1, ch));
      if (ch == 'Q') bits.FreshLiteral('Q');
    }
    const auto r = DecodeStatic(*lz, bits.Pack(), c.expected.size());
    EXPECT_EQ(r.answer, static_cast<int32_t>(c.expected.size())) << c.after;
    EXPECT_EQ(r.out, ToBytes(c.expected)) << c.after;
    EXPECT_EQ(r.consumed, (bits.Size() + 7) / 8) << c.after;
  }
}

TEST(LzStaticBlock, CorruptBlocksAreErrorsAndWriteNothingOutside) {
  const auto lz = OpenDriverContext();
  Predict(*lz, "abcd", "efgh", 100);
  const auto block = [](const std::string& after) {
    Bits bits;
    bits.Add(0, 1);
    for (char ch : std::string("abcd")) bits.FreshLiteral(ch);
    bits.Ones(after);
    return bits.Pack();
  };
  // A match of 3 where 2 bytes are left, and a length code with nine zeros.
  Bytes out(8, 0xEE);
  uint32_t consumed = 0;
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), block("1011"), 6, &consumed, std::span(out).first(6)), kLzCorrupt);
  EXPECT_EQ(out[6], 0xEE);
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), block("1" + std::string(9, '0') + "1"), 6, &consumed, out), kLzCorrupt);

  // A prediction at the very end of the window buffer cannot be copied from for two bytes.
  const uint32_t last = lz->WindowBufferSize() - 5 - 1;
  lz->windowStart[last] = 'e';
  lz->hashTable[HashOf("abcd")] = uint32_t{'e'} << 24 | 0x800000 | last;
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), block("1010"), 8, &consumed, out), kLzCorrupt);
}

TEST(LzStaticBlock, ArgumentAndInputErrors) {
  const auto lz = OpenDriverContext();
  Bytes out(16);
  uint32_t consumed = 0;
  const Bytes some = {0x00, 0x00};
  EXPECT_EQ(LzDecodeBlockToBuffer(nullptr, some, 4, &consumed, out), kLzBadArgument);
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), some, 4, nullptr, out), kLzBadArgument);
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), some, 17, &consumed, out), kLzBadArgument);
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), some, 0, &consumed, out), 0);
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), std::span(some).first(0), 4, &consumed, out), kLzInputEnded);
  // Two bytes hold the marker and fewer than two literals of eight bits.
  EXPECT_EQ(LzDecodeBlockToBuffer(lz.get(), some, 4, &consumed, out), kLzInputEnded);
  const auto bare = LzCodecCreate(true, kWindow, kHash, kBlockLimit, 1, kPeriod);
  ASSERT_TRUE(bare);
  EXPECT_EQ(LzDecodeBlockToBuffer(bare.get(), some, 4, &consumed, out), kLzNoBuffers);
}

TEST(LzContext, CreationLimitsAndCloning) {
  EXPECT_FALSE(LzCodecCreate(true, kWindow, kHash, 32767, 1, kPeriod));
  const auto clamped = LzCodecCreate(true, 0xFFFFFFF, kHash, kBlockLimit, 1000, kPeriod);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->windowSize, kLzMaxWindowSize);
  EXPECT_EQ(clamped->modelCount, 256);
  EXPECT_TRUE(clamped->headerPending == false);
  EXPECT_TRUE(LzCodecCreate(false, kWindow, kHash, kBlockLimit, 1, kPeriod)->headerPending);

  const auto a = OpenDriverContext();
  const auto smaller = LzCodecOpen(true, kWindow, kHash / 2, kBlockLimit, 1, kPeriod);
  uint32_t consumed = 0;
  ASSERT_EQ(LzEncode(a.get(), ToBytes("something to remember"), nullptr, 0, &consumed, nullptr), 0);
  EXPECT_FALSE(LzCodecCloneState(*smaller, *a));
  EXPECT_EQ(smaller->position, smaller->windowStart);

  const auto b = OpenDriverContext();
  ASSERT_TRUE(LzCodecCloneState(*b, *a));
  EXPECT_EQ(b->position - b->windowStart, a->position - a->windowStart);
  EXPECT_EQ(std::memcmp(b->windowBuffer.get(), a->windowBuffer.get(), a->WindowBufferSize()), 0);
  EXPECT_EQ(std::memcmp(b->hashTable.get(), a->hashTable.get(), kHash * 4), 0);
}

TEST(LzEncoder, LimitsAndWrapping) {
  const auto lz = OpenDriverContext();
  uint32_t consumed = 0;
  const Bytes big(20000, 7);
  EXPECT_EQ(LzEncode(lz.get(), big, nullptr, 0, &consumed, nullptr), kLzBadArgument);
  EXPECT_EQ(LzEncode(lz.get(), big, nullptr, 0, nullptr, nullptr), kLzBadArgument);
  Bytes out(15);
  EXPECT_EQ(LzEncode(lz.get(), std::span(big).first(10), out.data(), 15, &consumed, nullptr), 0);
  EXPECT_EQ(consumed, 0u);

  // Training 16384 bytes from 100 bytes below the window's end runs into the slack, then starts over.
  lz->position = lz->windowEnd - 100;
  std::mt19937 random(5);
  Bytes noise(16384);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  EXPECT_EQ(LzEncode(lz.get(), noise, nullptr, 0, &consumed, nullptr), 0);
  EXPECT_EQ(consumed, 16384u);
  EXPECT_EQ(lz->position, lz->windowStart);
}

// Mixed text, repeats and noise, so that every token kind occurs.
Bytes SampleData(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes data;
  const std::string words[] = {"surface ", "bitmap ", "frame ", "present ", "region ", "cache "};
  while (data.size() < size) {
    switch (random() % 4) {
      case 0:
      case 1: {
        const std::string& w = words[random() % 6];
        data.insert(data.end(), w.begin(), w.end());
        break;
      }
      case 2:
        data.insert(data.end(), random() % 40, static_cast<uint8_t>(random()));
        break;
      default:
        data.push_back(static_cast<uint8_t>(random()));
    }
  }
  data.resize(size);
  return data;
}

TEST(LzAdaptiveStream, RoundTripsAndLeavesBothEndsInTheSameState) {
  const auto encoder = LzCodecCreate(false, kWindow, kHash, kBlockLimit, 4, kPeriod);
  const auto decoder = LzCodecCreate(true, kWindow, kHash, kBlockLimit, 4, kPeriod);
  ASSERT_TRUE(encoder && decoder);
  for (unsigned call = 0; call < 6; ++call) {
    const Bytes input = SampleData(9000 + call * 700, call);
    Bytes stream(input.size() * 2 + 64);
    uint32_t consumed = 0;
    bool header = false;
    const int32_t written = LzEncode(encoder.get(), input, stream.data(), stream.size(), &consumed, &header);
    ASSERT_GT(written, 0);
    EXPECT_EQ(consumed, input.size());
    EXPECT_EQ(header, call == 0);
    EXPECT_EQ(stream[0] & 1, call == 0 ? 1 : 0);

    uint32_t used = 0;
    const uint8_t* produced = nullptr;
    ASSERT_EQ(LzDecodeBlock(decoder.get(), std::span(stream).first(written), input.size(), &used, &produced),
              static_cast<int32_t>(input.size()));
    EXPECT_EQ(used, static_cast<uint32_t>(written));
    EXPECT_EQ(Bytes(produced, produced + input.size()), input);
    EXPECT_EQ(decoder->position - decoder->windowStart, encoder->position - encoder->windowStart);
  }
  EXPECT_EQ(std::memcmp(decoder->hashTable.get(), encoder->hashTable.get(), kHash * 4), 0);
  EXPECT_EQ(std::memcmp(decoder->checkTable.get(), encoder->checkTable.get(), kHash), 0);
}

TEST(LzAdaptiveStream, AnOutputThatFillsUpStopsAfterAToken) {
  const auto encoder = LzCodecOpen(false, kWindow, kHash, kBlockLimit, 1, kPeriod);
  const auto decoder = LzCodecOpen(true, kWindow, kHash, kBlockLimit, 1, kPeriod);
  const Bytes input = SampleData(4000, 9);
  Bytes stream(400 + 16, 0xEE);
  uint32_t consumed = 0;
  const int32_t written = LzEncode(encoder.get(), input, stream.data(), 400, &consumed, nullptr);
  ASSERT_GT(written, 0);
  EXPECT_LE(written, 400);
  EXPECT_LT(consumed, input.size());
  EXPECT_EQ(stream[400], 0xEE);
  uint32_t used = 0;
  const uint8_t* produced = nullptr;
  ASSERT_EQ(LzDecodeBlock(decoder.get(), std::span(stream).first(written), consumed, &used, &produced),
            static_cast<int32_t>(consumed));
  EXPECT_EQ(Bytes(produced, produced + consumed), Bytes(input.begin(), input.begin() + consumed));
}

// Bytes 1 to 40 never hit the check table but at the first byte (history 0, check 0), so on a fresh model the
// stream is the marker bit (or the 15-byte header), 9 bits for the first byte and 8 for each next one. The encoder
// stops after the token with which the whole words of output reach (capacity - 7) / 8.
TEST(LzAdaptiveStream, AnOutputStopsAfterTheTokenThatFillsItsLastWord) {
  struct Case {
    bool header;
    uint32_t capacity;
    uint32_t consumed;
    int32_t written;
  };
  const Case cases[] = {
      {false, 23, 16, 17},  // 2 words: 8k + 2 bits reach 128 with the 16th byte
      {false, 31, 24, 25},  // 3 words
      {false, 30, 16, 17},  // (30 - 7) / 8 is still 2
      {true, 31, 9, 25},    // 15 + k whole bytes reach 3 words with the 9th byte
      {true, 30, 0, 0},     // no room for the header and the smallest output
  };
  Bytes input(40);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << (c.header ? " with header" : ""));
    const auto encoder = c.header ? LzCodecCreate(false, kWindow, kHash, kBlockLimit, 1, kPeriod)
                                  : LzCodecOpen(false, kWindow, kHash, kBlockLimit, 1, kPeriod);
    ASSERT_TRUE(encoder);
    Bytes stream(c.capacity + 8, 0xEE);
    uint32_t consumed = 99;
    bool headerWritten = false;
    EXPECT_EQ(LzEncode(encoder.get(), input, stream.data(), c.capacity, &consumed, &headerWritten), c.written);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(headerWritten, c.header && c.written > 0);
    EXPECT_EQ(encoder->headerPending, c.header && c.written == 0);
    EXPECT_EQ(stream[c.capacity], 0xEE);
  }
}

TEST(LzAdaptiveStream, HeaderErrors) {
  const auto decoder = LzCodecCreate(true, kWindow, kHash, kBlockLimit, 1, kPeriod);
  uint32_t used = 0;
  const uint8_t* produced = nullptr;
  const Bytes notOne = {3, 4, 0};
  EXPECT_EQ(LzDecodeBlock(decoder.get(), notOne, 4, &used, &produced), kLzBadFirstByte);
  const Bytes fiveFields = {1, 5, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 64, 0, 0, 0};
  EXPECT_EQ(LzDecodeBlock(decoder.get(), fiveFields, 4, &used, &produced), kLzBadHeader);
  const Bytes noBuffers = {0, 0, 0};
  EXPECT_EQ(LzDecodeBlock(decoder.get(), noBuffers, 4, &used, &produced), kLzNoBuffers);
  // A header that asks for a hash table that is no power of two cannot be honoured.
  const Bytes oddHash = {1, 4, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 64, 0, 0, 0};
  EXPECT_EQ(LzDecodeBlock(decoder.get(), oddHash, 4, &used, &produced), kLzNoMemory);
}

}  // namespace
}  // namespace ovn::gfx
