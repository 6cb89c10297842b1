/*
 * Turns each added pattern into segments once. A request is matched by splitting its path as sent,
 * percent-decoding each segment, and comparing it with every route in the order they were added.
 * The first route whose segments and method both fit wins and puts its placeholder values in
 * request.params. Routes that fit only the path collect their methods for a 405. invoke runs the
 * chosen handler and turns exceptions into responses.
 */
#include "server/http/router.hpp"

#include <cstdio>
#include <exception>

namespace http {

namespace {

// A leading slash is skipped and every slash ends a segment, so "/a/" gives "a" and "" while "/a"
// gives only "a", and "/" gives one empty segment.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = path.starts_with('/') ? 1 : 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool is_placeholder(std::string_view s) {
  // A placeholder needs a name between the braces, so "{}" stays a literal segment.
  return s.size() > 2 && s.front() == '{' && s.back() == '}';
}

// The path as sent, when the request came over the wire: a placeholder must be able to hold
// an encoded "/" (a recipe titled "Lunch / day 2"), so segments are split before decoding.
std::string_view raw_path(const Request& request) {
  if (request.target.empty()) return request.path;
  return std::string_view(request.target).substr(0, request.target.find('?'));
}

}  // namespace

void Router::add(std::string method, std::string pattern, Handler handler, Execution execution) {
  Compiled c{Route{std::move(method), std::move(pattern), std::move(handler), execution}, {}};
  for (auto seg : split_path(c.route.pattern)) c.segments.emplace_back(seg);
  // Both vectors hold copies. A Match points into compiled_, so a later add may move routes that
  // an earlier Match still points at.
  compiled_.push_back(c);
  routes_.push_back(c.route);
}

Match Router::match(Request& request) const {
  std::vector<std::string> segments;
  const bool encoded = !request.target.empty();
  for (auto raw : split_path(raw_path(request))) {
    if (!encoded) {
      segments.emplace_back(raw);
      continue;
    }
    auto decoded = percent_decode(raw, false);
    if (!decoded) return {};  // a malformed escape matches no route
    segments.push_back(std::move(*decoded));
  }
  Match result;
  for (const auto& c : compiled_) {
    if (c.segments.size() != segments.size()) continue;
    std::vector<std::pair<std::string, std::string>> params;
    bool ok = true;
    for (std::size_t i = 0; i < segments.size() && ok; ++i) {
      const auto& want = c.segments[i];
      if (is_placeholder(want)) {
        // An empty segment, as in "//", never fills a placeholder.
        if (segments[i].empty())
          ok = false;
        else
          params.emplace_back(want.substr(1, want.size() - 2), segments[i]);
      } else {
        ok = want == segments[i];
      }
    }
    if (!ok) continue;
    if (c.route.method == request.method) {
      request.params = std::move(params);
      result.route = &c.route;
      return result;
    }
    result.path_known = true;
    if (result.allow.find(c.route.method) == std::string::npos) {
      if (!result.allow.empty()) result.allow += ", ";
      result.allow += c.route.method;
    }
  }
  return result;
}

Response invoke(const Route& route, Request& request) {
  try {
    return route.handler(request);
  } catch (const Error& e) {
    auto response = Response::error(e.status(), e.what());
    response.headers = e.headers();
    return response;
  } catch (const std::exception& e) {
    // Only the log gets the exception's text; the client sees a generic 500.
    std::fprintf(stderr, "error: %s %s: %s\n", request.method.c_str(), request.path.c_str(),
                 e.what());
    return Response::error(500, "internal error");
  }
}

}  // namespace http
