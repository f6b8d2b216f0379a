#pragma once
// The ids of the stream's commands, bytes 0x90 to 0xD0. The command table (command_table.cc) holds one row for
// each, at its id, and checks so when it is compiled; code that must know a command by its byte names it here.

#include <cstdint>

enum class QxCommand : uint8_t {
  kInit = 0x90,
  kSetMousePointer,
  kHideMousePointer,
  kNullClipRegion,
  kSimpleClipRegion,
  kComplexClipRegion,
  kNewSolidBrush,
  kNewPatternBrush,
  kChangeTextMode,
  kChangeTextColor,
  kChangeTextBackgroundColor,
  kChangePalette,
  kSolidFill,
  kSolidFillNewColor,
  kSolidFillNoClipping,
  kSolidFillNewColorNoClipping,
  kPartialBitbltTrick,
  kBitbltTrick,
  kScrToScrBlt,
  kBitBlt,
  kTextOut,
  kDrawPath,
  kCacheNewObject,
  kCacheNewObjectIncomplete,
  kCacheExtendObject,
  kCacheExtendObjectIncomplete,
  kCacheWriteDiskObjects,
  kCacheWriteDiskCookies,
  kCacheReadDiskObject,
  kCachePurgeMemoryCache,
  kStartStopwatch,
  kStopStopwatch,
  kCacheRecoveryMarker,
  kSaveScreenBits,
  kRestoreAndFreeScreenBits,
  kFreeScreenBits,
  kCreateSurface,
  kDeleteSurface,
  kChangeSurface,
  kBitbltFlitview,
  kCreateFlitviewImage,
  kDeleteFlitviewImage,
  kAssociateFlitviewDataChunk,
  kActivateQuillexReducer,
  kRestoreMousePointer,
  kStretchImageFlitview,
  kEndOfFrame,
  kLvbCheckData,
  kFrameMetrics,
  kHandleDisambiguationData,
  kBitbltImageAvoidCache,
  kExtendBitbltImageAvoidCache,
  kGradientFill,
  kBitbltImageRegionAvoidCache,
  kTextTrackingDraw,
  kTextTrackingDelete,
  kBitbltImageAvoidCacheEx,
  kInitiateRtt,
  kRttPingResponse,
  kRttPingRequest,
  kCreateLossTolerantContext,
  kUpdateLossTolerantContext,
  kSyncPoint,
  kLossTolerantPayload,
  kScreenCaptureRequest,
  kEndOfIds,  // not a command: one past the last id
};

// The command's byte on the wire.
constexpr uint8_t QxCommandByte(QxCommand command) {
  return static_cast<uint8_t>(command);
}

inline constexpr uint8_t kQxFirstCommand = QxCommandByte(QxCommand::kInit);
inline constexpr uint8_t kQxLastCommand = QxCommandByte(QxCommand::kEndOfIds) - 1;
inline constexpr uint32_t kQxCommandCount = kQxLastCommand - kQxFirstCommand + 1;
