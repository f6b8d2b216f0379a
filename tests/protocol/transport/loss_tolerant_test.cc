// The client side of the lossy path through the driver: duplicates, gaps and their requests, what is refused, and
// what a frame may not do.

#include <unistd.h>

#include <cstdio>

#include "transport_test_support.h"

namespace {

using namespace transport_test;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

std::vector<uint8_t> Commands(server::Stream stream) {
  return stream.Take();
}

// AddressSanitizer keeps what was freed in its quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryStaysResident = true;
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif

// The process's resident size: the driver runs in it.
long ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

// The records of one lossy-path packet as (kind, key, index); index is the fed flag for kind 2.
std::vector<std::tuple<uint8_t, uint64_t, uint16_t>> Records(const std::vector<uint8_t>& packet) {
  std::vector<std::tuple<uint8_t, uint64_t, uint16_t>> records;
  base::ByteReader in(packet);
  uint8_t type = 0, count = 0;
  uint64_t counter = 0, key = 0;
  uint16_t length = 0, index = 0;
  in.ReadU8(type);
  in.ReadU64(counter);
  in.ReadU16(length);
  EXPECT_EQ(length, packet.size());
  in.ReadU8(count);
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t kind = 0, fed = 0;
    uint32_t frameId = 0;
    in.ReadU8(kind);
    if (kind == 1) {
      in.ReadU32(frameId);
      records.emplace_back(kind, frameId, 0);
    } else if (kind == 2) {
      in.ReadU64(key);
      in.ReadU8(fed);
      records.emplace_back(kind, key, fed);
    } else {
      in.ReadU64(key);
      in.ReadU16(index);
      records.emplace_back(kind, key, index);
    }
  }
  return records;
}

class LossTolerantTest : public TransportTest {
 protected:
  void Start() {
    OpenSession();
    Play(server::Stream().Init(Init(3)).Take());
    Taken(kLossTolerantPacket);
  }
  void Unreliable(const std::vector<uint8_t>& bytes) { engine_->Deliver(engine::arrival_kind::kUnreliable, bytes); }
};

TEST_F(LossTolerantTest, ARepeatedPayloadIsAppliedAndAcknowledgedOnce) {
  Start();
  const auto frame =
      Fragment{.key = 1, .bytes = Commands(server::Stream().Fill({255, 0, 0}, {0, 0, 10, 10}).EndOfFrame())};
  Unreliable(frame.Take());
  Unreliable(frame.Take());
  const auto packets = Taken(kLossTolerantPacket);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(Records(packets[0]), (std::vector<std::tuple<uint8_t, uint64_t, uint16_t>>{{2, 1, 1}}));
  EXPECT_EQ(WindowAt(5, 5), kRed);
}

TEST_F(LossTolerantTest, AGapIsAskedForThriceAndAgainOnlyAfterItsDeadline) {
  Start();
  const std::vector<uint8_t> commands = Commands(server::Stream().Fill({255, 0, 0}, {0, 0, 10, 10}).EndOfFrame());
  const auto piece = [&](uint16_t i) {
    const size_t third = commands.size() / 3, at = i * third, end = i == 2 ? commands.size() : at + third;
    return Fragment{.sequence = 10u + i,
                    .key = 1,
                    .count = 3,
                    .index = i,
                    .outputLength = uint32_t(commands.size()),
                    .bytes = std::vector<uint8_t>(commands.begin() + at, commands.begin() + end)};
  };
  Unreliable(piece(2).Take());
  const auto requests = Taken(kLossTolerantPacket);
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    EXPECT_EQ(request, requests[0]);
    EXPECT_EQ(Records(request), (std::vector<std::tuple<uint8_t, uint64_t, uint16_t>>{{4, 1, 0}, {4, 1, 1}}));
  }
  // The tick reports the fragment it has, and asks again only once 100 ms have passed.
  clock_.Advance(90);
  for (const auto& packet : Taken(kLossTolerantPacket))
    EXPECT_EQ(Records(packet), (std::vector<std::tuple<uint8_t, uint64_t, uint16_t>>{{8, 1, 2}}));
  clock_.Advance(20);
  const auto again = Taken(kLossTolerantPacket);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Records(again[0]), (std::vector<std::tuple<uint8_t, uint64_t, uint16_t>>{{4, 1, 0}, {4, 1, 1}}));
  Unreliable(piece(0).Take());
  Unreliable(piece(1).Take());
  EXPECT_EQ(WindowAt(5, 5), kRed);
}

// An announcement establishes the frame id (acknowledged with a kind-1 record) and makes the frames it lists
// expected, so that the tick asks for all their fragments once their deadlines have passed.
TEST_F(LossTolerantTest, AnAnnouncementSetsTheFrameIdAndTheTickAsksForTheFramesItLists) {
  Start();
  constexpr uint32_t kAnyFrameIdAndAnnouncement = 1 | 1u << 4;
  base::ByteWriter out;
  out.U8(kPayload).U64(1).U32(kAnyFrameIdAndAnnouncement).U16(0).U32(9);
  out.U8(1).U64(5).U16(2).U32(64);  // frame 5 comes in two fragments
  out.PatchU16(13, static_cast<uint16_t>(out.Size()));
  Unreliable(out.Take());
  const auto acknowledged = Taken(kLossTolerantPacket);
  ASSERT_EQ(acknowledged.size(), 1u);
  EXPECT_EQ(Records(acknowledged[0]), (std::vector<std::tuple<uint8_t, uint64_t, uint16_t>>{{1, 9, 0}}));
  clock_.Advance(60);  // past the first deadline of max(4 x 2, 50) ms
  const auto requests = Taken(kLossTolerantPacket);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(Records(requests[0]), (std::vector<std::tuple<uint8_t, uint64_t, uint16_t>>{{4, 5, 0}, {4, 5, 1}}));
}

// Frames whose few bytes announce far more output than they hold fail to decode. Each gives its memory back at once
// and keeps no slot of those the component holds: hundreds of them later, a sound frame is applied and acknowledged,
// and a failed frame's fragment that comes again is skipped. Uncompressed and compressed.
TEST_F(LossTolerantTest, FramesThatFailToDecodeHoldNothingAndASoundFrameIsStillApplied) {
  constexpr uint32_t kAnnounced = 1 << 20;
  constexpr uint64_t kFailing = 300;
  [[maybe_unused]] constexpr long kMostGrowth = 32l << 20;
  const std::vector<uint8_t> fill = Commands(server::Stream().Fill({255, 0, 0}, {0, 0, 10, 10}).EndOfFrame());
  for (const uint32_t flags : {1u, 1u | 8u}) {
    SCOPED_TRACE(flags);
    Start();
    [[maybe_unused]] const long before = ResidentBytes();
    for (uint64_t key = 1; key <= kFailing; ++key)
      Unreliable(Fragment{
          .sequence = key, .flags = flags, .key = key, .outputLength = kAnnounced, .bytes = {0x10, 0, 1, 2, 3, 4}}
                     .Take());
    if (!kFreedMemoryStaysResident) {
      EXPECT_LT(ResidentBytes() - before, kMostGrowth);
    }
    Unreliable(Fragment{.sequence = kFailing + 1, .key = kFailing + 1, .bytes = fill}.Take());
    EXPECT_EQ(WindowAt(5, 5), kRed);
    Unreliable(Fragment{.sequence = kFailing + 2, .key = 7, .bytes = fill}.Take());
    std::vector<uint64_t> acknowledged;
    for (const auto& packet : Taken(kLossTolerantPacket))
      for (const auto& [kind, key, fed] : Records(packet))
        if (kind == 2) acknowledged.push_back(key);
    EXPECT_EQ(acknowledged, std::vector<uint64_t>{kFailing + 1});
    TearDown();
    SetUp();
  }
}

// A decode's output counts against the bytes the component holds, as fragments do. With the held bytes about
// 100 KB below their bound, a frame of 59 KB fits with its fragment but not with its output as well, so it is not
// applied; a frame of a few bytes is.
TEST_F(LossTolerantTest, AFramesOutputCountsAgainstTheHeldBytes) {
  Start();
  // 160 frames that each lack their last fragment hold 66,960,000 bytes of fragments and their slots.
  constexpr uint16_t kFragmentsHeld = 7;
  constexpr uint64_t kFragments = 1116;
  const std::vector<uint8_t> held(60000, 0);
  uint64_t sequence = 0;
  for (uint64_t i = 0; i < kFragments; ++i)
    Unreliable(Fragment{.sequence = ++sequence,
                        .key = 1000 + i / kFragmentsHeld,
                        .count = kFragmentsHeld + 1,
                        .index = uint16_t(i % kFragmentsHeld),
                        .bytes = held}
                   .Take());
  server::Stream large;
  while (large.Bytes().size() < 59000) large.Fill({255, 0, 0}, {0, 0, 10, 10});
  Unreliable(Fragment{.sequence = ++sequence, .key = 2000, .bytes = Commands(std::move(large.EndOfFrame()))}.Take());
  EXPECT_NE(WindowAt(5, 5), kRed) << "the large frame's output would pass the bound";
  Unreliable(Fragment{.sequence = ++sequence,
                      .key = 2001,
                      .bytes = Commands(server::Stream().Fill({0, 0, 255}, {0, 0, 10, 10}).EndOfFrame())}
                 .Take());
  EXPECT_EQ(WindowAt(5, 5), kBlue);
}

// The keys of failed frames are kept so that their late fragments are skipped, but only so many: after one failure
// more than the 10,000 that are kept, the newest failed frame's late fragment is still skipped, while the oldest's
// is collected again, which its gap request shows.
TEST_F(LossTolerantTest, OnlyTheNewestFailedFramesAreRemembered) {
  Start();
  constexpr uint64_t kFailed = 10001;
  for (uint64_t key = 1; key <= kFailed; ++key)
    Unreliable(Fragment{.sequence = key, .key = key, .outputLength = 64, .bytes = {1, 2, 3, 4}}.Take());
  uint64_t sequence = kFailed;
  const auto lateFragment = [&](uint64_t key) {
    Unreliable(Fragment{.sequence = ++sequence, .key = key, .count = 2, .index = 1, .bytes = {1, 2, 3, 4}}.Take());
    return Taken(kLossTolerantPacket);
  };
  EXPECT_TRUE(lateFragment(kFailed).empty()) << "the newest failed frame is remembered";
  const auto requests = lateFragment(1);
  ASSERT_FALSE(requests.empty()) << "the oldest failed frame was forgotten";
  EXPECT_EQ(Records(requests[0]), (std::vector<std::tuple<uint8_t, uint64_t, uint16_t>>{{4, 1, 0}}));
}

// A payload of another frame id is skipped and its sequence forgotten, so that the same payload of the right frame
// id is taken later.
TEST_F(LossTolerantTest, AStalePayloadIsSkippedAndItsSequenceForgotten) {
  Start();
  const std::vector<uint8_t> fill = Commands(server::Stream().Fill({255, 0, 0}, {0, 0, 10, 10}).EndOfFrame());
  Unreliable(Fragment{.sequence = 4, .flags = 0, .frameId = 8, .key = 1, .bytes = fill}.Take());
  EXPECT_TRUE(Taken(kLossTolerantPacket).empty());
  EXPECT_NE(WindowAt(5, 5), kRed);
  Unreliable(Fragment{.sequence = 4, .key = 1, .bytes = fill}.Take());
  EXPECT_EQ(WindowAt(5, 5), kRed);
}

TEST_F(LossTolerantTest, MalformedPayloadsEndTheSession) {
  const std::vector<uint8_t> fill = Commands(server::Stream().Fill({255, 0, 0}, {0, 0, 10, 10}).EndOfFrame());
  const struct {
    const char* what;
    Fragment fragment;
  } cases[] = {
      {"index not below the count", {.count = 2, .index = 2, .bytes = fill}},
      {"length shorter than the header", {.bytes = fill, .lengthChange = -int(fill.size()) - 20}},
      {"length beyond the buffer", {.bytes = fill, .lengthChange = 1}},
      {"fragment longer than the payload", {.bytes = fill, .lengthChange = 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    std::vector<uint8_t> bytes = c.fragment.Take();
    if (std::string_view(c.what) == "fragment longer than the payload") bytes.resize(bytes.size() - 3), bytes[13] -= 3;
    Unreliable(bytes);
    Play(server::Stream().Fill({0, 0, 255}, {20, 20, 30, 30}).EndOfFrame().Take());
    EXPECT_NE(WindowAt(25, 25), kBlue);
    TearDown();
    SetUp();
  }
}

TEST_F(LossTolerantTest, APayloadBeforeInitEndsTheSession) {
  OpenSession();
  Unreliable(Fragment{.bytes = Commands(server::Stream().EndOfFrame())}.Take());
  Play(server::Stream().Init(Init(3)).Fill({0, 0, 255}, {20, 20, 30, 30}).EndOfFrame().Take());
  EXPECT_NE(WindowAt(25, 25), kBlue);
}

// A frame stops at a command that would restart what runs it; the session and the outer stream go on.
TEST_F(LossTolerantTest, AFrameCannotRestartTheSessionOrCarryAPayload) {
  const std::vector<uint8_t> inner = Fragment{.key = 9, .bytes = {0x90}}.Take();
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> refused = {
      {"sync point", {server::command::kSyncPoint}},
      {"init", Commands(server::Stream().Init(Init(4)))},
      {"payload", inner},
  };
  uint64_t key = 1;
  Start();
  for (const auto& [what, command] : refused) {
    SCOPED_TRACE(what);
    server::Stream frame;
    frame.Fill({255, 0, 0}, {0, 0, 10, 10}).Raw(command).Fill({0, 0, 255}, {0, 0, 10, 10}).EndOfFrame();
    Unreliable(Fragment{.sequence = key, .key = key, .bytes = frame.Take()}.Take());
    ++key;
    Play(server::Stream().EndOfFrame().Take());
    EXPECT_EQ(WindowAt(5, 5), kRed);
  }
  Play(server::Stream().Fill({0, 0, 255}, {20, 20, 30, 30}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(25, 25), kBlue);
}

}  // namespace
