#include "app/src/main/route.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include "app/src/main/percent_encoding.hpp"

namespace app {
namespace {

// One pattern per variant, in matching order. An empty pattern segment is the parameter.
struct Pattern {
  Route::Kind kind;
  std::vector<std::string_view> segments;
};

const std::array<Pattern, 9>& patterns() {
  using K = Route::Kind;
  static const std::array<Pattern, 9> table = {{
      {K::RecipesView, {""}},
      {K::RecipeView, {"recipe", {}}},
      {K::ClientView, {"client"}},
      {K::FoodView, {"food"}},
      {K::AlphaView, {"alpha"}},
      {K::ForgotPasswordView, {"auth", "forgot-password"}},
      {K::PasswordResetConfirmView, {"auth", "reset"}},
      {K::InviteView, {"invite", {}}},
      {K::AccountView, {"account"}},
  }};
  return table;
}

bool is_parameter(const Pattern& p, std::size_t i) {
  return (p.kind == Route::Kind::RecipeView || p.kind == Route::Kind::InviteView) && i == 1;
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
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > max + 1) return std::nullopt;
    return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > max) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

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
  switch (kind_) {
    case Kind::RecipesView:
      return "/";
    case Kind::RecipeView:
      return "/recipe/" + std::to_string(id_);
    case Kind::ClientView:
      return "/client";
    case Kind::FoodView:
      return "/food";
    case Kind::AlphaView:
      return "/alpha";
    case Kind::ForgotPasswordView:
      return "/auth/forgot-password";
    case Kind::PasswordResetConfirmView:
      return "/auth/reset";
    case Kind::InviteView:
      return "/invite/" + percent_encode(code_);
    case Kind::AccountView:
      return "/account";
  }
  return "/";
}

std::optional<Route> Route::parse(std::string_view path) {
  path = path.substr(0, path.find('#'));
  path = path.substr(0, path.find('?'));
  if (path.empty() || path.front() != '/') return std::nullopt;
  const auto segments = split_segments(path.substr(1));

  for (const Pattern& p : patterns()) {
    if (segments.size() != p.segments.size()) continue;
    Route route(p.kind);
    bool matches = true;
    for (std::size_t i = 0; i < segments.size() && matches; ++i) {
      if (!is_parameter(p, i)) {
        matches = segments[i] == p.segments[i];
      } else if (p.kind == Kind::RecipeView) {
        auto id = parse_id(segments[i]);
        matches = id.has_value();
        if (id) route.id_ = *id;
      } else {
        route.code_ = segments[i];
      }
    }
    if (matches) return route;
  }
  return std::nullopt;
}

std::string_view kind_name(Route::Kind kind) {
  switch (kind) {
    case Route::Kind::RecipesView:
      return "RecipesView";
    case Route::Kind::RecipeView:
      return "RecipeView";
    case Route::Kind::ClientView:
      return "ClientView";
    case Route::Kind::FoodView:
      return "FoodView";
    case Route::Kind::AlphaView:
      return "AlphaView";
    case Route::Kind::ForgotPasswordView:
      return "ForgotPasswordView";
    case Route::Kind::PasswordResetConfirmView:
      return "PasswordResetConfirmView";
    case Route::Kind::InviteView:
      return "InviteView";
    case Route::Kind::AccountView:
      return "AccountView";
  }
  return "RecipesView";
}

}  // namespace app
