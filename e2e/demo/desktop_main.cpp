// The demo application in the desktop window, for the desktop smoke test.
#include "e2e/demo/demo.hpp"
#include "ui/desktop/window.hpp"
#include "ui/runtime.hpp"

int main(int argc, char** argv) {
  return ui::desktop::run_window(argc, argv,
                                 {.mount = [](ui::Runtime& runtime, std::string_view path) {
                                   runtime.mount(ui::component(&demo::Root), std::string(path));
                                 }});
}
