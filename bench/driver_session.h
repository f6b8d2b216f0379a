#pragma once
// The built driver as the engine loads it, with a session open on a window of the host: what a benchmark hands to
// Play goes in through the data-arrival hook, so the guard, parser, lock, handler, tracking and renderer are all
// counted. Each session has a machine folder of its own, removed when it ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "host_window.h"
#include "server/stream.h"

namespace bench {

struct SessionOptions {
  // Not empty: the server announces a profile, so that local readers bringing this token may read the surfaces.
  std::string captureToken;
  // The session is given no window, so that its presents show nothing.
  bool withoutWindow = false;
};

class DriverSession {
 public:
  // A session of width x height pixels at 24-bit colour, past INIT, with a cache big enough for whole screens.
  DriverSession(uint32_t width, uint32_t height, const SessionOptions& options = {});
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  void Play(std::span<const uint8_t> bytes);
  // A stream that goes on from the commands played so far.
  server::Stream& Writer() { return stream_; }
  // Plays what the writer holds.
  void PlayWritten();

  const host::HostWindow& Window() const { return window_; }
  // Error codes the engine was told of: a benchmark whose stream the driver refused measures nothing.
  size_t Errors() const;
  std::string ErrorText() const;

 private:
  std::filesystem::path machine_;
  host::HostWindow window_;
  std::unique_ptr<engine::Engine> engine_;
  server::Stream stream_;
};

}  // namespace bench
