// What the Direct3D 12 stand-in refuses, as a debug layer would, and that submitted work runs later, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "com_ptr.h"
#include "d3d12.h"
#include "d3d_testing.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using win32::ComPtr;

constexpr UINT kSide = 8;

class DebugLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d::testing::ClearDebugMessages();
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device_.ReleaseAndGetVoidAddress()),
              S_OK);
    const D3D12_COMMAND_QUEUE_DESC description{D3D12_COMMAND_LIST_TYPE_COPY, 0, 0, 0};
    ASSERT_EQ(device_->CreateCommandQueue(&description, IID_ID3D12CommandQueue, queue_.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_COPY, IID_ID3D12CommandAllocator,
                                              allocator_.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_COPY, allocator_.Get(), nullptr,
                                         IID_ID3D12GraphicsCommandList, list_.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, fence_.ReleaseAndGetVoidAddress()), S_OK);
    source_ = Texture();
    destination_ = Texture();
  }

  void TearDown() override { d3d::testing::ClearDebugMessages(); }

  ComPtr<ID3D12Resource> Texture() {
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, 0, 0, 1, 1};
    D3D12_RESOURCE_DESC description{};
    description.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    description.Width = kSide;
    description.Height = kSide;
    description.DepthOrArraySize = 1;
    description.MipLevels = 1;
    description.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.SampleDesc = {1, 0};
    ComPtr<ID3D12Resource> texture;
    EXPECT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &description, D3D12_RESOURCE_STATE_COMMON,
                                               nullptr, IID_ID3D12Resource, texture.ReleaseAndGetVoidAddress()),
              S_OK);
    return texture;
  }

  static D3D12_TEXTURE_COPY_LOCATION Whole(ID3D12Resource* resource) {
    D3D12_TEXTURE_COPY_LOCATION location{};
    location.pResource = resource;
    location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    return location;
  }

  void Execute() {
    ID3D12CommandList* const lists[] = {list_.Get()};
    queue_->ExecuteCommandLists(1, lists);
  }

  ComPtr<ID3D12Device> device_;
  ComPtr<ID3D12CommandQueue> queue_;
  ComPtr<ID3D12CommandAllocator> allocator_;
  ComPtr<ID3D12GraphicsCommandList> list_;
  ComPtr<ID3D12Fence> fence_;
  ComPtr<ID3D12Resource> source_;
  ComPtr<ID3D12Resource> destination_;
};

TEST_F(DebugLayerTest, ACopyWithABoxOrPointOutsideAResourceIsRefusedAndTheListWithIt) {
  struct Case {
    D3D12_BOX box;
    UINT x, y;
  };
  const Case cases[] = {{{0, 0, 0, kSide + 1, 1, 1}, 0, 0},
                        {{4, 0, 0, 2, 1, 1}, 0, 0},
                        {{0, 0, 0, 4, 4, 1}, kSide - 3, 0},
                        {{0, 0, 0, 1, 1, 1}, 0, kSide}};
  for (const Case& c : cases) {
    const auto to = Whole(destination_.Get());
    const auto from = Whole(source_.Get());
    list_->CopyTextureRegion(&to, c.x, c.y, 0, &from, &c.box);
    EXPECT_EQ(list_->Close(), E_INVALIDARG);
    ASSERT_EQ(allocator_->Reset(), S_OK);
    ASSERT_EQ(list_->Reset(allocator_.Get(), nullptr), S_OK);
  }
  EXPECT_EQ(d3d::testing::DebugMessages().size(), std::size(cases));
}

TEST_F(DebugLayerTest, RecordingIntoAClosedListIsRefused) {
  ASSERT_EQ(list_->Close(), S_OK);
  const auto to = Whole(destination_.Get());
  const auto from = Whole(source_.Get());
  list_->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("recording into a closed command list")));
}

TEST_F(DebugLayerTest, AnAllocatorIsNotResetWhileItsWorkRuns) {
  ASSERT_EQ(list_->Close(), S_OK);
  d3d::testing::HoldQueue(queue_.Get());
  Execute();
  ASSERT_EQ(queue_->Signal(fence_.Get(), 1), S_OK);
  EXPECT_EQ(allocator_->Reset(), E_FAIL);
  EXPECT_EQ(fence_->GetCompletedValue(), 0u);
  d3d::testing::ReleaseQueue(queue_.Get());
  d3d::testing::DrainQueue(queue_.Get());
  EXPECT_EQ(fence_->GetCompletedValue(), 1u);
  EXPECT_EQ(allocator_->Reset(), S_OK);
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("have not finished")));
}

TEST_F(DebugLayerTest, ABarrierFromTheWrongStateIsRefusedWhenItRuns) {
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Transition = {source_.Get(), 0, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_SOURCE};
  list_->ResourceBarrier(1, &barrier);
  list_->ResourceBarrier(1, &barrier);  // the resource is a copy source by then
  ASSERT_EQ(list_->Close(), S_OK);
  Execute();
  d3d::testing::DrainQueue(queue_.Get());
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("is in state 0x800, not 0x0")));
}

TEST_F(DebugLayerTest, AResourceReleasedWhileTheGpuStillUsesItIsReported) {
  const auto to = Whole(destination_.Get());
  const auto from = Whole(source_.Get());
  list_->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  ASSERT_EQ(list_->Close(), S_OK);
  d3d::testing::HoldQueue(queue_.Get());
  Execute();
  source_.Reset();
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("still use it")));
  d3d::testing::ReleaseQueue(queue_.Get());
  d3d::testing::DrainQueue(queue_.Get());
}

TEST_F(DebugLayerTest, ARemovedDeviceCompletesItsFencesAndFailsItsCalls) {
  d3d::testing::HoldQueue(queue_.Get());
  ASSERT_EQ(queue_->Signal(fence_.Get(), 5), S_OK);
  d3d::testing::RemoveDevice(device_.Get());
  EXPECT_EQ(fence_->GetCompletedValue(), UINT64_MAX);
  EXPECT_EQ(queue_->Signal(fence_.Get(), 6), DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(device_->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
  d3d::testing::ReleaseQueue(queue_.Get());
  d3d::testing::DrainQueue(queue_.Get());
  EXPECT_EQ(fence_->GetCompletedValue(), UINT64_MAX);
  EXPECT_THAT(d3d::testing::DebugMessages(), IsEmpty());
}

}  // namespace
