#pragma once
// AppShare: the one bitmap owner that the shared-surface server sees. Made by the drawing start when the session
// shares its surfaces, it starts the process-wide server and forwards the server's requests to the display that is
// attached at the time; when it goes, it stops the server.
//
// Lock order: the server's locks, then this object's lock, then the display's. AppShare never calls the server
// while it holds its own lock.

#include <cstdint>
#include <memory>
#include <mutex>

#include "shared_surfaces/server/gbuffer_interfaces.h"

namespace ovn::gfx {

class AppShare : public gbuffer::IBitmap {
 public:
  // The validator decides which local processes may connect; it is handed to the server as it stands.
  explicit AppShare(gbuffer::ConnectionValidator validator);
  ~AppShare() override;
  AppShare(const AppShare&) = delete;
  AppShare& operator=(const AppShare&) = delete;

  // Attaches a display (its bitmap face) or, with null, detaches the one attached. The server first forgets every
  // surface, so that the new display's surfaces are announced afresh.
  void SetIBitmap(gbuffer::IBitmap* bitmap);

  bool CopyBitmap(uint32_t surfaceId, const base::Rect& region, bool flag, uint8_t* destination,
                  uint32_t destinationStride, uint8_t firstFrame) override;
  // Without a display the answer is yes, and the question is put to the next display attached.
  bool IsSharingAllowed(uint32_t kind) override;

  // The server, or null when it could not start.
  gbuffer::IGBufferOha* Server() const { return server_; }

 private:
  // Guards bitmap_ and pendingSharingQuery_.
  std::mutex lock_;
  gbuffer::IBitmap* bitmap_ = nullptr;
  bool pendingSharingQuery_ = false;
  // Made last: its listener thread calls back into this object as soon as it starts.
  gbuffer::IGBufferOha* server_ = nullptr;
};

// The process-wide AppShare: made by the drawing start, destroyed by CleanupDisplays.
std::unique_ptr<AppShare>& ProcessAppShare();

}  // namespace ovn::gfx
