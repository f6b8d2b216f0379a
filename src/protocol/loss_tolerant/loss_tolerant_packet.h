#pragma once
// The upstream packet of the lossy path (type 0x23): the packet counter, the packet's whole length, and records
// that accept a frame id, acknowledge a frame, or report a fragment missing or received.

#include <cstdint>
#include <span>

#include "base/byte_writer.h"

class LossTolerantPacket {
 public:
  static constexpr uint8_t kType = 0x23;
  static constexpr size_t kCutBytes = 900;  // a request packet beyond this is sent and a new one started

  enum class Record : uint8_t { kFrameId = 1, kFrameDone = 2, kMissing = 4, kReceived = 8 };

  void FrameId(uint32_t frameId) {
    records_.U8(static_cast<uint8_t>(Record::kFrameId)).U32(frameId);
    ++count_;
  }
  void FrameDone(uint64_t key, bool fed) {
    records_.U8(static_cast<uint8_t>(Record::kFrameDone)).U64(key).U8(fed ? 1 : 0);
    ++count_;
  }
  void Fragment(Record kind, uint64_t key, uint16_t index) {
    records_.U8(static_cast<uint8_t>(kind)).U64(key).U16(index);
    ++count_;
  }

  bool Empty() const { return count_ == 0; }
  size_t Size() const { return kHeaderBytes + records_.Size(); }
  // The whole packet under the given counter.
  std::vector<uint8_t> Bytes(uint64_t counter) const {
    base::ByteWriter packet;
    packet.U8(kType).U64(counter).U16(static_cast<uint16_t>(Size())).U8(count_).Bytes(records_.Data());
    return packet.Take();
  }
  void Clear() {
    records_.Clear();
    count_ = 0;
  }

 private:
  static constexpr size_t kHeaderBytes = 12;
  base::ByteWriter records_;
  uint8_t count_ = 0;
};
