#include "telemetry/library/string_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class StringListTest : public ::testing::Test {
 protected:
  ~StringListTest() override { StringListFree(&list_); }
  TelemetryStringList* list_ = nullptr;
};

TEST_F(StringListTest, SetReplacesByNameAndGrowsAFullListByDoubling) {
  ASSERT_EQ(StringListReserve(&list_, 2), 1);
  ASSERT_EQ(StringListSet(&list_, "a", "1"), 1);
  ASSERT_EQ(StringListSet(&list_, "b", "2"), 1);
  ASSERT_EQ(StringListSet(&list_, "a", "3"), 1);
  EXPECT_EQ(list_->count, 2u);
  EXPECT_EQ(list_->capacity, 2u);
  EXPECT_STREQ(list_->items[0].value, "3");

  ASSERT_EQ(StringListSet(&list_, "c", "4"), 1);
  EXPECT_EQ(list_->count, 3u);
  EXPECT_EQ(list_->capacity, 4u);
  EXPECT_EQ(list_->items[3].name, nullptr);
  EXPECT_EQ(StringListIndexOf(list_, "c"), 2u);
  EXPECT_EQ(StringListIndexOf(list_, "z"), kStringListNotFound);
  EXPECT_EQ(StringListEnd(list_) - StringListBegin(list_), 3);
}

TEST_F(StringListTest, RefusesWhatItCannotHold) {
  EXPECT_EQ(StringListSetAt(&list_, 0, "a", "1"), 0);  // no list yet
  ASSERT_EQ(StringListReserve(&list_, 0), 1);
  EXPECT_EQ(StringListSetAt(&list_, 1, "a", "1"), 0);  // beyond count
  EXPECT_EQ(StringListSetAt(&list_, 0, "a", nullptr), 0);
  EXPECT_EQ(list_->count, 0u);
  ASSERT_EQ(StringListSetAt(&list_, 0, "a", "1"), 1);  // an empty array grows to one entry
  EXPECT_EQ(list_->capacity, 1u);
  EXPECT_EQ(StringListReserve(&list_, 0), 0);  // below count
  EXPECT_EQ(StringListBegin(nullptr), nullptr);
  EXPECT_EQ(StringListDup(nullptr), nullptr);
}

TEST_F(StringListTest, ASizeThatOverflowsLeavesTheListAsItWas) {
  constexpr uint64_t kTooMany = UINT64_MAX / sizeof(TelemetryStringListItem) + 1;
  EXPECT_EQ(StringListReserve(&list_, kTooMany), 0);
  EXPECT_EQ(list_, nullptr);  // no list where there was none
  ASSERT_EQ(StringListReserve(&list_, 1), 1);
  ASSERT_EQ(StringListSet(&list_, "a", "1"), 1);
  TelemetryStringListItem* const items = list_->items;
  EXPECT_EQ(StringListReserve(&list_, kTooMany), 0);
  EXPECT_EQ(list_->items, items);
  EXPECT_EQ(list_->capacity, 1u);
  EXPECT_STREQ(list_->items[0].value, "1");
}

TEST_F(StringListTest, AppendAllSetsEachEntryOfTheSource) {
  TelemetryStringList* source = nullptr;
  ASSERT_EQ(StringListReserve(&source, 1), 1);
  EXPECT_EQ(StringListAppendAll(nullptr, source), 0);
  ASSERT_EQ(StringListReserve(&list_, 1), 1);
  EXPECT_EQ(StringListAppendAll(&list_, source), 1);  // empty source
  ASSERT_EQ(StringListSet(&source, "x", "1"), 1);
  ASSERT_EQ(StringListSet(&list_, "x", "0"), 1);
  ASSERT_EQ(StringListSet(&source, "y", "2"), 1);
  EXPECT_EQ(StringListAppendAll(&list_, source), 1);
  EXPECT_EQ(list_->count, 2u);
  EXPECT_STREQ(list_->items[0].value, "1");
  EXPECT_STREQ(list_->items[1].name, "y");
  StringListFree(&source);

  void* pointer = StringListDup("text");
  StringListFreePointer(&pointer);
  EXPECT_EQ(pointer, nullptr);
}

}  // namespace
