// Shared fixture of the column tests: the teaching database, whole inputs run simulation by
// simulation as the program runs them (advection and transport included), and access to the
// stored solutions and the selected-output rows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "common/common.h"

namespace vorlian {

class ColumnTest : public fresh_state {
public:
    void SetUp() override;
    void TearDown() override;

    // Starts again from the start values of all globals with a fresh output capture.
    void restart();

    // Reads tests/data/test.dat, then the simulations of `input`, each followed by the
    // calculations of the driver: consistency pass, initial calculations, batch reaction,
    // advection and transport. A stopping error propagates as stop_run.
    void run(const std::string& input);

    // Runs the simulations of `input` after those of the last run, in the same state.
    void run_more(const std::string& input);

    // The output file so far and the console text so far.
    std::string output() const { return capture->text(); }
    std::string screen_text() const { return capture->screen_text(); }

    std::unique_ptr<capture_output> capture;
};

// Moles of element `name` (all its valence states) in solution `n`; NaN when it is absent.
double solution_total(int n, const std::string& name);

}  // namespace vorlian
