#pragma once
// A property value that is a sampled number: samples go into a ring of recent values, and the property reports one
// aggregate of that ring (its average or maximum) when the event is sent. All aggregators made over one
// AggregationInfo share its ring; the first of them fixes the ring's size.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "telemetry/library/circular_buffer.h"

namespace Telemetry {

class Sample {
 public:
  using Buffer = std::shared_ptr<ThreadSafeCircularBuffer>;
  using Sampler = std::function<uint64_t()>;
  using Aggregation = std::function<uint64_t(const Buffer&)>;

  struct AggregationInfo {
    // The period is in seconds and must be at least 1; the windows of the aggregators are in minutes.
    AggregationInfo(uint64_t samplingPeriod, Sampler sampler, Aggregation aggregation, Buffer buffer = {});

    uint64_t samplingPeriod;
    Sampler sampler;
    Aggregation aggregation;
    Buffer buffer;
  };

  class AggregatorImpl {
   public:
    // Creates the information's ring when it has none yet: window x 60 / sampling period slots.
    AggregatorImpl(std::shared_ptr<AggregationInfo> information, uint32_t window);
    std::string ToString() const;

   private:
    std::shared_ptr<AggregationInfo> information_;
  };

  explicit Sample(std::shared_ptr<AggregationInfo> information);

  // A window other than 0 makes a new current aggregator; 0 only returns the current one (possibly empty).
  std::shared_ptr<AggregatorImpl> GetAggregator(uint32_t window);
  // The aggregate as text; empty while no aggregator was made.
  std::string Render();

  static void TakeSample(AggregationInfo& information);
  static uint64_t Average(const Buffer& buffer);
  static uint64_t Maximum(const Buffer& buffer);

 private:
  std::shared_ptr<AggregationInfo> information_;
  std::shared_ptr<AggregatorImpl> aggregator_;
};

// The two aggregation functions as constant callables of the aggregation type.
extern const Sample::Aggregation kAverageAggregation;
extern const Sample::Aggregation kMaximumAggregation;

}  // namespace Telemetry
