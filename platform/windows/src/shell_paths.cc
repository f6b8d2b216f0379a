#include <string>
#include <string_view>

#include "wide_text.h"
#include "win32/files.h"
#include "win32/shell.h"

namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

template <typename Char>
DWORD CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD length) {
  if (!buffer || length <= text.size()) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = Char(0);
  return static_cast<DWORD>(text.size());
}

}  // namespace

extern "C" {

BOOL PathFileExistsW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL PathFileExistsA(LPCSTR path) {
  if (!path) return FALSE;
  return PathFileExistsW(win32::text::FromAnsi(path).c_str());
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if ((IsSeparator(*p) || *p == u':') && p[1]) name = p + 1;
  return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  const char16_t* dot = nullptr;
  const char16_t* p = path;
  for (; *p; ++p) {
    if (*p == u'.') dot = p;
    if (IsSeparator(*p) || *p == u' ') dot = nullptr;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD length) {
  if (!shortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!PathFileExistsW(shortPath)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyOut(std::u16string(shortPath), longPath, length);
}

DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD length) {
  if (!shortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!PathFileExistsA(shortPath)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyOut(std::string(shortPath), longPath, length);
}

}  // extern "C"
