/*
 * Implements the renderer that draws in system memory: it hands out surfaces and decoders and
 * brings finished frames to a window. CreateSurface records each surface in surfaces_, and Present
 * and Capture work only on surfaces found there. Present chooses a window, turns its handle into a
 * show function and lets the surface call it, with a dimmed copy of the frame when dimming is on.
 * Surfaces, decoder count and dimming buffer each have a lock of their own, while the dimming
 * percentage is atomic.
 */
#include "software_renderer.h"

#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver_h264_decoder.h"
#include "dxgi_machine.h"
#include "gfx/shared_gfx.h"
#include "gfx/window.h"
#include "render_context.h"
#include "software_surface.h"
#include "surface_budget.h"
#include "video_decoder.h"
#include "win32/debug.h"
#include "win32/window.h"

namespace gfxrender {
namespace {

// How a window handle shows a frame: a window that the machine draws takes the changed rectangles into its pixel
// buffer, a window object of the host (which the machine may know the place of, but not the pixels) is handed the
// frame. A handle of 0, or one that is neither, shows nothing; the second is traced, once for each handle in a row.
std::function<void(const ovn::gfx::WindowFrame&)> WindowShow(uint64_t handle) {
  // An empty function means there is nowhere to show the frame, which Present tests for.
  if (handle == 0) return {};
  const HWND hwnd = reinterpret_cast<HWND>(handle);
  if (IsWindow(hwnd) && !win32::IsHostWindow(hwnd)) {
    return [hwnd](const ovn::gfx::WindowFrame& frame) {
      for (const base::Rect& r : frame.changed) {
        const RECT rect{r.left, r.top, r.right, r.bottom};
        win32::PresentWindowPixels(hwnd, rect, frame.pixels + size_t(r.top) * frame.stride + size_t(r.left) * 4,
                                   frame.stride);
      }
    };
  }
  ovn::gfx::GfxWindow* window = ovn::gfx::GfxWindow::FromHandle(handle);
  if (!window) {
    static std::atomic<uint64_t> lastRefused{0};
    // Only the last refused handle is remembered: refusals of 5, 5, 7, 5 are traced for the first,
    // third and fourth.
    if (lastRefused.exchange(handle) != handle) {
      char line[96];
      std::snprintf(line, sizeof line, "GfxRender: window handle 0x%llx is no window; nothing is shown\n",
                    static_cast<unsigned long long>(handle));
      OutputDebugStringA(line);
    }
    return {};
  }
  return [window](const ovn::gfx::WindowFrame& frame) { window->Present(frame); };
}

// The changed rectangles of a frame, each channel darker by percent, in a frame of their own.
ovn::gfx::WindowFrame DimFrame(const ovn::gfx::WindowFrame& frame, uint32_t percent, std::vector<uint32_t>& pixels) {
  // The returned frame points into pixels, so the buffer must stay untouched until the frame has
  // been shown. Only the changed rectangles are written; the rest holds zeros or remains of
  // earlier frames and must not be read as picture.
  pixels.resize(size_t{frame.width} * frame.height);
  // Needs percent to be at most kFullDim, or the unsigned subtraction wraps; Dim clamps it. At
  // kFullDim keep is 0 and every written byte turns black.
  const uint32_t keep = SoftwareRenderer::kFullDim - percent;
  for (const base::Rect& r : frame.changed) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* source = frame.pixels + size_t(y) * frame.stride + size_t(r.left) * 4;
      uint8_t* target = reinterpret_cast<uint8_t*>(pixels.data() + size_t(y) * frame.width + r.left);
      for (size_t i = 0; i < size_t(r.right - r.left) * 4; ++i)
        target[i] = static_cast<uint8_t>(source[i] * keep / SoftwareRenderer::kFullDim);
    }
  }
  return {reinterpret_cast<const uint8_t*>(pixels.data()), frame.width * 4, frame.width, frame.height, frame.changed};
}

bool MachineHasGraphicsAdapter() {
  const std::vector<dxgi::AdapterDescription> adapters = dxgi::MachineAdapters();
  return std::any_of(adapters.begin(), adapters.end(),
                     [](const dxgi::AdapterDescription& a) { return a.kind == dxgi::AdapterKind::kGraphics; });
}

}  // namespace

// With softwareFallback set the machine's adapters are not even listed. When neither a fallback
// nor a graphics adapter is there, the renderer still exists, but CreateSurface returns null.
SoftwareRenderer::SoftwareRenderer(const ovn::gfx::RendererParams& params)
    : params_(params), hasDevice_(params.softwareFallback != 0 || MachineHasGraphicsAdapter()) {
  // params.context is the address of a variable that holds the context pointer, not the context
  // itself, hence the extra dereference.
  if (params.context) context_ = *reinterpret_cast<ovn::gfx::GfxRenderContext* const*>(params.context);
  // A context of another library has no tables of ours; its renderer then binds none.
  const auto* ours = dynamic_cast<const RenderContext*>(context_);
  const void* claimed = ours ? ours->EngineTables() : nullptr;
  // Without a context, Make gets null and binds the newest unclaimed load. With a context that
  // carries no claimed tables, modeObject_ stays empty, so the renderer does not pick up another
  // loader's tables.
  if (!context_ || claimed) modeObject_ = EngineModeObject::Make(claimed, params.width, params.height);
}

ovn::gfx::GfxSurface* SoftwareRenderer::CreateSurface(uint32_t id, uint32_t width, uint32_t height) {
  if (!hasDevice_) return nullptr;
  SoftwareSurface* surface = SoftwareSurface::Create(palette_, id, width, height);
  if (!surface) return nullptr;
  try {
    const std::lock_guard hold(surfacesLock_);
    surfaces_.insert(surface);
  } catch (...) {
    // A surface that could not be recorded would be refused by Present, so it is given back. The
    // lock was already released when the exception left the try block.
    surface->Release();
    return nullptr;
  }
  return surface;
}

// Only takes the surface off the list and does not free it; a pointer that is not listed is
// ignored.
void SoftwareRenderer::DestroySurface(ovn::gfx::GfxSurface* surface) {
  const std::lock_guard hold(surfacesLock_);
  surfaces_.erase(surface);
}

int32_t SoftwareRenderer::Present(uint32_t mode, uint64_t, ovn::gfx::GfxSurface* surface) {
  SoftwareSurface* ours = nullptr;
  {
    const std::lock_guard hold(surfacesLock_);
    // The pointer is looked up by value before it is cast or used, so an unknown one is reported
    // as kPresentNoSurface. The lock covers just this lookup: the caller must keep the surface
    // alive until Present returns.
    if (surfaces_.contains(surface)) ours = static_cast<SoftwareSurface*>(surface);
  }
  if (!ours) return ovn::gfx::kPresentNoSurface;
  if (stopped_) return ovn::gfx::kPresentOk;
  // A surface's own window wins; a handle of 0 falls back to the window the renderer was created
  // with.
  const uint64_t window = ours->Window() ? ours->Window() : params_.window;
  std::function<void(const ovn::gfx::WindowFrame&)> show = WindowShow(window);
  const uint32_t dim = dimPercent_.load(std::memory_order_relaxed);
  if (!show || dim == 0) {
    ours->PresentTo(show, mode == ovn::gfx::kPresentWindow);
    return ovn::gfx::kPresentOk;
  }
  // Held until the frame has been shown, because the dimmed frame lives in the shared dimmed_
  // buffer and a second present would overwrite it. Undimmed presents returned above and do not
  // wait here.
  const std::lock_guard hold(dimmedLock_);
  ours->PresentTo([&](const ovn::gfx::WindowFrame& frame) { show(DimFrame(frame, dim, dimmed_)); },
                  mode == ovn::gfx::kPresentWindow);
  return ovn::gfx::kPresentOk;
}

void SoftwareRenderer::Dim(bool enable, uint16_t percentage) {
  // Disabled is stored as 0, which Present takes as its undimmed path. Relaxed order is enough
  // since no other data is published with the value; a present that has already read it keeps the
  // old one.
  dimPercent_.store(enable ? std::min<uint32_t>(percentage, kFullDim) : 0, std::memory_order_relaxed);
}

std::string SoftwareRenderer::GraphicsFrameworkVersion() const {
  return std::string("pixman ") + pixman_version_string();
}

bool SoftwareRenderer::TimingLineWanted() const {
  return win32::DebugListenerPresent();
}

ovn::gfx::GfxDecoder* SoftwareRenderer::CreateDecoder(uint32_t codec, uint32_t colorFormat, const base::Rect& rectangle,
                                                      float, ovn::gfx::IDecodeBuffer* decodeBuffer, bool,
                                                      ovn::gfx::GfxSurface*) {
  if (rectangle.IsEmpty() || rectangle.Width() > kMaxSurfaceSide || rectangle.Height() > kMaxSurfaceSide)
    return nullptr;
  {
    const std::lock_guard hold(decodersLock_);
    // This compares the count but does not raise it; DecoderUsage is what moves it.
    if (decodersInUse_ >= kMaxDecoders) return nullptr;
  }
  ovn::gfx::GfxDecoder* decoder = nullptr;
  if (codec == ovn::gfx::kVideoCodecH264) {
    // H.264 comes from the driver, so it cannot be offered until the driver's interface is known.
    if (!gfxInterface_) return nullptr;
    decoder = DriverH264Decoder::Create(*gfxInterface_);
  } else {
    decoder = VideoDecoder::Create(codec);
  }
  // Owned until it is handed over: an initialisation that fails, or throws, gives it back.
  std::unique_ptr<ovn::gfx::GfxDecoder, ovn::gfx::GfxRelease> owned(decoder);
  if (!owned || !owned->Initialize(colorFormat, rectangle, nullptr, decodeBuffer)) return nullptr;
  return owned.release();
}

void SoftwareRenderer::DecoderUsage(uint32_t, bool, int32_t change) {
  const std::lock_guard hold(decodersLock_);
  // Stops at zero: with 1 in use, a change of -3 leaves 0, so surplus releases do not raise the
  // number of decoders allowed later.
  decodersInUse_ = std::max(0, decodersInUse_ + change);
}

void SoftwareRenderer::SetGraphParam(const void* params) {
  std::memcpy(graphParams_, params, kGraphParamBytes);
}

bool SoftwareRenderer::Capture(const base::Rect& rect, std::span<uint8_t> pixels) {
  // Held through the whole capture, so DestroySurface cannot take the surface off the list
  // meanwhile. Without a surface of id 0 the result is false and pixels is left as it was.
  const std::lock_guard hold(surfacesLock_);
  for (ovn::gfx::GfxSurface* surface : surfaces_) {
    if (surface->Id() == 0) return static_cast<SoftwareSurface*>(surface)->CaptureShown(rect, pixels);
  }
  return false;
}

}  // namespace gfxrender
