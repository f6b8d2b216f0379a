#pragma once
// The session's decode staging: a private scratch buffer, the ring that cached bitmaps are decoded into, and the
// index of bitmaps already decoded there. The memory comes from the platform layer and is given back by
// ReleaseSessionResources (scratch) and the platform layer's decode-staging free entry (ring).

#include <array>
#include <cstdint>

struct QxSessionContext;

struct QxDecodedBitmapEntry {
  uint16_t handle = 0;  // masked cache handle
  uint16_t generation = 0;
  uint32_t size = 0;
  uint8_t* pixels = nullptr;
  uint32_t colourMode = 0;
  uint32_t alphaFlags = 0;
};

struct QxDecodeStaging {
  static constexpr uint32_t kBuckets = 2048;
  static constexpr uint32_t kEntriesPerBucket = 4;
  static constexpr uint32_t kBucketMask = kBuckets - 1;

  uint8_t* stagingBuffer = nullptr;
  uint32_t stagingSize = 0;
  uint32_t ringSize = 0;
  uint8_t* ringStart = nullptr;
  uint8_t* ringEnd = nullptr;
  uint8_t* ringWrite = nullptr;
  uint16_t ringGeneration = 0;
  uint32_t lastDecodedSize = 0;
  uint32_t ringExtra = 0;
  uint32_t indexHits = 0;
  uint32_t indexMisses = 0;
  struct {
    uint16_t marker = 0;
    uint16_t generation = 0;
    uint32_t size = 0;
    uint8_t* pointer = nullptr;
    uint32_t capacity = 0;
  } lastAllocation;
  std::array<std::array<QxDecodedBitmapEntry, kEntriesPerBucket>, kBuckets> decodedIndex{};
};

// Makes sure the decode ring holds at least what the largest cache object may decode to, plus extra bytes
// (-1: the extra of the previous call). Nonzero while the ring holds a buffer; a failed allocation keeps the old one.
int AllocDecodeStaging(QxSessionContext& session, int32_t extra);
