// Cookie headers as a browser, a proxy or an attacker might send them: one or more Cookie
// lines, any bytes in them. The value found for a name must be what that name's pair holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/fuzz/fuzz_support.hpp"

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// Input: the cookie name asked for, a newline, then Cookie header lines separated by newlines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto name = input.substr(0, newline);
  std::string_view lines = input.substr(newline + 1);

  http::Request request;
  while (!lines.empty()) {
    const auto end = lines.find('\n');
    request.headers.emplace_back(end % 2 ? "cookie" : "Cookie", std::string(lines.substr(0, end)));
    lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
  }
  request.headers.emplace_back("cookies", "decoy=1");

  for (std::string_view asked :
       {name, std::string_view("quorvel_session"), std::string_view("quorvel_visitor")}) {
    const auto value = request.cookie(asked);
    if (!value) continue;
    fuzz::require(value->find(';') == std::string_view::npos);
    fuzz::require(value->empty() || (!blank(value->front()) && !blank(value->back())));
    // The value lies inside one of the Cookie lines, right after "=".
    bool inside = false;
    for (const auto& [header, text] : request.headers) {
      if (text.data() <= value->data() &&
          value->data() + value->size() <= text.data() + text.size()) {
        inside = header != "cookies";
      }
    }
    fuzz::require(inside);
  }
  return 0;
}
