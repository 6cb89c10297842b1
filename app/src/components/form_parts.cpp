#include "app/src/components/form_parts.hpp"

namespace app {

ui::Node error_line(const std::optional<Error>& error) {
  if (!error) return ui::none();
  // Announced as it appears: a screen reader says what went wrong without a search for it.
  return ui::el("div", ui::cls("error"), ui::attr("role", "alert"), error->display());
}

}  // namespace app
