// quorvel: the application in its desktop window.
#include <cstdio>
#include <string_view>

#include "app/src/main/app.hpp"
#include "app/src/main/config.hpp"
#include "ui/desktop/window.hpp"
#include "ui/runtime.hpp"

namespace {

// Answered before the toolkit starts, so they work without a display (package checks, man).
bool answer_without_window(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: quorvel\n"
          "Opens the Quorvel window: clients, diets, meal divisions, recipes and the food "
          "library,\nkept on the Quorvel service at %.*s (fixed when the program is built).\n"
          "\n"
          "  -h, --help     show this text and exit\n"
          "      --version  show the version and exit\n",
          static_cast<int>(app::config::SERVICE_URL.size()), app::config::SERVICE_URL.data());
      return true;
    }
    if (arg == "--version") {
      std::printf("quorvel %s\n", QUORVEL_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answer_without_window(argc, argv)) return 0;
  ui::desktop::WindowOptions options;
  options.background = "#f5f7fa";  // the page background of the application's stylesheet
  options.mount = [](ui::Runtime& runtime, std::string_view path) {
    runtime.mount(ui::component(&app::App), std::string(path));
  };
  return ui::desktop::run_window(argc, argv, std::move(options));
}
