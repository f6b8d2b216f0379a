// The messages of the shared-surface queues, as a local process could put them on either side's queue.
//
// Input: [u8 side] then a message, [u16 command id][arguments]. Bit 0 of the side picks the commands that the
// server receives or those that a reading process receives. A message is decoded as the listener decodes it, where
// a refusal is an exception that the listener traces; what decodes must encode to a message that decodes to the
// same command. With bit 1 of the side, the rest is instead the readable part of a block, [u32 object or connect
// version] then the bytes, which the server and the readers read as every record that a block carries; what reads
// must write a record that reads back to the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "shared_surfaces/messages/commands.h"
#include "shared_surfaces/messages/records.h"

namespace {

constexpr size_t kCommandIdBytes = 2;
constexpr uint8_t kClientSide = 1u << 0;
constexpr uint8_t kRecordBlock = 1u << 1;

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

template <typename Record>
void ReadAndWriteAgain(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> once;
  try {
    once = gbuffer::ReadRecord<Record>(bytes).Serialize();
  } catch (const std::exception&) {
    return;
  }
  if (gbuffer::ReadRecord<Record>(once).Serialize() != once) std::abort();
}

// A block again, made as the writing side makes it.
std::optional<gbuffer::SurfaceExData> BlockOf(const gbuffer::SurfaceExData& block, const gbuffer::Serializer& record) {
  return gbuffer::MakeSurfaceExData(record, block.objectVersion,
                                    static_cast<gbuffer::SurfaceMessageType>(block.messageType), 0);
}
std::optional<gbuffer::ConnectExData> BlockOf(const gbuffer::ConnectExData& block, const gbuffer::Serializer& record) {
  return gbuffer::MakeConnectExData(record, block.connectVersion);
}

template <typename Record, typename Block>
void ReadFromBlockAndWriteAgain(const Block& block) {
  std::optional<Block> again;
  std::vector<uint8_t> once;
  try {
    const Record record = Record::FromBlock(block);
    once = record.Serialize();
    again = BlockOf(block, record);
  } catch (const std::exception&) {
    return;
  }
  if (!again) {
    if (once.size() <= gbuffer::kBlockDataBytes) std::abort();  // a record that fits must make a block
    return;
  }
  if (Record::FromBlock(*again).Serialize() != once) std::abort();
}

void ReadRecords(std::span<const uint8_t> message) {
  if (message.size() < sizeof(uint32_t)) return;
  const uint32_t version =
      uint32_t{message[0]} | uint32_t{message[1]} << 8 | uint32_t{message[2]} << 16 | uint32_t{message[3]} << 24;
  const auto bytes = message.subspan(sizeof version).first(std::min(message.size() - 4, gbuffer::kBlockDataBytes));
  ReadAndWriteAgain<gbuffer::ConnectV3Data>(bytes);
  ReadAndWriteAgain<gbuffer::CreateSurfaceV2RequestData>(bytes);
  ReadAndWriteAgain<gbuffer::CreateSurfaceV3RequestData>(bytes);
  ReadAndWriteAgain<gbuffer::DestroySurfaceV2RequestData>(bytes);
  ReadAndWriteAgain<gbuffer::SurfaceV2ResponseData>(bytes);
  ReadAndWriteAgain<gbuffer::SurfaceSubscriptionV2Request>(bytes);
  ReadAndWriteAgain<gbuffer::SurfaceSubscriptionV2Response>(bytes);

  gbuffer::SurfaceExData surfaceBlock;
  surfaceBlock.objectVersion = version;
  surfaceBlock.dataSize = static_cast<uint32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), surfaceBlock.data.begin());
  ReadFromBlockAndWriteAgain<gbuffer::SurfaceV3ResponseData>(surfaceBlock);
  ReadFromBlockAndWriteAgain<gbuffer::SurfaceSubscriptionV3Request>(surfaceBlock);
  ReadFromBlockAndWriteAgain<gbuffer::SurfaceSubscriptionV3Response>(surfaceBlock);
  gbuffer::ConnectExData connectBlock;
  connectBlock.connectVersion = version;
  connectBlock.dataSize = static_cast<uint32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), connectBlock.data.begin());
  ReadFromBlockAndWriteAgain<gbuffer::ConnectV4Data>(connectBlock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kCommandIdBytes) return 0;
  const std::span<const uint8_t> message(data + 1, size - 1);
  if (data[0] & kRecordBlock) {
    ReadRecords(message);
  } else if (data[0] & kClientSide) {
    DecodeAndEncodeAgain<gbuffer::ClientCommands, gbuffer::IClientConnectionInterfaceOha>(message);
  } else {
    DecodeAndEncodeAgain<gbuffer::ServerCommands, gbuffer::IServerConnectionInterfaceOha>(message);
  }
  return 0;
}
