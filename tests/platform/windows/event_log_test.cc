/*
 * Events reported through the Win32 event-source calls are read back with win32::ReadEventLog and
 * compared field by field. Both sides meet in one file of JSON lines under the test machine's
 * folder, which one test also damages by hand. The fixture gives each test a machine of its own,
 * so its log starts empty and the exact counts hold.
 */
#include "win32/event_log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "win32/machine_testing.h"
#include "win32/process.h"

namespace {

class EventLogTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(EventLogTest, ReportedEventsAreKeptInTheMachinesFolder) {
  const HANDLE source = RegisterEventSourceW(nullptr, u"YRA Client (Zandrel)");
  ASSERT_NE(source, nullptr);
  LPCWSTR strings[] = {u"\n\nZandrel: bad data\nCmd = INIT"};
  // The null byte and the bytes that are not valid UTF-8 show that raw data survives a text log;
  // the line breaks in the string above must not split the record either.
  const uint8_t data[] = {0x00, 0x01, 0xFE, 0xFF};
  ASSERT_TRUE(
      ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, sizeof data, strings, const_cast<uint8_t*>(data)));
  ASSERT_TRUE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));

  const auto events = win32::ReadEventLog();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].source, u"YRA Client (Zandrel)");
  EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(events[0].eventId, 1u);
  EXPECT_EQ(events[0].processId, GetCurrentProcessId());
  EXPECT_EQ(events[0].strings, (std::vector<std::u16string>{strings[0]}));
  EXPECT_EQ(events[0].data, (std::vector<uint8_t>{0x00, 0x01, 0xFE, 0xFF}));
  EXPECT_TRUE(events[1].strings.empty());
  EXPECT_TRUE(events[1].data.empty());
  EXPECT_TRUE(std::filesystem::exists(machine_.folder() / "eventlog" / "Application.jsonl"));
}

TEST_F(EventLogTest, RefusesWhatWindowsRefuses) {
  EXPECT_EQ(RegisterEventSourceW(u"OtherMachine", u"Source"), nullptr);
  EXPECT_EQ(RegisterEventSourceW(nullptr, u""), nullptr);
  const HANDLE source = RegisterEventSourceW(nullptr, u"Source");
  // Two strings are announced but no array is given, so the call has to fail before it reads any.
  EXPECT_FALSE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 2, 0, nullptr, nullptr));
  std::vector<uint8_t> huge(70000);
  EXPECT_FALSE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, static_cast<DWORD>(huge.size()), nullptr,
                            huge.data()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  const HANDLE neverIssued = reinterpret_cast<HANDLE>(uintptr_t{0x7FF0});
  EXPECT_FALSE(ReportEventW(neverIssued, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A refused call leaves no partial record behind.
  EXPECT_TRUE(win32::ReadEventLog().empty());
}

TEST_F(EventLogTest, ALineCutShortByAKilledWriterIsSkipped) {
  const HANDLE source = RegisterEventSourceW(nullptr, u"Source");
  ASSERT_TRUE(ReportEventW(source, EVENTLOG_WARNING_TYPE, 0, 2, nullptr, 0, 0, nullptr, nullptr));
  // Append mode keeps the complete record written before it. The fragment has no closing quote,
  // brace or line break, so the reader must drop it and still return the first event.
  std::ofstream(machine_.folder() / "eventlog" / "Application.jsonl", std::ios::app) << "{\"time\":\"20";
  const auto events = win32::ReadEventLog();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, 2u);
}

}  // namespace
