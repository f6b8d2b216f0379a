// A whole session as a server could play it: the built driver loaded through its export by the engine, opened with
// the host's window, fed through its data-arrival hook, then closed.
//
// Input: [u8 settings] then a recording (.qxr records). Bits 0 to 2 of the settings turn on the driver's settings
// that ignore parsing, validation and execution errors. Buffers go to the hook with their kind; a pause moves the
// engine's clock, so that the driver's timers run. Two kinds of record that no recording holds call the driver as
// the engine does in the middle of a session: set-information ([u32 class][buffer]; the session window's class
// always gives the real window, whose record the engine owns) and query-information ([u32 class][u16 length], into
// a buffer of exactly that length). After close the driver must have given back every block of engine memory and
// every timer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "engine/engine.h"
#include "host_window.h"
#include "server/recording.h"

namespace {

constexpr char kSection[] = "Quillex3.0";
constexpr const char* kIgnoreSettings[] = {"Qx2IgnoreParsingErrors", "Qx2IgnoreValidationErrors",
                                           "Qx2IgnoreExecutionErrors"};
// A pause longer than this is cut short: a minute of engine time runs every timer the driver has.
constexpr uint32_t kLongestPauseMs = 60'000;
constexpr uint8_t kSetInformation = 3;
constexpr uint8_t kQueryInformation = 4;

struct Session {
  engine::ManualClock clock;
  host::HostWindow window;
  std::unique_ptr<engine::Engine> engine;
};

Session& TheSession() {
  static Session* session = [] {
    auto* made = new Session;
    const std::filesystem::path machine =
        std::filesystem::temp_directory_path() / ("vdqx-session-fuzzer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(machine);
    ::setenv("VDQX_MACHINE", machine.c_str(), 1);
    engine::EngineSettings settings;
    settings.clock = &made->clock;
    settings.upstream = [](uint8_t, std::span<const uint8_t>) {};
    made->engine = std::make_unique<engine::Engine>(std::move(settings));
    std::string error;
    if (!made->engine->LoadDriver(VDQX_DRIVER_PATH, error)) {
      std::fprintf(stderr, "session fuzzer: %s\n", error.c_str());
      std::abort();
    }
    return made;
  }();
  return *session;
}

void SetInformation(Session& session, std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint32_t informationClass = 0;
  if (!in.ReadU32(informationClass)) return;
  if (informationClass == engine::driver_class::kSessionWindow) {
    session.engine->SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&session.window));
    return;
  }
  std::vector<uint8_t> buffer(in.Rest().begin(), in.Rest().end());
  session.engine->SetInformation(informationClass, buffer.empty() ? nullptr : buffer.data(),
                                 static_cast<uint32_t>(buffer.size()));
}

void QueryInformation(Session& session, std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint32_t informationClass = 0;
  uint16_t length = 0;
  if (!in.ReadU32(informationClass) || !in.ReadU16(length)) return;
  std::vector<uint8_t> buffer(length);
  uint32_t returned = 0;
  session.engine->QueryInformation(informationClass, buffer.empty() ? nullptr : buffer.data(), length, &returned);
}

void Play(Session& session, base::ByteReader& in) {
  uint8_t kind = 0;
  uint16_t length = 0;
  std::span<const uint8_t> bytes;
  while (in.ReadU8(kind) && in.ReadU16(length) && in.ReadBytes(length, bytes)) {
    switch (kind) {
      case server::qxr_kind::kPause: {
        base::ByteReader pause(bytes);
        uint32_t milliseconds = 0;
        if (pause.ReadU32(milliseconds)) session.clock.Advance(std::min(milliseconds, kLongestPauseMs));
        break;
      }
      case kSetInformation:
        SetInformation(session, bytes);
        break;
      case kQueryInformation:
        QueryInformation(session, bytes);
        break;
      default:
        session.engine->Deliver(kind % 3, bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session& session = TheSession();
  engine::Engine& engine = *session.engine;
  base::ByteReader in(data, size);
  uint8_t settings = 0;
  if (!in.ReadU8(settings)) return 0;
  for (size_t i = 0; i < std::size(kIgnoreSettings); ++i) {
    engine.GetProfile().Set(kSection, kIgnoreSettings[i], settings & (1u << i) ? "1" : "0");
  }

  if (engine.Open() != engine::status::kSuccess) std::abort();
  engine.SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&session.window));
  engine.ModuleHeader();
  Play(session, in);
  engine.Poll();
  if (engine.Close() != engine::status::kSuccess) std::abort();
  if (engine.BlocksOutstanding() != 0 || engine.TimersAlive() != 0) {
    std::fprintf(stderr, "session fuzzer: %zu blocks and %zu timers left after close\n", engine.BlocksOutstanding(),
                 engine.TimersAlive());
    std::abort();
  }
  return 0;
}
