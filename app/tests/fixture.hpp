#pragma once
// The application mounted in the test renderer, its HTTP client replaced by a scripted fake
// service whose answers arrive through the runtime's own queue. Answers scripted with a delay
// are held until release() so that tests can look at the state while a request is in flight.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/src/main/route.hpp"
#include "app/src/state/app_state.hpp"
#include "net/testing/fake_service.hpp"
#include "records/identity.hpp"
#include "ui/testing/renderer.hpp"

namespace app::testing {

using net::Method;
using namespace std::chrono_literals;

// A delay that marks an answer to be held until release().
inline constexpr std::chrono::milliseconds held = 1ms;

records::User user(std::int64_t id = 7, std::string email = "dana@example.com");
std::string json_of(const std::vector<records::Client>& clients);

class AppHarness {
 public:
  AppHarness();

  ui::testing::Renderer r;
  net::FakeService service;

  // The service answers the session check with this user (and serves the user record).
  void signed_in(const records::User& who = user());
  // GET /api/client answers with `clients` from now on; each client has no diet, no division, no
  // recipes and no invitations.
  void serve_clients(const std::vector<records::Client>& clients);

  // The application as the programs start it.
  void mount_app(std::string path = "/");
  // NavbarView with a page that records the AppState it reads (see state()).
  void mount_layout(std::string path = "/client");
  // The AppState the probe page read last; fails when none was read.
  AppState state();
  // Text the probe page shows: the selected client's title, or "none".
  std::string probe_text();

  // Delivers the answers that were held back, then settles.
  void release();

  // Runs `f` with standard output captured; returns what it printed.
  std::string stdout_of(const std::function<void()>& f);
  // The lines printed, split.
  static std::vector<std::string> lines(const std::string& out);

 private:
  std::vector<std::function<void()>> held_;
};

}  // namespace app::testing
