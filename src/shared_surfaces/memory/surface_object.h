#pragma once
// The shared surface objects. Each shared surface lives in a segment of its own with three named objects: the
// header (geometry, the frame-buffer reader/writer lock, the client-map lock and two flags), the frame buffer and
// the client map with one ClientData per reader. The server creates them and writes each frame under the exclusive
// lock; readers open them by name, add themselves to the client map and read under the shared lock. Other
// processes map all of this, so the layouts are binding.
//
// Within the server the objects are used only under the server's main lock. The surface object does not own its
// segment: the holder destroys the segment after the object.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/interprocess/allocators/allocator.hpp>
#include <boost/interprocess/containers/map.hpp>
#include <boost/interprocess/containers/vector.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/interprocess_sharable_mutex.hpp>

#include "shared_surfaces/memory/segment.h"
#include "shared_surfaces/memory/surface_key.h"

namespace gbuffer {

inline constexpr uint32_t kBytesPerPixel = 4;
inline constexpr uint32_t kHeaderLockTimeoutSeconds = 1;
// Shm client ids 0 to 9 are the control block's slots.
inline constexpr uint32_t kReaderSlots = 10;
// A reader that was signalled and has not read for longer than this is dropped.
inline constexpr uint64_t kUnresponsiveReaderMs = 5000;

struct ClientData {
  uint8_t updatePending = 0;
  uint8_t active = 0;
  uint8_t padding[6] = {};
  uint64_t lastNotifyTime = 0;
  uint64_t lastReadTime = 0;
};
static_assert(sizeof(ClientData) == 24 && offsetof(ClientData, lastNotifyTime) == 8 &&
              offsetof(ClientData, lastReadTime) == 16);

template <class Difference>
struct SurfaceContainers {
  using SegmentManager = typename bip::segment_manager<char, SegmentAlgorithm<Difference>, bip::iset_index>;
  using FrameBuffer = bip::vector<unsigned char, bip::allocator<unsigned char, SegmentManager>>;
  using ClientMap = bip::map<unsigned int, ClientData, std::less<unsigned int>,
                             bip::allocator<std::pair<const unsigned int, ClientData>, SegmentManager>>;
  using FrameBufferPointer = bip::offset_ptr<FrameBuffer, Difference, uint64_t, 0>;
  using ClientMapPointer = bip::offset_ptr<ClientMap, Difference, uint64_t, 0>;
};

template <class Difference>
struct SHMSharedSurfaceObjectImplV1 {
  using Containers = SurfaceContainers<Difference>;
  uint32_t surfaceId = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  uint32_t flags = 0;
  uint32_t padding = 0;
  typename Containers::FrameBufferPointer frameBuffer;
  bip::interprocess_sharable_mutex frameBufferLock;
  typename Containers::ClientMapPointer clients;
  bip::interprocess_mutex clientsLock;
  uint32_t lockTimeoutSeconds = kHeaderLockTimeoutSeconds;
  uint8_t destroyed = 0;
  uint8_t lockTimedOut = 0;
  uint8_t padding2[2] = {};
};

template <class Difference>
struct SHMSharedSurfaceObjectImplV2 : SHMSharedSurfaceObjectImplV1<Difference> {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

using HeaderV1 = SHMSharedSurfaceObjectImplV1<int64_t>;
using HeaderV2 = SHMSharedSurfaceObjectImplV2<int32_t>;
static_assert(sizeof(HeaderV1) == 184 && sizeof(HeaderV2) == 200);
static_assert(offsetof(HeaderV1, frameBuffer) == 24 && offsetof(HeaderV1, frameBufferLock) == 32 &&
              offsetof(HeaderV1, clients) == 160 && offsetof(HeaderV1, clientsLock) == 168 &&
              offsetof(HeaderV1, lockTimeoutSeconds) == 176 && offsetof(HeaderV1, destroyed) == 180 &&
              offsetof(HeaderV1, lockTimedOut) == 181);
static_assert(sizeof(bip::interprocess_sharable_mutex) == 128 && sizeof(bip::interprocess_mutex) == 8);

struct SurfaceInfo {
  uint32_t surfaceId = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  uint32_t flags = 0;
  uint8_t* data = nullptr;
  size_t size = 0;
};

class SHMSurfaceObjectBase {
 public:
  virtual ~SHMSurfaceObjectBase() = default;
  virtual bool Open(const std::string& objectName) = 0;
  virtual bool Initialize(const SharedSurfaceKey& key, bool flag, const std::string& objectName,
                          const std::string& dataName, const std::string& clientDataName) = 0;
  virtual void Destroy() = 0;
  virtual SurfaceInfo GetSurfaceInfo(SurfaceInfo& info) = 0;
  virtual void GetSurfaceData(uint8_t* destination) = 0;
  virtual void SetSurfaceData(const uint8_t* source) = 0;
  virtual bip::interprocess_sharable_mutex* GetFrameBufferLock() = 0;
  virtual void AddClient(uint32_t shmClientId) = 0;
  virtual void RemoveClient(uint32_t shmClientId) = 0;
  virtual bool ConsumeUpdate(uint32_t shmClientId) = 0;
  virtual bool IsDestroyed() = 0;
  virtual void SetDestroyed() = 0;
  virtual uint32_t GetClientCount() = 0;
  virtual void SetLockTimedOut() = 0;
  virtual bool IsLockTimedOut() = 0;
  virtual std::vector<uint32_t> CollectUnresponsiveClients() = 0;
};

template <SegmentKind Kind, class Header>
class SHMSurfaceObject : public SHMSurfaceObjectBase {
 public:
  using Segment = ManagedSharedMemoryObject<Kind>;
  using Containers = typename Header::Containers;

  explicit SHMSurfaceObject(Segment* segment) : segment_(segment) {}
  ~SHMSurfaceObject() override { Destroy(); }

  bool Open(const std::string& objectName) override;
  bool Initialize(const SharedSurfaceKey& key, bool flag, const std::string& objectName, const std::string& dataName,
                  const std::string& clientDataName) override;
  void Destroy() override;
  SurfaceInfo GetSurfaceInfo(SurfaceInfo& info) override;
  void GetSurfaceData(uint8_t* destination) override;
  void SetSurfaceData(const uint8_t* source) override;
  bip::interprocess_sharable_mutex* GetFrameBufferLock() override {
    return header_ ? &header_->frameBufferLock : nullptr;
  }
  void AddClient(uint32_t shmClientId) override;
  void RemoveClient(uint32_t shmClientId) override;
  bool ConsumeUpdate(uint32_t shmClientId) override;
  bool IsDestroyed() override { return header_ && std::atomic_ref<uint8_t>(header_->destroyed).load() != 0; }
  void SetDestroyed() override {
    if (header_) std::atomic_ref<uint8_t>(header_->destroyed).exchange(1);
  }
  uint32_t GetClientCount() override;
  void SetLockTimedOut() override {
    if (header_) std::atomic_ref<uint8_t>(header_->lockTimedOut).exchange(1);
  }
  bool IsLockTimedOut() override { return header_ && std::atomic_ref<uint8_t>(header_->lockTimedOut).load() != 0; }
  std::vector<uint32_t> CollectUnresponsiveClients() override;

 protected:
  Header* header_ = nullptr;

 private:
  // Runs work on the client map under clientsLock; a wait that times out marks the header and does nothing.
  bool WithClients(const std::function<void(typename Containers::ClientMap&)>& work);

  Segment* segment_ = nullptr;
  std::string objectName_;
  std::string dataName_;
  std::string clientDataName_;
  bool isCreator_ = false;
  // The creator's own record of its frame buffer, never read back from memory that readers can write.
  uint8_t* ownData_ = nullptr;
  size_t ownSize_ = 0;
  uint32_t ownStride_ = 0;
  uint32_t ownWidth_ = 0;
  uint32_t ownHeight_ = 0;
};

// The version-2 header records the region as well.
template <SegmentKind Kind>
class SHMSurfaceObjectImplV2 : public SHMSurfaceObject<Kind, HeaderV2> {
 public:
  using SHMSurfaceObject<Kind, HeaderV2>::SHMSurfaceObject;
  ~SHMSurfaceObjectImplV2() override { this->Destroy(); }
  bool Initialize(const SharedSurfaceKey& key, bool flag, const std::string& objectName, const std::string& dataName,
                  const std::string& clientDataName) override;
};

// A shared surface as its holder keeps it: the object must go before its segment.
struct SharedSurfaceEntry {
  uint32_t objectVersion = 0;
  // Tells this instance from one made later under the same key.
  uint64_t serial = 0;
  std::unique_ptr<SHMSurfaceObjectBase> object;
  std::unique_ptr<ManagedSharedMemoryObjectBase> segment;

  void Release() {
    object.reset();
    segment.reset();
  }
  ~SharedSurfaceEntry() { Release(); }
};

// Header bytes of an object version; 0 for a version that is not known.
uint32_t GetSharedSurfaceHeaderSize(uint32_t objectVersion);
bool IsKnownObjectVersion(uint32_t objectVersion);

// Makes the segment of the version's kind and an empty surface object on it. False for an unknown version, with
// the holder unchanged. Library errors throw.
bool CreateSharedSurface(SharedSurfaceEntry& holder, const std::string& segmentName, uint32_t size,
                         uint32_t objectVersion);

// The reader's side: opening an existing segment and the surface object in it; null when absent or unknown.
std::unique_ptr<ManagedSharedMemoryObjectBase> OpenSharedSegment(const std::string& segmentName,
                                                                 uint32_t objectVersion);
std::unique_ptr<SHMSurfaceObjectBase> OpenSharedSurfaceObject(ManagedSharedMemoryObjectBase* segment,
                                                              const std::string& objectName, uint32_t objectVersion);

}  // namespace gbuffer
