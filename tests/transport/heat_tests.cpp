// Heat in the TRANSPORT column: the temperature front retarded by the heat capacity of the
// solids against the exact heat balance of the cells, heat conduction against the
// closed-form solution of the conduction equation, and chemistry at the cell temperatures.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "support/support.h"
#include "transport/column_fixture.h"

namespace vorlian {
namespace {

class Heat : public ColumnTest {};

double temperature_of_solution(const int n) {
    int index = 0;
    const solution* s = solution_bsearch(n, index);
    EXPECT_NE(s, nullptr) << n;
    return s != nullptr ? s->temp_c : std::nan("");
}

// Probability that a binomial variable of `trials` trials with success probability `p` is at
// least `k`.
double binomial_at_least(const int trials, const double p, const int k) {
    if (p >= 1.0) {
        return k <= trials ? 1.0 : 0.0;
    }
    double sum = 0.0;
    for (int i = k; i <= trials; ++i) {
        sum += std::exp(std::lgamma(trials + 1.0) - std::lgamma(i + 1.0) -
                        std::lgamma(trials - i + 1.0) + i * std::log(p) +
                        (trials - i) * std::log1p(-p));
    }
    return sum;
}

TEST_F(Heat, TemperatureStepArrivesRetardationTimesLaterThanTheWater) {
    // Water at 50 C carrying 1 mmol NaCl enters a column of 12 cells of pure water at 25 C;
    // no dispersion, no diffusion. A cell holds R times the heat capacity of its water: each
    // shift its water is replaced and cell and new water come to T + (T_in - T) / R, which
    // keeps the heat. So after s shifts the heat that entered, s cells of water times 25 K,
    // is spread as sum (T_k - 25) R = 25 s: the temperature front stands at s / R cells, the
    // tracer front at s cells. Cell by cell the scaled temperature is the chance of at least
    // k successes in s trials of probability 1 / R.
    const int shifts = 6;
    const int cells = 12;
    for (const double r : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(r);
        restart();
        run("SOLUTION 0\n    temp 50\n    units mmol/kgw\n    Na 1\n    Cl 1\n"
            "SOLUTION 1-12\n    temp 25\nEND\n"
            "TRANSPORT\n    -cells 12\n    -shifts 6\n    -lengths 12*1\n    -disp 12*0\n"
            "    -diffc 0\n    -tempr " +
            std::to_string(r) + "\n    -print_frequency 100\nEND\n");
        double heat = 0.0;
        double tracer = 0.0;
        for (int k = 1; k <= cells; ++k) {
            const double theta = (temperature_of_solution(k) - 25.0) / 25.0;
            heat += theta;
            tracer += solution_total(k, "Cl") / 1e-3;
            // Rounding of the repeated averaging only.
            expect_close(binomial_at_least(shifts, 1.0 / r, k), theta, 0.0, 1e-9);
        }
        expect_close(shifts / r, heat, 1e-9);
        // The mass balance of the tracer closes to the solver's tolerance.
        expect_close(shifts, tracer, 1e-6);
    }
}

TEST_F(Heat, ConductionFollowsTheErrorFunctionSolution) {
    // No flow; cell 1 touches solution 0, held at 50 C (a constant boundary), the 60 cells of
    // 2 cm start at 25 C. The thermal diffusion coefficient 1e-6 m2/s in a medium that holds
    // twice the heat of its water conducts with kappa = 1e-6 / 2 m2/s; the molecular
    // diffusion (1e-14 m2/s) is negligible. A semi-infinite medium whose face is held at T1
    // has (T - T0) / (T1 - T0) = erfc(x / (2 sqrt(kappa t))), x measured from the face,
    // which lies half a cell before the midpoint of cell 1. The column's far end is 1.2 m
    // away, where the front of 20 hours (2 sqrt(kappa t) = 0.38 m) has not arrived.
    const std::string file = write_temp_file("", ".sel");
    run("SOLUTION 0\n    temp 50\n    units mmol/kgw\n    Na 1\n    Cl 1\n"
        "SOLUTION 1-60\n    temp 25\n    units mmol/kgw\n    Na 1\n    Cl 1\nEND\n"
        "SELECTED_OUTPUT\n    -file " +
        file +
        "\n    -reset false\n    -step true\n"
        "    -soln true\n    -temperature true\n"
        "TRANSPORT\n    -cells 60\n    -shifts 20\n    -flow_direction diffusion_only\n"
        "    -time_step 3600\n    -bcond constant closed\n    -lengths 60*0.02\n"
        "    -disp 60*0\n    -diffc 1e-14\n    -thermal_diffusion 2 1e-6\n"
        "    -punch_frequency 5\n    -print_frequency 100\nEND\n");
    const double kappa = 1e-6 / 2.0;
    int compared = 0;
    for (const selected_row& row : selected_output_rows()) {
        const double shift = cell(row, "step");
        if (!(shift > 0.0)) {
            continue;
        }
        const double x = (cell(row, "soln") - 0.5) * 0.02;
        const double t = shift * 3600.0;
        const double theta = (cell(row, "temp") - 25.0) / 25.0;
        SCOPED_TRACE(format_message("shift %g, x %g m", shift, x));
        EXPECT_NEAR(std::erfc(x / (2.0 * std::sqrt(kappa * t))), theta, 0.02);
        ++compared;
    }
    // Shifts 5, 10, 15 and 20, 60 cells each.
    EXPECT_EQ(4 * 60, compared);
    std::remove(file.c_str());
}

TEST_F(Heat, ChemistryFollowsTheCellTemperatures) {
    // A column of calcite-saturated water is heated from the inlet by hot water of the same
    // composition. Every cell reacts at its own (retarded) temperature: its calcite is at
    // saturation there, and its dissolved calcium is what a batch equilibrium of the inflow
    // water with calcite gives at that temperature (calcite dissolves less when hot).
    const std::string water =
        "    units mmol/kgw\n    pH 7 charge\n    Ca 1\n    C(4) 2\n    Na 1\n    Cl 1\n";
    const std::string file = write_temp_file("", ".sel");
    run("SOLUTION 0\n    temp 60\n" + water + "SOLUTION 1-6\n    temp 20\n" + water +
        "EQUILIBRIUM_PHASES 1-6\n    Calcite 0 1\nEND\n"
        "SELECTED_OUTPUT\n    -file " +
        file +
        "\n    -reset false\n    -step true\n"
        "    -soln true\n    -temperature true\n    -totals Ca\n    -saturation_indices Calcite\n"
        "TRANSPORT\n    -cells 6\n    -shifts 4\n    -lengths 6*1\n    -disp 6*0\n"
        "    -diffc 0\n    -tempr 2\n    -print_frequency 100\nEND\n");
    std::vector<selected_row> last_shift;
    for (const selected_row& row : selected_output_rows()) {
        if (cell(row, "step") == 4.0) {
            last_shift.push_back(row);
        }
    }
    ASSERT_EQ(6u, last_shift.size());
    // The front has gone 4 / 2 = 2 cells: the first cells are hot, the last still cold.
    EXPECT_GT(cell(last_shift[0], "temp"), 45.0);
    expect_close(20.0, cell(last_shift[5], "temp"), 0.0, 1.0);
    for (const selected_row& row : last_shift) {
        SCOPED_TRACE(cell(row, "soln"));
        // Saturation is reached to the solver's tolerance.
        EXPECT_NEAR(0.0, cell(row, "si_Calcite"), 1e-6);
    }
    // The batch equilibrium of the cell's water with calcite at the cell's temperature, run
    // on its own: the same calcium.
    const std::vector<selected_row> column_rows = last_shift;
    for (const selected_row& row : column_rows) {
        const double t = cell(row, "temp");
        SCOPED_TRACE(t);
        restart();
        run("SOLUTION 1\n    temp " + format_message("%.17g", t) + "\n" + water +
            "EQUILIBRIUM_PHASES 1\n    Calcite 0 1\n"
            "SELECTED_OUTPUT\n    -file " +
            file +
            "\n    -reset false\n    -totals Ca\n"
            "    -saturation_indices Calcite\nEND\n");
        const std::vector<selected_row> batch = selected_output_rows();
        ASSERT_EQ(2u, batch.size());
        // Calcium of the cell: the inflow water's, moved by calcite that each cell dissolved
        // or precipitated at its temperatures; equal to the batch value where the cell's
        // history ends at saturation with the same total carbon and charge.
        expect_close(cell(batch[1], "Ca"), cell(row, "Ca"), 1e-6);
    }
    std::remove(file.c_str());
}

}  // namespace
}  // namespace vorlian
