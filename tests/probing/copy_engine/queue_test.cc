#include <chrono>
#include <thread>

#include "copy_engine_fixture.h"

namespace CopyEngine::testing {
namespace {

constexpr UINT kSide = 16;

class QueueTest : public CopyEngineTest {
 protected:
  void SetUp() override {
    CopyEngineTest::SetUp();
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device_.ReleaseAndGetVoidAddress()),
              S_OK);
    states_ = std::make_shared<SharedResourcesStateCollection>();
  }

  void InitQueue(Direct3D12Queue& queue, D3D12_COMMAND_LIST_TYPE kind, QueueTuning tuning = {}) {
    ASSERT_EQ(queue.Init(u"test", device_.Get(), tuning, states_, kind), S_OK);
  }

  // Without simultaneous access a texture keeps a state that it was promoted to for writing after the submission.
  ComPtr<ID3D12Resource> Texture(D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE, UINT16 slices = 1) {
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, 0, 0, 1, 1};
    D3D12_RESOURCE_DESC description{};
    description.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    description.Width = kSide;
    description.Height = kSide;
    description.DepthOrArraySize = slices;
    description.MipLevels = 1;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.SampleDesc = {1, 0};
    description.Flags = flags;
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

  static constexpr D3D12_BOX kPixel{0, 0, 0, 1, 1, 1};

  ComPtr<ID3D12Device> device_;
  std::shared_ptr<SharedResourcesStateCollection> states_;
};

TEST_F(QueueTest, BatchedCopiesWaitUntilTheBatchIsFull) {
  Direct3D12Queue queue;
  InitQueue(queue, D3D12_COMMAND_LIST_TYPE_COPY);
  const auto a = Texture();
  const auto b = Texture();
  ASSERT_EQ(queue.ResetCommandAllocatorAndList(), S_OK);
  for (int i = 0; i < 50; ++i) {
    queue.CopyTextureRegion(Whole(a.Get()), 0, 0, 0, Whole(b.Get()), kPixel, false);
    ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::Batched), S_OK);
  }
  EXPECT_EQ(queue.GetCommandListState(), CommandListState::Recording);
  queue.CopyTextureRegion(Whole(a.Get()), 0, 0, 0, Whole(b.Get()), kPixel, false);
  ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::Batched), S_OK);
  EXPECT_EQ(queue.GetCommandListState(), CommandListState::Executing);
  EXPECT_EQ(queue.WaitExecutionCompletion(), S_OK);
  EXPECT_EQ(queue.ExecuteCommandLists(), S_OK);  // nothing left to submit
}

TEST_F(QueueTest, ThePoolGrowsWhileEveryListIsBusyAndRecyclesAtItsLimit) {
  for (const uint32_t limit : {1u, 20u}) {
    Direct3D12Queue queue;
    InitQueue(queue, D3D12_COMMAND_LIST_TYPE_COPY, QueueTuning{.maxCommandLists = limit});
    const auto a = Texture();
    const auto b = Texture();
    ASSERT_EQ(queue.ResetCommandAllocatorAndList(), S_OK);
    queue.CopyTextureRegion(Whole(a.Get()), 0, 0, 0, Whole(b.Get()), kPixel, false);
    ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::Submit), S_OK);
    d3d::testing::DrainQueue(queue.CommandQueue());
    // Finished on the GPU, but not yet seen: the list is reused, not added to.
    ASSERT_EQ(queue.ResetCommandAllocatorAndList(), S_OK);
    EXPECT_EQ(queue.PoolSize(), 1u);
    // Busy now: the queue waits for the GPU on the CPU, then grows while it may.
    d3d::testing::HoldQueue(queue.CommandQueue());
    ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::Submit), S_OK);
    std::thread gpu([&queue] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      d3d::testing::ReleaseQueue(queue.CommandQueue());
    });
    EXPECT_EQ(queue.ResetCommandAllocatorAndList(), S_OK);
    gpu.join();
    EXPECT_EQ(queue.PoolSize(), limit == 1 ? 1u : 2u);
    EXPECT_EQ(queue.GetCommandListState(), CommandListState::Recording);
    EXPECT_TRUE(Logged("could not find an existing command list"));
    EXPECT_EQ(Logged("Adding new command list. total 1, max 20."), limit > 1);
    ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::SubmitAndWait), S_OK);
  }
}

TEST_F(QueueTest, ANewListThatCannotBeMadeStopsTheGrowth) {
  Direct3D12Queue queue;
  InitQueue(queue, D3D12_COMMAND_LIST_TYPE_COPY);
  ASSERT_EQ(queue.ResetCommandAllocatorAndList(), S_OK);
  d3d::testing::HoldQueue(queue.CommandQueue());
  ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::Submit), S_OK);
  win32::testing::FailCall("ID3D12Device::CreateCommandAllocator", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  std::thread gpu([&queue] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    d3d::testing::ReleaseQueue(queue.CommandQueue());
  });
  // The only list is busy: the queue waits for it, fails to add one, and records into the one it has.
  EXPECT_EQ(queue.ResetCommandAllocatorAndList(), S_OK);
  gpu.join();
  EXPECT_EQ(queue.PoolSize(), 1u);
  EXPECT_EQ(queue.GetCommandListState(), CommandListState::Recording);
  ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::SubmitAndWait), S_OK);
}

TEST_F(QueueTest, ClearsNeedADirectQueueAndBindTheTargetOnce) {
  Direct3D12Queue copy;
  InitQueue(copy, D3D12_COMMAND_LIST_TYPE_COPY);
  const float red[4] = {1, 0, 0, 1};
  const RECT area{0, 0, 4, 4};
  EXPECT_EQ(copy.ClearRenderTargetView({0x1000}, red, 1, &area, ExecuteMode::Submit, nullptr, false), E_FAIL);
  FenceSync sync;
  EXPECT_EQ(copy.GetFenceSync(sync, false), 0);
  EXPECT_EQ(EmptyQueue().ExecuteCommandLists(), E_FAIL);

  Direct3D12Queue direct;
  InitQueue(direct, D3D12_COMMAND_LIST_TYPE_DIRECT);
  const auto target = Texture();
  ComPtr<ID3D12DescriptorHeap> heap;
  const D3D12_DESCRIPTOR_HEAP_DESC heapDescription{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, 0, 0};
  ASSERT_EQ(device_->CreateDescriptorHeap(&heapDescription, IID_ID3D12DescriptorHeap, heap.ReleaseAndGetVoidAddress()),
            S_OK);
  const D3D12_CPU_DESCRIPTOR_HANDLE view = heap->GetCPUDescriptorHandleForHeapStart();
  device_->CreateRenderTargetView(target.Get(), nullptr, view);
  direct.SetResourceState(target.Get(), 0, D3D12_RESOURCE_STATE_COMMON);
  EXPECT_EQ(direct.ClearRenderTargetView(view, red, 1, &area, ExecuteMode::RecordOnly, target.Get(), true), S_OK);
  EXPECT_EQ(direct.ClearRenderTargetView(view, red, 1, &area, ExecuteMode::SubmitAndWait, target.Get(), true), S_OK);
  EXPECT_EQ((*states_)[target.Get()][0], D3D12_RESOURCE_STATE_RENDER_TARGET);
}

TEST_F(QueueTest, RegisteringASubresourceKeepsTheOthers) {
  Direct3D12Queue queue;
  InitQueue(queue, D3D12_COMMAND_LIST_TYPE_COPY);
  const auto texture = Texture(D3D12_RESOURCE_FLAG_NONE, 4);
  queue.SetResourceState(texture.Get(), 3, D3D12_RESOURCE_STATE_COPY_SOURCE);
  EXPECT_EQ((*states_)[texture.Get()], (std::vector<D3D12_RESOURCE_STATES>{0, 0, 0, D3D12_RESOURCE_STATE_COPY_SOURCE}));
  queue.SetResourceState(texture.Get(), 0, D3D12_RESOURCE_STATE_COPY_DEST);
  EXPECT_EQ((*states_)[texture.Get()], (std::vector<D3D12_RESOURCE_STATES>{D3D12_RESOURCE_STATE_COPY_DEST, 0, 0,
                                                                           D3D12_RESOURCE_STATE_COPY_SOURCE}));
  // Indices the texture does not have are refused, the all-subresources value and the one below it among them.
  for (const UINT beyond : {4u, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES - 1, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES}) {
    queue.SetResourceState(texture.Get(), beyond, D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ((*states_)[texture.Get()].size(), 4u) << beyond;
  }
  std::vector<D3D12_RESOURCE_BARRIER> barriers;
  EXPECT_EQ(queue.TransitionStateGenerate(texture.Get(), D3D12_RESOURCE_STATE_COMMON,
                                          D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, barriers),
            E_FAIL);
  EXPECT_TRUE(barriers.empty());
  queue.RemoveResource(texture.Get());
  EXPECT_FALSE(states_->contains(texture.Get()));
}

// A transition that fails, in its generation or when its barriers are recorded, leaves every tracked state as it
// was: no barrier made the new ones true.
TEST_F(QueueTest, AFailedTransitionChangesNoTrackedState) {
  Direct3D12Queue queue;
  InitQueue(queue, D3D12_COMMAND_LIST_TYPE_COPY);
  const auto known = Texture();
  const auto unknown = Texture();
  queue.SetResourceState(known.Get(), 0, D3D12_RESOURCE_STATE_COMMON);
  EXPECT_EQ(queue.TransitionState({{known.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE, 0},
                                   {unknown.Get(), D3D12_RESOURCE_STATE_COPY_DEST, 0}},
                                  ExecuteMode::SubmitAndWait),
            E_FAIL);
  EXPECT_EQ((*states_)[known.Get()][0], D3D12_RESOURCE_STATE_COMMON);
  EXPECT_EQ(queue.GetCommandListState(), CommandListState::Closed);
  win32::testing::FailCall("ID3D12CommandAllocator::Reset", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  EXPECT_EQ(queue.TransitionState({{known.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE, 0}}, ExecuteMode::SubmitAndWait),
            E_OUTOFMEMORY);
  EXPECT_EQ((*states_)[known.Get()][0], D3D12_RESOURCE_STATE_COMMON);
  // What is already in place records nothing.
  EXPECT_EQ(queue.TransitionState({{known.Get(), D3D12_RESOURCE_STATE_COMMON, 0}}, ExecuteMode::Submit), S_OK);
  EXPECT_EQ(queue.GetCommandListState(), CommandListState::Closed);
  EXPECT_EQ(queue.TransitionState({{known.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE, 0}}, ExecuteMode::SubmitAndWait),
            S_OK);
}

TEST_F(QueueTest, TheStandInRefusesABarrierFromAStateTheResourceIsNotIn) {
  Direct3D12Queue queue;
  InitQueue(queue, D3D12_COMMAND_LIST_TYPE_COPY);
  const auto texture = Texture();
  queue.SetResourceState(texture.Get(), 0, D3D12_RESOURCE_STATE_COPY_DEST);  // it is in the common state
  ASSERT_EQ(queue.TransitionState({{texture.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE, 0}}, ExecuteMode::SubmitAndWait),
            S_OK);
  EXPECT_THAT(d3d::testing::DebugMessages(), ::testing::ElementsAre(::testing::HasSubstr("ResourceBarrier")));
  d3d::testing::ClearDebugMessages();
}

TEST_F(QueueTest, CallbacksHearOfEachResourceWhenItsWorkHasFinished) {
  Direct3D12Queue queue;
  InitQueue(queue, D3D12_COMMAND_LIST_TYPE_COPY);
  const auto a = Texture();
  const auto b = Texture();
  std::vector<ID3D12Resource*> finished;
  const uint32_t id = queue.RegisterCallback([&](ID3D12Resource* resource) { finished.push_back(resource); });
  ASSERT_EQ(queue.ResetCommandAllocatorAndList(), S_OK);
  queue.CopyTextureRegion(Whole(a.Get()), 0, 0, 0, Whole(b.Get()), kPixel, true);
  ASSERT_EQ(queue.ExecuteCommandLists(ExecuteMode::Submit), S_OK);
  EXPECT_TRUE(finished.empty());
  ASSERT_EQ(queue.WaitExecutionCompletion(), S_OK);
  EXPECT_THAT(finished, ::testing::UnorderedElementsAre(a.Get(), b.Get()));
  EXPECT_FALSE(queue.UnregisterCallback(id));
}

TEST_F(QueueTest, LeavingOutTheCrossQueueWaitGivesWrongPixels) {
  for (const bool wait : {false, true}) {
    auto device11 = MakeDevice();
    auto engineTexture = MakeTexture(device11.Get(), kSide, kSide, 0);
    auto source11 = MakeTexture(device11.Get(), kSide, kSide, 9);
    D3D12CopyEngine engine;
    const uint32_t flags =
        kFlagUseD3D12 | kFlagCreateDestination | kFlagBufferDestination | kFlagCopyQueue | kFlagDirectQueue;
    ASSERT_TRUE(engine.Init("cross", device11.Get(), engineTexture.Get(), flags));
    SharedHandle handle;
    ComPtr<ID3D12Resource> source;
    engine.GetD3D12ResourceSource(source, source11.Get(), nullptr, handle);
    ASSERT_TRUE(source);
    device_ = engine.D3D12Device();
    // Written on the direct queue and read on the copy queue, which takes resources in the common state only.
    const auto middle = Texture(D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS);
    ID3D12CommandQueue* const direct = engine.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).CommandQueue();
    ID3D12CommandQueue* const copy = engine.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY).CommandQueue();
    const RECT whole{0, 0, kSide, kSide};
    d3d::testing::HoldQueue(direct);
    ASSERT_EQ(engine.CopyTextureRects(middle.Get(), source.Get(), &whole, 1, kSamePosition, kSamePosition,
                                      D3D12_COMMAND_LIST_TYPE_DIRECT, ExecuteMode::Submit),
              S_OK);
    if (wait) {
      ASSERT_EQ(engine.WaitForOtherQueues(D3D12_COMMAND_LIST_TYPE_COPY), S_OK);
    }
    ASSERT_EQ(engine.CopyTextureRects(engine.Destination(), middle.Get(), &whole, 1, kSamePosition, kSamePosition,
                                      D3D12_COMMAND_LIST_TYPE_COPY, ExecuteMode::Submit),
              S_OK);
    if (!wait) d3d::testing::DrainQueue(copy);
    d3d::testing::ReleaseQueue(direct);
    ASSERT_EQ(engine.ExecuteAllAndWait(), S_OK);
    void* data = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(engine.Map(&data, &pitch), S_OK);
    EXPECT_EQ(PixelAt(data, pitch, 5, 6), wait ? Pattern(5, 6, 9) : 0u) << "waited: " << wait;
    engine.Unmap();
  }
}

TEST_F(QueueTest, TheQueuesWaitOnTheGpuForWhatTheContextWasGivenBefore) {
  auto device11 = MakeDevice();
  auto context = ContextOf(device11.Get());
  auto engineTexture = MakeTexture(device11.Get(), kSide, kSide, 0);
  auto source11 = MakeTexture(device11.Get(), kSide, kSide, 0);
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("ordered", device11.Get(), engineTexture.Get(),
                          kFlagUseD3D12 | kFlagCreateDestination | kFlagBufferDestination));
  SharedHandle handle;
  ComPtr<ID3D12Resource> source;
  engine.GetD3D12ResourceSource(source, source11.Get(), nullptr, handle);
  ASSERT_TRUE(source);
  d3d::testing::HoldQueue(context.Get());
  std::vector<uint32_t> pixels(size_t{kSide} * kSide, Pattern(1, 2, 7));
  context->UpdateSubresource(source11.Get(), 0, nullptr, pixels.data(), kSide * 4, 0);
  ASSERT_EQ(engine.WaitD3D12QueuesOnD3D11(), S_OK);
  const RECT whole{0, 0, kSide, kSide};
  ASSERT_EQ(engine.CopyTextureRects(engine.Destination(), source.Get(), &whole, 1, kSamePosition, kSamePosition,
                                    std::nullopt, ExecuteMode::Submit),
            S_OK);
  d3d::testing::ReleaseQueue(context.Get());
  ASSERT_EQ(engine.ExecuteAllAndWait(), S_OK);
  void* data = nullptr;
  UINT pitch = 0;
  ASSERT_EQ(engine.Map(&data, &pitch), S_OK);
  EXPECT_EQ(PixelAt(data, pitch, 3, 3), Pattern(1, 2, 7));
  engine.Unmap();
  ASSERT_EQ(engine.WaitD3D11OnD3D12Queues(), S_OK);
}

// What the Direct3D 11 context is given after WaitD3D11OnD3D12Queues runs after the queues' work on the GPU: here a
// Direct3D 11 copy out of the engine's texture, which a held copy queue writes into.
TEST_F(QueueTest, TheContextWaitsOnTheGpuForWhatTheQueuesWereGivenBefore) {
  auto device11 = MakeDevice();
  auto context = ContextOf(device11.Get());
  auto engineTexture = MakeTexture(device11.Get(), kSide, kSide, 0);
  auto source11 = MakeTexture(device11.Get(), kSide, kSide, 4);
  auto readable = MakeTexture(device11.Get(), kSide, kSide, 0);
  D3D12CopyEngine engine;
  ASSERT_TRUE(engine.Init("context", device11.Get(), engineTexture.Get(), kFlagUseD3D12));
  ASSERT_FALSE(engine.DestinationCreated());
  SharedHandle handle;
  ComPtr<ID3D12Resource> source;
  engine.GetD3D12ResourceSource(source, source11.Get(), nullptr, handle);
  ASSERT_TRUE(source);
  ID3D12CommandQueue* const queue = engine.GetDefaultCommandQueue().CommandQueue();
  d3d::testing::HoldQueue(queue);
  const RECT whole{0, 0, kSide, kSide};
  ASSERT_EQ(engine.CopyTextureRects(engine.Destination(), source.Get(), &whole, 1, kSamePosition, kSamePosition,
                                    std::nullopt, ExecuteMode::Submit),
            S_OK);
  ASSERT_EQ(engine.WaitD3D11OnD3D12Queues(), S_OK);
  context->CopySubresourceRegion(readable.Get(), 0, 0, 0, 0, engineTexture.Get(), 0, nullptr);
  std::thread gpu([queue] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d3d::testing::ReleaseQueue(queue);
  });
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context->Map(readable.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  gpu.join();
  EXPECT_EQ(PixelAt(mapped.pData, mapped.RowPitch, 6, 2), Pattern(6, 2, 4));
  context->Unmap(readable.Get(), 0);
  ASSERT_EQ(engine.ExecuteAllAndWait(), S_OK);
}

// The manager's state operations reach the collection of every queue it has, each with the state of its kind.
TEST_F(QueueTest, TheManagerSetsAndForgetsStatesOnEachOfItsQueues) {
  auto device11 = MakeDevice();
  auto texture = MakeTexture(device11.Get(), kSide, kSide, 0);
  struct Case {
    uint32_t flags;
    bool direct, compute, copy;
  };
  const Case cases[] = {{kFlagUseD3D12 | kFlagCopyQueue | kFlagComputeQueue | kFlagDirectQueue, true, true, true},
                        {kFlagUseD3D12 | kFlagComputeQueue, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    D3D12CopyEngine engine;
    ASSERT_TRUE(engine.Init("manager", device11.Get(), texture.Get(), c.flags));
    device_ = engine.D3D12Device();
    const auto resource = Texture();
    Direct3D12QueueManager& manager = engine.GetQueueManager();
    manager.SetResourceState(
        resource.Get(), 0,
        {D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_COPY_DEST});
    const StateCollections& collections = manager.GetSharedResourcesStateCollections();
    const auto tracked = [&](size_t kind) -> std::vector<D3D12_RESOURCE_STATES> {
      if (!collections[kind] || !collections[kind]->contains(resource.Get())) return {};
      return collections[kind]->at(resource.Get());
    };
    using States = std::vector<D3D12_RESOURCE_STATES>;
    EXPECT_EQ(tracked(kDirectCollection), c.direct ? States{D3D12_RESOURCE_STATE_RENDER_TARGET} : States{});
    EXPECT_EQ(tracked(kComputeCollection), c.compute ? States{D3D12_RESOURCE_STATE_COPY_SOURCE} : States{});
    EXPECT_EQ(tracked(kCopyCollection), c.copy ? States{D3D12_RESOURCE_STATE_COPY_DEST} : States{});
    manager.RemoveResource(resource.Get());
    for (const size_t kind : {kDirectCollection, kComputeCollection, kCopyCollection}) {
      EXPECT_EQ(tracked(kind), States{}) << kind;
    }
  }
}

TEST_F(QueueTest, AnExplicitBarrierGoesToTheDirectQueue) {
  auto device11 = MakeDevice();
  auto texture = MakeTexture(device11.Get(), kSide, kSide, 0);
  D3D12CopyEngine copyOnly;
  ASSERT_TRUE(copyOnly.Init("copyonly", device11.Get(), texture.Get(), kFlagUseD3D12));
  EXPECT_EQ(
      copyOnly.TransitionResource(texture.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_SOURCE, 0),
      E_FAIL);
  D3D12CopyEngine direct;
  ASSERT_TRUE(direct.Init("direct", device11.Get(), texture.Get(), kFlagUseD3D12 | kFlagDirectQueue));
  // Every call opens the texture afresh, in the common state: a barrier from there is accepted each time, one from
  // another state is refused when its list is submitted.
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(
        direct.TransitionResource(texture.Get(), D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_SOURCE, 0),
        S_OK);
  }
  EXPECT_THAT(d3d::testing::DebugMessages(), ::testing::IsEmpty());
  EXPECT_EQ(
      direct.TransitionResource(texture.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_COPY_DEST, 0),
      S_OK);
  EXPECT_THAT(d3d::testing::DebugMessages(),
              ::testing::ElementsAre(::testing::HasSubstr("ResourceBarrier: subresource 0 of the resource is in")));
  d3d::testing::ClearDebugMessages();
}

}  // namespace
}  // namespace CopyEngine::testing
