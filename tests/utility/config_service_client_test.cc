#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "utility/config_service_client.h"
#include "utility_test_machine.h"
#include "win32/loader.h"
#include "win32/registry.h"

namespace {

// The test libraries' folder appears on the machine's drive as C:\Libraries.
const std::string kFolder = "C:\\Libraries";
const std::string kComplete = kFolder + "\\complete";
const std::string kIncomplete = kFolder + "\\incomplete";
constexpr const char16_t* kPathKey = u"Software\\Orvane\\Pelorin\\Modules\\MivoClientServiceDll.dll";

class ConfigServiceClientTest : public UtilityTest {
 protected:
  ConfigServiceClientTest() { win32::MapFolderIntoDrive(VDQX_TEST_CONFIG_SERVICE_FOLDER, u"C:\\Libraries"); }
  ~ConfigServiceClientTest() override { MivoClientServiceDllApi::Release(); }

  static void StorePath(HKEY hive, const std::string& path, DWORD type = REG_SZ) {
    const auto key = win32::RegistryKey::Create(hive, kPathKey);
    ASSERT_TRUE(key);
    ASSERT_EQ(RegSetValueExA(key.get(), "X64", 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)),
              ERROR_SUCCESS);
  }
};

TEST_F(ConfigServiceClientTest, NoLibraryAnywhereGivesNoClient) {
  EXPECT_EQ(MivoClientServiceDllApi::GetInstance(""), nullptr);
  EXPECT_EQ(MivoClientServiceDllApi::GetInstance(kFolder + "/missing"), nullptr);
}

TEST_F(ConfigServiceClientTest, AFolderWithOrWithoutSeparatorFindsTheLibrary) {
  for (const std::string& folder : {kComplete, kComplete + "/", kComplete + "\\"}) {
    MivoClientServiceDllApi* client = MivoClientServiceDllApi::GetInstance(folder);
    ASSERT_NE(client, nullptr) << folder;
    EXPECT_EQ(MivoClientServiceDllApi::GetInstance(""), client);
    MivoClientServiceDllApi::Release();
  }
}

// Threads that ask for the client at once get the one client, and the library is loaded once: giving the client
// back unloads it.
TEST_F(ConfigServiceClientTest, ThreadsAskingAtOnceShareOneClient) {
  constexpr int kThreads = 8;
  std::vector<MivoClientServiceDllApi*> clients(kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      clients[i] = MivoClientServiceDllApi::GetInstance(kComplete);
    });
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(clients[0], nullptr);
  for (MivoClientServiceDllApi* client : clients) EXPECT_EQ(client, clients[0]);
  MivoClientServiceDllApi::Release();
  EXPECT_EQ(GetModuleHandleA("MivoClientServiceDll.dll"), nullptr);
}

TEST_F(ConfigServiceClientTest, ALibraryWithoutOneEntryPointIsRefusedAndTriedAgainLater) {
  EXPECT_EQ(MivoClientServiceDllApi::GetInstance(kIncomplete), nullptr);
  EXPECT_NE(MivoClientServiceDllApi::GetInstance(kComplete), nullptr);
}

TEST_F(ConfigServiceClientTest, AFolderRelativeToTheCurrentOneIsNeverSearched) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::string(VDQX_TEST_CONFIG_SERVICE_FOLDER) + "/complete");
  EXPECT_EQ(MivoClientServiceDllApi::GetInstance("."), nullptr);
  EXPECT_EQ(MivoClientServiceDllApi::GetInstance(""), nullptr);
  std::filesystem::current_path(previous);
}

TEST_F(ConfigServiceClientTest, TheRegistryPathIsReadMachineFirstThenUser) {
  StorePath(HKEY_CURRENT_USER, kComplete + "\\MivoClientServiceDll.dll");
  EXPECT_NE(MivoClientServiceDllApi::GetInstance(""), nullptr);
  MivoClientServiceDllApi::Release();

  // An expandable string under the machine hive is ignored and the user's is read.
  StorePath(HKEY_LOCAL_MACHINE, kIncomplete + "\\MivoClientServiceDll.dll", REG_EXPAND_SZ);
  EXPECT_NE(MivoClientServiceDllApi::GetInstance(""), nullptr);
  MivoClientServiceDllApi::Release();

  // An empty machine value ends the search.
  StorePath(HKEY_LOCAL_MACHINE, "");
  EXPECT_EQ(MivoClientServiceDllApi::GetInstance(""), nullptr);
}

TEST_F(ConfigServiceClientTest, APathThatDoesNotFitTheBufferCountsAsMissing) {
  StorePath(HKEY_LOCAL_MACHINE, "/" + std::string(300, 'x'));
  StorePath(HKEY_CURRENT_USER, kComplete + "\\MivoClientServiceDll.dll");
  EXPECT_NE(MivoClientServiceDllApi::GetInstance(""), nullptr);
  EXPECT_EQ(MivoClientServiceDllApi::LoadFromRegistryPath(""), nullptr);
  EXPECT_EQ(MivoClientServiceDllApi::LoadFromRegistryPath(nullptr), nullptr);
}

TEST_F(ConfigServiceClientTest, EachForwarderReachesItsOwnEntryPoint) {
  MivoClientServiceDllApi* client = MivoClientServiceDllApi::GetInstance(kComplete);
  ASSERT_NE(client, nullptr);
  int32_t flag = 0;
  EXPECT_EQ(client->Init(), 100);
  EXPECT_EQ(client->IsCommonMivoLibraryFlowEnabled(nullptr), 101);
  EXPECT_EQ(client->IsOHAConfigManagerLdFeatureFlagEnabled(&flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(client->IsAnalyticsEnabled(0, nullptr), 103);
  EXPECT_EQ(client->GetFeatureFlagBool(nullptr, 0, nullptr), 104);
  EXPECT_EQ(client->GetBoolSetting(nullptr, nullptr, nullptr), 105);
  EXPECT_EQ(client->GetIntSetting(nullptr, nullptr, nullptr), 107);
  EXPECT_EQ(client->GetIntSettingAttribute(nullptr, nullptr, nullptr, nullptr), 108);
  EXPECT_EQ(client->GetStringSetting(nullptr, nullptr, nullptr, 0), 109);
  EXPECT_EQ(client->GetStringSettingAttribute(nullptr, nullptr, nullptr, nullptr, 0), 110);
  EXPECT_EQ(client->GetJsonSetting(nullptr, nullptr, nullptr, nullptr), 111);
  EXPECT_EQ(client->GetJsonSettingAttribute(nullptr, nullptr, nullptr, nullptr, nullptr), 112);
  EXPECT_EQ(client->GetAnySettingByPath(nullptr, nullptr, nullptr, 5), 118);
  EXPECT_EQ(client->VerifyCertChainV2(nullptr, nullptr), 114);
  EXPECT_EQ(client->AddHybridConfiguration(nullptr, nullptr, 0, 0, nullptr, 0, nullptr), 115);
  EXPECT_EQ(client->RemoveConfiguration(nullptr), 116);
  EXPECT_EQ(client->CloseHandle(nullptr), 117);
}

TEST_F(ConfigServiceClientTest, TheServiceAnswersTheDpiSwitch) {
  MivoClientServiceDllApi* client = MivoClientServiceDllApi::GetInstance("");
  ASSERT_EQ(client, nullptr);
  client = MivoClientServiceDllApi::GetInstance(kComplete);
  ASSERT_NE(client, nullptr);
  int32_t value = 7;
  EXPECT_EQ(client->GetBoolSettingAttribute("YRA Client", "DPI", "enable_DPI", &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_NE(client->GetBoolSettingAttribute("YRA Client", "DPI", "other", &value), 0);
}

TEST_F(ConfigServiceClientTest, AnUnloadedClientAnswersAbsent) {
  MivoClientServiceDllApi unloaded;
  EXPECT_EQ(unloaded.Init(), MivoClientServiceDllApi::kEntryPointAbsent);
  EXPECT_EQ(unloaded.CloseHandle(nullptr), MivoClientServiceDllApi::kEntryPointAbsent);
  EXPECT_EQ(unloaded.VerifyCertChainV2(nullptr, nullptr), -1);
}

}  // namespace
