// The display configuration that the machine reports: its paths follow the adapters' outputs and the monitors.
#include <gtest/gtest.h>

#include <vector>

#include "com_ptr.h"
#include "d3d11.h"
#include "display_config.h"
#include "dxgi_testing.h"
#include "win32/machine_testing.h"

namespace {

// Adapters and monitors are settings of the whole process, so a test that changes them would alter
// what later tests see; TearDown puts back the default adapters and one default monitor.
class DisplayConfigTest : public ::testing::Test {
 protected:
  void TearDown() override {
    dxgi::testing::ResetAdapters();
    win32::testing::SetMonitors({win32::MonitorDescription{}});
  }

  // What a query returned, with both arrays cut to the entries that were filled in. Tests check
  // result before they use the arrays.
  struct Configuration {
    LONG result = 0;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
  };

  // Follows the usual pair of calls: ask for the sizes, allocate, then query. Nothing changes the
  // monitors in between, so the sizes still fit.
  static Configuration Query() {
    Configuration config;
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    EXPECT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount), ERROR_SUCCESS);
    config.paths.resize(pathCount);
    config.modes.resize(modeCount);
    // The counts go in as the room in the arrays and come out as the entries written, hence the
    // second resize below.
    config.result = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, config.paths.data(), &modeCount,
                                       config.modes.data(), nullptr);
    config.paths.resize(pathCount);
    config.modes.resize(modeCount);
    return config;
  }
};

TEST_F(DisplayConfigTest, TheSoftwareAdapterDrivesTheMachinesMonitor) {
  const Configuration config = Query();
  ASSERT_EQ(config.result, ERROR_SUCCESS);
  ASSERT_EQ(config.paths.size(), 1u);
  // One path needs two modes, one for its source and one for its target.
  ASSERT_EQ(config.modes.size(), 2u);
  const DISPLAYCONFIG_PATH_INFO& path = config.paths[0];
  EXPECT_EQ(path.flags, DISPLAYCONFIG_PATH_ACTIVE);
  // A path names its modes by index, so the test follows the index and assumes no order within the
  // array.
  const DISPLAYCONFIG_MODE_INFO& source = config.modes[path.sourceInfo.modeInfoIdx];
  EXPECT_EQ(source.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
  EXPECT_EQ(source.sourceMode.width, 1920u);
  EXPECT_EQ(source.sourceMode.height, 1080u);
  EXPECT_EQ(source.sourceMode.position.x, 0);
  EXPECT_EQ(config.modes[path.targetInfo.modeInfoIdx].infoType, DISPLAYCONFIG_MODE_INFO_TYPE_TARGET);

  // The path's adapter is the one DXGI enumerates.
  win32::ComPtr<IDXGIFactory2> factory;
  ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory2, factory.ReleaseAndGetVoidAddress()), S_OK);
  win32::ComPtr<IDXGIFactory4> factory4;
  // Looking up an adapter by its LUID needs the fourth version of the factory interface.
  ASSERT_EQ(factory.As(factory4), S_OK);
  win32::ComPtr<IDXGIAdapter1> adapter;
  ASSERT_EQ(
      factory4->EnumAdapterByLuid(path.sourceInfo.adapterId, IID_IDXGIAdapter1, adapter.ReleaseAndGetVoidAddress()),
      S_OK);
  DXGI_ADAPTER_DESC1 description{};
  adapter->GetDesc1(&description);
  EXPECT_EQ(description.VendorId, 0x1414u);
}

TEST_F(DisplayConfigTest, EachAdapterOutputIsAPathAtItsMonitorsPlace) {
  // Left as it is by default: the monitor whose left edge is at 0.
  win32::MonitorDescription left;
  win32::MonitorDescription right;
  // The rectangle holds edges and not a size: 4480 - 1920 = 2560 wide and 1440 high.
  right.rect = {1920, 0, 4480, 1440};
  right.primary = false;
  win32::testing::SetMonitors({left, right});
  dxgi::AdapterDescription first;
  // monitorIndex counts in the list given to SetMonitors, so the first adapter shows the right
  // monitor and the second shows the left. That tells the order of the adapters from the order of
  // the monitors.
  first.outputs = std::vector<dxgi::OutputDescription>{{.monitorIndex = 1}};
  dxgi::AdapterDescription second;
  second.outputs = std::vector<dxgi::OutputDescription>{{.monitorIndex = 0}, {.monitorIndex = 7}};
  dxgi::testing::SetAdapters({first, second});

  const Configuration config = Query();
  ASSERT_EQ(config.result, ERROR_SUCCESS);
  // The output of a monitor that does not exist shows nothing.
  ASSERT_EQ(config.paths.size(), 2u);
  // Paths come in the order of the adapters, so path 0 is the right monitor at x = 1920 although
  // it is second in the monitor list.
  const DISPLAYCONFIG_SOURCE_MODE& onFirst = config.modes[config.paths[0].sourceInfo.modeInfoIdx].sourceMode;
  const DISPLAYCONFIG_SOURCE_MODE& onSecond = config.modes[config.paths[1].sourceInfo.modeInfoIdx].sourceMode;
  EXPECT_EQ(onFirst.position.x, 1920);
  EXPECT_EQ(onFirst.width, 2560u);
  EXPECT_EQ(onSecond.position.x, 0);
  // Outputs of different adapters carry different adapter identifiers.
  EXPECT_NE(config.paths[0].sourceInfo.adapterId.LowPart, config.paths[1].sourceInfo.adapterId.LowPart);
}

TEST_F(DisplayConfigTest, ArraysTooSmallForTheConfigurationAreRefused) {
  win32::MonitorDescription right;
  right.rect = {1920, 0, 3840, 1080};
  right.primary = false;
  win32::testing::SetMonitors({win32::MonitorDescription{}, right});
  // The arrays have room for both monitors, two paths and four modes, while the counts below claim
  // half of that. The refusal must therefore come from the counts, the only sizes that the
  // function can see.
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(2);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(4);
  UINT32 pathCount = 1;  // sized before the second monitor came
  UINT32 modeCount = 2;
  EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr),
            static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER));
  // The counts are set again after the failed call, since they are outputs too.
  pathCount = 2;
  modeCount = 4;
  // A topology may be asked for only with the database query flag, so with active paths this
  // pointer has to be null.
  DISPLAYCONFIG_TOPOLOGY_ID topology{};
  EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), &topology),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, nullptr, &modeCount, modes.data(), nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetDisplayConfigBufferSizes(0x40, &pathCount, &modeCount), static_cast<LONG>(ERROR_INVALID_PARAMETER));
  // The same arrays with full counts succeed, which shows that the refusals above came from the
  // arguments. It also depends on those calls leaving the counts large enough.
  EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr),
            ERROR_SUCCESS);
}

TEST(Direct3D11MultithreadTest, ProtectionIsRecordedAndTheLockNests) {
  win32::ComPtr<ID3D11Device> device;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr, 0,
                              D3D11_SDK_VERSION, device.ReleaseAndGetAddressOf(), nullptr, nullptr),
            S_OK);
  win32::ComPtr<ID3D11Multithread> multithread;
  ASSERT_EQ(device.As(multithread), S_OK);
  EXPECT_FALSE(multithread->GetMultithreadProtected());
  // The call returns the setting before it: FALSE the first time, although it turns protection on,
  // and TRUE the second time.
  EXPECT_FALSE(multithread->SetMultithreadProtected(TRUE));
  EXPECT_TRUE(multithread->SetMultithreadProtected(TRUE));
  // The same thread enters twice, which would hang on a lock that does not nest; every Enter has
  // its Leave.
  multithread->Enter();
  multithread->Enter();
  multithread->Leave();
  multithread->Leave();
  // It is part of the device: it answers the device's interfaces.
  win32::ComPtr<ID3D11Device> back;
  ASSERT_EQ(multithread.As(back), S_OK);
  EXPECT_EQ(back.Get(), device.Get());
}

}  // namespace
