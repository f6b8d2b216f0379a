/*
 * Takes in the INIT operands, checks them against the limits the session holds, records them there
 * and brings the drawing side up. The parser leaves its verdict in checksPassed; the handler then
 * stops whatever runs, fills the session fields and the cache geometry, and starts afresh, making
 * the display before the sharing, tracking and session resources that follow it. runState is the
 * shared switch: the start sets it, and both the stop and the sync point do nothing to the drawing
 * side unless it says running. The acknowledgement goes out only after a successful start.
 */
#include "protocol/commands/init_command.h"

#include <array>

#include "base/byte_writer.h"
#include "display/display_map.h"
#include "display/metrics.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/command_stream.h"
#include "protocol/command_table.h"
#include "protocol/commands/session_resources.h"
#include "protocol/commands/surface_sharing.h"
#include "protocol/dispatcher.h"
#include "protocol/images/bitmap_receive.h"
#include "protocol/images/colour_codes.h"
#include "protocol/images/display_factory.h"
#include "protocol/images/uncached_bitmap.h"
#include "protocol/loss_tolerant/video_context_commands.h"
#include "protocol/platform_layer.h"
#include "protocol/protocol_mutex.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_packets.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kCapsVersion = 3;
constexpr uint32_t kMinWindowSide = 24;
constexpr uint32_t kMinCachePower = 3;
constexpr uint32_t kMinHandlePower = 1;
// The cache must hold at least eight objects of the greatest length: a cachePower of 20 gives
// 1048576, so maxObjectLength may be at most 131072. The 64-bit type makes the products below
// 64-bit as well.
constexpr uint64_t kObjectsPerCacheAtLeast = 8;

// The trace names of INIT's colour modes; their colour modes are those of the bitmap headers' colour codes.
constexpr std::array<const char*, colour_code::kHighest + 1> kColourModeNames = {"Unknown color mode",
                                                                                 "Paletted 1 bpp",
                                                                                 "Paletted 4 bpp",
                                                                                 "Paletted 8 bpp",
                                                                                 "RGB 15 bpp",
                                                                                 "RGB 24 bpp",
                                                                                 "NULL",
                                                                                 "NULL",
                                                                                 "NULL",
                                                                                 "NULL",
                                                                                 "NULL"};

// A failed check reports its own text before the rejection.
bool Refuse(QxCommandStream& stream, const char* text) {
  // The result is not always false: true means that the rejection is let through and parsing goes
  // on.
  QxProtocolErrorReport(text, stream.commandByte, stream.reader.All(), stream.errorInfo);
  return QxDataRejected(stream);
}

// Gives two answers: the return value says whether the operands passed, carryOn whether the parser
// goes on. A failure that is let through gives false with carryOn true. Only the first failing
// check of the chain is reported.
bool ChecksPass(QxCommandStream& stream, const QxSessionContext& session, const QxInitParams& p, bool& carryOn) {
  carryOn = true;
  // cachePower has only a lower bound in this chain, so the last check masks it to keep the shift
  // below 32: a power of 35 counts as 3 there, and only object lengths 0 and 1 pass.
  // CheckCacheGeometry later holds the full value against cachePowerLimit.
  const char* failure = nullptr;
  // This bound also keeps the handler's index into kColourModeNames inside the table, which has
  // kHighest + 1 entries.
  if (p.qx2ColorMode > colour_code::kHighest) {
    failure = "validate_Qx2Init: error condition hit: p->qx2ColorMode > (QX2_24BPP)";
  } else if (p.clientWndWidth < kMinWindowSide) {
    failure = "validate_Qx2Init: error condition hit: p->clientWndWidth < (24)";
  } else if (p.clientWndHeight < kMinWindowSide) {
    failure = "validate_Qx2Init: error condition hit: p->clientWndHeight < (24)";
  } else if (p.cachePower < kMinCachePower) {
    failure = "validate_Qx2Init: error condition hit: p->cachePower < (3)";
  } else if (p.handlePower < kMinHandlePower || p.handlePower > session.handlePowerLimit) {
    failure =
        "validate_Qx2Init: error condition hit: p->handlePower < (1) || p->handlePower > "
        "(pInst->QxCommon.IniQx2CacheHandlePower)";
  } else if (p.maxObjectLength > session.maxObjectSizeLimit) {
    failure = "validate_Qx2Init: error condition hit: p->maxObjectLength > (pInst->QxCommon.IniQx2MaxCacheObjSize)";
  } else if (kObjectsPerCacheAtLeast * p.maxObjectLength > (uint64_t{1} << (p.cachePower & 31))) {
    // In 64 bits: a vast object length must not wrap into a small product.
    failure =
        "validate_Qx2Init: assert 1, condition failed: ((8L * p->maxObjectLength) <= ((uint32_t)1L << "
        "p->cachePower))";
  }
  if (!failure) return true;
  carryOn = Refuse(stream, failure);
  return false;
}

// Each value is stored before it is checked, so after a refusal the geometry holds the values up
// to and including the refused one and defaults in the rest. A status other than done ends INIT
// before anything is started.
uint32_t CheckCacheGeometry(QxSessionContext& session, const QxInitParams& p) {
  ovn::gfx::cache::CacheGeometry& cache = session.bitmapCache.geometry;
  cache = {};
  cache.cachePower = p.cachePower;
  if (p.cachePower > session.cachePowerLimit) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdInit: cache power %u above %u", p.cachePower, session.cachePowerLimit);
    return kQxValueRejected;
  }
  cache.handlePower = p.handlePower;
  if (p.handlePower > session.handlePowerLimit) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdInit: handle power %u above %u", p.handlePower, session.handlePowerLimit);
    return kQxValueRejected;
  }
  cache.maxObjectSize = p.maxObjectLength;
  // The power has been held to cachePowerLimit by now, so the shift takes it unmasked, unlike in
  // the parser's check.
  if (p.maxObjectLength > session.maxObjectSizeLimit ||
      kObjectsPerCacheAtLeast * p.maxObjectLength > (uint64_t{1} << p.cachePower)) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdInit: object length %u refused", p.maxObjectLength);
    return kQxValueRejected;
  }
  // The chunk power comes from the session and not from the operands, and is set only once all the
  // others have passed.
  cache.chunkPower = session.chunkPower;
  return kQxDone;
}

// Sends five bytes: the packet type and the 32-bit echo value exactly as INIT brought it.
void SendInitAcknowledgement(QxSessionContext& session) {
  base::ByteWriter packet;
  packet.U8(static_cast<uint8_t>(QxPacketType::kInitAcknowledgement)).U32(session.echoValue);
  QxSendToServer(session, packet.Data());
}

// The primary surface may advertise a capability value of its own; the server hears of a change.
void AdvertisePrimarySurface(QxSessionContext& session) {
  ovn::gfx::GfxSurface* primary = session.display ? session.display->GetSurface(0) : nullptr;
  if (!primary) return;
  const uint32_t value = primary->CapabilityValue();
  // The last value sent is kept in the session, so a repeated INIT with an unchanged surface value
  // sends nothing.
  if (value == session.cap46Value) return;
  session.cap46Value = value;
  SendUpdatedCaps(&session);
}

// The first start makes the tracker over the client's own monitors; it stays through later stops and starts.
void StartVisuallyReadyTracking(QxSessionContext& session) {
  QxCapabilityRecord client;
  if (const auto monitors = PlatformEntry(session.platform, &PlatformLayerInterface::getMonitorInfo))
    monitors(&session, &client);
  const std::vector<base::Rect> grid = VisuallyReadyMonitors(client);
  // The platform callback and the monitor grid are done before the lock is taken. The test and the
  // creation share one lock, so that two callers cannot both find the tracker missing.
  const QxProtocolLock lock;
  if (session.visReady) return;
  session.visReady = std::make_unique<Qx2VisReady>(session);
  session.visReady->SignalStart(visually_ready::kStartMode, grid, true);
}

}  // namespace

// Reads the fixed operands, checks them, then reads the capability block that versions from 3 on
// append. The two values read into ignored are taken only to move the stream past them.
bool validate_Qx2Init(QxCommandStream& stream, QxInitParams& p) {
  uint8_t version = 0;
  uint32_t ignored = 0;
  if (!StreamReadU8(stream, version) || !StreamReadU32(stream, p.echoValue) || !StreamReadU8(stream, p.qx2ColorMode) ||
      !StreamReadPackedPair(stream, p.clientWndWidth, p.clientWndHeight) || !StreamReadVarUInt(stream, p.cachePower) ||
      !StreamReadVarUInt(stream, p.handlePower) || !StreamReadVarUInt(stream, p.maxObjectLength) ||
      !StreamReadVarUInt(stream, ignored) || !StreamReadVarUInt(stream, ignored))
    return QxDataRejected(stream);
  p.version = version;

  bool carryOn = true;
  const bool checked = ChecksPass(stream, *stream.session, p, carryOn);
  if (!carryOn) return false;

  // The block is a 16-bit length, a 16-bit word that is dropped, and then that many bytes. It is
  // read even when a failed check was let through, so that the stream ends up behind the whole
  // command.
  if (p.version >= kCapsVersion) {
    uint16_t capsLength = 0, reserved = 0;
    if (!StreamReadU16(stream, capsLength) || !StreamReadU16(stream, reserved) ||
        !StreamReadBytes(stream, capsLength, p.capsData))
      return QxDataRejected(stream);
    p.hasCaps = true;
  }
  p.checksPassed = checked;
  // Whatever point earlier commands left behind, the next ones start from the origin.
  stream.SetLastPoint({0, 0});
  return true;
}

uint32_t Qx2CmdInit(QxSessionContext& session, QxInitParams& p) {
  // A rejection that the settings let through changes nothing, neither stopping nor starting.
  if (!p.checksPassed) return kQxDone;
  // The stop must come before the start: Qx2Start overwrites session.display, and the old pointer
  // is what Qx2Stop needs to remove the earlier display. On a first INIT it does nothing.
  Qx2Stop(session);

  session.echoValue = p.echoValue;
  // The mode indexes the name table below without a test of its own; checksPassed vouches that it
  // is at most kHighest.
  const uint8_t mode = p.qx2ColorMode;
  DVQ_TRACE(DVQ_INFO, "Qx2CmdInit: version %u, %s", p.version, kColourModeNames[mode]);
  session.desktopColourCode = ColorModeOfCode(mode);
  session.desktopWidth = p.clientWndWidth;
  session.desktopHeight = p.clientWndHeight;

  if (const uint32_t status = CheckCacheGeometry(session, p)) return status;
  if (p.hasCaps && !ReceiveServerCaps(session.capabilities, p.capsData)) return kQxParseFailed;
  // A stop of a running session has cleared this copy, so it is set again before the start. When
  // INIT brought no capability block, it comes from what session.capabilities already held.
  session.hashHandles = session.capabilities.hashHandles;

  // A suspended session keeps the operands and the geometry but gets no display and no
  // acknowledgement. runState stays off, so a later stop or sync point finds nothing to do.
  if (session.sessionMode == QxSessionContext::kSuspendedSessionMode) {
    session.suspended = 1;
    return kQxDone;
  }
  if (const uint32_t status = Qx2Start(session)) return status;

  SendInitAcknowledgement(session);
  if (const auto start = PlatformEntry(session.platform, &PlatformLayerInterface::sessionStart)) start(session.driver);
  ResetReceivedUncachedBitmapData();
  AdvertisePrimarySurface(session);
  return kQxDone;
}

uint32_t Qx2Start(QxSessionContext& session) {
  // Through the replaceable factory, whose default is CreateGfxDisplay.
  const CreateGfxDisplayFunction factory = GetCreateGfxDisplayFactory();
  std::unique_ptr<ovn::gfx::GfxDisplay> display = factory ? factory(session) : nullptr;
  if (!display) {
    DVQ_TRACE(DVQ_ERROR, "Qx2Start: no display");
    return kQxFailed;
  }
  // The address is taken before the move, since AddDisplay receives the owning pointer and the
  // session only borrows the display.
  ovn::gfx::GfxDisplay* made = display.get();
  if (!ovn::gfx::AddDisplay(std::move(display))) {
    DVQ_TRACE(DVQ_ERROR, "Qx2Start: the display could not be kept");
    return kQxFailed;
  }
  session.display = made;
  // From here on a stop has something to take down.
  session.runState = QxSessionContext::kRunning;
  Qx2StartSharing(session);
  StartVisuallyReadyTracking(session);

  const uint32_t status = InitSessionResources(session);
  DVQ_TRACE(DVQ_INFO, "Qx2Start: session resources %u", status);
  // runState is already set, so this stop runs in full. The caller still gets the status of the
  // resources, not that of the stop.
  if (status) Qx2Stop(session);
  return status;
}

uint32_t Qx2Stop(QxSessionContext& session) {
  if (session.runState != QxSessionContext::kRunning) return kQxDone;
  // The teardown goes the other way round from the start: resources first, then sharing, and the
  // display last, so that the earlier steps still find session.display set.
  ReleaseSessionResources(session, false);
  ResetLossTolerantVideo();
  session.hashHandles = 0;
  // Cleared before the callback, so that a stop called from inside it would return at once.
  session.runState = 0;
  if (const auto notify = PlatformEntry(session.platform, &PlatformLayerInterface::sessionNotify))
    notify(session.driver);
  Qx2StopSharing();
  if (session.display) {
    ovn::gfx::RemoveDisplay(session.display);
    session.display = nullptr;
  }
  return kQxDone;
}

bool validate_QX2_SYNC_POINT(QxCommandStream&, QxNoParams&) {
  return true;
}

uint32_t Qx2CmdSyncPoint(QxSessionContext& session) {
  // Before INIT there are no resources to make afresh, and none may be made that no stop would free.
  if (session.runState != QxSessionContext::kRunning) {
    DVQ_TRACE(DVQ_INFO, "Qx2CmdSyncPoint: drawing has not started");
    return kQxDone;
  }
  // The flag is true here and false in a full stop. Display and runState are left alone, and if
  // the new resources fail the session still counts as running; the status only goes back to the
  // caller.
  ReleaseSessionResources(session, true);
  const uint32_t status = InitSessionResources(session);
  // The metrics start over but keep their transport value, which is read out before the call
  // begins. This happens even when the resources failed.
  ovn::gfx::InitializeMetrics(ovn::gfx::Metrics().transport.load(std::memory_order_relaxed));
  return status;
}
