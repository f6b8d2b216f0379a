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

constexpr uint8_t kInit = 0x90;

// The handler's run: INIT's without the mutex, every other under it.
uint32_t RunHandler(QxSessionContext& session, uint8_t byte, QxHandlerThunk thunk, void* params) {
  if (byte == kInit) {
    const uint32_t status = QxExecCommand(session, byte, thunk, params);
    session.initSeen = 1;
    return status;
  }
  const QxProtocolLock lock;
  if (session.handlerCount == 0)
    DVQ_TRACE(DVQ_INFO, "QxPrepareAndDispatch: first locked command %s", QxCommandName(byte));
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
constexpr QxCommandRow Row(const char* name) {
  return {name, &RunCommand<Params, Parse, Handle>};
}

// A command that has neither operands nor a handler: its byte is all it takes.
constexpr QxCommandRow Bare(const char* name) {
  return Row<QxNoParams, nullptr, nullptr>(name);
}

const std::array<QxCommandRow, kQxCommandCount> kCommands = {{
    Row<QxInitParams, validate_Qx2Init, Qx2CmdInit>("CMD_QX2_INIT"),
    Row<QxMousePointerParams, validate_QX2_SET_MOUSE_POINTER, Qx2CmdSetMousePointer>("CMD_QX2_SET_MOUSE_POINTER"),
    Row<QxNoParams, nullptr, Qx2CmdHideMousePointer>("CMD_QX2_HIDE_MOUSE_POINTER"),
    Row<QxNoParams, nullptr, Qx2CmdChangeNullClipRegion>("CMD_QX2_NULL_CLIP_REGION"),
    Row<QxSimpleClipParams, validate_QX2_SIMPLE_CLIP_REGION, Qx2CmdChangeSimpleClipRegion>(
        "CMD_QX2_SIMPLE_CLIP_REGION"),
    Row<QxComplexClipParams, validate_QX2_COMPLEX_CLIP_REGION, Qx2CmdChangeComplexClipRegion>(
        "CMD_QX2_COMPLEX_CLIP_REGION"),
    Row<QxColorParams, validate_QX2_NEW_SOLID_BRUSH, Qx2CmdNewSolidBrush>("CMD_QX2_NEW_SOLID_BRUSH"),
    Row<QxPatternBrushParams, validate_QX2_NEW_PATTERN_BRUSH, Qx2CmdNewPatternBrush>("CMD_QX2_NEW_PATTERN_BRUSH"),
    Row<QxNoParams, nullptr, Qx2CmdChangeTextMode>("CMD_QX2_CHANGE_TEXT_MODE"),
    Row<QxColorParams, validate_QX2_CHANGE_TEXT_COLOR, Qx2CmdChangeTextColor>("CMD_QX2_CHANGE_TEXT_COLOR"),
    Row<QxColorParams, validate_QX2_CHANGE_TEXT_BACKGROUND_COLOR, Qx2CmdChangeTextBackgroundColor>(
        "CMD_QX2_CHANGE_TEXT_BACKGROUND_COLOR"),
    Row<QxPaletteParams, validate_QX2_CHANGE_PALETTE, Qx2CmdChangePalette>("CMD_QX2_CHANGE_PALETTE"),
    Row<QxFillParams, validate_QX2_SOLID_FILL, Qx2CmdSolidFill>("CMD_QX2_SOLID_FILL"),
    Row<QxFillNewColorParams, validate_QX2_SOLID_FILL_NEW_COLOR, Qx2CmdSolidFillNewColor>(
        "CMD_QX2_SOLID_FILL_NEW_COLOR"),
    Row<QxFillParams, validate_QX2_SOLID_FILL, Qx2CmdSolidFillWithOutClipping>("CMD_QX2_SOLID_FILL_NO_CLIPPING"),
    Row<QxFillNewColorParams, validate_QX2_SOLID_FILL_NEW_COLOR, Qx2CmdSolidFillNewColorWithOutClipping>(
        "CMD_QX2_SOLID_FILL_NEW_COLOR_NO_CLIPPING"),
    Row<QxBitbltTrickParams, validate_QX2_PARTIAL_BITBLT_TRICK, Qx2CmdPartialBitbltTrick>(
        "CMD_QX2_PARTIAL_BITBLT_TRICK"),
    Row<QxBitbltTrickParams, validate_QX2_BITBLT_TRICK, Qx2CmdBitbltTrick>("CMD_QX2_BITBLT_TRICK"),
    Row<QxScreenCopyParams, validate_QX2_SCR_TO_SCR_BLT, Qx2CmdSrcToSrcBlt>("CMD_QX2_SCR_TO_SCR_BLT"),
    Row<QxBitBltParams, validate_QX2_BITBLT, Qx2CmdBitBlt>("CMD_QX2_BITBLT"),
    Row<QxTextOutParams, validate_QX2_TEXTOUT, Qx2CmdTextOut>("CMD_QX2_TEXTOUT"),
    Row<QxDrawPathParams, ParseDrawPath, Qx2CmdDrawPath>("CMD_QX2_DRAW_PATH"),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, NewObject>("CMD_QX2_CACHE_NEW_OBJECT"),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, NewObject>("CMD_QX2_CACHE_NEW_OBJECT_INCOMPLETE"),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, ExtendObject>("CMD_QX2_CACHE_EXTEND_OBJECT"),
    Row<QxCacheObjectParams, validate_QX2_CACHE_NEW_OBJECT, ExtendObject>("CMD_QX2_CACHE_EXTEND_OBJECT_INCOMPLETE"),
    Bare("CMD_QX2_CACHE_WRITE_DISK_OBJECTS"),
    Bare("CMD_QX2_CACHE_WRITE_DISK_COOKIES"),
    Bare("CMD_QX2_CACHE_READ_DISK_OBJECT"),
    Row<QxCacheBitsParams, validate_QX2_CACHE_PURGE_MEMORY_CACHE, PurgeMemoryCache>("CMD_QX2_CACHE_PURGE_MEMORY_CACHE"),
    Row<QxStopwatchParams, validate_QX2_START_STOPWATCH, Qx2CmdStartStopwatch>("CMD_QX2_START_STOPWATCH"),
    Row<QxStopwatchParams, validate_QX2_START_STOPWATCH, Qx2CmdStopStopwatch>("CMD_QX2_STOP_STOPWATCH"),
    Row<QxCacheRecoveryMarkerParams, validate_QX2_CACHE_RECOVERY_MARKER, Qx2CmdCacheRecoveryMarker>(
        "CMD_QX2_CACHE_RECOVERY_MARKER"),
    Bare("CMD_QX2_SAVE_SCREEN_BITS"),
    Bare("CMD_QX2_RESTORE_AND_FREE_SCREEN_BITS"),
    Bare("CMD_QX2_FREE_SCREEN_BITS"),
    Row<QxSurfaceParams, validate_QX2_CREATE_SURFACE, Qx2CmdCreateSurface>("CMD_QX2_CREATE_SURFACE"),
    Row<QxSurfaceParams, validate_QX2_DELETE_SURFACE, Qx2CmdDeleteSurface>("CMD_QX2_DELETE_SURFACE"),
    Row<QxSurfaceParams, validate_QX2_DELETE_SURFACE, Qx2CmdChangeSurface>("CMD_QX2_CHANGE_SURFACE"),
    Bare("CMD_QX2_BITBLT_FLITVIEW"),
    Bare("CMD_QX2_CREATE_FLITVIEW_IMAGE"),
    Bare("CMD_QX2_DELETE_FLITVIEW_IMAGE"),
    Bare("CMD_QX2_ASSOCIATE_FLITVIEW_DATA_CHUNK"),
    Row<QxNoParams, validate_QX2_ACTIVATE_QUILLEX_REDUCER, nullptr>("CMD_QX2_ACTIVATE_QUILLEX_REDUCER"),
    Row<QxNoParams, nullptr, Qx2CmdRestoreMousePointer>("CMD_QX2_RESTORE_MOUSE_POINTER"),
    Bare("CMD_QX2_STRETCHIMAGE_FLITVIEW"),
    Row<QxNoParams, validate_QX2_END_OF_FRAME, Qx2CmdEndOfFrame>("CMD_QX2_END_OF_FRAME"),
    Bare("CMD_QX2_LVB_CHECK_DATA"),
    Row<QxFrameMetricsParams, validate_QX2_FRAME_METRICS, Qx2CmdFrameMetrics>("CMD_QX2_FRAME_METRICS"),
    Row<QxCacheBitsParams, validate_QX2_CACHE_PURGE_MEMORY_CACHE, Qx2CmdStoreDisambiguationData>(
        "CMD_QX2_HANDLE_DISAMBIGUATION_DATA"),
    Row<QxUncachedBitmapParams, ParseBitbltImageAvoidCache, Qx2CmdBitbltImageAvoidCache>(
        "CMD_QX2_BITBLT_IMAGE_AVOIDCACHE"),
    Row<QxUncachedBitmapParams, ParseExtendBitbltImageAvoidCache, Qx2CmdBitbltImageAvoidCache>(
        "CMD_QX2_EXTEND_BITBLT_IMAGE_AVOIDCACHE"),
    Row<QxGradientFillParams, ParseGradientFill, Qx2CmdGradientFill>("CMD_QX2_GRADIENT_FILL"),
    Row<QxUncachedBitmapParams, ParseBitbltImageRegionAvoidCache, Qx2CmdBitbltImageAvoidCache>(
        "CMD_QX2_BITBLT_IMAGE_REGION_AVOIDCACHE"),
    Row<QxTextTrackingDrawParams, validate_QX2_TEXT_TRACKING_DRAW, Qx2CmdTextTrackingDraw>(
        "CMD_QX2_TEXT_TRACKING_DRAW"),
    Row<QxTextTrackingDeleteParams, validate_QX2_TEXT_TRACKING_DELETE, Qx2CmdTextTrackingDelete>(
        "CMD_QX2_TEXT_TRACKING_DELETE"),
    Row<QxUncachedBitmapParams, ParseBitbltImageAvoidCacheEx, Qx2CmdBitbltImageAvoidCache>(
        "CMD_QX2_BITBLT_IMAGE_AVOIDCACHE_EX"),
    Row<QxRttParams, validate_QX2_S2C_INITIATE_YRA_RTT, Qx2CmdInitiateRtt>("CMD_QX2_S2C_INITIATE_YRA_RTT"),
    Row<QxRttParams, validate_QX2_S2C_RTT_PING_RESPONSE, Qx2CmdRttPingResponse>("CMD_QX2_S2C_RTT_PING_RESPONSE"),
    Row<QxRttParams, validate_QX2_S2C_RTT_PING_REQUEST, Qx2CmdRttPingRequest>("CMD_QX2_S2C_RTT_PING_REQUEST"),
    Row<QxCreateContextParams, validate_QX2_CREATE_LOSSTOLERANT_CONTEXT, Qx2CmdVideocodecCreateContext>(
        "CMD_QX2_CREATE_LOSSTOLERANT_CONTEXT"),
    Row<QxUpdateContextParams, validate_QX2_UPDATE_LOSSTOLERANT_CONTEXT, Qx2CmdVideocodecUpdateContext>(
        "CMD_QX2_UPDATE_LOSSTOLERANT_CONTEXT"),
    Row<QxNoParams, validate_QX2_SYNC_POINT, Qx2CmdSyncPoint>("CMD_QX2_SYNC_POINT"),
    Row<QxLossTolerantPayloadParams, validate_QX2_LOSS_TOLERANT_PAYLOAD, Qx2CmdLossTolerantPayload>(
        "CMD_QX2_LOSS_TOLERANT_PAYLOAD"),
    Row<QxScreenCaptureParams, validate_QX2_SCREEN_CAPTURE_REQUEST, Qx2CmdScreenCaptureRequest>(
        "CMD_QX2_SCREEN_CAPTURE_REQUEST"),
}};

}  // namespace

const std::array<QxCommandRow, kQxCommandCount>& QxCommandTable() {
  return kCommands;
}

const char* QxCommandName(uint8_t byte) {
  if (byte < kQxFirstCommand || byte > kQxLastCommand) return "Invalid QX command";
  return kCommands[byte - kQxFirstCommand].name;
}
