#include "display_loop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "session_player.h"
#include "win32/window.h"

namespace host {

namespace {
constexpr int kFrameWaitMs = 15;
constexpr uint32_t kBytesPerPixel = 4;
constexpr char kTitle[] = "vdqx";

// The driver presents the whole window again; while it cannot (no session draws yet), the loop shows its own copy.
void AskForPaint(engine::Engine& engine, HostWindow& window, uint64_t& generation) {
  engine::PaintRequest paint{window.Handle(), 0};
  if (engine.SetInformation(engine::driver_class::kPaint, &paint, sizeof paint) != engine::status::kSuccess)
    generation = 0;
}

// Xlib tells of a broken connection (an X server that went away) first through the process's I/O error handler,
// whose default prints a line, then through the display's exit handler, whose default ends the process at once,
// under the session's feet. Nor may the exit handler return: Xlib and SDL would go on with a connection that is
// gone. So the loop's exit handler hands the process to the host's own ending, which does not return either.
int QuietIoError(Display*) {
  return 0;
}
// A request that the server refuses (as it ends, it destroys the window that a swap names) would otherwise end the
// process the same way; SDL learns of its failures from its calls' results.
int IgnoredRequestError(Display*, XErrorEvent*) {
  return 0;
}
}  // namespace

struct DisplayLoop::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  SDL_Cursor* cursor = nullptr;
  uint64_t pointerImage = 0;
  bool shown = false;
  std::function<void()> displayLost;  // set for the time of Run

  static void DisplayLost(Display*, void* sdl) {
    const std::function<void()>& ending = static_cast<Sdl*>(sdl)->displayLost;
    if (ending) ending();
    // Gone outside the loop (as SDL opens or closes): nothing of the session can be saved any more.
    std::fprintf(stderr, "vdqx-host: the display went away\n");
    std::_Exit(exit_status::kDisplayLost);
  }

  // The window is made hidden at once, so that the X display under it is known before anything can break it.
  bool CreateHiddenWindow() {
    window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1, 1,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
      XSetIOErrorHandler(QuietIoError);
      XSetErrorHandler(IgnoredRequestError);
      XSetIOErrorExitHandler(info.info.x11.display, DisplayLost, this);
    }
    return true;
  }

  ~Sdl() {
    if (cursor) SDL_FreeCursor(cursor);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  void Show(const Picture& picture) {
    if (picture.width == 0 || picture.height == 0 || !window) return;
    if (!shown) {
      shown = true;
      SDL_SetWindowSize(window, static_cast<int>(picture.width), static_cast<int>(picture.height));
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      SDL_ShowWindow(window);
      // The pictures are made in software; SDL's software renderer, on a window surface of plain X images, shows
      // them through Xlib alone, whose loss of the display the loop handles. (The GL libraries behind the
      // accelerated renderer, or behind an accelerated window surface, crash when the X server goes.)
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) return;
    if (picture.width != width || picture.height != height) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  static_cast<int>(picture.width), static_cast<int>(picture.height));
      width = picture.width;
      height = picture.height;
      SDL_SetWindowSize(window, static_cast<int>(width), static_cast<int>(height));
    }
    if (!texture) return;
    SDL_UpdateTexture(texture, nullptr, picture.pixels.data(), static_cast<int>(picture.width * kBytesPerPixel));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }

  void ShowPointer(const engine::Engine& engine);
};

// The session's pointer becomes the cursor over the window only: screenshots are of the picture alone. A pointer
// that cannot be shown, or none, hides the cursor.
void DisplayLoop::Sdl::ShowPointer(const engine::Engine& engine) {
  const uint64_t image = engine.PointerImage();
  if (image == pointerImage) return;
  pointerImage = image;
  engine::PointerPicture pointer = engine.CurrentPointer();
  SDL_Cursor* shown = nullptr;
  if (!pointer.pixels.empty()) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pointer.pixels.data(), static_cast<int>(pointer.width), static_cast<int>(pointer.height), 32,
        static_cast<int>(pointer.width * kBytesPerPixel), SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
      shown = SDL_CreateColorCursor(surface, static_cast<int>(pointer.hotSpotX), static_cast<int>(pointer.hotSpotY));
      SDL_FreeSurface(surface);
    }
  }
  if (shown) SDL_SetCursor(shown);
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  if (cursor) SDL_FreeCursor(cursor);
  cursor = shown;
}

std::unique_ptr<DisplayLoop> DisplayLoop::Open() {
  // Without either variable there is no desktop to open a window on, and SDL's probing would only print errors of
  // the libraries it tries.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "vdqx-host: no display (DISPLAY is not set); running headless\n");
    return nullptr;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "vdqx-host: no display (%s); running headless\n", SDL_GetError());
    return nullptr;
  }
  // Without a display SDL falls back to a driver that shows nothing, without an error.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if (name.empty() || name == "offscreen" || name == "dummy") {
    std::fprintf(stderr, "vdqx-host: no display (only SDL's %s video driver); running headless\n",
                 name.empty() ? "empty" : driver);
    SDL_Quit();
    return nullptr;
  }
  std::unique_ptr<DisplayLoop> loop(new DisplayLoop);
  loop->sdl_ = std::make_unique<Sdl>();
  if (!loop->sdl_->CreateHiddenWindow()) {
    std::fprintf(stderr, "vdqx-host: no window (%s); running headless\n", SDL_GetError());
    return nullptr;
  }
  return loop;
}

DisplayLoop::~DisplayLoop() = default;

void DisplayLoop::Run(HostWindow& window, engine::Engine& engine, const std::atomic<bool>& finished,
                      std::atomic<bool>& closed, std::function<void()> displayLost) {
  sdl_->displayLost = std::move(displayLost);
  uint64_t generation = 0;
  Picture picture;
  while (!finished && !closed) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kFrameWaitMs)) {
      do {
        if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
          closed = true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
          AskForPaint(engine, window, generation);
        // The machine's cursor and the session window's place are those of the desktop that shows them.
        if (event.type == SDL_MOUSEMOTION) {
          int x = 0, y = 0;
          SDL_GetGlobalMouseState(&x, &y);
          SetCursorPos(x, y);
        }
      } while (SDL_PollEvent(&event));
    }
    if (sdl_->window) {
      int x = 0, y = 0;
      SDL_GetWindowPosition(sdl_->window, &x, &y);
      window.MoveTo(x, y);
    }
    if (window.CopyIfChanged(generation, picture)) sdl_->Show(picture);
    sdl_->ShowPointer(engine);
  }
  sdl_->displayLost = nullptr;
}

}  // namespace host
