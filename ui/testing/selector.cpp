/*
 * Parses a small CSS subset and matches it against Dom nodes. The subset is comma-separated
 * groups, each a chain of compounds joined by descendant (space) or child (`>`) combinators; a
 * compound is a tag or `*` followed by classes, ids and attribute tests. Matching runs right to
 * left: the last compound must match the node, then earlier compounds are looked for among its
 * ancestors. select() walks the scope's subtree depth-first and returns matches in document order.
 */
#include "ui/testing/selector.hpp"

#include <cctype>

namespace ui::testing {

namespace {
bool name_char(char c) {
  // ASCII letters, digits, `-` and `_` only, so names never contain escapes or non-ASCII
  // characters.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}
}  // namespace

base::Result<Selector, std::string> Selector::parse(std::string_view text) {
  Selector sel;
  std::vector<Compound> chain;
  std::size_t i = 0;
  auto fail = [&](const std::string& why) {
    return base::unexpected("bad selector `" + std::string(text) + "`: " + why);
  };
  auto read_name = [&] {
    std::size_t start = i;
    while (i < text.size() && name_char(text[i])) ++i;
    return std::string(text.substr(start, i - start));
  };
  // `combinator` is what joins the next compound to the previous one. `need_compound` is true at
  // the start, after a comma and after `>`. "ul > li.a, p" parses to the groups [ul, >li.a] and
  // [p].
  char combinator = ' ';
  bool need_compound = true;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] == ',') {
      // Rejects an empty selector, "a,,b" and a trailing comma.
      if (need_compound) return fail("a selector is missing");
      sel.groups_.push_back(std::move(chain));
      chain.clear();
      if (i >= text.size()) break;
      ++i;
      combinator = ' ';
      need_compound = true;
      continue;
    }
    if (text[i] == '>') {
      // Rejects a leading `>`, a `>` right after a comma and a doubled `>`.
      if (chain.empty() || need_compound) return fail("`>` needs a selector on each side");
      combinator = '>';
      need_compound = true;
      ++i;
      continue;
    }
    Compound c;
    c.combinator = combinator;
    bool any = false;
    if (text[i] == '*') {
      ++i;
      any = true;
    } else if (name_char(text[i])) {
      c.tag = read_name();
      any = true;
    }
    while (i < text.size() && (text[i] == '.' || text[i] == '#' || text[i] == '[')) {
      char k = text[i++];
      if (k == '.' || k == '#') {
        auto n = read_name();
        if (n.empty()) return fail(std::string("a name must follow `") + k + "`");
        (k == '.' ? c.classes : c.ids).push_back(n);
      } else {
        AttrTest t;
        t.name = read_name();
        if (t.name.empty()) return fail("an attribute name must follow `[`");
        // `^=` tests a prefix, `*=` a substring, `=` exact equality; with no operator the
        // attribute only has to be present.
        if (i < text.size() && (text[i] == '^' || text[i] == '*')) t.op = text[i++];
        if (i < text.size() && text[i] == '=') {
          if (!t.op) t.op = '=';
          ++i;
          if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            char q = text[i++];
            auto end = text.find(q, i);
            if (end == std::string_view::npos) return fail("unterminated quote");
            t.value = std::string(text.substr(i, end - i));
            i = end + 1;
          } else {
            std::size_t start = i;
            while (i < text.size() && text[i] != ']') ++i;
            t.value = std::string(text.substr(start, i - start));
          }
        } else if (t.op) {
          return fail("`=` expected");
        }
        if (i >= text.size() || text[i] != ']') return fail("`]` expected");
        ++i;
        c.attrs.push_back(std::move(t));
      }
      any = true;
    }
    // i is still inside the text here, because the end of the text was handled at the top of the
    // loop.
    if (!any) return fail(std::string("unexpected `") + text[i] + "`");
    chain.push_back(std::move(c));
    need_compound = false;
    // Reset to a space, so the next compound is a descendant unless a `>` comes first.
    combinator = ' ';
  }
  return sel;
}

bool Selector::match_compound(const Dom& dom, std::uint32_t id, const Compound& c) const {
  auto* n = dom.find(id);
  // Text nodes and nodes with ids at or below head_id never match.
  if (!n || n->is_text || id <= Dom::head_id) return false;
  if (!c.tag.empty() && c.tag != n->tag) return false;
  auto* id_attr = n->attr("id");
  for (auto& want : c.ids) {
    if (!id_attr || *id_attr != want) return false;
  }
  if (!c.classes.empty()) {
    auto* cls = n->attr("class");
    if (!cls) return false;
    for (auto& want : c.classes) {
      bool found = false;
      std::size_t p = 0;
      // Splits the class attribute on single spaces and compares each token exactly.
      while (!found && p < cls->size()) {
        auto end = cls->find(' ', p);
        if (end == std::string::npos) end = cls->size();
        found = cls->compare(p, end - p, want) == 0;
        p = end + 1;
      }
      if (!found) return false;
    }
  }
  for (auto& t : c.attrs) {
    const std::string* v = n->attr(t.name);
    std::string prop_value;
    // Without an attribute of that name, these three names fall back to the property. A false bool
    // never matches. A true bool reads as an empty string, so [checked] matches but [checked=on]
    // does not. An attribute of the same name always wins over the property.
    if (!v && (t.name == "value" || t.name == "checked" || t.name == "disabled")) {
      if (auto* p = n->prop(t.name)) {
        if (auto* b = std::get_if<bool>(p)) {
          if (!*b) return false;
        } else {
          prop_value = std::get<std::string>(*p);
        }
        v = &prop_value;
      }
    }
    if (!v) return false;
    if (t.op == '=' && *v != t.value) return false;
    // rfind anchored at position 0 is a prefix test.
    if (t.op == '^' && v->rfind(t.value, 0) != 0) return false;
    if (t.op == '*' && v->find(t.value) == std::string::npos) return false;
  }
  return true;
}

bool Selector::match_from(const Dom& dom, std::uint32_t id, const std::vector<Compound>& chain,
                          std::size_t index) const {
  if (!match_compound(dom, id, chain[index])) return false;
  if (index == 0) return true;
  char comb = chain[index].combinator;
  // For a descendant combinator every ancestor is tried, with backtracking: for "ul li", each
  // ancestor of the li is tested against ul. For `>` only the direct parent is tried.
  for (auto p = dom.find(id)->parent; p; p = dom.find(p)->parent) {
    if (match_from(dom, p, chain, index - 1)) return true;
    if (comb == '>') return false;
  }
  return false;
}

bool Selector::matches(const Dom& dom, std::uint32_t id) const {
  for (auto& chain : groups_) {
    // A node matches if any group's chain matches it.
    if (match_from(dom, id, chain, chain.size() - 1)) return true;
  }
  return false;
}

std::vector<std::uint32_t> Selector::select(const Dom& dom, std::uint32_t scope) const {
  std::vector<std::uint32_t> out;
  std::vector<std::uint32_t> stack;
  // The scope itself is never returned. Children are pushed in reverse so popping yields document
  // order.
  if (auto* s = dom.find(scope)) stack.assign(s->children.rbegin(), s->children.rend());
  while (!stack.empty()) {
    auto id = stack.back();
    stack.pop_back();
    auto* n = dom.find(id);
    if (!n || n->is_text) continue;
    if (matches(dom, id)) out.push_back(id);
    stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
  }
  return out;
}

}  // namespace ui::testing
