#include "protocol/commands/pointer_commands.h"

#include "protocol/dispatcher.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {
constexpr uint64_t kNoPointer = 0;

void SetPointer(QxSessionContext& session, uint64_t image) {
  if (const auto setPointer = PlatformEntry(session.platform, &PlatformLayerInterface::setPointer))
    setPointer(session.driver, image);
}
}  // namespace

uint32_t Qx2CmdHideMousePointer(QxSessionContext& session) {
  SetPointer(session, kNoPointer);
  return kQxDone;
}

uint32_t Qx2CmdRestoreMousePointer(QxSessionContext& session) {
  SetPointer(session, session.pointerImage);
  return kQxDone;
}
