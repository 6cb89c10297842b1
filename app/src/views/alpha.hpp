#pragma once
// The closed-alpha waitlist page: opening it registers a visit; the visitor then fills their
// entry, or sees what they registered before. Public.

#include "ui/node.hpp"

namespace app {

ui::Node AlphaView();

}  // namespace app
