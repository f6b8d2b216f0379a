/*
 * Hands out space in the decode ring and tells whether bytes handed out earlier are still there.
 * The ring writes upwards and starts a new generation when it wraps. An index entry carries its
 * generation, and comparing that and its address with the ring's state shows whether its pixels
 * survive. Overwritten entries are therefore not removed at once; they fail the check at lookup.
 */
#include "protocol/images/decoded_bitmap_index.h"

#include <algorithm>

#include "protocol/session_context.h"

namespace {

constexpr uint32_t kRingAlignment = 8;

std::array<QxDecodedBitmapEntry, QxDecodeStaging::kEntriesPerBucket>& BucketOf(QxDecodeStaging& staging,
                                                                               uint16_t handle) {
  return staging.decodedIndex[handle & QxDecodeStaging::kBucketMask];
}

// Decoded bytes survive their generation until the ring, having wrapped once since, writes past them.
bool IsValid(const QxDecodeStaging& staging, const QxDecodedBitmapEntry& entry) {
  if (!entry.pixels) return false;
  if (entry.generation == staging.ringGeneration) return true;
  return uint16_t(entry.generation + 1) == staging.ringGeneration && staging.ringWrite <= entry.pixels;
}

}  // namespace

const QxDecodedBitmapEntry* FindDecodedBitmap(QxDecodeStaging& staging, uint16_t handle) {
  auto& bucket = BucketOf(staging, handle);
  for (size_t i = 0; i < bucket.size(); ++i) {
    if (bucket[i].handle != handle || !IsValid(staging, bucket[i])) continue;
    ++staging.indexHits;
    // Moves entry i to the front and shifts those before it down by one: with i = 2, the order 0 1
    // 2 3 becomes 2 0 1 3.
    std::rotate(bucket.begin(), bucket.begin() + i, bucket.begin() + i + 1);
    return &bucket[0];
  }
  ++staging.indexMisses;
  return nullptr;
}

void RememberDecodedBitmap(QxDecodeStaging& staging, const QxDecodedBitmapEntry& entry) {
  auto& bucket = BucketOf(staging, entry.handle);
  // The last entry comes round to the front, where the new one overwrites it.
  std::rotate(bucket.rbegin(), bucket.rbegin() + 1, bucket.rend());
  bucket[0] = entry;
}

void InvalidateDecodedBitmap(QxSessionContext& session, uint16_t handle) {
  for (QxDecodedBitmapEntry& entry : BucketOf(session.decodeStaging, handle)) {
    if (entry.handle == handle) entry.pixels = nullptr;
  }
}

void ClearDecodedIndex(QxDecodeStaging& staging) {
  for (auto& bucket : staging.decodedIndex) {
    for (QxDecodedBitmapEntry& entry : bucket) entry.pixels = nullptr;
  }
}

uint8_t* TakeFromDecodeRing(QxDecodeStaging& staging, uint32_t size) {
  if (!staging.ringStart || size > UINT32_MAX - (kRingAlignment - 1)) return nullptr;
  // Seven spare bytes leave room for aligning: 100 bytes take 107, and a write position 3 past a
  // multiple of 8 skips 5.
  const size_t needed = size_t{size} + kRingAlignment - 1;
  const size_t ringBytes = size_t(staging.ringEnd - staging.ringStart);
  if (needed > ringBytes) return nullptr;
  if (needed > size_t(staging.ringEnd - staging.ringWrite)) {
    ++staging.ringGeneration;
    staging.ringWrite = staging.ringStart;
    // The 16-bit generation has come round to 0 and its numbers will repeat, so old entries are
    // cleared before they can pass as current.
    if (staging.ringGeneration == 0) {
      ClearDecodedIndex(staging);
      staging.lastAllocation = {};
    }
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(staging.ringWrite);
  uint8_t* output = staging.ringWrite + ((kRingAlignment - at % kRingAlignment) % kRingAlignment);
  staging.ringWrite += needed;
  return output;
}

QxRingMark MarkDecodeRing(const QxDecodeStaging& staging) {
  return {staging.ringGeneration, staging.ringWrite};
}

bool RingKeptSince(const QxDecodeStaging& staging, QxRingMark mark, const uint8_t* pixels, size_t size) {
  if (!pixels) return false;
  const uint8_t* end = pixels + size;
  // Since the mark the ring wrote from mark.write on, to the end and round again when it wrapped.
  if (staging.ringGeneration == mark.generation) return end <= mark.write || pixels >= staging.ringWrite;
  // After one wrap the bytes surely untouched lie between ringWrite and mark.write, hence both
  // conditions; after two, nothing counts as kept.
  if (uint16_t(mark.generation + 1) == staging.ringGeneration) return end <= mark.write && pixels >= staging.ringWrite;
  return false;
}
