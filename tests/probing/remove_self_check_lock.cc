// Removes the self-check's named lock, GfxRenderSelfCheckMutex, from the shared directory once every test that may
// run the self-check has run, so that a test run leaves nothing behind.

#include <filesystem>
#include <string>
#include <system_error>

#include "shared_surfaces/memory/shared_directory.h"

int main() {
  const std::string directory = gbuffer::NativeSharedDirectory();
  if (directory.empty()) return 0;
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(directory) / "GfxRenderSelfCheckMutex", ignored);
  return 0;
}
