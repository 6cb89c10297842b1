#pragma once
// Percent-encoding for path segments and query values the application writes itself.

#include <optional>
#include <string>
#include <string_view>

namespace app {

// Every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") becomes "%"
// and two upper-case hexadecimal digits; a blank therefore becomes %20, never "+".
std::string percent_encode(std::string_view text);

// Decodes %XX escapes (either case of hex digit). A "%" not followed by two hexadecimal
// digits is kept as written. None when the decoded bytes are not valid UTF-8.
std::optional<std::string> percent_decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

}  // namespace app
