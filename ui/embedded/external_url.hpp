#pragma once
// Which addresses a host may hand to the system browser. The page asks for them, so a hostile
// or broken page must not get file:, javascript: or a desktop handler launched on its behalf.

#include <string_view>

namespace ui::embedded {

// True for absolute http:, https: and mailto: addresses (scheme case-insensitive) without
// control characters or blanks.
bool is_openable_external_url(std::string_view url);

}  // namespace ui::embedded
