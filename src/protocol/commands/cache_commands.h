#pragma once
// Operands of the cache commands. Their handlers are the cache's joins (protocol/images): they store the object
// bytes, extend the newest object, purge handles and keep the hash-handle bits.

#include <cstdint>
#include <span>

struct QxCommandStream;
struct QxNoParams;

// CACHE_NEW_OBJECT, CACHE_NEW_OBJECT_INCOMPLETE, CACHE_EXTEND_OBJECT and CACHE_EXTEND_OBJECT_INCOMPLETE.
struct QxCacheObjectParams {
  uint32_t length = 0;
  std::span<const uint8_t> data;  // the object bytes, in the received buffer
};

// CACHE_PURGE_MEMORY_CACHE and HANDLE_DISAMBIGUATION_DATA.
struct QxCacheBitsParams {
  uint32_t bitCount = 0;
  std::span<const uint8_t> data;  // (bitCount + 7) / 8 bytes
};

struct QxCacheRecoveryMarkerParams {};

bool validate_QX2_CACHE_NEW_OBJECT(QxCommandStream& stream, QxCacheObjectParams& p);
bool validate_QX2_CACHE_PURGE_MEMORY_CACHE(QxCommandStream& stream, QxCacheBitsParams& p);
bool validate_QX2_CACHE_RECOVERY_MARKER(QxCommandStream& stream, QxCacheRecoveryMarkerParams& p);
bool validate_QX2_ACTIVATE_QUILLEX_REDUCER(QxCommandStream& stream, QxNoParams& p);
