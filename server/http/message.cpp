/*
 * Provides the request and response helpers that routing and handlers use: header, path parameter,
 * query parameter and cookie lookups, JSON error bodies, and percent-decoding. Query parameters
 * and cookies are parsed again from the raw strings on every call. request_for splits a target at
 * its first '?'. It keeps the query raw and decodes the path without turning '+' into a space, and
 * it falls back to the raw path when an escape in it is malformed.
 */
#include "server/http/message.hpp"

#include <algorithm>

#include "base/http_status.hpp"
#include "base/json_string.hpp"

namespace http {

namespace {

// Folds only ASCII letters, so any other byte must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Returns -1 for anything that is not a hex digit, and percent_decode treats that as a malformed
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strips only spaces and tabs at each end; other whitespace is kept.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Returns the first header whose name matches case-insensitively, so any later header with the
// same name is never seen.
std::optional<std::string_view> Request::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (iequals(name, lower_name)) return std::string_view(value);
  return std::nullopt;
}

std::optional<std::string_view> Request::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return std::string_view(value);
  return std::nullopt;
}

// Each key is decoded with '+' as a space, and the first pair whose decoded key matches wins. A
// key with no '=' gives an empty string. A malformed value gives nullopt instead of moving on to a
// later pair, so 'a=%zz&a=1' yields nullopt for a. Pairs whose key is malformed are skipped.
std::optional<std::string> Request::query_param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    auto eq = pair.find('=');
    auto key = percent_decode(pair.substr(0, eq), true);
    if (!key || *key != name) continue;
    if (eq == std::string_view::npos) return std::string{};
    return percent_decode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

// Searches every Cookie header in order, splitting each on ';' and skipping pairs that have no
// '='. Names are trimmed but not decoded. The trimmed value is a view into the header's own
// string, so it lives only as long as this Request. For example, 'a=1; b = 2 ' gives '2' for b.
std::optional<std::string_view> Request::cookie(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (!iequals(key, "cookie")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      auto semi = rest.find(';');
      std::string_view pair = trim(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      auto eq = pair.find('=');
      if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name)
        return trim(pair.substr(eq + 1));
    }
  }
  return std::nullopt;
}

Response Response::json(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Response Response::error(int status, std::string_view message) {
  return json(status, error_body(message));
}

Response Response::no_content() {
  Response r;
  r.status = 204;
  // The content type is cleared as well, since a 204 response has no body.
  r.content_type.clear();
  return r;
}

std::string error_body(std::string_view message) {
  std::string out = "{\"error\":";
  base::append_json_string(out, message);
  out += '}';
  return out;
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // An escape needs two characters after '%'. For '%4', i+2 equals the size, so the whole
      // decode fails rather than passing the '%' through.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // The decoded byte may be any value, NUL included.
      out += char(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view reason(int status) {
  auto phrase = base::reason_phrase(status);
  return phrase.empty() ? std::string_view("Unknown") : phrase;
}

Request request_for(std::string_view method, std::string_view target) {
  Request r;
  r.method = std::string(method);
  r.target = std::string(target);
  auto q = target.find('?');
  std::string_view raw_path = target.substr(0, q);
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  // A path with a malformed escape, such as '/a%zz', is kept raw rather than rejected.
  r.path = percent_decode(raw_path, false).value_or(std::string(raw_path));
  return r;
}

}  // namespace http
