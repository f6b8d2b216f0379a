// The driver as the engine sees it: loaded through Load alone, driven through its procedure table and its hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "driver_fixture.h"
#include "dxgi_testing.h"
#include "profile_settings.h"
#include "telemetry/trace_lines.h"
#include "win32/debug.h"
#include "win32/event_log.h"
#include "win32/loader.h"
#include "win32/perf_counters.h"
#include "win32/registry.h"

namespace driver_test {
namespace {

// The colours sit in the two outer channels, so a swapped channel order would show: WindowAt must
// give kRed back as 0xFF0000 and kBlue as 0x0000FF.
constexpr server::Rgb kRed{0xFF, 0, 0};
constexpr server::Rgb kBlue{0, 0, 0xFF};

// Copies the four bytes in the machine's own order, so the offset need not be aligned. When they
// do not all fit, the result is 0 and nothing is thrown, so a caller that expects 0 has to know
// the buffer's size.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}
// Low byte first: 0x80 0x07 reads as 0x0780, which is 1920. Unlike U32At this throws past the end,
// through at(), and so fails the test instead of giving 0.
uint16_t U16At(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

TEST_F(DriverTest, LoadFillsTheLinkRecordAndUnloadClearsIt) {
  const engine::DriverLinkRecord& link = engine_->Link();
  EXPECT_EQ(link.procedureCount, 8);
  ASSERT_NE(link.procedures, nullptr);
  EXPECT_NE(link.driver, nullptr);
  // Unload writes to the record it is handed. It gets a copy because link is a const view of the
  // engine's record, which also supplies the procedure table and driver pointer for the call.
  engine::DriverLinkRecord copy = link;
  EXPECT_EQ(link.procedures->unload(link.driver, &copy), engine::status::kSuccess);
  EXPECT_EQ(copy.procedureCount, 0);
  EXPECT_EQ(copy.procedures, nullptr);
  EXPECT_EQ(copy.driver, nullptr);
}

TEST_F(DriverTest, RunsTwoSessionsOneAfterTheOther) {
  OpenSession();
  // The pixel checked lies well inside the filled rectangle. The second session fills the same
  // rectangle in another colour, so a picture left over from the first session cannot pass for its
  // result.
  Play(server::Stream().Init(Init(0x1111)).Fill(kRed, {10, 10, 30, 30}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(20, 20), 0xFF0000u);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);

  OpenSession();
  Play(server::Stream().Init(Init(0x2222)).Fill(kBlue, {10, 10, 30, 30}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(20, 20), 0x0000FFu);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);

  // The fixture never clears sent_, so one list holds the echoes of both sessions in the order
  // they were sent. The counts below are read only after the second close.
  EXPECT_EQ(Acknowledged(), (std::vector<uint32_t>{0x1111, 0x2222}));
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_EQ(engine_->BlocksOutstanding(), 0u) << "the sessions gave back all engine memory";
  EXPECT_EQ(engine_->TimersAlive(), 0u);
}

// The traces that a controller enables are written from a session's open to its close, for every session.
TEST_F(DriverTest, TracesAreWrittenWhileASessionIsOpen) {
  // The listener is a lambda without captures, so it can reach only objects with static storage.
  // The mutex keeps the count right when lines arrive on a thread other than the test's.
  static std::mutex linesMutex;
  static size_t lines = 0;
  win32::SetDebugListener(
      [](void*, const char*) {
        const std::lock_guard lock(linesMutex);
        ++lines;
      },
      nullptr);
  const auto linesSoFar = [] {
    const std::lock_guard lock(linesMutex);
    return lines;
  };
  // A mask set while no provider is registered is kept but not yet in force: TraceMask reads 0
  // here and kInfo once a session has registered its provider.
  constexpr uint32_t kInfo = 1u << 1;
  win32::SetTraceMask(kInfo);
  EXPECT_EQ(win32::TraceMask(), 0u) << "no provider before the first open";
  for (const uint32_t echo : {0x1111u, 0x2222u}) {
    OpenSession();
    EXPECT_EQ(win32::TraceMask(), kInfo);
    // The count is never reset, so each round compares with its own starting value. Otherwise
    // lines from the first session would let the second pass without writing any.
    const size_t before = linesSoFar();
    Play(server::Stream().Init(Init(echo)).EndOfFrame().Take());
    EXPECT_GT(linesSoFar(), before);
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
    EXPECT_EQ(win32::TraceMask(), 0u) << "close stops the traces";
  }
  engine::EngineFaults faults;
  faults.failingWdQueries = {engine::wd_class::kDirectWrite};
  engine_->SetFaults(faults);
  EXPECT_EQ(engine_->Open(), engine::status::kOpenFailed);
  EXPECT_EQ(win32::TraceMask(), 0u) << "a failed open leaves no provider behind";
  // A close that finds no session, as after that failed open, stops no other user's traces.
  win32::RegisterTraceProvider();
  // Two registrations must be told apart here: the test's own and the session's. If close dropped
  // one without having a session, the test's registration would go and the mask would read 0.
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_EQ(win32::TraceMask(), kInfo) << "a close without a session keeps the other registration";
  engine_->SetFaults({});
  OpenSession();
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_EQ(win32::TraceMask(), kInfo) << "a session's close ends its own registration alone";
  // The test's own registration is still in force at this point, as the mask above shows, so it is
  // ended by hand, followed by the mask and the listener that the test set.
  win32::UnregisterTraceProvider();
  win32::SetTraceMask(0);
  win32::SetDebugListener(nullptr, nullptr);
}

// The host refuses a --set that the driver does not read, so each setting that the driver reads must be in the
// host's list.
TEST_F(DriverTest, EverySettingThatTheDriverReadsIsOneThatTheHostsSetTakes) {
  OpenSession();
  Play(server::Stream().Init(Init(0x1111)).EndOfFrame().Take());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  // Asked for only after the close, so that settings read during the open, the INIT, the frame or
  // the close are all in the set.
  const std::set<std::string> read = engine_->ProfileSettingsRead();
  // Without one setting known to be read, an empty set would let the loop below pass without
  // checking anything.
  EXPECT_TRUE(read.contains("Quillex3.0:Qx2CachePower")) << "the settings read as a session opens";
  for (const std::string& setting : read) EXPECT_EQ(host::RefusedSetting(setting + "=0"), "") << setting;
}

TEST_F(DriverTest, ModuleHeaderDescribesTheDriverAndItsCache) {
  ASSERT_EQ(engine_->Open(), engine::status::kSuccess);
  const std::vector<uint8_t> header = engine_->ModuleHeader();
  // The fixed part takes 180 bytes. This stops the test before the raw indexing below could leave
  // the buffer and before header.size() - 180 could wrap around.
  ASSERT_GT(header.size(), 180u);
  // The first word is the length of the whole header, counting the word itself.
  EXPECT_EQ(U16At(header, 0), header.size());
  EXPECT_EQ(U16At(header, 3), 0x0403);
  EXPECT_EQ(header[5], 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(&header[19]), "vdqx30");
  EXPECT_EQ(U32At(header, 36), 1u << engine::kGraphicsChannel);
  EXPECT_EQ(U16At(header, 68), 1920);
  EXPECT_EQ(U16At(header, 70), 1080);
  EXPECT_EQ(U16At(header, 60), 8) << "a true-colour session";
  // 1920 x 1080 at 32 bits a pixel needs 10,368,000 bytes: a cache of 2^24 with handles of 15 bits.
  EXPECT_EQ(header[164], 24);
  // The exponent 24 above is the smallest that holds the 10,368,000 bytes, as 2^23 is only
  // 8,388,608.
  EXPECT_EQ(header[166], 15);
  EXPECT_EQ(U32At(header, 168), 1396053u);
  // The capability blocks start at 180 and run for size - 180 bytes, so they end exactly where the
  // header ends. CapabilityWord finds its way by these two words.
  EXPECT_EQ(U16At(header, 176), header.size() - 180);
  EXPECT_EQ(U16At(header, 178), 180);
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_.back().kind, engine::upstream_kind::kModuleHeader);

  engine::DriverInfoRequest request{};
  // One byte too few is the tightest refusal. The driver then puts the length it needs into
  // request.length, so that a caller can allocate and ask again.
  std::vector<uint8_t> small(header.size() - 1);
  request.buffer = small.data();
  request.length = static_cast<uint16_t>(small.size());
  uint16_t sizeWord = 0;
  EXPECT_EQ(engine_->Link().procedures->info(engine_->Driver(), &request, &sizeWord), engine::status::kBufferTooSmall);
  EXPECT_EQ(request.length, header.size());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

// The engine's colour codes decide the depths that the module header offers and the one it picks; 0x200 of both
// flag words (a palette) goes once the engine draws with more than 8 bits. A 32-bit session (8) is offered true
// colour as a 24-bit one (7) is.
TEST_F(DriverTest, TheModuleHeaderOffersTheDepthsOfTheEnginesColourCodes) {
  // In every row the chosen depth is one bit of the mask. A row without a policy takes 0. The pair
  // 14 and 7 shows the policy at work: with 1 the choice is 0x20, as for the pair 14 and 14, while
  // with 2 it is 8.
  const struct {
    uint32_t engineCode, sessionCode;
    uint16_t chosen, mask;
    bool palette;
    DWORD h265Policy = 0;  // 1 makes the session code 14
  } cases[] = {{6, 7, 4, 0xF, false},       {8, 14, 8, 0xF, false},        {4, 4, 2, 0xF, true},
               {14, 14, 0x20, 0x2F, false}, {3, 7, 1, 0xF, true},          {8, 8, 8, 0xF, false},
               {8, 9, 1, 0xF, false},       {14, 7, 0x20, 0x2F, false, 1}, {8, 4, 8, 0xF, false, 1},
               {14, 7, 8, 0x2F, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "engine " << c.engineCode << ", session " << c.sessionCode << ", policy "
                                    << c.h265Policy);
    // Written for each case, also when it is 0, so that the policy of an earlier row does not
    // carry over. It must be in place before the new engine loads the driver.
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"Software\\Policies\\Orvane\\YRA Client\\Graphics Engine",
                              u"EnableH265", REG_DWORD, &c.h265Policy, sizeof c.h265Policy),
              ERROR_SUCCESS);
    // Colour codes are handed over when an engine is built, so each case needs a new one. The old
    // engine goes first, so that two never hold the driver at the same time.
    engine_.reset();
    engine::EngineSettings settings;
    settings.clock = &clock_;
    settings.engineColourCode = c.engineCode;
    settings.sessionColourCode = c.sessionCode;
    engine_ = std::make_unique<engine::Engine>(std::move(settings));
    std::string error;
    ASSERT_TRUE(engine_->LoadDriver(VDQX_DRIVER_PATH, error)) << error;
    ASSERT_EQ(engine_->Open(), engine::status::kSuccess);
    const std::vector<uint8_t> header = engine_->ModuleHeader();
    ASSERT_GT(header.size(), 180u);
    EXPECT_EQ(U16At(header, 60), c.chosen);
    EXPECT_EQ(U16At(header, 84), c.mask);
    // The two values of each flag word differ in the palette bit alone: 0x1901 + 0x200 is 0x1B01,
    // and 0x1101 + 0x200 is 0x1301.
    EXPECT_EQ(U32At(header, 56), c.palette ? 0x1B01u : 0x1901u);
    EXPECT_EQ(U32At(header, 80), c.palette ? 0x1301u : 0x1101u);
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  }
}

// The payload of one capability in the blocks behind the module header, or nothing when the client does not send it.
std::optional<uint32_t> CapabilityWord(const std::vector<uint8_t>& header, uint16_t wantedId) {
  // The first two constants are places in the fixed header where the length and offset of the
  // blocks are stored. The last two are the sizes of the headers that stand before the entries and
  // before each payload.
  constexpr size_t kBlocksLengthAt = 176, kBlocksOffsetAt = 178, kBlockHeaderBytes = 4, kEntryHeaderBytes = 4;
  size_t at = U16At(header, kBlocksOffsetAt);
  const size_t end = at + U16At(header, kBlocksLengthAt);
  // The second byte of the block header counts the entries. With the blocks at 180 the first entry
  // starts at 184, and its payload at 188.
  const uint8_t entries = header.at(at + 1);
  at += kBlockHeaderBytes;
  // Both limits are needed: the count ends the walk in a well-formed header, and the end keeps a
  // wrong count from leading it past the blocks.
  for (uint8_t i = 0; i < entries && at + kEntryHeaderBytes <= end; ++i) {
    // An entry's length includes its own four header bytes, so adding it to the entry's start
    // gives the start of the next one.
    const uint16_t length = U16At(header, at), id = U16At(header, at + 2);
    if (id == wantedId) return U32At(header, at + kEntryHeaderBytes);
    at += length;
  }
  // An absent capability stays distinct from one that is sent with the value 0.
  return std::nullopt;
}

TEST_F(DriverTest, WindowsBuildsFrom18362OnAreOfferedCapability47) {
  constexpr uint16_t kCapability47 = 47;
  const struct {
    const char16_t* build;
    // The rows sit on both sides of the limit: 18362 is the first build offered, 18361 the last
    // one not. The string 18362a starts with a good number but does not count as one.
    std::optional<uint32_t> offered;
  } cases[] = {{u"18362", 0x0D}, {u"26100", 0x0D}, {u"18361", std::nullopt}, {u"18362a", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.build, c.build + std::char_traits<char16_t>::length(c.build)));
    // The registry takes the size in bytes with the terminating null: five characters give (5 + 1)
    // * 2 = 12.
    const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(c.build) + 1) * sizeof(char16_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                              u"CurrentBuildNumber", REG_SZ, c.build, bytes),
              ERROR_SUCCESS);
    // The driver was loaded once, in SetUp, and serves all four cases. The result can follow the
    // registry only if the build is read again for each session, not kept from the load.
    ASSERT_EQ(engine_->Open(), engine::status::kSuccess);
    EXPECT_EQ(CapabilityWord(engine_->ModuleHeader(), kCapability47), c.offered);
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  }
}

TEST_F(DriverTest, AnswersTheEnginesQueries) {
  ASSERT_EQ(engine_->Open(), engine::status::kSuccess);
  EXPECT_EQ(engine_->OpenSizeWord(), 48);
  // Filled with 0xAA so that the zeros checked below must have been written by the driver. The
  // same fill later shows that class 5 leaves its buffer alone.
  std::vector<uint8_t> buffer(292, 0xAA);
  uint32_t returned = 0;
  // One byte short of the 292 that class 0 needs. A refused query leaves the returned count as it
  // was, here 0.
  EXPECT_EQ(engine_->QueryInformation(0, buffer.data(), 291, &returned), engine::status::kBufferTooSmall);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(engine_->QueryInformation(0, buffer.data(), 292, &returned), engine::status::kSuccess);
  EXPECT_EQ(returned, 292u);
  EXPECT_EQ(U32At(buffer, 0), 0u);
  EXPECT_EQ(buffer[4], 0);

  // Class 5 is one the driver has no answer for: it reports success but writes nothing, so the
  // status alone does not tell a caller that the buffer was filled.
  std::vector<uint8_t> untouched(64, 0xAA);
  EXPECT_EQ(engine_->QueryInformation(5, untouched.data(), 64, &returned), engine::status::kSuccess);
  EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xAA));
  EXPECT_EQ(engine_->Poll(), engine::status::kNothingToDo);

  ASSERT_FALSE(engine_->ModuleHeader().empty());
  std::vector<uint8_t> display(56, 0xAA);
  EXPECT_EQ(engine_->QueryInformation(37, display.data(), 55, &returned), engine::status::kBufferTooSmall);
  EXPECT_EQ(engine_->QueryInformation(37, display.data(), 56, &returned), engine::status::kSuccess);
  EXPECT_EQ(returned, 56u);
  // The size agrees with the one that the module header gives at bytes 68 and 70.
  EXPECT_EQ(U16At(display, 6), 1920);
  EXPECT_EQ(U16At(display, 8), 1080);
  EXPECT_EQ(U16At(display, 10), 0xF);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, AFatalProtocolErrorIsReportedAndEndsTheSession) {
  OpenSession();
  // The INIT in front of the bad byte is complete, so it runs and is acknowledged before the
  // parser reaches 0xD1. This is why 0x3333 still appears among the acknowledgements at the end.
  const std::vector<uint8_t> bad = server::Stream().Init(Init(0x3333)).Byte(0xD1).Take();
  Play(bad);
  EXPECT_EQ(engine_->ErrorCodes(), (std::vector<uint32_t>{engine::error_code::kFatalProtocolError}));
  EXPECT_TRUE(engine_->SessionEnded());
  EXPECT_EQ(engine_->Poll(), engine::status::kNothingToDo) << "a command refused by its parser did not fail to run";
  const std::vector<win32::EventRecord> events = win32::ReadEventLog();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].source, u"YRA Client (Zandrel)");
  EXPECT_EQ(events[0].eventId, 1u);
  EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
  ASSERT_EQ(events[0].strings.size(), 1u);
  EXPECT_NE(events[0].strings[0].find(u"Invalid command"), std::u16string::npos);
  // The event carries the whole buffer as it was delivered, including the INIT that ran without
  // error, not just the bytes from the bad command on.
  EXPECT_EQ(events[0].data, bad);

  // A failed session takes no more data.
  Play(server::Stream().Init(Init(0x4444)).Take());
  EXPECT_EQ(Acknowledged(), (std::vector<uint32_t>{0x3333}));
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

// A command that the running session fails to execute leaves the poll reporting it.
TEST_F(DriverTest, ThePollReportsAnExecutionFailureOfTheRunningSession) {
  OpenSession();
  EXPECT_EQ(engine_->Poll(), engine::status::kNothingToDo);
  Play(server::Stream().Init(Init(0x3434)).Take());
  EXPECT_EQ(engine_->Poll(), engine::status::kNothingToDo);
  // A loss-tolerant context of a kind that the driver does not know.
  std::vector<uint8_t> unknownKind = {0xCC, 2, 40, 0};
  // The payload is exactly as long as the 40 in the header, 44 bytes in all. The command therefore
  // gets through the parser and fails only when it is run, which is the failure that Poll reports.
  unknownKind.resize(unknownKind.size() + 40, 0xEE);
  Play(unknownKind);
  EXPECT_EQ(engine_->ErrorCodes(), (std::vector<uint32_t>{engine::error_code::kFatalProtocolError}));
  EXPECT_EQ(engine_->Poll(), engine::status::kPollAfterFailure);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, CloseWaitsTenTimesForAThreadInsideAndThenRefuses) {
  OpenSession();
  // One promise tells the test that the session thread has reached the send, the other lets that
  // thread go on.
  std::promise<void> inside, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  // The first send (the INIT acknowledgement) holds its thread inside the driver until released.
  whileSending_ = [&] {
    // Only the first send may block. A later one passes straight through, since a second set_value
    // on the same promise would throw.
    if (!first.exchange(false)) return;
    inside.set_value();
    released.wait();
  };
  std::thread session([&] { Play(server::Stream().Init(Init(0xC105)).Take()); });
  // Without this wait the close could run before the other thread has entered the driver, and it
  // would then succeed.
  inside.get_future().wait();
  const telemetry_testing::TraceLines debugLines(0);  // debug output only
  EXPECT_EQ(engine_->Poll(), engine::status::kNothingToDo);
  EXPECT_EQ(debugLines.CountContaining("VDQX: DriverPoll: WARNING! 1 thread(s) already processing IN this driver!"),
            1u);
  // The driver's sleeps pass on the manual clock, so the difference is exactly 10 * 100 ms and
  // does not depend on how busy the machine is.
  const uint64_t before = clock_.NowMs();
  EXPECT_EQ(engine_->Close(), engine::status::kCloseBusy);
  EXPECT_EQ(clock_.NowMs() - before, 1000u) << "ten sleeps of 100 ms";
  // The thread must be released and joined before the next calls, or the driver would still count
  // it as inside and the last close would be refused as well.
  release.set_value();
  session.join();
  // The refused close left the session as it was: it still takes data.
  Play(server::Stream().EndOfFrame().Take());
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_EQ(Acknowledged(), (std::vector<uint32_t>{0xC105}));
}

// What the Morvalink double of this folder was given (morvalink_double.cc).
struct MorvalinkCalls {
  // The record is reached through an untyped export of the double, so the compiler cannot compare
  // the two declarations. Order and types of the fields must match those in the double.
  int inits;
  int deinits;
  uint64_t engineSession;
  uint32_t engineAnswer;
};

// The driver loads the Morvalink library by name when it opens and gives it back when it closes, also when the close
// is refused because a thread is inside.
TEST_F(DriverTest, TheMorvalinkLibraryLivesFromOpenToCloseEvenARefusedOne) {
  // This folder stands for C:\Windows\System32 on the test's machine. The file is copied under the
  // name morvalink.so, and a load of morvalink.dll finds it there.
  const std::filesystem::path system = machine_.folder() / "drive" / "c" / "Windows" / "System32";
  std::filesystem::create_directories(system);
  std::filesystem::copy_file(VDQX_MORVALINK_PATH, system / "morvalink.so");
  // The test's own load keeps the calls readable while the driver has given the library back.
  const HMODULE own = LoadLibraryA("C:\\Windows\\System32\\morvalink.dll");
  ASSERT_NE(own, nullptr);
  const auto readCalls = reinterpret_cast<MorvalinkCalls* (*)()>(GetProcAddress(own, "MorvalinkTestCalls"));
  ASSERT_NE(readCalls, nullptr);
  // A reference into the library's own memory, so each check sees the current counts. It is valid
  // only while the test holds its own load of the library.
  const MorvalinkCalls& calls = *readCalls();

  OpenSession();
  EXPECT_EQ(calls.inits, 1);
  EXPECT_EQ(calls.engineSession, engine::kEngineSessionHandle);
  EXPECT_EQ(calls.engineAnswer, engine::status::kSuccess) << "InitMorvalink is handed the OVNENG library";
  EXPECT_EQ(calls.deinits, 0);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_EQ(calls.deinits, 1);

  OpenSession();
  // The test's load keeps the library in memory between the sessions, so its counters run on: the
  // second open brings the count to 2.
  EXPECT_EQ(calls.inits, 2);
  std::promise<void> inside, release;
  std::shared_future<void> released = release.get_future().share();
  // std::function needs a callable that can be copied, and an atomic cannot be. The flag is
  // therefore held by a shared pointer, and all copies of the lambda use the same one.
  whileSending_ = [&, first = std::make_shared<std::atomic<bool>>(true)] {
    if (!first->exchange(false)) return;
    inside.set_value();
    released.wait();
  };
  std::thread session([&] { Play(server::Stream().Init(Init(0x3A3A)).Take()); });
  inside.get_future().wait();
  EXPECT_EQ(engine_->Close(), engine::status::kCloseBusy);
  // The close that answers busy has already given the library back. The later close that succeeds
  // must not do so again, so the count stays at 2.
  EXPECT_EQ(calls.deinits, 2);
  release.set_value();
  session.join();
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_EQ(calls.deinits, 2) << "the library went with the refused close";

  // Must come after the last use of calls, which points into the library. Once this load is gone,
  // a module that can still be found would mean that the driver kept one of its own.
  ASSERT_TRUE(FreeLibrary(own));
  EXPECT_EQ(GetModuleHandleA("morvalink.dll"), nullptr) << "the driver gave back each library it loaded";
}

// On a machine without a graphics adapter the first renderer has no device: the session retries once with software
// rendering and draws. A desktop that no renderer can hold fails both times, and the session start still goes on to
// its end (it turns the unreliable path off).
TEST_F(DriverTest, ARendererThatCannotStartIsRetriedOnceWithSoftwareRendering) {
  const telemetry_testing::TraceLines traces(trace::DVQ_WARNING | trace::DVQ_ERROR);
  // The list has to be empty before the session starts, since it is the INIT that creates the
  // renderer.
  dxgi::testing::SetAdapters({});
  OpenSession();
  Play(server::Stream().Init(Init(0x1010)).Fill(kRed, {0, 0, 8, 8}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(4, 4), 0xFF0000u);
  EXPECT_EQ(traces.CountContaining("QxSessionStart: Retry with warp rendering."), 1u);
  EXPECT_EQ(traces.CountContaining("QxSessionStart: cannot recover from failure."), 0u);

  // The INIT comes as an unreliable buffer on purpose: such a buffer turns the unreliable path on.
  // Finding the path off afterwards shows that the session start reached its last steps. The trace
  // counts cover both sessions, so this one raises the retries from 1 to 2.
  engine_->Deliver(engine::arrival_kind::kUnreliable, server::Stream().Init(Init(0x2020, 16400, 32)).Take());
  EXPECT_EQ(traces.CountContaining("QxSessionStart: Retry with warp rendering."), 2u);
  EXPECT_EQ(traces.CountContaining("QxSessionStart: cannot recover from failure."), 1u);
  EXPECT_FALSE(engine_->UnreliablePathEnabled()) << "the session start went on after both attempts failed";
  EXPECT_EQ(Acknowledged(), (std::vector<uint32_t>{0x1010, 0x2020}));
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  // The adapter list was changed by the test itself, outside the fixture's members, so the test
  // also puts it back.
  dxgi::testing::ResetAdapters();
}

TEST_F(DriverTest, AnOpenThatFailsGivesBackWhatItTook) {
  engine::EngineFaults faults;
  // Makes one query during the open fail, so the open has to give back what it had already
  // allocated. The block count of 0 below checks this.
  faults.failingWdQueries = {engine::wd_class::kDirectWrite};
  engine_->SetFaults(faults);
  EXPECT_EQ(engine_->Open(), engine::status::kOpenFailed);
  EXPECT_EQ(engine_->BlocksOutstanding(), 0u);
  // Data that still reaches the hook finds no session.
  Play(server::Stream().Init(Init(0x5555)).Take());
  EXPECT_TRUE(Acknowledged().empty());

  // Only the faults are cleared. The same loaded driver must then open normally, so the failed
  // attempt may leave nothing behind that blocks the next.
  engine_->SetFaults({});
  OpenSession();
  Play(server::Stream().Init(Init(0x6666)).EndOfFrame().Take());
  EXPECT_EQ(Acknowledged(), (std::vector<uint32_t>{0x6666}));
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, AnOpenWithoutMemoryAnswersAllocationFailure) {
  engine::EngineFaults faults;
  // Counted from 0, so not even the first allocation succeeds. The driver answers this with a
  // status of its own, not with the kOpenFailed of a failed query.
  faults.failAllocationsFrom = 0;
  engine_->SetFaults(faults);
  EXPECT_EQ(engine_->Open(), engine::status::kAllocationFailed);
  EXPECT_EQ(engine_->BlocksOutstanding(), 0u);
}

TEST_F(DriverTest, BuffersOfUnknownKindAndAfterCloseAreDropped) {
  OpenSession();
  // The same valid INIT is used for both deliveries, so only the unknown kind, and later the
  // closed session, can be the reason why no acknowledgement is sent.
  const std::vector<uint8_t> init = server::Stream().Init(Init(0x7777)).Take();
  engine_->Deliver(3, init);
  EXPECT_TRUE(Acknowledged().empty());
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  // The engine may still deliver what was under way; the closed driver drops it.
  engine_->Deliver(engine::arrival_kind::kReliable, init);
  EXPECT_TRUE(Acknowledged().empty());
  EXPECT_TRUE(engine_->ErrorCodes().empty());
}

TEST_F(DriverTest, TheFirstUnreliableBufferEnablesTheUnreliablePath) {
  OpenSession();
  EXPECT_FALSE(engine_->UnreliablePathEnabled());
  engine_->Deliver(engine::arrival_kind::kUnreliable, server::Stream().Init(Init(0x8888)).Take());
  EXPECT_EQ(Acknowledged(), (std::vector<uint32_t>{0x8888}));
  EXPECT_FALSE(engine_->UnreliablePathEnabled()) << "the session start turns it off again";
  // This buffer has no INIT, so nothing turns the path off again after its arrival has turned it
  // on.
  engine_->Deliver(engine::arrival_kind::kUnreliable, server::Stream().EndOfFrame().Take());
  EXPECT_TRUE(engine_->UnreliablePathEnabled());
  engine_->Deliver(engine::arrival_kind::kReliable, server::Stream().EndOfFrame().Take());
  EXPECT_TRUE(engine_->UnreliablePathEnabled()) << "a reliable buffer leaves it on";
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

// Class 35 sets the session mode from the word at byte 4; in mode 2 an INIT suspends the session, and from then on
// the guard drops every buffer before the dispatcher sees it, even one that the dispatcher would refuse.
TEST_F(DriverTest, ASuspendedSessionDropsEveryBufferAtTheGuard) {
  OpenSession();
  // The words are 16 bits wide, so index 2 is the word at byte 4, and it holds mode 2. The mode
  // must be set before the INIT, which is what suspends the session.
  uint16_t modeRecord[4] = {0, 0, 2, 0};
  ASSERT_EQ(engine_->SetInformation(35, modeRecord, sizeof modeRecord), engine::status::kSuccess);
  Play(server::Stream().Init(Init(0x5555)).Take());
  EXPECT_TRUE(Acknowledged().empty()) << "a suspended session is not started";
  const uint8_t notACommand[] = {0x00, 0x01, 0x02};
  for (const uint32_t kind : {engine::arrival_kind::kReliable, engine::arrival_kind::kUnreliable})
    engine_->Deliver(kind, notACommand);
  // A further INIT does not lift the suspension: it is dropped at the guard as well and gets no
  // acknowledgement.
  Play(server::Stream().Init(Init(0x6666)).Take());
  EXPECT_TRUE(Acknowledged().empty());
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_FALSE(engine_->SessionEnded());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, ANullBufferIsAnEmptyOne) {
  engine_->GetProfile().Set("Quillex3.0", "Qx2IgnoreParsingErrors", "1");
  OpenSession();
  Play(server::Stream().Init(Init(0x9999)).Take());
  // An empty buffer never makes the driver read the last one again.
  engine_->Deliver(engine::arrival_kind::kReliable, {});
  // Had the empty buffer made the driver run the previous bytes again, the INIT would have been
  // acknowledged twice and 0x9999 would be listed two times.
  EXPECT_EQ(Acknowledged(), (std::vector<uint32_t>{0x9999}));
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, TheSessionWindowBecomesTheEnginesWindowObject) {
  ASSERT_EQ(engine_->Open(), engine::status::kSuccess);
  EXPECT_EQ(engine_->SetInformation(engine::driver_class::kSessionWindow, nullptr, 0),
            engine::status::kAllocationFailed)
      << "no window record, no window object";
  EXPECT_EQ(engine_->WindowObject(), 0u);
  EXPECT_EQ(engine_->SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window_)), engine::status::kSuccess);
  EXPECT_NE(engine_->WindowObject(), 0u);
  EXPECT_EQ(engine_->SetInformation(100, nullptr, 0), engine::status::kSuccess) << "other classes change nothing";
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_EQ(engine_->WindowObject(), 0u) << "close gives the window object back";
}

TEST_F(DriverTest, TheSessionStartAnnouncesTheDisplayMode) {
  OpenSession();
  Play(server::Stream().Init(Init(0xAAAA, 640, 480)).EndOfFrame().Take());
  const engine::DisplayModeRecord mode = engine_->DisplayMode();
  EXPECT_EQ(mode.width, 640u);
  EXPECT_EQ(mode.height, 480u);
  EXPECT_EQ(mode.desktopWidth, 640u);
  // Init leaves the colour mode at its default, which is announced as 24 bits. The next test sets
  // the mode itself.
  EXPECT_EQ(mode.bitsPerPixel, 24);
  EXPECT_EQ(mode.flags & 1, 1) << "the client takes capability updates";
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, TheAnnouncedDepthFollowsTheServersColourMode) {
  // The announced depth is the storage size of a pixel: the 15-bit mode is announced as 16.
  const std::pair<uint8_t, uint16_t> cases[] = {
      {colour_code::kPaletted8, 8}, {colour_code::kRgb15, 16}, {colour_code::kRgb32, 32}};
  for (const auto& [wireMode, bitsPerPixel] : cases) {
    SCOPED_TRACE(int(wireMode));
    OpenSession();
    server::InitParams init = Init(0xAAAB);
    init.colourMode = wireMode;
    Play(server::Stream().Init(init).EndOfFrame().Take());
    EXPECT_EQ(engine_->DisplayMode().bitsPerPixel, bitsPerPixel);
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  }
}

// On a scaled layout whose box of scaled rectangles is the server's desktop, the window takes the unscaled box.
TEST_F(DriverTest, AScaledLayoutThatIsTheDesktopGivesTheWindowItsUnscaledSize) {
  engine_.reset();
  engine::EngineSettings settings;
  settings.clock = &clock_;
  settings.layout = engine::SingleMonitorLayout(1920, 1080);
  settings.layout.count = 2;
  settings.layout.scaled = 1;
  // The second monitor is copied whole before the rectangles are set, so that its other fields
  // hold usable values. Done after them, the copy would overwrite its rectangles.
  settings.layout.monitors[1] = settings.layout.monitors[0];
  settings.layout.monitors[0].a = {0, 0, 1920, 1080};
  settings.layout.monitors[0].b = {0, 0, 1280, 720};
  settings.layout.monitors[1].a = {1920, 0, 1920, 1080};
  settings.layout.monitors[1].b = {1280, 0, 1280, 720};
  engine_ = std::make_unique<engine::Engine>(std::move(settings));
  std::string error;
  ASSERT_TRUE(engine_->LoadDriver(VDQX_DRIVER_PATH, error)) << error;
  OpenSession();
  // The b rectangles span 1280 + 1280 = 2560 by 720, exactly the desktop of this INIT. The window
  // therefore takes the box of the a rectangles, 1920 + 1920 = 3840 by 1080, while the desktop
  // size stays that of the server.
  Play(server::Stream().Init(Init(0xAAAC, 2560, 720)).EndOfFrame().Take());
  const engine::DisplayModeRecord mode = engine_->DisplayMode();
  EXPECT_EQ(mode.width, 3840u);
  EXPECT_EQ(mode.height, 1080u);
  EXPECT_EQ(mode.desktopWidth, 2560u);
  EXPECT_EQ(mode.desktopHeight, 720u);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, BuffersFromSeveralEngineThreadsAreTakenOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kBuffersEach = 100;
  OpenSession();
  Play(server::Stream().Init(Init(0xDDDD)).EndOfFrame().Take());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kBuffersEach; ++i)
        Play(server::Stream().Fill({static_cast<uint8_t>(t), 0, 0}, {0, 0, 4, 4}).EndOfFrame().Take());
    });
  // All threads must have finished before the counts are read, or frames still under way would be
  // missing from them.
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_FALSE(engine_->SessionEnded());
  // One frame from the first buffer and 4 * 100 from the threads make 401. A frame lost or
  // presented twice by overlapping buffers would change the sum.
  EXPECT_EQ(window_.Presents(), 1u + kThreads * kBuffersEach);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
}

TEST_F(DriverTest, PublishesItsCountersWhileTheSessionRuns) {
  constexpr GUID kCounterSet{0xae21751e, 0x4c08, 0x4b76, {0xa6, 0x74, 0x7f, 0x29, 0x23, 0xd4, 0x22, 0xc8}};
  constexpr ULONG kFrameCountId = 1;
  constexpr ULONG kCachedByteCountId = 3;
  // The instance name ends in the process id. The driver runs inside the test's process, so the
  // test can build the same name.
  const std::string name = "quillex_" + std::to_string(::getpid());
  const std::u16string instance(name.begin(), name.end());
  OpenSession();
  ASSERT_TRUE(win32::ReadCounterInstance(kCounterSet, instance).has_value()) << "the instance is made at open";
  server::Stream stream;
  Play(stream.Init(Init(0xBBBB)).Fill(kRed, {0, 0, 8, 8}).EndOfFrame().Take());
  Play(stream.Fill(kBlue, {0, 0, 8, 8}).EndOfFrame().Take());
  // The second byte is the length of the data: three bytes follow, and the counter below rises by
  // 3, not by the 5 bytes of the whole command. The buffer has no end of frame, so the frame count
  // stays at 2.
  Play(stream.Raw(std::vector<uint8_t>{0xA6, 3, 1, 2, 3}).Take());
  const auto reading = win32::ReadCounterInstance(kCounterSet, instance);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->values.at(kFrameCountId), 2u);
  EXPECT_EQ(reading->values.at(kCachedByteCountId), 3u);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_FALSE(win32::ReadCounterInstance(kCounterSet, instance).has_value()) << "close deletes the instance";
}

}  // namespace
}  // namespace driver_test
