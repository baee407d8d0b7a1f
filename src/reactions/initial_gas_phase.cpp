// Initial gas-phase calculations: a gas phase defined with -equilibrate gets the partial
// pressures of its gases in equilibrium with its solution, which stays unchanged, and the
// moles those pressures put into the gas phase's volume; number ranges are expanded.
#include <cmath>
#include <vector>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/internal.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Ideal-gas constant, L atm / (mol K).
constexpr double gas_constant = 0.0820597;

// log10 of the partial pressure of gas `p` in equilibrium with the current model: the log
// ion activity product of its dissolution reaction minus its log K.
double model_log_pressure(const phase& p) {
    double lp = -p.log_k_t;
    const reaction& r = p.model_reaction;
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        lp += r.token[i].coef * r.token[i].species->log_act;
    }
    return lp;
}

// Stores the calculated gas phase under its own number, as a batch reaction stores one.
void store_initial_gas_phase(const gas_phase& gas) {
    gas_phase result = gas;
    result.newly_defined = false;
    result.equilibrate_with_solution = false;
    result.equilibrium_solution = -99;
    result.description = format_message("Gas phase after simulation %d.", simulation_number);
    store_gas_phase_as(result, gas.user_number);
}

}  // namespace

int calculate_initial_gas_phases(const bool print) {
    program_state = initial_gas_phase;
    // The selections of the batch reaction must survive: `use` is pointed at each gas phase
    // and its solution in turn.
    const use_record user_use = use;
    find_entities_in_use();
    explicit_diffuse_layer = false;
    bool first = true;
    // Results replace records in place and ranges add records: walk by number.
    std::vector<int> numbers;
    for (const auto& gas : gas_phases) {
        if (gas->newly_defined) {
            numbers.push_back(gas->user_number);
        }
    }
    for (const int number : numbers) {
        int index = 0;
        gas_phase* gas = gas_phase_bsearch(number, index);
        if (gas == nullptr || !gas->newly_defined) {
            continue;
        }
        const int range_end = gas->user_number_end;
        gas->user_number_end = gas->user_number;
        if (gas->equilibrate_with_solution) {
            if (print) {
                if (first) {
                    print_heading("Beginning of initial gas_phase-composition calculations.", true);
                }
                print_heading(format_message("Gas_Phase %d.\t%.350s", gas->user_number,
                                             gas->description.c_str()),
                              false);
            }
            first = false;
            status_number = gas->user_number;
            // The model is the solution alone: the gas phase only takes up what the solution's
            // activities imply and is not part of the equations.
            use = use_record{};
            solution* sol = solution_bsearch(gas->equilibrium_solution, index, true);
            if (sol != nullptr) {
                use.solution.in = true;
                use.solution.n_user = sol->user_number;
                use.solution.ptr = sol;
            }
            setup_model();
            update_log_k(sol->temp_c);
            set(true);
            const bool converged = solve_model();
            const bool satisfied = report_unconverged();
            if (!converged || !satisfied) {
                release_model();
                report_error("Model failed to converge for initial gas phase calculation.", true);
            }
            use.gas_phase.in = true;
            use.gas_phase.n_user = gas->user_number;
            use.gas_phase.ptr = gas;
            gas->total_pressure = 0.0;
            gas->total_moles = 0.0;
            for (gas_component& comp : gas->components) {
                phase* p = comp.phase;
                if (p == nullptr) {
                    continue;
                }
                if (!p->in_model) {
                    p->working_amount = 0.0;
                    p->partial_pressure = 0.0;
                    continue;
                }
                const double pressure = std::pow(10.0, model_log_pressure(*p));
                p->partial_pressure = pressure;
                gas->total_pressure += pressure;
                // The volume given holds the gas, whether the phase is later held at a fixed
                // pressure or a fixed volume.
                const double moles = pressure * gas->volume / (gas_constant * calc_tk);
                p->working_amount = moles;
                comp.moles = moles;
                comp.initial_moles = moles;
                gas->total_moles += moles;
            }
            print_gas_composition();
            store_initial_gas_phase(*gas);
            write_selected_output_row();
            release_model();
        }
        for (long long n = static_cast<long long>(number) + 1; n <= range_end; ++n) {
            gas_phase_duplicate(number, static_cast<int>(n));
        }
    }
    use = user_use;
    find_entities_in_use();
    return 1;
}

}  // namespace vorlian
