#include "server/autobalance/search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "server/autobalance/budget.hpp"
#include "server/autobalance/qp.hpp"

namespace autobalance {
namespace {

using Steps = std::vector<std::int64_t>;

// Nodes between dives (measured on the benchmark corpus: every 20 or every 100 nodes find the
// same answers, none after the root misses more of the 10- and 20-food optima).
constexpr std::int64_t dive_interval = 100;

// Hessian and gradient of the objective in step counts: f = Σ w (dev0 + dev k)² + Σ t (k − s)².
DenseQp make_qp(const Model& m) {
  const Eigen::MatrixXd W = m.weight.asDiagonal();
  Eigen::MatrixXd G = 2.0 * m.dev.transpose() * W * m.dev;
  Eigen::VectorXd g = 2.0 * m.dev.transpose() * W * m.dev0;
  for (int v = 0; v < m.size(); ++v) {
    G(v, v) += 2.0 * m.tie(v);
    g(v) -= 2.0 * m.tie(v) * m.start[v];
  }
  return DenseQp(G, g);
}

class Searcher {
 public:
  Searcher(const Model& m, const Options& o)
      : m_(m),
        o_(o),
        qp_(make_qp(m)),
        C_(prepare_constraints(constraints())),
        h_inv_diag_(hessian_inverse_diagonal()),
        budget_(o) {}

  SearchResult run() {
    Steps lo = m_.lo, hi = m_.hi;
    // Best bound first: the open node with the lowest parent bound is explored next (ties: the
    // deeper one, so the search still dives towards whole points).
    struct Node {
      Steps lo, hi;
      std::shared_ptr<const QpResult> parent;  // warm start, when the branching row was free
      double bound = -std::numeric_limits<double>::infinity();
      std::int64_t depth = 0;
    };
    auto later = [](const Node& a, const Node& b) {
      return a.bound != b.bound ? a.bound > b.bound : a.depth < b.depth;
    };
    std::vector<Node> stack;
    stack.push_back({std::move(lo), std::move(hi), nullptr});
    std::make_heap(stack.begin(), stack.end(), later);
    bool first = true;
    while (!stack.empty()) {
      // The root always runs, so even a spent budget yields the rounded continuous optimum.
      if (!first && out_of_time()) {
        result_.timed_out = true;
        break;
      }
      std::pop_heap(stack.begin(), stack.end(), later);
      Node node = std::move(stack.back());
      stack.pop_back();
      if (result_.best && node.bound >= cutoff()) continue;
      ++result_.nodes;
      ++result_.iterations;
      auto solved =
          std::make_shared<QpResult>(qp_.solve(C_, rhs(node.lo, node.hi), node.parent.get()));
      const QpResult& qp = *solved;
      if (qp.kind == QpResult::Kind::infeasible) continue;
      Eigen::VectorXd x;
      double bound = -std::numeric_limits<double>::infinity();
      if (qp.kind == QpResult::Kind::optimal) {
        x = qp.x;
        bound = objective(m_, x);
      } else {
        // Rare numerical stall: no bound, but keep branching so nothing is lost.
        x = qp.x.size() ? qp.x : qp_.unconstrained_minimum();
      }
      // Every whole point of this node costs at least f(x) + Σ t_v·(k_v − x_v)²: the gradient
      // at the node's optimum points into its polyhedron, and the Hessian is at least the
      // tie-break's diagonal. Whole k_v is at least its distance to x_v's nearest whole value
      // away, so the fractional rows add to the bound what the flat directions leave out.
      double integral_extra = 0;
      if (qp.kind == QpResult::Kind::optimal) {
        for (int v = 0; v < m_.size(); ++v) {
          const double d = std::abs(x(v) - std::round(x(v)));
          integral_extra += m_.tie(v) * d * d;
        }
      }
      if (result_.best && bound + integral_extra >= cutoff()) continue;

      Steps rounded(m_.size());
      int branch = -1;
      // Branch where moving to a whole step costs most: the fractional distance over the
      // row's freedom (H⁻¹)_vv. Rows the others can stand in for (same nutrient direction)
      // cost nearly nothing to round, and branching on them first barely moves the bound.
      double widest = 0;
      for (int v = 0; v < m_.size(); ++v) {
        const double xv =
            std::clamp(x(v), static_cast<double>(node.lo[v]), static_cast<double>(node.hi[v]));
        rounded[v] =
            std::clamp(static_cast<std::int64_t>(std::llround(xv)), node.lo[v], node.hi[v]);
        const double frac = std::abs(xv - std::round(xv));
        const double score = frac * frac / h_inv_diag_(v);
        if (frac > 1e-7 && score > widest && node.lo[v] < node.hi[v]) {
          widest = score;
          branch = v;
        }
      }
      offer(rounded, first && o_.local_search);
      // Dive again now and then from the node in hand: the tree's best-bound nodes lie where
      // the better answers are, and a dive costs about as much as a few dozen nodes.
      if (qp.kind == QpResult::Kind::optimal && (first || result_.nodes % dive_interval == 0))
        dive(solved, node.lo, node.hi);
      first = false;
      if (branch < 0) {
        if (qp.kind == QpResult::Kind::optimal) continue;  // integral relaxation: leaf
        // Without a bound, split the widest remaining range.
        std::int64_t width = 0;
        for (int v = 0; v < m_.size(); ++v) {
          if (node.hi[v] - node.lo[v] > width) {
            width = node.hi[v] - node.lo[v];
            branch = v;
          }
        }
        if (branch < 0) continue;
      }
      const double xb = std::clamp(x(branch), static_cast<double>(node.lo[branch]),
                                   static_cast<double>(node.hi[branch]));
      auto split = static_cast<std::int64_t>(std::floor(xb));
      split = std::clamp(split, node.lo[branch], node.hi[branch] - 1);
      // A child may resume from this node's optimum unless the bound it tightens is active here.
      const auto up_row = static_cast<Eigen::Index>(3 + 2 * branch);
      const bool bound_active =
          std::find(qp.active.begin(), qp.active.end(), up_row) != qp.active.end() ||
          std::find(qp.active.begin(), qp.active.end(), up_row + 1) != qp.active.end();
      std::shared_ptr<const QpResult> warm =
          qp.kind == QpResult::Kind::optimal && !bound_active ? solved : nullptr;
      // Each child's bound: the branching row moved to the child's side of x costs at least
      // δ²/(H⁻¹)_bb over the whole Hessian H, or the tie-break share of it with the other rows.
      auto child_bound = [&](double delta) {
        if (qp.kind != QpResult::Kind::optimal) return bound;
        const double d = std::abs(xb - std::round(xb));
        const double separable = integral_extra - m_.tie(branch) * (d * d - delta * delta);
        return bound + std::max(separable, delta * delta / h_inv_diag_(branch));
      };
      const double down_bound = child_bound(xb - static_cast<double>(split));
      const double up_bound = child_bound(static_cast<double>(split + 1) - xb);
      Node down{node.lo, node.hi, warm, down_bound, node.depth + 1};
      Node up{std::move(node.lo), std::move(node.hi), warm, up_bound, node.depth + 1};
      down.hi[branch] = split;
      up.lo[branch] = split + 1;
      stack.push_back(std::move(down));
      std::push_heap(stack.begin(), stack.end(), later);
      stack.push_back(std::move(up));
      std::push_heap(stack.begin(), stack.end(), later);
      if (result_.nodes >= o_.node_limit) {
        result_.timed_out = true;
        break;
      }
    }
    result_.proven = !result_.timed_out;
    result_.lower_bound = result_.objective;
    if (!result_.proven) {
      for (const Node& open : stack)
        result_.lower_bound = std::min(result_.lower_bound, open.bound);
    }
    return std::move(result_);
  }

 private:
  bool out_of_time() const { return budget_.spent(result_.best.has_value()); }

  double cutoff() const { return result_.objective - (1e-10 * result_.objective + 1e-15); }

  // Ratio band rows then bounds: fat − r'·net ≥ −(locked part) and so on, in step counts.
  Eigen::MatrixXd constraints() const {
    const int n = m_.size();
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(3 + 2 * n, n);
    C.row(0) = (m_.fat - m_.ratio_low * m_.net).transpose();
    C.row(1) = (m_.ratio_high * m_.net - m_.fat).transpose();
    C.row(2) = m_.net.transpose();
    for (int v = 0; v < n; ++v) {
      C(3 + 2 * v, v) = 1.0;
      C(4 + 2 * v, v) = -1.0;
    }
    return C;
  }
  Eigen::VectorXd rhs(const Steps& lo, const Steps& hi) const {
    const int n = m_.size();
    Eigen::VectorXd b(3 + 2 * n);
    b(0) = -(m_.fat0 - m_.ratio_low * m_.net0);
    b(1) = -(m_.ratio_high * m_.net0 - m_.fat0);
    b(2) = min_net_grams - m_.net0;
    for (int v = 0; v < n; ++v) {
      b(3 + 2 * v) = static_cast<double>(lo[v]);
      b(4 + 2 * v) = -static_cast<double>(hi[v]);
    }
    return b;
  }

  // Diagonal of H⁻¹, H = Dᵀ W D + diag(tie): the objective's Hessian over two.
  Eigen::VectorXd hessian_inverse_diagonal() const {
    const Eigen::MatrixXd W = m_.weight.asDiagonal();
    Eigen::MatrixXd H = m_.dev.transpose() * W * m_.dev;
    for (int v = 0; v < m_.size(); ++v) H(v, v) += m_.tie(v);
    const Eigen::LLT<Eigen::MatrixXd> llt(H);
    return llt.solve(Eigen::MatrixXd::Identity(m_.size(), m_.size())).diagonal();
  }

  bool acceptable(const Steps& k) const {
    if (!in_band(m_, k)) return false;
    const auto grams = grams_of(m_, k);
    return check_answer(*m_.problem, o_, grams).empty();
  }

  // A whole point found somewhere in the tree: improve it and keep it if it beats the best.
  void offer(Steps k, bool improve) {
    if (!in_band(m_, k)) repair(k);
    if (!in_band(m_, k)) return;
    double f = objective(m_, k);
    if (!improve && result_.best && f >= result_.objective) return;  // nothing to gain
    if (!acceptable(k)) return;
    if (improve || !result_.best || f < result_.objective) {
      Steps better = k;
      double fb = f;
      if (o_.local_search) local_search(better, fb);
      if (fb < f && acceptable(better)) {
        k = std::move(better);
        f = fb;
      }
    }
    if (!result_.best || f < result_.objective) {
      result_.best = std::move(k);
      result_.objective = f;
    }
  }

  // Rounding the relaxation row by row misses the six nutrient directions as soon as a few rows
  // are rounded the same way. Diving fixes one row at a time, the one closest to a whole
  // step, and re-solves the relaxation for the others, so the rows still free make up for
  // what each rounding costs.
  void dive(std::shared_ptr<const QpResult> at, Steps lo, Steps hi) {
    const int n = m_.size();
    for (;;) {
      if (out_of_time()) return;
      const Eigen::VectorXd& x = at->x;
      int pick = -1;
      double closest = 2;
      for (int v = 0; v < n; ++v) {
        if (lo[v] == hi[v]) continue;
        const double xv = std::clamp(x(v), static_cast<double>(lo[v]), static_cast<double>(hi[v]));
        const double d = std::abs(xv - std::round(xv));
        if (d < 1e-7) {
          // Already whole: fixing it there keeps the relaxation's optimum.
          lo[v] = hi[v] = std::llround(xv);
        } else if (d < closest) {
          closest = d;
          pick = v;
        }
      }
      if (pick < 0) break;
      const double xp = x(pick);
      const auto near = std::clamp(static_cast<std::int64_t>(std::llround(xp)), lo[pick], hi[pick]);
      const auto far =
          std::clamp(near + (xp > static_cast<double>(near) ? 1 : -1), lo[pick], hi[pick]);
      std::shared_ptr<const QpResult> next;
      for (std::int64_t value : {near, far}) {
        Steps l = lo, h = hi;
        l[pick] = h[pick] = value;
        auto solved = std::make_shared<QpResult>(qp_.solve(C_, rhs(l, h), at.get()));
        ++result_.iterations;
        if (solved->kind != QpResult::Kind::optimal) continue;
        lo = std::move(l), hi = std::move(h);
        next = std::move(solved);
        break;
      }
      if (!next) return;
      at = std::move(next);
    }
    offer(lo, true);
  }

  // Moves single rows by one step towards the ratio band while that lowers the violation.
  void repair(Steps& k) const {
    double fat_t = m_.fat0, net_t = m_.net0;
    for (int v = 0; v < m_.size(); ++v) {
      fat_t += m_.fat(v) * static_cast<double>(k[v]);
      net_t += m_.net(v) * static_cast<double>(k[v]);
    }
    auto violation = [&](double fa, double ne) {
      return std::max(0.0, m_.ratio_low * ne - fa) + std::max(0.0, fa - m_.ratio_high * ne) +
             std::max(0.0, min_net_grams - ne);
    };
    double now = violation(fat_t, net_t);
    for (int round = 0; round < 100000 && now > 0; ++round) {
      if ((round & 255) == 255 && out_of_time()) return;
      int bv = -1, bs = 0;
      double best = now;
      for (int v = 0; v < m_.size(); ++v) {
        for (int s : {-1, 1}) {
          if (s > 0 ? k[v] >= m_.hi[v] : k[v] <= m_.lo[v]) continue;
          const double after = violation(fat_t + s * m_.fat(v), net_t + s * m_.net(v));
          if (after < best) best = after, bv = v, bs = s;
        }
      }
      if (bv < 0) return;
      k[bv] += bs;
      fat_t += bs * m_.fat(bv);
      net_t += bs * m_.net(bv);
      now = best;
    }
  }

  // Best-improvement moves of one row by ±1 step; when none improves, the first improving
  // move of two rows by one step each.
  void local_search(Steps& k, double& f) {
    using Vec6 = Eigen::Matrix<double, nutrient_count, 1>;
    const int n = m_.size();
    std::vector<Vec6> col(n);
    for (int v = 0; v < n; ++v) col[v] = m_.dev.col(v);
    const Vec6 w = m_.weight;
    Vec6 d = m_.dev0;
    double fat_t = m_.fat0, net_t = m_.net0;
    for (int v = 0; v < n; ++v) {
      d += col[v] * static_cast<double>(k[v]);
      fat_t += m_.fat(v) * static_cast<double>(k[v]);
      net_t += m_.net(v) * static_cast<double>(k[v]);
    }
    auto ok = [&](double fa, double ne) {
      return ne >= min_net_grams && fa - m_.ratio_low * ne >= 0 && fa - m_.ratio_high * ne <= 0;
    };
    auto tie_delta = [&](int v, int s) {
      const double e = static_cast<double>(k[v]) - m_.start[v];
      return m_.tie(v) * (2.0 * s * e + 1.0);
    };
    auto movable = [&](int v, int s) { return s > 0 ? k[v] < m_.hi[v] : k[v] > m_.lo[v]; };
    for (int round = 0; round < 1'000'000; ++round) {
      if (out_of_time()) return;
      const double now = d.cwiseProduct(d).dot(w);
      const double threshold = -1e-15 * std::max(f, 1e-300);
      double best = threshold;
      int bv = -1, bu = -1, bs = 0, bt = 0;
      for (int v = 0; v < n; ++v) {
        for (int s : {-1, 1}) {
          if (!movable(v, s) || !ok(fat_t + s * m_.fat(v), net_t + s * m_.net(v))) continue;
          const Vec6 nd = d + col[v] * s;
          const double delta = nd.cwiseProduct(nd).dot(w) - now + tie_delta(v, s);
          if (delta < best) best = delta, bv = v, bs = s;
        }
      }
      for (int v = 0; bv < 0 && v < n; ++v) {
        for (int u = v + 1; bv < 0 && u < n; ++u) {
          for (int s : {-1, 1}) {
            for (int t : {-1, 1}) {
              if (!movable(v, s) || !movable(u, t)) continue;
              const double fa = fat_t + s * m_.fat(v) + t * m_.fat(u);
              const double ne = net_t + s * m_.net(v) + t * m_.net(u);
              if (!ok(fa, ne)) continue;
              const Vec6 nd = d + col[v] * s + col[u] * t;
              const double delta =
                  nd.cwiseProduct(nd).dot(w) - now + tie_delta(v, s) + tie_delta(u, t);
              if (delta < threshold) {
                best = delta, bv = v, bs = s, bu = u, bt = t;
                break;
              }
            }
            if (bv >= 0) break;
          }
        }
      }
      if (bv < 0) return;
      ++result_.iterations;
      k[bv] += bs;
      d += col[bv] * bs;
      fat_t += m_.fat(bv) * bs;
      net_t += m_.net(bv) * bs;
      if (bu >= 0) {
        k[bu] += bt;
        d += col[bu] * bt;
        fat_t += m_.fat(bu) * bt;
        net_t += m_.net(bu) * bt;
      }
      f = objective(m_, k);
    }
  }

  const Model& m_;
  const Options& o_;
  DenseQp qp_;
  QpConstraints C_;
  Eigen::VectorXd h_inv_diag_;
  Budget budget_;
  SearchResult result_;
};

}  // namespace

SearchResult search(const Model& model, const Options& options) {
  return Searcher(model, options).run();
}

std::optional<SearchResult> brute_force(const Model& m, const Options& options,
                                        std::int64_t max_points) {
  double points = 1;
  for (int v = 0; v < m.size(); ++v) points *= static_cast<double>(m.hi[v] - m.lo[v] + 1);
  if (m.size() == 0 || points > static_cast<double>(max_points)) return std::nullopt;
  SearchResult out;
  out.proven = true;
  Steps k = m.lo;
  for (;;) {
    ++out.nodes;
    if (in_band(m, k) && check_answer(*m.problem, options, grams_of(m, k)).empty()) {
      const double f = objective(m, k);
      if (!out.best || f < out.objective) {
        out.best = k;
        out.objective = f;
      }
    }
    int v = 0;
    while (v < m.size() && k[v] == m.hi[v]) k[v] = m.lo[v], ++v;
    if (v == m.size()) break;
    ++k[v];
  }
  return out;
}

}  // namespace autobalance
