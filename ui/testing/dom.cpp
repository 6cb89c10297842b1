/*
 * Test DOM that applies JSON edit batches to an id-keyed node map and reads back text, form values
 * and HTML. Two nodes, body and head, exist from construction. apply checks each edit and returns
 * at the first bad one, with the edits before it already applied. text, value_of, checked_of and
 * html read the resulting tree.
 */
#include "ui/testing/dom.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ui::testing {

using json = nlohmann::json;

// Linear scan; first match wins, nullptr when the name is absent.
const std::string* DomNode::attr(std::string_view name) const {
  for (auto& [k, v] : attrs) {
    if (k == name) return &v;
  }
  return nullptr;
}

const PropValue* DomNode::prop(std::string_view name) const {
  for (auto& [k, v] : props) {
    if (k == name) return &v;
  }
  return nullptr;
}

Dom::Dom() {
  nodes_[root_id].id = root_id;
  nodes_[root_id].tag = "body";
  nodes_[head_id].id = head_id;
  nodes_[head_id].tag = "head";
}

const DomNode* Dom::find(std::uint32_t id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}
DomNode* Dom::find(std::uint32_t id) {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

// A parent of 0 means detached.
void Dom::detach(DomNode& n) {
  if (!n.parent) return;
  auto& siblings = nodes_[n.parent].children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), n.id), siblings.end());
  n.parent = 0;
}

// Recursively erases the subtree from the map; the children are copied first because erasing
// invalidates the node. It does not unlink the node from its parent.
void Dom::forget(std::uint32_t id) {
  auto children = nodes_[id].children;
  for (auto c : children) forget(c);
  nodes_.erase(id);
}

// Overwrites a property that is already set, else appends, so properties keep first-set order.
void Dom::set_prop(std::uint32_t id, std::string name, PropValue v) {
  auto* n = find(id);
  if (!n) return;
  for (auto& [k, old] : n->props) {
    if (k == name) {
      old = std::move(v);
      return;
    }
  }
  n->props.emplace_back(std::move(name), std::move(v));
}

base::Result<void, std::string> Dom::apply(std::string_view batch) {
  // Non-throwing parse: bad JSON yields a discarded value instead of an exception.
  auto edits = json::parse(batch, nullptr, false);
  if (edits.is_discarded() || !edits.is_array()) {
    return base::unexpected(std::string("batch is not a JSON array"));
  }
  for (auto& e : edits) {
    auto bad = [&](std::string why) { return base::unexpected("edit " + e.dump() + ": " + why); };
    if (!e.is_array() || e.empty() || !e[0].is_string()) return bad("not an edit");
    auto op = e[0].get<std::string>();
    // Missing or non-unsigned entries read as 0, which later fails as an invalid or unknown node.
    auto id_at = [&](std::size_t i) -> std::uint32_t {
      return i < e.size() && e[i].is_number_unsigned() ? e[i].get<std::uint32_t>() : 0;
    };
    auto str_at = [&](std::size_t i) -> std::string {
      return i < e.size() && e[i].is_string() ? e[i].get<std::string>() : std::string();
    };
    if (op == "e" || op == "t") {
      auto id = id_at(1);
      // New nodes start detached; an id still in the map is rejected until an "r" or "z" erases
      // it.
      if (id < 3) return bad("invalid node id");
      if (nodes_.count(id)) return bad("node id still in use");
      DomNode n;
      n.id = id;
      n.is_text = op == "t";
      (op == "e" ? n.tag : n.data) = str_at(2);
      nodes_[id] = std::move(n);
      continue;
    }
    if (op == "u") {
      history.push_back(str_at(1));
      continue;
    }
    // Clears body and head, then erases every id above head_id, which also catches nodes created
    // but never inserted.
    if (op == "z") {
      for (auto id : std::vector<std::uint32_t>(nodes_[root_id].children)) forget(id);
      for (auto id : std::vector<std::uint32_t>(nodes_[head_id].children)) forget(id);
      nodes_[root_id].children.clear();
      nodes_[head_id].children.clear();
      for (auto it = nodes_.begin(); it != nodes_.end();) {
        it = it->first > head_id ? nodes_.erase(it) : std::next(it);
      }
      continue;
    }
    // "i" and "m" carry the parent at index 1 and the node at 2; all other edits carry the node at
    // 1.
    auto* n = find(id_at(op == "i" || op == "m" ? 2 : 1));
    if (!n) return bad("unknown node");
    if (op == "x") {
      if (!n->is_text) return bad("set text on an element");
      n->data = str_at(2);
    } else if (op == "a" || op == "ra") {
      if (n->is_text) return bad("attribute on a text node");
      auto name = str_at(2);
      auto it =
          std::find_if(n->attrs.begin(), n->attrs.end(), [&](auto& a) { return a.first == name; });
      if (op == "ra") {
        if (it == n->attrs.end()) return bad("removing an attribute that is not set");
        n->attrs.erase(it);
      } else if (it != n->attrs.end()) {
        it->second = str_at(3);
      } else {
        n->attrs.emplace_back(name, str_at(3));
      }
    } else if (op == "p") {
      if (n->is_text) return bad("property on a text node");
      // Only a boolean fourth element gives a bool; anything else, or nothing, becomes a string,
      // possibly empty.
      PropValue v =
          e.size() > 3 && e[3].is_boolean() ? PropValue(e[3].get<bool>()) : PropValue(str_at(3));
      set_prop(n->id, str_at(2), std::move(v));
    } else if (op == "i" || op == "m") {
      auto* parent = find(id_at(1));
      if (!parent || parent->is_text) return bad("unknown parent");
      if (op == "i" && n->parent) return bad("inserting a node that is already attached");
      if (op == "m" && !n->parent) return bad("moving a node that is not attached");
      // "m" only reorders under the same parent.
      if (op == "m" && n->parent != parent->id) return bad("moving a node to another parent");
      // Walks the parent chain up to 0. Example: 5 contains 7; inserting 5 under 7 visits 7, then
      // 5, and is refused.
      for (auto p = parent->id; p; p = nodes_[p].parent) {
        if (p == n->id) return bad("inserting a node into itself");
      }
      auto before = id_at(3);
      // Detached before looking up `before`, so a move finds its position among the remaining
      // siblings; a `before` of 0 appends.
      detach(*n);
      auto& siblings = parent->children;
      auto pos = siblings.end();
      if (before) {
        pos = std::find(siblings.begin(), siblings.end(), before);
        if (pos == siblings.end()) return bad("the node to insert before is not a child");
      }
      siblings.insert(pos, n->id);
      n->parent = parent->id;
    } else if (op == "r") {
      if (!n->parent) return bad("removing a detached node");
      detach(*n);
      forget(n->id);
    } else if (op == "l") {
      auto name = str_at(2);
      // Flags are read as an unsigned id and narrowed to eight bits.
      auto flags = static_cast<std::uint8_t>(id_at(3));
      auto it = std::find_if(n->listeners.begin(), n->listeners.end(),
                             [&](auto& l) { return l.first == name; });
      if (it != n->listeners.end()) {
        it->second = flags;
      } else {
        n->listeners.emplace_back(name, flags);
      }
    } else if (op == "rl") {
      auto name = str_at(2);
      auto it = std::find_if(n->listeners.begin(), n->listeners.end(),
                             [&](auto& l) { return l.first == name; });
      if (it == n->listeners.end()) return bad("removing a listener that is not there");
      n->listeners.erase(it);
    } else {
      return bad("unknown operation");
    }
  }
  return {};
}

std::string Dom::text(std::uint32_t id) const {
  auto* n = find(id);
  if (!n) return {};
  if (n->is_text) return n->data;
  std::string out;
  for (auto c : n->children) out += text(c);
  return out;
}

std::string Dom::value_of(std::uint32_t id) const {
  auto* n = find(id);
  if (!n || n->is_text) return {};
  // A string `value` property wins; a bool one is ignored.
  if (auto* p = n->prop("value"); p && std::holds_alternative<std::string>(*p)) {
    return std::get<std::string>(*p);
  }
  // A select with no value property reports the value of its first option child.
  if (n->tag == "select") {
    // No value set: the first option is selected, as in a browser.
    for (auto c : n->children) {
      auto* o = find(c);
      if (o && o->tag == "option") return value_of(c);
    }
    return {};
  }
  if (auto* a = n->attr("value")) return *a;
  if (n->tag == "option") return text(id);
  return {};
}

bool Dom::checked_of(std::uint32_t id) const {
  auto* n = find(id);
  if (!n) return false;
  // A bool `checked` property wins over the attribute; otherwise the attribute's presence decides.
  if (auto* p = n->prop("checked"); p && std::holds_alternative<bool>(*p))
    return std::get<bool>(*p);
  return n->attr("checked") != nullptr;
}

namespace {
// Double quotes are escaped only inside attribute values.
std::string escape(std::string_view s, bool attr) {
  std::string out;
  for (char c : s) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (attr && c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

void Dom::write_html(std::uint32_t id, std::string& out, bool pretty, int depth) const {
  auto* n = find(id);
  if (!n) return;
  std::string indent = pretty ? std::string(static_cast<std::size_t>(depth) * 2, ' ') : "";
  if (n->is_text) {
    out += indent + escape(n->data, false) + (pretty ? "\n" : "");
    return;
  }
  out += indent + "<" + n->tag;
  for (auto& [k, v] : n->attrs) out += " " + k + "=\"" + escape(v, true) + "\"";
  // Properties follow attributes; a true bool is written as a bare name and a false one is left
  // out.
  for (auto& [k, v] : n->props) {
    if (auto* b = std::get_if<bool>(&v)) {
      if (*b) out += " " + k;
    } else {
      out += " " + k + "=\"" + escape(std::get<std::string>(v), true) + "\"";
    }
  }
  out += ">";
  static const char* void_tags[] = {"input", "link", "br", "hr", "img", "meta"};
  // Void tags with no children get no closing tag.
  if (std::find(std::begin(void_tags), std::end(void_tags), n->tag) != std::end(void_tags) &&
      n->children.empty()) {
    out += pretty ? "\n" : "";
    return;
  }
  // A lone text child is written on the tag's own line, without indentation.
  bool inline_text = n->children.size() == 1 && find(n->children[0])->is_text;
  if (pretty && !inline_text && !n->children.empty()) out += "\n";
  for (auto c : n->children) {
    if (inline_text) {
      out += escape(find(c)->data, false);
    } else {
      write_html(c, out, pretty, depth + 1);
    }
  }
  if (pretty && !inline_text && !n->children.empty()) out += indent;
  out += "</" + n->tag + ">" + (pretty ? "\n" : "");
}

std::string Dom::html(std::uint32_t id, bool pretty) const {
  std::string out;
  write_html(id, out, pretty, 0);
  return out;
}

}  // namespace ui::testing
