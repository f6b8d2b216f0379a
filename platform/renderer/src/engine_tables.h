#pragma once
// The engine tables that GfxLoadTable hands the library, and the engine's graphics object that each renderer holds
// for its mode while it lives.
//
// Loads stack up, because two loaders may share the process: a session's driver and the renderer self-check, which
// loads tables of its own for the time of its run and makes a render context right after. The context claims the
// newest load of its thread, and only renderers of that context bind it; every other renderer binds the newest load
// that no context claimed. An unload gives back the newest load that the calling thread made (the newest unclaimed
// one when it made none), so the tables of the loader that stays are in force again. A renderer keeps what it bound,
// so a later load or unload does not change it.

#include <cstdint>
#include <memory>

#include "engine/helper_libraries.h"

namespace gfxrender {

// The renderer's mode object of the engine, given back through the table that made it.
class EngineModeObject {
 public:
  EngineModeObject() = default;
  EngineModeObject(const EngineModeObject&) = delete;
  EngineModeObject& operator=(const EngineModeObject&) = delete;
  ~EngineModeObject();

  // Made through the graphics library of the claimed tables (null: of the tables in force); none when those are not
  // loaded or offer none.
  static std::unique_ptr<EngineModeObject> Make(const void* claimedTables, uint32_t width, uint32_t height);
  uint64_t Value() const { return object_; }

 private:
  uint32_t (*release_)(uint64_t* object) = nullptr;
  uint64_t object_ = 0;
};

void LoadEngineTables(const void* rootTable, uint64_t engineSession);
void UnloadEngineTables();
// The calling thread's newest unclaimed load, now claimed; null when it has none.
const void* ClaimEngineTables();

}  // namespace gfxrender
