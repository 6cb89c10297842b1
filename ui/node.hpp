#pragma once
// The description a component returns: elements, text, fragments, child components and
// document-head links. Nodes are plain values; the runtime diffs the new description against the
// one it committed last and sends the difference to the page.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/callback.hpp"

namespace ui {

class Node;

namespace detail {
struct Instance;

// A component call with its props, type-erased. Identity of the component type is the address of
// its function; props are compared by value (handlers inside them by identity).
class ComponentBase {
 public:
  virtual ~ComponentBase() = default;
  virtual void (*type() const)() = 0;
  virtual bool same_props(const ComponentBase& other) const = 0;
  virtual Node render() const = 0;
};
}  // namespace detail

// What a listened event carries back from the page.
struct Event {
  std::string type;
  std::string value;  // the target's `value` property ("" where it has none)
  bool checked = false;
  std::string key;  // keyboard events: the key pressed ("Enter", "a"); "" for other events
};

using Handler = Callback<void(const Event&)>;

// Listener flags, decided by the page synchronously before the event reaches the runtime.
enum ListenerFlags : std::uint8_t {
  no_flags = 0,
  prevent_default = 1,
  stop_propagation = 2,
};

struct Attr {
  std::string name;
  std::string value;
  friend bool operator==(const Attr&, const Attr&) = default;
};

using PropValue = std::variant<std::string, bool>;
struct Prop {
  std::string name;
  PropValue value;
  friend bool operator==(const Prop&, const Prop&) = default;
};

struct Listener {
  std::string event;
  std::uint8_t flags = no_flags;
  Handler handler;
  friend bool operator==(const Listener&, const Listener&) = default;
};

struct Style {
  std::string name;
  std::string value;
};

struct Key {
  std::string value;
};

enum class NodeKind : std::uint8_t { empty, element, text, fragment, component, head };

class Node {
 public:
  Node() = default;

  NodeKind kind = NodeKind::empty;
  std::string tag;  // element tag, text content, or the rel of a head link
  std::string key;
  bool keyed = false;
  std::vector<Attr> attrs;
  std::vector<Prop> props;
  std::vector<Listener> listeners;
  std::vector<Node> children;
  std::shared_ptr<const detail::ComponentBase> component;

  // Filled in by the runtime once the node is committed to the page.
  std::uint32_t dom = 0;
  detail::Instance* instance = nullptr;

  // A keyed child keeps its state across reorderings; a changed key creates it afresh.
  Node&& with_key(std::string k) && {
    key = std::move(k);
    keyed = true;
    return std::move(*this);
  }
  Node&& with_key(std::int64_t k) && { return std::move(*this).with_key(std::to_string(k)); }

  // Deep comparison of descriptions, so markup can be passed as props. Handlers compare by
  // identity; runtime bookkeeping (dom, instance) is ignored.
  friend bool operator==(const Node& a, const Node& b);
};

// ---- attribute-like arguments of el() ----

inline Attr attr(std::string name, std::string value) {
  return {std::move(name), std::move(value)};
}
inline Attr cls(std::string value) {
  return {"class", std::move(value)};
}
inline Attr id(std::string value) {
  return {"id", std::move(value)};
}
inline Attr href(std::string value) {
  return {"href", std::move(value)};
}
inline Attr type(std::string value) {
  return {"type", std::move(value)};
}
inline Attr placeholder(std::string value) {
  return {"placeholder", std::move(value)};
}
inline Style style(std::string name, std::string value) {
  return {std::move(name), std::move(value)};
}
inline Key key(std::string value) {
  return {std::move(value)};
}
inline Key key(std::int64_t value) {
  return {std::to_string(value)};
}

// Properties are set on the live DOM object, not as attributes, and only when they differ there.
inline Prop prop(std::string name, PropValue v) {
  return {std::move(name), std::move(v)};
}
inline Prop value(std::string v) {
  return {"value", std::move(v)};
}
inline Prop checked(bool v) {
  return {"checked", v};
}
inline Prop disabled(bool v) {
  return {"disabled", v};
}

template <class F>
Listener on(std::string event, F&& f, std::uint8_t flags = no_flags) {
  if constexpr (std::is_invocable_v<F&, const Event&>) {
    return {std::move(event), flags, Handler(std::forward<F>(f))};
  } else {
    static_assert(std::is_invocable_v<F&>, "a handler takes no argument or a const ui::Event&");
    return {std::move(event), flags,
            Handler([f = std::forward<F>(f)](const Event&) mutable { f(); })};
  }
}
template <class F>
Listener on_click(F&& f, std::uint8_t flags = no_flags) {
  return on("click", std::forward<F>(f), flags);
}
// The text of the field after each keystroke.
template <class F>
Listener on_input(F&& f) {
  return {"input", no_flags,
          Handler([f = std::forward<F>(f)](const Event& e) mutable { f(e.value); })};
}
template <class F>
Listener on_change(F&& f) {
  return on("change", std::forward<F>(f));
}
// Form submission never reaches the network: the page always prevents it.
template <class F>
Listener on_submit(F&& f) {
  return on("submit", std::forward<F>(f), prevent_default);
}

// ---- node builders ----

Node text(std::string content);
Node none();

namespace detail {
inline void add(Node& n, Attr a) {
  if (a.name == "class") {
    for (auto& existing : n.attrs) {
      if (existing.name == "class") {
        if (!a.value.empty()) existing.value += (existing.value.empty() ? "" : " ") + a.value;
        return;
      }
    }
  }
  n.attrs.push_back(std::move(a));
}
void add(Node& n, Style s);
inline void add(Node& n, Prop p) {
  n.props.push_back(std::move(p));
}
inline void add(Node& n, Listener l) {
  n.listeners.push_back(std::move(l));
}
inline void add(Node& n, Key k) {
  n.key = std::move(k.value);
  n.keyed = true;
}
inline void add(Node& n, Node child) {
  if (child.kind != NodeKind::empty || child.keyed) n.children.push_back(std::move(child));
}
inline void add(Node& n, std::vector<Node> children) {
  if (n.children.empty()) {
    std::erase_if(children, [](const Node& c) { return c.kind == NodeKind::empty && !c.keyed; });
    n.children = std::move(children);
    return;
  }
  n.children.reserve(n.children.size() + children.size());
  for (auto& c : children) add(n, std::move(c));
}
inline void add(Node& n, std::string_view s) {
  n.children.push_back(text(std::string(s)));
}
inline void add(Node& n, const char* s) {
  add(n, std::string_view(s));
}
inline void add(Node& n, const std::string& s) {
  add(n, std::string_view(s));
}
inline void add(Node& n, std::string&& s) {
  n.children.push_back(text(std::move(s)));
}
}  // namespace detail

namespace detail {
template <class T>
constexpr bool is_child =
    std::is_same_v<std::decay_t<T>, Node> || std::is_convertible_v<T, std::string_view>;
template <class T>
constexpr bool is_attr =
    std::is_same_v<std::decay_t<T>, Attr> || std::is_same_v<std::decay_t<T>, Style>;
}  // namespace detail

// el("div", cls("row"), on_click(f), "text", child, std::vector<Node>{...})
template <class... Args>
Node el(std::string tag, Args&&... args) {
  Node n;
  n.kind = NodeKind::element;
  n.tag = std::move(tag);
  // Sized up front: growing these vectors would move whole nodes around.
  constexpr std::size_t children = (std::size_t{0} + ... + (detail::is_child<Args> ? 1 : 0));
  constexpr std::size_t attrs = (std::size_t{0} + ... + (detail::is_attr<Args> ? 1 : 0));
  if constexpr (children > 0) n.children.reserve(children);
  if constexpr (attrs > 0) n.attrs.reserve(attrs);
  (detail::add(n, std::forward<Args>(args)), ...);
  return n;
}

template <class... Args>
Node fragment(Args&&... args) {
  Node n;
  n.kind = NodeKind::fragment;
  (detail::add(n, std::forward<Args>(args)), ...);
  return n;
}

// A link in the document head (stylesheet, icon). Rendered out of place and de-duplicated: any
// number of components may link the same file; it stays while one of them is mounted.
Node head_link(std::string rel, std::string href);
inline Node stylesheet(std::string href) {
  return head_link("stylesheet", std::move(href));
}
inline Node icon(std::string href) {
  return head_link("icon", std::move(href));
}

namespace detail {
template <class P>
class ComponentWithProps final : public ComponentBase {
 public:
  ComponentWithProps(Node (*fn)(const P&), P props) : fn_(fn), props_(std::move(props)) {}
  void (*type() const)() override { return reinterpret_cast<void (*)()>(fn_); }
  bool same_props(const ComponentBase& other) const override {
    return props_ == static_cast<const ComponentWithProps&>(other).props_;
  }
  Node render() const override { return fn_(props_); }

 private:
  Node (*fn_)(const P&);
  P props_;
};

class ComponentWithoutProps final : public ComponentBase {
 public:
  explicit ComponentWithoutProps(Node (*fn)()) : fn_(fn) {}
  void (*type() const)() override { return reinterpret_cast<void (*)()>(fn_); }
  bool same_props(const ComponentBase&) const override { return true; }
  Node render() const override { return fn_(); }

 private:
  Node (*fn_)();
};
}  // namespace detail

// A child component: a function of its props. The child re-renders when the props differ
// (operator==) from the ones it last rendered with, or when a signal it read changes.
template <class P>
requires std::equality_comparable<P> Node component(Node (*fn)(const P&), P props) {
  Node n;
  n.kind = NodeKind::component;
  n.component = std::make_shared<detail::ComponentWithProps<P>>(fn, std::move(props));
  return n;
}
Node component(Node (*fn)());

}  // namespace ui
