#pragma once

#include <string>
#include <string_view>

namespace base {

// Appends `text` as a JSON string literal, quotes included. The result is always valid JSON
// and also a valid JavaScript literal:
// - `"` and `\` are escaped; \b \f \n \r \t take their short forms, other control characters
//   become \u00XX;
// - U+2028 and U+2029 are escaped (JavaScript before ES2019 ends a line at them);
// - malformed UTF-8 (stray continuation bytes, truncated or overlong sequences, surrogates,
//   code points beyond U+10FFFF) becomes U+FFFD, one per offending byte, because text that
//   never came from JSON (typed input, quoted bad requests) can contain anything.
// Everything else, including "/" and DEL, passes through unchanged.
void append_json_string(std::string& out, std::string_view text);

}  // namespace base
