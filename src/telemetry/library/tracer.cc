#include "telemetry/library/tracer.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "telemetry/library/context.h"
#include "telemetry/library/logger.h"
#include "telemetry/library/sink.h"
#include "trace/boundary.h"

namespace Telemetry {

namespace {

// A period of 0 would send without pause; the tracer waits at least this long between events.
constexpr uint32_t kShortestPeriodMinutes = 1;

// Owns every tracer thread of the process. Its destruction, when the module goes away, stops the tracers that still
// run and joins their threads, so that no thread is left executing code that is being unloaded.
class TracerThreads {
 public:
  static TracerThreads& Instance() {
    static TracerThreads threads;
    return threads;
  }

  void Start(std::shared_ptr<Tracer> tracer, uint32_t periodMinutes) {
    const std::lock_guard lock(mutex_);
    JoinFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([tracer, periodMinutes, finished] {
      trace::AtBoundary("Tracer::Run", [&] { tracer->Run(periodMinutes); });
      finished->store(true, std::memory_order_release);
    });
    running_.push_back(Running{std::move(tracer), std::move(finished), std::move(thread)});
  }

  ~TracerThreads() {
    const std::lock_guard lock(mutex_);
    for (Running& running : running_) running.tracer->Stop();
    for (Running& running : running_) running.thread.join();
  }

 private:
  struct Running {
    std::shared_ptr<Tracer> tracer;
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };

  void JoinFinished() {
    std::erase_if(running_, [](Running& running) {
      if (!running.finished->load(std::memory_order_acquire)) return false;
      running.thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  std::vector<Running> running_;
};

}  // namespace

TelemetryClock::time_point DeadlineAfterMinutes(int64_t minutes) {
  if (minutes < 1) return TelemetryClock::Now();
  const auto limit = std::chrono::duration_cast<std::chrono::minutes>(TelemetryClock::duration::max()).count();
  if (minutes >= limit) return TelemetryClock::time_point::max();
  return TelemetryClock::After(std::chrono::minutes(minutes));
}

void SleepMinutes(int64_t minutes) {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  TelemetryClock::WaitUntil(never, lock, DeadlineAfterMinutes(minutes), [] { return false; });
}

Tracer::Tracer(std::optional<TelemetryClock::time_point> deadline, Properties properties, std::shared_ptr<Sink> sink,
               std::shared_ptr<Logger> logger)
    : deadline_(deadline), properties_(std::move(properties)), sink_(std::move(sink)), logger_(std::move(logger)) {}

bool Tracer::IsActive() const {
  if (stopped_.load(std::memory_order_acquire)) return false;
  return !deadline_ || TelemetryClock::Now() <= *deadline_;
}

void Tracer::Stop() {
  {
    const std::lock_guard lock(wakeMutex_);
    stopped_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

bool Tracer::IsTracerEvent(const Event& event) {
  return event.type == kTracerEventType && event.name == kTracerEventName;
}

void Tracer::SendOne() {
  const Event event{
      .type = kTracerEventType, .name = kTracerEventName, .kind = StandardKind{}, .flag = 0, .sinkOptions = {}};
  Context::SendToSink(sink_, event, logger_, properties_);
}

void Tracer::Run(uint32_t periodMinutes) {
  const uint32_t period = std::max(periodMinutes, kShortestPeriodMinutes);
  while (IsActive()) {
    // The period runs from the start of a send. Past the deadline nothing is left to send, so the wait ends there.
    TelemetryClock::time_point next = DeadlineAfterMinutes(period);
    if (deadline_ && *deadline_ < next) next = *deadline_ + TelemetryClock::duration(1);
    SendOne();
    std::unique_lock lock(wakeMutex_);
    TelemetryClock::WaitUntil(wake_, lock, next, [this] { return stopped_.load(std::memory_order_acquire); });
  }
}

void StartTracerThread(std::shared_ptr<Tracer> tracer, uint32_t periodMinutes) {
  TracerThreads::Instance().Start(std::move(tracer), periodMinutes);
}

}  // namespace Telemetry
