/*
 * Exposes the linked-in page script as a view over its byte array, and builds the HTML document
 * that carries the security policy in a meta element and loads both scripts from their fixed
 * paths.
 */
#include "ui/page.hpp"

namespace ui {

namespace detail {
extern const char page_script_text[];
extern const std::size_t page_script_size;
}  // namespace detail

std::string_view page_script() {
  return {detail::page_script_text, detail::page_script_size};
}

std::string_view page_security_policy() {
  return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data:; font-src 'self'; connect-src 'self'; base-uri 'none'; "
         "form-action 'none'";
}

std::string page_html(std::string_view title) {
  std::string escaped;
  // Only <, > and & are escaped, which is enough for text inside <title>; quotes pass through
  // unchanged.
  for (char c : title) {
    switch (c) {
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '&':
        escaped += "&amp;";
        break;
      default:
        escaped += c;
    }
  }
  // The policy sits inside a double-quoted attribute, so its own text uses single quotes only.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += page_security_policy();
  out +=
      "\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += escaped;
  out += "</title>\n</head>\n<body>\n<script src=\"";
  out += kPageScriptPath;
  out += "\"></script>\n<script src=\"";
  out += kHostScriptPath;
  out += "\"></script>\n</body>\n</html>\n";
  return out;
}

}  // namespace ui
