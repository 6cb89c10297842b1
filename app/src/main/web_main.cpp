// quorvel-web: the application served to a browser; every tab gets its own instance.
//
// Its diagnostic lines name clients (patients) and would land in one log shared by every user
// of the host, so they are printed only with --diagnostics.
#include <string_view>
#include <vector>

#include "app/src/main/app.hpp"
#include "app/src/state/diagnostic.hpp"
#include "ui/runtime.hpp"
#include "ui/web/command_line.hpp"

int main(int argc, char** argv) {
  bool diagnostics = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--diagnostics") {
      diagnostics = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  args.push_back(nullptr);
  app::set_diagnostics(diagnostics);
  return ui::web::serve_from_command_line(static_cast<int>(args.size()) - 1, args.data(),
                                          [](ui::Runtime& runtime, std::string_view path) {
                                            runtime.mount(ui::component(&app::App),
                                                          std::string(path));
                                          });
}
