/*
 * Hashes object bytes and finds the object's handle again from a 16-bit hash handle. Part of the
 * hash handle picks a chain and another part is kept as a tag in each entry's link, beside the
 * index of the next entry. Entries move between one free list and these chains, and index 0 ends
 * both. When several entries share chain and tag, Disambiguate lets bits from the stored stream
 * choose, so StoreStream must come before such a lookup.
 */
#include "display/cache/handle_disambiguation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "trace/trace.h"

namespace ovn::gfx::cache {
namespace {

// The published lookup3 hash (hashlittle2), read byte by byte so that alignment and byte order do not matter.
constexpr uint32_t Rot(uint32_t x, int k) {
  return (x << k) | (x >> (32 - k));
}

// The order of the steps and the rotation counts define the hash; changing one gives other values
// for the same bytes.
void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= c;
  a ^= Rot(c, 4);
  c += b;
  b -= a;
  b ^= Rot(a, 6);
  a += c;
  c -= b;
  c ^= Rot(b, 8);
  b += a;
  a -= c;
  a ^= Rot(c, 16);
  c += b;
  b -= a;
  b ^= Rot(a, 19);
  a += c;
  c -= b;
  c ^= Rot(b, 4);
  b += a;
}

void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
  c ^= b;
  c -= Rot(b, 14);
  a ^= c;
  a -= Rot(c, 11);
  b ^= a;
  b -= Rot(a, 25);
  c ^= b;
  c -= Rot(b, 16);
  a ^= c;
  a -= Rot(c, 4);
  b ^= a;
  b -= Rot(a, 14);
  c ^= b;
  c -= Rot(b, 24);
}

uint32_t Word(const uint8_t* k, size_t available) {
  uint32_t w = 0;
  // The first byte is the lowest, and bytes past the end count as zero: 01 02 03 gives 0x00030201.
  for (size_t i = 0; i < std::min<size_t>(available, 4); ++i) w |= uint32_t{k[i]} << (8 * i);
  return w;
}

constexpr uint32_t kGoldenRatio = 0x9E3779B9;

}  // namespace

HashPair Lookup3Hash2(std::span<const uint8_t> data, uint32_t pc, uint32_t pb) {
  size_t length = data.size();
  const uint8_t* k = data.data();
  uint32_t a = 0xDEADBEEF + uint32_t(length) + pc;
  uint32_t b = a;
  uint32_t c = a + pb;
  // A last block of exactly 12 bytes is left for Final, so 24 bytes take one Mix and then Final.
  while (length > 12) {
    a += Word(k, 4);
    b += Word(k + 4, 4);
    c += Word(k + 8, 4);
    Mix(a, b, c);
    length -= 12;
    k += 12;
  }
  // Empty input skips Final and returns the initial values.
  if (length == 0) return {c, b};
  a += Word(k, length);
  if (length > 4) b += Word(k + 4, length - 4);
  if (length > 8) c += Word(k + 8, length - 8);
  Final(a, b, c);
  return {c, b};
}

HashPair HashCacheObject(std::span<const uint8_t> data) {
  return Lookup3Hash2(data, 0, kGoldenRatio);
}

QxHandleDisambiguation::QxHandleDisambiguation() {
  // Each free entry links to the one below it, down to entry 1, whose link is 0. Entry 0 is never
  // handed out.
  for (uint32_t i = 1; i < kEntries; ++i) entries_[i].link = uint16_t(i - 1);
  freeHead_ = kEntries - 1;
}

bool QxHandleDisambiguation::Add(uint16_t hashHandle, uint16_t handle) {
  const uint16_t index = freeHead_;
  if (index == 0) {
    DVQ_TRACE(DVQ_ERROR, "AssignHashHandle: no free entry for handle %u, hash 0x%04x", handle, hashHandle);
    return false;
  }
  freeHead_ = entries_[index].link & kIndexMask;
  uint16_t& head = chainHeads_[hashHandle & kIndexMask];
  // The head must be read into the link before it is replaced, or the rest of the chain would be
  // lost. New entries go in front, so Disambiguate counts candidates from the newest.
  entries_[index] = {uint16_t((hashHandle & kTagMask) | head), handle};
  head = index;
  return true;
}

uint32_t QxHandleDisambiguation::Disambiguate(uint16_t hashHandle, bool mayReadBits) {
  const uint16_t tag = hashHandle & kTagMask;
  uint16_t candidates[kEntries];
  uint32_t count = 0;
  // The walk is bounded by the number of entries, so that no chain can hold it forever.
  for (uint16_t i = chainHeads_[hashHandle & kIndexMask]; i != 0 && count < kEntries;
       i = entries_[i].link & kIndexMask) {
    if ((entries_[i].link & kTagMask) == tag) candidates[count++] = i;
  }
  if (count == 0) {
    DVQ_TRACE(DVQ_INFO, "DisambiguateCacheHandle: no object for hash handle 0x%04x", hashHandle);
    return kNoHandle;
  }
  if (count == 1) return entries_[candidates[0]].handle;
  if (!mayReadBits) return kNoHandle;
  // The bits can name more choices than exist: three candidates take two bits, and a value of 3
  // becomes 2.
  const uint32_t choice = std::min(ReadBits(count), count - 1);
  return entries_[candidates[choice]].handle;
}

bool QxHandleDisambiguation::Move(uint16_t hashHandle, uint16_t oldHandle, uint16_t newHandle) {
  uint32_t steps = 0;
  for (uint16_t i = chainHeads_[hashHandle & kIndexMask]; i != 0 && steps++ < kEntries;
       i = entries_[i].link & kIndexMask) {
    // Only the handle is compared, not the tag; the entry keeps its tag and its place in the
    // chain.
    if (entries_[i].handle == oldHandle) {
      entries_[i].handle = newHandle;
      return true;
    }
  }
  return false;
}

bool QxHandleDisambiguation::Remove(uint16_t hashHandle, uint16_t handle) {
  uint16_t& head = chainHeads_[hashHandle & kIndexMask];
  uint16_t previous = 0;
  uint32_t steps = 0;
  for (uint16_t i = head; i != 0 && steps++ < kEntries; previous = i, i = entries_[i].link & kIndexMask) {
    if (entries_[i].handle != handle) continue;
    const uint16_t next = entries_[i].link & kIndexMask;
    if (previous == 0) {
      head = next;
    } else {
      // The predecessor keeps its own tag and takes over only the next index.
      entries_[previous].link = uint16_t((entries_[previous].link & kTagMask) | next);
    }
    entries_[i].link = freeHead_;
    freeHead_ = i;
    return true;
  }
  return false;
}

void QxHandleDisambiguation::StoreStream(uint32_t bitCount, std::span<const uint8_t> bytes) {
  const size_t length = std::min(bytes.size(), stream_.size());
  std::memcpy(stream_.data(), bytes.data(), length);
  streamBits_ = bitCount;
  streamLength_ = uint32_t(length);
  streamPosition_ = 0;
  // Bits left over from the former stream are dropped, so reading starts at the new first byte.
  bitBuffer_ = 0;
  bitCount_ = 0;
}

uint32_t QxHandleDisambiguation::ReadBits(uint32_t candidateCount) {
  // Five candidates need bit_width(4), which is 3 bits.
  const uint32_t width = candidateCount <= 2 ? 1 : uint32_t(std::bit_width(candidateCount - 1));
  uint32_t buffer = bitBuffer_;
  uint32_t count = bitCount_;
  uint32_t position = streamPosition_;
  while (count < width) {
    if (position >= streamLength_) {
      DVQ_TRACE(DVQ_INFO, "ReadDisambiguationBits: the stream is exhausted");
      // The state was changed only in locals, so a failed read consumes nothing, and 0 selects the
      // first candidate.
      return 0;
    }
    buffer |= uint32_t{stream_[position++]} << count;
    count += 8;
  }
  // Bits are taken lowest first: with an empty buffer, byte 0xB5 and width 3 give 5 and leave 0x16
  // with 5 bits.
  const uint32_t value = buffer & ((1u << width) - 1);
  bitBuffer_ = buffer >> width;
  bitCount_ = count - width;
  streamPosition_ = position;
  return value;
}

}  // namespace ovn::gfx::cache
