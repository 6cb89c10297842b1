// DOM ids (given out and released as nodes come and go), the listeners and the rendered
// `value`/`checked` kept per id, and the de-duplicated head links.

#include "ui/runtime.hpp"

namespace ui {

// ---- DOM ids and listeners ----

std::uint32_t Runtime::alloc_dom() {
  std::uint32_t id;
  if (!free_dom_.empty()) {
    id = free_dom_.back();
    free_dom_.pop_back();
  } else {
    id = next_dom_++;
  }
  if (listeners_.size() <= id) listeners_.resize(id + 1);
  return id;
}

void Runtime::release_dom(std::uint32_t id) {
  auto& e = listeners_[id];
  e.owner = nullptr;
  e.listeners.clear();
  e.value.reset();
  e.checked.reset();
  ++e.epoch;
  free_dom_.push_back(id);
}

void Runtime::note_controlled(std::uint32_t dom, const std::vector<Prop>& props) {
  auto& e = listeners_[dom];
  e.value.reset();
  e.checked.reset();
  for (auto& p : props) {
    if (p.name == "value" && std::holds_alternative<std::string>(p.value)) {
      e.value = std::get<std::string>(p.value);
    } else if (p.name == "checked" && std::holds_alternative<bool>(p.value)) {
      e.checked = std::get<bool>(p.value);
    }
  }
}

// After an input or change event has been handled: where the rendered value differs from what
// the page reported, the application did not take the input; the page gets the rendered value
// back, so an element with a `value` (or `checked`) shows the application's state.
void Runtime::restore_controlled(const PageMessage& m, std::uint32_t epoch) {
  if (m.node >= listeners_.size()) return;
  auto& e = listeners_[m.node];
  if (e.epoch != epoch) return;  // the node is gone, the id may be someone else's
  if (e.value && *e.value != m.event.value) edits_.set_prop(m.node, "value", *e.value);
  if (e.checked && *e.checked != m.event.checked) edits_.set_prop(m.node, "checked", *e.checked);
}

// The committed node keeps no listeners: they live in listeners_ by DOM id, where events find
// them; the diff compares against that entry.
void Runtime::set_listeners(std::uint32_t dom, detail::Instance* owner, std::vector<Listener>& next,
                            bool fresh) {
  auto& entry = listeners_[dom];
  entry.owner = owner;
  if (fresh) {
    for (auto& l : next) edits_.listen(dom, l.event, l.flags);
  } else {
    for (auto& old : entry.listeners) {
      bool kept = false;
      for (auto& l : next) kept = kept || l.event == old.event;
      if (!kept) edits_.unlisten(dom, old.event);
    }
    for (auto& l : next) {
      const Listener* old = nullptr;
      for (auto& o : entry.listeners) {
        if (o.event == l.event) old = &o;
      }
      if (!old || old->flags != l.flags) edits_.listen(dom, l.event, l.flags);
    }
  }
  entry.listeners = std::move(next);
  next.clear();
}

// ---- head links ----

void Runtime::head_add(const Node& n) {
  const std::string& href = n.attrs.front().value;
  for (auto& h : head_) {
    if (h.rel == n.tag && h.href == href) {
      ++h.users;
      return;
    }
  }
  auto id = alloc_dom();
  edits_.create_element(id, "link");
  edits_.set_attr(id, "rel", n.tag);
  edits_.set_attr(id, "href", href);
  edits_.insert(kHeadNodeId, id, 0);
  head_.push_back({n.tag, href, id, 1});
}

void Runtime::head_remove(const Node& n) {
  const std::string& href = n.attrs.front().value;
  for (std::size_t i = 0; i < head_.size(); ++i) {
    auto& h = head_[i];
    if (h.rel != n.tag || h.href != href) continue;
    if (--h.users == 0) {
      edits_.remove(h.dom);
      release_dom(h.dom);
      head_.erase(head_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

}  // namespace ui
