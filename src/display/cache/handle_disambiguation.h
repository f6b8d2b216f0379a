#pragma once
// Hash handles: when both sides agreed on them, the server names a cached object by a 16-bit hash of its bytes.
// Each complete object has an entry that maps its hash handle back to its cache handle; objects with the same hash
// handle share a chain, and the server sends beforehand the bits that choose among them.

#include <array>
#include <cstdint>
#include <span>

namespace ovn::gfx::cache {

// The published lookup3 hash in its two-result form, started from pc = 0 and pb = 0x9E3779B9. Gives (c, b).
struct HashPair {
  uint32_t c = 0;
  uint32_t b = 0;
};
HashPair Lookup3Hash2(std::span<const uint8_t> data, uint32_t pc, uint32_t pb);
HashPair HashCacheObject(std::span<const uint8_t> data);
inline uint16_t HashHandleOf(std::span<const uint8_t> data) {
  return static_cast<uint16_t>(HashCacheObject(data).c);
}

inline constexpr uint32_t kNoHandle = 0xFFFFFFFF;
inline constexpr uint32_t kDisambiguationStreamBytes = 2040;

class QxHandleDisambiguation {
 public:
  QxHandleDisambiguation();

  // Registers a complete object under its hash; false when every entry is in use.
  bool Add(uint16_t hashHandle, uint16_t handle);
  // The cache handle that a hash handle names, or kNoHandle. With several candidates the stored bits choose, when
  // the caller may read them.
  uint32_t Disambiguate(uint16_t hashHandle, bool mayReadBits);
  // The first entry of the hash's chain that holds oldHandle now holds newHandle; false when there is none.
  bool Move(uint16_t hashHandle, uint16_t oldHandle, uint16_t newHandle);
  // The first entry of the hash's chain that holds handle goes back to the free list; false when there is none.
  bool Remove(uint16_t hashHandle, uint16_t handle);
  // Replaces the stored bit stream; the bytes are (bitCount + 7) / 8, at most kDisambiguationStreamBytes.
  void StoreStream(uint32_t bitCount, std::span<const uint8_t> bytes);
  // The next choice among candidateCount candidates; 0 when the stream is exhausted.
  uint32_t ReadBits(uint32_t candidateCount);

  uint16_t FreeHead() const { return freeHead_; }

 private:
  static constexpr uint32_t kEntries = 16384;
  static constexpr uint16_t kIndexMask = 0x3FFF;
  static constexpr uint16_t kTagMask = 0xC000;
  struct Entry {
    uint16_t link = 0;  // low 14 bits: next entry; top 2 bits: the hash handle's top bits
    uint16_t handle = 0;
  };

  uint16_t freeHead_ = 0;
  uint32_t bitBuffer_ = 0;
  uint32_t bitCount_ = 0;
  uint32_t streamBits_ = 0;
  uint32_t streamLength_ = 0;
  uint32_t streamPosition_ = 0;
  std::array<uint8_t, kDisambiguationStreamBytes> stream_{};
  std::array<Entry, kEntries> entries_{};
  std::array<uint16_t, kEntries> chainHeads_{};
};

}  // namespace ovn::gfx::cache
