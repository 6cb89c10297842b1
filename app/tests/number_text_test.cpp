// How the recipe pages write and read decimals.

#include <gtest/gtest.h>

#include <limits>

#include "app/src/components/number_text.hpp"

namespace app {
namespace {

TEST(NumberText, ShortestAndFixed) {
  const std::pair<float, const char*> shortest[] = {
      {150.0f, "150"}, {12.5f, "12.5"},      {0.1f, "0.1"},      {0.5f + 0.1f, "0.6"},
      {-0.5f, "-0.5"}, {1e-7f, "0.0000001"}, {1e7f, "10000000"}, {0.0f, "0"},
  };
  // Expected texts are short plain decimals with no exponent: 0.5f + 0.1f, summed in float, still
  // prints 0.6, and 1e-7f prints all its leading zeros.
  for (const auto& [value, text] : shortest) EXPECT_EQ(shortest_text(value), text) << value;

  struct Fixed {
    float value;
    int decimals;
    const char* text;
  };
  const Fixed fixed[] = {
      {1.5f, 2, "1.50"},  {2.345f, 1, "2.3"}, {1314.4f, 0, "1314"},  {1314.6f, 0, "1315"},
      {0.006f, 1, "0.0"}, {0.0f, 2, "0.00"},  {148.5f, 2, "148.50"},
  };
  // fixed_text rounds and pads to the given number of places: 1314.6f at 0 places gives 1315.
  for (const auto& f : fixed) EXPECT_EQ(fixed_text(f.value, f.decimals), f.text) << f.value;
}

TEST(NumberText, ParseTakesOnlyAWholeFiniteNumber) {
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"12.5", 12.5f},       {"-3", -3.0f},         {" 20 ", 20.0f},        {"1e2", 100.0f},
      {"1.", 1.0f},          {"", std::nullopt},    {"abc", std::nullopt},  {"1.5x", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e99", std::nullopt}, {"-", std::nullopt},
  };
  // Spaces around the number and a trailing dot are accepted; trailing junk, a lone sign, inf, nan
  // and 1e99, which is beyond float range, give nullopt.
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_decimal(text), value) << text;
}

}  // namespace
}  // namespace app
