#include "fuzzed_session.h"

#include <stdlib.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "scratch_folder.h"

namespace fuzz {
namespace {

constexpr char kSection[] = "Quillex3.0";
constexpr const char* kIgnoreSettings[] = {"Qx2IgnoreParsingErrors", "Qx2IgnoreValidationErrors",
                                           "Qx2IgnoreExecutionErrors"};

FuzzedSession* theSession = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzzed session: %s\n", what);
  std::abort();
}

}  // namespace

void FuzzedSession::Start() {
  if (theSession) return;
  // Never destroyed: the driver's threads may still run while the process exits.
  static ScratchFolder* machine = new ScratchFolder("vdqx-fuzz-machine");
  ::setenv("VDQX_MACHINE", machine->Path().c_str(), 1);
  // The last session stays open when the process exits, as a session does when its client is ended: static objects
  // of the driver that were made after this point are gone before any exit handler of ours would run.
  theSession = new FuzzedSession;
}

FuzzedSession& FuzzedSession::Get() {
  if (!theSession) Start();
  return *theSession;
}

FuzzedSession::FuzzedSession() {
  engine::EngineSettings settings;
  settings.clock = &clock_;
  settings.upstream = [](uint8_t, std::span<const uint8_t>) {};
  engine_ = std::make_unique<engine::Engine>(std::move(settings));
  std::string error;
  if (!engine_->LoadDriver(VDQX_DRIVER_PATH, error)) Fail(error.c_str());
}

bool FuzzedSession::Ensure(uint8_t ignoreSettings) {
  ignoreSettings &= kIgnoreSettingsMask;
  if (open_ && (ignoreSettings != settings_ || inputs_ >= kInputsPerSession || engine_->SessionEnded())) Close();
  ++inputs_;
  if (open_) return false;
  for (size_t i = 0; i < std::size(kIgnoreSettings); ++i)
    engine_->GetProfile().Set(kSection, kIgnoreSettings[i], ignoreSettings & (1u << i) ? "1" : "0");
  if (engine_->Open() != engine::status::kSuccess) Fail("the driver did not open");
  engine_->SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window_));
  engine_->ModuleHeader();
  open_ = true;
  settings_ = ignoreSettings;
  inputs_ = 1;
  return true;
}

void FuzzedSession::Close() {
  if (!open_) return;
  open_ = false;
  engine_->Poll();
  if (engine_->Close() != engine::status::kSuccess) Fail("the driver did not close");
  if (engine_->BlocksOutstanding() != 0 || engine_->TimersAlive() != 0) {
    std::fprintf(stderr, "fuzzed session: %zu blocks and %zu timers left after close\n", engine_->BlocksOutstanding(),
                 engine_->TimersAlive());
    std::abort();
  }
}

}  // namespace fuzz

// The driver's threads (timers, telemetry, the shared-surface server's waits) keep objects that only their blocked
// frames point to. With frames moved to the heap for the use-after-return check, the leak checker that libFuzzer
// runs after an input does not always see those frames, and reports the objects as leaked.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "detect_stack_use_after_return=0";
}
