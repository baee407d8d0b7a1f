// The search for inverse models: every subset of initial solutions and phases is tried on a
// copy of the problem reduced to its columns, infeasible and minimal sets prune the search,
// and each model found is reduced to a minimal one.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "inverse/internal.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "output/output.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Lists of masks of the current definition.
std::vector<std::uint32_t> models_found;
// Sets found by find_minimal_model. A later set inside one of them is not tried again, and a set
// containing one needs no new minimal search.
std::vector<std::uint32_t> minimal_models;
// Sets without a usable solution. Leaving out a column is the same as holding its unknown at zero,
// so a subset of such a set cannot succeed either.
std::vector<std::uint32_t> infeasible_sets;

// The union adds nothing to b when a lies inside it: 0101 and 0111 give 0111, so the answer is
// true. A set is a subset of itself.
bool is_subset(const std::uint32_t a, const std::uint32_t b) {
    return (a | b) == b;
}

bool subset_of_any(const std::uint32_t a, const std::vector<std::uint32_t>& list) {
    for (const std::uint32_t b : list) {
        if (is_subset(a, b)) {
            return true;
        }
    }
    return false;
}

// The reverse of subset_of_any: here the list entry has to lie inside a.
bool contains_any(const std::uint32_t a, const std::vector<std::uint32_t>& list) {
    for (const std::uint32_t b : list) {
        if (is_subset(b, a)) {
            return true;
        }
    }
    return false;
}

bool in_list(const std::uint32_t a, const std::vector<std::uint32_t>& list) {
    for (const std::uint32_t b : list) {
        if (a == b) {
            return true;
        }
    }
    return false;
}

// Prints the highest bit first, so the solutions stand to the left of the phases and the final
// solution comes first.
void print_mask(const struct inverse& inv, const std::uint32_t mask) {
    const int bits = static_cast<int>(inv.phases.size() + inv.solutions.size());
    for (int i = bits - 1; i >= 0; --i) {
        std::fprintf(output_file, "%lu  ", static_cast<unsigned long>((mask >> i) & 1u));
    }
    std::fprintf(output_file, "\n");
}

bool printing_on() {
    return pr.inverse && pr_all;
}

void separator() {
    if (printing_on()) {
        std::fprintf(output_file, "%s\n\n", std::string(79, '=').c_str());
    }
}

}  // namespace

bool solve_reduced(const struct inverse& inv, const std::vector<double>& array,
                   const std::uint32_t mask, const int iteration_limit, int& kode) {
    inverse_problem& p = inv_problem;
    const int s_count = static_cast<int>(inv.solutions.size());
    const int p_count = static_cast<int>(inv.phases.size());
    const int e_count = static_cast<int>(inv.balances.size());
    const auto at = [&](const int r, const int c) {
        return array[static_cast<std::size_t>(r) * static_cast<std::size_t>(p.max_col) +
                     static_cast<std::size_t>(c)];
    };
    // Columns are judged before rows, because a row is kept or dropped by what it holds in the
    // remaining columns.
    std::vector<bool> keep(static_cast<std::size_t>(p.count_unknowns), true);
    const int u_count = static_cast<int>(p.isotope_unknowns.size());
    const int i_count = static_cast<int>(inv.isotopes.size());
    // A phase outside the set loses its transfer and, with it, the isotope adjustments that are
    // scaled by that transfer.
    for (int j = 0; j < p_count; ++j) {
        if ((mask & (1u << j)) == 0) {
            keep[static_cast<std::size_t>(p.col_phases + j)] = false;
            for (int i = 0; i < i_count; ++i) {
                keep[static_cast<std::size_t>(p.col_phase_isotopes + j * i_count + i)] = false;
            }
        }
    }
    // The loop stops before the final solution, which stays in whatever the mask says. An initial
    // solution that is left out takes its epsilon, pH and isotope columns with it.
    for (int k = 0; k < s_count - 1; ++k) {
        if ((mask & (1u << (p_count + k))) != 0) {
            continue;
        }
        keep[static_cast<std::size_t>(k)] = false;
        for (int i = 0; i < e_count; ++i) {
            keep[static_cast<std::size_t>(p.col_epsilon + i * s_count + k)] = false;
        }
        if (inv.has_carbon) {
            keep[static_cast<std::size_t>(p.col_ph + k)] = false;
        }
        for (int u = 0; u < u_count; ++u) {
            keep[static_cast<std::size_t>(p.col_isotopes + k * u_count + u)] = false;
        }
    }
    // An adjustment that appears in no row has no influence on the problem, so it is taken out.
    // Fractions, transfers and redox columns lie before col_epsilon and are not tested.
    for (int c = p.col_epsilon; c < p.count_unknowns; ++c) {
        if (!keep[static_cast<std::size_t>(c)]) {
            continue;
        }
        bool all_zero = true;
        for (int r = 0; r < p.count_rows && all_zero; ++r) {
            all_zero = at(r, c) == 0.0;
        }
        if (all_zero) {
            keep[static_cast<std::size_t>(c)] = false;
        }
    }
    std::vector<int> columns;
    for (int c = 0; c < p.count_unknowns; ++c) {
        if (keep[static_cast<std::size_t>(c)]) {
            columns.push_back(c);
        }
    }
    const int n = static_cast<int>(columns.size());
    // Objective rows carry small weights, so any nonzero entry keeps them. For a condition,
    // entries within the tolerance count as zero, and a row made up of those is dropped.
    const auto row_kept = [&](const int r, const bool objective) {
        for (const int c : columns) {
            const double v = at(r, c);
            if (objective ? v != 0.0 : std::fabs(v) > p.toler) {
                return true;
            }
        }
        return false;
    };
    std::vector<int> rows;
    int k_rows = 0;
    int l_rows = 0;
    int m_rows = 0;
    // cl1 is told just the three counts, so the rows must stay in the order objective, equalities,
    // inequalities. The array has that order and going through it upwards preserves it.
    for (int r = 0; r < p.count_rows; ++r) {
        const bool objective = r < p.row_mb;
        if (!row_kept(r, objective)) {
            continue;
        }
        rows.push_back(r);
        if (objective) {
            ++k_rows;
        } else if (r < p.row_epsilon) {
            ++l_rows;
        } else {
            ++m_rows;
        }
    }
    // The two extra columns and rows are the space cl1 needs around the n unknowns; the first
    // extra column holds the right-hand side.
    const int stride = n + 2;
    std::vector<double> q(
        static_cast<std::size_t>(rows.size() + 2) * static_cast<std::size_t>(stride), 0.0);
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
        double* out = &q[ri * static_cast<std::size_t>(stride)];
        for (int ci = 0; ci < n; ++ci) {
            out[ci] = at(rows[ri], columns[static_cast<std::size_t>(ci)]);
        }
        out[n] = at(rows[ri], p.count_unknowns);
    }
    // x goes into cl1 with the entries of p.delta for the kept columns and comes back as the
    // solution.
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
    for (int ci = 0; ci < n; ++ci) {
        x[static_cast<std::size_t>(ci)] =
            p.delta[static_cast<std::size_t>(columns[static_cast<std::size_t>(ci)])];
    }
    std::vector<double> res(rows.size() + 1, 0.0);
    if (debug_inverse) {
        std::fprintf(output_file, "\nColumns\n");
        for (int ci = 0; ci < n; ++ci) {
            std::fprintf(output_file, "\t%d\t%s\n", ci,
                         p.col_name[static_cast<std::size_t>(columns[static_cast<std::size_t>(ci)])]
                             .c_str());
        }
        std::fprintf(output_file, "\nRows\n");
        for (std::size_t ri = 0; ri < rows.size(); ++ri) {
            std::fprintf(output_file, "\t%d\t%s\n", static_cast<int>(ri),
                         p.row_name[static_cast<std::size_t>(rows[ri])].c_str());
        }
        std::fprintf(output_file, "\nA and B arrays:\n\n");
        for (std::size_t ri = 0; ri < rows.size(); ++ri) {
            for (int ci = 0; ci <= n; ++ci) {
                std::fprintf(
                    output_file, "%11.2e",
                    q[ri * static_cast<std::size_t>(stride) + static_cast<std::size_t>(ci)]);
                if ((ci + 1) % 8 == 0 || ci == n) {
                    std::fprintf(output_file, "\n");
                }
            }
        }
        std::fprintf(output_file, "\nInput delta vector:\n");
        for (int ci = 0; ci < n; ++ci) {
            std::fprintf(
                output_file, "%6d  %-12.12s %10.2e\n", ci,
                p.col_name[static_cast<std::size_t>(columns[static_cast<std::size_t>(ci)])].c_str(),
                x[static_cast<std::size_t>(ci)]);
        }
        std::fprintf(output_file, "k, l, m, n, max_col, max_row\t%d\t%d\t%d\t%d\t%d\t%d\n", k_rows,
                     l_rows, m_rows, n, stride, static_cast<int>(rows.size()) + 2);
    }
    // A local copy, because the value after the call is printed as the number of iterations.
    int iter = iteration_limit;
    double error = 0.0;
    // The rows of redundant equalities (the water balance, a charge balance implied by the
    // others) turn to rounding noise of 2e-10 to 4e-10 beside column entries of 1e3 to 1e5;
    // 1e-10 of a column's largest entry separates them from every true pivot of these
    // problems, whose data are moles of 1e-6 to 1 and fractions.
    constexpr double noise_relative = 1e-10;
    kode = cl1(k_rows, l_rows, m_rows, n, stride, q, 1, p.toler, iter, x, res, error, &p.work,
               noise_relative);
    ++cl1_calls;
    if (debug_inverse) {
        std::fprintf(output_file, "kode: %d\titer: %d\terror: %e\n", kode, iter, error);
        std::fprintf(output_file, "\nsolution vector:\n");
        for (int ci = 0; ci < n; ++ci) {
            std::fprintf(
                output_file, "%6d  %-12.12s %10.2e\n", ci,
                p.col_name[static_cast<std::size_t>(columns[static_cast<std::size_t>(ci)])].c_str(),
                x[static_cast<std::size_t>(ci)]);
        }
        std::fprintf(output_file, "\nresidual vector:\n");
        for (std::size_t ri = 0; ri < rows.size(); ++ri) {
            std::fprintf(output_file, "%6d  %-12.12s %10.2e\n", static_cast<int>(ri),
                         p.row_name[static_cast<std::size_t>(rows[ri])].c_str(), res[ri]);
        }
    }
    p.error = error;
    // Clearing first makes unknowns left out read as exactly zero. If columns 0, 2 and 5 were
    // kept, x[1] goes to solution[2] and solution[1] stays 0.
    std::fill(p.solution.begin(), p.solution.end(), 0.0);
    for (int ci = 0; ci < n; ++ci) {
        p.solution[static_cast<std::size_t>(columns[static_cast<std::size_t>(ci)])] =
            x[static_cast<std::size_t>(ci)];
    }
    return kode == cl1_optimal;
}

// Solves the unchanged problem for one set. Running out of iterations says nothing about whether
// the set is feasible, so it is reported separately from an ordinary failure.
bool solve_with_set(const struct inverse& inv, const std::uint32_t mask) {
    constexpr int iteration_limit = 1000;
    int kode = 0;
    const bool optimal = solve_reduced(inv, inv_problem.array, mask, iteration_limit, kode);
    if (kode == cl1_iteration_limit) {
        report_error(format_message("Exceeded maximum iterations in inverse modeling: %d.\n"
                                    "Recompile program with larger limit.",
                                    iteration_limit),
                     true);
    }
    return optimal;
}

// Puts x into the full array instead of the reduced one, so it also tests rows that solve_reduced
// dropped as negligible. Objective rows are not conditions and are passed over.
bool check_solution(const std::vector<double>& x) {
    const inverse_problem& p = inv_problem;
    bool ok = true;
    for (int r = p.row_mb; r < p.count_rows; ++r) {
        double sum = 0.0;
        // Terms of 55.5 and -55.5 cancel in the sum but give a size of 111, so with a right-hand
        // side of 0 the row may be off by 111 times the tolerance. A row of terms near 1e-3 gets
        // the plain tolerance.
        double size = 0.0;  // magnitude of the terms of the row
        const double* row =
            &p.array[static_cast<std::size_t>(r) * static_cast<std::size_t>(p.max_col)];
        for (int c = 0; c < p.count_unknowns; ++c) {
            sum += row[c] * x[static_cast<std::size_t>(c)];
            size += std::fabs(row[c] * x[static_cast<std::size_t>(c)]);
        }
        const double rhs = row[p.count_unknowns];
        // The tolerance is absolute for rows of moles; the water row sums fractions times
        // 55.5 mol/kg, where rounding of the solution alone is 1e-10 of its terms.
        const double allowed = p.toler * std::max(1.0, size + std::fabs(rhs));
        if (r < p.row_epsilon) {
            if (std::fabs(sum - rhs) > allowed) {
                ok = false;
                if (debug_inverse) {
                    std::fprintf(output_file, "\tERROR: equality not satisfied for %s, %e.\n",
                                 p.row_name[static_cast<std::size_t>(r)].c_str(), sum);
                }
            }
        } else if (sum > rhs + allowed) {
            ok = false;
            if (debug_inverse) {
                std::fprintf(output_file, "\tERROR: inequality, row %d, %s, sum: %e, rhs: %e.\n", r,
                             p.row_name[static_cast<std::size_t>(r)].c_str(), sum, rhs);
            }
        }
    }
    // Reported once after the loop, so that with debugging on each broken row is listed first.
    if (!ok) {
        report_error(
            "Subroutine Cl1 has failed. \nThis is probably due to small values for uncertainties "
            "or tolerance.\nSmall values of alkalinity could be a problem.\nTry increasing "
            "tolerance or uncertainty on alkalinity.\n");
    }
    return ok;
}

// Asks for every solution whether its own charge balance can be met within its uncertainties. If
// one cannot, no combination of phases would help, and search_models does not go on as usual. The
// result is not passed to check_solution, since that would test the conditions cleared here.
bool check_solutions_alone(const struct inverse& inv) {
    const inverse_problem& p = inv_problem;
    const int s_count = static_cast<int>(inv.solutions.size());
    const int p_count = static_cast<int>(inv.phases.size());
    bool all_ok = true;
    const std::size_t width = static_cast<std::size_t>(p.max_col);
    for (int k = 0; k < s_count; ++k) {
        // A new copy for each solution, because the rows cleared for one are needed for another.
        std::vector<double> copy = p.array;
        // A cleared row disappears from the problem, as solve_reduced drops rows without entries.
        // Clearing is therefore how a condition is switched off.
        const auto zero_row = [&](const int r) {
            std::fill(
                copy.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * width),
                copy.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r + 1) * width),
                0.0);
        };
        // Only the charge balance of solution k within its uncertainties remains, with its
        // fraction fixed at 1.
        for (int r = p.row_mb; r <= p.row_fract + 1; ++r) {
            zero_row(r);
        }
        // This row has just been cleared with the others and is used again for the equation that
        // fixes the fraction of solution k at 1.
        const int fract_row = p.row_fract + 1;
        copy[static_cast<std::size_t>(fract_row) * width + static_cast<std::size_t>(k)] = 1.0;
        copy[static_cast<std::size_t>(fract_row) * width +
             static_cast<std::size_t>(p.count_unknowns)] = 1.0;
        // The charge balances of the other solutions would otherwise have to hold as well.
        for (int j = 0; j < s_count; ++j) {
            if (j != k) {
                zero_row(p.row_charge + j);
            }
        }
        for (int r = p.row_isotopes; r < p.row_epsilon; ++r) {
            zero_row(r);
        }
        // The bounds of the isotope adjustments go with the isotope balances.
        for (int r = p.row_isotope_bounds; r < p.count_rows && !inv.isotopes.empty(); ++r) {
            zero_row(r);
        }
        const std::uint32_t mask = 1u << (p_count + k);
        // The final solution's columns are always kept; with k the final solution only its
        // own remain, otherwise the final solution's fraction column is zero in every kept
        // row.
        int kode = 0;
        const bool optimal =
            solve_reduced(inv, copy, mask | (1u << (p_count + s_count - 1)), 200, kode);
        // The loop goes on after a failure, so one run names every solution that cannot be
        // balanced.
        if (!optimal) {
            report_error(
                format_message("Not possible to balance solution %d with input "
                               "uncertainties.",
                               inv.solutions[static_cast<std::size_t>(k)]));
            all_ok = false;
        }
    }
    return all_ok;
}

// Tries to take out one member after another and keeps each removal that still leaves a solvable
// problem. One pass is enough: a member that could not be spared from a larger set cannot be
// spared from a smaller one. The result depends on the order, with phases tried before solutions.
std::uint32_t find_minimal_model(const struct inverse& inv, std::uint32_t a) {
    const int bits = static_cast<int>(inv.phases.size() + inv.solutions.size());
    if (debug_inverse) {
        std::fprintf(output_file, "Beginning minimal solve: \n");
        print_mask(inv, a);
    }
    // The highest bit is the final solution, which is not up for removal. With 3 phases and 2
    // solutions, bits 0 to 3 are tried and bit 4 stays.
    for (int i = 0; i < bits - 1; ++i) {
        if ((a & (1u << i)) == 0) {
            continue;
        }
        const std::uint32_t b = a & ~(1u << i);
        if (debug_inverse) {
            std::fprintf(output_file, "Solving for minimal\n");
            print_mask(inv, b);
        }
        // A set inside one known to fail needs no call to cl1, so the member stays.
        if (subset_of_any(b, infeasible_sets)) {
            continue;
        }
        if (solve_with_set(inv, b)) {
            if (check_solution(inv_problem.solution)) {
                // Later removals start from the smaller set. From 11111, dropping bit 0 leaves
                // 11110, and the next attempt is 11100.
                a = b;
            } else {
                report_error("Cl1 failed in minimal model calculation\n");
                // A result that breaks the conditions is treated like a failure, so the search
                // does not come back to this set.
                infeasible_sets.push_back(b);
            }
        } else {
            infeasible_sets.push_back(b);
        }
    }
    if (debug_inverse) {
        std::fprintf(output_file, "\n\nMINIMAL MODEL\n\n");
        print_mask(inv, a);
    }
    // The last attempt may have been a removal that failed and left its own values behind. Solving
    // again puts the solution of the minimal set into inv_problem, where record_model expects it.
    solve_with_set(inv, a);
    if (!check_solution(inv_problem.solution)) {
        report_error("Cl1 failed in final minimal model calculation\n");
    }
    return a;
}

namespace {

// The fractions and transfers that are zero drop out of a model.
std::uint32_t reduce_to_nonzero(const struct inverse& inv, std::uint32_t mask) {
    const int s_count = static_cast<int>(inv.solutions.size());
    const int p_count = static_cast<int>(inv.phases.size());
    for (int j = 0; j < p_count; ++j) {
        if (std::fabs(inv_problem.solution[static_cast<std::size_t>(inv_problem.col_phases + j)]) <=
            1e-9) {
            mask &= ~(1u << j);
        }
    }
    for (int k = 0; k < s_count - 1; ++k) {
        if (std::fabs(inv_problem.solution[static_cast<std::size_t>(k)]) <= 1e-9) {
            mask &= ~(1u << (p_count + k));
        }
    }
    return mask;
}

// The model to print must still be in inv_problem. The count is raised first because print_model
// shows it, and the ranges are set first because print_model lists them.
void record_model(const struct inverse& inv, const std::uint32_t mask) {
    models_found.push_back(mask);
    inverse_models_found = static_cast<int>(models_found.size());
    if (inv.range) {
        compute_ranges(inv, mask);
    } else {
        // Without a range calculation the vectors are zeroed, so no values from an earlier
        // definition are printed.
        std::fill(inv_problem.range_min.begin(), inv_problem.range_min.end(), 0.0);
        std::fill(inv_problem.range_max.begin(), inv_problem.range_max.end(), 0.0);
    }
    print_model(inv);
}

}  // namespace

// Goes from large sets to small ones, so a failure rules out many later sets at once. The outer
// loop takes the combinations of solutions, the next the number of phases, the innermost the
// phases themselves. Phase and solution bits together must fit into 32 bits.
void search_models(const struct inverse& inv) {
    models_found.clear();
    minimal_models.clear();
    infeasible_sets.clear();
    const int s_count = static_cast<int>(inv.solutions.size());
    const int p_count = static_cast<int>(inv.phases.size());
    if (!check_solutions_alone(inv)) {
        report_error("Calculations terminating.", true);
    }
    // 64-bit counters: with 32 solutions a 32-bit shift by s_count would overflow.
    const std::uint64_t initial_bits = (std::uint64_t{1} << (s_count - 1)) - 1u;
    // Counting down keeps the final solution's bit set until no initial solution is left. With 3
    // solutions e takes 7, 6 and 5 and stops at 4, which is the final solution alone.
    for (std::uint64_t e = (std::uint64_t{1} << s_count) - 1u; (e & initial_bits) != 0; --e) {
        bool next_subset = false;
        for (int r = p_count; r >= 0 && !next_subset; --r) {
            // The r-element subsets of the phases in lexicographic order.
            std::vector<int> pick(static_cast<std::size_t>(r));
            for (int i = 0; i < r; ++i) {
                pick[static_cast<std::size_t>(i)] = i;
            }
            bool candidate_seen = false;
            for (;;) {
                // With 3 phases, e = 110 and phases 0 and 2 picked, the mask is 110101.
                std::uint32_t mask = static_cast<std::uint32_t>(e << p_count);
                for (const int j : pick) {
                    mask |= 1u << j;
                }
                if (!subset_of_any(mask, infeasible_sets) && !subset_of_any(mask, minimal_models)) {
                    // Set before the test for minimal models, so a set passed over because it
                    // contains one still counts and the smaller sizes are tried as well.
                    candidate_seen = true;
                    // When just minimal models are wanted, a set that contains a known one has
                    // nothing new to offer.
                    if (!(inv.minimal && contains_any(mask, minimal_models))) {
                        const bool optimal = solve_with_set(inv, mask);
                        bool good = optimal;
                        if (!optimal) {
                            infeasible_sets.push_back(mask);
                        } else if (!check_solution(inv_problem.solution)) {
                            report_error("Cl1 failed in model calculation\n");
                            good = false;
                        }
                        // While no model is known, this is reached just with all phases in the
                        // set. Since that fails, fewer phases cannot help, and the search moves on
                        // to the next combination of solutions.
                        if (!good && models_found.empty()) {
                            post_mortem();
                            next_subset = true;
                            break;
                        }
                        if (good) {
                            // Different sets can shrink to the same model once their zero members
                            // are gone, hence the test against the models already recorded.
                            const std::uint32_t reduced = reduce_to_nonzero(inv, mask);
                            bool printed = false;
                            if (!in_list(reduced, models_found) && !inv.minimal) {
                                record_model(inv, reduced);
                                write_inverse_row(inv);
                                printed = true;
                            }
                            // A minimal model inside this one is already known, so the search for
                            // one is not repeated.
                            if (contains_any(reduced, minimal_models)) {
                                if (printed) {
                                    separator();
                                }
                            } else {
                                const std::uint32_t m = find_minimal_model(inv, reduced);
                                if (m == reduced && printed && printing_on()) {
                                    std::fprintf(output_file,
                                                 "\nModel contains minimum number of phases.\n");
                                    separator();
                                }
                                // If nothing could be removed, the model may have been recorded a
                                // few lines above and is not printed twice. Otherwise the minimal
                                // set is a model of its own, and find_minimal_model has left its
                                // solution ready.
                                if (!in_list(m, models_found)) {
                                    record_model(inv, m);
                                    if (printing_on()) {
                                        std::fprintf(output_file,
                                                     "\nModel contains minimum number of "
                                                     "phases.\n");
                                    }
                                    separator();
                                    write_inverse_row(inv);
                                }
                                // Saved even if the model was recorded before, since the pruning
                                // tests look at this list and not at models_found.
                                minimal_models.push_back(m);
                            }
                        }
                    }
                }
                // Next combination: advance the last index that can still move.
                int i = r - 1;
                // Position i can go no higher than p_count - r + i, or the indices after it would
                // run out of room. With 4 phases and 2 picked, {0, 3} has its last index at the
                // limit 3, so the first moves up and {1, 2} follows.
                while (i >= 0 && pick[static_cast<std::size_t>(i)] == p_count - r + i) {
                    --i;
                }
                // No index can move, so this size is finished. For r = 0 that happens after the
                // single pass with no phases.
                if (i < 0) {
                    break;
                }
                ++pick[static_cast<std::size_t>(i)];
                for (int t = i + 1; t < r; ++t) {
                    pick[static_cast<std::size_t>(t)] = pick[static_cast<std::size_t>(t - 1)] + 1;
                }
            }
            // If each set of this size lies inside a known infeasible or minimal one, so does each
            // smaller set, and the remaining sizes can be left out.
            if (!candidate_seen) {
                break;
            }
        }
    }
    if (printing_on()) {
        std::fprintf(output_file, "\nSummary of inverse modeling:\n\n");
        std::fprintf(output_file, "\tNumber of models found: %d\n",
                     static_cast<int>(models_found.size()));
        std::fprintf(output_file, "\tNumber of minimal models found: %d\n",
                     static_cast<int>(minimal_models.size()));
        std::fprintf(output_file, "\tNumber of infeasible sets of phases saved: %d\n",
                     static_cast<int>(infeasible_sets.size()));
        // The count is raised in solve_reduced, so it includes the range problems and the checks
        // of single solutions as well as the sets tried here.
        std::fprintf(output_file, "\tNumber of calls to cl1: %d\n", cl1_calls);
    }
    models_found.clear();
    minimal_models.clear();
    infeasible_sets.clear();
}

}  // namespace vorlian
