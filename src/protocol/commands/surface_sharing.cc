/*
 * Attaches the session's display to the process-wide AppShare when drawing starts and detaches it
 * when drawing stops. The AppShare is made by the first start that gets that far, and a stop
 * leaves it in place, so later starts only hand it their bitmap. Readers are admitted by a
 * validator that asks the session's platform layer.
 */
#include "protocol/commands/surface_sharing.h"

#include "display/app_share.h"
#include "display/gfx_display.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

gbuffer::ConnectionValidator Qx2ConnectionValidator(QxSessionContext& session) {
  QxSessionContext* const bound = &session;
  return [bound](uint32_t clientId, const std::string& moduleName, const std::string& credential, std::string& answer) {
    const PlatformLayerInterface* platform = bound->platform;
    // openMtopChannel must exist even where validateSessionCapture then decides; a layer without
    // it admits nobody.
    if (!PlatformEntry(platform, &PlatformLayerInterface::openMtopChannel)) return false;
    if (const auto validate = PlatformEntryV2(platform, &PlatformLayerInterface::validateSessionCapture))
      return validate(bound, clientId, moduleName.c_str(), credential, &answer);
    return platform->openMtopChannel(bound, clientId, credential, &answer);
  };
}

void Qx2StartSharing(QxSessionContext& session) {
  if (!session.capabilities.profile.present || session.capabilities.profile.value == 0) return;
  // The cast also gives null for a null display, so a missing display ends here too.
  auto* bitmap = dynamic_cast<gbuffer::IBitmap*>(session.display);
  if (!bitmap) {
    DVQ_TRACE(DVQ_ERROR, "Qx2StartSharing: the display has no bitmap face");
    return;
  }
  std::unique_ptr<ovn::gfx::AppShare>& appShare = ovn::gfx::ProcessAppShare();
  if (!appShare) appShare = std::make_unique<ovn::gfx::AppShare>(Qx2ConnectionValidator(session));
  appShare->SetIBitmap(bitmap);
}

void Qx2StopSharing() {
  if (const std::unique_ptr<ovn::gfx::AppShare>& appShare = ovn::gfx::ProcessAppShare()) appShare->SetIBitmap(nullptr);
}
