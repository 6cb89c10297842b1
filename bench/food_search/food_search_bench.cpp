// Times GET /api/food?q=… below HTTP: store::search_foods over the seed table plus a synthetic
// library of user foods, with the full-text indexes and with a LIKE scan, query by query, side
// by side in one run. Prints latency percentiles per method and visibility.
//
//   food_search_bench [--foods 100000] [--rounds 20]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/food_search/food_library.hpp"
#include "server/store/database.hpp"
#include "server/store/food_search.hpp"
#include "server/store/seed_foods.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// As a dietitian types them: whole words, the prefixes the 333 ms pause catches, fragments
// inside words, several words, short fragments, and words that match nothing.
const std::vector<std::string> queries = {"chicken",
                                          "chi",
                                          "chick",
                                          "cheese",
                                          "ghee",
                                          "oil",
                                          "coconut oil",
                                          "butter",
                                          "utter",
                                          "cream cheese",
                                          "keto",
                                          "homemade keto",
                                          "hospital kitchen mix",
                                          "roasted chicken curry",
                                          "spinach",
                                          "spi",
                                          "berry",
                                          "straw",
                                          "mascarpone",
                                          "c",
                                          "eg",
                                          "zzzz",
                                          "pancake 12",
                                          "fresh raw egg"};

// Latency summary in milliseconds for one batch of timed searches.
struct Stats {
  double p50 = 0, p90 = 0, p99 = 0, max = 0, mean = 0;
};

// Sorts a copy of the samples and reads percentiles by nearest rank. The vector must not be empty,
// since back() and the division by size assume at least one sample.
Stats stats(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    // Index floor(q·n), clamped to the last element. With 24 samples, q = 0.5 reads index 12 and q
    // = 0.99 reads index 23, the maximum.
    return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))];
  };
  Stats s{at(0.50), at(0.90), at(0.99), ms.back(), 0};
  for (double v : ms) s.mean += v;
  s.mean /= double(ms.size());
  return s;
}

// Inserts a user whose email_key is the email itself and returns the new row id. The result of
// query_one is dereferenced directly, so a failed insert is not handled here.
std::int64_t add_user(store::Connection& c, int i) {
  auto email = "dietitian" + std::to_string(i) + "@example.com";
  return c
      .query_one(
          "INSERT INTO users (email, email_key, password_hash, created_at, updated_at) VALUES "
          "(?, ?, 'x', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z') RETURNING id",
          {email, email})
      ->integer(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t food_count = 100'000;
  int rounds = 20;
  // Reads arguments in flag/value pairs. Unknown flags are skipped, and a trailing flag without a
  // value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--foods") food_count = std::stoul(argv[i + 1]);
    if (a == "--rounds") rounds = std::stoi(argv[i + 1]);
  }
  // The process id keeps concurrent runs from sharing a database file.
  auto dir = std::filesystem::temp_directory_path() /
             ("quorvel-search-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = store::open_database("sqlite:" + (dir / "bench.db").string());
    // The schema must exist before seed foods, users and foods are inserted.
    db->migrate();
    auto& c = db->connection();
    const int seed_count = store::load_seed_foods(c, store::builtin_seed_foods());

    // 100 dietitians with one client each share the user foods out; a 101st reaches every
    // client (an account that sees all 100,000).
    const int owners = 100;
    // Fixed seed 42, so every run searches the same titles and descriptions.
    const auto foods = bench_foods::generate(food_count, 42);
    const auto started = Clock::now();
    std::vector<std::int64_t> users, clients;
    {
      // One transaction around every user, client and food insert. insert_ms therefore includes
      // the commit and the users and clients, not only the foods.
      store::Transaction tx(c);
      for (int u = 0; u < owners; ++u) {
        users.push_back(add_user(c, u));
        clients.push_back(c.query_one("INSERT INTO clients (owner_id, title, created_at) VALUES "
                                      "(?, 'Client', '2025-01-01T00:00:00Z') RETURNING id",
                                      {users.back()})
                              ->integer(0));
      }
      for (std::size_t i = 0; i < foods.size(); ++i) {
        // Foods are dealt round-robin. With the default 100,000 foods, each of the 100 owners gets
        // 1,000, which matches the "seed + 1,000 own" row of the table.
        const auto owner = i % owners;
        auto id = c.query_one(
                       "INSERT INTO foods (food_type, user_id, source, title, description, "
                       "category, subcategory, carbs, protein, fat, fiber, water, kcal, "
                       "last_updated, trust_level) VALUES ('Custom', ?, 'Client', ?, ?, "
                       "'Other', 'Uncategorized', 0.1, 0.1, 0.1, 0, 0.5, 1.7, "
                       "'2025-01-01T00:00:00Z', 'UserCreated') RETURNING id",
                       {users[owner], foods[i].title, foods[i].description})
                      ->integer(0);
        // Ties each food to its owner's single client. The extra account below reaches these foods
        // only through client_access.
        c.execute("INSERT INTO food_clients (food_id, client_id) VALUES (?, ?)",
                  {id, clients[owner]});
      }
      tx.commit();
    }
    const double insert_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // Created after timing stops and granted access to every client, so this searcher sees all the
    // user foods and not just 1,000 of them.
    const auto everyone = add_user(c, owners);
    for (auto client : clients)
      c.execute("INSERT INTO client_access (client_id, user_id, granted_at) VALUES (?, ?, 'x')",
                {client, everyone});

    std::printf(
        "seed foods %d, user foods %zu, inserted with both indexes in %.0f ms (%.1f us "
        "per food), %d rounds of %zu queries\n\n",
        seed_count, foods.size(), insert_ms, insert_ms * 1000 / double(foods.size()), rounds,
        queries.size());
    std::printf("| searcher sees | method | p50 ms | p90 ms | p99 ms | max ms | mean ms |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    struct Who {
      const char* name;
      std::int64_t user;
    };
    // users[0] sees the seed foods plus its own share. everyone sees the seed foods plus the whole
    // library.
    const Who whos[] = {{"seed + 1,000 own", users[0]}, {"seed + 100,000", everyone}};
    for (const auto& who : whos) {
      std::vector<double> per_method_mean;
      for (auto method : {store::FoodSearchMethod::index, store::FoodSearchMethod::scan}) {
        // Interleaved by round would mix cache states; instead each method warms up once.
        for (const auto& q : queries) store::search_foods(c, who.user, q, method);
        std::vector<double> ms;
        // The scan gets a quarter of the rounds, never fewer than one. With the default 20, that
        // is 5 rounds of 24 queries, or 120 samples against the index's 480.
        const int method_rounds =
            method == store::FoodSearchMethod::index ? rounds : std::max(1, rounds / 4);
        for (int r = 0; r < method_rounds; ++r) {
          for (const auto& q : queries) {
            const auto t0 = Clock::now();
            auto found = store::search_foods(c, who.user, q, method);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // A result list longer than the search limit aborts the run instead of being timed.
            if (found.size() > store::food_search_limit) std::abort();
          }
        }
        const auto s = stats(ms);
        per_method_mean.push_back(s.mean);
        std::printf("| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", who.name,
                    method == store::FoodSearchMethod::index ? "FTS5 index" : "LIKE scan", s.p50,
                    s.p90, s.p99, s.max, s.mean);
      }
      // per_method_mean[0] is the index and [1] the scan, following the order of the method list.
      // A value below 1 means the index was faster on average.
      std::printf("| %s | index / scan (mean) | | | | | %.3f |\n", who.name,
                  per_method_mean[0] / per_method_mean[1]);
    }

    std::printf("\nper query, searcher sees seed + 100,000 (index; median of %d, results):\n",
                rounds);
    // Per-query timings for the widest searcher. They use the three-argument search_foods call,
    // and n keeps the result count of the last round.
    for (const auto& q : queries) {
      std::vector<double> ms;
      std::size_t n = 0;
      for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        n = store::search_foods(c, everyone, q).size();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
      std::printf("  %-24s %6.2f ms  %2zu\n", ("\"" + q + "\"").c_str(), stats(ms).p50, n);
    }
  }
  // Runs after the inner block has closed, so the database object is already destroyed when its
  // directory is removed.
  std::filesystem::remove_all(dir);
  return 0;
}
