#pragma once
// Where the display pipeline and the shared-surface server meet. The display side calls IGBufferOha (a surface was
// created, destroyed or drew a frame; sharing withdrawn); the server calls the bitmap owner, an IBitmap, for pixels
// and for whether sharing is allowed. AppShare starts the one server of the process and is its bitmap owner.
//
// Lock order: the server's main lock, then its copy lock, then the AppShare lock, then the display's lock. Neither
// the display nor AppShare calls the server while holding its own lock.

#include <cstdint>
#include <functional>
#include <string>

#include "base/geometry.h"

namespace gbuffer {

class IGBufferOha;

// What IsSharingAllowed asks about.
enum SharingKind : uint32_t {
  kPrimarySharing = 1,
  kApplicationSharing = 2,
  kAnySharing = 3,
};

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // The owner learns the server; nothing happens in the base.
  virtual void SetGBuffer(IGBufferOha* /*server*/) {}
  // Copies the region of the surface into destination, destinationStride bytes a row, 4 bytes a pixel.
  virtual bool CopyBitmap(uint32_t surfaceId, const base::Rect& region, bool flag, uint8_t* destination,
                          uint32_t destinationStride, uint8_t firstFrame) = 0;
  virtual bool IsSharingAllowed(uint32_t kind) = 0;
};

class IGBufferOha {
 public:
  virtual ~IGBufferOha() = default;
  virtual bool CreateSurface(uint32_t surfaceId, uint32_t width, uint32_t height, uint32_t flag) = 0;
  virtual bool DestroySurface(uint32_t surfaceId) = 0;
  virtual bool UpdateSurface(uint32_t surfaceId) = 0;
  virtual bool DestroyAllSurfaces() = 0;
  virtual void UnSubscribeAllSurfaces() = 0;
  virtual bool IsSubscriptionOnSurface(uint32_t surfaceId) = 0;
};

// Decides whether a connecting client is admitted: (clientId, moduleName, credential, out answer).
using ConnectionValidator = std::function<bool(uint32_t clientId, const std::string& moduleName,
                                               const std::string& credential, std::string& answer)>;

// Starts the process-wide server when none runs (a running one is returned, the arguments dropped); null when it
// could not start.
IGBufferOha* StartServer(IBitmap* owner, ConnectionValidator validator);
// Releases the process-wide server; it ends when its last owner lets go.
void StopServer();

}  // namespace gbuffer
