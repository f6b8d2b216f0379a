#pragma once
// The built-in sample session cut short, and a way to play records on a test's engine and clock.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "server/recording.h"
#include "server/sample_session.h"

namespace stress {

// The sample's records up to and including the pause after its frame number `frames` (the first picture is 1).
inline std::vector<server::QxrRecord> SampleFrames(size_t frames) {
  std::vector<server::QxrRecord> records = server::SampleSessionRecords();
  size_t pauses = 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].kind == server::qxr_kind::kPause && ++pauses == frames) {
      records.resize(i + 1);
      break;
    }
  return records;
}

// Hands the buffers to the driver's hook and turns the pauses into moves of the clock.
inline void PlayRecords(engine::Engine& engine, engine::ManualClock& clock,
                        const std::vector<server::QxrRecord>& records) {
  for (const server::QxrRecord& record : records) {
    if (record.kind != server::qxr_kind::kPause) {
      engine.Deliver(record.kind, record.bytes);
      continue;
    }
    uint32_t milliseconds = 0;
    std::memcpy(&milliseconds, record.bytes.data(), std::min(record.bytes.size(), sizeof milliseconds));
    clock.Advance(milliseconds);
  }
}

}  // namespace stress
