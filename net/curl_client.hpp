#pragma once
// The real HTTP client: libcurl's multi interface driven by one worker thread.
//
// Every request of one client shares one in-memory cookie store, so a session cookie set by one
// answer goes out with every later request of the same client and is never written to disk.
// Clients created with the same CookieStore share it: one session for all of them.
// Defaults are libcurl's own: no time-out, no redirects followed, the platform's TLS.

#include <memory>
#include <vector>

#include "base/result.hpp"
#include "net/cookie_store.hpp"
#include "net/http.hpp"

namespace net {

struct ClientOptions {
  // Sent with every request of this client (a forwarding host names the client it acts for).
  std::vector<Header> headers = {};
  // The cookie store the client keeps its cookies in; clients given one store share one session
  // (the tabs of one browser). Without one the client keeps a store of its own.
  std::shared_ptr<CookieStore> store = nullptr;
};

class CurlClient final : public Transport {
 public:
  // Fails when libcurl cannot set up its handles or the worker thread cannot start, or when a
  // header of the options is not one valid line (a name of token characters, no line break or
  // NUL in the value): a value taken from elsewhere must not smuggle in header lines.
  static base::Result<std::unique_ptr<CurlClient>, TransportError> create(
      ClientOptions options = {});

  // Stops the worker. Requests still in flight complete with a TransportError (on the worker
  // thread, before the destructor returns), so every `done` runs exactly once.
  ~CurlClient() override;

  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  // Thread-safe. `done` runs on the worker thread; callers that need another thread post
  // from there. `done` may call send() again.
  void send(Request request, Completion done) override;

  struct Impl;
  // Only create() can make one; public so that create() can use make_unique.
  class Key {
    friend class CurlClient;
    Key() = default;
  };
  CurlClient(Key, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
