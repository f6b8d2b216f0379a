#include "display/codecs/lz_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "display/codecs/lz_tokens.h"

namespace ovn::gfx {

using namespace lz;

namespace {

constexpr int32_t kMaxModels = 256;

template <typename T>
std::unique_ptr<T[]> AllocateZeroed(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

bool ValidSizes(uint32_t windowSize, uint32_t hashSize, uint32_t blockLimit) {
  return windowSize > 0 && windowSize <= kLzMaxWindowSize && std::has_single_bit(hashSize) &&
         hashSize <= kLargestHashSize && blockLimit < kLzBlockLimitBound;
}

std::array<uint8_t, 256>* TableOf(LzCodecContext& context, uint32_t model) {
  return context.decodeTables ? &context.decodeTables[model] : nullptr;
}

uint32_t ModelFor(const LzCodecContext& context, uint8_t previous) {
  return previous % static_cast<uint32_t>(context.modelCount);
}

// The state that a token reads: the entry and check byte of the hash of the four bytes before p.
struct Prediction {
  uint32_t index;
  HashEntry entry;
  bool checked;
};
Prediction Predict(const LzCodecContext& context, const uint8_t* p) {
  const uint32_t index = HashBefore(p) & context.hashMask;
  return {index, HashEntry{context.hashTable[index]}, context.checkTable[index] == p[-1]};
}

// A match may copy from the window as far as the buffer's end: the window's slack is part of the history.
bool MatchInsideBuffer(const LzCodecContext& context, HashEntry entry, uint32_t length) {
  return uint64_t{entry.Offset()} + length <= context.WindowBufferSize() - kHistoryBytes;
}

// Copies forwards, so a source that overlaps its destination repeats what was just written.
void CopyForwards(uint8_t* to, const uint8_t* from, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
}

void WrapPosition(LzCodecContext& context) {
  if (context.position > context.windowEnd) context.position = context.windowStart;
}

}  // namespace

uint32_t LzCodecContext::WindowBufferSize() const {
  return windowSize + kWindowSlack;
}

void LzCodecCloser::operator()(LzCodecContext* context) const {
  LzCodecClose(context);
}

LzCodecHandle LzCodecCreate(bool decoding, uint32_t windowSize, uint32_t hashSize, uint32_t blockLimit,
                            int32_t modelCount, uint32_t period) {
  if (blockLimit >= kLzBlockLimitBound) return nullptr;
  LzCodecHandle context(new (std::nothrow) LzCodecContext);
  if (!context) return nullptr;
  context->windowSize = std::min(windowSize, kLzMaxWindowSize);
  context->hashSize = hashSize;
  context->hashMask = hashSize - 1;
  context->blockLimit = blockLimit;
  context->modelCount = std::clamp(modelCount, 1, kMaxModels);
  context->period = static_cast<uint16_t>(period);
  context->decoding = decoding;
  context->headerPending = !decoding;
  return context;
}

LzCodecHandle LzCodecOpen(bool decoding, uint32_t windowSize, uint32_t hashSize, uint32_t blockLimit,
                          int32_t modelCount, uint32_t period) {
  LzCodecHandle context = LzCodecCreate(decoding, windowSize, hashSize, blockLimit, modelCount, period);
  if (!context || !LzCodecAllocBuffers(*context, context->windowSize, hashSize, blockLimit)) return nullptr;
  context->headerPending = false;
  return context;
}

bool LzCodecAllocBuffers(LzCodecContext& context, uint32_t windowSize, uint32_t hashSize, uint32_t blockLimit) {
  LzCodecFreeBuffers(context);
  if (!ValidSizes(windowSize, hashSize, blockLimit)) return false;
  context.windowSize = windowSize;
  context.hashSize = hashSize;
  context.hashMask = hashSize - 1;
  context.blockLimit = blockLimit;
  const auto models = static_cast<size_t>(context.modelCount);
  context.windowBuffer = AllocateZeroed<uint8_t>(context.WindowBufferSize());
  context.hashTable = AllocateZeroed<uint32_t>(hashSize);
  context.checkTable = AllocateZeroed<uint8_t>(hashSize);
  context.models = AllocateZeroed<LzModel>(models);
  if (context.decoding) context.decodeTables = AllocateZeroed<std::array<uint8_t, 256>>(models);
  if (!context.windowBuffer || !context.hashTable || !context.checkTable || !context.models ||
      (context.decoding && !context.decodeTables)) {
    LzCodecFreeBuffers(context);
    return false;
  }
  for (size_t m = 0; m < models; ++m) MakeFreshModel(context.models[m], context.period, TableOf(context, m));
  context.windowStart = context.windowBuffer.get() + kHistoryBytes;
  context.windowEnd = context.windowStart + windowSize;
  context.position = context.windowStart;
  context.initialised = true;
  return true;
}

void LzCodecFreeBuffers(LzCodecContext& context) {
  context.windowBuffer.reset();
  context.hashTable.reset();
  context.checkTable.reset();
  context.models.reset();
  context.decodeTables.reset();
  context.windowStart = context.windowEnd = context.position = nullptr;
  context.initialised = false;
}

void LzCodecClose(LzCodecContext* context) {
  delete context;
}

bool LzCodecCloneState(LzCodecContext& destination, const LzCodecContext& source) {
  if (!destination.initialised || !source.initialised || destination.windowSize != source.windowSize ||
      destination.hashSize != source.hashSize || destination.modelCount != source.modelCount ||
      destination.period != source.period) {
    return false;
  }
  const auto models = static_cast<size_t>(source.modelCount);
  std::memcpy(destination.windowBuffer.get(), source.windowBuffer.get(), source.WindowBufferSize());
  std::memcpy(destination.checkTable.get(), source.checkTable.get(), source.hashSize);
  std::memcpy(destination.hashTable.get(), source.hashTable.get(), source.hashSize * sizeof(uint32_t));
  std::copy_n(source.models.get(), models, destination.models.get());
  if (destination.decodeTables && source.decodeTables) {
    std::copy_n(source.decodeTables.get(), models, destination.decodeTables.get());
  }
  destination.position = destination.windowStart + (source.position - source.windowStart);
  return true;
}

namespace {

// The encoder over one call's input; Sink is a BitWriter or, for training, a sink that drops every bit.
struct DropBits {
  void Put(Code) {}
};

// A sink with an output stops the call after the token with which its words reach stopAfterWords.
template <typename Sink>
uint32_t EncodeInput(LzCodecContext& context, std::span<const uint8_t> input, Sink& sink, size_t stopAfterWords) {
  const auto literal = [&](uint8_t symbol, uint32_t model) {
    LzModel& m = context.models[model];
    sink.Put(LiteralCode(m, symbol));
    UpdateModel(m, symbol, context.period, TableOf(context, model));
  };
  const uint8_t* const windowStart = context.windowStart;
  uint8_t*& position = context.position;
  size_t i = 0;
  while (i < input.size()) {
    if constexpr (!std::is_same_v<Sink, DropBits>) {
      if (i > 0 && sink.Words() >= stopAfterWords) break;
    }
    const uint8_t c = input[i];
    const uint8_t previous = position[-1];
    const Prediction prediction = Predict(context, position);
    const uint32_t model = ModelFor(context, previous);
    context.hashTable[prediction.index] = MakeEntry(c, static_cast<uint32_t>(position - windowStart));
    ++i;
    if (!prediction.checked) {
      context.checkTable[prediction.index] = previous;
      *position++ = c;
      literal(c, model);
      continue;
    }
    const HashEntry e = prediction.entry;
    if (e.Byte() != c) {
      *position++ = c;
      sink.Put({0, 1});
      literal(c, model);
      continue;
    }
    if (!e.Valid() || windowStart[e.Offset()] != c) {
      *position++ = c;
      sink.Put({1, 1});
      continue;
    }
    *position++ = c;
    const uint8_t* source = windowStart + e.Offset() + 1;
    uint32_t length = 1;
    while (i < input.size() && length < kLzMaxMatch && source <= context.windowEnd && *source == input[i]) {
      *position++ = input[i++];
      ++source;
      ++length;
    }
    sink.Put({1, 1});
    sink.Put(LengthCode(length));
    if (i < input.size()) {
      const uint8_t d = input[i++];
      literal(d, ModelFor(context, position[-1]));
      *position++ = d;
    }
  }
  return static_cast<uint32_t>(i);
}

}  // namespace

int32_t LzEncode(LzCodecContext* context, std::span<const uint8_t> input, uint8_t* output, uint32_t capacity,
                 uint32_t* consumed, bool* headerWritten) {
  if (!context || !input.data() || !consumed || input.size() > context->blockLimit) return kLzBadArgument;
  *consumed = 0;
  if (headerWritten) *headerWritten = false;
  if (input.empty()) return 0;
  if (!output) {
    if (!context->initialised) return kLzNoBuffers;
    DropBits sink;
    *consumed = EncodeInput(*context, input, sink, 0);
    WrapPosition(*context);
    return 0;
  }
  // The header takes its bytes before the smallest output; a smaller capacity would let the first token overrun.
  if (capacity < kSmallestOutput + (context->headerPending ? kHeaderBytes : 0)) return 0;
  size_t start = 0;
  if (context->headerPending) {
    if (!LzCodecAllocBuffers(*context, context->windowSize, context->hashSize, context->blockLimit)) {
      return kLzNoMemory;
    }
    base::ByteWriter header;
    header.U8(kHeaderMarker).U16(kHeaderFieldCount).U32(context->windowSize).U32(context->hashSize);
    header.U32(context->blockLimit);
    std::memcpy(output, header.Data().data(), kHeaderBytes);
    start = kHeaderBytes;
    context->headerPending = false;
    if (headerWritten) *headerWritten = true;
  }
  if (!context->initialised) return kLzNoBuffers;
  // Bit 0 of an adaptive stream without header is 0.
  BitWriter sink(output, capacity, start, start == 0 ? 1 : 0);
  // The token with which the words written reach (capacity - 7) / 8 is the last; a token takes at most 33 bits, so
  // the stream still ends inside the capacity.
  *consumed = EncodeInput(*context, input, sink, (capacity - 7) / 8);
  sink.Finish();
  WrapPosition(*context);
  return static_cast<int32_t>(sink.Bytes());
}

namespace {

// A decode of one block's tokens. The static form reads the context's tables and window but changes nothing; the
// adaptive form writes into the window and moves the tables on, as the encoder did.
template <bool kAdaptive>
int32_t DecodeTokens(std::conditional_t<kAdaptive, LzCodecContext, const LzCodecContext>& context, BitReader& in,
                     uint8_t* out, uint32_t n) {
  const auto literal = [&](uint32_t model, uint8_t& symbol) {
    const LzModel& m = context.models[model];
    if (!ReadLiteral(in, m, context.decodeTables[model], symbol)) return false;
    if constexpr (kAdaptive) UpdateModel(context.models[model], symbol, context.period, TableOf(context, model));
    return true;
  };
  uint32_t produced = 0;
  if constexpr (!kAdaptive) {
    // A static block starts with up to four literals, without flag, from its own bytes alone.
    for (; produced < std::min(n, 4u); ++produced) {
      if (!literal(produced == 0 ? 0 : ModelFor(context, out[produced - 1]), out[produced])) return kLzInputEnded;
    }
  }
  while (produced < n) {
    uint8_t* const p = out + produced;
    const uint8_t previous = p[-1];
    const Prediction prediction = Predict(context, p);
    const uint32_t model = ModelFor(context, previous);
    const auto remember = [&](uint8_t c) {
      if constexpr (kAdaptive) {
        context.hashTable[prediction.index] = MakeEntry(c, static_cast<uint32_t>(p - context.windowStart));
      }
    };
    bool literalHere = !prediction.checked;
    if (prediction.checked) {
      uint32_t flag = 0;
      if (!in.Take(1, flag)) return kLzInputEnded;
      literalHere = flag == 0;
    }
    if (literalHere) {
      if (!literal(model, *p)) return kLzInputEnded;
      if constexpr (kAdaptive) {
        if (!prediction.checked) context.checkTable[prediction.index] = previous;
      }
      remember(*p);
      ++produced;
      continue;
    }
    const HashEntry e = prediction.entry;
    const bool match = e.Valid() && MatchInsideBuffer(context, e, 1) && context.windowStart[e.Offset()] == e.Byte();
    remember(e.Byte());
    if (!match) {
      *p = e.Byte();
      ++produced;
      continue;
    }
    uint32_t length = 0;
    const LengthRead read = ReadLength(in, length);
    if (read == LengthRead::kInputEnded) return kLzInputEnded;
    if (read == LengthRead::kCorrupt || length > n - produced || !MatchInsideBuffer(context, e, length)) {
      return kLzCorrupt;
    }
    CopyForwards(p, context.windowStart + e.Offset(), length);
    produced += length;
    if (produced < n) {
      if (!literal(ModelFor(context, out[produced - 1]), out[produced])) return kLzInputEnded;
      ++produced;
    }
  }
  return static_cast<int32_t>(n);
}

// Where the bits of a block begin: bit 1 of a first byte whose bit 0 is clear, else the byte after it.
size_t StartBit(uint8_t first) {
  return (first & 1) ? 8 : 1;
}

}  // namespace

int32_t LzDecodeBlockToBuffer(const LzCodecContext* context, std::span<const uint8_t> input, uint32_t n,
                              uint32_t* consumed, std::span<uint8_t> output) {
  if (!context || !input.data() || !consumed || !output.data() || output.size() < n) return kLzBadArgument;
  if (n == 0) return 0;
  *consumed = 0;
  if (input.empty()) return kLzInputEnded;
  if (!context->initialised || !context->decodeTables) return kLzNoBuffers;
  BitReader in(input, StartBit(input[0]));
  const int32_t result = DecodeTokens<false>(*context, in, output.data(), n);
  if (result >= 0) *consumed = static_cast<uint32_t>(in.BytesUsed());
  return result;
}

int32_t LzDecodeBlock(LzCodecContext* context, std::span<const uint8_t> input, uint32_t n, uint32_t* consumed,
                      const uint8_t** produced) {
  if (!context || !input.data() || !consumed || !produced) return kLzBadArgument;
  if (n == 0) return 0;
  *consumed = 0;
  if (input.empty()) return kLzInputEnded;
  size_t startBit = 1;
  if (input[0] & 1) {
    base::ByteReader header(input);
    uint8_t marker = 0;
    uint16_t fields = 0;
    uint32_t windowSize = 0, hashSize = 0, blockLimit = 0;
    header.ReadU8(marker);
    if (marker != kHeaderMarker) return kLzBadFirstByte;
    if (!header.ReadU16(fields)) return kLzInputEnded;
    if (fields != kHeaderFieldCount) return kLzBadHeader;
    if (!header.ReadU32(windowSize) || !header.ReadU32(hashSize) || !header.ReadU32(blockLimit)) {
      return kLzInputEnded;
    }
    if (!LzCodecAllocBuffers(*context, windowSize, hashSize, blockLimit)) return kLzNoMemory;
    startBit = kHeaderBytes * 8;
  }
  if (!context->initialised || !context->decodeTables) return kLzNoBuffers;
  if (n > context->blockLimit) return kLzBadArgument;
  BitReader in(input, startBit);
  uint8_t* const start = context->position;
  const int32_t result = DecodeTokens<true>(*context, in, start, n);
  if (result < 0) return result;
  context->position = start + n;
  WrapPosition(*context);
  *consumed = static_cast<uint32_t>(in.BytesUsed());
  *produced = start;
  return result;
}

}  // namespace ovn::gfx
