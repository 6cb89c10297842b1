#pragma once
// What every host does the same way around the runtime of one page (ui/host.hpp says what a
// host provides to the runtime; this is what it does with it):
//
// - first-ready mounting: nothing is mounted until the page says where it is (its first
//   `ready`), so a deep link starts at its own route;
// - the guard: a failure inside the application (an exception from a component, handler,
//   effect or task, a failed runtime check, a message that does not parse) ends this page's
//   instance only. The page is told (the `failed` notice, ui/PROTOCOL.md) and shows a message
//   with a reload button; a later `ready` (the reload) mounts a fresh instance;
// - asset-or-page: what a request path is answered with.
//
//   class MyHost : public ui::Host { ... ui::HostCore core_{*this, mount}; };
//   ... page message:   if (auto r = core_.receive(text); !r) log(r.error());
//   ... wake_at reached: core_.run_timers();      posted work: core_.run(work);
//
// Every member is called on the host's UI thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "ui/host.hpp"
#include "ui/runtime.hpp"

namespace ui {

// Mounts the application's root into a fresh runtime at the page's path.
using MountFn = std::function<void(Runtime& runtime, std::string_view path)>;

class HostCore {
 public:
  // `host` must outlive the core.
  HostCore(Host& host, MountFn mount);
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  // Each of these returns the reason when the instance failed during the call; it has then
  // already ended and the page has its `failed` notice.

  // One page message (JSON text).
  base::Result<void, std::string> receive(std::string_view text);
  // Host::wake_at's time has come.
  base::Result<void, std::string> run_timers();
  // Work the runtime handed to Host::post.
  base::Result<void, std::string> run(const std::function<void()>& work);

  // Ends the instance without a failure (the page went away, the host is closing).
  void end();
  // Whether an instance is mounted now.
  bool mounted() const { return runtime_.has_value(); }

 private:
  template <class F>
  base::Result<void, std::string> guarded(F&& f);
  base::Result<void, std::string> fail(std::string reason);

  Host& host_;
  MountFn mount_;
  std::optional<Runtime> runtime_;
};

// What a host answers a request for `path` (without query) with: an embedded file under
// /assets/, the page script or the host's `shim` at their paths (ui/page.hpp), or the page for
// every other path (an application route).
struct Served {
  int status = 200;  // 200, or 404 for an /assets/ path that names no file
  std::string_view content_type;
  std::string_view body;  // borrowed: the embedded file, a script, or `page`
  bool page = false;      // the answer is the page (it must not be cached: it changes per build)
};
Served serve_path(std::string_view path, std::string_view page, std::string_view shim);

}  // namespace ui
