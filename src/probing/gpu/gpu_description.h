#pragma once
// Which graphics adapter the probe results belong to, and its name: the registry subkey of both result stores. The
// adapter that counts is the one driving the primary display, the display at the desktop's origin.

#include <optional>
#include <string>

#include "com_ptr.h"
#include "dxgi.h"

namespace ovn::gfx {

// The adapter that drives the primary display, or adapter 0 when that cannot be told; empty when there is none.
win32::ComPtr<IDXGIAdapter1> GetDefaultAdapter();
// The same, of a factory the caller has.
win32::ComPtr<IDXGIAdapter1> GetPrimaryDisplayAdapter(IDXGIFactory2* factory);

// Traces a failed DXGI or Direct3D call of function; a success code traces nothing.
void ReportD3DError(const char* function, HRESULT result, const char* call);
// The text that a failure code is traced with: the system's message without its line break, or a text made of the
// code when the system has none.
std::string D3DErrorText(HRESULT result);

namespace decoder {
// The default adapter's description text, up to its first null character; none without an adapter.
std::optional<std::u16string> GetGpuDescription();
}  // namespace decoder

}  // namespace ovn::gfx
