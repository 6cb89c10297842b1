/*
 * Allows http and https only when "//" is followed by at least one more character, and mailto only
 * with something after the colon. Any blank, control byte or DEL rejects the whole address first.
 */
#include "ui/embedded/external_url.hpp"

#include <cctype>
#include <string>

namespace ui::embedded {

bool is_openable_external_url(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.starts_with("//");
  if (scheme == "mailto") return !rest.empty();
  return false;
}

}  // namespace ui::embedded
