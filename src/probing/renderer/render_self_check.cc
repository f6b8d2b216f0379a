#include "probing/renderer/render_self_check.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include <algorithm>
#include <chrono>
#include <new>

#include "gfx/gfx_render.h"
#include "probing/registry_results.h"
#include "probing/renderer/desktop_render_test.h"
#include "probing/renderer/test_engine_tables.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

namespace ipc = boost::interprocess;

constexpr char kMutexName[] = "GfxRenderSelfCheckMutex";
constexpr auto kLockWait = std::chrono::microseconds(3'000'000);
constexpr int kLockAttempts = 5;
constexpr uint32_t kAllEngineTypes[] = {WARP, GPU, D3D_ENGINE, COPY_ENGINE, COMPUTE_ENGINE, ALL_ENGINES};

// Holds the named mutex locked. A lock held past the wait, or left by a process that died holding it (which the
// mutex reports by throwing, once a waiter's time has run out or at once after that), is broken by making the mutex
// afresh.
class SelfCheckLock {
 public:
  bool Take() {
    mutex_ = std::make_unique<ipc::named_mutex>(ipc::open_or_create, kMutexName);
    const auto deadline =
        boost::posix_time::microsec_clock::universal_time() + boost::posix_time::microseconds(kLockWait.count());
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
      if (attempt > 0) {
        mutex_.reset();
        ipc::named_mutex::remove(kMutexName);
        mutex_ = std::make_unique<ipc::named_mutex>(ipc::open_or_create, kMutexName);
      }
      if (LockedBy(deadline)) {
        locked_ = true;
        return true;
      }
    }
    return false;
  }
  ~SelfCheckLock() {
    if (locked_) mutex_->unlock();
  }

 private:
  bool LockedBy(const boost::posix_time::ptime& deadline) {
    try {
      if (mutex_->timed_lock(deadline)) return true;
      DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: the lock is held");
    } catch (const ipc::interprocess_exception& error) {
      DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: %s", error.what());
    }
    return false;
  }

  std::unique_ptr<ipc::named_mutex> mutex_;
  bool locked_ = false;
};

}  // namespace

GfxRenderSelfCheck::GfxRenderSelfCheck() : store_(CreateRenderCapsCache()) {
  TestEngineTables::Reset();
}

GfxRenderSelfCheck::~GfxRenderSelfCheck() {
  CleanUp();
}

std::string GfxRenderSelfCheck::EngineTypeToString(uint32_t engineType) {
  const auto store = CreateRenderCapsCache();
  if (!store) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::EngineTypeToString: no store");
    return "FailToConvertEngineTypeToString";
  }
  return store->EngineTypeToString(engineType);
}

bool GfxRenderSelfCheck::IsRenderSupported(uint32_t engineType) {
  const auto store = CreateRenderCapsCache();
  RenderResult result{engineType};
  if (!store || !store->ReadRenderSupport(result)) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::IsRenderSupported: nothing cached for %s",
              EngineTypeToString(engineType).c_str());
    return false;
  }
  DVQ_TRACE(DVQ_INFO, "GfxRenderSelfCheck::IsRenderSupported: %s %s", EngineTypeToString(engineType).c_str(),
            result.Supported ? "supported" : "not supported");
  return result.Supported;
}

void GfxRenderSelfCheck::ReadCachedResults() {
  results_.clear();
  for (const uint32_t engine : kAllEngineTypes) {
    RenderResult result{engine};
    if (store_->ReadRenderSupport(result))
      results_.push_back(result);
    else
      DVQ_TRACE(DVQ_INFO, "GfxRenderSelfCheck::ReadCachedResults: %s not cached", EngineTypeToString(engine).c_str());
  }
}

RenderSelfCheckParams GfxRenderSelfCheck::BuildTestCases(const RenderSelfCheckParams& params) {
  RenderSelfCheckParams tests = params;
  if (params.ignoreCache) return tests;
  if (!store_) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::BuildTestCases: no store, every engine is tested");
    return tests;
  }
  if (store_->ReadRunState() != kRunStateAbsent) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::BuildTestCases: the self-check ran before on this GPU");
    return {};
  }
  ReadCachedResults();
  for (const RenderResult& cached : results_) tests.engineTypes.erase(cached.EngineType);
  return tests;
}

bool GfxRenderSelfCheck::InitRenderContext() {
  TestEngineTables::Load();
  tablesLoaded_ = true;
  layout_ = TestMonitorLayout();
  renderContext_ = std::shared_ptr<GfxRenderContext>(CreateGfxContext(), ContextDelete());
  contextHandle_ = renderContext_.get();
  options_.contextHandle = &contextHandle_;
  if (!renderContext_) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::InitRenderContext: no render context");
    return false;
  }
  if (!store_ || !store_->WriteRunState(true)) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::InitRenderContext: the run state cannot be written");
    return false;
  }
  return true;
}

bool GfxRenderSelfCheck::EngineTest(uint32_t rendererKind, uint32_t engineType, bool dumpBitmaps) {
  RenderResult result{engineType};
  if (PrepareEngine(*renderContext_, layout_, rendererKind, engineType, startRecord_, options_.createPrimarySurface)) {
    const std::string name = store_ ? store_->EngineTypeToString(engineType) : EngineTypeToString(engineType);
    result = DesktopRenderTest(testContext_).Run(engineType, name, dumpBitmaps);
  }
  results_.push_back(result);
  return result.Supported;
}

bool GfxRenderSelfCheck::RunEngineTests(const std::vector<uint32_t>& engines, bool dumpBitmaps) {
  testContext_.SetUpForLayout(layout_, options_, startRecord_);
  bool result = true;
  for (const uint32_t engine : engines) {
    if (engine > ALL_ENGINES) {
      DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: no engine type %u", engine);
      result = false;
      continue;
    }
    EngineTest(kRendererKindSoftwareWindow, engine, dumpBitmaps);
  }
  return result;
}

bool GfxRenderSelfCheck::RunTestsWithoutMutex(const std::vector<uint32_t>& engines, bool dumpBitmaps) {
  if (!renderContext_) return false;
  return RunEngineTests(engines, dumpBitmaps);
}

bool GfxRenderSelfCheck::RunTestsUnderMutex(const std::vector<uint32_t>& engines, bool dumpBitmaps) {
  SelfCheckLock lock;
  try {
    if (!lock.Take()) return false;
  } catch (const ipc::interprocess_exception& error) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: %s (%d)", error.what(), error.get_native_error());
    return false;
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: %s", error.what());
    return false;
  }
  return RunEngineTests(engines, dumpBitmaps);
}

void GfxRenderSelfCheck::SaveResults() {
  if (!store_) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: no store, the results are lost");
    return;
  }
  for (const RenderResult& entry : results_)
    if (!store_->SaveRenderSupport(entry)) {
      DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: the results cannot be saved");
      break;
    }
  if (!store_->WriteRunState(false)) DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: the run state cannot be ended");
}

void GfxRenderSelfCheck::CleanUp() {
  results_.clear();
  testContext_.Reset();
  options_.contextHandle = nullptr;
  contextHandle_ = nullptr;
  renderContext_.reset();
  if (tablesLoaded_) {
    TestEngineTables::Unload();
    tablesLoaded_ = false;
  }
}

bool GfxRenderSelfCheck::Run(const RenderSelfCheckParams& params) {
  try {
    return RunSteps(params);
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: %s", error.what());
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: failed");
  }
  CleanUp();
  return false;
}

bool GfxRenderSelfCheck::RunSteps(const RenderSelfCheckParams& params) {
  const RenderSelfCheckParams tests = BuildTestCases(params);
  if (tests.engineTypes.empty()) {
    DVQ_TRACE(DVQ_INFO, "GfxRenderSelfCheck::Run: nothing to test");
    return true;
  }
  if (!InitRenderContext()) {
    // What was loaded and made so far goes now, not with a later run.
    CleanUp();
    return false;
  }
  std::vector<uint32_t> engines(tests.engineTypes.begin(), tests.engineTypes.end());
  std::sort(engines.begin(), engines.end());
  bool result = false;
  try {
    result = RunTestsUnderMutex(engines, tests.dumpBitmaps);
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: %s", error.what());
  }
  SaveResults();
  CleanUp();
  return result;
}

std::unique_ptr<IGfxRenderSelfCheck> CreateGfxRenderSelfCheck() {
  return std::unique_ptr<IGfxRenderSelfCheck>(new (std::nothrow) GfxRenderSelfCheck);
}

void RunRendererSelfCheck() {
  const std::unique_ptr<IGfxRenderSelfCheck> check = CreateGfxRenderSelfCheck();
  if (!check) return;
  RenderSelfCheckParams params;
  params.engineTypes = {std::begin(kAllEngineTypes), std::end(kAllEngineTypes)};
  if (!check->Run(params)) DVQ_TRACE(DVQ_ERROR, "QueryDecodeCapability: the renderer self-check could not test");
}

}  // namespace ovn::gfx
