#include "fuzzed_session.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "win32/debug.h"

namespace fuzz {
namespace {

constexpr char kSection[] = "Quillex3.0";
constexpr uint32_t kEveryTraceClass = 0xFFFFFFFF;
constexpr const char* kIgnoreSettings[] = {"Qx2IgnoreParsingErrors", "Qx2IgnoreValidationErrors",
                                           "Qx2IgnoreExecutionErrors"};
// Most inputs end their session with a protocol error, so a session is opened for most inputs, and each open tries
// an allocation of the largest cache it may offer: for the engine's desktop about 34 MB, which the sanitizer maps,
// poisons and unmaps again. The fuzzed session offers caches up to 4 MB (the seeds' INITs ask for 1 MB); a larger
// cache that an input asks for is refused as any cache above the limit is.
constexpr char kCachePowerSetting[] = "Qx2CachePower";
constexpr char kCachePower[] = "22";

FuzzedSession* theSession = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzzed session: %s\n", what);
  std::abort();
}

// libFuzzer's own leak check after an input counts the allocations of every thread, and the driver's threads
// (timers, telemetry, the shared-surface server's waits) allocate while the input runs; its check then reports
// objects that a thread of the driver holds as leaked, inputs that never leak alone. Leaks are found instead where
// they are certain: each close checks the engine's blocks, and the sanitizer checks the whole process at its end.
constexpr const char* kDefaultFlags[] = {"-detect_leaks=0"};

void AddDefaultFlags(int* argc, char*** argv) {
  if (!argc || !argv || *argc < 1) return;
  // Kept for the life of the process, as libFuzzer keeps the pointers.
  static std::vector<char*> flags;
  flags.assign(*argv, *argv + 1);
  for (const char* flag : kDefaultFlags) flags.push_back(const_cast<char*>(flag));
  flags.insert(flags.end(), *argv + 1, *argv + *argc);
  flags.push_back(nullptr);
  *argc = static_cast<int>(flags.size() - 1);
  *argv = flags.data();
}

bool WriteFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Every INIT that shares surfaces starts the shared-surface server, which looks at each object in the machine's
// shared-memory folder and probes its process for up to 5 ms. That folder is the user's, so objects of other
// programs that run meanwhile would cost every input that much. The fuzzer takes a shared-memory folder of its own:
// a fresh memory file system in a mount namespace of its own, which also vanishes with the process however it ends.
// Where the system allows no namespace, the fuzzer runs on the user's folder.
void UsePrivateSharedMemory() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    std::perror("fuzzed session: no shared memory of its own");
    return;
  }
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("vdqx-fuzz", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
    std::perror("fuzzed session: no shared memory of its own");
}

}  // namespace

void FuzzedSession::Start(int* argc, char*** argv) {
  AddDefaultFlags(argc, argv);
  if (theSession) return;
  // Never destroyed: the driver's threads may still run while the process exits.
  static ScratchFolder* machine = new ScratchFolder("vdqx-fuzz-machine");
  UsePrivateSharedMemory();
  ::setenv("VDQX_MACHINE", machine->Path().c_str(), 1);
  // Traced inputs format every trace line of the driver with the values at hand; the lines go nowhere.
  win32::SetDebugListener([](void*, const char*) {}, nullptr);
  // The last session stays open when the process exits, as a session does when its client is ended: static objects
  // of the driver that were made after this point are gone before any exit handler of ours would run.
  theSession = new FuzzedSession;
}

FuzzedSession& FuzzedSession::Get() {
  if (!theSession) Start(nullptr, nullptr);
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

bool FuzzedSession::Ensure(uint8_t settings) {
  win32::SetTraceMask(settings & kTraceSetting ? kEveryTraceClass : 0);
  const uint8_t ignoreSettings = settings & kIgnoreSettingsMask;
  if (open_ && (ignoreSettings != settings_ || inputs_ >= kInputsPerSession || engine_->SessionEnded())) Close();
  ++inputs_;
  if (open_) return false;
  for (size_t i = 0; i < std::size(kIgnoreSettings); ++i)
    engine_->GetProfile().Set(kSection, kIgnoreSettings[i], ignoreSettings & (1u << i) ? "1" : "0");
  engine_->GetProfile().Set(kSection, kCachePowerSetting, kCachePower);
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::FuzzedSession::Start(argc, argv);
  return 0;
}
