/*
 * Keeps a session's surfaces and brings finished frames to the screen and to the shared-surface
 * server. The surface commands change the surface map and the current surface under the recursive
 * lock, then tell the server with the lock released, because the server holds its own lock when it
 * calls CopyBitmap. Flush presents first, then lets the server copy the changed readback bitmaps,
 * and only then clears their change marks. Initialize has to come before surfaces can be made or
 * frames presented. Terminate drops the renderer and all that hangs on it but keeps the window
 * bindings and the server, so Initialize can follow again.
 */
#include "display/display.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "display/dummy_surface.h"
#include "display/profile.h"
#include "trace/trace.h"
#include "win32/debug.h"

namespace ovn::gfx {
namespace {

// Surface 0 is made by Initialize alone: the create command refuses this id, the delete command
// leaves the surface in place, and no window can be added to it. Drawing returns to it when the
// current surface is deleted.
constexpr uint32_t kPrimarySurface = 0;
// The timing line is written every this many counted frames, when the render target wants it.
constexpr uint32_t kTimingLineInterval = 30;
// snprintf cuts a longer line at this size and still terminates it.
constexpr size_t kTimingLineBytes = 1024;
// Reported as the limit while no whole-frame time is known. The percentage is then taken of this
// number, so 60 frames give 0.06 pct.
constexpr uint32_t kUnlimitedFps = 100000;

// Counted frames since the timing line was last written, for all displays of the process.
uint32_t framesSinceTimingLine = 0;

}  // namespace

// ClearAll runs here with no renderer yet, so a new display starts in the same state that
// Terminate leaves behind.
Display::Display(DisplaySessionLink session, uint32_t sharingMask, std::unique_ptr<GfxInterface> gfxInterface)
    : session_(std::move(session)), gfxInterface_(std::move(gfxInterface)), sharingMask_(sharingMask) {
  ClearAll();
}

// Terminate still calls the server, so a server set through SetGBuffer must outlive the display or
// be replaced by null first.
Display::~Display() {
  Terminate();
}

// A missing renderer or render target ends the call at once. A missing decode buffer or primary
// surface only turns the result to false while the rest is still set up. Nothing is rolled back on
// failure; Terminate does that.
bool Display::Initialize(std::shared_ptr<GfxRenderer> renderer) {
  std::unique_lock hold(lock_);
  if (!renderer) {
    DVQ_TRACE(DVQ_ERROR, "Display::Initialize: no renderer");
    return false;
  }
  bool result = true;
  renderer_ = std::move(renderer);
  // With the nothrow form a failed allocation gives an empty pointer, which the check below turns
  // into a failed result instead of an exception.
  decodeBuffer_ =
      std::shared_ptr<SysDecodeBuffer>(new (std::nothrow) SysDecodeBuffer, [](SysDecodeBuffer* b) { delete b; });
  if (!decodeBuffer_) {
    DVQ_TRACE(DVQ_ERROR, "Display::Initialize: no decode buffer");
    result = false;
  }
  renderTarget_ = renderer_->RenderTarget();
  if (!renderTarget_) {
    DVQ_TRACE(DVQ_ERROR, "Display::Initialize: the renderer has no render target");
    return false;
  }
  // The target only borrows the interface. ClearAll leaves gfxInterface_ alone, so a later
  // Initialize can hand the same object to a new target.
  if (gfxInterface_) renderTarget_->SetGfxInterface(gfxInterface_.get());

  currentSurface_ =
      make_shared_gfx(renderer_->CreateSurface(kPrimarySurface, renderTarget_->Width(), renderTarget_->Height()));
  if (currentSurface_) {
    surfaces_[kPrimarySurface] = currentSurface_;
  } else {
    DVQ_TRACE(DVQ_ERROR, "Display::Initialize: no primary surface of %ux%u", renderTarget_->Width(),
              renderTarget_->Height());
    result = false;
  }
  // Read while the lock is still held: once it is released, a Terminate on another thread may set
  // renderTarget_ to null.
  const uint32_t width = renderTarget_->Width();
  const uint32_t height = renderTarget_->Height();
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::Initialize: %s", result ? "done" : "failed");
  // The server is told without the lock: it takes its own lock first and then this one, in CopyBitmap.
  hold.unlock();
  // The pointer is loaded once, so the test and the call use the same server. A refusal is traced
  // but does not change the result, as the display can draw without sharing.
  if (gbuffer::IGBufferOha* server = server_.load();
      server && !server->CreateSurface(kPrimarySurface, width, height, 0))
    DVQ_TRACE(DVQ_ERROR, "Display::Initialize: the shared-surface server refused the primary surface");
  return result;
}

// Can be called again, and the destructor does so: with no renderer and no surfaces left, the
// first part is skipped and ClearAll finds nothing to drop. The result is always true.
bool Display::Terminate() {
  std::unique_lock hold(lock_);
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::Terminate: entry");
  if (renderer_ && !surfaces_.empty()) {
    if (const auto it = surfaces_.find(kPrimarySurface); it != surfaces_.end() && it->second) {
      // The readback bitmap goes back first, because that is a call on the surface which the next
      // line has the renderer destroy.
      ReleaseReadbackBitmap(*it->second, kPrimarySurface);
      renderer_->DestroySurface(it->second.get());
    }
  }
  ClearAll();
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::Terminate: exit");
  hold.unlock();
  // The server stays known across a terminate, so that a display made again (the software retry) still shares.
  if (gbuffer::IGBufferOha* server = server_.load(); server && !server->DestroySurface(kPrimarySurface))
    DVQ_TRACE(DVQ_ERROR, "Display::Terminate: the shared-surface server kept the primary surface");
  return true;
}

// The order matters. The decode contexts go first, since clearing them takes the renderer and
// their decoders write into the decode buffer; the renderer goes after the surfaces it made.
// renderWindows_ is kept on purpose of the create path: a surface made later under the same id
// gets its window from there. Except in the constructor, the caller holds the lock.
void Display::ClearAll() {
  decodeContexts_.Clear(renderer_.get());
  decodeBuffer_.reset();
  readbackBitmaps_.clear();
  currentSurface_.reset();
  surfaces_.clear();
  renderer_.reset();
  renderTarget_ = nullptr;
}

// Ownership of the bitmap passes to the surface through release(); the surface gets null if there
// was none. The emptied map entry has to go too, because CopyBitmap fails on an entry without a
// bitmap instead of making a new one.
void Display::ReleaseReadbackBitmap(GfxSurface& surface, uint32_t id) {
  const auto it = readbackBitmaps_.find(id);
  surface.ReleaseReadbackBitmap(it == readbackBitmaps_.end() ? nullptr : it->second.release());
  if (it != readbackBitmaps_.end()) readbackBitmaps_.erase(it);
}

// Returns what the display's own part gave; a refusal by the server is only traced.
bool Display::CmdCreateSurface(uint32_t id, uint32_t width, uint32_t height, uint64_t* lastPoint) {
  bool replaced = false;
  const bool result = CmdCreateOSSSurface(id, width, height, lastPoint, replaced);
  // The server is told without the lock, as it takes its own lock and then this one (CopyBitmap): first that the
  // surface of the old size is gone, then of the new one, even when only a placeholder stands for it.
  gbuffer::IGBufferOha* server = server_.load();
  if (!server) return result;
  if (replaced) TellServerOfDeletedSurface(*server, id, "Display::CmdCreateSurface");
  if (!server->CreateSurface(id, width, height, 0))
    DVQ_TRACE(DVQ_ERROR, "Display::CmdCreateSurface: the shared-surface server refused surface %u", id);
  return result;
}

// A surface of the same size is kept and reused. One of another size is deleted first: if surface
// 5 is 800x600 and 1024x768 is asked, the old one goes, replaced becomes true and a new one is
// made. On success, and also with a placeholder, the surface becomes the current one.
bool Display::CmdCreateOSSSurface(uint32_t id, uint32_t width, uint32_t height, uint64_t* lastPoint, bool& replaced) {
  const std::lock_guard hold(lock_);
  replaced = false;
  DVQ_TRACE(DVQ_INFO, "Display::CmdCreateOSSSurface: surface %u", id);
  // The primary surface is in the map and counts towards the limit: with maxSurfaces of 4 there is
  // room for three more.
  if (!renderer_ || surfaces_.size() >= session_.maxSurfaces || id == kPrimarySurface) return false;

  if (const auto it = surfaces_.find(id); it != surfaces_.end()) {
    GfxSurface* present = it->second.get();
    if (present && present->Width() == width && present->Height() == height) {
      DVQ_TRACE(DVQ_INFO, "Display::CmdCreateOSSSurface: surface %u reused", id);
      present->SetLastPoint(0);
      CmdChangeSurface(id, lastPoint);
      // Needed when the reused surface is already the current one. CmdChangeSurface then stores
      // the caller's old point in it and reads the same value back, so a point of 77 would come
      // out as 77 again instead of 0.
      if (lastPoint) *lastPoint = 0;
      return true;
    }
    DVQ_TRACE(DVQ_ERROR, "Display::CmdCreateOSSSurface: surface %u asked as %ux%u, present as %ux%u", id, width, height,
              present ? present->Width() : 0, present ? present->Height() : 0);
    // Only the display's part: the caller tells the server once this lock is released.
    CmdDeleteOSSSurface(id, nullptr);
    replaced = true;
  }

  DVQ_TRACE(DVQ_INFO, "Display::CmdCreateOSSSurface: surface %u of %ux%u", id, width, height);
  bool result = true;
  SurfacePtr surface = make_shared_gfx(renderer_->CreateSurface(id, width, height));
  if (!surface) {
    DVQ_TRACE(DVQ_INFO, "Display::CmdCreateOSSSurface: the renderer refused surface %u; a placeholder stands in", id);
    // The placeholder keeps the id and size in the map, so later commands for this id still find a
    // surface to work on. The caller learns of the failure from the result alone.
    surface = make_shared_gfx<GfxSurface>(new (std::nothrow) DummyGfxSurface(id, width, height, 0));
    result = false;
    if (!surface) {
      DVQ_TRACE(DVQ_ERROR, "Display::CmdCreateOSSSurface: no placeholder for surface %u", id);
      return false;
    }
  }
  surfaces_[id] = surface;
  // The window may have been bound before its surface existed. SetRenderWindowForSurface
  // remembered it, and it is attached here.
  if (const auto window = renderWindows_.find(id); window != renderWindows_.end()) {
    surface->SetWindow(kWindowAdd, window->second);
    NotifyFirstWindowBound();
  }
  CmdChangeSurface(id, lastPoint);
  DVQ_TRACE(DVQ_INFO, "Display::CmdCreateOSSSurface: surface %u %s", id, result ? "made" : "not made");
  return result;
}

// lastPoint works both ways: the value passed in is saved with the surface being left, and the
// value saved with the new surface comes out. Leaving a surface at point 12 for one that was left
// at 40 stores 12 and returns 40. With null, no point is saved or returned. An unknown id changes
// nothing.
bool Display::CmdChangeSurface(uint32_t id, uint64_t* lastPoint) {
  const std::lock_guard hold(lock_);
  DVQ_TRACE(DVQ_INFO, "Display::CmdChangeSurface: surface %u", id);
  const auto it = surfaces_.find(id);
  if (it == surfaces_.end()) {
    DVQ_TRACE(DVQ_INFO, "Display::CmdChangeSurface: no surface %u", id);
    return false;
  }
  if (currentSurface_) {
    currentSurface_->Leave();
    if (lastPoint) currentSurface_->SetLastPoint(*lastPoint);
  }
  currentSurface_ = it->second;
  if (lastPoint && currentSurface_) *lastPoint = currentSurface_->LastPoint();
  DVQ_TRACE(DVQ_INFO, "Display::CmdChangeSurface: drawing on surface %u", id);
  return true;
}

// The server is told even if the display had no such surface; the primary surface is never
// reported as deleted here.
bool Display::CmdDeleteSurface(uint32_t id, uint64_t* lastPoint) {
  const bool result = CmdDeleteOSSSurface(id, lastPoint);
  if (gbuffer::IGBufferOha* server = server_.load(); id != kPrimarySurface && server)
    TellServerOfDeletedSurface(*server, id, "Display::CmdDeleteSurface");
  return result;
}

void Display::TellServerOfDeletedSurface(gbuffer::IGBufferOha& server, uint32_t id, const char* caller) {
  if (!server.DestroySurface(id)) DVQ_TRACE(DVQ_ERROR, "%s: the shared-surface server kept surface %u", caller, id);
}

// An unknown id counts as success, since there is nothing left to delete. For the primary surface
// the call only switches drawing to it.
bool Display::CmdDeleteOSSSurface(uint32_t id, uint64_t* lastPoint) {
  const std::lock_guard hold(lock_);
  DVQ_TRACE(DVQ_INFO, "Display::CmdDeleteOSSSurface: surface %u", id);
  const auto it = surfaces_.find(id);
  if (it == surfaces_.end()) {
    DVQ_TRACE(DVQ_INFO, "Display::CmdDeleteOSSSurface: no surface %u", id);
    return true;
  }
  // Has to come before the removal: switching calls Leave on the current surface, and
  // currentSurface_ would otherwise go on holding, and drawing on, a surface the renderer has
  // destroyed.
  if (currentSurface_ && currentSurface_->Id() == id) {
    DVQ_TRACE(DVQ_INFO, "Display::CmdDeleteOSSSurface: drawing returns to the primary surface");
    CmdChangeSurface(kPrimarySurface, lastPoint);
  }
  // A copy of the shared pointer, so the object stays valid for the calls below and past the erase
  // from the map.
  SurfacePtr surface = it->second;
  if (!surface) {
    DVQ_TRACE(DVQ_ERROR, "Display::CmdDeleteOSSSurface: surface %u has no object", id);
    return false;
  }
  if (id != kPrimarySurface) {
    ReleaseReadbackBitmap(*surface, id);
    if (renderer_) renderer_->DestroySurface(surface.get());
    decodeContexts_.EraseSurface(id, renderer_.get());
    surfaces_.erase(id);
  }
  DVQ_TRACE(DVQ_INFO, "Display::CmdDeleteOSSSurface: surface %u deleted", id);
  return true;
}

// The flag belongs to the display and is not reset by Terminate, so the callback runs at most once
// in the display's life. Both callers hold the lock, so the callback must not wait for another
// thread that needs this display.
void Display::NotifyFirstWindowBound() {
  std::call_once(windowNotifyOnce_, [this] {
    if (session_.firstWindowBound) session_.firstWindowBound();
  });
}

// Removing with id 0 means the surface is not named and is looked up by its window; otherwise the
// id decides. A surface that does not exist yet is no error: an added window is remembered below
// for its creation.
void Display::SetRenderWindowForSurface(uint32_t action, uint32_t id, uint64_t window) {
  const std::lock_guard hold(lock_);
  DVQ_TRACE(DVQ_INFO, "Display::SetRenderWindowForSurface: surface %u, window 0x%llx", id, (unsigned long long)window);
  GfxSurface* surface = nullptr;
  if (action == kWindowRemove && id == kPrimarySurface) {
    // The surface that has this window.
    for (const auto& [surfaceId, s] : surfaces_) {
      if (surfaceId != kPrimarySurface && s && s->Window() == window) surface = s.get();
    }
    if (!surface) {
      DVQ_TRACE(DVQ_ERROR, "Display::SetRenderWindowForSurface: no surface has window 0x%llx",
                (unsigned long long)window);
      return;
    }
  } else if (action == kWindowAdd && id == kPrimarySurface) {
    DVQ_TRACE(DVQ_ERROR, "Display::SetRenderWindowForSurface: the primary surface takes no window");
    return;
  } else if (const auto it = surfaces_.find(id); it != surfaces_.end()) {
    surface = it->second.get();
  }
  if (surface) {
    DVQ_TRACE(DVQ_INFO, "Display::SetRenderWindowForSurface: %s window 0x%llx, surface %u",
              action == kWindowAdd ? "add" : "remove", (unsigned long long)window, surface->Id());
    surface->SetWindow(action, window);
    NotifyFirstWindowBound();
  }
  if (action == kWindowAdd) {
    // Replaces an earlier window of the same id and is kept whether or not the surface exists.
    renderWindows_[id] = window;
  } else if (action == kWindowRemove) {
    renderWindows_.erase(id);
  }
}

// The primary surface is searched too. On null, FlushScreen presents the primary surface instead.
GfxSurface* Display::FindSurfaceByWindow(uint64_t window) {
  const std::lock_guard hold(lock_);
  for (const auto& [id, surface] : surfaces_) {
    if (surface && surface->Window() == window) return surface.get();
  }
  return nullptr;
}

// A window value of 0 counts as no window.
bool Display::HasWindowSurface() {
  const std::lock_guard hold(lock_);
  for (const auto& [id, surface] : surfaces_) {
    if (id != kPrimarySurface && surface && surface->Window() != 0) return true;
  }
  return false;
}

// Gives null before Initialize and after Terminate, when there is no buffer.
uint8_t* Display::GetDecodeBuffer(uint32_t size) {
  const std::lock_guard hold(lock_);
  // A buffer that could not grow must not be handed out for the larger picture.
  if (!decodeBuffer_ || !decodeBuffer_->Reserve(size)) return nullptr;
  return decodeBuffer_->Data();
}

GfxRenderer* Display::GetRenderer() {
  const std::lock_guard hold(lock_);
  return renderer_.get();
}

GfxSurface* Display::GetCurrentSurface() {
  const std::lock_guard hold(lock_);
  return currentSurface_.get();
}

GfxSurface* Display::GetSurface(uint16_t id) {
  const std::lock_guard hold(lock_);
  // A lookup with find, as the index operator would add an empty entry for an unknown id and so
  // count towards the surface limit.
  const auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : it->second.get();
}

// The result is that of presenting alone; server failures do not show in it. They do decide which
// change marks survive: if surfaces 3 and 7 changed and the update of 7 failed, 3 is reset and 7
// is offered again at the next flush. Without a server no id is reported as failed, so all marks
// are reset.
int32_t Display::Flush(uint8_t windowMode, const WindowRecord* window, FrameStatistics* stats) {
  const int32_t result = FlushScreen(windowMode, window, stats);
  // Without the lock: the server takes its own lock and then calls back into CopyBitmap, which takes this one.
  const std::vector<uint32_t> notUpdated = FlushBitmapConsumers(ChangedReadbackSurfaces());
  const std::lock_guard hold(lock_);
  for (auto& [id, bitmap] : readbackBitmaps_) {
    const bool keep = std::find(notUpdated.begin(), notUpdated.end(), id) != notUpdated.end();
    if (bitmap && !keep) bitmap->ResetChanged();
  }
  for (auto& [id, surface] : surfaces_) {
    if (surface) surface->EndOfFrame();
  }
  return result;
}

std::vector<uint32_t> Display::FlushBitmapConsumers(const std::vector<uint32_t>& ids) {
  std::vector<uint32_t> failed;
  gbuffer::IGBufferOha* server = server_.load();
  if (!server) return failed;
  {
    const std::lock_guard hold(lock_);
    // CopyBitmap sets this again if the server reads the primary surface during the updates below.
    surface0Copied_ = false;
  }
  for (const uint32_t id : ids) {
    if (server->UpdateSurface(id)) continue;
    DVQ_TRACE(DVQ_ERROR, "Display::FlushBitmapConsumers: surface %u not updated", id);
    failed.push_back(id);
  }
  bool dropPrimary = false;
  {
    const std::lock_guard hold(lock_);
    // Not copied may just mean not changed in this frame, so this only marks a candidate. The
    // server is asked for subscriptions before the bitmap goes, and asked without the lock, in
    // keeping with the lock order.
    dropPrimary = !surface0Copied_ && readbackBitmaps_.contains(kPrimarySurface);
  }
  // Nobody reads the primary surface any more: its readback bitmap goes.
  if (dropPrimary && !server->IsSubscriptionOnSurface(kPrimarySurface)) {
    DVQ_TRACE(DVQ_INFO, "Display::FlushBitmapConsumers: the primary surface has no readers");
    const std::lock_guard hold(lock_);
    if (const auto it = surfaces_.find(kPrimarySurface); it != surfaces_.end() && it->second) {
      ReleaseReadbackBitmap(*it->second, kPrimarySurface);
    } else {
      // With no surface to hand it back to, the bitmap is freed with its map entry.
      readbackBitmaps_.erase(kPrimarySurface);
    }
  }
  return failed;
}

// Returns a copy of the ids, so that the caller can go through them without the lock. A surface
// has a readback bitmap only after a first CopyBitmap, so surfaces nobody has read are not listed.
std::vector<uint32_t> Display::ChangedReadbackSurfaces() {
  const std::lock_guard hold(lock_);
  std::vector<uint32_t> ids;
  for (const auto& [id, bitmap] : readbackBitmaps_) {
    if (bitmap && bitmap->Changed()) ids.push_back(id);
  }
  return ids;
}

// A missing renderer and a missing timing record give the same error code, and nothing is
// presented.
int32_t Display::FlushScreen(uint8_t windowMode, const WindowRecord* window, FrameStatistics* stats) {
  const std::lock_guard hold(lock_);
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::FlushScreen: entry");
  if (!renderer_) {
    DVQ_TRACE(DVQ_ERROR, "Display::FlushScreen: no renderer");
    return kFlushNoRenderer;
  }
  FrameTimingRecord* record = renderer_->FrameTiming();
  if (!record) {
    DVQ_TRACE(DVQ_ERROR, "Display::FlushScreen: no frame timing record");
    return kFlushNoRenderer;
  }
  for (const auto& [id, surface] : surfaces_) {
    // The other surfaces get their turn before the present call below.
    if (id != kPrimarySurface && surface) surface->BeforePresent();
  }
  GfxSurface* primary = surfaces_[kPrimarySurface].get();

  int32_t result = 0;
  // This path presents the surface bound to the given window, or the primary one if none is found
  // or no window is given. It takes no part in the timing, and stats stays as the caller passed
  // it.
  if (windowMode != kFlushNormal) {
    GfxSurface* target = nullptr;
    if (window) target = FindSurfaceByWindow(window->window);
    result = renderer_->Present(kPresentWindow, window ? window->value : 0, target ? target : primary);
  } else {
    result = PresentNormal(primary, stats, *record);
  }
  if (result != 0) {
    DVQ_TRACE(DVQ_ERROR, "Display::FlushScreen: present failed with %d", result);
  } else {
    DVQ_TRACE(DVQ_ENTRYEXIT, "Display::FlushScreen: exit");
  }
  return result;
}

// stats decides whether the frame counts. With null the frame's time is thrown away; otherwise it
// enters the averages, and stats is filled from them.
int32_t Display::PresentNormal(GfxSurface* primary, FrameStatistics* stats, FrameTimingRecord& record) {
  int32_t result = 0;
  {
    // The timer lives only in this block, so the flush measurement is over before Update reads the
    // record.
    Profile flushTime(&record, kProfileFlush);
    result = renderer_->Present(kPresentNormal, 0, primary);
    DVQ_TRACE(DVQ_INFO, "Display::FlushScreen: present took %lld ms", (long long)flushTime.Stop());
  }
  // A reference, so stopping and clearing act on the record itself. A start of 0 means that no
  // frame is being timed.
  TimingAccumulator& frame = record.totalFrameTime;
  if (!stats) {
    if (frame.startNs) {
      DVQ_TRACE(DVQ_INFO, "Display::FlushScreen: frame of %lld ms not counted",
                (long long)(StopAccumulator(frame, SteadyNowNs()) / kNsPerMs));
      // Otherwise the time would carry over: 12 ms of an uncounted frame would turn the next
      // counted frame of 16 ms into 28.
      frame.totalNs = 0;
    }
    return result;
  }
  if (frame.startNs) {
    StopAccumulator(frame, SteadyNowNs());
    DVQ_TRACE(DVQ_INFO, "Display::FlushScreen: frame of %lld ms", (long long)(frame.totalNs / kNsPerMs));
  }
  // Has to follow the stop above, so that the finished frame is in the record, and precede
  // FillStatistics, which reads the averages.
  frameTimings_.Update(record, SteadyNowNs());
  FillStatistics(*stats, record);
  return result;
}

// The limit is the rate at which frames of the average length could follow one another. At 12.5 ms
// a frame it is 1000 / 12.5 = 80, and 40 frames in the last second are then 50 pct.
void Display::FillStatistics(FrameStatistics& stats, FrameTimingRecord& record) {
  const uint32_t frames = record.framesInLastSecond;
  uint32_t fpsLimit = kUnlimitedFps;
  float percent = float(frames) * 100.0f / float(kUnlimitedFps);
  // Guards the division; with no frame time yet the values set above stand.
  if (record.totalFrame != 0) {
    const float limit = 1000.0f / record.totalFrame;
    fpsLimit = uint32_t(limit);
    // Frames longer than a second would give a limit of 0. The percentage uses the uncut value: at
    // 2000 ms the limit is 0.5, shown as 1, and one frame gives 200 pct.
    if (fpsLimit == 0) fpsLimit = 1;
    percent = float(frames) * 100.0f / limit;
  }
  DVQ_TRACE(DVQ_INFO, "Display::FlushScreen: fps %u, limit %u (%.1f pct), frame %.3f ms", frames, fpsLimit, percent,
            record.totalFrame);

  // The count starts again every interval, heard or not: a listener that comes later still gets the line.
  const bool timingLineDue = ++framesSinceTimingLine == kTimingLineInterval;
  if (timingLineDue) framesSinceTimingLine = 0;
  if (timingLineDue && renderTarget_ && renderTarget_->TimingLineWanted()) {
    char line[kTimingLineBytes];
    std::snprintf(line, sizeof line,
                  "KvxGraphics: Average time in ms. RLE = %.3f, JPEG =  %.3f, H264 = %.3f, H265 = %.3f, AV1 = %.3f, "
                  "Render time = %.3f, Flush time = %.3f, Total = %.3f, TotalFrame = %.3f, FPS limit = %d, FPS = %d, "
                  "%.1f pct",
                  record.rle, record.jpeg, record.h264, record.h265, record.av1, record.render, record.flush,
                  record.total, record.totalFrame, int(fpsLimit), int(frames), percent);
    OutputDebugStringA(line);
  }
  stats.rendererValue = renderer_->Kind();
  // True from the second hardware decoder on.
  stats.multipleHwDecoders = decodeContexts_.HardwareCount() > 1;
  stats.fpsLimit = fpsLimit;
  stats.fps = frames;
  // The casts drop the fraction, so an average of 0.9 ms is reported as 0; the timing line keeps
  // three decimals.
  stats.totalMs = uint32_t(record.total);
  stats.rleMs = uint32_t(record.rle);
  stats.jpegMs = uint32_t(record.jpeg);
  stats.h264Ms = uint32_t(record.h264);
  stats.h265Ms = uint32_t(record.h265);
  stats.av1Ms = uint32_t(record.av1);
  stats.renderMs = uint32_t(record.render);
  stats.flushMs = uint32_t(record.flush);
}

// The server reaches this from within UpdateSurface, on the way through FlushBitmapConsumers.
// Region, stride and destination go to CopyOut as they come, so the caller must supply a
// destination that fits them.
bool Display::CopyBitmap(uint32_t id, const base::Rect& region, bool flag, uint8_t* destination, uint32_t stride,
                         uint8_t firstFrame) {
  const std::lock_guard hold(lock_);
  // Set before anything can fail, so that even a failed attempt shows the primary surface has a
  // reader, and its bitmap is not dropped in this flush.
  if (id == kPrimarySurface) surface0Copied_ = true;
  GfxBitmap* bitmap = nullptr;
  if (const auto it = readbackBitmaps_.find(id); it != readbackBitmaps_.end()) {
    if (!it->second) return false;
    bitmap = it->second.get();
  } else {
    const auto surface = surfaces_.find(id);
    if (surface == surfaces_.end() || !surface->second) return false;
    unique_gfx<GfxBitmap> made(surface->second->CreateReadbackBitmap());
    if (!made) {
      DVQ_TRACE(DVQ_ERROR, "CopyBitmap: surface %u gives no readback bitmap", id);
      return false;
    }
    bitmap = made.get();
    // The move hands over ownership but leaves the object where it is, so the pointer taken above
    // stays valid. From here on ChangedReadbackSurfaces looks at this surface too.
    readbackBitmaps_[id] = std::move(made);
  }
  return bitmap->CopyOut(region, flag, destination, stride, firstFrame);
}

}  // namespace ovn::gfx
