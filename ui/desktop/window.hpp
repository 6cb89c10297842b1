#pragma once
// The desktop host: one GTK window holding a WebKitGTK web view. The page and the embedded
// files come from the program itself through the quorvel: URI scheme; page messages come back
// through a script message handler. GTK and WebKit headers stay inside window.cpp.

#include <functional>
#include <string>
#include <string_view>

namespace ui {
class Runtime;
}

namespace ui::desktop {

// Mounts the application's root into the runtime at the page's path (the root path at start).
using MountFn = std::function<void(ui::Runtime& runtime, std::string_view path)>;

struct WindowOptions {
  std::string title = "Quorvel";
  // A window holding only a web view would otherwise open at 200×200.
  int width = 1280;
  int height = 800;
  // The page's own background colour (CSS syntax). The view is painted with it before the page
  // has drawn anything, so the window never flashes white.
  std::string background = "#ffffff";
  MountFn mount;
};

// Opens the window and runs the GTK main loop on the calling thread (the UI thread) until the
// window is closed. Returns the process exit code.
int run_window(int& argc, char**& argv, WindowOptions options);

}  // namespace ui::desktop
