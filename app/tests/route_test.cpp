#include "app/src/main/route.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using app::Route;

TEST(Route, ParsesAndFormatsTheTable) {
  struct Case {
    std::string path;
    std::optional<Route> parsed;
    // Path that formatting the parsed route gives; empty when it is `path` itself.
    std::string formatted = {};
  };
  const Case cases[] = {
      // Every variant, round trip.
      {"/", Route::recipes_view()},
      {"/recipe/42", Route::recipe_view(42)},
      {"/client", Route::client_view()},
      {"/food", Route::food_view()},
      {"/alpha", Route::alpha_view()},
      {"/auth/forgot-password", Route::forgot_password_view()},
      {"/auth/reset", Route::password_reset_confirm_view()},
      {"/invite/abc123", Route::invite_view("abc123")},
      {"/account", Route::account_view()},
      // Integer ids: sign, 64-bit limits, not an integer.
      {"/recipe/-5", Route::recipe_view(-5)},
      {"/recipe/+7", Route::recipe_view(7), "/recipe/7"},
      {"/recipe/007", Route::recipe_view(7), "/recipe/7"},
      {"/recipe/9223372036854775807", Route::recipe_view(INT64_MAX)},
      {"/recipe/-9223372036854775808", Route::recipe_view(INT64_MIN)},
      {"/recipe/9223372036854775808", std::nullopt},
      {"/recipe/-9223372036854775809", std::nullopt},
      {"/recipe/18446744073709551616", std::nullopt},
      {"/recipe/abc", std::nullopt},
      {"/recipe/12abc", std::nullopt},
      {"/recipe/+-1", std::nullopt},
      {"/recipe/-", std::nullopt},
      {"/recipe/ 1", std::nullopt},
      {"/recipe/", std::nullopt},
      {"/recipe", std::nullopt},
      // Codes are decoded; formatting encodes every byte outside the unreserved set.
      {"/invite/ab%20c", Route::invite_view("ab c")},
      {"/invite/ab%20c%2Fd", Route::invite_view("ab c/d")},
      {"/invite/a-b.c_d~e", Route::invite_view("a-b.c_d~e")},
      {"/invite/caf%c3%a9", Route::invite_view("caf\xC3\xA9"), "/invite/caf%C3%A9"},
      {"/invite/a+b", Route::invite_view("a+b"), "/invite/a%2Bb"},
      // Not valid UTF-8 once decoded: the segment is used as written.
      {"/invite/%FF%FE", Route::invite_view("%FF%FE"), "/invite/%25FF%25FE"},
      // A "%" without two hex digits stays as it is.
      {"/invite/100%", Route::invite_view("100%"), "/invite/100%25"},
      {"/invite/%zz", Route::invite_view("%zz"), "/invite/%25zz"},
      // Fixed segments compare after decoding, case-sensitively.
      {"/cli%65nt", Route::client_view(), "/client"},
      {"/Client", std::nullopt},
      // Query and fragment are cut off: the fragment first, so a "?" inside it is no query.
      {"/client?x=1#top", Route::client_view(), "/client"},
      {"/food#a?b", Route::food_view(), "/food"},
      {"/invite/xy?code=zz", Route::invite_view("xy"), "/invite/xy"},
      {"/?next=/food", Route::recipes_view(), "/"},
      // Matches nothing.
      {"/auth", std::nullopt},
      {"/auth/reset/extra", std::nullopt},
      {"/client/", std::nullopt},
      {"//", std::nullopt},
      {"client", std::nullopt},
      {"", std::nullopt},
      {"?x=1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("path " + c.path);
    const auto parsed = Route::parse(c.path);
    EXPECT_EQ(parsed, c.parsed);
    if (parsed) {
      EXPECT_EQ(parsed->format(), c.formatted.empty() ? c.path : c.formatted);
      EXPECT_EQ(Route::parse(parsed->format()), parsed) << "formatted path parses back";
    }
  }
}

TEST(Route, EqualityComparesVariantAndParameters) {
  EXPECT_EQ(Route(), Route::recipes_view());
  EXPECT_EQ(Route::recipe_view(3), Route::recipe_view(3));
  EXPECT_NE(Route::recipe_view(3), Route::recipe_view(4));
  EXPECT_NE(Route::invite_view("a"), Route::invite_view("A"));
  EXPECT_NE(Route::recipe_view(0), Route::recipes_view());
  EXPECT_NE(Route::forgot_password_view(), Route::password_reset_confirm_view());
}

}  // namespace
