/*
 * Finds the machine's folder from the environment and appends one serialized JSON object to the
 * event file there, opening and closing the file for each line.
 */
#include "event_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace analytics {

namespace {

constexpr const char* kEventFileName = "analytics.jsonl";
constexpr mode_t kPrivateFile = 0600;

// The machine's folder as the Windows stand-in finds it.
std::string MachineFolder() {
  // A variable that is set but empty counts as unset, and the next one is tried.
  if (const char* machine = std::getenv("VDQX_MACHINE"); machine && *machine) return machine;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/vdqx";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/vdqx";
  return {};
}

}  // namespace

bool AppendEventLine(const nlohmann::json& line) {
  static std::mutex writing;
  const std::string folder = MachineFolder();
  if (folder.empty()) return false;
  // Texts from callers may not be valid UTF-8; the replace handler substitutes the bad bytes where
  // the default would throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const std::lock_guard lock(writing);
  // The folder is not created here, so a missing one makes the open fail.
  const int file = open((folder + "/" + kEventFileName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                        kPrivateFile);
  if (file < 0) return false;
  const ssize_t written = write(file, text.data(), text.size());
  const bool closed = close(file) == 0;
  return written == static_cast<ssize_t>(text.size()) && closed;
}

}  // namespace analytics
