// The ADVECTION column: solutions move one cell per shift exactly, the selected-output rows
// follow the frequencies and cell lists, and bad input is reported.
#include <cmath>
#include <string>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "settings/settings.h"
#include "transport/column_fixture.h"
#include "transport/transport.h"

namespace vorlian {
namespace {

class Advection : public ColumnTest {};

// Solution 0 carries 1 mmol NaCl; cell k of the column starts with k * 0.1 mmol, so every
// solution can be recognised by its chloride wherever it has moved.
std::string labelled_column(const int cells) {
    std::string text = "SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\n";
    for (int k = 1; k <= cells; ++k) {
        text += "SOLUTION " + std::to_string(k) + "\n    units mmol/kgw\n    Na " +
                std::to_string(0.1 * k) + "\n    Cl " + std::to_string(0.1 * k) + "\n";
    }
    return text + "END\n";
}

double initial_chloride(const int k) {
    return k == 0 ? 1e-3 : 0.1 * k * 1e-3;
}

TEST_F(Advection, EveryShiftMovesEachSolutionOneCell) {
    struct shift_case {
        int cells;
        int shifts;
    };
    // Fewer, as many and more shifts than cells: after s shifts cell k holds the solution
    // that started in cell k - s, or the inflow once k <= s.
    const shift_case cases[] = {{3, 2}, {4, 1}, {4, 4}, {3, 5}};
    for (const shift_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells, " + std::to_string(c.shifts) + " shifts");
        restart();
        run(labelled_column(c.cells) + "ADVECTION\n    -cells " + std::to_string(c.cells) +
            "\n    -shifts " + std::to_string(c.shifts) + "\nEND\n");
        for (int k = 1; k <= c.cells; ++k) {
            SCOPED_TRACE("cell " + std::to_string(k));
            const double expected = initial_chloride(k > c.shifts ? k - c.shifts : 0);
            // A conservative tracer: only the solver's mass-balance convergence (well below
            // 1e-8 relative) separates the stored total from the moved one.
            expect_close(expected, solution_total(k, "Cl"), 1e-8);
        }
        // The inflow solution itself stays in place.
        expect_close(1e-3, solution_total(0, "Cl"), 1e-8);
    }
}

TEST_F(Advection, SelectedOutputFollowsFrequencyCellsAndTimeStep) {
    const std::string sel = write_temp_file("", ".sel");
    run(labelled_column(3) + "SELECTED_OUTPUT\n    -file " + sel +
        "\n    -reset false\n    -state true\n    -soln true\n    -dist true\n    -time true\n"
        "    -step true\n    -totals Cl\n"
        "ADVECTION\n    -cells 3\n    -shifts 4\n    -time_step 50\n    -initial_time 1000\n"
        "    -punch_cells 1 3\n    -punch_frequency 2\nEND\n");
    std::vector<std::map<std::string, std::string>> rows;
    for (const auto& row : selected_output_rows()) {
        if (row.at("state") == "advect") {
            rows.push_back(row);
        }
    }
    // Shifts 2 and 4, cells 1 and 3 only.
    ASSERT_EQ(rows.size(), 4u);
    const int cells[] = {1, 3, 1, 3};
    const int steps[] = {2, 2, 4, 4};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(rows[i], "soln"), cells[i]);
        EXPECT_EQ(cell(rows[i], "dist_x"), cells[i]);
        EXPECT_EQ(cell(rows[i], "step"), steps[i]);
        // The end of the shift: shift x 50 s after the initial time.
        EXPECT_EQ(cell(rows[i], "time"), 1000 + 50 * steps[i]);
        const int k = cells[i] - steps[i];
        expect_close(initial_chloride(k > 0 ? k : 0), cell(rows[i], "Cl"), 1e-4);
    }
}

TEST_F(Advection, WithoutTimeStepTheTimeColumnCountsShifts) {
    const std::string sel = write_temp_file("", ".sel");
    run(labelled_column(2) + "SELECTED_OUTPUT\n    -file " + sel +
        "\n    -reset false\n    -state true\n    -time true\n"
        "ADVECTION\n    -cells 2\n    -shifts 3\n    -punch_cells 2\nEND\n");
    std::vector<double> times;
    for (const auto& row : selected_output_rows()) {
        if (row.at("state") == "advect") {
            times.push_back(cell(row, "time"));
        }
    }
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], 1);
    EXPECT_EQ(times[2], 3);
}

TEST_F(Advection, PrintCellsOutsideTheColumnWarn) {
    run(labelled_column(2) +
        "ADVECTION\n    -cells 2\n    -shifts 1\n    -print_cells 2 5\n"
        "    -punch_cells 0\nEND\n");
    EXPECT_NE(output().find("Cell number for print is out of range, 5. Request ignored."),
              std::string::npos);
    EXPECT_NE(output().find("Cell number for punch is out of range, 0. Request ignored."),
              std::string::npos);
    ASSERT_EQ(advection_cells.size(), 2u);
    EXPECT_FALSE(advection_cells[0].print);
    EXPECT_TRUE(advection_cells[1].print);
    EXPECT_FALSE(advection_cells[0].punch);
    EXPECT_FALSE(advection_cells[1].punch);
    // Only cell 2 is printed, once.
    EXPECT_EQ(count_of(output(), "\nCell 2.\n"), 1);
    EXPECT_EQ(count_of(output(), "\nCell 1.\n"), 0);
}

TEST_F(Advection, MissingSolutionsAndKineticsWithoutTimeStepStop) {
    struct stop_case {
        std::string input;
        std::string message;
    };
    const std::string rates = "RATES\nDecay\n    -start\n    10 SAVE 0\n    -end\n";
    const stop_case cases[] = {
        // No solution 0: the inflow is needed even though only cells 1..n are printed.
        {"SOLUTION 1-2\nEND\nADVECTION\n    -cells 2\n    -shifts 1\n    -print_cells 1\nEND\n",
         "Solution 0 is needed for advection, but is not defined."},
        {"SOLUTION 0-1\nEND\nADVECTION\n    -cells 2\n    -shifts 1\nEND\n",
         "Solution 2 is needed for advection, but is not defined."},
        {rates + "SOLUTION 0-2\nKINETICS 2\nDecay\n    -formula NaCl\n    -m 1e-3\nEND\n"
                 "ADVECTION\n    -cells 2\n    -shifts 1\nEND\n",
         "KINETIC reaction(s) defined, but time_step is not defined in ADVECTION keyword."},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.message);
        restart();
        EXPECT_THROW(run(c.input), stop_run);
        EXPECT_NE(output().find(c.message), std::string::npos) << output();
        EXPECT_NE(output().find("Program terminating due to input errors."), std::string::npos);
        EXPECT_GT(input_error_count, 0);
    }
}

TEST_F(Advection, UnknownInputIsACountedError) {
    use_input_text("ADVECTION\n    -cells 2\n    -bogus 3\n    -shifts x\nEND\n");
    capture_output out;
    read_simulation();
    EXPECT_GE(input_error_count, 2);
    EXPECT_NE(out.text().find("Unknown input in ADVECTION keyword."), std::string::npos);
    EXPECT_EQ(count_ad_cells, 2);
    EXPECT_TRUE(advection_requested);
}

TEST_F(Advection, KineticsReactEachCellOverTheTimeStep) {
    // A constant rate of 1e-6 mol/s over 100 s dissolves 1e-4 mol of NaCl in every cell per
    // shift; the pure-water inflow brings none. After two shifts of a two-cell column, cell 1
    // holds water that reacted one shift in cell 1 (1e-4 mol), cell 2 water that reacted
    // in cell 1 and then in cell 2 (2e-4 mol); each reactant lost 2e-4 mol.
    run("RATES\nSalt\n    -start\n    10 SAVE 1e-6 * TIME\n    -end\n"
        "SOLUTION 0-2\nKINETICS 1-2\nSalt\n    -formula NaCl\n    -m 1e-2\nEND\n"
        "ADVECTION\n    -cells 2\n    -shifts 2\n    -time_step 100\nEND\n");
    // The integrator controls the absolute error against the reactant tolerance 1e-8 mol.
    expect_close(1e-4, solution_total(1, "Cl"), 1e-6, 1e-9);
    expect_close(2e-4, solution_total(2, "Cl"), 1e-6, 1e-9);
    for (int k = 1; k <= 2; ++k) {
        int index = 0;
        const kinetics* kin = kinetics_bsearch(k, index);
        ASSERT_NE(kin, nullptr);
        expect_close(1e-2 - 2e-4, kin->reactants[0].m, 1e-8, 1e-9);
    }
}

}  // namespace
}  // namespace vorlian

namespace vorlian {
namespace {

// Moles of element `name` held by exchange `n`.
double exchanged(const int n, const std::string& name) {
    int index = 0;
    const exchange* ex = exchange_bsearch(n, index);
    if (ex == nullptr) {
        ADD_FAILURE() << "no exchange " << n;
        return 0.0;
    }
    double sum = 0.0;
    for (const exchange_component& c : ex->components) {
        sum += elt_list_coef(c.totals, name);
    }
    return sum;
}

TEST_F(Advection, ExchangeColumnKeepsSitesAndSodium) {
    // 0.6 mmol CaCl2 displaces sodium from 2 mmol of exchange sites per cell. Chloride is
    // not exchanged and moves one cell per shift; the sites stay in their cells; sodium in
    // the column (water and exchanger) plus what left at the outlet equals what was there.
    run("SOLUTION 0\n    units mmol/kgw\n    Ca 0.6\n    Cl 1.2\n"
        "SOLUTION 1-3\n    units mmol/kgw\n    Na 1\n    Cl 1\n"
        "EXCHANGE 1-3\n    -equilibrate 1\n    X 0.002\nEND\n");
    double sodium_before = 0.0;
    for (int k = 1; k <= 3; ++k) {
        sodium_before += solution_total(k, "Na") + exchanged(k, "Na");
    }
    const std::string sel = write_temp_file("", ".sel");
    run_more("SELECTED_OUTPUT\n    -file " + sel +
             "\n    -reset false\n    -high_precision true\n    -state true\n    -soln true\n"
             "    -step true\n    -totals Na\n    -water true\n"
             "ADVECTION\n    -cells 3\n    -shifts 4\n    -punch_cells 3\nEND\n");
    // What leaves at shift s is the water of cell 3 after shift s - 1: the initial water
    // (1 mmol Na in 1 kg) at shift 1, then the rows of shifts 1 to 3.
    double outflow = 1e-3;
    for (const auto& row : selected_output_rows()) {
        if (row.at("state") == "advect" && cell(row, "step") < 4) {
            outflow += cell(row, "Na") * cell(row, "mass_H2O");
        }
    }
    double sodium_after = 0.0;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        sodium_after += solution_total(k, "Na") + exchanged(k, "Na");
        // Exchange sites are conserved to the solver's mass-balance tolerance.
        expect_close(2e-3, exchanged(k, "X"), 1e-8);
        expect_close(1.2e-3, solution_total(k, "Cl"), 1e-8);
    }
    // Sodium has been displaced from the exchanger: the balance includes the outflow.
    EXPECT_LT(sodium_after, 0.9 * sodium_before);
    expect_close(sodium_before, sodium_after + outflow, 1e-8);
}

}  // namespace
}  // namespace vorlian
