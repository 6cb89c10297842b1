// quorvel-web: the application served to a browser; every tab gets its own instance.
#include "app/src/main/app.hpp"
#include "ui/runtime.hpp"
#include "ui/web/command_line.hpp"

int main(int argc, char** argv) {
  return ui::web::serve_from_command_line(
      argc, argv, [](ui::Runtime& runtime, std::string_view path) {
        runtime.mount(ui::component(&app::App), std::string(path));
      });
}
