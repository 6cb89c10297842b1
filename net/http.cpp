/*
 * Helpers for the HTTP vocabulary: method names, the 2xx success range, header lookup that ignores
 * case, and status text. Status text joins the code with the reason phrase that base supplies.
 */
#include "net/http.hpp"

#include "base/http_status.hpp"

namespace net {

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
  }
  return "GET";
}

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

bool Response::ok() const {
  return is_success(status);
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (const auto& [field, value] : headers) {
    if (field.size() != name.size()) continue;
    bool same = true;
    // Compares byte by byte with ASCII letters folded, only once the lengths match, so
    // "Content-Type" finds "content-type". The first match in received order wins.
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(field[i]) == lower(name[i]);
    if (same) return std::string_view(value);
  }
  return std::nullopt;
}

std::string_view reason_phrase(int status) {
  return base::reason_phrase(status);
}

// A code without a phrase gives just its digits, with no trailing blank.
std::string status_text(int status) {
  std::string text = std::to_string(status);
  if (auto phrase = reason_phrase(status); !phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  return text;
}

}  // namespace net
