#include "session_player.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace host {

namespace {

constexpr auto kPauseSlice = std::chrono::milliseconds(10);
constexpr int kCloseAttempts = 10;

bool DriverEnded(const engine::Engine& engine) {
  if (engine.SessionEnded()) return true;
  const auto codes = engine.ErrorCodes();
  return std::find(codes.begin(), codes.end(), engine::error_code::kFatalProtocolError) != codes.end();
}

void Pause(const Record& record, const std::atomic<bool>& stop) {
  const uint32_t milliseconds = record.bytes[0] | uint32_t{record.bytes[1]} << 8 | uint32_t{record.bytes[2]} << 16 |
                                uint32_t{record.bytes[3]} << 24;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kPauseSlice);
}

uint32_t ArrivalKind(uint8_t recordKind) {
  switch (recordKind) {
    case record_kind::kUnreliable:
      return engine::arrival_kind::kUnreliable;
    case record_kind::kSecond:
      return engine::arrival_kind::kSecond;
    default:
      return engine::arrival_kind::kReliable;
  }
}

// The window's paint requests come from another thread: a close that meets one inside the driver is asked again.
void CloseSession(engine::Engine& engine) {
  for (int attempt = 0; attempt < kCloseAttempts; ++attempt)
    if (engine.Close() != engine::status::kCloseBusy) return;
}

}  // namespace

PlayOutcome PlaySession(engine::Engine& engine, HostWindow& window, RecordSource& source,
                        const std::atomic<bool>& stop) {
  PlayOutcome outcome;
  const uint32_t opened = engine.Open();
  if (opened != engine::status::kSuccess) {
    outcome.status = exit_status::kUnusable;
    outcome.why = "the driver did not open (status " + std::to_string(opened) + ")";
    return outcome;
  }
  engine.SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window));
  if (engine.ModuleHeader().empty()) {
    CloseSession(engine);
    outcome.status = exit_status::kUnusable;
    outcome.why = "the driver gave no module header";
    return outcome;
  }
  Record record;
  while (!stop) {
    const ReadResult read = source.Next(record);
    if (read == ReadResult::kEnd) break;
    if (read == ReadResult::kUnusable) {
      outcome.status = exit_status::kUnusable;
      outcome.why = source.Why();
      break;
    }
    if (record.kind == record_kind::kPause) {
      Pause(record, stop);
      continue;
    }
    engine.Deliver(ArrivalKind(record.kind), record.bytes);
    outcome.bytes += record.bytes.size();
    if (DriverEnded(engine)) {
      outcome.status = exit_status::kDriverEnded;
      break;
    }
  }
  CloseSession(engine);
  return outcome;
}

}  // namespace host
