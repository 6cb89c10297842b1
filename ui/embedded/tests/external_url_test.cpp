/*
 * A table of addresses and expected verdicts, covering scheme case, rejected schemes, a missing
 * scheme, a missing "//" or host, blanks, newlines and empty input.
 */
#include "ui/embedded/external_url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ExternalUrl, OnlyWebAndMailAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://quorvel.app/support", true},
      {"HTTP://example.org", true},
      {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quorvel://app/", false},
      {"/relative/path", false},
      {"https:relative", false},
      {"https://", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n", false},
      {"", false},
  };
  // The URL is streamed with any failure so the failing case can be seen.
  for (auto [url, ok] : cases) EXPECT_EQ(ui::embedded::is_openable_external_url(url), ok) << url;
}

}  // namespace
