#pragma once
// The wire records of an autobalance request and answer, mapped to and from the optimiser's
// own problem type.

#include <string>

#include "records/autobalance.hpp"
#include "server/autobalance/problem.hpp"

namespace autobalance {

Problem to_problem(const records::AutobalanceRequest& request);

// `changes` lists only the rows whose amount changed (compared as the 32-bit amounts the
// application holds); on failure `error` says why and `final_ratio` is the best reached.
records::AutobalanceResponse to_response(const Problem& problem, const Solution& solution);

struct Answer {
  bool bad_input = false;  // the request itself is wrong: answer 400 with `error`
  std::string error;
  records::AutobalanceResponse response;
};

Answer autobalance(const records::AutobalanceRequest& request, const Options& options = {});

}  // namespace autobalance
