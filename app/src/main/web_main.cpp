// quorvel-web: the application served to a browser; every tab gets its own instance.
//
// Its diagnostic lines name clients (patients) and would land in one log shared by every user
// of the host, so they are printed only with --diagnostics.
#include <string_view>
#include <vector>

#include "app/src/main/app.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/state/diagnostic.hpp"
#include "ui/runtime.hpp"
#include "ui/web/command_line.hpp"
#include "ui/web/peer_address.hpp"

namespace {

// Every tab reaches the service from this host's address, while the service counts failed
// sign-ins and the like per address: one tab guessing would lock out every user of this host.
// So each tab's client names its browser (believed by a quorvel-server that lists this host
// with --trusted-proxy).
void forward_browser_address(ui::Runtime& runtime) {
  runtime.run([&runtime] {
    const std::string browser = ui::web::PEER_ADDRESS();
    if (browser.empty()) return;
    runtime.set_global(app::HC, app::make_http_client({.headers = {{"X-Forwarded-For", browser}}}));
  });
}

}  // namespace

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
                                            forward_browser_address(runtime);
                                            runtime.mount(ui::component(&app::App),
                                                          std::string(path));
                                          });
}
