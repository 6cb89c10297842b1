/*
 * Drives CurlClient end to end against a LoopbackServer that records each request it receives and
 * answers through a handler given per test. Each test sends requests and waits for their outcomes,
 * either through fetch or through its own completions. It then compares what the server saw
 * (method, target, headers, body) with what the client reported (status, body, headers or
 * transport error). The tests cover cookies kept per client or in a shared CookieStore,
 * client-wide headers, URL escaping, JSON bodies, concurrency from several threads, chained sends
 * and completing requests still in flight when the client is destroyed.
 */
#include "net/curl_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "loopback_server.hpp"

namespace {

using net::CurlClient;
using net::Method;
using net::Outcome;
using net::Request;
using net::testing::LoopbackServer;
using net::testing::Received;
using net::testing::Reply;
using namespace std::chrono_literals;

// Builds a client with default options; the result of create() tests true on success and holds the
// owning pointer, which is moved out to the caller.
std::unique_ptr<CurlClient> make_client() {
  auto client = CurlClient::create();
  EXPECT_TRUE(client);
  return std::move(*client);
}

// Turns the asynchronous send into a blocking call. The completion, which may run on another
// thread, fulfils the promise, and the caller waits up to 20 s. get() blocks until the value is
// set, so the promise captured by reference outlives the completion.
Outcome fetch(CurlClient& client, Request request) {
  std::promise<Outcome> promise;
  auto future = promise.get_future();
  client.send(std::move(request), [&](Outcome outcome) { promise.set_value(std::move(outcome)); });
  EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
  return future.get();
}

// Answers /login with a session cookie and echoes the Cookie header everywhere else.
Reply session_service(const Received& r) {
  // Only the login target sets the cookie; every other target echoes the raw Cookie header, so the
  // body is "" when the client sent none.
  if (r.target == "/api/auth/login") {
    return {200, "{}", {{"Set-Cookie", "session=s3cr3t; Path=/; HttpOnly"}}};
  }
  return {200, r.header("cookie"), {}};
}

TEST(CurlClient, KeepsCookiesForLaterRequestsOfTheSameClientOnly) {
  LoopbackServer server(session_service);
  auto client = make_client();

  auto before = fetch(*client, Request::get(server.url("/api/auth/check")));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->body, "");

  // Login stores the cookie from Set-Cookie. The loop then checks that GET, PUT and DELETE all
  // send it, and puts the method name in any failure message.
  ASSERT_TRUE(fetch(*client, Request::post(server.url("/api/auth/login"), R"({"a":1})")));
  for (auto request :
       {Request::get(server.url("/api/auth/check")), Request::put(server.url("/api/user/1"), "{}"),
        Request::del(server.url("/api/client/7"))}) {
    auto after = fetch(*client, request);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "session=s3cr3t") << net::method_name(request.method);
  }

  // Another client instance (another application instance) starts without the session.
  auto other = make_client();
  auto fresh = fetch(*other, Request::get(server.url("/api/auth/check")));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->body, "");
}

// Headers given in the create options go on every request of that client and on no other; the
// server lowercases names, hence the lowercase lookups.
TEST(CurlClient, SendsItsOwnHeadersWithEveryRequestOfThatClientOnly) {
  LoopbackServer server([](const Received&) { return Reply{200, "", {}}; });
  auto forwarding = CurlClient::create({.headers = {{"X-Forwarded-For", "198.51.100.7"}}});
  ASSERT_TRUE(forwarding);
  ASSERT_TRUE(fetch(**forwarding, Request::get(server.url("/a"))));
  ASSERT_TRUE(fetch(**forwarding, Request::post(server.url("/b"), "{}")));
  ASSERT_TRUE(fetch(**forwarding, Request::del(server.url("/c"))));
  auto plain = make_client();
  ASSERT_TRUE(fetch(*plain, Request::get(server.url("/d"))));

  // Requests arrive in send order: entries 0 to 2 came from the forwarding client and entry 3 from
  // the plain one.
  auto received = server.received();
  ASSERT_EQ(received.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(received[i].header("x-forwarded-for"), "198.51.100.7") << received[i].target;
  // The POST with a body carries its JSON content type alongside the extra header.
  EXPECT_EQ(received[1].header("content-type"), "application/json");
  EXPECT_EQ(received[3].headers.count("x-forwarded-for"), 0u);

  // A value that would end the line and start another header is refused, not sent.
  for (const std::string& value :
       std::vector<std::string>{"1.2.3.4\r\nCookie: x=1", "1.2.3.4\nX: y", std::string("a\0b", 3)})
    EXPECT_FALSE(CurlClient::create({.headers = {{"X-Forwarded-For", value}}})) << value;
  // Header names that are empty or contain a blank are refused at creation, just like values that
  // break the line.
  EXPECT_FALSE(CurlClient::create({.headers = {{"Bad Name", "v"}}}));
  EXPECT_FALSE(CurlClient::create({.headers = {{"", "v"}}}));
}

// Two clients built with one CookieStore see each other's cookies, while a third client with its
// own store does not. A cookie cleared through one client is gone for the other.
TEST(CurlClient, ClientsGivenOneStoreShareTheSessionAndItsEnd) {
  LoopbackServer server([](const Received& r) -> Reply {
    if (r.target == "/api/auth/logout")
      return {
          // An empty value with an expiry in the past makes the store drop the session cookie.
          200, "{}", {{"Set-Cookie", "session=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}}};
    return session_service(r);
  });
  auto store = net::CookieStore::create();
  ASSERT_TRUE(store);
  auto first = CurlClient::create({.store = *store});
  auto second = CurlClient::create({.store = *store});
  auto other = make_client();
  ASSERT_TRUE(first && second);

  ASSERT_TRUE(fetch(**first, Request::post(server.url("/api/auth/login"))));
  EXPECT_EQ(fetch(**second, Request::get(server.url("/api/auth/check")))->body, "session=s3cr3t");
  EXPECT_EQ(fetch(*other, Request::get(server.url("/api/auth/check")))->body, "");

  // Requests of both clients at once, each client on its own worker thread.
  std::vector<std::future<Outcome>> checks;
  for (int i = 0; i < 20; ++i) {
    // i % 2 alternates between the two clients, so each one sends ten checks at the same time. The
    // reference stays valid because both clients outlive the futures, which are all read below.
    auto& client = i % 2 ? **first : **second;
    checks.push_back(std::async(std::launch::async, [&] {
      return fetch(client, Request::get(server.url("/api/auth/check")));
    }));
  }
  for (auto& check : checks) EXPECT_EQ(check.get()->body, "session=s3cr3t");

  // Logout through second expires the cookie in the shared store, so first then sends none and
  // gets an empty echo.
  ASSERT_TRUE(fetch(**second, Request::post(server.url("/api/auth/logout"))));
  EXPECT_EQ(fetch(**first, Request::get(server.url("/api/auth/check")))->body, "");
}

TEST(CurlClient, EscapesWhatAUrlCannotHoldAndKeepsExistingEscapes) {
  LoopbackServer server([](const Received&) { return Reply{200, "", {}}; });
  auto client = make_client();

  struct Case {
    std::string path;
    std::string sent;
  };
  // Each case pairs the path given to the client with the target the server must receive. A blank
  // in the path becomes %20, an existing %2F is left as it is, and a plain query passes unchanged.
  const Case cases[] = {
      {"/api/invite/ab c", "/api/invite/ab%20c"},
      {"/api/invite/a%2Fb c", "/api/invite/a%2Fb%20c"},
      {"/api/food/search?q=nut", "/api/food/search?q=nut"},
      // In a query libcurl writes a blank as "+": callers that need %20 there encode the
      // value themselves.
      {"/api/food/search?q=green beans", "/api/food/search?q=green+beans"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(fetch(*client, Request::get(server.url(c.path)))) << c.path;
  }
  auto received = server.received();
  // Targets arrive in case order because each fetch waits for its answer before the next request
  // is sent.
  ASSERT_EQ(received.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(received[i].target, cases[i].sent);
}

TEST(CurlClient, SendsMethodAndJsonBodyWithItsContentType) {
  LoopbackServer server([](const Received&) { return Reply{200, "", {}}; });
  auto client = make_client();
  // Over 1 MiB: libcurl would otherwise ask for "100 Continue" first and stall on servers
  // that never send it.
  const std::string big = "{\"text\":\"" + std::string(1100000, 'x') + "\"}";

  struct Case {
    Request request;
    std::string method;
    std::string content_type;
    std::string body;
  };
  // content_type is empty for requests without a body, including a POST built without one, so the
  // header must be absent there.
  const Case cases[] = {
      {Request::get(server.url("/a")), "GET", "", ""},
      {Request::post(server.url("/a"), R"({"name":"Ann"})"), "POST", "application/json",
       R"({"name":"Ann"})"},
      {Request::post(server.url("/a"), big), "POST", "application/json", big},
      {Request::post(server.url("/a")), "POST", "", ""},
      {Request::put(server.url("/a"), "[1,2]"), "PUT", "application/json", "[1,2]"},
      {Request::del(server.url("/a")), "DELETE", "", ""},
  };
  for (const auto& c : cases) ASSERT_TRUE(fetch(*client, c.request)) << c.method;
  auto received = server.received();
  ASSERT_EQ(received.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].method + " #" + std::to_string(i));
    EXPECT_EQ(received[i].method, cases[i].method);
    EXPECT_EQ(received[i].header("content-type"), cases[i].content_type);
    EXPECT_EQ(received[i].body, cases[i].body);
    // No request carries an Expect header, not even the one with the big body.
    EXPECT_EQ(received[i].header("expect"), "");
  }
}

TEST(CurlClient, ReportsEveryStatusWithItsBodyAndHeaders) {
  LoopbackServer server([](const Received& r) {
    if (r.target == "/none") return Reply{204, "", {}};
    if (r.target == "/missing") return Reply{404, R"({"error":"no such recipe"})", {}};
    if (r.target == "/busy")
      return Reply{429, "{}", {{"Retry-After", "120"}, {"X-Twice", "a"}, {"X-Twice", "b"}}};
    // Any other target, such as /broken, gets a 500 with body "boom".
    return Reply{500, "boom", {}};
  });
  auto client = make_client();

  auto none = fetch(*client, Request::del(server.url("/none")));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 204);
  EXPECT_EQ(none->body, "");
  // A 204 counts as ok() with an empty body; the server sends no Content-Length for it.
  EXPECT_TRUE(none->ok());

  auto missing = fetch(*client, Request::get(server.url("/missing")));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, R"({"error":"no such recipe"})");
  EXPECT_FALSE(missing->ok());
  EXPECT_EQ(net::status_text(missing->status), "404 Not Found");
  EXPECT_EQ(missing->header("Retry-After"), std::nullopt);

  auto busy = fetch(*client, Request::post(server.url("/busy"), "{}"));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 429);
  EXPECT_EQ(busy->header("Retry-After"), "120");  // names compare without case
  EXPECT_EQ(busy->header("retry-after"), "120");
  EXPECT_EQ(busy->header("x-twice"), "a");  // the first of repeated fields
  // headers keeps both X-Twice fields, with names stored in lowercase, so comparing h.first with
  // "x-twice" finds two.
  EXPECT_EQ(std::count_if(busy->headers.begin(), busy->headers.end(),
                          [](const net::Header& h) { return h.first == "x-twice"; }),
            2);

  auto broken = fetch(*client, Request::get(server.url("/broken")));
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 500);
}

TEST(CurlClient, TransportFailuresCarryLibcurlsDescription) {
  auto client = make_client();
  // closed_port returns a port whose listener has already closed, so a connection to it is
  // refused.
  const auto port = std::to_string(LoopbackServer::closed_port());

  auto refused = fetch(*client, Request::get("http://127.0.0.1:" + port + "/api/auth/check"));
  ASSERT_FALSE(refused);
  // The description carries libcurl's own message, which names the failed connect and the port.
  EXPECT_NE(refused.error().description.find("connect"), std::string::npos)
      << refused.error().description;
  EXPECT_NE(refused.error().description.find(port), std::string::npos)
      << refused.error().description;

  // A string that is not a URL fails as a transport error with a non-empty description.
  auto malformed = fetch(*client, Request::get("not a url at all"));
  ASSERT_FALSE(malformed);
  EXPECT_FALSE(malformed.error().description.empty());
}

TEST(CurlClient, CompletesManyConcurrentRequestsFromSeveralThreads) {
  LoopbackServer server([](const Received& r) {
    std::this_thread::sleep_for(20ms);  // keeps the requests overlapping
    return Reply{200, r.target, {}};
  });
  auto client = make_client();

  constexpr int kThreads = 4;
  constexpr int kPerThread = 16;
  std::mutex mutex;
  std::set<std::string> bodies;
  std::atomic<int> done = 0;
  std::promise<void> all_done;
  std::vector<std::thread> senders;
  // Four threads each send 16 requests without waiting for answers. Each completion records the
  // echoed path under the mutex, and the 64th completion sets all_done.
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Paths /n/0 to /n/63 are unique, so 64 entries in the set show that each request got its
        // own answer.
        const std::string path = "/n/" + std::to_string(t * kPerThread + i);
        client->send(Request::get(server.url(path)), [&, path](Outcome outcome) {
          {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(outcome) << path;
            if (outcome) {
              EXPECT_EQ(outcome->body, path);
              bodies.insert(outcome->body);
            }
          }
          // The atomic counter lets only the 64th completion set the promise, which can be set
          // just once.
          if (++done == kThreads * kPerThread) all_done.set_value();
        });
      }
    });
  }
  // Joining the senders only waits for the sends to be issued; answers may still be in flight,
  // hence the wait on all_done.
  for (auto& s : senders) s.join();
  ASSERT_EQ(all_done.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(bodies.size(), std::size_t{kThreads * kPerThread});
}

TEST(CurlClient, CompletionMayChainTheNextRequest) {
  LoopbackServer server([](const Received& r) { return Reply{200, r.target, {}}; });
  auto client = make_client();
  std::promise<std::string> second;
  // The completion calls send on the same client. The second path is built from the first body, so
  // /first becomes /first/then; the test requires send to be callable from inside a completion.
  client->send(Request::get(server.url("/first")), [&](Outcome first) {
    ASSERT_TRUE(first);
    client->send(Request::get(server.url(first->body + "/then")),
                 [&](Outcome next) { second.set_value(next ? next->body : "failed"); });
  });
  auto future = second.get_future();
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(future.get(), "/first/then");
}

TEST(CurlClient, ShutdownCompletesRequestsStillInFlightOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Counts handler calls, so the test knows all three requests reached the server before the
  // client goes away.
  std::atomic<int> arrived = 0;
  LoopbackServer server([&](const Received&) {
    ++arrived;
    // Each handler blocks here until release is set and holds back its answer, so the requests
    // stay in flight.
    released.wait();
    return Reply{200, "late", {}};
  });

  std::atomic<int> completions = 0;
  std::atomic<int> failures = 0;
  {
    auto client = make_client();
    for (int i = 0; i < 3; ++i) {
      client->send(Request::get(server.url("/slow")), [&](Outcome outcome) {
        ++completions;
        if (!outcome) ++failures;
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls for up to 10 s until all three handlers are blocked.
    while (arrived < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(arrived, 3);
  }  // destroyed while the server still holds every answer
  // Destroying the client completed each request exactly once, as a failure, before the server
  // answered.
  EXPECT_EQ(completions, 3);
  EXPECT_EQ(failures, 3);
  // Releases the handlers only after the checks, so the connection threads can finish and the
  // server's destructor can join them.
  release.set_value();
}

}  // namespace
