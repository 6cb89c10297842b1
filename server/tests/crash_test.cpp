// kill -9 in the middle of writes: after every crash the database opens, passes SQLite's own
// checks, and holds every write that was answered before the crash. Ten rounds run with the
// other service tests; QUORVEL_CRASH_ROUNDS=100 runs more (docs/operations.md).

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/crypto.hpp"
#include "server/store/database.hpp"
#include "server/store/users.hpp"
#include "server/tests/harness.hpp"
#include "server/tests/serving.hpp"

namespace {

using server::testing::Serving;

// Starts the server over and over on one SQLite file, lets three threads create clients over HTTP,
// and kills the server at a random moment. After each kill it opens the file and checks integrity,
// foreign keys, and that every title that got an answer is stored. post sends each request through
// libcurl, and any transport failure becomes status 0, which a writer takes as the sign of the
// kill. The user is inserted once, directly into the database, after the first start. The answered
// set grows across rounds, so each round checks every earlier answered write as well.
std::size_t ignore_body(char*, std::size_t size, std::size_t n, void*) {
  return size * n;
}

// One POST; the status, or 0 when the server did not answer (it may have been killed).
long post(const std::string& url, const std::string& body, const std::string& cookie) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignore_body);
  curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
  // The 10-second limit keeps a request to a hung server from blocking the join.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  long status = 0;
  // status stays 0 unless the transfer completed, which covers a connection cut by the kill.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return status;
}

int rounds() {
  // A value that is not a number parses as 0 and is raised to one round.
  if (const char* text = std::getenv("QUORVEL_CRASH_ROUNDS")) return std::max(1, std::atoi(text));
  return 10;
}

TEST(Crash, KillNineDuringWritesLosesNothingAnswered) {
  test::TempDir dir;
  const auto url = "sqlite:" + (dir.path() / "quorvel.db").string();
  {
    // Migrated before the first start, so the server opens a database that already has its tables.
    auto db = store::open_database(url);
    db->migrate();
  }
  const std::string serve = "serve --listen 127.0.0.1:0 --database " + url + " --outbox " +
                            (dir.path() / "outbox").string() +
                            " --password-cost minimum --quiet 2>/dev/null";
  // A new seed on every run, so the moment of the kill differs from run to run.
  std::mt19937 random(std::random_device{}());
  std::set<std::string> answered;  // titles of clients created with 201
  bool signed_up = false;

  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Serving server(serve);
    auto address = server.until("listening on ");
    ASSERT_FALSE(address.empty()) << "the server did not start after a crash";
    auto base = "http://" + address;
    // The account is inserted into the database only once. Later rounds find it already stored
    // after the restart.
    if (!signed_up) {
      // Crypto is set up before the password is hashed for the direct insert.
      auth::init_crypto();
      auto db = store::open_database(url);
      records::UserForCreate user;
      user.email = "crash@example.com";
      user.pwd_clear = "correct horse";
      store::insert_user(db->connection(), user,
                         auth::hash_password(user.pwd_clear, auth::PasswordCost::minimum()));
      signed_up = true;
    }
    auto client = test::Client(base);
    client.login("crash@example.com", "correct horse");
    ASSERT_TRUE(client.cookie);
    // libcurl takes the session as a raw Cookie header value.
    const std::string cookie = "quorvel_session=" + *client.cookie;

    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; !stop; ++i) {
          auto title =
              "r" + std::to_string(round) + "w" + std::to_string(w) + "n" + std::to_string(i);
          auto status = post(base + "/api/client", "{\"title\":\"" + title + "\"}", cookie);
          // No answer means the server is gone, so this writer stops.
          if (status == 0) return;  // killed
          EXPECT_EQ(status, 201) << title;
          std::lock_guard lock(mutex);
          // Each title that got any status is recorded; a status other than 201 also fails the
          // EXPECT above.
          answered.insert(title);
        }
      });
    }
    // The kill comes between 50 and 400 ms after the writers start.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 400)(random)));
    // The kill happens before stop is set, so requests are in flight when the process dies.
    server.kill();
    stop = true;
    for (auto& t : writers) t.join();

    auto db = store::open_database(url);
    auto& c = db->connection();
    // integrity_check answers a single row reading "ok" when the file is sound.
    auto check = c.query_one("PRAGMA integrity_check", {});
    ASSERT_TRUE(check);
    EXPECT_EQ(check->text(0), "ok");
    // foreign_key_check returns one row per violation, so an empty result means none.
    EXPECT_TRUE(c.query("PRAGMA foreign_key_check", {}).empty());
    std::set<std::string> stored;
    for (const auto& row : c.query("SELECT title FROM clients", {})) stored.insert(row.text(0));
    for (const auto& title : answered) EXPECT_TRUE(stored.contains(title)) << title << " lost";
  }
  // At least one write was answered over all rounds, so the checks above had something to verify.
  EXPECT_GT(answered.size(), 0u);
}

}  // namespace
