#pragma once
// A private machine for a test of the telemetry that reaches the analytics library, with readers of what the library
// wrote to analytics.jsonl.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "win32/machine.h"
#include "win32/machine_testing.h"
#include "win32/registry.h"

namespace telemetry_testing {

class AnalyticsMachine {
 public:
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> events;
    std::ifstream file(win32::MachineFolder() / "analytics.jsonl");
    for (std::string line; std::getline(file, line);) events.push_back(nlohmann::json::parse(line));
    return events;
  }

  std::vector<nlohmann::json> EventsNamed(const std::string& name) const {
    std::vector<nlohmann::json> named;
    for (nlohmann::json& event : Events()) {
      if (event.value("name", "") == name) named.push_back(std::move(event));
    }
    return named;
  }

  // Makes the install folder a place without the library, so that nothing can be loaded.
  void HideAnalyticsLibrary() {
    const win32::RegistryKey key =
        win32::RegistryKey::Create(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Install\\YRA Client");
    const std::u16string folder = u"C:\\Nowhere\\";
    RegSetValueExW(key.get(), u"InstallFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  }

 private:
  win32::testing::ScopedTestMachine machine_;
};

}  // namespace telemetry_testing
