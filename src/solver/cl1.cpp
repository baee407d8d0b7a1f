// The constrained L1 solver: a two-phase simplex method on the tableau of the L1 problem
// that steps over intermediate vertices (Barrodale and Roberts, ACM TOMS algorithm 552).
//
// Every unknown x_j and every row residual r_i = rhs_i - row_i x is written as the
// difference of a positive and a negative part, u - v with u, v >= 0. A part that is not
// allowed (an equality residual, the negative part of an inequality residual, the barred
// side of a sign restriction) is "locked": it may stay basic at zero but never enters.
// Phase 1 minimises the sum of the locked parts that are basic (the infeasibility);
// phase 2 minimises the sum of both parts of the fitted residuals, which is the L1 norm.
// Because the objective is piecewise linear along an edge, the ratio test lets a basic
// variable pass through zero to its other part as long as the objective still falls,
// instead of stopping at every break point.
//
// Two places need care with a tolerance above zero. Phase 1 accepts a point whose locked
// parts add up to at most the tolerance, so a locked part may stay basic at, say, 1e-12.
// Phase 2 drives such parts out of the basis without a ratio test, which is only sound
// when their value is zero: with a small pivot the entering variable would jump to
// value / pivot and carry the other basic variables past their bounds. So that exchange
// is made at a value taken as exactly zero, and only when the step it stands for counts
// as zero or another locked part would grow; otherwise the column goes through the ratio
// test. And the sum that decides feasibility is taken from the basic values themselves,
// not from the objective updated pivot by pivot, which a pivot on rounding noise can
// spoil. Finally, an answer about to be called optimal is checked against a copy of the
// constraints; a tableau spoilt by rounding (possible at a tolerance near the machine
// precision) is reported as such rather than as a solution.
#include "solver/cl1.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vorlian {

namespace {

// Cost of the part of variable `label` (positive label: positive part) in the current
// cost vectors.
double label_cost(const cl1_work& w, const int label) {
    if (label > 0) {
        return w.cost_pos[static_cast<std::size_t>(label - 1)];
    }
    return w.cost_neg[static_cast<std::size_t>(-label - 1)];
}

// An optimal point may miss a constraint by the tolerance (phase 1 accepts that much
// infeasibility) plus rounding. Rounding of a sound elimination stays near 1e-13 of the
// terms of a row; a spoilt tableau misses by far more than 1e-8 of them.
constexpr double check_relative = 1e-8;

// True when the point x with the residuals rhs - row x of the rows in `rows` (klm rows of
// n coefficients and a right-hand side, as on entry) meets every equality, inequality and
// sign restriction recorded in the lock flags, within `toler` plus check_relative times
// the size of the terms.
bool point_meets_constraints(const cl1_work& w, const std::vector<double>& rows, const int klm,
                             const int n, const double toler, const std::span<const double> x) {
    const std::size_t width = static_cast<std::size_t>(n) + 1;
    double size = 0.0;  // scale of the unknowns, for their sign restrictions
    for (int j = 0; j < n; ++j) {
        size = std::max(size, std::fabs(x[static_cast<std::size_t>(j)]));
    }
    for (int i = 0; i < klm; ++i) {
        size = std::max(size, std::fabs(rows[static_cast<std::size_t>(i) * width + width - 1]));
    }
    auto within = [&w, toler](const std::size_t v, const double value, const double scale) {
        const double allowed = toler + check_relative * scale;
        if (w.lock_neg[v] != 0 && value < -allowed) {
            return false;
        }
        if (w.lock_pos[v] != 0 && value > allowed) {
            return false;
        }
        return true;
    };
    for (int j = 0; j < n; ++j) {
        if (!within(static_cast<std::size_t>(j), x[static_cast<std::size_t>(j)], size)) {
            return false;
        }
    }
    for (int i = 0; i < klm; ++i) {
        const double* const r = rows.data() + static_cast<std::size_t>(i) * width;
        double residual = r[n];
        double scale = std::fabs(r[n]);
        for (int j = 0; j < n; ++j) {
            const double term = r[j] * x[static_cast<std::size_t>(j)];
            residual -= term;
            scale += std::fabs(term);
        }
        if (!within(static_cast<std::size_t>(n + i), residual, scale)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int cl1(const int k, const int l, const int m, const int n, const int q_stride,
        const std::span<double> q, const int kode, const double toler, int& iter,
        const std::span<double> x, const std::span<double> res, double& error, cl1_work* const work,
        const double noise_relative) {
    const int klm = k + l + m;
    const bool sizes_ok =
        k >= 0 && l >= 0 && m >= 0 && n >= 0 && q_stride >= n + 2 &&
        q.size() >= static_cast<std::size_t>(klm + 2) * static_cast<std::size_t>(q_stride) &&
        x.size() >= static_cast<std::size_t>(n) && res.size() >= static_cast<std::size_t>(klm);
    assert(sizes_ok);
    const int max_iter = iter;
    iter = 0;
    error = 0.0;
    if (!sizes_ok) {
        return cl1_rounding_error;
    }

    const std::size_t stride = static_cast<std::size_t>(q_stride);
    double* const a = q.data();
    auto row = [a, stride](const int i) { return a + static_cast<std::size_t>(i) * stride; };
    const int rhs = n;         // column of the right-hand sides (values of the basic variables)
    const int cost_row = klm;  // row of the marginal costs; its rhs entry is the objective
    const int nk = n + k;      // variables n+1 .. nk are the fitted residuals
    const int nkl = nk + l;    // nk+1 .. nkl the equality residuals, then the inequalities
    const int nklm = n + klm;

    // A NaN or infinity would spread through every pivot and could come back as an
    // "optimal" solution; such a problem cannot be solved, so say so at once.
    for (int i = 0; i < klm; ++i) {
        const double* const r = row(i);
        for (int j = 0; j <= n; ++j) {
            if (!std::isfinite(r[j])) {
                for (int jj = 0; jj < n; ++jj) {
                    x[static_cast<std::size_t>(jj)] = 0.0;
                }
                for (int ii = 0; ii < klm; ++ii) {
                    res[static_cast<std::size_t>(ii)] = 0.0;
                }
                return cl1_rounding_error;
            }
        }
    }

    cl1_work local;
    cl1_work& w = work != nullptr ? *work : local;

    // The rows as given, for the final check of the answer. Kept in the work storage so that
    // repeated calls of the same size (every Newton step) do not allocate.
    const std::size_t width = static_cast<std::size_t>(n) + 1;
    std::vector<double>& original = w.original;
    original.resize(static_cast<std::size_t>(klm) * width);
    for (int i = 0; i < klm; ++i) {
        const double* const r = row(i);
        for (std::size_t j = 0; j < width; ++j) {
            original[static_cast<std::size_t>(i) * width + j] = r[j];
        }
    }
    const std::size_t nvar = static_cast<std::size_t>(nklm);
    w.cost_pos.assign(nvar, 0.0);
    w.cost_neg.assign(nvar, 0.0);
    w.lock_pos.assign(nvar, 0);
    w.lock_neg.assign(nvar, 0);
    w.row_label.assign(static_cast<std::size_t>(klm), 0);
    w.col_label.assign(static_cast<std::size_t>(n), 0);
    w.ratio.assign(static_cast<std::size_t>(klm), 0.0);
    w.candidate.assign(static_cast<std::size_t>(klm), 0);
    // Variable numbers are 1-based so that the sign of a label can name the part.
    auto var = [](const int label) { return static_cast<std::size_t>(std::abs(label) - 1); };

    // Start from x = 0: the unknowns are non-basic, each row's residual is basic with the
    // value of its right-hand side. A row with a negative right-hand side is negated, so its
    // basic variable is the negative part of the residual.
    for (int j = 0; j < n; ++j) {
        w.col_label[static_cast<std::size_t>(j)] = j + 1;
    }
    for (int i = 0; i < klm; ++i) {
        double* const r = row(i);
        w.row_label[static_cast<std::size_t>(i)] = n + i + 1;
        if (r[rhs] < 0.0) {
            for (int j = 0; j <= n; ++j) {
                r[j] = -r[j];
            }
            w.row_label[static_cast<std::size_t>(i)] = -(n + i + 1);
        }
    }

    // Phase 1 costs and the locked parts. Equality residuals are locked on both sides and
    // always start phase 1; inequality residuals may not be negative.
    int phase = 2;
    for (int id = nk + 1; id <= nkl; ++id) {
        const std::size_t v = static_cast<std::size_t>(id - 1);
        w.cost_pos[v] = 1.0;
        w.cost_neg[v] = 1.0;
        w.lock_pos[v] = 1;
        w.lock_neg[v] = 1;
        phase = 1;
    }
    for (int id = nkl + 1; id <= nklm; ++id) {
        const std::size_t v = static_cast<std::size_t>(id - 1);
        w.cost_neg[v] = 1.0;
        w.lock_neg[v] = 1;
        if (w.row_label[static_cast<std::size_t>(id - n - 1)] < 0) {
            phase = 1;
        }
    }
    if (kode != 0) {
        for (int j = 0; j < n; ++j) {
            const std::size_t v = static_cast<std::size_t>(j);
            if (x[v] < 0.0) {
                w.cost_pos[v] = 1.0;
                w.lock_pos[v] = 1;
            } else if (x[v] > 0.0) {
                w.cost_neg[v] = 1.0;
                w.lock_neg[v] = 1;
            }
        }
        for (int i = 0; i < k; ++i) {
            const std::size_t v = static_cast<std::size_t>(n + i);
            const int label = w.row_label[static_cast<std::size_t>(i)];
            if (res[static_cast<std::size_t>(i)] < 0.0) {
                // The residual must not be positive.
                w.cost_pos[v] = 1.0;
                w.lock_pos[v] = 1;
                if (label > 0) {
                    phase = 1;
                }
            } else if (res[static_cast<std::size_t>(i)] > 0.0) {
                // The residual must not be negative.
                w.cost_neg[v] = 1.0;
                w.lock_neg[v] = 1;
                if (label < 0) {
                    phase = 1;
                }
            }
        }
    }

    int js = 0;          // columns before js belong to equality residuals that left the basis
    int ia = 0;          // phase 2: rows 0 .. ia-1 hold locked basic variables at zero
    bool kforce = true;  // while set, only unknowns may enter (residual columns wait)

    auto swap_rows = [&](const int i1, const int i2) {
        if (i1 == i2) {
            return;
        }
        double* const r1 = row(i1);
        double* const r2 = row(i2);
        for (int j = 0; j <= n; ++j) {
            std::swap(r1[j], r2[j]);
        }
        std::swap(w.row_label[static_cast<std::size_t>(i1)],
                  w.row_label[static_cast<std::size_t>(i2)]);
    };

    // Phase 2 costs: 1 on both parts of every fitted residual. Locked parts still basic
    // (within the tolerance of zero, since phase 1 ended feasible) get cost 0 and are
    // gathered in the top rows, from where the next pivots remove them.
    auto start_phase_2 = [&]() {
        phase = 2;
        for (std::size_t v = 0; v < nvar; ++v) {
            w.cost_pos[v] = 0.0;
            w.cost_neg[v] = 0.0;
        }
        for (int id = n + 1; id <= nk; ++id) {
            w.cost_pos[static_cast<std::size_t>(id - 1)] = 1.0;
            w.cost_neg[static_cast<std::size_t>(id - 1)] = 1.0;
        }
        for (int i = 0; i < klm; ++i) {
            const int label = w.row_label[static_cast<std::size_t>(i)];
            const std::size_t v = var(label);
            if (label > 0) {
                if (w.lock_pos[v] == 0) {
                    continue;
                }
                w.cost_pos[v] = 0.0;
            } else {
                if (w.lock_neg[v] == 0) {
                    continue;
                }
                w.cost_neg[v] = 0.0;
            }
            swap_rows(ia, i);
            ++ia;
        }
    };

    // Phase 1 objective at the current basic solution: the amount by which the basic
    // variables stand on locked parts. Read from the basic values rather than from the
    // objective updated by the pivots, and with a negative value counted on the part of
    // its actual sign.
    auto infeasibility = [&]() {
        double sum = 0.0;
        for (int i = 0; i < klm; ++i) {
            const int label = w.row_label[static_cast<std::size_t>(i)];
            const double value = row(i)[rhs];
            sum += value >= 0.0 ? value * label_cost(w, label) : -value * label_cost(w, -label);
        }
        return sum;
    };

    // Marginal costs of the columns js .. n: cost of the basis times the column, less the
    // cost of the column's own variable. Column rhs then holds the objective value.
    auto compute_costs = [&]() {
        double* const c = row(cost_row);
        for (int j = js; j <= n; ++j) {
            c[j] = 0.0;
        }
        for (int i = 0; i < klm; ++i) {
            const double z = label_cost(w, w.row_label[static_cast<std::size_t>(i)]);
            if (z == 0.0) {
                continue;
            }
            const double* const r = row(i);
            for (int j = js; j <= n; ++j) {
                c[j] += r[j] * z;
            }
        }
        for (int j = js; j < n; ++j) {
            c[j] -= label_cost(w, w.col_label[static_cast<std::size_t>(j)]);
        }
    };

    if (phase == 2) {
        start_phase_2();
    }
    compute_costs();

    int result = cl1_optimal;
    for (;;) {
        // Entering column: the largest decrease of the objective per unit, over both parts
        // of every non-basic variable that is not locked.
        double xmax = 0.0;
        int in = -1;
        bool flip = false;  // the chosen part is the opposite of the one the column holds
        {
            const double* const c = row(cost_row);
            for (int j = js; j < n; ++j) {
                const int label = w.col_label[static_cast<std::size_t>(j)];
                const std::size_t v = var(label);
                if (kforce && static_cast<int>(v) >= n) {
                    continue;
                }
                const double other = -c[j] - w.cost_pos[v] - w.cost_neg[v];
                const double zu = label > 0 ? c[j] : other;  // gain of the positive part
                const double zv = label > 0 ? other : c[j];  // gain of the negative part
                if (w.lock_pos[v] == 0 && zu > xmax) {
                    xmax = zu;
                    in = j;
                    flip = label < 0;
                }
                if (w.lock_neg[v] == 0 && zv > xmax) {
                    xmax = zv;
                    in = j;
                    flip = label > 0;
                }
            }
        }

        if (xmax <= toler) {
            // No column improves the objective.
            const bool feasible = phase == 1 && infeasibility() <= toler;
            if (kforce) {
                if (feasible) {
                    start_phase_2();
                    compute_costs();
                } else {
                    kforce = false;
                }
                continue;
            }
            if (phase == 1) {
                if (feasible) {
                    start_phase_2();
                    compute_costs();
                    continue;
                }
                result = cl1_infeasible;
                break;
            }
            result = cl1_optimal;
            break;
        }

        if (flip) {
            for (int i = 0; i <= cost_row; ++i) {
                row(i)[in] = -row(i)[in];
            }
            w.col_label[static_cast<std::size_t>(in)] = -w.col_label[static_cast<std::size_t>(in)];
            row(cost_row)[in] = xmax;
        }

        // Leaving row. With the noise guard, an entry of the entering column that is
        // rounding noise beside the column's largest entry is no pivot in the row of a
        // basic variable at zero: dividing by it would carry the other basic variables far
        // past their bounds (a row of a redundant equality, exactly zero in exact
        // arithmetic, reads 4e-10 beside entries of 1e5 after a few eliminations).
        int iout = -1;
        double pivot = 0.0;
        const bool guard = noise_relative > 0.0;
        double column_size = 0.0;
        if (guard) {
            for (int i = 0; i < klm; ++i) {
                column_size = std::max(column_size, std::fabs(row(i)[in]));
            }
        }
        const double pivot_floor = std::max(toler, noise_relative * column_size);
        if (phase == 2 && ia > 0) {
            // First drive out a locked variable left basic at zero by phase 1. Made with
            // its true value, the exchange would move the entering variable to
            // value / pivot with no ratio test; from a value within the tolerance over a
            // small pivot (1e-12 / 3.6e-10) that step carries other basic variables past
            // their bounds. So the value, which counts as zero, is taken as exactly zero,
            // which leaves every other basic value as it is. That is done when the step
            // counts as zero too, or when some locked variable would grow as the column
            // enters (the ratio test cannot stop that). Otherwise the column goes through
            // the ratio test, in which the locked variables fall and take part like any
            // other row, leaving the basis if they reach zero first; the fractions of an
            // inverse model then stay free to move, instead of being pinned by an
            // equality that holds only to the tolerance. Rows of the block whose locked
            // variable has left that way hold an unlocked variable and are passed over.
            double zmax = 0.0;
            bool growing = false;
            for (int i = 0; i < ia; ++i) {
                const int label = w.row_label[static_cast<std::size_t>(i)];
                const std::size_t v = var(label);
                const bool locked = label > 0 ? w.lock_pos[v] != 0 : w.lock_neg[v] != 0;
                if (!locked) {
                    continue;
                }
                const double z = std::fabs(row(i)[in]);
                if (z > zmax) {
                    zmax = z;
                    iout = i;
                }
                if (row(i)[in] < -pivot_floor) {
                    growing = true;
                }
            }
            if (zmax > pivot_floor && (growing || std::fabs(row(iout)[rhs]) <= toler * zmax)) {
                row(iout)[rhs] = 0.0;
                swap_rows(ia - 1, iout);
                iout = ia - 1;
                --ia;
                pivot = row(iout)[in];
            } else {
                iout = -1;
            }
        }
        if (iout < 0) {
            // Ratio test over the rows whose basic variable falls as the column enters.
            int kk = 0;
            for (int i = 0; i < klm; ++i) {
                const double z = row(i)[in];
                // A basic variable at zero (a part that phase 1 left basic, or a degenerate
                // row) whose entry is rounding noise is no candidate: dividing by the noise
                // would throw the entering variable arbitrarily far. Its value moves by at
                // most noise times the step, which the final check allows for.
                const bool at_zero = i < ia || std::fabs(row(i)[rhs]) <= toler;
                if (z > toler && !(at_zero && z <= pivot_floor)) {
                    // A basic value is never below zero; with the guard, one that reads
                    // below it is rounding, and its ratio is 0.
                    const double value = guard ? std::max(row(i)[rhs], 0.0) : row(i)[rhs];
                    w.ratio[static_cast<std::size_t>(kk)] = value / z;
                    w.candidate[static_cast<std::size_t>(kk)] = i;
                    ++kk;
                }
            }
            for (;;) {
                if (kk == 0) {
                    // The objective would fall without bound, which the L1 objective
                    // cannot: only rounding gets here.
                    result = cl1_rounding_error;
                    break;
                }
                // The smallest ratio; with the guard, among rows tied at it (degenerate
                // rows at zero) the largest pivot, the one least spoilt by rounding.
                int jmin = 0;
                double xmin = w.ratio[0];
                double zbest = row(w.candidate[0])[in];
                for (int c = 1; c < kk; ++c) {
                    const double r = w.ratio[static_cast<std::size_t>(c)];
                    const double z = row(w.candidate[static_cast<std::size_t>(c)])[in];
                    if (r < xmin || (guard && r == xmin && z > zbest)) {
                        jmin = c;
                        xmin = r;
                        zbest = z;
                    }
                }
                iout = w.candidate[static_cast<std::size_t>(jmin)];
                w.ratio[static_cast<std::size_t>(jmin)] = w.ratio[static_cast<std::size_t>(kk - 1)];
                w.candidate[static_cast<std::size_t>(jmin)] =
                    w.candidate[static_cast<std::size_t>(kk - 1)];
                --kk;
                pivot = row(iout)[in];
                const int label = w.row_label[static_cast<std::size_t>(iout)];
                const std::size_t v = var(label);
                if (phase == 2) {
                    // In phase 2 a variable may not pass into a locked part.
                    const bool other_locked = label > 0 ? w.lock_neg[v] != 0 : w.lock_pos[v] != 0;
                    if (other_locked) {
                        break;
                    }
                }
                // Passing through zero changes the slope of the objective along the edge by
                // pivot times the sum of the costs of both parts; step on while it still falls.
                const double cuv = w.cost_pos[v] + w.cost_neg[v];
                if (row(cost_row)[in] - pivot * cuv <= toler) {
                    break;
                }
                double* const r = row(iout);
                double* const c = row(cost_row);
                for (int j = js; j <= n; ++j) {
                    const double z = r[j];
                    c[j] -= z * cuv;
                    r[j] = -z;
                }
                w.row_label[static_cast<std::size_t>(iout)] = -label;
            }
            if (result == cl1_rounding_error) {
                break;
            }
        }

        // Gauss-Jordan exchange of the basic variable of row iout with column in.
        if (iter >= max_iter) {
            result = cl1_iteration_limit;
            break;
        }
        ++iter;
        double* const prow = row(iout);
        for (int j = js; j <= n; ++j) {
            if (j != in) {
                prow[j] /= pivot;
            }
        }
        for (int i = 0; i <= cost_row; ++i) {
            if (i == iout) {
                continue;
            }
            double* const r = row(i);
            const double f = r[in];
            if (f == 0.0) {
                continue;
            }
            for (int j = js; j <= n; ++j) {
                if (j != in) {
                    r[j] -= f * prow[j];
                }
            }
        }
        const double tpivot = -pivot;
        for (int i = 0; i <= cost_row; ++i) {
            if (i != iout) {
                row(i)[in] /= tpivot;
            }
        }
        prow[in] = 1.0 / pivot;
        std::swap(w.row_label[static_cast<std::size_t>(iout)],
                  w.col_label[static_cast<std::size_t>(in)]);
        const std::size_t left = var(w.col_label[static_cast<std::size_t>(in)]);
        if (w.lock_pos[left] != 0 && w.lock_neg[left] != 0) {
            // An equality residual that left the basis never returns: retire its column.
            if (in != js) {
                for (int i = 0; i <= cost_row; ++i) {
                    std::swap(row(i)[in], row(i)[js]);
                }
                std::swap(w.col_label[static_cast<std::size_t>(in)],
                          w.col_label[static_cast<std::size_t>(js)]);
            }
            ++js;
        }
    }

    // Read the solution from the basis; non-basic variables are zero.
    for (int j = 0; j < n; ++j) {
        x[static_cast<std::size_t>(j)] = 0.0;
    }
    for (int i = 0; i < klm; ++i) {
        res[static_cast<std::size_t>(i)] = 0.0;
    }
    double sum = 0.0;
    for (int i = 0; i < klm; ++i) {
        const int label = w.row_label[static_cast<std::size_t>(i)];
        const double value = row(i)[rhs];
        const double sn = label > 0 ? 1.0 : -1.0;
        const int id = std::abs(label);
        if (id <= n) {
            x[static_cast<std::size_t>(id - 1)] = sn * value;
        } else {
            res[static_cast<std::size_t>(id - n - 1)] = sn * value;
            if (id <= nk) {
                // Equal to the value at an optimum; after an early stop a row may be
                // mid-way through the ratio test with a negative value.
                sum += std::fabs(value);
            }
        }
    }
    error = sum;

    if (result == cl1_optimal || result == cl1_iteration_limit) {
        bool finite = std::isfinite(error);
        for (int j = 0; j < n && finite; ++j) {
            finite = std::isfinite(x[static_cast<std::size_t>(j)]);
        }
        for (int i = 0; i < klm && finite; ++i) {
            finite = std::isfinite(res[static_cast<std::size_t>(i)]);
        }
        if (!finite) {
            result = cl1_rounding_error;
        }
    }
    if (result == cl1_optimal && !point_meets_constraints(w, original, klm, n, toler, x)) {
        // Rounding has spoilt the tableau: the point is not a solution of the problem.
        result = cl1_rounding_error;
    }
    return result;
}

}  // namespace vorlian
