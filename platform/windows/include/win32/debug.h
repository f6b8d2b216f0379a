#pragma once
// Debug output and the software-trace provider. Both cost one branch when nobody listens.

#include <cstdint>

#include "win32/types.h"

extern "C" {
VDQX_PLATFORM_API void OutputDebugStringA(LPCSTR text);
VDQX_PLATFORM_API void OutputDebugStringW(LPCWSTR text);
}

namespace win32 {

// Receives every debug-output line and every enabled trace, on the thread that wrote it. Set by the host and tests.
using DebugListener = void (*)(void* context, const char* text);

VDQX_PLATFORM_API void SetDebugListener(DebugListener listener, void* context);
VDQX_PLATFORM_API bool DebugListenerPresent();

// The trace provider. A controller (the host, a test) enables trace classes with SetTraceMask; the provider writes
// them only while it is registered. Registrations are counted, so that the process has one provider however many
// register it. TraceMask answers the classes that are enabled for a registered provider (0: nobody listens).
VDQX_PLATFORM_API void SetTraceMask(uint32_t classes);
VDQX_PLATFORM_API void RegisterTraceProvider();
VDQX_PLATFORM_API void UnregisterTraceProvider();
VDQX_PLATFORM_API uint32_t TraceMask();
VDQX_PLATFORM_API void WriteTrace(uint32_t traceClass, const char* text);

}  // namespace win32
