#include "probing/decoders/decoder_caps.h"

#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "probing/decoders/decoder_caps_cache.h"
#include "probing/decoders/probe_log.h"
#include "probing/registry_results.h"
#include "trace/trace.h"
#include "win32/steady_clock.h"

namespace ovn::gfx::decoder {
namespace {

constexpr size_t kInitialBuckets = 8;
constexpr uint32_t kSingleFrameCount = 1;

template <typename Function>
uint64_t RunTimed(Function&& function) {
  constexpr int64_t kNsPerMs = 1'000'000;
  const int64_t start = win32::SteadyClockNanoseconds();
  function();
  return static_cast<uint64_t>((win32::SteadyClockNanoseconds() - start) / kNsPerMs);
}

// One record on the calling thread; several on a thread each, joined in list order.
template <typename Function>
void RunForEachParam(const DecodeParamList& tests, Function function) {
  if (tests.empty()) return;
  if (tests.size() == 1) {
    function(tests.front());
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(tests.size());
  for (const DecodeParam& test : tests) threads.emplace_back([&function, test] { function(test); });
  for (std::thread& thread : threads) thread.join();
}

// A test that throws counts as not run: the pair keeps no result.
template <typename Function>
auto Guarded(const char* what, Function function) {
  return [what, function](const DecodeParam& test) {
    try {
      function(test);
    } catch (const std::exception& error) {
      DVQ_TRACE(DVQ_ERROR, "%s: %s failed: %s", what, test.path.c_str(), error.what());
    } catch (...) {
      DVQ_TRACE(DVQ_ERROR, "%s: %s failed", what, test.path.c_str());
    }
  };
}

}  // namespace

uint32_t ComputeFramesPerSecond(uint32_t frames, int64_t milliseconds) {
  if (milliseconds <= 0) return 0;
  return static_cast<uint32_t>(frames * 1000u / static_cast<uint64_t>(milliseconds));
}

DecoderCaps::DecoderCaps(std::shared_ptr<IDecodeTester> tester)
    : results_(kInitialBuckets), tester_(std::move(tester)) {
  results_.max_load_factor(1.0f);
}

DecoderCaps::~DecoderCaps() {
  try {
    WaitForPendingWork();
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::DecoderCaps: the last test failed");
  }
}

bool DecoderCaps::DecodeSingleFrame(const DecodeParamList& tests, bool cacheDisabled) {
  return StartTests(tests, cacheDisabled, false);
}

bool DecoderCaps::DecodeStream(const DecodeParamList& tests, bool cacheDisabled) {
  return StartTests(tests, cacheDisabled, true);
}

bool DecoderCaps::StartTests(const DecodeParamList& requested, bool cacheDisabled, bool isStream) {
  try {
    DecodeParamList tests = SelectTestsToRun(requested, cacheDisabled, isStream);
    if (tests.empty()) return true;
    // An earlier task that nobody waited for still finishes first; its results stay in the map.
    if (pendingTask_.valid()) pendingTask_.wait();
    pendingTask_ = std::async(std::launch::async, [this, tests = std::move(tests), cacheDisabled, isStream] {
      return RunStateGuardedTask(tests, cacheDisabled, isStream);
    });
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::DecoderCaps: cannot start the tests: %s", error.what());
  }
  return true;
}

bool DecoderCaps::LoadCachedResults() {
  const auto cache = CreateDecoderCapsCache();
  return cache && cache->ReadDecoderSupport(results_);
}

bool DecoderCaps::SaveResults() {
  const auto cache = CreateDecoderCapsCache();
  return cache && cache->SaveDecoderSupport(results_);
}

DecodeParamList DecoderCaps::SelectTestsToRun(const DecodeParamList& requested, bool cacheDisabled, bool isStream) {
  if (cacheDisabled) return requested;
  LoadCachedResults();
  return FilterCachedTests(requested, isStream);
}

DecodeParamList DecoderCaps::FilterCachedTests(const DecodeParamList& requested, bool isStream) const {
  // A single-frame result (one frame) never stands for a stream test of the same pair.
  const uint32_t enoughFrames = isStream ? 2 : 1;
  DecodeParamList kept;
  for (const DecodeParam& test : requested) {
    const auto codec = results_.find(test.codec);
    if (codec != results_.end()) {
      const auto format = codec->second.find(test.format);
      if (format != codec->second.end() && format->second.NumberOfFrames >= enoughFrames) continue;
    }
    kept.push_back(test);
  }
  return kept;
}

uint64_t DecoderCaps::RunStateGuardedTask(const DecodeParamList& tests, bool cacheDisabled, bool isStream) {
  uint32_t state = kRunStateAbsent;
  if (const auto cache = CreateDecoderCapsCache()) {
    state = cache->ReadRunState();
    if (state == kRunStateStarted)
      ProbeLog(ProbeLogError(),
               "%s: previous state is started. current run will be ignored. create policy to choose video codec.",
               "DecoderCapsRunStatus");
    else
      cache->WriteRunState(1);
  }
  const bool startedBefore = state == kRunStateStarted;
  if (startedBefore && !cacheDisabled) return 0;

  struct EndRunState {
    bool write;
    ~EndRunState() {
      if (!write) return;
      if (const auto cache = CreateDecoderCapsCache()) cache->WriteRunState(0);
    }
  } endRunState{!startedBefore};

  return RunTimed([&] {
    if (isStream)
      RunForEachParam(tests, Guarded("ovn::gfx::decoder::DecoderCaps::DecodeStreamImpl",
                                     [this](const DecodeParam& test) { StreamStep(test); }));
    else
      RunForEachParam(tests, Guarded("ovn::gfx::decoder::DecoderCaps::DecodeSingleFrameImpl",
                                     [this](const DecodeParam& test) { SingleFrameStep(test); }));
  });
}

uint64_t DecodeSingleFrameTimed(IDecodeTester& decoder, const DecodeParam& test,
                                std::unique_ptr<IDecodedFrame>& frame) {
  return RunTimed([&] { frame = decoder.DecodeSingleFrame(test); });
}

void DecoderCaps::SingleFrameStep(const DecodeParam& test) {
  std::unique_ptr<IDecodedFrame> frame;
  uint64_t ms = 0;
  if (tester_)
    ms = DecodeSingleFrameTimed(*tester_, test, frame);
  else
    ProbeLog(ProbeLogError(), "%s: no decoder library", "ovn::gfx::decoder::DecoderCaps::DecodeSingleFrameImpl");
  DecodeResult result;
  result.Supported = frame != nullptr;
  result.NumberOfFrames = kSingleFrameCount;
  result.DecodeTimeInMs = static_cast<int64_t>(ms);
  result.FramePerSecond = kSingleFrameCount;
  SetResult(test.codec, test.format, result);
  if (!frame) return;
  if (test.validate && !frame->CompareBitmap(test.referenceBitmap)) {
    ProbeLog(ProbeLogInfo(), "%s: bitmap validation failed for %s ( %s )", "operator ()", CodecIdToString(test.codec),
             FormatIdToString(test.format));
    const std::lock_guard lock(resultsLock_);
    results_[test.codec][test.format].Supported = false;
  }
  if (!test.outputBitmap.empty()) frame->SaveBitmap(test.outputBitmap);
}

void DecoderCaps::StreamStep(const DecodeParam& test) {
  if (!tester_) {
    ProbeLog(ProbeLogError(), "%s: no decoder library", "ovn::gfx::decoder::DecoderCaps::DecodeStreamImpl");
    return;
  }
  const std::unique_ptr<IPreparedStream> stream = tester_->ReadStream(test);
  if (!stream) return;
  bool decoded = false;
  const uint64_t ms = RunTimed([&] { decoded = stream->Decode(); });
  DecodeResult result;
  result.Supported = decoded;
  result.NumberOfFrames = static_cast<uint32_t>(stream->PacketCount());
  result.DecodeTimeInMs = static_cast<int64_t>(ms);
  result.FramePerSecond = ComputeFramesPerSecond(result.NumberOfFrames, result.DecodeTimeInMs);
  SetResult(test.codec, test.format, result);
}

void DecoderCaps::SetResult(uint32_t codec, uint32_t format, const DecodeResult& result) {
  const std::lock_guard lock(resultsLock_);
  results_[codec][format] = result;
}

DecodeResult& DecoderCaps::Entry(uint32_t codec, uint32_t format) {
  auto [formats, added] = results_.try_emplace(codec, kInitialBuckets);
  if (added) formats->second.max_load_factor(1.0f);
  return formats->second[format];
}

void DecoderCaps::WaitForPendingWork() {
  if (!pendingTask_.valid()) return;
  std::future<uint64_t> task = std::move(pendingTask_);
  try {
    lastTaskResult_ = task.get();
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::DecoderCaps: a test task failed: %s", error.what());
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::DecoderCaps: a test task failed");
  }
  SaveResults();
}

// The getters first wait for the pending test, and answer zero when anything goes wrong: nothing may leave them.
template <typename Function>
auto DecoderCaps::Answer(Function query) -> decltype(query()) {
  try {
    WaitForPendingWork();
    return query();
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::DecoderCaps: a result query failed");
    return {};
  }
}

uint32_t DecoderCaps::GetNumberOfFrames(uint32_t codec, uint32_t format) {
  return Answer([&] { return Entry(codec, format).NumberOfFrames; });
}

int64_t DecoderCaps::GetDecodeTimeInMs(uint32_t codec, uint32_t format) {
  return Answer([&] { return Entry(codec, format).DecodeTimeInMs; });
}

uint64_t DecoderCaps::GetLastTaskResult() {
  return Answer([&] { return lastTaskResult_; });
}

bool DecoderCaps::IsSupported(uint32_t codec, uint32_t format) {
  return Answer([&] { return Entry(codec, format).Supported; });
}

uint32_t DecoderCaps::GetFramesPerSecond(uint32_t codec, uint32_t format) {
  return Answer([&] { return Entry(codec, format).FramePerSecond; });
}

uint32_t DecoderCaps::GetSupportedCodecs(uint32_t format) {
  return Answer([&] {
    uint32_t codecs = 0;
    for (auto& [codec, formats] : results_)
      if (formats[format].Supported) codecs |= codec;
    return codecs;
  });
}

int DecoderCaps::QxsrSupport(QxsrSupportRecord* record) {
  if (!tester_) return 0;
  try {
    return record ? tester_->FetchQxsrSupport(*record) : tester_->LoadQxsrSupport();
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::DecoderCaps::QxsrSupport failed");
    return 0;
  }
}

std::unique_ptr<IDecoderCaps> CreateDecoderCapsObject() {
  return std::unique_ptr<IDecoderCaps>(new (std::nothrow) DecoderCaps(DefaultDecodeTester()));
}

namespace {

struct ProcessDecoderCaps {
  std::mutex lock;  // guards the creation of caps
  std::unique_ptr<IDecoderCaps> caps;
};

ProcessDecoderCaps& Shared() {
  static ProcessDecoderCaps shared;
  return shared;
}

IDecoderCaps* SharedCaps(bool create) {
  ProcessDecoderCaps& shared = Shared();
  const std::lock_guard hold(shared.lock);
  if (!shared.caps && create) shared.caps = CreateDecoderCapsObject();
  return shared.caps.get();
}

}  // namespace

bool DecodeSingleFrame(const DecodeParamList& tests, bool cacheDisabled) {
  IDecoderCaps* caps = SharedCaps(true);
  return caps && caps->DecodeSingleFrame(tests, cacheDisabled);
}

bool DecodeStream(const DecodeParamList& tests, bool cacheDisabled) {
  IDecoderCaps* caps = SharedCaps(true);
  return caps && caps->DecodeStream(tests, cacheDisabled);
}

uint32_t GetNumberOfFrames(uint32_t codec, uint32_t format) {
  IDecoderCaps* caps = SharedCaps(false);
  return caps ? caps->GetNumberOfFrames(codec, format) : 0;
}

int64_t GetDecodeTimeInMs(uint32_t codec, uint32_t format) {
  IDecoderCaps* caps = SharedCaps(false);
  return caps ? caps->GetDecodeTimeInMs(codec, format) : 0;
}

uint64_t GetLastTaskResult() {
  IDecoderCaps* caps = SharedCaps(false);
  return caps ? caps->GetLastTaskResult() : 0;
}

bool IsSupported(uint32_t codec, uint32_t format) {
  IDecoderCaps* caps = SharedCaps(false);
  return caps && caps->IsSupported(codec, format);
}

uint32_t GetFramesPerSecond(uint32_t codec, uint32_t format) {
  IDecoderCaps* caps = SharedCaps(false);
  return caps ? caps->GetFramesPerSecond(codec, format) : 0;
}

uint32_t GetSupportedCodecs(uint32_t format) {
  IDecoderCaps* caps = SharedCaps(false);
  return caps ? caps->GetSupportedCodecs(format) : 0;
}

}  // namespace ovn::gfx::decoder
