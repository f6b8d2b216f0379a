#pragma once
// The engine tables that the renderer self-check hands the renderer library in place of a session's: they answer the
// few queries the library makes outside a session with fixed values, one monitor of 1920 x 1200. One set for the
// process, in static storage; only one self-check at a time may use it.

#include <cstdint>

#include "engine/records.h"

namespace ovn::gfx {

inline constexpr uint32_t kTestLayoutWidth = 1920;
inline constexpr uint32_t kTestLayoutHeight = 1200;

// What root entry 2 answers for a name it does not know.
inline constexpr uint32_t kUnknownLibrary = 4;
// The mode object that the graphics table's entry 38 makes.
inline constexpr uint64_t kTestModeObject = 11;

// The fixed monitor layout: one monitor of 1920 x 1200 at the origin, 96 DPI, 100 percent.
const engine::MonitorLayout& TestMonitorLayout();

class TestEngineTables {
 public:
  // Zeroes every table and writes the fixed layout.
  static void Reset();
  // Fills the entries the library calls and hands the root table to GfxLoadTable.
  static void Load();
  // GfxUnloadTable, then every table is zeroed again; the layout stays.
  static void Unload();

  // The fillers that Load is made of, and one for the session-control table that nothing calls.
  static void FillRoot();
  static void FillEngine();
  static void FillGraphics();
  static void FillSessionControl();

  static const void* Root();
};

}  // namespace ovn::gfx
