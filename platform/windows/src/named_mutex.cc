#include "named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "machine_state.h"
#include "wide_text.h"
#include "win32/threads.h"

namespace win32::detail {

struct NamedMutex::Shared {
  std::atomic<uint32_t> ready;
  pthread_mutex_t mutex;
};

namespace {

constexpr uint32_t kReady = 0x4D555458;  // "MUTX"
constexpr mode_t kPrivateFile = 0600;
constexpr auto kTimedWaitRetry = std::chrono::milliseconds(1);

// The file name of a mutex name: its UTF-8 bytes in hexadecimal, so that no name can reach outside the folder.
std::string FileNameOf(const char16_t* name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string file = "mutex-";
  for (const unsigned char byte : text::ToUtf8(name)) {
    file.push_back(kDigits[byte >> 4]);
    file.push_back(kDigits[byte & 0xF]);
  }
  return file;
}

bool InitialiseShared(NamedMutex::Shared* shared) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const bool done = pthread_mutex_init(&shared->mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  if (done) shared->ready.store(kReady, std::memory_order_release);
  return done;
}

// Takes the answer of a lock call: taken, taken from a dead owner (made consistent again), or not taken.
bool Taken(pthread_mutex_t* mutex, int result, bool& abandoned) {
  if (result == EOWNERDEAD) {
    pthread_mutex_consistent(mutex);
    abandoned = true;
    return true;
  }
  return result == 0;
}

std::mutex& OpenLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::map<std::u16string, std::weak_ptr<NamedMutex>>& OpenMutexes() {
  static auto* open = new std::map<std::u16string, std::weak_ptr<NamedMutex>>;  // under OpenLock()
  return *open;
}

}  // namespace

NamedMutex::~NamedMutex() {
  if (shared_) ::munmap(shared_, sizeof(Shared));
}

void NamedMutex::Took() {
  if (holder_.load() != GetCurrentThreadId()) {
    holder_.store(GetCurrentThreadId());
    depth_ = 0;
  }
  ++depth_;
}

void NamedMutex::Gave() {
  if (--depth_ == 0) holder_.store(0);
}

bool NamedMutex::TryAcquire(DWORD, bool& abandoned) {
  const bool taken = Taken(&shared_->mutex, pthread_mutex_trylock(&shared_->mutex), abandoned);
  if (taken) Took();
  return taken;
}

void NamedMutex::Undo(DWORD) {
  Gave();
  pthread_mutex_unlock(&shared_->mutex);
}

std::optional<DWORD> NamedMutex::WaitAlone(DWORD milliseconds) {
  bool abandoned = false;
  int result;
  if (milliseconds == INFINITE) {
    result = pthread_mutex_lock(&shared_->mutex);
  } else {
    // A timed wait tries again and again: the system's timed locks do not tell the thread sanitizer of a lock
    // taken from a dead owner, which it then reports as released unlocked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while ((result = pthread_mutex_trylock(&shared_->mutex)) == EBUSY && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kTimedWaitRetry);
    if (result == EBUSY) result = ETIMEDOUT;
  }
  if (Taken(&shared_->mutex, result, abandoned)) {
    Took();
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }
  if (result == ETIMEDOUT) return WAIT_TIMEOUT;
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

bool NamedMutex::Release() {
  if (holder_.load() != GetCurrentThreadId()) return false;
  Gave();
  return pthread_mutex_unlock(&shared_->mutex) == 0;
}

std::shared_ptr<NamedMutex> OpenNamedMutex(const char16_t* name, bool create, bool& existed) {
  const std::lock_guard guard(OpenLock());
  // A test that moves to another machine gets that machine's mutexes.
  const std::u16string key = std::u16string(name) + u'\0' + text::ToUtf16(std::to_string(MachineGeneration()));
  if (auto open = OpenMutexes()[key].lock()) {
    existed = true;
    return open;
  }
  const std::string path = (MachineSubfolder("objects") / FileNameOf(name)).string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), kPrivateFile);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The file lock makes the first opener the one that initialises the mutex.
  ::flock(fd, LOCK_EX);
  struct stat info {};
  ::fstat(fd, &info);
  existed = info.st_size >= static_cast<off_t>(sizeof(NamedMutex::Shared));
  if (!existed && ::ftruncate(fd, sizeof(NamedMutex::Shared)) != 0) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
    SetLastError(ERROR_DISK_FULL);
    return nullptr;
  }
  void* mapped = ::mmap(nullptr, sizeof(NamedMutex::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  auto mutex = std::make_shared<NamedMutex>();
  bool ready = mapped != MAP_FAILED;
  if (ready) {
    mutex->shared_ = static_cast<NamedMutex::Shared*>(mapped);
    if (mutex->shared_->ready.load(std::memory_order_acquire) != kReady) ready = InitialiseShared(mutex->shared_);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (!ready) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  OpenMutexes()[key] = mutex;
  return mutex;
}

}  // namespace win32::detail
