#pragma once
// For tests only: a private machine for each test, any fact of the machine, and calls that fail on purpose.
// Nothing outside tests/ includes this header.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "win32/machine.h"
#include "win32/monitors.h"
#include "win32/types.h"

namespace win32::testing {

// Overrides a fact for this process until ResetFacts (or the end of the ScopedTestMachine).
VDQX_PLATFORM_API void SetFact(Fact fact, std::string value);
VDQX_PLATFORM_API void ResetFacts();

// Rewrites the version keys of HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion, which RtlGetVersion and
// GetVersionExW read.
struct WindowsVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 26100;
  DWORD updateBuildRevision = 2605;
  std::u16string displayVersion = u"24H2";
  std::u16string productName = u"Windows 11 Pro";
  BYTE productType = 1;  // VER_NT_WORKSTATION
};
VDQX_PLATFORM_API void SetWindowsVersion(const WindowsVersion& version);

// Replaces the machine's monitors (the first primary one, or else the first, is the primary monitor).
VDQX_PLATFORM_API void SetMonitors(std::vector<MonitorDescription> monitors);

// The n-th call of the function from now on (1: the next one) fails with the error, by its Win32 name
// ("RegOpenKeyExW"). Each armed failure fires once.
VDQX_PLATFORM_API void FailCall(std::string_view function, unsigned nthCall, DWORD error);
// Every call of the function fails with the error until ClearFailures.
VDQX_PLATFORM_API void FailEveryCall(std::string_view function, DWORD error);
VDQX_PLATFORM_API void ClearFailures();

// A fresh machine in a temporary folder for the lifetime of the object: VDQX_MACHINE points at it, facts and
// failures are reset, and the folder is removed afterwards (the previous VDQX_MACHINE comes back). Made while
// another test machine is current, even one of the process that started this one, it lies inside that machine.
class VDQX_PLATFORM_API ScopedTestMachine {
 public:
  ScopedTestMachine();
  ~ScopedTestMachine();
  ScopedTestMachine(const ScopedTestMachine&) = delete;
  ScopedTestMachine& operator=(const ScopedTestMachine&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace win32::testing
