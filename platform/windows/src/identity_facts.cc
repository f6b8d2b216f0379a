#include "identity_facts.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "wide_text.h"
#include "win32/machine.h"
#include "win32/net_join.h"

namespace win32::detail {

namespace {

constexpr uid_t kRootUid = 0;

struct IdentityFacts {
  std::mutex lock;
  std::map<DWORD, testing::ProcessIdentity> processes;
  bool isolated = false;
  std::optional<std::optional<std::string>> diskSerial;  // outer: set by a test; inner: the disk exists
  std::optional<JoinFacts> join;
  std::optional<LocaleFacts> locale;
};

IdentityFacts& Facts() {
  static IdentityFacts facts;
  return facts;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The serial number of the first disk that Linux describes.
std::optional<std::string> LinuxDiskSerial() {
  for (const char* disk : {"sda", "nvme0n1", "vda", "xvda", "hda"}) {
    const std::string block = std::string("/sys/block/") + disk;
    if (std::ifstream(block + "/dev").good()) {
      for (const char* file : {"/device/serial", "/serial", "/device/vpd_pg80"}) {
        const std::string serial = FirstLine(block + file);
        if (!serial.empty()) return serial;
      }
      return std::string();
    }
  }
  return std::nullopt;
}

LocaleFacts LinuxLocale() {
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  // "de_CH.UTF-8@euro": language de, nation CH. The C locale is taken for en-US.
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  const size_t underscore = name.find('_');
  if (underscore == std::string::npos || underscore == 0 || name.size() - underscore != 3) return {u"US", u"en-US"};
  const std::u16string language = text::ToUtf16(name.substr(0, underscore));
  const std::u16string nation = text::ToUtf16(name.substr(underscore + 1));
  return {nation, language + u"-" + nation};
}

}  // namespace

testing::ProcessIdentity IdentityOfProcess(DWORD processId) {
  testing::ProcessIdentity identity;
  const bool root = geteuid() == kRootUid;
  identity.elevated = root;
  identity.administrator = root;
  identity.elevationType = root ? 2 : 1;
  {
    IdentityFacts& facts = Facts();
    const std::lock_guard guard(facts.lock);
    if (const auto set = facts.processes.find(processId); set != facts.processes.end()) identity = set->second;
  }
  if (identity.localSystem) {
    identity.userName = u"SYSTEM";
    identity.userSid = u"S-1-5-18";
  }
  if (identity.userName.empty()) identity.userName = text::ToUtf16(ReadFact(Fact::kUserName));
  if (identity.userSid.empty()) identity.userSid = text::ToUtf16(ReadFact(Fact::kUserSid));
  return identity;
}

bool IsForeignProcess(DWORD processId) {
  IdentityFacts& facts = Facts();
  const std::lock_guard guard(facts.lock);
  return facts.isolated && processId != static_cast<DWORD>(getpid()) && !facts.processes.contains(processId);
}

std::optional<std::string> DiskSerialNumber() {
  IdentityFacts& facts = Facts();
  {
    const std::lock_guard guard(facts.lock);
    if (facts.diskSerial) return *facts.diskSerial;
  }
  return LinuxDiskSerial();
}

JoinFacts JoinState() {
  IdentityFacts& facts = Facts();
  const std::lock_guard guard(facts.lock);
  return facts.join.value_or(JoinFacts{u"WORKGROUP", NetSetupWorkgroupName, DSREG_UNKNOWN_JOIN});
}

LocaleFacts UserLocale() {
  IdentityFacts& facts = Facts();
  {
    const std::lock_guard guard(facts.lock);
    if (facts.locale) return *facts.locale;
  }
  return LinuxLocale();
}

}  // namespace win32::detail

namespace win32::testing {

void SetProcessIdentity(DWORD processId, const ProcessIdentity& identity) {
  auto& facts = detail::Facts();
  const std::lock_guard guard(facts.lock);
  facts.processes[processId] = identity;
}

void IsolateFromOtherProcesses() {
  auto& facts = detail::Facts();
  const std::lock_guard guard(facts.lock);
  facts.isolated = true;
}

void SetDiskSerialNumber(const std::string& serial) {
  auto& facts = detail::Facts();
  const std::lock_guard guard(facts.lock);
  facts.diskSerial = std::optional<std::string>(serial);
}

void RemovePhysicalDrive() {
  auto& facts = detail::Facts();
  const std::lock_guard guard(facts.lock);
  facts.diskSerial = std::optional<std::string>();
}

void SetJoinState(const std::u16string& name, DWORD joinStatus, DWORD cloudJoinType) {
  auto& facts = detail::Facts();
  const std::lock_guard guard(facts.lock);
  facts.join = detail::JoinFacts{name, joinStatus, cloudJoinType};
}

void SetUserLocale(const std::u16string& nation, const std::u16string& language) {
  auto& facts = detail::Facts();
  const std::lock_guard guard(facts.lock);
  facts.locale = detail::LocaleFacts{nation, language};
}

void ResetIdentityFacts() {
  auto& facts = detail::Facts();
  const std::lock_guard guard(facts.lock);
  facts.processes.clear();
  facts.isolated = false;
  facts.diskSerial.reset();
  facts.join.reset();
  facts.locale.reset();
}

}  // namespace win32::testing
