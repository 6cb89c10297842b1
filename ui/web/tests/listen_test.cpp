/*
 * Checks that parse_listen accepts HOST:PORT and bracketed IPv6 hosts with ports from 0 to 65535,
 * and rejects every malformed form listed.
 */
#include <gtest/gtest.h>

#include "ui/web/server.hpp"

namespace {

TEST(Listen, ParsesHostAndPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  const Case good[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080}, {"127.0.0.1:0", "127.0.0.1", 0},
      {"0.0.0.0:65535", "0.0.0.0", 65535},   {"[::1]:9000", "::1", 9000},
      {"localhost:8080", "localhost", 8080},
  };
  for (const auto& c : good) {
    auto endpoint = ui::web::parse_listen(c.text);
    ASSERT_TRUE(endpoint) << c.text << ": " << endpoint.error();
    EXPECT_EQ(endpoint->host, c.host) << c.text;
    EXPECT_EQ(endpoint->port, c.port) << c.text;
  }
}

TEST(Listen, RejectsMalformedAddresses) {
  // The rejected forms cover a missing host, port or colon, ports out of range, signs, trailing
  // characters, empty brackets, and an unbracketed IPv6 host whose colons make the port ambiguous.
  for (const char* text : {"", "8080", "127.0.0.1", "127.0.0.1:", ":8080", "127.0.0.1:65536",
                           "127.0.0.1:-1", "127.0.0.1:80x", "::1:8080", "[]:80", "127.0.0.1:+80"}) {
    EXPECT_FALSE(ui::web::parse_listen(text)) << text;
  }
}

}  // namespace
