#pragma once
// The process-wide map that owns every session's display, keyed by the display's address. Touched only while the
// drawing machinery starts and stops and at teardown, on the engine's data thread; it has no lock of its own.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/display.h"

namespace ovn::gfx {

// Takes ownership of the display; false (and the display destroyed) when it could not be entered.
bool AddDisplay(std::unique_ptr<GfxDisplay> display);
// Destroys the display of this address, if the map holds it.
void RemoveDisplay(const GfxDisplay* display);
size_t DisplayCount();
// Stops the process's surface sharing (AppShare), then destroys every display (each runs Terminate).
void CleanupDisplays();

}  // namespace ovn::gfx
