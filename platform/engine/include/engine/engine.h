#pragma once
// The session engine: it loads a driver module with the system loader, knows it only through its exported Load, and
// serves the driver's calls (helper libraries, WD and engine information, channel and direct writes, timers on a
// thread of their own, an allocator, a profile and a monitor layout). The host and the tests drive a session through
// it: open, window, module header, channel data, poll, close.
//
// One engine serves the process at a time, since the helper libraries' entries carry no context. Its state is
// guarded by one mutex, which is never held while the driver is called.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/driver_link.h"
#include "engine/helper_libraries.h"
#include "engine/pointer_picture.h"
#include "engine/profile.h"
#include "engine/records.h"

namespace engine {

// What the driver sends towards the server, by the kinds of the upstream file.
namespace upstream_kind {
inline constexpr uint8_t kChannelWrite = 0;  // the block as handed over, length prefix included
inline constexpr uint8_t kDirectWrite = 1;
inline constexpr uint8_t kModuleHeader = 2;
}  // namespace upstream_kind
using UpstreamSink = std::function<void(uint8_t kind, std::span<const uint8_t> bytes)>;

// The engine's number for the graphics channel, and its name.
inline constexpr uint16_t kGraphicsChannel = 5;
inline constexpr char kGraphicsChannelName[] = "OVNQX  ";

// The handle by which the driver names this engine's session in OVNENG calls.
inline constexpr uint64_t kEngineSessionHandle = 0x5e55;

// A layout of one monitor at the origin, 96 DPI, 100 percent.
MonitorLayout SingleMonitorLayout(uint32_t width, uint32_t height);

// A channel driver beside the graphics one, known to the engine by its name (at most 7 characters). A capture
// request (74) that presents its token is granted with its text.
struct NeighbourChannel {
  std::string name;
  uint16_t channel = 0;
  std::string captureToken;
  std::string grantText;
};

// A request that the driver sent to a neighbouring channel driver with OVNENG class 87: the channel, the kind of
// request and its payload as it was sent.
struct NeighbourRequest {
  uint64_t channel = 0;
  uint32_t request = 0;
  std::vector<uint8_t> payload;
};

struct EngineSettings {
  MonitorLayout layout = SingleMonitorLayout(1920, 1080);
  // The answer to WD query class 54: by default the position is not known.
  PositionInfo position{};
  // The word of WD query class 109: nonzero when the session runs over the second (UDP-based) transport.
  uint64_t transportWord = 0;
  // Colour-depth codes of the display information: a true-colour desktop of 32 bits per pixel (8) on an engine that
  // draws with as many (a 24-bit desktop would be 7).
  uint32_t sessionColourCode = 8;
  uint32_t engineColourCode = 8;
  Profile profile;
  // Null: the machine's steady clock. A test passes a ManualClock and keeps it alive longer than the engine.
  Clock* clock = nullptr;
  UpstreamSink upstream;
  // The token that local capture helpers must present; empty admits none.
  std::string captureToken;
  // The channel drivers that run beside this one; by default none.
  std::vector<NeighbourChannel> neighbours;
};

// Ways a test makes the engine fail.
struct EngineFaults {
  // Allocations of at least this many bytes fail.
  uint64_t failAllocationsFrom = UINT64_MAX;
  // Counting from when the faults are set, the allocation of this number fails, and only that one (1 is the next);
  // 0 fails none by its number.
  uint64_t failAllocationNumber = 0;
  // WD and OVNENG classes whose queries fail.
  std::vector<uint32_t> failingWdQueries;
  std::vector<uint32_t> failingWdSets;
  // The direct write answers busy this many times before it sends.
  uint32_t directWriteBusyAnswers = 0;
};

class Engine {
 public:
  explicit Engine(EngineSettings settings);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens the module and calls its Load. False, with a text, when the module or Load cannot be used.
  bool LoadDriver(const std::string& path, std::string& error);
  // Another export of the loaded module, or null.
  void* FindExport(const char* name) const;
  // Calls the unload procedure and closes the module.
  void UnloadDriver();

  // The driver procedures, with the engine's records.
  uint32_t Open();
  uint32_t Close();
  uint32_t Poll();
  // Reads the module header (asking first for its size) and hands it upstream. Empty on failure.
  std::vector<uint8_t> ModuleHeader();
  uint32_t QueryInformation(uint32_t informationClass, void* buffer, uint32_t length, uint32_t* bytesReturned);
  uint32_t SetInformation(uint32_t informationClass, void* buffer, uint32_t length, void* pointer = nullptr);
  // Gives the driver the session window (class 8). The record stays the engine's.
  uint32_t SetSessionWindow(void* window);

  // Hands one buffer of the graphics channel to the driver's hook, on the calling thread. False without a hook.
  bool Deliver(uint32_t kind, std::span<const uint8_t> data);

  // What the driver has done to the engine.
  bool SessionEnded() const;
  std::vector<uint32_t> ErrorCodes() const;
  DisplayModeRecord DisplayMode() const;
  uint64_t PointerImage() const;
  // The pointer image now set, as it looks; empty pixels when none is set or it cannot be shown.
  PointerPicture CurrentPointer() const;
  uint64_t WindowObject() const;
  bool UnreliablePathEnabled() const;
  std::vector<NeighbourRequest> NeighbourRequests() const;
  // The profile settings that the driver has read, as "SECTION:KEY" in the case it asked with.
  std::set<std::string> ProfileSettingsRead() const;
  size_t BlocksOutstanding() const;
  // Allocations asked of the engine since the faults were last set, those that failed included.
  uint64_t AllocationsAsked() const;
  size_t TimersAlive() const;
  uint16_t OpenSizeWord() const;

  const DriverLinkRecord& Link() const;
  // The WD link that the engine hands the driver at open.
  WdLink* Wd();
  DriverRecord* Driver();
  Profile& GetProfile();
  void SetLayout(const MonitorLayout& layout);
  void SetPosition(const PositionInfo& position);
  void SetTransportWord(uint64_t word);
  void SetFaults(EngineFaults faults);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
