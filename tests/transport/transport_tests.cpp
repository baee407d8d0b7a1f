// The TRANSPORT column: the dispersion front against the analytical solutions of the
// advection-dispersion equation, the mass balance of a tracer over column and outflow, plain
// shifts in both directions, stagnant exchange against its closed form, kinetics per cell,
// the selected-output columns and BASIC functions of a cell, and the block's messages.
#include <cmath>
#include <string>
#include <vector>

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

class Transport : public ColumnTest {};

// Inflow of 1 mmol NaCl into `cells` cells of pure water.
std::string tracer_column(const int cells) {
    return "SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-" +
           std::to_string(cells) + "\nEND\n";
}

// Relative chloride of cell k (C/C0) after the run.
double relative_chloride(const int k) {
    return solution_total(k, "Cl") / 1e-3;
}

// Solution of the advection-dispersion equation for a step input C0 at x = 0 into a
// semi-infinite column, with velocity v and dispersion coefficient D, at distance x, time t.
// Concentration (first-type) inlet: Ogata and Banks (1961).
double ogata_banks(const double x, const double t, const double v, const double d) {
    const double a = 2.0 * std::sqrt(d * t);
    return 0.5 * std::erfc((x - v * t) / a) +
           0.5 * std::exp(v * x / d) * std::erfc((x + v * t) / a);
}

// Flux (third-type) inlet, where the water entering carries C0 but no dispersive flux crosses
// the inlet: the solution of Lindstrom et al. (1967), as given by van Genuchten and Alves (1982).
double flux_inlet(const double x, const double t, const double v, const double d) {
    const double a = 2.0 * std::sqrt(d * t);
    const double pi = std::acos(-1.0);
    return 0.5 * std::erfc((x - v * t) / a) +
           std::sqrt(v * v * t / (pi * d)) * std::exp(-(x - v * t) * (x - v * t) / (4.0 * d * t)) -
           0.5 * (1.0 + v * x / d + v * v * t / d) * std::exp(v * x / d) *
               std::erfc((x + v * t) / a);
}

// The column of the front tests: cells of dx m, one cell per time step dt s (v = dx / dt),
// dispersivity 0.02 m, no molecular diffusion.
std::string front_input(const int cells, const double dx, const double dt, const int shifts,
                        const std::string& boundary) {
    return tracer_column(cells) + "TRANSPORT\n    -cells " + std::to_string(cells) +
           "\n    -lengths " + std::to_string(cells) + "*" + std::to_string(dx) +
           "\n    -dispersivities " + std::to_string(cells) + "*0.02\n    -shifts " +
           std::to_string(shifts) + "\n    -time_step " + std::to_string(dt) +
           "\n    -diffc 0\n    -bcond " + boundary +
           "\n    -print_cells 1\n    -print_frequency 1000\nEND\n";
}

// Largest deviation of the column from an analytical profile at time t.
double largest_deviation(const int cells, const double dx, const double t, const double v,
                         double (*profile)(double, double, double, double)) {
    const double d = 0.02 * v;
    double worst = 0.0;
    for (int k = 1; k <= cells; ++k) {
        const double x = (k - 0.5) * dx;
        worst = std::max(worst, std::fabs(relative_chloride(k) - profile(x, t, v, d)));
    }
    return worst;
}

TEST_F(Transport, FrontWithFluxInletFollowsTheAnalyticalSolution) {
    // v = 5e-4 m/s, D = 1e-5 m2/s; after 1000 s the front is at 0.5 m and spreads over
    // 2 sqrt(D t) = 0.2 m, four cells. The three-point mixing differs from the second
    // derivative by about (dx / width)^2 / 12 = 0.5 % of C0 over the front; the tolerance is
    // that, 0.005.
    run(front_input(20, 0.05, 100, 10, "flux flux"));
    EXPECT_LT(largest_deviation(20, 0.05, 1000, 5e-4, flux_inlet), 0.005);
    // The half-way point of the front is near the advected distance vt = 0.5 m.
    EXPECT_GT(relative_chloride(10), 0.5);
    EXPECT_LT(relative_chloride(11), 0.5);
}

TEST_F(Transport, FrontWithConstantInletConvergesToOgataBanks) {
    // With a constant concentration at the inlet the dispersive flux across the inlet is
    // included (the boundary factor, half a cell to the boundary, is doubled). The splitting
    // into a shift and mixing runs adds an error that is largest next to the inlet and
    // shrinks with the cell size: at dx = 0.05 m the front may be off by 1.5 % of C0, and
    // halving cell and time step must reduce the deviation by a fifth at least.
    run(front_input(20, 0.05, 100, 10, "constant flux"));
    const double coarse = largest_deviation(20, 0.05, 1000, 5e-4, ogata_banks);
    EXPECT_LT(coarse, 0.015);
    restart();
    run(front_input(40, 0.025, 50, 20, "constant flux"));
    const double fine = largest_deviation(40, 0.025, 1000, 5e-4, ogata_banks);
    EXPECT_LT(fine, 0.8 * coarse);
}

TEST_F(Transport, TracerMassIsKeptOverColumnAndOutflow) {
    // Ten cells with dispersion and diffusion, fifteen shifts: what entered (15 kg of water
    // with 1 mmol/kg) is either in the column or has left it. The solution that leaves at a
    // shift is the one the last cell held at the end of the shift before, written to the
    // selected output with twelve digits.
    const std::string sel = write_temp_file("", ".sel");
    run(tracer_column(10) + "SELECTED_OUTPUT\n    -file " + sel +
        "\n    -reset false\n    -high_precision true\n    -step true\n    -soln true\n"
        "    -totals Cl\n    -water true\n"
        "TRANSPORT\n    -cells 10\n    -lengths 10*0.05\n    -dispersivities 10*0.02\n"
        "    -diffc 1e-9\n    -shifts 15\n    -time_step 100\n    -punch_cells 10\n"
        "    -print_frequency 100\nEND\n");
    double column = 0.0;
    for (int k = 1; k <= 10; ++k) {
        column += solution_total(k, "Cl");
    }
    double outflow = 0.0;
    int rows = 0;
    for (const auto& row : selected_output_rows()) {
        if (cell(row, "soln") == 10 && cell(row, "step") < 15) {
            outflow += cell(row, "Cl") * cell(row, "mass_H2O");
            ++rows;
        }
    }
    EXPECT_EQ(rows, 15);
    EXPECT_GT(outflow, 1e-4);  // a good part has left: the balance tests the outflow too
    // Mixing fractions sum to one; each calculation meets the mass balance to the
    // convergence tolerance (1e-8 relative), and the errors of the many calculations of a
    // cell partly cancel: 1e-7.
    expect_close(15e-3, column + outflow, 1e-7);
}

TEST_F(Transport, WithoutMixingEveryShiftIsOneCellInTheFlowDirection) {
    struct direction_case {
        std::string direction;
        int boundary;  // the solution that enters
        int entry;     // the cell it enters
    };
    const direction_case cases[] = {{"forward", 0, 1}, {"back", 5, 4}};
    for (const direction_case& c : cases) {
        SCOPED_TRACE(c.direction);
        restart();
        // Cells 1..4 hold k x 0.1 mmol; dispersivity and diffusion 0: no mixing runs.
        std::string input =
            "SOLUTION " + std::to_string(c.boundary) + "\n    units mmol/kgw\n    Na 1\n    Cl 1\n";
        for (int k = 1; k <= 4; ++k) {
            input += "SOLUTION " + std::to_string(k) + "\n    units mmol/kgw\n    Na " +
                     std::to_string(0.1 * k) + "\n    Cl " + std::to_string(0.1 * k) + "\n";
        }
        input +=
            "END\nTRANSPORT\n    -cells 4\n    -shifts 2\n    -direction " + c.direction +
            "\n    -diffc 0\n    -disp 4*0\n    -print_cells 1\n    -print_frequency 100\nEND\n";
        run(input);
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            // Where cell k's solution came from, two cells upstream.
            const int from = c.entry == 1 ? k - 2 : k + 2;
            const bool inflow = c.entry == 1 ? from < 1 : from > 4;
            expect_close(inflow ? 1e-3 : 0.1e-3 * from, solution_total(k, "Cl"), 1e-8);
        }
    }
}

TEST_F(Transport, StagnantExchangeFollowsTheFirstOrderLaw) {
    // Mobile cells fed with 1 mmol NaCl, stagnant cells (4 and 5 for a column of 2) of pure
    // water; no dispersion, so each shift is the shift and one exchange over the time step.
    // Per exchange the stagnant water takes the fraction m = b (1 - exp(-dt alpha / (b
    // theta_im))) of the mobile, b = theta_m / (theta_m + theta_im); the mobile water keeps
    // 1 - m theta_im / theta_m of itself.
    const double alpha = 1e-3;
    const double th_m = 0.3;
    const double th_im = 0.1;
    const double dt = 200;
    run("SOLUTION 0-2\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 4-5\nEND\n"
        "TRANSPORT\n    -cells 2\n    -shifts 2\n    -time_step 200\n    -diffc 0\n"
        "    -disp 2*0\n    -stagnant 1 1e-3 0.3 0.1\n    -print_frequency 100\nEND\n");
    const double b = th_m / (th_m + th_im);
    const double m = b * (1.0 - std::exp(-dt * alpha / (b * th_im)));
    const double m_im = m * th_im / th_m;
    // Shift 1: mobile 1 mmol, stagnant 0 -> stagnant m, mobile 1 - m_im. Shift 2: the mobile
    // water is renewed with 1 mmol (cell 1 from the inflow, cell 2 from cell 1's 1 - m_im).
    const double stag1 = m;
    const double mobile1 = 1.0 - m_im;
    // Cell 1: mobile 1, stagnant stag1.
    expect_close(m * 1.0 + (1.0 - m) * stag1, relative_chloride(4), 1e-8);
    expect_close((1.0 - m_im) * 1.0 + m_im * stag1, relative_chloride(1), 1e-8);
    // Cell 2: mobile mobile1 (from cell 1), stagnant stag1.
    expect_close(m * mobile1 + (1.0 - m) * stag1, relative_chloride(5), 1e-8);
    expect_close((1.0 - m_im) * mobile1 + m_im * stag1, relative_chloride(2), 1e-8);
}

TEST_F(Transport, SeveralStagnantLayersFollowTheMixesInAnyOrder) {
    // Two layers behind a column of two cells: mobile 1 and 2, layer 1 in cells 4 and 5,
    // layer 2 in cells 6 and 7. The user's mixes chain each mobile cell to its two stagnant
    // cells with 0.1 of the water passing each link (all waters 1 kg, so the fractions are
    // volumes and every exchange keeps the chloride). Each exchange reads the waters from
    // before it, so the order in which the mixes are written cannot matter.
    const std::vector<std::string> mixes = {
        "MIX 1\n 1 0.9\n 4 0.1\n",         "MIX 2\n 2 0.9\n 5 0.1\n",
        "MIX 4\n 1 0.1\n 4 0.8\n 6 0.1\n", "MIX 5\n 2 0.1\n 5 0.8\n 7 0.1\n",
        "MIX 6\n 4 0.1\n 6 0.9\n",         "MIX 7\n 5 0.1\n 7 0.9\n"};
    const struct {
        const char* name;
        std::vector<int> order;  // positions in `mixes`, as written in the input
    } cases[] = {
        {"in order", {0, 1, 2, 3, 4, 5}},
        {"reversed", {5, 4, 3, 2, 1, 0}},
        {"shuffled", {5, 2, 0, 4, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::string input = "SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-7\n";
        for (const int i : c.order) {
            input += mixes[static_cast<std::size_t>(i)];
        }
        run(input +
            "END\nTRANSPORT\n    -cells 2\n    -shifts 3\n    -time_step 100\n    -diffc 0\n"
            "    -disp 2*0\n    -stagnant 2\n    -print_frequency 100\nEND\n");
        // By hand, shift by shift (mmol): the inflow of 1 enters cell 1, then the exchange.
        // Shift 1: 1 0.9, 4 0.1. Shift 2: 1 0.91, 4 0.18, 6 0.01, 2 0.81, 5 0.09. Shift 3:
        const std::vector<std::pair<int, double>> after_three = {
            {1, 0.918}, {4, 0.245}, {6, 0.027}, {2, 0.828}, {5, 0.163}, {7, 0.009}};
        double column = 0.0;
        for (const auto& [cell, expected] : after_three) {
            SCOPED_TRACE(cell);
            expect_close(expected, relative_chloride(cell), 1e-8);
            column += relative_chloride(cell);
        }
        // Three inflows of 1 mmol less the 0.81 mmol that left cell 2 in shift 3.
        expect_close(3.0 - 0.81, column, 1e-8);

        // A second TRANSPORT block of the run, with mixes 6, 4 and 1 rewritten (written out
        // of order) so that cell 1 exchanges 0.2 with its first layer; the other mixes stay.
        run_more(
            "MIX 6\n 4 0.1\n 6 0.9\nMIX 4\n 1 0.2\n 4 0.7\n 6 0.1\n"
            "MIX 1\n 1 0.8\n 4 0.2\nEND\nTRANSPORT\n    -shifts 1\nEND\n");
        // One more shift by hand: cell 1 gets 1, cell 2 gets 0.918, then the exchange.
        const std::vector<std::pair<int, double>> after_four = {
            {1, 0.849}, {4, 0.3742}, {6, 0.0488}, {2, 0.8425}, {5, 0.2231}, {7, 0.0244}};
        column = 0.0;
        for (const auto& [cell, expected] : after_four) {
            SCOPED_TRACE(cell);
            expect_close(expected, relative_chloride(cell), 1e-8);
            column += relative_chloride(cell);
        }
        // 2.19 mmol, one inflow more and the 0.828 mmol of cell 2 gone.
        expect_close(2.19 + 1.0 - 0.828, column, 1e-8);
    }
}

TEST_F(Transport, KineticsReactInEveryCellWithHalfStepsAtTheEnds) {
    // A constant rate of 1e-6 mol/s, time step 100 s, no mixing: the outflow cell reacts
    // 50 s before the shift (the leaving water takes that with it), the inflow cell 50 s
    // after it, every other cell 100 s.
    run("RATES\nSalt\n    -start\n    10 SAVE 1e-6 * TIME\n    -end\n"
        "SOLUTION 0-2\nKINETICS 1-2\nSalt\n    -formula NaCl\n    -m 1e-2\nEND\n"
        "TRANSPORT\n    -cells 2\n    -shifts 2\n    -time_step 100\n    -diffc 0\n"
        "    -disp 2*0\n    -print_frequency 100\nEND\n");
    // Shift 2: cell 1 holds fresh water after 50 s, cell 2 the water of cell 1 (50 s) after
    // 100 s more.
    expect_close(5e-5, solution_total(1, "Cl"), 1e-6, 1e-10);
    expect_close(1.5e-4, solution_total(2, "Cl"), 1e-6, 1e-10);
    int index = 0;
    const kinetics* k1 = kinetics_bsearch(1, index);
    const kinetics* k2 = kinetics_bsearch(2, index);
    ASSERT_NE(k1, nullptr);
    ASSERT_NE(k2, nullptr);
    expect_close(1e-2 - 1e-4, k1->reactants[0].m, 1e-8, 1e-10);
    expect_close(1e-2 - 3e-4, k2->reactants[0].m, 1e-8, 1e-10);
}

TEST_F(Transport, SelectedOutputAndBasicSeeTheCell) {
    // Cells of 0.1, 0.2 and 0.3 m: midpoints 0.05, 0.2 and 0.45 m. The TRANSPORT block is the
    // first of the run in simulation 2, so "sim" is 1.
    const std::string sel = write_temp_file("", ".sel");
    run("SOLUTION 0-3\nEND\nSELECTED_OUTPUT\n    -file " + sel +
        "\n    -reset false\n    -sim true\n    -state true\n    -soln true\n    -dist true\n"
        "    -time true\n    -step true\n"
        "USER_PUNCH\n    -headings d cell total\n    10 PUNCH DIST, CELL_NO, TOTAL_TIME\n"
        "TRANSPORT\n    -cells 3\n    -lengths 0.1 0.2 0.3\n    -shifts 4\n    -time_step 10\n"
        "    -initial_time 500\n    -punch_cells 2-3\n    -punch_frequency 2\n"
        "    -print_frequency 100\nEND\n");
    const double mid[] = {0.0, 0.05, 0.2, 0.45};
    std::vector<std::map<std::string, std::string>> rows;
    for (const auto& row : selected_output_rows()) {
        if (row.at("state") == "transp") {
            rows.push_back(row);
        }
    }
    // Shifts 0 (the equilibration), 2 and 4; cells 2 and 3.
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const int c = static_cast<int>(cell(rows[i], "soln"));
        const int step = static_cast<int>(cell(rows[i], "step"));
        EXPECT_EQ(c, i % 2 == 0 ? 2 : 3);
        EXPECT_EQ(step, 2 * static_cast<int>(i / 2));
        EXPECT_EQ(cell(rows[i], "sim"), 1);
        expect_close(mid[c], cell(rows[i], "dist_x"), 1e-12);
        expect_close(mid[c], cell(rows[i], "d"), 1e-4);
        EXPECT_EQ(cell(rows[i], "cell"), c);
        EXPECT_EQ(cell(rows[i], "time"), 500 + 10 * step);
        expect_close(500 + 10 * step, cell(rows[i], "total"), 1e-6);
    }
}

TEST_F(Transport, TheRunsClockGoesOnFromColumnToColumn) {
    // Four column calculations in one run, kinetics in cells 1 and 2. Each starts where the
    // one before ended, unless -initial_time sets the clock:
    //   ADVECTION  -initial_time 1000, 2 shifts of 50 s     -> 1050, 1100
    //   TRANSPORT  3 shifts of 100 s                        -> 1200, 1300, 1400
    //   ADVECTION  2 shifts, the time step of 50 s kept     -> 1450, 1500
    //   TRANSPORT  -initial_time 0, 1 shift of 100 s         -> 100
    // SIM_TIME counts within the column: shift x time step.
    const std::string sel = write_temp_file("", ".sel");
    run("RATES\nSalt\n-start\n10 SAVE 1e-9 * TIME\n-end\n"
        "SOLUTION 0-3\n    Na 1; Cl 1\nKINETICS 1-2\nSalt\n    -formula NaCl 1\n    -m 1\nEND\n"
        "SELECTED_OUTPUT\n    -file " +
        sel +
        "\n    -reset false\n    -state true\n    -time true\n    -step true\n"
        "USER_PUNCH\n    -headings total sim_time\n    10 PUNCH TOTAL_TIME, SIM_TIME\n"
        "ADVECTION\n    -cells 3\n    -shifts 2\n    -time_step 50\n    -initial_time 1000\n"
        "    -punch_cells 2\nEND\n"
        "TRANSPORT\n    -cells 2\n    -shifts 3\n    -time_step 100\n    -lengths 2*1\n"
        "    -dispersivities 2*0\n    -diffc 0\n    -punch_cells 2\nEND\n"
        "ADVECTION\n    -cells 3\n    -shifts 2\n    -punch_cells 2\nEND\n"
        "TRANSPORT\n    -shifts 1\n    -initial_time 0\nEND\n");
    const struct {
        const char* state;
        int step;
        double time;      // time column and TOTAL_TIME
        double sim_time;  // SIM_TIME
    } expected[] = {
        {"advect", 1, 1050, 50},  {"advect", 2, 1100, 100}, {"transp", 0, 1100, 0},
        {"transp", 1, 1200, 100}, {"transp", 2, 1300, 200}, {"transp", 3, 1400, 300},
        {"advect", 1, 1450, 50},  {"advect", 2, 1500, 100}, {"transp", 0, 0, 0},
        {"transp", 1, 100, 100},
    };
    const auto rows = selected_output_rows();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("state"), expected[i].state);
        EXPECT_EQ(cell(rows[i], "step"), expected[i].step);
        EXPECT_EQ(cell(rows[i], "time"), expected[i].time);
        expect_close(expected[i].time, cell(rows[i], "total"), 1e-12, 1e-12);
        expect_close(expected[i].sim_time, cell(rows[i], "sim_time"), 1e-12, 1e-12);
    }
    // The kinetics blocks of the printed cells show the same clock.
    for (const char* line : {"\tTime:      1100 seconds\n\tTime step: 50 seconds\n",
                             "\tTime:      1400 seconds\n\tTime step: 100 seconds\n",
                             "\tTime:      1500 seconds\n\tTime step: 50 seconds\n"}) {
        EXPECT_NE(output().find(line), std::string::npos) << line;
    }
    EXPECT_EQ(output().find("\tTime:      300 seconds\n"), std::string::npos);
}

TEST_F(Transport, MissingSolutionsStopTheRun) {
    struct stop_case {
        std::string input;
        std::string message;
    };
    const stop_case cases[] = {
        {"SOLUTION 0\nSOLUTION 1\nSOLUTION 3\nEND\nTRANSPORT\n    -cells 3\nEND\n",
         "Solution 2 is needed for transport, but is not defined."},
        {"SOLUTION 1-3\nEND\nTRANSPORT\n    -cells 3\nEND\n",
         "Solution 0 is needed for transport, but is not defined."},
        // Flow back needs the solution beyond the last cell.
        {"SOLUTION 0-3\nEND\nTRANSPORT\n    -cells 3\n    -direction back\nEND\n",
         "Solution 4 is needed for transport, but is not defined."},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.message);
        restart();
        EXPECT_THROW(run(c.input), stop_run);
        EXPECT_NE(output().find(c.message), std::string::npos) << output();
        EXPECT_NE(output().find("Program terminating due to input errors."), std::string::npos);
    }
}

TEST_F(Transport, MissingBoundarySolutionWithoutFlowIsTakenFromTheEndCell) {
    // No flow: solution 0 is not required and comes from cell 1, solution 3 from cell 2.
    run("SOLUTION 1-2\n    units mmol/kgw\n    Na 1\n    Cl 1\nEND\n"
        "TRANSPORT\n    -cells 2\n    -direction no_flow\n    -shifts 1\n    -time_step 100\n"
        "    -print_frequency 100\nEND\n");
    expect_close(1e-3, solution_total(0, "Cl"), 1e-8);
    expect_close(1e-3, solution_total(3, "Cl"), 1e-8);
    // Diffusion between equal solutions changes nothing.
    expect_close(1e-3, solution_total(1, "Cl"), 1e-8);
}

// ---- The block

struct reader_case {
    std::string options;  // lines of the TRANSPORT block
    std::string message;  // expected in the output
    bool error;           // counted input error (else a warning)
};

TEST_F(Transport, ReaderReportsEachProblem) {
    const reader_case cases[] = {
        {"    -cells 3\n    -lengths 4*0.25\n",
         "Number of cells is increased to number of 'lengths' 4.", false},
        {"    -cells 2\n    -disp 0.1 0.1 0.1\n",
         "Number of cells is increased to number of dispersivities 3.", false},
        {"    -cells 3\n    -lengths 0.1 0.2\n",
         "Cell-lengths were read for 2 cells. Last value is used till cell 3.", false},
        {"    -cells 3\n    -disp 0.1\n",
         "Dispersivities were read for 1 cells. Last value is used till cell 3.", false},
        {"    -cells 3\n", "No cell-lengths were read; length = 1 m assumed.", false},
        {"    -cells 3\n", "No dispersivities were read; disp = 0 assumed.", false},
        {"    -bcond closed flux\n",
         "Boundary condition = 'closed' not possible with advective transport.", false},
        {"    -print_cells 0 1\n", "Cell number for print is out of range, 0. Request ignored.",
         false},
        {"    -punch_cells 7\n", "Cell number for punch is out of range, 7. Request ignored.",
         false},
        {"    -shifts\n", "Expected the number of shifts. One shift is assumed.", false},
        {"    -shifts 4 sideways\n", "Expected shift direction, -1, 0, 1. Use -direction instead.",
         false},
        {"    -tempr 0.5\n", "Temperature retardation factor < 1 is not possible.", false},
        {"    -dump_frequency x\n", "Expected integer value for dump_frequency.", false},
        {"    -direction sideways\n",
         "Expected flow direction to be 'forward', 'back', or 'no_flow'.", true},
        {"    -bcond 4\n",
         "Expected boundary condition to be 'constant' (1), 'closed' (2) , or 'flux' (3).", true},
        {"    -bcond wall\n", "Expected boundary condition to be 'constant', 'closed', or 'flux'.",
         true},
        {"    -lengths 0.1 abc\n", "Reading lengths in TRANPORT keyword.", true},
        {"    -disp 2*x\n", "Reading dispersivities in TRANPORT keyword.", true},
        {"    -stagnant many\n", "Expecting number of stagnant layers.", true},
        {"    -stagnant 1 fast\n", "Expecting exchange factor for stagnant layers.", true},
        {"    -stagnant 1 1e-3 x\n", "Expecting porosity in the mobile zone.", true},
        {"    -stagnant 1 1e-3 0.3 y\n", "Expecting porosity in the immobile zone.", true},
        {"    -colour red\n", "Unknown input in TRANSPORT keyword.", true},
        {"    -shifts 4\n    -dump_restart 9\n    -dump_frequency 2\n",
         "Starting shift for transport, 9, is greater than number of shifts, 4.", true},
    };
    for (const reader_case& c : cases) {
        SCOPED_TRACE(c.options);
        restart();
        // Dumping opens its file at the end of the block: keep it out of the working folder.
        const std::string dump = c.options.find("dump") != std::string::npos
                                     ? "    -dump " + write_temp_file("", ".dmp") + "\n"
                                     : std::string();
        use_input_text("TRANSPORT\n" + dump + c.options + "END\n");
        capture_output out;
        read_simulation();
        EXPECT_NE(out.text().find(c.message), std::string::npos) << out.text();
        if (c.error) {
            EXPECT_GT(input_error_count, 0);
        } else {
            EXPECT_EQ(input_error_count, 0);
        }
        if (dump_file != nullptr) {
            std::fclose(dump_file);
            dump_file = nullptr;
        }
    }
}

TEST_F(Transport, ReaderBuildsTheColumn) {
    use_input_text(
        "TRANSPORT\n    -cells 3\n    -lengths 4*0.25\n    -disp 0.1 0.3\n"
        "    0.5\n    -bcond constant closed\n    -direction back\n"
        "    -print_cells 2-3\n    -stagnant 1 2e-5 0.3 0.1\nEND\n");
    capture_output out;
    read_simulation();
    EXPECT_EQ(input_error_count, 0) << out.text();
    EXPECT_TRUE(transport_requested);
    ASSERT_EQ(count_cells, 4);
    const double mid[] = {0.0, 0.125, 0.375, 0.625, 0.875};
    // The continuation line extends the dispersivities; the last value fills cell 4.
    const double disp[] = {0.0, 0.1, 0.3, 0.5, 0.5};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(cell_data[k].length, 0.25);
        EXPECT_DOUBLE_EQ(cell_data[k].mid_cell_x, mid[k]);
        EXPECT_DOUBLE_EQ(cell_data[k].disp, disp[k]);
        EXPECT_EQ(cell_data[k].print, k == 2 || k == 3);
        // The stagnant cell of mobile cell k lies beside it.
        EXPECT_DOUBLE_EQ(cell_data[4 + k + 1].mid_cell_x, mid[k]);
    }
    // The record after the last cell is at the column's end plus half a cell.
    EXPECT_DOUBLE_EQ(cell_data[5].mid_cell_x, 0.875 + 0.25);
    EXPECT_EQ(ishift, -1);
    EXPECT_EQ(bcon_first, boundary_constant);
    // Closed is not possible with flow.
    EXPECT_EQ(bcon_last, boundary_flux);
    EXPECT_EQ(stag_data.count_stag, 1);
    EXPECT_DOUBLE_EQ(stag_data.exch_f, 2e-5);
    // Without -thermal_diffusion it equals the molecular coefficient.
    EXPECT_DOUBLE_EQ(heat_diffc, diffc);
}

}  // namespace
}  // namespace vorlian

namespace vorlian {
namespace {

TEST_F(Transport, MixingRunsFollowTheLargestMixingFactor) {
    struct runs_case {
        std::string options;  // TRANSPORT lines besides -cells 2 and -shifts 1
        int runs;             // "Mixrun" headings of the one shift
    };
    // The factor of an inner boundary is (dispersivity + dt D / L) / L; runs are
    // floor(3 F) + 1, or floor(4.5 F) + 1 with a constant boundary (at least 2 with flow).
    const runs_case cases[] = {
        // 0.04 / 0.1 = 0.4: floor(1.2) + 1.
        {"-lengths 2*0.1\n -disp 2*0.04\n -diffc 0\n -time_step 10\n", 2},
        // 0.1 / 0.1 = 1: floor(3) + 1.
        {"-lengths 2*0.1\n -disp 2*0.1\n -diffc 0\n -time_step 10\n", 4},
        // Constant inlet: floor(4.5) + 1.
        {"-lengths 2*0.1\n -disp 2*0.1\n -diffc 0\n -time_step 10\n -bcond constant flux\n", 5},
        // Constant inlet with a small factor still mixes twice: 0.01 -> floor(0.045) + 1 = 1.
        {"-lengths 2*0.1\n -disp 2*0.001\n -diffc 0\n -time_step 10\n -bcond constant flux\n", 2},
        // No dispersion, no diffusion: the shift alone.
        {"-lengths 2*0.1\n -disp 2*0\n -diffc 0\n -time_step 10\n", 0},
        // Without flow only diffusion mixes: 3e-10 * 1e5 / 0.01^2 = 0.3 -> 1 run; the
        // dispersivity does not count.
        {"-lengths 2*0.01\n -disp 2*1\n -diffc 3e-10\n -time_step 1e5\n -direction no_flow\n", 1},
        // Corrected dispersion with two flux boundaries of a 2-cell column doubles the
        // factor: 0.8 -> floor(2.4) + 1.
        {"-lengths 2*0.1\n -disp 2*0.04\n -diffc 0\n -time_step 10\n -correct_disp true\n", 3},
    };
    for (const runs_case& c : cases) {
        SCOPED_TRACE(c.options);
        restart();
        run("SOLUTION 0-2\nEND\nTRANSPORT\n -cells 2\n -shifts 1\n -print_frequency 100\n" +
            c.options + "END\n");
        EXPECT_EQ(count_of(output(), "Mixrun"), c.runs);
    }
}

TEST_F(Transport, DiffusionInAClosedColumnKeepsTheTracer) {
    // No flow, closed ends: diffusion only moves chloride between the cells. Two of four
    // cells start with 1 mmol; the total stays 2 mmol and the profile stays symmetric about
    // the middle of the column, C(k) + C(5 - k) = 1 mmol.
    run("SOLUTION 1-2\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 3-4\nEND\n"
        "TRANSPORT\n    -cells 4\n    -lengths 4*0.01\n    -direction no_flow\n"
        "    -bcond closed closed\n    -diffc 1e-9\n    -time_step 1e5\n    -shifts 3\n"
        "    -print_frequency 100\nEND\n");
    double total = 0.0;
    for (int k = 1; k <= 4; ++k) {
        total += solution_total(k, "Cl");
    }
    // Mixing fractions of every cell sum to one. The stored totals are the sums over the
    // species of each calculation, which meet the mass balance to the convergence tolerance
    // (1e-8 relative); a dozen calculations may add up to 1e-7.
    expect_close(2e-3, total, 1e-7);
    expect_close(1e-3, solution_total(1, "Cl") + solution_total(4, "Cl"), 1e-7);
    // Diffusion has moved a good part of the tracer into cell 3.
    EXPECT_GT(solution_total(3, "Cl"), 1e-4);
    EXPECT_LT(solution_total(2, "Cl"), 0.9e-3);
}

}  // namespace
}  // namespace vorlian

namespace vorlian {
namespace {

TEST_F(Transport, FlowBackMirrorsFlowForward) {
    struct mirror_case {
        std::string forward_bc;
        std::string back_bc;
    };
    // The column turned around: flow back from solution 7 through cells 6..1 with the
    // boundary conditions exchanged must give cell 7 - k what flow forward gives cell k.
    const mirror_case cases[] = {{"flux flux", "flux flux"}, {"constant flux", "flux constant"}};
    for (const mirror_case& c : cases) {
        SCOPED_TRACE(c.forward_bc);
        const std::string column =
            " -cells 6\n -lengths 6*0.05\n -disp 6*0.03\n -diffc 1e-9\n"
            " -shifts 4\n -time_step 100\n -print_frequency 100\n";
        restart();
        run("SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-6\nEND\n"
            "TRANSPORT\n" +
            column + " -bcond " + c.forward_bc + "\nEND\n");
        std::vector<double> forward(7, 0.0);
        for (int k = 1; k <= 6; ++k) {
            forward[k] = solution_total(k, "Cl");
        }
        restart();
        run("SOLUTION 7\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 0-6\nEND\n"
            "TRANSPORT\n" +
            column + " -bcond " + c.back_bc + "\n -direction back\nEND\n");
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(k);
            // The same arithmetic in mirrored order: equal to the convergence tolerance.
            expect_close(forward[k], solution_total(7 - k, "Cl"), 1e-7, 1e-15);
        }
        EXPECT_GT(forward[3], 1e-4);
    }
}

}  // namespace
}  // namespace vorlian

namespace vorlian {
namespace {

TEST_F(Transport, MissingStagnantSolutionStops) {
    // The stagnant cells of a 2-cell column are 4 and 5; without their solutions the
    // exchange cannot be calculated.
    EXPECT_THROW(run("SOLUTION 0-2\nEND\nTRANSPORT\n -cells 2\n -shifts 1\n -time_step 10\n"
                     " -stagnant 1 1e-3 0.3 0.1\n -print_frequency 100\nEND\n"),
                 stop_run);
    EXPECT_NE(output().find("Could not find immobile cell solution in TRANSPORT."),
              std::string::npos)
        << output();
}

TEST_F(Transport, StagnantLayerWithoutExchangeStillWritesTheCells) {
    // A stagnant layer without an exchange factor does not exchange: the mobile cells'
    // rows come from their last mixing step.
    const std::string sel = write_temp_file("", ".sel");
    run("SOLUTION 0-2\nSOLUTION 4-5\nEND\nSELECTED_OUTPUT\n    -file " + sel +
        "\n    -reset false\n    -state true\n    -soln true\n    -step true\n"
        "TRANSPORT\n -cells 2\n -shifts 2\n -time_step 10\n -stagnant 1\n"
        " -print_frequency 100\nEND\n");
    int shifted = 0;
    for (const auto& row : selected_output_rows()) {
        if (row.at("state") == "transp" && cell(row, "step") > 0) {
            ++shifted;
        }
    }
    // Two shifts of the two mobile cells.
    EXPECT_EQ(shifted, 4);
}

}  // namespace
}  // namespace vorlian

namespace vorlian {
namespace {

// The kinetics block of a transport cell shows the time reached, shifts times the time step,
// and the time step of one shift.
TEST(TransportKinetics, PrintedKineticsShowTheTimeOfTheShift) {
    const std::string input =
        "SOLUTION 0-3\n    pH 7 charge\n    Na 1\n    Cl 1\n"
        "RATES\nSalt\n-start\n10 SAVE 1e-6 * TIME\n-end\n"
        "KINETICS 1-3\nSalt\n    -formula NaCl 1\n    -m 1\n"
        "TRANSPORT\n    -cells 3\n    -shifts 2\n    -time_step 100\n    -lengths 1\n"
        "    -dispersivities 0\nEND\n";
    const program_run run = run_vorlian(input, read_file(source_path("tests/data/test.dat")));
    ASSERT_EQ(0, run.exit_code) << run.screen;
    EXPECT_NE(std::string::npos, run.output.find("\tTime:      200 seconds\n"
                                                 "\tTime step: 100 seconds\n\n"));
    EXPECT_NE(std::string::npos, run.output.find("\tTime:      100 seconds\n"));
}

}  // namespace
}  // namespace vorlian
