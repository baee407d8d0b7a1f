// Initial solution calculations: every solution defined in the simulation is speciated from
// its analysis and the speciated solution replaces the definition.
#include <cstdio>

#include "chemistry/chemistry.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Masters whose totals a stored solution does not list: water's and the proton's elements
// are carried by total H and O, and sites belong to their exchangers and surfaces.
bool stored_as_total(const master& m) {
    if (m.master_type == type_ex || m.master_type == type_surf || m.master_type == type_surf_psi ||
        m.element == nullptr) {
        return false;
    }
    const std::string& name = m.element->name;
    return name != "H" && name != "H(1)" && name != "O" && name != "O(-2)";
}

void clear_use_references() {
    use.solution.ptr = nullptr;
    use.pp_assemblage.ptr = nullptr;
    use.mix.ptr = nullptr;
    use.irrev.ptr = nullptr;
    use.exchange.ptr = nullptr;
    use.kinetics.ptr = nullptr;
    use.surface.ptr = nullptr;
    use.temperature.ptr = nullptr;
    use.gas_phase.ptr = nullptr;
    use.s_s_assemblage.ptr = nullptr;
}

}  // namespace

solution& store_solution_from_model(const int n_user, const std::string& description) {
    solution& sol = solution_store(n_user);
    sol.newly_defined = false;
    sol.description = description;
    sol.temp_c = calc_tc;
    sol.ph = solution_ph;
    sol.pe = solution_pe;
    sol.ionic_strength = mu_x;
    sol.water_activity = solution_ah2o;
    sol.density = solution_density;
    sol.total_h = solution_total_h;
    sol.total_o = solution_total_o;
    sol.charge_balance = solution_charge_balance;
    sol.mass_water = mass_water_aq;
    sol.total_alkalinity = solution_total_alkalinity;
    sol.total_carbon = solution_total_carbon;
    sol.redox_couples = working_redox_couples;
    if (sol.redox_couples.empty()) {
        sol.redox_couples.push_back(redox_couple{"pe", {}});
    }
    sol.default_redox = 0;
    sol.analyses.clear();
    sol.master_activities.clear();
    for (const auto& m_ptr : master_table) {
        const master& m = *m_ptr;
        // Absent masters (most of a large database) are passed over before the name test,
        // which compares strings; each result stores this once per transport cell.
        if (!(m.total > 1e-25) && !(m.in_model == 1 && m.species != nullptr)) {
            continue;
        }
        if (!stored_as_total(m)) {
            continue;
        }
        if (m.total > 1e-25) {
            analysis_entry entry;
            entry.name = m.element->name;
            entry.value = m.total;
            entry.moles = m.total;
            entry.units = "Mol/kgw";
            entry.redox_index = 0;
            sol.analyses.push_back(entry);
        }
        if (m.in_model == 1 && m.species != nullptr) {
            sol.master_activities.push_back({m.element->name, m.species->log_act});
        }
    }
    return sol;
}

int calculate_initial_solutions(const bool print) {
    program_state = initial_solution;
    // Initial calculations select their entities themselves: only the references found for
    // an earlier calculation are dropped, the selections of the simulation stay.
    clear_use_references();
    explicit_diffuse_layer = false;
    // Each calculation makes its solution the one in use; the selection of the simulation
    // (the first solution defined, or USE) is restored for the batch reactions.
    const use_entry<solution> selected = use.solution;
    bool first = true;
    // Results replace records in place and duplicates may be added: walk by number.
    std::vector<int> numbers;
    for (const auto& sol : solutions) {
        if (sol->newly_defined) {
            numbers.push_back(sol->user_number);
        }
    }
    for (const int number : numbers) {
        int index = 0;
        solution* sol = solution_bsearch(number, index);
        if (sol == nullptr || !sol->newly_defined) {
            continue;
        }
        if (print) {
            if (first) {
                print_heading("Beginning of initial solution calculations.", true);
            }
            print_heading(format_message("Initial solution %d.\t%.350s", sol->user_number,
                                         sol->description.c_str()),
                          false);
        }
        first = false;
        status_number = sol->user_number;
        use.solution.in = true;
        use.solution.n_user = sol->user_number;
        use.solution.index = index;
        use.solution.ptr = sol;
        const int range_end = sol->user_number_end;
        const std::string description = sol->description;
        const std::vector<isotope_entry> isotopes = sol->isotopes;
        const std::string units = sol->units;
        setup_model();
        update_log_k(sol->temp_c);
        set(true);
        const bool converged = solve_model();
        const bool satisfied = report_unconverged();
        compute_solution_totals();
        write_selected_output_row();
        print_results();
        release_model();
        if (!converged || !satisfied) {
            report_error("Model failed to converge for initial solution.", true);
        }
        solution& stored = store_solution_from_model(number, description);
        stored.isotopes = isotopes;
        store_isotope_totals(stored);
        // The default units stay those of the definition (the entries now hold moles).
        stored.units = units;
        stored.user_number_end = number;
        use.solution.ptr = nullptr;
        for (int n = number + 1; n <= range_end && n > number; ++n) {
            solution_duplicate(number, n);
        }
        output_checkpoint();
    }
    use.solution = selected;
    use.solution.ptr = nullptr;
    return 1;
}

}  // namespace vorlian
