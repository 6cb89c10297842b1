/*
 * Builds text, empty, head-link and prop-less component nodes, merges style declarations into one
 * attribute, and defines the deep equality used to compare descriptions.
 */
#include "ui/node.hpp"

namespace ui {

Node text(std::string content) {
  Node n;
  n.kind = NodeKind::text;
  n.tag = std::move(content);
  return n;
}

Node none() {
  return Node{};
}

Node head_link(std::string rel, std::string href) {
  Node n;
  n.kind = NodeKind::head;
  n.tag = std::move(rel);
  n.attrs.push_back({"href", std::move(href)});
  return n;
}

Node component(Node (*fn)()) {
  Node n;
  n.kind = NodeKind::component;
  n.component = std::make_shared<detail::ComponentWithoutProps>(fn);
  return n;
}

namespace detail {
// Each style appends "name: value;" to the single style attribute, space-separated:
// style("color","red") then style("margin","0") gives "color: red; margin: 0;".
void add(Node& n, Style s) {
  std::string decl = s.name + ": " + s.value + ";";
  for (auto& a : n.attrs) {
    if (a.name == "style") {
      a.value += (a.value.empty() ? "" : " ") + decl;
      return;
    }
  }
  n.attrs.push_back({"style", std::move(decl)});
}
}  // namespace detail

bool operator==(const Node& a, const Node& b) {
  if (a.kind != b.kind || a.tag != b.tag || a.keyed != b.keyed || a.key != b.key ||
      a.attrs != b.attrs || a.props != b.props || a.listeners != b.listeners ||
      a.children != b.children) {
    return false;
  }
  // Component nodes match when they share a function and have equal props; if either pointer is
  // null, pointer equality alone decides.
  if (!a.component || !b.component) return a.component == b.component;
  return a.component->type() == b.component->type() && a.component->same_props(*b.component);
}

}  // namespace ui
