// Handing a full frame to a local reader of the shared surfaces against memcpy of the frame. The session has no
// window, so that its end of frame does nothing but flush the frame and bring the reader's instance up to date; the
// reader, in this process, takes each frame out of shared memory outside the timing.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_session.h"
#include "screen.h"
#include "server/stream.h"
#include "surface_client.h"

namespace bench {
namespace {

constexpr const char* kCaptureModule = "OVNSESSIONCAPTUREHELPER";
constexpr const char* kToken = "bench-reader-token";
constexpr int kAnswerMs = 5000;
constexpr uint32_t kDesktopSurface = 0;

// The frame's first pixel, blue, green, red, is the colour it was filled with.
bool ShowsColour(const surface_reader::Frame& frame, server::Rgb colour) {
  return frame.pixels.size() >= kBytesPerPixel && frame.pixels[0] == colour.blue && frame.pixels[1] == colour.green &&
         frame.pixels[2] == colour.red;
}

void FrameToReader_Driver(benchmark::State& state) {
  SessionOptions options;
  options.captureToken = kToken;
  options.withoutWindow = true;
  DriverSession session(kWidth, kHeight, options);
  surface_reader::SurfaceClient reader(static_cast<uint32_t>(::getpid()), "bench");
  surface_reader::ConnectRequest request;
  request.moduleName = kCaptureModule;
  request.credential = kToken;
  surface_reader::Frame frame;
  if (!reader.WaitForServer(kAnswerMs) || !reader.Connect(request, kAnswerMs) ||
      !reader.Subscribe(kDesktopSurface, {}, gbuffer::kObjectVersion4, true, kAnswerMs) ||
      !reader.ReadFrame(frame, kAnswerMs)) {
    state.SkipWithError("the reader was not admitted to the desktop surface");
    return;
  }
  std::vector<std::vector<uint8_t>> fills;
  for (const server::Rgb colour : kColours)
    fills.push_back(server::Stream().Fill(colour, {0, 0, kWidth, kHeight}).Take());
  const std::vector<uint8_t> endOfFrame = server::Stream().EndOfFrame().Take();
  int64_t iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const server::Rgb colour = kColours[iteration & 1];
    session.Play(fills[iteration++ & 1]);
    state.ResumeTiming();
    session.Play(endOfFrame);
    state.PauseTiming();
    const bool handed = reader.ReadFrame(frame, kAnswerMs) && ShowsColour(frame, colour);
    state.ResumeTiming();
    if (!handed) {
      state.SkipWithError("the reader did not get the frame");
      break;
    }
  }
  reader.Disconnect();
  if (session.Errors() != 0) state.SkipWithError(("the driver reported " + session.ErrorText()).c_str());
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * kBytesPerPixel);
}

void FrameToReader_Yardstick(benchmark::State& state) {
  std::vector<uint8_t> surface(size_t{kWidth} * kHeight * kBytesPerPixel, 0x5A);
  std::vector<uint8_t> shared(surface.size());
  for (auto _ : state) {
    std::memcpy(shared.data(), surface.data(), surface.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * kBytesPerPixel);
}

BENCHMARK(FrameToReader_Driver)->UseRealTime();
BENCHMARK(FrameToReader_Yardstick)->UseRealTime();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
