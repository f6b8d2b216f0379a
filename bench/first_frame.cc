// Start to the first frame, headless: loads the driver as the host does, opens a session on a window that only
// counts presents, and hands it the sample session's buffers until one is presented. Prints one line as soon as
// that happens, so that a caller that timed the start of the process can time the line:
//
//   first_frame   ->   first frame: 41.2 ms from main, 38.9 ms from Load
//
// The machine folder is VDQX_MACHINE, as for the host; it is made on the first run.

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "host_window.h"
#include "server/recording.h"
#include "server/sample_session.h"

namespace {

constexpr int kExitShown = 0;
constexpr int kExitNotShown = 1;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const auto started = std::chrono::steady_clock::now();
  // The sample is written before the clock of Load starts: a server writes it, not the client.
  const std::vector<server::QxrRecord> sample = server::SampleSessionRecords();
  engine::EngineSettings settings;
  settings.upstream = [](uint8_t, std::span<const uint8_t>) {};
  engine::Engine engine(std::move(settings));
  host::HostWindow window;
  const auto loading = std::chrono::steady_clock::now();
  std::string error;
  if (!engine.LoadDriver(VDQX_DRIVER_PATH, error)) {
    std::fprintf(stderr, "first_frame: the driver does not load: %s\n", error.c_str());
    return kExitNotShown;
  }
  if (engine.Open() != engine::status::kSuccess) {
    std::fprintf(stderr, "first_frame: the session does not open\n");
    return kExitNotShown;
  }
  engine.SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window));
  bool shown = false;
  for (const server::QxrRecord& record : sample) {
    if (record.kind == server::qxr_kind::kPause) continue;
    engine.Deliver(engine::arrival_kind::kReliable, record.bytes);
    if (window.Presents() > 0) {
      shown = true;
      break;
    }
  }
  if (shown) {
    std::printf("first frame: %.1f ms from main, %.1f ms from Load\n", MillisecondsSince(started),
                MillisecondsSince(loading));
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "first_frame: no frame was presented\n");
  }
  engine.Close();
  return shown ? kExitShown : kExitNotShown;
}
