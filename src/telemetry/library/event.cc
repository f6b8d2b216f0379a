#include "telemetry/library/event.h"

namespace Telemetry {

namespace {
// By standard-kind index: kind 0 goes to every sink.
constexpr std::array<std::optional<uint32_t>, std::variant_size_v<StandardKind>> kStandardKindCapabilities = {
    std::nullopt, 2u, 3u, 4u, 5u};
}  // namespace

std::optional<uint32_t> CapabilityForKind(const EventKind& kind) {
  if (kind.valueless_by_exception()) throw std::bad_variant_access();
  if (std::holds_alternative<OpaqueKind>(kind)) return kCapabilityOpaqueKind;
  const StandardKind& standard = std::get<StandardKind>(kind);
  if (standard.valueless_by_exception()) throw std::bad_variant_access();
  return kStandardKindCapabilities[standard.index()];
}

}  // namespace Telemetry
