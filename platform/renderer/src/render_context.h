/*
 * Stores what its creator sets, unchecked, until a renderer reads it back. The creator fills the
 * record through the setters, may ask EngineFlagsAccepted about the flags, and hands the context
 * to a renderer, which also takes the claimed engine tables from it. There is no lock here, so
 * setting and reading from different threads must be ordered by the callers.
 */
#pragma once
// The library's render context: a configuration record that its creator owns and a renderer reads.

#include "gfx/render_context.h"

namespace gfxrender {

struct RenderConfiguration {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t profile = 0;
  uint32_t colorCode = 0;
  bool presentsToWindow = false;
  bool layeredPresent = false;
  bool softwareAdapter = false;
  uint32_t engineFlags = 0;
  bool withoutSession = false;
  uint64_t window = 0;
  ovn::gfx::MonitorDescription monitors;
  uint8_t startOption = 0;
};

class RenderContext final : public ovn::gfx::GfxRenderContext {
 public:
  // The engine tables that the creating thread loaded last, claimed for this context's renderers; null for none.
  explicit RenderContext(const void* engineTables) : engineTables_(engineTables) {}
  // SoftwareRenderer reaches this through a dynamic_cast, as the method is not part of the
  // GfxRenderContext interface.
  const void* EngineTables() const { return engineTables_; }

  void SetWidth(uint32_t width) override { configuration_.width = width; }
  void SetHeight(uint32_t height) override { configuration_.height = height; }
  void SetProfile(uint32_t profile) override { configuration_.profile = profile; }
  void SetColorCode(uint32_t colorCode) override { configuration_.colorCode = colorCode; }
  void SetPresentsToWindow(bool toWindow) override { configuration_.presentsToWindow = toWindow; }
  void SetLayeredPresent(bool layered) override { configuration_.layeredPresent = layered; }
  void SetSoftwareAdapter(bool software) override { configuration_.softwareAdapter = software; }
  // Any value is stored as it comes; EngineFlagsAccepted is where a missing required flag or one
  // outside the served set is turned down.
  void SetEngineFlags(uint32_t flags) override { configuration_.engineFlags = flags; }
  bool EngineFlagsAccepted() const override;
  void SetWithoutSession(bool withoutSession) override { configuration_.withoutSession = withoutSession; }
  // Points into this object, so it is valid only as long as the context lives.
  ovn::gfx::RenderSettings* Settings() override { return &settings_; }
  void SetWindow(uint64_t window) override { configuration_.window = window; }
  void SetMonitors(const ovn::gfx::MonitorDescription& monitors) override { configuration_.monitors = monitors; }
  void SetStartOption(uint8_t option) override { configuration_.startOption = option; }

  uint32_t EngineFlags() const override { return configuration_.engineFlags; }
  bool SoftwareAdapter() const override { return configuration_.softwareAdapter; }
  uint64_t Window() const override { return configuration_.window; }
  const ovn::gfx::MonitorDescription& Monitors() const override { return configuration_.monitors; }

 private:
  // Not owned. EngineModeObject::Make uses it as a key to find the claimed load, so a pointer
  // whose load has since been removed matches nothing.
  const void* engineTables_ = nullptr;
  RenderConfiguration configuration_;
  ovn::gfx::RenderSettings settings_;
};

}  // namespace gfxrender
