// Shared fixture of the reaction tests: the teaching database, whole inputs run simulation by
// simulation as the program runs them, and access to the records and the selected output.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "common/common.h"

namespace vorlian {

class ReactionsTest : public fresh_state {
public:
    void SetUp() override;
    void TearDown() override;

    // Starts again from the start values of all globals with a fresh output capture (for the
    // cases of a table).
    void restart();

    // Reads tests/data/test.dat as the database.
    void load_database();

    // Reads the simulations of `input` one after the other and runs each as the program does:
    // consistency pass, initial solution and exchange calculations, batch reaction. Loads the
    // database first. A stopping error propagates as stop_run.
    void run(const std::string& input);

    // Reads the first simulation of `input` (after the database) without calculating.
    void read_only(const std::string& input);

    // The output file so far.
    std::string output() const { return capture->text(); }

    std::unique_ptr<capture_output> capture;
};

// The records of these numbers; a failed expectation and null when absent.
const solution* solution_numbered(int n);
const pp_assemblage* pp_numbered(int n);
const exchange* exchange_numbered(int n);

// Moles of the element (or valence state) `name` in a calculated solution: the sum over its
// analysis entries whose name is `name` or a valence state of it.
double solution_element(const solution& s, const std::string& name);

// Moles of element `name` in an element list.
double list_element(const elt_list& list, const std::string& name);

// The element totals of an exchange assemblage, summed over its exchangers.
double exchange_element(const exchange& ex, const std::string& name);

// A path for a temporary selected-output file.
std::string temp_path(const std::string& suffix);

}  // namespace vorlian
