#pragma once
// The window on the screen: SDL on the main thread shows the session's picture as it changes and stays responsive
// while the session runs on its own thread. Without a display the host runs headless.

#include <atomic>
#include <functional>
#include <memory>

#include "engine/engine.h"
#include "host_window.h"

namespace host {

class DisplayLoop {
 public:
  // Opens SDL's video; null, with a line on standard error, when there is no display to show a window on.
  static std::unique_ptr<DisplayLoop> Open();
  ~DisplayLoop();

  // Shows the picture, with the session's pointer as the window's cursor, until finished is set or the user closes
  // the window, which sets closed. When the window must be painted again, the driver is asked to, as an engine asks.
  // A display that goes away (its X server ends) calls displayLost on this thread, from inside the loop's call
  // that met the loss; it must end the process, since nothing may speak to that display again.
  void Run(HostWindow& window, engine::Engine& engine, const std::atomic<bool>& finished, std::atomic<bool>& closed,
           std::function<void()> displayLost);

 private:
  DisplayLoop() = default;
  struct Sdl;
  std::unique_ptr<Sdl> sdl_;
};

}  // namespace host
