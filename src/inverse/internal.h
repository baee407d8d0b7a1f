// Helpers shared by the files of the inverse folder.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlian {

struct inverse;

// Solves the problem held in `array` (laid out as inv_problem.array) reduced to the phases
// and solutions of `mask`, with at most `iteration_limit` pivots; `kode` receives the cl1
// result. Leaves the solution, expanded to all columns, in inv_problem.solution and the
// weighted residual sum in inv_problem.error; counts the call in cl1_calls. Returns true
// when the solution is optimal.
bool solve_reduced(const struct inverse& inv, const std::vector<double>& array, std::uint32_t mask,
                   int iteration_limit, int& kode);

}  // namespace vorlian
