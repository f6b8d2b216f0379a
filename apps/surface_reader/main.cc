// vdqx-surface-reader PID [--surface ID] [--frames N] [--screenshot FILE]
//
// Reads the shared surface of the session in process PID: connects to its server as the session-capture helper
// with the token in VDQX_CAPTURE_TOKEN, subscribes to the whole surface, prints a line for each frame (the first
// is the picture at subscription) and, after N frames or when the server goes, saves the last one as a PNG.
// Exit status: 0 a frame was read, or help was asked for; 1 refused or none read, with a line that says why; 2 bad
// command line. Ctrl-C ends the reading as if the frames were all read.

#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

#include "interrupt_stop.h"
#include "surface_client.h"

namespace {

constexpr int kExitRead = 0;
constexpr int kExitNothingRead = 1;
constexpr int kExitUsage = 2;
constexpr int kServerWaitMs = 5000;
constexpr int kAnswerWaitMs = 5000;
constexpr int kFrameWaitMs = 10000;
constexpr const char* kCaptureModule = "OVNSESSIONCAPTUREHELPER";

bool SavePng(const surface_reader::Frame& frame, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool saved = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t{frame.width} * 3);
    for (uint32_t y = 0; y < frame.height; ++y) {
      const uint8_t* source = frame.pixels.data() + size_t{y} * frame.stride;
      for (uint32_t x = 0; x < frame.width; ++x) {
        row[x * 3 + 0] = source[x * 4 + 2];
        row[x * 3 + 1] = source[x * 4 + 1];
        row[x * 3 + 2] = source[x * 4 + 0];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    saved = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Reads the shared surface of a running session. It waits up to " + std::to_string(kServerWaitMs / 1000) +
               " seconds for the server of the host\nin process PID, prints a line for each frame and saves the last "
               "one; Ctrl-C ends the reading early.");
  app.footer(
      "Environment:\n  VDQX_CAPTURE_TOKEN          the token that the host was given; without the host's token "
      "nothing is read\n\nExit status: 0 a frame was read, 1 refused or nothing read, 2 bad command line.");
  uint32_t processId = 0;
  uint32_t surfaceId = 0;
  int frames = 1;
  std::string screenshot;
  app.add_option("PID", processId, "process id of the session's host")->required();
  app.add_option("--surface", surfaceId, "surface to read; 0 is the desktop")->capture_default_str();
  app.add_option("--frames", frames, "frames to read before leaving, 1 or more")->capture_default_str();
  app.add_option("--screenshot", screenshot, "PNG file for the last frame (default: none)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitRead;
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "vdqx-surface-reader: %s (see --help)\n", error.what());
    return kExitUsage;
  }
  if (frames < 1) {
    std::fprintf(stderr, "vdqx-surface-reader: --frames wants a number of frames, 1 or more, not %d\n", frames);
    return kExitUsage;
  }

  surface_reader::SurfaceClient client(processId);
  if (!client.WaitForServer(kServerWaitMs)) {
    std::fprintf(stderr, "vdqx-surface-reader: no shared-surface server in process %u\n", processId);
    return kExitNothingRead;
  }
  surface_reader::ConnectRequest request;
  request.moduleName = kCaptureModule;
  const char* token = std::getenv("VDQX_CAPTURE_TOKEN");
  request.credential = token ? token : "";
  if (!client.Connect(request, kAnswerWaitMs)) {
    std::fprintf(stderr,
                 "vdqx-surface-reader: the server refused the connection (is VDQX_CAPTURE_TOKEN the host's?)\n");
    return kExitNothingRead;
  }
  if (!client.Subscribe(surfaceId, {}, gbuffer::kObjectVersion4, true, kAnswerWaitMs)) {
    std::fprintf(stderr, "vdqx-surface-reader: the server refused the subscription to surface %u\n", surfaceId);
    client.Disconnect();
    return kExitNothingRead;
  }

  std::atomic<bool> stop{false};
  const app::InterruptStop interrupt(stop);
  surface_reader::Frame last;
  int read = 0;
  while (read < frames) {
    surface_reader::Frame frame;
    if (!client.ReadFrame(frame, kFrameWaitMs, &stop)) {
      if (!stop) std::fprintf(stderr, "vdqx-surface-reader: no more frames came after frame %d\n", read);
      break;
    }
    ++read;
    std::printf("frame %d: surface %u, %ux%u\n", read, frame.surfaceId, frame.width, frame.height);
    std::fflush(stdout);
    last = std::move(frame);
  }
  client.Disconnect();
  if (read == 0) {
    std::fprintf(stderr, "vdqx-surface-reader: no frame was read\n");
    return kExitNothingRead;
  }
  if (!screenshot.empty() && !SavePng(last, screenshot)) {
    std::fprintf(stderr, "vdqx-surface-reader: cannot write %s\n", screenshot.c_str());
    return kExitNothingRead;
  }
  return kExitRead;
}
