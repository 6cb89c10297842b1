#pragma once
// The page-side script (ui/js/page.js), compiled into the library so every host serves the same
// bytes the tests were written against.

#include <string>
#include <string_view>

namespace ui {

// The text of ui/js/page.js.
std::string_view page_script();

// Where the page loads its two scripts from: the page script and the host's transport shim
// (ui/PROTOCOL.md). Every host serves both (ui::serve_path).
inline constexpr std::string_view kPageScriptPath = "/ui/page.js";
inline constexpr std::string_view kHostScriptPath = "/ui/host.js";

// A complete HTML document for the application: `title`, then the page script and the host's
// shim, loaded from the host rather than inlined, so that the page runs under
// page_security_policy() with no inline script at all. The body is the application root.
std::string page_html(std::string_view title);

// The Content-Security-Policy of the page, in the page itself (a <meta> element, so every host
// applies the same one): scripts, styles, images and connections from the page's own origin
// only (the application's `style` attributes are allowed), no plugins, frames, base or form
// targets. A host that sends headers adds `frame-ancestors 'none'`, which a <meta> cannot carry.
std::string_view page_security_policy();

}  // namespace ui
