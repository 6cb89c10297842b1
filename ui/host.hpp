#pragma once
// The seam between the runtime and whatever shows its pages: a GTK web view, a browser over a
// WebSocket, or the in-memory document of the test renderer. A host implements `Host`, owns one
// `ui::Runtime` per page (see ui/runtime.hpp) and forwards what the page says to it. The wire
// format of edit batches and page messages is in ui/PROTOCOL.md.
//
// Threads: the runtime and everything it calls (components, handlers, effects, tasks) live on
// one thread, the host's UI thread. `Host::post` is the only entry that may be called from other
// threads; every other member of `Host` and `Runtime` is called on the UI thread only.
//
// Host-side life of one page (all on the UI thread):
//
//   MyHost host;                      // implements ui::Host
//   ui::Runtime rt(host);             // host must outlive rt
//   rt.mount(root_node, "/path");     // first batch goes out through host.deliver(); a host
//                                     // that waits for the page's first "ready" mounts with
//                                     // its path (ui::parse_page_message) instead of passing it
//   ... page message arrives  -> rt.handle_message(text);
//   ... wake_at time reached  -> rt.run_timers();
//   ... work posted earlier   -> the posted std::function is simply called
//   ... page reloaded         -> rt.handle_message(R"({"type":"ready","path":"/x"})") resends all
//   ~Runtime()                -> tasks end, pending posted work becomes a no-op
//
// A host that drops work posted after the runtime is gone is allowed but not required: the
// runtime wraps everything it posts so that it does nothing once its runtime has been destroyed.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ui {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

class Host {
 public:
  virtual ~Host() = default;

  // One edit batch (JSON text, ui/PROTOCOL.md) for the page, in order. Batches must reach the
  // page in the order they were delivered; a host that is not connected yet queues them.
  virtual void deliver(std::string batch) = 0;

  // Run `work` soon on the UI thread, in posting order. Callable from any thread, including
  // the UI thread itself (then it still runs later, never inside this call).
  virtual void post(std::function<void()> work) = 0;

  // The runtime's clock. The test host answers with a virtual time it advances on request.
  virtual TimePoint now() const = 0;

  // Ask to have Runtime::run_timers() called on the UI thread once now() >= when. A new call
  // replaces the previous request; nullopt cancels it. Calling run_timers() early is harmless.
  virtual void wake_at(std::optional<TimePoint> when) = 0;

  // Open an address outside the application (a link with target="_blank"): the system browser
  // for the desktop host, a new browser tab for the web host.
  virtual void open_external(const std::string& url) = 0;
};

}  // namespace ui
