#include "win32/process.h"
#include "win32/security.h"

#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "handle_table.h"
#include "identity_facts.h"
#include "injected_failure.h"
#include "process_object.h"
#include "wide_text.h"
#include "win32/files.h"
#include "win32/loader.h"
#include "win32/machine.h"
#include "win32/threads.h"

namespace win32::detail {
namespace {

constexpr DWORD kSessionId = 1;  // every process of the user runs in the one interactive session
constexpr DWORD kAllocationGranularity = 65536;
constexpr WORD kProcessorLevel = 6;
constexpr DWORD kProcessorTypeAmd64 = 8664;

const HANDLE kCurrentProcessPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Another process (or this one, opened by id), through its pidfd.
class ProcessObject final : public Waitable {
 public:
  ProcessObject(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ProcessObject() override {
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  bool TryAcquire(DWORD, bool&) override { return Ended(0); }
  bool NeedsPolling() const override { return true; }
  std::optional<DWORD> WaitAlone(DWORD milliseconds) override {
    if (pid_ == getpid()) return std::nullopt;
    return Ended(milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX)))
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
  }
  bool Ended(int timeoutMilliseconds) const {
    pollfd poller{pidfd_, POLLIN, 0};
    int result;
    do {
      result = ::poll(&poller, 1, timeoutMilliseconds);
    } while (result < 0 && errno == EINTR);
    return result > 0;
  }

  const pid_t pid_;
  const int pidfd_;
};

class CurrentProcess final : public Waitable {
 public:
  bool TryAcquire(DWORD, bool&) override { return false; }
};

// A process snapshot: the entries as they were when it was taken.
class Snapshot final : public KernelObject {
 public:
  std::vector<PROCESSENTRY32W> processes;
  std::vector<MODULEENTRY32W> modules;
  size_t nextProcess = 0;
  size_t nextModule = 0;
};

bool SameUser(pid_t pid) {
  struct stat info {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == getuid();
}

std::string ExecutablePath(pid_t pid) {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : path.string();
}

std::string CommandName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  return std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// The machine path of a Linux file; one outside the drive is shown under \\?\unix, which no call opens.
std::u16string ImagePath(const std::string& hostPath) {
  std::u16string path = MachinePath(hostPath);
  if (!path.empty()) return path;
  path = u"\\\\?\\unix" + text::ToUtf16(hostPath);
  for (char16_t& c : path) c = c == u'/' ? u'\\' : c;
  return path;
}

std::u16string ImageName(pid_t pid) {
  const std::string path = ExecutablePath(pid);
  if (path.empty()) return text::ToUtf16(CommandName(pid));
  return text::ToUtf16(std::filesystem::path(path).filename().string());
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE process) {
  return Lookup<ProcessObject>(process);
}

pid_t PidOf(HANDLE process) {
  if (process == kCurrentProcessPseudoHandle) return getpid();
  const auto object = ProcessOf(process);
  return object ? object->pid_ : 0;
}

void AddModules(Snapshot& snapshot) {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& into = *static_cast<Snapshot*>(data);
        std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.empty()) {
          if (!into.modules.empty()) return 0;  // only the first unnamed object is the executable
          path = ExecutablePath(getpid());
        }
        if (path.empty() || path.find("linux-vdso") != std::string::npos) return 0;
        MODULEENTRY32W entry{};
        entry.dwSize = sizeof entry;
        entry.th32ProcessID = GetCurrentProcessId();
        entry.GlblcntUsage = entry.ProccntUsage = 1;
        entry.modBaseAddr = reinterpret_cast<BYTE*>(info->dlpi_addr);
        const std::u16string name = text::ToUtf16(std::filesystem::path(path).filename().string());
        const std::u16string machine = ImagePath(path);
        text::CopyTerminated(std::u16string_view(name).substr(0, MAX_MODULE_NAME32), entry.szModule,
                             MAX_MODULE_NAME32 + 1);
        text::CopyTerminated(std::u16string_view(machine).substr(0, MAX_PATH - 1), entry.szExePath, MAX_PATH);
        into.modules.push_back(entry);
        return 0;
      },
      &snapshot);
}

void AddProcesses(Snapshot& snapshot) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (!end || *end != '\0' || pid <= 0) continue;
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    process.th32ProcessID = static_cast<DWORD>(pid);
    process.th32ParentProcessID = static_cast<DWORD>(ParentOf(static_cast<pid_t>(pid)));
    process.cntThreads = 1;
    const std::u16string name = ImageName(static_cast<pid_t>(pid));
    if (name.empty()) continue;  // ended while we looked
    text::CopyTerminated(std::u16string_view(name).substr(0, MAX_PATH - 1), process.szExeFile, MAX_PATH);
    snapshot.processes.push_back(process);
  }
  ::closedir(proc);
}

template <typename Entry>
BOOL NextEntry(HANDLE handle, Entry* entry, bool first) {
  const auto snapshot = Lookup<Snapshot>(handle);
  if (!snapshot || !entry) {
    SetLastError(snapshot ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& entries = [&]() -> auto& {
    if constexpr (std::is_same_v<Entry, PROCESSENTRY32W>)
      return snapshot->processes;
    else
      return snapshot->modules;
  }
  ();
  size_t& next = std::is_same_v<Entry, PROCESSENTRY32W> ? snapshot->nextProcess : snapshot->nextModule;
  if (entry->dwSize < sizeof(Entry)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (first) next = 0;
  if (next >= entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = entries[next++];
  return TRUE;
}

}  // namespace

std::shared_ptr<Waitable> CurrentProcessObject() {
  static auto* current = new std::shared_ptr<Waitable>(std::make_shared<CurrentProcess>());
  return *current;
}

}  // namespace win32::detail

using namespace win32::detail;
namespace text = win32::text;

extern "C" {

HANDLE GetCurrentProcess() {
  return kCurrentProcessPseudoHandle;
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}

DWORD GetProcessId(HANDLE process) {
  const pid_t pid = PidOf(process);
  if (pid == 0) SetLastError(ERROR_INVALID_HANDLE);
  return static_cast<DWORD>(pid);
}

HANDLE OpenProcess(DWORD /*desiredAccess*/, BOOL /*inheritHandle*/, DWORD processId) {
  if (CallFails("OpenProcess")) return nullptr;
  if (processId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
  if (pidfd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // what Windows answers for an id that names no process
    return nullptr;
  }
  // The processes of other accounts are not ours to open.
  if (!SameUser(static_cast<pid_t>(processId))) {
    ::close(pidfd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return InsertHandle(std::make_shared<ProcessObject>(static_cast<pid_t>(processId), pidfd));
}

BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId) {
  if (!sessionId || (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *sessionId = win32::detail::IsForeignProcess(processId) ? win32::detail::kServicesSession : kSessionId;
  return TRUE;
}

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD /*flags*/, LPWSTR name, PDWORD length) {
  const pid_t pid = PidOf(process);
  if (pid == 0 || !length) {
    SetLastError(pid == 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string host = ExecutablePath(pid);
  if (host.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::u16string path = ImagePath(host);
  if (!text::CopyTerminated(path, name, *length)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *length = static_cast<DWORD>(path.size());
  return TRUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  if (CallFails("CreateToolhelp32Snapshot")) return INVALID_HANDLE_VALUE;
  auto snapshot = std::make_shared<Snapshot>();
  if (flags & TH32CS_SNAPPROCESS) AddProcesses(*snapshot);
  if (flags & TH32CS_SNAPMODULE) {
    // Only this process's modules can be listed: no other process's loader is ours to read.
    if (processId != 0 && processId != GetCurrentProcessId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    AddModules(*snapshot);
  }
  const HANDLE handle = InsertHandle(std::move(snapshot));
  return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return NextEntry(snapshot, entry, true);
}
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return NextEntry(snapshot, entry, false);
}
BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) {
  return NextEntry(snapshot, entry, true);
}

void GetSystemInfo(LPSYSTEM_INFO info) {
  *info = {};
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwPageSize = static_cast<DWORD>(::sysconf(_SC_PAGESIZE));
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFFFFFEFFFF});
  const unsigned count = static_cast<unsigned>(std::atoi(win32::ReadFact(win32::Fact::kProcessorCount).c_str()));
  info->dwNumberOfProcessors = count > 0 ? count : 1;
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
  info->dwProcessorType = kProcessorTypeAmd64;
  info->dwAllocationGranularity = kAllocationGranularity;
  info->wProcessorLevel = kProcessorLevel;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) {
  GetSystemInfo(info);
}

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
  if (PidOf(process) == 0 || !wow64) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *wow64 = FALSE;  // every process here is a 64-bit one
  return TRUE;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD length) {
  if (!length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = win32::CurrentThreadUser().name;  // follows the thread's impersonation
  if (!text::CopyTerminated(name, buffer, *length)) {
    *length = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *length = static_cast<DWORD>(name.size() + 1);  // with the terminator
  return TRUE;
}

}  // extern "C"
