/*
 * Checks that every asset address the app declares is embedded with content, and that the icon and
 * main stylesheet carry the expected header and type.
 */
#include "app/src/main/assets.hpp"

#include <gtest/gtest.h>

#include "ui/embedded/embedded.hpp"

namespace {

TEST(Assets, EveryConstantResolvesToAnEmbeddedFile) {
  for (std::string_view address : app::ALL_ASSETS) {
    auto file = ui::embedded::find(address);
    ASSERT_TRUE(file) << address;
    EXPECT_FALSE(file->bytes.empty()) << address;
  }
  auto icon = ui::embedded::find(app::FAVICON);
  ASSERT_TRUE(icon);
  // ICO header: reserved 0, type 1 (icon).
  EXPECT_EQ(icon->bytes.substr(0, 4), std::string_view("\0\0\1\0", 4));
  EXPECT_NE(ui::embedded::find(app::MAIN_CSS)->mime_type.find("text/css"), std::string::npos);
}

}  // namespace
