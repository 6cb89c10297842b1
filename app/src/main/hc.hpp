#pragma once
// The one HTTP client of an application instance, and the awaitable requests every component
// sends through it. The client holds the session cookie in memory and is per runtime: a test
// installs its own fake before mounting, and quorvel-web gives each tab a client on the cookie
// store its browser's tabs share.

#include <memory>
#include <string>
#include <string_view>

#include "net/curl_client.hpp"
#include "net/http.hpp"
#include "records/codec.hpp"
#include "ui/runtime.hpp"
#include "ui/task.hpp"

namespace app {

using HttpClient = std::shared_ptr<net::Transport>;

// Made on first use from the real client; a failure to build it ends the program, because
// nothing of the application works without it.
extern const ui::Global<HttpClient> HC;

// The real client, with headers sent on every request (quorvel-web names each tab's browser);
// a failure to build it ends the program, as for HC.
HttpClient make_http_client(net::ClientOptions options = {});

// True while requests fail at the transport level (the service cannot be reached); the next
// request that gets any answer makes it false again. Written by send().
extern const ui::Global<ui::Signal<bool>> SERVICE_UNREACHABLE;

// Sends `request` through HC and resumes on the UI thread with the outcome.
ui::Task<net::Outcome> send(net::Request request);

// The same, for a path under the service origin ("/api/client").
ui::Task<net::Outcome> get(std::string_view path);
ui::Task<net::Outcome> del(std::string_view path);
ui::Task<net::Outcome> post(std::string_view path, std::optional<std::string> json = std::nullopt);
ui::Task<net::Outcome> put(std::string_view path, std::optional<std::string> json = std::nullopt);

// The load shape: GET `path` and decode the body as T. Nothing when the request cannot be sent
// or the body does not decode; the status is not looked at.
template <class T>
ui::Task<std::optional<T>> load(std::string path) {
  auto outcome = co_await get(path);
  if (!outcome) co_return std::nullopt;
  auto decoded = records::read<T>(outcome->body);
  if (!decoded) co_return std::nullopt;
  co_return std::move(*decoded);
}

// The load shape for pages that show a failure: GET `path` and decode the body as T, or say why
// not — the transport's description, the status ("404 Not Found"), or the decoder's description.
template <class T>
ui::Task<ui::Loaded<T>> fetch(std::string path) {
  auto outcome = co_await get(path);
  if (!outcome) co_return base::unexpected(outcome.error().description);
  if (!outcome->ok()) co_return base::unexpected(net::status_text(outcome->status));
  auto decoded = records::read<T>(outcome->body);
  if (!decoded) co_return base::unexpected(decoded.error().message);
  co_return std::move(*decoded);
}

}  // namespace app
