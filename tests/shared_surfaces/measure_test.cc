#include <gtest/gtest.h>
#include <cstdio>
#include "shared_surfaces/memory/bitmap_provider.h"
#include "shared_surfaces/messages/records.h"
using namespace gbuffer;
template <class Seg>
void Measure(uint32_t version) {
  SharedSurfaceKey key(4294967295u, {-2147483647, -2147483647, -2147483647 + 7, -2147483647 + 3}, version);
  auto names = BitmapProvider::SurfaceObjectNames("IpcGBufferOhaManagedSharedMemory_4294967295", key);
  for (auto& n : names) SharedMemoryObjectBase::Remove(n);
  const uint32_t big = 1 << 20;
  SharedSurfaceHolder h;
  ASSERT_TRUE(CreateSharedSurface(h, names[0], big, version));
  auto* seg = static_cast<Seg*>(h.segment.get())->Get();
  size_t before = seg->get_free_memory();
  ASSERT_TRUE(h.object->Initialize(key, false, names[1], names[2], names[3]));
  size_t noClients = big - seg->get_free_memory();
  for (uint32_t i = 0; i < 10; ++i) h.object->AddClient(i);
  printf("ten nodes cost %zu\n", (big - seg->get_free_memory()) - noClients);
  size_t used = big - seg->get_free_memory();
  printf("version %x: base %zu used %zu (header %u pixels %d)\n", version, big - before, used, GetSharedSurfaceHeaderSize(version), 7*3*4);
}
TEST(Measure, Bookkeeping) { Measure<SegmentV1>(kObjectVersion1); Measure<SegmentV2>(kObjectVersion2); Measure<SegmentV4>(kObjectVersion4); }
