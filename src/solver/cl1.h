// The constrained L1 linear-programming solver: least absolute residuals subject to
// equalities, inequalities and sign restrictions (Barrodale and Roberts).
#pragma once

#include <span>
#include <vector>

namespace vorlian {

// Result codes of cl1 (its "kode" on return).
enum cl1_kode : int {
    cl1_optimal = 0,          // optimal solution found
    cl1_infeasible = 1,       // no solution satisfies the equalities, inequalities and signs
    cl1_rounding_error = 2,   // calculation ended by rounding errors (or non-finite input)
    cl1_iteration_limit = 3,  // iteration limit reached; x is the last iterate
};

// Working storage of cl1. A caller that solves many problems (the Newton iteration, the
// inverse-model search) may keep one and pass it to every call: the vectors are sized at
// the start of a call and only grow, so repeated calls of the same size do not allocate.
// Variables are numbered 1 .. n for the unknowns and n+1 .. n+k+l+m for the residuals of
// the rows; each is split into a positive and a negative part.
struct cl1_work {
    std::vector<double> cost_pos;         // per variable, cost of its positive part
    std::vector<double> cost_neg;         // per variable, cost of its negative part
    std::vector<unsigned char> lock_pos;  // per variable, 1: the positive part may not enter
    std::vector<unsigned char> lock_neg;  // per variable, 1: the negative part may not enter
    std::vector<int> row_label;           // per row, +-number of the basic variable
    std::vector<int> col_label;           // per column, +-number of the non-basic variable
    std::vector<double> ratio;            // ratio test: right-hand side / pivot candidate
    std::vector<int> candidate;           // ratio test: row of each ratio
    std::vector<double> original;         // the rows as given, for the final check
};

// Solves the constrained L1 approximation problem held in `q`:
//   minimise  sum over the k fitted rows of |b - A x|
//   subject to  C x = d  (l equality rows)  and  E x <= f  (m inequality rows),
// with optional sign restrictions on the unknowns and on the fitted residuals.
//
// `q` is row-major with row stride `q_stride` (at least n + 2); it needs at least
// k + l + m + 2 rows. Rows 0 .. k-1 hold A | b, rows k .. k+l-1 hold C | d and rows
// k+l .. k+l+m-1 hold E | f: columns 0 .. n-1 the coefficients, column n the right-hand
// side. Column n + 1 and the two rows after the problem are working space. The whole
// array is overwritten with the final tableau. Any of k, l, m may be 0, and n may be 0.
//
// `kode` 0 solves without sign restrictions. `kode` 1 takes them from the entry values of
// `x` and `res`: x[j] > 0 requires x_j >= 0, x[j] < 0 requires x_j <= 0, 0 leaves it free;
// res[i] (i < k) > 0 requires the residual b_i - A_i x >= 0, < 0 requires it <= 0.
// `toler`: pivots of magnitude at most `toler` are refused, and reduced costs and
// infeasibilities at most `toler` count as zero.
// `noise_relative` > 0 turns on a guard against pivots on rounding noise, for problems
// whose rows are well scaled (the inverse problems, where redundant equalities become rows
// of noise): in the row of a basic variable at zero (within `toler`) an entry at most
// `noise_relative` times the largest entry of its column is no pivot, a basic value read
// below zero counts as zero in the ratio test, and among rows tied at the smallest ratio
// the largest pivot is taken. 0 (the default) leaves the pivoting as in the plain method,
// which the unscaled Newton problems need: their legitimate pivots may be far smaller than
// the largest entries of their columns.
// `iter`: on entry the limit on simplex pivots, on return the pivots made.
// On return `x` (at least n entries) holds the solution, `res` (at least k + l + m
// entries) the residuals right-hand side minus row times x of every row (zero for the
// equalities, non-negative for the inequalities), and `error` the sum of the absolute
// residuals of the fitted rows.
// `work` may be null; then the call uses storage of its own.
//
// Returns a cl1_kode. A problem holding a NaN or an infinity returns
// cl1_rounding_error at once with x, res and error zero; so does a solution that
// overflowed. Before an answer is called optimal, x is checked against a copy of the
// rows and sign restrictions as given: if any of them is missed by more than `toler` plus
// 1e-8 of the size of its terms (a tableau spoilt by pivots on rounding noise, possible
// when `toler` is near the machine precision), the result is cl1_rounding_error instead,
// with x, res and error those of the point reached. Negative counts or arrays smaller
// than stated are a programmer error.
// No messages, no global state.
int cl1(int k, int l, int m, int n, int q_stride, std::span<double> q, int kode, double toler,
        int& iter, std::span<double> x, std::span<double> res, double& error,
        cl1_work* work = nullptr, double noise_relative = 0.0);

}  // namespace vorlian
