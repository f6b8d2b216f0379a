#include "protocol/cache_context.h"

#include "display/cache/bitmap_cache.h"
#include "protocol/images/cache_joins.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

bool Qx2ReceiveCacheContext(QxCommandStream& stream, QxCommandStream& object, bool rawHandle, bool* accessedBefore) {
  uint16_t handle = 0;
  if (!StreamReadU16(stream, handle) || !stream.session) return false;
  QxSessionContext& session = *stream.session;
  ovn::gfx::cache::QxBitmapCache* cache = &session.bitmapCache;
  if (!cache->IsConfigured()) {
    DVQ_TRACE(DVQ_ERROR, "Qx2ReceiveCacheContext: no cache for handle %u", handle);
    return false;
  }
  if (session.hashHandles && !rawHandle) {
    const uint32_t resolved = cache->DisambiguateCacheHandle(handle, true);
    if (resolved == ovn::gfx::cache::kNoHandle) {
      DVQ_TRACE(DVQ_ERROR, "Qx2ReceiveCacheContext: hash handle 0x%x names no object", handle);
      return false;
    }
    handle = static_cast<uint16_t>(resolved);
  }
  ResetCacheTemporaryMemory(session);
  const ovn::gfx::cache::LocatedObject located = cache->LocateObject(handle);
  if (!located || located.length == 0) {
    DVQ_TRACE(DVQ_ERROR, "Qx2ReceiveCacheContext: handle %u has no object", handle);
    return false;
  }
  object = stream;
  object.handle = handle;
  object.reader = base::ByteReader(located.data, located.length);
  if (accessedBefore) *accessedBefore = located.accessedBefore;
  return true;
}
