#pragma once
// What one side of the session can do: every capability id 1 to 47 with its present flag and payload fields.
// The session's record (QxSessionContext::capabilities) holds the client's own capabilities from open until INIT and
// the server's from INIT on; records built for an update are short-lived values.

#include <array>
#include <cstdint>

struct QxCapabilityRecord {
  // Ids of the capabilities that travel in the blocks.
  enum Id : uint16_t {
    kSsb = 1,
    kOss = 2,
    kPalNoRedraw = 3,
    k2dRleV2Codec = 4,
    kJpegCodec = 6,
    kQxReducerActivation = 7,
    kCapabilitiesUpdate = 8,
    kFlitviewResizeImage = 9,
    kJpegThresholdOverride = 10,
    kSegmentDrawing = 11,
    kHotBitmapCacheJpegFix = 12,
    kQxCodecs = 13,
    kEndOfFrame = 14,
    kLvbCheck = 15,
    kFrameMetrics = 16,
    kMonitorInfo = 17,
    kHashHandles = 18,
    kModeUpdateStyle = 19,
    kGdiPlus = 20,
    kAtomicDisplay = 21,
    kH264ModeChange = 22,
    kQuillexProfile = 23,
    kH264Profiles = 24,
    kEnhancedModeChange = 25,
    kImageDirtyRegion = 26,
    kTextTracking = 27,
    kClientFpsLimit = 28,
    kSmallFrame = 29,
    kH264ColorFormat = 30,
    k32BitCursor = 31,
    kDpi = 32,
    kPartialScreenVideoCodec = 33,
    kAvoidCache = 34,
    kClientFpsLimitV2 = 35,
    kPreferredGraphicsMode = 36,
    kFlags37 = 37,
    kLossTolerantContext = 38,
    kVideoCodecWithOss = 39,
    kSyncPoint = 40,
    kLossTolerantSupport = 41,
    kFlags42 = 42,
    kFlags43 = 43,
    kFlags44 = 44,
    kImageScaling = 45,
    kFlags46 = 46,
    kFlags47 = 47,
  };
  static constexpr uint16_t kHighestId = 47;
  static constexpr int kMaxMonitors = 9;

  // Bits of the codec word: ids 4 and 6 own bits 0 and 1, the six bits of id 13 are bits 2 to 7.
  static constexpr uint32_t kCodec2dRleV2 = 1u << 0;
  static constexpr uint32_t kCodecJpeg = 1u << 1;
  static constexpr int kQxCodecsShift = 2;
  static constexpr uint32_t kQxCodecsMask = 0x3Fu << kQxCodecsShift;

  struct Edges {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
  };

  struct {
    uint8_t present = 0;
    uint16_t maxSurfaces = 0;
    uint8_t bitSet = 0;
    uint8_t firstParameter = 0;
    uint8_t secondParameter = 0;
    uint32_t totalMemory = 0;  // bytes
    uint16_t firstLimit = 0;
    uint16_t secondLimit = 0;
  } oss;
  uint8_t palNoRedraw = 0;
  struct {
    uint8_t present = 0;
    uint8_t first = 0;
    uint8_t second = 0;
  } ssb;
  uint32_t codecs = 0;
  struct {
    uint8_t present = 0;
    uint16_t value = 0;  // the wire value times 1000, kept in 16 bits
  } jpegThreshold;
  uint8_t endOfFrame = 0;
  uint8_t reducerActivation = 0;
  uint8_t capabilitiesUpdate = 0;
  uint8_t resizeImage = 0;
  struct {
    uint8_t present = 0;
    std::array<uint8_t, 4> bytes{};
    uint32_t first = 0;
    uint32_t second = 0;
  } lvbCheck;
  struct {
    uint8_t present = 0;
    uint8_t count = 0;
    uint8_t primary = 0;
    uint8_t preferredLaunch = 0;  // 255 = none
    uint8_t fourth = 0;
    std::array<Edges, kMaxMonitors> first{};
    std::array<Edges, kMaxMonitors> second{};
  } monitors;
  uint8_t segmentDrawing = 0;
  uint8_t hotBitmapCacheJpegFix = 0;
  struct {
    uint8_t present = 0;
    uint8_t first = 0;
    uint8_t second = 0;
  } frameMetrics;
  uint8_t hashHandles = 0;
  uint32_t modeUpdateStyle = 0;  // 0 = absent
  uint32_t gdiPlus = 0;          // 0 = absent
  uint8_t atomicDisplay = 0;
  uint8_t h264ModeChange = 0;
  struct {
    uint8_t present = 0;
    uint32_t value = 0;  // 0 to 4
  } profile;
  struct {
    uint8_t present = 0;
    uint16_t first = 0;
    uint16_t second = 0;
  } h264Profiles;
  uint8_t enhancedModeChange = 0;
  struct {
    uint8_t present = 0;
    uint8_t value = 0;
  } imageDirtyRegion;
  struct {
    uint8_t present = 0;
    uint16_t value = 0;
  } textTracking;
  struct {
    uint8_t present = 0;
    uint8_t first = 0;
    uint8_t second = 0;
    uint32_t third = 0;
  } smallFrame;
  uint8_t clientFpsLimit = 0;
  struct {
    uint8_t present = 0;
    uint16_t bits = 0;
  } h264ColorFormat;
  uint8_t cursor32Bit = 0;
  struct {
    uint8_t present = 0;
    uint16_t arrays = 0;  // bit 0: first array, bit 1: second array
    uint8_t count = 0;
    std::array<uint16_t, kMaxMonitors> first{};
    std::array<uint16_t, kMaxMonitors> second{};
  } dpi;
  struct {
    uint8_t present = 0;
    uint8_t first = 0;
    uint8_t second = 0;
    uint16_t third = 0;
    uint16_t fourth = 0;
  } partialScreenVideo;
  uint8_t avoidCache = 0;
  struct {
    uint8_t present = 0;
    uint8_t limit = 0;
  } fpsLimitV2;
  struct {
    uint8_t present = 0;
    uint16_t mode = 0;
    uint32_t second = 0;
  } preferredGraphicsMode;
  struct FlagWord {
    uint8_t present = 0;
    uint32_t flags = 0;
  };
  FlagWord flags37;
  struct {
    uint8_t present = 0;
    std::array<uint32_t, 4> values{};
  } lossTolerantContext;
  uint8_t videoCodecWithOss = 0;
  uint8_t syncPoint = 0;
  uint8_t lossTolerantSupport = 0;
  FlagWord flags42;
  FlagWord flags43;
  FlagWord flags44;
  struct {
    uint8_t present = 0;
    std::array<uint16_t, 6> values{};
    uint32_t last = 0;
  } imageScaling;
  FlagWord flags46;
  FlagWord flags47;
};
