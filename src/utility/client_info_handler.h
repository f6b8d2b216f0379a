#pragma once
// Keeps the client identifier in "ClientInfo.json" under the machine's common application data (or program files)
// so that other client modules can read it instead of deriving it. The file is the only state.

#include <memory>
#include <string>

#include "utility/file_util.h"

namespace OrvaneUtility {

struct ClientInfo {
  std::string version;
  std::string clientId;
};

class ClientInfoHandler {
 public:
  // An empty file utility makes the handler use its own.
  explicit ClientInfoHandler(std::shared_ptr<IFileUtil> fileUtil);

  // Makes sure the chosen folder holds a current file with a GUID identifier; false when it could not be written
  // or the folder cannot be found.
  bool createNewClientIdIfNeeded(bool programFiles);
  ClientInfo parseClientInfo(const std::string& text);
  std::string serializeClientInfo(const std::string& clientId);
  // The stored identifier when it is a GUID, else empty.
  std::string readClientIdFromFile();

 private:
  std::shared_ptr<IFileUtil> fileUtil_;
};

}  // namespace OrvaneUtility
