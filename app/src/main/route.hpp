#pragma once
// The application's in-application paths: nine routes, matched in this order. The table that
// gives each its pattern, whether it is public and its page is in route.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/node.hpp"

namespace app {

class Route {
 public:
  enum class Kind : std::uint8_t {
    RecipesView,               // /
    RecipeView,                // /recipe/{id}
    ClientView,                // /client
    FoodView,                  // /food
    AlphaView,                 // /alpha
    ForgotPasswordView,        // /auth/forgot-password
    PasswordResetConfirmView,  // /auth/reset
    InviteView,                // /invite/{code}
    AccountView,               // /account
  };

  // The initial route.
  Route() = default;

  static Route recipes_view() { return Route(Kind::RecipesView); }
  static Route recipe_view(std::int64_t id);
  static Route client_view() { return Route(Kind::ClientView); }
  static Route food_view() { return Route(Kind::FoodView); }
  static Route alpha_view() { return Route(Kind::AlphaView); }
  static Route forgot_password_view() { return Route(Kind::ForgotPasswordView); }
  static Route password_reset_confirm_view() { return Route(Kind::PasswordResetConfirmView); }
  static Route invite_view(std::string code);
  static Route account_view() { return Route(Kind::AccountView); }

  Kind kind() const { return kind_; }
  // Parameters; only meaningful for RecipeView (id) and InviteView (code).
  std::int64_t id() const { return id_; }
  const std::string& code() const { return code_; }

  // Path text ("/recipe/42", "/invite/ab%20c%2Fd"); parameters are percent-encoded.
  std::string format() const;

  // Ignores a fragment and a query; none when no route matches. A trailing "/" is not
  // accepted (the application never writes one).
  static std::optional<Route> parse(std::string_view path);

  // Same variant with equal parameters: parameters of other variants stay at their defaults.
  friend bool operator==(const Route&, const Route&) = default;

 private:
  explicit Route(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::RecipesView;
  std::int64_t id_ = 0;
  std::string code_;
};

std::string_view kind_name(Route::Kind kind);

// Whether the route's page shows without a signed-in user (the others show the sign-in page).
bool is_public(const Route& route);

// The page the layout's outlet shows for `route`.
ui::Node page_for(const Route& route);

}  // namespace app
