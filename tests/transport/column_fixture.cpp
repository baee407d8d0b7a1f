// The shared fixture of the column tests.
#include "transport/column_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

// Runs the program's own read and calculate steps inside the test process, on global state that is
// reset around each test. Database text goes through the same reader as the input, then each
// simulation is calculated before the next is read. Output is captured throughout, and results are
// looked up in the stored solutions afterwards.
void ColumnTest::SetUp() {
    fresh_state::SetUp();
    capture = std::make_unique<capture_output>();
}

void ColumnTest::TearDown() {
    if (punch.file != nullptr) {
        std::fclose(punch.file);
        punch.file = nullptr;
    }
    if (dump_file != nullptr) {
        std::fclose(dump_file);
        dump_file = nullptr;
    }
    capture.reset();
    fresh_state::TearDown();
}

void ColumnTest::restart() {
    // The old capture goes first and the files are closed while their pointers are still held,
    // because init_all puts the globals back to their start values.
    capture.reset();
    if (punch.file != nullptr) {
        std::fclose(punch.file);
        punch.file = nullptr;
    }
    if (dump_file != nullptr) {
        std::fclose(dump_file);
        dump_file = nullptr;
    }
    init_all();
    screen = nullptr;
    output_file = nullptr;
    capture = std::make_unique<capture_output>();
}

void ColumnTest::run(const std::string& input) {
    use_input_text(read_file(source_path("tests/data/test.dat")));
    reading_database = true;
    // A failed ASSERT returns from this function only: the input is not run, but the calling test
    // goes on.
    ASSERT_EQ(read_simulation(), 1);
    reading_database = false;
    ASSERT_EQ(input_error_count, 0) << output();
    simulation_number = 1;
    run_more(input);
}

void ColumnTest::run_more(const std::string& input) {
    use_input_text(input);
    while (read_simulation() != -1) {
        consistency_pass();
        write_selected_output_headings();
        const use_record selections = use;
        calculate_initial_solutions(true);
        // Puts back the selections as read, so changes made during the initial solution
        // calculation do not reach the later steps.
        use = selections;
        calculate_initial_exchange(true);
        calculate_initial_surfaces(true);
        calculate_initial_gas_phases(true);
        calculate_batch_reactions();
        if (advection_requested) {
            calculate_advection();
        }
        if (transport_requested) {
            calculate_transport();
        }
        // Counts on across calls: two simulations in run leave 3 for the next run_more.
        ++simulation_number;
    }
}

double solution_total(const int n, const std::string& name) {
    int index = 0;
    const solution* s = solution_bsearch(n, index);
    if (s == nullptr) {
        ADD_FAILURE() << "no solution " << n;
        return std::numeric_limits<double>::quiet_NaN();
    }
    double sum = 0.0;
    for (const analysis_entry& e : s->analyses) {
        // The bracket keeps other elements out: "C" takes "C" and "C(4)", but not "Ca" or "Cl".
        // Without a match the sum stays 0.
        if (e.name == name || e.name.rfind(name + "(", 0) == 0) {
            sum += e.moles;
        }
    }
    return sum;
}

}  // namespace vorlian
