/*
 * Builds the test harness. The constructor wires a FakeService to the renderer, posting answers
 * that are due now to the host's queue and keeping delayed ones in held_ until release() posts
 * them and settles. It then installs the fake as the HC global and scripts the requests the app
 * makes as it opens. mount_layout() puts a probe page under the real router and AppState provider.
 * Each render of the probe copies the AppState it reads into a file-level optional, which state()
 * returns, and shows the selected client's title, which probe_text() reads.
 */
#include "app/tests/fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/src/main/app.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/main/user.hpp"
#include "app/src/state/app_state.hpp"
#include "records/records.hpp"
#include "ui/router.hpp"

namespace app::testing {
namespace {

// Shared by every harness in the process, which is why the constructor resets it.
std::optional<AppState> probed;

ui::Node StateProbe() {
  auto state = ui::use_context<AppState>();
  probed = state;
  auto selected = state.selected_client.get();
  return ui::el("div", ui::id("probe"), selected ? selected->title : std::string("none"));
}

// Ignores the route: level 0 renders what the recipes view renders at its top level, level 1 the
// probe, and deeper levels nothing.
ui::Node render_probe(const Route&, int level) {
  if (level == 0) return render_route(Route::recipes_view(), 0);
  if (level == 1) return ui::component(&StateProbe);
  return ui::none();
}

std::string format_route(const Route& route) {
  return route.format();
}

ui::Node ProbeApp() {
  provide_app_state();
  return ui::router(ui::RouteTable<Route>{
      .parse = &Route::parse, .format = &format_route, .render = &render_probe});
}

}  // namespace

records::User user(std::int64_t id, std::string email) {
  records::User u;
  u.id = id;
  u.email = std::move(email);
  u.first_name = "Dana";
  return u;
}

std::string json_of(const std::vector<records::Client>& clients) {
  return records::write(clients);
}

// Answers due now are posted to the renderer host's queue; any answer scripted with a delay,
// whatever its length, is kept in held_.
AppHarness::AppHarness()
    : service([this](net::FakeService::Task t) { r.host().post(std::move(t)); },
              [this](std::chrono::milliseconds, net::FakeService::Task t) {
                held_.push_back(std::move(t));
              }) {
  probed.reset();
  // The fake lives as long as the renderer: the handle does not own it.
  r.set_global(HC, HttpClient(std::shared_ptr<void>(), &service));
  service.on(Method::Get, "/version", 200, R"({"app":"1.1.0","api":"1.0.0"})");
  // Signed out by default; signed_in() replaces this answer.
  service.on(Method::Get, "/api/auth/check", 401, R"({"error":"not signed in"})");
  // The waitlist page registers a visit as it opens: a first visit with an empty entry.
  service.on(Method::Post, "/api/alpha_interest", 201, R"({"id":1})");
  service.on(Method::Get, "/api/alpha_interest?ip=true", 200,
             R"([{"id":1,"ip_address":"127.0.0.1","beta_contact":false,)"
             R"("create_datetime":"2025-01-01T00:00:00Z","status":"Pending"}])");
}

void AppHarness::signed_in(const records::User& who) {
  service.on(Method::Get, "/api/auth/check", 200, records::write(records::JSONID{who.id}));
  service.on(Method::Get, "/api/user/" + std::to_string(who.id), 200, records::write(who));
}

void AppHarness::serve_clients(const std::vector<records::Client>& clients) {
  service.on(Method::Get, "/api/client", 200, json_of(clients));
  for (const auto& c : clients) {
    auto base = "/api/client/" + std::to_string(c.id);
    // Each client's own endpoints answer with empty arrays.
    service.on(Method::Get, base + "/diet?current=true", 200, "[]");
    // What the client page's diet and division sections load.
    service.on(Method::Get, base + "/diet", 200, "[]");
    service.on(Method::Get, base + "/division", 200, "[]");
    service.on(Method::Get, "/api/recipe?client_id=" + std::to_string(c.id), 200, "[]");
    service.on(Method::Get, base + "/invitations", 200, "[]");
  }
}

void AppHarness::mount_app(std::string path) {
  r.mount(ui::component(&App), std::move(path));
}

void AppHarness::mount_layout(std::string path) {
  r.mount(ui::component(&ProbeApp), std::move(path));
}

AppState AppHarness::state() {
  if (!probed) ADD_FAILURE() << "the probe page has not rendered";
  return *probed;
}

std::string AppHarness::probe_text() {
  return r.text("#probe");
}

void AppHarness::release() {
  // Moving the list out first means answers held while these tasks run go into a fresh held_ for
  // the next release(), instead of into the list being walked.
  auto work = std::move(held_);
  held_.clear();
  for (auto& w : work) r.host().post(std::move(w));
  r.settle();
}

std::string AppHarness::stdout_of(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

std::vector<std::string> AppHarness::lines(const std::string& out) {
  std::vector<std::string> result;
  std::istringstream in(out);
  // A trailing newline adds no empty last line; empty output gives no lines.
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace app::testing
