// Runs the optimiser on every instance of corpus.json and compares it with an exact reference:
// brute force where the grid is small, branch and bound without a time budget elsewhere (exact
// where it finishes). Prints per recipe size: success rate, optimality gap and latency.
//
//   autobalance_bench [corpus.json] [--runs N] [--reference-ms N] [--size FOODS] [--trace NAME]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "server/autobalance/model.hpp"
#include "server/autobalance/records_adapter.hpp"
#include "server/autobalance/reference/exact_reference.hpp"
#include "server/autobalance/search.hpp"

namespace ab = autobalance;
using Clock = std::chrono::steady_clock;

namespace {

struct Reference {
  bool exact = false;
  bool feasible = false;
  double objective = 0;
  const char* how = "";
};

// The calorie rule of the problem definition, recomputed here from the rows: with every free
// row at its lowest (highest) amount the recipe must not be beyond 1.5 % of the kcal target.
bool calories_reachable(const ab::Problem& p) {
  double lowest = 0, highest = 0;
  for (const ab::Row& r : p.rows) {
    const double per = r.per_gram[ab::kcal];
    if (r.locked) {
      lowest += r.amount * per, highest += r.amount * per;
      continue;
    }
    const double lo = std::ceil(ab::lower_grams(r) / r.step - 1e-9) * r.step;
    const double hi = std::floor(ab::upper_grams(p, r) / r.step + 1e-9) * r.step;
    lowest += lo * per;
    highest += hi * per;
  }
  const double g = p.targets[ab::kcal];
  return lowest <= g * 1.015 && highest >= g * 0.985;
}

Reference reference(const ab::Problem& p, const ab::Options& o, int budget_ms) {
  Reference ref;
  const ab::Model m = ab::build_model(p, o);
  bool empty_grid = m.size() == 0;
  for (int v = 0; v < m.size(); ++v) empty_grid |= m.lo[v] > m.hi[v];
  if (empty_grid || !calories_reachable(p)) {
    ref.exact = true;
    ref.how = "rule";
    return ref;
  }
  if (auto bf = ab::brute_force(m, o, 3'000'000)) {
    ref.exact = true;
    ref.feasible = bf->best.has_value();
    ref.objective = bf->objective;
    ref.how = "brute";
    return ref;
  }
  ab::Options ro = o;
  ro.time_budget = ro.hard_limit = std::chrono::milliseconds(budget_ms);
  ro.wall_limit = ro.hard_wall_limit = std::chrono::milliseconds(100 * budget_ms);
  ro.node_limit = 50'000'000;
  const ab::SearchResult r = ab::search(m, ro);
  ref.exact = r.proven;
  ref.feasible = r.best.has_value();
  ref.objective = r.objective;
  ref.how = "bnb";
  return ref;
}

double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto i = static_cast<std::size_t>(pos);
  const double frac = pos - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] * (1 - frac) + v[i + 1] * frac : v[i];
}

struct SizeStats {
  int instances = 0, correct = 0, ref_exact = 0, ref_infeasible = 0, infeasible_right = 0;
  int optimum_hit = 0, compared = 0, proven = 0, answered = 0;
  std::vector<double> gaps, latency_us, cpu_us, reference_us;
};

}  // namespace

int main(int argc, char** argv) {
  std::string path = "bench/autobalance/corpus.json", trace;
  int runs = 5, reference_ms = 1000, only_size = 0, probe_size = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--trace") && i + 1 < argc)
      trace = argv[++i];
    else if (!std::strcmp(argv[i], "--probe") && i + 1 < argc)
      probe_size = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
      only_size = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--reference-ms") && i + 1 < argc)
      reference_ms = std::atoi(argv[++i]);
    else
      path = argv[i];
  }
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 2;
  }
  const nlohmann::json corpus = nlohmann::json::parse(in);
  const ab::Options options;
  std::map<int, SizeStats> stats;
  int wrong = 0;

  for (const auto& inst : corpus) {
    const std::string name = inst["name"];
    const auto request = records::read<records::AutobalanceRequest>(inst["request"].dump());
    if (!request) {
      std::fprintf(stderr, "%s: unreadable: %s\n", name.c_str(), request.error().message.c_str());
      return 2;
    }
    const ab::Problem problem = ab::to_problem(*request);
    if (probe_size && inst["size"].get<int>() != probe_size) continue;
    if (probe_size) {
      const ab::Solution ours = ab::solve(problem, options);
      ab::reference::Settings rs;
      rs.seconds = reference_ms / 1000.0;
      if (ours.success()) rs.start = ours.grams;
      const auto t0 = Clock::now();
      const auto ref = ab::reference::solve(problem, rs);
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      std::printf("%s: ours %s %.6e, ref kind %d obj %.6e lb %.6e rounds %d %.0f ms\n",
                  name.c_str(), ours.success() ? "ok" : "fail", ours.objective,
                  static_cast<int>(ref.kind), ref.objective, ref.lower_bound, ref.rounds, took);
      std::fflush(stdout);
      continue;
    }
    if (!trace.empty()) {
      // One instance, the search alone at growing budgets: how the answer improves with time.
      if (name != trace) continue;
      const ab::Model m = ab::build_model(problem, options);
      for (int ms : {1, 8, 50, 300, 2000}) {
        ab::Options o = options;
        o.time_budget = o.hard_limit = std::chrono::milliseconds(ms);
        o.wall_limit = o.hard_wall_limit = std::chrono::milliseconds(100 * ms);
        o.node_limit = 1'000'000'000;
        const auto t0 = Clock::now();
        const ab::SearchResult r = ab::search(m, o);
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::printf("%5d ms: %s nodes %lld objective %.9e bound %.9e (%.1f ms)\n", ms,
                    r.proven ? "proven" : "open", static_cast<long long>(r.nodes), r.objective,
                    r.lower_bound, took);
      }
      continue;
    }
    if (only_size && inst["size"].get<int>() != only_size) continue;
    SizeStats& s = stats[inst["size"].get<int>()];
    ++s.instances;

    // Timed: the whole request as the endpoint runs it (records in, records out).
    ab::Answer answer;
    // Wall time is what a caller waits; the thread's CPU time shows how much of it was the
    // search itself when other processes share the two cores.
    for (int r = 0; r < runs; ++r) {
      const double c0 = thread_cpu_us();
      const auto t0 = Clock::now();
      answer = ab::autobalance(*request, options);
      const auto t1 = Clock::now();
      s.cpu_us.push_back(thread_cpu_us() - c0);
      s.latency_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const ab::Solution ours = ab::solve(problem, options);
    const auto r0 = Clock::now();
    const Reference ref = reference(problem, options, reference_ms);
    s.reference_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - r0).count());
    const bool expect_infeasible = inst["expect"] == "infeasible";

    bool ok;
    if (ours.success()) {
      ++s.answered;
      s.proven += ours.status == ab::Status::optimal;
      const std::string check = ab::check_answer(problem, options, ours.grams);
      ok = check.empty() && !(ref.exact && !ref.feasible) && !expect_infeasible;
      if (!check.empty())
        std::fprintf(stderr, "%s: invalid answer: %s\n", name.c_str(), check.c_str());
      if (ref.exact && ref.feasible) {
        ++s.compared;
        const double gap = (ours.objective - ref.objective) / std::max(ref.objective, 1e-300);
        s.gaps.push_back(gap);
        if (gap <= 1e-9) ++s.optimum_hit;
        // A relative gap says little on its own when the objective is tiny: list the misses.
        if (gap > 1e-3)
          std::fprintf(stderr, "%s: gap %.2e, ours %.3e, optimum %.3e\n", name.c_str(), gap,
                       ours.objective, ref.objective);
      }
    } else {
      ok = ref.exact && !ref.feasible;
    }
    if (ref.exact) ++s.ref_exact;
    if ((ref.exact && !ref.feasible) || expect_infeasible) {
      ++s.ref_infeasible;
      if (!ours.success()) ++s.infeasible_right;
    }
    if (ok) {
      ++s.correct;
    } else {
      ++wrong;
      std::fprintf(stderr, "%s: ours %s (%s), reference %s %s\n", name.c_str(),
                   ours.success() ? "answered" : "failed", ours.error.c_str(),
                   ref.exact ? (ref.feasible ? "feasible" : "infeasible") : "unknown", ref.how);
    }
  }

  std::printf("corpus %s, %d runs per instance, reference budget %d ms\n\n", path.c_str(), runs,
              reference_ms);
  std::printf(
      "| foods | instances | success | infeasible reported | reference exact | optimum hit | "
      "gap p50 | gap p95 | gap max | proven by budget | latency p50 | latency p99 | CPU p50 | CPU "
      "p99 | reference p50 | reference ÷ ours (p50) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (auto& [size, s] : stats) {
    std::printf(
        "| %d | %d | %.1f %% | %d / %d | %d | %d / %d | %.2e | %.2e | %.2e | %d / %d | %.0f µs | "
        "%.0f µs | %.0f µs | %.0f µs | %.0f µs | %.1f |\n",
        size, s.instances, 100.0 * s.correct / s.instances, s.infeasible_right, s.ref_infeasible,
        s.ref_exact, s.optimum_hit, s.compared, percentile(s.gaps, 0.5), percentile(s.gaps, 0.95),
        s.gaps.empty() ? NAN : *std::max_element(s.gaps.begin(), s.gaps.end()), s.proven,
        s.answered, percentile(s.latency_us, 0.5), percentile(s.latency_us, 0.99),
        percentile(s.cpu_us, 0.5), percentile(s.cpu_us, 0.99), percentile(s.reference_us, 0.5),
        percentile(s.reference_us, 0.5) / percentile(s.latency_us, 0.5));
  }
  return wrong == 0 ? 0 : 1;
}
