#pragma once
// What every dialog shares: it is announced as a modal dialog named by its heading, it takes
// focus when it opens (so keys reach it), and Escape closes it.

#include <string>
#include <utility>

#include "ui/node.hpp"

namespace app {

// A keydown listener, for the dialog's outermost element: Escape pressed anywhere inside calls
// `close`. Other keys pass.
template <class F>
ui::Listener close_on_escape(F close) {
  return ui::on("keydown", [close = std::move(close)](const ui::Event& e) mutable {
    if (e.key == "Escape") close();
  });
}

// The dialog box (the element inside the backdrop) with the attributes that make it a modal
// dialog named by its heading `heading_id`. It takes focus when it opens, unless `take_focus` is
// false because a field inside it does (`autofocus` on that field instead).
inline ui::Node as_dialog(ui::Node box, const std::string& heading_id, bool take_focus = true) {
  box.attrs.push_back({"role", "dialog"});
  box.attrs.push_back({"aria-modal", "true"});
  box.attrs.push_back({"aria-labelledby", heading_id});
  box.attrs.push_back({"tabindex", "-1"});
  if (take_focus) box.attrs.push_back({"autofocus", ""});
  return box;
}

}  // namespace app
