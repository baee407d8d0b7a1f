// The inequality step: the Newton system as a constrained L1 problem (fitted rows for phases
// that may be undersaturated, equalities for the balances, inequalities that keep phase
// amounts from going negative), with column scaling, solved by cl1.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/internal.h"

namespace vorlian {

cl1_work cl1_storage;
std::vector<double> ineq_array;
std::vector<double> ineq_x;
std::vector<double> ineq_res;
std::vector<int> ineq_row_unknown;
std::vector<unsigned char> ineq_left_out;
std::vector<double> ineq_scale;
int ineq_iterations = 0;

namespace {

FILE* listing() {
    return debug_stream != nullptr ? debug_stream : output_file;
}

bool debug_on() {
    return debug_model != 0 && listing() != nullptr;
}

bool has_alternative(const unknown& u) {
    return u.pure_phase != nullptr && u.pure_phase->alternative_formula.has_value();
}

double initial_moles(const unknown& u) {
    return u.pure_phase != nullptr ? u.pure_phase->initial_moles : 0.0;
}

// A pure phase without a row: nothing to dissolve, or a dissolve-only phase at its limit.
bool pure_phase_left_out(const unknown& u) {
    if (u.residual_sum > 0.0 && u.amount <= 0.0 && !has_alternative(u)) {
        return true;
    }
    return u.dissolve_only && u.residual_sum < 0.0 && u.amount >= initial_moles(u);
}

double grams_of(const unknown& u) {
    return u.charge_record != nullptr ? u.charge_record->grams : 0.0;
}

// Sites tied to a pure phase that has (almost) vanished.
bool sites_of_vanished_phase(const unknown& u) {
    return u.kind == surface_sites && u.proportional_phase != nullptr &&
           u.proportional_phase->amount <= 1e-23 && !has_alternative(*u.proportional_phase);
}

bool sites_without_amount(const unknown& u) {
    return u.kind == surface_sites && u.proportional_phase == nullptr && u.amount <= 1e-23;
}

// The potential unknown right after sites unknown `i`, when its surface mass is gone.
bool following_empty_potential(const std::size_t i) {
    return i + 1 < unknowns.size() && unknowns[i + 1]->kind == surface_potential &&
           grams_of(*unknowns[i + 1]) <= 1e-23;
}

}  // namespace

int ineq(const int mode) {
    const std::size_t n = unknowns.size();
    const std::size_t cols = n + 1;
    if (remove_unstable_phases) {
        for (std::size_t i = 0; i < n; ++i) {
            const unknown& u = *unknowns[i];
            step_vector[i] = 0.0;
            if (u.kind == pure_phase_unknown && u.residual_sum > 0.0 && u.amount > 0.0 &&
                !has_alternative(u) && !u.dissolve_only) {
                step_vector[i] = u.amount;
            }
        }
        if (debug_on()) {
            std::fprintf(listing(), "\nSolution vector for removing unstable phases:\n");
            for (std::size_t i = 0; i < n; ++i) {
                std::fprintf(listing(), "%6d  %-12.12s %10.2e\n", static_cast<int>(i),
                             unknowns[i]->name.c_str(), step_vector[i]);
            }
        }
        remove_unstable_phases = false;
        return 1;
    }

    double* j_matrix = newton_matrix.data();
    auto jm = [j_matrix, cols](const std::size_t row, const std::size_t col) -> double& {
        return j_matrix[row * cols + col];
    };
    ineq_scale.assign(n, 1.0);

    // 1. Column scaling of balance columns whose entries are all tiny.
    const double small = min_column_value;
    for (std::size_t i = 0; i < n; ++i) {
        const unknown& u = *unknowns[i];
        double max = 0.0;
        bool scan = false;
        if (u.kind == mass_balance || u.kind == alkalinity || u.kind == surface_potential ||
            ((u.kind == exchanger || u.kind == surface_sites) && u.amount > 1e-23)) {
            for (std::size_t j = 0; j < n; ++j) {
                if (u.kind == surface_sites && unknowns[j]->kind == surface_potential) {
                    continue;
                }
                max = std::max(max, std::fabs(jm(j, i)));
                if (max > small) {
                    break;
                }
            }
            if (diagonal_scale != 0 && std::fabs(jm(i, i)) < small) {
                max = std::fabs(jm(i, i));
            }
            if (max == 0.0) {
                jm(i, i) = u.amount * 1e-5;
                max = std::fabs(jm(i, i));
            }
            scan = true;
        } else if (u.kind == hydrogen_mass) {
            jm(i, i) += 1e-25;
            if (std::fabs(jm(i, i)) < 1e-25) {
                jm(i, i) = 1e-25;
            }
            for (std::size_t j = 0; j < n; ++j) {
                const int kind = unknowns[j]->kind;
                if (kind != mass_balance && kind != surface_sites && kind != surface_potential &&
                    kind != exchanger && kind != hydrogen_mass && kind != oxygen_mass) {
                    continue;
                }
                max = std::max(max, std::fabs(jm(j, i)));
                if (max > small) {
                    break;
                }
            }
            scan = true;
        }
        if (scan && max > 0.0 && max < small) {
            const double factor = small / max;
            for (std::size_t j = 0; j < n; ++j) {
                jm(j, i) *= factor;
            }
            ineq_scale[i] = factor;
            if (debug_on()) {
                std::fprintf(listing(), "Scaling column for %s, max= %e\n", u.name.c_str(), max);
            }
        }
    }

    // The problem array: at most one fitted and two inequality rows per pure phase, one row
    // per other unknown, one per gas or solid-solution component, and two working rows.
    const std::size_t stride = n + 2;
    const std::size_t max_rows = 3 * n + 4;
    if (ineq_array.size() < max_rows * stride) {
        ineq_array.assign(max_rows * stride, 0.0);
    }
    std::fill(ineq_array.begin(), ineq_array.end(), 0.0);
    ineq_x.assign(n + 2, 0.0);
    ineq_res.assign(max_rows, 0.0);
    ineq_row_unknown.assign(max_rows, -1);
    std::size_t rows = 0;
    auto copy_row = [&](const std::size_t i, const double factor) {
        double* q = &ineq_array[rows * stride];
        for (std::size_t c = 0; c <= n; ++c) {
            q[c] = factor * jm(i, c);
        }
        ineq_row_unknown[rows] = static_cast<int>(i);
        ++rows;
    };

    // 2. Fitted rows.
    const gas_phase* gas = use.gas_phase.ptr;
    std::vector<unsigned char>& left_out = ineq_left_out;
    left_out.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const unknown& u = *unknowns[i];
        switch (u.kind) {
            case pure_phase_unknown:
                if (pure_phase_left_out(u)) {
                    left_out[i] = 1;
                    break;
                }
                if (!has_alternative(u) && !u.dissolve_only) {
                    ineq_res[rows] = 1.0;
                }
                copy_row(i, pp_scale != 1.0 ? pp_scale : 1.0);
                break;
            case alkalinity:
            case phase_boundary:
                copy_row(i, 1.0);
                break;
            case gas_total:
                if (gas_present) {
                    ineq_res[rows] = 1.0;
                    copy_row(i, 1.0);
                }
                break;
            case solid_solution_total:
                if (u.solid_solution != nullptr && u.solid_solution->present) {
                    ineq_res[rows] = 1.0;
                    copy_row(i, 1.0);
                }
                break;
            default:
                break;
        }
    }
    const std::size_t k = rows;
    if (mode == 0) {
        std::fill(ineq_res.begin(), ineq_res.end(), 0.0);
    }

    // 3. Equality rows.
    for (std::size_t i = 0; i < n; ++i) {
        const unknown& u = *unknowns[i];
        if (u.kind == pure_phase_unknown || u.kind == alkalinity || u.kind == phase_boundary ||
            u.kind == gas_total || u.kind == solid_solution_total) {
            continue;
        }
        if (u.kind == oxygen_mass && water_switch) {
            continue;
        }
        if (u.kind == exchanger && u.amount <= 1e-23) {
            continue;
        }
        if (sites_without_amount(u) || sites_of_vanished_phase(u)) {
            continue;
        }
        if (u.kind == surface_potential) {
            if (grams_of(u) <= 1e-23) {
                continue;
            }
        }
        const std::size_t row = rows;
        copy_row(i, 1.0);
        if (u.kind == hydrogen_mass && water_switch && mass_oxygen_unknown != nullptr) {
            double* q = &ineq_array[row * stride];
            const std::size_t o = static_cast<std::size_t>(mass_oxygen_unknown->index);
            for (std::size_t c = 0; c < n; ++c) {
                q[c] -= 2.0 * jm(o, c);
            }
        }
    }
    const std::size_t l = rows - k;

    // 4. Inequality rows and excluded columns.
    auto zero_column = [&](const std::size_t c) {
        for (std::size_t r = 0; r < rows; ++r) {
            ineq_array[r * stride + c] = 0.0;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        const unknown& u = *unknowns[i];
        if (u.kind != pure_phase_unknown || left_out[i] != 0) {
            continue;
        }
        if (u.amount <= 0.0) {
            ineq_x[i] = -1.0;
            continue;
        }
        double* q = &ineq_array[rows * stride];
        q[i] = 1.0;
        q[n] = u.amount;
        ineq_row_unknown[rows] = static_cast<int>(i);
        ++rows;
        if (u.dissolve_only) {
            q = &ineq_array[rows * stride];
            q[i] = -1.0;
            q[n] = initial_moles(u) - u.amount;
            ineq_row_unknown[rows] = static_cast<int>(i);
            ++rows;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (left_out[i] != 0) {
            zero_column(i);
        }
    }
    const exchange* ex = use.exchange.ptr;
    if (ex != nullptr && (ex->tied_to_phases || ex->tied_to_kinetics)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (unknowns[i]->kind == exchanger && unknowns[i]->amount <= 0.0) {
                zero_column(i);
            }
        }
    }
    const surface* surf = use.surface.ptr;
    if (surf != nullptr) {
        const bool related = surf->tied_to_phases || surf->tied_to_kinetics;
        for (std::size_t i = 0; i < n; ++i) {
            const unknown& u = *unknowns[i];
            const bool vanished = related && sites_of_vanished_phase(u);
            if (vanished || sites_without_amount(u)) {
                zero_column(i);
                if (following_empty_potential(i)) {
                    zero_column(i + 1);
                }
            }
        }
    }
    if (gas_unknown != nullptr) {
        const std::size_t g = static_cast<std::size_t>(gas_unknown->index);
        if (gas_present && gas != nullptr) {
            double* q = &ineq_array[rows * stride];
            q[g] = -1.0;
            q[n] = gas_unknown->amount;
            ineq_row_unknown[rows] = static_cast<int>(g);
            ++rows;
        } else {
            zero_column(g);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const unknown& u = *unknowns[i];
        if (u.kind != solid_solution_total) {
            continue;
        }
        if (u.phase != nullptr && u.phase->in_model && u.solid_solution != nullptr &&
            u.solid_solution->present) {
            double* q = &ineq_array[rows * stride];
            q[i] = 1.0;
            q[n] = 0.99 * u.amount - 1e-25;
            ineq_row_unknown[rows] = static_cast<int>(i);
            ++rows;
        } else {
            zero_column(i);
        }
    }
    if (water_switch && mass_oxygen_unknown != nullptr) {
        zero_column(static_cast<std::size_t>(mass_oxygen_unknown->index));
    }
    if (pp_column_scale != 1.0) {
        for (std::size_t i = 0; i < n; ++i) {
            const int kind = unknowns[i]->kind;
            if (kind != pure_phase_unknown && kind != solid_solution_total) {
                continue;
            }
            for (std::size_t r = 0; r < rows; ++r) {
                ineq_array[r * stride + i] *= pp_column_scale;
            }
            ineq_scale[i] *= pp_column_scale;
        }
    }
    const std::size_t m = rows >= k + l ? rows - k - l : 0;

    // 5. Listing of the problem.
    if (debug_on()) {
        std::fprintf(listing(), "\nA and B arrays:\n\n");
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c <= n; ++c) {
                std::fprintf(listing(), "%10.2e", ineq_array[r * stride + c]);
            }
            std::fprintf(listing(), "\n");
        }
        std::fprintf(listing(), "k, l, m\t%d\t%d\t%d\n", static_cast<int>(k), static_cast<int>(l),
                     static_cast<int>(m));
    }

    // 6. Solve.
    int iter = 200;
    double error = 0.0;
    const int kode =
        cl1(static_cast<int>(k), static_cast<int>(l), static_cast<int>(m), static_cast<int>(n),
            static_cast<int>(stride), std::span<double>(ineq_array.data(), ineq_array.size()), 1,
            ineq_tol, iter, std::span<double>(ineq_x.data(), ineq_x.size()),
            std::span<double>(ineq_res.data(), ineq_res.size()), error, &cl1_storage);
    ineq_iterations = iter;

    // 7. The step in the unknowns' own units; the scaled columns of the Newton matrix back.
    for (std::size_t i = 0; i < n; ++i) {
        step_vector[i] = ineq_x[i] * ineq_scale[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        double factor = ineq_scale[i];
        if (pp_column_scale != 1.0 && (unknowns[i]->kind == pure_phase_unknown ||
                                       unknowns[i]->kind == solid_solution_total)) {
            factor /= pp_column_scale;
        }
        if (factor != 1.0) {
            for (std::size_t j = 0; j < n; ++j) {
                jm(j, i) /= factor;
            }
        }
    }

    // 8. Listing of the solution.
    if (debug_on()) {
        std::fprintf(listing(), "kode: %d\titer: %d\terror: %e\n", kode, iter, error);
        std::fprintf(listing(), "\nsolution vector:\n");
        for (std::size_t i = 0; i < n; ++i) {
            const unknown& u = *unknowns[i];
            std::fprintf(listing(), "%6d  %-12.12s %10.2e", static_cast<int>(i), u.name.c_str(),
                         step_vector[i]);
            if (u.kind == pure_phase_unknown) {
                std::fprintf(listing(), "   -SI %10.2e   Moles %10.2e", u.residual_sum, u.amount);
                if (u.residual_sum < 0.0 || u.amount > 0.0) {
                    std::fprintf(listing(), " **");
                }
            }
            std::fprintf(listing(), "\n");
        }
        std::fprintf(listing(), "\nresidual vector:\n");
        for (std::size_t r = 0; r < rows; ++r) {
            const int u = ineq_row_unknown[r];
            std::fprintf(listing(), "%6d  %-12.12s %10.2e\n", static_cast<int>(r),
                         u >= 0 ? unknowns[static_cast<std::size_t>(u)]->name.c_str() : "",
                         ineq_res[r]);
        }
    }

    if (kode == cl1_optimal || kode == cl1_iteration_limit) {
        return 1;
    }
    if (kode == cl1_infeasible) {
        return 0;
    }
    return 2;
}

}  // namespace vorlian
