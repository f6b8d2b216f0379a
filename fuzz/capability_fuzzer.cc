// The capability blocks of a version-3 INIT and of a capability update, as any server could write them.
//
// The blocks go in by the driver's door, with every trace class on, so that the dump of what was taken is
// formatted too. Whatever the parser takes must write out as blocks that parse back to the same record: what the
// client keeps of a server's capabilities is what it would send.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/capabilities/capability_blocks.h"
#include "trace/trace.h"
#include "win32/debug.h"

namespace {

std::vector<uint8_t> Written(const QxCapabilityRecord& record) {
  std::vector<uint8_t> out(QxWriteAllCaps(nullptr, 0, record));
  if (QxWriteAllCaps(out.data(), static_cast<uint32_t>(out.size()), record) != out.size()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  constexpr uint32_t kEveryTraceClass = 0xFFFFFFFF;
  win32::SetDebugListener([](void*, const char*) {}, nullptr);
  // No session opens here, so the fuzzer starts the traces that a session would.
  trace::StartTracing();
  win32::SetTraceMask(kEveryTraceClass);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QxCapabilityRecord record;
  if (!QxParseCaps(std::span(data, size), record)) return 0;
  const std::vector<uint8_t> once = Written(record);
  if (once.empty()) return 0;
  QxCapabilityRecord again;
  if (!ParseCapabilities(once, again) || Written(again) != once) std::abort();
  return 0;
}
