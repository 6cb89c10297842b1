// Component instances and the diff of committed nodes against new descriptions.

#include <functional>

#include "ui/runtime.hpp"

namespace ui {

namespace {

// Two nodes are the same when kind, keyedness and any key agree, plus a per-kind test. Text,
// fragment and empty nodes match on kind alone, so two texts with different content still match
// and are patched with set_text.
bool same_identity(const Node& a, const Node& b) {
  // A keyed and an unkeyed node never match, even when their tag and kind are equal.
  if (a.kind != b.kind || a.keyed != b.keyed || (a.keyed && a.key != b.key)) return false;
  switch (a.kind) {
    case NodeKind::element:
      return a.tag == b.tag;
    case NodeKind::component:
      return a.component->type() == b.component->type();
    case NodeKind::head:
      // A head node must match both its tag and all of its attributes.
      return a.tag == b.tag && a.attrs == b.attrs;
    default:
      return true;
  }
}

// Positions (into `source`) that stay put: the longest run of matched children whose old order
// is already increasing. Everything else matched is moved, so the number of moves is minimal.
std::vector<char> longest_increasing(const std::vector<std::int32_t>& source) {
  // source[i] is the old index matched by new child i, or -1 for none; -1 entries take no part in
  // the run.
  std::vector<char> keep(source.size(), 0);
  // Patience method: tails[k] is the index of the smallest last value of any increasing run of
  // length k+1. prev links each entry to its predecessor. lower_bound makes the run strictly
  // increasing.
  std::vector<std::int32_t> tails;  // index into source of the smallest tail of each length
  std::vector<std::int32_t> prev(source.size(), -1);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(source.size()); ++i) {
    if (source[i] < 0) continue;
    // Example with source = [2, -1, 0, 1]: i=0 gives tails [0]; i=2 (value 0) replaces it, giving
    // [2]; i=3 (value 1) appends with prev[3]=2. Positions 2 and 3 stay, and position 0 is moved.
    auto it = std::lower_bound(tails.begin(), tails.end(), source[i],
                               [&](std::int32_t t, std::int32_t v) { return source[t] < v; });
    if (it != tails.begin()) prev[i] = *(it - 1);
    if (it == tails.end()) {
      tails.push_back(i);
    } else {
      *it = i;
    }
  }
  // The run is rebuilt backwards from the last tail through prev.
  for (std::int32_t i = tails.empty() ? -1 : tails.back(); i >= 0; i = prev[i]) keep[i] = 1;
  return keep;
}

}  // namespace

// ---- instances ----

detail::Instance* Runtime::create_instance(detail::Instance* parent,
                                           std::shared_ptr<const detail::ComponentBase> component,
                                           std::uint32_t dom_parent) {
  std::uint32_t slot;
  // A freed slot is reused first, so slot numbers stay dense; otherwise the table grows by one.
  if (!free_instances_.empty()) {
    slot = free_instances_.back();
    free_instances_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(instances_.size());
    instances_.emplace_back();
  }
  instances_[slot] = std::make_unique<detail::Instance>();
  auto* inst = instances_[slot].get();
  inst->parent = parent;
  inst->depth = parent ? parent->depth + 1 : 0;
  inst->slot = slot;
  inst->component = std::move(component);
  inst->dom_parent = dom_parent;
  // create_node runs with the new instance as the current context.
  detail::ContextScope context(*this, inst, tracking_, rendering_);
  inst->render_node = create_node(detail::GraphKind::render, nullptr, nullptr);
  return inst;
}

void Runtime::dispose_instance(detail::Instance* inst) {
  // The loop runs over a copy, so changes to inst->tasks during it do not disturb the iteration.
  auto tasks = inst->tasks;
  for (auto ref : tasks) {
    if (!task_alive(ref)) continue;
    // A task that is running now cannot be finished here. It is marked cancelled and detached from
    // its owner, while an idle task is finished at once.
    if (tasks_[ref.index].running) {
      tasks_[ref.index].cancelled = true;
      tasks_[ref.index].owner = nullptr;
    } else {
      finish_task(ref);
    }
  }
  inst->tasks.clear();
  {
    // A cleanup is not part of whatever render unmounts the instance: it subscribes nothing.
    detail::ContextScope context(*this, inst, 0, false);
    // The cleanups are moved out first and then run from the local list.
    auto cleanups = std::move(inst->cleanups);
    for (auto& c : cleanups) c();
  }
  for (auto index : inst->owned_nodes) {
    // Only nodes that are still alive and still owned by this instance are freed.
    if (nodes_[index].alive && nodes_[index].owner == inst) free_node(index);
  }
  inst->owned_nodes.clear();
  inst->contexts.clear();
  inst->hooks.clear();
  // The root scope's object and slot are kept; only its contents are cleared.
  if (inst != root_scope_) {
    auto slot = inst->slot;
    instances_[slot].reset();
    free_instances_.push_back(slot);
  }
}

Node Runtime::render_instance(detail::Instance* inst) {
  auto index = inst->render_node.index;
  clear_sources(index);
  nodes_[index].state = detail::GraphState::clean;
  // The tracking value is the render node's index plus one, so that 0 stays the value for tracking
  // nothing, as dispose_instance uses it.
  detail::ContextScope context(*this, inst, index + 1, true);
  inst->hook_cursor = 0;
  auto component = inst->component;
  Node out = component->render();
  // Hook order is checked by count: after the first render, a render must reach the same number of
  // hooks.
  if (inst->rendered_once && inst->hook_cursor != inst->hooks.size()) {
    detail::fail("a component called fewer hooks than in its first render");
  }
  inst->rendered_once = true;
  return out;
}

void Runtime::rerender(detail::Instance* inst, detail::Anchor& after) {
  Node next = render_instance(inst);
  // The new output is diffed against the previous one and then replaces it as the instance's
  // rendered tree.
  replace_single(inst->rendered, next, inst, inst->dom_parent, after);
  inst->rendered = std::move(next);
}

// ---- mounting and unmounting ----

void Runtime::mount_node(Node& n, detail::Instance* owner, std::uint32_t parent,
                         std::uint32_t before) {
  switch (n.kind) {
    case NodeKind::element: {
      auto id = alloc_dom();
      n.dom = id;
      edits_.create_element(id, n.tag);
      for (auto& a : n.attrs) edits_.set_attr(id, a.name, a.value);
      for (auto& p : n.props) edits_.set_prop(id, p.name, p.value);
      if (!n.props.empty()) note_controlled(id, n.props);
      if (!n.listeners.empty()) set_listeners(id, owner, n.listeners, true);
      // Children are inserted into the element with before 0, which appends them, while the
      // element is still detached. The element is inserted into its parent only after that.
      for (auto& c : n.children) mount_node(c, owner, id, 0);
      edits_.insert(parent, id, before);
      return;
    }
    case NodeKind::text:
      n.dom = alloc_dom();
      edits_.create_text(n.dom, n.tag);
      edits_.insert(parent, n.dom, before);
      return;
    case NodeKind::fragment:
      // Each child is inserted before the same `before`, so the children keep their order.
      for (auto& c : n.children) mount_node(c, owner, parent, before);
      return;
    case NodeKind::component: {
      auto* inst = create_instance(owner, n.component, parent);
      n.instance = inst;
      // The instance renders once at mount, and its output is mounted with the instance as owner.
      inst->rendered = render_instance(inst);
      mount_node(inst->rendered, inst, parent, before);
      return;
    }
    case NodeKind::head:
      head_add(n);
      return;
    case NodeKind::empty:
      return;
  }
}

void Runtime::unmount_node(Node& n, bool remove_dom) {
  switch (n.kind) {
    case NodeKind::element:
      // Only the topmost removed element emits a remove; its descendants pass false because they
      // leave with it. Every DOM id is still released.
      if (remove_dom) edits_.remove(n.dom);
      for (auto& c : n.children) unmount_node(c, false);
      release_dom(n.dom);
      n.dom = 0;
      return;
    case NodeKind::text:
      if (remove_dom) edits_.remove(n.dom);
      release_dom(n.dom);
      n.dom = 0;
      return;
    case NodeKind::fragment:
      // A fragment has no DOM node of its own, so the flag passes through to its children.
      for (auto& c : n.children) unmount_node(c, remove_dom);
      return;
    case NodeKind::component:
      if (auto* inst = n.instance) {
        // The rendered tree is unmounted before the instance is disposed.
        unmount_node(inst->rendered, remove_dom);
        dispose_instance(inst);
        n.instance = nullptr;
      }
      return;
    case NodeKind::head:
      head_remove(n);
      return;
    case NodeKind::empty:
      return;
  }
}

// ---- positions ----

std::uint32_t Runtime::first_dom(const Node& n) const {
  // 0 means no DOM node. A fragment or component yields its first descendant that has one.
  switch (n.kind) {
    case NodeKind::element:
    case NodeKind::text:
      return n.dom;
    case NodeKind::fragment:
      for (auto& c : n.children) {
        if (auto d = first_dom(c)) return d;
      }
      return 0;
    case NodeKind::component:
      return n.instance ? first_dom(n.instance->rendered) : 0;
    default:
      return 0;
  }
}

// Each DOM node goes before the same `before`, so a fragment's nodes keep their order.
void Runtime::move_node(Node& n, std::uint32_t parent, std::uint32_t before) {
  switch (n.kind) {
    case NodeKind::element:
    case NodeKind::text:
      edits_.move(parent, n.dom, before);
      return;
    case NodeKind::fragment:
      for (auto& c : n.children) move_node(c, parent, before);
      return;
    case NodeKind::component:
      if (n.instance) move_node(n.instance->rendered, parent, before);
      return;
    default:
      return;
  }
}

// 0: `target` is not inside `n`; 1: found and `out` holds the DOM node after it (0 = end of the
// enclosing element); 2: found, but the answer lies after `n`.
int Runtime::find_after(Node& n, detail::Instance* target, std::uint32_t& out) {
  switch (n.kind) {
    case NodeKind::component:
      // Only the target instance itself matches; another component is not searched, because an
      // instance's own subtree is not part of its parent's rendered tree.
      return n.instance == target ? 2 : 0;
    case NodeKind::element: {
      int r = find_in_list(n.children, target, out);
      // The target is last in this element, so the next position is the element's end (0).
      if (r == 2) {
        out = 0;
        return 1;
      }
      return r;
    }
    case NodeKind::fragment:
      return find_in_list(n.children, target, out);
    default:
      return 0;
  }
}

int Runtime::find_in_list(std::vector<Node>& list, detail::Instance* target, std::uint32_t& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    int r = find_after(list[i], target, out);
    if (r == 1) return 1;
    if (r == 2) {
      // Once the target is found, the first later sibling that has a DOM node is the answer. With
      // none, the search moves to the enclosing level (2).
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        if (auto d = first_dom(list[j])) {
          out = d;
          return 1;
        }
      }
      return 2;
    }
  }
  return 0;
}

std::uint32_t Runtime::next_dom_after(detail::Instance* inst) {
  auto* parent = inst->parent;
  if (!parent) return 0;
  std::uint32_t out = 0;
  // The search starts in the parent's tree and climbs one instance at a time while the answer lies
  // beyond it.
  int r = find_after(parent->rendered, inst, out);
  if (r == 1) return out;
  if (r == 0) detail::fail("internal: a component instance is missing from its parent's tree");
  // When the root scope is reached, nothing follows, so the result is 0, the end.
  return parent == root_scope_ ? 0 : next_dom_after(parent);
}

std::uint32_t Runtime::resolve(detail::Anchor& a) {
  // Resolution is lazy and cached, so the climb up the tree runs at most once per anchor.
  if (!a.known) {
    a.id = next_dom_after(a.of);
    a.known = true;
  }
  return a.id;
}

// ---- patching ----

void Runtime::replace_single(Node& old_node, Node& new_node, detail::Instance* owner,
                             std::uint32_t parent, detail::Anchor& after) {
  if (same_identity(old_node, new_node)) {
    patch_node(old_node, new_node, owner, parent, after);
    return;
  }
  auto first = first_dom(old_node);
  // The new node is inserted before the old node's first DOM node, or before the anchor when the
  // old node has none. Only then is the old node unmounted, so the new node takes its place.
  mount_node(new_node, owner, parent, first ? first : resolve(after));
  unmount_node(old_node, true);
}

void Runtime::patch_node(Node& old_node, Node& new_node, detail::Instance* owner,
                         std::uint32_t parent, detail::Anchor& after) {
  switch (new_node.kind) {
    case NodeKind::text:
      new_node.dom = old_node.dom;
      if (old_node.tag != new_node.tag) edits_.set_text(new_node.dom, new_node.tag);
      return;
    case NodeKind::element: {
      auto id = old_node.dom;
      new_node.dom = id;
      for (std::size_t i = 0; i < new_node.attrs.size(); ++i) {
        auto& a = new_node.attrs[i];
        // Fast path: the old attribute at the same index with the same name. Otherwise the old
        // list is searched.
        const Attr* old = i < old_node.attrs.size() && old_node.attrs[i].name == a.name
                              ? &old_node.attrs[i]
                              : nullptr;
        if (!old) {
          for (auto& o : old_node.attrs) {
            if (o.name == a.name) old = &o;
          }
        }
        // An edit is emitted only for a new attribute or a changed value.
        if (!old || old->value != a.value) edits_.set_attr(id, a.name, a.value);
      }
      for (auto& o : old_node.attrs) {
        bool kept = false;
        for (auto& a : new_node.attrs) kept = kept || a.name == o.name;
        // Old attributes with no new counterpart are removed.
        if (!kept) edits_.remove_attr(id, o.name);
      }
      for (auto& p : new_node.props) {
        const Prop* old = nullptr;
        for (auto& o : old_node.props) {
          if (o.name == p.name) old = &o;
        }
        if (!old || old->value != p.value) edits_.set_prop(id, p.name, p.value);
      }
      for (auto& o : old_node.props) {
        bool kept = false;
        for (auto& p : new_node.props) kept = kept || p.name == o.name;
        if (!kept) {
          // A prop that is dropped is reset rather than removed: to false for a bool value,
          // otherwise to an empty string.
          edits_.set_prop(
              id, o.name,
              std::holds_alternative<bool>(o.value) ? PropValue(false) : PropValue(std::string()));
        }
      }
      if (!new_node.props.empty() || !old_node.props.empty()) note_controlled(id, new_node.props);
      // Listeners are rewritten when either the new node or the DOM node's current set has any.
      if (!new_node.listeners.empty() || !listeners_[id].listeners.empty()) {
        set_listeners(id, owner, new_node.listeners, false);
      }
      // The children get a default Anchor rather than the caller's `after`, since they sit inside
      // this element.
      patch_children(old_node.children, new_node.children, owner, id, detail::Anchor{});
      return;
    }
    case NodeKind::fragment:
      patch_children(old_node.children, new_node.children, owner, parent, after);
      return;
    case NodeKind::component: {
      auto* inst = old_node.instance;
      // The instance moves to the new node, and the old node's pointer is cleared so that nothing
      // reaching the old node later disposes the instance.
      old_node.instance = nullptr;
      new_node.instance = inst;
      inst->dom_parent = parent;
      // The instance re-renders only when its props differ; otherwise its subtree is left as it
      // is.
      if (!inst->component->same_props(*new_node.component)) {
        inst->component = new_node.component;
        rerender(inst, after);
      }
      return;
    }
    case NodeKind::head:
    case NodeKind::empty:
      return;
  }
}

void Runtime::patch_children(std::vector<Node>& old_children, std::vector<Node>& new_children,
                             detail::Instance* owner, std::uint32_t parent, detail::Anchor after) {
  const std::size_t n = new_children.size();
  const std::size_t m = old_children.size();
  // When either side is empty, the children are simply mounted or unmounted, with no matching.
  if (n == 0 && m == 0) return;
  if (m == 0) {
    auto before = resolve(after);
    for (auto& c : new_children) mount_node(c, owner, parent, before);
    return;
  }
  if (n == 0) {
    for (auto& c : old_children) unmount_node(c, true);
    return;
  }

  std::vector<std::int32_t> source(n, -1);
  // Fast path: same length and pairwise identity. Each child keeps its place, and no moves are
  // made.
  bool aligned = n == m;
  for (std::size_t i = 0; aligned && i < n; ++i) {
    aligned = same_identity(old_children[i], new_children[i]);
  }
  std::vector<char> keep;
  if (aligned) {
    for (std::size_t i = 0; i < n; ++i) source[i] = static_cast<std::int32_t>(i);
    keep.assign(n, 1);
  } else {
    std::vector<char> used(m, 0);
    // Old keyed children by key: open addressing in one flat array (a node-based map would
    // allocate once per child, which dominated reorderings of long lists).
    std::size_t slots = 16;
    while (slots < 2 * m) slots *= 2;
    // The table size is a power of two, at least 16 and at least twice m: m=20 gives 16, then 32,
    // then 64. This keeps it at most half full, and `& (slots - 1)` wraps probes.
    std::vector<std::int32_t> by_key(slots, -1);
    std::hash<std::string_view> hash;
    for (std::size_t j = 0; j < m; ++j) {
      if (!old_children[j].keyed) continue;
      auto h = hash(old_children[j].key) & (slots - 1);
      while (by_key[h] >= 0) h = (h + 1) & (slots - 1);
      by_key[h] = static_cast<std::int32_t>(j);
    }
    for (std::size_t i = 0; i < n; ++i) {
      auto& c = new_children[i];
      std::size_t j = m;
      if (c.keyed) {
        for (auto h = hash(c.key) & (slots - 1); by_key[h] >= 0; h = (h + 1) & (slots - 1)) {
          auto& candidate = old_children[static_cast<std::size_t>(by_key[h])];
          // With duplicate keys, the first matching old child that is not yet used is taken.
          if (candidate.key == c.key && !used[static_cast<std::size_t>(by_key[h])]) {
            j = static_cast<std::size_t>(by_key[h]);
            break;
          }
        }
      } else if (i < m && !old_children[i].keyed) {
        j = i;
      }
      // A key match with a different identity leaves source at -1, so the child is mounted fresh
      // and the old one is unmounted below.
      if (j < m && !used[j] && same_identity(old_children[j], c)) {
        used[j] = 1;
        source[i] = static_cast<std::int32_t>(j);
      }
    }
    for (std::size_t j = 0; j < m; ++j) {
      // Unmatched old children are unmounted before anything is placed.
      if (!used[j]) unmount_node(old_children[j], true);
    }
    keep = longest_increasing(source);
  }

  detail::Anchor anchor = after;
  // Children are placed from last to first, so each one's following sibling is already in place to
  // serve as its anchor; the walk starts from the caller's `after`.
  for (std::size_t k = n; k-- > 0;) {
    auto& c = new_children[k];
    if (source[k] < 0) {
      mount_node(c, owner, parent, resolve(anchor));
    } else {
      patch_node(old_children[static_cast<std::size_t>(source[k])], c, owner, parent, anchor);
      // Only matched children outside the kept increasing run are moved.
      if (!keep[k]) move_node(c, parent, resolve(anchor));
    }
    // A child with no DOM node leaves the anchor unchanged for the children before it.
    if (auto d = first_dom(c)) anchor = detail::Anchor{d, true, nullptr};
  }
}

}  // namespace ui
