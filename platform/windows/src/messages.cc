#include "win32/messages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr DWORD kWin32Facility = 0x80070000;
constexpr DWORD kFacilityMask = 0xFFFF0000;
constexpr DWORD kCodeMask = 0x0000FFFF;

struct Message {
  DWORD code;
  std::u16string_view text;
};

// Win32 error codes, which also stand for the HRESULTs made of them.
constexpr std::array<Message, 12> kWin32Messages = {{
    {ERROR_SUCCESS, u"The operation succeeded.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The file was not found.\r\n"},
    {ERROR_PATH_NOT_FOUND, u"The path was not found.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access was denied.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is not valid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"There is not enough memory for this operation.\r\n"},
    {ERROR_OUTOFMEMORY, u"There is not enough memory for this operation.\r\n"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.\r\n"},
    {ERROR_INVALID_PARAMETER, u"A parameter is not valid.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The buffer given is too small for the data.\r\n"},
    {ERROR_NOT_FOUND, u"The element was not found.\r\n"},
    {ERROR_TIMEOUT, u"The operation timed out.\r\n"},
}};

// HRESULTs of other facilities.
constexpr std::array<Message, 10> kResultMessages = {{
    {0x80004001, u"The operation is not implemented.\r\n"},
    {0x80004002, u"The interface is not supported.\r\n"},
    {0x80004003, u"A pointer is not valid.\r\n"},
    {0x80004004, u"The operation was aborted.\r\n"},
    {0x80004005, u"The operation failed for a reason not given.\r\n"},
    {0x8000FFFF, u"The failure was not expected.\r\n"},
    {0x887A0001, u"The call is not valid for its arguments or for the state of an object.\r\n"},
    {0x887A0002, u"The object was not found.\r\n"},
    {0x887A0005, u"The graphics device was removed.\r\n"},
    {0x887A0007, u"The graphics device was reset.\r\n"},
}};

template <size_t N>
const Message* Find(const std::array<Message, N>& table, DWORD code) {
  const auto found = std::ranges::find(table, code, &Message::code);
  return found == table.end() ? nullptr : &*found;
}

const Message* SystemMessage(DWORD code) {
  if (const Message* message = Find(kResultMessages, code)) return message;
  if ((code & kFacilityMask) == kWin32Facility) return Find(kWin32Messages, code & kCodeMask);
  return Find(kWin32Messages, code);
}

}  // namespace

extern "C" DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                                va_list*) {
  if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || source || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Message* const message = SystemMessage(messageId);
  if (!message) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (message->text.size() >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::ranges::copy(message->text, buffer);
  buffer[message->text.size()] = 0;
  return static_cast<DWORD>(message->text.size());
}
