/*
 * Keeps one process-wide list of loaded engine tables under a mutex and makes mode objects through
 * the entry that applies. Loading appends, claiming marks an entry as belonging to a context, and
 * unloading erases one. EngineModeObject::Make picks an entry, asks its table for the graphics
 * library and stores that library's release function beside the object, so destruction does not
 * consult the list.
 */
#include "engine_tables.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace gfxrender {
namespace {

// The kind of mode object that stands for a renderer's surface size.
constexpr uint32_t kRendererModeKind = 1;

struct EngineLoad {
  const engine::EngineFunctionTable* root = nullptr;
  uint64_t session = 0;
  std::thread::id loader;
  bool claimed = false;
};

struct LoadedTables {
  std::mutex lock;  // guards loads; held while a bound table is asked for a library, so an unload waits for it
  std::vector<EngineLoad> loads;  // oldest first
};

// Allocated once and never destroyed, so a call that comes while the process runs its static
// destructors still finds a live mutex and list.
LoadedTables& Tables() {
  static auto* tables = new LoadedTables;
  return *tables;
}

using Loads = std::vector<EngineLoad>;

Loads::iterator NewestOfThisThread(Loads& loads, bool unclaimedOnly) {
  const auto found = std::find_if(loads.rbegin(), loads.rend(), [&](const EngineLoad& load) {
    return load.loader == std::this_thread::get_id() && !(unclaimedOnly && load.claimed);
  });
  // The base() of a reverse iterator points one past its element: a match at index 1 of 3 has a
  // base at index 2, and std::prev leads back to 1. No match must return end() first, as there
  // would be nothing before begin().
  return found == loads.rend() ? loads.end() : std::prev(found.base());
}

Loads::iterator NewestUnclaimed(Loads& loads) {
  const auto found = std::find_if(loads.rbegin(), loads.rend(), [](const EngineLoad& load) { return !load.claimed; });
  return found == loads.rend() ? loads.end() : std::prev(found.base());
}

// The caller holds tables.lock, since both the search and the call into the table depend on the
// entry staying loaded.
const engine::GraphicsLibrary* BoundGraphics(LoadedTables& tables, const void* claimed) {
  // Claimed tables are matched by address among claimed loads only. Once that load is gone the
  // result is null; it does not fall back to another loader's tables.
  const auto load = claimed ? std::find_if(tables.loads.begin(), tables.loads.end(),
                                           [&](const EngineLoad& l) { return l.root == claimed && l.claimed; })
                            : NewestUnclaimed(tables.loads);
  if (load == tables.loads.end() || !load->root || !load->root->bindLibrary) return nullptr;
  const void* graphics = nullptr;
  if (load->root->bindLibrary(engine::library_name::kGraphics, nullptr, &graphics) != 0) return nullptr;
  return static_cast<const engine::GraphicsLibrary*>(graphics);
}

}  // namespace

EngineModeObject::~EngineModeObject() {
  if (release_ && object_) release_(&object_);
}

std::unique_ptr<EngineModeObject> EngineModeObject::Make(const void* claimedTables, uint32_t width, uint32_t height) {
  auto made = std::unique_ptr<EngineModeObject>(new (std::nothrow) EngineModeObject);
  if (!made) return nullptr;
  LoadedTables& tables = Tables();
  const std::lock_guard hold(tables.lock);
  const engine::GraphicsLibrary* graphics = BoundGraphics(tables, claimedTables);
  if (!graphics || !graphics->createModeObject) return nullptr;
  const engine::ModeArgument mode{0, width, height};
  if (graphics->createModeObject(kRendererModeKind, &mode, &made->object_) != 0 || !made->object_) return nullptr;
  // Set only after creation succeeded, so an object dropped on an earlier return has a null
  // release_ and its destructor calls nothing.
  made->release_ = graphics->releaseModeObject;
  return made;
}

void LoadEngineTables(const void* rootTable, uint64_t engineSession) {
  LoadedTables& tables = Tables();
  const std::lock_guard hold(tables.lock);
  tables.loads.push_back(
      {static_cast<const engine::EngineFunctionTable*>(rootTable), engineSession, std::this_thread::get_id(), false});
}

void UnloadEngineTables() {
  LoadedTables& tables = Tables();
  const std::lock_guard hold(tables.lock);
  auto load = NewestOfThisThread(tables.loads, false);
  // Reached only when this thread has no load at all, claimed or not. With A loaded by thread 1
  // and B by thread 2, an unload on thread 1 removes A although B is newer.
  if (load == tables.loads.end()) load = NewestUnclaimed(tables.loads);
  if (load != tables.loads.end()) tables.loads.erase(load);
}

const void* ClaimEngineTables() {
  LoadedTables& tables = Tables();
  const std::lock_guard hold(tables.lock);
  const auto load = NewestOfThisThread(tables.loads, true);
  if (load == tables.loads.end()) return nullptr;
  load->claimed = true;
  return load->root;
}

}  // namespace gfxrender
