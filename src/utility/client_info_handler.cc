#include "utility/client_info_handler.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "utility/debug_log.h"
#include "utility/device_id_generator.h"
#include "utility/known_folder.h"
#include "utility/library_constants.h"
#include "utility/oha_helper.h"

namespace OrvaneUtility {

namespace {

constexpr const char* kClientIdKey = "clientId";
constexpr const char* kCurrentFormat = "v3";
constexpr const char16_t* kMakerFolder = u"\\Orvane";
constexpr const char16_t* kClientInfoFile = u"\\Orvane\\ClientInfo.json";  // under the special folder
constexpr const char16_t* kLegacyClientIdFile = u"\\ClientID.txt";
constexpr const char16_t* kReplacementSuffix = u".new";

// The chosen special folder, or empty when the machine cannot name it.
std::u16string SpecialFolder(bool programFiles) {
  return KnownFolderPath(programFiles ? kProgramFilesFolder : kCommonAppDataFolder);
}

}  // namespace

ClientInfoHandler::ClientInfoHandler(std::shared_ptr<IFileUtil> fileUtil)
    : fileUtil_(fileUtil ? std::move(fileUtil) : std::make_shared<FileUtil>()) {}

bool ClientInfoHandler::createNewClientIdIfNeeded(bool programFiles) {
  try {
    const std::u16string special = SpecialFolder(programFiles);
    if (special.empty()) return false;
    const std::u16string folder = special + kMakerFolder;
    fileUtil_->CreateFolder(folder);
    const std::u16string legacy = folder + kLegacyClientIdFile;
    if (fileUtil_->FileExists(legacy)) {
      bool existed = false;
      fileUtil_->DeletePath(legacy.c_str(), existed, true, false);
    }
    const std::u16string file = special + kClientInfoFile;
    if (fileUtil_->FileExists(file)) {
      std::string text;
      fileUtil_->ReadTextFile(file, text, false);
      const ClientInfo stored = parseClientInfo(text);
      if (stored.version == kCurrentFormat && OHAHelper::IsGuid(stored.clientId)) return true;
    }
    // The new file replaces the old one in one step, so that a reader never finds none or half of one.
    const std::u16string replacement = file + kReplacementSuffix;
    if (!fileUtil_->WriteTextFile(replacement, serializeClientInfo(DeviceIdGenerator::createClientID()), false))
      return false;
    if (!MoveFileExW(replacement.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      bool existed = false;
      fileUtil_->DeletePath(replacement.c_str(), existed, true, false);
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    UtilDebugLogA("OrvaneUtility::ClientInfoHandler::createNewClientIdIfNeeded", __LINE__,
                  "Failed in createNewClientIdIfNeeded: %s\n", error.what());
  } catch (...) {
  }
  return false;
}

ClientInfo ClientInfoHandler::parseClientInfo(const std::string& text) {
  try {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, true, false);
    ClientInfo info;
    if (document.is_object()) {
      if (document.contains(kClientInfoVersionKey))
        info.version = document.at(kClientInfoVersionKey).get<std::string>();
      if (document.contains(kClientIdKey)) info.clientId = document.at(kClientIdKey).get<std::string>();
    }
    return info;
  } catch (const std::exception& error) {
    UtilDebugLogA("OrvaneUtility::ClientInfoHandler::parseClientInfo", __LINE__,
                  "Failed to parse client info from file: %s\n", error.what());
  }
  return {};
}

std::string ClientInfoHandler::serializeClientInfo(const std::string& clientId) {
  nlohmann::json document = nlohmann::json::object();
  document[kClientInfoVersionKey] = kCurrentFormat;
  document[kClientIdKey] = clientId;
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ClientInfoHandler::readClientIdFromFile() {
  static constexpr const char* kFunction = "OrvaneUtility::ClientInfoHandler::readClientIdFromFile";
  std::string clientId;
  try {
    std::u16string file;
    for (const bool programFiles : {true, false}) {
      const std::u16string special = SpecialFolder(programFiles);
      if (!special.empty() && fileUtil_->FileExists(special + kClientInfoFile)) {
        file = special + kClientInfoFile;
        break;
      }
    }
    if (file.empty()) return {};
    std::string text;
    fileUtil_->ReadTextFile(file, text, false);
    clientId = parseClientInfo(text).clientId;
    if (!OHAHelper::IsGuid(clientId)) clientId.clear();
  } catch (const std::exception& error) {
    UtilDebugLogA(kFunction, __LINE__, "Failed in readClientIdFromFile: %s\n", error.what());
  } catch (...) {
    UtilDebugLogA(kFunction, __LINE__, "Failed in readClientIdFromFile\n");
  }
  return clientId;
}

}  // namespace OrvaneUtility
