#include "telemetry/telemetry_enums.h"

#include <map>
#include <stdexcept>

namespace ovn::gfx::telemetry {

namespace {

const std::string& Lookup(const std::map<uint32_t, std::string>& names, uint32_t value) {
  const auto found = names.find(value);
  if (found == names.end()) throw std::out_of_range("invalid map<K, T> key");
  return found->second;
}

}  // namespace

const std::string& DpiSettingToString(uint32_t value) {
  static const std::map<uint32_t, std::string> names = {
      {Matching, "Matching"}, {Scaling, "Scaling"}, {OSScaling, "OSScaling"}};
  return Lookup(names, value);
}

const std::string& SessionTypeToString(uint32_t value) {
  static const std::map<uint32_t, std::string> names = {
      {FullScreen, "FullScreen"}, {Windowed, "Windowed"}, {Seamless, "Seamless"}};
  return Lookup(names, value);
}

const std::string& SuperResolutionSupportToString(uint32_t value) {
  static const std::map<uint32_t, std::string> names = {
      {None, "None"}, {IntelDlsr, "IntelDlsr"}, {NvidiaVsr, "NvidiaVsr"}, {AmdFsr, "AmdFsr"}};
  return Lookup(names, value);
}

}  // namespace ovn::gfx::telemetry
