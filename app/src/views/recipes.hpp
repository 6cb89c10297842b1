#pragma once
// The recipe list of the selected client ("/").

#include "ui/node.hpp"

namespace app {

ui::Node RecipesView();

}  // namespace app
