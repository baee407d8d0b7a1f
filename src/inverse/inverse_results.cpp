// Results of inverse models: the ranges of fractions and transfers, the printed model with
// its adjusted analyses, the selected-output columns and the post-mortem listing.
#include <cmath>
#include <cstdio>

#include "chemistry/chemistry.h"
#include "inverse/internal.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "output/output.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

namespace {

// 1024 undoes the objective weight 2^-10, so 1024 x error is the sum of |epsilon| / u.
constexpr double weight_inverse = 1024.0;

// Keeps rounding noise such as 3e-17 out of the printed tables and the selected output, where it
// would look like a real value.
double zeroed(const double value) {
    return std::fabs(value) <= 1e-14 ? 0.0 : value;
}

bool nonzero(const double value, const double tol) {
    return std::fabs(value) > tol;
}

// Headings and rows ask the same question, so they are written or left out together.
bool punch_inverse_on() {
    return punch.defined && pr.punch && punch.inverse && punch_output_open();
}

}  // namespace

// Finds the smallest and largest value of each fraction and transfer that the model's conditions
// allow, by solving two further problems per unknown on a changed copy of the array. Bits of mask
// are phases first, then solutions, while the columns hold solutions first, then phases.
void compute_ranges(const struct inverse& inv, std::uint32_t mask) {
    inverse_problem& p = inv_problem;
    const int s_count = static_cast<int>(inv.solutions.size());
    const int p_count = static_cast<int>(inv.phases.size());
    // Forced phases and solutions join the set even if their value in this model was zero and
    // their bit was dropped, so they get a range as well.
    for (int j = 0; j < p_count; ++j) {
        if (inv.phases[static_cast<std::size_t>(j)].forced) {
            mask |= 1u << j;
        }
    }
    for (int k = 0; k < s_count; ++k) {
        if (inv.force_solutions[static_cast<std::size_t>(k)]) {
            mask |= 1u << (p_count + k);
        }
    }
    // Unknowns outside the set are skipped below and so keep a range of 0 to 0.
    std::fill(p.range_min.begin(), p.range_min.end(), 0.0);
    std::fill(p.range_max.begin(), p.range_max.end(), 0.0);
    // The range problems overwrite the solution vector; the model's own is printed.
    const std::vector<double> model_solution = p.solution;
    const double model_error = p.error;
    const std::size_t width = static_cast<std::size_t>(p.max_col);
    for (int d = 0; d < s_count + p_count; ++d) {
        // The fraction of the final solution is fixed at 1, so there is nothing to solve for.
        if (d == s_count - 1) {
            p.range_min[static_cast<std::size_t>(d)] = 1.0;
            p.range_max[static_cast<std::size_t>(d)] = 1.0;
            continue;
        }
        // With 2 solutions and 3 phases, column 0 (the first solution) maps to bit 3 and column 2
        // (the first phase) to bit 0.
        const std::uint32_t bit = d < s_count ? 1u << (p_count + d) : 1u << (d - s_count);
        if ((mask & bit) == 0) {
            continue;
        }
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass aims at the negative limit and yields the minimum, the second at the
            // positive limit and yields the maximum. With a limit of 1000, minimizing |x + 1000|
            // pushes x as low as the conditions let it go, provided x stays above -1000.
            const double target = (pass == 0 ? -1.0 : 1.0) * std::fabs(inv.range_limit);
            std::vector<double> copy = p.array;
            // Clears the objective rows, which come before row_mb. Those left at zero are dropped
            // by solve_reduced, so the single row written next is the whole objective and the
            // epsilons no longer cost anything.
            std::fill(copy.begin(),
                      copy.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p.row_mb) * width),
                      0.0);
            // Pull the unknown towards the target while every condition of the model holds.
            copy[static_cast<std::size_t>(d)] = 1.0;
            // The column after the last unknown holds the right-hand side, so row 0 now reads x[d]
            // = target.
            copy[static_cast<std::size_t>(p.count_unknowns)] = target;
            int kode = 0;
            solve_reduced(inv, copy, mask, 200, kode);
            if (kode != cl1_optimal) {
                std::fprintf(output_file, "Error in subroutine range. Kode = %d\n", kode);
            }
            // solve_reduced has put its result back at full width, so column d can be read
            // directly, whatever columns were left out.
            const double value = p.solution[static_cast<std::size_t>(d)];
            (pass == 0 ? p.range_min : p.range_max)[static_cast<std::size_t>(d)] = value;
            // Tests against the unchanged array. That works because the copy differs from it in
            // the objective rows alone, which check_solution does not look at.
            if (!check_solution(p.solution)) {
                report_error(format_message(pass == 0
                                                ? "Cl1 failed in min range calculation for %s\n"
                                                : "Cl1 failed in max range calculation for %s\n",
                                            p.col_name[static_cast<std::size_t>(d)].c_str()));
            }
        }
    }
    // print_model and write_inverse_row read these next and must see the model, not the last range
    // problem.
    p.solution = model_solution;
    p.error = model_error;
}

namespace {

// "Isotopic composition of phases": the ratio of every isotope of each reacting phase with
// its adjustment, marked " **" where the adjustment exceeds the phase's uncertainty.
void print_phase_isotopes(const struct inverse& inv) {
    const inverse_problem& p = inv_problem;
    const std::vector<double>& x = p.solution;
    const int i_count = static_cast<int>(inv.isotopes.size());
    std::fprintf(output_file, "\nIsotopic composition of phases:\n");
    bool exceeded = false;
    for (std::size_t j = 0; j < inv.phases.size(); ++j) {
        const inverse_phase& ip = inv.phases[j];
        const std::size_t col = static_cast<std::size_t>(p.col_phases) + j;
        // A phase with zero transfer still counts as reacting if its range reaches beyond the
        // tolerance.
        if (ip.isotopes.empty() ||
            (!nonzero(x[col], p.toler) && !nonzero(p.range_min[col], p.toler) &&
             !nonzero(p.range_max[col], p.toler))) {
            continue;
        }
        for (int i = 0; i < i_count; ++i) {
            const inverse_isotope& iso = inv.isotopes[static_cast<std::size_t>(i)];
            for (const inverse_phase_isotope& pi : ip.isotopes) {
                if (pi.element_name != iso.element_name ||
                    pi.isotope_number != iso.isotope_number || !nonzero(x[col], 1e-14)) {
                    continue;
                }
                // The unknown is the transfer times the adjustment, which keeps the problem
                // linear; dividing by the transfer gives the adjustment. A transfer of 0.002 and
                // an unknown of 0.001 give 0.5. The test above keeps the divisor away from zero.
                const double delta =
                    x[static_cast<std::size_t>(p.col_phase_isotopes) +
                      j * static_cast<std::size_t>(i_count) + static_cast<std::size_t>(i)] /
                    x[col];
                const std::string name =
                    format_message("%d%s %s", static_cast<int>(pi.isotope_number),
                                   pi.element_name.c_str(), ip.phase->name.c_str());
                std::fprintf(output_file, "%15.15s   %12g  +%12g  =%12g", name.c_str(), pi.ratio,
                             delta, pi.ratio + delta);
                // With an uncertainty of 2, an adjustment of 3 is marked and adds 1.5 to the sum
                // below.
                if (std::fabs(delta) > p.toler + pi.ratio_uncertainty) {
                    std::fprintf(output_file, " **");
                    exceeded = true;
                }
                std::fprintf(output_file, "\n");
                // A zero uncertainty cannot be divided by. It is accepted as long as the
                // adjustment is zero too; otherwise an error is reported and the sum is left as it
                // was.
                if (pi.ratio_uncertainty > 0.0) {
                    sum_delta_over_u += std::fabs(delta) / pi.ratio_uncertainty;
                } else if (nonzero(delta, 1e-14)) {
                    report_error("Computing delta phase isotope/uncertainty");
                }
            }
        }
    }
    if (exceeded) {
        std::fprintf(output_file,
                     "\n**\tWARNING: The adjustment to at least one isotopic\n\tcomposition of a "
                     "phase exceeded the specified uncertainty\n\tfor the phase.  If the phase is "
                     "not constrained to dissolve\n\tor precipitate, then the isotopic "
                     "composition of the phase\n\tis also unconstrained.\n");
    }
}

}  // namespace

// Prints the model held in inv_problem, with ranges that must have been set beforehand, and
// gathers sum_delta_over_u and max_fractional_error on the way. The unknowns for adjustments are
// scaled by the solution's fraction, so each is divided by it before printing.
void print_model(const struct inverse& inv) {
    // The status shows the count of models even when the listing is switched off.
    show_status(inverse_models_found);
    if (!pr.inverse || !pr_all) {
        return;
    }
    const inverse_problem& p = inv_problem;
    const std::vector<double>& x = p.solution;
    const int s_count = static_cast<int>(inv.solutions.size());
    const int p_count = static_cast<int>(inv.phases.size());
    // The electron balance has no analysed concentration to list, so it is recognized by this
    // master and left out of the table.
    const master* electron =
        electron_species != nullptr ? electron_species->primary_master : nullptr;
    master* alkalinity = nullptr;
    for (const auto& m : master_table) {
        if (m->element != nullptr && m->element->name.compare(0, 3, "Alk") == 0) {
            alkalinity = m.get();
            break;
        }
    }
    // Both figures belong to one model, so they start again here.
    sum_delta_over_u = 0.0;
    max_fractional_error = 0.0;
    for (int k = 0; k < s_count; ++k) {
        const double fraction = x[static_cast<std::size_t>(k)];
        // Solutions that take no part are left out, which also protects the divisions by fraction
        // below.
        if (!nonzero(fraction, p.toler)) {
            continue;
        }
        int index = 0;
        const solution* sol = solution_bsearch(inv.solutions[static_cast<std::size_t>(k)], index);
        if (sol == nullptr) {
            continue;
        }
        // The totals of the masters serve as scratch space: they are cleared and then filled from
        // this solution's analysis, so that a balance finds its input through its master. Without
        // the clearing, an element missing here would show the previous solution's value.
        for (const auto& m : master_table) {
            m->total = 0.0;
        }
        for (const analysis_entry& a : sol->analyses) {
            if (master* m = master_find(a.name)) {
                m->total = a.moles;
            }
        }
        // Alkalinity is taken from its own field and replaces whatever the loop above may have
        // stored.
        if (alkalinity != nullptr) {
            alkalinity->total = sol->total_alkalinity;
        }
        std::fprintf(output_file, "\nSolution %d: %s\n", sol->user_number,
                     sol->description.c_str());
        std::fprintf(output_file, "\n%15.15s   %12.12s   %12.12s   %12.12s\n", "  ", "Input",
                     "Delta", "Input+Delta");
        if (inv.has_carbon) {
            // A fraction of 0.4 and an unknown of 0.02 mean a pH adjustment of 0.05.
            const double delta = x[static_cast<std::size_t>(p.col_ph + k)] / fraction;
            std::fprintf(output_file, "%15.15s   %12.3e  +%12.3e  =%12.3e\n", "pH", zeroed(sol->ph),
                         zeroed(delta), zeroed(sol->ph + delta));
            const double u = inv.ph_uncertainty[static_cast<std::size_t>(k)];
            if (u > 0.0) {
                sum_delta_over_u += std::fabs(delta) / u;
            } else if (nonzero(delta, 1e-14)) {
                report_error("Computing delta pH/uncertainty");
            }
        }
        for (std::size_t i = 0; i < inv.balances.size(); ++i) {
            const inverse_balance& b = inv.balances[i];
            if (b.master == electron) {
                continue;
            }
            // Epsilon columns are grouped by balance, with one column per solution in each group.
            // With 3 solutions, balance 2 of solution 1 lies at offset 2 * 3 + 1 = 7.
            const double input = b.master->total;
            const double delta =
                x[static_cast<std::size_t>(p.col_epsilon) + i * static_cast<std::size_t>(s_count) +
                  static_cast<std::size_t>(k)] /
                fraction;
            std::fprintf(output_file, "%15.15s   %12.3e  +%12.3e  =%12.3e\n",
                         b.master->element->name.c_str(), zeroed(input), zeroed(delta),
                         zeroed(input + delta));
            // An element absent from the input has no fractional error. An input of 2e-3 with an
            // adjustment of 1e-4 gives 0.05.
            if (nonzero(input, 1e-14)) {
                max_fractional_error = std::max(max_fractional_error, std::fabs(delta / input));
            }
            // A positive uncertainty is a fraction of the input, a negative one an absolute amount
            // with its sign turned: 0.05 on an input of 2e-3 gives a limit of 1e-4, and -1e-5
            // gives 1e-5.
            const double u = b.uncertainties[static_cast<std::size_t>(k)];
            const double d = u > 0.0 ? std::fabs(input * u) : -u;
            if (d > 0.0) {
                sum_delta_over_u += std::fabs(delta) / d;
            } else if (nonzero(delta, 1e-14)) {
                report_error("Computing delta element/uncertainty");
            }
        }
        // The isotope ratios of the solution's valence states and their adjustments.
        const int u_count = static_cast<int>(p.isotope_unknowns.size());
        for (int u = 0; u < u_count; ++u) {
            const isotope_unknown& iu = p.isotope_unknowns[static_cast<std::size_t>(u)];
            for (const isotope_entry& e : sol->isotopes) {
                if (e.master != iu.master || e.isotope_number != iu.isotope_number) {
                    continue;
                }
                // Unlike the epsilons, these columns are grouped by solution, with u_count columns
                // for each.
                const double delta =
                    x[static_cast<std::size_t>(p.col_isotopes + k * u_count + u)] / fraction;
                const std::string name = format_message("%d%s", static_cast<int>(iu.isotope_number),
                                                        iu.element_name.c_str());
                std::fprintf(output_file, "%15.15s   %12g  +%12g  =%12g\n", name.c_str(), e.ratio,
                             delta, e.ratio + delta);
                if (e.effective_uncertainty > 0.0) {
                    sum_delta_over_u += std::fabs(delta) / e.effective_uncertainty;
                } else if (nonzero(delta, 1e-14)) {
                    report_error("Computing delta solution isotope/uncertainty");
                }
            }
        }
    }
    if (!inv.isotopes.empty()) {
        print_phase_isotopes(inv);
    }
    std::fprintf(output_file, "\n%-20.20s   %7s   %12.12s   %12.12s\n", "Solution fractions:", " ",
                 "Minimum", "Maximum");
    for (int k = 0; k < s_count; ++k) {
        std::fprintf(output_file, "%11s%4d   %12.3e   %12.3e   %12.3e\n", "Solution",
                     inv.solutions[static_cast<std::size_t>(k)],
                     zeroed(x[static_cast<std::size_t>(k)]),
                     zeroed(p.range_min[static_cast<std::size_t>(k)]),
                     zeroed(p.range_max[static_cast<std::size_t>(k)]));
    }
    std::fprintf(output_file, "\n%-25.25s   %2s   %12.12s   %12.12s\n",
                 "Phase mole transfers:", " ", "Minimum", "Maximum");
    for (int j = 0; j < p_count; ++j) {
        const std::size_t col = static_cast<std::size_t>(p.col_phases + j);
        // A phase is listed if its transfer or either end of its range is nonzero, so a phase that
        // could react but does not in this model still appears.
        if (!nonzero(x[col], p.toler) && !nonzero(p.range_min[col], p.toler) &&
            !nonzero(p.range_max[col], p.toler)) {
            continue;
        }
        const phase* ph = inv.phases[static_cast<std::size_t>(j)].phase;
        std::fprintf(output_file, "%15.15s   %12.3e   %12.3e   %12.3e   %s\n", ph->name.c_str(),
                     zeroed(x[col]), zeroed(p.range_min[col]), zeroed(p.range_max[col]),
                     ph->formula.c_str());
    }
    std::fprintf(output_file, "\n%-25.25s\n", "Redox mole transfers:");
    // The redox columns end where the epsilon columns begin.
    for (int c = p.col_redox; c < p.col_epsilon; ++c) {
        const std::size_t col = static_cast<std::size_t>(c);
        if (nonzero(x[col], p.toler)) {
            std::fprintf(output_file, "%15.15s   %12.3e\n", p.col_name[col].c_str(), x[col]);
        }
    }
    std::fprintf(output_file, "\nSum of residuals (epsilons in documentation):      %12.3e\n",
                 weight_inverse * p.error);
    std::fprintf(output_file, "Sum of delta/uncertainty limit:                    %12.3e\n",
                 sum_delta_over_u);
    std::fprintf(output_file, "Maximum fractional error in element concentration: %12.3e\n",
                 max_fractional_error);
    std::fflush(output_file);
}

// Three summary cells are followed by value, minimum and maximum for each solution and then each
// phase. Two solutions and three phases make 3 + 5 * 3 = 18 cells, and write_inverse_row must keep
// to the same order.
void write_inverse_headings(const struct inverse& inv) {
    if (!punch_inverse_on()) {
        return;
    }
    punch_heading_cell("Sum_resid");
    punch_heading_cell("Sum_Delta/U");
    punch_heading_cell("MaxFracErr");
    for (const int n : inv.solutions) {
        punch_heading_cell(format_message("Soln %d", n));
        punch_heading_cell("min");
        punch_heading_cell("max");
    }
    for (const inverse_phase& ph : inv.phases) {
        punch_heading_cell(ph.name);
        punch_heading_cell("     min");
        punch_heading_cell("     max");
    }
    punch_end_line(true);
}

void write_inverse_row(const struct inverse& inv) {
    if (!punch_inverse_on()) {
        return;
    }
    const inverse_problem& p = inv_problem;
    punch_number_cell(zeroed(weight_inverse * p.error));
    punch_number_cell(zeroed(sum_delta_over_u));
    punch_number_cell(zeroed(max_fractional_error));
    // One loop covers both groups because the phase columns directly follow those of the
    // solutions.
    const int columns = static_cast<int>(inv.solutions.size() + inv.phases.size());
    for (int c = 0; c < columns; ++c) {
        const std::size_t col = static_cast<std::size_t>(c);
        punch_number_cell(zeroed(p.solution[col]));
        punch_number_cell(zeroed(p.range_min[col]));
        punch_number_cell(zeroed(p.range_max[col]));
    }
    punch_end_line(false);
}

// Names the conditions that the last solution breaks, to show why no model was found. It puts
// p.solution, as the failed solve left it, into the full array; search_models calls it when a set
// fails before any model has been found.
void post_mortem() {
    const inverse_problem& p = inv_problem;
    std::fprintf(output_file, "\nPost_mortem examination of inverse modeling:\n\n");
    for (int r = p.row_mb; r < p.count_rows; ++r) {
        const double* row =
            &p.array[static_cast<std::size_t>(r) * static_cast<std::size_t>(p.max_col)];
        double sum = 0.0;
        for (int c = 0; c < p.count_unknowns; ++c) {
            sum += row[c] * p.solution[static_cast<std::size_t>(c)];
        }
        const double rhs = row[p.count_unknowns];
        // Rows from row_mb up to row_epsilon are equalities; those after it require a sum no
        // greater than the right-hand side.
        if (r < p.row_epsilon) {
            if (std::fabs(sum - rhs) > p.toler) {
                std::fprintf(output_file, "\tERROR: equality not satisfied for %s.\n",
                             p.row_name[static_cast<std::size_t>(r)].c_str());
            }
        } else if (sum > rhs + p.toler) {
            std::fprintf(output_file, "\tERROR: inequality not satisfied for %s.\n",
                         p.row_name[static_cast<std::size_t>(r)].c_str());
        }
    }
}

}  // namespace vorlian
