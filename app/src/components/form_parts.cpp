#include "app/src/components/form_parts.hpp"

namespace app {

ui::Node error_line(const std::optional<Error>& error) {
  if (!error) return ui::none();
  return ui::el("div", ui::cls("error"), error->display());
}

}  // namespace app
