#include "protocol/commands/session_resources.h"

#include <algorithm>

#include "base/checked.h"
#include "display/cache/bitmap_cache.h"
#include "display/gfx_display.h"
#include "protocol/decode_staging.h"
#include "protocol/dispatcher.h"
#include "protocol/loss_tolerant/loss_tolerant_component.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kScratchBytes = 24576;
constexpr uint32_t kStagingBytesPerPixel = 8;
constexpr uint8_t kPaletteAreaFill = 1;

std::array<QxColor, 256> MakeDefaultPalette() {
  std::array<QxColor, 256> palette{};
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = QxColor::Index(static_cast<uint8_t>(i));
  return palette;
}

void FreeScratch(QxSessionContext& session) {
  QxDecodeStaging& staging = session.decodeStaging;
  if (staging.stagingBuffer) {
    if (const auto free = PlatformEntry(session.platform, &PlatformLayerInterface::free)) free(staging.stagingBuffer);
  }
  staging.stagingBuffer = nullptr;
  staging.stagingSize = 0;
}

void FreeDecodeRing(QxSessionContext& session) {
  if (const auto free = PlatformEntry(session.platform, &PlatformLayerInterface::freeDecodeStaging)) free(&session);
}

uint32_t AllocateScratch(QxSessionContext& session) {
  const auto allocate = PlatformEntry(session.platform, &PlatformLayerInterface::allocate);
  void* block = allocate ? allocate(kScratchBytes) : nullptr;
  if (!block) return kQxNoMemory;
  session.decodeStaging.stagingBuffer = static_cast<uint8_t*>(block);
  session.decodeStaging.stagingSize = kScratchBytes;
  return kQxDone;
}

uint32_t MakeCache(QxSessionContext& session) {
  session.bitmapCache.geometry.hashHandles = session.hashHandles != 0;
  return session.bitmapCache.AllocAndClear();
}

uint32_t MakeStagingAndCache(QxSessionContext& session) {
  if (AllocateScratch(session) != kQxDone) return kQxNoMemory;
  // A vast desktop saturates to the cap rather than wrapping to a small ring.
  const uint32_t pixels = base::SaturatingMul(session.desktopWidth, session.desktopHeight);
  const uint32_t extra = std::min(base::SaturatingMul(pixels, kStagingBytesPerPixel), session.hbcCapBytes);
  if (!AllocDecodeStaging(session, static_cast<int32_t>(std::min<uint32_t>(extra, INT32_MAX)))) return kQxNoMemory;
  return MakeCache(session);
}

}  // namespace

const std::array<QxColor, 256>& DefaultPalette() {
  static const std::array<QxColor, 256> palette = MakeDefaultPalette();
  return palette;
}

uint32_t InitSessionResources(QxSessionContext& session) {
  session.commandStream.SetLastPoint({0, 0});
  if (session.sessionMode != QxSessionContext::kSuspendedSessionMode) {
    const uint32_t status = MakeStagingAndCache(session);
    if (status != kQxDone) {
      if (status == kQxNoMemory) session.protocolStatus = kQxNoMemory;
      FreeScratch(session);
      FreeDecodeRing(session);
      return status;
    }
  }
  session.lossTolerant.reset(new LossTolerantComponent(session));
  session.captureWorkers = std::make_unique<ScreenCaptureWorkers>();
  std::fill_n(reinterpret_cast<uint8_t*>(session.paletteArea.data()), sizeof session.paletteArea, kPaletteAreaFill);
  if (ovn::gfx::GfxSurface* primary = session.display ? session.display->GetSurface(0) : nullptr)
    primary->BeginDrawing();
  return kQxDone;
}

void ReleaseSessionResources(QxSessionContext& session, bool keepCacheConfiguration) {
  // The capture threads go first: they read the session while they send.
  session.captureWorkers.reset();
  session.lossTolerant.reset();
  session.bitmapCache.Free(keepCacheConfiguration);
  FreeScratch(session);
  FreeDecodeRing(session);
}
