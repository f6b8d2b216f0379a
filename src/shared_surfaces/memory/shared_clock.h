#pragma once
// Times of the shared-surface service: what writer and readers compare, milliseconds since 1 January 1970 UTC from
// the system clock, and the deadlines of timed interprocess waits, which the library takes as UTC times.

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdint>

namespace gbuffer {

inline uint64_t SharedNowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

inline boost::posix_time::ptime DeadlineAfter(std::chrono::microseconds wait) {
  return boost::posix_time::microsec_clock::universal_time() + boost::posix_time::microseconds(wait.count());
}

}  // namespace gbuffer
