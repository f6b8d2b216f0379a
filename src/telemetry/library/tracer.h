#pragma once
// A tracer sends the fixed event KVX_TRACER/TRACER_MSG every few minutes on a thread of its own, until its deadline
// passes or it is stopped. The context that started it and its thread share it. Every tracer thread is joined before
// the module that runs it goes away.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "telemetry/library/event.h"
#include "telemetry/library/property.h"
#include "telemetry/library/telemetry_clock.h"

namespace Telemetry {

class Logger;
class Sink;

inline constexpr const char* kTracerEventType = "KVX_TRACER";
inline constexpr const char* kTracerEventName = "TRACER_MSG";

// Now on the telemetry clock plus n minutes, saturating; n below 1 gives now.
TelemetryClock::time_point DeadlineAfterMinutes(int64_t minutes);
void SleepMinutes(int64_t minutes);

class Tracer {
 public:
  Tracer(std::optional<TelemetryClock::time_point> deadline, Properties properties, std::shared_ptr<Sink> sink,
         std::shared_ptr<Logger> logger);

  bool IsActive() const;
  // Ends the tracer; a thread waiting for its next event wakes at once.
  void Stop();
  static bool IsTracerEvent(const Event& event);

  // The thread's loop: one event at once, then one each period (at least a minute) while active.
  void Run(uint32_t periodMinutes);

 private:
  void SendOne();

  const std::optional<TelemetryClock::time_point> deadline_;
  const Properties properties_;
  const std::shared_ptr<Sink> sink_;
  const std::shared_ptr<Logger> logger_;
  std::atomic<bool> stopped_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};

// Starts the thread of a tracer. Throws std::system_error when no thread can be started.
void StartTracerThread(std::shared_ptr<Tracer> tracer, uint32_t periodMinutes);

}  // namespace Telemetry
