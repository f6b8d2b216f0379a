#pragma once
// The render context: the configuration of a renderer that is made outside a remote session, such as the renderer
// self-check's. The caller makes it with CreateGfxContext, configures it, hands its address to GfxInitRenderer (the
// start record's context field points at a pointer to it) and destroys it with delete after the renderer is gone.
// The renderer answers it as its context; a caller tells the kind of a context by its run-time type.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geometry.h"

namespace ovn::gfx {

class GfxContext {
 public:
  virtual ~GfxContext() = default;
};

// The monitors that a context renders for: each monitor's rectangle and its work area.
struct MonitorRectangles {
  base::Rect monitor;
  base::Rect workArea;
};
struct MonitorDescription {
  uint16_t layoutFlags = 0;
  uint32_t scaling = 0;  // non-zero: the monitors are given in scaled coordinates
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<MonitorRectangles> monitors;
};

#pragma pack(push, 1)
struct RenderSettings {
  uint8_t reserved[23] = {};
  uint16_t presentInterval = 1;  // vertical blanks a present waits for; 0 presents at once
  uint8_t reserved25[7] = {};
};
#pragma pack(pop)
static_assert(sizeof(RenderSettings) == 32 && offsetof(RenderSettings, presentInterval) == 23);

// Engine flags: a renderer draws with the adapter's 3D engine, and may use its copy and compute engines beside it.
inline constexpr uint32_t kEngineFlagEnabled = 0x01;
inline constexpr uint32_t kEngineFlagCopy = 0x04;
inline constexpr uint32_t kEngineFlagCompute = 0x08;
inline constexpr uint32_t kEngineFlagDirect3D = 0x10;
inline constexpr uint32_t kEngineFlagHardware = 0x80;

class GfxRenderContext : public GfxContext {
 public:
  virtual void SetWidth(uint32_t width) = 0;
  virtual void SetHeight(uint32_t height) = 0;
  virtual void SetProfile(uint32_t profile) = 0;
  virtual void SetColorCode(uint32_t colorCode) = 0;
  // Renderer kinds 5 and 7 present into a window; kind 7 composes layered windows.
  virtual void SetPresentsToWindow(bool toWindow) = 0;
  virtual void SetLayeredPresent(bool layered) = 0;
  virtual void SetSoftwareAdapter(bool software) = 0;
  virtual void SetEngineFlags(uint32_t flags) = 0;
  // Whether the engines that the flags ask for are ones this library can draw with.
  virtual bool EngineFlagsAccepted() const = 0;
  // A renderer of this context serves no remote session: it asks the engine nothing beyond its tables.
  virtual void SetWithoutSession(bool withoutSession) = 0;
  virtual RenderSettings* Settings() = 0;
  virtual void SetWindow(uint64_t window) = 0;
  virtual void SetMonitors(const MonitorDescription& monitors) = 0;
  // The start record's option byte, kept as given.
  virtual void SetStartOption(uint8_t option) = 0;

  // What was configured, for the renderer made with the context.
  virtual uint32_t EngineFlags() const = 0;
  virtual bool SoftwareAdapter() const = 0;
  virtual uint64_t Window() const = 0;
  virtual const MonitorDescription& Monitors() const = 0;
};

}  // namespace ovn::gfx
