#include "app/src/components/recipe_macros.hpp"

namespace app {

// The panel is being built; until then the editor shows its place empty.
ui::Node RecipeMacros(const RecipeMacrosProps&) {
  return ui::el("div", ui::cls("recipe-macros"));
}

}  // namespace app
