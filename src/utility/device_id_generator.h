#pragma once
// The client identifier: a version-4-shaped UUID text derived, without stored state, from the BIOS serial number, the
// first physical disk's serial number and the logged-on user's name. Same machine and user, same identifier, in
// every process. The steps are public so that each can be checked on its own.

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaneUtility {

class DeviceIdGenerator {
 public:
  // 36 characters; empty when hashing failed; the fallback identifier when anything threw. Never throws.
  static std::string createClientID();

  // The identifier of three given facts; createClientID reads them from the machine and calls this.
  static std::string clientIdFromFacts(const std::string& biosSerial, const std::string& diskSerial,
                                       const std::string& userName);

  static std::string getUserName();
  static std::string getDiskSerialNumber();
  static std::string getBiosSerialNumber();

  static std::string getDeviceIdFromHashString(const std::string& hash);
  static std::string getUuid4FromString(const std::string& digits);
  static std::vector<uint8_t> MixAndHash(const std::string& text, bool cut);
};

// Mixes text into a text of the alphabet's length; only the first 94 bytes of text take part.
std::string MixWithAlphabet(const std::string& text);
// SHA-256 of text as lower-case hexadecimal, cut to 32 digits when asked.
std::string HashHexOfString(const std::string& text, bool cut);

}  // namespace OrvaneUtility
