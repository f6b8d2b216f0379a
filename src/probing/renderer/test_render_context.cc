#include "probing/renderer/test_render_context.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "gfx/gfx_render.h"
#include "gfx/shared_gfx.h"
#include "gfx/surface.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

// The start record's fixed values, as the library reads them.
constexpr uint32_t kStartProfile = 4;
constexpr uint32_t kStartColorCode = 7;
constexpr uint16_t kStartVersion = 9;
constexpr uint32_t kStartTransport = 1;
constexpr std::chrono::milliseconds kFirstRetryWait{50};
constexpr uint8_t kSourceCopy = 0xCC;

}  // namespace

RendererMaker& TestRendererMaker() {
  static RendererMaker maker = [](const RendererParams& startRecord) { return GfxInitRenderer(&startRecord); };
  return maker;
}

RetryWait& RendererRetryWait() {
  static RetryWait wait = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
  return wait;
}

base::Rect LayoutBounds(const engine::MonitorLayout& layout) {
  base::Rect bounds{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
  const uint32_t count = std::min(layout.count, engine::kMaxMonitors);
  for (uint32_t i = 0; i < count; ++i) {
    const engine::MonitorRect& m = layout.monitors[i].a;
    bounds.left = std::min(bounds.left, m.x);
    bounds.top = std::min(bounds.top, m.y);
    bounds.right = std::max(bounds.right, m.x + m.width);
    bounds.bottom = std::max(bounds.bottom, m.y + m.height);
  }
  return bounds;
}

RendererParams StartRecordFor(const engine::MonitorLayout& layout, const TestOptions& options, HWND window) {
  const base::Rect bounds = LayoutBounds(layout);
  RendererParams record{};
  record.window = reinterpret_cast<uint64_t>(window);
  record.width = static_cast<uint32_t>(bounds.right - bounds.left);
  record.height = static_cast<uint32_t>(bounds.bottom - bounds.top);
  record.profile = kStartProfile;
  record.colorCode = kStartColorCode;
  record.version = kStartVersion;
  record.imageScalingAllowed = options.startFlag;
  record.transport = kStartTransport;
  record.context = reinterpret_cast<uint64_t>(options.contextHandle);
  return record;
}

void TestGfxRenderContext::SetUpForLayout(const engine::MonitorLayout& layout, const TestOptions& options,
                                          RendererParams& startRecord) {
  const base::Rect bounds = LayoutBounds(layout);
  WindowDescription description;
  description.monitorId = 0;
  description.monitorRect = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  description.show = !options.hiddenWindow && !options.visiblePopup;
  description.visiblePopup = options.visiblePopup;
  window_ = std::make_shared<TestGfxWindow>(std::vector<WindowDescription>{description});
  startRecord = StartRecordFor(layout, options, Window());
}

HWND TestGfxRenderContext::Window() const {
  return window_ ? window_->WindowForMonitor(0) : nullptr;
}

bool TestGfxRenderContext::StartRenderer(const RendererParams& startRecord, bool createPrimarySurface) {
  std::chrono::milliseconds wait = kFirstRetryWait;
  for (uint32_t attempt = 1; attempt <= kRendererStartAttempts; ++attempt) {
    renderer_ = make_shared_gfx(TestRendererMaker()(startRecord));
    if (renderer_) break;
    if (attempt == kRendererStartAttempts) return false;
    const std::string line = "[TestGfxRenderContext] GfxInitRenderer failed (attempt " + std::to_string(attempt) + "/" +
                             std::to_string(kRendererStartAttempts) + "), retrying in " + std::to_string(wait.count()) +
                             " ms...\n";
    std::fputs(line.c_str(), stderr);
    RendererRetryWait()(wait);
    wait *= 2;
  }
  if (createPrimarySurface) {
    const std::shared_ptr<GfxSurface> primary = CreateSurface(kPrimarySurfaceId, startRecord.width, startRecord.height);
    if (!primary) {
      renderer_.reset();
      return false;
    }
  }
  return renderer_ != nullptr;
}

void TestGfxRenderContext::ReleaseRenderer() {
  if (renderer_) {
    renderer_->Stop();
    for (const auto& [id, surface] : surfaces_) renderer_->DestroySurface(surface.get());
  }
  surfaces_.clear();
  renderer_.reset();
}

void TestGfxRenderContext::Reset() {
  ReleaseRenderer();
  for (const GdiTarget& target : gdiTargets_) ReleaseDC(target.window, target.dc);
  gdiTargets_.clear();
  gdiWindow_.reset();
  window_.reset();
}

bool TestGfxRenderContext::SetUpGdiTargets(const std::vector<WindowDescription>& descriptions) {
  gdiWindow_ = std::make_shared<TestGfxWindow>(descriptions);
  uint32_t index = 0;
  auto last = gdiTargets_.before_begin();
  for (const WindowEntry& entry : gdiWindow_->Windows()) {
    const HDC dc = GetDC(entry.window);
    if (!dc) return false;
    const RECT& own = entry.description.windowRect;
    const bool empty = own.right <= own.left || own.bottom <= own.top;
    last = gdiTargets_.insert_after(last, {dc, entry.window, empty ? entry.description.monitorRect : own, ++index});
  }
  return !gdiTargets_.empty();
}

std::shared_ptr<GfxRenderer> TestGfxRenderContext::MakeRendererForLayout(const engine::MonitorLayout& layout,
                                                                         const TestOptions& options) {
  const RendererParams record = StartRecordFor(layout, options, nullptr);
  return make_shared_gfx(TestRendererMaker()(record));
}

bool TestGfxRenderContext::StartRendererForLayout(const engine::MonitorLayout& layout, const TestOptions& options) {
  return StartRenderer(StartRecordFor(layout, options, Window()), options.createPrimarySurface);
}

std::shared_ptr<GfxSurface> TestGfxRenderContext::GetSurface(uint32_t id) const {
  const auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : it->second;
}

base::Rect TestGfxRenderContext::SurfaceRect(GfxSurface& surface) {
  return {0, 0, static_cast<int32_t>(surface.Width()), static_cast<int32_t>(surface.Height())};
}

base::Rect TestGfxRenderContext::SurfaceRect(uint32_t id) const {
  const std::shared_ptr<GfxSurface> surface = GetSurface(id);
  return surface ? SurfaceRect(*surface) : base::Rect{};
}

std::shared_ptr<GfxSurface> TestGfxRenderContext::CreateSurface(uint32_t id, uint32_t width, uint32_t height) {
  if (!renderer_) return nullptr;
  std::shared_ptr<GfxSurface> surface = make_shared_gfx(renderer_->CreateSurface(id, width, height));
  if (!surface) return nullptr;
  if (const auto old = surfaces_.find(id); old != surfaces_.end()) renderer_->DestroySurface(old->second.get());
  surfaces_[id] = surface;
  return surface;
}

bool TestGfxRenderContext::SolidFill(uint32_t id, const base::Rect& rect, GfxColor color) const {
  const std::shared_ptr<GfxSurface> surface = GetSurface(id);
  return surface && surface->SolidFill(&rect, &color, 0, nullptr);
}

bool TestGfxRenderContext::ScreenCopy(uint32_t id, base::Point destination, base::Point source, uint32_t width,
                                      uint32_t height) const {
  const std::shared_ptr<GfxSurface> surface = GetSurface(id);
  return surface && surface->ScrToScrBlt(destination, source, width, height, kSourceCopy, nullptr, nullptr);
}

bool TestGfxRenderContext::ImageBlit(uint32_t id, const base::Rect& sourceRect, base::Point destination, uint8_t kind,
                                     const BitmapDescription& description, const uint8_t* pixels,
                                     uint32_t stride) const {
  const std::shared_ptr<GfxSurface> surface = GetSurface(id);
  return surface && surface->BitBlt(&sourceRect, nullptr, destination, kind, nullptr, description, pixels, stride,
                                    kSourceCopy, nullptr, nullptr);
}

bool TestGfxRenderContext::ImageBlitFromBuffer(uint32_t id, base::Point destination, base::Point source, uint32_t width,
                                               uint32_t height, IDecodeBuffer* buffer) const {
  const std::shared_ptr<GfxSurface> surface = GetSurface(id);
  return surface && surface->BitBltImage(destination, source, width, height, buffer, nullptr);
}

}  // namespace ovn::gfx
