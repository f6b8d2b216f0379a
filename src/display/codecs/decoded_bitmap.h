#pragma once
// What a bitmap decoder hands back: where the rows are, how far apart, and whether the data were sound.
// A decoder never throws and never writes outside the output it was given.

#include <cstdint>

namespace ovn::gfx {

// The protocol statuses that a decoder reports about its input. The caller stores the first non-zero one in the
// session's protocol status, where the dispatcher's error policy acts on it after the command.
enum class CodecStatus : uint32_t {
  kOk = 0,
  kUnsupported = 6,  // a colour mode that the codec cannot carry; the protocol's kQxFailed
  kMalformed = 7,    // data that contradict their own format; the protocol's kQxParseFailed
};

struct DecodedBitmap {
  // First row, top row first, inside the caller's output area; null when nothing could be decoded.
  uint8_t* pixels = nullptr;
  uint32_t stride = 0;                    // bytes from one row to the next, a multiple of 4
  uint32_t outputSize = 0;                // bytes of the output area that the decode used
  CodecStatus status = CodecStatus::kOk;  // may be set while pixels are given: what could be decoded is drawn

  explicit operator bool() const { return pixels != nullptr; }
};

}  // namespace ovn::gfx
