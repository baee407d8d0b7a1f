// The ADVECTION column: every shift moves each solution one cell down the column (solution 0
// enters cell 1, the solution of the last cell leaves), then every cell reacts with the
// entities of its number.
#include <cstdio>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"
#include "transport/internal.h"
#include "transport/transport.h"

namespace vorlian {

// The lookup needs a variable for the position it reports; only whether a record came back matters
// here, so the position is dropped.
bool solution_exists(const int n) {
    int index = 0;
    return solution_bsearch(n, index) != nullptr;
}

bool kinetics_exist(const int n) {
    int index = 0;
    return kinetics_bsearch(n, index) != nullptr;
}

// Rebuilds the global `use` and `save` records from nothing, so no choice made for the previous
// cell carries over. The caller must already know that the solution exists: unlike the other
// entities it is marked present without a lookup, as is the mix when `with_mix` is set.
void select_cell(const int cell, const bool with_mix, const bool with_temperature) {
    status_cell = cell;  // messages of the cell's calculation name it
    int index = 0;
    use = use_record{};
    // The number is set even for an absent entity, so `in` alone tells whether it takes part.
    const auto pick = [cell](auto& entry, const bool exists) {
        entry.in = exists;
        entry.n_user = cell;
    };
    pick(use.solution, true);
    pick(use.mix, with_mix);
    pick(use.pp_assemblage, pp_assemblage_bsearch(cell, index) != nullptr);
    pick(use.irrev, irreversible_reaction_bsearch(cell, index) != nullptr);
    pick(use.exchange, exchange_bsearch(cell, index) != nullptr);
    pick(use.kinetics, kinetics_bsearch(cell, index) != nullptr);
    pick(use.surface, surface_bsearch(cell, index) != nullptr);
    // A temperature record counts only if the caller also asks for it.
    pick(use.temperature, with_temperature && temperature_bsearch(cell, index) != nullptr);
    pick(use.gas_phase, gas_phase_bsearch(cell, index) != nullptr);
    pick(use.s_s_assemblage, s_s_assemblage_bsearch(cell, index) != nullptr);
    const auto here = [cell](save_entry& entry, const bool in) {
        entry = save_entry{};
        if (in) {
            entry.in = true;
            entry.n_user = cell;
            entry.n_user_end = cell;
        }
    };
    // What reacts is saved back under the cell's own number, a range of one cell. This part must
    // follow the picks above, whose `in` flags it reads. Mix and temperature get no save entry.
    save = save_record{};
    here(save.solution, true);
    here(save.pp_assemblage, use.pp_assemblage.in);
    here(save.irrev, use.irrev.in);
    here(save.exchange, use.exchange.in);
    here(save.kinetics, use.kinetics.in);
    here(save.surface, use.surface.in);
    here(save.gas_phase, use.gas_phase.in);
    here(save.s_s_assemblage, use.s_s_assemblage.in);
}

// Works on whatever select_cell put into `use` and `save`, so that call has to come first for the
// same cell.
void react_cell(const int cell, const double kinetic_time_step, const bool with_mix) {
    kinetic_time = kinetic_time_step;
    // The step amount of an irreversible reaction in a cell is that of its first step.
    reaction_step = 1;
    run_reaction_step(cell, kinetic_time_step, with_mix, 1.0);
}

void calculate_advection() {
    program_state = advection;
    advection_initial_time = run_total_time;
    // select_cell overwrites both records for each cell; these copies let the user's own choices
    // return at the end.
    const use_record user_use = use;
    const save_record user_save = save;
    const int n = count_ad_cells;
    bool failed = false;
    // Runs from 0 to n inclusive because solution 0 is the inflow. Each missing solution is
    // reported before the run is given up.
    for (int i = 0; i <= n; ++i) {
        if (!solution_exists(i)) {
            ++input_error_count;
            report_error(
                format_message("Solution %d is needed for advection, but is not defined.", i));
            failed = true;
        }
    }
    // A defined step of zero still counts as untimed, and then kinetics in a cell is an input
    // error, reported once for the first such cell.
    const bool timed = advection_time_step_defined && advection_time_step > 0.0;
    if (!timed) {
        for (int i = 1; i <= n; ++i) {
            if (kinetics_exist(i)) {
                ++input_error_count;
                report_error(
                    "KINETIC reaction(s) defined, but time_step is not defined in "
                    "ADVECTION keyword.");
                failed = true;
                break;
            }
        }
    }
    if (failed) {
        report_error("Program terminating due to input errors.", true);
    }
    const double step = timed ? advection_time_step : 0.0;
    double start_time = 0.0;
    start_status_loop(1, count_ad_shifts);
    for (int s = 1; s <= count_ad_shifts; ++s) {
        transport_step = s;
        status_number = s;
        // One pore volume is n shifts: shift 25 in a column of 10 cells gives 2.5.
        const double pore_volumes = n > 0 ? static_cast<double>(s) / n : 0.0;
        if (pr_logfile && log_file != nullptr) {
            std::fprintf(log_file,
                         "\nBeginning of advection time step %d, cumulative pore volumes %f.\n", s,
                         pore_volumes);
        }
        if (pr_all && output_file != nullptr) {
            std::fprintf(output_file,
                         "Beginning of advection time step %d, cumulative pore volumes %f.\n", s,
                         pore_volumes);
        }
        // The shift: from the outflow end up, so that no solution is overwritten before it moved.
        for (int k = n; k >= 1; --k) {
            solution_duplicate(k - 1, k);
        }
        // A modulus of 3 selects shifts 3, 6, 9; the initial value of 1 selects every shift.
        const bool print_shift = s % print_ad_modulus == 0;
        const bool punch_shift = s % punch_ad_modulus == 0;
        for (int i = 1; i <= n; ++i) {
            // Cells count from 1 but their flags are held from index 0, so the list must have at
            // least n entries.
            const advection_cell& flags = advection_cells[static_cast<std::size_t>(i - 1)];
            show_status(0);
            select_cell(i, false, true);
            reset_initial_moles(i);
            cumulative_start_time = start_time;
            current_simulation_time = start_time;
            react_cell(i, step, false);
            // Moved to the end of the step before any output, so rows carry the time reached: with
            // a step of 100, shift 3 reacts from 200 and is written at 300.
            current_simulation_time = timed ? start_time + step : start_time;
            if (pr_logfile && log_file != nullptr) {
                std::fprintf(log_file, "\nCell %d.\n\n", i);
            }
            if (print_shift && flags.print && pr_all && output_file != nullptr) {
                std::fprintf(output_file, "\nCell %d.\n\n", i);
            }
            if (punch_shift && flags.punch) {
                write_selected_output_row();
            }
            if (print_shift && flags.print) {
                print_results();
            }
            // Done for printed and unprinted cells alike, since the next shift moves the stored
            // solutions on.
            store_results();
        }
        // Advanced only after the whole column, so all cells of a shift share one start time.
        start_time += step;
        output_checkpoint();
    }
    start_status_loop(0, 0);
    // The run's clock goes on by the time the shifts took.
    run_total_time = advection_initial_time + start_time;
    release_model();
    use = user_use;
    save = user_save;
}

}  // namespace vorlian
