// The dense QP against an exhaustive reference: every subset of constraints taken as equalities,
// the best feasible stationary point of those is the optimum of a small convex QP.
#include <gtest/gtest.h>

#include <random>

#include "server/autobalance/qp.hpp"

namespace autobalance {
namespace {

struct Reference {
  bool feasible = false;
  double value = 0;
};

Reference exhaustive(const Eigen::MatrixXd& G, const Eigen::VectorXd& g, const Eigen::MatrixXd& C,
                     const Eigen::VectorXd& b) {
  const int n = static_cast<int>(G.rows()), m = static_cast<int>(C.rows());
  Reference best;
  for (int mask = 0; mask < (1 << m); ++mask) {
    std::vector<int> act;
    for (int i = 0; i < m; ++i)
      if (mask & (1 << i)) act.push_back(i);
    const int q = static_cast<int>(act.size());
    if (q > n) continue;
    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(n + q, n + q);
    Eigen::VectorXd rhs(n + q);
    K.topLeftCorner(n, n) = G;
    rhs.head(n) = -g;
    for (int k = 0; k < q; ++k) {
      K.block(0, n + k, n, 1) = C.row(act[k]).transpose();
      K.block(n + k, 0, 1, n) = C.row(act[k]);
      rhs(n + k) = b(act[k]);
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(K);
    if (lu.rank() < n + q) continue;
    const Eigen::VectorXd sol = lu.solve(rhs);
    const Eigen::VectorXd x = sol.head(n);
    if (((C * x - b).array() < -1e-9).any()) continue;
    const double value = 0.5 * x.dot(G * x) + g.dot(x);
    if (!best.feasible || value < best.value) best = {true, value};
  }
  return best;
}

TEST(DenseQp, MatchesExhaustiveActiveSetsOnRandomProblems) {
  std::mt19937 rng(7);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 3;
    const int m = 2 + trial % 6;
    Eigen::MatrixXd A(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) A(i, j) = normal(rng);
    // Badly scaled on purpose: the autobalance Hessians are nearly flat in most directions.
    Eigen::MatrixXd G = A * A.transpose() + 1e-6 * Eigen::MatrixXd::Identity(n, n);
    Eigen::VectorXd g(n), b(m);
    Eigen::MatrixXd C(m, n);
    for (int i = 0; i < n; ++i) g(i) = normal(rng);
    // Half the problems have a known feasible point; the others contain a contradictory
    // pair of constraints (c·x ≥ 1 and −c·x ≥ 1) among random ones.
    Eigen::VectorXd inside(n);
    for (int i = 0; i < n; ++i) inside(i) = normal(rng);
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < n; ++j) C(i, j) = normal(rng);
      b(i) = C.row(i).dot(inside) - std::abs(normal(rng));
    }
    if (trial % 2) {
      C.row(1) = -C.row(0);
      b(0) = 1;
      b(1) = 1;
    }
    const Reference ref = exhaustive(G, g, C, b);
    ASSERT_EQ(ref.feasible, trial % 2 == 0);
    const QpResult got = DenseQp(G, g).solve(C, b);
    SCOPED_TRACE(trial);
    if (!ref.feasible) {
      EXPECT_EQ(got.kind, QpResult::Kind::infeasible);
      continue;
    }
    ASSERT_EQ(got.kind, QpResult::Kind::optimal);
    EXPECT_TRUE(((C * got.x - b).array() >= -1e-7).all());
    const double value = 0.5 * got.x.dot(G * got.x) + g.dot(got.x);
    EXPECT_NEAR(value, ref.value, 1e-6 * (1 + std::abs(ref.value)));
  }
}

TEST(DenseQp, WarmStartFromALooserProblemGivesTheSameOptimum) {
  std::mt19937 rng(11);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 100; ++trial) {
    const int n = 3 + trial % 4, m = 2 + trial % 3;
    Eigen::MatrixXd A(n, n), C(m + 1, n);
    Eigen::VectorXd g(n), b(m + 1), inside(n);
    for (int i = 0; i < n; ++i) {
      inside(i) = normal(rng);
      g(i) = normal(rng);
      for (int j = 0; j < n; ++j) A(i, j) = normal(rng);
    }
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < n; ++j) C(i, j) = normal(rng);
      b(i) = C.row(i).dot(inside) - std::abs(normal(rng));
    }
    // The last row is a bound on x0, first loose, then cutting off the optimum (as branching does).
    C.row(m).setZero();
    C(m, 0) = 1;
    b(m) = -1e6;
    const DenseQp qp(A * A.transpose() + 1e-6 * Eigen::MatrixXd::Identity(n, n), g);
    const QpResult parent = qp.solve(C, b);
    ASSERT_EQ(parent.kind, QpResult::Kind::optimal);
    b(m) = parent.x(0) + 0.5;
    const QpResult cold = qp.solve(C, b), warm = qp.solve(C, b, &parent);
    SCOPED_TRACE(trial);
    ASSERT_EQ(warm.kind, cold.kind);
    if (cold.kind == QpResult::Kind::optimal) {
      EXPECT_LT((warm.x - cold.x).norm(), 1e-6 * (1 + cold.x.norm()));
    }
  }
}

TEST(DenseQp, BoxAndOppositeBoundsAreInfeasible) {
  const Eigen::MatrixXd G = Eigen::MatrixXd::Identity(2, 2);
  const Eigen::VectorXd g = Eigen::VectorXd::Zero(2);
  Eigen::MatrixXd C(2, 2);
  C << 1, 0, -1, 0;  // x ≥ 3 and x ≤ 2
  Eigen::VectorXd b(2);
  b << 3, -2;
  EXPECT_EQ(DenseQp(G, g).solve(C, b).kind, QpResult::Kind::infeasible);
  b << 1, -2;  // 1 ≤ x ≤ 2: the minimum of x² is at 1
  const QpResult r = DenseQp(G, g).solve(C, b);
  ASSERT_EQ(r.kind, QpResult::Kind::optimal);
  EXPECT_NEAR(r.x(0), 1.0, 1e-12);
  EXPECT_NEAR(r.x(1), 0.0, 1e-12);
}

}  // namespace
}  // namespace autobalance
