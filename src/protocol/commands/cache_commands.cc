#include "protocol/commands/cache_commands.h"

#include "protocol/command_stream.h"
#include "protocol/command_table.h"
#include "protocol/dispatcher.h"
#include "protocol/session_context.h"

namespace {
constexpr uint32_t kMaxBitBytes = 2040;
constexpr uint32_t kRecoveryMarkerBytes = 20;
constexpr uint32_t kReducerHeaderBytes = 16;
constexpr uint8_t kReducerModes = 5;
}  // namespace

bool validate_QX2_CACHE_NEW_OBJECT(QxCommandStream& stream, QxCacheObjectParams& p) {
  if (!StreamReadVarUInt(stream, p.length) || !StreamReadBytes(stream, p.length, p.data)) {
    // A handler let run after the rejection finds an empty object, never a length without its bytes.
    p = {};
    return QxDataRejected(stream);
  }
  if (stream.session) stream.session->AddToCounter(QxCounter::kCachedByteCount, p.length);
  return true;
}

bool validate_QX2_CACHE_PURGE_MEMORY_CACHE(QxCommandStream& stream, QxCacheBitsParams& p) {
  if (!StreamReadVarUInt(stream, p.bitCount)) return QxDataRejected(stream);
  // In 64 bits, so that a count near 2^32 does not wrap to a few bytes.
  const uint64_t bytes = (uint64_t{p.bitCount} + 7) / 8;
  if (bytes > kMaxBitBytes || !StreamReadBytes(stream, static_cast<uint32_t>(bytes), p.data)) {
    p = {};
    return QxDataRejected(stream);
  }
  return true;
}

bool validate_QX2_CACHE_RECOVERY_MARKER(QxCommandStream& stream, QxCacheRecoveryMarkerParams&) {
  return StreamSkip(stream, kRecoveryMarkerBytes) || QxDataRejected(stream);
}

bool validate_QX2_ACTIVATE_QUILLEX_REDUCER(QxCommandStream& stream, QxNoParams&) {
  uint8_t mode = 0;
  return (StreamSkip(stream, kReducerHeaderBytes) && StreamReadU8(stream, mode) && mode < kReducerModes) ||
         QxDataRejected(stream);
}
