#pragma once
// The decoder probe: runs decoder tests on worker threads, keeps one result per (codec, format) pair, saves them
// to the per-adapter registry cache and answers questions about them. Results already cached are not measured
// again. One owner (the probe runner) calls it from one thread at a time; the tests store their results under the
// results lock.

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>

#include "probing/decoders/decode_param.h"
#include "probing/decoders/decode_result.h"
#include "probing/decoders/decode_tester.h"

namespace ovn::gfx::decoder {

// The super-resolution support that the decoder library reports.
struct QxsrSupportRecord {
  uint16_t supported = 0;  // only the first byte is the flag
  uint16_t parameters[7] = {};
  uint32_t last = 0;
};

// No exception leaves any of these operations.
class IDecoderCaps {
 public:
  virtual ~IDecoderCaps() = default;
  virtual bool DecodeSingleFrame(const DecodeParamList& tests, bool cacheDisabled) = 0;
  virtual bool DecodeStream(const DecodeParamList& tests, bool cacheDisabled) = 0;
  virtual uint32_t GetNumberOfFrames(uint32_t codec, uint32_t format) = 0;
  virtual int64_t GetDecodeTimeInMs(uint32_t codec, uint32_t format) = 0;
  virtual uint64_t GetLastTaskResult() = 0;
  virtual bool IsSupported(uint32_t codec, uint32_t format) = 0;
  virtual uint32_t GetFramesPerSecond(uint32_t codec, uint32_t format) = 0;
  virtual uint32_t GetSupportedCodecs(uint32_t format) = 0;
  // Null: the library loads its support (LoadQxsrSupport); otherwise it fills the record (FetchQxsrSupport).
  virtual int QxsrSupport(QxsrSupportRecord* record) = 0;
};

class DecoderCaps final : public IDecoderCaps {
 public:
  explicit DecoderCaps(std::shared_ptr<IDecodeTester> tester);
  ~DecoderCaps() override;

  bool DecodeSingleFrame(const DecodeParamList& tests, bool cacheDisabled) override;
  bool DecodeStream(const DecodeParamList& tests, bool cacheDisabled) override;
  uint32_t GetNumberOfFrames(uint32_t codec, uint32_t format) override;
  int64_t GetDecodeTimeInMs(uint32_t codec, uint32_t format) override;
  uint64_t GetLastTaskResult() override;
  bool IsSupported(uint32_t codec, uint32_t format) override;
  uint32_t GetFramesPerSecond(uint32_t codec, uint32_t format) override;
  uint32_t GetSupportedCodecs(uint32_t format) override;
  int QxsrSupport(QxsrSupportRecord* record) override;

  // The adapter's cached results read into the map, and the whole map saved, each through a fresh cache object.
  bool LoadCachedResults();
  bool SaveResults();

 private:
  bool StartTests(const DecodeParamList& requested, bool cacheDisabled, bool isStream);
  DecodeParamList SelectTestsToRun(const DecodeParamList& requested, bool cacheDisabled, bool isStream);
  DecodeParamList FilterCachedTests(const DecodeParamList& requested, bool isStream) const;
  uint64_t RunStateGuardedTask(const DecodeParamList& tests, bool cacheDisabled, bool isStream);
  void SingleFrameStep(const DecodeParam& test);
  void StreamStep(const DecodeParam& test);
  void SetResult(uint32_t codec, uint32_t format, const DecodeResult& result);
  DecodeResult& Entry(uint32_t codec, uint32_t format);
  void WaitForPendingWork();
  template <typename Function>
  auto Answer(Function query) -> decltype(query());

  std::mutex resultsLock_;
  DecodeResultMap results_;
  std::future<uint64_t> pendingTask_;
  uint64_t lastTaskResult_ = 0;
  std::shared_ptr<IDecodeTester> tester_;
};

// Null when memory runs out. Uses DefaultDecodeTester().
std::unique_ptr<IDecoderCaps> CreateDecoderCapsObject();

// Frames times 1000 (in 32 bits) divided by the milliseconds; 0 for 0 ms.
uint32_t ComputeFramesPerSecond(uint32_t frames, int64_t milliseconds);

// A single-frame test decoded, in whole milliseconds: reading the file and opening and closing the decoder count,
// checking and saving the frame do not.
uint64_t DecodeSingleFrameTimed(IDecodeTester& decoder, const DecodeParam& test, std::unique_ptr<IDecodedFrame>& frame);

// The probe operations on one process-wide probe object, for callers beside the probe runner. The two tests make
// the object on first use; the questions answer 0 or false before that. It is destroyed at process exit, after its
// last test has ended.
bool DecodeSingleFrame(const DecodeParamList& tests, bool cacheDisabled);
bool DecodeStream(const DecodeParamList& tests, bool cacheDisabled);
uint32_t GetNumberOfFrames(uint32_t codec, uint32_t format);
int64_t GetDecodeTimeInMs(uint32_t codec, uint32_t format);
uint64_t GetLastTaskResult();
bool IsSupported(uint32_t codec, uint32_t format);
uint32_t GetFramesPerSecond(uint32_t codec, uint32_t format);
uint32_t GetSupportedCodecs(uint32_t format);

}  // namespace ovn::gfx::decoder
