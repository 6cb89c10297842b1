// The client page: the generic resource section, creating, renaming and deleting clients, and
// how the workspace follows the selection.

#include <gtest/gtest.h>

#include "app/src/components/client_resource_section.hpp"
#include "app/tests/fixture.hpp"
#include "records/records.hpp"

namespace app::testing {
namespace {

using records::Client;

// Drives the client page through AppHarness: each page test signs in, serves a client list, mounts
// the app at /client, then acts through the Renderer and checks both the markup and the requests
// the fake service recorded. Answers registered with held stay pending until h.release(), so the
// tests can read in-between states such as Creating..., Saving... and Deleting.... The first two
// tests mount ClientResourceSection alone with hand-built props. The refused text is the reason
// for a network failure and must appear verbatim inside the expected error messages.
const std::string refused = "Could not resolve host: service.invalid";
// Ann is listed first, so she is the client shown right after open(); Bob, id 2, is the one the
// selector switches to.
const Client ann{1, "Ann"};
const Client bob{2, "Bob"};

TEST(ClientResourceSection, ContentStates) {
  struct Case {
    const char* name;
    ClientResourceSectionProps props;
    std::string content_html;
  };
  // base sets only the title and button text; with copies that and applies one change, so each
  // case differs from the baseline only in the fields its lambda touches.
  auto base = [] {
    ClientResourceSectionProps p;
    p.title = "Diet Divisions";
    p.create_button_text = "New Division";
    return p;
  };
  auto with = [&](auto change) {
    auto p = base();
    change(p);
    return p;
  };
  // The cases follow an order of precedence: loading hides an error, and an error hides the empty
  // state. The empty message falls back to one built from the lowercased title, so 'Diet
  // Divisions' gives 'No diet divisions found.'
  const Case cases[] = {
      {"loading wins over an error", with([](auto& p) {
         p.loading = true;
         p.error = "boom";
       }),
       R"(<div class="resource-loading">Loading...</div>)"},
      {"error", with([](auto& p) { p.error = "boom"; }),
       R"(<div class="resource-error" role="alert">Error: boom</div>)"},
      {"empty, default message from the title", with([](auto& p) { p.is_empty = true; }),
       R"(<div class="resource-empty">No diet divisions found.</div>)"},
      {"empty, own message", with([](auto& p) {
         p.is_empty = true;
         p.empty_message = "Nothing yet.";
       }),
       R"(<div class="resource-empty">Nothing yet.</div>)"},
      {"not empty, no items", base(), R"(<div class="resource-list"></div>)"},
      {"items", with([](auto& p) { p.list_content = ui::el("ul", ui::el("li", "one")); }),
       R"(<div class="resource-list"><ul><li>one</li></ul></div>)"},
  };
  // Each case mounts into its own Renderer so no state carries over between mounts, and
  // SCOPED_TRACE names the case that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::Renderer r;
    r.mount(ui::component(&ClientResourceSection, c.props));
    EXPECT_EQ(r.text(".client-resource-section .resource-header h2.resource-title"),
              "Diet Divisions");
    // Exactly one child in the content area shows the states replace one another instead of
    // stacking.
    EXPECT_EQ(r.count(".resource-content > *"), 1u);
    EXPECT_EQ(r.html(".resource-content > *"), c.content_html);
    EXPECT_EQ(r.text("button.btn.btn-primary.btn-sm"), "New Division");
    // No case sets show_create_form, so the form slot must stay absent in every case.
    EXPECT_FALSE(r.exists(".resource-create-form"));
  }
}

TEST(ClientResourceSection, CreateFormSlotAndButton) {
  int clicks = 0;
  ClientResourceSectionProps p;
  p.title = "Diets";
  p.create_button_text = "New Diet";
  p.on_create_click = [&] { ++clicks; };
  // While the form is open the header button reads Cancel but still calls on_create_click; the
  // test only counts the call.
  p.show_create_form = true;
  {
    ui::testing::Renderer r;
    r.mount(ui::component(&ClientResourceSection, p));
    EXPECT_EQ(r.text(".resource-header button"), "Cancel");
    EXPECT_FALSE(r.exists(".resource-create-form"));  // open, but nothing to show
    r.click(".resource-header button");
    EXPECT_EQ(clicks, 1);
  }
  // Supplying create_form is what makes the slot render; the block above shows the open flag alone
  // is not enough.
  p.create_form = ui::el("form", ui::cls("diet-form"));
  ui::testing::Renderer r;
  r.mount(ui::component(&ClientResourceSection, p));
  EXPECT_TRUE(r.exists(".client-resource-section > .resource-create-form > form.diet-form"));
  // Between the header and the content.
  auto html = r.html(".client-resource-section");
  // Comparing find positions in the section's HTML checks document order: header, then form, then
  // content.
  EXPECT_LT(html.find("resource-header"), html.find("resource-create-form"));
  EXPECT_LT(html.find("resource-create-form"), html.find("resource-content"));
  // With the flag cleared, create_form alone does not render the slot, and the button goes back to
  // create_button_text.
  p.show_create_form = false;
  ui::testing::Renderer closed;
  closed.mount(ui::component(&ClientResourceSection, p));
  EXPECT_FALSE(closed.exists(".resource-create-form"));
  EXPECT_EQ(closed.text(".resource-header button"), "New Diet");
}

// Each page test calls open() first; it signs in and serves the given client list before mounting
// the app at /client.
class ClientPage : public ::testing::Test {
 protected:
  AppHarness h;
  ui::testing::Renderer& r = h.r;

  void open(std::vector<Client> clients) {
    h.signed_in();
    h.serve_clients(clients);
    h.mount_app("/client");
  }
  // Joins every option's text with a trailing ';', placeholder included, for example 'Select
  // Client;Ann;Bob;', so one string comparison checks both the order and the count.
  std::string selector_texts() {
    std::string out;
    for (auto& o : r.find_all("select.client-selector option")) out += o.text() + ";";
    return out;
  }
};

TEST_F(ClientPage, WorkspaceOfTheSelectedClient) {
  open({ann, bob});
  // Mounting the page adds its stylesheet to the document head.
  EXPECT_NE(r.head_html().find("/assets/styling/client.css"), std::string::npos);
  // The first client is selected by default, and its name fills both the heading and the title
  // input.
  EXPECT_EQ(r.text("#client.with-resources > #client .client-header h1"), "Edit Client: Ann");
  EXPECT_EQ(r.value("#client input#title"), "Ann");
  EXPECT_TRUE(r.exists("#client.with-resources > .client-resources-container"));
  EXPECT_EQ(r.text(".client-actions button"), "Delete Client");

  // Another client chosen in the bar: same page, its name replaces what was typed.
  r.input("input#title", "half typed");
  // The path stays /client, and the half-typed edit is replaced by Bob's stored name.
  r.change("select.client-selector", "2");
  EXPECT_EQ(r.path(), "/client");
  EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Bob");
  EXPECT_EQ(r.value("input#title"), "Bob");
}

TEST_F(ClientPage, CreateSelectsTheNewClientAfterTheReload) {
  open({});
  EXPECT_EQ(r.text(".no-client-layout .client-create-form h1"), "Create New Client");
  EXPECT_EQ(r.attr("input#title", "placeholder"), "Enter client name");
  r.input("input#title", "  Zoe");
  // The POST answer is held so the pending button can be read before h.release(); the list served
  // next already holds id 5 for the reload after creation.
  h.service.on(Method::Post, "/api/client", 201, R"({"id":5})", held);
  h.serve_clients({{5, "  Zoe"}});
  r.submit(".client-create-form form");
  EXPECT_EQ(r.text(".client-create-form button[type=submit]"), "Creating...");
  EXPECT_TRUE(r.html(".client-create-form button").find("disabled") != std::string::npos);
  h.release();

  auto sent = h.service.requests_to(Method::Post, "/api/client");
  ASSERT_EQ(sent.size(), 1u);
  // The title is sent as typed, leading spaces included, and the heading below shows them too.
  EXPECT_EQ(sent[0].body, R"({"title":"  Zoe"})");
  EXPECT_EQ(r.text(".client-header h1"), "Edit Client:   Zoe");
  // After the reload the selector holds the id returned by the POST, so the new client is
  // selected.
  EXPECT_EQ(r.value("select.client-selector"), "5");
  EXPECT_FALSE(r.exists(".client-create-form"));
}

TEST_F(ClientPage, CreateFailures) {
  // A valid record that has no id. Decoding it here gives the exact parse error the page should
  // show, so the expected message is not hard-coded.
  const std::string not_an_id = R"({"title":"Zoe"})";
  auto decoded = records::read<records::JSONID>(not_an_id);
  ASSERT_FALSE(decoded);
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  // Each script registers a one-shot answer, so every pass of the loop uses only its own failure.
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Post, "/api/client", refused); },
       "Network Error: Request failed (" + refused + ")"},
      {"500", [](auto& s) { s.on_once(Method::Post, "/api/client", 500, ""); },
       "Generic Error: Failed to create client: 500 Internal Server Error"},
      {"200 but not an id",
       [&](auto& s) { s.on_once(Method::Post, "/api/client", 200, not_an_id); },
       "Generic Error: Failed to parse response: " + decoded.error().message},
  };
  // The title is typed once. Each case submits again without retyping, and the input must still
  // read Zoe afterwards.
  open({});
  r.input("input#title", "Zoe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.submit(".client-create-form form");
    EXPECT_EQ(r.text(".client-create-form div.error"), c.message);
    EXPECT_EQ(r.value("input#title"), "Zoe");
    EXPECT_EQ(r.text(".client-create-form button"), "Create Client");
  }
}

TEST_F(ClientPage, RenameRefreshesHeadingAndSelector) {
  open({ann, bob});
  r.input("input#title", "Annie");
  h.service.on(Method::Put, "/api/client/1", 200, "{}", held);
  r.submit("#client > form");
  EXPECT_EQ(r.text("#client > form button[type=submit]"), "Saving...");
  // The delete button stays usable meanwhile.
  EXPECT_EQ(r.find(".client-actions button").attr("disabled"), std::nullopt);
  // The updated list is queued before the PUT is released, because a successful save is followed
  // by a reload of the client list.
  h.serve_clients({{1, "Annie"}, bob});
  h.release();

  auto sent = h.service.requests_to(Method::Put, "/api/client/1");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"title":"Annie"})");
  EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Annie");
  EXPECT_EQ(selector_texts(), "Select Client;Annie;Bob;");
  EXPECT_EQ(r.text("#client > form button[type=submit]"), "Save Changes");

  // The same name again still sends and reloads.
  h.service.clear_requests();
  r.submit("#client > form");
  h.release();
  // The counts are exact after clear_requests, so a second reload or a skipped send would fail
  // here.
  EXPECT_EQ(h.service.requests_to(Method::Put, "/api/client/1").size(), 1u);
  EXPECT_EQ(h.service.requests_to(Method::Get, "/api/client").size(), 1u);
}

TEST_F(ClientPage, RenameFailures) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Put, "/api/client/1", refused); },
       "Network Error: Request failed (" + refused + ")"},
      {"404", [](auto& s) { s.on_once(Method::Put, "/api/client/1", 404, ""); },
       "Generic Error: Failed to save: 404 Not Found"},
  };
  open({ann});
  r.input("input#title", "Annie");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.submit("#client > form");
    // The error appears in a div.error directly under #client. The typed name stays in the input,
    // and the heading keeps the saved name Ann.
    EXPECT_EQ(r.text("#client > div.error"), c.message);
    EXPECT_EQ(r.value("input#title"), "Annie");
    EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Ann");
  }
}

TEST_F(ClientPage, DeleteNeedsASecondClickThenShowsTheNextClient) {
  open({ann, bob});
  // The first click only arms the button: no DELETE is recorded, the label and class change, and
  // the warning appears.
  r.click(".client-actions button");
  EXPECT_TRUE(h.service.requests_to(Method::Delete, "/api/client/1").empty());
  EXPECT_EQ(r.text(".client-actions button"), "Confirm Delete");
  EXPECT_EQ(r.attr(".client-actions button", "class"), "btn btn-danger");
  EXPECT_EQ(r.text(".client-actions div.delete-warning"),
            "⚠️ This action is permanent and will delete all associated recipes, "
            "client-specific foods, etc.");

  h.service.on(Method::Delete, "/api/client/1", 200, "{}", held);
  r.click(".client-actions button");
  EXPECT_EQ(r.text(".client-actions button"), "Deleting...");
  // Only Bob is served for the reload that follows the delete, so he becomes the selected client.
  h.serve_clients({bob});
  h.release();
  EXPECT_EQ(h.service.requests_to(Method::Delete, "/api/client/1").size(), 1u);
  // Cleared, reloaded, and the first remaining client selected.
  EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Bob");
  EXPECT_EQ(r.text(".client-actions button"), "Delete Client");
  EXPECT_FALSE(r.exists(".delete-warning"));
  EXPECT_EQ(selector_texts(), "Select Client;Bob;");
}

TEST_F(ClientPage, DeletingTheLastClientShowsTheCreateForm) {
  open({ann});
  // The answer is not held, so the second click completes the delete and the reload at once; a 204
  // with an empty body counts as success.
  h.service.on(Method::Delete, "/api/client/1", 204, "");
  h.serve_clients({});
  r.click(".client-actions button");
  r.click(".client-actions button");
  EXPECT_TRUE(r.exists(".no-client-layout .client-create-form"));
  // With no clients left, the selector shows the value 0 and the create form replaces the
  // workspace.
  EXPECT_EQ(r.value("select.client-selector"), "0");
}

TEST_F(ClientPage, DeleteFailuresDisarmTheButton) {
  struct Case {
    const char* name;
    std::function<void(net::FakeService&)> script;
    std::string message;
  };
  const Case cases[] = {
      {"not sent", [](auto& s) { s.fail_once(Method::Delete, "/api/client/1", refused); },
       "Network Error: Delete request failed (" + refused + ")"},
      {"500", [](auto& s) { s.on_once(Method::Delete, "/api/client/1", 500, ""); },
       "Generic Error: Failed to delete client: 500 Internal Server Error"},
  };
  // A failure disarms the button, so each case starts again from Delete Client and needs both
  // clicks.
  open({ann});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(h.service);
    r.click(".client-actions button");
    r.click(".client-actions button");
    EXPECT_EQ(r.text("#client > div.error"), c.message);
    EXPECT_EQ(r.text(".client-actions button"), "Delete Client");
    EXPECT_EQ(r.attr(".client-actions button", "class"), "btn btn-secondary");
    EXPECT_FALSE(r.exists(".delete-warning"));
    EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Ann");
  }
}

TEST_F(ClientPage, AnArmedDeleteDoesNotCarryOverToAnotherClient) {
  open({ann, bob});
  // Arming belongs to the client shown. Switching to Bob disarms it, so the next click only arms
  // again and sends no DELETE for id 2.
  r.click(".client-actions button");
  r.change("select.client-selector", "2");
  EXPECT_EQ(r.text(".client-actions button"), "Delete Client");
  r.click(".client-actions button");
  EXPECT_TRUE(h.service.requests_to(Method::Delete, "/api/client/2").empty());
}

}  // namespace
}  // namespace app::testing

namespace app::testing {
namespace {

// The rename or delete was asked for on one client's form; the user picks another client before
// the answer comes. The form that asked is gone, but the write's follow-up still happens: the
// list is reloaded and shows what the service now holds.
class WriteInFlight : public ClientPage {
 protected:
  // Switches to Bob while the write is still held, then queues the after list and releases it.
  // Exactly one list GET must follow, and Bob stays shown: the reload refreshes the selector
  // without changing the selection.
  void pick_bob_then_answer(std::vector<Client> after, std::string selector) {
    r.change("select.client-selector", "2");
    EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Bob");
    h.service.clear_requests();
    h.serve_clients(std::move(after));
    h.release();
    EXPECT_EQ(h.service.requests_to(Method::Get, "/api/client").size(), 1u);
    EXPECT_EQ(selector_texts(), selector);
    EXPECT_EQ(r.text(".client-header h1"), "Edit Client: Bob");
  }
};

TEST_F(WriteInFlight, ARenameStillReloadsTheList) {
  open({ann, bob});
  // The PUT is held before submitting, so it is still pending when Bob is picked.
  h.service.on(Method::Put, "/api/client/1", 200, "{}", held);
  r.input("input#title", "Annie");
  r.submit("#client > form");
  pick_bob_then_answer({{1, "Annie"}, bob}, "Select Client;Annie;Bob;");
}

TEST_F(WriteInFlight, ADeleteStillReloadsTheList) {
  open({ann, bob});
  // Both clicks are needed to send the DELETE, which is held until the helper releases it.
  h.service.on(Method::Delete, "/api/client/1", 204, "", held);
  r.click(".client-actions button");
  r.click(".client-actions button");
  pick_bob_then_answer({bob}, "Select Client;Bob;");
}

}  // namespace
}  // namespace app::testing
