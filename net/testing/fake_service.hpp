#pragma once
// A scripted stand-in for the service, for component tests that need exact statuses, bodies
// and transport failures without a network.
//
//   net::FakeService fake(post, schedule);            // both optional, see below
//   fake.on(net::Method::Get, "/api/clients", 200, R"([{"id":1,"name":"Ann"}])");
//   fake.on_once(net::Method::Post, "/api/client", 409, "");   // first answer, then `on`'s
//   fake.on_once(net::Method::Post, "/api/auth/login", {429, "{}", {{"retry-after", "60"}}});
//   fake.fail(net::Method::Get, "/version", "Could not resolve host: example");
//   fake.on(net::Method::Get, "/api/slow", 200, "{}", std::chrono::milliseconds(500));
//   ...
//   fake.requests()   // every request, in order: method, url, path, body
//
// Requests are matched on method and path: the URL without scheme and host. A script whose
// path holds a "?" must match path and query exactly; otherwise the query is ignored. Paths
// are compared as the application wrote them (a blank stays a blank; the real client escapes
// it when sending).
//
// Answers never arrive inside send(): they go through `post` (no delay) or `schedule` (with a
// delay), which tests wire to the UI runtime's executor and virtual clock. Without them the
// fake keeps its own queue and clock: run_pending() and advance() deliver.
//
// An unscripted request fails the running test (GoogleTest non-fatal failure) and completes
// with a TransportError naming the request and the scripts that exist. Single-threaded.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/http.hpp"

namespace net {

struct RecordedRequest {
  Method method = Method::Get;
  std::string url;
  std::string path;  // url without scheme and host, query included
  std::optional<std::string> body;

  friend bool operator==(const RecordedRequest&, const RecordedRequest&) = default;
};

class FakeService final : public Transport {
 public:
  using Task = std::function<void()>;
  using Post = std::function<void(Task)>;
  using Schedule = std::function<void(std::chrono::milliseconds, Task)>;

  explicit FakeService(Post post = {}, Schedule schedule = {});

  // Answers every later matching request (replacing an earlier `on` for the same request).
  FakeService& on(Method method, std::string path, int status, std::string body = {},
                  std::chrono::milliseconds delay = {});
  // Answers the next matching request only; queued one-shot answers come before `on`'s.
  FakeService& on_once(Method method, std::string path, int status, std::string body = {},
                       std::chrono::milliseconds delay = {});
  // The same with a whole answer, for answers whose headers matter (Retry-After).
  FakeService& on(Method method, std::string path, Response answer,
                  std::chrono::milliseconds delay = {});
  FakeService& on_once(Method method, std::string path, Response answer,
                       std::chrono::milliseconds delay = {});
  // Transport failures (the request never gets a status).
  FakeService& fail(Method method, std::string path, std::string description,
                    std::chrono::milliseconds delay = {});
  FakeService& fail_once(Method method, std::string path, std::string description,
                         std::chrono::milliseconds delay = {});

  void send(Request request, Completion done) override;

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  std::vector<RecordedRequest> requests_to(Method method, std::string_view path) const;
  void clear_requests() { requests_.clear(); }

  // Own queue and clock, used only when no post / schedule was given.
  // run_pending() delivers until nothing is due; advance() moves the clock and delivers what
  // became due, in time order.
  void run_pending();
  void advance(std::chrono::milliseconds by);
  std::size_t pending() const { return queue_.size() + timers_.size(); }

  // Path part of a URL ("https://h:1/api/x?q=1" -> "/api/x?q=1").
  static std::string path_of(std::string_view url);

 private:
  struct Answer {
    Outcome outcome;
    std::chrono::milliseconds delay;
  };
  struct Script {
    std::deque<Answer> once;
    std::optional<Answer> always;
  };
  using Key = std::pair<Method, std::string>;

  Script& script(Method method, std::string path) { return scripts_[{method, std::move(path)}]; }
  Script* find(Method method, const std::string& path);
  std::string describe_scripts() const;
  void deliver(std::chrono::milliseconds delay, Task task);

  Post post_;
  Schedule schedule_;
  std::map<Key, Script> scripts_;
  std::vector<RecordedRequest> requests_;

  std::deque<Task> queue_;
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, Task> timers_;
};

}  // namespace net
