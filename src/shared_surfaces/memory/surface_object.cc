#include "shared_surfaces/memory/surface_object.h"

#include <algorithm>
#include <cstring>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>

#include "shared_surfaces/memory/shared_clock.h"
#include "shared_surfaces/messages/records.h"

namespace gbuffer {

namespace {

constexpr uint32_t kHeaderV1Bytes = sizeof(HeaderV1);
constexpr uint32_t kHeaderV2Bytes = sizeof(HeaderV2);

}  // namespace

template <SegmentKind Kind, class Header>
bool SHMSurfaceObject<Kind, Header>::Open(const std::string& objectName) {
  isCreator_ = false;
  objectName_ = objectName;
  if (!segment_ || !segment_->Get()) return false;
  header_ = segment_->Get()->template find<Header>(objectName.c_str()).first;
  return header_ != nullptr;
}

template <SegmentKind Kind, class Header>
bool SHMSurfaceObject<Kind, Header>::Initialize(const SharedSurfaceKey& key, bool flag, const std::string& objectName,
                                                const std::string& dataName, const std::string& clientDataName) {
  if (!segment_) return false;
  isCreator_ = true;
  objectName_ = objectName;
  dataName_ = dataName;
  clientDataName_ = clientDataName;
  auto* segment = segment_->Get();
  if (!segment) return false;

  const auto width = static_cast<uint32_t>(key.right - key.left);
  const auto height = static_cast<uint32_t>(key.bottom - key.top);
  header_ = segment->template construct<Header>(objectName.c_str())();
  header_->surfaceId = key.surfaceId;
  header_->width = width;
  header_->height = height;
  header_->stride = width * kBytesPerPixel;
  header_->flags = flag ? 1 : 0;

  using FrameBuffer = typename Containers::FrameBuffer;
  using ClientMap = typename Containers::ClientMap;
  auto* frameBuffer = segment->template construct<FrameBuffer>(dataName.c_str())(segment->get_segment_manager());
  header_->frameBuffer = frameBuffer;
  frameBuffer->resize(size_t{header_->stride} * height, 0);
  header_->clients = segment->template construct<ClientMap>(clientDataName.c_str())(std::less<unsigned int>(),
                                                                                    segment->get_segment_manager());

  ownData_ = frameBuffer->data();
  ownSize_ = frameBuffer->size();
  ownStride_ = width * kBytesPerPixel;
  ownWidth_ = width;
  ownHeight_ = height;
  return segment->template find<Header>(objectName.c_str()).first != nullptr;
}

template <SegmentKind Kind, class Header>
void SHMSurfaceObject<Kind, Header>::Destroy() {
  if (isCreator_ && segment_ && segment_->Get() && header_) {
    auto* segment = segment_->Get();
    if (header_->frameBuffer) segment->template destroy<typename Containers::FrameBuffer>(dataName_.c_str());
    if (header_->clients) segment->template destroy<typename Containers::ClientMap>(clientDataName_.c_str());
    segment->template destroy<Header>(objectName_.c_str());
  }
  segment_ = nullptr;
  header_ = nullptr;
  ownData_ = nullptr;
  ownSize_ = 0;
}

template <SegmentKind Kind, class Header>
SurfaceInfo SHMSurfaceObject<Kind, Header>::GetSurfaceInfo(SurfaceInfo& info) {
  if (!header_) return info;
  info.surfaceId = header_->surfaceId;
  info.flags = header_->flags;
  if (isCreator_) {
    info.width = ownWidth_;
    info.height = ownHeight_;
    info.stride = ownStride_;
    info.data = ownData_;
    info.size = ownSize_;
    return info;
  }
  // A reader believes the geometry only as far as the frame buffer really reaches.
  info.width = header_->width;
  info.height = header_->height;
  info.stride = header_->stride;
  auto* frameBuffer = header_->frameBuffer.get();
  info.data = frameBuffer ? frameBuffer->data() : nullptr;
  const uint64_t claimed = uint64_t{info.stride} * info.height;
  info.size = frameBuffer && claimed <= frameBuffer->size() ? static_cast<size_t>(claimed) : 0;
  return info;
}

template <SegmentKind Kind, class Header>
void SHMSurfaceObject<Kind, Header>::GetSurfaceData(uint8_t* destination) {
  SurfaceInfo info;
  GetSurfaceInfo(info);
  if (info.data && info.size) std::memcpy(destination, info.data, info.size);
}

template <SegmentKind Kind, class Header>
void SHMSurfaceObject<Kind, Header>::SetSurfaceData(const uint8_t* source) {
  SurfaceInfo info;
  GetSurfaceInfo(info);
  if (info.data && info.size) std::memcpy(info.data, source, info.size);
}

template <SegmentKind Kind, class Header>
bool SHMSurfaceObject<Kind, Header>::WithClients(const std::function<void(typename Containers::ClientMap&)>& work) {
  if (!header_) return false;
  bip::scoped_lock<bip::interprocess_mutex> lock(header_->clientsLock, bip::defer_lock);
  bool locked = false;
  try {
    locked = lock.timed_lock(DeadlineAfter(std::chrono::seconds(header_->lockTimeoutSeconds)));
  } catch (const bip::interprocess_exception&) {
    locked = false;
  }
  if (!locked) {
    uint8_t expected = 0;
    std::atomic_ref<uint8_t>(header_->lockTimedOut).compare_exchange_strong(expected, 1);
    return false;
  }
  if (auto* clients = header_->clients.get()) work(*clients);
  return true;
}

template <SegmentKind Kind, class Header>
void SHMSurfaceObject<Kind, Header>::AddClient(uint32_t shmClientId) {
  if (shmClientId >= kReaderSlots) return;
  WithClients([&](auto& clients) {
    ClientData& data = clients[shmClientId];
    data.active = 1;
    data.lastNotifyTime = 0;
    data.lastReadTime = 0;
  });
}

template <SegmentKind Kind, class Header>
void SHMSurfaceObject<Kind, Header>::RemoveClient(uint32_t shmClientId) {
  if (shmClientId >= kReaderSlots) return;
  WithClients([&](auto& clients) { clients.erase(shmClientId); });
}

template <SegmentKind Kind, class Header>
bool SHMSurfaceObject<Kind, Header>::ConsumeUpdate(uint32_t shmClientId) {
  if (shmClientId >= kReaderSlots) return false;
  bool pending = false;
  WithClients([&](auto& clients) {
    const auto found = clients.find(shmClientId);
    if (found == clients.end()) return;
    pending = found->second.updatePending != 0;
    found->second.updatePending = 0;
    found->second.lastReadTime = SharedNowMs();
  });
  return pending;
}

template <SegmentKind Kind, class Header>
uint32_t SHMSurfaceObject<Kind, Header>::GetClientCount() {
  uint32_t count = 0;
  WithClients([&](auto& clients) { count = static_cast<uint32_t>(clients.size()); });
  return count;
}

template <SegmentKind Kind, class Header>
std::vector<uint32_t> SHMSurfaceObject<Kind, Header>::CollectUnresponsiveClients() {
  std::vector<uint32_t> unresponsive;
  WithClients([&](auto& clients) {
    const uint64_t now = SharedNowMs();
    for (auto& [id, data] : clients) {
      if (data.lastReadTime != 0 && data.lastNotifyTime > data.lastReadTime &&
          data.lastNotifyTime - data.lastReadTime > kUnresponsiveReaderMs) {
        unresponsive.push_back(id);
        continue;
      }
      data.updatePending = 1;
      data.lastNotifyTime = now;
    }
    for (const uint32_t id : unresponsive) clients.erase(id);
  });
  return unresponsive;
}

template <SegmentKind Kind>
bool SHMSurfaceObjectImplV2<Kind>::Initialize(const SharedSurfaceKey& key, bool flag, const std::string& objectName,
                                              const std::string& dataName, const std::string& clientDataName) {
  if (!SHMSurfaceObject<Kind, HeaderV2>::Initialize(key, flag, objectName, dataName, clientDataName)) return false;
  this->header_->left = key.left;
  this->header_->top = key.top;
  this->header_->right = key.right;
  this->header_->bottom = key.bottom;
  return true;
}

template class SHMSurfaceObject<SegmentKind::kShared64, HeaderV1>;
template class SHMSurfaceObject<SegmentKind::kShared32, HeaderV2>;
template class SHMSurfaceObject<SegmentKind::kWindows32, HeaderV2>;
template class SHMSurfaceObjectImplV2<SegmentKind::kShared32>;
template class SHMSurfaceObjectImplV2<SegmentKind::kWindows32>;

bool IsKnownObjectVersion(uint32_t objectVersion) {
  return GetSharedSurfaceHeaderSize(objectVersion) != 0;
}

uint32_t GetSharedSurfaceHeaderSize(uint32_t objectVersion) {
  switch (objectVersion) {
    case kObjectVersion1:
      return kHeaderV1Bytes;
    case kObjectVersion2:
    case kObjectVersion3:
    case kObjectVersion4:
      return kHeaderV2Bytes;
    default:
      return 0;
  }
}

namespace {

template <class SegmentType, class ObjectType>
void MakeInto(SharedSurfaceEntry& holder, const std::string& segmentName, uint32_t size) {
  auto segment = std::make_unique<SegmentType>(segmentName, size);
  auto object = std::make_unique<ObjectType>(segment.get());
  holder.object.reset();
  holder.segment = std::move(segment);
  holder.object = std::move(object);
}

template <class SegmentType, class ObjectType>
std::unique_ptr<SHMSurfaceObjectBase> OpenIn(ManagedSharedMemoryObjectBase* segment, const std::string& objectName) {
  auto object = std::make_unique<ObjectType>(static_cast<SegmentType*>(segment));
  if (!object->Open(objectName)) return nullptr;
  return object;
}

}  // namespace

bool CreateSharedSurface(SharedSurfaceEntry& holder, const std::string& segmentName, uint32_t size,
                         uint32_t objectVersion) {
  switch (objectVersion) {
    case kObjectVersion1:
      MakeInto<SegmentV1, SHMSurfaceObject<SegmentKind::kShared64, HeaderV1>>(holder, segmentName, size);
      break;
    case kObjectVersion2:
    case kObjectVersion3:
      MakeInto<SegmentV2, SHMSurfaceObjectImplV2<SegmentKind::kShared32>>(holder, segmentName, size);
      break;
    case kObjectVersion4:
      MakeInto<SegmentV4, SHMSurfaceObjectImplV2<SegmentKind::kWindows32>>(holder, segmentName, size);
      break;
    default:
      return false;
  }
  holder.objectVersion = objectVersion;
  return holder.object != nullptr;
}

std::unique_ptr<ManagedSharedMemoryObjectBase> OpenSharedSegment(const std::string& segmentName,
                                                                 uint32_t objectVersion) {
  switch (objectVersion) {
    case kObjectVersion1:
      return std::make_unique<SegmentV1>(segmentName, 0);
    case kObjectVersion2:
    case kObjectVersion3:
      return std::make_unique<SegmentV2>(segmentName, 0);
    case kObjectVersion4:
      return std::make_unique<SegmentV4>(segmentName, 0);
    default:
      return nullptr;
  }
}

std::unique_ptr<SHMSurfaceObjectBase> OpenSharedSurfaceObject(ManagedSharedMemoryObjectBase* segment,
                                                              const std::string& objectName, uint32_t objectVersion) {
  if (!segment) return nullptr;
  switch (objectVersion) {
    case kObjectVersion1:
      return OpenIn<SegmentV1, SHMSurfaceObject<SegmentKind::kShared64, HeaderV1>>(segment, objectName);
    case kObjectVersion2:
    case kObjectVersion3:
      return OpenIn<SegmentV2, SHMSurfaceObjectImplV2<SegmentKind::kShared32>>(segment, objectName);
    case kObjectVersion4:
      return OpenIn<SegmentV4, SHMSurfaceObjectImplV2<SegmentKind::kWindows32>>(segment, objectName);
    default:
      return nullptr;
  }
}

}  // namespace gbuffer
