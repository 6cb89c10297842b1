// Settling an update (renders by depth, then effects, until nothing is pending), tasks and
// their timers.

#include "ui/runtime.hpp"

namespace ui {

namespace {

// Comparator for the timer heap: with push_heap/pop_heap it makes a min-heap, so the front is the
// earliest `due`, and equal `due` values come out in `seq` order (e.g. seq 3 before seq 5).
bool timer_later(const auto& a, const auto& b) {
  return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}
}  // namespace

// ---- settling ----

void Runtime::flush() {
  // Re-entrant calls from inside a render or effect return at once; the outer loop picks up
  // whatever they queued.
  if (flushing_) return;
  flushing_ = true;
  // Renders always drain before effects: each batch ends in `continue`, so renders queued by an
  // effect run before the next effect batch.
  for (std::size_t rounds = 0;; ++rounds) {
    // A bound on rounds, so a cycle of renders or effects that keep re-queueing each other fails
    // instead of looping forever.
    if (rounds > 100000) {
      detail::fail("updates do not settle: a render or effect keeps changing what it reads");
    }
    if (!pending_renders_.empty()) {
      // Moved out, then cleared, so work queued while this batch runs lands in a fresh queue for
      // the next round.
      auto batch = std::move(pending_renders_);
      pending_renders_.clear();
      // Stale refs get depth 0; they sort first and are skipped below.
      auto depth = [&](const detail::SlotRef& r) {
        auto& n = nodes_[r.index];
        return n.alive && n.gen == r.gen ? n.owner->depth : 0u;
      };
      // Shallower owners render first; stable_sort keeps enqueue order among equal depths.
      std::stable_sort(batch.begin(), batch.end(),
                       [&](const auto& a, const auto& b) { return depth(a) < depth(b); });
      for (auto ref : batch) {
        auto& n = nodes_[ref.index];
        if (!n.alive || n.gen != ref.gen) continue;
        // Cleared before running so the node can be queued again during this or a later round.
        n.queued = false;
        if (!leaf_needs_run(ref.index)) continue;
        detail::Anchor after{0, false, nodes_[ref.index].owner};
        rerender(nodes_[ref.index].owner, after);
      }
      continue;
    }
    if (!pending_effects_.empty()) {
      auto batch = std::move(pending_effects_);
      pending_effects_.clear();
      for (auto ref : batch) {
        auto& n = nodes_[ref.index];
        if (!n.alive || n.gen != ref.gen) continue;
        n.queued = false;
        if (leaf_needs_run(ref.index)) recompute(ref.index);
      }
      continue;
    }
    // Reached only when both queues are empty.
    break;
  }
  flushing_ = false;
  // add_timer skips waking while flushing, so the wake request is brought up to date here.
  request_wake();
  if (!edits_.empty() && !suppress_delivery_) host_.deliver(edits_.take());
}

// ---- tasks and timers ----

detail::TaskRef Runtime::start_task(std::coroutine_handle<> root, detail::TaskContext* context,
                                    bool track_first_run) {
  // Slots are reused from the free list; the generation bumped in finish_task keeps old refs to a
  // reused slot from matching.
  std::uint32_t index;
  if (!free_tasks_.empty()) {
    index = free_tasks_.back();
    free_tasks_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(tasks_.size());
    tasks_.emplace_back();
  }
  auto& slot = tasks_[index];
  slot.alive = true;
  slot.running = false;
  slot.cancelled = false;
  slot.root = root;
  slot.owner = &owner();
  detail::TaskRef ref{index, slot.gen};
  slot.owner->tasks.push_back(ref);
  context->runtime = this;
  context->ref = ref;
  // Runs the task up to its first suspension before returning; with `track_first_run` that first
  // run keeps the current `tracking_`.
  resume_impl(ref, root, track_first_run);
  return ref;
}

void spawn(Task<void> task) {
  Runtime& rt = Runtime::current();
  auto h = task.release();
  rt.start_task(h, &h.promise().context, false);
}

void Runtime::start_on(detail::Instance& owner, Task<void> task) {
  Enter enter(*this);
  // Sets `owner` as the context owner while start_task runs, which start_task reads through
  // `owner()`.
  detail::ContextScope context(*this, &owner, 0, false);
  auto h = task.release();
  start_task(h, &h.promise().context, false);
}

bool Runtime::task_alive(detail::TaskRef ref) const {
  return ref.index < tasks_.size() && tasks_[ref.index].alive && tasks_[ref.index].gen == ref.gen;
}

void Runtime::resume(detail::TaskRef ref, std::coroutine_handle<> h) {
  resume_impl(ref, h, false);
}

// Dead or cancelled tasks are never resumed; this is what drops late timers and callbacks.
void Runtime::resume_impl(detail::TaskRef ref, std::coroutine_handle<> h, bool keep_tracking) {
  if (!task_alive(ref) || tasks_[ref.index].cancelled) return;
  {
    detail::ContextScope context(*this, tasks_[ref.index].owner, keep_tracking ? tracking_ : 0,
                                 false);
    // `running` marks a frame that is executing, so cancel_task defers destroying it until
    // h.resume() returns.
    tasks_[ref.index].running = true;
    h.resume();
    tasks_[ref.index].running = false;
  }
  // `h` may be an inner awaited coroutine; only the root being done, or a cancel during this run,
  // ends the task.
  if (tasks_[ref.index].root.done() || tasks_[ref.index].cancelled) finish_task(ref);
}

// Idempotent: the generation check turns a second finish of the same ref into a no-op.
void Runtime::finish_task(detail::TaskRef ref) {
  auto& slot = tasks_[ref.index];
  if (!slot.alive || slot.gen != ref.gen) return;
  slot.alive = false;
  ++slot.gen;
  auto root = slot.root;
  auto* owner = slot.owner;
  slot.root = {};
  slot.owner = nullptr;
  free_tasks_.push_back(ref.index);
  if (owner) {
    auto& list = owner->tasks;
    for (auto& t : list) {
      if (t.index == ref.index && t.gen == ref.gen) {
        // Swap-and-pop, so the owner's task list does not keep start order.
        t = list.back();
        list.pop_back();
        break;
      }
    }
  }
  root.destroy();  // last: destructors of the frame may start or end other tasks
}

void Runtime::cancel_task(detail::TaskRef ref) {
  if (!task_alive(ref)) return;
  if (tasks_[ref.index].running) {
    // Destroying a frame that is on the stack is not possible; resume_impl finishes it once it
    // returns.
    tasks_[ref.index].cancelled = true;
  } else {
    finish_task(ref);
  }
}

void Runtime::add_timer(detail::TaskRef ref, Duration delay, std::coroutine_handle<> h) {
  timers_.push_back({host_.now() + delay, timer_seq_++, ref, h});
  std::push_heap(timers_.begin(), timers_.end(),
                 [](const Timer& a, const Timer& b) { return timer_later(a, b); });
  if (!flushing_) request_wake();
}

void Runtime::request_wake() {
  std::optional<TimePoint> want;
  if (!timers_.empty()) want = timers_.front().due;
  // The host is told only when the earliest due time changes; nullopt means no timers.
  if (want != requested_wake_) {
    requested_wake_ = want;
    host_.wake_at(want);
  }
}

void Runtime::run_timers() {
  Enter enter(*this);
  // The host's pending request was consumed by this call.
  requested_wake_.reset();
  auto later = [](const Timer& a, const Timer& b) { return timer_later(a, b); };
  // Each due timer is resumed and then flushed on its own, so its updates settle before the next
  // one; timers added with a zero delay during the loop also run in this call.
  while (!timers_.empty() && timers_.front().due <= host_.now()) {
    std::pop_heap(timers_.begin(), timers_.end(), later);
    Timer t = timers_.back();
    timers_.pop_back();
    resume_impl(t.ref, t.h, false);
    flush();
  }
  // The host's request was used up by this call: always state the next one.
  requested_wake_.reset();
  if (!timers_.empty()) requested_wake_ = timers_.front().due;
  host_.wake_at(requested_wake_);
}

}  // namespace ui
