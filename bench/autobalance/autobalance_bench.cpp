// Runs the optimiser on every instance of corpus.json and certifies each answer against an
// independent exact reference (server/autobalance/reference: a MILP on COIN-OR CBC with its own
// model, sharing no code with the optimiser), in the same run. Prints per recipe size: success,
// the certified gap between the answer and the reference's lower bound, and latency.
//
//   autobalance_bench [corpus.json] [--runs N] [--reference-s S] [--size FOODS] [--only NAME]
//                     [--trace NAME]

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
namespace ref = autobalance::reference;
using Clock = std::chrono::steady_clock;

namespace {

// Relative gaps at or below this count as 0: the two sides sum the same terms in different
// orders, and CBC's bound carries its own rounding.
constexpr double zero_gap = 1e-9;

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
  int instances = 0, correct = 0, infeasible = 0, infeasible_right = 0;
  int feasible = 0, certified = 0, gap_zero = 0, gap_small = 0, proven = 0, answered = 0;
  std::vector<double> gaps, latency_us, cpu_us, reference_cpu_us;
};

}  // namespace

int main(int argc, char** argv) {
  std::string path = "bench/autobalance/corpus.json", trace, only;
  int runs = 5, only_size = 0;
  double reference_s = 30;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--trace") && i + 1 < argc)
      trace = argv[++i];
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
      only_size = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--reference-s") && i + 1 < argc)
      reference_s = std::atof(argv[++i]);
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
    if (!only.empty() && name.find(only) == std::string::npos) continue;
    const auto request = records::read<records::AutobalanceRequest>(inst["request"].dump());
    if (!request) {
      std::fprintf(stderr, "%s: unreadable: %s\n", name.c_str(), request.error().message.c_str());
      return 2;
    }
    const ab::Problem problem = ab::to_problem(*request);
    if (!trace.empty()) {
      // One instance, the search alone at growing budgets: how the answer improves with time.
      if (name != trace) continue;
      const ab::Model m = ab::build_model(problem, options);
      for (int ms : {1, 6, 50, 300, 2000}) {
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

    // Timed: the whole request as the endpoint runs it (records in, records out). Wall time is
    // what a caller waits; the thread's CPU time is what the search itself used.
    ab::Answer answer;
    for (int r = 0; r < runs; ++r) {
      const double c0 = thread_cpu_us();
      const auto t0 = Clock::now();
      answer = ab::autobalance(*request, options);
      const auto t1 = Clock::now();
      s.cpu_us.push_back(thread_cpu_us() - c0);
      s.latency_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const ab::Solution ours = ab::solve(problem, options);

    // The reference starts from our answer as an upper bound only (it checks and evaluates it
    // itself); it then has to prove that no grid point is lower, or find one.
    ref::Settings rs;
    rs.seconds = reference_s;
    if (ours.success()) rs.start = ours.grams;
    const double rc0 = thread_cpu_us();
    // --reference-s 0 times the optimiser alone (for latency on a quiet machine).
    const ref::Result exact = reference_s > 0 ? ref::solve(problem, rs) : ref::Result{};
    if (reference_s <= 0 && !ours.success()) continue;
    s.reference_cpu_us.push_back(thread_cpu_us() - rc0);
    const bool expect_infeasible = inst["expect"] == "infeasible";
    const bool ref_infeasible = exact.kind == ref::Result::Kind::infeasible;

    bool ok;
    if (ours.success()) {
      ++s.answered;
      s.proven += ours.status == ab::Status::optimal;
      const std::string check = ab::check_answer(problem, options, ours.grams);
      const bool valid = check.empty() && ref::feasible(problem, ours.grams);
      ok = valid && !ref_infeasible && !expect_infeasible;
      if (!valid)
        std::fprintf(stderr, "%s: invalid answer: %s\n", name.c_str(),
                     check.empty() ? "outside the reference's constraints" : check.c_str());
      ++s.feasible;
      s.certified += exact.kind == ref::Result::Kind::optimal;
      const double f = ref::objective(problem, ours.grams);
      const double gap = std::max(0.0, (f - exact.lower_bound) / std::max(f, 1e-300));
      s.gaps.push_back(gap);
      s.gap_zero += gap <= zero_gap;
      s.gap_small += gap <= 1e-3;
      std::fprintf(stderr, "%s: gap %.2e, ours %.6e, reference %s %.6e bound %.6e, %d rounds\n",
                   name.c_str(), gap, f,
                   exact.kind == ref::Result::Kind::optimal ? "optimal" : "open", exact.objective,
                   exact.lower_bound, exact.rounds);
    } else {
      ok = ref_infeasible;
      if (!ref_infeasible) ++s.feasible;
    }
    if (ref_infeasible || expect_infeasible) {
      ++s.infeasible;
      if (!ours.success()) ++s.infeasible_right;
    }
    if (ok) {
      ++s.correct;
    } else {
      ++wrong;
      std::fprintf(stderr, "%s: ours %s (%s), reference %s\n", name.c_str(),
                   ours.success() ? "answered" : "failed", ours.error.c_str(),
                   ref_infeasible ? "infeasible" : "feasible or open");
    }
  }

  std::printf("corpus %s, %d runs per instance, reference %.0f s CPU per instance\n\n",
              path.c_str(), runs, reference_s);
  std::printf(
      "| foods | instances | success | infeasible reported | feasible | certified optimal | "
      "gap 0 | gap ≤ 0.1 %% | gap p50 | gap p95 | gap max | proven by budget | latency p50 | "
      "latency p99 | CPU p50 | CPU p99 | reference CPU p50 | reference ÷ ours (CPU p50) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (auto& [size, s] : stats) {
    std::printf(
        "| %d | %d | %.1f %% | %d / %d | %d | %d | %d (%.0f %%) | %d | %.2e | %.2e | %.2e | %d / "
        "%d "
        "| %.0f µs | %.0f µs | %.0f µs | %.0f µs | %.0f ms | %.0f |\n",
        size, s.instances, 100.0 * s.correct / s.instances, s.infeasible_right, s.infeasible,
        s.feasible, s.certified, s.gap_zero, 100.0 * s.gap_zero / std::max(1, s.feasible),
        s.gap_small, percentile(s.gaps, 0.5), percentile(s.gaps, 0.95),
        s.gaps.empty() ? NAN : *std::max_element(s.gaps.begin(), s.gaps.end()), s.proven,
        s.answered, percentile(s.latency_us, 0.5), percentile(s.latency_us, 0.99),
        percentile(s.cpu_us, 0.5), percentile(s.cpu_us, 0.99),
        percentile(s.reference_cpu_us, 0.5) / 1000,
        percentile(s.reference_cpu_us, 0.5) / percentile(s.cpu_us, 0.5));
  }
  return wrong == 0 ? 0 : 1;
}
