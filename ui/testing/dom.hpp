#pragma once
// An in-memory document that applies edit batches exactly as the page script does, and is
// strict about it: an edit naming an unknown node, inserting an attached node or moving a
// detached one is an error, so a diff that would confuse a real page fails the test instead.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "ui/edits.hpp"
#include "ui/node.hpp"

namespace ui::testing {

struct DomNode {
  std::uint32_t id = 0;
  bool is_text = false;
  std::string tag;   // lower case element name
  std::string data;  // text nodes
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::pair<std::string, PropValue>> props;
  std::vector<std::pair<std::string, std::uint8_t>> listeners;
  std::vector<std::uint32_t> children;
  std::uint32_t parent = 0;

  const std::string* attr(std::string_view name) const;
  const PropValue* prop(std::string_view name) const;
};

class Dom {
 public:
  static constexpr std::uint32_t root_id = kRootNodeId;
  static constexpr std::uint32_t head_id = kHeadNodeId;

  Dom();

  // Applies one batch; stops at the first bad edit and says which one and why.
  base::Result<void, std::string> apply(std::string_view batch);

  const DomNode* find(std::uint32_t id) const;
  DomNode* find(std::uint32_t id);
  std::size_t size() const { return nodes_.size(); }

  // textContent of the node.
  std::string text(std::uint32_t id) const;
  // The node as HTML; properties (value, checked, ...) are shown like attributes.
  std::string html(std::uint32_t id, bool pretty = false) const;
  // The value a page would report for the element's `value` property.
  std::string value_of(std::uint32_t id) const;
  bool checked_of(std::uint32_t id) const;

  void set_prop(std::uint32_t id, std::string name, PropValue v);
  std::vector<std::string> history;  // paths pushed or replaced by "u" edits

 private:
  void forget(std::uint32_t id);
  void detach(DomNode& n);
  void write_html(std::uint32_t id, std::string& out, bool pretty, int depth) const;
  std::unordered_map<std::uint32_t, DomNode> nodes_;
};

}  // namespace ui::testing
