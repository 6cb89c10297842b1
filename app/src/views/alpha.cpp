/*
 * Runs the waitlist page. On opening it posts a visit, which yields the id of this visitor's
 * entry, then loads that entry and shows either its details or the form to fill it in. Two signals
 * carry the visit: visit_id, set by visit, and visit_error, set when the visit cannot be made. The
 * entry resource reads visit_id, so it loads again when the id arrives. A refused visit falls back
 * to the entries the service already lists for this visitor, and Try Again either reloads the
 * entry or repeats the visit.
 */
#include "app/src/views/alpha.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/src/components/alpha_interest_form.hpp"
#include "app/src/components/form_parts.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/main/hc.hpp"
#include "app/src/state/diagnostic.hpp"
#include "records/records.hpp"
#include "ui/runtime.hpp"
#include "ui/task.hpp"

namespace app {
namespace {

using VisitId = ui::Signal<std::optional<std::int64_t>>;
using VisitError = ui::Signal<std::optional<Error>>;

constexpr std::string_view kLookup = "/api/alpha_interest?ip=true";
constexpr std::string_view kLookupFailed = "Failed to retrieve existing registration";

// The service knows the visitor by the cookie it set at the first visit, so the entries it lists
// are this visitor's own.
ui::Task<std::optional<std::vector<records::AlphaInterest>>> look_up() {
  // A failed request and a body that is not a list of entries both give nullopt, so the caller
  // cannot tell them apart.
  auto outcome = co_await get(kLookup);
  if (!outcome) co_return std::nullopt;
  auto entries = records::read<std::vector<records::AlphaInterest>>(outcome->body);
  if (!entries) co_return std::nullopt;
  co_return std::move(*entries);
}

// Every path ends by setting exactly one of the two signals, so the page leaves its loading text
// once this task finishes.
ui::Task<void> visit(VisitId visit_id, VisitError visit_error) {
  std::optional<std::string> no_body;
  auto outcome = co_await post("/api/alpha_interest", std::move(no_body));
  if (!outcome) {
    visit_error.set(Error::generic("Network error connecting to server"));
    co_return;
  }
  // A successful post answers with the id of the new entry. If that id cannot be read, the reason
  // is logged and the page gets a generic error.
  if (outcome->ok()) {
    auto id = records::read<records::JSONID>(outcome->body);
    if (!id) {
      diagnostic("Error parsing JSONID from successful visit response: " + id.error().message);
      visit_error.set(Error::generic("Failed to parse visit create response"));
      co_return;
    }
    visit_id.set(id->id);
    co_return;
  }
  // Refused (for example too many visits from one address): an entry made earlier may still be
  // there.
  auto lookup = co_await get(kLookup);
  if (!lookup) {
    visit_error.set(Error::generic(std::string(kLookupFailed)));
    co_return;
  }
  // Only the first listed entry is used, and its id stands for this visit.
  auto entries = records::read<std::vector<records::AlphaInterest>>(lookup->body);
  if (!entries || entries->empty()) {
    // Nothing to show: say so rather than leave the page loading for ever.
    visit_error.set(
        Error::generic("Failed to register your visit: " + net::status_text(outcome->status)));
    co_return;
  }
  visit_id.set(entries->front().id);
}

// The entry of this visit, or none yet (no visit id); a failure says why.
ui::Task<ui::Loaded<std::optional<records::AlphaInterest>>> load_registration(
    std::optional<std::int64_t> visit_id) {
  // With no visit id yet, the load succeeds with no entry, which AlphaView shows as loading.
  if (!visit_id) co_return std::optional<records::AlphaInterest>();
  auto entries = co_await look_up();
  if (!entries || entries->empty()) co_return base::unexpected(std::string(kLookupFailed));
  // Prefers the entry whose id matches the visit and otherwise falls back to the first one. For
  // visit 7 with entries 3 and 7 it gives 7; with entries 3 and 5 it gives 3.
  for (auto& entry : *entries) {
    if (entry.id == *visit_id) co_return std::optional(std::move(entry));
  }
  co_return std::optional(std::move(entries->front()));
}

ui::Node detail(const char* label, std::string value) {
  return ui::el("p", ui::el("strong", label), std::move(value));
}

// Expects form_submitted_at to be set, and AlphaView calls this only for such entries. A missing
// email or name part prints fixed words, and phone and message are left out when absent.
ui::Node registration(const records::AlphaInterest& entry) {
  return ui::fragment(
      ui::el("h2", "You're Already Registered!"),
      ui::el("p", ui::cls("form-intro"),
             "Great news! We already have your information and you're on our waitlist."),
      ui::el("div", ui::cls("registration-details"), ui::el("h3", "Your Registration Details:"),
             detail("Email: ", entry.email.value_or("Not provided")),
             ui::el("p", ui::el("strong", "Name: "), entry.first_name.value_or("Unknown"), " ",
                    entry.last_name.value_or("Unknown")),
             entry.phone ? detail("Phone: ", *entry.phone) : ui::none(),
             detail("Beta Notifications: ", entry.beta_contact ? "Yes" : "No"),
             entry.message ? detail("Your Message: ", *entry.message) : ui::none(),
             detail("Submitted: ", records::format_date(*entry.form_submitted_at))));
}

ui::Node loading() {
  return ui::fragment(ui::el("h2", "Loading..."), ui::el("p", "Setting up your visit..."));
}

// RETRY is the same callback on every render, and the button wraps it in a click handler.
ui::Node failed(const Error& error, ui::Callback<void()> retry) {
  return ui::fragment(ui::el("h2", "We Couldn't Set Up Your Visit"), error_line(error),
                      ui::el("div", ui::cls("form-actions"),
                             ui::el("button", ui::cls("btn btn-primary"), ui::type("button"),
                                    ui::on_click([retry] { retry(); }), "Try Again")));
}

ui::Node timeline_item(const char* title, const char* text) {
  return ui::el("div", ui::cls("timeline-item"), ui::el("h3", title), ui::el("p", text));
}

}  // namespace

ui::Node AlphaView() {
  auto visit_id = ui::use_signal<std::optional<std::int64_t>>(std::nullopt);
  auto visit_error = ui::use_signal<std::optional<Error>>(std::nullopt);
  // Reads visit_id with get, so the load runs again when visit sets the id.
  auto entry = ui::use_resource([visit_id] { return load_registration(visit_id.get()); });
  // Once per opening of the page.
  ui::use_effect(
      [visit_id, visit_error] { ui::untrack([&] { ui::spawn(visit(visit_id, visit_error)); }); });
  // Made once, so the callback stays the same across renders. With an id, only the entry load is
  // repeated; without one, the whole visit is repeated.
  const auto& retry = ui::use_hook([=] {
    return ui::Callback<void()>([=] {
      visit_error.set(std::nullopt);
      if (visit_id.peek()) {
        entry.restart();
      } else {
        ui::spawn(visit(visit_id, visit_error));
      }
    });
  });

  // A visit error wins over a load failure. Anything else, including a ready load with no entry,
  // keeps the loading text.
  auto loaded = entry.state();
  ui::Node section = loading();
  if (auto error = visit_error.get()) {
    section = failed(*error, retry);
  } else if (loaded.status == ui::LoadStatus::failed) {
    section = failed(Error::generic(loaded.error), retry);
  } else if (loaded.status == ui::LoadStatus::ready && loaded.value && *loaded.value) {
    const auto& found = **loaded.value;
    // An entry already submitted shows its details. Otherwise the page shows the form to fill in,
    // for this entry's id.
    if (found.form_submitted_at) {
      section = registration(found);
    } else {
      section = ui::component(&AlphaInterestUpdateForm, AlphaInterestUpdateFormProps{found.id});
    }
  }

  return ui::fragment(
      ui::stylesheet(std::string(ALPHA_CSS)),
      ui::el(
          "div", ui::cls("alpha-container"), ui::attr("role", "main"),
          ui::el("div", ui::cls("alpha-hero"), ui::el("h1", "Quorvel Alpha"),
                 ui::el("p", ui::cls("alpha-status"),
                        "We're currently in a closed alpha phase while we actively work to open "
                        "up our service to everyone."),
                 ui::el("p", ui::cls("alpha-description"),
                        "Quorvel is being carefully developed to provide the best keto diet "
                        "tracking experience. ",
                        "We're testing with a limited group of users to ensure quality and "
                        "stability before our public launch.")),
          ui::el("div", ui::cls("alpha-form-section"), std::move(section)),
          ui::el("div", ui::cls("alpha-timeline"), ui::el("h2", "What's Next?"),
                 ui::el("div", ui::cls("timeline-items"),
                        timeline_item("Alpha Phase",
                                      "Limited testing with invited users to refine core features"),
                        timeline_item("Beta Launch",
                                      "Open beta with broader access and feature expansion"),
                        timeline_item("Public Release",
                                      "Full public launch with all features available")))));
}

}  // namespace app
