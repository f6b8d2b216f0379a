#include "shared_surfaces/messages/records.h"

#include <algorithm>
#include <cstring>

namespace gbuffer {

namespace {

std::span<const uint8_t> ReadablePart(const std::array<uint8_t, kBlockDataBytes>& data, uint32_t dataSize) {
  return std::span<const uint8_t>(data.data(), std::min<size_t>(dataSize, kBlockDataBytes));
}

template <typename Block>
std::optional<Block> FillBlock(Block block, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > kBlockDataBytes) return std::nullopt;
  std::copy(bytes.begin(), bytes.end(), block.data.begin());
  return block;
}

}  // namespace

std::span<const uint8_t> SurfaceExData::Readable() const {
  return ReadablePart(data, dataSize);
}

void SurfaceExData::Write(RecordWriter& writer) const {
  writer.U32(objectVersion).U32(messageType).U32(dataSize).Bytes(data.data(), data.size());
}

SurfaceExData SurfaceExData::Read(RecordReader& reader) {
  // The whole block is checked first, so that a short one names its full size.
  if (reader.Remaining() < kEncodedBytes) reader.Bytes(nullptr, kEncodedBytes);
  SurfaceExData block;
  block.objectVersion = reader.U32();
  block.messageType = reader.U32();
  block.dataSize = reader.U32();
  reader.Bytes(block.data.data(), block.data.size());
  return block;
}

std::span<const uint8_t> ConnectExData::Readable() const {
  return ReadablePart(data, dataSize);
}

void ConnectExData::Write(RecordWriter& writer) const {
  writer.U32(connectVersion).U32(dataSize).Bytes(data.data(), data.size());
}

ConnectExData ConnectExData::Read(RecordReader& reader) {
  if (reader.Remaining() < kEncodedBytes) reader.Bytes(nullptr, kEncodedBytes);
  ConnectExData block;
  block.connectVersion = reader.U32();
  block.dataSize = reader.U32();
  reader.Bytes(block.data.data(), block.data.size());
  return block;
}

void ConnectV3Data::WriteFields(RecordWriter& w) const {
  w.U32(clientId).U32(contextId).String(ipcName).String(moduleName).String(credential).U8(subscriptionEnabled);
}

void ConnectV3Data::ReadFields(RecordReader& r) {
  clientId = r.U32();
  contextId = r.U32();
  ipcName = r.String();
  moduleName = r.String();
  credential = r.String();
  subscriptionEnabled = r.U8();
}

std::vector<uint8_t> ConnectV3Data::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  return w.Take();
}

ConnectV4Data::ConnectV4Data(uint32_t client, uint32_t context, std::string ipc, std::string module, std::string token,
                             uint8_t subscription, uint32_t flagBits) {
  clientId = client;
  contextId = context;
  ipcName = std::move(ipc);
  moduleName = std::move(module);
  credential = std::move(token);
  subscriptionEnabled = subscription;
  flags = flagBits;
}

ConnectV4Data ConnectV4Data::FromBlock(const ConnectExData& block) {
  RecordReader r(block.Readable());
  ConnectV4Data record;
  record.ReadFields(r);
  if (block.connectVersion != kConnectVersion3) record.flags = r.U32();
  return record;
}

std::vector<uint8_t> ConnectV4Data::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  w.U32(flags);
  return w.Take();
}

void CreateSurfaceV2RequestData::WriteFields(RecordWriter& w) const {
  w.U32(clientId).U32(contextId).U32(surfaceId).Region(region).String(segmentName).String(objectName);
}

void CreateSurfaceV2RequestData::ReadFields(RecordReader& r) {
  clientId = r.U32();
  contextId = r.U32();
  surfaceId = r.U32();
  region = r.Region();
  segmentName = r.String();
  objectName = r.String();
}

std::vector<uint8_t> CreateSurfaceV2RequestData::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  return w.Take();
}

void CreateSurfaceV3RequestData::ReadFields(RecordReader& r) {
  CreateSurfaceV2RequestData::ReadFields(r);
  regionId = r.U64();
}

std::vector<uint8_t> CreateSurfaceV3RequestData::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  w.U64(regionId);
  return w.Take();
}

std::vector<uint8_t> DestroySurfaceV2RequestData::Serialize() const {
  RecordWriter w;
  w.U32(surfaceId).Region(region);
  return w.Take();
}

void DestroySurfaceV2RequestData::ReadFields(RecordReader& r) {
  surfaceId = r.U32();
  region = r.Region();
}

void SurfaceV2ResponseData::WriteFields(RecordWriter& w) const {
  w.U32(surfaceId).Region(region).U8(status);
}

void SurfaceV2ResponseData::ReadFields(RecordReader& r) {
  surfaceId = r.U32();
  region = r.Region();
  status = r.U8();
}

std::vector<uint8_t> SurfaceV2ResponseData::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  return w.Take();
}

SurfaceV3ResponseData SurfaceV3ResponseData::FromBlock(const SurfaceExData& block) {
  RecordReader r(block.Readable());
  SurfaceV3ResponseData record;
  record.ReadFields(r);
  if (UsesV3Records(block.objectVersion)) record.regionId = r.U64();
  return record;
}

std::vector<uint8_t> SurfaceV3ResponseData::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  w.U64(regionId);
  return w.Take();
}

void SurfaceSubscriptionV2Request::WriteFields(RecordWriter& w) const {
  w.U32(clientId).U32(contextId).U32(surfaceId).Region(region).U8(subscribe);
}

void SurfaceSubscriptionV2Request::ReadFields(RecordReader& r) {
  clientId = r.U32();
  contextId = r.U32();
  surfaceId = r.U32();
  region = r.Region();
  subscribe = r.U8();
}

std::vector<uint8_t> SurfaceSubscriptionV2Request::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  return w.Take();
}

SurfaceSubscriptionV3Request SurfaceSubscriptionV3Request::FromBlock(const SurfaceExData& block) {
  RecordReader r(block.Readable());
  SurfaceSubscriptionV3Request record;
  record.ReadFields(r);
  if (UsesV3Records(block.objectVersion)) record.regionId = r.U64();
  return record;
}

std::vector<uint8_t> SurfaceSubscriptionV3Request::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  w.U64(regionId);
  return w.Take();
}

void SurfaceSubscriptionV2Response::WriteFields(RecordWriter& w) const {
  SurfaceSubscriptionV2Request::WriteFields(w);
  w.U8(status);
}

void SurfaceSubscriptionV2Response::ReadFields(RecordReader& r) {
  SurfaceSubscriptionV2Request::ReadFields(r);
  status = r.U8();
}

std::vector<uint8_t> SurfaceSubscriptionV2Response::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  return w.Take();
}

SurfaceSubscriptionV3Response SurfaceSubscriptionV3Response::FromBlock(const SurfaceExData& block) {
  RecordReader r(block.Readable());
  SurfaceSubscriptionV3Response record;
  record.ReadFields(r);
  if (UsesV3Records(block.objectVersion)) record.regionId = r.U64();
  return record;
}

std::vector<uint8_t> SurfaceSubscriptionV3Response::Serialize() const {
  RecordWriter w;
  WriteFields(w);
  w.U64(regionId);
  return w.Take();
}

std::optional<SurfaceExData> MakeSurfaceExData(const Serializer& record, uint32_t objectVersion,
                                               SurfaceMessageType type, uint32_t dataSize) {
  const std::vector<uint8_t> bytes = record.Serialize();
  SurfaceExData block;
  block.objectVersion = objectVersion;
  block.messageType = static_cast<uint32_t>(type);
  // The fixed numbers fall short of a create record with long names; a reader must be able to decode it all.
  block.dataSize = std::max<uint32_t>(dataSize, static_cast<uint32_t>(bytes.size()));
  return FillBlock(block, bytes);
}

std::optional<ConnectExData> MakeConnectExData(const Serializer& record, uint32_t connectVersion) {
  const std::vector<uint8_t> bytes = record.Serialize();
  ConnectExData block;
  block.connectVersion = connectVersion;
  block.dataSize = static_cast<uint32_t>(bytes.size());
  return FillBlock(block, bytes);
}

}  // namespace gbuffer
