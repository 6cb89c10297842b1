// The diff as the page sees it: the strict test document rejects any edit a real page could
// not apply, so these tests check both the final document and the edits that built it.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/runtime.hpp"
#include "ui/testing/renderer.hpp"

namespace {

using ui::el;
using ui::Node;

// Shared by List and the tests. The order of `keys` is the order of the rows, and `shape` picks
// how each key renders.
struct ListState {
  ui::Signal<std::vector<int>> keys;
  ui::Signal<int> shape;  // 0: elements, 1: components rendering fragments, 2: mixed
};
// The factory runs for each runtime, so each Renderer gets its own signals through r.global(LIST).
const ui::Global<ListState> LIST([] {
  return ListState{ui::create_signal(std::vector<int>{}), ui::create_signal(0)};
});

struct RowProps {
  int key = 0;
  bool operator==(const RowProps&) const = default;
};

// Two DOM nodes and no wrapper: moving it must move both, in order.
Node PairRow(const RowProps& p) {
  auto k = std::to_string(p.key);
  // Emits the key's text twice. expected_text counts that as the key repeated.
  return ui::fragment(el("li", ui::cls("a"), k), el("li", ui::cls("b"), k));
}

Node EmptyRow(const RowProps&) {
  return ui::none();
}

Node List() {
  auto s = LIST();
  int shape = s.shape.get();
  std::vector<Node> rows;
  for (int k : s.keys.get()) {
    // With shape 2, keys are split by k % 3: 0 renders a plain element, 1 an empty component, 2 a
    // two-node fragment. For example, k=4 gives 4%3=1, so EmptyRow contributes no text.
    if (shape == 0 || (shape == 2 && k % 3 == 0)) {
      rows.push_back(el("li", ui::key(k), std::to_string(k)));
    } else if (shape == 2 && k % 3 == 1) {
      rows.push_back(ui::component(EmptyRow, RowProps{k}).with_key(k));
    } else {
      rows.push_back(ui::component(PairRow, RowProps{k}).with_key(k));
    }
  }
  // Fixed siblings before and after the keyed fragment mean every insert or move must land at the
  // right place relative to nodes outside the keyed run.
  return el("ul", el("li", ui::cls("first"), "first"), ui::fragment(std::move(rows)),
            el("li", ui::cls("last"), "last"));
}

// Follows the same branching as List. For example, keys {3,4,5} with shape 2 give "first" + "3" +
// "" + "55" + "last", which is "first355last".
std::string expected_text(const std::vector<int>& keys, int shape) {
  std::string out = "first";
  for (int k : keys) {
    auto s = std::to_string(k);
    if (shape == 0 || (shape == 2 && k % 3 == 0)) {
      out += s;
    } else if (!(shape == 2 && k % 3 == 1)) {
      out += s + s;
    }
  }
  return out + "last";
}

// Each batch is a JSON array of edits whose first element is the op code. This counts the edits
// with a given code.
std::size_t count_ops(const std::string& batch, const std::string& op) {
  auto edits = nlohmann::json::parse(batch);
  return static_cast<std::size_t>(
      std::count_if(edits.begin(), edits.end(), [&](auto& e) { return e[0] == op; }));
}

TEST(Diff, KeyedReorderingMovesOnlyWhatLeavesTheLongestIncreasingRun) {
  struct Case {
    std::vector<int> from, to;
    std::size_t moves, creates, removes;
  };
  // Moves equal the rows outside the longest run that keeps its relative order. For {5,1,2,3,4},
  // the run 1,2,3,4 stays and only 5 moves. A full reversal keeps a run of one, so 4 rows move.
  // For {1,2,3,4} to {4,7,1,2}: 3 is removed, 7 is created (element plus text, so 2), and 4 moves
  // ahead of 1,2.
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0, 0, 0},
      {{1, 2, 3, 4, 5}, {5, 1, 2, 3, 4}, 1, 0, 0},
      {{1, 2, 3, 4, 5}, {2, 3, 4, 5, 1}, 1, 0, 0},
      {{1, 2, 3, 4, 5}, {1, 4, 3, 2, 5}, 2, 0, 0},  // swap: 2 moves at most
      {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, 4, 0, 0},
      {{1, 2, 3, 4, 5}, {1, 3, 5}, 0, 0, 2},
      {{1, 2, 3}, {0, 1, 9, 2, 3, 4}, 0, 3 * 2, 0},  // elements: create + text + insert each
      {{1, 2, 3, 4}, {4, 7, 1, 2}, 1, 2, 1},
      {{}, {1, 2}, 0, 2 * 2, 0},
      {{1, 2}, {}, 0, 0, 2},
  };
  for (auto& c : cases) {
    ui::testing::Renderer r;
    r.mount(ui::component(List));
    auto s = r.global(LIST);
    r.run([&] { s.keys.set(c.from); });
    ASSERT_EQ(r.text("ul"), expected_text(c.from, 0));
    // The batch count is recorded so the unchanged case can check that no new batch was sent.
    auto batches = r.batches().size();
    r.run([&] { s.keys.set(c.to); });
    EXPECT_EQ(r.text("ul"), expected_text(c.to, 0));
    if (c.from == c.to) {
      EXPECT_EQ(r.batches().size(), batches) << "nothing changed, nothing sent";
      continue;
    }
    auto& batch = r.batches().back();
    EXPECT_EQ(count_ops(batch, "m"), c.moves) << batch;
    EXPECT_EQ(count_ops(batch, "e") + count_ops(batch, "t"), c.creates) << batch;
    EXPECT_EQ(count_ops(batch, "r"), c.removes) << batch;
  }
}

TEST(Diff, RandomKeyedChangesOfElementsFragmentsAndEmptyComponentsStayConsistent) {
  // A fixed seed makes the 150 steps repeat exactly, so a failing step number can be reproduced.
  std::mt19937 rng(20261212);
  for (int shape = 0; shape < 3; ++shape) {
    ui::testing::Renderer r;
    r.mount(ui::component(List));
    auto s = r.global(LIST);
    r.run([&] { s.shape.set(shape); });
    std::vector<int> keys;
    for (int step = 0; step < 150; ++step) {
      std::vector<int> next = keys;
      switch (rng() % 4) {
        case 0:  // shuffle a little
          if (next.size() > 1) std::swap(next[rng() % next.size()], next[rng() % next.size()]);
          break;
        case 1:  // insert some new keys anywhere
          for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i) {
            // Keys come from 0 to 39. A key already present is skipped, because keys in a list
            // must be unique.
            int k = static_cast<int>(rng() % 40);
            if (std::find(next.begin(), next.end(), k) == next.end()) {
              // Taking the position modulo size+1 allows an insert at the end as well.
              next.insert(next.begin() + static_cast<long>(rng() % (next.size() + 1)), k);
            }
          }
          break;
        case 2:  // drop some
          for (int i = 0; i < 2 && !next.empty(); ++i)
            next.erase(next.begin() + static_cast<long>(rng() % next.size()));
          break;
        default:
          std::shuffle(next.begin(), next.end(), rng);
      }
      r.run([&] { s.keys.set(next); });
      keys = next;
      ASSERT_EQ(r.text("ul"), expected_text(keys, shape)) << "shape " << shape << " step " << step;
      if (::testing::Test::HasFailure()) return;  // the document rejected a batch
    }
  }
}

// ---- element contents ----

struct Look {
  ui::Signal<int> variant;
};
const ui::Global<Look> LOOK([] { return Look{ui::create_signal(0)}; });

Node Field() {
  // A tracked read, so both Field instances re-render on every variant change.
  int v = LOOK().variant.get();
  auto node =
      el("input", ui::cls(v ? "on" : "off"), ui::value(v ? "typed" : ""), ui::disabled(v == 2));
  // The title is present only for variant 0, so moving to variant 1 must produce an "ra" edit that
  // removes it.
  if (v == 0) node.attrs.push_back({"title", "only at first"});
  // The listener exists only for variant 1, so variant 2 must remove it again.
  if (v == 1) node.listeners.push_back(ui::on_click([] {}, ui::prevent_default));
  // Each Field links /a.css, and Fields links it once more. These three users must still produce a
  // single head element.
  return el("div", std::move(node), ui::stylesheet("/a.css"));
}

Node Fields() {
  return el("main", ui::component(Field), ui::component(Field), ui::stylesheet("/a.css"),
            ui::icon("/i.ico"));
}

TEST(Diff, AttributesPropertiesListenersAndHeadLinks) {
  ui::testing::Renderer r;
  r.mount(ui::component(Fields));
  auto look = r.global(LOOK);
  // three users of one stylesheet, one element in the head
  EXPECT_EQ(r.head_html(),
            "<head><link rel=\"stylesheet\" href=\"/a.css\"><link rel=\"icon\" "
            "href=\"/i.ico\"></head>");
  EXPECT_EQ(r.html("input"), "<input class=\"off\" title=\"only at first\" value=\"\">");

  r.run([&] { look.variant.set(1); });
  auto batch = nlohmann::json::parse(r.batches().back());
  EXPECT_EQ(r.html("input"), "<input class=\"on\" value=\"typed\">");
  EXPECT_TRUE(r.find("input").listens("click"));
  nlohmann::json expected = nlohmann::json::array();
  // Inputs are visited in document order, and four edits are expected for each: set class, remove
  // title, set the value property, and add the click listener with its flag.
  for (auto& input : r.find_all("input")) {
    auto id = input.id();
    for (auto e :
         {nlohmann::json{"a", id, "class", "on"}, nlohmann::json{"ra", id, "title"},
          nlohmann::json{"p", id, "value", "typed"}, nlohmann::json{"l", id, "click", 1}}) {
      expected.push_back(e);
    }
  }
  EXPECT_EQ(batch, expected) << "only what changed, and disabled (unchanged false) not at all";

  r.run([&] { look.variant.set(2); });
  EXPECT_EQ(r.html("input"), "<input class=\"on\" value=\"typed\" disabled>");
  EXPECT_FALSE(r.find("input").listens("click"));
}

Node Remover() {
  auto shown = ui::use_signal(true);
  auto hits = ui::use_signal(0);
  return el(
      "div", el("button", ui::cls("hide"), ui::on_click([=] { shown.set(false); })),
      el("span", ui::cls("hits"), std::to_string(hits.get())),
      shown.get()
          ? el("p", el("button", ui::cls("hit"), ui::on_click([=] { hits.set(hits.peek() + 1); })),
               ui::stylesheet("/p.css"))
          : ui::none());
}

TEST(Diff, RemovedNodesReleaseIdsListenersAndHeadLinks) {
  ui::testing::Renderer r;
  r.mount(ui::component(Remover));
  // The id is taken before the button is removed, so a click addressed to it can be sent
  // afterwards.
  auto hit = r.find("button.hit").id();
  EXPECT_NE(r.head_html().find("/p.css"), std::string::npos);
  r.click("button.hide");
  EXPECT_EQ(r.head_html(), "<head></head>");
  EXPECT_EQ(count_ops(r.batches().back(), "r"), 2u) << "one for the subtree, one for the link";
  // a late event for the removed button (the page sent it before the batch arrived)
  r.runtime().handle_message(R"({"type":"event","node":)" + std::to_string(hit) +
                             R"(,"event":"click","value":"","checked":false})");
  r.settle();
  // The late event names an id that was released, so it reaches no handler and the count stays at
  // 0.
  EXPECT_EQ(r.text(".hits"), "0");
}

}  // namespace
