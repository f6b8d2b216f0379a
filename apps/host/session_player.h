#pragma once
// Plays one session through the engine, as the engine's data thread would: open, the session window, the module
// header, then every record of the source (channel buffers to the hook, pauses as waits), and close.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "host_window.h"
#include "recording.h"

namespace host {

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual ReadResult Next(Record& record) = 0;
  virtual std::string Why() const = 0;
};

// Exit statuses of the host.
namespace exit_status {
inline constexpr int kRanToTheEnd = 0;
inline constexpr int kDriverEnded = 1;
inline constexpr int kUnusable = 2;
// The display went away under the window; the session was closed as a closed window closes it.
inline constexpr int kDisplayLost = 3;
// Ended by a signal (Ctrl-C, SIGTERM): this plus the signal's number, as shells report it.
inline constexpr int kSignalled = 128;
}  // namespace exit_status

struct PlayOutcome {
  int status = exit_status::kRanToTheEnd;
  std::string why;  // for kUnusable
  uint64_t bytes = 0;
};

// Plays until the source ends, the driver ends the session, or stop is set (which ends it as if the data ended).
PlayOutcome PlaySession(engine::Engine& engine, HostWindow& window, RecordSource& source,
                        const std::atomic<bool>& stop);

}  // namespace host
