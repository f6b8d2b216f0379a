#include "shared_surfaces/memory/shared_memory_object.h"

#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/memory/shared_directory.h"
#include "shared_surfaces/service_trace.h"
#include "win32/interprocess_directory.h"

namespace gbuffer {

namespace bip = boost::interprocess;

SharedMemoryObjectBase::SharedMemoryObjectBase(std::string name, Access access) : name_(std::move(name)) {
  if (access == Access::kOpenOnly) {
    object_ = std::make_unique<bip::shared_memory_object>(bip::open_only, name_.c_str(), bip::read_write);
    return;
  }
  try {
    object_ = std::make_unique<bip::shared_memory_object>(bip::create_only, name_.c_str(), bip::read_write,
                                                          bip::permissions(kOwnerOnlyPermissions));
    created_ = true;
  } catch (const bip::interprocess_exception& e) {
    if (e.get_error_code() != bip::already_exists_error) throw;
    object_ = std::make_unique<bip::shared_memory_object>(bip::open_only, name_.c_str(), bip::read_write);
  }
  DebugLine("%s: shared_memory_object is %s\n", "SharedMemoryObjectBase::SharedMemoryObjectBase",
            created_ ? "created" : "opened");
}

SharedMemoryObjectBase::~SharedMemoryObjectBase() {
  region_.reset();
  object_.reset();
  if (created_) Remove(name_);
}

bool SharedMemoryObjectBase::Map(size_t size) {
  if (!object_) return region_ != nullptr;
  object_->truncate(static_cast<bip::offset_t>(size));
  // Memory that the file system cannot give would fault on first touch; refuse it here instead.
  if (!win32::BackInterprocessObject(NativeSharedDirectory() + "/" + name_))
    throw bip::interprocess_exception(bip::error_info(bip::out_of_space_error));
  region_ = std::make_unique<bip::mapped_region>(*object_, bip::read_write);
  return true;
}

std::u16string SharedMemoryObjectBase::FilePath() const {
  // Directory and names are plain ASCII, which every code page maps one to one.
  const std::string path = SharedDirectory() + "\\" + name_;
  return std::u16string(path.begin(), path.end());
}

bool SharedMemoryObjectBase::Remove(const std::string& name) {
  return bip::shared_memory_object::remove(name.c_str());
}

}  // namespace gbuffer
