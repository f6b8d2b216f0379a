#include "copy_engine_fixture.h"

namespace CopyEngine::testing {
namespace {

class SetupTest : public CopyEngineTest {
 protected:
  void SetUp() override {
    CopyEngineTest::SetUp();
    device_ = MakeDevice();
    texture_ = MakeTexture(device_.Get(), 1920, 2, 0);
  }
  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11Texture2D> texture_;
};

TEST_F(SetupTest, Direct3D12AloneChoosesTheCopyQueue) {
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("copy", device_.Get(), texture_.Get(), kFlagUseD3D12));
  EXPECT_EQ(engine.Flags(), 0x5u);
  EXPECT_TRUE(engine.GetQueueManager().HasQueueType(D3D12_COMMAND_LIST_TYPE_COPY));
  EXPECT_FALSE(engine.GetQueueManager().HasQueueType(D3D12_COMMAND_LIST_TYPE_DIRECT));
  EXPECT_TRUE(Logged("(copy) Using Vesk, flags=5, d_qx=0."));
}

TEST_F(SetupTest, TheFlagsChooseTheQueues) {
  struct Case {
    uint32_t flags;
    bool direct, compute, copy;
    QueueKind selected;
  };
  const Case cases[] = {
      {kFlagUseD3D12 | kFlagDirectQueue, true, false, false, D3D12_COMMAND_LIST_TYPE_DIRECT},
      {kFlagUseD3D12 | kFlagComputeQueue, false, true, false, D3D12_COMMAND_LIST_TYPE_COMPUTE},
      {kFlagUseD3D12 | kFlagCopyQueue | kFlagComputeQueue | kFlagDirectQueue, true, true, true,
       D3D12_COMMAND_LIST_TYPE_COPY},
  };
  for (const Case& c : cases) {
    D3D12CopyEngine engine;
    ASSERT_TRUE(engine.Init("queues", device_.Get(), texture_.Get(), c.flags));
    Direct3D12QueueManager& manager = engine.GetQueueManager();
    EXPECT_EQ(manager.HasQueueType(D3D12_COMMAND_LIST_TYPE_DIRECT), c.direct) << c.flags;
    EXPECT_EQ(manager.HasQueueType(D3D12_COMMAND_LIST_TYPE_COMPUTE), c.compute) << c.flags;
    EXPECT_EQ(manager.HasQueueType(D3D12_COMMAND_LIST_TYPE_COPY), c.copy) << c.flags;
    EXPECT_EQ(engine.GetQueueType(), c.selected) << c.flags;
  }
}

TEST_F(SetupTest, ABufferDestinationHasRowsOfWholeMultiplesOf256Bytes) {
  for (const auto& [width, pitch] : {std::pair{1920u, 7680u}, std::pair{1000u, 4096u}}) {
    auto texture = MakeTexture(device_.Get(), width, 3, 0);
    D3D12CopyEngine engine;
    ASSERT_TRUE(engine.Init("buffer", device_.Get(), texture.Get(),
                            kFlagUseD3D12 | kFlagCreateDestination | kFlagBufferDestination));
    EXPECT_EQ(engine.RowPitch(), pitch);
    EXPECT_EQ(engine.Destination()->GetDesc().Width, uint64_t{pitch} * 3);
  }
}

TEST_F(SetupTest, AFailedInitLeavesTheEngineUninitialised) {
  D3D12CopyEngine engine;
  EXPECT_FALSE(engine.Init("first", device_.Get(), nullptr, kFlagUseD3D12));
  EXPECT_FALSE(engine.Initialised());
  ComPtr<ID3D12Device> device12;
  ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device12.ReleaseAndGetVoidAddress()),
            S_OK);
  D3D12CopyEngine withoutFlag;
  EXPECT_FALSE(withoutFlag.Init("d3d12", device12.Get(), nullptr, 0));
  EXPECT_FALSE(withoutFlag.Initialised());
  EXPECT_EQ(engine.TransitionResource(texture_.Get(), 0, D3D12_RESOURCE_STATE_COPY_SOURCE, 0), E_FAIL);
  EXPECT_TRUE(engine.Init("second", device_.Get(), texture_.Get(), kFlagUseD3D12));
  EXPECT_TRUE(engine.UsingD3D12());
}

// The Direct3D 12 form brings up a Direct3D 11 side when it is given a device, and must then have it whole.
TEST_F(SetupTest, TheDirect3D12FormOfInitBringsUpTheDirect3D11DeviceItIsGiven) {
  ComPtr<ID3D12Device> device12;
  ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device12.ReleaseAndGetVoidAddress()),
            S_OK);
  D3D12CopyEngine with11;
  ASSERT_TRUE(with11.Init("with11", device12.Get(), device_.Get(), kFlagUseD3D12));
  EXPECT_TRUE(with11.UsingD3D12());
  EXPECT_EQ(with11.D3D12Device(), device12.Get());
  EXPECT_TRUE(with11.D3D11Fence());
  EXPECT_EQ(with11.WaitD3D12QueuesOnD3D11(), S_OK);
  EXPECT_TRUE(Logged("(with11) Using Vesk, flags=5, d_qx=0."));

  D3D12CopyEngine without11;
  ASSERT_TRUE(without11.Init("without11", device12.Get(), nullptr, kFlagUseD3D12));
  EXPECT_FALSE(without11.D3D11Fence());
  EXPECT_EQ(without11.WaitD3D12QueuesOnD3D11(), E_FAIL);

  d3d::testing::SetDeviceFeatures({.device5 = false});
  const ComPtr<ID3D11Device> no5 = MakeDevice();
  D3D12CopyEngine incomplete;
  EXPECT_FALSE(incomplete.Init("incomplete", device12.Get(), no5.Get(), kFlagUseD3D12));
  EXPECT_FALSE(incomplete.UsingD3D12());
}

// Given only a Direct3D 12 device, the engine finds its adapter by the device's LUID, not by its place.
TEST_F(SetupTest, TheAdapterOfADirect3D12DeviceIsFoundByItsLuid) {
  UseAdapters({kAmd, kNvidia});
  ComPtr<IDXGIFactory> factory;
  ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IDXGIAdapter> nvidia;
  ASSERT_EQ(factory->EnumAdapters(1, nvidia.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ID3D12Device> device12;
  ASSERT_EQ(
      D3D12CreateDevice(nvidia.Get(), D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device12.ReleaseAndGetVoidAddress()),
      S_OK);
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("luid", device12.Get(), nullptr, kFlagUseD3D12));
  EXPECT_EQ(engine.Vendor(), GpuVendor::Nvidia);
}

// Off NVIDIA the Direct3D 12 way is taken only with 0x80.
TEST_F(SetupTest, OtherVendorsUseDirect3D12OnlyWhenEveryVendorIsAllowed) {
  for (const UINT vendor : {kAmd, kIntel}) {
    UseAdapter(vendor);
    const ComPtr<ID3D11Device> device = MakeDevice();
    const ComPtr<ID3D11Texture2D> texture = MakeTexture(device.Get(), 16, 16, 0);
    for (const bool anyVendor : {false, true}) {
      D3D12CopyEngine engine;
      ASSERT_TRUE(engine.Init("vendor", device.Get(), texture.Get(), kFlagUseD3D12 | (anyVendor ? kFlagAnyVendor : 0)));
      EXPECT_EQ(engine.UsingD3D12(), anyVendor) << vendor;
      EXPECT_EQ(engine.D3D12Device() != nullptr, anyVendor) << vendor;
    }
  }
}

TEST_F(SetupTest, ASecondInitChangesNothing) {
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("once", device_.Get(), texture_.Get(), kFlagUseD3D12));
  EXPECT_TRUE(engine.Init("twice", device_.Get(), nullptr, 0));
  EXPECT_EQ(engine.Flags(), 0x5u);
  EXPECT_TRUE(engine.UsingD3D12());
}

TEST_F(SetupTest, WithoutDevice5TheEngineCopiesTheDirect3D11Way) {
  d3d::testing::SetDeviceFeatures({.device5 = false});
  auto device = MakeDevice();
  auto texture = MakeTexture(device.Get(), 16, 16, 0);
  auto source = MakeTexture(device.Get(), 16, 16, 5);
  D3D12CopyEngine engine;
  const RECT rect{0, 0, 16, 16};
  void* data = nullptr;
  UINT pitch = 0;
  ASSERT_EQ(engine.CopyTextureRects("no5", device.Get(), texture.Get(), source.Get(), nullptr, &rect, 1, 0, 0,
                                    kFlagUseD3D12, &data, &pitch),
            S_OK);
  EXPECT_TRUE(Logged("(no5) NOT using Vesk"));
  EXPECT_EQ(engine.D3D11Fence(), nullptr);
  EXPECT_EQ(PixelAt(data, pitch, 7, 9), Pattern(7, 9, 5));
}

TEST_F(SetupTest, DeinitWithoutFullLeavesADirect3D11Engine) {
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("partial", device_.Get(), texture_.Get(), kFlagUseD3D12));
  engine.Deinit(false);
  EXPECT_FALSE(engine.UsingD3D12());
  EXPECT_EQ(engine.D3D12Device(), nullptr);
  auto source = MakeTexture(device_.Get(), 1920, 2, 6);
  const RECT rect{10, 0, 20, 2};
  void* data = nullptr;
  UINT pitch = 0;
  ASSERT_EQ(engine.CopyTextureRects("partial", device_.Get(), texture_.Get(), source.Get(), nullptr, &rect, 1,
                                    kSamePosition, kSamePosition, kFlagUseD3D12, &data, &pitch),
            S_OK);
  EXPECT_EQ(PixelAt(data, pitch, 15, 1), Pattern(15, 1, 6));
}

TEST_F(SetupTest, AShareRecordMadeFromADeviceCarriesTheDirect3D12Side) {
  const CopyEngineParams made = D3D12CopyEngine::GetSharedParams(device_.Get(), kFlagUseD3D12);
  EXPECT_TRUE(made.device);
  EXPECT_TRUE(made.queueManager);
  EXPECT_TRUE(made.collections[kCopyCollection]);
  UseAdapter(kAmd);
  auto amdDevice = MakeDevice();
  const CopyEngineParams refused = D3D12CopyEngine::GetSharedParams(amdDevice.Get(), kFlagUseD3D12);
  EXPECT_FALSE(refused.device);
  EXPECT_EQ(refused.flags, 0u);
  EXPECT_EQ(refused.tuning.batchThreshold, 50u);
}

}  // namespace
}  // namespace CopyEngine::testing
