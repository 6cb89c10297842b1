#pragma once
// The foods page: the selected client's food library, or a hint to select a client.

#include "ui/node.hpp"

namespace app {

ui::Node FoodView();

}  // namespace app
