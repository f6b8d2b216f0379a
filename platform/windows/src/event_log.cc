/*
 * Keeps event logs as files with one JSON object per line, one file for each log. Register finds
 * the log of a source in the registry and stores both names behind a handle; Report looks the
 * handle up, checks the sizes, builds the object and has Append write it under a file lock.
 * ReadEventLog turns the lines back into records. Writer and reader share the key names, the
 * hexadecimal form of the data and the file naming of LogFile, so these have to change together.
 */
#include "win32/event_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "handle_table.h"
#include "injected_failure.h"
#include "machine_state.h"
#include "wide_text.h"
#include "win32/process.h"
#include "win32/registry.h"

namespace win32::detail {
namespace {

constexpr char16_t kEventLogKey[] = u"SYSTEM\\CurrentControlSet\\Services\\EventLog";
constexpr size_t kMaxStrings = 256;
// An event holds at most this many bytes of strings and data together, as on Windows.
constexpr size_t kMaxEventBytes = 61440;
constexpr mode_t kPrivateFile = 0600;
constexpr DWORD kServerUnavailable = 1722;  // RPC_S_SERVER_UNAVAILABLE: there is no other machine to log on

// Both names are fixed at registration, so a later change in the registry does not move the events
// of an open handle.
class EventSource final : public KernelObject {
 public:
  std::u16string source;
  std::u16string log;
};

// The log a source writes to: the one whose key in the registry names the source, else the Application log.
std::u16string LogOfSource(std::u16string_view source) {
  const RegistryKey logs = RegistryKey::Open(HKEY_LOCAL_MACHINE, kEventLogKey, KEY_READ);
  if (!logs) return kApplicationLog;
  // One more than the longest key name, for the terminator.
  char16_t name[kRegistryMaxKeyNameLength + 1];
  for (DWORD index = 0;; ++index) {
    // Reset on each pass: RegEnumKeyExW takes the buffer's capacity in this variable and leaves
    // the name's length in it.
    DWORD length = static_cast<DWORD>(std::size(name));
    // Any error ends the search, the end of the list included, and the source then falls back to
    // the Application log.
    if (RegEnumKeyExW(logs.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::u16string log(name, length);
    // The log counts as a match when it has a subkey named after the source; the first such log in
    // enumeration order wins.
    if (RegistryKey::Open(logs.get(), log + u"\\" + std::u16string(source), KEY_READ)) return log;
  }
  return kApplicationLog;
}

// The file of a log. Letters, digits, '-' and '_' stand as they are; anything else is written in hexadecimal, so
// that no log name reaches outside the folder.
std::filesystem::path LogFile(const std::u16string& log) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string file;
  // "My Log" becomes "My%20Log.jsonl". A '%' is itself written as "%25", so two different names
  // cannot share a file. The bytes are unsigned because isalnum does not accept negative values
  // and the shift below must give an index from 0 to 15.
  for (const unsigned char c : text::ToUtf8(log)) {
    if (std::isalnum(c) || c == '-' || c == '_') {
      file.push_back(static_cast<char>(c));
    } else {
      file += {'%', kDigits[c >> 4], kDigits[c & 0xF]};
    }
  }
  return MachineSubfolder("eventlog") / (file + ".jsonl");
}

std::string NowUtc() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  // The milliseconds are cut, not rounded, and padded to three digits: 7654321 nanoseconds give
  // ".007Z".
  std::snprintf(text + length, sizeof text - length, ".%03ldZ", now.tv_nsec / 1000000);
  return text;
}

// Two lower-case digits for each byte, the high half first: 0x3F gives "3f". With zero bytes
// `data` is not read and may be null.
std::string Hex(const uint8_t* data, size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (size_t i = 0; i < bytes; ++i) out += {kDigits[data[i] >> 4], kDigits[data[i] & 0xF]};
  return out;
}

// Reverses Hex and relies on its lower-case digits: "3f" gives 3 and 15, joined to 63. A last
// digit without a partner is dropped.
std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>((digit(text[i]) << 4) | digit(text[i + 1])));
  return out;
}

// flock belongs to the open file, and each call opens its own, so threads of one process also wait
// for each other.
bool Append(const std::filesystem::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return false;
  // Writers in other processes append to the same file: one whole line at a time.
  ::flock(fd, LOCK_EX);
  size_t done = 0;
  // write may take only part of the line, so the rest is offered again. An interrupted call is
  // repeated; any other failure stops the loop and makes the result false.
  while (done < line.size()) {
    const ssize_t put = ::write(fd, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return done == line.size();
}

BOOL Report(HANDLE eventLog, WORD type, WORD category, DWORD eventId, const std::vector<std::u16string>& strings,
            DWORD dataSize, LPVOID rawData) {
  const auto source = Lookup<EventSource>(eventLog);
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (dataSize && !rawData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t bytes = dataSize;
  // Strings count as UTF-16 with their terminators, so "abc" takes 8 bytes. A total of exactly
  // kMaxEventBytes is still accepted.
  for (const auto& text : strings) bytes += (text.size() + 1) * sizeof(char16_t);
  if (bytes > kMaxEventBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Tested after the argument checks, so a bad call gets its own error, and before anything is
  // written.
  if (CallFails("ReportEventW")) return FALSE;
  nlohmann::json event = {{"time", NowUtc()},
                          {"source", text::ToUtf8(source->source)},
                          {"type", type},
                          {"category", category},
                          {"id", eventId},
                          {"pid", GetCurrentProcessId()},
                          {"strings", nlohmann::json::array()},
                          {"data", Hex(static_cast<const uint8_t*>(rawData), dataSize)}};
  for (const auto& text : strings) event["strings"].push_back(text::ToUtf8(text));
  // dump escapes line breaks inside strings, which keeps an event on one line. The replace handler
  // puts a substitute character for invalid UTF-8, where the default would throw.
  if (!Append(LogFile(source->log), event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n")) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

HANDLE Register(std::u16string_view server, std::u16string_view source) {
  if (!server.empty()) {
    SetLastError(kServerUnavailable);
    return nullptr;
  }
  if (source.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (CallFails("RegisterEventSourceW")) return nullptr;
  auto object = std::make_shared<EventSource>();
  object->source = source;
  object->log = LogOfSource(source);
  return InsertHandle(std::move(object));
}

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;
namespace text = win32::text;

namespace win32 {

// A log without a file gives an empty list. No lock is taken, so a line that is still being
// written can be seen in part; it fails to parse and is skipped.
std::vector<EventRecord> ReadEventLog(const std::u16string& log) {
  std::vector<EventRecord> records;
  std::ifstream in(LogFile(log));
  std::string line;
  while (std::getline(in, line)) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object()) continue;  // a line cut short by a killed writer
    EventRecord record;
    // A missing key gives the default, so a record may have empty or zero fields.
    record.timeUtc = event.value("time", "");
    record.source = text::ToUtf16(event.value("source", ""));
    record.type = event.value("type", WORD{0});
    record.category = event.value("category", WORD{0});
    record.eventId = event.value("id", DWORD{0});
    record.processId = event.value("pid", DWORD{0});
    for (const auto& text : event.value("strings", nlohmann::json::array())) {
      if (text.is_string()) record.strings.push_back(text::ToUtf16(text.get<std::string>()));
    }
    record.data = FromHex(event.value("data", ""));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace win32

extern "C" {

HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName) {
  return Register(text::View(serverName), text::View(sourceName));
}

BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID /*userSid*/, WORD stringCount,
                  DWORD dataSize, LPCWSTR* strings, LPVOID rawData) {
  // A null array is accepted when the count is zero.
  if ((stringCount && !strings) || stringCount > kMaxStrings) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::u16string> texts;
  // The strings are copied before Report runs, so it does not depend on the caller's array.
  for (WORD i = 0; i < stringCount; ++i) texts.emplace_back(text::View(strings[i]));
  return Report(eventLog, type, category, eventId, texts, dataSize, rawData);
}

}  // extern "C"
