// What the listener does with bad input, limits, unknown routes and methods, and shutdown.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "records/codec.hpp"
#include "records/identity.hpp"
#include "server/tests/harness.hpp"

namespace {

using namespace std::string_literals;

// A loopback TCP connection to the test server (-1 when it cannot connect), from `source`
// (any 127.x.y.z works on loopback, so tests can play several clients).
int connect_to(const std::string& base, const char* source = "127.0.0.1") {
  auto port = std::stoi(base.substr(base.rfind(':') + 1));
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(std::uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Sends raw bytes and returns everything the server answers until it closes.
std::string raw_exchange(const std::string& base, const std::string& bytes) {
  int fd = connect_to(base);
  if (fd < 0) return "connect failed";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return out;
}

TEST(Protocol, BadBodiesAreRefusedWithoutWritingAnything) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  struct Case {
    const char* what;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"title\": "},
      {"empty body", ""},
      {"wrong type", "{\"title\": 42}"},
      {"null for a required field", "{\"title\": null}"},
      {"duplicate key", "{\"title\": \"A\", \"title\": \"B\"}"},
      {"array of wrong shape", "[1, 2]"},
      {"trailing garbage", "{\"title\": \"A\"} x"},
      // The body is read by its length: a NUL byte does not end it.
      {"NUL then garbage", "{\"title\": \"A\"}\0 trailing garbage"s},
      {"NUL alone after the value", "{\"title\": \"A\"}\0"s},
      {"invalid UTF-8", "{\"title\": \"\xff\xfe\"}"},
  };
  for (const auto& k : cases) {
    auto r = ana.post("/api/client", k.body);
    EXPECT_EQ(r.status, 400) << k.what;
    EXPECT_NE(r.body.find("\"error\""), std::string::npos) << k.what;
  }
  EXPECT_EQ(s.db().query("SELECT 1 FROM clients").size(), 0u);
  EXPECT_EQ(ana.get("/api/client").status, 200);  // still serving, session intact
}

TEST(Protocol, OversizedBodiesAndHeadersAreRefused) {
  test::Server s({.body_limit = 4096});
  auto ana = s.user_client("ana@example.com");
  auto big = "{\"title\":\"" + std::string(5000, 'x') + "\"}";
  auto r = ana.post("/api/client", big);
  EXPECT_EQ(r.status, 413);
  EXPECT_NE(r.body.find("\"error\""), std::string::npos);

  // A body sent in chunks (no length announced) hits the same limit while being read.
  auto chunked = raw_exchange(
      s.base, "POST /api/client HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" +
                  std::string(5000, 'x') + "\r\n0\r\n\r\n");
  EXPECT_TRUE(chunked.starts_with("HTTP/1.1 413")) << chunked.substr(0, 80);

  auto huge_header = raw_exchange(
      s.base, "GET /version HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n");
  EXPECT_TRUE(huge_header.starts_with("HTTP/1.1 431")) << huge_header.substr(0, 80);

  EXPECT_EQ(s.db().query("SELECT 1 FROM clients").size(), 0u);
  EXPECT_EQ(ana.get("/version").status, 200);
}

TEST(Protocol, UnknownRoutesMethodsAndMalformedRequests) {
  test::Server s;
  auto c = s.client();
  auto missing = c.get("/api/nothing-here");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"not found\"}");
  EXPECT_EQ(c.get("/api/client/abc").status, 405);  // the path exists for PUT and DELETE
  auto patch = c.request("PATCH", "/api/client");
  EXPECT_EQ(patch.status, 405);
  EXPECT_NE(patch.header("allow").find("GET"), std::string::npos);
  EXPECT_EQ(c.request("BREW", "/version").status, 405);
  EXPECT_EQ(c.request("DELETE", "/api/client/not-a-number").status, 401);  // session first

  auto ana = s.user_client("ana@example.com");
  for (auto path :
       {"/api/client/0", "/api/client/-1", "/api/client/1x", "/api/client/99999999999999999999"})
    EXPECT_EQ(ana.del(path).status, 404) << path;

  auto garbage = raw_exchange(s.base, "THIS IS NOT HTTP\r\n\r\n");
  EXPECT_TRUE(garbage.starts_with("HTTP/1.1 400")) << garbage;
  EXPECT_EQ(c.get("/version").status, 200);
}

TEST(Protocol, KeepAliveServesSeveralRequestsOnOneConnection) {
  test::Server s;
  auto out = raw_exchange(s.base,
                          "GET /version HTTP/1.1\r\nHost: x\r\n\r\n"
                          "GET /api/auth/check HTTP/1.1\r\nHost: x\r\n\r\n"
                          "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::size_t answers = 0;
  for (auto pos = out.find("HTTP/1.1 "); pos != std::string::npos;
       pos = out.find("HTTP/1.1 ", pos + 1))
    ++answers;
  EXPECT_EQ(answers, 3u) << out;
  EXPECT_NE(out.find("HTTP/1.1 401"), std::string::npos);
}

TEST(Protocol, ASlowRequestIsCutOffAtTheReadTimeout) {
  test::Server s({.read_timeout = std::chrono::milliseconds(300)});
  auto started = std::chrono::steady_clock::now();
  // Half a request line, then silence: the server must not wait forever.
  auto out = raw_exchange(s.base, "GET /vers");
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(out, "");
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_EQ(s.client().get("/version").status, 200);
}

// Sends one request on an open connection and returns its status line ("" when the
// connection is closed instead).
std::string status_line(int fd, const std::string& request) {
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buf[4096];
  auto n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return "";
  std::string out(buf, std::size_t(n));
  return out.substr(0, out.find("\r\n"));
}

constexpr const char* version_request = "GET /version HTTP/1.1\r\nHost: x\r\n\r\n";

// Waits for the server to close the connection; how long that took (or more than five
// seconds when it did not).
std::chrono::milliseconds until_closed(int fd) {
  auto started = std::chrono::steady_clock::now();
  char buf[256];
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started);
}

TEST(Protocol, KeepAliveWaitsIdleButEveryRequestHasTheReadTimeout) {
  test::Server s(
      {.read_timeout = std::chrono::milliseconds(400), .idle_timeout = std::chrono::seconds(20)});
  int fd = connect_to(s.base);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(status_line(fd, version_request), "HTTP/1.1 200 OK");
  // Idling between requests longer than the read time-out is fine...
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_EQ(status_line(fd, version_request), "HTTP/1.1 200 OK");
  // ...but once the next request has begun, it must be complete within the read time-out, not
  // the idle one.
  std::string part = "GET /vers";
  ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
  EXPECT_LT(until_closed(fd), std::chrono::seconds(3));
  ::close(fd);

  test::Server idle(
      {.read_timeout = std::chrono::seconds(20), .idle_timeout = std::chrono::milliseconds(300)});
  fd = connect_to(idle.base);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(status_line(fd, version_request), "HTTP/1.1 200 OK");
  EXPECT_LT(until_closed(fd), std::chrono::seconds(3));  // idle keep-alive ends
  ::close(fd);
}

TEST(Protocol, ConnectionsAreLimitedPerAddressAndInTotal) {
  test::Server s({.max_connections = 3, .max_connections_per_address = 2});
  std::vector<int> open;
  for (int i = 0; i < 2; ++i) {
    open.push_back(connect_to(s.base, "127.0.0.1"));
    EXPECT_EQ(status_line(open.back(), version_request), "HTTP/1.1 200 OK");
  }
  // A third from the same address is closed at once, unanswered.
  int refused = connect_to(s.base, "127.0.0.1");
  EXPECT_EQ(status_line(refused, version_request), "");
  ::close(refused);
  // Another address still gets in, up to the total.
  open.push_back(connect_to(s.base, "127.0.0.2"));
  EXPECT_EQ(status_line(open.back(), version_request), "HTTP/1.1 200 OK");
  refused = connect_to(s.base, "127.0.0.3");
  EXPECT_EQ(status_line(refused, version_request), "");
  ::close(refused);

  // A closed connection frees its place.
  ::close(open.front());
  open.erase(open.begin());
  std::string answer;
  for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
    int fd = connect_to(s.base, "127.0.0.1");
    answer = status_line(fd, version_request);
    if (answer.empty()) {
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      open.push_back(fd);
    }
  }
  EXPECT_EQ(answer, "HTTP/1.1 200 OK");
  for (int fd : open) ::close(fd);

  // A trusted proxy carries many clients: only the total applies to it.
  test::Server behind_proxy({.max_connections_per_address = 1, .trusted_proxies = {"127.0.0.1"}});
  int first = connect_to(behind_proxy.base), second = connect_to(behind_proxy.base);
  EXPECT_EQ(status_line(first, version_request), "HTTP/1.1 200 OK");
  EXPECT_EQ(status_line(second, version_request), "HTTP/1.1 200 OK");
  ::close(first);
  ::close(second);
}

TEST(Protocol, ServesHttpsWithSecureCookies) {
  test::TempDir dir;
  auto cert = (dir.path() / "cert.pem").string();
  auto key = (dir.path() / "key.pem").string();
  auto cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
             " -days 1 -subj /CN=127.0.0.1 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate";
  test::Server s({.tls_cert_file = cert, .tls_key_file = key});
  ASSERT_TRUE(s.base.starts_with("https://"));
  s.add_user("ana@example.com", "correct horse");
  auto c = s.client();
  auto r =
      c.post("/api/auth/login", "{\"email\":\"ana@example.com\",\"pwd_clear\":\"correct horse\"}");
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.set_cookies.size(), 1u);
  EXPECT_NE(r.set_cookies[0].find("; Secure"), std::string::npos);
  EXPECT_EQ(c.get("/api/auth/check").status, 200);
  // Plain HTTP to the TLS port gets no answer.
  EXPECT_EQ(raw_exchange(s.base, "GET /version HTTP/1.1\r\nHost: x\r\n\r\n").find("200 OK"),
            std::string::npos);
}

TEST(Protocol, StopClosesIdleKeepAliveConnectionsAtOnce) {
  test::Server s;  // two seconds of grace for requests in progress
  int fd = connect_to(s.base);
  ASSERT_GE(fd, 0);
  std::string request = "GET /version HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buf[4096];
  auto n = ::recv(fd, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::string(buf, std::size_t(n)).starts_with("HTTP/1.1 200"));

  // The connection now idles in keep-alive; stopping must not wait for it.
  auto started = std::chrono::steady_clock::now();
  s.app->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(::recv(fd, buf, sizeof buf, 0), 0);  // closed by the server
  ::close(fd);
}

TEST(Protocol, VersionAnnouncesTheConfiguredApplicationVersion) {
  test::Server s;
  auto v = records::read<records::Version>(s.client().get("/version").body);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->app, "9.8.7");
  EXPECT_EQ(v->api, "1");
}

TEST(Protocol, ConcurrentWritersAllSucceed) {
  test::Server s;
  auto ana = s.user_client("ana@example.com");
  std::vector<std::thread> threads;
  std::atomic<int> created{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      auto c = ana;
      for (int i = 0; i < 10; ++i)
        if (c.post("/api/client", "{\"title\":\"c" + std::to_string(t * 10 + i) + "\"}").status ==
            201)
          ++created;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 40);
  EXPECT_EQ(records::read<std::vector<records::Client>>(ana.get("/api/client").body).value().size(),
            40u);
}

}  // namespace
