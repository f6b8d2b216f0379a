/*
 * Checks how the probe picks and counts graphics adapters on machines that the tests describe.
 * Each test sets the list of adapters, which point to the fixture's two monitors by index, then
 * asks for the default, the preferred or the grouped adapters. Chosen calls to the system can be
 * made to fail, to reach the retries and fallbacks. Adapters, monitors and failures are
 * process-wide state, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxgi_testing.h"
#include "probing/gpu/display_paths.h"
#include "probing/gpu/gpu_description.h"
#include "probing/gpu/multi_gpu.h"
#include "win32/machine_testing.h"

namespace probing_test {
namespace {

using dxgi::AdapterDescription;
using dxgi::OutputDescription;
using ovn::gfx::AdaptersByVendor;
using ovn::gfx::GpuVendor;

constexpr UINT kIntel = 0x8086;
constexpr UINT kNvidia = 0x10DE;
constexpr UINT kAmd = 0x1002;

// A hardware adapter that shows the given monitors.
AdapterDescription Card(const char16_t* name, UINT vendor, std::vector<size_t> monitors) {
  // A default description stands for the software adapter in these tests, so the vendor and the
  // software flag have to be set for a hardware card.
  AdapterDescription adapter;
  adapter.description = name;
  adapter.vendorId = vendor;
  adapter.deviceId = 1;
  adapter.software = false;
  // Makes the list of outputs present but empty, so a card given no monitors has no outputs.
  adapter.outputs.emplace();
  for (const size_t monitor : monitors) adapter.outputs->push_back(OutputDescription{.monitorIndex = monitor});
  return adapter;
}

std::u16string DescriptionOf(IDXGIAdapter1* adapter) {
  // A missing adapter becomes a readable text, so a failed comparison prints it instead of
  // crashing on null.
  if (!adapter) return u"(none)";
  DXGI_ADAPTER_DESC1 description{};
  adapter->GetDesc1(&description);
  return description.Description;
}

// A factory of an older system: it enumerates, but has no EnumAdapterByLuid.
class FactoryWithoutLuidLookup final : public win32::ComObject<IDXGIFactory2> {
 public:
  // The real factory does the enumeration; this class forwards to it and hides the newer
  // interface.
  FactoryWithoutLuidLookup() { CreateDXGIFactory1(IID_IDXGIFactory1, inner_.ReleaseAndGetVoidAddress()); }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    // Refusing IDXGIFactory4 is what forces the caller onto the adapter-by-adapter search. COM
    // wants the out pointer cleared on failure, hence the null.
    if (iid == IID_IDXGIFactory4 || !object) {
      if (object) *object = nullptr;
      return E_NOINTERFACE;
    }
    // The caller receives a reference of its own and releases it later, so the count has to go up
    // first.
    AddRef();
    *object = this;
    return S_OK;
  }
  HRESULT GetParent(REFIID, void**) override { return E_NOINTERFACE; }
  HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override { return inner_->EnumAdapters(index, adapter); }
  HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override { return inner_->EnumAdapters1(index, adapter); }

 private:
  win32::ComPtr<IDXGIFactory1> inner_;
};

class GpuQueriesTest : public ::testing::Test {
 protected:
  // Two monitors side by side. Index 0 keeps the defaults, primary and at the origin; index 1
  // begins at x = 1920. These are the indexes that Card takes.
  void SetUp() override {
    win32::MonitorDescription left;
    win32::MonitorDescription right;
    right.rect = {1920, 0, 3840, 1080};
    right.work = {1920, 0, 3840, 1040};
    right.primary = false;
    right.deviceName = u"\\\\.\\DISPLAY2";
    win32::testing::SetMonitors({left, right});
  }
  void TearDown() override {
    win32::testing::ClearFailures();
    dxgi::testing::ResetAdapters();
    win32::testing::SetMonitors({win32::MonitorDescription{}});
  }
  static win32::ComPtr<IDXGIFactory2> Factory() {
    win32::ComPtr<IDXGIFactory2> factory;
    // EXPECT instead of ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory2, factory.ReleaseAndGetVoidAddress()), S_OK);
    return factory;
  }
};

TEST_F(GpuQueriesTest, TheDefaultAdapterDrivesTheDisplayAtTheDesktopOrigin) {
  // The primary monitor (index 0, at the origin) is on the second adapter.
  dxgi::testing::SetAdapters({Card(u"Side", kIntel, {1}), Card(u"Main", kNvidia, {0})});
  EXPECT_EQ(DescriptionOf(ovn::gfx::GetDefaultAdapter().Get()), u"Main");
  EXPECT_EQ(ovn::gfx::decoder::GetGpuDescription(), u"Main");
  // The same without EnumAdapterByLuid: the adapters are read in turn.
  auto* const older = new FactoryWithoutLuidLookup;
  EXPECT_EQ(DescriptionOf(ovn::gfx::GetPrimaryDisplayAdapter(older).Get()), u"Main");
  // Gives up the test's own reference to the factory, which is not held by a smart pointer.
  older->Release();
  EXPECT_FALSE(ovn::gfx::GetPrimaryDisplayAdapter(nullptr));
}

TEST_F(GpuQueriesTest, WithoutADisplayPathTheDefaultAdapterIsAdapterZero) {
  dxgi::testing::SetAdapters({Card(u"First", kIntel, {}), Card(u"Second", kNvidia, {})});
  // Filled with three entries beforehand, so the checks below show that a failed query empties
  // both lists.
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(3);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(3);
  // 1168 is ERROR_NOT_FOUND: having no active path counts as a failure.
  EXPECT_EQ(ovn::gfx::GetDisplayConfig(QDC_ONLY_ACTIVE_PATHS, paths, modes), 1168);
  EXPECT_TRUE(paths.empty());
  EXPECT_TRUE(modes.empty());
  EXPECT_EQ(DescriptionOf(ovn::gfx::GetDefaultAdapter().Get()), u"First");

  dxgi::testing::SetAdapters({});
  EXPECT_FALSE(ovn::gfx::GetDefaultAdapter());
  // Without an adapter the description is absent, not an empty text.
  EXPECT_EQ(ovn::gfx::decoder::GetGpuDescription(), std::nullopt);
}

TEST_F(GpuQueriesTest, AConfigurationThatChangesDuringTheQueryIsAskedForAgainABoundedNumberOfTimes) {
  dxgi::testing::SetAdapters({Card(u"Side", kIntel, {1}), Card(u"Main", kNvidia, {0})});
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
  // Windows reports this error when the configuration outgrew the buffers between asking for their
  // size and filling them. The first two queries fail so and the third succeeds, which the caller
  // sees as plain success.
  win32::testing::FailCall("QueryDisplayConfig", 1, ERROR_INSUFFICIENT_BUFFER);
  win32::testing::FailCall("QueryDisplayConfig", 2, ERROR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(ovn::gfx::GetDisplayConfig(QDC_ONLY_ACTIVE_PATHS, paths, modes), 0);
  ASSERT_EQ(paths.size(), 2u);
  // Two paths with a source mode and a target mode each.
  ASSERT_EQ(modes.size(), 4u);
  // Paths come in the order of the adapters, so path 1 belongs to the second adapter, which holds
  // the primary monitor.
  EXPECT_EQ(paths[1].sourceInfo.adapterId.LowPart, 2u);
  // A path refers to its mode by index into the other list, so the two lists are valid only as a
  // pair from the same query.
  const DISPLAYCONFIG_MODE_INFO& primarySource = modes[paths[1].sourceInfo.modeInfoIdx];
  EXPECT_EQ(primarySource.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
  EXPECT_EQ(primarySource.sourceMode.position.x, 0);
  EXPECT_EQ(modes[paths[0].sourceInfo.modeInfoIdx].sourceMode.position.x, 1920);

  // A configuration that never holds still ends the query instead of spinning; the default adapter falls back.
  win32::testing::FailEveryCall("QueryDisplayConfig", ERROR_INSUFFICIENT_BUFFER);
  // 122 is ERROR_INSUFFICIENT_BUFFER, the last error, handed on once the attempts are used up. The
  // paths of the earlier success have to be gone as well.
  EXPECT_EQ(ovn::gfx::GetDisplayConfig(QDC_ONLY_ACTIVE_PATHS, paths, modes), 122);
  EXPECT_TRUE(paths.empty());
  // Adapter zero, although the primary monitor is on the other one: without paths the display
  // cannot be traced to its adapter.
  EXPECT_EQ(DescriptionOf(ovn::gfx::GetDefaultAdapter().Get()), u"Side");

  // The failure set for every call would otherwise stay in force for the next query.
  win32::testing::ClearFailures();
  win32::testing::FailCall("GetDisplayConfigBufferSizes", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ovn::gfx::GetDisplayConfig(QDC_ONLY_ACTIVE_PATHS, paths, modes), static_cast<LONG>(ERROR_ACCESS_DENIED));
}

struct MultiGpuCase {
  const char* machine;
  std::vector<AdapterDescription> adapters;
  // True when more than one adapter drives a display. Two adapters of one vendor count as several,
  // while one adapter with two monitors does not.
  bool several;
  // Counts adapters that drive a display, so a card without monitors is left out.
  std::vector<std::pair<GpuVendor, size_t>> perVendor;
  std::u16string preferred;
};

// The preferred adapter is chosen among those that drive a display. Nvidia wins over Intel on the
// hybrid laptop, but the idle Nvidia card in the third case loses to the Amd one.
TEST_F(GpuQueriesTest, DisplayDrivingAdaptersAreGroupedByVendorAndTheGraphicsCardIsPreferred) {
  const MultiGpuCase cases[] = {
      {"one Intel adapter with both monitors",
       {Card(u"Intel", kIntel, {0, 1})},
       false,
       {{GpuVendor::Intel, 1}},
       u"Intel"},
      {"hybrid laptop",
       {Card(u"Intel", kIntel, {0}), Card(u"Nvidia", kNvidia, {1})},
       true,
       {{GpuVendor::Intel, 1}, {GpuVendor::Nvidia, 1}},
       u"Nvidia"},
      {"an Nvidia card that drives nothing",
       {Card(u"Intel", kIntel, {0}), Card(u"Amd", kAmd, {1}), Card(u"Nvidia", kNvidia, {})},
       true,
       {{GpuVendor::Intel, 1}, {GpuVendor::Amd, 1}},
       u"Amd"},
      {"two Intel adapters",
       {Card(u"Intel", kIntel, {0}), Card(u"Intel", kIntel, {1})},
       true,
       {{GpuVendor::Intel, 2}},
       u"Intel"},
      {"software only", {AdapterDescription{}}, false, {{GpuVendor::Warp, 1}}, u"Microsoft Basic Render Driver"},
  };
  for (const MultiGpuCase& test : cases) {
    // Adds the machine's name to a failure message, since all cases share the same checks.
    SCOPED_TRACE(test.machine);
    dxgi::testing::SetAdapters(test.adapters);
    const win32::ComPtr<IDXGIFactory2> factory = Factory();
    AdaptersByVendor adapters;
    EXPECT_EQ(ovn::gfx::CheckMultiGpuBeingUsed(factory.Get(), adapters), test.several);
    EXPECT_EQ(ovn::gfx::CheckMultiGpuBeingUsed(), test.several);
    // Checked before the lookups below, because [] on a standard map adds a vendor that is absent.
    EXPECT_EQ(adapters.size(), test.perVendor.size());
    for (const auto& [vendor, count] : test.perVendor) EXPECT_EQ(adapters[vendor].size(), count);
    EXPECT_EQ(DescriptionOf(ovn::gfx::GetAdapterWithPreference(factory.Get()).Get()), test.preferred);
  }
}

TEST_F(GpuQueriesTest, WithoutADisplayConfigurationOnlyThePrimaryAdapterIsKnown) {
  dxgi::testing::SetAdapters({Card(u"Intel", kIntel, {0}), Card(u"Nvidia", kNvidia, {1})});
  // Without the buffer sizes no path can be read, so the second card stays unknown although it
  // drives a monitor.
  win32::testing::FailEveryCall("GetDisplayConfigBufferSizes", ERROR_ACCESS_DENIED);
  const win32::ComPtr<IDXGIFactory2> factory = Factory();
  AdaptersByVendor adapters;
  EXPECT_FALSE(ovn::gfx::CheckMultiGpuBeingUsed(factory.Get(), adapters));
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[GpuVendor::Intel].size(), 1u);
  EXPECT_EQ(DescriptionOf(ovn::gfx::GetAdapterWithPreference(factory.Get()).Get()), u"Intel");
  EXPECT_FALSE(ovn::gfx::CheckMultiGpuBeingUsed(nullptr, adapters));
  EXPECT_FALSE(ovn::gfx::GetAdapterWithPreference(nullptr));
}

TEST_F(GpuQueriesTest, OnlyAGraphicsCardCountsAsAGpu) {
  EXPECT_FALSE(ovn::gfx::GpuPresent());
  // A hardware adapter with a monitor, but of a vendor that is none of the three above.
  AdapterDescription unknown = Card(u"Other", 0x1234, {0});
  dxgi::testing::SetAdapters({AdapterDescription{}, unknown});
  EXPECT_FALSE(ovn::gfx::GpuPresent());
  // The Amd card counts without driving a monitor; being present is enough here.
  dxgi::testing::SetAdapters({AdapterDescription{}, unknown, Card(u"Amd", kAmd, {})});
  EXPECT_TRUE(ovn::gfx::GpuPresent());
  // If the factory cannot be made the answer is no, even though the Amd card is still in the list.
  win32::testing::FailCall("CreateDXGIFactory", 1, static_cast<DWORD>(E_FAIL));
  EXPECT_FALSE(ovn::gfx::GpuPresent());
}

}  // namespace
}  // namespace probing_test
