#include "protocol/capabilities/client_capabilities.h"

#include "protocol/capabilities/capability_blocks.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_packets.h"
#include "trace/trace.h"

namespace {

using Record = QxCapabilityRecord;

constexpr uint16_t kMaxSurfaces = 512;
constexpr uint8_t kOssBitSet = 0x18;
constexpr uint8_t kOssParameter = 8;
constexpr uint16_t kOssLimit = 0xFFFF;

constexpr uint32_t kBaseCodecs = 0x53;  // 2D run-length V2, JPEG and bits 0 and 2 of id 13
constexpr uint32_t kH265Codec = 0x20;
constexpr uint32_t kAv1Codec = 0x80;
constexpr uint16_t kBaseColourFormat = 0x01;
constexpr uint32_t kSwitchableColourFormats = 0x0E;

constexpr uint32_t kGdiPlusValue = 7;
constexpr uint8_t kFrameMetricsFirst = 31;
constexpr uint32_t kClientProfile = 4;
constexpr uint16_t kFirstH264Profiles = 7;
constexpr uint32_t kFlags37 = 1;
constexpr std::array<uint32_t, 4> kLossTolerantContext = {1, 0, 0, 0};
constexpr uint32_t kFlags44 = 9;
constexpr uint32_t kFlags47Extra = 0x0C;
constexpr uint8_t kPartialScreenScaling = 0x01;

constexpr int32_t kMaxDisplaySide = 65535;

}  // namespace

void InitOssCap(const QxSessionContext& session, Record& record) {
  record.oss = {};
  if (!session.enableOss || session.ossSizePower == 0) {
    DVQ_TRACE(DVQ_INFO, "InitOssCap: off-screen surfaces are switched off");
    return;
  }
  const auto query = PlatformEntry(session.platform, &PlatformLayerInterface::queryGraphicsValue);
  if (!query || !query()) return;
  record.oss = {1,         kMaxSurfaces, kOssBitSet, kOssParameter, kOssParameter, 1u << (session.ossSizePower & 31),
                kOssLimit, kOssLimit};
}

void InitCodecsCap(const QxSessionContext& session, Record& record) {
  record.codecs = kBaseCodecs;
  if (session.enableH265) record.codecs |= kH265Codec;
  if (session.enableAv1) record.codecs |= kAv1Codec;
}

void InitH264ColorFormatCap(const QxSessionContext& session, Record& record) {
  record.h264ColorFormat = {
      1, static_cast<uint16_t>(kBaseColourFormat | (session.colourFormatSwitches & kSwitchableColourFormats))};
}

void InitImageScalingCap(const QxSessionContext& session, Record& record) {
  if (!session.imageScalingAllowed) return;
  const QxSuperResolution& sr = session.superResolution;
  record.imageScaling.present = sr.supported;
  for (size_t i = 0; i < record.imageScaling.values.size(); ++i) record.imageScaling.values[i] = sr.parameters[i + 1];
  record.imageScaling.last = sr.last;
  if (sr.supported) record.partialScreenVideo.second |= kPartialScreenScaling;
}

Record& BuildDefaultCapabilities(Record& record, const QxSessionContext& session) {
  record = {};
  record.segmentDrawing = 1;
  record.endOfFrame = 1;
  record.reducerActivation = 1;
  record.capabilitiesUpdate = 1;
  record.enhancedModeChange = 1;
  record.hashHandles = 1;
  record.h264ModeChange = 1;
  record.hotBitmapCacheJpegFix = 1;
  record.cursor32Bit = 1;
  record.modeUpdateStyle = 0;
  record.gdiPlus = kGdiPlusValue;
  record.atomicDisplay = session.enableAtomicDisplay && session.srccStateEnabled;

  InitOssCap(session, record);
  InitCodecsCap(session, record);
  InitH264ColorFormatCap(session, record);

  // The monitors and their DPI come from the engine's layout; without the platform layer there are none.
  if (const auto monitors = PlatformEntry(session.platform, &PlatformLayerInterface::getMonitorInfo))
    monitors(const_cast<QxSessionContext*>(&session), &record);
  if (const auto paletteQuery = PlatformEntry(session.platform, &PlatformLayerInterface::queryGraphicsValueOk))
    record.palNoRedraw = paletteQuery();

  record.frameMetrics = {1, kFrameMetricsFirst, 0};
  record.profile = {1, kClientProfile};
  record.h264Profiles = {1, kFirstH264Profiles, session.preferredH264Profiles};
  record.imageDirtyRegion = {1, 1};
  record.textTracking = {1, 0};
  record.smallFrame = {1, 1, 0, 0};
  record.clientFpsLimit = session.enableFpsLimit;
  record.fpsLimitV2 = {session.enableFpsLimit, 0};
  record.preferredGraphicsMode = {1, static_cast<uint16_t>(session.preferredGraphicsMode), 0};
  record.partialScreenVideo = {1, 0, 0, 0};
  record.avoidCache = 1;
  record.flags37 = {1, kFlags37};
  record.lossTolerantContext = {0, kLossTolerantContext};
  record.videoCodecWithOss = 1;
  record.syncPoint = 1;
  record.lossTolerantSupport = 1;
  record.flags42 = {session.cap42Offered, 0};
  record.flags43 = {1, 0};
  record.flags44 = {1, kFlags44};
  InitImageScalingCap(session, record);
  record.flags46 = {session.cap46Value != 0, session.cap46Value};
  record.flags47 = {session.cap47Value != 0, session.cap47Value | kFlags47Extra};
  if (!session.cap47Value) record.flags47.flags = 0;
  return record;
}

Record& InitDefaultClientCaps(Record& record, const QxSessionContext& session) {
  BuildDefaultCapabilities(record, session);
  TraceClientCaps(record);
  return record;
}

bool ReceiveServerCaps(Record& record, std::span<const uint8_t> data) {
  if (!QxParseCaps(data, record)) return false;
  TraceClientCaps(record);
  return true;
}

uint32_t GetClientCapsSize(const Record& record) {
  const uint32_t size = QxWriteAllCaps(nullptr, 0, record);
  DVQ_TRACE(DVQ_INFO, "GetClientCapsSize: %u bytes", size);
  return size;
}

uint32_t WriteClientCaps(const Record& record, uint8_t* output, uint32_t size) {
  TraceClientCaps(record);
  return QxWriteAllCaps(output, size, record);
}

void SendUpdatedCaps(QxSessionContext* session) {
  if (!session) return;
  Record client;
  BuildDefaultCapabilities(client, *session);
  TraceClientCaps(client);

  base::Rect bounds;
  if (const auto layout = PlatformEntry(session->platform, &PlatformLayerInterface::getMonitorLayout)) layout(&bounds);
  int64_t width = bounds.Width(), height = bounds.Height();
  if (width < 1 || width > kMaxDisplaySide || height < 1 || height > kMaxDisplaySide) {
    DVQ_TRACE(DVQ_ERROR, "SendUpdatedCaps: monitors span (%d, %d, %d, %d); the desktop size goes instead", bounds.left,
              bounds.top, bounds.right, bounds.bottom);
    width = static_cast<uint16_t>(session->desktopWidth);
    height = static_cast<uint16_t>(session->desktopHeight);
  }
  DVQ_TRACE(DVQ_INFO, "SendUpdatedCaps: display %lld x %lld", static_cast<long long>(width),
            static_cast<long long>(height));
  SendCapsUpdatePacket(*session, MakeDisplayBlock(static_cast<uint16_t>(width), static_cast<uint16_t>(height)), client);
}

void TraceClientCaps(const Record& record) {
  QxDumpCaps(record);
}
