// The server as a reader in this process sees it: connects, subscriptions of every object version, regions, the
// older way, references, and a listener that survives whatever arrives on its queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "server_fixture.h"
#include "shared_surfaces/messages/commands.h"
#include "shared_surfaces/server/gbuffer_server.h"
#include "shared_surfaces/transport/object_names.h"

namespace surface_test {
namespace {

using gbuffer::kObjectVersion1;
using gbuffer::kObjectVersion2;
using gbuffer::kObjectVersion3;
using gbuffer::kObjectVersion4;
using surface_reader::ConnectGeneration;
using surface_reader::ConnectRequest;
using surface_reader::Frame;

gbuffer::GBufferServerOha& Server(gbuffer::IGBufferOha* face) {
  return dynamic_cast<gbuffer::GBufferServerOha&>(*face);
}

TEST_F(ServerTest, EachGenerationOfConnectIsAdmittedOnlyWithTheToken) {
  struct Case {
    ConnectGeneration generation;
    uint32_t connectVersion;
    const char* module;
    const char* token;
    bool admitted;
  } cases[] = {
      {ConnectGeneration::kConnectEx, 0x100400AA, kCaptureModule, kTestToken, true},
      {ConnectGeneration::kConnectEx, gbuffer::kConnectVersion3, kCaptureModule, kTestToken, true},
      {ConnectGeneration::kConnectV3, 0, kCaptureModule, kTestToken, true},
      {ConnectGeneration::kConnectEx, 0x100400AA, kCaptureModule, "wrong", false},
      {ConnectGeneration::kConnectEx, 0x100400AA, kCaptureModule, "", false},
      {ConnectGeneration::kConnectEx, 0x100400AA, "OTHERMODULE", kTestToken, false},
      // The first generation names no module and so is never the capture helper.
      {ConnectGeneration::kConnect, 0, kCaptureModule, kTestToken, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    auto reader = Reader("-" + std::to_string(index++));
    ConnectRequest request;
    request.generation = c.generation;
    request.connectVersion = c.connectVersion;
    request.moduleName = c.module;
    request.credential = c.token;
    const auto answer = reader->Connect(request, kAnswerMs);
    EXPECT_EQ(answer.has_value(), c.admitted);
    if (answer) {
      EXPECT_EQ(*answer, "OK");
    }
    reader->Disconnect();
  }
}

TEST_F(ServerTest, RefusedConnectLeavesTheAdmittedClientOfItsId) {
  auto reader = ConnectedReader("");
  server_->CreateSurface(0, kWidth, kHeight, 0);
  ASSERT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));

  auto intruder = Reader("-intruder");
  ConnectRequest bad;
  bad.moduleName = kCaptureModule;
  bad.credential = "guess";
  bad.contextId = 1;
  EXPECT_FALSE(intruder->Connect(bad, kAnswerMs));

  server_->UpdateSurface(0);
  Frame frame;
  EXPECT_TRUE(reader->ReadFrame(frame, kAnswerMs));
  EXPECT_TRUE(server_->IsSubscriptionOnSurface(0));
}

// The refusal of a process without the token goes to the queue that it named; when nobody empties that queue the
// send waits its 2 s, and the display's calls must not wait with it.
TEST_F(ServerTest, ARefusalSentToAFullQueueHoldsUpNoDisplayCall) {
  const std::string name = GenericIpc::GetProcessObjectName("FullReaderQueue");
  GenericIpc::Ipc::Remove(name);
  GenericIpc::IpcCall full(name, nullptr, GenericIpc::QueueMode::kCreate, 0);
  const std::vector<uint8_t> filler{0x04, 0x00, 1, 0, 0, 0};
  for (unsigned i = 0; i < GenericIpc::kQueueMessages; ++i) ASSERT_TRUE(full.send(filler));
  ASSERT_FALSE(full.send(filler));

  auto sender = Reader("-sender");
  const gbuffer::ConnectV4Data data(getpid(), 9, name, kCaptureModule, "no token", 1, 0);
  const auto block = gbuffer::MakeConnectExData(data, 0x100400AA);
  ASSERT_TRUE(block);
  ASSERT_TRUE(sender->SendRaw(gbuffer::ConnectExCommand(nullptr, *block).SerializeCommand()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the listener is in the refusal's send now
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(server_->CreateSurface(0, kWidth, kHeight, 0));
  EXPECT_FALSE(server_->IsSubscriptionOnSurface(0));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(800));
}

// Trace lines go as command 14 to each client that asked for them with flag bit 2, once per client however many
// of its contexts asked, and never to a context that did not ask or that connected with command 8096. Clients are
// told apart by the process id that their connect names, so each reader here names another living process.
TEST_F(ServerTest, TraceLinesReachEachClientThatAskedOnce) {
  const auto connect = [](surface_reader::SurfaceClient& reader, std::vector<uint8_t> message) {
    ASSERT_TRUE(reader.SendRaw(message));
    ASSERT_TRUE(reader.HasReceived(gbuffer::kConnectResponseCommand, kAnswerMs));
  };
  const auto connectEx = [&](surface_reader::SurfaceClient& reader, uint32_t clientId, uint32_t contextId,
                             uint32_t flags) {
    const gbuffer::ConnectV4Data data(clientId, contextId, reader.QueueName(), kCaptureModule, kTestToken, 1, flags);
    const auto block = gbuffer::MakeConnectExData(data, 0x100400AA);
    ASSERT_TRUE(block);
    connect(reader, gbuffer::ConnectExCommand(nullptr, *block).SerializeCommand());
  };
  auto tracing = Reader("-tracing");
  auto plain = Reader("-plain");
  auto older = Reader("-older");
  connectEx(*tracing, getpid(), 1, gbuffer::kTraceMessagesFlag);
  connectEx(*tracing, getpid(), 2, gbuffer::kTraceMessagesFlag);
  connectEx(*plain, getppid(), 1, 0);
  connect(*older,
          gbuffer::ConnectV3Command(nullptr, 1, 1, older->QueueName(), kCaptureModule, kTestToken).SerializeCommand());

  const auto traces = [](surface_reader::SurfaceClient& client) {
    const std::vector<uint16_t> received = client.ReceivedCommands();
    return std::count(received.begin(), received.end(), uint16_t{gbuffer::kTraceMessageCommand});
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto before = traces(*tracing);
  EXPECT_GE(before, 2) << "the later connects are traced to the first tracing context";
  gbuffer::GBufferServerOha::Trace("one line for the readers\n", false);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
  while (traces(*tracing) == before && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(traces(*tracing), before + 1);
  EXPECT_EQ(traces(*plain), 0);
  EXPECT_EQ(traces(*older), 0);
}

TEST_F(ServerTest, AQueueNameThatIsAPathIsRefused) {
  auto reader = Reader("");
  for (const std::string name : {"../../etc/victim", "a/b", ".hidden", ""}) {
    const gbuffer::ConnectV4Data data(getpid(), 7, name, kCaptureModule, kTestToken, 1, 0);
    EXPECT_FALSE(Server(server_).OnConnectHandler(data)) << name;
  }
  EXPECT_FALSE(server_->IsSubscriptionOnSurface(0));
}

TEST_F(ServerTest, SubscribersOfEveryVersionReadThePicture) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  for (const uint32_t version : {kObjectVersion2, kObjectVersion3, kObjectVersion4}) {
    SCOPED_TRACE(version);
    auto reader = ConnectedReader("");
    ASSERT_TRUE(reader->Subscribe(0, {}, version, true, kAnswerMs));
    Frame frame;
    ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));
    EXPECT_EQ(frame.width, kWidth);
    EXPECT_EQ(frame.height, kHeight);
    EXPECT_TRUE(ShowsPicture(frame, 0, 0));
    server_->UpdateSurface(0);
    ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));
    EXPECT_TRUE(ShowsPicture(frame, 0, 0));
    reader->Disconnect();
  }
}

TEST_F(ServerTest, FirstCopyOfAnInstanceSaysSo) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  auto reader = ConnectedReader("");
  ASSERT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
  Frame frame;
  ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));  // the picture at subscription is in
  server_->UpdateSurface(0);
  // The subscription's update may still be finishing on the listener's thread, which then makes this one.
  ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));
  const std::lock_guard<std::mutex> guard(owner_.lock);
  ASSERT_EQ(owner_.copies.size(), 2u);
  EXPECT_TRUE(owner_.copies[0].first);
  EXPECT_FALSE(owner_.copies[1].first);
}

// A frame that arrives while the instance is being updated is not lost: the update goes round once more.
TEST_F(ServerTest, AFrameDuringAnUpdateIsCopiedWhenTheUpdateEnds) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  auto reader = ConnectedReader("");
  ASSERT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
  Frame first;
  ASSERT_TRUE(reader->ReadFrame(first, kAnswerMs));
  size_t before = 0;
  {
    std::unique_lock<std::mutex> guard(owner_.lock);
    before = owner_.copies.size();
    owner_.holdCopies = true;
  }
  std::thread flush([this] { server_->UpdateSurface(0); });
  {
    std::unique_lock<std::mutex> guard(owner_.lock);
    owner_.changed.wait(guard, [this] { return owner_.copying; });
  }
  EXPECT_TRUE(server_->UpdateSurface(0));  // the instance is busy: left to the update under way
  {
    const std::lock_guard<std::mutex> guard(owner_.lock);
    owner_.holdCopies = false;
  }
  owner_.changed.notify_all();
  flush.join();
  const std::lock_guard<std::mutex> guard(owner_.lock);
  EXPECT_EQ(owner_.copies.size(), before + 2);
}

// A copy that fails is traced, and a trace takes the main lock to forward the line. Meanwhile another update holds
// the main lock and waits for the copy lock: the failed copy must let go of the copy lock before it traces.
TEST_F(ServerTest, AFailedCopyIsTracedAfterTheCopyLockIsReleased) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  server_->CreateSurface(1, kWidth, kHeight, 0);
  // One reader holds an instance of each surface.
  auto reader = ConnectedReader("");
  ASSERT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
  ASSERT_TRUE(reader->Subscribe(1, {}, kObjectVersion4, true, kAnswerMs));
  {
    const std::lock_guard<std::mutex> guard(owner_.lock);
    owner_.holdCopies = true;
    owner_.copying = false;
  }
  std::atomic<int> done{0};
  std::thread copying([&] {
    server_->UpdateSurface(0);
    ++done;
  });
  {
    std::unique_lock<std::mutex> guard(owner_.lock);
    owner_.changed.wait(guard, [this] { return owner_.copying; });
  }
  std::thread waiting([&] {
    server_->UpdateSurface(1);
    ++done;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // holds the main lock, waits for the copy lock
  owner_.failCopies = true;
  {
    const std::lock_guard<std::mutex> guard(owner_.lock);
    owner_.holdCopies = false;
  }
  owner_.changed.notify_all();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (done < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done < 2) {
    ADD_FAILURE() << "the updates wait on each other for ever";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  copying.join();
  waiting.join();
}

TEST_F(ServerTest, RegionsAreClampedAndInvertedOnesRefused) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  auto reader = ConnectedReader("");
  ASSERT_TRUE(reader->Subscribe(0, {-5, 10, 5000, 30}, kObjectVersion4, true, kAnswerMs));
  Frame frame;
  ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));
  EXPECT_EQ(frame.width, kWidth);
  EXPECT_EQ(frame.height, 20u);
  EXPECT_TRUE(ShowsPicture(frame, 0, 10));

  EXPECT_FALSE(reader->Subscribe(0, {40, 30, 10, 20}, kObjectVersion4, true, kAnswerMs));
  // A region wholly outside the surface is left inverted by the clamp.
  EXPECT_FALSE(reader->Subscribe(0, {100, 0, 200, 10}, kObjectVersion4, true, kAnswerMs));
}

TEST_F(ServerTest, SubscriptionBeforeItsSurfaceIsServedWhenTheSurfaceComes) {
  auto reader = ConnectedReader("");
  reader->Subscribe(7, {}, kObjectVersion4, true, 200);
  EXPECT_TRUE(server_->IsSubscriptionOnSurface(7));
  server_->CreateSurface(7, 16, 8, 0);
  Frame frame;
  ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));
  EXPECT_EQ(frame.surfaceId, 7u);
  EXPECT_EQ(frame.width, 16u);
}

TEST_F(ServerTest, OlderWayClientsArePushedApplicationSurfaces) {
  auto reader = Reader("");
  ConnectRequest request;
  request.generation = ConnectGeneration::kConnectV3;
  request.moduleName = kCaptureModule;
  request.credential = kTestToken;
  ASSERT_TRUE(reader->Connect(request, kAnswerMs));
  server_->CreateSurface(0, kWidth, kHeight, 0);
  server_->CreateSurface(3, 20, 10, 0);
  Frame frame;
  ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));
  EXPECT_EQ(frame.surfaceId, 3u);
  EXPECT_TRUE(ShowsPicture(frame, 0, 0));
  ASSERT_TRUE(reader->HasReceived(gbuffer::kCreateSurfaceCommand, kAnswerMs));
  const auto commands = reader->ReceivedCommands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), gbuffer::kCreateSurfaceCommand), 1);
  // Such a context cannot subscribe.
  EXPECT_FALSE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
}

// An older-way client is told of a destruction by the plain command and answers it with the plain response, which
// ends the server's wait for answers at once instead of after its half second.
TEST_F(ServerTest, AnOlderWayClientsAnswerEndsTheWaitForDestroyAnswers) {
  auto reader = Reader("");
  ConnectRequest request;
  request.generation = ConnectGeneration::kConnectV3;
  request.moduleName = kCaptureModule;
  request.credential = kTestToken;
  ASSERT_TRUE(reader->Connect(request, kAnswerMs));
  server_->CreateSurface(3, 20, 10, 0);
  ASSERT_TRUE(reader->HasReceived(gbuffer::kCreateSurfaceCommand, kAnswerMs));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(server_->DestroySurface(3));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_TRUE(reader->HasReceived(gbuffer::kDestroySurfaceCommand, kAnswerMs));
}

TEST_F(ServerTest, SharingThatTheOwnerRefusesIsAnsweredWithFalse) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  owner_.sharingMask = gbuffer::kApplicationSharing;
  auto reader = ConnectedReader("");
  EXPECT_FALSE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
}

TEST_F(ServerTest, AHolderHasOneReferenceAndReleasesOnlyIts) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  auto reader = ConnectedReader("");
  ASSERT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
  // The same context asks again: still one reference, so one unsubscribe ends the instance.
  ASSERT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));

  auto& server = Server(server_);
  gbuffer::SurfaceSubscriptionV3Request foreign;
  foreign.clientId = getpid();
  foreign.contextId = 99;  // never connected
  foreign.surfaceId = 0;
  foreign.subscribe = 0;
  server.OnSubscribeSurfaceRequestImpl(foreign, kObjectVersion4);
  server_->UpdateSurface(0);
  Frame frame;
  ASSERT_TRUE(reader->ReadFrame(frame, kAnswerMs));  // the instance is still there

  reader->Subscribe(0, {}, kObjectVersion4, false, kAnswerMs);
  for (int i = 0; i < 100 && server_->IsSubscriptionOnSurface(0); ++i) usleep(10'000);
  // Counted once the instance is gone: an update that the listener's thread was still finishing may add a copy.
  const size_t copiesBefore = owner_.copies.size();
  server_->UpdateSurface(0);
  EXPECT_EQ(owner_.copies.size(), copiesBefore);
}

TEST_F(ServerTest, TheListenerSurvivesMalformedMessagesAndOutsidersQuit) {
  auto sender = Reader("-sender");
  const std::vector<std::vector<uint8_t>> messages = {
      {},
      {0x01},
      {0x00, 0x00},                          // quit from outside
      {0x01, 0x00, 1, 2, 3, 4, 5, 6},        // connect with its context id cut
      {0x0A, 0x00},                          // an id that is not used
      {0x02, 0x00},                          // an id that only clients receive
      {0x0D, 0x00, 1, 2, 3},                 // a block far too short
      {0xA1, 0x1F, 0, 0, 0, 0, 0xFF, 0xFF},  // an extended connect cut short
  };
  for (const auto& message : messages) sender->SendRaw(message);
  auto reader = ConnectedReader("");
  server_->CreateSurface(0, kWidth, kHeight, 0);
  EXPECT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
}

TEST_F(ServerTest, DestroyedSurfaceIsAnnouncedAndItsSubscriptionsGo) {
  server_->CreateSurface(0, kWidth, kHeight, 0);
  auto reader = ConnectedReader("");
  ASSERT_TRUE(reader->Subscribe(0, {}, kObjectVersion4, true, kAnswerMs));
  EXPECT_TRUE(server_->DestroySurface(0));
  EXPECT_FALSE(server_->IsSubscriptionOnSurface(0));
  EXPECT_TRUE(reader->HasReceived(gbuffer::kDestroySurfaceExCommand, kAnswerMs));
}

}  // namespace
}  // namespace surface_test
