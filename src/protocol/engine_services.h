#pragma once
// The few services of the session engine that protocol code calls directly, outside the platform layer: the profile,
// engine information queries, the allocator and ending the session. The driver implements them over the engine's
// helper libraries and hands them to the session context at open; tests hand their own.

#include <cstdint>
#include <span>

class QxEngineServices {
 public:
  virtual ~QxEngineServices() = default;

  // Profile settings; a missing key answers the default.
  virtual int32_t ProfileInt(const char* section, const char* key, int32_t defaultValue) = 0;
  // The profile's second integer reader, which the engine keeps for "WindowsCache".
  virtual int32_t ProfileCacheInt(const char* section, const char* key, int32_t defaultValue) = 0;
  virtual bool ProfileBool(const char* section, const char* key, bool defaultValue) = 0;

  // Engine session information of the given class into the buffer; false when the engine refuses.
  virtual bool QueryInformation(uint32_t informationClass, std::span<uint8_t> buffer) = 0;

  // The engine's allocator; null when it has no memory.
  virtual void* Allocate(uint32_t size) = 0;
  virtual void Free(void* block) = 0;

  // Ends the session; the engine delivers no more data after it.
  virtual void EndSession() = 0;
};
