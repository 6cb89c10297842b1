/*
 * Lets a visitor fill in their waitlist entry, identified by alpha_interest_id. The fields, the
 * checkbox and the loading, error and success messages live in one InterestCells value shared by
 * the render and the submit task. Submitting checks that email and first name are not blank after
 * trimming, sets loading and spawns submit. submit PUTs every field to the entry; success empties
 * the fields and shows a thank-you, failure shows an error, and either way loading is cleared.
 */
#include "app/src/components/alpha_interest_form.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/src/components/form_parts.hpp"
#include "app/src/components/trim.hpp"
#include "app/src/error/error.hpp"
#include "app/src/main/hc.hpp"
#include "records/records.hpp"
#include "ui/runtime.hpp"
#include "ui/task.hpp"

namespace app {
namespace {

using Text = ui::Signal<std::string>;

// Signal handles for the form; the copies passed to submit and to the handlers write the same
// cells the render reads.
struct InterestCells {
  Text first_name, last_name, email, phone, message;
  ui::Signal<bool> beta_contact;
  ui::Signal<bool> loading;
  ui::Signal<std::optional<Error>> error;
  ui::Signal<std::optional<std::string>> success;
  friend bool operator==(const InterestCells&, const InterestCells&) = default;
};

ui::Task<void> submit(std::int64_t id, InterestCells c) {
  records::AlphaInterestSubmission submission;
  // Sent as typed: the checks above only look at the trimmed text.
  submission.email = c.email.peek();
  submission.first_name = c.first_name.peek();
  submission.last_name = c.last_name.peek();
  submission.phone = c.phone.peek();
  submission.beta_contact = c.beta_contact.peek();
  submission.message = c.message.peek();
  auto path = "/api/alpha_interest/" + std::to_string(id);
  auto body = records::write(submission);
  // PUT to the entry's own path, so it fills the row named by id.
  auto outcome = co_await put(path, std::move(body));
  if (!outcome) {
    c.error.set(Error::network(outcome.error(), "Network error submitting form"));
  } else if (!outcome->ok()) {
    c.error.set(Error::generic("Failed to submit interest. Please try again."));
  } else {
    // Each Text copy refers to the same cell as the form, so setting it empties the field on
    // screen; the typed values were already copied into the submission.
    for (const Text& cell : {c.first_name, c.last_name, c.email, c.phone, c.message}) cell.set("");
    c.beta_contact.set(false);
    c.success.set("Thank you for your interest! We'll be in touch soon.");
  }
  // Cleared on all three outcomes, which re-enables the button and lets on_submit's guard admit
  // the next try.
  c.loading.set(false);
}

// Binds an input to one cell; extra attributes, such as placeholder or required, go after the base
// ones.
ui::Node text_input(const char* id, const char* type, Text cell, std::vector<ui::Attr> extra = {}) {
  auto input =
      ui::el("input", ui::type(type), ui::id(id), ui::attr("name", id), ui::value(cell.get()),
             ui::on_input([cell](std::string v) { cell.set(std::move(v)); }));
  for (auto& a : extra) input.attrs.push_back(std::move(a));
  return input;
}

// A label tied to the input whose id is for_id, so clicking it focuses that input.
ui::Node label(const char* for_id, const char* text) {
  return ui::el("label", ui::attr("for", for_id), text);
}

}  // namespace

ui::Node AlphaInterestUpdateForm(const AlphaInterestUpdateFormProps& props) {
  InterestCells c{ui::use_signal(std::string()),
                  ui::use_signal(std::string()),
                  ui::use_signal(std::string()),
                  ui::use_signal(std::string()),
                  ui::use_signal(std::string()),
                  ui::use_signal(false),
                  ui::use_signal(false),
                  ui::use_signal<std::optional<Error>>(std::nullopt),
                  ui::use_signal<std::optional<std::string>>(std::nullopt)};

  // Read with get, so the button's label and disabled state follow loading.
  bool busy = c.loading.get();
  auto on_submit = [c, id = props.alpha_interest_id] {
    // A second submit while one is running does nothing.
    if (c.loading.peek()) return;
    // Both messages are cleared first, so only this attempt's outcome shows.
    c.error.set(std::nullopt);
    c.success.set(std::nullopt);
    // The address is checked first: with both blank only its message shows.
    if (trim(c.email.peek()).empty()) {
      c.error.set(Error::generic("Email is required"));
      return;
    }
    if (trim(c.first_name.peek()).empty()) {
      c.error.set(Error::generic("First name is required"));
      return;
    }
    // Set before spawning, so the guard above already holds while submit is still building its
    // request.
    c.loading.set(true);
    ui::spawn(submit(id, c));
  };
  // Copied out for the checkbox handler, which sets it from the event's checked state.
  auto beta = c.beta_contact;
  ui::Node success = ui::none();
  // The success text stays until the next submit clears it.
  if (auto text = c.success.get()) success = ui::el("div", ui::cls("success"), *text);
  return ui::el(
      "div", ui::id("alpha_interest_form"), ui::el("h2", "Stay Updated"),
      ui::el("p", ui::cls("form-intro"),
             "Join our waitlist to be notified when we open to the public, or request early "
             "access to our alpha program."),
      ui::el("form", ui::on_submit(on_submit),
             ui::el("div", ui::cls("form-row"),
                    ui::el("div", ui::cls("form-group"), label("first_name", "First Name *"),
                           text_input("first_name", "text", c.first_name,
                                      {ui::placeholder("first name"), ui::attr("required", "")})),
                    ui::el("div", ui::cls("form-group"), label("last_name", "Last Name"),
                           text_input("last_name", "text", c.last_name))),
             ui::el("div", ui::cls("form-group"), label("email", "Email Address *"),
                    text_input("email", "email", c.email,
                               {ui::placeholder("Enter your email"), ui::attr("required", "")})),
             ui::el("div", ui::cls("form-group"), label("phone", "Phone Number"),
                    text_input("phone", "tel", c.phone, {ui::placeholder("+1234567890")})),
             ui::el("div", ui::cls("form-group"),
                    ui::el("label",
                           ui::el("input", ui::type("checkbox"), ui::id("beta_contact"),
                                  ui::attr("name", "beta_contact"), ui::checked(beta.get()),
                                  ui::on("input",
                                         [beta](const ui::Event& e) { beta.set(e.checked); })),
                           " Notify me when beta opens")),
             ui::el("div", ui::cls("form-group"), label("message", "Message (Optional)"),
                    ui::el("textarea", ui::id("message"), ui::attr("name", "message"),
                           ui::placeholder("Tell us about your interest in keto tracking or any "
                                           "specific features you're looking for..."),
                           ui::value(c.message.get()),
                           ui::on_input([m = c.message](std::string v) { m.set(std::move(v)); }))),
             ui::el("div", ui::cls("form-actions"),
                    ui::el("button", ui::cls("btn btn-primary"), ui::type("submit"),
                           ui::disabled(busy), busy ? "Updating..." : "Request Alpha Access"))),
      std::move(success), error_line(c.error.get()));
}

}  // namespace app
