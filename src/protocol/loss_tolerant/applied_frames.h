#pragma once
// The frame keys completed since the last base payload, as the loss-tolerant dependencies ask about them: whether
// every key from the base up to some key is complete. Kept as the unbroken run from the base and the keys beyond
// its gaps, so the answer comes from the set's shape and never from counting through a range of keys.

#include <cstdint>
#include <set>

class AppliedFrames {
 public:
  static constexpr size_t kMaxScattered = 65536;

  // {key}: a base payload completed frame key (0 after a reset).
  void RestartAt(uint64_t key) {
    base_ = key;
    runEnd_ = key;
    scattered_.clear();
  }
  void Add(uint64_t key) {
    if (key <= runEnd_) return;
    if (key != runEnd_ + 1) {
      // Beyond the bound the highest keys are forgotten: a dependency on them then waits, it never runs early.
      if (scattered_.size() < kMaxScattered || key < *scattered_.rbegin()) scattered_.insert(key);
      if (scattered_.size() > kMaxScattered) scattered_.erase(std::prev(scattered_.end()));
      return;
    }
    runEnd_ = key;
    for (auto next = scattered_.begin(); next != scattered_.end() && *next == runEnd_ + 1;
         next = scattered_.erase(next))
      runEnd_ = *next;
  }
  // Every key from the base to key, both included, is complete (true for a key below the base).
  bool CompleteUpTo(uint64_t key) const { return key < base_ || key <= runEnd_; }
  uint64_t Base() const { return base_; }

 private:
  uint64_t base_ = 0;
  uint64_t runEnd_ = 0;
  std::set<uint64_t> scattered_;
};
