// quorvel-web: the application served to a browser; every tab gets its own instance.
//
// The tabs of one browser share one cookie store, so they share the service session: a reload
// or a second tab finds the user signed in, and signing out in one tab signs out all of them.
//
// Its diagnostic lines name clients (patients) and would land in one log shared by every user
// of the host, so they are printed only with --diagnostics.
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/src/main/app.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/state/diagnostic.hpp"
#include "net/cookie_store.hpp"
#include "net/curl_client.hpp"
#include "ui/runtime.hpp"
#include "ui/web/command_line.hpp"

namespace {

// Without a shared store (libcurl out of memory) the tab's client keeps one of its own: that
// tab alone signs in separately.
ui::web::BrowserState new_cookie_store() {
  auto store = net::CookieStore::create();
  if (!store) return nullptr;
  return std::move(*store);
}

void mount(ui::Runtime& runtime, std::string_view path, const ui::web::Connection& connection) {
  net::ClientOptions options{.store =
                                 std::static_pointer_cast<net::CookieStore>(connection.browser)};
  // Every tab reaches the service from this host's address, while the service counts failed
  // sign-ins and the like per address: one tab guessing would lock out every user of this host.
  // So each tab's client names its browser (believed by a quorvel-server that lists this host
  // with --trusted-proxy).
  if (!connection.peer_address.empty())
    options.headers.push_back({"X-Forwarded-For", connection.peer_address});
  auto client = net::CurlClient::create(std::move(options));
  // Ends this tab's instance only (the host core catches it): the others keep their clients.
  if (!client)
    throw std::runtime_error("Should be able to build a client: " + client.error().description);
  runtime.set_global(app::HC, app::HttpClient(std::move(*client)));
  runtime.mount(ui::component(&app::App), std::string(path));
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
  return ui::web::serve_from_command_line(static_cast<int>(args.size()) - 1, args.data(), mount,
                                          "Quorvel", new_cookie_store);
}
