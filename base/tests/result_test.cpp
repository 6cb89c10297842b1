/*
 * Tests base::Result through half(), which returns "odd" as the error for odd input and the halved
 * value otherwise, and through the void form, built by default or from unexpected.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

base::Result<int, std::string> half(int n) {
  if (n % 2) return base::unexpected(std::string("odd"));
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  auto ok = half(8);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  auto bad = half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "odd");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, VoidSuccessAndFailure) {
  base::Result<void, std::string> ok;
  EXPECT_TRUE(ok);
  base::Result<void, std::string> bad = base::unexpected(std::string("no"));
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error(), "no");
}

}  // namespace
