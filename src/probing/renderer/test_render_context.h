#pragma once
// What one engine test of the renderer self-check draws on: the hidden test window, the renderer made by
// GfxInitRenderer (with up to five attempts) and the renderer's surfaces by id. Used on the self-check's thread only,
// under its interprocess lock.

#include <chrono>
#include <cstdint>
#include <forward_list>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"
#include "engine/records.h"
#include "gfx/bitmap_description.h"
#include "gfx/color.h"
#include "gfx/decode_buffer.h"
#include "gfx/render_context.h"
#include "gfx/renderer.h"
#include "probing/renderer/test_window.h"

namespace ovn::gfx {

// How the self-check wants its renderer started; fixed when the self-check is built.
struct TestOptions {
  uint8_t startFlag = 1;
  uint8_t visiblePopup = 0;
  uint8_t createPrimarySurface = 1;
  uint8_t hiddenWindow = 1;
  GfxRenderContext** contextHandle = nullptr;  // set once the render context exists
};

inline constexpr uint32_t kPrimarySurfaceId = 0;
inline constexpr uint32_t kRendererStartAttempts = 5;

// Makes the renderer for a start record; replaceable for tests.
using RendererMaker = std::function<GfxRenderer*(const RendererParams& startRecord)>;
RendererMaker& TestRendererMaker();
// Waits between renderer start attempts; replaceable for tests.
using RetryWait = std::function<void(std::chrono::milliseconds)>;
RetryWait& RendererRetryWait();

// A device context of a GDI test window, with the rectangle it covers and its place (from 1) in the window list.
struct GdiTarget {
  HDC dc = nullptr;
  HWND window = nullptr;
  RECT rect{};
  uint32_t index = 0;
};

class TestGfxRenderContext {
 public:
  TestGfxRenderContext() = default;
  ~TestGfxRenderContext() { Reset(); }
  TestGfxRenderContext(const TestGfxRenderContext&) = delete;
  TestGfxRenderContext& operator=(const TestGfxRenderContext&) = delete;

  // Makes the test window over the layout's bounding rectangle and fills the renderer start record.
  void SetUpForLayout(const engine::MonitorLayout& layout, const TestOptions& options, RendererParams& startRecord);
  // True when a renderer (and, if asked, surface 0) exists afterwards.
  bool StartRenderer(const RendererParams& startRecord, bool createPrimarySurface);
  // The renderer stops and forgets every surface, then goes.
  void ReleaseRenderer();
  // The renderer, the GDI targets and both windows go.
  void Reset();

  // The GDI path: a second window set and a device context for each of its windows.
  bool SetUpGdiTargets(const std::vector<WindowDescription>& descriptions);
  const std::forward_list<GdiTarget>& GdiTargets() const { return gdiTargets_; }
  // The renderer start without a set-up: the bare library result, or the start with its surface.
  static std::shared_ptr<GfxRenderer> MakeRendererForLayout(const engine::MonitorLayout& layout,
                                                            const TestOptions& options);
  bool StartRendererForLayout(const engine::MonitorLayout& layout, const TestOptions& options);

  GfxRenderer* Renderer() const { return renderer_.get(); }
  HWND Window() const;

  std::shared_ptr<GfxSurface> GetSurface(uint32_t id) const;
  base::Rect SurfaceRect(uint32_t id) const;
  static base::Rect SurfaceRect(GfxSurface& surface);
  std::shared_ptr<GfxSurface> CreateSurface(uint32_t id, uint32_t width, uint32_t height);
  bool SolidFill(uint32_t id, const base::Rect& rect, GfxColor color) const;
  bool ScreenCopy(uint32_t id, base::Point destination, base::Point source, uint32_t width, uint32_t height) const;
  bool ImageBlit(uint32_t id, const base::Rect& sourceRect, base::Point destination, uint8_t kind,
                 const BitmapDescription& description, const uint8_t* pixels, uint32_t stride) const;
  bool ImageBlitFromBuffer(uint32_t id, base::Point destination, base::Point source, uint32_t width, uint32_t height,
                           IDecodeBuffer* buffer) const;

 private:
  std::shared_ptr<TestGfxWindow> window_;
  std::shared_ptr<TestGfxWindow> gdiWindow_;
  std::forward_list<GdiTarget> gdiTargets_;
  std::shared_ptr<GfxRenderer> renderer_;
  std::unordered_map<uint32_t, std::shared_ptr<GfxSurface>> surfaces_;
};

// The layout's bounding rectangle over all its monitors.
base::Rect LayoutBounds(const engine::MonitorLayout& layout);
// The start record for a layout and the options, with the window to render into.
RendererParams StartRecordFor(const engine::MonitorLayout& layout, const TestOptions& options, HWND window);

}  // namespace ovn::gfx
