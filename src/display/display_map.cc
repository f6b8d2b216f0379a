#include "display/display_map.h"

#include <unordered_map>

#include "display/app_share.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

std::unordered_map<uint64_t, std::unique_ptr<GfxDisplay>>& DisplayMap() {
  static auto* map = new std::unordered_map<uint64_t, std::unique_ptr<GfxDisplay>>;
  return *map;
}

uint64_t KeyOf(const GfxDisplay* display) {
  return reinterpret_cast<uint64_t>(display);
}

}  // namespace

bool AddDisplay(std::unique_ptr<GfxDisplay> display) {
  if (!display) return false;
  try {
    const uint64_t key = KeyOf(display.get());
    DisplayMap()[key] = std::move(display);
    return true;
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "AddDisplay: the display map could not grow");
    return false;
  }
}

void RemoveDisplay(const GfxDisplay* display) {
  // The display leaves the map before it is destroyed, so that its destructor finds the map consistent.
  DisplayMap().extract(KeyOf(display));
}

size_t DisplayCount() {
  return DisplayMap().size();
}

void CleanupDisplays() {
  // The shared-surface server stops first, so that it asks no display for pixels any more; the displays forget it
  // before, so that none of them calls it once it is gone.
  for (const auto& [key, display] : DisplayMap()) {
    if (auto* bitmap = dynamic_cast<gbuffer::IBitmap*>(display.get())) bitmap->SetGBuffer(nullptr);
  }
  ProcessAppShare().reset();
  DVQ_TRACE(DVQ_INFO, "CleanupDisplays: %zu displays", DisplayMap().size());
  auto displays = std::move(DisplayMap());
  DisplayMap().clear();
  // The displays go first: as they end they still tell the shared-surface server, which the AppShare then stops.
  displays.clear();
  ProcessAppShare().reset();
}

}  // namespace ovn::gfx
