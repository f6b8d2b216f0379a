// The system's message texts: a Win32 code and the HRESULT made of it share one text; unknown codes have none.
#include <gtest/gtest.h>

#include <string>

#include "win32/messages.h"

namespace {

// No insert arguments are passed, so placeholders in a text must be left as they are.
constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// Returns the message without its closing null. A failed call reports length zero, so the result
// is then an empty string and not the filler characters.
std::u16string Text(DWORD code, DWORD capacity = 256) {
  std::u16string text(capacity, u'?');
  const DWORD length =
      FormatMessageW(kSystem, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(), capacity, nullptr);
  text.resize(length);
  return text;
}

TEST(FormatMessageTest, AWin32CodeAndItsHresultHaveOneTextEndingInALineBreak) {
  EXPECT_EQ(Text(ERROR_INVALID_PARAMETER), u"A parameter is not valid.\r\n");
  // E_INVALIDARG is 0x80070057: facility 7 marks a wrapped Win32 code, and the low word 0x57 is
  // 87, ERROR_INVALID_PARAMETER.
  EXPECT_EQ(Text(static_cast<DWORD>(E_INVALIDARG)), Text(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Text(static_cast<DWORD>(E_FAIL)), u"The operation failed for a reason not given.\r\n");
}

TEST(FormatMessageTest, WhatCannotBeAnsweredFailsWithTheReason) {
  struct Case {
    DWORD flags;
    DWORD code;
    DWORD capacity;
    DWORD error;
  };
  const Case cases[] = {
      {kSystem, 0x80040205, 256, ERROR_MR_MID_NOT_FOUND},
      {kSystem, ERROR_INVALID_PARAMETER, 27, ERROR_INSUFFICIENT_BUFFER},  // the text and its null need 28
      {FORMAT_MESSAGE_FROM_STRING, ERROR_INVALID_PARAMETER, 256, ERROR_INVALID_PARAMETER},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.code);
    char16_t buffer[256];
    // Clears the error so that one left by an earlier case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(test.flags, nullptr, test.code, 0, buffer, test.capacity, nullptr), 0u);
    EXPECT_EQ(GetLastError(), test.error);
  }
  char16_t exact[28];
  // The text has 25 characters and a line break of two, so 27 are returned and the null fills the
  // last place.
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_INVALID_PARAMETER, 0, exact, 28, nullptr), 27u);
  EXPECT_EQ(exact[27], 0);
}

}  // namespace
