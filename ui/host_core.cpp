#include "ui/host_core.hpp"

#include <exception>
#include <utility>

#include "base/json_string.hpp"
#include "ui/embedded/embedded.hpp"
#include "ui/page.hpp"

namespace ui {

HostCore::HostCore(Host& host, MountFn mount) : host_(host), mount_(std::move(mount)) {}

HostCore::~HostCore() {
  end();
}

void HostCore::end() {
  runtime_.reset();
}

// The one place where exceptions from application code stop: everything a host calls into the
// runtime for comes through here, so nothing escapes into the host's event loop.
template <class F>
base::Result<void, std::string> HostCore::guarded(F&& f) {
  try {
    std::forward<F>(f)();
    return {};
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("an exception of unknown type");
  }
}

base::Result<void, std::string> HostCore::fail(std::string reason) {
  if (runtime_) {
    // It may have stopped half-way through an update: free it without running more of it.
    runtime_->abandon();
    runtime_.reset();
  }
  std::string notice = "{\"failed\":";
  base::append_json_string(notice, reason);
  notice += "}";
  host_.deliver(std::move(notice));
  return base::unexpected(std::move(reason));
}

base::Result<void, std::string> HostCore::receive(std::string_view text) {
  auto message = parse_page_message(text);
  if (!message) return fail("the page sent a message that does not parse");
  if (runtime_) return guarded([&] { runtime_->handle_message(*message); });
  // Nothing is mounted before the page has said where it is. After a failure only a reload
  // (a new `ready`) brings the application back; what the old page still sends is dropped.
  if (message->type != PageMessage::Type::ready) return {};
  return guarded([&] {
    runtime_.emplace(host_);
    mount_(*runtime_, message->path);
  });
}

base::Result<void, std::string> HostCore::run_timers() {
  if (!runtime_) return {};
  return guarded([&] { runtime_->run_timers(); });
}

base::Result<void, std::string> HostCore::run(const std::function<void()>& work) {
  // Posted work does nothing once its runtime is gone (see ui/host.hpp), so it may run as is.
  return guarded(work);
}

Served serve_path(std::string_view path, std::string_view page, std::string_view shim) {
  constexpr std::string_view script_type = "text/javascript; charset=utf-8";
  if (path == kPageScriptPath) return {200, script_type, page_script()};
  if (path == kHostScriptPath) return {200, script_type, shim};
  if (path.starts_with("/assets/")) {
    auto file = embedded::find(path);
    if (!file) return {404, "text/plain; charset=utf-8", "Not Found\n"};
    return {200, file->mime_type, file->bytes};
  }
  return {200, "text/html; charset=utf-8", page, true};
}

}  // namespace ui
