/*
 * Maps Route values to and from URL paths through one static table. Each row pairs a Kind with a
 * name, a slash-separated pattern, a public flag and a page builder. format walks the row's
 * pattern segments and substitutes the id or the percent-encoded code. parse cuts off the fragment
 * and query, splits and decodes the path, then tries the rows in order and returns the first whose
 * segments all match. kind_name, is_public and page_for find a kind's row by index, which relies
 * on the rows following the enumeration's order.
 */
#include "app/src/main/route.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <vector>

#include "app/src/main/percent_encoding.hpp"
#include "app/src/views/account.hpp"
#include "app/src/views/alpha.hpp"
#include "app/src/views/client.hpp"
#include "app/src/views/food.hpp"
#include "app/src/views/recipe.hpp"
#include "app/src/views/recipes.hpp"
#include "app/src/views/invite.hpp"
#include "app/src/views/password_reset.hpp"
#include "ui/runtime.hpp"

namespace app {
namespace {

// The route table: one row per variant, in matching order. A pattern segment in braces is the
// parameter: {id} a 64-bit integer, {code} any text. Adding a page is adding its row here.
struct Row {
  Route::Kind kind;
  std::string_view name;
  std::string_view pattern;
  bool is_public;  // shown without a signed-in user
  ui::Node (*page)(const Route&);
};

const std::array<Row, 9>& rows() {
  using K = Route::Kind;
  static const std::array<Row, 9> table = {{
      {K::RecipesView, "RecipesView", "/", false,
       [](const Route&) { return ui::component(&RecipesView); }},
      {K::RecipeView, "RecipeView", "/recipe/{id}", false,
       [](const Route& r) {
         return ui::component(&RecipeView, RecipeViewProps{r.id()}).with_key(r.id());
       }},
      {K::ClientView, "ClientView", "/client", false,
       [](const Route&) { return ui::component(&ClientView); }},
      {K::FoodView, "FoodView", "/food", false,
       [](const Route&) { return ui::component(&FoodView); }},
      {K::AlphaView, "AlphaView", "/alpha", true,
       [](const Route&) { return ui::component(&AlphaView); }},
      {K::ForgotPasswordView, "ForgotPasswordView", "/auth/forgot-password", true,
       [](const Route&) { return ui::component(&ForgotPasswordView); }},
      {K::PasswordResetConfirmView, "PasswordResetConfirmView", "/auth/reset", true,
       [](const Route&) { return ui::component(&PasswordResetConfirmView); }},
      {K::InviteView, "InviteView", "/invite/{code}", true,
       [](const Route& r) {
         return ui::component(&InviteView, InviteViewProps{r.code()}).with_key(r.code());
       }},
      {K::AccountView, "AccountView", "/account", false,
       [](const Route&) { return ui::component(&AccountView); }},
  }};
  return table;
}

const Row& row(Route::Kind kind) {
  // The row is found by the enumeration value; a table out of step with Kind aborts on the first
  // lookup of a mismatched kind.
  const Row& r = rows()[static_cast<std::size_t>(kind)];
  if (r.kind != kind) std::abort();  // rows are in the order of the enumeration
  return r;
}

// The pattern's segments after the leading "/" ("/" alone has one empty segment).
std::vector<std::string_view> pattern_segments(std::string_view pattern) {
  std::vector<std::string_view> out;
  // This drops the leading '/', which every pattern in the table has.
  pattern.remove_prefix(1);
  for (;;) {
    auto slash = pattern.find('/');
    // An npos length takes the rest, so the last segment is always pushed: "/recipe/{id}" gives
    // "recipe" and "{id}".
    out.push_back(pattern.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    pattern.remove_prefix(slash + 1);
  }
}

// Decimal digits with an optional leading "+" or "-", fitting in 64 bits.
std::optional<std::int64_t> parse_id(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Magnitude as unsigned so that the most negative value parses too.
  std::uint64_t magnitude = 0;
  // from_chars rejects a second sign and any magnitude beyond 64 unsigned bits; the end check
  // rejects trailing text such as "12a".
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > max + 1) return std::nullopt;
    // max + 1 is 9223372036854775808, whose positive form does not fit in int64, so it maps
    // straight to the minimum.
    return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > max) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// This splits on every '/', so "food/" gives "food" and an empty segment, which no pattern of two
// segments matches.
std::vector<std::string> split_segments(std::string_view path) {
  std::vector<std::string> segments;
  for (;;) {
    auto slash = path.find('/');
    std::string_view raw = path.substr(0, slash);
    // A segment that is not UTF-8 once decoded is taken as written.
    segments.push_back(percent_decode_utf8(raw).value_or(std::string(raw)));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

}  // namespace

Route Route::recipe_view(std::int64_t id) {
  Route r(Kind::RecipeView);
  r.id_ = id;
  return r;
}

Route Route::invite_view(std::string code) {
  Route r(Kind::InviteView);
  r.code_ = std::move(code);
  return r;
}

std::string Route::format() const {
  std::string out;
  for (auto segment : pattern_segments(row(kind_).pattern)) {
    out += '/';
    if (segment == "{id}") {
      // to_string writes a leading '-' for a negative id, which parse_id reads back.
      out += std::to_string(id_);
    } else if (segment == "{code}") {
      // Encoding keeps a '/' in the code from adding a segment: "a/b" becomes "a%2Fb".
      out += percent_encode(code_);
    } else {
      out += segment;
    }
  }
  return out;
}

std::optional<Route> Route::parse(std::string_view path) {
  // The fragment is cut first, so a '?' inside the fragment is discarded with it.
  path = path.substr(0, path.find('#'));
  path = path.substr(0, path.find('?'));
  if (path.empty() || path.front() != '/') return std::nullopt;
  // Dropping the leading '/' lines the segments up with pattern_segments: "/recipe/42" gives
  // "recipe" and "42".
  const auto segments = split_segments(path.substr(1));

  for (const Row& r : rows()) {
    const auto pattern = pattern_segments(r.pattern);
    if (segments.size() != pattern.size()) continue;
    // A fresh Route is built for each row, so an id or code taken by a row that later fails never
    // reaches another row's result.
    Route route(r.kind);
    bool matches = true;
    for (std::size_t i = 0; i < segments.size() && matches; ++i) {
      if (pattern[i] == "{id}") {
        auto id = parse_id(segments[i]);
        matches = id.has_value();
        if (id) route.id_ = *id;
      } else if (pattern[i] == "{code}") {
        // Any decoded text matches, including empty text: "/invite/" yields InviteView with an
        // empty code.
        route.code_ = segments[i];
      } else {
        matches = segments[i] == pattern[i];
      }
    }
    // The first matching row wins, so the table order decides between overlapping patterns.
    if (matches) return route;
  }
  return std::nullopt;
}

std::string_view kind_name(Route::Kind kind) {
  return row(kind).name;
}

bool is_public(const Route& route) {
  return row(route.kind()).is_public;
}

ui::Node page_for(const Route& route) {
  return row(route.kind()).page(route);
}

}  // namespace app
