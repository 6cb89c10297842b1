/*
 * Checks that percent_encode turns every byte outside letters, digits and -._~ into %XX with
 * uppercase hex, that percent_decode_utf8 reverses it, and that is_valid_utf8 rejects truncated,
 * overlong, surrogate and out-of-range sequences.
 */
#include "app/src/main/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PercentEncoding, EncodesEverythingOutsideTheUnreservedSet) {
  // The NUL case is built with an explicit length of 2, because a plain literal would end at the
  // NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"salt & pepper", "salt%20%26%20pepper"}, {"AZaz09-._~", "AZaz09-._~"},
      {"a/b?c#d%e+f", "a%2Fb%3Fc%23d%25e%2Bf"}, {"\xC3\xA9", "%C3%A9"},
      {std::string("\0x", 2), "%00x"},          {"", ""},
  };
  // Each pair is a round trip, so both directions are tested on the same data.
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(app::percent_encode(plain), encoded);
    EXPECT_EQ(app::percent_decode_utf8(encoded), plain);
  }
}

TEST(PercentEncoding, Utf8Validation) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x8D\xBD", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(app::is_valid_utf8(bytes), valid) << bytes;
}

}  // namespace
