// The test renderer's own promises: selectors, event propagation as a page does it, default
// actions, helpful failures, and a page reload answered with the whole document.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/runtime.hpp"
#include "ui/testing/renderer.hpp"
#include "ui/testing/selector.hpp"

namespace {

using ui::el;
using ui::Node;

// Records the order in which Page's click and submit handlers run; being global, it is cleared in
// SetUp and between steps so each expectation sees only the latest action.
std::vector<std::string> seen;

// Builds a fixed tree whose size the selector test relies on: div#page, form, input, select, two
// options, two buttons, div.inner, span, p and two links make the 13 matches expected for `*`, so
// adding or removing an element changes that count.
Node Page() {
  // The choice starts at "2", so p.state first reads "2", which is the text the failure test
  // expects to see in the printed document.
  auto choice = ui::use_signal(std::string("2"));
  auto agreed = ui::use_signal(false);
  // log("page") yields a no-argument handler that appends "page" to seen, so one helper can tag
  // every listener.
  auto log = [](std::string what) { return [what] { seen.push_back(what); }; };
  // The send button has no type attribute, so it acts as a submit button for the form, while
  // .inner stops propagation so clicks inside it never reach #page.
  return el(
      "div", ui::id("page"), ui::on_click(log("page")),
      el("form", ui::cls("f"), ui::on_submit(log("submit")),
         el("input", ui::type("checkbox"), ui::cls("agree"), ui::checked(agreed.get()),
            ui::on_change([=](const ui::Event& e) { agreed.set(e.checked); })),
         el("select", ui::value(choice.get()),
            ui::on_change([=](const ui::Event& e) { choice.set(e.value); }),
            el("option", ui::attr("value", "1"), "one"),
            el("option", ui::attr("value", "2"), "two")),
         el("button", ui::cls("plain"), ui::type("button"), ui::on_click(log("plain")), "Plain"),
         el("button", ui::cls("send"), "Send")),
      el("div", ui::cls("inner"), ui::on_click(log("inner"), ui::stop_propagation),
         el("span", ui::cls("deep"), "deep")),
      el("p", ui::cls("state"), std::string(agreed.get() ? "agreed " : "") + choice.get()),
      el("a", ui::href("https://example.org/help"), ui::attr("target", "_blank"), "help"),
      el("a", ui::cls("plain-link"), ui::href("/elsewhere"), "elsewhere"));
}

struct RendererTest : ::testing::Test {
  ui::testing::Renderer r;
  void SetUp() override {
    // Clearing before mount keeps any handler run during mounting in the log.
    seen.clear();
    r.mount(ui::component(Page));
  }
};

TEST_F(RendererTest, SelectorsCoverTheCommonForms) {
  struct Case {
    const char* selector;
    std::size_t matches;
  };
  // Worked cases: "#page > form > button" matches both buttons because they are direct children of
  // the form, but "#page > button" matches none. "[type=button]" picks only the plain button
  // because send has no type. "a[href^=https]" is a prefix test that picks only the first link,
  // and the comma list unions span.deep with p.state for 2.
  for (auto c : std::vector<Case>{{"button", 2},
                                  {"form button.send", 1},
                                  {"#page > form > button", 2},
                                  {"#page > button", 0},
                                  {"[type=button]", 1},
                                  {"[type='checkbox'].agree", 1},
                                  {"a[href^=https]", 1},
                                  {"option[value=\"2\"]", 1},
                                  {"div span.deep, p.state", 2},
                                  {"*", 13}}) {
    // Streaming the selector makes a failure name the case that broke.
    EXPECT_EQ(r.count(c.selector), c.matches) << c.selector;
  }
  // These are, in order, an empty selector, a dangling combinator, an unclosed bracket, a bare
  // dot, an empty group between commas and a stray character; parse must reject each one.
  for (auto bad : {"", "div >", "[x", ".", "a,,b", "p!"}) {
    EXPECT_FALSE(ui::testing::Selector::parse(bad)) << bad;
  }
}

TEST_F(RendererTest, EventsBubbleLikeOnAPageAndDefaultActionsFollow) {
  r.click(".deep");  // stopped by .inner
  EXPECT_EQ(seen, std::vector<std::string>{"inner"});
  seen.clear();
  r.click("button.plain");  // type=button: no submission
  // The click bubbles from the plain button to #page, and type=button means the form's submit
  // handler never runs.
  EXPECT_EQ(seen, (std::vector<std::string>{"plain", "page"}));
  seen.clear();
  r.click("button.send");  // a submit button submits its form (prevented by the page)
  // "page" comes before "submit": the click finishes bubbling first, and only then does the
  // default action submit the form.
  EXPECT_EQ(seen, (std::vector<std::string>{"page", "submit"}));

  // Both helpers fire on_change, setting agreed to true and choice to "1", so p.state re-renders
  // as "agreed " followed by "1".
  r.check("input.agree", true);
  r.change("select", "1");
  EXPECT_EQ(r.text("p.state"), "agreed 1");
  EXPECT_EQ(r.value("select"), "1");

  // A target=_blank link opens a new window instead of leaving, and the renderer records that in
  // opened().
  r.click("a[target=_blank]");
  EXPECT_EQ(r.opened(), std::vector<std::string>{"https://example.org/help"});
}

TEST_F(RendererTest, FailuresPointAtTheProblemAndShowTheDocument) {
  // EXPECT_NONFATAL_FAILURE passes only if the call reports exactly one non-fatal failure whose
  // message contains the given text, so each helper must report a failure rather than throw.
  EXPECT_NONFATAL_FAILURE(r.click("button.missing"), "no element matches `button.missing`");
  // A failed find prints the document, which here includes p.state with its initial "2".
  EXPECT_NONFATAL_FAILURE(r.find("p.missing"), "<p class=\"state\">2</p>");
  EXPECT_NONFATAL_FAILURE(r.change("select", "3"), "no option with the value \"3\"");
  // A failed text search lists the texts it did find, such as the plain button's "Plain".
  EXPECT_NONFATAL_FAILURE(r.find_text("button", "Save"), "\"Plain\"");
  EXPECT_NONFATAL_FAILURE(r.click("a.plain-link"), "would leave the application");
  EXPECT_NONFATAL_FAILURE(r.input("select", "x"), "needs an <input> or <textarea>");
}

TEST_F(RendererTest, AReloadedPageGetsTheWholeDocumentAgain) {
  // Changing state first shows that the reload answer reflects the current document, not the
  // initial one.
  r.change("select", "1");
  auto before = r.html();
  // This is the message a freshly loaded page sends; the test then requires that the runtime's
  // latest batch starts with the ["z"] operation, checked through rfind at position 0.
  r.runtime().handle_message(R"({"type":"ready","path":"/"})");
  EXPECT_EQ(r.batches().back().rfind(R"([["z"])", 0), 0u);
  EXPECT_EQ(r.html(), before);
  r.click("button.plain");  // listeners came back with the document
  EXPECT_EQ(seen.front(), "plain");
}

Node Picky() {
  auto text = ui::use_signal(std::string("abc"));
  auto choice = ui::use_signal(std::string("1"));
  return el(
      "div",
      el("input", ui::cls("short"), ui::value(text.get()), ui::on_input([=](const std::string& v) {
           // Accepts at most four characters: "abcd" is taken, "abcde" is ignored, and the
           // renderer must then put the field back to "abcd".
           if (v.size() <= 4) text.set(v);
         })),
      el("select", ui::value(choice.get()), ui::on_change([=](const ui::Event& e) {
           // Every option except "3" is accepted, so after a change to "3" the select has to show
           // "2" again.
           if (e.value != "3") choice.set(e.value);
         }),
         el("option", ui::attr("value", "1"), "one"), el("option", ui::attr("value", "2"), "two"),
         el("option", ui::attr("value", "3"), "three")),
      el("input", ui::type("checkbox"), ui::checked(false), ui::on_change([] {})));
}

TEST(ControlledFields, InputTheApplicationDoesNotTakeIsPutBack) {
  ui::testing::Renderer r;
  r.mount(ui::component(Picky));
  r.input("input.short", "abcd");
  EXPECT_EQ(r.value("input.short"), "abcd");
  r.input("input.short", "abcde");
  EXPECT_EQ(r.value("input.short"), "abcd");
  r.change("select", "2");
  EXPECT_EQ(r.value("select"), "2");
  r.change("select", "3");
  EXPECT_EQ(r.value("select"), "2");
  r.check("input[type=checkbox]", true);
  EXPECT_FALSE(r.checked("input[type=checkbox]"));
}

TEST(PageMessages, MalformedMessagesAreRejected) {
  for (auto bad :
       {"", "[]", "{}", R"({"type":"event","node":-1,"event":"click"})",
        R"({"type":"event","node":4294967302,"event":"click"})", R"({"type":"event","node":3})",
        R"({"type":"nav"})", R"({"type":"open"})", R"({"type":"dance"})"}) {
    EXPECT_FALSE(ui::parse_page_message(bad)) << bad;
  }
  // The key field is optional: when it is absent it comes back empty, as the next checks show.
  auto m = ui::parse_page_message(
      R"({"type":"event","node":12,"event":"input","value":"abc","checked":true})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->node, 12u);
  EXPECT_EQ(m->event.value, "abc");
  EXPECT_TRUE(m->event.checked);
  EXPECT_EQ(m->event.key, "");
  auto key = ui::parse_page_message(
      R"({"type":"event","node":5,"event":"keydown","value":"","checked":false,"key":"Escape"})");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->event.key, "Escape");
}

// A keydown reaches the handler with its key, through the same message the page sends.
TEST(Renderer, KeyDownCarriesTheKey) {
  struct Keys {
    // A static member function works as a plain function pointer for ui::component, so the
    // component can live inside the test.
    static ui::Node render() {
      auto seen = ui::use_signal(std::string("none"));
      return ui::el("div", ui::cls("box"),
                    ui::on("keydown", [seen](const ui::Event& e) { seen.set(e.key); }),
                    ui::el("input", ui::cls("field")), ui::el("span", ui::cls("seen"), seen.get()));
    }
  };
  ui::testing::Renderer r;
  r.mount(ui::component(&Keys::render));
  r.key_down("input.field", "Escape");  // bubbles to the listener on the box
  EXPECT_EQ(r.text("span.seen"), "Escape");
  // find returns a handle to an element, and key_down on that handle sends the event straight to
  // the box.
  r.find("div.box").key_down("Enter");
  EXPECT_EQ(r.text("span.seen"), "Enter");
}

}  // namespace
