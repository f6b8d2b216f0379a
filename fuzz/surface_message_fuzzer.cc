// The messages of the shared-surface queues, as a local process could put them on either side's queue.
//
// Input: [u8 side] then a message, [u16 command id][arguments]. Bit 0 of the side picks the commands that the
// server receives or those that a reading process receives. A message is decoded as the listener decodes it, where
// a refusal is an exception that the listener traces; what decodes must encode to a message that decodes to the
// same command.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

#include "shared_surfaces/messages/commands.h"

namespace {

constexpr size_t kCommandIdBytes = 2;

template <typename Commands, typename Target>
void DecodeAndEncodeAgain(std::span<const uint8_t> message) {
  const auto id = static_cast<uint16_t>(message[0] | message[1] << 8);
  std::vector<uint8_t> once;
  try {
    once = Commands::Create(static_cast<Target*>(nullptr), id, message.subspan(kCommandIdBytes))->SerializeCommand();
  } catch (const std::exception&) {
    return;
  }
  const auto againId = static_cast<uint16_t>(once[0] | once[1] << 8);
  const auto again = Commands::Create(static_cast<Target*>(nullptr), againId, std::span(once).subspan(kCommandIdBytes));
  if (!again->Execute() && againId != gbuffer::kQuitCommand) std::abort();
  if (again->SerializeCommand() != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kCommandIdBytes) return 0;
  const std::span<const uint8_t> message(data + 1, size - 1);
  if (data[0] & 1) {
    DecodeAndEncodeAgain<gbuffer::ClientCommands, gbuffer::IClientConnectionInterfaceOha>(message);
  } else {
    DecodeAndEncodeAgain<gbuffer::ServerCommands, gbuffer::IServerConnectionInterfaceOha>(message);
  }
  return 0;
}
