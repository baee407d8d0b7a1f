// Kinetic reactants: the RATES and KINETICS blocks, integration of rate programs over the time
// steps of a batch reaction against closed-form solutions and mass balances, and the stops
// for rate programs that fail.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "reactions/batch_fixture.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {
namespace {

class Kinetics : public ReactionsTest {};

const kinetics* kinetics_numbered(const int n) {
    int index = 0;
    const kinetics* k = kinetics_search(n, index);
    EXPECT_NE(k, nullptr) << "kinetics " << n;
    return k;
}

// ---- KINETICS input

TEST_F(Kinetics, ReactantDefaultsFollowTheGivenAmounts) {
    struct defaults_case {
        std::string lines;  // options of the single reactant "Quartz"
        double m;
        double m0;
    };
    const defaults_case cases[] = {
        // Neither amount: one mole of each.
        {"", 1.0, 1.0},
        // Only the moles left: the initial moles are the same.
        {"    -m 1e-3\n", 1e-3, 1e-3},
        // Only the initial moles: as much is left.
        {"    -m0 2e-3\n", 2e-3, 2e-3},
        {"    -m 1e-3\n    -m0 2e-3\n", 1e-3, 2e-3},
    };
    for (const defaults_case& c : cases) {
        SCOPED_TRACE(c.lines);
        restart();
        read_only("KINETICS 1\nQuartz\n" + c.lines + "END\n");
        EXPECT_EQ(0, input_error_count) << output();
        const kinetics* k = kinetics_numbered(1);
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(1u, k->reactants.size());
        const kinetic_reactant& r = k->reactants[0];
        EXPECT_DOUBLE_EQ(c.m, r.m);
        EXPECT_DOUBLE_EQ(c.m0, r.m0);
        // Without -formula the reactant reacts as the phase or formula of its name.
        ASSERT_EQ(1u, r.formula.size());
        EXPECT_EQ("Quartz", r.formula[0].name);
        EXPECT_DOUBLE_EQ(1.0, r.formula[0].coef);
        EXPECT_DOUBLE_EQ(1e-8, r.tol);
    }
}

TEST_F(Kinetics, BlockOptionsAreStoredWithTheReactantsAndTheSet) {
    read_only(
        "KINETICS 3 two reactants\n"
        "Albite\n"
        "    -formula NaAlSi3O8 1 (CO2)2 -0.5\n"
        "    -parms 1.5 log_k 2\n"
        "    -tol 1e-6\n"
        "Calcite\n"
        "    -m 0.1\n"
        "-steps 10 20\n"
        "-steps 30\n"
        "-step_divide 10\n"
        "-runge_kutta 6.7\n"
        "-bad_step_max 20\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    const kinetics* k = kinetics_numbered(3);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ("two reactants", k->description);
    ASSERT_EQ(2u, k->reactants.size());
    const kinetic_reactant& a = k->reactants[0];
    ASSERT_EQ(2u, a.formula.size());
    EXPECT_EQ("NaAlSi3O8", a.formula[0].name);
    EXPECT_DOUBLE_EQ(1.0, a.formula[0].coef);
    EXPECT_EQ("(CO2)2", a.formula[1].name);
    EXPECT_DOUBLE_EQ(-0.5, a.formula[1].coef);
    EXPECT_EQ((std::vector<double>{1.5, 2.0}), a.numeric_parameters);
    EXPECT_EQ((std::vector<std::string>{"log_k"}), a.string_parameters);
    EXPECT_DOUBLE_EQ(1e-6, a.tol);
    EXPECT_DOUBLE_EQ(0.1, k->reactants[1].m);
    // Further -steps lines continue the list.
    EXPECT_EQ((std::vector<double>{10.0, 20.0, 30.0}), k->steps);
    EXPECT_EQ(3, k->step_count);
    EXPECT_DOUBLE_EQ(10.0, k->step_divide);
    EXPECT_EQ(6, k->rk_order);
    EXPECT_EQ(20, k->bad_step_max);
    EXPECT_EQ("sec", k->units);
    // The first kinetics of the simulation is the one used.
    EXPECT_TRUE(use.kinetics.in);
    EXPECT_EQ(3, use.kinetics.n_user);
}

TEST_F(Kinetics, StepsAreAListOrEqualIncrementsOfOneTime) {
    struct steps_case {
        std::string option;
        int step_count;
        std::vector<double> steps;
    };
    const steps_case cases[] = {
        {"", 1, {1.0}},  // a set without steps reacts for one second
        {"-steps 100 in 4\n", -4, {100.0}},
        {"-steps 100 4\n", 2, {100.0, 4.0}},
        {"-steps 3600 in 12 steps\n", -12, {3600.0}},
    };
    for (const steps_case& c : cases) {
        SCOPED_TRACE(c.option);
        restart();
        read_only("KINETICS 1\nQuartz\n" + c.option + "END\n");
        EXPECT_EQ(0, input_error_count) << output();
        const kinetics* k = kinetics_numbered(1);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(c.step_count, k->step_count);
        EXPECT_EQ(c.steps, k->steps);
    }
}

TEST_F(Kinetics, BadKineticsInputIsACountedErrorNamingTheLine) {
    struct error_case {
        std::string lines;    // the block after the keyword line
        std::string message;  // the error reported
        std::string echoed;   // the input line shown after it (the option without its dash)
    };
    const error_case cases[] = {
        {"-tol 1e-6\n", "No rate name has been defined.", "tol 1e-6"},
        {"Quartz\n-tol small\n", "Expecting numerical value for tolerance.", "tol small"},
        {"Quartz\n-tol 0\n", "Tolerance of kinetic reactant Quartz must be positive, 0.", "tol 0"},
        {"Quartz\n-m lots\n", "Expecting numerical value for moles of reactant.", "m lots"},
        {"Quartz\n-m0 x\n", "Expecting numerical value for initial moles of reactant.", "m0 x"},
        {"Quartz\n-formula SiO2 $\n", "Reading relative coefficient of reactant.",
         "formula SiO2 $"},
        {"Quartz\n-steps 10 20 in 4\n",
         "To define equal time increments, only one total time should be defined.",
         "steps 10 20 in 4"},
        {"Quartz\n-steps 100 in\n",
         "Expecting positive number for number of equal time increments for kinetics.",
         "steps 100 in"},
        {"Quartz\n-steps 100 in 0\n",
         "Expecting positive number for number of equal time increments for kinetics.",
         "steps 100 in 0"},
        {"Quartz\n-step_divide x\n", "Expecting numerical value for step_divide.", "step_divide x"},
        {"Quartz\n-step_divide -2\n", "step_divide must be positive, -2.", "step_divide -2"},
        {"Quartz\n-rk x\n", "Expecting order for Runge-Kutta method.", "rk x"},
        {"Quartz\n-bad_step_max x\n", "Expecting maximal bad steps number.", "bad_step_max x"},
        {"Quartz\n-colour red\n", "Unknown input in KINETICS keyword.", "-colour red"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.lines);
        restart();
        read_only("KINETICS 1\n" + c.lines + "END\n");
        EXPECT_GE(input_error_count, 1);
        const std::string text = output();
        const std::size_t at = text.find("ERROR: " + c.message + "\n");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find("ERROR: " + c.echoed, at), std::string::npos) << text;
    }
}

// ---- RATES input

TEST_F(Kinetics, RatesStoreOneProgramPerName) {
    read_only(
        "RATES\n"
        "Quartz\n"
        "-start\n"
        "10 SAVE 1\n"
        "-end\n"
        "calcite\n"
        "10 rem first\n"
        "20 SAVE 2\n"
        "-end\n"
        "Calcite\n"
        "-start\n"
        "10 SAVE 3\n"
        "-end\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    ASSERT_EQ(2u, rates.size());
    EXPECT_EQ("Quartz", rates[0]->name);
    EXPECT_EQ(";10 SAVE 1", rates[0]->commands);
    // Names compare ignoring case; a second definition replaces the program in place.
    EXPECT_EQ(rates[1].get(), rate_search("CALCITE"));
    EXPECT_EQ("Calcite", rates[1]->name);
    EXPECT_EQ(";10 SAVE 3", rates[1]->commands);
    EXPECT_TRUE(rates[1]->new_def);
    EXPECT_EQ(nullptr, rate_search("Dolomite"));
}

TEST_F(Kinetics, BadRatesInputIsACountedError) {
    struct error_case {
        std::string lines;
        std::string message;
    };
    const error_case cases[] = {
        {"-start\n10 SAVE 1\n", "No rate name has been defined."},
        {"Quartz\n-finish\n", "Unknown input in RATES keyword."},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.lines);
        restart();
        read_only("RATES\n" + c.lines + "END\n");
        EXPECT_GE(input_error_count, 1);
        EXPECT_NE(output().find("ERROR: " + c.message), std::string::npos) << output();
    }
}

// ---- Integration over batch steps

// A solution of 1 mmol NaCl with a kinetic reactant dissolving as halite (NaCl), written to
// a selected-output file with the Na and Cl totals and the reactant's columns.
std::string halite_input(const std::string& file, const std::string& rate_program,
                         const std::string& reactant_options, const std::string& steps,
                         const bool incremental) {
    return format_message(
        "INCREMENTAL_REACTIONS %s\n"
        "SELECTED_OUTPUT\n    -file %s\n    -high_precision true\n    -totals Na Cl\n"
        "    -kinetic_reactants Salt\n"
        "RATES\nSalt\n-start\n%s-end\n"
        "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
        "KINETICS 1\nSalt\n    -formula Halite\n%s%sEND\n",
        incremental ? "true" : "false", file.c_str(), rate_program.c_str(),
        reactant_options.c_str(), steps.c_str());
}

TEST_F(Kinetics, FirstOrderDecayFollowsTheExponential) {
    // dm/dt = -k m, so m(t) = m0 exp(-k t); the moles lost go into the solution as NaCl.
    const double k_rate = 1e-3;  // 1/s
    const double m0 = 1e-3;      // mol
    struct decay_case {
        double time;  // s
    };
    const decay_case cases[] = {{100.0}, {1000.0}, {3000.0}};
    for (const decay_case& c : cases) {
        SCOPED_TRACE(c.time);
        restart();
        const std::string file = temp_path(".sel");
        run(halite_input(file, "10 rate = PARM(1) * M\n20 SAVE rate * TIME\n",
                         "    -m 1e-3\n    -parms 1e-3\n    -tol 1e-10\n",
                         format_message("-steps %g\n", c.time), false));
        const auto rows = selected_output_rows();
        ASSERT_EQ(2u, rows.size()) << output();
        const double left = m0 * std::exp(-k_rate * c.time);
        // The accuracy is absolute, 1e-10 mol per integration step; a few steps are taken,
        // so 100 x the tolerance bounds the accumulated error.
        expect_close(left, cell(rows[1], "k_Salt"), 0.0, 1e-8);
        // The change column holds the moles reacted: dissolved from the reactant.
        expect_close(m0 - left, cell(rows[1], "dk_Salt"), 0.0, 1e-8);
        // Mass balance: every mole reacted is in the solution (10 x the solver's tolerance).
        const double reacted = cell(rows[1], "dk_Salt");
        expect_close(1e-3 + reacted, cell(rows[1], "Na"), 1e-7);
        expect_close(1e-3 + reacted, cell(rows[1], "Cl"), 1e-7);
        std::remove(file.c_str());
    }
}

TEST_F(Kinetics, IncrementalStepsContinueTheDecayFromTheAmountLeft) {
    // Steps of 100, 200 and 300 s, each from what the last one left: after them
    // m = m0 exp(-k (100 + 200 + 300)); each step's change is m(before) (1 - exp(-k dt)).
    const std::string file = temp_path(".sel");
    run(halite_input(file, "10 SAVE PARM(1) * M * TIME\n",
                     "    -m 1e-3\n    -parms 1e-3\n    -tol 1e-10\n", "-steps 100 200 300\n",
                     true));
    const auto rows = selected_output_rows();
    ASSERT_EQ(4u, rows.size()) << output();
    const double times[] = {100.0, 300.0, 600.0};
    double before = 1e-3;
    for (std::size_t step = 0; step < 3; ++step) {
        SCOPED_TRACE(step + 1);
        const double left = 1e-3 * std::exp(-1e-3 * times[step]);
        // 100 x the absolute integration accuracy of 1e-10 mol, as for a single step.
        expect_close(left, cell(rows[step + 1], "k_Salt"), 0.0, 1e-8);
        expect_close(before - left, cell(rows[step + 1], "dk_Salt"), 0.0, 1e-8);
        before = left;
    }
    std::remove(file.c_str());
}

TEST_F(Kinetics, ZeroOrderDissolutionAddsRateTimesTime) {
    struct zero_case {
        double rate;     // mol/s
        double time;     // s
        double m;        // mol of reactant
        double reacted;  // mol dissolved: rate x time, at most what there is
    };
    const zero_case cases[] = {
        {1e-7, 1000.0, 1.0, 1e-4},
        {1e-6, 10.0, 1.0, 1e-5},
        // The rate would dissolve 1e-4 mol; only 5e-5 mol is there.
        {1e-7, 1000.0, 5e-5, 5e-5},
    };
    for (const zero_case& c : cases) {
        SCOPED_TRACE(c.reacted);
        restart();
        const std::string file = temp_path(".sel");
        run(halite_input(file, format_message("10 SAVE %g * TIME\n", c.rate),
                         format_message("    -m %g\n", c.m), format_message("-steps %g\n", c.time),
                         false));
        const auto rows = selected_output_rows();
        ASSERT_EQ(2u, rows.size()) << output();
        // A constant rate is integrated exactly by any consistent method: the tolerance is
        // the rounding of the sums.
        expect_close(c.reacted, cell(rows[1], "dk_Salt"), 1e-9);
        expect_close(c.m - c.reacted, cell(rows[1], "k_Salt"), 1e-9, 1e-15);
        expect_close(1e-3 + c.reacted, cell(rows[1], "Na"), 1e-7);
        expect_close(1e-3 + c.reacted, cell(rows[1], "Cl"), 1e-7);
        std::remove(file.c_str());
    }
}

// Gypsum dissolving at 1e-6 (1 - SR) mol/s into a solution of 1 mmol CaSO4, in one step of
// 1e6 s whose first trial step is the interval divided by `step_divide`.
std::string gypsum_input(const std::string& file, const std::string& solution,
                         const std::string& step_divide) {
    return format_message(
        "SELECTED_OUTPUT\n    -file %s\n    -high_precision true\n    -totals Ca S\n"
        "    -water true\n    -saturation_indices Gypsum\n    -kinetic_reactants Gypsum\n"
        "RATES\nGypsum\n-start\n10 SAVE 1e-6 * (1 - SR(\"Gypsum\")) * TIME\n-end\n"
        "SOLUTION 1\n%s"
        "KINETICS 1\nGypsum\n    -m 1\n    -tol 1e-10\n-steps 1e6\n%sEND\n",
        file.c_str(), solution.c_str(), step_divide.c_str());
}

TEST_F(Kinetics, RateThatDependsOnTheSolutionApproachesEquilibrium) {
    // Near saturation a millimole more of dissolved gypsum changes SR by about 2 / (15 mmol):
    // the relaxation time is about 7500 s, so after 1e6 s (over 100 relaxation times, a stiff
    // problem for the interval) the solution is saturated, and the calcium and sulfate in
    // solution are the 1 mmol given plus the moles dissolved. The totals are molalities, and
    // the water of hydration (2 H2O per CaSO4) dilutes them: moles = molality x kg water.
    const std::string file = temp_path(".sel");
    run(gypsum_input(file, "    pH 7 charge\n    Ca 1\n    S(6) 1\n", "-step_divide 1e4\n"));
    const auto rows = selected_output_rows();
    ASSERT_EQ(2u, rows.size()) << output();
    const double reacted = cell(rows[1], "dk_Gypsum");
    // exp(-100) of the initial undersaturation is left; the integration accuracy (1e-10 mol
    // against about 1.5e-2 mol) bounds SI to about 1e-8; 1e-5 allows for the solver.
    EXPECT_NEAR(0.0, cell(rows[1], "si_Gypsum"), 1e-5);
    EXPECT_GT(reacted, 1e-3);
    const double water = cell(rows[1], "mass_H2O");
    expect_close(1.0 + 2 * reacted * 18e-3, water, 1e-4);  // H2O 18 g/mol within 1e-4
    expect_close(1e-3 + reacted, cell(rows[1], "Ca") * water, 1e-7);
    expect_close(1e-3 + reacted, cell(rows[1], "S") * water, 1e-7);
    expect_close(1.0 - reacted, cell(rows[1], "k_Gypsum"), 1e-12);
    std::remove(file.c_str());
}

TEST_F(Kinetics, OvershootingTrialStepsAreShortenedUntilEquilibrium) {
    // Into pure water with a first trial step of the whole 1e6 s: the Jacobian at zero calcium
    // is 0, so the first stage dissolves about 0.5 mol, far beyond saturation; the rate then
    // reverses and would precipitate more than there is. The integrator shortens the step
    // and reaches saturation, with the mass balance of the reactant and the water.
    const std::string file = temp_path(".sel");
    run(gypsum_input(file, "    pH 7\n", ""));
    const auto rows = selected_output_rows();
    ASSERT_EQ(2u, rows.size()) << output();
    EXPECT_EQ(std::string::npos, output().find("Negative concentration")) << output();
    EXPECT_EQ(std::string::npos, output().find("negative moles")) << output();
    const double reacted = cell(rows[1], "dk_Gypsum");
    // As above: 1e-5 in SI allows for the solver; the dissolved moles are what was lost.
    EXPECT_NEAR(0.0, cell(rows[1], "si_Gypsum"), 1e-5);
    EXPECT_GT(reacted, 1e-2);
    const double water = cell(rows[1], "mass_H2O");
    expect_close(1.0 + 2 * reacted * 18e-3, water, 1e-4);  // H2O 18 g/mol within 1e-4
    expect_close(reacted, cell(rows[1], "Ca") * water, 1e-7);
    expect_close(1.0 - reacted, cell(rows[1], "k_Gypsum"), 1e-12);
    std::remove(file.c_str());
}

TEST_F(Kinetics, RateThatTakesMoreThanTheWaterHoldsStopsTheRun) {
    // A constant precipitation of 1e-6 mol/s for 1e6 s from water with 1 mmol of calcium:
    // no step is short enough once the calcium is gone.
    const std::string file = temp_path(".sel");
    EXPECT_THROW(run(format_message("SELECTED_OUTPUT\n    -file %s\n    -totals Ca\n"
                                    "RATES\nGypsum\n-start\n10 SAVE -1e-6 * TIME\n-end\n"
                                    "SOLUTION 1\n    pH 7 charge\n    Ca 1\n    S(6) 1\n"
                                    "KINETICS 1\nGypsum\n    -m 0\n-steps 1e6\nEND\n",
                                    file.c_str())),
                 stop_run);
    EXPECT_NE(without_locations(output()).find(
                  "ERROR: Negative concentration in system. Stopping calculation.\n"
                  "Stopping."),
              std::string::npos)
        << output();
    std::remove(file.c_str());
}

TEST_F(Kinetics, TimeStepsOfTheBatchStepsAreTheListedOrEqualIntervals) {
    // A constant rate of 1e-6 mol/s makes each step's moles reacted a measure of its interval.
    struct steps_case {
        std::string steps;
        bool incremental;
        std::vector<double> intervals;  // s, per batch step
        std::vector<double> times;      // the time column, s
    };
    const steps_case cases[] = {
        // 100 s in 4: four intervals of 25 s, or 25, 50, 75 and 100 s from the start.
        {"-steps 100 in 4\n", true, {25, 25, 25, 25}, {25, 50, 75, 100}},
        {"-steps 100 in 4\n", false, {25, 50, 75, 100}, {25, 50, 75, 100}},
        {"-steps 10 20 30\n", true, {10, 20, 30}, {10, 30, 60}},
        {"-steps 10 20 30\n", false, {10, 20, 30}, {10, 20, 30}},
    };
    for (const steps_case& c : cases) {
        SCOPED_TRACE(c.steps + (c.incremental ? " incremental" : ""));
        restart();
        const std::string file = temp_path(".sel");
        run(halite_input(file, "10 SAVE 1e-6 * TIME\n", "    -m 1\n", c.steps, c.incremental));
        const auto rows = selected_output_rows();
        ASSERT_EQ(c.intervals.size() + 1, rows.size()) << output();
        double dissolved = 0.0;
        for (std::size_t step = 0; step < c.intervals.size(); ++step) {
            SCOPED_TRACE(step + 1);
            const auto& row = rows[step + 1];
            const double reacted = 1e-6 * c.intervals[step];
            // Exact for a constant rate, up to rounding.
            expect_close(reacted, cell(row, "dk_Salt"), 1e-9);
            expect_close(c.times[step], cell(row, "time"), 1e-12);
            // Incremental steps go on from the previous step's solution and reactant.
            dissolved = c.incremental ? dissolved + reacted : reacted;
            expect_close(1.0 - dissolved, cell(row, "k_Salt"), 1e-12);
            expect_close(1e-3 + dissolved, cell(row, "Na"), 1e-7);
        }
        std::remove(file.c_str());
    }
}

TEST_F(Kinetics, FailedIntegrationNamesTheSimulationStepAndRates) {
    // A rate that is not a number (a square root of -1) leaves the linearised equations of
    // the stiff step without any finite entry; the run stops with one clear message in the
    // output file that says where it happened and which rate programs were integrated.
    const std::string file = temp_path(".sel");
    EXPECT_THROW(
        run(halite_input(file, "10 SAVE (-1) ^ 0.5 * TIME\n", "    -m 1\n", "-steps 100\n", false)),
        stop_run);
    const std::string text = without_locations(output());
    EXPECT_NE(text.find("ERROR: Kinetics integration failed: singular matrix"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Simulation 1, reaction step 1; rates: Salt.\nStopping."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Numerical Recipes"), std::string::npos);
    std::remove(file.c_str());
}

TEST_F(Kinetics, KineticsBlockIsPrintedWithTheMolesReacted) {
    const std::string file = temp_path(".sel");
    run(halite_input(file, "10 SAVE 1e-7 * TIME\n", "    -m 1\n", "-steps 1000\n", false));
    const std::string text = output();
    EXPECT_NE(text.find("Kinetics 1.\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tTime step: 1000 seconds\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find(format_message("\t%-15s%12s%12s   %-15s%12s\n\n", "Rate name",
                                       "Delta Moles", "Total Moles", "Reactant", "Coefficient")),
              std::string::npos)
        << text;
    // 1e-4 mol dissolved of the 1 mol present.
    EXPECT_NE(text.find(format_message("\t%-15s%12.3e%12.3e   %-15s%12g\n", "Salt", -1e-4,
                                       1.0 - 1e-4, "Halite", 1.0)),
              std::string::npos)
        << text;
    std::remove(file.c_str());
}

TEST_F(Kinetics, IrreversibleReactionIsAddedInProportionToTheTimeReached) {
    // NaCl is added at a constant rate over the step, so Na(t) = 1 mmol + 1 mmol t / T in
    // one kg of water. A rate of 1e-6 TOT("Na") mol/s of a reactant that adds no sodium
    // (CaCl2) then reacts the integral 1e-6 (1e-3 T + 1e-3 T / 2) = 1.5e-6 mol over T = 1000 s.
    const std::string file = temp_path(".sel");
    run(format_message(
        "SELECTED_OUTPUT\n    -file %s\n    -high_precision true\n    -totals Na Ca\n"
        "    -kinetic_reactants Tracer\n"
        "RATES\nTracer\n-start\n10 SAVE 1e-6 * TOT(\"Na\") * TIME\n-end\n"
        "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
        "REACTION 1\n    NaCl 1\n    1 mmol\n"
        "KINETICS 1\nTracer\n    -formula CaCl2\n    -m 1\n-steps 1000\nEND\n",
        file.c_str()));
    const auto rows = selected_output_rows();
    ASSERT_EQ(2u, rows.size()) << output();
    // The integrand is linear in time, which the extrapolated midpoint rule integrates
    // exactly; the tolerance is that of the solved totals read by TOT.
    expect_close(1.5e-6, cell(rows[1], "dk_Tracer"), 1e-7);
    expect_close(1.5e-6, cell(rows[1], "Ca"), 1e-7);
    // The whole reaction is in the final solution.
    expect_close(2e-3, cell(rows[1], "Na"), 1e-7);
    std::remove(file.c_str());
}

TEST_F(Kinetics, KineticReactionIsTheReactantsMolesTimesTheirFormulas) {
    load_database();
    // Sodium exchanger sites tied to the reactant, 0.5 mol of NaX per mole: they leave the
    // solid with the dissolving reactant, so their elements are not added to the solution.
    work_elt_list.clear();
    std::size_t pos = 0;
    paren_depth = 0;
    ASSERT_TRUE(get_elts_in_species("NaX", pos, 1.0));
    exchange ex;
    ex.tied_to_kinetics = true;
    exchange_component site;
    site.formula = "NaX";
    site.formula_elements = elt_list_from_work();
    site.rate_name = "SALT";
    site.sites_per_reactant = 0.5;
    ex.components.push_back(site);

    struct totals_case {
        std::string label;
        std::vector<name_coefficient> formula;
        double moles;          // moles reacted asked for
        double start;          // moles of the reactant at the start of the step
        bool tied_sites;       // the exchange above is in use
        double reacted;        // moles reacted after the limit
        double na, cl, ca, x;  // moles in the kinetic reaction
    };
    const totals_case cases[] = {
        // A single name of a phase stands for the phase's formula.
        {"phase", {{"Halite", 1.0}}, 1e-3, 1.0, false, 1e-3, 1e-3, 1e-3, 0.0, 0.0},
        {"formulas",
         {{"NaCl", 1.0}, {"CaCl2", 0.5}},
         1e-3,
         1.0,
         false,
         1e-3,
         1e-3,
         2e-3,
         5e-4,
         0.0},
        // A reactant cannot dissolve more than it had.
        {"limited", {{"Halite", 1.0}}, 2e-3, 1e-3, false, 1e-3, 1e-3, 1e-3, 0.0, 0.0},
        // Precipitation is not limited.
        {"precipitation", {{"NaCl", 1.0}}, -1e-3, 1e-3, false, -1e-3, -1e-3, -1e-3, 0.0, 0.0},
        {"tied sites", {{"Halite", 1.0}}, 1e-3, 1.0, true, 1e-3, 5e-4, 1e-3, 0.0, -5e-4},
    };
    for (const totals_case& c : cases) {
        SCOPED_TRACE(c.label);
        kinetics k;
        kinetic_reactant r;
        r.rate_name = "Salt";
        r.formula = c.formula;
        r.moles = c.moles;
        k.reactants.push_back(r);
        use.exchange.ptr = c.tied_sites ? &ex : nullptr;
        kinetics_totals(k, {c.start});
        use.exchange.ptr = nullptr;
        EXPECT_DOUBLE_EQ(c.reacted, k.reactants[0].moles);
        // Sums of a few products of exact binary fractions: rounding only.
        expect_close(c.na, list_element(k.totals, "Na"), 1e-12, 1e-20);
        expect_close(c.cl, list_element(k.totals, "Cl"), 1e-12, 1e-20);
        expect_close(c.ca, list_element(k.totals, "Ca"), 1e-12, 1e-20);
        expect_close(c.x, list_element(k.totals, "X"), 1e-12, 1e-20);
    }
}

// ---- Failing rate programs

TEST_F(Kinetics, FailingRateProgramStopsTheRunWithItsMessage) {
    struct failure_case {
        std::string rates;    // the RATES block
        std::string formula;  // what the reactant Salt reacts as
        std::string message;  // the stopping error
    };
    const std::string saves = "RATES\nSalt\n-start\n10 SAVE 1e-9 * TIME\n-end\n";
    const failure_case cases[] = {
        {"RATES\nSalt\n-start\n10 SAVE (1e-7 * \n-end\n", "Halite",
         "Fatal Basic error in rate Salt."},
        {"RATES\nSalt\n-start\n10 x = SQRT(\"a\")\n20 SAVE x\n-end\n", "Halite",
         "Fatal Basic error in rate Salt."},
        {"RATES\nSalt\n-start\n10 rate = 1e-7\n-end\n", "Halite",
         "Moles of reaction not SAVE'd for Salt."},
        {"RATES\nOther\n-start\n10 SAVE 0\n-end\n", "Halite", "Rate not found for Salt"},
        // Neither a phase nor a formula of the database's elements.
        {saves, "Unobtainium", "Element Unobtainium in kinetic reaction not found in database."},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.rates + c.formula);
        restart();
        EXPECT_THROW(run(c.rates + "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n" +
                         "KINETICS 1\nSalt\n    -formula " + c.formula + "\n-steps 100\nEND\n"),
                     stop_run);
        EXPECT_NE(without_locations(output()).find("ERROR: " + c.message + "\nStopping."),
                  std::string::npos)
            << output();
    }
}

}  // namespace
}  // namespace vorlian
