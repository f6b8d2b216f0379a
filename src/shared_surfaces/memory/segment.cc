#include "shared_surfaces/memory/segment.h"

#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/memory/shared_directory.h"
#include "shared_surfaces/memory/shared_memory_object.h"
#include "win32/interprocess_directory.h"

namespace gbuffer {

template <SegmentKind Kind>
ManagedSharedMemoryObject<Kind>::ManagedSharedMemoryObject(std::string name, uint32_t size) : name_(std::move(name)) {
  if (size == 0) {
    segment_ = std::make_unique<Segment>(bip::open_only, name_.c_str());
    return;
  }
  const std::string directory = NativeSharedDirectory();
  // The segment's bookkeeping is written at both of its ends as it is made: a file system without the room
  // would fault there, so the room is looked for first and every page is backed before anyone uses it.
  if (!win32::InterprocessSpaceAvailable(directory, size))
    throw bip::interprocess_exception(bip::error_info(bip::out_of_space_error));
  try {
    segment_ = std::make_unique<Segment>(bip::create_only, name_.c_str(), size, nullptr,
                                         bip::permissions(kOwnerOnlyPermissions));
    created_ = true;
  } catch (const bip::interprocess_exception& e) {
    if (e.get_error_code() != bip::already_exists_error) throw;
    segment_ = std::make_unique<Segment>(bip::open_only, name_.c_str());
    return;
  }
  if (!win32::BackInterprocessObject(directory + "/" + name_)) {
    segment_.reset();
    bip::shared_memory_object::remove(name_.c_str());
    created_ = false;
    throw bip::interprocess_exception(bip::error_info(bip::out_of_space_error));
  }
}

template <SegmentKind Kind>
ManagedSharedMemoryObject<Kind>::~ManagedSharedMemoryObject() {
  segment_.reset();
  if (created_) bip::shared_memory_object::remove(name_.c_str());
}

template class ManagedSharedMemoryObject<SegmentKind::kShared64>;
template class ManagedSharedMemoryObject<SegmentKind::kShared32>;
template class ManagedSharedMemoryObject<SegmentKind::kWindows32>;

}  // namespace gbuffer
