/*
 * Stands between the shared-surface server and whichever display is attached, passing copy and
 * permission requests on under lock_. SetIBitmap swaps the display and puts to the new one a
 * permission question that was answered while none was attached. Without a display, copies fail.
 */
#include "display/app_share.h"

#include "trace/trace.h"

namespace ovn::gfx {

AppShare::AppShare(gbuffer::ConnectionValidator validator) : server_(gbuffer::StartServer(this, std::move(validator))) {
  if (!server_) DVQ_TRACE(DVQ_ERROR, "AppShare::AppShare: the shared-surface server did not start");
}

AppShare::~AppShare() {
  gbuffer::StopServer();
}

void AppShare::SetIBitmap(gbuffer::IBitmap* bitmap) {
  if (server_) server_->DestroyAllSurfaces();
  // Carries the decision out of the locked block, since the server must not be called while lock_
  // is held.
  bool withdrawSharing = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    bitmap_ = bitmap;
    if (bitmap) {
      bitmap->SetGBuffer(server_);
      if (pendingSharingQuery_ && !bitmap->IsSharingAllowed(gbuffer::kAnySharing)) {
        DVQ_TRACE(DVQ_INFO, "AppShare::SetIBitmap: sharing is not allowed; subscriptions are withdrawn");
        withdrawSharing = true;
        pendingSharingQuery_ = false;
      }
    }
  }
  if (withdrawSharing && server_) server_->UnSubscribeAllSurfaces();
}

bool AppShare::CopyBitmap(uint32_t surfaceId, const base::Rect& region, bool flag, uint8_t* destination,
                          uint32_t destinationStride, uint8_t firstFrame) {
  // Held for the whole copy, so that SetIBitmap cannot detach the display while its bitmap is in
  // use.
  const std::lock_guard<std::mutex> hold(lock_);
  return bitmap_ && bitmap_->CopyBitmap(surfaceId, region, flag, destination, destinationStride, firstFrame);
}

bool AppShare::IsSharingAllowed(uint32_t kind) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (bitmap_) return bitmap_->IsSharingAllowed(kind);
  pendingSharingQuery_ = true;
  return true;
}

std::unique_ptr<AppShare>& ProcessAppShare() {
  static std::unique_ptr<AppShare> appShare;
  return appShare;
}

}  // namespace ovn::gfx
