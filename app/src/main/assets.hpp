#pragma once
// Addresses of the files under app/assets/, as every host serves them: the embedded folder is
// mounted at "/assets", so each constant is "/assets/" followed by the path under app/assets/.

#include <string_view>

namespace app {

inline constexpr std::string_view ASSETS_PREFIX = "/assets";

inline constexpr std::string_view FAVICON = "/assets/favicon.ico";
inline constexpr std::string_view MAIN_CSS = "/assets/styling/main.css";
inline constexpr std::string_view NAVBAR_CSS = "/assets/styling/navbar.css";
inline constexpr std::string_view CLIENT_CSS = "/assets/styling/client.css";
inline constexpr std::string_view RECIPES_CSS = "/assets/styling/recipes.css";
inline constexpr std::string_view RECIPE_CSS = "/assets/styling/recipe.css";
inline constexpr std::string_view FOOD_CSS = "/assets/styling/food.css";
inline constexpr std::string_view AUTH_CSS = "/assets/styling/auth.css";
inline constexpr std::string_view INVITE_CSS = "/assets/styling/invite.css";
inline constexpr std::string_view ALPHA_CSS = "/assets/styling/alpha.css";
inline constexpr std::string_view DIET_DIVISION_CSS = "/assets/styling/diet-division.css";
inline constexpr std::string_view DIET_CHANGE_MODAL_CSS = "/assets/styling/diet_change_modal.css";
inline constexpr std::string_view TRUST_INDICATOR_CSS = "/assets/styling/trust_indicator.css";

inline constexpr std::string_view ALL_ASSETS[] = {
    FAVICON,
    MAIN_CSS,
    NAVBAR_CSS,
    CLIENT_CSS,
    RECIPES_CSS,
    RECIPE_CSS,
    FOOD_CSS,
    AUTH_CSS,
    INVITE_CSS,
    ALPHA_CSS,
    DIET_DIVISION_CSS,
    DIET_CHANGE_MODAL_CSS,
    TRUST_INDICATOR_CSS,
};

}  // namespace app
