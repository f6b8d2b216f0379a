#pragma once
// The records that a driver exchanges with the engine through WD and OVNENG information classes, with the classes
// themselves. The layouts are shared with separately built code.

#include <cstddef>
#include <cstdint>

#include "engine/driver_link.h"

namespace engine {

// Classes of the WD query and set procedures (WdLink entries 6 and 7).
namespace wd_class {
inline constexpr uint32_t kModeObject = 22;        // set: u64 mode object
inline constexpr uint32_t kChannelNumber = 33;     // query: ChannelQueryRecord
inline constexpr uint32_t kDisplayMode = 42;       // query and set: DisplayModeRecord
inline constexpr uint32_t kPointerImage = 51;      // set: u64 pointer image, 0 hides
inline constexpr uint32_t kPositionInfo = 54;      // query: PositionInfo
inline constexpr uint32_t kChannelByName = 59;     // query: ChannelByNameRecord
inline constexpr uint32_t kDirectWrite = 86;       // query: DirectWriteQuery
inline constexpr uint32_t kDataArrivalHook = 108;  // set: DataArrivalHookRecord
inline constexpr uint32_t kTransport = 109;        // query: u64, nonzero for the second transport
inline constexpr uint32_t kChannelWrite = 112;     // set: ChannelWriteRecord
inline constexpr uint32_t kUnreliablePath = 113;   // set: u32 flag
}  // namespace wd_class

// Classes of OVNENG query and set information.
namespace engine_class {
inline constexpr uint32_t kDisplayInformation = 23;  // query: DisplayInformation
inline constexpr uint32_t kWindowObject = 27;        // set: u64 window object; no buffer clears it
inline constexpr uint32_t kPointerCleared = 29;      // set: no buffer
inline constexpr uint32_t kMonitorInformation = 44;  // set and query: u32
inline constexpr uint32_t kModeUpdateStyle = 57;     // set: no buffer, the style in the length argument
inline constexpr uint32_t kMonitorLayout = 59;       // query: MonitorLayout; the length argument is a request kind
inline constexpr uint32_t kNeighbourChannel = 87;    // query and set: a request to another channel driver
inline constexpr uint32_t kCaptureToken = 95;        // query: the expected token of local capture helpers, text
}  // namespace engine_class

// Request kinds of the monitor-layout query.
inline constexpr uint32_t kLayoutRequest = 2;
inline constexpr uint32_t kLayoutRequestForPointer = 4;

// The kind of a buffer handed to the data-arrival hook.
namespace arrival_kind {
inline constexpr uint32_t kReliable = 0;
inline constexpr uint32_t kUnreliable = 1;
inline constexpr uint32_t kSecond = 2;
}  // namespace arrival_kind

// The channel argument with which the engine delivers channel data.
inline constexpr uint16_t kDataChannelArgument = 9;

using DataArrivalHook = void (*)(DriverRecord* driver, uint16_t channelArgument, const uint8_t* data, uint16_t length,
                                 uint32_t kind);

struct DataArrivalHookRecord {
  uint16_t channel;
  uint8_t reserved2[6];
  DriverRecord* driver;
  DataArrivalHook hook;
  void* writeContext;  // filled by the engine
  uint8_t reserved32[48];
};
static_assert(sizeof(DataArrivalHookRecord) == 80);
static_assert(offsetof(DataArrivalHookRecord, driver) == 8 && offsetof(DataArrivalHookRecord, hook) == 16 &&
              offsetof(DataArrivalHookRecord, writeContext) == 24);

struct ChannelQueryRecord {
  const char* name;  // 7 characters, blank-padded
  uint16_t channel;  // filled by the engine
  uint8_t reserved10[6];
};
static_assert(sizeof(ChannelQueryRecord) == 16 && offsetof(ChannelQueryRecord, channel) == 8);

// Writes on a channel without the engine's queue. 0 = sent; status::kWriteBusy and kWriteBusyAgain = try again.
// The packet goes as one buffer (bufferCount 1) without flags (0).
using DirectWriteFunction = uint32_t (*)(void* writeContext, uint16_t channel, const void* data, uint16_t length,
                                         uint32_t reserved, uint32_t bufferCount, uint32_t priority, uint32_t flags);

struct DirectWriteQuery {
  uint16_t request;  // 0
  uint8_t reserved2[6];
  DirectWriteFunction write;
  uint8_t reserved16[16];
  uint64_t secondWord;
};
static_assert(sizeof(DirectWriteQuery) == 40);
static_assert(offsetof(DirectWriteQuery, write) == 8 && offsetof(DirectWriteQuery, secondWord) == 32);

// A block for the engine's channel queue: a u16 length prefix and the data. The engine takes ownership.
struct ChannelWriteRecord {
  uint32_t priority;
  uint32_t reserved4;
  void* block;
  uint32_t length;
  uint32_t reserved20;
};
static_assert(sizeof(ChannelWriteRecord) == 24);
static_assert(offsetof(ChannelWriteRecord, block) == 8 && offsetof(ChannelWriteRecord, length) == 16);

struct PositionInfo {
  uint8_t reserved0[8];
  uint32_t available;  // nonzero when the position is known
  uint32_t notClientRelative;
  uint32_t value;
};
static_assert(sizeof(PositionInfo) == 20);
static_assert(offsetof(PositionInfo, available) == 8 && offsetof(PositionInfo, value) == 16);

// A lookup of a channel driver by its name: this engine takes version 1 of the record and lookup kind 3, by name.
inline constexpr uint32_t kChannelByNameVersion = 1;
inline constexpr uint32_t kChannelLookupByName = 3;
struct ChannelByNameRecord {
  uint32_t size;     // 28
  uint32_t version;  // kChannelByNameVersion
  uint32_t lookup;   // kChannelLookupByName
  char name[8];
  uint16_t channel;  // filled by the engine, 0 for none
  uint8_t reserved22[6];
};
static_assert(sizeof(ChannelByNameRecord) == 28 && offsetof(ChannelByNameRecord, name) == 12 &&
              offsetof(ChannelByNameRecord, channel) == 20);

// The display mode that the driver announces (WD set class 42) and the engine keeps.
struct DisplayModeRecord {
  uint32_t zero;
  uint32_t width;
  uint32_t height;
  uint16_t bitsPerPixel;
  uint16_t flags;  // bit 0: the server takes capability updates
  uint32_t desktopWidth;
  uint32_t desktopHeight;
};
static_assert(sizeof(DisplayModeRecord) == 24);
static_assert(offsetof(DisplayModeRecord, bitsPerPixel) == 12 && offsetof(DisplayModeRecord, flags) == 14 &&
              offsetof(DisplayModeRecord, desktopWidth) == 16);

// OVNENG class 23.
struct DisplayInformation {
  uint8_t reserved0[16];
  uint32_t width;
  uint32_t height;
  uint32_t word24;
  uint32_t word28;
  uint32_t sessionColourCode;
  uint32_t engineColourCode;
  uint8_t reserved40[16];
};
static_assert(sizeof(DisplayInformation) == 56);
static_assert(offsetof(DisplayInformation, width) == 16 && offsetof(DisplayInformation, word24) == 24 &&
              offsetof(DisplayInformation, sessionColourCode) == 32 &&
              offsetof(DisplayInformation, engineColourCode) == 36);

struct MonitorRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// One monitor: A is its place in the desktop, B the same in scaled coordinates; C and D its work area.
struct MonitorEntry {
  MonitorRect a;
  MonitorRect b;
  MonitorRect c;
  MonitorRect d;
  uint16_t dpi;
  uint16_t scalePercent;
  uint16_t pointerScalePercent;
  uint8_t reserved[2];
};
static_assert(sizeof(MonitorEntry) == 72 && offsetof(MonitorEntry, dpi) == 64);

inline constexpr uint32_t kMaxMonitors = 9;

// OVNENG class 59.
struct MonitorLayout {
  uint32_t count;
  uint32_t primaryIndex;
  uint32_t scaled;  // rectangle B applies instead of A
  uint32_t scaleMonochromePointers;
  uint32_t scaleColourPointers;
  MonitorEntry monitors[kMaxMonitors];
};
static_assert(sizeof(MonitorLayout) == 668 && offsetof(MonitorLayout, monitors) == 20);

// The session's window as the engine describes it to the driver (driver set-information class 8).
struct WindowRecord {
  void* window;  // the session window handle
};
static_assert(offsetof(WindowRecord, window) == 0);

}  // namespace engine
