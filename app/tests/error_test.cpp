/*
 * Checks the text each app::Error kind displays, and that errors of different kinds never compare
 * equal even when their texts match.
 */
#include "app/src/error/error.hpp"

#include <gtest/gtest.h>

namespace {

using app::Error;

// Login shows the cause first with the feedback in parentheses; network shows the message first
// with the cause in parentheses; an empty generic message still keeps its prefix.
TEST(Error, DisplayTexts) {
  const net::TransportError refused{
      "Failed to connect to 127.0.0.1 port 8787 after 0 ms: Couldn't connect to server"};
  const std::pair<Error, std::string> cases[] = {
      {Error::login(refused, "Login request failed"),
       "LoginError: Failed to connect to 127.0.0.1 port 8787 after 0 ms: Couldn't connect to "
       "server (feedback: Login request failed)"},
      {Error::login("expected value at line 1 column 1", "Failed to process login response"),
       "LoginError: expected value at line 1 column 1 (feedback: Failed to process login "
       "response)"},
      {Error::network(refused, "Request failed"),
       "Network Error: Request failed (Failed to connect to 127.0.0.1 port 8787 after 0 ms: "
       "Couldn't connect to server)"},
      {Error::generic("Invalid email or password"), "Generic Error: Invalid email or password"},
      {Error::generic(""), "Generic Error: "},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

TEST(Error, KindsWithTheSameTextsStayDistinct) {
  EXPECT_NE(Error::login("c", "f"), Error::network("c", "f"));
  // A network error built from a TransportError equals one built from the same text given as a
  // string.
  EXPECT_EQ(Error::network(net::TransportError{"c"}, "f"), Error::network("c", "f"));
  EXPECT_TRUE(std::holds_alternative<Error::Generic>(Error::generic("m").kind()));
}

}  // namespace
