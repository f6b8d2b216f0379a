#pragma once
// SharedMemoryObjectBase owns one named, fixed-size shared-memory object of the shared directory and its mapping.
// The instance that created the object initialises its contents and removes its name when it goes; an instance
// that opened an existing one uses what it finds.

#include <cstddef>
#include <memory>
#include <string>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

namespace gbuffer {

// Objects of the service are the owner's alone.
inline constexpr unsigned kOwnerOnlyPermissions = 0600;

class SharedMemoryObjectBase {
 public:
  enum class Access { kCreateOrOpen, kOpenOnly };
  // Creates the object, or opens it when one of that name exists; a reader only opens. Other library errors throw.
  explicit SharedMemoryObjectBase(std::string name, Access access = Access::kCreateOrOpen);
  virtual ~SharedMemoryObjectBase();
  SharedMemoryObjectBase(const SharedMemoryObjectBase&) = delete;
  SharedMemoryObjectBase& operator=(const SharedMemoryObjectBase&) = delete;

  // Gives the object exactly size bytes and maps all of it; sizing and mapping failures throw.
  bool Map(size_t size);
  void* GetAddress() const { return region_ ? region_->get_address() : nullptr; }
  bool Created() const { return created_; }
  const std::string& Name() const { return name_; }

  // The shared directory joined with the name, as the system names files; nothing opens the object by it.
  std::u16string FilePath() const;

  static bool Remove(const std::string& name);

 private:
  bool created_ = false;
  std::string name_;
  std::unique_ptr<boost::interprocess::shared_memory_object> object_;
  std::unique_ptr<boost::interprocess::mapped_region> region_;
};

}  // namespace gbuffer
