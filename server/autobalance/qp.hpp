#pragma once
// Exact solver for the small dense, strictly convex QPs of the autobalance search:
//   minimise ½ xᵀGx + gᵀx  subject to  Cx ≥ b.
// Dual active-set method (Goldfarb–Idnani): it starts from the unconstrained minimum, so it
// needs no feasible start, and it proves infeasibility when the constraints admit no point.
// The problems have at most a few dozen variables; the projection is recomputed at each step
// instead of being updated, which keeps the method short and stable at this size.

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

namespace autobalance {

struct QpResult {
  enum class Kind { optimal, infeasible, stalled } kind = Kind::stalled;
  Eigen::VectorXd x;
  std::vector<Eigen::Index> active;  // constraints holding with equality at x
  std::vector<double> multipliers;   // of `active`, all ≥ 0
  int steps = 0;
};

// Constraint rows made ready once for many solves that differ only in their right-hand
// sides (the nodes of a branch and bound): unit rows, and which rows bound a single variable.
struct QpConstraints {
  Eigen::MatrixXd C;                 // unit rows
  Eigen::VectorXd scale;             // 1 / the original row's norm (1 for a zero row)
  std::vector<Eigen::Index> single;  // the one variable a row bounds, or −1
  std::vector<char> zero;            // the row is all zeros
};

QpConstraints prepare_constraints(const Eigen::MatrixXd& C);

class DenseQp {
 public:
  // G must be symmetric positive definite; it is factored once and reused for every call.
  explicit DenseQp(const Eigen::MatrixXd& G, const Eigen::VectorXd& g);

  // Rows of C are constraints; a row's scale does not matter (rows are normalised).
  // `warm`: the optimum of the same problem with some constraints loosened or absent (a parent
  // node in branch and bound), provided none of its active constraints has changed; the method
  // then continues from there instead of from the unconstrained minimum.
  QpResult solve(const Eigen::MatrixXd& C, const Eigen::VectorXd& b,
                 const QpResult* warm = nullptr) const;
  QpResult solve(const QpConstraints& constraints, const Eigen::VectorXd& b,
                 const QpResult* warm = nullptr) const;

  const Eigen::VectorXd& unconstrained_minimum() const { return x0_; }

 private:
  Eigen::MatrixXd G_inv_;
  Eigen::VectorXd x0_;
};

}  // namespace autobalance
