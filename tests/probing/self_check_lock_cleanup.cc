// Linked into every test program that runs the renderer's self-check. The self-check leaves its named lock,
// GfxRenderSelfCheckMutex, in the shared directory, as the driver does in any process that runs it; a test program
// removes it once its tests are done, so that a test run leaves nothing behind. A self-check of another process that
// holds the lock meanwhile keeps it; the next one makes the lock again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "shared_surfaces/memory/shared_directory.h"

namespace {

constexpr char kSelfCheckLock[] = "GfxRenderSelfCheckMutex";

class SelfCheckLockCleanup final : public ::testing::Environment {
 public:
  void TearDown() override {
    const std::string directory = gbuffer::NativeSharedDirectory();
    if (directory.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(directory) / kSelfCheckLock, ignored);
  }
};

[[maybe_unused]] ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new SelfCheckLockCleanup);

}  // namespace
