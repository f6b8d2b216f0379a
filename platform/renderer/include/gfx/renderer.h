#pragma once
// The renderer: it makes surfaces, presents them into windows and keeps the frame timing record. Shared by its
// owners, who give it back through Release.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/geometry.h"
#include "gfx/decoder.h"
#include "gfx/frame_timing.h"
#include "gfx/gfx_interface.h"
#include "gfx/render_context.h"
#include "gfx/surface.h"

namespace ovn::gfx {

// The record that asks the library for a renderer.
struct RendererParams {
  uint64_t window = 0;  // the window that presents show; 0 for none
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t textTracking = 0;
  uint8_t pad17[3] = {};
  uint32_t profile = 0;
  uint32_t colorCode = 0;
  uint16_t version = 0;
  uint8_t startOption = 0;
  uint8_t imageScalingAllowed = 0;
  uint8_t softwareFallback = 0;
  uint8_t pad33[3] = {};
  uint32_t transport = 0;
  uint64_t context = 0;  // 0, or the address of a pointer to the GfxRenderContext that the renderer answers as its own
};
static_assert(sizeof(RendererParams) == 48);
static_assert(offsetof(RendererParams, window) == 0);
static_assert(offsetof(RendererParams, textTracking) == 16);
static_assert(offsetof(RendererParams, profile) == 20);
static_assert(offsetof(RendererParams, colorCode) == 24);
static_assert(offsetof(RendererParams, version) == 28);
static_assert(offsetof(RendererParams, imageScalingAllowed) == 31);
static_assert(offsetof(RendererParams, softwareFallback) == 32);
static_assert(offsetof(RendererParams, transport) == 36);
static_assert(offsetof(RendererParams, context) == 40);

// Present modes.
enum PresentMode : uint32_t {
  kPresentNormal = 0,  // what changed since the last present
  kPresentWindow = 1,  // the window asked to be painted: all of it
};

// Present results besides 0.
enum PresentStatus : int32_t {
  kPresentOk = 0,
  kPresentNoSurface = 3,
};

// Where presents go and what the renderer can do.
class GfxRenderTarget {
 public:
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  // Whether the driver is to write its periodic timing line.
  virtual bool TimingLineWanted() const = 0;
  virtual void SetGfxInterface(GfxInterface* gfxInterface) = 0;
  // The graphics framework that the renderer draws with and its version, as telemetry reports it.
  virtual std::string GraphicsFrameworkVersion() const = 0;
  // Whether video may be decoded on the graphics card; the argument is reserved and 0.
  virtual bool HardwareDecodingAllowed(uint32_t reserved) const = 0;
  // The most hardware decoders that may run at once.
  virtual uint32_t MaxHardwareDecoders() const = 0;
  // While enabled, presents show the picture darker by percentage (0 to 100; more counts as 100); surfaces,
  // readbacks and captures keep their pixels. A target that cannot dim shows the picture as it is.
  virtual void Dim(bool enable, uint16_t percentage) {
    (void)enable;
    (void)percentage;
  }

 protected:
  ~GfxRenderTarget() = default;
};

class GfxRenderer {
 public:
  virtual void Release() = 0;
  // A surface of width x height pixels, black; null when the size is refused.
  virtual GfxSurface* CreateSurface(uint32_t id, uint32_t width, uint32_t height) = 0;
  // Shows the surface in its window (the renderer's window unless one is bound to the surface).
  virtual int32_t Present(uint32_t mode, uint64_t windowValue, GfxSurface* surface) = 0;
  // Presents stop: from now on they show nothing. Called before the renderer's surfaces are destroyed.
  virtual void Stop() {}
  // The renderer forgets the surface; its owners still release it.
  virtual void DestroySurface(GfxSurface* surface) = 0;
  // The kind of renderer: 5, software rendering on a window.
  virtual uint32_t Kind() const = 0;
  virtual GfxRenderTarget* RenderTarget() = 0;
  // The render context that the renderer was made with; null for a session's renderer.
  virtual GfxContext* Context() { return nullptr; }
  virtual FrameTimingRecord* FrameTiming() = 0;
  // Copies a rectangle of surface 0 as it is shown (with its text layer) into pixels: three bytes a pixel, blue,
  // green, red, rows of width x 3 bytes. False for a rectangle that is empty or not wholly inside the surface, or a
  // buffer of another size.
  virtual bool Capture(const base::Rect& rect, std::span<uint8_t> pixels) = 0;
  // A decoder for a video region of targetSurface, initialised, writing into decodeBuffer; hardware only when
  // allowHardware. Null when the codec, the format or the size is refused, or the renderer has made as many decoders
  // as it will run at once.
  virtual GfxDecoder* CreateDecoder(uint32_t codec, uint32_t colorFormat, const base::Rect& rectangle, float scale,
                                    IDecodeBuffer* decodeBuffer, bool allowHardware, GfxSurface* targetSurface) = 0;
  // Tells the renderer that a decoder of the codec was taken into use (+1) or given up (-1).
  virtual void DecoderUsage(uint32_t codec, bool software, int32_t change) = 0;

 protected:
  virtual ~GfxRenderer() = default;
};

inline constexpr uint32_t kRendererKindSoftwareWindow = 5;

}  // namespace ovn::gfx
