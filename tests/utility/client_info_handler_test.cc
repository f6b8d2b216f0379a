#include <filesystem>
#include <fstream>
#include <string>

#include "utility/client_info_handler.h"
#include "utility/device_id_generator.h"
#include "utility_test_machine.h"
#include "win32/files.h"

namespace {

using OrvaneUtility::ClientInfoHandler;

constexpr const char16_t* kCommonFile = u"C:\\ProgramData\\Orvane\\ClientInfo.json";
constexpr const char16_t* kProgramFilesFile = u"C:\\Program Files\\Orvane\\ClientInfo.json";
constexpr const char* kGuid = "01234567-89ab-4cde-8f01-23456789abcd";

class ClientInfoHandlerTest : public UtilityTest {
 protected:
  static void Write(const std::u16string& path, const std::string& text) {
    const std::string host = win32::HostPath(path.c_str());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << text;
  }
  static std::string Read(const std::u16string& path) {
    std::ifstream in(win32::HostPath(path.c_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  static std::string Expected() {
    return "{\"clientId\":\"" + OrvaneUtility::DeviceIdGenerator::createClientID() + "\",\"version\":\"v3\"}";
  }

  ClientInfoHandler handler{nullptr};
};

TEST_F(ClientInfoHandlerTest, AMissingFileIsCreatedCompactly) {
  EXPECT_TRUE(handler.createNewClientIdIfNeeded(false));
  EXPECT_EQ(Read(kCommonFile), Expected());
  EXPECT_EQ(handler.readClientIdFromFile(), OrvaneUtility::DeviceIdGenerator::createClientID());
  EXPECT_FALSE(Exists(kCommonFile + std::u16string(u".new")));
}

TEST_F(ClientInfoHandlerTest, ACurrentFileIsKeptAndTheLegacyFileGoes) {
  const std::string stored = std::string("{ \"version\" : \"v3\", \"clientId\" : \"{") + kGuid + "}\" }";
  Write(kCommonFile, stored);
  Write(u"C:\\ProgramData\\Orvane\\ClientID.txt", "old");
  EXPECT_TRUE(handler.createNewClientIdIfNeeded(false));
  EXPECT_EQ(Read(kCommonFile), stored);
  EXPECT_FALSE(Exists(u"C:\\ProgramData\\Orvane\\ClientID.txt"));
}

TEST_F(ClientInfoHandlerTest, OutdatedOrDamagedFilesAreReplaced) {
  for (const std::string& stored : {std::string("{\"version\":\"v2\",\"clientId\":\"") + kGuid + "\"}",
                                    std::string("{\"version\":\"v3\",\"clientId\":42}"),
                                    std::string("{\"version\":\"v3\",\"clientId\":\"not a guid\"}"),
                                    std::string("not json"), std::string("[1,2]")}) {
    Write(kCommonFile, stored);
    EXPECT_TRUE(handler.createNewClientIdIfNeeded(false)) << stored;
    EXPECT_EQ(Read(kCommonFile), Expected()) << stored;
  }
  EXPECT_TRUE(
      Logged("Failed to parse client info from file: [json.exception.parse_error.101] parse error at line 1, "
             "column 2: syntax error while parsing value - invalid literal; last read: 'no'\n"));
}

TEST_F(ClientInfoHandlerTest, TheReaderLooksInProgramFilesFirst) {
  EXPECT_EQ(handler.readClientIdFromFile(), "");
  Write(kCommonFile, std::string("{\"clientId\":\"") + kGuid + "\"}");
  EXPECT_EQ(handler.readClientIdFromFile(), kGuid);
  Write(kProgramFilesFile, "{\"clientId\":\"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE\"}");
  EXPECT_EQ(handler.readClientIdFromFile(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
  Write(kProgramFilesFile, "{\"clientId\":\"nope\"}");
  EXPECT_EQ(handler.readClientIdFromFile(), "");
  EXPECT_TRUE(handler.createNewClientIdIfNeeded(true));
  EXPECT_EQ(Read(kProgramFilesFile), Expected());
}

TEST_F(ClientInfoHandlerTest, AFolderThatCannotBeResolvedIsAFailure) {
  win32::testing::FailEveryCall("SHGetFolderPathW", ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(handler.createNewClientIdIfNeeded(false));
  EXPECT_EQ(handler.readClientIdFromFile(), "");
  win32::testing::ClearFailures();
  EXPECT_FALSE(Exists(u"C:\\Orvane"));
}

TEST_F(ClientInfoHandlerTest, AFailedWriteLeavesTheOldFile) {
  const std::string old = "{\"version\":\"v2\"}";
  Write(kCommonFile, old);
  win32::testing::FailCall("WriteFile", 1, 112);
  EXPECT_FALSE(handler.createNewClientIdIfNeeded(false));
  EXPECT_EQ(Read(kCommonFile), old);
}

TEST_F(ClientInfoHandlerTest, SerialisingAndParsingAgree) {
  EXPECT_EQ(handler.serializeClientInfo("id"), "{\"clientId\":\"id\",\"version\":\"v3\"}");
  const OrvaneUtility::ClientInfo info = handler.parseClientInfo("{\"version\":\"v3\",\"clientId\":\"x\",\"more\":1}");
  EXPECT_EQ(info.version, "v3");
  EXPECT_EQ(info.clientId, "x");
}

}  // namespace
