// The lossy path alone: LOSS_TOLERANT_PAYLOAD commands, as a server on a lossy network sends them (repeated,
// reordered, missing, damaged), into a session of the built driver that has passed INIT. Each input starts after a
// SYNC_POINT, which makes the session's loss-tolerant component afresh, so that an input does not depend on the one
// before it.
//
// Input: [u8 settings] then records [u8 kind][u16 length][bytes]. Kind modulo 4:
//   0, 1  a payload: the bytes that follow its command byte, delivered as a reliable (0) or unreliable (1) buffer;
//         the payload's length field is set to the record's length, so that the fuzzer reaches the fragments
//   2     a pause of [u8] milliseconds, so that the component's 10 ms tick asks for what is missing
//   3     bytes delivered as they stand, for payloads whose length field lies and for ordinary commands
// Bits 0 to 2 of the settings turn on the driver's settings that ignore errors, bit 3 every trace class.

#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "fuzzed_session.h"
#include "server/recording.h"
#include "server/stream.h"

namespace {

constexpr uint8_t kPayloadCommand = 0xCF;
// The payload's length field follows the command byte, the u64 sequence and the u32 flags.
constexpr size_t kLengthFieldOffset = 1 + 8 + 4;
constexpr uint32_t kRecordKinds = 4;
constexpr uint8_t kReliablePayload = 0, kUnreliablePayload = 1, kPause = 2;

std::vector<uint8_t> InitStream() {
  server::InitParams init;
  init.width = 320;
  init.height = 240;
  return server::Stream().Init(init).EndOfFrame().Take();
}

void DeliverPayload(fuzz::FuzzedSession& session, uint32_t kind, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> command;
  command.reserve(bytes.size() + 1);
  command.push_back(kPayloadCommand);
  command.insert(command.end(), bytes.begin(), bytes.end());
  if (command.size() >= kLengthFieldOffset + 2 && command.size() <= UINT16_MAX) {
    command[kLengthFieldOffset] = static_cast<uint8_t>(command.size());
    command[kLengthFieldOffset + 1] = static_cast<uint8_t>(command.size() >> 8);
  }
  session.Deliver(kind, command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::ByteReader in(data, size);
  uint8_t settings = 0;
  if (!in.ReadU8(settings)) return 0;
  fuzz::FuzzedSession& session = fuzz::FuzzedSession::Get();
  if (session.Ensure(settings)) session.Deliver(server::qxr_kind::kReliable, InitStream());
  const uint8_t syncPoint[] = {server::command::kSyncPoint};
  session.Deliver(server::qxr_kind::kReliable, syncPoint);

  uint8_t kind = 0;
  std::span<const uint8_t> bytes;
  while (fuzz::ReadRecord(in, kind, bytes)) {
    switch (kind % kRecordKinds) {
      case kReliablePayload:
        DeliverPayload(session, server::qxr_kind::kReliable, bytes);
        break;
      case kUnreliablePayload:
        DeliverPayload(session, server::qxr_kind::kUnreliable, bytes);
        break;
      case kPause:
        session.Advance(bytes.empty() ? 0 : bytes[0]);
        break;
      default:
        session.Deliver(server::qxr_kind::kReliable, bytes);
    }
  }
  session.Engine().Poll();
  return 0;
}
