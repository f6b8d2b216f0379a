/*
 * Answers protocol code's calls for profile values, engine queries, memory and the end of the
 * session by passing them to the engine's helper libraries. Library and entry are looked up
 * through the engine link on each call and nothing is kept between calls; where one is missing,
 * the caller gets its default value or a null block, or the call does nothing.
 */
#include "driver_engine_services.h"

#include "protocol/engine_link.h"

namespace {

class EngineServicesOverLink final : public QxEngineServices {
 public:
  int32_t ProfileInt(const char* section, const char* key, int32_t defaultValue) override {
    const engine::ProfileLibrary* profile = TheEngineLink().Profile();
    return profile && profile->readInteger ? profile->readInteger(section, key, defaultValue) : defaultValue;
  }

  int32_t ProfileCacheInt(const char* section, const char* key, int32_t defaultValue) override {
    const engine::ProfileLibrary* profile = TheEngineLink().Profile();
    return profile && profile->readCacheInteger ? profile->readCacheInteger(section, key, defaultValue) : defaultValue;
  }

  bool ProfileBool(const char* section, const char* key, bool defaultValue) override {
    const engine::ProfileLibrary* profile = TheEngineLink().Profile();
    if (!profile || !profile->readBoolean) return defaultValue;
    // The library's booleans are integers: the default goes in as 1 or 0, and any answer but 0
    // counts as true.
    return profile->readBoolean(section, key, defaultValue ? 1 : 0) != 0;
  }

  bool QueryInformation(uint32_t informationClass, std::span<uint8_t> buffer) override {
    return EngineQueryInfo(informationClass, buffer.data(), static_cast<uint32_t>(buffer.size()));
  }

  void* Allocate(uint32_t size) override {
    const engine::MemoryLibrary* memory = TheEngineLink().Memory();
    void* block = nullptr;
    // Any status other than 0 is a failure and gives null, whatever was written to block.
    if (!memory || !memory->allocate || memory->allocate(engine::kMemoryPool, size, &block) != 0) return nullptr;
    return block;
  }

  // Gives the block back to the pool that Allocate takes from, so only blocks from there belong
  // here. Null is ignored.
  void Free(void* block) override {
    const engine::MemoryLibrary* memory = TheEngineLink().Memory();
    if (memory && memory->free && block) memory->free(engine::kMemoryPool, block);
  }

  void EndSession() override {
    const EngineLink& link = TheEngineLink();
    const engine::EngineLibrary* library = link.Engine();
    if (library && library->endSession) library->endSession(link.engineSession);
  }
};

}  // namespace

QxEngineServices& DriverEngineServices() {
  static EngineServicesOverLink services;
  return services;
}
