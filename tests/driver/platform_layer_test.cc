// The platform layer against a real engine, with the helper libraries bound as the frame binds them at open.

#include "protocol/platform_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "engine_platform_fixture.h"
#include "protocol/session_context.h"
#include "win32/registry.h"
#include "win32/window.h"

namespace {

using PlatformLayerTest = EnginePlatformTest;

TEST_F(PlatformLayerTest, UnknownVersionsGetTheSecondVersion) {
  for (const uint32_t asked : {kPlatformLayerVersion1, kPlatformLayerVersion2, 0x12345678u}) {
    uint32_t version = asked;
    PlatformLayerInterface* platform = QxCreatePlatformLayer(&version);
    ASSERT_NE(platform, nullptr);
    const uint32_t expected = asked == kPlatformLayerVersion1 ? kPlatformLayerVersion1 : kPlatformLayerVersion2;
    EXPECT_EQ(platform->version, expected);
    EXPECT_EQ(version, expected);
    EXPECT_EQ(platform->sendToServer, nullptr);
    if (expected == kPlatformLayerVersion1) {
      platform->sendToServerDirect = platform_->sendToServerDirect;
      EXPECT_EQ(PlatformEntryV2(platform, &PlatformLayerInterface::sendToServerDirect), nullptr);
    }
    QxDestroyPlatformLayer(platform);
  }
}

TEST_F(PlatformLayerTest, SendsPrefixTheLengthAndGiveTheBlockToTheEngine) {
  const uint8_t data[] = {0x15, 2, 3, 4, 5};
  ASSERT_TRUE(platform_->sendToServer(&driver_, data, sizeof data, 7));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].kind, engine::upstream_kind::kChannelWrite);
  EXPECT_EQ(sent_[0].bytes, (std::vector<uint8_t>{5, 0, 0x15, 2, 3, 4, 5}));
  EXPECT_EQ(engine_.BlocksOutstanding(), 0u);
}

TEST_F(PlatformLayerTest, DirectSendsRetryWhileTheEngineIsBusy) {
  const uint8_t data[] = {9, 8, 7};
  EXPECT_FALSE(platform_->sendToServerDirect(&driver_, data, sizeof data, 0)) << "no direct write known yet";
  engine::DirectWriteQuery query{};
  ASSERT_TRUE(WdQueryInfo(&driver_, engine::wd_class::kDirectWrite, &query, sizeof query));
  TheEngineLink().directWrite = query.write;
  TheEngineLink().writeContext = &driver_;
  TheEngineLink().graphicsChannel = engine::kGraphicsChannel;
  engine::EngineFaults faults;
  faults.directWriteBusyAnswers = 3;
  engine_.SetFaults(faults);
  ASSERT_TRUE(platform_->sendToServerDirect(&driver_, data, sizeof data, 2));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].kind, engine::upstream_kind::kDirectWrite);
  EXPECT_EQ(sent_[0].bytes, (std::vector<uint8_t>{9, 8, 7}));
}

std::atomic<int> g_ticks{0};
void Tick(void*) {
  ++g_ticks;
}

TEST_F(PlatformLayerTest, NewTimersWaitUntilTheirUserEnablesThem) {
  g_ticks = 0;
  engine::TimerHandle timer = nullptr;
  ASSERT_TRUE(platform_->createTimer(nullptr, Tick, &timer));
  clock_.Advance(20000);
  EXPECT_EQ(g_ticks, 0);
  ASSERT_TRUE(platform_->setTimerPeriod(timer, 10));
  ASSERT_TRUE(platform_->enableTimer(timer, true));
  clock_.Advance(10);
  EXPECT_EQ(g_ticks, 1);
  platform_->destroyTimer(&timer);
  EXPECT_EQ(timer, nullptr);
  EXPECT_EQ(engine_.TimersAlive(), 0u);
  EXPECT_EQ(platform_->getTime(), 20010u);
}

TEST_F(PlatformLayerTest, TheBoundingRectangleAlwaysHoldsTheOrigin) {
  engine::MonitorLayout layout = engine::SingleMonitorLayout(800, 600);
  layout.monitors[0].a = {100, 100, 800, 600};
  engine_.SetLayout(layout);
  ASSERT_TRUE(RefreshMonitorLayout());
  base::Rect bounds;
  platform_->getMonitorLayout(&bounds);
  EXPECT_EQ(bounds, (base::Rect{0, 0, 900, 700}));
}

TEST_F(PlatformLayerTest, MoreThanNineMonitorsCountAsNine) {
  engine::MonitorLayout layout{};
  layout.count = 200;
  for (uint32_t i = 0; i < engine::kMaxMonitors; ++i)
    layout.monitors[i].a = {static_cast<int32_t>(i) * 100, 0, 100, 50};
  EXPECT_EQ(MonitorCount(layout), 9u);
  EXPECT_EQ(MonitorBoundingRect(layout), (base::Rect{0, 0, 900, 50}));
  layout.scaled = 1;
  EXPECT_EQ(MonitorBoundingRect(layout), (base::Rect{0, 0, 0, 0})) << "rectangle B is used, and it is empty";
}

TEST_F(PlatformLayerTest, OnlyTheEnginesTokenAdmitsALocalCaptureHelper) {
  QxSessionContext session;
  session.driver = &driver_;
  std::string text;
  const auto validate = platform_->validateSessionCapture;
  EXPECT_TRUE(validate(&session, 1, "OVNSESSIONCAPTUREHELPER", "capture-token", &text));
  EXPECT_EQ(text, "OK");
  for (const std::string& token :
       std::vector<std::string>{"capture-toke", "capture-token2", "", "capture-token" + std::string(300, 'x')})
    EXPECT_FALSE(validate(&session, 1, "OVNSESSIONCAPTUREHELPER", token, &text)) << token;
  EXPECT_FALSE(validate(&session, 1, "", "capture-token", &text));
}

TEST_F(PlatformLayerTest, AnUnknownModuleFallsThroughToTheAdministratorsViewer) {
  QxSessionContext session;
  session.driver = &driver_;
  std::string text;
  EXPECT_FALSE(platform_->validateSessionCapture(&session, 1, "OVNVIEWER", "anything", &text));
  const DWORD on = 1;
  const std::u16string token = u"0123456789abcdefg";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\YRA Client\\QxOssViewer", u"EnableQxOssViewer",
                            REG_DWORD, &on, sizeof on),
            ERROR_SUCCESS);
  EXPECT_FALSE(platform_->validateSessionCapture(&session, 1, "OVNVIEWER", "anything", &text))
      << "no token is configured";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\YRA Client\\QxOssViewer", u"ViewerToken", REG_SZ,
                            token.c_str(), static_cast<DWORD>((token.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  EXPECT_TRUE(platform_->validateSessionCapture(&session, 1, "OVNVIEWER", "anything", &text));
  EXPECT_EQ(text, "0123456789abcdefg");
  text.clear();
  EXPECT_TRUE(platform_->openMtopChannel(&session, 1, "anything", &text)) << "the capture channel refused the token";
  EXPECT_EQ(text, "0123456789abcdefg");
}

// A module that the engine knows by name is asked through its channel: class 87 with request 74, the id and the
// token; its grant answers with its text, and a refusal falls through to the viewer switch, here off.
TEST_F(PlatformLayerTest, ANeighbourChannelJudgesTheTokenOfItsCapture) {
  QxSessionContext session;
  session.driver = &driver_;
  std::string text;
  EXPECT_TRUE(platform_->validateSessionCapture(&session, 0x4142, "OVNMTOP", kMtopToken, &text));
  EXPECT_EQ(text, "granted by mtop");
  text.clear();
  EXPECT_TRUE(platform_->openMtopChannel(&session, 0x4142, kMtopToken, &text));
  EXPECT_EQ(text, "granted by mtop");
  EXPECT_FALSE(platform_->openMtopChannel(&session, 0x4142, "mtop-toke", &text));

  const std::vector<engine::NeighbourRequest> requests = engine_.NeighbourRequests();
  ASSERT_EQ(requests.size(), 3u);
  const engine::NeighbourRequest& first = requests[0];
  EXPECT_EQ(first.channel, kMtopChannel);
  EXPECT_EQ(first.request, 74u);
  ASSERT_EQ(first.payload.size(), 264u);
  EXPECT_EQ((std::vector<uint8_t>(first.payload.begin(), first.payload.begin() + 4)),
            (std::vector<uint8_t>{0x42, 0x41, 0, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first.payload[4])), kMtopToken);
  EXPECT_TRUE(std::all_of(first.payload.begin() + 4 + std::strlen(kMtopToken), first.payload.end(), [](uint8_t b) {
    return b == 0;
  })) << "the rest of the payload is zero";
}

// The notice channel hears of surfaces and render windows with request 79 and the flag; without it nothing is sent.
TEST_F(PlatformLayerTest, TheNoticeChannelHearsTheFlag) {
  QxSessionContext session;
  session.driver = &driver_;
  platform_->queryQxiChannel(&session, 1);
  platform_->queryQxiChannel(&session, 0);
  const std::vector<engine::NeighbourRequest> requests = engine_.NeighbourRequests();
  ASSERT_EQ(requests.size(), 2u);
  for (uint8_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].channel, kQxiChannel);
    EXPECT_EQ(requests[i].request, 79u);
    EXPECT_EQ(requests[i].payload, (std::vector<uint8_t>{uint8_t(1 - i), 0, 0, 0}));
  }
}

TEST_F(PlatformLayerTest, EveryBlockOfTheMemoryEntriesGoesBackToTheEngine) {
  const size_t before = engine_.BlocksOutstanding();
  auto* zeroed = static_cast<uint8_t*>(platform_->allocateZeroed(64));
  void* other = platform_->allocateAlt(0, 16);
  ASSERT_NE(zeroed, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(engine_.BlocksOutstanding(), before + 2);
  EXPECT_TRUE(std::all_of(zeroed, zeroed + 64, [](uint8_t byte) { return byte == 0; }));
  platform_->fill(other, 0x5A, 16);
  platform_->copy(zeroed + 8, other, 16);
  EXPECT_EQ(zeroed[7], 0);
  EXPECT_EQ(zeroed[8], 0x5A);
  EXPECT_EQ(zeroed[23], 0x5A);
  EXPECT_EQ(zeroed[24], 0);
  platform_->free(zeroed);
  platform_->free(other);
  EXPECT_EQ(engine_.BlocksOutstanding(), before);
}

TEST_F(PlatformLayerTest, EventsReachTheRegisteredCallbackWithItsContext) {
  struct Raised {
    uint64_t context;
    uint8_t code;
    std::array<uint32_t, 5> values;
  };
  static std::vector<Raised> raised;
  raised.clear();
  platform_->raiseEvent(3, 1, 2, 3, 4, 5);  // nobody listens yet: dropped
  PlSetEventCallback(
      [](uint64_t context, uint8_t code, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
        raised.push_back({context, code, {a, b, c, d, e}});
      },
      0xC0FFEE);
  platform_->raiseEvent(7, 10, 20, 30, 40, 50);
  PlSetEventCallback(nullptr, 0);
  platform_->raiseEvent(8, 0, 0, 0, 0, 0);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].context, 0xC0FFEEu);
  EXPECT_EQ(raised[0].code, 7);
  EXPECT_EQ(raised[0].values, (std::array<uint32_t, 5>{10, 20, 30, 40, 50}));
}

TEST_F(PlatformLayerTest, ANewPointerImageIsSetAndReplacesTheOldOne) {
  QxSessionContext session;
  session.driver = &driver_;
  // 2 x 2 pixels of 32 bits over a mask that hides nothing.
  const std::array<uint32_t, 4> red = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
  const std::array<uint32_t, 4> green = {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00};
  const std::array<uint8_t, 8> mask = {};
  const engine::PointerBitmapDescriptor colour{2, 2, 32, 8, nullptr};
  const engine::PointerBitmapDescriptor maskPlane{2, 2, 1, 4, nullptr};

  EXPECT_EQ(platform_->createAndSetCursor(&session, 1, 0, false, red.data(), &colour, mask.data(), &maskPlane), 0u);
  const uint64_t first = session.pointerImage;
  ASSERT_NE(first, 0u);
  EXPECT_EQ(engine_.PointerImage(), first);
  EXPECT_EQ(engine_.CurrentPointer().hotSpotX, 1u);

  EXPECT_EQ(platform_->createAndSetCursor(&session, 0, 1, false, green.data(), &colour, mask.data(), &maskPlane), 0u);
  ASSERT_NE(session.pointerImage, first);
  EXPECT_EQ(engine_.PointerImage(), session.pointerImage);
  const engine::PointerPicture shown = engine_.CurrentPointer();
  EXPECT_EQ(shown.hotSpotY, 1u);
  ASSERT_EQ(shown.pixels.size(), 4u);
  EXPECT_EQ(shown.pixels[0] & 0xFFFFFF, 0x00FF00u);

  EXPECT_TRUE(platform_->setPointer(&driver_, 0));
  EXPECT_EQ(engine_.PointerImage(), 0u) << "0 hides the pointer";
  EXPECT_TRUE(engine_.CurrentPointer().pixels.empty());
}

// With several monitors a pointer takes the scale of the monitor under the machine's cursor: in the session window's
// client coordinates, or counted from the primary monitor when the engine knows the session's position.
TEST_F(PlatformLayerTest, APointerTakesTheScaleOfTheMonitorUnderTheCursor) {
  engine::MonitorLayout two = engine::SingleMonitorLayout(1920, 1080);
  two.count = 2;
  two.scaled = 1;
  two.monitors[1] = two.monitors[0];
  two.monitors[1].a = {1920, 0, 2560, 1440};
  two.monitors[0].scalePercent = 125;
  two.monitors[1].scalePercent = 150;
  two.monitors[1].pointerScalePercent = 175;
  engine::MonitorLayout one = engine::SingleMonitorLayout(1920, 1080);
  one.scaled = 1;
  one.monitors[0].scalePercent = 150;

  const HWND window = reinterpret_cast<HWND>(uintptr_t{0x7000});
  win32::PlaceHostWindow(window, {100, 50, 900, 650});
  engine::WindowRecord record{window};
  engine::PositionInfo known{};
  known.available = 1;
  struct Case {
    const char* what;
    const engine::MonitorLayout* layout;
    POINT cursor;
    bool positionKnown;
    bool withWindow;
    uint32_t primary;
    uint32_t scale;
    bool perMonitor;
  } cases[] = {
      {"one monitor, wherever the cursor is", &one, {5000, 5000}, false, true, 0, 150, false},
      {"on the second monitor, in client coordinates", &two, {2100, 60}, false, true, 0, 150, true},
      {"on the first monitor, in client coordinates", &two, {150, 60}, false, true, 0, 125, true},
      {"no window to place the cursor in", &two, {2100, 60}, false, false, 0, 100, true},
      {"beyond every monitor", &two, {5000, 60}, false, true, 0, 100, true},
      {"known position, from the first monitor", &two, {2000, 10}, true, false, 0, 150, true},
      {"known position, from the second monitor", &two, {10, 10}, true, false, 1, 150, true},
      {"known position, past the second monitor", &two, {2600, 10}, true, false, 1, 100, true},
      {"the first column of the second monitor is not the first's", &two, {1920, 10}, true, false, 0, 150, true},
      {"the row below the first monitor is on neither", &two, {10, 1080}, true, false, 0, 100, true},
  };
  const std::array<uint32_t, 4> red = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
  const std::array<uint8_t, 8> mask = {};
  const engine::PointerBitmapDescriptor colour{2, 2, 32, 8, nullptr};
  const engine::PointerBitmapDescriptor maskPlane{2, 2, 1, 4, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::MonitorLayout layout = *c.layout;
    layout.primaryIndex = c.primary;
    engine_.SetLayout(layout);
    ASSERT_TRUE(RefreshMonitorLayout());
    engine_.SetPosition(c.positionKnown ? known : engine::PositionInfo{});
    ASSERT_TRUE(SetCursorPos(c.cursor.x, c.cursor.y));
    QxSessionContext session;
    session.driver = &driver_;
    session.windowRecord = c.withWindow ? &record : nullptr;
    ASSERT_EQ(platform_->createAndSetCursor(&session, 0, 0, false, red.data(), &colour, mask.data(), &maskPlane), 0u);
    EXPECT_EQ(engine_.CurrentPointer().scalePercent, c.scale);
    EXPECT_EQ(engine_.CurrentPointer().perMonitor, c.perMonitor);
  }
  // A layout that scales colour pointers gives them their own scale.
  two.scaleColourPointers = 1;
  engine_.SetLayout(two);
  ASSERT_TRUE(RefreshMonitorLayout());
  engine_.SetPosition({});
  ASSERT_TRUE(SetCursorPos(2100, 60));
  QxSessionContext session;
  session.driver = &driver_;
  session.windowRecord = &record;
  ASSERT_EQ(platform_->createAndSetCursor(&session, 0, 0, false, red.data(), &colour, mask.data(), &maskPlane), 0u);
  EXPECT_EQ(engine_.CurrentPointer().scalePercent, 175u);
  win32::RemoveHostWindow(window);
}

}  // namespace
