#include "utility/device_id_generator.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "utility/debug_log.h"
#include "utility/env_checker.h"
#include "utility/hash_utility.h"
#include "utility/library_constants.h"
#include "utility/scoped_impersonation.h"
#include "utility/text_conversion.h"
#include "win32/code_pages.h"
#include "win32/com.h"
#include "win32/storage.h"
#include "win32/winrt.h"

namespace OrvaneUtility {

namespace {

constexpr size_t kHashDigits = 64;
constexpr size_t kFoldedDigits = 32;
constexpr size_t kCutHashDigits = 32;
constexpr DWORD kUserNameLength = 257;
constexpr size_t kSerialNumberOffsetField = 24;

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return 0;
}

std::string ReadUserNameAsCurrentThread() {
  char16_t name[kUserNameLength] = {};
  DWORD length = kUserNameLength;
  if (!GetUserNameW(name, &length)) {
    UtilDebugLogW("OrvaneUtility::DeviceIdGenerator::getUserName", __LINE__, u"Failed to get user name: %lu\n",
                  GetLastError());
    return {};
  }
  return ConvertWideToUtf8(std::u16string(name));
}

struct ComApartment {
  HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComApartment() {
    if (SUCCEEDED(entered)) CoUninitialize();
  }
  bool usable() const { return SUCCEEDED(entered) || entered == RPC_E_CHANGED_MODE; }
};

}  // namespace

std::string MixWithAlphabet(const std::string& text) {
  const std::string& alphabet = ClientIdAlphabet();
  const size_t n = alphabet.size();
  // The read position wraps at the text's length up to its first zero byte; a text that starts with a zero has no
  // such length, and its position stays at that zero.
  const size_t length = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  std::string mixed;
  mixed.reserve(n);
  size_t r = 0;
  size_t j = 0;
  for (size_t step = 0; step < n; ++step) {
    const unsigned char byte = j < text.size() ? static_cast<unsigned char>(text[j]) : 0;
    r = (r + byte) % n;
    if (length > 0) j = (j + 1) % length;
    mixed.push_back(alphabet[r]);
  }
  return mixed;
}

std::string HashHexOfString(const std::string& text, bool cut) {
  std::string hash = HashUtility::calculateSha256HashString(text);
  if (cut && hash.size() > kCutHashDigits) hash.resize(kCutHashDigits);
  return hash;
}

std::vector<uint8_t> DeviceIdGenerator::MixAndHash(const std::string& text, bool cut) {
  const std::string hash = HashHexOfString(MixWithAlphabet(text), cut);
  return std::vector<uint8_t>(hash.begin(), hash.end());
}

std::string DeviceIdGenerator::getDeviceIdFromHashString(const std::string& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (hash.size() < kHashDigits) return {};
  std::string folded;
  for (size_t i = 0; i < kFoldedDigits; ++i)
    folded.push_back(kDigits[(HexValue(hash[i]) + HexValue(hash[i + kFoldedDigits])) % 16]);
  return folded;
}

std::string DeviceIdGenerator::getUuid4FromString(const std::string& d) {
  if (d.size() != kFoldedDigits) {
    UtilDebugLogW("OrvaneUtility::DeviceIdGenerator::getUuid4FromString", __LINE__,
                  u"Input string does not have correct format\n");
    return {};
  }
  return d.substr(0, 8) + "-" + d.substr(8, 4) + "-" + "4" + d.substr(13, 3) + "-" + "8" + d.substr(17, 3) + "-" +
         d.substr(20, 12);
}

std::string DeviceIdGenerator::clientIdFromFacts(const std::string& biosSerial, const std::string& diskSerial,
                                                 const std::string& userName) {
  const std::string combined = biosSerial + diskSerial + userName + ClientIdAlphabet();
  const std::string hash = HashHexOfString(MixWithAlphabet(combined), false);
  std::string digits;
  if (hash.size() < kHashDigits) {
    UtilDebugLogA("OrvaneUtility::DeviceIdGenerator::createClientID", __LINE__, "Hash string is too short: %s\n",
                  hash.c_str());
  } else {
    digits = getDeviceIdFromHashString(hash);
  }
  return getUuid4FromString(digits);
}

std::string DeviceIdGenerator::createClientID() {
  try {
    const std::string userName = getUserName();
    const std::string diskSerial = getDiskSerialNumber();
    const std::string biosSerial = getBiosSerialNumber();
    return clientIdFromFacts(biosSerial, diskSerial, userName);
  } catch (const std::exception& error) {
    UtilDebugLogA("OrvaneUtility::DeviceIdGenerator::createClientID", __LINE__, "Failed to createClientID: %s\n",
                  error.what());
  } catch (...) {
    UtilDebugLogW("OrvaneUtility::DeviceIdGenerator::createClientID", __LINE__, u"Failed to createClientID\n");
  }
  return kFallbackClientId;
}

std::string DeviceIdGenerator::getUserName() {
  static constexpr const char* kFunction = "OrvaneUtility::DeviceIdGenerator::getUserName";
  try {
    EnvChecker checker;
    if (!checker.IsProcessLocalSystem()) return ReadUserNameAsCurrentThread();
    const win32::UniqueHandle token(checker.GetExplorerToken());
    const ScopedImpersonation asUser(token.get());
    if (!asUser) {
      UtilDebugLogW(kFunction, __LINE__, u"Impersonation failed: %lu\n", GetLastError());
      return {};
    }
    return ReadUserNameAsCurrentThread();
  } catch (const std::exception& error) {
    UtilDebugLogA(kFunction, __LINE__, "Failed to get user name: %s\n", error.what());
  } catch (...) {
    UtilDebugLogW(kFunction, __LINE__, u"Failed to get user name\n");
  }
  return {};
}

std::string DeviceIdGenerator::getDiskSerialNumber() {
  static constexpr const char* kFunction = "OrvaneUtility::DeviceIdGenerator::getDiskSerialNumber";
  const HANDLE raw =
      CreateFileW(u"\\\\.\\PhysicalDrive0", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  const win32::UniqueHandle device(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
  if (!device) {
    UtilDebugLogW(kFunction, __LINE__, u"Failed to get file handle to physical drive\n");
    return {};
  }
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_DESCRIPTOR_HEADER header{};
  DWORD returned = 0;
  if (!DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &header, sizeof header,
                       &returned, nullptr)) {
    UtilDebugLogW(kFunction, __LINE__, u"Failed to get output buffer size\n");
    return {};
  }
  std::vector<BYTE> descriptor(header.Size, 0);
  if (descriptor.size() < kSerialNumberOffsetField + sizeof(DWORD) ||
      !DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                       static_cast<DWORD>(descriptor.size()), &returned, nullptr)) {
    UtilDebugLogW(kFunction, __LINE__, u"Failed to get storage device descriptor\n");
    return {};
  }
  DWORD offset = 0;
  std::copy_n(descriptor.data() + kSerialNumberOffsetField, sizeof offset, reinterpret_cast<BYTE*>(&offset));
  if (offset == 0 || offset >= descriptor.size()) return {};
  const auto* begin = reinterpret_cast<const char*>(descriptor.data() + offset);
  const char* end = begin + (descriptor.size() - offset);
  const std::string serial(begin, std::find(begin, end, '\0'));
  if (serial.empty()) return {};
  std::u16string wide(serial.size(), u'\0');
  const int units = MultiByteToWideChar(CP_ACP, 0, serial.data(), static_cast<int>(serial.size()), wide.data(),
                                        static_cast<int>(wide.size()));
  wide.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return NarrowByLowByte(wide);
}

std::string DeviceIdGenerator::getBiosSerialNumber() {
  static constexpr const char* kFunction = "OrvaneUtility::DeviceIdGenerator::getBiosSerialNumber";
  UtilDebugLogW(kFunction, __LINE__, u"Calling scan function for Serial Number\n");
  std::string serial;
  {
    const ComApartment apartment;
    if (apartment.usable()) {
      const std::u16string_view className = RuntimeClass_SmbiosInformation;
      HSTRING classId = nullptr;
      if (SUCCEEDED(WindowsCreateString(className.data(), static_cast<UINT32>(className.size()), &classId))) {
        ISmbiosInformationStatics* statics = nullptr;
        if (SUCCEEDED(
                RoGetActivationFactory(classId, IID_ISmbiosInformationStatics, reinterpret_cast<void**>(&statics)))) {
          HSTRING value = nullptr;
          if (SUCCEEDED(statics->get_SerialNumber(&value))) {
            UINT32 length = 0;
            const char16_t* text = WindowsGetStringRawBuffer(value, &length);
            serial = NarrowByLowByte(std::u16string(text, length));
            WindowsDeleteString(value);
          }
          statics->Release();
        }
        WindowsDeleteString(classId);
      }
    }
  }
  if (serial.empty()) UtilDebugLogW(kFunction, __LINE__, u"Failed to get Serial Number\n");
  return serial;
}

}  // namespace OrvaneUtility
