// The message-queue endpoint on its own: what a send refuses, a full queue, and how a queue is opened or created.

#include "shared_surfaces/transport/ipc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using GenericIpc::IpcCall;
using GenericIpc::QueueMode;

constexpr int32_t kShortTimeoutMs = 50;

std::string QueueName() {
  return "vdqx-ipc-test-" + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(IpcTest, AFullQueueAndAnOversizedMessageRefuseTheSendAndKeepWhatWasQueued) {
  const std::string name = QueueName();
  IpcCall queue(name, nullptr, QueueMode::kCreate, kShortTimeoutMs);
  EXPECT_FALSE(queue.send(std::vector<uint8_t>(GenericIpc::Ipc::max_message_size + 1, 1)));
  for (unsigned i = 0; i < GenericIpc::kQueueMessages; ++i)
    ASSERT_TRUE(queue.send(std::vector<uint8_t>{uint8_t(i), 2, 3})) << i;
  EXPECT_FALSE(queue.send(std::vector<uint8_t>{9})) << "no room within the time-out";

  std::vector<uint8_t> buffer(GenericIpc::Ipc::max_message_size);
  size_t received = 0;
  unsigned priority = 0;
  ASSERT_TRUE(queue.receive(buffer.data(), buffer.size(), received, priority));
  EXPECT_EQ(received, 3u);
  EXPECT_EQ(buffer[0], 0) << "the first message queued comes first";
  EXPECT_TRUE(queue.send(std::vector<uint8_t>{}));
}

TEST(IpcTest, OpeningNeedsTheQueueAndCreatingRefusesAnExistingOne) {
  const std::string name = QueueName();
  EXPECT_ANY_THROW(IpcCall(name, nullptr, QueueMode::kOpen, kShortTimeoutMs));
  IpcCall owner(name, nullptr, QueueMode::kCreate, kShortTimeoutMs);
  EXPECT_ANY_THROW(IpcCall(name, nullptr, QueueMode::kCreate, kShortTimeoutMs));
  IpcCall opened(name, nullptr, QueueMode::kCreateOrOpen, kShortTimeoutMs);
  ASSERT_TRUE(opened.send(std::vector<uint8_t>{7}));
  std::vector<uint8_t> buffer(GenericIpc::Ipc::max_message_size);
  size_t received = 0;
  unsigned priority = 0;
  ASSERT_TRUE(owner.receive(buffer.data(), buffer.size(), received, priority));
  EXPECT_EQ(buffer[0], 7);
}

}  // namespace
