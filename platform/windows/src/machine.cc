#include "win32/machine.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "machine_state.h"
#include "win32/machine_testing.h"

namespace win32 {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr size_t kComputerNameMaxLength = 15;
constexpr uint32_t kFirstUserRid = 1000;

struct MachineState {
  std::mutex lock;
  std::atomic<uint64_t> generation{1};
  uint64_t folderGeneration = 0;  // the generation `folder` was resolved in
  std::filesystem::path folder;
  std::map<Fact, std::string> overrides;
};

MachineState& State() {
  static MachineState* state = new MachineState;  // used by threads that may outlive main
  return *state;
}

std::filesystem::path DefaultFolder() {
  if (const char* machine = std::getenv("VDQX_MACHINE"); machine && *machine) return machine;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::filesystem::path(state) / "vdqx";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : "/tmp";
  }
  return std::filesystem::path(home) / ".local" / "state" / "vdqx";
}

void MakePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  ::chmod(folder.c_str(), kPrivateFolder);
}

std::string FirstLine(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

std::string CpuModelName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    const size_t start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

std::string ComputerName() {
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) != 0) return "VDQX";
  std::string name(host.data());
  if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  if (name.size() > kComputerNameMaxLength) name.resize(kComputerNameMaxLength);
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return name.empty() ? "VDQX" : name;
}

std::string UserSid() {
  // Three sub-authorities from the machine id, as Windows makes them per installation, then the account's RID.
  const std::string id = FirstLine("/etc/machine-id");
  uint64_t hash = 1469598103934665603ULL;
  for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  const uint32_t a = static_cast<uint32_t>(hash), b = static_cast<uint32_t>(hash >> 32),
                 c = static_cast<uint32_t>(hash * 31 + 7);
  return "S-1-5-21-" + std::to_string(a) + "-" + std::to_string(b) + "-" + std::to_string(c) + "-" +
         std::to_string(kFirstUserRid + getuid());
}

std::string LinuxFact(Fact fact) {
  switch (fact) {
    case Fact::kUserName: {
      const passwd* user = getpwuid(getuid());
      return user && user->pw_name ? user->pw_name : std::to_string(getuid());
    }
    case Fact::kUserDomain:
    case Fact::kComputerName:
      return ComputerName();
    case Fact::kSystemManufacturer:
      return FirstLine("/sys/class/dmi/id/sys_vendor");
    case Fact::kSystemProductName:
      return FirstLine("/sys/class/dmi/id/product_name");
    case Fact::kSystemSerialNumber:
      return FirstLine("/sys/class/dmi/id/product_serial");
    case Fact::kBaseboardSerialNumber:
      return FirstLine("/sys/class/dmi/id/board_serial");
    case Fact::kBiosVersion:
      return FirstLine("/sys/class/dmi/id/bios_version");
    case Fact::kProcessorName:
      return CpuModelName();
    case Fact::kProcessorCount: {
      cpu_set_t set;
      CPU_ZERO(&set);
      const int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
      return std::to_string(count > 0 ? count : 1);
    }
    case Fact::kMachineId:
      return FirstLine("/etc/machine-id");
    case Fact::kUserSid:
      return UserSid();
  }
  return {};
}

}  // namespace

std::filesystem::path MachineFolder() {
  MachineState& state = State();
  const std::lock_guard guard(state.lock);
  const uint64_t generation = state.generation.load();
  if (state.folderGeneration != generation) {
    state.folder = DefaultFolder();
    MakePrivateFolder(state.folder);
    state.folderGeneration = generation;
  }
  return state.folder;
}

std::string ReadFact(Fact fact) {
  MachineState& state = State();
  {
    const std::lock_guard guard(state.lock);
    if (const auto it = state.overrides.find(fact); it != state.overrides.end()) return it->second;
  }
  return LinuxFact(fact);
}

namespace detail {

uint64_t MachineGeneration() {
  return State().generation.load(std::memory_order_acquire);
}

void MachineChanged() {
  State().generation.fetch_add(1, std::memory_order_acq_rel);
}

std::filesystem::path MachineSubfolder(std::string_view name) {
  const std::filesystem::path folder = MachineFolder() / name;
  MakePrivateFolder(folder);
  return folder;
}

}  // namespace detail

namespace testing {

void SetFact(Fact fact, std::string value) {
  MachineState& state = State();
  const std::lock_guard guard(state.lock);
  state.overrides[fact] = std::move(value);
}

void ResetFacts() {
  MachineState& state = State();
  const std::lock_guard guard(state.lock);
  state.overrides.clear();
}

}  // namespace testing
}  // namespace win32
