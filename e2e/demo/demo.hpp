#pragma once
// The root of the host-test application (see demo.cpp).

#include "ui/node.hpp"

namespace demo {

ui::Node Root();

}  // namespace demo
