// Pixels that the CPU hands to a Direct3D 11 texture arrive in order with the context's other work.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "com_ptr.h"
#include "d3d11.h"
#include "d3d_testing.h"

namespace {

using win32::ComPtr;

constexpr UINT kSide = 4;

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                device_.ReleaseAndGetAddressOf(), nullptr, context_.ReleaseAndGetAddressOf()),
              S_OK);
    target_ = Texture(D3D11_USAGE_DEFAULT, 0);
    staging_ = Texture(D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
  }

  ComPtr<ID3D11Texture2D> Texture(D3D11_USAGE usage, UINT cpuAccess) {
    const D3D11_TEXTURE2D_DESC description{kSide,  kSide, 1, 1,         DXGI_FORMAT_B8G8R8A8_UNORM,
                                           {1, 0}, usage, 0, cpuAccess, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf()), S_OK);
    return texture;
  }

  void Upload(uint8_t value) {
    const std::vector<uint8_t> pixels(kSide * kSide * 4, value);
    context_->UpdateSubresource(target_.Get(), 0, nullptr, pixels.data(), kSide * 4, 0);
  }

  // The first byte of the target as the CPU sees it after the context's work so far.
  uint8_t ReadBack() {
    context_->CopySubresourceRegion(staging_.Get(), 0, 0, 0, 0, target_.Get(), 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const uint8_t first = *static_cast<const uint8_t*>(mapped.pData);
    context_->Unmap(staging_.Get(), 0);
    return first;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11Texture2D> target_;
  ComPtr<ID3D11Texture2D> staging_;
};

TEST_F(UploadTest, AnUploadToAnIdleContextIsSeenByTheNextCopy) {
  Upload(7);
  EXPECT_EQ(ReadBack(), 7);
}

TEST_F(UploadTest, AnUploadBehindHeldWorkWaitsForItsTurn) {
  Upload(1);
  d3d::testing::HoldQueue(context_.Get());
  // Submitted while held: the copy of 1, then the upload of 2, then the copy of 2.
  context_->CopySubresourceRegion(staging_.Get(), 0, 0, 0, 0, target_.Get(), 0, nullptr);
  Upload(2);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(*static_cast<const uint8_t*>(mapped.pData), 0);  // nothing held has run
  context_->Unmap(staging_.Get(), 0);
  d3d::testing::ReleaseQueue(context_.Get());
  d3d::testing::DrainQueue(context_.Get());
  ASSERT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(*static_cast<const uint8_t*>(mapped.pData), 1);
  context_->Unmap(staging_.Get(), 0);
  EXPECT_EQ(ReadBack(), 2);
}

}  // namespace
