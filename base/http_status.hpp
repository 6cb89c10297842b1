#pragma once

#include <string_view>

namespace base {

// Standard reason phrase of an HTTP status code ("Not Found"), empty for codes without one.
std::string_view reason_phrase(int status);

}  // namespace base
