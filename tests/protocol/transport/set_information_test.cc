// Set-information classes as the engine sends them: the lengths each class asks for, buffers that are short or
// missing changing nothing, display and layout changes reaching the server, and the dimmed picture.

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "telemetry/trace_lines.h"
#include "transport_test_support.h"
#include "win32/debug.h"

namespace {

using namespace transport_test;

constexpr uint32_t kBadLength = 1013;
constexpr uint32_t kFailed = 1000;

class SetInformationTest : public TransportTest {};

TEST_F(SetInformationTest, ClassesWithAFixedLengthRefuseAnyOther) {
  OpenSession();
  uint8_t buffer[64] = {};
  const struct {
    uint32_t informationClass, length;
  } wrong[] = {{67, 4}, {68, 15}, {68, 17}, {69, 55}, {70, 4}, {71, 8}, {77, 23}};
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.informationClass);
    EXPECT_EQ(engine_->SetInformation(c.informationClass, buffer, c.length), kBadLength);
  }
}

TEST_F(SetInformationTest, APaintWithoutADisplayFailsAndWithOneShowsTheWindow) {
  OpenSession();
  uint64_t paint[2] = {1, 0};
  EXPECT_EQ(engine_->SetInformation(68, paint, sizeof paint), kFailed);
  Play(server::Stream().Init(Init(8)).Fill({0, 255, 0}, {0, 0, 320, 240}).EndOfFrame().Take());
  EXPECT_EQ(engine_->SetInformation(68, paint, sizeof paint), 0u);
  EXPECT_EQ(WindowAt(10, 10), 0x00FF00u);
}

TEST_F(SetInformationTest, ShortOrMissingBuffersChangeNothing) {
  OpenSession();
  Play(server::Stream().Init(Init(8)).Take());
  uint8_t shortBuffer[2] = {};
  for (const uint32_t informationClass : {35u, 41u, 42u}) {
    SCOPED_TRACE(informationClass);
    EXPECT_EQ(engine_->SetInformation(informationClass, nullptr, 16), 0u);
    EXPECT_EQ(engine_->SetInformation(informationClass, shortBuffer, sizeof shortBuffer), 0u);
  }
  // The session still draws.
  Play(server::Stream().Fill({0, 0, 255}, {0, 0, 10, 10}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(5, 5), 0x0000FFu);
}

// The renderer's classes: 69 and 70 reach the session's renderer, which the session has only once it runs; 77 binds
// a render window to a surface of its display and unbinds it, and leaves any other message type alone.
TEST_F(SetInformationTest, TheRendererClassesWorkOnTheSessionsDisplay) {
  const telemetry_testing::TraceLines debugLines(0);  // debug output only
  auto debugContains = [&debugLines](const std::string& text) { return debugLines.CountContaining(text) > 0; };
  host::HostWindow own;
  struct RenderSurface {
    uint32_t type;
    uint32_t pad = 0;
    uint64_t window;
    uint32_t surface;
    uint32_t pad2 = 0;
  };
  static_assert(sizeof(RenderSurface) == 24);
  auto renderWindow = [&](uint32_t type) {
    RenderSurface request{type, 0, static_cast<ovn::gfx::GfxWindow&>(own).Handle(), 3};
    return engine_->SetInformation(77, &request, sizeof request);
  };
  uint8_t graphParam[56] = {7};
  uint64_t seamless = 0x5EA1;
  auto paintOwn = [&] {
    uint64_t paint[2] = {static_cast<ovn::gfx::GfxWindow&>(own).Handle(), 0};
    return engine_->SetInformation(68, paint, sizeof paint);
  };

  OpenSession();
  EXPECT_EQ(engine_->SetInformation(69, graphParam, sizeof graphParam), kFailed) << "no renderer yet";
  EXPECT_EQ(engine_->SetInformation(70, &seamless, sizeof seamless), 0u);
  EXPECT_TRUE(debugContains("DriverSetInformation: VdQX::VdSeamlessInfo: SRCC_REGISTER_SEAMLESS: ppLvbWinInfo 0x5ea1"));
  for (const uint32_t type : {1u, 3u}) EXPECT_EQ(renderWindow(type), kFailed) << "no display, type " << type;
  EXPECT_EQ(renderWindow(2), 0u);

  Play(server::Stream().Init(Init(8)).CreateSurface(3, {16, 16}).Take());
  EXPECT_EQ(engine_->SetInformation(69, graphParam, sizeof graphParam), 0u);
  EXPECT_EQ(engine_->SetInformation(70, &seamless, sizeof seamless), 0u);

  EXPECT_EQ(renderWindow(2), 0u);
  Play(server::Stream().ChangeSurface(3).Fill({0xFF, 0, 0}, {0, 0, 16, 16}).EndOfFrame().Take());
  EXPECT_EQ(paintOwn(), 0u);
  EXPECT_EQ(own.Presents(), 0u) << "type 2 binds nothing";
  EXPECT_EQ(renderWindow(1), 0u);
  EXPECT_EQ(paintOwn(), 0u);
  ASSERT_EQ(own.Presents(), 1u);
  const host::Picture shown = own.Snapshot();
  ASSERT_EQ(shown.width, 16u);
  EXPECT_EQ(shown.pixels[2], 0xFF) << "the window shows surface 3";
  EXPECT_EQ(renderWindow(3), 0u);
  EXPECT_EQ(paintOwn(), 0u);
  EXPECT_EQ(own.Presents(), 1u) << "unbound";
}

// Class 67 records the engine's transport kind, also when it refuses the request's length.
TEST_F(SetInformationTest, ADimRecordsTheTransportKindWhateverItsLength) {
  const telemetry_testing::TraceLines traces(trace::DVQ_INFO);
  OpenSession();
  uint32_t shortDim = 0;
  uint32_t dim[2] = {0, 0};
  engine_->SetInformation(67, &shortDim, sizeof shortDim);  // TCP, which it may have been already
  const size_t tcpBefore = traces.CountContaining("SetTransportType: TCP");
  engine_->SetTransportWord(1);
  EXPECT_EQ(engine_->SetInformation(67, &shortDim, sizeof shortDim), kBadLength);
  EXPECT_EQ(traces.CountContaining("SetTransportType: Veltra"), 1u);
  engine_->SetTransportWord(0);
  EXPECT_EQ(engine_->SetInformation(67, dim, sizeof dim), 0u);
  EXPECT_EQ(traces.CountContaining("SetTransportType: TCP"), tcpBefore + 1);
}

// Found by fuzzing set-information: a render window handle that is neither a window of the machine nor a window
// object of the host, bound to a surface and painted, shows nothing; it is never called through.
TEST_F(SetInformationTest, ARenderWindowThatIsNoWindowShowsNothing) {
  OpenSession();
  Play(server::Stream().Init(Init(8)).CreateSurface(1, {32, 32}).Take());
  for (const uint64_t window : {uint64_t{1}, uint64_t{0x1000}, ~uint64_t{0}}) {
    SCOPED_TRACE(window);
    struct {
      uint32_t type;
      uint32_t reserved;
      uint64_t window;
      uint32_t surface;
      uint32_t reserved2;
    } bind{1, 0, window, 1, 0};
    static_assert(sizeof bind == 24);
    EXPECT_EQ(engine_->SetInformation(77, &bind, sizeof bind), 0u);
    uint64_t paint[2] = {window, 0};
    EXPECT_EQ(engine_->SetInformation(68, paint, sizeof paint), 0u);
    bind.type = 3;
    EXPECT_EQ(engine_->SetInformation(77, &bind, sizeof bind), 0u);
  }
  Play(server::Stream().ChangeSurface(0).Fill({0, 0, 255}, {0, 0, 10, 10}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(5, 5), 0x0000FFu);
}

// Class 41 registers the callback that the driver's events reach, here the server's frame measurements; a null
// function stops them.
TEST_F(SetInformationTest, TheRegisteredEventCallbackGetsRaisedEventsWithItsContext) {
  struct Raised {
    uint64_t context;
    uint8_t code;
    std::array<uint32_t, 5> values;
  };
  static std::vector<Raised> raised;
  raised.clear();
  const auto callback = [](uint64_t context, uint8_t code, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    raised.push_back({context, code, {a, b, c, d, e}});
  };
  auto registerCallback = [this](uint64_t function, uint64_t context) {
    uint8_t buffer[16];
    std::memcpy(buffer, &function, sizeof function);
    std::memcpy(buffer + 8, &context, sizeof context);
    return engine_->SetInformation(41, buffer, sizeof buffer);
  };
  constexpr uint8_t kFrameMetrics = 0xC0;
  // Kind 2; metrics 0 and 1 sent (bit 0 also brings source 9); frame 1; metric 0 is 133 as a two-byte number.
  const uint8_t metrics[] = {kFrameMetrics, 2, 0x03, 9, 1, 0, 0, 0, 0x85, 0x01, 7};
  constexpr uint32_t kNotSent = 0xFFFFFFFF;

  OpenSession();
  Play(server::Stream().Init(Init(8)).Take());
  EXPECT_EQ(registerCallback(reinterpret_cast<uint64_t>(+callback), 0xC0FFEE), 0u);
  Play(server::Stream().Raw(metrics).EndOfFrame().Take());
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].context, 0xC0FFEEu);
  EXPECT_EQ(raised[0].code, 9);
  EXPECT_EQ(raised[0].values, (std::array<uint32_t, 5>{133, 7, kNotSent, kNotSent, kNotSent}));

  EXPECT_EQ(registerCallback(0, 0), 0u);
  Play(server::Stream().Raw(metrics).EndOfFrame().Take());
  EXPECT_EQ(raised.size(), 1u);
}

// The ring that decoded images live in is replaced between commands only: a request that comes while a buffer is
// being dispatched waits for it.
TEST_F(SetInformationTest, ADecodeRingChangeWaitsForTheBufferUnderWay) {
  OpenSession();
  std::atomic<bool> changed{false};
  std::thread engineThread;
  bool changedDuringDispatch = true;
  whileSending_ = [&] {
    if (engineThread.joinable()) return;
    engineThread = std::thread([&] {
      int32_t extra = 1 << 20;
      engine_->SetInformation(42, &extra, sizeof extra);
      changed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    changedDuringDispatch = changed;
  };
  Play(server::Stream().Init(Init(8)).Take());
  whileSending_ = nullptr;
  ASSERT_TRUE(engineThread.joinable()) << "INIT sends its acknowledgement while it runs";
  engineThread.join();
  EXPECT_FALSE(changedDuringDispatch);
  EXPECT_TRUE(changed);
  Play(server::Stream().Fill({0, 0, 255}, {0, 0, 10, 10}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(5, 5), 0x0000FFu);
}

// Packets of a type that the driver sent, by either path, without the channel's length prefix.
std::vector<std::vector<uint8_t>> Sent(const std::vector<driver_test::Sent>& sent, uint8_t type) {
  std::vector<std::vector<uint8_t>> packets;
  for (const driver_test::Sent& s : sent) {
    const size_t at = s.kind == engine::upstream_kind::kChannelWrite ? 2 : 0;
    if (s.kind != engine::upstream_kind::kModuleHeader && s.bytes.size() > at && s.bytes[at] == type)
      packets.emplace_back(s.bytes.begin() + at, s.bytes.end());
  }
  return packets;
}

uint16_t U16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  return U16(bytes, at) | uint32_t{U16(bytes, at + 2)} << 16;
}

constexpr uint8_t kDisplayChange = 25;
constexpr uint8_t kMonitorLayoutPacket = 29;
constexpr uint8_t kCapabilityUpdate = 30;
constexpr uint16_t kCapabilitiesUpdateCap = 8;
constexpr uint16_t kMonitorInfoCap = 17;
constexpr uint16_t kEnhancedModeChangeCap = 25;
constexpr uint32_t kNoCapabilityUpdates = 1070;

// A class-37 request: parts present, colour bit, size, mask, then the pairs (or the single size).
std::vector<uint8_t> DescriptionRequest(uint32_t parts, uint16_t colourBit, uint16_t pairCount,
                                        std::vector<std::pair<uint16_t, uint16_t>> pairs) {
  base::ByteWriter out;
  out.U32(parts).U16(colourBit).U16(800).U16(600).U16(0x2C).U16(pairCount);
  for (const auto& [w, h] : pairs) out.U16(w).U16(h);
  return out.Take();
}

engine::MonitorLayout TwoMonitors() {
  engine::MonitorLayout layout = engine::SingleMonitorLayout(1280, 1024);
  layout.count = 2;
  layout.monitors[1] = layout.monitors[0];
  layout.monitors[1].a.x = layout.monitors[1].c.x = 1280;
  layout.monitors[1].b.x = layout.monitors[1].d.x = 1280;
  return layout;
}

class DisplayChangeTest : public SetInformationTest {
 protected:
  void Start(std::initializer_list<std::pair<uint16_t, uint32_t>> caps) {
    OpenSession();
    Play(server::Stream().Init(InitWithFlags(8, caps)).Take());
    sent_.clear();
  }
  uint32_t Describe(std::vector<uint8_t> request) {
    return engine_->SetInformation(37, request.data(), static_cast<uint32_t>(request.size()));
  }
  uint32_t NewLayout(engine::MonitorLayout layout, uint32_t length = sizeof(engine::MonitorLayout)) {
    return engine_->SetInformation(43, &layout, length, &layout);
  }
};

TEST_F(DisplayChangeTest, ADescriptionWaitsForAServerThatTakesCapabilityUpdates) {
  Start({});
  EXPECT_EQ(Describe(DescriptionRequest(3, 8, 0, {{800, 600}})), kNoCapabilityUpdates);
  EXPECT_TRUE(Sent(sent_, kDisplayChange).empty());
}

TEST_F(DisplayChangeTest, ADescriptionGoesToTheServerAsADisplayChange) {
  Start({{kCapabilitiesUpdateCap, 0}});
  const struct {
    uint32_t parts;
    uint16_t colourBit, pairCount;
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    uint8_t bitsPerPixel;
    uint32_t flags;
    uint16_t pairsSent;
  } cases[] = {
      {3, 0x8, 0, {{800, 600}}, 24, 0x100, 1},
      {3, 0x20, 2, {{640, 480}, {800, 600}}, 30, 0, 2},
      {3, 0x40, 0, {{0, 600}}, 8, 0x100, 1},
      {3, 0x4, 12, std::vector<std::pair<uint16_t, uint16_t>>(12, {1024, 768}), 16, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colourBit);
    sent_.clear();
    EXPECT_EQ(Describe(DescriptionRequest(c.parts, c.colourBit, c.pairCount, c.pairs)), 0u);
    const auto packets = Sent(sent_, kDisplayChange);
    ASSERT_EQ(packets.size(), 1u);
    const std::vector<uint8_t>& p = packets[0];
    ASSERT_EQ(p.size(), 4u + 72u);
    const size_t d = 4;
    EXPECT_EQ(U16(p, d + 0), 3u);
    EXPECT_EQ(p[d + 5], c.bitsPerPixel);
    EXPECT_EQ(U16(p, d + 6), 1920u) << "the size is the layout's, not the request's";
    EXPECT_EQ(U16(p, d + 8), 1080u);
    EXPECT_EQ(U32(p, d + 20), c.flags);
    EXPECT_EQ(U16(p, d + 24), 0x2Cu);
    EXPECT_EQ(U16(p, d + 30), c.pairsSent);
    const bool singleCopied = c.pairs[0].first != 0;
    EXPECT_EQ(U16(p, d + 32), singleCopied ? c.pairs[0].first : 0);
    EXPECT_EQ(U16(p, d + 32 + 4 * (c.pairsSent - 1)), singleCopied ? c.pairs[c.pairsSent - 1].first : 0);
  }
}

TEST_F(DisplayChangeTest, AShortOrNullDescriptionChangesNothing) {
  Start({{kCapabilitiesUpdateCap, 0}});
  ASSERT_EQ(Describe(DescriptionRequest(3, 8, 0, {{800, 600}})), 0u);
  uint8_t before[64] = {};
  uint32_t returned = 0;
  ASSERT_EQ(engine_->QueryInformation(37, before, sizeof before, &returned), 0u);
  sent_.clear();
  std::vector<uint8_t> cut = DescriptionRequest(2, 8, 5, {{640, 480}, {800, 600}});
  EXPECT_EQ(Describe(cut), 0u);
  EXPECT_EQ(engine_->SetInformation(37, nullptr, 64), 0u);
  cut.resize(10);
  EXPECT_EQ(Describe(cut), 0u);
  EXPECT_EQ(Describe(DescriptionRequest(0, 8, 0, {{640, 480}})), 0u) << "no parts: nothing to describe";
  EXPECT_TRUE(Sent(sent_, kDisplayChange).empty());
  uint8_t after[64] = {};
  ASSERT_EQ(engine_->QueryInformation(37, after, sizeof after, &returned), 0u);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST_F(DisplayChangeTest, WithEnhancedModeChangeADescriptionIsACapabilityUpdateAndANewMode) {
  Start({{kCapabilitiesUpdateCap, 0}, {kEnhancedModeChangeCap, 0}});
  EXPECT_EQ(Describe(DescriptionRequest(1, 2, 0, {})), 0u);
  const auto updates = Sent(sent_, kCapabilityUpdate);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(updates[0].begin() + 1, updates[0].begin() + 7),
            (std::vector<uint8_t>{0, 8, 0x80, 0x07, 0x38, 0x04}));
  EXPECT_TRUE(Sent(sent_, kDisplayChange).empty());
  const engine::DisplayModeRecord mode = engine_->DisplayMode();
  EXPECT_EQ(mode.width, 1920u);
  EXPECT_EQ(mode.desktopHeight, 1080u);
  EXPECT_EQ(mode.bitsPerPixel, 8u);
  EXPECT_EQ(mode.flags, 1u);
}

TEST_F(DisplayChangeTest, TheDisplayModeIsAnnouncedAgainAsItWas) {
  // The announced display mode is the process's and outlives a session: only a process of its own has none.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OpenSession();
        EXPECT_EQ(engine_->SetInformation(2, nullptr, 0), 0u);
        EXPECT_EQ(engine_->DisplayMode().width, 0u) << "nothing was announced yet";
        for (const uint8_t colourMode : {colour_code::kPaletted8, colour_code::kRgb15, colour_code::kRgb24}) {
          SCOPED_TRACE(int(colourMode));
          server::InitParams init = Init(8);
          init.colourMode = colourMode;
          Play(server::Stream().Init(init).Take());
          const engine::DisplayModeRecord announced = engine_->DisplayMode();
          ASSERT_NE(announced.width, 0u);
          EXPECT_EQ(engine_->SetInformation(2, nullptr, 0), 0u);
          const engine::DisplayModeRecord again = engine_->DisplayMode();
          EXPECT_EQ(std::memcmp(&announced, &again, sizeof announced), 0);
        }
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DisplayChangeTest, ALayoutWithoutEnhancedModeChangeSendsItsMonitorsToAServerThatTakesThem) {
  Start({{kMonitorInfoCap, 0}});
  EXPECT_EQ(NewLayout(TwoMonitors(), 600), 0u);
  EXPECT_EQ(engine_->SetInformation(43, nullptr, 668, this), 0u);
  engine::MonitorLayout layout = TwoMonitors();
  EXPECT_EQ(engine_->SetInformation(43, &layout, sizeof layout, nullptr), 0u);
  EXPECT_TRUE(Sent(sent_, kMonitorLayoutPacket).empty());

  layout.scaled = 1;
  layout.monitors[1].b = {1280, 0, 640, 512};
  const uint64_t asked = engine_->AllocationsAsked();
  const size_t held = engine_->BlocksOutstanding();
  EXPECT_EQ(NewLayout(layout), 0u);
  // The monitors' payload, the packet built around it and the block that the write hands over.
  EXPECT_EQ(engine_->AllocationsAsked() - asked, 3u) << "the packet is built in the engine's memory";
  EXPECT_EQ(engine_->BlocksOutstanding(), held) << "and given back";
  auto packets = Sent(sent_, kMonitorLayoutPacket);
  ASSERT_EQ(packets.size(), 1u);
  const std::vector<uint8_t>& p = packets[0];
  ASSERT_EQ(p.size(), 3u + 8u + 2u * 16u);
  EXPECT_EQ(U16(p, 1), 40u);
  EXPECT_EQ(U32(p, 3), 8u);
  EXPECT_EQ(p[7], 2u);
  EXPECT_EQ(p[10], 1u);
  // The second monitor's first rectangle is the scaled one, as left, top, right, bottom.
  EXPECT_EQ((std::vector<uint16_t>{U16(p, 27), U16(p, 29), U16(p, 31), U16(p, 33)}),
            (std::vector<uint16_t>{1280, 0, 1920, 512}));

  engine::MonitorLayout many = TwoMonitors();
  many.count = 12;
  sent_.clear();
  EXPECT_EQ(NewLayout(many), 0u);
  packets = Sent(sent_, kMonitorLayoutPacket);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0][7], 9u) << "more monitors than the record holds count as nine";
}

TEST_F(DisplayChangeTest, WithEnhancedModeChangeOnlyAChangedLayoutIsSentAndOnlyWhenTheEngineKnowsThePosition) {
  Start({{kEnhancedModeChangeCap, 0}, {kMonitorInfoCap, 0}});
  EXPECT_EQ(NewLayout(TwoMonitors()), 0u);
  EXPECT_TRUE(Sent(sent_, kCapabilityUpdate).empty()) << "the position is not known";

  engine::PositionInfo known{};
  known.available = 1;
  engine_->SetPosition(known);
  engine::MonitorLayout same = engine::SingleMonitorLayout(1920, 1080);
  same.monitors[0].b.width = 960;
  same.monitors[0].d.height = 10;
  same.monitors[0].dpi = 144;
  same.monitors[0].scalePercent = 150;
  EXPECT_EQ(NewLayout(same), 0u);
  engine::MonitorLayout none{};
  EXPECT_EQ(NewLayout(none), 0u);
  EXPECT_TRUE(Sent(sent_, kCapabilityUpdate).empty()) << "unchanged in A and C, or without monitors";

  EXPECT_EQ(NewLayout(TwoMonitors()), 0u);
  const auto updates = Sent(sent_, kCapabilityUpdate);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(updates[0].begin() + 1, updates[0].begin() + 7),
            (std::vector<uint8_t>{0, 0, 0x00, 0x0A, 0x00, 0x04}))
      << "2560 x 1024";
  EXPECT_TRUE(Sent(sent_, kMonitorLayoutPacket).empty());
  EXPECT_EQ(NewLayout(TwoMonitors()), 0u);
  EXPECT_EQ(Sent(sent_, kCapabilityUpdate).size(), 1u) << "the new layout is now the kept one";
}

TEST_F(DisplayChangeTest, ASeamlessStateSendsALayoutThatTheServerHasNotHeard) {
  // The announced layout is the process's and outlives a session: only a process of its own has announced none.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Start({{kEnhancedModeChangeCap, 0}});
        uint32_t state = 0;
        engine_->SetInformation(71, &state, sizeof state);
        EXPECT_TRUE(Sent(sent_, kCapabilityUpdate).empty());
        state = 1;
        engine_->SetLayout(TwoMonitors());
        engine_->SetInformation(71, &state, sizeof state);
        engine_->SetInformation(71, &state, sizeof state);
        EXPECT_EQ(Sent(sent_, kCapabilityUpdate).size(), 1u) << "the second time the layout is the announced one";
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DisplayChangeTest, ADimDarkensWhatTheWindowShowsUntilItIsLifted) {
  Start({});
  Play(server::Stream().Fill({0xFF, 0x80, 0x00}, {0, 0, 320, 240}).EndOfFrame().Take());
  ASSERT_EQ(WindowAt(10, 10), 0xFF8000u);
  struct {
    uint32_t enable;
    uint16_t percentage;
    uint16_t pad;
  } dim{1, 25, 0};
  EXPECT_EQ(engine_->SetInformation(67, &dim, sizeof dim), 0u);
  EXPECT_EQ(WindowAt(10, 10), 0xBF6000u);
  Play(server::Stream().Fill({0, 0, 0xFF}, {0, 0, 8, 8}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(4, 4), 0x0000BFu) << "drawing goes on dimmed";
  dim.percentage = 250;
  engine_->SetInformation(67, &dim, sizeof dim);
  EXPECT_EQ(WindowAt(10, 10), 0u) << "more than all is all";
  dim.enable = 0;
  engine_->SetInformation(67, &dim, sizeof dim);
  EXPECT_EQ(WindowAt(10, 10), 0xFF8000u);
  EXPECT_EQ(WindowAt(4, 4), 0x0000FFu);
}

}  // namespace
