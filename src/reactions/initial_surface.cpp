// Initial surface calculations: a surface defined with -equilibrate gets the composition in
// equilibrium with its solution, which itself stays unchanged; number ranges of all new
// surfaces are expanded.
#include <vector>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Stores the surface of the current calculation under its own number with the store
// operation of batch reactions, and the element totals of its diffuse layers.
void store_initial_surface(const int n) {
    const save_record user_save = save;
    save = save_record{};
    save.surface.in = true;
    save.surface.n_user = n;
    save.surface.n_user_end = n;
    store_results();
    save = user_save;
}

}  // namespace

int calculate_initial_surfaces(const bool print) {
    program_state = initial_surface;
    // The selections of the batch reaction must survive the initial calculations, which
    // point `use` at each surface and its solution in turn.
    const use_record user_use = use;
    find_entities_in_use();
    bool first = true;
    // Results replace records in place and ranges add records: walk by number.
    std::vector<int> numbers;
    for (const std::unique_ptr<surface>& s : surfaces) {
        if (s->newly_defined) {
            numbers.push_back(s->user_number);
        }
    }
    for (const int number : numbers) {
        int index = 0;
        surface* surf = surface_bsearch(number, index);
        if (surf == nullptr || !surf->newly_defined) {
            continue;
        }
        const int range_end = surf->user_number_end;
        surf->user_number_end = surf->user_number;
        if (surf->equilibrate_with_solution) {
            if (print) {
                if (first) {
                    print_heading("Beginning of initial surface-composition calculations.", true);
                }
                print_heading(format_message("Surface %d.\t%.350s", surf->user_number,
                                             surf->description.c_str()),
                              false);
            }
            first = false;
            status_number = surf->user_number;
            // Only the surface and its solution take part: no other reactant is in use.
            use = use_record{};
            use.surface.in = true;
            use.surface.n_user = surf->user_number;
            use.surface.index = index;
            use.surface.ptr = surf;
            explicit_diffuse_layer = surf->diffuse_layer;
            solution* sol = solution_bsearch(surf->equilibrium_solution, index, true);
            if (sol == nullptr) {
                report_error("Solution not found for initial surface calculation", true);
            }
            use.solution.in = true;
            use.solution.n_user = sol->user_number;
            use.solution.index = index;
            use.solution.ptr = sol;
            run_calculation(-1, false, false, 0.0);
            sort_species_list_for_print();
            print_surface_composition();
            write_selected_output_row();
            store_initial_surface(number);
            release_model();
        }
        for (long long n = static_cast<long long>(number) + 1; n <= range_end; ++n) {
            surface_duplicate(number, static_cast<int>(n));
        }
    }
    explicit_diffuse_layer = false;
    use = user_use;
    find_entities_in_use();
    return 1;
}

}  // namespace vorlian
