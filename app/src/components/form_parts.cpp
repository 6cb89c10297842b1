#include "app/src/components/form_parts.hpp"

namespace app {

namespace {
bool mark_first_field(ui::Node& n) {
  if (n.kind == ui::NodeKind::element &&
      (n.tag == "input" || n.tag == "select" || n.tag == "textarea")) {
    n.attrs.push_back({"autofocus", ""});
    return true;
  }
  for (auto& child : n.children) {
    if (mark_first_field(child)) return true;
  }
  return false;
}
}  // namespace

ui::Node takes_focus(ui::Node part) {
  mark_first_field(part);
  return part;
}

ui::Node error_line(const std::optional<Error>& error) {
  if (!error) return ui::none();
  // Announced as it appears: a screen reader says what went wrong without a search for it.
  return ui::el("div", ui::cls("error"), ui::attr("role", "alert"), error->display());
}

}  // namespace app
