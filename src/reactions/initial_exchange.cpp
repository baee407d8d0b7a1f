// Initial exchange calculations: an exchanger defined with -equilibrate gets the composition
// in equilibrium with its solution, which itself stays unchanged; number ranges of all new
// exchangers are expanded.
#include <vector>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

int calculate_initial_exchange(const bool print) {
    program_state = initial_exchange;
    // The selections of the batch reaction must survive the initial calculations, which
    // point `use` at each exchanger and its solution in turn.
    const use_record user_use = use;
    find_entities_in_use();
    explicit_diffuse_layer = false;
    bool first = true;
    // Results replace records in place and ranges add records: walk by number.
    std::vector<int> numbers;
    for (const auto& ex : exchangers) {
        if (ex->newly_defined) {
            numbers.push_back(ex->user_number);
        }
    }
    for (const int number : numbers) {
        int index = 0;
        exchange* ex = exchange_bsearch(number, index);
        if (ex == nullptr || !ex->newly_defined) {
            continue;
        }
        const int range_end = ex->user_number_end;
        ex->user_number_end = ex->user_number;
        if (ex->equilibrate_with_solution) {
            if (print) {
                if (first) {
                    print_heading("Beginning of initial exchange-composition calculations.", true);
                }
                print_heading(format_message("Exchange %d.\t%.350s", ex->user_number,
                                             ex->description.c_str()),
                              false);
            }
            first = false;
            status_number = ex->user_number;
            use.exchange.in = true;
            use.exchange.n_user = ex->user_number;
            use.exchange.ptr = ex;
            solution* sol = solution_bsearch(ex->equilibrium_solution, index, true);
            if (sol == nullptr) {
                report_error("Solution not found for initial exchange calculation", true);
            }
            use.solution.in = true;
            use.solution.n_user = sol->user_number;
            use.solution.ptr = sol;
            setup_model();
            update_log_k(sol->temp_c);
            set(true);
            const bool converged = solve_model();
            const bool satisfied = report_unconverged();
            compute_solution_totals();
            sort_species_list_for_print();
            print_exchange_composition();
            store_exchange_from_model(number);
            write_selected_output_row();
            release_model();
            if (!converged || !satisfied) {
                report_error("Model failed to converge for initial exchange calculation.", true);
            }
        }
        for (long long n = static_cast<long long>(number) + 1; n <= range_end; ++n) {
            exchange_duplicate(number, static_cast<int>(n));
        }
    }
    use = user_use;
    find_entities_in_use();
    return 1;
}

}  // namespace vorlian
