// The simulation loop and the calculation steps of one simulation, in the order they run.
// Each step calls the folder that owns it and decides itself whether it has anything to do.
#include <cstdio>

#include "chemistry/chemistry.h"
#include "engine/internal.h"
#include "input/input.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

namespace {

// Tells the message channels which calculation runs now, so that its messages name it.
void begin_step(const int step) {
    calculation_step = step;
    status_number = 0;
    status_cell = 0;
}

}  // namespace

void run_consistency_pass() {
    begin_step(checking_step);
    consistency_pass();
    write_selected_output_headings();
}

void run_initial_calculations() {
    // The initial calculations point `use` at each entity they calculate; the batch
    // reaction that follows needs the user's selections.
    const use_record user_use = use;
    begin_step(initial_solution);
    calculate_initial_solutions(true);
    use = user_use;
    begin_step(initial_exchange);
    calculate_initial_exchange(true);
    begin_step(initial_surface);
    calculate_initial_surfaces(true);
    begin_step(initial_gas_phase);
    calculate_initial_gas_phases(true);
}

void run_batch_reactions() {
    begin_step(batch_reaction);
    calculate_batch_reactions();
}

void run_inverse_modeling() {
    begin_step(inverse);
    calculate_inverse_models();
}

void run_advection() {
    begin_step(advection);
    calculate_advection();
}

void run_transport() {
    begin_step(transport);
    calculate_transport();
}

void run_simulation_loop() {
    simulation_number = 1;
    print_heading(format_message("Reading input data for simulation %d.", simulation_number), true);
    while (read_simulation() != -1) {
        if (title && pr.headings) {
            print_heading("TITLE", true);
            std::fprintf(output_file, "%s\n\n", title->c_str());
        }
        run_consistency_pass();
        run_initial_calculations();
        run_batch_reactions();
        run_inverse_modeling();
        if (advection_requested) {
            print_heading("Beginning of advection calculations.", true);
            run_advection();
        }
        if (transport_requested) {
            print_heading("Beginning of transport calculations.", true);
            run_transport();
        }
        print_heading("End of simulation.", true);
        output_checkpoint();
        ++simulation_number;
        print_heading(format_message("Reading input data for simulation %d.", simulation_number),
                      true);
    }
    finish_status_line();
    print_heading("End of run.", true);
    if (screen != nullptr) {
        std::fprintf(screen, "\nEnd of Run.\n");
    }
}

}  // namespace vorlian
