#pragma once
// The display's interface: what the protocol handlers, the session start and the driver's set-information procedure
// call on the session's display.

#include <cstdint>
#include <memory>

#include "display/video/decode_context_key.h"
#include "gfx/decoder.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace ovn::gfx {

// The command stream's last point (the origin of relative coordinates) as the surfaces keep it: x in the low word.
constexpr uint64_t PackLastPoint(int32_t x, int32_t y) {
  return uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32;
}
constexpr int32_t LastPointX(uint64_t point) {
  return int32_t(uint32_t(point));
}
constexpr int32_t LastPointY(uint64_t point) {
  return int32_t(uint32_t(point >> 32));
}

// A window that asked to be painted.
struct WindowRecord {
  uint64_t window = 0;
  uint64_t value = 0;
};

// What a counted frame cost; handed over zero-filled and filled by the flush.
struct FrameStatistics {
  uint32_t rendererValue = 0;
  uint8_t multipleHwDecoders = 0;
  uint32_t fpsLimit = 0;
  uint32_t fps = 0;
  uint32_t totalMs = 0;
  uint32_t rleMs = 0;
  uint32_t jpegMs = 0;
  uint32_t h264Ms = 0;
  uint32_t h265Ms = 0;
  uint32_t av1Ms = 0;
  uint32_t renderMs = 0;
  uint32_t flushMs = 0;
};

// Flush modes.
inline constexpr uint8_t kFlushNormal = 0;
inline constexpr uint8_t kFlushWindow = 1;
// The flush result when there is no renderer or it keeps no frame timing record.
inline constexpr int32_t kFlushNoRenderer = 2;

class GfxDisplay {
 public:
  virtual ~GfxDisplay() = default;
  virtual bool Initialize(std::shared_ptr<GfxRenderer> renderer) = 0;
  virtual bool Terminate() = 0;
  // lastPoint, when given, carries the command stream's last point: saved into the surface left, loaded from the
  // surface entered.
  virtual bool CmdChangeSurface(uint32_t id, uint64_t* lastPoint) = 0;
  virtual bool CmdCreateSurface(uint32_t id, uint32_t width, uint32_t height, uint64_t* lastPoint) = 0;
  virtual bool CmdDeleteSurface(uint32_t id, uint64_t* lastPoint) = 0;
  virtual void SetRenderWindowForSurface(uint32_t action, uint32_t id, uint64_t window) {
    (void)action;
    (void)id;
    (void)window;
  }
  virtual GfxSurface* FindSurfaceByWindow(uint64_t window) {
    (void)window;
    return nullptr;
  }
  virtual bool HasWindowSurface() { return false; }
  // Presents the frame; the result is the present status (0 when it succeeded).
  virtual int32_t Flush(uint8_t windowMode, const WindowRecord* window, FrameStatistics* stats) = 0;
  // Room for a decoded picture of size bytes, or null.
  virtual uint8_t* GetDecodeBuffer(uint32_t size) = 0;
  virtual GfxRenderer* GetRenderer() = 0;
  virtual GfxSurface* GetCurrentSurface() = 0;
  virtual GfxSurface* GetSurface(uint16_t id) = 0;

  // Video regions. The rectangle form decodes a frame of a rectangle context, made on demand, and draws its regions;
  // the keyed form decodes into an existing context and draws its whole rectangle. blit's flag bit 3 is set or
  // cleared after the kind of the picture's buffer.
  virtual bool DecodeAndRender(uint32_t codec, uint32_t colorFormat, const uint8_t* data, uint32_t length,
                               const base::Rect& rectangle, float scale, const DecodeRegion* regions,
                               uint8_t regionCount, const PictureDescription* frame, BlitImageParams& blit) {
    (void)codec, (void)colorFormat, (void)data, (void)length, (void)rectangle, (void)scale, (void)regions;
    (void)regionCount, (void)frame, (void)blit;
    return false;
  }
  virtual bool DecodeAndRender(uint32_t codec, const uint8_t* data, uint32_t length, const DecodeContextKey& key,
                               uint8_t decoderFlag, uint8_t* pictureReady, BlitImageParams& blit) {
    (void)codec, (void)data, (void)length, (void)key, (void)decoderFlag, (void)pictureReady, (void)blit;
    return false;
  }
  // A numbered context: always H.264, always in software.
  virtual bool CmdCreateContext(uint8_t id, const base::Rect& rectangle, uint32_t colorFormat) {
    (void)id, (void)rectangle, (void)colorFormat;
    return false;
  }
  virtual bool CmdDeleteContext(const base::Rect& rectangle) {
    (void)rectangle;
    return false;
  }
  virtual bool CmdDeleteContext(uint8_t id) {
    (void)id;
    return false;
  }
  virtual bool IsHwDecodeContext(const base::Rect& rectangle) {
    (void)rectangle;
    return false;
  }
};

}  // namespace ovn::gfx
