#include "telemetry/library/sample.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace Telemetry {

namespace {
constexpr int64_t kSecondsPerMinute = 60;
}  // namespace

const Sample::Aggregation kAverageAggregation = &Sample::Average;
const Sample::Aggregation kMaximumAggregation = &Sample::Maximum;

Sample::AggregationInfo::AggregationInfo(uint64_t samplingPeriod, Sampler sampler, Aggregation aggregation,
                                         Buffer buffer)
    : samplingPeriod(samplingPeriod),
      sampler(std::move(sampler)),
      aggregation(std::move(aggregation)),
      buffer(std::move(buffer)) {
  if (samplingPeriod == 0) throw std::invalid_argument("Telemetry::Sample::AggregationInfo invalid sampling period!");
}

Sample::AggregatorImpl::AggregatorImpl(std::shared_ptr<AggregationInfo> information, uint32_t window)
    : information_(std::move(information)) {
  if (information_->buffer) return;
  // The window is a signed number of minutes; a negative one gives a ring without slots.
  const int64_t slots = static_cast<int64_t>(static_cast<int32_t>(window)) * kSecondsPerMinute /
                        static_cast<int64_t>(std::min<uint64_t>(information_->samplingPeriod, INT64_MAX));
  information_->buffer = std::make_shared<ThreadSafeCircularBuffer>(slots > 0 ? static_cast<uint64_t>(slots) : 0);
}

std::string Sample::AggregatorImpl::ToString() const {
  return std::to_string(information_->aggregation(information_->buffer));
}

Sample::Sample(std::shared_ptr<AggregationInfo> information) : information_(std::move(information)) {}

std::shared_ptr<Sample::AggregatorImpl> Sample::GetAggregator(uint32_t window) {
  if (window != 0) aggregator_ = std::make_shared<AggregatorImpl>(information_, window);
  return aggregator_;
}

std::string Sample::Render() {
  const std::shared_ptr<AggregatorImpl> aggregator = GetAggregator(0);
  return aggregator ? aggregator->ToString() : std::string();
}

void Sample::TakeSample(AggregationInfo& information) {
  const uint64_t value = information.sampler();
  if (information.buffer) information.buffer->Store(value);
}

uint64_t Sample::Average(const Buffer& buffer) {
  if (!buffer) return 0;
  return buffer->WithSlots([](std::span<const uint64_t> slots) -> uint64_t {
    if (slots.empty()) return 0;
    return std::accumulate(slots.begin(), slots.end(), uint64_t{0}) / slots.size();
  });
}

uint64_t Sample::Maximum(const Buffer& buffer) {
  if (!buffer) return 0;
  return buffer->WithSlots([](std::span<const uint64_t> slots) -> uint64_t {
    return slots.empty() ? 0 : *std::max_element(slots.begin(), slots.end());
  });
}

}  // namespace Telemetry
