#include "protocol/command_table.h"

#include <cstddef>
#include <mutex>
#include <type_traits>

#include "protocol/command_stream.h"
#include "protocol/commands/blit_commands.h"
#include "protocol/commands/cache_commands.h"
#include "protocol/commands/capture_commands.h"
#include "protocol/commands/clip_commands.h"
#include "protocol/commands/fill_commands.h"
#include "protocol/commands/frame_commands.h"
#include "protocol/commands/image_blit_workers.h"
#include "protocol/commands/init_command.h"
#include "protocol/commands/loss_tolerant_commands.h"
#include "protocol/commands/palette_commands.h"
#include "protocol/commands/path_commands.h"
#include "protocol/commands/pointer_commands.h"
#include "protocol/commands/round_trip.h"
#include "protocol/commands/rtt_commands.h"
#include "protocol/commands/screen_capture.h"
#include "protocol/commands/surface_commands.h"
#include "protocol/commands/text_commands.h"
#include "protocol/images/cache_joins.h"
#include "protocol/loss_tolerant/loss_tolerant_payload.h"
#include "protocol/loss_tolerant/video_context_commands.h"
#include "protocol/protocol_mutex.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

// The handler's run: INIT's without the mutex, every other under it.
uint32_t RunHandler(QxSessionContext& session, uint8_t byte, QxHandlerThunk thunk, void* params) {
  if (byte == QxCommandByte(QxCommand::kInit)) {
    const uint32_t status = QxExecCommand(session, byte, thunk, params);
    session.initSeen = 1;
    return status;
  }
  const QxProtocolLock lock;
  if (session.handlerCount == 0) DVQ_TRACE(DVQ_INFO, "RunHandler: first locked command %s", QxCommandName(byte));
  ++session.handlerCount;
  return QxExecCommand(session, byte, thunk, params);
}

template <typename Params, auto Handle>
uint32_t HandlerThunk(QxSessionContext& session, void* params) {
  if constexpr (std::is_same_v<decltype(Handle), std::nullptr_t>) {
    return kQxDone;
  } else if constexpr (std::is_invocable_v<decltype(Handle), QxSessionContext&>) {
    return Handle(session);
  } else {
    return Handle(session, *static_cast<Params*>(params));
  }
}

// Params is made afresh for every command, filled by Parse (when there is one) and released after the handler.
template <typename Params, auto Parse, auto Handle>
QxCommandResult RunCommand(QxSessionContext& session, QxCommandStream& stream) {
  Params params{};
  if constexpr (!std::is_same_v<decltype(Parse), std::nullptr_t>) {
    if (!Parse(stream, params)) return {QxParseOutcome::kRejected, kQxParseFailed};
  }
  return {QxParseOutcome::kAccepted, RunHandler(session, stream.commandByte, &HandlerThunk<Params, Handle>, &params)};
}

template <typename Params, auto Parse, auto Handle>
constexpr QxCommandRow Row(QxCommand id, const char* name, QxCommandEffect effect = QxCommandEffect::kNone) {
  return {id, name, effect, &RunCommand<Params, Parse, Handle>};
}

// A command that has neither operands nor a handler: its byte is all it takes.
constexpr QxCommandRow Bare(QxCommand id, const char* name, QxCommandEffect effect = QxCommandEffect::kNone) {
  return Row<QxNoParams, nullptr, nullptr>(id, name, effect);
}

// A parser that several commands share keeps the protocol's name for the first of them: CHANGE_SURFACE reads the
// surface id that DELETE_SURFACE reads, STOP_STOPWATCH the stopwatch id of START_STOPWATCH, the cache commands the
// object of CACHE_NEW_OBJECT, and HANDLE_DISAMBIGUATION_DATA the bit run of CACHE_PURGE_MEMORY_CACHE.
constexpr std::array<QxCommandRow, kQxCommandCount> kCommands = {{
    Row<QxInitParams, validate_Qx2Init, Qx2CmdInit>(QxCommand::kInit, "CMD_QX2_INIT"),
    Row<QxMousePointerParams, validate_QX2_SET_MOUSE_POINTER, Qx2CmdSetMousePointer>(QxCommand::kSetMousePointer,
                                                                                     "CMD_QX2_SET_MOUSE_POINTER"),
    Row<QxNoParams, nullptr, Qx2CmdHideMousePointer>(QxCommand::kHideMousePointer, "CMD_QX2_HIDE_MOUSE_POINTER"),
    Row<QxNoParams, nullptr, Qx2CmdChangeNullClipRegion>(QxCommand::kNullClipRegion, "CMD_QX2_NULL_CLIP_REGION"),
    Row<QxSimpleClipParams, validate_QX2_SIMPLE_CLIP_REGION, Qx2CmdChangeSimpleClipRegion>(
        QxCommand::kSimpleClipRegion, "CMD_QX2_SIMPLE_CLIP_REGION"),
    Row<QxComplexClipParams, validate_QX2_COMPLEX_CLIP_REGION, Qx2CmdChangeComplexClipRegion>(
        QxCommand::kComplexClipRegion, "CMD_QX2_COMPLEX_CLIP_REGION"),
    Row<QxColorParams, validate_QX2_NEW_SOLID_BRUSH, Qx2CmdNewSolidBrush>(QxCommand::kNewSolidBrush,
                                                                          "CMD_QX2_NEW_SOLID_BRUSH"),
    Row<QxPatternBrushParams, validate_QX2_NEW_PATTERN_BRUSH, Qx2CmdNewPatternBrush>(QxCommand::kNewPatternBrush,
                                                                                     "CMD_QX2_NEW_PATTERN_BRUSH"),
    Row<QxNoParams, nullptr, Qx2CmdChangeTextMode>(QxCommand::kChangeTextMode, "CMD_QX2_CHANGE_TEXT_MODE"),
    Row<QxColorParams, validate_QX2_CHANGE_TEXT_COLOR, Qx2CmdChangeTextColor>(QxCommand::kChangeTextColor,
                                                                              "CMD_QX2_CHANGE_TEXT_COLOR"),
    Row<QxColorParams, validate_QX2_CHANGE_TEXT_BACKGROUND_COLOR, Qx2CmdChangeTextBackgroundColor>(
        QxCommand::kChangeTextBackgroundColor, "CMD_QX2_CHANGE_TEXT_BACKGROUND_COLOR"),
    Row<QxPaletteParams, validate_QX2_CHANGE_PALETTE, Qx2CmdChangePalette>(QxCommand::kChangePalette,
                                                                           "CMD_QX2_CHANGE_PALETTE"),
    Row<QxFillParams, validate_QX2_SOLID_FILL, Qx2CmdSolidFill>(QxCommand::kSolidFill, "CMD_QX2_SOLID_FILL",
                                                                QxCommandEffect::kDraws),
    Row<QxFillNewColorParams, validate_QX2_SOLID_FILL_NEW_COLOR, Qx2CmdSolidFillNewColor>(
        QxCommand::kSolidFillNewColor, "CMD_QX2_SOLID_FILL_NEW_COLOR", QxCommandEffect::kDraws),
    Row<QxFillParams, validate_QX2_SOLID_FILL, Qx2CmdSolidFillWithOutClipping>(
        QxCommand::kSolidFillNoClipping, "CMD_QX2_SOLID_FILL_NO_CLIPPING", QxCommandEffect::kDraws),
    Row<QxFillNewColorParams, validate_QX2_SOLID_FILL_NEW_COLOR, Qx2CmdSolidFillNewColorWithOutClipping>(
        QxCommand::kSolidFillNewColorNoClipping, "CMD_QX2_SOLID_FILL_NEW_COLOR_NO_CLIPPING", QxCommandEffect::kDraws),
    Row<QxBitbltTrickParams, validate_QX2_PARTIAL_BITBLT_TRICK, Qx2CmdPartialBitbltTrick>(
        QxCommand::kPartialBitbltTrick, "CMD_QX2_PARTIAL_BITBLT_TRICK", QxCommandEffect::kDraws),
    Row<QxBitbltTrickParams, validate_QX2_BITBLT_TRICK, Qx2CmdBitbltTrick>(
        QxCommand::kBitbltTrick, "CMD_QX2_BITBLT_TRICK", QxCommandEffect::kDraws),
    Row<QxScreenCopyParams, validate_QX2_SCR_TO_SCR_BLT, Qx2CmdSrcToSrcBlt>(
        QxCommand::kScrToScrBlt, "CMD_QX2_SCR_TO_SCR_BLT", QxCommandEffect::kDraws),
    Row<QxBitBltParams, validate_QX2_BITBLT, Qx2CmdBitBlt>(QxCommand::kBitBlt, "CMD_QX2_BITBLT",
                                                           QxCommandEffect::kDraws),
    Row<QxTextOutParams, validate_QX2_TEXTOUT, Qx2CmdTextOut>(QxCommand::kTextOut, "CMD_QX2_TEXTOUT",
                                                              QxCommandEffect::kDraws),
    Row<QxDrawPathParams, ParseDrawPath, Qx2CmdDrawPath>(QxCommand::kDrawPath, "CMD_QX2_DRAW_PATH",
                                                         QxCommandEffect::kDraws),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, NewObject>(
        QxCommand::kCacheNewObject, "CMD_QX2_CACHE_NEW_OBJECT", QxCommandEffect::kCaches),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, NewObject>(
        QxCommand::kCacheNewObjectIncomplete, "CMD_QX2_CACHE_NEW_OBJECT_INCOMPLETE", QxCommandEffect::kCaches),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, ExtendObject>(
        QxCommand::kCacheExtendObject, "CMD_QX2_CACHE_EXTEND_OBJECT", QxCommandEffect::kCaches),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, ExtendObject>(
        QxCommand::kCacheExtendObjectIncomplete, "CMD_QX2_CACHE_EXTEND_OBJECT_INCOMPLETE", QxCommandEffect::kCaches),
    Bare(QxCommand::kCacheWriteDiskObjects, "CMD_QX2_CACHE_WRITE_DISK_OBJECTS", QxCommandEffect::kCaches),
    Bare(QxCommand::kCacheWriteDiskCookies, "CMD_QX2_CACHE_WRITE_DISK_COOKIES", QxCommandEffect::kCaches),
    Bare(QxCommand::kCacheReadDiskObject, "CMD_QX2_CACHE_READ_DISK_OBJECT", QxCommandEffect::kCaches),
    Row<QxCacheBitsParams, validate_QX2_CACHE_PURGE_MEMORY_CACHE, PurgeMemoryCache>(
        QxCommand::kCachePurgeMemoryCache, "CMD_QX2_CACHE_PURGE_MEMORY_CACHE", QxCommandEffect::kCaches),
    Row<QxStopwatchParams, validate_QX2_START_STOPWATCH, Qx2CmdStartStopwatch>(QxCommand::kStartStopwatch,
                                                                               "CMD_QX2_START_STOPWATCH"),
    Row<QxStopwatchParams, validate_QX2_START_STOPWATCH, Qx2CmdStopStopwatch>(QxCommand::kStopStopwatch,
                                                                              "CMD_QX2_STOP_STOPWATCH"),
    Row<QxCacheRecoveryMarkerParams, validate_QX2_CACHE_RECOVERY_MARKER, Qx2CmdCacheRecoveryMarker>(
        QxCommand::kCacheRecoveryMarker, "CMD_QX2_CACHE_RECOVERY_MARKER"),
    Bare(QxCommand::kSaveScreenBits, "CMD_QX2_SAVE_SCREEN_BITS"),
    Bare(QxCommand::kRestoreAndFreeScreenBits, "CMD_QX2_RESTORE_AND_FREE_SCREEN_BITS"),
    Bare(QxCommand::kFreeScreenBits, "CMD_QX2_FREE_SCREEN_BITS"),
    Row<QxSurfaceParams, validate_QX2_CREATE_SURFACE, Qx2CmdCreateSurface>(QxCommand::kCreateSurface,
                                                                           "CMD_QX2_CREATE_SURFACE"),
    Row<QxSurfaceParams, validate_QX2_DELETE_SURFACE, Qx2CmdDeleteSurface>(QxCommand::kDeleteSurface,
                                                                           "CMD_QX2_DELETE_SURFACE"),
    Row<QxSurfaceParams, validate_QX2_DELETE_SURFACE, Qx2CmdChangeSurface>(QxCommand::kChangeSurface,
                                                                           "CMD_QX2_CHANGE_SURFACE"),
    Bare(QxCommand::kBitbltFlitview, "CMD_QX2_BITBLT_FLITVIEW"),
    Bare(QxCommand::kCreateFlitviewImage, "CMD_QX2_CREATE_FLITVIEW_IMAGE"),
    Bare(QxCommand::kDeleteFlitviewImage, "CMD_QX2_DELETE_FLITVIEW_IMAGE"),
    Bare(QxCommand::kAssociateFlitviewDataChunk, "CMD_QX2_ASSOCIATE_FLITVIEW_DATA_CHUNK"),
    Row<QxNoParams, validate_QX2_ACTIVATE_QUILLEX_REDUCER, nullptr>(QxCommand::kActivateQuillexReducer,
                                                                    "CMD_QX2_ACTIVATE_QUILLEX_REDUCER"),
    Row<QxNoParams, nullptr, Qx2CmdRestoreMousePointer>(QxCommand::kRestoreMousePointer,
                                                        "CMD_QX2_RESTORE_MOUSE_POINTER"),
    Bare(QxCommand::kStretchImageFlitview, "CMD_QX2_STRETCHIMAGE_FLITVIEW"),
    Row<QxNoParams, validate_QX2_END_OF_FRAME, Qx2CmdEndOfFrame>(QxCommand::kEndOfFrame, "CMD_QX2_END_OF_FRAME"),
    Bare(QxCommand::kLvbCheckData, "CMD_QX2_LVB_CHECK_DATA"),
    Row<QxFrameMetricsParams, validate_QX2_FRAME_METRICS, Qx2CmdFrameMetrics>(QxCommand::kFrameMetrics,
                                                                              "CMD_QX2_FRAME_METRICS"),
    Row<QxCacheBitsParams, validate_QX2_CACHE_PURGE_MEMORY_CACHE, Qx2CmdStoreDisambiguationData>(
        QxCommand::kHandleDisambiguationData, "CMD_QX2_HANDLE_DISAMBIGUATION_DATA"),
    Row<QxUncachedBitmapParams, ParseBitbltImageAvoidCache, Qx2CmdBitbltImageAvoidCache>(
        QxCommand::kBitbltImageAvoidCache, "CMD_QX2_BITBLT_IMAGE_AVOIDCACHE", QxCommandEffect::kDraws),
    Row<QxUncachedBitmapParams, ParseExtendBitbltImageAvoidCache, Qx2CmdBitbltImageAvoidCache>(
        QxCommand::kExtendBitbltImageAvoidCache, "CMD_QX2_EXTEND_BITBLT_IMAGE_AVOIDCACHE", QxCommandEffect::kDraws),
    Row<QxGradientFillParams, ParseGradientFill, Qx2CmdGradientFill>(QxCommand::kGradientFill, "CMD_QX2_GRADIENT_FILL",
                                                                     QxCommandEffect::kDraws),
    Row<QxUncachedBitmapParams, ParseBitbltImageRegionAvoidCache, Qx2CmdBitbltImageAvoidCache>(
        QxCommand::kBitbltImageRegionAvoidCache, "CMD_QX2_BITBLT_IMAGE_REGION_AVOIDCACHE", QxCommandEffect::kDraws),
    Row<QxTextTrackingDrawParams, validate_QX2_TEXT_TRACKING_DRAW, Qx2CmdTextTrackingDraw>(
        QxCommand::kTextTrackingDraw, "CMD_QX2_TEXT_TRACKING_DRAW", QxCommandEffect::kDraws),
    Row<QxTextTrackingDeleteParams, validate_QX2_TEXT_TRACKING_DELETE, Qx2CmdTextTrackingDelete>(
        QxCommand::kTextTrackingDelete, "CMD_QX2_TEXT_TRACKING_DELETE", QxCommandEffect::kDraws),
    Row<QxUncachedBitmapParams, ParseBitbltImageAvoidCacheEx, Qx2CmdBitbltImageAvoidCache>(
        QxCommand::kBitbltImageAvoidCacheEx, "CMD_QX2_BITBLT_IMAGE_AVOIDCACHE_EX", QxCommandEffect::kDraws),
    Row<QxRttParams, validate_QX2_S2C_INITIATE_YRA_RTT, Qx2CmdInitiateRtt>(QxCommand::kInitiateRtt,
                                                                           "CMD_QX2_S2C_INITIATE_YRA_RTT"),
    Row<QxRttParams, validate_QX2_S2C_RTT_PING_RESPONSE, Qx2CmdRttPingResponse>(QxCommand::kRttPingResponse,
                                                                                "CMD_QX2_S2C_RTT_PING_RESPONSE"),
    Row<QxRttParams, validate_QX2_S2C_RTT_PING_REQUEST, Qx2CmdRttPingRequest>(QxCommand::kRttPingRequest,
                                                                              "CMD_QX2_S2C_RTT_PING_REQUEST"),
    Row<QxCreateContextParams, validate_QX2_CREATE_LOSSTOLERANT_CONTEXT, Qx2CmdVideocodecCreateContext>(
        QxCommand::kCreateLossTolerantContext, "CMD_QX2_CREATE_LOSSTOLERANT_CONTEXT"),
    Row<QxUpdateContextParams, validate_QX2_UPDATE_LOSSTOLERANT_CONTEXT, Qx2CmdVideocodecUpdateContext>(
        QxCommand::kUpdateLossTolerantContext, "CMD_QX2_UPDATE_LOSSTOLERANT_CONTEXT"),
    Row<QxNoParams, validate_QX2_SYNC_POINT, Qx2CmdSyncPoint>(QxCommand::kSyncPoint, "CMD_QX2_SYNC_POINT"),
    Row<QxLossTolerantPayloadParams, validate_QX2_LOSS_TOLERANT_PAYLOAD, Qx2CmdLossTolerantPayload>(
        QxCommand::kLossTolerantPayload, "CMD_QX2_LOSS_TOLERANT_PAYLOAD"),
    Row<QxScreenCaptureParams, validate_QX2_SCREEN_CAPTURE_REQUEST, Qx2CmdScreenCaptureRequest>(
        QxCommand::kScreenCaptureRequest, "CMD_QX2_SCREEN_CAPTURE_REQUEST"),
}};

// A row left out or out of order would leave an id without a name or run another id's command. Every row that is
// written has its run (the row makers set it); a function pointer is not compared here, since the sanitizers'
// instrumentation makes that comparison no constant expression.
constexpr bool EveryRowSitsAtItsId() {
  for (size_t i = 0; i < kCommands.size(); ++i) {
    const QxCommandRow& row = kCommands[i];
    if (QxCommandByte(row.id) != kQxFirstCommand + i || !row.name) return false;
  }
  return true;
}
static_assert(EveryRowSitsAtItsId(), "every command id has its row, named, at its id");

const QxCommandRow* RowOf(uint8_t byte) {
  if (byte < kQxFirstCommand || byte > kQxLastCommand) return nullptr;
  return &kCommands[byte - kQxFirstCommand];
}

}  // namespace

const std::array<QxCommandRow, kQxCommandCount>& QxCommandTable() {
  return kCommands;
}

const char* QxCommandName(uint8_t byte) {
  const QxCommandRow* row = RowOf(byte);
  return row ? row->name : "Invalid QX command";
}

QxCommandEffect QxCommandEffectOf(uint8_t byte) {
  const QxCommandRow* row = RowOf(byte);
  return row ? row->effect : QxCommandEffect::kNone;
}

bool IsDrawingCommand(uint8_t byte) {
  return QxCommandEffectOf(byte) == QxCommandEffect::kDraws;
}
