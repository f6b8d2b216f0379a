/*
 * Sizes and replaces the ring that cached bitmaps are decoded into. The size follows from the
 * largest cache object, so the cache geometry must be set before. The ring never shrinks here: a
 * large enough one stays with its contents, while a new one starts empty with the index of decoded
 * bitmaps cleared.
 */
#include "protocol/decode_staging.h"

#include "base/checked.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

constexpr int32_t kReuseExtra = -1;
constexpr uint32_t kStagingMargin = 8192;

// What the largest cache object may decode to: one and a half times its size with the JPEG fix, else four times.
uint32_t DecodedObjectBytes(const QxSessionContext& session) {
  const uint32_t largest = session.bitmapCache.geometry.maxObjectSize;
  // An object of 1000000 bytes counts as 1500000 here and as 4000000 without the fix.
  if (session.capabilities.hotBitmapCacheJpegFix) return base::SaturatingMul(largest, 3u) / 2;
  return base::SaturatingMul(largest, 4u);
}

}  // namespace

int AllocDecodeStaging(QxSessionContext& session, int32_t extra) {
  QxDecodeStaging& staging = session.decodeStaging;
  const uint32_t extraBytes = extra == kReuseExtra ? staging.ringExtra : static_cast<uint32_t>(extra);
  const uint32_t size =
      base::SaturatingAdd(base::SaturatingAdd(DecodedObjectBytes(session), kStagingMargin), extraBytes);
  if (staging.ringStart && staging.ringSize >= size) return 1;

  void* ring = nullptr;
  if (const auto stage = PlatformEntry(session.platform, &PlatformLayerInterface::allocateStaging))
    ring = stage(&session, size);
  if (!ring) {
    if (const auto allocate = PlatformEntry(session.platform, &PlatformLayerInterface::allocate)) ring = allocate(size);
  }
  if (!ring) {
    DVQ_TRACE(DVQ_ERROR, "AllocDecodeStaging: no ring of %u bytes; the old one stays", size);
    // 1 only says that a ring exists; after a failed growth ringSize is still the old, smaller
    // size.
    return staging.ringStart ? 1 : 0;
  }

  // The old ring goes only once the new one is there. The entry gets the session and no pointer,
  // so it runs while ringStart still names the old ring.
  if (const auto free = PlatformEntry(session.platform, &PlatformLayerInterface::freeDecodeStaging)) free(&session);
  staging.ringStart = static_cast<uint8_t*>(ring);
  staging.ringEnd = staging.ringStart + size;
  staging.ringWrite = staging.ringStart;
  staging.ringSize = size;
  staging.ringGeneration = 0;
  staging.lastAllocation = {};
  // The entries point into the old ring and must not be found again.
  for (auto& bucket : staging.decodedIndex)
    for (auto& entry : bucket) entry.pixels = nullptr;
  // Passing 0 or returning early leaves the remembered extra as it was for a later -1.
  if (extra != 0 && extra != kReuseExtra) staging.ringExtra = extraBytes;
  return 1;
}
