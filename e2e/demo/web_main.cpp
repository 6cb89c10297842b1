// The demo application in the browser host, for the end-to-end tests.
#include "e2e/demo/demo.hpp"
#include "ui/runtime.hpp"
#include "ui/web/command_line.hpp"

int main(int argc, char** argv) {
  return ui::web::serve_from_command_line(
      argc, argv, [](ui::Runtime& runtime, std::string_view path) {
        runtime.mount(ui::component(&demo::Root), std::string(path));
      });
}
