#include "telemetry/library/sample.h"

#include <gtest/gtest.h>

#include "telemetry/library/property.h"

namespace Telemetry {
namespace {

struct Ring {
  uint64_t capacity;
  std::vector<uint64_t> samples;
  uint64_t average;
  uint64_t maximum;
};

TEST(SampleAggregation, AveragesAndMaximaCoverEverySlotOfTheRing) {
  const Ring cases[] = {
      {4, {}, 0, 0},               // a fresh ring
      {2, {5, 7, 9}, 8, 9},        // the oldest sample is overwritten
      {10, {30, 60, 90}, 18, 90},  // never-written slots count as 0
      {0, {5}, 0, 0},              // a ring without slots ignores samples
  };
  for (const Ring& ring : cases) {
    auto buffer = std::make_shared<ThreadSafeCircularBuffer>(ring.capacity);
    for (uint64_t sample : ring.samples) buffer->Store(sample);
    EXPECT_EQ(Sample::Average(buffer), ring.average) << ring.capacity;
    EXPECT_EQ(Sample::Maximum(buffer), ring.maximum) << ring.capacity;
  }
}

TEST(SampleAggregation, TheFirstAggregatorFixesTheRingFromWindowAndPeriod) {
  uint64_t next = 0;
  auto information = std::make_shared<Sample::AggregationInfo>(
      30, [&] { return next; }, kMaximumAggregation);
  Sample sample(information);
  sample.GetAggregator(2);  // 2 minutes of samples every 30 seconds: 4 slots
  sample.GetAggregator(10);
  ASSERT_TRUE(information->buffer);
  EXPECT_EQ(information->buffer->Capacity(), 4u);

  for (uint64_t value : {3, 11, 7}) {
    next = value;
    Sample::TakeSample(*information);
  }
  EXPECT_EQ(PropertyValueToString(PropertyValue{sample}), "11");
}

TEST(SampleAggregation, AWindowShorterThanThePeriodGivesARingWithoutSlots) {
  auto information = std::make_shared<Sample::AggregationInfo>(
      61, [] { return uint64_t{42}; }, kAverageAggregation);
  Sample sample(information);
  sample.GetAggregator(1);
  Sample::TakeSample(*information);
  EXPECT_EQ(sample.Render(), "0");
}

TEST(SampleAggregation, ASampleWithoutAggregatorRendersEmpty) {
  Sample sample(std::make_shared<Sample::AggregationInfo>(
      1, [] { return uint64_t{1}; }, kAverageAggregation));
  EXPECT_EQ(PropertyValueToString(PropertyValue{sample}), "");
  EXPECT_THROW(Sample::AggregationInfo(0, {}, kAverageAggregation), std::invalid_argument);
}

TEST(SampleAggregation, AnEmptyAggregationCannotRender) {
  auto information = std::make_shared<Sample::AggregationInfo>(
      1, [] { return uint64_t{1}; }, Sample::Aggregation{});
  Sample sample(information);
  EXPECT_THROW(sample.GetAggregator(1)->ToString(), std::bad_function_call);
}

}  // namespace
}  // namespace Telemetry
