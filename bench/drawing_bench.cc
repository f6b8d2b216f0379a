// Drawing commands through the driver against the pixel work that cannot be avoided: fills against pixman's, blits
// and scrolls against memcpy of the same pixels, and a small change on a large desktop against the same on a small
// one. Each driver benchmark replays a stream that ends where it began (last point at the origin), so every
// iteration draws the same pixels.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "base/byte_writer.h"
#include "desktop_picture.h"
#include "display/cache/handle_disambiguation.h"
#include "driver_session.h"
#include "screen.h"
#include "server/stream.h"

namespace bench {
namespace {

// Commands between the ends of frame that a benchmark plays outside its timing.
constexpr int64_t kIterationsPerFrame = 16;
constexpr uint32_t kSmallFill = 8;
constexpr uint32_t kSmallFillsPerBuffer = 1024;
constexpr uint32_t kScrollRows = 16;
// The largest 32-bit bitmap of 128 columns whose object one arrival carries.
constexpr uint32_t kBlitWidth = 128;
constexpr uint32_t kBlitHeight = 120;
constexpr uint8_t kCachedBitmapKind = 1;
constexpr uint8_t kColorCode32 = 6;
constexpr uint8_t kNoAlpha = 0;
constexpr uint8_t kCacheNewObject = 0xA6;
constexpr uint8_t kBitBlt = 0xA3;
constexpr uint8_t kSourceCopy = 0xCC;
constexpr uint32_t kChangeSide = 64;

// A 32-bit frame of the session's size for the yardsticks.
struct Frame {
  Frame(uint32_t width, uint32_t height) : width(width), height(height), pixels(size_t{width} * height) {}
  uint32_t width;
  uint32_t height;
  std::vector<uint32_t> pixels;
};

uint32_t Packed(server::Rgb colour) {
  return uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
}

void EndFrameUntimed(benchmark::State& state, DriverSession& session, int64_t iteration) {
  if (iteration % kIterationsPerFrame != kIterationsPerFrame - 1) return;
  state.PauseTiming();
  session.Writer().EndOfFrame();
  session.PlayWritten();
  state.ResumeTiming();
}

void CheckAccepted(benchmark::State& state, const DriverSession& session) {
  if (session.Errors() != 0) state.SkipWithError(("the driver reported " + session.ErrorText()).c_str());
}

void FullScreenFill_Driver(benchmark::State& state) {
  DriverSession session(kWidth, kHeight);
  std::vector<std::vector<uint8_t>> buffers;
  for (const server::Rgb colour : kColours)
    buffers.push_back(server::Stream().Fill(colour, {0, 0, kWidth, kHeight}).Take());
  int64_t iteration = 0;
  for (auto _ : state) {
    session.Play(buffers[iteration & 1]);
    EndFrameUntimed(state, session, iteration++);
  }
  CheckAccepted(state, session);
  state.SetItemsProcessed(state.iterations());
}

void FullScreenFill_Yardstick(benchmark::State& state) {
  Frame frame(kWidth, kHeight);
  int64_t iteration = 0;
  for (auto _ : state) {
    pixman_fill(frame.pixels.data(), static_cast<int>(kWidth), 32, 0, 0, kWidth, kHeight,
                Packed(kColours[iteration++ & 1]));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Small fills over the whole screen in a grid, the last back at the origin.
std::vector<base::Rect> SmallFillRects() {
  std::vector<base::Rect> rects;
  for (uint32_t i = 0; i < kSmallFillsPerBuffer; ++i) {
    const int32_t x = static_cast<int32_t>((i * 37 % (kWidth / kSmallFill)) * kSmallFill);
    const int32_t y = static_cast<int32_t>((i * 11 % (kHeight / kSmallFill)) * kSmallFill);
    rects.push_back({x, y, x + static_cast<int32_t>(kSmallFill), y + static_cast<int32_t>(kSmallFill)});
  }
  rects.push_back({0, 0, kSmallFill, kSmallFill});
  return rects;
}

void SmallFills_Driver(benchmark::State& state) {
  DriverSession session(kWidth, kHeight);
  server::Stream writer;
  const std::vector<base::Rect> rects = SmallFillRects();
  for (size_t i = 0; i < rects.size(); ++i) writer.Fill(kColours[i & 1], rects[i]);
  const std::vector<uint8_t> buffer = writer.Take();
  session.Play(buffer);  // the first play may grow what the driver keeps; what follows must not
  const uint64_t allocationsBefore = AllocationCount();
  for (auto _ : state) {
    session.Play(buffer);
    state.PauseTiming();
    session.Writer().EndOfFrame();
    session.PlayWritten();
    state.ResumeTiming();
  }
  const uint64_t allocations = AllocationCount() - allocationsBefore;
  CheckAccepted(state, session);
  const double commands = double(state.iterations()) * double(rects.size());
  state.SetItemsProcessed(static_cast<int64_t>(commands));
  // Ends of frame are played outside the timing but counted here; one a buffer.
  state.counters["allocations_per_command"] = double(allocations) / commands;
}

void SmallFills_Yardstick(benchmark::State& state) {
  Frame frame(kWidth, kHeight);
  const std::vector<base::Rect> rects = SmallFillRects();
  for (auto _ : state) {
    for (size_t i = 0; i < rects.size(); ++i)
      pixman_fill(frame.pixels.data(), static_cast<int>(kWidth), 32, rects[i].left, rects[i].top, kSmallFill,
                  kSmallFill, Packed(kColours[i & 1]));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
}

// The bitmap object, and the handle that a server with hash handles names it by.
struct CachedObject {
  std::vector<uint8_t> command;
  uint16_t handle = 0;
};

CachedObject CachedBitmapObject(const DesktopPicture& desktop) {
  base::ByteWriter object;
  object.U8(kCachedBitmapKind).U8(kColorCode32);
  server::Stream::PutPackedPair(object, kBlitWidth - 1, kBlitHeight - 1);
  object.U8(kNoAlpha);  // the client offers alpha flags, so the server sends them
  for (uint32_t y = 0; y < kBlitHeight; ++y)
    object.Bytes(std::span<const uint8_t>(&desktop.pixels[size_t{y} * desktop.Stride()], kBlitWidth * kBytesPerPixel));
  base::ByteWriter command;
  command.U8(kCacheNewObject);
  server::Stream::PutVarUInt(command, static_cast<uint32_t>(object.Data().size()));
  command.Bytes(object.Data());
  return {command.Take(), ovn::gfx::cache::HashHandleOf(object.Data())};
}

void CachedBlit_Driver(benchmark::State& state) {
  DriverSession session(kWidth, kHeight);
  const DesktopPicture desktop = MakeDesktopPicture(kWidth, kHeight);
  const CachedObject object = CachedBitmapObject(desktop);
  session.Play(object.command);
  base::ByteWriter blit;
  blit.U8(kBitBlt).U8(kSourceCopy).U8(0).U16(object.handle);
  server::Stream::PutDeltaPair(blit, 0, 0);
  const std::vector<uint8_t> buffer = blit.Take();
  session.Play(buffer);  // decodes the bitmap once; the blits measured use the decoded copy
  int64_t iteration = 0;
  for (auto _ : state) {
    session.Play(buffer);
    EndFrameUntimed(state, session, iteration++);
  }
  CheckAccepted(state, session);
  state.SetBytesProcessed(state.iterations() * int64_t{kBlitWidth} * kBlitHeight * kBytesPerPixel);
}

void CachedBlit_Yardstick(benchmark::State& state) {
  Frame frame(kWidth, kHeight);
  const DesktopPicture desktop = MakeDesktopPicture(kWidth, kHeight);
  std::vector<uint8_t> decoded(size_t{kBlitWidth} * kBlitHeight * kBytesPerPixel);
  for (uint32_t y = 0; y < kBlitHeight; ++y)
    std::memcpy(&decoded[size_t{y} * kBlitWidth * kBytesPerPixel], &desktop.pixels[size_t{y} * desktop.Stride()],
                kBlitWidth * kBytesPerPixel);
  for (auto _ : state) {
    for (uint32_t y = 0; y < kBlitHeight; ++y)
      std::memcpy(&frame.pixels[size_t{y} * kWidth], &decoded[size_t{y} * kBlitWidth * kBytesPerPixel],
                  kBlitWidth * kBytesPerPixel);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kBlitWidth} * kBlitHeight * kBytesPerPixel);
}

// The whole screen moves up by a few rows.
void Scroll_Driver(benchmark::State& state) {
  DriverSession session(kWidth, kHeight);
  const std::vector<uint8_t> buffer = server::Stream().ScreenCopy({0, kScrollRows, kWidth, kHeight}, {0, 0}).Take();
  int64_t iteration = 0;
  for (auto _ : state) {
    session.Play(buffer);
    EndFrameUntimed(state, session, iteration++);
  }
  CheckAccepted(state, session);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * (kHeight - kScrollRows) * kBytesPerPixel);
}

void Scroll_Yardstick(benchmark::State& state) {
  Frame frame(kWidth, kHeight);
  for (auto _ : state) {
    std::memmove(frame.pixels.data(), &frame.pixels[size_t{kScrollRows} * kWidth],
                 size_t{kWidth} * (kHeight - kScrollRows) * kBytesPerPixel);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * (kHeight - kScrollRows) * kBytesPerPixel);
}

// Whether a raster operation reads the source: its result differs between source 0 and source 1.
constexpr bool UsesSource(uint8_t rop) {
  return ((rop >> 2) ^ rop) & 0x33;
}

// The upper half of the screen through a raster operation: one that reads the source takes the lower half as its
// source; the others are drawn with the brush alone.
std::vector<uint8_t> RopBuffer(uint8_t rop, uint32_t width, uint32_t height) {
  const int32_t w = static_cast<int32_t>(width);
  const int32_t h = static_cast<int32_t>(height);
  if (!UsesSource(rop)) return server::Stream().PatternBlt(rop, {0, 0, w, h / 2}).Take();
  return server::Stream().ScreenCopy({0, h / 2, w, h / 2 * 2}, {0, 0}, rop).Take();
}

// The raster operation that takes the driver longest, timed once each on a smaller area.
uint8_t SlowestRop() {
  static const uint8_t slowest = [] {
    constexpr uint32_t kProbeWidth = 480;
    constexpr uint32_t kProbeHeight = 540;
    constexpr int kRepeats = 3;
    DriverSession session(kWidth, kHeight);
    session.Writer().Brush(kColours[0]);
    session.PlayWritten();
    uint8_t worst = 0;
    auto worstTime = std::chrono::nanoseconds::zero();
    for (uint32_t rop = 0; rop <= 0xFF; ++rop) {
      const std::vector<uint8_t> buffer = RopBuffer(static_cast<uint8_t>(rop), kProbeWidth, kProbeHeight);
      auto best = std::chrono::nanoseconds::max();
      for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        session.Play(buffer);
        best = std::min(best,
                        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start));
      }
      if (best > worstTime) {
        worstTime = best;
        worst = static_cast<uint8_t>(rop);
      }
    }
    if (session.Errors() != 0)
      throw std::runtime_error("the driver refused a raster operation: " + session.ErrorText());
    return worst;
  }();
  return slowest;
}

void SlowestRop_Driver(benchmark::State& state) {
  const uint8_t rop = SlowestRop();
  DriverSession session(kWidth, kHeight);
  session.Writer().Brush(kColours[0]);
  session.PlayWritten();
  const std::vector<uint8_t> buffer = RopBuffer(rop, kWidth, kHeight);
  int64_t iteration = 0;
  for (auto _ : state) {
    session.Play(buffer);
    EndFrameUntimed(state, session, iteration++);
  }
  CheckAccepted(state, session);
  state.SetLabel("raster operation " + std::to_string(rop));
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * (kHeight / 2) * kBytesPerPixel);
}

void SlowestRop_Yardstick(benchmark::State& state) {
  Frame frame(kWidth, kHeight);
  for (auto _ : state) {
    std::memcpy(frame.pixels.data(), &frame.pixels[size_t{kHeight / 2} * kWidth],
                size_t{kWidth} * (kHeight / 2) * kBytesPerPixel);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * (kHeight / 2) * kBytesPerPixel);
}

// A frame that changes one 64 x 64 square, end of frame and present included. Before readiness, the session's first
// frame has drawn nine tenths of the screen, too little for it to be ready: visually-ready tracking then runs at every
// end of frame of the measurement, over a grid that drawing has marked nearly all of.
void SmallChange(benchmark::State& state, uint32_t width, uint32_t height, bool beforeReady) {
  DriverSession session(width, height);
  if (beforeReady) {
    session.Writer().Fill(kColours[0], {0, 0, int32_t(width), int32_t(height * 9 / 10)}).EndOfFrame();
    session.PlayWritten();
  }
  std::vector<std::vector<uint8_t>> frames;
  for (const server::Rgb colour : kColours)
    frames.push_back(server::Stream().Fill(colour, {0, 0, kChangeSide, kChangeSide}).EndOfFrame().Take());
  int64_t iteration = 0;
  for (auto _ : state) session.Play(frames[iteration++ & 1]);
  CheckAccepted(state, session);
  state.SetItemsProcessed(state.iterations());
}

void SmallChange4k_Driver(benchmark::State& state) {
  SmallChange(state, 3840, 2160, false);
}
void SmallChange4k_Yardstick(benchmark::State& state) {
  SmallChange(state, 1280, 720, false);
}
void SmallChangeBeforeReady4k_Driver(benchmark::State& state) {
  SmallChange(state, 3840, 2160, true);
}
void SmallChangeBeforeReady4k_Yardstick(benchmark::State& state) {
  SmallChange(state, 1280, 720, true);
}

BENCHMARK(FullScreenFill_Driver);
BENCHMARK(FullScreenFill_Yardstick);
BENCHMARK(SmallFills_Driver);
BENCHMARK(SmallFills_Yardstick);
BENCHMARK(CachedBlit_Driver);
BENCHMARK(CachedBlit_Yardstick);
BENCHMARK(Scroll_Driver);
BENCHMARK(Scroll_Yardstick);
BENCHMARK(SlowestRop_Driver);
BENCHMARK(SlowestRop_Yardstick);
BENCHMARK(SmallChange4k_Driver);
BENCHMARK(SmallChange4k_Yardstick);
BENCHMARK(SmallChangeBeforeReady4k_Driver);
BENCHMARK(SmallChangeBeforeReady4k_Yardstick);

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
