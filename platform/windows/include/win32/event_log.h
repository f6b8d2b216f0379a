#pragma once
// The event log. ReportEventW appends one line of JSON to eventlog/<log>.jsonl in the machine's folder (the
// Application log unless the source is registered under another log): time, source, type, category, id, user, the
// strings, and the raw data in hexadecimal. Readers use ReadEventLog.

#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
inline constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
inline constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

using PSID = void*;

extern "C" {
VDQX_PLATFORM_API HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName);
VDQX_PLATFORM_API BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid,
                                    WORD stringCount, DWORD dataSize, LPCWSTR* strings, LPVOID rawData);
}

namespace win32 {

struct EventRecord {
  std::string timeUtc;  // ISO 8601
  std::u16string source;
  WORD type = 0;
  WORD category = 0;
  DWORD eventId = 0;
  DWORD processId = 0;
  std::vector<std::u16string> strings;
  std::vector<uint8_t> data;
};

inline constexpr char16_t kApplicationLog[] = u"Application";

// The events of a log of the machine, oldest first; empty when the log has none.
VDQX_PLATFORM_API std::vector<EventRecord> ReadEventLog(const std::u16string& log = kApplicationLog);

}  // namespace win32
