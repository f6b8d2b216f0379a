#include "probing/copy_engine/copy_engine_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "trace/trace.h"
#include "win32/code_pages.h"
#include "win32/debug.h"

namespace CopyEngine {

namespace {

constexpr size_t kLogBufferSize = 1024;

// The log lines' formats as the C library reads them: wide names become UTF-8 text, "I64" becomes "ll".
struct Translated {
  std::string format;
  std::vector<bool> wideArguments;  // by conversion, in order
};

Translated Translate(const char* format) {
  Translated out;
  for (const char* at = format; *at; ++at) {
    if (*at != '%') {
      out.format += *at;
      continue;
    }
    out.format += *at++;
    if (*at == '%') {
      out.format += '%';
      continue;
    }
    while (*at && std::string_view("#-+ 0123456789.").find(*at) != std::string_view::npos) out.format += *at++;
    if (std::string_view(at).starts_with("I64")) {
      out.format += "ll";
      at += 3;
    }
    while (*at == 'l' || *at == 'h' || *at == 'z') out.format += *at++;
    if (!*at) break;
    out.wideArguments.push_back(*at == 'S');
    out.format += *at == 'S' ? 's' : *at;
  }
  return out;
}

}  // namespace

void CopyEngineDebugLog(const char* format, ...) {
  if (!win32::DebugListenerPresent()) return;
  const Translated translated = Translate(format);
  // The wide names are converted first and handed on as narrow text; every other argument passes as it came.
  // Arguments are word-sized on this platform, so they are gathered as such.
  std::vector<std::string> names;
  std::vector<uintptr_t> words;
  va_list arguments;
  va_start(arguments, format);
  for (const bool wide : translated.wideArguments) {
    if (wide) {
      const auto* const name = va_arg(arguments, const char16_t*);
      names.push_back(NarrowName(name ? name : u""));
      words.push_back(0);
    } else {
      words.push_back(va_arg(arguments, uintptr_t));
    }
  }
  va_end(arguments);
  size_t nameIndex = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (translated.wideArguments[i]) words[i] = reinterpret_cast<uintptr_t>(names[nameIndex++].c_str());
  }
  words.resize(8, 0);
  char text[kLogBufferSize];
  std::snprintf(text, sizeof text, translated.format.c_str(), words[0], words[1], words[2], words[3], words[4],
                words[5], words[6], words[7]);
  OutputDebugStringA(text);
}

void TraceFailure(const char* operation, const std::string& object, HRESULT result) {
  DVQ_TRACE(DVQ_ERROR, "%s (%s): hr = 0x%x", operation, object.c_str(), static_cast<unsigned>(result));
}

void TraceFailure(const char* operation, const std::u16string& object, HRESULT result) {
  if (trace::Enabled(trace::DVQ_ERROR)) TraceFailure(operation, NarrowName(object), result);
}

void TraceEvent(const char* operation, const std::string& object, const char* what) {
  DVQ_TRACE(DVQ_INFO, "%s (%s): %s", operation, object.c_str(), what);
}

void TraceEvent(const char* operation, const std::u16string& object, const char* what) {
  if (trace::Enabled(trace::DVQ_INFO)) TraceEvent(operation, NarrowName(object), what);
}

std::u16string WideName(const std::string& name) {
  std::u16string wide;
  if (name.empty()) return wide;
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  wide.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return wide;
}

std::string NarrowName(const std::u16string& name) {
  std::string narrow;
  if (name.empty()) return narrow;
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace CopyEngine
