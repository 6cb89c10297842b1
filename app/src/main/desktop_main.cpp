// quorvel: the application in its desktop window.
#include "app/src/main/app.hpp"
#include "ui/desktop/window.hpp"
#include "ui/runtime.hpp"

int main(int argc, char** argv) {
  ui::desktop::WindowOptions options;
  options.mount = [](ui::Runtime& runtime, std::string_view path) {
    runtime.mount(ui::component(&app::App), std::string(path));
  };
  return ui::desktop::run_window(argc, argv, std::move(options));
}
