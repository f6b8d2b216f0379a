#pragma once
// The directory in which the interprocess library keeps the service's named objects: the value of SystemDrive
// followed by "\Windows\Temp", normally C:\Windows\Temp. The library reaches it through get_shared_dir, which this
// program supplies; on the stand-in machine the directory leads to a private place in memory.

#include <string>

namespace gbuffer {

inline constexpr const char* kDefaultSharedDirectory = "C:\\Windows\\Temp";

// The Windows form of the directory.
std::string SharedDirectory();
// Where the library finds it; empty when no directory private to the user can be made there, and then the service
// does not start and the library's named objects cannot be made or opened.
std::string NativeSharedDirectory();

}  // namespace gbuffer
