// Removes the self-check's named lock, GfxRenderSelfCheckMutex, from the shared directory once every test that may
// run the self-check has run, so that a test run leaves nothing behind. The directory is the user's, shared with other
// test runs and with hosts running --probe: a lock that a living process holds stays where it is. One that is free is
// removed while this program holds it, and one whose holder died (which nobody can take again) is removed as it is.

#include <filesystem>
#include <string>
#include <system_error>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include "shared_surfaces/memory/shared_directory.h"

namespace {

constexpr char kLockName[] = "GfxRenderSelfCheckMutex";

}  // namespace

int main() {
  namespace ipc = boost::interprocess;
  const std::string directory = gbuffer::NativeSharedDirectory();
  std::error_code ignored;
  if (directory.empty() || !std::filesystem::exists(std::filesystem::path(directory) / kLockName, ignored)) return 0;
  try {
    ipc::named_mutex lock(ipc::open_only, kLockName);
    bool locked = false;
    try {
      // A deadline already passed: the lock is taken only if it is free, and a dead holder is found at once.
      locked = lock.timed_lock(boost::posix_time::microsec_clock::universal_time());
    } catch (const ipc::interprocess_exception&) {
      ipc::named_mutex::remove(kLockName);
      return 0;
    }
    if (!locked) return 0;
    ipc::named_mutex::remove(kLockName);
    lock.unlock();
  } catch (const ipc::interprocess_exception&) {
    // Not a lock that can be opened: nothing of this program's to remove.
  }
  return 0;
}
