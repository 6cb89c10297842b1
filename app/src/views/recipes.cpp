/*
 * Shows the selected client's recipe list under a heading that takes the focus, or a prompt to
 * pick a client while none is selected.
 */
#include "app/src/views/recipes.hpp"

#include <string>

#include "app/src/components/recipe_management.hpp"
#include "app/src/main/assets.hpp"
#include "app/src/state/app_state.hpp"

namespace app {

ui::Node RecipesView() {
  auto state = use_app_state();
  auto client = state.selected_client.get();
  // Keyed by the client's id, so choosing another client mounts a fresh list.
  return ui::fragment(
      ui::stylesheet(std::string(RECIPES_CSS)),
      ui::el("div", ui::id("recipes"), ui::attr("role", "main"),
             ui::el("h1", ui::attr("tabindex", "-1"), ui::attr("autofocus", ""), "Recipes"),
             client
                 ? ui::component(&RecipeManagement, RecipeManagementProps{*client})
                       .with_key(client->id)
                 : ui::el("div", ui::cls("no-client"), "Please select a client to view recipes")));
}

}  // namespace app
