#pragma once
// The machine: the folder that holds its registry, drive, named objects, counters and event log, and the facts that
// Windows would take from the hardware or the account. The folder is $VDQX_MACHINE, else $XDG_STATE_HOME/vdqx,
// else ~/.local/state/vdqx; it is made private to the user (0700) on first use. Facts come from Linux unless a test
// set them (win32/machine_testing.h).

#include <filesystem>
#include <string>

#include "win32/types.h"

namespace win32 {

VDQX_PLATFORM_API std::filesystem::path MachineFolder();

enum class Fact : uint32_t {
  kUserName,            // getpwuid of the real user
  kUserDomain,          // the computer name: every account is local
  kComputerName,        // the host name, upper-case, at most 15 characters
  kSystemManufacturer,  // /sys/class/dmi/id/sys_vendor
  kSystemProductName,   // /sys/class/dmi/id/product_name
  kSystemSerialNumber,  // /sys/class/dmi/id/product_serial (often readable by root only: then empty)
  kBaseboardSerialNumber,
  kBiosVersion,
  kProcessorName,   // /proc/cpuinfo "model name"
  kProcessorCount,  // the processors this process may run on, in decimal
  kMachineId,       // /etc/machine-id
  // S-1-5-21-<three numbers from the machine id>-<1000 + uid>; HKEY_CURRENT_USER is HKEY_USERS\<this SID>.
  kUserSid,
};

// The fact as UTF-8 text; empty when Linux does not know it.
VDQX_PLATFORM_API std::string ReadFact(Fact fact);

}  // namespace win32
