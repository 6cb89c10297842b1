/*
 * Checks the status helpers in net/http.hpp: status_text joins a code with its standard reason
 * phrase, and is_success accepts exactly 200 through 299.
 */
#include "net/http.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Status, RendersCodeAndStandardReasonPhrase) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {204, "204 No Content"},
      {400, "400 Bad Request"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {409, "409 Conflict"},
      {413, "413 Payload Too Large"},
      {422, "422 Unprocessable Entity"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {599, "599"},  // no standard phrase: the code alone, no dangling blank
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(net::status_text(code), text);
}

TEST(Status, SuccessIsExactly200To299) {
  // Both edges are tested from each side: 199 and 300 fail, while 200 and 299 pass.
  EXPECT_FALSE(net::is_success(199));
  EXPECT_TRUE(net::is_success(200));
  EXPECT_TRUE(net::is_success(204));
  EXPECT_TRUE(net::is_success(299));
  EXPECT_FALSE(net::is_success(300));
}

}  // namespace
