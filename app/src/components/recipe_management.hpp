#pragma once
// The recipe list of one client, grouped by type: creating, renaming, retyping, deleting and
// opening recipes.

#include <cstdint>

#include "records/identity.hpp"
#include "records/recipe.hpp"
#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct RecipeManagementProps {
  records::Client client;
  friend bool operator==(const RecipeManagementProps&, const RecipeManagementProps&) = default;
};
// Loads the client's list when first shown; the owner keys it by the client, so another client
// gets a list (and a closed dialog) of its own.
ui::Node RecipeManagement(const RecipeManagementProps& props);

struct RecipeItemProps {
  records::Recipe recipe;
  // After a save or a delete went through: the owner reloads the list.
  ui::Callback<void()> on_update;
  // After a delete went through, before on_update: the owner moves the focus off the row.
  ui::Callback<void(records::RecipeType)> on_deleted;
  // The recipe was just created: its row takes the focus when it appears.
  bool take_focus = false;
  friend bool operator==(const RecipeItemProps&, const RecipeItemProps&) = default;
};
ui::Node RecipeItem(const RecipeItemProps& props);

struct RecipeModalProps {
  std::int64_t client_id = 0;
  ui::Callback<void()> on_close;
  // The service made the recipe: the owner closes the dialog and reloads the list.
  ui::Callback<void()> on_created;
  friend bool operator==(const RecipeModalProps&, const RecipeModalProps&) = default;
};
ui::Node RecipeModal(const RecipeModalProps& props);

}  // namespace app
