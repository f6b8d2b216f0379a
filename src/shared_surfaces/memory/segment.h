#pragma once
// The managed segments that hold shared surfaces, one kind per object version, and their owner
// ManagedSharedMemoryObject. A reader must open a segment with exactly the kind of its object version: the offset
// pointers' difference type changes the size of the segment's bookkeeping and of its containers.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/interprocess/indexes/iset_index.hpp>
#include <boost/interprocess/managed_shared_memory.hpp>
#include <boost/interprocess/mem_algo/rbtree_best_fit.hpp>
#include <boost/interprocess/offset_ptr.hpp>
#include <boost/interprocess/sync/mutex_family.hpp>

namespace gbuffer {

namespace bip = boost::interprocess;

template <class Difference>
using SegmentVoidPointer = bip::offset_ptr<void, Difference, uint64_t, 0>;
template <class Difference>
using SegmentAlgorithm = bip::rbtree_best_fit<bip::mutex_family, SegmentVoidPointer<Difference>, 0>;

// On Windows the version-4 kind is basic_managed_windows_shared_memory, a native mapping that vanishes with its last
// handle; here it is a segment of the shared directory like the others, with its own type so that the versions
// never mix.
enum class SegmentKind { kShared64, kShared32, kWindows32 };

template <SegmentKind Kind>
struct SegmentTraits {
  using Difference = std::conditional_t<Kind == SegmentKind::kShared64, int64_t, int32_t>;
  using Segment = bip::basic_managed_shared_memory<char, SegmentAlgorithm<Difference>, bip::iset_index>;
  using SegmentManager = typename Segment::segment_manager;
};

class ManagedSharedMemoryObjectBase {
 public:
  virtual ~ManagedSharedMemoryObjectBase() = default;
  virtual bool IsOpen() const = 0;
};

template <SegmentKind Kind>
class ManagedSharedMemoryObject : public ManagedSharedMemoryObjectBase {
 public:
  using Segment = typename SegmentTraits<Kind>::Segment;

  // A size creates the segment (or opens one of that name); size 0 only opens. Library errors throw.
  ManagedSharedMemoryObject(std::string name, uint32_t size);
  ~ManagedSharedMemoryObject() override;

  bool IsOpen() const override { return segment_ != nullptr; }
  Segment* Get() const { return segment_.get(); }
  bool Created() const { return created_; }
  const std::string& Name() const { return name_; }

 private:
  bool created_ = false;
  std::string name_;
  std::unique_ptr<Segment> segment_;
};

using SegmentV1 = ManagedSharedMemoryObject<SegmentKind::kShared64>;
using SegmentV2 = ManagedSharedMemoryObject<SegmentKind::kShared32>;
using SegmentV4 = ManagedSharedMemoryObject<SegmentKind::kWindows32>;

}  // namespace gbuffer
