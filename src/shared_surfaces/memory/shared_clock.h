#pragma once
// Times that writer and readers compare: milliseconds since 1 January 1970 UTC from the system clock.

#include <chrono>
#include <cstdint>

namespace gbuffer {

inline uint64_t SharedNowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace gbuffer
