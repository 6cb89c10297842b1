/*
 * Checks FakeService through its public calls only. Answers must reach completions only through an
 * injected post or schedule, or through the fake's own queue and clock. One-shot answers come
 * before standing ones, and matching uses the method, the path and an optional exact query.
 * Requests are recorded in order, and an unscripted request fails both the running test and the
 * request itself.
 */
#include "net/testing/fake_service.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using net::FakeService;
using net::Method;
using net::Outcome;
using net::Request;
using namespace std::chrono_literals;

const std::string kBase = "https://service.test";

// Collects outcomes so each test can look at what arrived and when.
struct Inbox {
  std::vector<Outcome> outcomes;
  // The returned completion captures this, so the Inbox must outlive every delivery.
  net::Completion sink() {
    return [this](Outcome o) { outcomes.push_back(std::move(o)); };
  }
};

TEST(FakeService, AnswersThroughThePostedQueueNeverInsideSend) {
  std::deque<std::function<void()>> posted;
  // Only post is injected; posted tasks pile up here until the test runs them by hand.
  FakeService fake([&](auto task) { posted.push_back(std::move(task)); });
  fake.on(Method::Get, "/api/clients", 200, "[]");

  Inbox inbox;
  fake.send(Request::get(kBase + "/api/clients"), inbox.sink());
  // Nothing arrives inside send; the answer waits as one posted task.
  EXPECT_TRUE(inbox.outcomes.empty());
  ASSERT_EQ(posted.size(), 1u);
  posted.front()();
  ASSERT_EQ(inbox.outcomes.size(), 1u);
  EXPECT_EQ(inbox.outcomes[0], Outcome(net::Response{200, "[]"}));
}

TEST(FakeService, OneShotAnswersComeFirstThenTheStandingOne) {
  FakeService fake;
  // Scripts chain on one key: a standing 201, then a 409 and a failure queued as one-shot answers,
  // used in the order they were added.
  fake.on(Method::Post, "/api/client", 201, R"({"id":3})")
      .on_once(Method::Post, "/api/client", 409, "taken")
      .fail_once(Method::Post, "/api/client", "Could not resolve host: service.test");

  Inbox inbox;
  // Four POSTs use up the two one-shot answers, then get the standing answer twice.
  for (int i = 0; i < 4; ++i) fake.send(Request::post(kBase + "/api/client", "{}"), inbox.sink());
  fake.run_pending();

  ASSERT_EQ(inbox.outcomes.size(), 4u);
  EXPECT_EQ(inbox.outcomes[0], Outcome(net::Response{409, "taken"}));
  EXPECT_EQ(inbox.outcomes[1],
            Outcome(base::unexpected(net::TransportError{"Could not resolve host: service.test"})));
  EXPECT_EQ(inbox.outcomes[2], Outcome(net::Response{201, R"({"id":3})"}));
  EXPECT_EQ(inbox.outcomes[3], inbox.outcomes[2]);
}

TEST(FakeService, MatchesMethodAndPathAndQueryOnlyWhenScripted) {
  FakeService fake;
  // The bare path matches any query, the script with a query matches only q=egg exactly, and
  // DELETE has its own key.
  fake.on(Method::Get, "/api/food/search", 200, "any")
      .on(Method::Get, "/api/food/search?q=egg", 200, "egg")
      .on(Method::Delete, "/api/food/search", 204);

  Inbox inbox;
  fake.send(Request::get(kBase + "/api/food/search?q=egg"), inbox.sink());
  // q=nut has no exact script, so it falls back to the answer for the bare path.
  fake.send(Request::get(kBase + "/api/food/search?q=nut"), inbox.sink());
  fake.send(Request::del(kBase + "/api/food/search"), inbox.sink());
  fake.run_pending();

  ASSERT_EQ(inbox.outcomes.size(), 3u);
  EXPECT_EQ(inbox.outcomes[0]->body, "egg");
  EXPECT_EQ(inbox.outcomes[1]->body, "any");
  EXPECT_EQ(inbox.outcomes[2]->status, 204);
}

TEST(FakeService, RecordsEveryRequestInOrder) {
  FakeService fake;
  // Requests are recorded in send itself, before any delivery, so no run_pending is needed.
  fake.on(Method::Put, "/api/user/1", 200).on(Method::Get, "/api/invite/ab c", 200);

  fake.send(Request::put(kBase + "/api/user/1", R"({"name":"A"})"), [](Outcome) {});
  fake.send(Request::get(kBase + "/api/invite/ab c"), [](Outcome) {});

  const std::vector<net::RecordedRequest> expected = {
      {Method::Put, kBase + "/api/user/1", "/api/user/1", R"({"name":"A"})"},
      {Method::Get, kBase + "/api/invite/ab c", "/api/invite/ab c", std::nullopt},
  };
  EXPECT_EQ(fake.requests(), expected);
  EXPECT_EQ(fake.requests_to(Method::Put, "/api/user/1").size(), 1u);
  EXPECT_TRUE(fake.requests_to(Method::Get, "/api/user/1").empty());
}

TEST(FakeService, DelaysRunOnTheInjectedClock) {
  std::multimap<std::chrono::milliseconds, std::function<void()>> timers;
  // post runs tasks at once, while schedule only stores them by delay, so the test fires the timer
  // itself.
  FakeService fake([](auto task) { task(); },
                   [&](std::chrono::milliseconds d, auto task) { timers.emplace(d, task); });
  fake.on(Method::Get, "/version", 200, "1.0", 300ms);

  Inbox inbox;
  fake.send(Request::get(kBase + "/version"), inbox.sink());
  EXPECT_TRUE(inbox.outcomes.empty());
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers.begin()->first, 300ms);
  timers.begin()->second();
  ASSERT_EQ(inbox.outcomes.size(), 1u);
}

TEST(FakeService, OwnClockDeliversDelayedAnswersInTimeOrder) {
  FakeService fake;
  fake.on(Method::Get, "/slow", 200, "slow", 500ms).on(Method::Get, "/fast", 200, "fast", 100ms);

  std::vector<std::string> order;
  auto collect = [&](Outcome o) { order.push_back(o->body); };
  fake.send(Request::get(kBase + "/slow"), collect);
  fake.send(Request::get(kBase + "/fast"), collect);

  // At 99 ms the 100 ms answer is not yet due; 1 ms more delivers fast, and 400 ms more reaches
  // 500 ms for slow.
  fake.advance(99ms);
  EXPECT_TRUE(order.empty());
  fake.advance(1ms);
  EXPECT_EQ(order, std::vector<std::string>{"fast"});
  fake.advance(400ms);
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
  EXPECT_EQ(fake.pending(), 0u);
}

TEST(FakeService, UnscriptedRequestFailsTheTestAndTheRequest) {
  FakeService fake;
  fake.on(Method::Get, "/api/clients", 200);
  Inbox inbox;
  // send itself reports the GoogleTest failure, captured here; the failing outcome still waits in
  // the fake's queue.
  EXPECT_NONFATAL_FAILURE(fake.send(Request::post(kBase + "/api/clients", "{}"), inbox.sink()),
                          "no answer scripted for POST /api/clients");
  fake.run_pending();
  ASSERT_EQ(inbox.outcomes.size(), 1u);
  ASSERT_FALSE(inbox.outcomes[0]);
  // The error text lists the scripts that exist, here GET /api/clients.
  EXPECT_NE(inbox.outcomes[0].error().description.find("GET /api/clients"), std::string::npos)
      << "lists what is scripted";
}

TEST(FakeService, PathOfStripsOriginAndFragment) {
  // Scheme, host and port are dropped; an empty path becomes "/", and a fragment is cut off while
  // the query stays.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h.test/api/x?q=1", "/api/x?q=1"},
      {"http://127.0.0.1:8787/version", "/version"},
      {"https://h.test", "/"},
      {"https://h.test/a#frag", "/a"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(FakeService::path_of(url), path) << url;
}

}  // namespace
