#include "probing/copy_engine/gpu_vendor.h"
#include "copy_engine_fixture.h"

namespace CopyEngine::testing {
namespace {

TEST(GpuVendorTest, PciIdsAndNames) {
  const std::pair<uint32_t, GpuVendor> ids[] = {
      {0x1414, GpuVendor::Warp}, {0x10DE, GpuVendor::Nvidia},  {0x1002, GpuVendor::Amd},    {0x8086, GpuVendor::Intel},
      {0, GpuVendor::Unknown},   {0xFFFF, GpuVendor::Unknown}, {0x5143, GpuVendor::Unknown}};
  for (const auto& [id, vendor] : ids) EXPECT_EQ(GpuVendorFromPciId(id), vendor) << id;
  EXPECT_STREQ(GpuVendorName(GpuVendor::Unknown), "UNKNOWN");
  EXPECT_STREQ(GpuVendorName(static_cast<GpuVendor>(5)), "UNKNOWN");
  EXPECT_STREQ(GpuVendorName(GpuVendor::Amd), "Amd");
  EXPECT_STREQ(GpuVendorName(GpuVendor::Warp), "Warp");
}

class AdapterQueriesTest : public CopyEngineTest {};

TEST_F(AdapterQueriesTest, TheAdapterUnderADevice) {
  ComPtr<IDXGIAdapter> adapter;
  EXPECT_EQ(GetDxgiAdapterFromD3D11Device(nullptr, adapter), E_INVALIDARG);
  const ComPtr<ID3D11Device> device = MakeDevice();
  ASSERT_EQ(GetDxgiAdapterFromD3D11Device(device, adapter), S_OK);
  DXGI_ADAPTER_DESC description{};
  ASSERT_EQ(adapter->GetDesc(&description), S_OK);
  EXPECT_EQ(description.VendorId, kNvidia);
  ComPtr<IDXGIAdapter1> adapter1;
  EXPECT_EQ(GetDxgiAdapter1FromD3D11Device(device, adapter1), S_OK);
  EXPECT_TRUE(adapter1);
  win32::testing::FailCall("IDXGIDevice::GetAdapter", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  EXPECT_EQ(GetDxgiAdapterFromD3D11Device(device, adapter), E_OUTOFMEMORY);
  EXPECT_FALSE(adapter);
}

TEST_F(AdapterQueriesTest, OnlyAnAdapterWithMemoryOfItsOwnIsDiscrete) {
  struct Case {
    UINT vendor;
    bool uma;
    bool discrete;
  };
  const Case cases[] = {{kIntel, true, false},  {kIntel, false, true},  {kAmd, false, true},
                        {kNvidia, true, false}, {0x1414, false, false}, {0x5143, false, false}};
  for (const Case& c : cases) {
    UseAdapter(c.vendor);
    d3d::testing::SetDeviceFeatures({.uma = c.uma});
    ComPtr<IDXGIAdapter> adapter;
    ASSERT_EQ(GetDxgiAdapterFromD3D11Device(MakeDevice(), adapter), S_OK);
    EXPECT_EQ(IsPrimaryDisplayDGPU(adapter.Get()), c.discrete) << c.vendor << " " << c.uma;
  }
  win32::testing::FailEveryCall("D3D12CreateDevice", static_cast<DWORD>(E_FAIL));
  UseAdapter(0x1414);
  ComPtr<IDXGIAdapter> warp;
  ASSERT_EQ(GetDxgiAdapterFromD3D11Device(MakeDevice(), warp), S_OK);
  EXPECT_FALSE(IsPrimaryDisplayDGPU(warp.Get()));
  EXPECT_FALSE(IsPrimaryDisplayDGPU(static_cast<ID3D12Device*>(nullptr)));
}

}  // namespace
}  // namespace CopyEngine::testing
