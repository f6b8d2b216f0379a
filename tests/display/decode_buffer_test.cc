/*
 * Checks how SysDecodeBuffer computes strides, grows, refuses sizes and tells its own block from
 * outside pixels. To make an allocation fail on demand, the program's nothrow operator new[] is
 * replaced by one that returns null for one chosen size and otherwise uses malloc. Both delete[]
 * forms are replaced to match, so that blocks from malloc go back through free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "display/sys_decode_buffer.h"

// Allocations of this size fail, so that the test can see what a failed reservation leaves behind.
namespace {
// Reservations that are meant to succeed must keep off this exact size; one byte more already goes
// through.
constexpr size_t kRefusedBytes = 0x7654321;
}

// malloc(0) may return null, which a caller would read as a failed allocation, so a request for 0
// bytes asks for 1.
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  if (size == kRefusedBytes) return nullptr;
  return std::malloc(size ? size : 1);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace {

using ovn::gfx::kPixelFormat24Bit;
using ovn::gfx::kPixelFormat32Bit;
using ovn::gfx::SysDecodeBuffer;

TEST(DecodeBufferTest, StrideFollowsTheFormat) {
  struct Case {
    uint32_t width, format, stride;
  };
  // Rows are rounded up to four bytes: 5 x 3 = 15 becomes 16, 4 x 3 = 12 stays, 1 x 3 = 3 becomes
  // 4.
  for (const Case& c : {Case{5, kPixelFormat24Bit, 16}, Case{5, kPixelFormat32Bit, 20}, Case{4, kPixelFormat24Bit, 12},
                        Case{1, kPixelFormat24Bit, 4}}) {
    SysDecodeBuffer buffer;
    buffer.SetDescription({c.width, 1, c.format, {}});
    EXPECT_EQ(buffer.GetInfo().stride, c.stride) << c.width << " " << c.format;
  }
  SysDecodeBuffer other;
  other.SetStride(99);
  // Format 9 is neither of the two above, so the stride set by hand survives.
  other.SetDescription({5, 1, 9, {}});
  EXPECT_EQ(other.GetInfo().stride, 99u);
}

TEST(DecodeBufferTest, ReserveKeepsABlockThatIsLargeEnough) {
  SysDecodeBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(100));
  uint8_t* first = buffer.Data();
  ASSERT_TRUE(buffer.Reserve(50));
  EXPECT_EQ(buffer.Data(), first);
  ASSERT_TRUE(buffer.Reserve(200));
  EXPECT_EQ(buffer.GetInfo().capacity, 200u);
}

TEST(DecodeBufferTest, AFailedReserveKeepsTheOldBlockAndTriesAgainNextTime) {
  SysDecodeBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(64));
  uint8_t* first = buffer.Data();
  EXPECT_FALSE(buffer.Reserve(kRefusedBytes));
  EXPECT_EQ(buffer.GetInfo().capacity, 64u);
  EXPECT_EQ(buffer.Data(), first);
  EXPECT_FALSE(buffer.Reserve(kRefusedBytes));  // asked again, not taken for granted
  EXPECT_TRUE(buffer.Reserve(kRefusedBytes + 1));
}

TEST(DecodeBufferTest, ResizeRefusesOtherFormatsAndSizesThatWrap) {
  SysDecodeBuffer buffer;
  ASSERT_TRUE(buffer.Resize(4, 2, kPixelFormat32Bit));
  EXPECT_EQ(buffer.GetInfo().stride, 16u);
  EXPECT_EQ(buffer.GetInfo().capacity, 32u);
  EXPECT_FALSE(buffer.Resize(10, 10, 9));
  // 0x40000000 x 4 is 2^32, so the row itself wraps. In the next call a row of 0x40000 bytes fits,
  // but 0x10000 of them make 2^34 bytes.
  EXPECT_FALSE(buffer.Resize(0x40000000, 1, kPixelFormat32Bit));
  EXPECT_FALSE(buffer.Resize(0x10000, 0x10000, kPixelFormat32Bit));
  EXPECT_EQ(buffer.GetInfo().stride, 16u);
  EXPECT_EQ(buffer.GetInfo().description.width, 4u);
  EXPECT_EQ(buffer.GetInfo().description.height, 2u);
}

TEST(DecodeBufferTest, OutsidePixelsAreNeitherOwnedNorFreed) {
  static uint8_t outside[16];
  {
    SysDecodeBuffer buffer;
    ASSERT_TRUE(buffer.Reserve(8));
    buffer.SetData(outside);  // frees the owned block first
    EXPECT_FALSE(buffer.OwnsData());
    EXPECT_EQ(buffer.Data(), outside);
  }
  SysDecodeBuffer wrapper({1, 1, kPixelFormat32Bit, {}}, 4, outside);
  EXPECT_EQ(wrapper.Data(), outside);
  EXPECT_EQ(wrapper.Kind(), 0u);
}

}  // namespace
