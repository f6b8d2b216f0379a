#pragma once
// The debug log of the copy engine, and the wide names its queues and fences carry.
// Formats are printf's with two additions of the system's log lines: "%S" takes a UTF-16 name given as
// `const char16_t*`, and "I64" marks a 64-bit argument.

#include <string>

#include "win32/types.h"

namespace CopyEngine {

// Formats into a buffer of 1024 bytes (longer text is cut) and writes it to the debugger output.
void CopyEngineDebugLog(const char* format, ...);

// Traces of the copy engine: the operation, the object's name and the HRESULT (or what happened).
void TraceFailure(const char* operation, const std::string& object, HRESULT result);
void TraceFailure(const char* operation, const std::u16string& object, HRESULT result);
void TraceEvent(const char* operation, const std::string& object, const char* what);
void TraceEvent(const char* operation, const std::u16string& object, const char* what);

std::u16string WideName(const std::string& name);
std::string NarrowName(const std::u16string& name);

}  // namespace CopyEngine
