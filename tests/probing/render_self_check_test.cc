/*
 * Runs the renderer self-check end to end and reads its outcome back from the results store.
 * TestRendererMaker and RendererRetryWait are process-wide hooks through which a test watches,
 * refuses or replaces the renderers that the check asks for, so the fixtures put the defaults back
 * afterwards. Other tests prepare the surroundings instead: a stored result or run state, a lock
 * held by a forked process, or a session's engine tables loaded with GfxLoadTable. The last test
 * wraps real renderers so that they draw one wrong pixel or report another kind.
 */
#include "probing/renderer/render_self_check.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/helper_libraries.h"
#include "gfx/gfx_render.h"
#include "gfx/surface.h"
#include "probe_fixture.h"
#include "probing/renderer/test_render_context.h"
#include "win32/machine_testing.h"

namespace probing_test {
namespace {

using namespace ovn::gfx;

// The record's context field holds the address of a pointer to the context, hence the two
// dereferences.
GfxRenderContext& ContextOf(const RendererParams& startRecord) {
  return **reinterpret_cast<GfxRenderContext* const*>(startRecord.context);
}

// The engine type that the self-check configured the context for.
uint32_t EngineOf(const RendererParams& startRecord) {
  const GfxRenderContext& context = ContextOf(startRecord);
  switch (context.EngineFlags()) {
    case 0x91:
      return D3D_ENGINE;
    case 0x85:
      return COPY_ENGINE;
    case 0x89:
      return COMPUTE_ENGINE;
    case 0x9D:
      return ALL_ENGINES;
    // WARP and GPU both run with flags of 0, so the adapter tells them apart. A flag word not
    // listed above ends up here too.
    default:
      return context.SoftwareAdapter() ? WARP : GPU;
  }
}

// A session's engine tables as the renderer library binds them: only the graphics library, counting mode objects.
struct SessionTables {
  // The counters run on from test to test, so a test notes their values first and compares
  // differences.
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> released{0};
  static constexpr uint64_t kObject = 0x5E55;

  // The name must not be null, since a string_view is made from it. A library other than the
  // graphics one is refused with 4 and *table is left as it was.
  static uint32_t Bind(const char* name, void*, const void** table) {
    if (std::string_view(name) != engine::library_name::kGraphics) return 4;
    *table = &graphics;
    return 0;
  }
  static uint32_t Make(uint32_t, const engine::ModeArgument*, uint64_t* object) {
    ++made;
    *object = kObject;
    return 0;
  }
  static uint32_t Release(uint64_t* object) {
    // An object that did not come from Make is not counted, so the count speaks for this session's
    // objects alone.
    if (*object == kObject) ++released;
    return 0;
  }
  // The table starts value-initialised and gets two entries; a renderer bound to it can rely on no
  // others.
  static inline engine::GraphicsLibrary graphics = [] {
    engine::GraphicsLibrary library{};
    library.createModeObject = Make;
    library.releaseModeObject = Release;
    return library;
  }();
  static inline engine::EngineFunctionTable root{{}, Bind};
};

class RenderSelfCheckTest : public ProbeTest {
 protected:
  void SetUp() override {
    ProbeTest::SetUp();
    // Waits are noted instead of slept, so retries cost no time and their lengths can be compared.
    // The function holds this fixture's address and must not outlive it; TearDown replaces it.
    RendererRetryWait() = [this](std::chrono::milliseconds wait) { waits_.push_back(wait.count()); };
  }
  void TearDown() override {
    // The makers set by the tests capture locals of the test body by reference. Those are gone by
    // now, so the maker has to be replaced before anything else asks for a renderer.
    TestRendererMaker() = [](const RendererParams& record) { return GfxInitRenderer(&record); };
    RendererRetryWait() = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    win32::testing::ClearFailures();
    ProbeTest::TearDown();
  }
  // The numbers are WARP to ALL_ENGINES in order. With the last flag false, an engine that has a
  // stored result is not tested again; the lock test sets it to true and gets WARP tested twice.
  static RenderSelfCheckParams AllEngines() { return {{0, 1, 2, 3, 4, 5}, false, false}; }
  RenderCapsCache store_;
  std::vector<int64_t> waits_;
};

TEST_F(RenderSelfCheckTest, TheFirstRunTestsEveryEngineAndTheSecondNone) {
  std::vector<uint32_t> engines, words;
  // The maker sees each record just before the real renderer is made from it, which is the moment
  // to check the window and the context that the check has set up.
  TestRendererMaker() = [&](const RendererParams& record) {
    engines.push_back(EngineOf(record));
    words.push_back(ContextOf(record).EngineFlags());
    const HWND window = reinterpret_cast<HWND>(record.window);
    EXPECT_TRUE(IsWindow(window) && !IsWindowVisible(window));
    EXPECT_EQ(record.width, 1920u);
    EXPECT_EQ(record.height, 1200u);
    EXPECT_EQ(ContextOf(record).Window(), record.window);
    // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a packed field,
    // so the value is copied out first.
    const uint16_t presentInterval = ContextOf(record).Settings()->presentInterval;  // a packed field
    EXPECT_EQ(presentInterval, 0);
    return GfxInitRenderer(&record);
  };
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  EXPECT_EQ(engines, (std::vector<uint32_t>{WARP, GPU, D3D_ENGINE, COPY_ENGINE, COMPUTE_ENGINE, ALL_ENGINES}));
  // The same words as in EngineOf, in decimal: 0x91 is 145, 0x85 is 133, 0x89 is 137 and 0x9D is
  // 157.
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 0, 145, 133, 137, 157}));
  EXPECT_EQ(store_.ReadRunState(), uint32_t{kRunStateOther});
  for (uint32_t engine = WARP; engine <= ALL_ENGINES; ++engine) {
    RenderResult result{engine};
    ASSERT_TRUE(store_.ReadRenderSupport(result)) << engine;
    EXPECT_TRUE(result.Supported);
    EXPECT_EQ(result.NumberOfFrames, 1u);
    // The rate is a whole-number division: 3 ms gives 333. A frame that took less than a
    // millisecond is stored as 0 ms, and gets 100000 in place of a division by zero.
    EXPECT_EQ(result.FramePerSecond, result.RenderTimeInMs ? 1000 / result.RenderTimeInMs : 100000);
  }
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  // Still the six of the first run: the second found a stored result for every engine and asked
  // for no renderer.
  EXPECT_EQ(engines.size(), 6u);
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->IsRenderSupported(COPY_ENGINE));
}

TEST_F(RenderSelfCheckTest, ARunThatDiedLeavesEveryEngineUnsupported) {
  // Leaves the state at 1, as a run does that ends before it can write the finished state.
  ASSERT_TRUE(store_.WriteRunState(true));
  int made = 0;
  TestRendererMaker() = [&made](const RendererParams& record) {
    ++made;
    return GfxInitRenderer(&record);
  };
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  // The run itself succeeds, but no engine is started: whatever ended the earlier run is not met
  // again.
  EXPECT_EQ(made, 0);
  for (uint32_t engine = WARP; engine <= ALL_ENGINES; ++engine)
    EXPECT_FALSE(CreateGfxRenderSelfCheck()->IsRenderSupported(engine));
}

TEST_F(RenderSelfCheckTest, AnUnknownEngineFailsTheRunButTheOthersAreSaved) {
  // 142 is 1000 / 7 rounded down. A fresh measurement could give another rate, so finding 142
  // afterwards shows that the stored result was kept.
  ASSERT_TRUE(store_.SaveRenderSupport({COMPUTE_ENGINE, true, 1, 7, 142}));
  // 7 lies outside WARP to ALL_ENGINES. It stands last in the list, so the test shows that results
  // found before it are kept, and says nothing of engines listed after it.
  EXPECT_FALSE(CreateGfxRenderSelfCheck()->Run({{0, 4, 7}, false, false}));
  RenderResult warp{WARP}, compute{COMPUTE_ENGINE};
  EXPECT_TRUE(store_.ReadRenderSupport(warp));
  ASSERT_TRUE(store_.ReadRenderSupport(compute));
  // The cached engine was not measured again.
  EXPECT_EQ(compute.FramePerSecond, 142u);
}

TEST_F(RenderSelfCheckTest, ARendererIsAskedForFiveTimesWithGrowingWaits) {
  int calls = 0;
  // GPU never starts; D3D_ENGINE starts at its third attempt.
  TestRendererMaker() = [&calls](const RendererParams& record) -> GfxRenderer* {
    const uint32_t engine = EngineOf(record);
    if (engine == GPU) return nullptr;
    // GPU has returned above, so calls counts the attempts for D3D_ENGINE alone: 1 and 2 are
    // refused and 3 gets a renderer.
    if (engine == D3D_ENGINE && ++calls < 3) return nullptr;
    return GfxInitRenderer(&record);
  };
  ::testing::internal::CaptureStderr();
  // The run returns true although GPU never started: an engine without a renderer is a result to
  // store, not a failure of the run.
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run({{GPU, D3D_ENGINE}, false, true}));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  // The wait starts at 50 ms and doubles. GPU fails five times and waits after the first four;
  // D3D_ENGINE fails twice and waits 50 and 100. The wait starts again at 50 for the second
  // engine.
  EXPECT_EQ(waits_, (std::vector<int64_t>{50, 100, 200, 400, 50, 100}));
  EXPECT_NE(lines.find("[TestGfxRenderContext] GfxInitRenderer failed (attempt 4/5), retrying in 400 ms...\n"),
            std::string::npos);
  // No wait follows the fifth attempt, so no retry is announced for it.
  EXPECT_EQ(lines.find("(attempt 5/5)"), std::string::npos);
  EXPECT_NE(lines.find("[TestGfxRenderContext] GfxInitRenderer failed (attempt 1/5), retrying in 50 ms...\n"
                       "[TestGfxRenderContext] GfxInitRenderer failed (attempt 2/5), retrying in 100 ms...\n"),
            std::string::npos);
  // Four lines for GPU and two for D3D_ENGINE. Any other line written to stderr during the run
  // would break this count.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6);
  EXPECT_FALSE(CreateGfxRenderSelfCheck()->IsRenderSupported(GPU));
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->IsRenderSupported(D3D_ENGINE));
}

// Another process holds the self-check's lock and keeps it: after waiting the 3 s, the check breaks the lock by
// making the mutex afresh and runs its tests. Then another process locks it and dies holding it: the lock reports its
// dead holder, and the check breaks it too. (One test, since both hold the machine's one lock; ctest runs it alone,
// since a session of any other test takes that lock too and may break it first.)
TEST_F(RenderSelfCheckTest, ALockThatAnotherProcessHoldsForLongerThanTheWaitOrLeftIsBroken) {
  namespace ipc = boost::interprocess;
  // Opened here, so that the child only locks what is already mapped.
  ipc::named_mutex held(ipc::open_or_create, "GfxRenderSelfCheckMutex");
  // The child reports through this pipe whether it has the lock, so that the check below does not
  // start before the lock is held.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    // A lock held by some other process makes the child give up after ten seconds and report 0,
    // rather than hang.
    const auto deadline = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::seconds(10);
    const char locked = held.timed_lock(deadline) ? 1 : 0;
    if (::write(ready[1], &locked, 1) != 1 || !locked) ::_exit(1);
    ::sleep(60);  // holds the lock until it is killed
    ::_exit(0);
  }
  ::close(ready[1]);
  pollfd answer{ready[0], POLLIN, 0};
  char locked = 0;
  // The parent has closed its own write end, so a child that dies without a word ends the poll
  // with end of file. The read then returns 0, which counts as no answer.
  const bool answered = ::poll(&answer, 1, 10'000) == 1 && ::read(ready[0], &locked, 1) == 1;
  ::close(ready[0]);
  int made = 0;
  TestRendererMaker() = [&made](const RendererParams& record) {
    ++made;
    return GfxInitRenderer(&record);
  };
  const auto start = std::chrono::steady_clock::now();
  // Without a confirmed holder the check is not run at all, since its waiting time would mean
  // nothing.
  const bool ran = answered && locked && CreateGfxRenderSelfCheck()->Run({{WARP}, false, true});
  const auto waited = std::chrono::steady_clock::now() - start;
  ::kill(holder, SIGKILL);
  int status = 0;
  ::waitpid(holder, &status, 0);
  // Asserted only now, after the child is killed and reaped: an ASSERT leaves the test at once,
  // and an earlier one would leave the child sleeping with the lock.
  ASSERT_TRUE(answered && locked) << "the other process did not get the lock";
  EXPECT_TRUE(ran);
  EXPECT_EQ(made, 1);
  // A little under the 3 s, to allow for differences between the clock of the wait and the steady
  // clock used here.
  EXPECT_GE(waited, std::chrono::milliseconds(2900))
      << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
  RenderResult warp{WARP};
  ASSERT_TRUE(store_.ReadRenderSupport(warp));
  EXPECT_TRUE(warp.Supported);

  // Opened again, because the check has made the mutex afresh: held still maps the old one, and
  // locking that would not stand in the way of the next run.
  ipc::named_mutex left(ipc::open_or_create, "GfxRenderSelfCheckMutex");
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) {
    const auto deadline = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::seconds(10);
    ::_exit(left.timed_lock(deadline) ? 0 : 1);  // ends with the lock held
  }
  // Waiting for the child's end makes sure that the holder is dead, and not just slow, when the
  // check meets the lock.
  ASSERT_EQ(::waitpid(dead, &status, 0), dead);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process did not get the lock";
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run({{WARP}, false, true}));
  // The count goes on from the first part. WARP is tested again despite its stored result, because
  // the last flag is true.
  EXPECT_EQ(made, 2);
}

TEST_F(RenderSelfCheckTest, ARunThatCannotStartGivesBackItsTables) {
  GfxLoadTable(&SessionTables::root, 1);
  // With registry writes refused, the run cannot record that it has started, so it has to give up
  // and undo what it set up.
  win32::testing::FailEveryCall("RegSetValueExW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  win32::testing::ClearFailures();
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run({{WARP}, false, false}));
  // The session closes: nothing of it, and nothing of the failed run, stays loaded.
  GfxUnloadTable();
  // Taken after the unload, so that the next renderer shows which tables are in force. Had the
  // failed run kept its tables loaded, the unload could leave the session's in place, and the
  // count would rise.
  const int made = SessionTables::made;
  RendererParams params{};
  GfxInitRenderer(&params)->Release();
  EXPECT_EQ(SessionTables::made, made);
}

TEST_F(RenderSelfCheckTest, ASessionDrawingWhileTheSelfCheckRunsIsNotHarmed) {
  GfxLoadTable(&SessionTables::root, 1);
  // Noted before the session's renderer is made, so that renderer accounts for the first step in
  // the made count.
  const int made = SessionTables::made, released = SessionTables::released;
  RendererParams params{};
  params.width = 64;
  params.height = 64;
  GfxRenderer* session = GfxInitRenderer(&params);
  GfxSurface* surface = session->CreateSurface(0, 64, 64);
  std::atomic<bool> done{false};
  std::atomic<int> frames{0}, wrong{0};
  std::thread drawing([&] {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    // Draws until the check is over, but at least two frames, however short the check is. The
    // shade wraps from 255 to 0, which does no harm, as each frame is compared with its own shade.
    for (uint8_t shade = 1; !done || frames < 2; ++shade, ++frames) {
      const base::Rect all{0, 0, 64, 64};
      const GfxColor colour = GfxColor::Rgb(shade, 0, 0);
      surface->SolidFill(&all, &colour, 0, nullptr);
      GfxBitmap* bitmap = surface->CreateReadbackBitmap();
      bitmap->CopyOut({}, false, pixels.data(), 64 * 4, 1);
      surface->ReleaseReadbackBitmap(bitmap);
      // Red is the third byte of a pixel. The buffer has 16384 bytes, so index 16382 is the red of
      // the last pixel, which starts at 16380; the two comparisons cover opposite corners.
      if (pixels[2] != shade || pixels[pixels.size() - 2] != shade) ++wrong;
    }
  });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which ends the program.
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  // Must come before the join, as the loop has no other way to end.
  done = true;
  drawing.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(frames, 0);
  // The session's renderer keeps its engine object, and the session's tables are in force again.
  EXPECT_EQ(SessionTables::released, released);
  session->DestroySurface(surface);
  surface->Release();
  session->Release();
  EXPECT_EQ(SessionTables::released, released + 1);
  GfxInitRenderer(&params)->Release();
  // One object for the session's renderer and one for the renderer just made. The self-check's own
  // renderers add none, since they are made while its test tables are in force.
  EXPECT_EQ(SessionTables::made, made + 2);
  GfxUnloadTable();
  GfxInitRenderer(&params)->Release();
  EXPECT_EQ(SessionTables::made, made + 2);
}

}  // namespace
}  // namespace probing_test

namespace probing_test {
namespace {

// The real surface, but the last copy of each frame leaves one pixel of D black.
class OneWrongPixelSurface final : public GfxSurface {
 public:
  // Takes over the surface: Release passes the call on and then deletes the wrapper, which must
  // therefore come from new.
  explicit OneWrongPixelSurface(GfxSurface* inner) : inner_(inner) {}
  GfxSurface* Inner() const { return inner_; }
  void Release() override {
    inner_->Release();
    delete this;
  }
  bool Initialize(uint32_t id, uint32_t width, uint32_t height, uint32_t flags) override {
    return inner_->Initialize(id, width, height, flags);
  }
  uint32_t Id() const override { return inner_->Id(); }
  uint32_t Width() const override { return inner_->Width(); }
  uint32_t Height() const override { return inner_->Height(); }
  uint64_t LastPoint() const override { return inner_->LastPoint(); }
  void SetLastPoint(uint64_t point) override { inner_->SetLastPoint(point); }
  bool ChangePalette(uint8_t first, const GfxColor* entries, uint16_t count) override {
    return inner_->ChangePalette(first, entries, count);
  }
  bool RealizePalette() override { return inner_->RealizePalette(); }
  bool NullClipRegion(const void* params) override { return inner_->NullClipRegion(params); }
  bool SimpleClipRegion(base::Rect rect) override { return inner_->SimpleClipRegion(rect); }
  bool ComplexClipRegion(uint32_t count, const base::Rect* rects) override {
    return inner_->ComplexClipRegion(count, rects);
  }
  bool NewSolidBrush(uint32_t color) override { return inner_->NewSolidBrush(color); }
  bool ChangeTextMode() override { return inner_->ChangeTextMode(); }
  bool ChangeTextColor(const GfxColor* color) override { return inner_->ChangeTextColor(color); }
  bool ChangeTextBackgroundColor(const GfxColor* color) override { return inner_->ChangeTextBackgroundColor(color); }
  bool SolidFill(const base::Rect* rect, const GfxColor* color, uint8_t clip, const DrawOperation* op) override {
    return inner_->SolidFill(rect, color, clip, op);
  }
  bool ScrToScrBlt(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   uint8_t rop, BlitNotification* notification, const DrawOperation* op) override {
    const bool done = inner_->ScrToScrBlt(destination, source, width, height, rop, notification, op);
    // Spoils the frame after the copy to (900, 700). The pixel at (1400, 1100) lies 500 right of
    // and 400 below that point; painted before the copy, it could be drawn over. The copy's own
    // result is returned unchanged, so the fault shows in the pixels and not in a failed call.
    if (destination.x == 900 && destination.y == 700) {
      const base::Rect pixel{1400, 1100, 1401, 1101};
      const GfxColor black = GfxColor::Rgb(0, 0, 0);
      inner_->SolidFill(&pixel, &black, 0, nullptr);
    }
    return done;
  }
  bool BitBlt(const base::Rect* sourceRect, base::Rect* destRect, base::Point destination, uint8_t sourceFlags,
              GfxSurface* sourceSurface, BitmapDescription bitmap, const uint8_t* bits, uint32_t stride, uint8_t rop,
              BlitNotification* notification, const DrawOperation* op) override {
    return inner_->BitBlt(sourceRect, destRect, destination, sourceFlags, sourceSurface, bitmap, bits, stride, rop,
                          notification, op);
  }
  bool BitBltImage(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   IDecodeBuffer* buffer, const BlitImageParams* params) override {
    return inner_->BitBltImage(destination, source, width, height, buffer, params);
  }
  GfxBitmap* CreateReadbackBitmap() override { return inner_->CreateReadbackBitmap(); }
  void ReleaseReadbackBitmap(GfxBitmap* bitmap) override { inner_->ReleaseReadbackBitmap(bitmap); }

 private:
  GfxSurface* inner_;
};

// Passes calls on to a real renderer, which it takes over, but hands out surfaces that spoil a
// pixel. A kind of 0 means the inner renderer's own kind, so 0 itself cannot be set as a false
// one.
class OneWrongPixelRenderer final : public GfxRenderer {
 public:
  explicit OneWrongPixelRenderer(GfxRenderer* inner, uint32_t kind = 0) : inner_(inner), kind_(kind) {}
  void Release() override {
    inner_->Release();
    delete this;
  }
  GfxSurface* CreateSurface(uint32_t id, uint32_t width, uint32_t height) override {
    GfxSurface* surface = inner_->CreateSurface(id, width, height);
    // A failed creation stays null, so the caller sees it as it would without the wrapper.
    return surface ? new OneWrongPixelSurface(surface) : nullptr;
  }
  int32_t Present(uint32_t mode, uint64_t window, GfxSurface* surface) override {
    return inner_->Present(mode, window, surface);
  }
  void DestroySurface(GfxSurface* surface) override {
    // The cast holds only for surfaces from this object's CreateSurface. The inner renderer gets
    // back the surface it made; the wrapper lives on until its own Release.
    inner_->DestroySurface(static_cast<OneWrongPixelSurface*>(surface)->Inner());
  }
  uint32_t Kind() const override { return kind_ ? kind_ : inner_->Kind(); }
  GfxContext* Context() override { return inner_->Context(); }
  void Stop() override { inner_->Stop(); }
  GfxRenderTarget* RenderTarget() override { return inner_->RenderTarget(); }
  FrameTimingRecord* FrameTiming() override { return inner_->FrameTiming(); }
  bool Capture(const base::Rect& rect, std::span<uint8_t> pixels) override { return inner_->Capture(rect, pixels); }
  GfxDecoder* CreateDecoder(uint32_t codec, uint32_t colorFormat, const base::Rect& rectangle, float scale,
                            IDecodeBuffer* buffer, bool allowHardware, GfxSurface* target) override {
    return inner_->CreateDecoder(codec, colorFormat, rectangle, scale, buffer, allowHardware, target);
  }
  void DecoderUsage(uint32_t codec, bool software, int32_t change) override {
    inner_->DecoderUsage(codec, software, change);
  }

 private:
  GfxRenderer* inner_;
  uint32_t kind_;
};

class OddRendererTest : public ProbeTest {
 protected:
  void TearDown() override {
    TestRendererMaker() = [](const RendererParams& record) { return GfxInitRenderer(&record); };
    ProbeTest::TearDown();
  }
};

TEST_F(OddRendererTest, AnEngineThatDrawsOneWrongPixelOrIsOfAnotherKindIsNotSupported) {
  TestRendererMaker() = [](const RendererParams& params) -> GfxRenderer* {
    GfxRenderer* real = GfxInitRenderer(&params);
    const uint32_t engine = EngineOf(params);
    // WARP keeps its real renderer as the control. Both wrappers draw the wrong pixel, and the
    // second reports kind 4 as well. A null renderer is not wrapped but returned, so that the
    // check can retry.
    if (engine == D3D_ENGINE && real) return new OneWrongPixelRenderer(real);
    if (engine == COPY_ENGINE && real) return new OneWrongPixelRenderer(real, 4);
    return real;
  };
  // True, because an engine that fails its test is a finding to store and does not fail the run.
  ASSERT_TRUE(CreateGfxRenderSelfCheck()->Run({{WARP, D3D_ENGINE, COPY_ENGINE}, false, false}));
  RenderCapsCache store;
  for (const uint32_t engine : {D3D_ENGINE, COPY_ENGINE}) {
    RenderResult wrong{engine};
    // The refusal is stored as a complete result with zero counts, which is not the same as having
    // no result.
    ASSERT_TRUE(store.ReadRenderSupport(wrong));
    EXPECT_FALSE(wrong.Supported) << engine;
    EXPECT_EQ(wrong.NumberOfFrames, 0u);
    EXPECT_EQ(wrong.FramePerSecond, 0u);
  }
  RenderResult right{WARP};
  ASSERT_TRUE(store.ReadRenderSupport(right));
  EXPECT_TRUE(right.Supported);
}

}  // namespace
}  // namespace probing_test
