// Shared segments and the control block as both their writer and a reader see them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/memory/bitmap_provider.h"
#include "shared_surfaces/memory/shared_directory.h"
#include "shared_surfaces/messages/records.h"
#include "shared_surfaces/server/gbuffer_interfaces.h"
#include "shared_surfaces/transport/ipc.h"
#include "shared_surfaces/transport/object_names.h"
#include "win32/debug.h"
#include "win32/machine_testing.h"

namespace gbuffer {
namespace {

// The longest names a surface can get: every number at its widest.
const SharedSurfaceKey kWidestKey(4294967295u, {-2147483647, -2147483647, -2147483640, -2147483644}, kObjectVersion4);
const std::string kWidestBase = "IpcGBufferOhaManagedSharedMemory_4294967295";

TEST(SharedSegmentTest, ASegmentOfItsOwnSizeHoldsEveryReaderSlot) {
  for (const uint32_t version : {kObjectVersion1, kObjectVersion2, kObjectVersion3, kObjectVersion4}) {
    SCOPED_TRACE(version);
    SharedSurfaceKey key = kWidestKey;
    key.objectVersion = version;
    const auto names = BitmapProvider::SurfaceObjectNames(kWidestBase, key);
    for (const auto& name : names) SharedMemoryObjectBase::Remove(name);
    SharedSurfaceEntry holder;
    ASSERT_TRUE(CreateSharedSurface(holder, names[0], *SharedSegmentSize(key), version));
    ASSERT_TRUE(holder.object->Initialize(key, false, names[1], names[2], names[3]));
    for (uint32_t id = 0; id < kReaderSlots; ++id) ASSERT_NO_THROW(holder.object->AddClient(id));
    EXPECT_EQ(holder.object->GetClientCount(), kReaderSlots);
  }
}

TEST(SharedSegmentTest, RegionsThatCannotBeSharedHaveNoSize) {
  EXPECT_TRUE(SharedSegmentSize(SharedSurfaceKey(0, {0, 0, 0, 5}, kObjectVersion4)));  // empty but upright
  EXPECT_FALSE(SharedSegmentSize(SharedSurfaceKey(0, {10, 0, 5, 5}, kObjectVersion4)));
  EXPECT_FALSE(SharedSegmentSize(SharedSurfaceKey(0, {0, 0, 65536, 65536}, kObjectVersion4)));
  EXPECT_FALSE(SharedSegmentSize(SharedSurfaceKey(0, {-2147483647, 0, 2147483647, 1}, kObjectVersion4)));
  EXPECT_FALSE(SharedSegmentSize(SharedSurfaceKey(0, {0, 0, 4, 4}, 0x100500AB)));
}

TEST(SharedSegmentTest, NamesCarryTheRegionFromTheSecondVersion) {
  const auto v1 = BitmapProvider::SurfaceObjectNames("Base_1", SharedSurfaceKey(2, {-5, 0, 8, 9}, kObjectVersion1));
  EXPECT_EQ(v1[0], "Base_1_2");
  EXPECT_EQ(v1[3], "Base_1_2_object_client_data");
  const auto v4 = BitmapProvider::SurfaceObjectNames("IpcGBufferOhaManagedSharedMemory_4242",
                                                     SharedSurfaceKey(0, {0, 0, 1920, 1080}, kObjectVersion4));
  EXPECT_EQ(v4[0], "IpcGBufferOhaManagedSharedMemory_4242_0_0_0_1920_1080");
  EXPECT_EQ(v4[1], "IpcGBufferOhaManagedSharedMemory_4242_0_object_0_0_1920_1080");
  const auto negative = BitmapProvider::SurfaceObjectNames("B", SharedSurfaceKey(1, {-5, 0, 8, 9}, kObjectVersion2));
  EXPECT_EQ(negative[0], "B_1_-5_0_8_9");
}

TEST(SharedMemoryObjectTest, TheFirstCreatesAndRemovesTheSecondOpens) {
  const std::string name = GenericIpc::GetProcessObjectName("SharedMemoryObjectTest");
  SharedMemoryObjectBase::Remove(name);
  {
    SharedMemoryObjectBase first(name);
    EXPECT_TRUE(first.Created());
    ASSERT_TRUE(first.Map(300));
    {
      SharedMemoryObjectBase second(name);
      EXPECT_FALSE(second.Created());
      ASSERT_TRUE(second.Map(248));  // cuts the object to the block's size
      EXPECT_NE(second.GetAddress(), nullptr);
      struct stat info {};
      ASSERT_EQ(stat((NativeSharedDirectory() + "/" + name).c_str(), &info), 0);
      EXPECT_EQ(info.st_size, 248);
    }
    SharedMemoryObjectBase third(name, SharedMemoryObjectBase::Access::kOpenOnly);
    EXPECT_FALSE(third.Created());
    EXPECT_EQ(first.FilePath(), u"C:\\Windows\\Temp\\" + std::u16string(name.begin(), name.end()));
  }
  EXPECT_THROW(SharedMemoryObjectBase(name, SharedMemoryObjectBase::Access::kOpenOnly),
               boost::interprocess::interprocess_exception);
}

TEST(SharedMemoryObjectTest, ObjectsAndTheirDirectoryAreTheOwnersAlone) {
  const std::string name = GenericIpc::GetProcessObjectName("PrivateObjectTest");
  SharedMemoryObjectBase object(name);
  struct stat info {};
  ASSERT_EQ(stat(NativeSharedDirectory().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, getuid());
  ASSERT_EQ(stat((NativeSharedDirectory() + "/" + name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Not on a disk: the directory lies on the memory file system.
  EXPECT_TRUE(NativeSharedDirectory().starts_with("/dev/shm/"));
}

// A directory that cannot be made private gives the library no place at
// all: the server refuses to start and says why, and no object is made, least of all at the root of the disk.
TEST(SharedDirectoryTest, WithoutAPrivateDirectoryTheServiceDoesNotStartAndNothingIsMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        win32::testing::FailEveryCall("InterprocessDirectory", ERROR_ACCESS_DENIED);
        static std::string said;
        win32::SetDebugListener([](void*, const char* text) { said += text; }, nullptr);
        const bool refused = StartServer(nullptr, nullptr) == nullptr;
        bool queueRefused = false;
        try {
          GenericIpc::IpcCall queue(GenericIpc::GetProcessObjectName("NoPlace"), nullptr,
                                    GenericIpc::QueueMode::kCreate, 0);
        } catch (const boost::interprocess::interprocess_exception&) {
          queueRefused = true;
        }
        bool atTheRoot = false;
        for (const auto& entry : std::filesystem::directory_iterator("/")) {
          const std::string name = entry.path().filename().string();
          if (name.ends_with("_" + std::to_string(getpid()))) {
            atTheRoot = true;
            std::filesystem::remove(entry.path());
          }
        }
        const bool explained = said.find(
                                   "gbuffer::StartServer:: the shared directory C:\\Windows\\Temp "
                                   "cannot be made private to this user") != std::string::npos;
        StopServer();
        std::exit(refused && queueRefused && !atTheRoot && explained ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

class ProviderTest : public ::testing::Test {
 protected:
  ProviderTest() : provider_(GenericIpc::GetSharedMemoryObjectName(), GenericIpc::GetManagedSharedMemoryName()) {}
  BitmapProvider provider_;
};

TEST_F(ProviderTest, AReaderThatStoppedReadingForMoreThanFiveSecondsIsDropped) {
  const SharedSurfaceKey key(0, {0, 0, 4, 4}, kObjectVersion4);
  SharedObjectNames names;
  ASSERT_TRUE(provider_.CreateSharedObject(key, false, kObjectVersion4, names));
  SHMControlBuffer& control = *provider_.Control();
  const uint32_t slow = control.RegisterClient();
  const uint32_t fine = control.RegisterClient();
  const uint32_t never = control.RegisterClient();

  auto segment = OpenSharedSegment(names.segmentName, kObjectVersion4);
  auto reader = OpenSharedSurfaceObject(segment.get(), names.objectName, kObjectVersion4);
  ASSERT_NE(reader, nullptr);
  for (const uint32_t id : {slow, fine, never}) reader->AddClient(id);
  // The times as readers left them, written straight into the client map.
  auto* header = static_cast<SegmentV4*>(segment.get())->Get()->find<HeaderV2>(names.objectName.c_str()).first;
  auto& clients = *header->clients;
  clients[slow].lastReadTime = 1000;
  clients[slow].lastNotifyTime = 6001;
  clients[fine].lastReadTime = 1000;
  clients[fine].lastNotifyTime = 6000;
  clients[never].lastNotifyTime = 999999;

  std::vector<uint32_t> dropped;
  ASSERT_TRUE(provider_.NotifyUpdate(key, dropped));
  EXPECT_EQ(dropped, std::vector<uint32_t>{static_cast<uint32_t>(getpid())});
  EXPECT_EQ(reader->GetClientCount(), 2u);
  EXPECT_FALSE(control.IsClientActive(slow));
  EXPECT_TRUE(reader->ConsumeUpdate(fine));
  EXPECT_FALSE(reader->ConsumeUpdate(fine));
}

TEST_F(ProviderTest, TheActiveSlotOfAProcessCountsBeforeAStaleOne) {
  SHMControlBuffer& control = *provider_.Control();
  const uint32_t stale = control.RegisterClient();
  const uint32_t active = control.RegisterClient();
  control.RemoveClient(stale);
  EXPECT_EQ(control.FindClient(getpid()), active);
  EXPECT_EQ(control.FindClient(1), kNoShmClient);
}

TEST_F(ProviderTest, TenSlotsAndNoMore) {
  SHMControlBuffer& control = *provider_.Control();
  for (uint32_t i = 0; i < kReaderSlots; ++i) EXPECT_EQ(control.RegisterClient(), i);
  EXPECT_EQ(control.RegisterClient(), kNoShmClient);
  EXPECT_FALSE(control.WaitForUpdate(kNoShmClient));
  control.RemoveClient(3);
  // The slot's semaphore was posted once, so that a reader waiting on it wakes and learns it was removed.
  EXPECT_TRUE(control.updateSemaphore[3].try_wait());
  EXPECT_FALSE(control.updateSemaphore[3].try_wait());
  EXPECT_FALSE(control.WaitForUpdate(3));
}

TEST_F(ProviderTest, TheServerKeepsItsOwnFrameBufferAddressAndSize) {
  const SharedSurfaceKey key(0, {0, 0, 8, 2}, kObjectVersion4);
  SharedObjectNames names;
  ASSERT_TRUE(provider_.CreateSharedObject(key, false, kObjectVersion4, names));
  auto segment = OpenSharedSegment(names.segmentName, kObjectVersion4);
  auto* header = static_cast<SegmentV4*>(segment.get())->Get()->find<HeaderV2>(names.objectName.c_str()).first;
  // A reader writes nonsense into the shared header.
  header->stride = 0x7FFFFFFF;
  header->height = 0x7FFFFFFF;
  header->frameBuffer = nullptr;
  EXPECT_EQ(provider_.GetSurfaceDataSize(key), 8u * 4 * 2);
  FrameBufferLock lock;
  ASSERT_TRUE(provider_.LockFrameBuffer(key, lock));
  EXPECT_EQ(lock.stride, 32u);
  EXPECT_NE(lock.data, nullptr);
  EXPECT_TRUE(provider_.UnlockFrameBuffer(key, lock));
}

TEST_F(ProviderTest, AWriteLockThatAReaderHoldsTimesOut) {
  const SharedSurfaceKey key(0, {0, 0, 4, 4}, kObjectVersion2);
  SharedObjectNames names;
  ASSERT_TRUE(provider_.CreateSharedObject(key, false, kObjectVersion2, names));
  auto segment = OpenSharedSegment(names.segmentName, kObjectVersion2);
  auto reader = OpenSharedSurfaceObject(segment.get(), names.objectName, kObjectVersion2);
  reader->GetFrameBufferLock()->lock_sharable();
  FrameBufferLock lock;
  EXPECT_FALSE(provider_.LockFrameBuffer(key, lock));
  EXPECT_TRUE(lock.timedOut);
  reader->GetFrameBufferLock()->unlock_sharable();
  EXPECT_TRUE(provider_.LockFrameBuffer(key, lock));
  provider_.UnlockFrameBuffer(key, lock);
}

// A writer whose instance was destroyed and made again under the same key meanwhile must not unlock the new one,
// which another writer may hold.
TEST_F(ProviderTest, AnUnlockReachesOnlyTheInstanceThatWasLocked) {
  const SharedSurfaceKey key(0, {0, 0, 4, 4}, kObjectVersion4);
  SharedObjectNames names;
  ASSERT_TRUE(provider_.CreateSharedObject(key, false, kObjectVersion4, names));
  FrameBufferLock late;
  ASSERT_TRUE(provider_.LockFrameBuffer(key, late));
  ASSERT_TRUE(provider_.DestroySharedObject(key));
  ASSERT_TRUE(provider_.CreateSharedObject(key, false, kObjectVersion4, names));
  FrameBufferLock current;
  ASSERT_TRUE(provider_.LockFrameBuffer(key, current));

  EXPECT_FALSE(provider_.UnlockFrameBuffer(key, late));
  auto segment = OpenSharedSegment(names.segmentName, kObjectVersion4);
  auto reader = OpenSharedSurfaceObject(segment.get(), names.objectName, kObjectVersion4);
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->GetFrameBufferLock()->try_lock_sharable()) << "the new instance's write lock was released";
  EXPECT_TRUE(provider_.UnlockFrameBuffer(key, current));
  EXPECT_TRUE(reader->GetFrameBufferLock()->try_lock_sharable());
  reader->GetFrameBufferLock()->unlock_sharable();
}

TEST_F(ProviderTest, DestroyingTheCreatorsObjectRemovesTheSegment) {
  const SharedSurfaceKey key(5, {0, 0, 4, 4}, kObjectVersion1);
  SharedObjectNames names;
  ASSERT_TRUE(provider_.CreateSharedObject(key, false, kObjectVersion1, names));
  {
    auto segment = OpenSharedSegment(names.segmentName, kObjectVersion1);
    auto reader = OpenSharedSurfaceObject(segment.get(), names.objectName, kObjectVersion1);
    ASSERT_NE(reader, nullptr);
  }
  // A reader's object removed nothing.
  EXPECT_NO_THROW(OpenSharedSegment(names.segmentName, kObjectVersion1));
  EXPECT_TRUE(provider_.DestroySharedObject(key));
  EXPECT_THROW(OpenSharedSegment(names.segmentName, kObjectVersion1), boost::interprocess::interprocess_exception);
  EXPECT_FALSE(provider_.DestroySharedObject(key));
}

}  // namespace
}  // namespace gbuffer
