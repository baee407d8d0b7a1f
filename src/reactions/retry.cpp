// The retry wrapper of reaction calculations: an equilibrium calculation that does not
// converge is tried again under altered convergence parameters, each time from the same
// reactant amounts; when every attempt fails, the reactants are written to "error.inp" in
// the input language and the run stops.
#include <cstdio>
#include <optional>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

namespace {

// Results of one attempt.
enum attempt_result : int {
    attempt_failed = 0,     // the iteration did not converge
    attempt_converged = 1,  // converged; the solution totals are computed
    attempt_negative = 3,   // the step assembly found negative element totals
};

// The convergence parameters an attempt may change.
struct convergence_parameters {
    int iterations = 0;         // KNOBS -iterations
    double tolerance = 0.0;     // KNOBS -tolerance (inequality step)
    double step = 0.0;          // KNOBS -step_size
    double pe_step = 0.0;       // KNOBS -pe_step_size
    int diagonal = 0;           // KNOBS -diagonal_scale
    double column_scale = 0.0;  // pure-phase and solid-solution column scale
    double min_column = 0.0;    // smallest row magnitude of the inequality problem
};

convergence_parameters current_parameters() {
    return {itmax,          ineq_tol,        step_size,       pe_step_size,
            diagonal_scale, pp_column_scale, min_column_value};
}

void restore_parameters(const convergence_parameters& p) {
    itmax = p.iterations;
    ineq_tol = p.tolerance;
    step_size = p.step;
    pe_step_size = p.pe_step;
    diagonal_scale = p.diagonal;
    pp_column_scale = p.column_scale;
    min_column_value = p.min_column;
}

// One calculation: the working set of `n`, the assembled step (not in the initial surface
// calculation, which has no working set) and the solution of the model.
int attempt(const int n, const bool use_mix, const bool use_kinetics, const double step_fraction) {
    if (program_state != initial_surface) {
        set_working_set(n, use_mix, use_kinetics);
        if (!assemble_step(step_fraction, true)) {
            return attempt_negative;
        }
    }
    bool converged = false;
    if (explicit_diffuse_layer) {
        converged = surface_model();
    } else {
        setup_model();
        update_log_k(use.solution.ptr != nullptr ? use.solution.ptr->temp_c : calc_tc);
        set(false);
        converged = solve_model();
    }
    if (!converged) {
        return attempt_failed;
    }
    compute_solution_totals();
    return attempt_converged;
}

// The entity numbers written to "error.inp": working copies have negative numbers, which
// the input language cannot read, so a batch reaction's copies go out under the user's.
int label_of(const int n, const int user_number) {
    return program_state == batch_reaction ? user_number : n;
}

// Writes the reactants of the failed calculation on the entities `n` as an input file.
void write_failure_file(const int n) {
    if (dump_file != nullptr) {
        std::fclose(dump_file);
        dump_file = nullptr;
    }
    if (const char* const read_role = kept_file_role("error.inp")) {
        report_error(format_message("File %s is the %s file of this run; it is not overwritten.",
                                    "error.inp", read_role));
        return;
    }
    FILE* file = std::fopen("error.inp", "w");
    if (file == nullptr) {
        report_error(format_message("Can't open file, %s.", "error.inp"));
        ++input_error_count;
        return;
    }
    dump_file = file;
    if (use.irrev.in) {
        dump_reaction(n, label_of(n, use.irrev.n_user));
    }
    if (use.kinetics.in) {
        dump_kinetics(n, label_of(n, use.kinetics.n_user));
    }
    std::fprintf(dump_file, "END\n");
    // The aqueous part as the failed step used it: the mixture, or the working solution.
    if (use.mix.ptr != nullptr) {
        dump_mix(n, label_of(n, use.mix.n_user));
    } else {
        dump_solution(n, label_of(n, use.solution.in ? use.solution.n_user : use.mix.n_user));
    }
    if (use.pp_assemblage.in) {
        dump_pp_assemblage(n, label_of(n, use.pp_assemblage.n_user));
    }
    if (use.exchange.in) {
        dump_exchange(n, label_of(n, use.exchange.n_user));
    }
    if (use.surface.in) {
        dump_surface(n, label_of(n, use.surface.n_user));
    }
    if (use.gas_phase.in) {
        dump_gas_phase(n, label_of(n, use.gas_phase.n_user));
    }
    if (use.s_s_assemblage.in) {
        dump_s_s_assemblage(n, label_of(n, use.s_s_assemblage.n_user));
    }
    std::fprintf(dump_file, "END\n");
    close_written_file(dump_file, "error.inp");
}

// Every result block is printed for a failed calculation, whatever PRINT said.
void switch_on_all_printing() {
    pr_all = 1;
    pr.use = 1;
    pr.kinetics = 1;
    pr.user_print = 1;
    pr.gas_phase = 1;
    pr.pp_assemblage = 1;
    pr.s_s_assemblage = 1;
    pr.surface = 1;
    pr.exchange = 1;
    pr.initial_isotopes = 1;
    pr.isotope_ratios = 1;
    pr.isotope_alphas = 1;
    pr.totals = 1;
    pr.eh = 1;
    pr.species = 1;
    pr.saturation_indices = 1;
}

void output_line(const char* text) {
    if (output_file != nullptr) {
        std::fputs(text, output_file);
    }
}

}  // namespace

int run_calculation(const int n, const bool use_mix, const bool use_kinetics,
                    const double step_fraction) {
    const convergence_parameters saved = current_parameters();

    // Every retry starts from the amounts of the first attempt, not from what the failed
    // attempt left in the pure phases, solid solutions and kinetic reactants.
    std::optional<pp_assemblage> pp_copy;
    std::optional<s_s_assemblage> s_s_copy;
    std::optional<kinetics> kinetics_copy;
    pp_assemblage* pp = nullptr;
    s_s_assemblage* s_s_record = nullptr;
    kinetics* kinetics_record = nullptr;
    if (program_state != initial_surface) {
        set_working_set(n, use_mix, use_kinetics);
        pp = use.pp_assemblage.ptr;
        s_s_record = use.s_s_assemblage.ptr;
        kinetics_record = use.kinetics.ptr;
        if (pp != nullptr) {
            pp_copy = *pp;
        }
        if (s_s_record != nullptr) {
            s_s_copy = *s_s_record;
        }
        if (kinetics_record != nullptr) {
            kinetics_copy = *kinetics_record;
        }
    }

    int result = attempt(n, use_mix, use_kinetics, step_fraction);
    if (result == attempt_failed) {
        output_line("Numerical method failed with this set of convergence parameters.\n");
    }
    for (int k = 2; k <= 9 && result == attempt_failed; ++k) {
        // Smaller steps only help when the steps allowed are larger than these.
        if (k == 2 && !(saved.pe_step > 5.0 || saved.step > 10.0)) {
            continue;
        }
        if (pp != nullptr) {
            *pp = *pp_copy;
        }
        if (s_s_record != nullptr) {
            *s_s_record = *s_s_copy;
        }
        if (kinetics_record != nullptr) {
            *kinetics_record = *kinetics_copy;
        }
        itmax = 2 * saved.iterations;
        std::string warning;
        switch (k) {
            case 2:
                step_size = 10.0;
                pe_step_size = 5.0;
                warning = format_message("Trying smaller step size, pe step size %g, %g ... \n",
                                         step_size, pe_step_size);
                break;
            case 3:
                diagonal_scale = saved.diagonal != 0 ? 0 : 1;
                warning = "Trying diagonal scaling ...\n";
                break;
            case 4:
                ineq_tol = saved.tolerance * 0.1;
                warning = format_message("Trying reduced tolerance %g ...\n", ineq_tol);
                break;
            case 5:
                ineq_tol = saved.tolerance * 10.0;
                warning = format_message("Trying increased tolerance %g ...\n", ineq_tol);
                break;
            case 6:
                ineq_tol = saved.tolerance * 0.1;
                diagonal_scale = saved.diagonal != 0 ? 0 : 1;
                warning = format_message("Trying diagonal scaling and reduced tolerance %g ...\n",
                                         ineq_tol);
                break;
            case 7:
                pp_column_scale = 1e-10;
                warning =
                    format_message("Trying scaling pure_phase columns %g ...\n", pp_column_scale);
                break;
            case 8:
                pp_column_scale = 1e-10;
                diagonal_scale = saved.diagonal != 0 ? 0 : 1;
                warning =
                    format_message("Trying scaling pure_phase columns and diagonal scale %g ...\n",
                                   pp_column_scale);
                break;
            default:
                min_column_value = saved.min_column * 10.0;
                warning = format_message("Trying increased scaling %g ...\n", min_column_value);
                break;
        }
        report_warning(warning);
        result = attempt(n, use_mix, use_kinetics, step_fraction);
        restore_parameters(saved);
        if (result == attempt_failed) {
            output_line("Numerical method failed with this set of convergence parameters.\n");
        }
    }
    if (result != attempt_failed) {
        return result;
    }

    write_failure_file(n);
    compute_residuals();
    report_unconverged();
    compute_solution_totals();
    switch_on_all_printing();
    print_results();
    report_error("Numerical method failed on all combinations of convergence parameters", true);
    return result;
}

}  // namespace vorlian
