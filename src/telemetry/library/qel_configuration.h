#pragma once
// The telemetry service's configuration: eight texts, in the order of the analytics library's configuration block.
// The process-wide one is built on first use from the registry and the build's settings; reading it never fails.

#include <string>

namespace Telemetry::QEL {

struct Configuration {
  std::string applicationId;
  std::string platform;
  std::string clientId;
  std::string key;
  std::string discoveryFile;
  std::string endpoint;
  std::string product;
  std::string version;
};

// Built once, thread-safe; registry errors and a missing temporary folder fall back to the defaults.
const Configuration& ServiceConfiguration();

// The same record built afresh (tests compare it with what they wrote to the registry).
Configuration BuildServiceConfiguration();

}  // namespace Telemetry::QEL
