// The shared fixture of the reaction tests.
#include "reactions/batch_fixture.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {

void ReactionsTest::SetUp() {
    fresh_state::SetUp();
    capture = std::make_unique<capture_output>();
}

void ReactionsTest::TearDown() {
    // A test may have opened a selected-output file. It is closed and its pointer cleared before
    // the base class takes the state down.
    if (punch.file != nullptr) {
        std::fclose(punch.file);
        punch.file = nullptr;
    }
    capture.reset();
    fresh_state::TearDown();
}

void ReactionsTest::restart() {
    // The old capture restores the streams it found, so it must go before the new one.
    capture.reset();
    // The file is closed while the global still points to it, before init_all() sets the start
    // values.
    if (punch.file != nullptr) {
        std::fclose(punch.file);
        punch.file = nullptr;
    }
    init_all();
    // Both streams are cleared before the new capture is made, so the state it finds, and later
    // restores, holds no stream from the case before.
    screen = nullptr;
    output_file = nullptr;
    capture = std::make_unique<capture_output>();
}

void ReactionsTest::load_database() {
    use_input_text(read_file(source_path("tests/data/test.dat")));
    // The flag covers just this one read; the input that follows must be read as ordinary
    // simulations.
    reading_database = true;
    ASSERT_EQ(read_simulation(), 1);
    reading_database = false;
    ASSERT_EQ(input_error_count, 0) << output();
}

void ReactionsTest::run(const std::string& input) {
    load_database();
    use_input_text(input);
    // The database read does not count, so the first block of the input is simulation 1.
    simulation_number = 1;
    // Each pass reads one simulation up to its END and calculates it before the next is read, so
    // later blocks can build on earlier results. The value -1 ends the loop.
    while (read_simulation() != -1) {
        consistency_pass();
        // As the driver does: the initial calculations must not change the selections.
        const use_record selections = use;
        calculate_initial_solutions(true);
        use = selections;
        calculate_initial_exchange(true);
        calculate_batch_reactions();
        ++simulation_number;
    }
}

void ReactionsTest::read_only(const std::string& input) {
    load_database();
    use_input_text(input);
    simulation_number = 1;
    // Only the first simulation is read, and neither the consistency pass nor a calculation
    // follows, so tests see the definitions as the reader left them.
    read_simulation();
}

const solution* solution_numbered(const int n) {
    int index = 0;
    const solution* s = solution_bsearch(n, index);
    // An ASSERT cannot be used in a function that returns a value. A missing number is recorded as
    // a failure, and the caller still receives the null pointer.
    EXPECT_NE(s, nullptr) << "solution " << n;
    return s;
}

const pp_assemblage* pp_numbered(const int n) {
    int index = 0;
    const pp_assemblage* pp = pp_assemblage_bsearch(n, index);
    EXPECT_NE(pp, nullptr) << "pure-phase assemblage " << n;
    return pp;
}

const exchange* exchange_numbered(const int n) {
    int index = 0;
    const exchange* ex = exchange_bsearch(n, index);
    EXPECT_NE(ex, nullptr) << "exchange " << n;
    return ex;
}

double solution_element(const solution& s, const std::string& name) {
    double sum = 0.0;
    for (const analysis_entry& e : s.analyses) {
        // The opening bracket keeps other elements out: "C" takes in "C" and "C(4)" but not "Cl"
        // or "Ca". Entries for several valence states add up, and an element that is absent gives
        // 0.
        if (e.name == name || e.name.rfind(name + "(", 0) == 0) {
            sum += e.moles;
        }
    }
    return sum;
}

double list_element(const elt_list& list, const std::string& name) {
    return elt_list_coef(list, name);
}

double exchange_element(const exchange& ex, const std::string& name) {
    double sum = 0.0;
    for (const exchange_component& c : ex.components) {
        // An element can occur in several components, so their totals are added; an exchanger
        // without components gives 0.
        sum += elt_list_coef(c.totals, name);
    }
    return sum;
}

std::string temp_path(const std::string& suffix) {
    const std::string path = write_temp_file("", suffix);
    return path;
}

}  // namespace vorlian
