#pragma once
// The payload records of the shared-surface protocol. Two fixed blocks carry versioned records in a 512-byte data
// area: SurfaceExData (surface commands 9, 11, 12 and 13) and ConnectExData (the extended connect). A later version
// of a record appends fields to its base; which form a block holds follows from its version word.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "shared_surfaces/messages/record_io.h"

namespace gbuffer {

// Object versions of shared surfaces; each selects a segment kind and a header.
inline constexpr uint32_t kObjectVersion1 = 0x100100AB;
inline constexpr uint32_t kObjectVersion2 = 0x100200AB;
inline constexpr uint32_t kObjectVersion3 = 0x100300AB;
inline constexpr uint32_t kObjectVersion4 = 0x100400AB;
inline constexpr uint32_t kNewestObjectVersion = kObjectVersion4;

// Connect versions: commands 1 and 8096 stand for the first two; 8097 carries its own.
inline constexpr uint32_t kConnectVersion1 = 0x100100AA;
inline constexpr uint32_t kConnectVersion2 = 0x100200AA;
inline constexpr uint32_t kConnectVersion3 = 0x100300AA;

// Records with a region id travel in the blocks of these object versions.
constexpr bool UsesV3Records(uint32_t objectVersion) {
  return objectVersion == kObjectVersion3 || objectVersion == kObjectVersion4;
}

enum class SurfaceMessageType : uint32_t {
  kCreateRequest = 0,
  kCreateResponse = 1,
  kDestroyRequest = 2,
  kDestroyResponse = 3,
  kSubscriptionRequest = 4,
  kSubscriptionResponse = 5,
};

inline constexpr size_t kBlockDataBytes = 512;

struct SurfaceExData {
  static constexpr size_t kEncodedBytes = 524;
  uint32_t objectVersion = 0;
  uint32_t messageType = 0;
  uint32_t dataSize = 0;
  std::array<uint8_t, kBlockDataBytes> data{};

  // The record's bytes that a reader may decode: dataSize of them, never more than the data area.
  std::span<const uint8_t> Readable() const;
  void Write(RecordWriter& writer) const;
  static SurfaceExData Read(RecordReader& reader);
};

struct ConnectExData {
  static constexpr size_t kEncodedBytes = 520;
  uint32_t connectVersion = 0;
  uint32_t dataSize = 0;
  std::array<uint8_t, kBlockDataBytes> data{};

  std::span<const uint8_t> Readable() const;
  void Write(RecordWriter& writer) const;
  static ConnectExData Read(RecordReader& reader);
};

class Serializer {
 public:
  virtual ~Serializer() = default;
  virtual std::vector<uint8_t> Serialize() const { return {}; }
};

struct ConnectV3Data : Serializer {
  uint32_t clientId = 0;
  uint32_t contextId = 0;
  std::string ipcName;
  std::string moduleName;
  std::string credential;
  uint8_t subscriptionEnabled = 0;

  std::vector<uint8_t> Serialize() const override;
  void WriteFields(RecordWriter& writer) const;
  void ReadFields(RecordReader& reader);
};

struct ConnectV4Data : ConnectV3Data {
  uint32_t flags = 0;

  ConnectV4Data() = default;
  ConnectV4Data(uint32_t client, uint32_t context, std::string ipc, std::string module, std::string token,
                uint8_t subscription, uint32_t flagBits);
  // The V3 record of connectVersion 0x100300aa, any other version the V4 record; flags 0 for V3.
  static ConnectV4Data FromBlock(const ConnectExData& block);

  std::vector<uint8_t> Serialize() const override;
};

struct CreateSurfaceV2RequestData : Serializer {
  uint32_t clientId = 0;
  uint32_t contextId = 0;
  uint32_t surfaceId = 0;
  base::Rect region;
  std::string segmentName;
  std::string objectName;

  std::vector<uint8_t> Serialize() const override;
  void WriteFields(RecordWriter& writer) const;
  void ReadFields(RecordReader& reader);
};

struct CreateSurfaceV3RequestData : CreateSurfaceV2RequestData {
  uint64_t regionId = 0;
  std::vector<uint8_t> Serialize() const override;
  void ReadFields(RecordReader& reader);
};

struct DestroySurfaceV2RequestData : Serializer {
  uint32_t surfaceId = 0;
  base::Rect region;

  std::vector<uint8_t> Serialize() const override;
  void ReadFields(RecordReader& reader);
};

struct SurfaceV2ResponseData : Serializer {
  uint32_t surfaceId = 0;
  base::Rect region;
  uint8_t status = 0;

  std::vector<uint8_t> Serialize() const override;
  void WriteFields(RecordWriter& writer) const;
  void ReadFields(RecordReader& reader);
};

struct SurfaceV3ResponseData : SurfaceV2ResponseData {
  uint64_t regionId = 0;

  // The V3 form for object versions 3 and 4, else the V2 form with region id 0.
  static SurfaceV3ResponseData FromBlock(const SurfaceExData& block);
  std::vector<uint8_t> Serialize() const override;
};

struct SurfaceSubscriptionV2Request : Serializer {
  uint32_t clientId = 0;
  uint32_t contextId = 0;
  uint32_t surfaceId = 0;
  base::Rect region;
  uint8_t subscribe = 0;

  std::vector<uint8_t> Serialize() const override;
  void WriteFields(RecordWriter& writer) const;
  void ReadFields(RecordReader& reader);
};

struct SurfaceSubscriptionV3Request : SurfaceSubscriptionV2Request {
  uint64_t regionId = 0;

  static SurfaceSubscriptionV3Request FromBlock(const SurfaceExData& block);
  std::vector<uint8_t> Serialize() const override;
};

struct SurfaceSubscriptionV2Response : SurfaceSubscriptionV2Request {
  uint8_t status = 0;

  std::vector<uint8_t> Serialize() const override;
  void WriteFields(RecordWriter& writer) const;
  void ReadFields(RecordReader& reader);
};

// Extends the V2 response, so its region id follows the status.
struct SurfaceSubscriptionV3Response : SurfaceSubscriptionV2Response {
  uint64_t regionId = 0;

  static SurfaceSubscriptionV3Response FromBlock(const SurfaceExData& block);
  std::vector<uint8_t> Serialize() const override;
};

// The dataSize numbers that the server writes for the records it sends.
inline constexpr uint32_t kCreateSurfaceV2DataSize = 100;
inline constexpr uint32_t kCreateSurfaceV3DataSize = 108;
inline constexpr uint32_t kDestroySurfaceDataSize = 28;
inline constexpr uint32_t kSubscriptionV2ResponseDataSize = 38;
inline constexpr uint32_t kSubscriptionV3ResponseDataSize = 46;

// A block holding record; nothing when the record does not fit the data area.
std::optional<SurfaceExData> MakeSurfaceExData(const Serializer& record, uint32_t objectVersion,
                                               SurfaceMessageType type, uint32_t dataSize);
std::optional<ConnectExData> MakeConnectExData(const Serializer& record, uint32_t connectVersion);

// Decoding a record of type R from a block's readable bytes.
template <typename R>
R ReadRecord(std::span<const uint8_t> bytes) {
  RecordReader reader(bytes);
  R record;
  record.ReadFields(reader);
  return record;
}

}  // namespace gbuffer
