#include "probing/renderer/render_self_check.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

#include "gfx/gfx_render.h"
#include "gfx/surface.h"
#include "probing/bitmap_file.h"
#include "probing/registry_results.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

namespace ipc = boost::interprocess;

constexpr char kMutexName[] = "GfxRenderSelfCheckMutex";
constexpr auto kLockWait = std::chrono::microseconds(3'000'000);
constexpr int kLockAttempts = 5;
constexpr uint8_t kSourceCopy = 0xCC;
constexpr int32_t kGap = 100;
constexpr uint32_t kFpsOfAZeroFrame = 100000;
constexpr uint32_t kBytesPerPixel = 4;
constexpr uint32_t kAllEngineTypes[] = {WARP, GPU, D3D_ENGINE, COPY_ENGINE, COMPUTE_ENGINE, ALL_ENGINES};

struct SceneRect {
  base::Rect rect;
  GfxColor color;
};

const GfxColor kBlack = GfxColor::Rgb(0, 0, 0);
const GfxColor kRed = GfxColor::Rgb(0xFF, 0, 0);
const base::Rect kRectA{200, 150, 800, 600};

base::Rect Below(const base::Rect& r) {
  return {r.left, r.bottom + kGap, r.right, r.bottom + kGap + (r.bottom - r.top)};
}
base::Rect RightOf(const base::Rect& r) {
  return {r.right + kGap, r.top, r.right + kGap + (r.right - r.left), r.bottom};
}

struct RendererRelease {
  void operator()(GfxRenderer* renderer) const { renderer->Release(); }
};

// Every rectangle holds its colour; the fourth byte of a pixel is not looked at. Rectangles must lie inside the
// read-back picture, or the verification fails.
bool ComparePixels(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                   const std::vector<SceneRect>& expected) {
  const uint32_t stride = width * kBytesPerPixel;
  for (size_t index = 0; index < expected.size(); ++index) {
    const auto& [r, color] = expected[index];
    DVQ_TRACE(DVQ_INFO, "ComparePixels: rectangle %zu, %d x %d", index, r.bottom - r.top, r.right - r.left);
    if (r.left < 0 || r.top < 0 || r.right > static_cast<int32_t>(width) || r.bottom > static_cast<int32_t>(height)) {
      DVQ_TRACE(DVQ_ERROR, "ComparePixels: the surface of %ux%u is smaller than the scene", width, height);
      return false;
    }
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint8_t* p = &pixels[size_t(y) * stride + size_t(x) * kBytesPerPixel];
        if (p[2] != color.redOrIndex || p[1] != color.green || p[0] != color.blue) {
          DVQ_TRACE(DVQ_ERROR,
                    " rect { %d, %d, %d, %d} Expected color { %u, %u, %u } Found color { %u, %u, %u } Index: (%d,%d)",
                    r.left, r.top, r.right, r.bottom, color.redOrIndex, color.green, color.blue, p[2], p[1], p[0],
                    x - r.left, y - r.top);
          return false;
        }
      }
  }
  return true;
}

bool VerifySurface(GfxSurface& surface, const std::vector<SceneRect>& expected, const std::string& dumpPath) {
  GfxBitmap* bitmap = surface.CreateReadbackBitmap();
  if (!bitmap) {
    DVQ_TRACE(DVQ_ERROR, "VerifySurface: no read-back bitmap");
    return false;
  }
  const uint32_t width = surface.Width(), height = surface.Height();
  std::vector<uint8_t> pixels(size_t{width} * kBytesPerPixel * height);
  const bool copied = bitmap->CopyOut({}, false, pixels.data(), width * kBytesPerPixel, 1);
  surface.ReleaseReadbackBitmap(bitmap);
  if (!copied) return false;
  if (!dumpPath.empty() && !SaveBitmapToFile(pixels.data(), width, height, dumpPath))
    DVQ_TRACE(DVQ_ERROR, "VerifySurface: cannot write %s", dumpPath.c_str());
  return ComparePixels(pixels, width, height, expected);
}

// One frame of the scene; elapsed covers the drawing only.
bool Frame(GfxSurface& surface, const std::string& dumpPath, uint64_t& elapsedMs) {
  const auto start = std::chrono::steady_clock::now();
  const base::Rect whole{0, 0, static_cast<int32_t>(surface.Width()), static_cast<int32_t>(surface.Height())};
  const base::Rect b = Below(kRectA), c = RightOf(kRectA), d = RightOf(b);
  const uint32_t w = kRectA.right - kRectA.left, h = kRectA.bottom - kRectA.top;
  const std::vector<uint8_t> image = SolidColorPixels({kRed.redOrIndex, kRed.green, kRed.blue}, w, h);
  BitmapDescription description;
  description.width = w;
  description.height = h;
  description.colorMode = kColorMode32Bpp;
  description.stride = w * kBytesPerPixel;
  base::Rect drawn = c;
  const struct {
    const char* what;
    bool done;
  } steps[] = {
      {"fill", surface.SolidFill(&whole, &kBlack, 0, nullptr)},
      {"fill A", surface.SolidFill(&kRectA, &kRed, 0, nullptr)},
      {"copy to B",
       surface.ScrToScrBlt({b.left, b.top}, {kRectA.left, kRectA.top}, w, h, kSourceCopy, nullptr, nullptr)},
      {"image to C", surface.BitBlt(nullptr, &drawn, {c.left, c.top}, 0, nullptr, description, image.data(),
                                    description.stride, kSourceCopy, nullptr, nullptr)},
      {"copy to D", surface.ScrToScrBlt({d.left, d.top}, {b.left, b.top}, w, h, kSourceCopy, nullptr, nullptr)},
  };
  for (const auto& step : steps)
    if (!step.done) {
      DVQ_TRACE(DVQ_ERROR, "Frame: %s failed", step.what);
      return false;
    }
  elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return VerifySurface(surface, {{kRectA, kRed}, {b, kRed}, {c, kRed}, {d, kRed}}, dumpPath);
}

}  // namespace

TestRendererFactory& TestRendererMaker() {
  static TestRendererFactory maker = [](uint32_t, const RendererParams& params) { return GfxInitRenderer(&params); };
  return maker;
}

GfxRenderSelfCheck::GfxRenderSelfCheck() : store_(CreateRenderCapsCache()) {}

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

bool GfxRenderSelfCheck::RunTestsUnderMutex(const std::vector<uint32_t>& engines, bool dumpBitmaps) {
  std::unique_ptr<ipc::named_mutex> mutex;
  try {
    mutex = std::make_unique<ipc::named_mutex>(ipc::open_or_create, kMutexName);
    const auto deadline =
        boost::posix_time::microsec_clock::universal_time() + boost::posix_time::microseconds(kLockWait.count());
    bool locked = false;
    for (int attempt = 0; attempt < kLockAttempts && !locked; ++attempt) {
      if (attempt > 0) {
        // A lock left by a process that died holding it is broken by making the mutex afresh.
        mutex.reset();
        ipc::named_mutex::remove(kMutexName);
        mutex = std::make_unique<ipc::named_mutex>(ipc::open_or_create, kMutexName);
      }
      locked = mutex->timed_lock(deadline);
      if (!locked)
        DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: attempt %d found the lock held", attempt);
    }
    if (!locked) return false;
  } catch (const ipc::interprocess_exception& error) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: %s (%d)", error.what(), error.get_native_error());
    return false;
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: %s", error.what());
    return false;
  }
  bool result = true;
  for (const uint32_t engine : engines) {
    if (engine > ALL_ENGINES) {
      DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::RunTestsUnderMutex: no engine type %u", engine);
      result = false;
      continue;
    }
    EngineTest(engine, dumpBitmaps);
  }
  mutex->unlock();
  return result;
}

bool GfxRenderSelfCheck::EngineTest(uint32_t engineType, bool dumpBitmaps) {
  RenderResult result{engineType};
  RendererParams params;
  params.width = kTestSurfaceWidth;
  params.height = kTestSurfaceHeight;
  const std::unique_ptr<GfxRenderer, RendererRelease> renderer(TestRendererMaker()(engineType, params));
  GfxSurface* surface = renderer ? renderer->CreateSurface(0, kTestSurfaceWidth, kTestSurfaceHeight) : nullptr;
  if (surface) {
    const std::string name = EngineTypeToString(engineType);
    const std::string dumpPath = dumpBitmaps ? "DesktopRenderSingleMonitor_" + name + ".bmp" : std::string();
    uint64_t sum = 0;
    bool passed = false;
    for (uint32_t frame = 0; frame < kTestFrames; ++frame) {
      uint64_t elapsed = 0;
      passed = Frame(*surface, dumpPath, elapsed);
      if (!passed) {
        DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::EngineTest: %s failed frame %u", name.c_str(), frame);
        break;
      }
      sum += elapsed;
    }
    const uint64_t average = sum / kTestFrames;
    DVQ_TRACE(DVQ_INFO, "GfxRenderSelfCheck::EngineTest: %s, %llu ms a frame", name.c_str(),
              static_cast<unsigned long long>(average));
    if (passed) {
      result.Supported = true;
      result.NumberOfFrames = 1;
      result.RenderTimeInMs = average;
      result.FramePerSecond = average ? static_cast<uint32_t>(1000 / average) : kFpsOfAZeroFrame;
    }
    renderer->DestroySurface(surface);
    surface->Release();
  }
  results_.push_back(result);
  return result.Supported;
}

bool GfxRenderSelfCheck::Run(const RenderSelfCheckParams& params) {
  const RenderSelfCheckParams tests = BuildTestCases(params);
  if (tests.engineTypes.empty()) {
    DVQ_TRACE(DVQ_INFO, "GfxRenderSelfCheck::Run: nothing to test");
    return true;
  }
  if (!store_ || !store_->WriteRunState(true)) {
    DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: the run state cannot be written");
    return false;
  }
  std::vector<uint32_t> engines(tests.engineTypes.begin(), tests.engineTypes.end());
  std::sort(engines.begin(), engines.end());
  const bool result = RunTestsUnderMutex(engines, tests.dumpBitmaps);
  for (const RenderResult& entry : results_)
    if (!store_->SaveRenderSupport(entry)) {
      DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: the results cannot be saved");
      break;
    }
  if (!store_->WriteRunState(false)) DVQ_TRACE(DVQ_ERROR, "GfxRenderSelfCheck::Run: the run state cannot be ended");
  results_.clear();
  return result;
}

std::unique_ptr<IGfxRenderSelfCheck> CreateGfxRenderSelfCheck() {
  return std::unique_ptr<IGfxRenderSelfCheck>(new (std::nothrow) GfxRenderSelfCheck);
}

void RunRendererSelfCheck() {
  const std::unique_ptr<IGfxRenderSelfCheck> check = CreateGfxRenderSelfCheck();
  if (!check) return;
  RenderSelfCheckParams params;
  params.engineTypes = {kAllEngineTypes, kAllEngineTypes + std::size(kAllEngineTypes)};
  if (!check->Run(params)) DVQ_TRACE(DVQ_ERROR, "QueryDecodeCapability: the renderer self-check could not test");
}

}  // namespace ovn::gfx
