// What the Direct3D 12 stand-in refuses, as a debug layer would, and that submitted work runs later, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "com_ptr.h"
#include "d3d12.h"
#include "d3d_testing.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using win32::ComPtr;

// A texture row is 8 pixels of 4 bytes, 32 bytes in all, and the buffers that hold a texture take
// kPitch * kSide = 2048 bytes.
constexpr UINT kSide = 8;
// Direct3D 12 wants the row pitch of a placed footprint to be a multiple of 256, so 32 bytes of
// pixels are padded to 256.
constexpr UINT kPitch = 256;  // rows of a placed footprint

// Each test starts with an open copy list, a fence at 0 and two textures in the common state. A
// test that closes the list and wants to record again has to reset the allocator first and then
// the list.
class DebugLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The messages are kept outside the fixture, so they are cleared here too; the tests compare
    // the whole list of messages and would trip over a leftover one.
    d3d::testing::ClearDebugMessages();
    // The assertions are fatal because each later step calls through a pointer that an earlier one
    // filled; after a fatal failure here the test body does not run.
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device_.ReleaseAndGetVoidAddress()),
              S_OK);
    const D3D12_COMMAND_QUEUE_DESC description{D3D12_COMMAND_LIST_TYPE_COPY, 0, 0, 0};
    ASSERT_EQ(device_->CreateCommandQueue(&description, IID_ID3D12CommandQueue, queue_.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_COPY, IID_ID3D12CommandAllocator,
                                              allocator_.ReleaseAndGetVoidAddress()),
              S_OK);
    // A new command list is already recording, which is why tests record without a Reset first.
    ASSERT_EQ(device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_COPY, allocator_.Get(), nullptr,
                                         IID_ID3D12GraphicsCommandList, list_.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, fence_.ReleaseAndGetVoidAddress()), S_OK);
    // Texture creates from device_, so these two come after the device. With a fill of 0 they
    // submit nothing.
    source_ = Texture();
    destination_ = Texture();
  }

  // Runs before the ComPtr members let go of their objects; a message raised by those releases is
  // left for the next SetUp to clear.
  void TearDown() override { d3d::testing::ClearDebugMessages(); }

  // A texture whose every byte is fill (which needs a trip through an upload buffer when not 0).
  ComPtr<ID3D12Resource> Texture(D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE, uint8_t fill = 0) {
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, 0, 0, 1, 1};
    D3D12_RESOURCE_DESC description{};
    description.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    description.Width = kSide;
    description.Height = kSide;
    description.DepthOrArraySize = 1;
    description.MipLevels = 1;
    description.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.SampleDesc = {1, 0};
    description.Flags = flags;
    ComPtr<ID3D12Resource> texture;
    EXPECT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &description, D3D12_RESOURCE_STATE_COMMON,
                                               nullptr, IID_ID3D12Resource, texture.ReleaseAndGetVoidAddress()),
              S_OK);
    // A texture with fill 0 stays as it was created. The decay test expects 0 from a destination
    // whose copy was refused, so it depends on new textures reading as zero.
    if (fill == 0 || !texture) return texture;
    const auto upload = Buffer(kPitch * kSide, D3D12_HEAP_TYPE_UPLOAD);
    void* bytes = nullptr;
    EXPECT_EQ(upload->Map(0, nullptr, &bytes), S_OK);
    // Fills the padding of each row as well; the copy takes just the first 32 of every 256 bytes.
    std::memset(bytes, fill, kPitch * kSide);
    // On a copy queue the texture, promoted to a copy destination, decays to common after the
    // submission. A direct queue would leave a plain texture a copy destination, and barriers from
    // common on it would then be refused.
    Submitter submitter(device_.Get(), D3D12_COMMAND_LIST_TYPE_COPY);
    const auto to = Whole(texture.Get());
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = upload.Get();
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint = {0, {DXGI_FORMAT_R8G8B8A8_UNORM, kSide, kSide, 1, kPitch}};
    // Without a box the whole source is copied.
    submitter.list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // Submit waits for the copy, so the upload buffer is no longer in use when it is released on
    // return.
    submitter.Submit();
    return texture;
  }

  // A buffer of a readback heap (in the copy destination state), an upload heap (a copy source) or a default heap
  // (common).
  ComPtr<ID3D12Resource> Buffer(UINT bytes, D3D12_HEAP_TYPE type = D3D12_HEAP_TYPE_READBACK) {
    const D3D12_HEAP_PROPERTIES heap{type, 0, 0, 1, 1};
    D3D12_RESOURCE_DESC description{};
    // A buffer is described as a single row: Width is the size in bytes, the format stays unknown
    // and the layout has to be row major.
    description.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    description.Width = bytes;
    description.Height = 1;
    description.DepthOrArraySize = 1;
    description.MipLevels = 1;
    description.SampleDesc = {1, 0};
    description.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // The starting state lets a copy use a readback or upload buffer in its one direction without
    // a barrier; a default heap buffer starts in common and relies on promotion.
    const D3D12_RESOURCE_STATES state = type == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST
                                        : type == D3D12_HEAP_TYPE_UPLOAD ? D3D12_RESOURCE_STATE_COPY_SOURCE
                                                                         : D3D12_RESOURCE_STATE_COMMON;
    ComPtr<ID3D12Resource> buffer;
    EXPECT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &description, state, nullptr,
                                               IID_ID3D12Resource, buffer.ReleaseAndGetVoidAddress()),
              S_OK);
    return buffer;
  }

  // The first byte of a texture in the common state, copied into a readback buffer.
  uint8_t FirstByte(ID3D12Resource* texture) {
    const auto readable = Buffer(kPitch * kSide);
    // Uses a queue and list of its own, so it can be called whatever state list_ is in. The
    // caller's texture must be in a state that a copy can read from.
    Submitter submitter(device_.Get(), D3D12_COMMAND_LIST_TYPE_DIRECT);
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = readable.Get();
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = {0, {DXGI_FORMAT_R8G8B8A8_UNORM, kSide, kSide, 1, kPitch}};
    const auto from = Whole(texture);
    // The box gives left, top, front and then right, bottom, back, the last three exclusive, so
    // this is the one pixel at (0, 0). Its first byte is the red channel.
    const D3D12_BOX pixel{0, 0, 0, 1, 1, 1};
    submitter.list->CopyTextureRegion(&to, 0, 0, 0, &from, &pixel);
    submitter.Submit();
    void* bytes = nullptr;
    EXPECT_EQ(readable->Map(0, nullptr, &bytes), S_OK);
    // A failed Map has already failed the test above; the 0 only avoids reading through null.
    return bytes ? *static_cast<const uint8_t*>(bytes) : 0;
  }

  // Moves subresource 0, the only one of these resources, which have one mip level and one slice.
  // A wrong before state goes unnoticed here and in recording; it is compared when the list is
  // submitted.
  static D3D12_RESOURCE_BARRIER Barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                        D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {resource, 0, before, after};
    return barrier;
  }

  // A queue with one list recording; Submit closes and submits the list, waits for it and opens it again.
  struct Submitter {
    // Queue, allocator and list must be of the same type, so one argument sets all three. The type
    // also decides which states decay after a submission.
    Submitter(ID3D12Device* device, D3D12_COMMAND_LIST_TYPE type) {
      const D3D12_COMMAND_QUEUE_DESC description{type, 0, 0, 0};
      EXPECT_EQ(device->CreateCommandQueue(&description, IID_ID3D12CommandQueue, queue.ReleaseAndGetVoidAddress()),
                S_OK);
      EXPECT_EQ(device->CreateCommandAllocator(type, IID_ID3D12CommandAllocator, allocator.ReleaseAndGetVoidAddress()),
                S_OK);
      EXPECT_EQ(device->CreateCommandList(0, type, allocator.Get(), nullptr, IID_ID3D12GraphicsCommandList,
                                          list.ReleaseAndGetVoidAddress()),
                S_OK);
    }
    void Submit() {
      EXPECT_EQ(list->Close(), S_OK);
      ID3D12CommandList* const lists[] = {list.Get()};
      queue->ExecuteCommandLists(1, lists);
      // The wait has to come before the allocator's Reset, which fails with E_FAIL while work
      // recorded from it is pending.
      d3d::testing::DrainQueue(queue.Get());
      EXPECT_EQ(allocator->Reset(), S_OK);
      // The list is reset after its allocator, and a refused submission does not stop it from
      // being used again.
      EXPECT_EQ(list->Reset(allocator.Get(), nullptr), S_OK);
    }
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
  };

  // The subresource index stays 0, which is the whole texture as there is one mip level and one
  // slice. The location holds a plain pointer and no reference, so the caller keeps the resource
  // alive.
  static D3D12_TEXTURE_COPY_LOCATION Whole(ID3D12Resource* resource) {
    D3D12_TEXTURE_COPY_LOCATION location{};
    location.pResource = resource;
    location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    return location;
  }

  // Submits list_, which must be closed, and returns without waiting. Tests can thus look at the
  // state while the work is pending, and have to drain the queue themselves.
  void Execute() {
    ID3D12CommandList* const lists[] = {list_.Get()};
    queue_->ExecuteCommandLists(1, lists);
  }

  // Members are destroyed in reverse order, so the fixture's reference to the device is the last
  // to go.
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
  // In order: a box that ends at column 9 of 8, a box whose left edge 4 lies beyond its right edge
  // 2, a box 4 wide placed at x = 5 that would end at 9, and a point on row 8 when the last row is
  // 7.
  const Case cases[] = {{{0, 0, 0, kSide + 1, 1, 1}, 0, 0},
                        {{4, 0, 0, 2, 1, 1}, 0, 0},
                        {{0, 0, 0, 4, 4, 1}, kSide - 3, 0},
                        {{0, 0, 0, 1, 1, 1}, 0, kSide}};
  for (const Case& c : cases) {
    const auto to = Whole(destination_.Get());
    const auto from = Whole(source_.Get());
    // Recording calls return nothing, so the refusal shows as a message now and as an error from
    // Close later.
    list_->CopyTextureRegion(&to, c.x, c.y, 0, &from, &c.box);
    EXPECT_EQ(list_->Close(), E_INVALIDARG);
    // The failed list can be used again after both resets, so each case starts from an open list
    // without errors.
    ASSERT_EQ(allocator_->Reset(), S_OK);
    ASSERT_EQ(list_->Reset(allocator_.Get(), nullptr), S_OK);
  }
  // One message for each refused copy: neither the failed Close nor the resets add any.
  EXPECT_EQ(d3d::testing::DebugMessages().size(), std::size(cases));
}

TEST_F(DebugLayerTest, RecordingIntoAClosedListIsRefused) {
  ASSERT_EQ(list_->Close(), S_OK);
  const auto to = Whole(destination_.Get());
  const auto from = Whole(source_.Get());
  // The copy itself is valid, so the closed list is the one reason for the message, which comes at
  // recording and needs no submission.
  list_->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("recording into a closed command list")));
}

TEST_F(DebugLayerTest, AnAllocatorIsNotResetWhileItsWorkRuns) {
  ASSERT_EQ(list_->Close(), S_OK);
  // Holding the queue keeps the submitted list pending for as long as the test needs, without a
  // race against its completion.
  d3d::testing::HoldQueue(queue_.Get());
  Execute();
  // The signal is queued behind the held list, so the fence still reads 0 below and turns 1 once
  // the list has run.
  ASSERT_EQ(queue_->Signal(fence_.Get(), 1), S_OK);
  EXPECT_EQ(allocator_->Reset(), E_FAIL);
  EXPECT_EQ(fence_->GetCompletedValue(), 0u);
  d3d::testing::ReleaseQueue(queue_.Get());
  d3d::testing::DrainQueue(queue_.Get());
  EXPECT_EQ(fence_->GetCompletedValue(), 1u);
  EXPECT_EQ(allocator_->Reset(), S_OK);
  // The one message comes from the first Reset; the second, after the work finished, adds none.
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("have not finished")));
}

TEST_F(DebugLayerTest, ABarrierFromTheWrongStateIsRefusedWhenItsListIsSubmitted) {
  // The before state 0 is common and the after state is 0x800, the two numbers of the message
  // below.
  const D3D12_RESOURCE_BARRIER barrier = Barrier(source_.Get(), 0, D3D12_RESOURCE_STATE_COPY_SOURCE);
  list_->ResourceBarrier(1, &barrier);
  list_->ResourceBarrier(1, &barrier);  // the resource is a copy source by then
  // Close succeeds because the state that a list finds is known only when it is submitted.
  ASSERT_EQ(list_->Close(), S_OK);
  Execute();
  d3d::testing::DrainQueue(queue_.Get());
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("is in state 0x800, not 0x0")));
}

// A copy finds its destination and source in the copy states, or in common, from which it promotes them; a list that
// uses a resource otherwise is refused at submission and runs nothing. Which states decay back to common after a
// submission decides what the next list finds.
TEST_F(DebugLayerTest, CopiesNeedCopyStatesAndStatesDecayAfterASubmission) {
  enum class Kind { Texture, SimultaneousTexture, Buffer };
  struct Case {
    const char* name;
    D3D12_COMMAND_LIST_TYPE queue;
    Kind destination;
    D3D12_RESOURCE_STATES barrierTo;  // of the destination before the copy; common: none
    // Accepted means that the submission left no debug message.
    bool copyAccepted;
    bool nextAccepted;  // a second list's barrier that takes the destination from common to a copy source
  };
  // Where the copy is refused the barrier before it does not take effect either, so the
  // destination is still common and the next barrier from common is accepted. Where a copy
  // destination is kept, that same barrier names the wrong before state and is refused.
  const Case cases[] = {
      // Promoted to a copy destination, which a texture without simultaneous access keeps on a direct queue.
      {"promoted and kept", D3D12_COMMAND_LIST_TYPE_DIRECT, Kind::Texture, 0, true, false},
      {"promoted, decays on a copy queue", D3D12_COMMAND_LIST_TYPE_COPY, Kind::Texture, 0, true, true},
      {"promoted, simultaneous decays", D3D12_COMMAND_LIST_TYPE_DIRECT, Kind::SimultaneousTexture, 0, true, true},
      {"promoted, a buffer decays", D3D12_COMMAND_LIST_TYPE_DIRECT, Kind::Buffer, 0, true, true},
      {"a copy destination, kept", D3D12_COMMAND_LIST_TYPE_DIRECT, Kind::Texture, D3D12_RESOURCE_STATE_COPY_DEST, true,
       false},
      {"a copy source", D3D12_COMMAND_LIST_TYPE_DIRECT, Kind::Texture, D3D12_RESOURCE_STATE_COPY_SOURCE, false, true},
      {"a render target", D3D12_COMMAND_LIST_TYPE_DIRECT, Kind::SimultaneousTexture, D3D12_RESOURCE_STATE_RENDER_TARGET,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3d::testing::ClearDebugMessages();
    // Every case gets new resources and a new queue, so no state carries over from the case
    // before.
    Submitter submitter(device_.Get(), c.queue);
    // The fill runs on a copy queue of its own, so the source is back in common before the list
    // under test uses it.
    const auto source = Texture(D3D12_RESOURCE_FLAG_NONE, 0x11);
    // The buffer comes from a default heap because it has to start in common, as the textures do;
    // a readback buffer would start as a copy destination.
    const auto destination = c.destination == Kind::Buffer ? Buffer(kPitch * kSide, D3D12_HEAP_TYPE_DEFAULT)
                             : c.destination == Kind::SimultaneousTexture
                                 ? Texture(D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS)
                                 : Texture();
    if (c.barrierTo != D3D12_RESOURCE_STATE_COMMON) {
      const D3D12_RESOURCE_BARRIER barrier = Barrier(destination.Get(), 0, c.barrierTo);
      submitter.list->ResourceBarrier(1, &barrier);
    }
    D3D12_TEXTURE_COPY_LOCATION to = Whole(destination.Get());
    // A buffer has no texture layout of its own, so the copy needs a footprint to place the rows
    // in it.
    if (c.destination == Kind::Buffer) {
      to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
      to.PlacedFootprint = {0, {DXGI_FORMAT_R8G8B8A8_UNORM, kSide, kSide, 1, kPitch}};
    }
    const auto from = Whole(source.Get());
    submitter.list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    submitter.Submit();
    EXPECT_EQ(d3d::testing::DebugMessages().empty(), c.copyAccepted);
    d3d::testing::ClearDebugMessages();
    // Probes the state left by the first submission: it claims that the destination is in common,
    // and a message shows that it is not.
    const D3D12_RESOURCE_BARRIER next = Barrier(destination.Get(), 0, D3D12_RESOURCE_STATE_COPY_SOURCE);
    submitter.list->ResourceBarrier(1, &next);
    submitter.Submit();
    EXPECT_EQ(d3d::testing::DebugMessages().empty(), c.nextAccepted);
    // The source, a texture promoted to a read state, is back in common on any queue.
    d3d::testing::ClearDebugMessages();
    const D3D12_RESOURCE_BARRIER sourceBack = Barrier(source.Get(), 0, D3D12_RESOURCE_STATE_COPY_DEST);
    submitter.list->ResourceBarrier(1, &sourceBack);
    submitter.Submit();
    EXPECT_THAT(d3d::testing::DebugMessages(), IsEmpty()) << "the source";
    // A refused list ran nothing; an accepted one copied. (Read back where the destination is back in common.)
    if (c.destination == Kind::SimultaneousTexture || !c.copyAccepted) {
      // The destinations read here had their second barrier accepted, so they are copy sources or
      // have decayed to common, and FirstByte can copy from both. The source was filled with 0x11,
      // so that value proves the copy ran.
      EXPECT_EQ(FirstByte(destination.Get()), c.copyAccepted ? 0x11 : 0);
    }
  }
}

TEST_F(DebugLayerTest, AResourceOfAnotherDeviceIsRefusedInAList) {
  ComPtr<ID3D12Device> other;
  ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, other.ReleaseAndGetVoidAddress()),
            S_OK);
  // Texture creates from device_, so the devices are swapped around the call and swapped back
  // before the test goes on with list_, which belongs to the first device.
  std::swap(device_, other);
  const auto foreign = Texture();
  std::swap(device_, other);
  const auto to = Whole(destination_.Get());
  const auto from = Whole(foreign.Get());
  list_->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  EXPECT_EQ(list_->Close(), E_INVALIDARG);
  // The failed list is opened again so that the barrier is judged on its own and not through the
  // error of the copy.
  ASSERT_EQ(allocator_->Reset(), S_OK);
  ASSERT_EQ(list_->Reset(allocator_.Get(), nullptr), S_OK);
  const D3D12_RESOURCE_BARRIER barrier = Barrier(foreign.Get(), 0, D3D12_RESOURCE_STATE_COPY_SOURCE);
  list_->ResourceBarrier(1, &barrier);
  EXPECT_EQ(list_->Close(), E_INVALIDARG);
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("CopyTextureRegion: a resource of another device"),
                                                         HasSubstr("ResourceBarrier: a resource of another device")));
}

TEST_F(DebugLayerTest, AResourceReleasedWhileTheGpuStillUsesItIsReported) {
  const auto to = Whole(destination_.Get());
  const auto from = Whole(source_.Get());
  list_->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  ASSERT_EQ(list_->Close(), S_OK);
  d3d::testing::HoldQueue(queue_.Get());
  Execute();
  // Drops the test's reference while the list that reads the texture is held. The copy location
  // has only a plain pointer and does not keep it alive.
  source_.Reset();
  EXPECT_THAT(d3d::testing::DebugMessages(), ElementsAre(HasSubstr("still use it")));
  // Lets the pending work finish before the fixture releases the destination, the list and the
  // allocator that it uses.
  d3d::testing::ReleaseQueue(queue_.Get());
  d3d::testing::DrainQueue(queue_.Get());
}

TEST_F(DebugLayerTest, ARemovedDeviceCompletesItsFencesAndFailsItsCalls) {
  d3d::testing::HoldQueue(queue_.Get());
  // This signal is still waiting in the held queue when the device is removed.
  ASSERT_EQ(queue_->Signal(fence_.Get(), 5), S_OK);
  d3d::testing::RemoveDevice(device_.Get());
  // Removal sets a fence to the highest value, so a wait for any value counts as done and nobody
  // hangs on a lost device.
  EXPECT_EQ(fence_->GetCompletedValue(), UINT64_MAX);
  EXPECT_EQ(queue_->Signal(fence_.Get(), 6), DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(device_->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
  d3d::testing::ReleaseQueue(queue_.Get());
  d3d::testing::DrainQueue(queue_.Get());
  // The held signal of 5 is let go after the removal and must not pull the fence back down to 5.
  EXPECT_EQ(fence_->GetCompletedValue(), UINT64_MAX);
  // Losing a device is not a misuse, so neither the removal nor the failed Signal leaves a
  // message.
  EXPECT_THAT(d3d::testing::DebugMessages(), IsEmpty());
}

}  // namespace
