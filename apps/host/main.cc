// vdqx-host: takes the session engine's place. It loads the built driver, plays a recording (or the built-in sample
// session) into it, shows the session's window, and writes what the driver sends upstream.

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "diagnostics.h"
#include "display_loop.h"
#include "engine/engine.h"
#include "host_window.h"
#include "interrupt_stop.h"
#include "probe_report.h"
#include "profile_settings.h"
#include "recording.h"
#include "screenshot.h"
#include "server/sample_session.h"
#include "session_player.h"
#include "upstream_file.h"

namespace host {
namespace {

constexpr char kDriverFile[] = "vdqx30n.so";
constexpr char kProbeExport[] = "QueryDecodeCapability";

struct Options {
  std::string recording;
  bool headless = false;
  std::string screenshot;
  std::string upstream;
  std::string monitor = "1920x1080";
  std::vector<std::string> settings;
  bool probe = false;
  bool verbose = false;
};

int Unusable(const std::string& why) {
  std::fprintf(stderr, "vdqx-host: %s\n", why.c_str());
  return exit_status::kUnusable;
}

std::optional<engine::MonitorLayout> ParseMonitor(const std::string& text) {
  unsigned width = 0, height = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &extra) != 2 || width == 0 || height == 0 ||
      width > UINT16_MAX || height > UINT16_MAX)
    return std::nullopt;
  return engine::SingleMonitorLayout(width, height);
}

// Why a file cannot be made or replaced at path, or empty when it can: a directory is in its place, or the
// folder that would hold it is missing or closed to this user.
std::string UnwritableFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file(path);
  if (std::filesystem::is_directory(file, error)) return "it is a directory";
  if (std::filesystem::exists(file, error)) return ::access(path.c_str(), W_OK) == 0 ? "" : "it cannot be written";
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (!std::filesystem::is_directory(folder, error)) return "its folder " + folder.string() + " does not exist";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "its folder " + folder.string() + " cannot be written";
  return {};
}

std::filesystem::path DriverPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // The host lies in bin/ beside the driver's folder.
  return self.parent_path().parent_path() / kDriverFile;
}

class FileSource final : public RecordSource {
 public:
  explicit FileSource(RecordingReader& reader) : reader_(reader) {}
  ReadResult Next(Record& record) override { return reader_.Next(record); }
  std::string Why() const override { return reader_.Name() + ": " + reader_.Why(); }

 private:
  RecordingReader& reader_;
};

class SampleSource final : public RecordSource {
 public:
  SampleSource() : records_(server::SampleSessionRecords()) {}
  ReadResult Next(Record& record) override {
    if (next_ == records_.size()) return ReadResult::kEnd;
    record.kind = records_[next_].kind;
    record.bytes = records_[next_].bytes;
    ++next_;
    return ReadResult::kRecord;
  }
  std::string Why() const override { return {}; }

 private:
  std::vector<server::QxrRecord> records_;
  size_t next_ = 0;
};

int Run(const Options& options) {
  const std::optional<engine::MonitorLayout> layout = ParseMonitor(options.monitor);
  if (!layout) return Unusable("--monitor wants WIDTHxHEIGHT, not " + options.monitor);
  engine::Profile profile;
  for (const std::string& setting : options.settings) {
    if (const std::string refused = RefusedSetting(setting); !refused.empty()) return Unusable(refused);
    profile.SetFromText(setting);
  }

  std::optional<RecordingReader> reader;
  if (!options.recording.empty()) {
    reader.emplace(options.recording);
    if (!reader->IsOpen()) return Unusable("cannot read the recording " + reader->Name() + ": " + reader->Why());
  }
  if (!options.screenshot.empty())
    if (const std::string why = UnwritableFile(options.screenshot); !why.empty())
      return Unusable("cannot write the screenshot " + options.screenshot + ": " + why);
  UpstreamFile upstream;
  if (!options.upstream.empty() && !upstream.Open(options.upstream))
    return Unusable("cannot write the upstream file " + options.upstream);

  static Diagnostics diagnostics(options.verbose);
  engine::EngineSettings settings;
  settings.layout = *layout;
  settings.profile = std::move(profile);
  // The probe's report shows the codecs that the module header offers.
  std::vector<uint8_t> moduleHeader;
  if (!options.upstream.empty() || options.probe)
    settings.upstream = [&upstream, &moduleHeader, &options](uint8_t kind, std::span<const uint8_t> bytes) {
      if (kind == engine::upstream_kind::kModuleHeader && moduleHeader.empty())
        moduleHeader.assign(bytes.begin(), bytes.end());
      if (!options.upstream.empty()) upstream.Write(kind, bytes);
    };
  if (const char* token = std::getenv("VDQX_CAPTURE_TOKEN")) settings.captureToken = token;
  engine::Engine engine(std::move(settings));
  std::string error;
  if (!engine.LoadDriver(DriverPath().string(), error)) return Unusable("the driver cannot be loaded: " + error);
  if (options.probe) {
    if (const auto probe = reinterpret_cast<void (*)()>(engine.FindExport(kProbeExport))) {
      std::printf("vdqx-host: probing the renderer and the decoders\n");
      std::fflush(stdout);
      probe();
    } else {
      std::fprintf(stderr, "vdqx-host: this driver has no %s\n", kProbeExport);
    }
  }

  HostWindow window;
  std::unique_ptr<DisplayLoop> display = options.headless ? nullptr : DisplayLoop::Open();
  std::atomic<bool> finished{false}, closed{false};
  const app::InterruptStop interrupt(closed);
  PlayOutcome outcome;
  const auto started = std::chrono::steady_clock::now();
  if (reader) reader->StopWhen(&closed);
  std::thread session([&] {
    if (reader) {
      FileSource source(*reader);
      outcome = PlaySession(engine, window, source, closed);
    } else {
      SampleSource source;
      outcome = PlaySession(engine, window, source, closed);
    }
    finished = true;
  });
  // What follows the window: the session's end, what was asked for, the report and the status.
  const auto finish = [&](bool displayLost) {
    session.join();
    if (displayLost) {
      std::fprintf(stderr, "vdqx-host: the display went away; the session was closed\n");
      if (outcome.status == exit_status::kRanToTheEnd) outcome.status = exit_status::kDisplayLost;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (outcome.status == exit_status::kUnusable) std::fprintf(stderr, "vdqx-host: %s\n", outcome.why.c_str());
    if (!options.screenshot.empty() && outcome.status != exit_status::kUnusable) {
      const Picture picture = window.Snapshot();
      if (!SavePng(picture, options.screenshot, error)) {
        std::fprintf(stderr, "vdqx-host: no screenshot: %s\n", error.c_str());
        // A window that showed nothing has no picture to save; a file that cannot be written is an unusable
        // command line, even after a session that ran to its end.
        const bool shown = picture.width != 0 && picture.height != 0;
        if (shown && outcome.status == exit_status::kRanToTheEnd) outcome.status = exit_status::kUnusable;
      }
    }
    if (outcome.status == exit_status::kDriverEnded) {
      diagnostics.ShowKept();
      std::fprintf(stderr, "vdqx-host: the driver ended the session\n");
    }
    if (interrupt.Signal()) {
      std::fprintf(stderr, "vdqx-host: interrupted; the session was closed\n");
      outcome.status = exit_status::kSignalled + interrupt.Signal();
    }
    if (options.probe) PrintProbeReport(stdout, OfferedVideoCodecs(moduleHeader));
    std::printf("vdqx-host: %llu frames, %llu bytes, %.2f s\n", static_cast<unsigned long long>(window.Presents()),
                static_cast<unsigned long long>(outcome.bytes), seconds);
    return outcome.status;
  };
  if (display) {
    // The display going away meets the loop inside a call that may not return to the display: the session is
    // closed as a closed window closes it, and the process ends from there.
    display->Run(window, engine, finished, closed, [&] {
      closed = true;
      const int status = finish(true);
      std::fflush(nullptr);
      std::_Exit(status);
    });
    // A closed window goes at once; the session then ends as if its data had ended.
    display.reset();
  }
  return finish(false);
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  host::Options options;
  CLI::App app{"Plays a remote session into the vdqx driver and shows its window."};
  app.add_option("recording", options.recording,
                 "a .qxr recording, or - to read records from standard input (default: the built-in sample)");
  app.add_flag("--headless", options.headless, "open no window");
  app.add_option("--screenshot", options.screenshot, "at the end, save what the window last showed as a PNG");
  app.add_option("--upstream", options.upstream, "write what the driver sends to the server to this file");
  app.add_option("--monitor", options.monitor, "the one monitor that the engine reports, WIDTHxHEIGHT")
      ->default_str("1920x1080");
  app.add_option("--set", options.settings, "a profile setting SECTION:KEY=VALUE; one a --set, which may be repeated")
      ->allow_extra_args(false);
  app.add_flag("--probe", options.probe, "probe the machine's decode capabilities before the session opens");
  app.add_flag("--verbose", options.verbose, "show the driver's traces and debug output on standard error");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return host::exit_status::kRanToTheEnd;
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "vdqx-host: %s (see --help)\n", error.what());
    return host::exit_status::kUnusable;
  }
  return host::Run(options);
}
