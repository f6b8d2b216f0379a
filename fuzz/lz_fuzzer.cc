// The LZ byte codec, both as the driver meets it and against the server's encoders.
//
// Input: [u8 form], then the rest. The decoding forms read what a server could send: a static block against a
// trained context ([u16 length] then the block), or a run of adaptive blocks into one context, parameter header
// included ([u16 length][u16 coded bytes][coded bytes] ...). The round-trip forms take the rest as the bytes to
// code, the first half as history both ends train on, and check that the decoder gives back what was coded and
// that a static block leaves the context as it was.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "display/codecs/lz_codec.h"
#include "server/encoders/lz_static_block.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace ovn::gfx;

constexpr uint32_t kWindow = 0x10000;
constexpr uint32_t kHash = 0x4000;
constexpr uint32_t kBlockLimit = 0x4000;
constexpr int32_t kModels = 2;
constexpr uint32_t kPeriod = 0x40;
constexpr size_t kTrainingBytes = 3000;

enum Form : uint8_t { kStaticBlock, kAdaptiveBlocks, kStaticRoundTrip, kAdaptiveRoundTrip, kForms };

// Text-like history, so that static blocks have predictions and matches to refer to.
Bytes History() {
  Bytes history(kTrainingBytes);
  for (size_t i = 0; i < history.size(); ++i)
    history[i] = static_cast<uint8_t>("surface bitmap frame "[i % 21] + i / 700);
  return history;
}

LzCodecHandle Trained(std::span<const uint8_t> history) {
  LzCodecHandle context = LzCodecOpen(true, kWindow, kHash, kBlockLimit, kModels, kPeriod);
  uint32_t consumed = 0;
  if (!context || LzEncode(context.get(), history, nullptr, 0, &consumed, nullptr) != 0) std::abort();
  return context;
}

bool Answered(int32_t answer, uint32_t n) {
  return answer == static_cast<int32_t>(n) || (answer < 0 && answer >= kLzCorrupt);
}

void StaticBlock(base::ByteReader& in) {
  uint16_t n = 0;
  if (!in.ReadU16(n)) return;
  const LzCodecHandle context = Trained(History());
  Bytes out(n);
  uint32_t consumed = 0;
  const int32_t answer = LzDecodeBlockToBuffer(context.get(), in.Rest(), n, &consumed, out);
  if (!Answered(answer, n) || consumed > in.Remaining()) std::abort();
}

void AdaptiveBlocks(base::ByteReader& in) {
  const LzCodecHandle context = LzCodecCreate(true, kWindow, kHash, kBlockLimit, kModels, kPeriod);
  uint16_t n = 0, length = 0;
  std::span<const uint8_t> block;
  while (in.ReadU16(n) && in.ReadU16(length) && in.ReadBytes(length, block)) {
    uint32_t consumed = 0;
    const uint8_t* produced = nullptr;
    const int32_t answer = LzDecodeBlock(context.get(), block, n, &consumed, &produced);
    if (!Answered(answer, n) && answer != kLzNoBuffers && answer != kLzNoMemory && answer != kLzBadHeader &&
        answer != kLzBadFirstByte) {
      std::abort();
    }
    if (answer > 0) {
      const uint8_t* window = context->windowBuffer.get();
      if (produced < window || produced + answer > window + context->WindowBufferSize()) std::abort();
    }
  }
}

void StaticRoundTrip(std::span<const uint8_t> bytes) {
  const auto history = bytes.first(bytes.size() / 2);
  const auto block = bytes.subspan(history.size()).first(std::min<size_t>(bytes.size() - history.size(), kBlockLimit));
  const LzCodecHandle server = Trained(history);
  const LzCodecHandle client = Trained(history);
  const Bytes coded = server::LzEncodeStaticBlock(*server, block);
  if (block.empty()) return;
  const Bytes windowBefore(client->windowBuffer.get(), client->windowBuffer.get() + client->WindowBufferSize());
  Bytes out(block.size());
  uint32_t consumed = 0;
  if (LzDecodeBlockToBuffer(client.get(), coded, block.size(), &consumed, out) != static_cast<int32_t>(block.size()) ||
      !std::equal(out.begin(), out.end(), block.begin()) ||
      std::memcmp(windowBefore.data(), client->windowBuffer.get(), windowBefore.size()) != 0) {
    std::abort();
  }
}

void AdaptiveRoundTrip(std::span<const uint8_t> bytes) {
  const LzCodecHandle encoder = LzCodecCreate(false, kWindow, kHash, kBlockLimit, kModels, kPeriod);
  const LzCodecHandle decoder = LzCodecCreate(true, kWindow, kHash, kBlockLimit, kModels, kPeriod);
  while (!bytes.empty()) {
    const auto input = bytes.first(std::min<size_t>(bytes.size(), kBlockLimit));
    Bytes stream(input.size() * 2 + 64);
    uint32_t consumed = 0;
    const int32_t written = LzEncode(encoder.get(), input, stream.data(), stream.size(), &consumed, nullptr);
    if (written <= 0 || consumed == 0) std::abort();
    uint32_t used = 0;
    const uint8_t* produced = nullptr;
    if (LzDecodeBlock(decoder.get(), std::span(stream).first(written), consumed, &used, &produced) !=
            static_cast<int32_t>(consumed) ||
        used != static_cast<uint32_t>(written) || std::memcmp(produced, input.data(), consumed) != 0) {
      std::abort();
    }
    bytes = bytes.subspan(consumed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::ByteReader in(data, size);
  uint8_t form = 0;
  if (!in.ReadU8(form)) return 0;
  switch (form % kForms) {
    case kStaticBlock:
      StaticBlock(in);
      break;
    case kAdaptiveBlocks:
      AdaptiveBlocks(in);
      break;
    case kStaticRoundTrip:
      StaticRoundTrip(in.Rest());
      break;
    case kAdaptiveRoundTrip:
      AdaptiveRoundTrip(in.Rest());
      break;
  }
  return 0;
}
