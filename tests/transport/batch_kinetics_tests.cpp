// A batch step of zero time between kinetic steps, with incremental reactions: the working
// kinetics keeps what the earlier steps consumed and reports nothing reacted in that step.
#include <string>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "transport/column_fixture.h"

namespace vorlian {
namespace {

class ZeroTimeStep : public ColumnTest {};

TEST_F(ZeroTimeStep, KeepsTheReactantAmountsOfEarlierSteps) {
    // A constant rate of 1e-6 mol/s in steps of 100, 0 and 100 s: 1e-4 mol each timed step.
    // Were the user's definition copied back over the working kinetics in the zero step,
    // the third step would start again from 1e-2 mol.
    run("RATES\nSalt\n    -start\n    10 SAVE 1e-6 * TIME\n    -end\n"
        "INCREMENTAL_REACTIONS true\nSOLUTION 1\nKINETICS 1\nSalt\n    -formula NaCl\n"
        "    -m 1e-2\n    -steps 100 0 100\nSAVE solution 2\nEND\n");
    int index = 0;
    const kinetics* k = kinetics_bsearch(-2, index);
    ASSERT_NE(k, nullptr);
    // The integrator's absolute error is held to the reactant tolerance, 1e-8 mol.
    expect_close(1e-2 - 2e-4, k->reactants[0].m, 1e-8, 1e-9);
    expect_close(2e-4, solution_total(2, "Cl"), 1e-6, 1e-9);
}

TEST_F(ZeroTimeStep, ReportsNothingReactedInTheStep) {
    const std::string sel = write_temp_file("", ".sel");
    run("RATES\nSalt\n    -start\n    10 SAVE 1e-6 * TIME\n    -end\n"
        "INCREMENTAL_REACTIONS true\nSELECTED_OUTPUT\n    -file " +
        sel +
        "\n    -reset false\n    -step true\n    -kinetic_reactants Salt\n"
        "SOLUTION 1\nKINETICS 1\nSalt\n    -formula NaCl\n    -m 1e-2\n    -steps 100 0\nEND\n");
    const auto rows = selected_output_rows();
    ASSERT_GE(rows.size(), 2u);
    const auto& last = rows.back();
    EXPECT_EQ(cell(last, "step"), 2);
    // No change in the zero step; the amount left is that after the first step.
    EXPECT_EQ(cell(last, "dk_Salt"), 0.0);
    expect_close(1e-2 - 1e-4, cell(last, "k_Salt"), 1e-4);
}

}  // namespace
}  // namespace vorlian
