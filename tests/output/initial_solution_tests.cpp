// Tests of the initial solution calculations: every solution defined in a simulation is
// speciated once, in number order, and stored as a calculated solution under each number
// of its range; a failed speciation is printed and then stops the run.
#include <cmath>
#include <memory>
#include <string>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output_test_helpers.h"
#include "reactions/reactions.h"
#include "solver/solver.h"

namespace vorlian {
namespace {

class InitialSolutions : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    // Reads the teaching database, then `input` as the first simulation, and runs the
    // consistency pass.
    void load(const std::string& input) {
        use_input_text(test_database());
        reading_database = true;
        ASSERT_EQ(read_simulation(), 1);
        reading_database = false;
        ASSERT_EQ(input_error_count, 0) << capture->text();
        simulation_number = 1;
        use_input_text(input);
        read_simulation();
        ASSERT_EQ(input_error_count, 0) << capture->text();
        ASSERT_TRUE(consistency_pass()) << capture->text();
    }

    const solution* find(const int n) {
        int index = 0;
        return solution_bsearch(n, index);
    }

    std::unique_ptr<capture_output> capture;
};

TEST_F(InitialSolutions, RangeIsCalculatedOnceAndStoredUnderEveryNumber) {
    load("SOLUTION 1-3 brine\n pH 6.5\n Na 10\n Cl 10\nEND\n");
    ASSERT_EQ(1, calculate_initial_solutions(true));
    const std::string out = capture->text();
    EXPECT_NE(std::string::npos, out.find("Initial solution 1.\tbrine\n\n"));
    EXPECT_EQ(std::string::npos, out.find("Initial solution 2."));
    const solution* first = find(1);
    ASSERT_NE(nullptr, first);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const solution* s = find(n);
        ASSERT_NE(nullptr, s);
        EXPECT_FALSE(s->newly_defined);
        EXPECT_EQ(n, s->user_number);
        EXPECT_EQ(n, s->user_number_end);
        EXPECT_EQ("brine", s->description);
        EXPECT_DOUBLE_EQ(first->ph, s->ph);
        EXPECT_DOUBLE_EQ(first->ionic_strength, s->ionic_strength);
        ASSERT_EQ(first->analyses.size(), s->analyses.size());
        for (std::size_t i = 0; i < s->analyses.size(); ++i) {
            EXPECT_EQ(first->analyses[i].name, s->analyses[i].name);
            EXPECT_DOUBLE_EQ(first->analyses[i].moles, s->analyses[i].moles);
        }
    }
}

TEST_F(InitialSolutions, StoredSolutionHoldsTheCalculatedState) {
    load(
        "SOLUTION 4 calcium chloride\n units mmol/kgw\n pH 7 charge\n temp 25\n Ca 1\n"
        " Cl 2.2\n -water 2\nSOLUTION 6\n units mg/l\n Na 23\n Cl 35.5\nEND\n");
    calculate_initial_solutions(true);
    const solution* s = find(4);
    ASSERT_NE(nullptr, s);
    EXPECT_FALSE(s->newly_defined);
    EXPECT_EQ("calcium chloride", s->description);
    EXPECT_EQ("mMol/kgw", s->units);  // the default units of the definition stay
    ASSERT_NE(nullptr, find(6));
    EXPECT_EQ("mg/l", find(6)->units);
    EXPECT_DOUBLE_EQ(2.0, s->mass_water);
    // Moles in 2 kg of water: 2 mmol Ca and 4.4 mmol Cl. The 0.2 meq/kgw of excess Cl is
    // balanced by H+, so the pH is near 3.7 (-log 2e-4, less the activity coefficient).
    double ca = 0.0;
    double cl = 0.0;
    for (const analysis_entry& e : s->analyses) {
        EXPECT_NE("H", e.name);
        EXPECT_NE("O", e.name);
        EXPECT_NE("H(1)", e.name);
        EXPECT_NE("O(-2)", e.name);
        if (e.name == "Ca") {
            ca = e.moles;
        } else if (e.name == "Cl") {
            cl = e.moles;
        }
    }
    // Totals are met to the convergence tolerance (1e-8 of the amount).
    expect_close(0.002, ca, 1e-7);
    expect_close(0.0044, cl, 1e-7);
    EXPECT_GT(s->ph, 3.6);
    EXPECT_LT(s->ph, 3.8);
    // Charge balance reached: the stored imbalance is zero within the tolerance times the
    // sum of ions (about 0.01 eq).
    EXPECT_LT(std::fabs(s->charge_balance), 1e-9);
    // Ionic strength 0.5 (4 x 1 + 2.2 + 0.2) mmol/kgw = 3.2e-3, within the ion pairing.
    expect_close(3.2e-3, s->ionic_strength, 0.01);
    bool ca_activity = false;
    for (const master_activity& m : s->master_activities) {
        ca_activity = ca_activity || m.description == "Ca";
    }
    EXPECT_TRUE(ca_activity);
}

TEST_F(InitialSolutions, SolutionsAreCalculatedInNumberOrder) {
    load("SOLUTION 2\n Na 2\n Cl 2\nSOLUTION 5\n Na 1\n Cl 1\nSOLUTION 1\nEND\n");
    calculate_initial_solutions(true);
    const std::string out = capture->text();
    const std::size_t one = out.find("Initial solution 1.");
    const std::size_t two = out.find("Initial solution 2.");
    const std::size_t five = out.find("Initial solution 5.");
    ASSERT_NE(std::string::npos, one);
    ASSERT_NE(std::string::npos, two);
    ASSERT_NE(std::string::npos, five);
    EXPECT_LT(one, two);
    EXPECT_LT(two, five);
    EXPECT_EQ(1u, [&] {
        std::size_t count = 0;
        for (std::size_t at = out.find("Beginning of initial solution calculations.");
             at != std::string::npos;
             at = out.find("Beginning of initial solution calculations.", at + 1)) {
            ++count;
        }
        return count;
    }());
    // The solution of the simulation stays the first one defined, for batch reactions.
    EXPECT_TRUE(use.solution.in);
    EXPECT_EQ(2, use.solution.n_user);
    EXPECT_EQ(nullptr, use.solution.ptr);
}

TEST_F(InitialSolutions, WithoutPrintFlagNoHeadingsButTheResults) {
    load("SOLUTION 1\n Na 1\n Cl 1\nEND\n");
    calculate_initial_solutions(false);
    const std::string out = capture->text();
    EXPECT_EQ(std::string::npos, out.find("Beginning of initial solution calculations."));
    EXPECT_EQ(std::string::npos, out.find("Initial solution 1."));
    EXPECT_NE(std::string::npos, out.find("Description of solution"));
}

TEST_F(InitialSolutions, SolutionsOfEarlierSimulationsAreNotCalculatedAgain) {
    load("SOLUTION 1\n Na 1\n Cl 1\nEND\n");
    calculate_initial_solutions(true);
    const std::size_t before = capture->text().size();
    calculate_initial_solutions(true);
    EXPECT_EQ(before, capture->text().size());
}

TEST(InitialSolutionRun, FailedSpeciationIsPrintedThenStops) {
    // Two Newton iterations are not enough for a calcite-saturated carbonate solution.
    const scratch_run r = run_in_scratch(
        "KNOBS\n -iterations 2\nSOLUTION 1\n pH 7\n Ca 1 Calcite 0\n C 2\nEND\n"
        "SOLUTION 2\n Na 1\n Cl 1\nEND\n",
        test_database());
    EXPECT_EQ(1, r.run.exit_code);
    const std::string& out = r.run.output;
    const std::size_t results = out.find("Saturation indices");
    const std::size_t message = out.find("ERROR: Model failed to converge for initial solution.\n");
    ASSERT_NE(std::string::npos, results) << out;
    ASSERT_NE(std::string::npos, message) << out;
    EXPECT_LT(results, message);
    EXPECT_NE(std::string::npos, out.find("Stopping.\n", message));
    EXPECT_EQ(std::string::npos, out.find("Initial solution 2."));
    EXPECT_NE(std::string::npos,
              r.run.screen.find("ERROR: Model failed to converge for initial solution."));
}

TEST(InitialSolutionRun, UnknownElementIsWarnedAndSkipped) {
    const scratch_run r =
        run_in_scratch("SOLUTION 1\n pH 7\n Na 1\n Xx 5\n Cl 1\nEND\n", test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const std::string& out = r.run.output;
    EXPECT_NE(std::string::npos,
              out.find("WARNING: Could not find element in database, Xx.\n\tConcentration is set "
                       "to zero.\n"));
    const std::string composition =
        section(out, "Solution composition", 0, "Description of solution");
    EXPECT_NE(std::string::npos, composition.find("\tCl                1.000e-03   1.000e-03\n"));
    EXPECT_NE(std::string::npos, composition.find("\tNa                1.000e-03   1.000e-03\n"));
    EXPECT_EQ(std::string::npos, composition.find("Xx"));
}

}  // namespace
}  // namespace vorlian
