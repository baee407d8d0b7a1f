// Whole-program cases of batch reactions: a calculation that cannot converge goes through
// every retry, writes "error.inp" and stops; bad reactant input ends with its message and
// exit code 1, never a crash.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"

namespace vorlian {
namespace {

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Acid added to water with four minerals needs about 16 iterations; the water is speciated
// first with the default limit, then the batch reaction gets a limit of 1, which fails even
// when the retries double it.
std::string acid_with_minerals(const std::string& knobs) {
    return "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\nEND\n"
           "KNOBS\n    -iterations 1\n" +
           knobs +
           "USE solution 1\n"
           "REACTION 1\n    HCl 1\n    10 mmol\n"
           "EQUILIBRIUM_PHASES 1\n    Calcite 0 10\n    Gypsum 0 0\n    Siderite 0 1 d\n"
           "    CO2(g) -2 1\nEND\n";
}

TEST(BatchCases, CalculationThatCannotConvergeWritesErrorInpAndStops) {
    struct failure_case {
        std::string knobs;
        int attempts;              // attempts made (each ends with the failure line)
        bool smaller_steps_tried;  // the step sizes allow attempt 2
    };
    const failure_case cases[] = {
        {"", 9, true},
        // Steps already at 10 and 5: the smaller-step attempt is skipped.
        {"    -step_size 10\n    -pe_step_size 5\n", 8, false},
    };
    const std::string database = read_file(source_path("tests/data/test.dat"));
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.knobs);
        std::string dir;
        const program_run run = run_vorlian(acid_with_minerals(c.knobs), database, &dir);
        EXPECT_EQ(1, run.exit_code);
        EXPECT_EQ(c.attempts, count_of(run.output,
                                       "Numerical method failed with this set of convergence "
                                       "parameters.\n"))
            << run.output;
        EXPECT_EQ(
            c.smaller_steps_tried ? 1 : 0,
            count_of(run.output, "WARNING: Trying smaller step size, pe step size 10, 5 ..."));
        for (const char* warning :
             {"WARNING: Trying diagonal scaling ...", "WARNING: Trying reduced tolerance 1e-16 ...",
              "WARNING: Trying increased tolerance 1e-14 ...",
              "WARNING: Trying diagonal scaling and reduced tolerance 1e-16 ...",
              "WARNING: Trying scaling pure_phase columns 1e-10 ...",
              "WARNING: Trying scaling pure_phase columns and diagonal scale 1e-10 ...",
              "WARNING: Trying increased scaling 1e-09 ..."}) {
            EXPECT_EQ(1, count_of(run.output, warning)) << warning;
        }
        EXPECT_NE(run.output.find("ERROR: The program has failed to converge to a numerical "
                                  "solution."),
                  std::string::npos);
        EXPECT_NE(without_locations(run.output)
                      .find("ERROR: Numerical method failed on all combinations of "
                            "convergence parameters\nStopping."),
                  std::string::npos);
        // Every result block is printed for the failed calculation.
        EXPECT_NE(run.output.find("Phase assemblage"), std::string::npos);
        // The reactants of the failed step, in the input language, under the user's numbers;
        // the reaction amount in moles.
        const std::string error_inp = read_file(dir + "/error.inp");
        const std::string expected_start =
            "REACTION 1\n"
            "\tHCl               1.000000e+00\n"
            "   1.000000e-02\n"
            "END\n"
            "SOLUTION 1\n"
            "\tunits  mol/kgw\n"
            "\ttemp   25.0\n";
        EXPECT_EQ(expected_start, error_inp.substr(0, expected_start.size())) << error_inp;
        EXPECT_NE(error_inp.find("\tNa       1.00000e-03\n"), std::string::npos) << error_inp;
        EXPECT_NE(error_inp.find("EQUILIBRIUM_PHASES 1\n"
                                 "\tCO2(g)           -2.000000e+00   1.000000e+00\n"
                                 "\tCalcite           0.000000e+00   1.000000e+01\n"
                                 "\tGypsum            0.000000e+00   0.000000e+00\n"
                                 "\tSiderite          0.000000e+00   1.000000e+00\tdissolve_only\n"
                                 "END\n"),
                  std::string::npos)
            << error_inp;
        // The file is input: it runs.
        const program_run again = run_vorlian(error_inp, database);
        EXPECT_EQ(0, again.exit_code) << again.output;
    }
}

TEST(BatchCases, IterationThatOverflowsIsAFailureNotAResult) {
    // 1e300 mol of calcite with a target saturation index of 1e300: the target cannot be
    // reached, the transfer overflows and the residuals become NaN. A NaN fails no "greater
    // than the tolerance" comparison, so such an iteration must still count as unconverged:
    // the retries run, "error.inp" is written and the run stops, instead of printing NaN
    // molalities as a converged result with exit code 0.
    std::string dir;
    const program_run run = run_vorlian(
        "SOLUTION 1\n    pH 7 charge\nEQUILIBRIUM_PHASES 1\n"
        "    Calcite 1e300 1e300\nEND\n",
        read_file(source_path("tests/data/test.dat")), &dir);
    EXPECT_EQ(1, run.exit_code) << run.output;
    EXPECT_NE(run.output.find("ERROR: The program has failed to converge to a numerical "
                              "solution."),
              std::string::npos)
        << run.output;
    EXPECT_NE(without_locations(run.output)
                  .find("ERROR: Numerical method failed on all combinations of "
                        "convergence parameters\nStopping."),
              std::string::npos);
    EXPECT_NE(read_file(dir + "/error.inp").find("EQUILIBRIUM_PHASES 1\n"), std::string::npos);
    EXPECT_EQ(std::string::npos, run.output.find("End of simulation."));
}

TEST(BatchCases, InitialCalculationsKeepTheSelectionsOfTheBatchReaction) {
    // The first solution of the simulation is the one reacted, although the initial
    // calculations went through both.
    const program_run run = run_vorlian(
        "SOLUTION 1 first\n    pH 7 charge\n    Na 1\n    Cl 1\n"
        "SOLUTION 2 second\n    pH 7 charge\n    Ca 1\n    Cl 2\n"
        "REACTION 1\n    NaCl\n    1 mmol\nEND\n",
        read_file(source_path("tests/data/test.dat")));
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_NE(run.output.find("Using solution 1.\tfirst\nUsing reaction 1."), std::string::npos)
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Using solution 2."));
}

TEST(BatchCases, BadReactantInputEndsWithItsMessage) {
    struct bad_case {
        const char* input;
        std::vector<const char*> messages;
    };
    const bad_case cases[] = {
        {"SOLUTION 1\n    pH 7 charge\nUSE solution 9\nREACTION 1\n    NaCl\nEND\n",
         {"ERROR: Solution 9 not found.\nStopping."}},
        {"SOLUTION 1\n    pH 7 charge\nMIX 1\n    1 0.5\n    7 0.5\nEND\n",
         {"ERROR: Solution 7 not found.", "ERROR: Program terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nEQUILIBRIUM_PHASES 1\n    Quartz 0 1\nEND\n",
         {"ERROR: Phase not found in data base, Quartz.",
          "ERROR: Calculations terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nEQUILIBRIUM_PHASES 1\n    Calcite 0 -x\nEND\n",
         {"ERROR: Expected amount of mineral.", "ERROR:     Calcite 0 -x",
          "ERROR: Calculations terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nSOLUTION 2\n    pH 7 charge\n"
         "MIX 1\n    1 1.0\n    2 -1.0\nEND\n",
         {"ERROR: Mixing fractions of MIX 1 sum to zero.",
          "ERROR: Calculations terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nREACTION 1\n    Qq2O\nEND\n",
         {"ERROR: Element or phase not defined in database, Qq.",
          "ERROR: Program terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nEND\nUSE solution 1\nUSE reaction 5\nEND\n",
         {"ERROR: Irreversible reaction 5 not found.\nStopping."}},
        {"SOLUTION 1\n    pH 7 charge\nSAVE kryptonite 3\nEND\n",
         {"ERROR: Expecting keyword solution, equilibrium_phases, exchange, surface, kinetics, "
          "gas_phase, or solid_solutions.",
          "ERROR: SAVE kryptonite 3", "ERROR: Calculations terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nMIX 1\nEND\n",
         {"ERROR: Must define at least one solution number and mixing fraction for MIX input.",
          "ERROR: Calculations terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nREACTION_TEMPERATURE 1\n    25 90 in -3 steps\nEND\n",
         {"ERROR: Expecting positive number for calculation of temperature increments.",
          "ERROR:     25 90 in -3 steps", "ERROR: Calculations terminating due to input errors."}},
        // Numbers that are not finite are not numbers.
        {"SOLUTION 1\n    pH 7 charge\nMIX 1\n    1 nan\nEND\n",
         {"ERROR: Expected a mixing fraction.", "ERROR:     1 nan",
          "ERROR: Calculations terminating due to input errors."}},
        {"SOLUTION 1\n    pH 7 charge\nEQUILIBRIUM_PHASES 1\n    Calcite 0 1e999\nEND\n",
         {"ERROR: Expected amount of mineral.", "ERROR:     Calcite 0 1e999",
          "ERROR: Calculations terminating due to input errors."}},
        // A USER_PUNCH program that jumps to a line it does not have.
        {"SELECTED_OUTPUT\nUSER_PUNCH\n    10 GOTO 20\nSOLUTION 1\n    pH 7 charge\nEND\n",
         {"ERROR: Undefined line\nERROR:  in line 10\nERROR: Fatal Basic error in USER_PUNCH."
          "\nStopping."}},
    };
    const std::string database = read_file(source_path("tests/data/test.dat"));
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.input);
        const program_run run = run_vorlian(c.input, database);
        EXPECT_EQ(1, run.exit_code) << run.output;
        for (const char* message : c.messages) {
            EXPECT_NE(without_locations(run.output).find(message), std::string::npos)
                << message << "\n"
                << run.output;
        }
    }
}

}  // namespace
}  // namespace vorlian
