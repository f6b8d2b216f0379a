#include "base/checked.h"

#include <gtest/gtest.h>

#include "base/geometry.h"

namespace {

TEST(CheckedTest, OverflowIsReportedNotWrapped) {
  EXPECT_EQ(base::CheckedAdd<uint32_t>(0xFFFFFFFA, 6), std::nullopt);
  EXPECT_EQ(base::CheckedAdd<uint32_t>(0xFFFFFFFA, 5), 0xFFFFFFFFu);
  EXPECT_EQ(base::CheckedMul<uint32_t>(0x10000, 0x10000), std::nullopt);
  EXPECT_EQ(base::SaturatingAdd<uint32_t>(0xFFFFFFFF, 1), 0xFFFFFFFFu);
  EXPECT_EQ(base::PictureBytes(16384, 16384, 4), size_t{1} << 30);
}

TEST(GeometryTest, IntersectionOfDisjointOrInvertedRectanglesIsEmpty) {
  EXPECT_EQ(base::Intersect({0, 0, 10, 10}, {5, 5, 20, 20}), (base::Rect{5, 5, 10, 10}));
  EXPECT_TRUE(base::Intersect({0, 0, 10, 10}, {10, 0, 20, 10}).IsEmpty());
  EXPECT_TRUE((base::Rect{10, 10, 5, 5}).IsEmpty());
  EXPECT_EQ(base::Union({}, {1, 2, 3, 4}), (base::Rect{1, 2, 3, 4}));
}

}  // namespace
