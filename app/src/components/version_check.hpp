#pragma once
// The notice that a newer application version exists, checked once when the layout mounts.

#include <string_view>

#include "ui/node.hpp"

namespace app {

// The version this build reports to the user.
inline constexpr std::string_view APP_VERSION = "1.1.0";

// True when the first three numeric pieces of `latest` are greater than those of `current`.
// Pieces that are not plain 32-bit unsigned decimals are skipped; fewer than three numbers on
// either side never counts as newer.
bool is_newer_version(std::string_view latest, std::string_view current);

ui::Node VersionCheck();

}  // namespace app
