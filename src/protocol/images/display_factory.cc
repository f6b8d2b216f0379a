/*
 * Builds the session's display and holds the replaceable function for making one. The sharing mask
 * starts with everything shared and loses surfaces only when capability 43 is present and the
 * version 2 platform layer's screen-capture query returns true. The display also gets a callback
 * for its first bound window, which passes the notice on to the platform layer.
 */
#include "protocol/images/display_factory.h"

#include <atomic>
#include <new>

#include "display/display.h"
#include "display/gfx_interface_impl.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

// Flags of capability 43 that take sharing away.
constexpr uint32_t kNoApplicationSharing = 1;
constexpr uint32_t kNoPrimarySharing = 2;

std::atomic<CreateGfxDisplayFunction> factory{&CreateGfxDisplay};

// The screen-capture query and the channel notice belong to the second interface version exactly.
bool IsExactlyVersion2(const PlatformLayerInterface* platform) {
  return platform && platform->version == kPlatformLayerVersion2;
}

}  // namespace

uint32_t DisplaySharingMask(QxSessionContext& session) {
  uint32_t mask = ovn::gfx::kShareAll;
  const PlatformLayerInterface* platform = session.platform;
  if (!session.capabilities.flags43.present || !IsExactlyVersion2(platform) || !platform->queryWardvaleScreenCapture ||
      !platform->queryWardvaleScreenCapture()) {
    return mask;
  }
  const uint32_t flags = session.capabilities.flags43.flags;
  if (flags & kNoApplicationSharing) mask &= ~ovn::gfx::kShareApplicationSurfaces;
  if (flags & kNoPrimarySharing) mask &= ~ovn::gfx::kSharePrimarySurface;
  return mask;
}

std::unique_ptr<ovn::gfx::GfxDisplay> CreateGfxDisplay(QxSessionContext& session) {
  ovn::gfx::DisplaySessionLink link;
  link.maxSurfaces = session.capabilities.oss.maxSurfaces;
  // The callback holds the session by reference, so the session must outlive every call of it. The
  // platform layer is looked up when the callback runs, not when the display is made.
  link.firstWindowBound = [&session] {
    const PlatformLayerInterface* platform = session.platform;
    if (IsExactlyVersion2(platform) && platform->queryQxiChannel) platform->queryQxiChannel(&session, 1);
  };
  try {
    return std::make_unique<ovn::gfx::Display>(std::move(link), DisplaySharingMask(session),
                                               std::make_unique<ovn::gfx::GfxInterfaceImpl>());
  } catch (const std::bad_alloc&) {
    DVQ_TRACE(DVQ_ERROR, "CreateGfxDisplay: no memory for the display");
    return nullptr;
  }
}

CreateGfxDisplayFunction GetCreateGfxDisplayFactory() {
  return factory.load();
}

void SetCreateGfxDisplayFactory(CreateGfxDisplayFunction replacement) {
  // Null puts the built-in function back, so the stored pointer is never null.
  factory.store(replacement ? replacement : &CreateGfxDisplay);
}
