#pragma once
// One telemetry occurrence as a context hands it to a sink, and the sink capabilities that each kind of event needs.

#include <any>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace Telemetry {

// The standard kinds 0 to 4, by alternative index. The driver sends only kind 0.
using StandardKind = std::variant<std::monostate, std::string, std::string, std::monostate, std::string>;
// A plain eight-byte kind for callers outside the standard set.
using OpaqueKind = std::array<uint8_t, 8>;
using EventKind = std::variant<StandardKind, OpaqueKind>;

using Capabilities = std::set<uint32_t>;
inline constexpr uint32_t kCapabilityOpaqueKind = 0;
inline constexpr uint32_t kCapabilityRequiredProperties = 6;

struct Event {
  std::string type;
  std::string name;
  EventKind kind;
  uint32_t flag = 0;
  // Per-sink options under the sink's Name; each sink recognises its own option type and ignores any other.
  std::map<std::string, std::any> sinkOptions;
};

// The capability an event's kind needs, or none. Throws std::bad_variant_access for a kind without a value.
std::optional<uint32_t> CapabilityForKind(const EventKind& kind);

}  // namespace Telemetry
