// The platform layer against a real engine, with the helper libraries bound as the frame binds them at open.

#include "protocol/platform_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine_platform_fixture.h"
#include "protocol/session_context.h"
#include "win32/registry.h"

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
}

}  // namespace
