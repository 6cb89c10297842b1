// A method and a request target straight into routing, past Beast's own checks on the target:
// the router's percent-decoding of each segment, the query parameters, and the decoder itself,
// which must give back any bytes it is handed fully escaped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "server/fuzz/fuzz_support.hpp"

namespace {

std::string escape_all(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

// Input: METHOD, a newline, then the target.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto method = input.substr(0, newline);
  const auto target = input.substr(newline + 1);

  http::Request request = http::request_for(method, target);
  fuzz::check_route(request);

  // Every key the query names is found, with the decoded value of its first pair (none when
  // that value holds a malformed escape).
  std::set<std::string> seen;
  std::string_view rest = request.query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    const auto eq = pair.find('=');
    const auto key = http::percent_decode(pair.substr(0, eq), true);
    if (!key || !seen.insert(*key).second) continue;
    const auto expected = eq == std::string_view::npos
                              ? std::optional<std::string>(std::string())
                              : http::percent_decode(pair.substr(eq + 1), true);
    fuzz::require(request.query_param(*key) == expected);
  }

  for (bool plus_is_space : {false, true}) {
    auto decoded = http::percent_decode(escape_all(target), plus_is_space);
    fuzz::require(decoded && *decoded == target);
    if (auto plain = http::percent_decode(target, plus_is_space))
      fuzz::require(plain->size() <= target.size());
  }
  return 0;
}
