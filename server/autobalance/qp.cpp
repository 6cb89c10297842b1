#include "server/autobalance/qp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace autobalance {

DenseQp::DenseQp(const Eigen::MatrixXd& G, const Eigen::VectorXd& g) {
  Eigen::LLT<Eigen::MatrixXd> llt(G);
  G_inv_ = llt.solve(Eigen::MatrixXd::Identity(G.rows(), G.cols()));
  x0_ = -(G_inv_ * g);
}

QpConstraints prepare_constraints(const Eigen::MatrixXd& C_in) {
  // Unit rows make the violation test and the step tolerances scale-free. Rows that bound a
  // single variable (most of them in branch and bound) are remembered as such: for them
  // G⁻¹·c is a column of G⁻¹ and needs no product.
  QpConstraints out{C_in, Eigen::VectorXd::Ones(C_in.rows()),
                    std::vector<Eigen::Index>(static_cast<std::size_t>(C_in.rows()), -1),
                    std::vector<char>(static_cast<std::size_t>(C_in.rows()), 0)};
  for (Eigen::Index i = 0; i < out.C.rows(); ++i) {
    const double norm = out.C.row(i).norm();
    if (norm > 0) {
      out.C.row(i) /= norm;
      out.scale(i) = 1.0 / norm;
    } else {
      out.zero[i] = 1;
    }
    Eigen::Index nonzero = 0, at = -1;
    for (Eigen::Index j = 0; j < out.C.cols(); ++j)
      if (out.C(i, j) != 0) ++nonzero, at = j;
    if (nonzero == 1) out.single[i] = at;
  }
  return out;
}

QpResult DenseQp::solve(const Eigen::MatrixXd& C_in, const Eigen::VectorXd& b_in,
                        const QpResult* warm) const {
  return solve(prepare_constraints(C_in), b_in, warm);
}

QpResult DenseQp::solve(const QpConstraints& prepared, const Eigen::VectorXd& b_in,
                        const QpResult* warm) const {
  const Eigen::Index n = G_inv_.rows();
  const Eigen::MatrixXd& C = prepared.C;
  const Eigen::Index m = C.rows();
  const std::vector<Eigen::Index>& single = prepared.single;
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double tol = 1e-11;
  const Eigen::VectorXd b = b_in.cwiseProduct(prepared.scale);

  auto G_inv_times_row = [&](Eigen::Index i) -> Eigen::VectorXd {
    if (single[i] >= 0) return G_inv_.col(single[i]) * C(i, single[i]);
    return G_inv_ * C.row(i).transpose();
  };

  QpResult out;
  const bool resume = warm && warm->kind == QpResult::Kind::optimal;
  Eigen::VectorXd x = resume ? warm->x : x0_;
  std::vector<Eigen::Index> active = resume ? warm->active : std::vector<Eigen::Index>{};
  std::vector<double> u = resume ? warm->multipliers : std::vector<double>{};
  std::vector<char> is_active(m, 0);
  for (Eigen::Index i : active) is_active[i] = 1;
  const int max_steps = static_cast<int>(10 * (n + m) + 50);

  for (;;) {
    // Most violated constraint.
    Eigen::Index p = -1;
    double worst = -1e-9;
    for (Eigen::Index i = 0; i < m; ++i) {
      if (is_active[i]) continue;
      if (prepared.zero[i]) {
        if (b(i) > 1e-9) {
          out.kind = QpResult::Kind::infeasible;
          return out;
        }
        continue;
      }
      const double cx = single[i] >= 0 ? C(i, single[i]) * x(single[i]) : C.row(i).dot(x);
      const double s = cx - b(i);
      if (s < worst * (1.0 + std::abs(b(i)))) {
        worst = s / (1.0 + std::abs(b(i)));
        p = i;
      }
    }
    if (p < 0) {
      out.kind = QpResult::Kind::optimal;
      out.x = std::move(x);
      out.active = std::move(active);
      out.multipliers = std::move(u);
      return out;
    }

    double u_p = 0;
    for (;;) {
      if (++out.steps > max_steps) {
        out.kind = QpResult::Kind::stalled;
        out.x = std::move(x);
        return out;
      }
      const Eigen::VectorXd cp = C.row(p).transpose();
      const Eigen::VectorXd Gi_cp = G_inv_times_row(p);
      const auto q = static_cast<Eigen::Index>(active.size());
      Eigen::VectorXd z;
      Eigen::VectorXd r;
      if (q == 0) {
        z = Gi_cp;
      } else {
        // Projection onto the active constraints, rebuilt at each step (q is small).
        Eigen::MatrixXd GiN(n, q);
        for (Eigen::Index k = 0; k < q; ++k) GiN.col(k) = G_inv_times_row(active[k]);
        Eigen::MatrixXd M(q, q);
        Eigen::VectorXd rhs(q);
        for (Eigen::Index k = 0; k < q; ++k) {
          const Eigen::Index row = active[k];
          if (single[row] >= 0) {
            M.row(k) = C(row, single[row]) * GiN.row(single[row]);
            rhs(k) = C(row, single[row]) * Gi_cp(single[row]);
          } else {
            M.row(k) = C.row(row) * GiN;
            rhs(k) = C.row(row).dot(Gi_cp);
          }
        }
        // M is positive definite: the active normals stay independent in this method.
        Eigen::LLT<Eigen::MatrixXd> llt(M);
        r = llt.solve(rhs);
        z = Gi_cp - GiN * r;
      }

      // Largest step that keeps every active multiplier non-negative.
      double t1 = inf;
      Eigen::Index drop = -1;
      for (Eigen::Index k = 0; k < q; ++k) {
        if (r(k) > tol) {
          const double t = u[k] / r(k);
          if (t < t1) {
            t1 = t;
            drop = k;
          }
        }
      }
      // Step that satisfies constraint p exactly. z vanishes when c_p lies in the span of the
      // active normals; measured in the metric of G⁻¹, relative to the whole of c_p, so the
      // test does not depend on scaling.
      const double zc = z.dot(cp);
      const double whole = cp.dot(Gi_cp);
      double t2 = inf;
      if (q < n && zc > 1e-10 * whole) t2 = -(cp.dot(x) - b(p)) / zc;

      const double t = std::min(t1, t2);
      if (t == inf) {
        out.kind = QpResult::Kind::infeasible;
        return out;
      }
      if (t2 < inf) x += t * z;
      for (Eigen::Index k = 0; k < q; ++k) u[k] -= t * r(k);
      u_p += t;
      if (t2 <= t1) {
        active.push_back(p);
        is_active[p] = 1;
        u.push_back(u_p);
        break;
      }
      is_active[active[drop]] = 0;
      active.erase(active.begin() + drop);
      u.erase(u.begin() + drop);
    }
  }
}

}  // namespace autobalance
