#pragma once
// The index of cached bitmaps already decoded into the session's decode ring, so that a bitmap is decoded once and
// reused while its decoded bytes survive in the ring. 2048 buckets by cache handle, four entries each, most recently
// used first. Used on the command thread only.

#include <cstdint>

#include "protocol/decode_staging.h"

struct QxSessionContext;

// A valid entry of the handle (counted as a hit and moved to the front of its bucket), or null (counted as a miss).
const QxDecodedBitmapEntry* FindDecodedBitmap(QxDecodeStaging& staging, uint16_t handle);
// Puts an entry at the front of its bucket; the last of the bucket drops out.
void RememberDecodedBitmap(QxDecodeStaging& staging, const QxDecodedBitmapEntry& entry);
// Forgets the decoded copies of a handle (its object was purged).
void InvalidateDecodedBitmap(QxSessionContext& session, uint16_t handle);
void ClearDecodedIndex(QxDecodeStaging& staging);

// Where the ring's writing stood, to tell later whether decoded bytes read before then are still there.
struct QxRingMark {
  uint16_t generation = 0;
  const uint8_t* write = nullptr;
};
QxRingMark MarkDecodeRing(const QxDecodeStaging& staging);
// Whether the ring has written over none of size bytes at pixels since the mark.
bool RingKeptSince(const QxDecodeStaging& staging, QxRingMark mark, const uint8_t* pixels, size_t size);

// size bytes from the decode ring, on 8 bytes; when they do not fit before the end the ring wraps and starts a new
// generation. Null when the ring cannot hold them at all.
uint8_t* TakeFromDecodeRing(QxDecodeStaging& staging, uint32_t size);
