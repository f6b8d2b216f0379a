#include "copy_engine_fixture.h"
#include "probing/copy_engine/d3d12_queue_fence.h"
#include "win32/handles.h"

namespace CopyEngine::testing {
namespace {

class FencesTest : public CopyEngineTest {
 protected:
  void SetUp() override {
    CopyEngineTest::SetUp();
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device_.ReleaseAndGetVoidAddress()),
              S_OK);
    queue_ = MakeQueue();
    ASSERT_EQ(fence_.Create(u"fence", device_.Get(), queue_.Get()), S_OK);
  }

  ComPtr<ID3D12CommandQueue> MakeQueue() {
    const D3D12_COMMAND_QUEUE_DESC description{D3D12_COMMAND_LIST_TYPE_COPY, 0, 0, 0};
    ComPtr<ID3D12CommandQueue> queue;
    EXPECT_EQ(device_->CreateCommandQueue(&description, IID_ID3D12CommandQueue, queue.ReleaseAndGetVoidAddress()),
              S_OK);
    return queue;
  }

  ComPtr<ID3D12Device> device_;
  ComPtr<ID3D12CommandQueue> queue_;
  Direct3D12QueueFence fence_;
};

TEST_F(FencesTest, SignalsRiseAndAFailedSignalUsesUpItsValue) {
  FenceSync sync;
  ASSERT_EQ(fence_.SignalCommandQueue(sync, false), S_OK);
  EXPECT_EQ(sync.value, 1u);
  EXPECT_EQ(sync.sharedHandle, nullptr);
  ASSERT_EQ(fence_.SignalCommandQueue(sync, true), S_OK);
  EXPECT_EQ(sync.value, 2u);
  const HANDLE shared = sync.sharedHandle;
  EXPECT_NE(shared, nullptr);
  win32::testing::FailCall("ID3D12CommandQueue::Signal", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  EXPECT_EQ(fence_.SignalCommandQueue(sync, true), E_OUTOFMEMORY);
  ASSERT_EQ(fence_.SignalCommandQueue(sync, true), S_OK);
  EXPECT_EQ(sync.value, 4u);
  EXPECT_EQ(sync.sharedHandle, shared);
  EXPECT_EQ(fence_.WaitOnCommandQueue(4), S_OK);
}

TEST_F(FencesTest, AWaitThatGaveUpDoesNotEndTheNextWaitEarly) {
  d3d::testing::HoldQueue(queue_.Get());
  FenceSync sync;
  ASSERT_EQ(fence_.SignalCommandQueue(sync, false), S_OK);
  EXPECT_EQ(fence_.WaitOnCommandQueue(1), E_FAIL);
  EXPECT_TRUE(Logged("WaitOnCommandQueue (fence) :: failed to wait, wait sattus 258, return E_FAIL."));
  // Value 1 is reached after its wait gave up, and sets the event that wait armed.
  d3d::testing::ReleaseQueue(queue_.Get());
  d3d::testing::DrainQueue(queue_.Get());
  d3d::testing::HoldQueue(queue_.Get());
  ASSERT_EQ(fence_.SignalCommandQueue(sync, false), S_OK);
  EXPECT_EQ(fence_.WaitOnCommandQueue(2), E_FAIL);
  d3d::testing::ReleaseQueue(queue_.Get());
  EXPECT_EQ(fence_.WaitOnCommandQueue(2), S_OK);
}

TEST_F(FencesTest, AQueueWaitsOnTheGpuForAnotherQueuesFence) {
  const ComPtr<ID3D12CommandQueue> other = MakeQueue();
  Direct3D12QueueFence otherFence;
  ASSERT_EQ(otherFence.Create(u"other", device_.Get(), other.Get()), S_OK);
  d3d::testing::HoldQueue(other.Get());
  FenceSync awaited;
  ASSERT_EQ(otherFence.SignalCommandQueue(awaited, true), S_OK);
  ASSERT_EQ(fence_.WaitCommandQueue(awaited.sharedHandle, awaited.value), S_OK);
  FenceSync after;
  ASSERT_EQ(fence_.SignalCommandQueue(after, false), S_OK);
  d3d::testing::DrainQueue(other.Get());
  EXPECT_FALSE(fence_.HasExecutionCompleted(after.value));
  d3d::testing::ReleaseQueue(other.Get());
  EXPECT_EQ(fence_.WaitOnCommandQueue(after.value), S_OK);
}

TEST_F(FencesTest, AnOpenedFenceIsCachedUntilItsHandleValueNamesAnotherFence) {
  auto first = std::make_unique<Direct3D12QueueFence>();
  ASSERT_EQ(first->Create(u"first", device_.Get(), queue_.Get()), S_OK);
  const HANDLE handle = first->GetFenceSharedHandle();
  ComPtr<ID3D12Fence> opened;
  ComPtr<ID3D12Fence> again;
  ASSERT_EQ(fence_.OpenSharedFence(handle, opened), S_OK);
  ASSERT_EQ(fence_.OpenSharedFence(handle, again), S_OK);
  EXPECT_EQ(opened.Get(), again.Get());
  first.reset();
  Direct3D12QueueFence second;
  ASSERT_EQ(second.Create(u"second", device_.Get(), queue_.Get()), S_OK);
  ASSERT_EQ(second.GetFenceSharedHandle(), handle);
  FenceSync sync;
  ASSERT_EQ(second.SignalCommandQueue(sync, false), S_OK);
  ASSERT_EQ(second.WaitOnCommandQueue(sync.value), S_OK);
  ComPtr<ID3D12Fence> reopened;
  ASSERT_EQ(fence_.OpenSharedFence(handle, reopened), S_OK);
  EXPECT_NE(reopened.Get(), opened.Get());
  EXPECT_EQ(reopened->GetCompletedValue(), sync.value);
}

class ContextFenceTest : public CopyEngineTest {};

TEST_F(ContextFenceTest, WithoutFencesTheContextIsPolledAndCannotSignal) {
  d3d::testing::SetDeviceFeatures({.context4 = false});
  auto device = MakeDevice();
  auto fence = CreateD3D11ContextFence(u"query", device.Get(), ContextOf(device.Get()).Get());
  ASSERT_TRUE(fence);
  EXPECT_FALSE(fence->HasFence());
  EXPECT_TRUE(fence->WaitExecutionCompletion());
  FenceSync sync;
  EXPECT_EQ(fence->SignalCommandQueue(sync, false), E_FAIL);
  EXPECT_EQ(fence->WaitCommandQueue(sync, false), E_FAIL);
  EXPECT_TRUE(Logged("Create (query) :: Failed to get m_d3d11DeviceContext4"));
}

TEST_F(ContextFenceTest, ACpuWaitOnAHeldContextGivesUpAfterTwoSeconds) {
  for (const bool withFence : {true, false}) {
    d3d::testing::SetDeviceFeatures({.device5 = withFence});
    auto device = MakeDevice();
    auto context = ContextOf(device.Get());
    auto fence = CreateD3D11ContextFence(u"held", device.Get(), context.Get());
    ASSERT_TRUE(fence);
    EXPECT_EQ(fence->HasFence(), withFence);
    d3d::testing::HoldQueue(context.Get());
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(fence->WaitExecutionCompletion());
    EXPECT_GE(GetTickCount64() - start, 2000u);
    d3d::testing::ReleaseQueue(context.Get());
    EXPECT_TRUE(fence->WaitExecutionCompletion());
  }
}

TEST_F(ContextFenceTest, TheContextWaitsOnTheGpuForADirect3D12Queue) {
  auto device = MakeDevice();
  auto context = ContextOf(device.Get());
  auto fence = CreateD3D11ContextFence(u"context", device.Get(), context.Get());
  ComPtr<ID3D12Device> device12;
  ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device12.ReleaseAndGetVoidAddress()),
            S_OK);
  const D3D12_COMMAND_QUEUE_DESC description{D3D12_COMMAND_LIST_TYPE_COPY, 0, 0, 0};
  ComPtr<ID3D12CommandQueue> queue;
  ASSERT_EQ(device12->CreateCommandQueue(&description, IID_ID3D12CommandQueue, queue.ReleaseAndGetVoidAddress()), S_OK);
  Direct3D12QueueFence queueFence;
  ASSERT_EQ(queueFence.Create(u"queue", device12.Get(), queue.Get()), S_OK);
  d3d::testing::HoldQueue(queue.Get());
  FenceSync awaited;
  ASSERT_EQ(queueFence.SignalCommandQueue(awaited, true), S_OK);
  ASSERT_EQ(fence->WaitCommandQueue(awaited.sharedHandle, awaited.value), S_OK);
  FenceSync after;
  ASSERT_EQ(fence->SignalCommandQueue(after, false), S_OK);
  EXPECT_EQ(fence->GetCompletedValue(), 0u);
  d3d::testing::ReleaseQueue(queue.Get());
  EXPECT_TRUE(fence->WaitExecutionCompletion());
  EXPECT_GE(fence->GetCompletedValue(), after.value);
}

}  // namespace
}  // namespace CopyEngine::testing
