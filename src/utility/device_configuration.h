#pragma once
// The seam through which the device-information object asks the system for version and workstation data, so that
// a test may substitute fixed answers. The default forwards to the functions of the same names.

#include "win32/net_join.h"
#include "win32/version.h"

class IOvnDeviceConfiguration {
 public:
  virtual BOOL GetVersionExW(LPOSVERSIONINFOW info) = 0;
  virtual DWORD NetWkstaGetInfo(LPWSTR serverName, DWORD level, LPBYTE* buffer) = 0;
  virtual DWORD NetApiBufferFree(LPVOID buffer) = 0;
  virtual ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) = 0;
  virtual BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) = 0;
  virtual ~IOvnDeviceConfiguration() = default;
};

class OvnDeviceConfiguration final : public IOvnDeviceConfiguration {
 public:
  BOOL GetVersionExW(LPOSVERSIONINFOW info) override { return ::GetVersionExW(info); }
  DWORD NetWkstaGetInfo(LPWSTR serverName, DWORD level, LPBYTE* buffer) override {
    return ::NetWkstaGetInfo(serverName, level, buffer);
  }
  DWORD NetApiBufferFree(LPVOID buffer) override { return ::NetApiBufferFree(buffer); }
  ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) override {
    return ::VerSetConditionMask(conditionMask, typeMask, condition);
  }
  BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) override {
    return ::VerifyVersionInfoW(info, typeMask, conditionMask);
  }
};
