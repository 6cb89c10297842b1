// The reactive graph: signals, memos, effects, render and resource nodes, and how a change
// travels through them (a signal marks its readers dirty, memos in between "check", and only a
// memo whose value really changed passes it on).

#include "ui/runtime.hpp"

namespace ui {

// Reuses the most recently freed slot when there is one; free_node already raised its gen, so
// node() rejects any SlotRef to the slot's previous node. The new node joins the current owner's
// owned_nodes.
detail::SlotRef Runtime::create_node(detail::GraphKind kind,
                                     std::unique_ptr<detail::ValueBox> value,
                                     std::function<bool()> compute) {
  std::uint32_t index;
  if (!free_nodes_.empty()) {
    index = free_nodes_.back();
    free_nodes_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  auto& n = nodes_[index];
  n.alive = true;
  n.queued = false;
  n.kind = kind;
  n.state = detail::GraphState::clean;
  n.value = std::move(value);
  n.compute = std::move(compute);
  n.owner = &owner();
  n.owner->owned_nodes.push_back(index);
  return {index, n.gen};
}

detail::GraphNode& Runtime::node(detail::SlotRef ref, const char* what) {
  if (ref.index >= nodes_.size() || !nodes_[ref.index].alive || nodes_[ref.index].gen != ref.gen) {
    static thread_local char message[160];
    std::snprintf(message, sizeof message,
                  "a %s handle was used after the component that owned it was unmounted", what);
    detail::fail(message);
  }
  return nodes_[ref.index];
}

void Runtime::track(std::uint32_t index) {
  // tracking_ is the running node's index plus one (recompute passes index + 1), and zero means no
  // node is running, so the read is not recorded. Self-reads and duplicate edges are skipped.
  if (tracking_ == 0) return;
  std::uint32_t observer = tracking_ - 1;
  if (observer == index) return;
  auto& sources = nodes_[observer].sources;
  if (std::find(sources.begin(), sources.end(), index) != sources.end()) return;
  sources.push_back(index);
  nodes_[index].observers.push_back(observer);
}

void Runtime::clear_sources(std::uint32_t index) {
  for (auto s : nodes_[index].sources) {
    auto& obs = nodes_[s].observers;
    auto it = std::find(obs.begin(), obs.end(), index);
    if (it != obs.end()) {
      *it = obs.back();
      obs.pop_back();
    }
  }
  nodes_[index].sources.clear();
}

void Runtime::notify(std::uint32_t index) {
  auto observers = nodes_[index].observers;
  for (auto o : observers) mark(o, detail::GraphState::dirty);
}

void Runtime::mark(std::uint32_t index, detail::GraphState state) {
  auto& n = nodes_[index];
  // States only rise (clean, then check, then dirty), so a node already at or above the asked
  // state stops the walk here.
  if (!n.alive || n.state >= state) return;
  auto old = n.state;
  n.state = state;
  if (n.kind == detail::GraphKind::memo) {
    // A memo passes check on only when it first leaves clean. For example, if signal S feeds memo
    // M and M feeds effect E, notify(S) marks M dirty, which marks E check and queues it without
    // running M.
    if (old == detail::GraphState::clean) {
      auto observers = n.observers;
      for (auto o : observers) mark(o, detail::GraphState::check);
    }
  } else {
    schedule(index);
  }
}

void Runtime::schedule(std::uint32_t index) {
  auto& n = nodes_[index];
  if (n.queued) return;
  n.queued = true;
  (n.kind == detail::GraphKind::render ? pending_renders_ : pending_effects_)
      .push_back({index, n.gen});
}

void Runtime::recompute(std::uint32_t index) {
  // Old edges are dropped first, so the run records only what it reads this time.
  clear_sources(index);
  bool changed;
  {
    detail::ContextScope context(*this, nodes_[index].owner, index + 1, false);
    auto compute = nodes_[index].compute;  // a copy: the run may free or reuse this node
    changed = compute();
  }
  // The reference is taken again after the run, because creating nodes during it may grow nodes_
  // and move its elements.
  auto& n = nodes_[index];
  n.state = detail::GraphState::clean;
  // A memo whose value changed turns observers waiting in check into dirty; observers that are
  // already dirty or clean are left alone.
  if (n.kind == detail::GraphKind::memo && changed) {
    for (auto o : n.observers) {
      if (nodes_[o].state == detail::GraphState::check) nodes_[o].state = detail::GraphState::dirty;
    }
  }
}

void Runtime::update_if_necessary(std::uint32_t index) {
  // For check, memo sources are brought up to date in order, stopping once one of them changed and
  // made this node dirty.
  if (nodes_[index].state == detail::GraphState::check) {
    auto sources = nodes_[index].sources;
    for (auto s : sources) {
      if (nodes_[s].kind == detail::GraphKind::memo) update_if_necessary(s);
      if (nodes_[index].state == detail::GraphState::dirty) break;
    }
  }
  if (nodes_[index].state == detail::GraphState::dirty) {
    recompute(index);
  }
  nodes_[index].state = detail::GraphState::clean;
}

// This is the same walk as update_if_necessary, but the node itself is not run: it returns true
// and stays dirty, or returns false and becomes clean.
bool Runtime::leaf_needs_run(std::uint32_t index) {
  if (nodes_[index].state == detail::GraphState::check) {
    auto sources = nodes_[index].sources;
    for (auto s : sources) {
      if (nodes_[s].kind == detail::GraphKind::memo) update_if_necessary(s);
      if (nodes_[index].state == detail::GraphState::dirty) break;
    }
  }
  if (nodes_[index].state == detail::GraphState::dirty) return true;
  nodes_[index].state = detail::GraphState::clean;
  return false;
}

void Runtime::free_node(std::uint32_t index) {
  clear_sources(index);
  auto& n = nodes_[index];
  // Readers lose this node as a source, so clearing their sources later cannot touch the reused
  // slot.
  for (auto o : n.observers) {
    auto& src = nodes_[o].sources;
    src.erase(std::remove(src.begin(), src.end(), index), src.end());
  }
  n.observers.clear();
  n.alive = false;
  n.queued = false;
  // Raising gen makes every existing SlotRef to this slot fail in node().
  ++n.gen;
  n.value.reset();
  n.compute = nullptr;
  n.owner = nullptr;
  free_nodes_.push_back(index);
}

}  // namespace ui
