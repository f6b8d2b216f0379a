#pragma once
// The handlers of the cache commands: they join the session's command stream to its bitmap cache. They run under
// QxProtocolMutex, on the command thread.

#include <cstdint>

#include "protocol/commands/cache_commands.h"

struct QxSessionContext;

// CACHE_NEW_OBJECT and its INCOMPLETE form; the complete form registers the object's hash handle.
uint32_t NewObject(QxSessionContext& session, QxCacheObjectParams& p);
// CACHE_EXTEND_OBJECT and its INCOMPLETE form: appends to the newest object.
uint32_t ExtendObject(QxSessionContext& session, QxCacheObjectParams& p);
// CACHE_PURGE_MEMORY_CACHE: the decoded copies of every released handle go as well.
uint32_t PurgeMemoryCache(QxSessionContext& session, QxCacheBitsParams& p);
// HANDLE_DISAMBIGUATION_DATA.
uint32_t Qx2CmdStoreDisambiguationData(QxSessionContext& session, QxCacheBitsParams& p);
// CACHE_RECOVERY_MARKER: nothing to do.
uint32_t Qx2CmdCacheRecoveryMarker(QxSessionContext& session, QxCacheRecoveryMarkerParams& p);

void ResetCacheTemporaryMemory(QxSessionContext& session);
