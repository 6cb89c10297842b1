#pragma once
// The page-side script (ui/js/page.js), compiled into the library so every host serves the same
// bytes the tests were written against.

#include <string>
#include <string_view>

namespace ui {

// The text of ui/js/page.js.
std::string_view page_script();

// A complete HTML document for the application: `title`, the page script and the host's
// transport `shim` (ui/PROTOCOL.md), inlined. The body is the application root.
std::string page_html(std::string_view title, std::string_view shim);

}  // namespace ui
