#pragma once
// The one drawing object of a protocol session: the renderer, the session's surfaces with the current drawing
// surface, the decode buffer, the readback bitmaps, the windows bound to surfaces and the one-second window of frame
// timings. Made by the display factory, owned by the display map, initialised by the session start.
//
// Every operation takes the display's recursive lock for its whole run (operations call one another). Surfaces that
// the getters return are used after the lock is released; only the surface commands, which run under the protocol
// mutex, remove surfaces.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "display/frame_timings.h"
#include "display/gfx_display.h"
#include "display/sys_decode_buffer.h"
#include "display/video/decode_contexts.h"
#include "gfx/gfx_interface.h"
#include "gfx/shared_gfx.h"
#include "shared_surfaces/server/gbuffer_interfaces.h"

namespace ovn::gfx {

// What the display needs of its session; the display never sees the session itself.
struct DisplaySessionLink {
  // The most surfaces the server may have: the off-screen-surface capability's count.
  uint16_t maxSurfaces = 0;
  // Tells the engine, once per display, that a window was bound to a surface. May be empty.
  std::function<void()> firstWindowBound;
};

// Bits of the sharing mask.
inline constexpr uint32_t kSharePrimarySurface = 1;
inline constexpr uint32_t kShareApplicationSurfaces = 2;
inline constexpr uint32_t kShareAll = kSharePrimarySurface | kShareApplicationSurfaces;

class Display : public GfxDisplay, public gbuffer::IBitmap {
 public:
  Display(DisplaySessionLink session, uint32_t sharingMask, std::unique_ptr<GfxInterface> gfxInterface);
  ~Display() override;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool Initialize(std::shared_ptr<GfxRenderer> renderer) override;
  bool Terminate() override;
  bool CmdChangeSurface(uint32_t id, uint64_t* lastPoint) override;
  bool CmdCreateSurface(uint32_t id, uint32_t width, uint32_t height, uint64_t* lastPoint) override;
  bool CmdDeleteSurface(uint32_t id, uint64_t* lastPoint) override;
  void SetRenderWindowForSurface(uint32_t action, uint32_t id, uint64_t window) override;
  GfxSurface* FindSurfaceByWindow(uint64_t window) override;
  bool HasWindowSurface() override;
  int32_t Flush(uint8_t windowMode, const WindowRecord* window, FrameStatistics* stats) override;
  uint8_t* GetDecodeBuffer(uint32_t size) override;
  GfxRenderer* GetRenderer() override;
  GfxSurface* GetCurrentSurface() override;
  GfxSurface* GetSurface(uint16_t id) override;
  bool DecodeAndRender(uint32_t codec, uint32_t colorFormat, const uint8_t* data, uint32_t length,
                       const base::Rect& rectangle, float scale, const DecodeRegion* regions, uint8_t regionCount,
                       const PictureDescription* frame, BlitImageParams& blit) override;
  bool DecodeAndRender(uint32_t codec, const uint8_t* data, uint32_t length, const DecodeContextKey& key,
                       uint8_t decoderFlag, uint8_t* pictureReady, BlitImageParams& blit) override;
  bool CmdCreateContext(uint8_t id, const base::Rect& rectangle, uint32_t colorFormat) override;
  bool CmdDeleteContext(const base::Rect& rectangle) override;
  bool CmdDeleteContext(uint8_t id) override;
  bool IsHwDecodeContext(const base::Rect& rectangle) override;

  // The shared-surface server that learns of the surfaces and their frames, or null. Without the lock.
  void SetGBuffer(gbuffer::IGBufferOha* server) override { server_.store(server); }
  // Copies a region of a surface through its readback bitmap, made on first use. Called by the server while it
  // holds its own lock.
  bool CopyBitmap(uint32_t id, const base::Rect& region, bool flag, uint8_t* destination, uint32_t stride,
                  uint8_t firstFrame) override;
  bool IsSharingAllowed(uint32_t kind) override { return (sharingMask_ & kind) != 0; }

  int32_t FlushScreen(uint8_t windowMode, const WindowRecord* window, FrameStatistics* stats);
  // The surface ids whose readback bitmaps saw drawing since the last flush.
  std::vector<uint32_t> ChangedReadbackSurfaces();
  // Tells the server of the surfaces that changed; it copies them out through CopyBitmap meanwhile. Called without
  // the display's lock. The surfaces whose update failed come back, so that their change is kept for the next flush.
  std::vector<uint32_t> FlushBitmapConsumers(const std::vector<uint32_t>& ids);

 private:
  using SurfacePtr = std::shared_ptr<GfxSurface>;

  // The display's part of the surface commands, under its lock; they never call the server. replaced tells that a
  // surface of another size under id was deleted first.
  bool CmdCreateOSSSurface(uint32_t id, uint32_t width, uint32_t height, uint64_t* lastPoint, bool& replaced);
  bool CmdDeleteOSSSurface(uint32_t id, uint64_t* lastPoint);
  // Called without the display's lock.
  static void TellServerOfDeletedSurface(gbuffer::IGBufferOha& server, uint32_t id, const char* caller);
  void NotifyFirstWindowBound();
  void ReleaseReadbackBitmap(GfxSurface& surface, uint32_t id);
  void ClearAll();
  int32_t PresentNormal(GfxSurface* primary, FrameStatistics* stats, FrameTimingRecord& record);
  void FillStatistics(FrameStatistics& stats, FrameTimingRecord& record);
  // Video: display_video.cc.
  GfxDecoder* InitDecodeContext(const DecodeContextKey& key, uint32_t codec, uint32_t colorFormat,
                                const base::Rect& rectangle, float scale, bool allowHardware);
  void DeleteDecodeContext(const DecodeContextKey& key);
  bool DecodeAndRenderFrame(GfxDecoder* decoder, uint32_t codec, const uint8_t* data, uint32_t length,
                            const base::Rect& rectangle, float scale, const DecodeRegion* regions, uint8_t regionCount,
                            const PictureDescription* frame, BlitImageParams& blit, uint8_t decoderFlag,
                            uint8_t* pictureReady);
  uint32_t CurrentSurfaceId() const;

  mutable std::recursive_mutex lock_;
  std::shared_ptr<SysDecodeBuffer> decodeBuffer_;
  DecodeContexts decodeContexts_;  // before the buffer that its decoders write into goes
  SurfacePtr currentSurface_;
  std::unordered_map<uint32_t, SurfacePtr> surfaces_;
  std::unordered_map<uint32_t, uint64_t> renderWindows_;
  GfxRenderTarget* renderTarget_ = nullptr;
  std::shared_ptr<GfxRenderer> renderer_;
  FrameTimings frameTimings_;
  DisplaySessionLink session_;
  std::unique_ptr<GfxInterface> gfxInterface_;
  uint32_t sharingMask_ = kShareAll;
  std::once_flag windowNotifyOnce_;
  std::atomic<gbuffer::IGBufferOha*> server_{nullptr};
  std::unordered_map<uint32_t, unique_gfx<GfxBitmap>> readbackBitmaps_;
  bool surface0Copied_ = false;
};

}  // namespace ovn::gfx
