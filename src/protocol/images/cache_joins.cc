/*
 * Turns parsed cache commands into calls on the session's bitmap cache and keeps the
 * decoded-bitmap index in step with it. Extending or purging an object also drops its decoded
 * copies, since lookups by handle could otherwise still return pixels made from the old bytes.
 * Where the cache's own status matters to the caller it is passed on.
 */
#include "protocol/images/cache_joins.h"

#include "protocol/command_ids.h"
#include "protocol/dispatcher.h"
#include "protocol/images/decoded_bitmap_index.h"
#include "protocol/session_context.h"

uint32_t NewObject(QxSessionContext& session, QxCacheObjectParams& p) {
  ovn::gfx::cache::QxBitmapCache& cache = session.bitmapCache;
  if (!cache.IsConfigured()) return kQxFailed;
  const bool stored = cache.AddNewObject(p.data);
  // The INCOMPLETE form shares this handler, so the command byte decides whether a hash handle is
  // assigned.
  if (stored && session.currentCommand == QxCommandByte(QxCommand::kCacheNewObject) && cache.geometry.hashHandles)
    cache.AssignHashHandle();
  return kQxDone;
}

uint32_t ExtendObject(QxSessionContext& session, QxCacheObjectParams& p) {
  ovn::gfx::cache::QxBitmapCache& cache = session.bitmapCache;
  const uint32_t status = cache.ExtendObject(p.data);
  // A failed extend returns before the index is touched, so decoded copies can still be found.
  if (status != ovn::gfx::cache::kCacheOk) return status;
  // A picture decoded from the object before it grew is not its picture any more.
  InvalidateDecodedBitmap(session, cache.NewestHandle());
  if (session.currentCommand == QxCommandByte(QxCommand::kCacheExtendObject) && cache.geometry.hashHandles)
    cache.AssignHashHandle();
  return kQxDone;
}

uint32_t PurgeMemoryCache(QxSessionContext& session, QxCacheBitsParams& p) {
  return session.bitmapCache.PurgeMemoryCache(
      p.bitCount, p.data, [&session](uint16_t handle) { InvalidateDecodedBitmap(session, handle); });
}

uint32_t Qx2CmdStoreDisambiguationData(QxSessionContext& session, QxCacheBitsParams& p) {
  return session.bitmapCache.StoreDisambiguationData(p.bitCount, p.data);
}

uint32_t Qx2CmdCacheRecoveryMarker(QxSessionContext&, QxCacheRecoveryMarkerParams&) {
  return kQxDone;
}

void ResetCacheTemporaryMemory(QxSessionContext& session) {
  session.bitmapCache.ResetTemporaryMemory();
}
