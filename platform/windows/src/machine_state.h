#pragma once
// What the stand-in's parts share about the machine: its folders, and a generation that changes when a test moves
// to another machine, so that a part that caches a connection to the old one reopens it.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace win32::detail {

uint64_t MachineGeneration();
void MachineChanged();

// A folder inside the machine's folder, made private to the user when missing.
std::filesystem::path MachineSubfolder(std::string_view name);

}  // namespace win32::detail
