/*
 * Checks base::reason_phrase against a table of codes: known ones must give their standard phrase,
 * and 299, 599 and 0 must give an empty string.
 */
#include "base/http_status.hpp"

#include <gtest/gtest.h>

namespace {

TEST(HttpStatus, ReasonPhraseOrEmpty) {
  const std::pair<int, const char*> cases[] = {
      {200, "OK"},
      {204, "No Content"},
      {404, "Not Found"},
      {413, "Payload Too Large"},
      {431, "Request Header Fields Too Large"},
      {503, "Service Unavailable"},
      {299, ""},
      {599, ""},
      {0, ""},
  };
  for (const auto& [code, phrase] : cases) EXPECT_EQ(base::reason_phrase(code), phrase) << code;
}

}  // namespace
