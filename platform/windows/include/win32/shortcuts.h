#pragma once
// Shell links: a ".lnk" file that names a target, a description and an icon, saved and loaded through
// IPersistFile. The stand-in writes them as a small text file of the same content.

#include "win32/com.h"

// {00021401-0000-0000-C000-000000000046}
inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214F9-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010B-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IShellLinkW : IUnknown {
  virtual HRESULT GetPath(LPWSTR file, int capacity) = 0;
  virtual HRESULT SetPath(LPCWSTR file) = 0;
  virtual HRESULT GetDescription(LPWSTR name, int capacity) = 0;
  virtual HRESULT SetDescription(LPCWSTR name) = 0;
  virtual HRESULT GetIconLocation(LPWSTR iconPath, int capacity, int* index) = 0;
  virtual HRESULT SetIconLocation(LPCWSTR iconPath, int index) = 0;

 protected:
  ~IShellLinkW() = default;
};

struct IPersistFile : IUnknown {
  virtual HRESULT Load(LPCWSTR fileName, DWORD mode) = 0;
  virtual HRESULT Save(LPCWSTR fileName, BOOL remember) = 0;

 protected:
  ~IPersistFile() = default;
};
