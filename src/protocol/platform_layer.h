#pragma once
// The platform layer: the versioned record of session callbacks and engine services through which protocol code
// (parsers, handlers, the cache, capability building, the display joins) reaches the engine. DriverOpen makes it and
// keeps it in the session context; the protocol teardown frees it. Its slots are fixed positions of 64 bits each.
//
// A caller uses an entry only through PlatformEntry/PlatformEntryV2 below, which check that the record exists, is of
// a known version and holds the entry. Entries take no locks; they run on the command thread (under
// QxProtocolMutex), on timer threads and on capture send threads.
//
// The entries live by subject in platform_services.cc (memory, timers, time, events, graphics queries),
// platform_upstream.cc, platform_monitors.cc, platform_pointer.cc, platform_capture.cc and platform_channels.cc;
// platform_layer.cc makes and fills the record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "engine/driver_link.h"
#include "engine/helper_libraries.h"
#include "engine/records.h"

struct QxSessionContext;
struct QxCapabilityRecord;

inline constexpr uint32_t kPlatformLayerVersion1 = 0x100100f8;
inline constexpr uint32_t kPlatformLayerVersion2 = 0x100200f8;

// Upstream priorities of SendToServer and SendToServerDirect; others travel as 0.
inline constexpr uint32_t kUpstreamPriorityNormal = 0;
inline constexpr uint32_t kUpstreamPriorityHigh = 1;
inline constexpr uint32_t kUpstreamPriorityHighest = 2;

using PlSessionCallback = void (*)(engine::DriverRecord* driver);
using PlSendFunction = bool (*)(engine::DriverRecord* driver, const void* data, uint16_t length, uint32_t priority);

struct PlatformLayerInterface {
  uint32_t version;
  uint32_t reserved4;
  engine::DriverRecord* driver;
  PlSessionCallback sessionStart;   // QxSessionStart: called by the INIT handler
  PlSessionCallback sessionNotify;  // QxSessionNotify: called when drawing stops
  PlSessionCallback frameEnd;       // null in this driver
  void* (*allocate)(uint32_t size);
  void* (*allocateZeroed)(uint32_t size);
  void* (*allocateAlt)(uint32_t ignored, uint32_t size);
  uint32_t (*free)(void* block);
  void* (*copy)(void* destination, const void* source, size_t count);
  void* (*fill)(void* destination, int byte, size_t count);
  bool (*createTimer)(void* context, engine::TimerCallback callback, engine::TimerHandle* handle);
  void (*destroyTimer)(engine::TimerHandle* handle);
  bool (*setTimerPeriod)(engine::TimerHandle handle, uint32_t milliseconds);
  bool (*enableTimer)(engine::TimerHandle handle, bool enable);
  bool (*queryGraphicsValue)();
  bool (*queryGraphicsValueOk)();
  uint32_t (*getTime)();
  void (*raiseEvent)(uint8_t code, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
  PlSendFunction sendToServer;
  void (*getMonitorLayout)(base::Rect* bounds);
  void (*getMonitorInfo)(QxSessionContext* session, QxCapabilityRecord* capabilities);
  void (*updateGraphicsMode)(QxSessionContext* session, const engine::ModeArgument* mode);
  bool (*setPointer)(engine::DriverRecord* driver, uint64_t image);
  uint32_t (*createAndSetCursor)(QxSessionContext* session, uint32_t hotSpotX, uint32_t hotSpotY, bool monochrome,
                                 const void* firstData, const engine::PointerBitmapDescriptor* first,
                                 const void* secondData, const engine::PointerBitmapDescriptor* second);
  void* (*allocateStaging)(QxSessionContext* session, uint32_t size);
  uint32_t (*none)();
  uint32_t (*freeDecodeStaging)(QxSessionContext* session);
  bool (*openMtopChannel)(QxSessionContext* session, uint32_t id, const std::string& token, std::string* text);
  void* reserved29;
  void* reserved30;
  // Version 2 only.
  bool (*validateSessionCapture)(QxSessionContext* session, uint32_t id, const char* module, const std::string& token,
                                 std::string* text);
  PlSendFunction sendToServerDirect;
  bool (*queryWardvaleScreenCapture)();
  void (*queryQxiChannel)(QxSessionContext* session, uint8_t flag);
};
static_assert(offsetof(PlatformLayerInterface, driver) == 1 * 8);
static_assert(offsetof(PlatformLayerInterface, allocate) == 5 * 8);
static_assert(offsetof(PlatformLayerInterface, fill) == 10 * 8);
static_assert(offsetof(PlatformLayerInterface, createTimer) == 11 * 8);
static_assert(offsetof(PlatformLayerInterface, getTime) == 17 * 8);
static_assert(offsetof(PlatformLayerInterface, sendToServer) == 19 * 8);
static_assert(offsetof(PlatformLayerInterface, setPointer) == 23 * 8);
static_assert(offsetof(PlatformLayerInterface, freeDecodeStaging) == 27 * 8);
static_assert(offsetof(PlatformLayerInterface, openMtopChannel) == 28 * 8);
static_assert(offsetof(PlatformLayerInterface, validateSessionCapture) == 31 * 8);
static_assert(offsetof(PlatformLayerInterface, queryQxiChannel) == 34 * 8);
inline constexpr size_t kPlatformLayerVersion1Bytes = 31 * 8;
inline constexpr size_t kPlatformLayerVersion2Bytes = 35 * 8;
static_assert(sizeof(PlatformLayerInterface) == kPlatformLayerVersion2Bytes);

inline bool PlatformUsable(const PlatformLayerInterface* platform) {
  return platform && platform->version >= kPlatformLayerVersion1;
}
inline bool PlatformUsableV2(const PlatformLayerInterface* platform) {
  return platform && platform->version >= kPlatformLayerVersion2;
}

// An entry of slots 1 to 28, or null when it may not be used.
template <typename Entry>
Entry PlatformEntry(const PlatformLayerInterface* platform, Entry PlatformLayerInterface::*slot) {
  return PlatformUsable(platform) ? platform->*slot : Entry{};
}
// An entry of slots 31 to 34, or null when it may not be used.
template <typename Entry>
Entry PlatformEntryV2(const PlatformLayerInterface* platform, Entry PlatformLayerInterface::*slot) {
  return PlatformUsableV2(platform) ? platform->*slot : Entry{};
}

// Makes a zero-filled record of the requested version; an unknown request is answered with version 2, which is
// written back to it. The record is the caller's, freed with QxDestroyPlatformLayer.
PlatformLayerInterface* QxCreatePlatformLayer(uint32_t* requestedVersion);
// Frees a record of a known version; others are left alone.
void QxDestroyPlatformLayer(PlatformLayerInterface* platform);

// Makes the session's record and fills its entries. False, traced, when no record was made.
bool InitializePlatformLayer(PlatformLayerInterface** platform, engine::DriverRecord* driver,
                             PlSessionCallback sessionStart, PlSessionCallback sessionNotify,
                             PlSessionCallback frameEnd);

// The monitor layout that the engine last reported, kept for the process.
engine::MonitorLayout& KeptMonitorLayout();
// Asks the engine for a fresh layout into the kept one (kind: engine::kLayoutRequest, or
// engine::kLayoutRequestForPointer). False, keeping the old layout, when the engine refuses.
bool RefreshMonitorLayout(uint32_t requestKind = engine::kLayoutRequest);
// The layout's monitors; a count above the nine entries of the record counts as nine.
uint32_t MonitorCount(const engine::MonitorLayout& layout);
// The bounding rectangle of the layout's monitors (rectangle B when the layout is scaled, else A), always
// containing the origin.
base::Rect MonitorBoundingRect(const engine::MonitorLayout& layout);
// The monitor section (and the DPI section) of a capability record from a layout, as capability 17 sends it:
// rectangles B and D of a scaled layout, else A and C.
void FillMonitorInfo(const engine::MonitorLayout& layout, const QxSessionContext& session, QxCapabilityRecord& record);

// The folder of the process's executable file: its path up to, not including, the last backslash or slash; the
// whole path when it holds neither.
std::string GetModuleDirectoryA();

// The engine's event callback (set-information class 41), which PlRaiseEvent calls as (context, code, values).
using PlEventCallback = void (*)(uint64_t context, uint8_t code, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
void PlSetEventCallback(PlEventCallback callback, uint64_t context);

// The engine's channel number of another channel driver (WD query class 59); 0 when there is none, or for a name
// longer than seven characters.
uint16_t QueryChannelByName(engine::DriverRecord* driver, const char* name);

// WD query class 54: true when the engine knows the position (word 8 set, word 12 clear), which telemetry takes to
// mean a seamless session; value gets word 16, or 0 when the query fails.
bool WdQueryClass6(engine::DriverRecord* driver, uint32_t* value = nullptr);
