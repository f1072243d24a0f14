// The graphics screen in a window of its own, through SDL2.
// The project's headers come first: Xlib's macros (Status, None, Bool) would
// break them.
#include "platform/end_request.h"
#include "platform/graphics_screen.h"
// clang-format off
#include <SDL.h>
#include <SDL_syswm.h>
// clang-format on
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/shared_library.h"

namespace platform {

namespace {

// The console's code for a key that produces no text, or 0.
int KeyCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_F1:
      return keys::kF1;
    case SDLK_F2:
      return keys::kF2;
    case SDLK_F3:
      return keys::kF3;
    case SDLK_F4:
      return keys::kF4;
    case SDLK_F5:
      return keys::kF5;
    case SDLK_F6:
      return keys::kF6;
    case SDLK_F7:
      return keys::kF7;
    case SDLK_F8:
      return keys::kF8;
    case SDLK_F9:
      return keys::kF9;
    case SDLK_F10:
      return keys::kF10;
    case SDLK_ESCAPE:
      return keys::kEsc;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return keys::kEnter;
    case SDLK_BACKSPACE:
      return keys::kBackspace;
    case SDLK_TAB:
      return keys::kTab;
    case SDLK_DELETE:
      return keys::kDel;
    case SDLK_INSERT:
      return keys::kIns;
    case SDLK_HOME:
      return keys::kHome;
    case SDLK_END:
      return keys::kEnd;
    case SDLK_PAGEUP:
      return keys::kPgUp;
    case SDLK_PAGEDOWN:
      return keys::kPgDn;
    case SDLK_UP:
      return keys::kUp;
    case SDLK_DOWN:
      return keys::kDown;
    case SDLK_LEFT:
      return keys::kLeft;
    case SDLK_RIGHT:
      return keys::kRight;
    default:
      return 0;
  }
}

// The first character of a UTF-8 text as a code page 437 byte, or 0.
int TextKey(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  char32_t cp = 0;
  if (s[0] < 0x80) {
    cp = s[0];
  } else if ((s[0] & 0xE0) == 0xC0 && s[1] != 0) {
    cp = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
  } else if ((s[0] & 0xF0) == 0xE0 && s[1] != 0 && s[2] != 0) {
    cp = ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  }
  return UnicodeToCp437(cp);
}

// SDL2 is loaded when the first window is opened. Linking it would load some
// fifty libraries (X11, Wayland, sound servers, codecs) into every run of the
// program, headless runs and terminal sessions included; the declarations of
// its header keep the calls type-checked.
// clang-format off
#define QUELMA3_SDL_FUNCTIONS(X) \
  X(SetHint) \
  X(InitSubSystem) \
  X(QuitSubSystem) \
  X(CreateWindow) \
  X(CreateRenderer) \
  X(RenderSetLogicalSize) \
  X(CreateTexture) \
  X(StartTextInput) \
  X(RaiseWindow) \
  X(UpdateTexture) \
  X(WaitEventTimeout) \
  X(GetCurrentVideoDriver) \
  X(GetWindowWMInfo) \
  X(SetRenderDrawColor) \
  X(RenderClear) \
  X(RenderCopy) \
  X(RenderPresent) \
  X(DestroyTexture) \
  X(DestroyRenderer) \
  X(DestroyWindow)
// clang-format on

struct SdlLibrary {
  bool loaded = false;
#define QUELMA3_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  QUELMA3_SDL_FUNCTIONS(QUELMA3_SDL_POINTER)
#undef QUELMA3_SDL_POINTER
};

const SdlLibrary& Sdl() {
  static const SdlLibrary library = [] {
    SdlLibrary lib;
    void* handle = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return lib;
    bool all = true;
#define QUELMA3_SDL_BIND(name) all = BindSymbol(handle, "SDL_" #name, lib.name) && all;
    QUELMA3_SDL_FUNCTIONS(QUELMA3_SDL_BIND)
#undef QUELMA3_SDL_BIND
    lib.loaded = all;  // the library stays loaded for the life of the program
    return lib;
  }();
  return library;
}

// Xlib's own handlers end the process when a request fails (the window was
// destroyed by another client, xkill) or the connection to the server breaks:
// the user's unsaved inputs would go with it. Handlers of ours only record
// what happened, and the viewer leaves the graph. libX11 is the library SDL's
// X11 back end loads; it is looked up, not linked, like SDL itself.
struct XlibCalls {
  bool loaded = false;
  decltype(&::XSetErrorHandler) SetErrorHandler = nullptr;
  decltype(&::XSetIOErrorHandler) SetIOErrorHandler = nullptr;
  decltype(&::XSetIOErrorExitHandler) SetIOErrorExitHandler = nullptr;
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&::XSync) Sync = nullptr;
};

const XlibCalls& Xlib() {
  static const XlibCalls calls = [] {
    XlibCalls x;
    void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return x;
    bool all = BindSymbol(handle, "XSetErrorHandler", x.SetErrorHandler);
    all = BindSymbol(handle, "XSetIOErrorHandler", x.SetIOErrorHandler) && all;
    all = BindSymbol(handle, "XSetIOErrorExitHandler", x.SetIOErrorExitHandler) && all;
    all = BindSymbol(handle, "XGetWindowAttributes", x.GetWindowAttributes) && all;
    all = BindSymbol(handle, "XSync", x.Sync) && all;
    // Without the exit handler (libX11 before 1.8) a lost server would still
    // end the program; the window is not used then.
    x.loaded = all;
    return x;
  }();
  return calls;
}

// Set from Xlib's callbacks, read by the viewer's key loop.
std::atomic<bool> xDisplayLost{false};
// Once the server is gone, SDL's video state refers to a dead connection and
// cannot be shut down or opened again: later graphs use the other screens.
std::atomic<bool> windowUnusable{false};

// A failed request (on a window destroyed from outside) is harmless here:
// the key loop finds out that the window is gone by itself.
int RecordXError(Display*, XErrorEvent*) {
  return 0;
}

void KeepRunningAfterXIOError(Display*, void*) {
  xDisplayLost = true;
}

int RecordXIOError(Display* display) {
  xDisplayLost = true;
  // SDL keeps a second connection of its own; whichever broke, Xlib must
  // not end the process after this handler.
  Xlib().SetIOErrorExitHandler(display, KeepRunningAfterXIOError, nullptr);
  return 0;
}

// Installed before SDL opens the display, so that SDL's own handler (which
// passes errors on) and its shutdown (which puts back the handler it found)
// keep them: a failed request reported while SDL closes its connections is
// harmless too. They stay for the life of the process.
bool InstallXHandlers() {
  static const bool installed = [] {
    if (!Xlib().loaded) return false;
    Xlib().SetErrorHandler(RecordXError);
    Xlib().SetIOErrorHandler(RecordXIOError);
    return true;
  }();
  return installed;
}

bool WaylandDisplaySet() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0';
}

// How often the key loop looks whether the window still exists.
constexpr int kWindowCheckMs = 200;

class WindowScreen final : public GraphicsScreen {
 public:
  WindowScreen() : device_(kScreenWidth, kScreenHeight, kScreenMaxColour) {}
  ~WindowScreen() override {
    if (xDisplayLost) {
      // Every call would talk to the dead connection (and the GL driver may
      // not survive that): leave SDL's state as it is, and our handlers in
      // place for whatever still touches it.
      windowUnusable = true;
      return;
    }
    if (texture_ != nullptr) Sdl().DestroyTexture(texture_);
    if (renderer_ != nullptr) Sdl().DestroyRenderer(renderer_);
    if (window_ != nullptr) Sdl().DestroyWindow(window_);
    if (watching_) {
      // Destroying a window that another client already destroyed fails;
      // the errors arrive now, before SDL closes the connection.
      Xlib().Sync(xDisplay_, False);
      if (xDisplayLost) {
        windowUnusable = true;
        return;
      }
    }
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open() {
    // The terminal's own handlers restore it on SIGINT and SIGTERM; SDL's
    // would only queue a quit event.
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* display = std::getenv("DISPLAY");
    const bool xDisplay = display != nullptr && *display != '\0';
    const bool xHandlers = xDisplay && InstallXHandlers();
    // Only the desktop back ends of the display variables that are set.
    // Where the display does not answer (a closed ssh tunnel, a server gone)
    // SDL would otherwise go on to the console's framebuffer, which takes the
    // whole terminal, or to its offscreen back end, whose window nobody sees
    // and whose keys never come: the program would seem to hang. SDL_VIDEODRIVER
    // in the environment still wins, within the same two back ends.
    Sdl().SetHint(SDL_HINT_VIDEODRIVER,
                  xDisplay ? (WaylandDisplaySet() ? "x11,wayland" : "x11") : "wayland");
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = Sdl().GetCurrentVideoDriver();
    const bool x11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
    const bool wayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
    if (!x11 && !wayland) return false;
    if (x11 && !xHandlers) return false;
    window_ = Sdl().CreateWindow("QUELMA3 Graphics", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kScreenWidth, kScreenHeight, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) return false;
    renderer_ = Sdl().CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = Sdl().CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return false;
    Sdl().RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
    texture_ = Sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kScreenWidth, kScreenHeight);
    if (texture_ == nullptr) return false;
    // Only now: an OpenGL renderer replaces the window with one of its own.
    if (x11 && (xDisplayLost || !WatchX11())) return false;
    Sdl().StartTextInput();
    Sdl().RaiseWindow(window_);
    return true;
  }

  GraphicsDevice& device() override { return device_; }

  void Present() override {
    if (xDisplayLost) return;
    const auto& palette = StandardPalette();
    argb_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    const Raster& r = device_.raster();
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::uint8_t* row = r.row(y);
      for (int x = 0; x < kScreenWidth; ++x) {
        const Rgb c = palette[row[x] & 15];
        argb_[static_cast<std::size_t>(y) * kScreenWidth + x] =
            0xFF000000u | (c.r << 16) | (c.g << 8) | c.b;
      }
    }
    Sdl().UpdateTexture(texture_, nullptr, argb_.data(), kScreenWidth * 4);
    Redraw();
  }

  int ReadKey() override {
    SDL_Event e;
    if (WindowGone()) return keys::kEsc;
    for (;;) {
      // A request to end the program is carried out by the console, which
      // reads the next key once the graph is left.
      if (EndRequested()) return keys::kEsc;
      // Under X11 the wait is cut short now and then to see whether the window
      // is still there; nothing else would tell.
      if (Sdl().WaitEventTimeout(&e, watching_ ? kWindowCheckMs : -1) == 0) {
        if (!watching_) return keys::kEsc;  // the event queue is gone: leave the graph
        if (WindowGone() || EndRequested()) return keys::kEsc;
        continue;
      }
      if (xDisplayLost) return keys::kEsc;
      switch (e.type) {
        case SDL_QUIT:
          return keys::kEsc;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return keys::kEsc;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Redraw();
          }
          break;
        case SDL_KEYDOWN:
          if (const int code = KeyCode(e.key.keysym.sym)) return code;
          break;
        case SDL_TEXTINPUT:
          if (const int code = TextKey(e.text.text); code > 0) return code;
          break;
        default:
          break;
      }
    }
  }

  const char* Name() const override { return kWindowDriverName; }

 private:
  // Keeps Xlib from ending the process when the connection to the window's
  // display breaks.
  bool WatchX11() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (Sdl().GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
      return false;
    xDisplay_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
    Xlib().SetIOErrorExitHandler(xDisplay_, KeepRunningAfterXIOError, nullptr);
    watching_ = true;
    return true;
  }

  // Whether the X server is lost or the window was destroyed from outside
  // (xdotool windowclose, xkill): the graph is left as if by Esc.
  bool WindowGone() {
    if (!watching_) return false;
    if (xDisplayLost) return true;
    XWindowAttributes attributes;
    if (Xlib().GetWindowAttributes(xDisplay_, xWindow_, &attributes) == 0) return true;
    return xDisplayLost;
  }

  void Redraw() {
    if (xDisplayLost) return;
    Sdl().SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    Sdl().RenderClear(renderer_);
    Sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
    Sdl().RenderPresent(renderer_);
  }

  GraphicsDevice device_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool watching_ = false;  // X11: the window is checked for
  Display* xDisplay_ = nullptr;
  Window xWindow_ = 0;
  std::vector<std::uint32_t> argb_;
};

bool DisplayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || WaylandDisplaySet();
}

}  // namespace

std::unique_ptr<GraphicsScreen> OpenWindowScreen() {
  // Only a desktop display: SDL's other video back ends (the Linux console's
  // framebuffer) would take the whole terminal.
  if (!DisplayAvailable() || !Sdl().loaded || windowUnusable) return nullptr;
  auto screen = std::make_unique<WindowScreen>();
  if (!screen->Open()) return nullptr;
  return screen;
}

}  // namespace platform
