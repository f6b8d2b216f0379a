#include "protocol/driver_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "protocol/engine_services.h"
#include "protocol/session_context.h"
#include "utility/config_service_client.h"
#include "win32/loader.h"
#include "win32/machine_testing.h"
#include "win32/registry.h"

namespace {

// A profile of given keys, a display of given size and an allocator that refuses blocks above a limit.
class FakeEngine : public QxEngineServices {
 public:
  std::map<std::string, int32_t> profile;  // "Section:Key"
  uint32_t width = 0, height = 0, colourCode = 0;
  uint64_t largestBlock = UINT64_MAX;
  bool ended = false;

  int32_t ProfileInt(const char* section, const char* key, int32_t fallback) override {
    auto it = profile.find(std::string(section) + ":" + key);
    return it == profile.end() ? fallback : it->second;
  }
  int32_t ProfileCacheInt(const char* section, const char* key, int32_t fallback) override {
    return ProfileInt(section, key, fallback);
  }
  bool ProfileBool(const char* section, const char* key, bool fallback) override {
    return ProfileInt(section, key, fallback) != 0;
  }
  bool QueryInformation(uint32_t informationClass, std::span<uint8_t> buffer) override {
    if (informationClass != 23 || buffer.size() < 40) return false;
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) buffer[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(16, width);
    put(20, height);
    put(32, colourCode);
    put(36, colourCode);
    return true;
  }
  void* Allocate(uint32_t size) override { return size <= largestBlock ? std::malloc(size) : nullptr; }
  void Free(void* block) override { std::free(block); }
  void EndSession() override { ended = true; }
};

class DriverSettingsTest : public ::testing::Test {
 protected:
  DriverSettingsTest() { session.engine = &engine; }
  win32::testing::ScopedTestMachine machine;
  FakeEngine engine;
  QxSessionContext session;
};

TEST_F(DriverSettingsTest, DefaultsWhenTheProfileIsEmpty) {
  engine.width = 1024;
  engine.height = 768;
  engine.colourCode = 8;
  ReadDriverSettings(session);
  EXPECT_EQ(session.windowsCacheBytes, 3072u * 1024);
  EXPECT_EQ(session.enableOss, 1);
  EXPECT_EQ(session.ossSizePower, 24u);
  EXPECT_EQ(session.preferredH264Profiles, 7);
  EXPECT_EQ(session.preferredLaunchMonitor, 255);
  EXPECT_EQ(session.ignoreValidationErrors, 0);
  EXPECT_EQ(session.hbcCapBytes, 48u << 20);
  EXPECT_EQ(session.convertMonoCursorToColor, 1);  // a new machine is a current Windows
  EXPECT_EQ(session.forceFrameAckSubchannel, 0xFFFFFFFFu);
  EXPECT_EQ(session.chunkPower, 30u);
}

struct CacheCase {
  const char* what;
  int32_t cachePower;
  uint32_t width, height, colourCode;
  uint32_t expectedPower, expectedHandlePower;
};

TEST_F(DriverSettingsTest, TheCacheFollowsTheSettingOrTheDesktop) {
  const CacheCase cases[] = {
      {"power 30 is clamped", 30, 0, 0, 0, 25, 15},
      {"power 10 is clamped", 10, 0, 0, 0, 19, 14},
      {"a 1920 x 1080 desktop of 32 bits", 0, 1920, 1080, 8, 24, 15},
      {"a 1024 x 768 desktop of 8 bits", 0, 1024, 768, 4, 22, 15},
      {"power 21 keeps the smaller handles", 21, 0, 0, 0, 21, 14},
      {"a desktop whose bytes wrap 32 bits", 0, 65535, 65535, 8, 25, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine.profile = {{"Quillex3.0:Qx2CachePower", c.cachePower}};
    engine.width = c.width;
    engine.height = c.height;
    engine.colourCode = c.colourCode;
    InitCacheSizeFromSettings(session);
    EXPECT_EQ(session.cachePowerLimit, c.expectedPower);
    EXPECT_EQ(session.handlePowerLimit, c.expectedHandlePower);
    EXPECT_EQ(session.maxObjectSizeLimit, (1u << c.expectedPower) / 12 - 2048);
  }
  EXPECT_EQ((1u << 24) / 12 - 2048, 1'396'053u);
}

TEST_F(DriverSettingsTest, TheCacheShrinksToWhatTheEngineCanGiveAndEndsTheSessionBelowThat) {
  engine.profile = {{"Quillex3.0:Qx2CachePower", 24}};
  engine.largestBlock = (1u << 21) + (1u << 20);
  InitCacheSizeFromSettings(session);
  EXPECT_EQ(session.cachePowerLimit, 21u);
  EXPECT_FALSE(engine.ended);

  engine.largestBlock = 1000;
  InitCacheSizeFromSettings(session);
  EXPECT_EQ(session.cachePowerLimit, 18u);
  EXPECT_TRUE(engine.ended);
}

TEST_F(DriverSettingsTest, ProfileValuesAreTakenAndBounded) {
  engine.profile = {{"Quillex3.0:WindowsCache", 10000},
                    {"Quillex3.0:HBCCapMB", 5000},
                    {"Quillex3.0:Qx2IgnoreValidationErrors", 1},
                    {"PKClient:PreferredLaunchMonitor", 0x102},
                    {"Server:EnableOSS", 0},
                    {"Quillex3.0:ConvertMonoCursorToColor", 0}};
  ReadDriverSettings(session);
  EXPECT_EQ(session.windowsCacheBytes, 8192u * 1024);
  EXPECT_EQ(session.hbcCapBytes, 0xFFFFFFFFu);  // 5000 MB does not fit: the cap saturates
  EXPECT_EQ(session.ignoreValidationErrors, 1);
  EXPECT_EQ(session.preferredLaunchMonitor, 2);
  EXPECT_EQ(session.enableOss, 0);
  EXPECT_EQ(session.convertMonoCursorToColor, 0);
}

void SetDword(HKEY root, const std::u16string& path, const char16_t* name, DWORD value) {
  const win32::RegistryKey key = win32::RegistryKey::Create(root, path);
  ASSERT_TRUE(key);
  ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
}

const std::u16string kPolicy = u"Software\\Policies\\Orvane\\YRA Client\\DPI";
const std::u16string kUser = u"Software\\Orvane\\YRA Client\\DPI";

TEST_F(DriverSettingsTest, TheDpiPolicyDecidesBeforeTheUsersKey) {
  session.dpiHandling = 1;
  EXPECT_FALSE(ReadDpiPolicy(session));
  SetDword(HKEY_CURRENT_USER, kUser, u"Enable_DPI", 2);
  ReadDpiUserSetting(session);
  EXPECT_EQ(session.dpiHandling, 0);

  session.dpiHandling = 1;
  SetDword(HKEY_LOCAL_MACHINE, kPolicy, u"Enable_DPI", 1);
  EXPECT_TRUE(ReadDpiPolicy(session));
  EXPECT_EQ(session.dpiHandling, 1);
  SetDword(HKEY_LOCAL_MACHINE, kPolicy, u"Enable_DPI", 2);
  EXPECT_TRUE(ReadDpiPolicy(session));
  EXPECT_EQ(session.dpiHandling, 0);
}

TEST_F(DriverSettingsTest, ADpiAwareValueTurnsDpiHandlingOff) {
  session.dpiHandling = 1;
  SetDword(HKEY_LOCAL_MACHINE, kPolicy, u"DpiAware", 1);
  EXPECT_TRUE(ReadDpiPolicy(session));
  EXPECT_EQ(session.dpiHandling, 0);
}

// A text of four bytes, such as "1", is no number: it is not read as 49.
TEST_F(DriverSettingsTest, AnEnableDpiThatIsNoNumberIsPassedOver) {
  session.dpiHandling = 0;
  const win32::RegistryKey key = win32::RegistryKey::Create(HKEY_LOCAL_MACHINE, kPolicy);
  ASSERT_TRUE(key);
  const char16_t one[] = u"1";
  ASSERT_EQ(RegSetValueExW(key.get(), u"Enable_DPI", 0, REG_SZ, reinterpret_cast<const BYTE*>(one), sizeof one),
            ERROR_SUCCESS);
  EXPECT_FALSE(ReadDpiPolicy(session));
  EXPECT_EQ(session.dpiHandling, 0);
}

TEST_F(DriverSettingsTest, TheConfigurationServicesAnswerDecides) {
  session.dpiHandling = 1;
  EXPECT_FALSE(ReadDpiIniSetting(session));
  EXPECT_EQ(session.dpiHandling, 1);

  // The service, installed where the registry says, holds "enable_DPI" set to false.
  win32::MapFolderIntoDrive(VDQX_TEST_CONFIG_SERVICE_FOLDER, u"C:\\Libraries");
  const std::u16string path = u"C:\\Libraries\\complete\\MivoClientServiceDll.dll";
  const auto key =
      win32::RegistryKey::Create(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Pelorin\\Modules\\MivoClientServiceDll.dll");
  RegSetValueExW(key.get(), u"X64", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * 2));
  EXPECT_TRUE(ReadDpiIniSetting(session));
  EXPECT_EQ(session.dpiHandling, 0);
  MivoClientServiceDllApi::Release();
}

}  // namespace
