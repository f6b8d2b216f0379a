/*
 * Translates between machine paths and Linux paths through one process-wide table of mappings
 * under a mutex. ParseMachinePath turns text into a drive and its parts; HostPathOf starts from
 * the deepest mapping that covers them, or from the drive's own folder, and looks up the remaining
 * names on disk one by one. MachinePathOf goes the other way. Both add the executable's folder to
 * the table on first use, so a different application folder has to reach MapIntoDrive before that.
 * CurrentFolder takes the same mutex, which is not recursive, so code that holds it must not parse
 * a relative path.
 */
#include "drive.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "machine_state.h"
#include "wide_text.h"
#include "win32/machine.h"

namespace win32::detail {
namespace {

constexpr std::u16string_view kLongPathPrefix = u"\\\\?\\";
// Separators are absent because a path is split at them before its names are checked. The colon
// makes "C:\a:b" fail with ERROR_INVALID_NAME.
constexpr std::u16string_view kForbiddenCharacters = u"<>:\"|";
constexpr std::u16string_view kWildcards = u"*?";
constexpr char16_t kFirstControlCharacterAllowed = 0x20;

struct Mapping {
  MachinePathParts machine;
  std::string host;
};

// The lock guards the other members. Mappings are added but not changed or removed.
struct DriveState {
  std::mutex lock;
  std::vector<Mapping> mappings;  // explicit ones; the application folder is added on first use
  bool applicationMapped = false;
  MachinePathParts current;  // C:\ unless set
};

// Not deleted, so paths can still be translated while static objects are destroyed at exit.
DriveState& State() {
  static auto* state = new DriveState;
  return *state;
}

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool ValidName(std::u16string_view name, bool wildcards) {
  for (const char16_t c : name) {
    if (c < kFirstControlCharacterAllowed) return false;
    if (kForbiddenCharacters.find(c) != std::u16string_view::npos) return false;
    if (!wildcards && kWildcards.find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

// True when `prefix` is `path` itself or a folder above it. Whole parts are compared, so C:\Pro
// does not cover C:\Program Files; a prefix without parts covers its whole drive. Callers test
// both directions to ask whether two paths are equal.
bool SamePrefix(const MachinePathParts& prefix, const MachinePathParts& path) {
  if (prefix.drive != path.drive || prefix.parts.size() > path.parts.size()) return false;
  for (size_t i = 0; i < prefix.parts.size(); ++i) {
    if (text::FoldCase(prefix.parts[i]) != text::FoldCase(path.parts[i])) return false;
  }
  return true;
}

// The executable's folder is the application folder unless something else was mapped there.
void MapApplicationFolder(DriveState& state) {
  if (state.applicationMapped) return;
  // Set before the attempt, so a failed read of the link is not tried again on later calls.
  state.applicationMapped = true;
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  MachinePathParts machine;
  DWORD ignored = 0;
  // This path names its drive, so parsing it does not reach CurrentFolder, which would lock the
  // mutex the caller already holds.
  ParseMachinePath(kApplicationFolder, machine, ignored);
  for (const Mapping& mapping : state.mappings) {
    if (SamePrefix(mapping.machine, machine) && SamePrefix(machine, mapping.machine)) return;
  }
  state.mappings.push_back({machine, executable.parent_path().string()});
}

// The Linux name in `folder` for a machine name: the name itself when it exists, else an entry that differs only in
// case, else the name as given (for a file about to be made).
std::string HostName(const std::string& folder, const std::u16string& name) {
  const std::string exact = text::ToUtf8(name);
  struct stat info {};
  // lstat, so that a link whose target is gone still counts as an existing name.
  if (::lstat((folder + "/" + exact).c_str(), &info) == 0) return exact;
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) return exact;
  const std::u16string folded = text::FoldCase(name);
  std::string found = exact;
  // With readme.txt in the folder, README.TXT misses the exact test but folds to the same text,
  // and "readme.txt" is returned. If several entries differ only in case, the first one readdir
  // gives wins.
  while (const dirent* entry = ::readdir(directory)) {
    if (text::FoldCase(text::ToUtf16(entry->d_name)) == folded) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(directory);
  return found;
}

}  // namespace

std::u16string MachinePathParts::Text() const {
  std::u16string out{drive, u':'};
  if (parts.empty()) return out + u"\\";
  for (const auto& part : parts) out += u"\\" + part;
  return out;
}

// On failure `parsed` may be partly filled, so use it only when the result is true.
bool ParseMachinePath(std::u16string_view path, MachinePathParts& parsed, DWORD& error, bool wildcards) {
  error = ERROR_SUCCESS;
  if (path.empty()) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // "\\?\C:\a" becomes "C:\a". This comes first because the prefix's own two backslashes would
  // otherwise be refused as a UNC path.
  if (path.substr(0, kLongPathPrefix.size()) == kLongPathPrefix) path.remove_prefix(kLongPathPrefix.size());
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    error = ERROR_BAD_PATHNAME;  // UNC and device paths name no place on the machine's drives
    return false;
  }
  std::u16string_view rest = path;
  if (path.size() >= 2 && path[1] == u':' && text::FoldCase(path[0]) >= u'A' && text::FoldCase(path[0]) <= u'Z') {
    parsed.drive = text::FoldCase(path[0]);
    parsed.parts.clear();
    rest = path.substr(2);
  } else if (!path.empty() && IsSeparator(path[0])) {
    parsed = CurrentFolder();
    parsed.parts.clear();
  } else {
    parsed = CurrentFolder();
  }
  size_t start = 0;
  // "\a\..\b" splits into "", "a", ".." and "b": the empty part is skipped, "a" is added and taken
  // off again, and "b" remains.
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::u16string_view part = rest.substr(start, end - start);
    // Windows drops trailing dots and spaces of a name.
    while (!part.empty() && part != u"." && part != u".." && (part.back() == u'.' || part.back() == u' '))
      part.remove_suffix(1);
    if (part == u"..") {
      if (parsed.parts.empty()) {
        error = ERROR_ACCESS_DENIED;  // above the root of the drive
        return false;
      }
      parsed.parts.pop_back();
    } else if (!part.empty() && part != u".") {
      // Only the part that reaches the end of the text may hold wildcards, so "a*\b" is refused
      // even when the caller allows them.
      if (!ValidName(part, wildcards && end == rest.size())) {
        error = ERROR_INVALID_NAME;
        return false;
      }
      parsed.parts.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

std::string HostPathOf(const MachinePathParts& parsed) {
  DriveState& state = State();
  std::string base;
  size_t consumed = 0;
  {
    const std::lock_guard guard(state.lock);
    MapApplicationFolder(state);
    const Mapping* best = nullptr;
    for (const Mapping& mapping : state.mappings) {
      // With C:\A and C:\A\B both mapped, C:\A\B\f starts from the host of C:\A\B: `consumed` is 2
      // and only "f" is left to look up.
      if (SamePrefix(mapping.machine, parsed) && (!best || mapping.machine.parts.size() > best->machine.parts.size()))
        best = &mapping;
    }
    if (best) {
      base = best->host;
      consumed = best->machine.parts.size();
    }
  }
  if (base.empty()) {
    // Drive D gives 'a' + 3, the folder "d".
    const char letter = static_cast<char>(u'a' + (parsed.drive - u'A'));
    base = (MachineFolder() / "drive" / std::string(1, letter)).string();
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
  }
  // Each name is looked up in the folder found so far, so the case of the parents is already
  // settled. This reads folders and runs outside the lock.
  for (size_t i = consumed; i < parsed.parts.size(); ++i) base += "/" + HostName(base, parsed.parts[i]);
  return base;
}

std::u16string MachinePathOf(const std::string& hostPath) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(hostPath, error);
  if (error) return {};
  // Sets `rest` to the path of `real` inside `folder`: /x/a below /x gives "a", /x itself gives an
  // empty path, and /y gives "../y" and is refused.
  auto below = [&](const std::filesystem::path& folder, std::filesystem::path& rest) {
    const auto canonicalFolder = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    const auto relative = real.lexically_relative(canonicalFolder);
    if (relative.empty() || *relative.begin() == "..") return false;
    rest = relative == "." ? std::filesystem::path() : relative;
    return true;
  };
  auto join = [](MachinePathParts parts, const std::filesystem::path& rest) {
    for (const auto& part : rest) parts.parts.push_back(text::ToUtf16(part.string()));
    return parts.Text();
  };
  std::filesystem::path rest;
  {
    DriveState& state = State();
    const std::lock_guard guard(state.lock);
    MapApplicationFolder(state);
    const Mapping* best = nullptr;
    // A copy is kept because a later, shorter match overwrites `rest`.
    std::filesystem::path bestRest;
    for (const Mapping& mapping : state.mappings) {
      if (below(mapping.host, rest) && (!best || mapping.host.size() > best->host.size())) {
        best = &mapping;
        bestRest = rest;
      }
    }
    if (best) return join(best->machine, bestRest);
  }
  const std::filesystem::path drives = MachineFolder() / "drive";
  if (below(drives, rest) && !rest.empty()) {
    const std::string letter = rest.begin()->string();
    // "c/a/b" below the drive folder becomes C:\a\b; a folder not named by one lower-case letter
    // is no drive.
    if (letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z') {
      MachinePathParts parts;
      parts.drive = static_cast<char16_t>(u'A' + (letter[0] - 'a'));
      return join(parts, rest.lexically_relative(letter));
    }
  }
  return {};
}

bool MapIntoDrive(const std::string& hostPath, std::u16string_view machinePath) {
  MachinePathParts machine;
  DWORD error = 0;
  if (!ParseMachinePath(machinePath, machine, error)) return false;
  DriveState& state = State();
  const std::lock_guard guard(state.lock);
  for (Mapping& mapping : state.mappings) {
    if (SamePrefix(mapping.machine, machine) && SamePrefix(machine, mapping.machine)) {
      // Mapping the same pair again succeeds and adds nothing.
      if (mapping.host == hostPath) return true;
      return false;
    }
  }
  // A mapping at the application folder or at a folder above it, such as C:\Program Files, keeps
  // the executable's folder from being added later.
  state.applicationMapped |= SamePrefix(machine, [] {
    MachinePathParts application;
    DWORD ignored = 0;
    ParseMachinePath(kApplicationFolder, application, ignored);
    return application;
  }());
  state.mappings.push_back({machine, hostPath});
  return true;
}

MachinePathParts CurrentFolder() {
  DriveState& state = State();
  const std::lock_guard guard(state.lock);
  return state.current;
}

// An errno alone cannot tell a missing file from a missing folder, so ENOENT is reported as the
// file; a caller that needs the difference has to examine the path.
DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace win32::detail
