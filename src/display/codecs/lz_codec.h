#pragma once
// A stateful byte compressor: a hash of the last four bytes predicts the next byte and a place in a history window;
// a right prediction costs one bit and may grow into a match of up to 511 bytes, anything else is a literal coded
// by an adaptive model over byte ranks. Both ends keep identical state by running the same transitions over the
// same bytes, so a context can be trained by encoding without output and then decode blocks made against it.
//
// A context belongs to one thread at a time; the functions take no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace ovn::gfx {

inline constexpr uint32_t kLzMaxWindowSize = 0x7FFFFF;  // window positions are 23 bits
inline constexpr uint32_t kLzBlockLimitBound = 32767;   // a block limit must stay below this
inline constexpr uint32_t kLzMaxMatch = 511;
inline constexpr int kLzRankGroups = 9;

// Results of the coding operations besides a byte count.
enum LzError : int32_t {
  kLzBadArgument = -1,   // a required argument is missing, or an input longer than the block limit
  kLzNoMemory = -2,      // the buffers for a parameter header could not be made
  kLzBadHeader = -3,     // a parameter header of another size
  kLzBadFirstByte = -4,  // a first byte that announces a header but is not one
  kLzNoBuffers = -5,     // the context has no buffers
  kLzInputEnded = -6,    // the input ended where more bits were needed
  kLzCorrupt = -7,       // a block that asks for more bytes than it has or a match outside the window
};

// The literal model: byte values ordered by rank, ranks gathered in nine groups that each have a code.
struct LzModel {
  struct GroupCode {
    uint8_t length = 0;     // bits of the group's code
    uint8_t bits = 0;       // the code, first bit in bit 0
    uint8_t extraMask = 0;  // 2^extra - 1: the rank's bits within the group
    uint8_t total = 0;      // length + extra
  };

  std::array<uint8_t, 256> symbolOfRank{};
  std::array<uint8_t, 256> rankOfSymbol{};
  std::array<uint8_t, kLzRankGroups> swapPointer{};
  uint16_t countdown = 0;
  std::array<uint16_t, kLzRankGroups> frequency{};
  std::array<GroupCode, kLzRankGroups> code{};
};

struct LzCodecContext {
  uint32_t windowSize = 0;
  uint32_t blockLimit = 0;
  std::unique_ptr<uint8_t[]> windowBuffer;  // windowSize + kLzWindowSlack bytes
  uint8_t* windowStart = nullptr;           // windowBuffer + 5: the zero bytes before it are the first history
  uint8_t* windowEnd = nullptr;
  uint8_t* position = nullptr;  // where the next byte of history goes
  uint32_t hashSize = 0;
  uint32_t hashMask = 0;
  std::unique_ptr<uint32_t[]> hashTable;  // bits 0-22 window offset, bit 23 valid, bits 24-31 the byte
  std::unique_ptr<uint8_t[]> checkTable;  // the byte before the context that last reached each entry
  std::unique_ptr<LzModel[]> models;
  // Per model, a 256-entry table from the next 8 bits to (code length << 4 | group); decoding contexts only.
  std::unique_ptr<std::array<uint8_t, 256>[]> decodeTables;
  bool decoding = false;
  uint32_t lengthHeaderBytes = 2;
  bool headerPending = false;  // the next encoding with an output first writes the parameter header
  bool initialised = false;
  int32_t modelCount = 1;
  uint32_t period = 0;  // literals between model rebuilds, minus one

  uint32_t WindowBufferSize() const;
};

struct LzCodecCloser {
  void operator()(LzCodecContext* context) const;
};
using LzCodecHandle = std::unique_ptr<LzCodecContext, LzCodecCloser>;

// A context with zeroed buffers and fresh models; null when a size is out of range or memory fails.
LzCodecHandle LzCodecOpen(bool decoding, uint32_t windowSize, uint32_t hashSize, uint32_t blockLimit,
                          int32_t modelCount, uint32_t period);
// A context without buffers: windowSize and modelCount are clamped, and an encoding context writes a parameter
// header with its first output. Null when blockLimit is not below kLzBlockLimitBound or memory fails.
LzCodecHandle LzCodecCreate(bool decoding, uint32_t windowSize, uint32_t hashSize, uint32_t blockLimit,
                            int32_t modelCount, uint32_t period);
// Replaces the buffers by zeroed ones and every model by a fresh one; on failure the context has no buffers.
bool LzCodecAllocBuffers(LzCodecContext& context, uint32_t windowSize, uint32_t hashSize, uint32_t blockLimit);
void LzCodecFreeBuffers(LzCodecContext& context);
void LzCodecClose(LzCodecContext* context);
// Makes destination's state a copy of source's; false, copying nothing, unless both have buffers of the same
// window size, hash size, model count and period.
bool LzCodecCloneState(LzCodecContext& destination, const LzCodecContext& source);

// Encodes input into output (an adaptive stream), or with a null output trains the context on input: the state
// moves exactly as when encoding. Answers the bytes written or an LzError; consumed tells how much input was taken.
int32_t LzEncode(LzCodecContext* context, std::span<const uint8_t> input, uint8_t* output, uint32_t capacity,
                 uint32_t* consumed, bool* headerWritten);

// Decodes a static block of n bytes made against context into output, leaving the context as it was. Answers n or
// an LzError; consumed counts the input bytes used.
int32_t LzDecodeBlockToBuffer(const LzCodecContext* context, std::span<const uint8_t> input, uint32_t n,
                              uint32_t* consumed, std::span<uint8_t> output);

// Decodes n bytes of an adaptive stream into the context's window, moving its state as the encoder did; produced
// points at the first of them in the window. Answers n or an LzError.
int32_t LzDecodeBlock(LzCodecContext* context, std::span<const uint8_t> input, uint32_t n, uint32_t* consumed,
                      const uint8_t** produced);

}  // namespace ovn::gfx
