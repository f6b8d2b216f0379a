#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d11.h"
#include "dxgi_testing.h"
#include "probing/decoders/d3d11_decode_buffer.h"
#include "probing/decoders/decode_buffer_manager.h"
#include "probing/decoders/probe_log.h"
#include "win32/machine_testing.h"

namespace probing_test {
namespace {

using ovn::gfx::IDecodeBuffer;
using ovn::gfx::decoder::DecodeBufferManager;

std::vector<std::string> g_errors;
void CollectError(const char* text) {
  g_errors.emplace_back(text);
}

class DecodeBufferManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    ovn::gfx::decoder::ProbeLogError() = CollectError;
  }
  void TearDown() override {
    ovn::gfx::decoder::ProbeLogError() = ovn::gfx::decoder::ProbeLogErrorSink;
    win32::testing::ClearFailures();
    dxgi::testing::ResetAdapters();
  }

  static D3D11_TEXTURE2D_DESC DescriptionOf(ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    return description;
  }
};

TEST_F(DecodeBufferManagerTest, ADecodeBufferNamesARenderTargetTextureOfItsSize) {
  DecodeBufferManager manager;
  const std::shared_ptr<IDecodeBuffer> buffer = manager.CreateDecodeBuffer(3840, 2160);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->Kind(), 2u);
  const ovn::gfx::DecodeBufferInfo info = buffer->GetInfo();
  EXPECT_EQ(info.description.width, 3840u);
  EXPECT_EQ(info.description.height, 2160u);
  EXPECT_EQ(info.description.pixelFormat, 7u);
  EXPECT_EQ(info.stride, 0u);  // until a decoder writes a picture
  EXPECT_EQ(info.capacity, 0u);
  EXPECT_FALSE(buffer->Reserve(16));
  EXPECT_FALSE(buffer->Resize(16, 16, 8));

  const D3D11_TEXTURE2D_DESC description = DescriptionOf(reinterpret_cast<ID3D11Texture2D*>(buffer->Data()));
  EXPECT_EQ(description.Width, 3840u);
  EXPECT_EQ(description.Height, 2160u);
  EXPECT_EQ(description.Format, 87u);
  EXPECT_EQ(description.Usage, D3D11_USAGE_DEFAULT);
  EXPECT_EQ(description.BindFlags, 0x28u);
  EXPECT_EQ(description.CPUAccessFlags, 0u);

  const win32::ComPtr<ID3D11Texture2D> writable = manager.CreateD3D11Texture(64, 32, true);
  ASSERT_TRUE(writable);
  const D3D11_TEXTURE2D_DESC dynamic = DescriptionOf(writable.Get());
  EXPECT_EQ(dynamic.Usage, D3D11_USAGE_DYNAMIC);
  EXPECT_EQ(dynamic.BindFlags, uint32_t{D3D11_BIND_SHADER_RESOURCE});
  EXPECT_EQ(dynamic.CPUAccessFlags, uint32_t{D3D11_CPU_ACCESS_WRITE});
}

TEST_F(DecodeBufferManagerTest, TheBuffersTextureOutlivesTheBufferAndGoesWithTheManager) {
  auto manager = std::make_shared<DecodeBufferManager>();
  std::shared_ptr<IDecodeBuffer> buffer = manager->CreateDecodeBuffer(16, 16);
  ASSERT_TRUE(buffer);
  auto* const texture = reinterpret_cast<ID3D11Texture2D*>(buffer->Data());
  buffer.reset();
  texture->AddRef();
  // The manager's reference and this one.
  EXPECT_EQ(texture->Release(), 1u);
}

TEST_F(DecodeBufferManagerTest, TheDecoderConfigurationGetsTheBufferAndTheDevice) {
  DecodeBufferManager manager;
  const auto buffer = manager.CreateDecodeBuffer(1280, 720);
  ASSERT_TRUE(buffer);
  xdecode::XdConfig config{};
  config.codecType = xdecode::kCodecH264;
  ASSERT_TRUE(manager.GetXDConfig(buffer.get(), config));
  EXPECT_EQ(config.pixelFormat, 87u);
  EXPECT_EQ(config.width, 1280u);
  EXPECT_EQ(config.height, 720u);
  EXPECT_EQ(config.fixedOne, 1u);
  EXPECT_EQ(config.fixedZero, 0u);
  EXPECT_EQ(config.device, manager.Device());
  EXPECT_EQ(config.codecType, uint32_t{xdecode::kCodecH264});
  EXPECT_FALSE(manager.GetXDConfig(nullptr, config));

  // The library may use the device from its own threads.
  win32::ComPtr<ID3D11Multithread> multithread;
  ASSERT_TRUE(SUCCEEDED(win32::ComPtr<ID3D11Device>(manager.Device()).As(multithread)));
  EXPECT_TRUE(multithread->GetMultithreadProtected());
}

// Each failure of the set-up leaves a manager without a device, which makes no buffer.
TEST_F(DecodeBufferManagerTest, ASetUpThatFailsIsReportedAndMakesNoBuffers) {
  struct Case {
    const char* call;
    const char* message;
  };
  const Case cases[] = {
      {"CreateDXGIFactory2",
       "ovn::gfx::decoder::DecodeBufferManager::Init: CreateDXGIFactory failed with error 0x80004005."},
      {"D3D11CreateDevice",
       "ovn::gfx::decoder::DecodeBufferManager::Init: D3D11CreateDevice failed with error 0x80004005."},
  };
  for (const Case& failing : cases) {
    SCOPED_TRACE(failing.call);
    g_errors.clear();
    win32::testing::FailCall(failing.call, 1, static_cast<DWORD>(E_FAIL));
    DecodeBufferManager manager;
    EXPECT_FALSE(manager.Device());
    EXPECT_FALSE(manager.CreateDecodeBuffer(64, 64));
    ASSERT_EQ(g_errors.size(), 2u);
    EXPECT_EQ(g_errors[0], failing.message);
    EXPECT_EQ(g_errors[1], "ovn::gfx::decoder::DecodeBufferManager::CreateD3D11Texture: d3d11 device is not created.");
  }

  g_errors.clear();
  dxgi::testing::SetAdapters({});
  DecodeBufferManager withoutAdapter;
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "ovn::gfx::decoder::DecodeBufferManager::Init: EnumAdapters failed with error 0x887a0002.");
}

TEST_F(DecodeBufferManagerTest, ATextureThatCannotBeMadeGivesNoBuffer) {
  DecodeBufferManager manager;
  win32::testing::FailCall("ID3D11Device::CreateTexture2D", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  EXPECT_FALSE(manager.CreateDecodeBuffer(3840, 2160));
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0],
            "ovn::gfx::decoder::DecodeBufferManager::CreateD3D11Texture: D3D11CreateDevice::CreateTexture2D failed "
            "with error 0x8007000e.");
  // Sizes the device refuses fail the same way.
  EXPECT_FALSE(manager.CreateDecodeBuffer(0, 2160));
  EXPECT_FALSE(manager.CreateDecodeBuffer(16385, 16));
  EXPECT_TRUE(manager.CreateDecodeBuffer(3840, 2160));
}

TEST_F(DecodeBufferManagerTest, ADeviceWithoutMultithreadProtectionStillDecodes) {
  win32::testing::FailCall("ID3D11Device::QueryInterface<ID3D11Multithread>", 1, static_cast<DWORD>(E_NOINTERFACE));
  DecodeBufferManager manager;
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0],
            "ovn::gfx::decoder::DecodeBufferManager::Init: ID3D11Device::QueryInterface<ID3D11Multithread> failed "
            "with error 0x80004002.");
  EXPECT_TRUE(manager.CreateDecodeBuffer(64, 64));
}

TEST_F(DecodeBufferManagerTest, AStagingCopyThatCannotBeMadeFailsTheCopy) {
  DecodeBufferManager manager;
  const auto buffer = manager.CreateDecodeBuffer(8, 8);
  ASSERT_TRUE(buffer);
  win32::testing::FailCall("ID3D11Device::CreateTexture2D", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  ovn::gfx::ProbeBitmap bitmap;
  EXPECT_FALSE(manager.CopyBitmap(buffer.get(), bitmap));
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0],
            "ovn::gfx::decoder::DecodeBufferManager::CopyBitmap: D3D11CreateDevice::CreateTexture2D failed with error "
            "0x8007000e.");
  win32::testing::FailCall("ID3D11DeviceContext::Map", 1, static_cast<DWORD>(E_FAIL));
  EXPECT_FALSE(manager.CopyBitmap(buffer.get(), bitmap));
  EXPECT_TRUE(manager.CopyBitmap(buffer.get(), bitmap));
  EXPECT_EQ(bitmap.pixels, std::vector<uint8_t>(8 * 8 * 4, 0));
}

}  // namespace
}  // namespace probing_test
