// The other processes of the shared-surface tests.
//   surface_peer host WIDTH HEIGHT MILLISECONDS   a session's server with one desktop surface of a fixed picture,
//                                                 until the time is up or it is asked to end (SIGTERM)
//   surface_peer reader PID MODE [COUNT]          a reader that reads, holds a lock (of a surface, the control
//                                                 block or the server's queue), or stops reading
// Each prints one line when it reaches the state that the test waits for.

#include <unistd.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "shared_surfaces/server/gbuffer_interfaces.h"
#include "shared_surfaces/transport/object_names.h"
#include "surface_client.h"
#include "surface_picture.h"

namespace {

// Longer than the server may hold commands and frames back while a reader keeps its lock (three 2 s attempts and
// the re-creation).
constexpr int kWaitMs = 15000;
constexpr int kFrameWaitMs = 15000;
constexpr auto kFramePeriod = std::chrono::milliseconds(20);

class PictureOwner : public gbuffer::IBitmap {
 public:
  PictureOwner(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  bool CopyBitmap(uint32_t, const base::Rect& region, bool, uint8_t* destination, uint32_t stride, uint8_t) override {
    surface_test::DrawPicture(region, destination, stride);
    return true;
  }
  bool IsSharingAllowed(uint32_t) override { return true; }

 private:
  uint32_t width_;
  uint32_t height_;
};

std::atomic<bool> hostAsked{false};

// Asked to end, the host ends as a session does: it stops its server.
void EndHost(int) {
  hostAsked = true;
}

int Host(uint32_t width, uint32_t height, int milliseconds) {
  std::signal(SIGTERM, EndHost);
  PictureOwner owner(width, height);
  gbuffer::IGBufferOha* server = gbuffer::StartServer(&owner, surface_test::TokenValidator());
  if (!server) return 1;
  server->CreateSurface(0, width, height, 0);
  std::printf("ready\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end && !hostAsked) {
    server->UpdateSurface(0);
    std::this_thread::sleep_for(kFramePeriod);
  }
  gbuffer::StopServer();
  return 0;
}

[[noreturn]] void HoldForEver(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
  for (;;) pause();
}

// Takes the internal lock of the server's queue, as a sender does for the moment it puts a message in.
int HoldServerQueue(uint32_t processId) {
  namespace bip = boost::interprocess;
  using Header = bip::ipcdetail::mq_hdr_t<bip::offset_ptr<void>>;
  using Layout = bip::ipcdetail::managed_open_or_create_impl<bip::shared_memory_object, 0, true, false>;
  try {
    bip::shared_memory_object queue(bip::open_only, GenericIpc::ServerQueueName(processId).c_str(), bip::read_write);
    bip::mapped_region region(queue, bip::read_write);
    auto* header =
        reinterpret_cast<Header*>(static_cast<char*>(region.get_address()) + Layout::ManagedOpenOrCreateUserOffset);
    const auto soon = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::seconds(2);
    if (!header->m_mutex.timed_lock(soon)) return 7;
    HoldForEver("holding");
  } catch (const bip::interprocess_exception&) {
    return 3;
  }
}

int Reader(uint32_t processId, const std::string& mode, int count) {
  if (mode == "hold-queue") return HoldServerQueue(processId);
  // "resubscribe" waits for SIGUSR1 once it reads frames: blocked before any thread starts, so that only sigwait
  // takes it.
  sigset_t go;
  sigemptyset(&go);
  sigaddset(&go, SIGUSR1);
  if (mode == "resubscribe") pthread_sigmask(SIG_BLOCK, &go, nullptr);
  surface_reader::SurfaceClient client(processId);
  if (!client.WaitForServer(kWaitMs)) return 3;
  if (mode == "random-bytes") {
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> message(random() % 700);
      for (uint8_t& byte : message) byte = static_cast<uint8_t>(random());
      // Some messages carry a command id that the server accepts, so that their arguments are decoded.
      static constexpr uint16_t kIds[] = {1, 3, 6, 8, 9, 12, 13, 8096, 8097, 0};
      if (message.size() >= 2 && i % 2 == 0) {
        message[0] = static_cast<uint8_t>(kIds[i % 10]);
        message[1] = static_cast<uint8_t>(kIds[i % 10] >> 8);
      }
      client.SendRaw(message);
    }
    std::printf("sent\n");
    return 0;
  }
  surface_reader::ConnectRequest request;
  request.moduleName = "OVNSESSIONCAPTUREHELPER";
  const char* token = std::getenv("VDQX_CAPTURE_TOKEN");
  request.credential = token ? token : "";
  if (!client.Connect(request, kWaitMs)) return 4;
  if (!client.Subscribe(0, {}, gbuffer::kObjectVersion4, true, kWaitMs)) return 5;
  surface_reader::Frame frame;
  if (mode == "frames") {
    for (int i = 0; i < count; ++i) {
      if (!client.ReadFrame(frame, kFrameWaitMs)) return 6;
      std::printf("frame %d\n", i + 1);
      std::fflush(stdout);
    }
    client.Disconnect();
    return 0;
  }
  if (!client.ReadFrame(frame, kFrameWaitMs)) return 6;
  if (mode == "resubscribe") {
    std::printf("subscribed\n");
    std::fflush(stdout);
    int signal = 0;
    if (sigwait(&go, &signal) != 0) return 7;
    // What was sent before is gone with the server's old queue: the reader asks again, and reads on.
    if (!client.Subscribe(0, {}, gbuffer::kObjectVersion4, false, kWaitMs)) return 8;
    if (!client.Subscribe(0, {}, gbuffer::kObjectVersion4, true, kWaitMs)) return 9;
    for (int i = 0; i < count; ++i) {
      if (!client.ReadFrame(frame, kFrameWaitMs)) return 6;
    }
    client.Disconnect();
    return 0;
  }
  const auto soon = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::seconds(2);
  if (mode == "hold-shared") {
    if (!client.Surface()->GetFrameBufferLock()->timed_lock_sharable(soon)) return 7;
    HoldForEver("holding");
  }
  if (mode == "hold-clients") {
    auto* header = surface_test::HeaderOf(client);
    if (!header || !header->clientsLock.timed_lock(soon)) return 7;
    HoldForEver("holding");
  }
  if (mode == "hold-control") {
    if (!client.Control()->lock.timed_wait(soon)) return 7;
    HoldForEver("holding");
  }
  if (mode == "idle") HoldForEver("idle");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  if (role == "host" && argc == 5) return Host(std::stoul(argv[2]), std::stoul(argv[3]), std::stoi(argv[4]));
  if (role == "reader" && argc >= 4)
    return Reader(static_cast<uint32_t>(std::stoul(argv[2])), argv[3], argc > 4 ? std::stoi(argv[4]) : 1);
  std::fprintf(stderr, "usage: surface_peer host W H MS | reader PID MODE [COUNT]\n");
  return 2;
}
