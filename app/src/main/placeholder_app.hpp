#pragma once
// Stand-in for the application's root component until `App` exists: the programs start with
// this one meanwhile. Replace it in desktop_main.cpp and web_main.cpp (and in
// app/programs.cmake) once `App` is written.

#include "ui/node.hpp"

namespace app {

ui::Node PlaceholderApp();

}  // namespace app
