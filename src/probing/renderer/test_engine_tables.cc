#include "probing/renderer/test_engine_tables.h"

#include <array>
#include <cstring>
#include <string_view>

#include "engine/helper_libraries.h"
#include "gfx/gfx_render.h"

namespace ovn::gfx {
namespace {

constexpr uint32_t kTableLoadValue = 10;
constexpr uint32_t kFound = 0;
constexpr uint32_t kDone = 0;
constexpr uint16_t kDpi = 96;
constexpr uint16_t kPercent = 100;

// Entry positions in the tables.
constexpr size_t kBindLibraryEntry = 2;
constexpr size_t kRootQueryEntry = 3;
constexpr size_t kEngineQueryEntry = 6;
constexpr size_t kEngineSetEntry = 7;
constexpr size_t kGraphicsModeEntry = 38;
constexpr size_t kGraphicsReleaseEntry = 39;
constexpr size_t kSessionControlFirstEntry = 47;
constexpr size_t kSessionControlSecondEntry = 48;

template <size_t N>
using Table = std::array<void*, N>;

struct EngineTableSet {
  Table<6> root;
  Table<5> log;
  Table<20> profile;
  Table<52> graphics;
  Table<56> sessionControl;
  Table<15> engine;
  engine::MonitorLayout layout;
};

EngineTableSet tables{};

template <typename Function>
void* Entry(Function function) {
  return reinterpret_cast<void*>(function);
}

uint32_t BindLibrary(const char* name, void*, const void** table) {
  struct Named {
    std::string_view name;
    const void* table;
  };
  const Named known[] = {
      {"OVNLOG", tables.log.data()},        {"OVNMEMINI", tables.profile.data()},
      {"OVNGRAPH", tables.graphics.data()}, {"OVNSRCC", tables.sessionControl.data()},
      {"OVNENG", tables.engine.data()},
  };
  if (!name || !table) return kUnknownLibrary;
  for (const Named& library : known)
    if (library.name == name) {
      *table = library.table;
      return kFound;
    }
  return kUnknownLibrary;
}

uint32_t Nothing() {
  return kDone;
}

// The monitor layout whatever class is asked for: the library asks for nothing else outside a session.
uint32_t QueryEngine(uint64_t, uint32_t, void* buffer, uint32_t) {
  if (buffer) std::memcpy(buffer, &tables.layout, sizeof tables.layout);
  return kDone;
}
uint32_t SetEngine(uint64_t, uint32_t, void*, uint32_t) {
  return kDone;
}

uint32_t MakeModeObject(uint32_t, const engine::ModeArgument*, uint64_t* object) {
  if (object) *object = kTestModeObject;
  return kDone;
}
uint32_t ReleaseModeObject(uint64_t*) {
  return kDone;
}

engine::MonitorLayout MakeLayout() {
  engine::MonitorLayout layout{};
  layout.count = 1;
  const engine::MonitorRect whole{0, 0, static_cast<int32_t>(kTestLayoutWidth),
                                  static_cast<int32_t>(kTestLayoutHeight)};
  engine::MonitorEntry& monitor = layout.monitors[0];
  monitor.a = monitor.b = monitor.c = monitor.d = whole;
  monitor.dpi = kDpi;
  monitor.scalePercent = kPercent;
  monitor.pointerScalePercent = kPercent;
  return layout;
}

void ZeroTables() {
  tables.root.fill(nullptr);
  tables.log.fill(nullptr);
  tables.profile.fill(nullptr);
  tables.graphics.fill(nullptr);
  tables.sessionControl.fill(nullptr);
  tables.engine.fill(nullptr);
}

}  // namespace

const engine::MonitorLayout& TestMonitorLayout() {
  static const engine::MonitorLayout layout = MakeLayout();
  return layout;
}

void TestEngineTables::Reset() {
  ZeroTables();
  tables.layout = TestMonitorLayout();
}

void TestEngineTables::FillRoot() {
  tables.root[kBindLibraryEntry] = Entry(BindLibrary);
  tables.root[kRootQueryEntry] = Entry(Nothing);
}

void TestEngineTables::FillEngine() {
  tables.engine[kEngineQueryEntry] = Entry(QueryEngine);
  tables.engine[kEngineSetEntry] = Entry(SetEngine);
}

void TestEngineTables::FillGraphics() {
  tables.graphics[kGraphicsModeEntry] = Entry(MakeModeObject);
  tables.graphics[kGraphicsReleaseEntry] = Entry(ReleaseModeObject);
}

void TestEngineTables::FillSessionControl() {
  tables.sessionControl[kSessionControlFirstEntry] = Entry(Nothing);
  tables.sessionControl[kSessionControlSecondEntry] = Entry(Nothing);
}

void TestEngineTables::Load() {
  FillRoot();
  FillEngine();
  FillGraphics();
  GfxLoadTable(tables.root.data(), kTableLoadValue);
}

void TestEngineTables::Unload() {
  GfxUnloadTable();
  ZeroTables();
}

const void* TestEngineTables::Root() {
  return tables.root.data();
}

}  // namespace ovn::gfx
