// The waitlist page: the visit, the visitor's own entry, what a failed visit shows, and the form.

#include <gtest/gtest.h>

#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

// Transport failure text handed to fail_once, so expected messages that quote it are built from
// the same string.
const std::string refused = "Failed to connect to 127.0.0.1 port 8787: Couldn't connect to server";
// The visit is a POST sent with no body; the lookup below returns a list of entries that the page
// searches.
const std::string visit_path = "/api/alpha_interest";
const std::string lookup_path = "/api/alpha_interest?ip=true";

// An entry the visitor has not filled in yet: with no form_submitted_at the page offers the
// waitlist form for it.
records::AlphaInterest entry(std::int64_t id) {
  records::AlphaInterest e;
  e.id = id;
  e.ip_address = *records::IpAddress::parse("127.0.0.1");
  e.create_datetime = *records::parse_rfc3339("2025-01-01T10:00:00Z");
  return e;
}

// Setting form_submitted_at is what switches the page from the form to the registration details;
// the other optional fields stay empty unless a test fills them.
records::AlphaInterest submitted(std::int64_t id) {
  auto e = entry(id);
  e.form_submitted_at = records::parse_rfc3339("2025-01-02T15:04:00Z");
  return e;
}

// Lookup answers are JSON arrays written by the same codec the app reads with, so they decode
// unless a case means them not to.
std::string list_of(const std::vector<records::AlphaInterest>& list) {
  return records::write(list);
}

class Alpha : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  // Both answers must be scripted before mount_app, since mounting sends the visit at once;
  // visit_id is the id the visit returns and so names the entry the page treats as the visitor's
  // own.
  void open(const std::vector<records::AlphaInterest>& mine, std::int64_t visit_id = 5) {
    h.service.on(Method::Post, visit_path, 201, R"({"id":)" + std::to_string(visit_id) + "}");
    h.service.on(Method::Get, lookup_path, 200, list_of(mine));
    h.mount_app("/alpha");
  }
  std::string section() { return r.text(".alpha-container > .alpha-form-section"); }
  // Both texts are checked so that another state reusing the heading is not taken for loading.
  bool loading() {
    return r.text(".alpha-form-section h2") == "Loading..." &&
           r.text(".alpha-form-section p") == "Setting up your visit...";
  }
};

TEST_F(Alpha, PageAndVisit) {
  // Held answers wait for h.release(), which answers what is pending at that moment; the lookup is
  // only sent after the visit is answered, so two releases are needed.
  h.service.on(Method::Post, visit_path, 201, R"({"id":5})", held);
  h.service.on(Method::Get, lookup_path, 200, list_of({entry(5)}), held);
  h.mount_app("/alpha");
  // The page adds its own stylesheet to the head.
  EXPECT_NE(r.head_html().find("/assets/styling/alpha.css"), std::string::npos);
  EXPECT_EQ(r.text(".alpha-container .alpha-hero h1"), "Quorvel Alpha");
  EXPECT_EQ(r.text(".alpha-hero p.alpha-status"),
            "We're currently in a closed alpha phase while we actively work to open up our "
            "service to everyone.");
  EXPECT_EQ(r.text(".alpha-hero p.alpha-description"),
            "Quorvel is being carefully developed to provide the best keto diet tracking "
            "experience. We're testing with a limited group of users to ensure quality and "
            "stability before our public launch.");
  EXPECT_EQ(r.text(".alpha-timeline > h2"), "What's Next?");
  // Each item is flattened to "heading: text|" so one comparison checks the order and the pairing
  // of every timeline item.
  std::string timeline;
  for (auto& item : r.find_all(".alpha-timeline .timeline-items > .timeline-item")) {
    timeline += item.find("h3").text() + ": " + item.find("p").text() + "|";
  }
  EXPECT_EQ(timeline,
            "Alpha Phase: Limited testing with invited users to refine core features|"
            "Beta Launch: Open beta with broader access and feature expansion|"
            "Public Release: Full public launch with all features available|");
  // The static parts are already rendered while both requests wait.
  EXPECT_TRUE(loading());

  h.release();  // the visit answers; the lookup starts
  auto visits = h.service.requests_to(Method::Post, visit_path);
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].body, std::nullopt);
  // Still loading: the visit has its answer but the lookup is held.
  EXPECT_TRUE(loading());
  h.release();
  EXPECT_EQ(r.text("#alpha_interest_form h2"), "Stay Updated");
  // "Stay Updated" heads the form for an entry not yet submitted, and only one lookup was made.
  EXPECT_EQ(h.service.requests_to(Method::Get, lookup_path).size(), 1u);
}

TEST_F(Alpha, ASubmittedEntryShowsTheRegistration) {
  // bare has only the submission time; full fills every optional field.
  auto bare = submitted(5);
  auto full = submitted(5);
  full.email = "pat@example.com";
  full.first_name = "Pat";
  full.last_name = "Lee";
  full.phone = "+1555";
  full.beta_contact = true;
  full.message = "Hi";
  struct Case {
    const char* name;
    records::AlphaInterest entry;
    std::vector<std::string> lines;
  };
  // With fields absent the email reads "Not provided", each name "Unknown" and beta "No", while
  // the phone and message lines are left out entirely; the time is shown in 12-hour form.
  const Case cases[] = {
      {"bare",
       bare,
       {"Email: Not provided", "Name: Unknown Unknown", "Beta Notifications: No",
        "Submitted: January 02, 2025 at 03:04 PM"}},
      {"full",
       full,
       {"Email: pat@example.com", "Name: Pat Lee", "Phone: +1555", "Beta Notifications: Yes",
        "Your Message: Hi", "Submitted: January 02, 2025 at 03:04 PM"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness per case, because each page is mounted once and its fake keeps its request
    // log.
    AppHarness fresh;
    // A 200 for the visit is accepted like the 201 used elsewhere.
    fresh.service.on(Method::Post, visit_path, 200, R"({"id":5})");
    fresh.service.on(Method::Get, lookup_path, 200, list_of({c.entry}));
    fresh.mount_app("/alpha");
    auto& page = fresh.r;
    EXPECT_EQ(page.text(".alpha-form-section > h2"), "You're Already Registered!");
    EXPECT_EQ(page.text(".alpha-form-section > p.form-intro"),
              "Great news! We already have your information and you're on our waitlist.");
    EXPECT_EQ(page.text(".registration-details h3"), "Your Registration Details:");
    std::vector<std::string> lines;
    for (auto& p : page.find_all(".registration-details > p")) lines.push_back(p.text());
    EXPECT_EQ(lines, c.lines);
    // The first bold label in the details is "Email: ", with the value after it as plain text.
    EXPECT_EQ(page.text(".registration-details > p strong"), "Email: ");
    // A submitted entry replaces the form rather than sitting above it.
    EXPECT_FALSE(page.exists("#alpha_interest_form"));
  }
}

TEST_F(Alpha, TheVisitorsOwnEntryIsShown) {
  // The entry of this visit, wherever the service lists it.
  open({submitted(3), entry(5)}, 5);
  // The lookup lists submitted entry 3 first, yet the form shows: the page picks the entry whose
  // id matches the visit's id 5, not the first in the list.
  EXPECT_TRUE(r.exists("#alpha_interest_form"));
  r.input("input#email", "pat@example.com");
  r.input("input#first_name", "Pat");
  // The PUT path carries the visit id, confirming which entry the form updates.
  h.service.on(Method::Put, "/api/alpha_interest/5", 200, "{}");
  r.submit("#alpha_interest_form form");
  EXPECT_EQ(h.service.requests_to(Method::Put, "/api/alpha_interest/5").size(), 1u);
}

TEST_F(Alpha, ARefusedVisitFindsAnEarlierEntry) {
  // With the visit refused there is no id to match, so the entry from the lookup is shown as the
  // registration even though its id is 8.
  h.service.on(Method::Post, visit_path, 429, R"({"error":"slow down"})");
  h.service.on(Method::Get, lookup_path, 200, list_of({submitted(8)}));
  h.mount_app("/alpha");
  EXPECT_EQ(r.text(".alpha-form-section > h2"), "You're Already Registered!");
}

TEST_F(Alpha, AFailedVisitSaysWhyAndCanBeTriedAgain) {
  const std::string not_an_id = R"({"id":"five"})";
  // The decoder's own message for a non-numeric id is kept so the printed line can be compared
  // without copying its wording.
  auto decoded = records::read<records::JSONID>(not_an_id);
  ASSERT_FALSE(decoded);
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
    std::string printed;
  };
  // Each case fails one step once. A refused visit falls back to the lookup and reports the
  // refusal with its status only when the lookup is empty; after a successful visit, an
  // unreachable, empty or undecodable lookup all give the same retrieval message.
  const Case cases[] = {
      {"visit not sent", [](auto& s) { s.fail_once(Method::Post, visit_path, refused); },
       "Generic Error: Network error connecting to server", ""},
      {"visit answer not an id",
       [&](auto& s) { s.on_once(Method::Post, visit_path, 201, not_an_id); },
       "Generic Error: Failed to parse visit create response",
       "Error parsing JSONID from successful visit response: " + decoded.error().message + "\n"},
      {"refused, lookup not sent",
       [](auto& s) {
         // A 500 for the visit counts as a refusal, so the lookup is still tried.
         s.on_once(Method::Post, visit_path, 500, "");
         s.fail_once(Method::Get, lookup_path, refused);
       },
       "Generic Error: Failed to retrieve existing registration", ""},
      {"refused, nothing registered before",
       [](auto& s) {
         s.on_once(Method::Post, visit_path, 429, "");
         s.on_once(Method::Get, lookup_path, 200, "[]");
       },
       "Generic Error: Failed to register your visit: 429 Too Many Requests", ""},
      {"visit made, lookup not sent",
       [](auto& s) { s.fail_once(Method::Get, lookup_path, refused); },
       "Generic Error: Failed to retrieve existing registration", ""},
      {"visit made, lookup empty", [](auto& s) { s.on_once(Method::Get, lookup_path, 200, "[]"); },
       "Generic Error: Failed to retrieve existing registration", ""},
      {"visit made, lookup undecodable",
       [](auto& s) { s.on_once(Method::Get, lookup_path, 200, R"([{"id":5}])"); },
       "Generic Error: Failed to retrieve existing registration", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness fresh;
    // After the scripted failure the service answers normally.
    fresh.service.on(Method::Post, visit_path, 201, R"({"id":5})");
    fresh.service.on(Method::Get, lookup_path, 200, list_of({entry(5)}));
    // The one-shot answers are scripted after the standing ones and take the first matching
    // request; the standing ones answer every later request, including the retry.
    c.script(fresh.service);
    // Output is captured only while mounting, which is when a visit decode failure is printed.
    auto printed = fresh.stdout_of([&] { fresh.mount_app("/alpha"); });
    auto& page = fresh.r;
    EXPECT_EQ(page.text(".alpha-form-section div.error"), c.message);
    // The error replaces the loading state rather than appearing beside it.
    EXPECT_FALSE(page.exists(".alpha-form-section h2") &&
                 page.text(".alpha-form-section h2") == "Loading...");
    // Only the text from the decode message onward is compared, so other output printed before it
    // is ignored; cases that print nothing expect an empty string.
    auto visit_line = printed.find("Error parsing JSONID");
    EXPECT_EQ(visit_line == std::string::npos ? "" : printed.substr(visit_line), c.printed);

    // The section's button retries the whole visit; with the standing answers the error goes and
    // the form for entry 5 appears.
    page.click(".alpha-form-section button");
    EXPECT_FALSE(page.exists(".alpha-form-section div.error"));
    EXPECT_EQ(page.text("#alpha_interest_form h2"), "Stay Updated");
  }
}

class AlphaForm : public Alpha {
 protected:
  // Every form test starts from unsubmitted entry 5, so the form is shown and submits go to that
  // entry.
  void SetUp() override { open({entry(5)}); }
  void submit() { r.submit("#alpha_interest_form form"); }
};

TEST_F(AlphaForm, Markup) {
  EXPECT_EQ(r.text("#alpha_interest_form > p.form-intro"),
            "Join our waitlist to be notified when we open to the public, or request early access "
            "to our alpha program.");
  struct Field {
    const char *id, *label, *type, *placeholder;
    bool required;
  };
  // A null placeholder means the input has no placeholder attribute at all, not an empty one; only
  // first name and email carry required.
  const Field fields[] = {
      {"first_name", "First Name *", "text", "first name", true},
      {"last_name", "Last Name", "text", nullptr, false},
      {"email", "Email Address *", "email", "Enter your email", true},
      {"phone", "Phone Number", "tel", "+1234567890", false},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.id);
    std::string input = std::string("input#") + f.id;
    EXPECT_EQ(r.text(std::string("label[for=") + f.id + "]"), f.label);
    EXPECT_EQ(r.attr(input, "type"), f.type);
    EXPECT_EQ(r.attr(input, "name"), f.id);
    EXPECT_EQ(r.attr(input, "placeholder"),
              f.placeholder ? std::optional<std::string>(f.placeholder) : std::nullopt);
    EXPECT_EQ(r.attr(input, "required").has_value(), f.required);
  }
  // Exactly two groups sit directly inside a form row.
  EXPECT_EQ(r.count("#alpha_interest_form .form-row > .form-group"), 2u);
  // The checkbox sits inside its label instead of being linked by for.
  auto box = r.find(".form-group > label > input#beta_contact");
  EXPECT_EQ(box.attr("type"), "checkbox");
  EXPECT_EQ(box.attr("name"), "beta_contact");
  std::string box_label;
  for (auto& l : r.find_all("#alpha_interest_form label")) {
    if (l.html().find("beta_contact") != std::string::npos) box_label = l.html();
  }
  // Matching the raw HTML checks that the text comes after the input within the label, which the
  // label's text alone would not show.
  EXPECT_NE(box_label.find("> Notify me when beta opens</label>"), std::string::npos) << box_label;
  EXPECT_EQ(r.text("label[for=message]"), "Message (Optional)");
  EXPECT_EQ(r.attr("textarea#message", "name"), "message");
  EXPECT_EQ(r.attr("textarea#message", "placeholder"),
            "Tell us about your interest in keto tracking or any specific features you're "
            "looking for...");
  EXPECT_EQ(r.attr(".form-actions button.btn.btn-primary", "type"), "submit");
  EXPECT_EQ(r.text(".form-actions button"), "Request Alpha Access");
  EXPECT_FALSE(r.exists("#alpha_interest_form .success"));
  EXPECT_FALSE(r.exists("#alpha_interest_form .error"));
}

TEST_F(AlphaForm, ChecksBeforeSending) {
  struct Case {
    const char *email, *first_name, *message;
  };
  // Whitespace-only values count as blank.
  const Case cases[] = {
      // With both blank only the address is named: it is checked first.
      {"", "", "Generic Error: Email is required"},
      {"  ", "Pat", "Generic Error: Email is required"},
      {"pat@example.com", "", "Generic Error: First name is required"},
      {"pat@example.com", " \t ", "Generic Error: First name is required"},
  };
  // Both fields are retyped in every case, so earlier values do not carry over.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + "/" + c.first_name);
    r.input("input#email", c.email);
    r.input("input#first_name", c.first_name);
    submit();
    EXPECT_EQ(r.text("#alpha_interest_form > div.error"), c.message);
    // A failed check never enters the busy state, so the button keeps its normal label.
    EXPECT_EQ(r.text(".form-actions button"), "Request Alpha Access");
  }
  // No case reached the service.
  EXPECT_TRUE(h.service.requests_to(Method::Put, "/api/alpha_interest/5").empty());
}

TEST_F(AlphaForm, SubmitSendsWhatWasTypedThenEmptiesTheForm) {
  // The checks treat whitespace-only as blank, yet the values sent below keep their spaces.
  r.input("input#first_name", " Pat ");
  r.input("input#email", "pat@example.com ");
  r.check("input#beta_contact", true);
  EXPECT_TRUE(r.find("input#beta_contact").checked());
  r.input("textarea#message", "Keto for my son");
  // The answer's body is not JSON; a 200 still counts as success, so success follows from the
  // status alone.
  h.service.on(Method::Put, "/api/alpha_interest/5", 200, "not even json", held);
  submit();
  EXPECT_EQ(r.text(".form-actions button"), "Updating...");
  // The button is disabled while the PUT is held.
  EXPECT_NE(r.html(".form-actions button").find("disabled"), std::string::npos);
  h.release();
  auto sent = h.service.requests_to(Method::Put, "/api/alpha_interest/5");
  ASSERT_EQ(sent.size(), 1u);
  // Untouched fields are sent as empty strings rather than omitted, and beta_contact is a JSON
  // boolean.
  EXPECT_EQ(sent[0].body,
            R"({"email":"pat@example.com ","first_name":" Pat ","last_name":"","phone":"",)"
            R"("beta_contact":true,"message":"Keto for my son"})");
  EXPECT_EQ(r.text("#alpha_interest_form > div.success"),
            "Thank you for your interest! We'll be in touch soon.");
  for (const char* id :
       {"input#first_name", "input#last_name", "input#email", "input#phone", "textarea#message"}) {
    // After a successful save every text field is emptied and the checkbox cleared.
    EXPECT_EQ(r.value(id), "") << id;
  }
  EXPECT_FALSE(r.find("input#beta_contact").checked());
  EXPECT_EQ(r.text(".form-actions button"), "Request Alpha Access");
  // Not reloaded: the emptied form stays with its thanks.
  EXPECT_EQ(h.service.requests_to(Method::Get, lookup_path).size(), 1u);

  // A failed check clears the thanks.
  submit();
  EXPECT_FALSE(r.exists("#alpha_interest_form > div.success"));
}

TEST_F(AlphaForm, SubmitFailures) {
  const std::string path = "/api/alpha_interest/5";
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // A transport failure is reported as a network error quoting the transport text; a 409 gets the
  // generic retry message without its status.
  const Case cases[] = {
      {"not sent", [&](auto& s) { s.fail_once(Method::Put, path, refused); },
       "Network Error: Network error submitting form (" + refused + ")"},
      {"409", [&](auto& s) { s.on_once(Method::Put, path, 409, ""); },
       "Generic Error: Failed to submit interest. Please try again."},
  };
  r.input("input#first_name", "Pat");
  r.input("input#email", "pat@example.com");
  // Cases run in order on one form; each one-shot answer is used by its own submit, and the typed
  // values stay for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    submit();
    EXPECT_EQ(r.text("#alpha_interest_form > div.error"), c.message);
    EXPECT_EQ(r.value("input#first_name"), "Pat");
    EXPECT_FALSE(r.exists("#alpha_interest_form > div.success"));
  }
}

}  // namespace
}  // namespace app::testing
