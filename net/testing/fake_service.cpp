/*
 * A scripted Transport for tests. Scripts are keyed by method and path, and each holds a queue of
 * one-time answers plus an optional standing answer. send records the request, picks an answer and
 * passes its outcome to deliver. deliver either uses the injected post and schedule callbacks or,
 * when they are absent, fills an internal queue and timer map. run_pending and advance drain those
 * on a virtual clock. A request with no script fails the test and still completes with a
 * TransportError.
 */
#include "net/testing/fake_service.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace net {

FakeService::FakeService(Post post, Schedule schedule)
    : post_(std::move(post)), schedule_(std::move(schedule)) {}

// Replaces any earlier standing answer for that method and path. The on_once overloads append
// instead, so one-time answers come back in the order they were added.
FakeService& FakeService::on(Method method, std::string path, int status, std::string body,
                             std::chrono::milliseconds delay) {
  script(method, std::move(path)).always = Answer{Response{status, std::move(body)}, delay};
  return *this;
}

FakeService& FakeService::on_once(Method method, std::string path, int status, std::string body,
                                  std::chrono::milliseconds delay) {
  script(method, std::move(path)).once.push_back({Response{status, std::move(body)}, delay});
  return *this;
}

FakeService& FakeService::on(Method method, std::string path, Response answer,
                             std::chrono::milliseconds delay) {
  script(method, std::move(path)).always = Answer{std::move(answer), delay};
  return *this;
}

FakeService& FakeService::on_once(Method method, std::string path, Response answer,
                                  std::chrono::milliseconds delay) {
  script(method, std::move(path)).once.push_back({std::move(answer), delay});
  return *this;
}

FakeService& FakeService::fail(Method method, std::string path, std::string description,
                               std::chrono::milliseconds delay) {
  script(method, std::move(path)).always =
      Answer{base::unexpected(TransportError{std::move(description)}), delay};
  return *this;
}

FakeService& FakeService::fail_once(Method method, std::string path, std::string description,
                                    std::chrono::milliseconds delay) {
  script(method, std::move(path))
      .once.push_back({base::unexpected(TransportError{std::move(description)}), delay});
  return *this;
}

std::string FakeService::path_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  auto rest = url.substr(scheme + 3);
  auto slash = rest.find_first_of("/?#");
  if (slash == std::string_view::npos) return "/";
  std::string path(rest.substr(slash));
  if (auto hash = path.find('#'); hash != std::string::npos) path.resize(hash);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

FakeService::Script* FakeService::find(Method method, const std::string& path) {
  if (auto it = scripts_.find({method, path}); it != scripts_.end()) return &it->second;
  // Falls back to the path without its query, so "/items?page=2" uses a script for "/items" when
  // no exact one exists.
  if (auto q = path.find('?'); q != std::string::npos) {
    if (auto it = scripts_.find({method, path.substr(0, q)}); it != scripts_.end()) {
      return &it->second;
    }
  }
  return nullptr;
}

std::string FakeService::describe_scripts() const {
  std::ostringstream out;
  bool any = false;
  for (const auto& [key, script] : scripts_) {
    // Leaves out scripts whose one-time answers are used up and that have no standing answer.
    if (script.once.empty() && !script.always) continue;
    out << "\n  " << method_name(key.first) << ' ' << key.second;
    any = true;
  }
  if (!any) out << " none";
  return out.str();
}

void FakeService::send(Request request, Completion done) {
  // Recorded before lookup, so requests_to also sees requests that had no answer.
  RecordedRequest recorded{request.method, request.url, path_of(request.url), request.json_body};
  requests_.push_back(recorded);

  Script* script = find(recorded.method, recorded.path);
  std::optional<Answer> answer;
  if (script && !script->once.empty()) {
    // One-time answers are used up first. After that the standing answer repeats for every later
    // request.
    answer.emplace(std::move(script->once.front()));
    script->once.pop_front();
  } else if (script && script->always) {
    answer = script->always;
  }

  if (!answer) {
    std::string message = "FakeService: no answer scripted for " +
                          std::string(method_name(recorded.method)) + ' ' + recorded.path +
                          " (url " + recorded.url + "); scripted:" + describe_scripts();
    ADD_FAILURE() << message;
    answer.emplace(Answer{base::unexpected(TransportError{std::move(message)}), {}});
  }
  // The completion and its outcome move into the task, so done runs only when that task is run.
  deliver(answer->delay, [done = std::move(done), outcome = std::move(answer->outcome)]() mutable {
    done(std::move(outcome));
  });
}

void FakeService::deliver(std::chrono::milliseconds delay, Task task) {
  // A zero or negative delay takes the immediate path.
  if (delay.count() > 0) {
    if (schedule_) {
      schedule_(delay, std::move(task));
    } else {
      timers_.emplace(now_ + delay, std::move(task));
    }
    return;
  }
  if (post_) {
    post_(std::move(task));
  } else {
    queue_.push_back(std::move(task));
  }
}

std::vector<RecordedRequest> FakeService::requests_to(Method method, std::string_view path) const {
  std::vector<RecordedRequest> found;
  for (const auto& r : requests_) {
    if (r.method == method && r.path == path) found.push_back(r);
  }
  return found;
}

// Tasks queued by answers run inside this loop are picked up in the same call.
void FakeService::run_pending() {
  // A delivered answer may send again; keep going until quiet.
  while (!queue_.empty()) {
    Task task = std::move(queue_.front());
    queue_.pop_front();
    task();
  }
}

// With now at 0, timers due at 100 and 300, and advance(200): pending tasks run, the 100 timer
// fires with the clock at 100, and the clock ends at 200. The 300 timer waits, while a timer
// scheduled during a callback and due by 200 still fires in this call.
void FakeService::advance(std::chrono::milliseconds by) {
  const auto until = now_ + by;
  run_pending();
  while (!timers_.empty() && timers_.begin()->first <= until) {
    auto node = timers_.extract(timers_.begin());
    now_ = node.key();
    node.mapped()();
    run_pending();
  }
  now_ = until;
}

}  // namespace net
