// The payload records byte for byte, as other readers of the protocol write and read them. The expected bytes are
// spelt out here rather than made by the record code, so that a field out of place on both sides still fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared_surfaces/messages/records.h"

namespace gbuffer {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The values every record below carries, each with bytes that cannot be mistaken for another's.
const Bytes kClient{0x04, 0x03, 0x02, 0x01};                            // 0x01020304
const Bytes kContext{0x05, 0x00, 0x00, 0x00};                           // 5
const Bytes kSurface{0x09, 0x00, 0x00, 0x00};                           // 9
const Bytes kRegion{0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00,     // left -1, top 2,
                    0x03, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00};    // right 3, bottom 260
const Bytes kRegionId{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};  // 0x1122334455667788
constexpr base::Rect kRect{-1, 2, 3, 260};
constexpr uint64_t kId = 0x1122334455667788;

template <typename Request>
Request Subscription() {
  Request r;
  r.clientId = 0x01020304;
  r.contextId = 5;
  r.surfaceId = 9;
  r.region = kRect;
  r.subscribe = 1;
  return r;
}

template <typename Response>
Response SurfaceResponse() {
  Response r;
  r.surfaceId = 9;
  r.region = kRect;
  r.status = 1;
  return r;
}

template <typename Create>
Create CreateRequest() {
  Create r;
  r.clientId = 0x01020304;
  r.contextId = 5;
  r.surfaceId = 9;
  r.region = kRect;
  r.segmentName = "seg";
  r.objectName = "ob";
  return r;
}

TEST(PayloadRecordTest, EachRecordHasTheLayoutOfTheProtocol) {
  struct Case {
    const char* record;
    std::function<Bytes()> encode;
    Bytes expected;
  };
  const Case cases[] = {
      {"ConnectV3Data",
       [] {
         const ConnectV3Data v3 = ConnectV4Data(0x01020304, 5, "q", "mo", "", 1, 2);
         return v3.Serialize();
       },
       Cat({kClient, kContext, {0x01, 0x00, 'q'}, {0x02, 0x00, 'm', 'o'}, {0x00, 0x00}, {0x01}})},
      {"ConnectV4Data", [] { return ConnectV4Data(0x01020304, 5, "q", "mo", "", 1, 2).Serialize(); },
       Cat({kClient, kContext, {0x01, 0x00, 'q'}, {0x02, 0x00, 'm', 'o'}, {0x00, 0x00}, {0x01}, {0x02, 0, 0, 0}})},
      {"CreateSurfaceV2RequestData", [] { return CreateRequest<CreateSurfaceV2RequestData>().Serialize(); },
       Cat({kClient, kContext, kSurface, kRegion, {0x03, 0x00, 's', 'e', 'g'}, {0x02, 0x00, 'o', 'b'}})},
      {"CreateSurfaceV3RequestData",
       [] {
         auto r = CreateRequest<CreateSurfaceV3RequestData>();
         r.regionId = kId;
         return r.Serialize();
       },
       Cat({kClient, kContext, kSurface, kRegion, {0x03, 0x00, 's', 'e', 'g'}, {0x02, 0x00, 'o', 'b'}, kRegionId})},
      {"DestroySurfaceV2RequestData",
       [] {
         DestroySurfaceV2RequestData r;
         r.surfaceId = 9;
         r.region = kRect;
         return r.Serialize();
       },
       Cat({kSurface, kRegion})},
      {"SurfaceV2ResponseData", [] { return SurfaceResponse<SurfaceV2ResponseData>().Serialize(); },
       Cat({kSurface, kRegion, {0x01}})},
      {"SurfaceV3ResponseData",
       [] {
         auto r = SurfaceResponse<SurfaceV3ResponseData>();
         r.regionId = kId;
         return r.Serialize();
       },
       Cat({kSurface, kRegion, {0x01}, kRegionId})},
      {"SurfaceSubscriptionV2Request", [] { return Subscription<SurfaceSubscriptionV2Request>().Serialize(); },
       Cat({kClient, kContext, kSurface, kRegion, {0x01}})},
      {"SurfaceSubscriptionV3Request",
       [] {
         auto r = Subscription<SurfaceSubscriptionV3Request>();
         r.regionId = kId;
         return r.Serialize();
       },
       Cat({kClient, kContext, kSurface, kRegion, {0x01}, kRegionId})},
      {"SurfaceSubscriptionV2Response",
       [] {
         auto r = Subscription<SurfaceSubscriptionV2Response>();
         r.status = 1;
         r.subscribe = 0;
         return r.Serialize();
       },
       Cat({kClient, kContext, kSurface, kRegion, {0x00}, {0x01}})},
      {"SurfaceSubscriptionV3Response",
       [] {
         auto r = Subscription<SurfaceSubscriptionV3Response>();
         r.status = 1;
         r.subscribe = 0;
         r.regionId = kId;
         return r.Serialize();
       },
       Cat({kClient, kContext, kSurface, kRegion, {0x00}, {0x01}, kRegionId})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.encode(), c.expected) << c.record;
}

// The blocks around the records: version, type and size words, then the record and zeros to 512 bytes; decoding
// reads a record from where other writers put its fields.
TEST(PayloadRecordTest, BlocksCarryTheirWordsFirstAndRecordsDecodeFromTheLayout) {
  auto response = Subscription<SurfaceSubscriptionV2Response>();
  response.status = 1;
  const auto block = MakeSurfaceExData(response, kObjectVersion2, SurfaceMessageType::kSubscriptionResponse,
                                       kSubscriptionV2ResponseDataSize);
  ASSERT_TRUE(block);
  RecordWriter writer;
  block->Write(writer);
  const Bytes encoded = writer.Take();
  ASSERT_EQ(encoded.size(), SurfaceExData::kEncodedBytes);
  const Bytes record = Cat({kClient, kContext, kSurface, kRegion, {0x01}, {0x01}});
  Bytes expected = Cat({{0xAB, 0x00, 0x02, 0x10}, {0x05, 0, 0, 0}, {38, 0, 0, 0}, record});
  expected.resize(SurfaceExData::kEncodedBytes, 0);
  EXPECT_EQ(encoded, expected);

  const auto connect = MakeConnectExData(ConnectV4Data(0x01020304, 5, "q", "mo", "", 1, 2), 0x100400AA);
  ASSERT_TRUE(connect);
  RecordWriter connectWriter;
  connect->Write(connectWriter);
  const Bytes connectBytes = connectWriter.Take();
  ASSERT_EQ(connectBytes.size(), ConnectExData::kEncodedBytes);
  EXPECT_EQ(Bytes(connectBytes.begin(), connectBytes.begin() + 8), Cat({{0xAA, 0x00, 0x04, 0x10}, {22, 0, 0, 0}}));

  // A V3 subscription request as another client writes it: region id right after subscribe.
  SurfaceExData request;
  request.objectVersion = kObjectVersion4;
  request.messageType = static_cast<uint32_t>(SurfaceMessageType::kSubscriptionRequest);
  const Bytes fields = Cat({kClient, kContext, kSurface, kRegion, {0x01}, kRegionId});
  std::copy(fields.begin(), fields.end(), request.data.begin());
  request.dataSize = static_cast<uint32_t>(fields.size());
  const SurfaceSubscriptionV3Request decoded = SurfaceSubscriptionV3Request::FromBlock(request);
  EXPECT_EQ(decoded.clientId, 0x01020304u);
  EXPECT_EQ(decoded.contextId, 5u);
  EXPECT_EQ(decoded.surfaceId, 9u);
  EXPECT_EQ(decoded.region, kRect);
  EXPECT_EQ(decoded.subscribe, 1);
  EXPECT_EQ(decoded.regionId, kId);
}

}  // namespace
}  // namespace gbuffer
