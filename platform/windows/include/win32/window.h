#pragma once
// Windows without a display: an HWND made by CreateWindowExW has a class, a procedure, window data, a client size
// and a pixel buffer (4 bytes a pixel: blue, green, red, unused). Messages go through a queue per thread
// (PostMessageA, GetMessageA, DispatchMessageA). A window belongs to the thread that made it and is given back by
// DestroyWindow.
// A renderer shows pixels in a window with win32::PresentWindowPixels; ReadWindowPixels reads them back.

#include <cstdint>
#include <vector>

#include "win32/types.h"

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using ATOM = WORD;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
static_assert(sizeof(WNDCLASSEXW) == 80);

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
static_assert(sizeof(WNDCLASSEXA) == 80);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_DPICHANGED = 0x02E0;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Window data indexes beyond the extra bytes.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_USERDATA = -21;

// The frame that AdjustWindowRect adds around the client area of a captioned window (a fixed, documented size).
inline constexpr LONG kWindowFrameWidth = 8;
inline constexpr LONG kWindowCaptionHeight = 31;

extern "C" {
VDQX_PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
VDQX_PLATFORM_API ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
VDQX_PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
VDQX_PLATFORM_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
VDQX_PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID parameter);
VDQX_PLATFORM_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID parameter);
VDQX_PLATFORM_API BOOL DestroyWindow(HWND window);
VDQX_PLATFORM_API BOOL IsWindow(HWND window);
VDQX_PLATFORM_API BOOL ShowWindow(HWND window, int command);
VDQX_PLATFORM_API BOOL IsWindowVisible(HWND window);
VDQX_PLATFORM_API BOOL GetWindowRect(HWND window, RECT* rect);
VDQX_PLATFORM_API BOOL ScreenToClient(HWND window, POINT* point);
// The machine's cursor, in screen coordinates; the host moves it where its own pointer is.
VDQX_PLATFORM_API BOOL GetCursorPos(POINT* point);
VDQX_PLATFORM_API BOOL SetCursorPos(int x, int y);
VDQX_PLATFORM_API BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
VDQX_PLATFORM_API BOOL OffsetRect(RECT* rect, int dx, int dy);
VDQX_PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
VDQX_PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
// A device context of the window's client area, held until ReleaseDC; null for a window that does not exist.
VDQX_PLATFORM_API HDC GetDC(HWND window);
// 1 when the device context was the window's and is now given back, 0 otherwise.
VDQX_PLATFORM_API int ReleaseDC(HWND window, HDC dc);

VDQX_PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VDQX_PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VDQX_PLATFORM_API void PostQuitMessage(int exitCode);
VDQX_PLATFORM_API BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
VDQX_PLATFORM_API BOOL TranslateMessage(const MSG* message);
VDQX_PLATFORM_API LRESULT DispatchMessageA(const MSG* message);
VDQX_PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VDQX_PLATFORM_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace win32 {

// Copies a rectangle of pixels (4 bytes each, rows `stride` bytes apart, the rectangle's top-left pixel first) into
// the window's buffer, clipped to the client area. False for a window that does not exist.
VDQX_PLATFORM_API bool PresentWindowPixels(HWND window, const RECT& rect, const void* pixels, size_t stride);

// Copies the window's pixels (its whole client area, rows of width × 4 bytes) into `pixels`; false for a window
// that does not exist. The size is that of the client area at the time of the copy.
VDQX_PLATFORM_API bool ReadWindowPixels(HWND window, std::vector<uint8_t>& pixels, SIZE& size);

// A window that the host shows with a toolkit of its own, such as the session's window: the machine knows where its
// client area lies on the screen, so that IsWindow, GetWindowRect and ScreenToClient answer for it, but its pixels
// are the host's own (PresentWindowPixels and ReadWindowPixels do not reach them). Placing it again moves it.
VDQX_PLATFORM_API void PlaceHostWindow(HWND window, const RECT& screenRect);
VDQX_PLATFORM_API void RemoveHostWindow(HWND window);
VDQX_PLATFORM_API bool IsHostWindow(HWND window);

}  // namespace win32
