#include "app/src/main/hc.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/src/main/service_url.hpp"
#include "app/src/main/user.hpp"

namespace app {

HttpClient make_http_client(net::ClientOptions options) {
  auto client = net::CurlClient::create(std::move(options));
  if (!client) {
    std::fputs("Should be able to build a client\n", stderr);
    std::exit(EXIT_FAILURE);
  }
  return HttpClient(std::move(*client));
}

const ui::Global<HttpClient> HC([] { return make_http_client(); });

const ui::Global<ui::Signal<bool>> SERVICE_UNREACHABLE([] { return ui::create_signal(false); });

ui::Task<net::Outcome> send(net::Request request) {
  // Taken before the first suspension: the globals belong to the runtime running this task.
  HttpClient client = HC();
  auto unreachable = SERVICE_UNREACHABLE();
  auto user = USER();
  net::Outcome outcome = co_await ui::from_callback<net::Outcome>(
      [&](net::Completion done) { client->send(std::move(request), std::move(done)); });
  bool down = !outcome.has_value();
  if (unreachable.peek() != down) unreachable.set(down);
  // The session behind this instance's cookie is gone: signed out in another tab of the same
  // browser, or expired. The instance is signed out with it, so a private page turns into the
  // sign-in page instead of failing request by request. Only the service's "not signed in"
  // counts: a refused password or reset code is a 401 too, with a session untouched.
  if (outcome && outcome->status == 401 && user.peek() &&
      outcome->body.find("\"not signed in\"") != std::string::npos)
    user.set(std::nullopt);
  co_return outcome;
}

ui::Task<net::Outcome> get(std::string_view path) {
  return send(net::Request::get(service_url(path)));
}
ui::Task<net::Outcome> del(std::string_view path) {
  return send(net::Request::del(service_url(path)));
}
ui::Task<net::Outcome> post(std::string_view path, std::optional<std::string> json) {
  return send(net::Request::post(service_url(path), std::move(json)));
}
ui::Task<net::Outcome> put(std::string_view path, std::optional<std::string> json) {
  return send(net::Request::put(service_url(path), std::move(json)));
}

}  // namespace app
