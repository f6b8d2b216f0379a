// The capability blocks of a version-3 INIT and of a capability update, as any server could write them.
//
// Whatever the parser takes must write out as blocks that parse back to the same record: what the client keeps
// of a server's capabilities is what it would send.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/capabilities/capability_blocks.h"

namespace {

std::vector<uint8_t> Written(const QxCapabilityRecord& record) {
  std::vector<uint8_t> out(QxWriteAllCaps(nullptr, 0, record));
  if (QxWriteAllCaps(out.data(), static_cast<uint32_t>(out.size()), record) != out.size()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QxCapabilityRecord record;
  if (!ParseCapabilities(std::span(data, size), record)) return 0;
  const std::vector<uint8_t> once = Written(record);
  if (once.empty()) return 0;
  QxCapabilityRecord again;
  if (!ParseCapabilities(once, again) || Written(again) != once) std::abort();
  return 0;
}
