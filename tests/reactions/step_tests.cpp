// Tests of the batch step arithmetic without the equilibrium solver: step amounts,
// temperatures and kinetic times; the working copies; and the assembly of the system of
// one calculation from mixed solutions, a reaction and reactants.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "reactions/batch_fixture.h"
#include "reactions/reactions.h"
#include "solver/solver.h"

namespace vorlian {
namespace {

// A negative count divides the first amount into that many equal parts, while a positive count
// reads the steps as a list. Some rows expect one step more than the count to pin down what
// happens past the end: a divided amount then adds 0 incrementally or stays at its total, and a
// list repeats its last entry.
TEST(ReactionStepAmount, ListsRepeatAndIncrementsDivide) {
    struct amount_case {
        std::vector<double> steps;
        int count;
        const char* units;
        // True asks for the amount added in this step alone, false for the amount since the start.
        // The flag matters for divided amounts: step 3 of 1.0 mol in 4 parts is 0.25 or 3 * 0.25 =
        // 0.75. A listed amount is the same either way.
        bool incremental;
        std::vector<double> expected;  // moles in steps 1, 2, ...
    };
    const amount_case cases[] = {
        // 1.0 mol in 4 equal increments.
        {{1.0}, -4, "Mol", true, {0.25, 0.25, 0.25, 0.25, 0.0}},
        {{1.0}, -4, "Mol", false, {0.25, 0.5, 0.75, 1.0, 1.0}},
        // A list in mmol: the last amount repeats.
        {{0.1, 0.2, 0.3}, 3, "mMol", true, {1e-4, 2e-4, 3e-4, 3e-4, 3e-4}},
        {{0.1, 0.2, 0.3}, 3, "mMol", false, {1e-4, 2e-4, 3e-4, 3e-4, 3e-4}},
        {{2.0}, 1, "uMol", false, {2e-6, 2e-6}},
        {{5.0}, 1, "nMol", true, {5e-9}},
        {{3.0}, -1, "Mol", true, {3.0, 0.0}},
        {{}, 0, "Mol", false, {0.0}},
    };
    for (const amount_case& c : cases) {
        irreversible_reaction r;
        r.steps = c.steps;
        r.step_count = c.count;
        r.units = c.units;
        // Steps are numbered from 1, so expected[i] belongs to step i + 1. The length of the
        // expected list, not the count, sets how many steps are tried.
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << c.units << " count " << c.count << " incremental "
                                            << c.incremental << " step " << i + 1);
            // Scaled by a power of ten: exact to rounding.
            expect_close(c.expected[i],
                         reaction_step_amount(r, static_cast<int>(i) + 1, c.incremental), 1e-15);
        }
    }
}

// A negative count spreads the steps linearly between two temperatures with both ends included, so
// n steps make n - 1 intervals. From 80 to 20 in 4 steps the interval is (20 - 80) / 3 = -20,
// which puts step 3 at 40. Steps beyond the end hold the final temperature, and an empty list
// gives 25.
TEST(ReactionStepTemperature, ListsAndLinearRanges) {
    struct temperature_case {
        std::vector<double> temperatures;
        int count;
        std::vector<double> expected;  // degrees Celsius in steps 1, 2, ...
    };
    // The count of -1 needs its own row because the interval formula would divide by n - 1 = 0.
    // Its second step lies beyond the count and still moves on to the second temperature.
    const temperature_case cases[] = {
        {{25.0, 75.0}, -3, {25.0, 50.0, 75.0, 75.0}},
        {{10.0, 20.0}, 2, {10.0, 20.0, 20.0}},
        {{10.0, 20.0, 40.0}, 3, {10.0, 20.0, 40.0, 40.0}},
        // One increment: the first temperature, then the second.
        {{30.0, 60.0}, -1, {30.0, 60.0}},
        {{80.0, 20.0}, -4, {80.0, 60.0, 40.0, 20.0, 20.0}},
        {{}, 0, {25.0}},
    };
    for (const temperature_case& c : cases) {
        temperature t;
        t.temperatures = c.temperatures;
        t.temperature_count = c.count;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "count " << c.count << " step " << i + 1);
            expect_close(c.expected[i], reaction_step_temperature(t, static_cast<int>(i) + 1),
                         1e-15, 1e-13);
        }
    }
}

TEST(KineticsStepTime, IncrementsOfTheTotalTime) {
    kinetics k;
    k.steps = {100.0};
    k.step_count = -4;
    // The fifth step lies past the four increments: no time is left to add, so the incremental
    // value is 0, while the time from the start stays at the full 100.
    const double incremental[] = {25.0, 25.0, 25.0, 25.0, 0.0};
    const double from_start[] = {25.0, 50.0, 75.0, 100.0, 100.0};
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        EXPECT_DOUBLE_EQ(incremental[step - 1], kinetics_step_time(k, step, true));
        EXPECT_DOUBLE_EQ(from_start[step - 1], kinetics_step_time(k, step, false));
    }
    // With a list, a step past the end repeats the last time even in incremental mode: step 3
    // gives 20, where a divided total would give 0.
    k.steps = {10.0, 20.0};
    k.step_count = 2;
    EXPECT_DOUBLE_EQ(20.0, kinetics_step_time(k, 3, true));
}

// The system assembly works on calculated solutions; these are made by hand so that the
// expected totals are plain weighted sums.
class StepAssembly : public ReactionsTest {
protected:
    void SetUp() override {
        ReactionsTest::SetUp();
        // An empty simulation is read and passed through the consistency step first. Entities that
        // a test stores afterwards have not been through that pass, so a test that needs
        // completion must call it itself.
        read_only("END\n");
        consistency_pass();
        program_state = batch_reaction;
        // The step number is global state that the assembly reads. A test of a later step must
        // overwrite it before calling assemble().
        reaction_step = 1;
    }

    static solution& calculated(const int n, const double temp_c, const double ph,
                                const double mass_water,
                                const std::vector<std::pair<std::string, double>>& totals) {
        solution& s = solution_store(n);
        // Marks the solution as already calculated, because the assembly is to take these values
        // as they stand.
        s.newly_defined = false;
        s.temp_c = temp_c;
        s.ph = ph;
        s.pe = 4.0;
        s.mass_water = mass_water;
        // Hydrogen and oxygen are kept as totals apart from the analyses, here 111 and 55.5 mol
        // per kg of water in the 2:1 ratio of H2O. Tests that add oxygen compare against this
        // 55.5.
        s.total_h = 111.0 * mass_water;
        s.total_o = 55.5 * mass_water;
        // The imbalance depends on the number, 1e-6 for solution 1 and 2e-6 for solution 2, so a
        // mix that weights the wrong solution shows up in the sum.
        s.charge_balance = 1e-6 * n;
        // Entries are appended, and the mixing test calls this repeatedly for the same number. Its
        // totals come out right because solution_store(n) hands back a solution without the
        // earlier entries.
        for (const auto& [name, moles] : totals) {
            analysis_entry e;
            e.name = name;
            e.value = moles;
            e.moles = moles;
            s.analyses.push_back(e);
        }
        solution_sort();
        return s;
    }

    // The working set -2 of the entities in use, assembled.
    bool assemble() {
        // The order matters: the user numbers are resolved first, then the entities are copied to
        // -2, then the working set is pointed at those copies, and the assembly leaves its result
        // in solution -1, which the tests read. EXPECT is used because a fatal ASSERT needs a
        // function returning void.
        EXPECT_TRUE(find_entities_in_use());
        copy_entities_in_use(-2);
        set_working_set(-2, true, false);
        return assemble_step(1.0, true);
    }

    static double total_of(const std::string& name) {
        const master* m = master_find(name);
        // A missing master is recorded as a failure and the function then returns 0.0, so the test
        // goes on without dereferencing null.
        EXPECT_NE(m, nullptr) << name;
        return m != nullptr ? m->total : 0.0;
    }
};

TEST_F(StepAssembly, MixTotalsAreWeightedSumsAndIntensivesWeightedMeans) {
    struct mix_case {
        double f1;
        double f2;
    };
    // The fractions need not add up to 1. For 2.0 and 0.5 the temperature is (40 + 15) / 2.5 = 22,
    // but the water is 2 + 1 = 3 kg and Cl is 0.02 + 0.002 = 0.022 mol, with no division by the
    // sum.
    const mix_case cases[] = {{0.5, 0.5}, {0.25, 0.75}, {1.0, 1.0}, {2.0, 0.5}};
    for (const mix_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f1 << " " << c.f2);
        calculated(1, 20.0, 7.0, 1.0, {{"Na", 0.01}, {"Cl", 0.01}});
        calculated(2, 30.0, 8.0, 2.0, {{"Ca", 0.002}, {"C(4)", 0.004}, {"Cl", 0.004}});
        mix& m = mix_store(5);
        m.components = {{1, c.f1}, {2, c.f2}};
        // Drops the selections and pointers of the case before, which left use.solution pointing
        // at its own result.
        use = use_record{};
        use.mix.in = true;
        use.mix.n_user = 5;
        ASSERT_TRUE(assemble()) << output();
        const double sum = c.f1 + c.f2;
        const solution* s = solution_numbered(-1);
        ASSERT_NE(s, nullptr);
        // No solution was selected, just the mix; the mixed water has become the solution in use.
        EXPECT_EQ(s, use.solution.ptr);
        // Intensive values: fraction-weighted means.
        expect_close((20.0 * c.f1 + 30.0 * c.f2) / sum, s->temp_c, 1e-14);
        expect_close((7.0 * c.f1 + 8.0 * c.f2) / sum, s->ph, 1e-14);
        // Extensive values: fraction-weighted sums.
        expect_close(1.0 * c.f1 + 2.0 * c.f2, s->mass_water, 1e-14);
        expect_close(111.0 * (c.f1 + 2.0 * c.f2), s->total_h, 1e-14);
        expect_close(1e-6 * c.f1 + 2e-6 * c.f2, s->charge_balance, 1e-12);
        expect_close(0.01 * c.f1, solution_element(*s, "Na"), 1e-14);
        expect_close(0.01 * c.f1 + 0.004 * c.f2, solution_element(*s, "Cl"), 1e-14);
        expect_close(0.002 * c.f2, solution_element(*s, "Ca"), 1e-14);
        // Carbon, given as C(4), is one balance of the element in a reaction calculation.
        expect_close(0.004 * c.f2, solution_element(*s, "C"), 1e-14);
        expect_close(0.004 * c.f2, total_of("C"), 1e-14);
        // The valence state must stay at zero, or the same 0.004 * f2 mol of carbon would be
        // counted under both C and C(4).
        EXPECT_DOUBLE_EQ(0.0, total_of("C(4)"));
    }
}

TEST_F(StepAssembly, MixFractionsSummingToZeroStopWithTheMixNamed) {
    calculated(1, 20.0, 7.0, 1.0, {{"Na", 0.01}});
    calculated(2, 30.0, 8.0, 1.0, {{"Na", 0.02}});
    mix& m = mix_store(9);
    // Fractions of 0.5 and -0.5 leave a zero divisor for the weighted means, so the run stops
    // instead of producing temperatures or pH values that are not numbers.
    m.components = {{1, 0.5}, {2, -0.5}};
    use.mix.in = true;
    use.mix.n_user = 9;
    EXPECT_THROW(assemble(), stop_run);
    EXPECT_NE(output().find("Mixing fractions of MIX 9 sum to zero"), std::string::npos)
        << output();
    EXPECT_EQ(1, input_error_count);
}

TEST_F(StepAssembly, MissingMixSolutionIsCountedAndSkipped) {
    calculated(1, 20.0, 7.0, 1.0, {{"Na", 0.01}});
    mix& m = mix_store(3);
    m.components = {{1, 0.5}, {7, 0.5}};
    use.mix.in = true;
    use.mix.n_user = 3;
    // The step still succeeds although a component is missing, so the return value alone does not
    // reveal the problem; the error count does. Solution 1 contributes its 0.5 * 0.01 = 0.005 mol.
    ASSERT_TRUE(assemble());
    EXPECT_NE(output().find("Solution 7 not found."), std::string::npos) << output();
    EXPECT_EQ(1, input_error_count);
    const solution* s = solution_numbered(-1);
    ASSERT_NE(s, nullptr);
    expect_close(0.005, solution_element(*s, "Na"), 1e-14);
}

TEST_F(StepAssembly, ReactionAddsItsElementsTimesTheStepAmount) {
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.01}, {"Cl", 0.01}});
    irreversible_reaction& r = irreversible_reaction_store(1);
    // NaCl and calcite (by phase name): per step 2 mmol NaCl and 1 mmol CaCO3.
    r.reactants = {{"NaCl", 2.0}, {"Calcite", 1.0}};
    r.steps = {1.0};
    r.units = "mMol";
    r.step_count = 1;
    use.solution.in = true;
    use.solution.n_user = 1;
    use.irrev.in = true;
    use.irrev.n_user = 1;
    ASSERT_TRUE(assemble()) << output();
    const solution* s = solution_numbered(-1);
    ASSERT_NE(s, nullptr);
    // The coefficient 2.0 times the step of 1e-3 mol adds 0.002 to the 0.01 mol of Na already
    // there. Hydrogen stays at 111 below because neither reactant contains any.
    expect_close(0.012, solution_element(*s, "Na"), 1e-14);
    expect_close(0.012, solution_element(*s, "Cl"), 1e-14);
    expect_close(0.001, solution_element(*s, "Ca"), 1e-14);
    expect_close(0.001, solution_element(*s, "C"), 1e-14);
    // Oxygen goes to the total O: 3 per CaCO3.
    expect_close(55.5 + 0.003, s->total_o, 1e-15);
    expect_close(111.0, s->total_h, 1e-15);
    EXPECT_DOUBLE_EQ(1e-3, step_amount);
    // The element list of the reaction, per unit step.
    const irreversible_reaction* working = use.irrev.ptr;
    ASSERT_NE(working, nullptr);
    // The list holds coefficients before multiplication by the step amount: 2 Na from two NaCl and
    // 3 O from one CaCO3.
    EXPECT_DOUBLE_EQ(2.0, list_element(working->elements, "Na"));
    EXPECT_DOUBLE_EQ(3.0, list_element(working->elements, "O"));
}

TEST_F(StepAssembly, ReactionWithAnUnknownElementIsAnInputError) {
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.01}});
    irreversible_reaction& r = irreversible_reaction_store(1);
    // Oxygen is a known element, yet the unknown Qq keeps the whole reactant out, so total O must
    // remain at 55.5.
    r.reactants = {{"Qq2O", 1.0}};
    r.steps = {1.0};
    r.step_count = 1;
    use.solution.in = true;
    use.solution.n_user = 1;
    use.irrev.in = true;
    use.irrev.n_user = 1;
    ASSERT_TRUE(assemble());
    EXPECT_NE(output().find("Element or phase not defined in database, Qq."), std::string::npos)
        << output();
    EXPECT_EQ(1, input_error_count);
    const solution* s = solution_numbered(-1);
    ASSERT_NE(s, nullptr);
    // Nothing is added.
    expect_close(55.5, s->total_o, 1e-15);
}

TEST_F(StepAssembly, TemperatureOfTheStepReplacesTheSolutions) {
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.01}});
    temperature& t = temperature_store(1);
    t.temperatures = {25.0, 75.0};
    t.temperature_count = -3;
    use.solution.in = true;
    use.solution.n_user = 1;
    use.temperature.in = true;
    use.temperature.n_user = 1;
    // Step 2 of 3 between 25 and 75 is 25 + 50 / 2 = 50, which differs from the 25 of the
    // solution; step 1 would not show the replacement.
    reaction_step = 2;
    ASSERT_TRUE(assemble());
    expect_close(50.0, solution_numbered(-1)->temp_c, 1e-15);
}

TEST_F(StepAssembly, PhaseOfAnAbsentElementDissolvesATrace) {
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.01}, {"Cl", 0.01}});
    pp_assemblage& pp = pp_assemblage_store(1);
    pure_phase calcite;
    calcite.name = "Calcite";
    calcite.moles = 0.0;
    pure_phase gypsum;
    gypsum.name = "Gypsum";
    gypsum.moles = 1.0;
    pp.phases = {calcite, gypsum};
    // The assemblage was built by hand after the consistency pass of SetUp, so its completion has
    // to be called here before assembly.
    complete_pp_assemblages();
    use.solution.in = true;
    use.solution.n_user = 1;
    use.pp_assemblage.in = true;
    use.pp_assemblage.n_user = 1;
    ASSERT_TRUE(assemble());
    // Neither Ca nor S is in the water: enough gypsum (CaSO4:2H2O) dissolves to bring each
    // to 1e-10 mol, so that its saturation state is defined.
    const pp_assemblage* working = use.pp_assemblage.ptr;
    ASSERT_NE(working, nullptr);
    const pure_phase& g = working->phases[1];
    ASSERT_EQ("Gypsum", g.name);
    // A positive delta is the amount dissolved, and the moles of the phase fall by the same
    // amount, so the gypsum lost equals the Ca and S gained.
    expect_close(1e-10, g.delta, 1e-12);
    expect_close(1.0 - 1e-10, g.moles, 1e-15);
    const solution* s = solution_numbered(-1);
    expect_close(1e-10, solution_element(*s, "Ca"), 1e-12);
    expect_close(1e-10, solution_element(*s, "S"), 1e-12);
    // Six O per formula (SO4 and 2 H2O).
    expect_close(55.5 + 6e-10, s->total_o, 1e-15);
    // Calcite has no moles: it cannot supply carbon, which is also absent.
    EXPECT_DOUBLE_EQ(0.0, working->phases[0].delta);
    EXPECT_NE(output().find("WARNING: Element C is contained in Calcite (which has 0.0 mass),"),
              std::string::npos)
        << output();
}

TEST_F(StepAssembly, NegativeTotalsFailTheStep) {
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.001}, {"Cl", 0.001}});
    irreversible_reaction& r = irreversible_reaction_store(1);
    r.reactants = {{"NaCl", -1.0}};
    r.steps = {2.0};
    r.units = "mMol";
    r.step_count = 1;
    use.solution.in = true;
    use.solution.n_user = 1;
    use.irrev.in = true;
    use.irrev.n_user = 1;
    // Removing 2 mmol NaCl from 1 mmol leaves -0.001 mol of both ions. This is reported by a false
    // return and a warning, not by an exception, so a caller must check the result.
    EXPECT_FALSE(assemble());
    EXPECT_NE(output().find("WARNING: Element Cl has negative moles in solution, -1.000000e-03."),
              std::string::npos)
        << output();
}

TEST_F(StepAssembly, ExchangeSitesAreWrittenOnceIntoTheWorkingCopy) {
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.01}, {"Cl", 0.01}});
    exchange& ex = exchange_store(1);
    // Two exchangers on the same sites: the unknown takes their sum.
    exchange_component na;
    na.formula = "NaX";
    na.moles = 0.02;
    na.totals = {{element_store("Na"), 0.02}, {element_store("X"), 0.02}};
    exchange_component ca;
    ca.formula = "CaX2";
    ca.moles = 0.01;
    // Totals are the formula times the moles of exchanger: 0.01 mol of CaX2 holds 0.01 Ca but 0.02
    // X.
    ca.totals = {{element_store("Ca"), 0.01}, {element_store("X"), 0.02}};
    ex.components = {na, ca};
    use.solution.in = true;
    use.solution.n_user = 1;
    use.exchange.in = true;
    use.exchange.n_user = 1;
    ASSERT_TRUE(assemble());
    const exchange* working = use.exchange.ptr;
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(-1, working->user_number);
    // 0.02 X in NaX and 0.02 X in CaX2: the first exchanger holds the 0.04.
    expect_close(0.04, list_element(working->components[0].totals, "X"), 1e-15);
    // The second component is emptied of X so that a sum over the components still gives 0.04 and
    // not 0.06.
    EXPECT_DOUBLE_EQ(0.0, list_element(working->components[1].totals, "X"));
    // A new exchanger starts at a tenth of its sites.
    expect_close(std::log10(0.004), master_find("X")->species->log_act, 1e-14);
    // The counter-ions join the system.
    const solution* s = solution_numbered(-1);
    // Na is the dissolved 0.01 plus 0.02 from NaX; Ca comes entirely from CaX2.
    expect_close(0.03, solution_element(*s, "Na"), 1e-14);
    expect_close(0.01, solution_element(*s, "Ca"), 1e-14);
}

TEST_F(StepAssembly, CopiesAreSavedUnderTheWorkingNumber) {
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.01}});
    pp_assemblage& pp = pp_assemblage_store(3);
    pure_phase p;
    p.name = "Calcite";
    pp.phases = {p};
    complete_pp_assemblages();
    use.solution.in = true;
    use.solution.n_user = 1;
    use.pp_assemblage.in = true;
    use.pp_assemblage.n_user = 3;
    save.exchange.in = true;  // not in use: cleared
    // Stops short of assembly to look at the copies themselves. The copying also rewrites the save
    // record, so results go to -2 and a stale flag from earlier would otherwise ask for an
    // exchanger that is not there.
    ASSERT_TRUE(find_entities_in_use());
    copy_entities_in_use(-2);
    int index = 0;
    EXPECT_NE(solution_bsearch(-2, index), nullptr);
    const pp_assemblage* copy = pp_assemblage_bsearch(-2, index);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ("Pp_Assemblage defined in simulation 1.", copy->description);
    EXPECT_TRUE(save.solution.in);
    EXPECT_EQ(-2, save.solution.n_user);
    EXPECT_TRUE(save.pp_assemblage.in);
    // The end of the range must be -2 as well, so that saving covers this one number.
    EXPECT_EQ(-2, save.pp_assemblage.n_user_end);
    EXPECT_FALSE(save.exchange.in);
}

TEST_F(StepAssembly, BatchReactionOnlyWithAReactantAndAWater) {
    struct batch_case {
        bool solution;
        bool mix;
        bool reactant;
        bool expected;
    };
    // A mix counts as both the water and the reactant, because mixing alone changes the system. A
    // solution alone has nothing to react with, and a reactant without water has nothing to react
    // in.
    const batch_case cases[] = {
        {true, false, false, false},
        {true, false, true, true},
        {false, true, false, true},
        {false, false, true, false},
    };
    calculated(1, 25.0, 7.0, 1.0, {{"Na", 0.01}});
    mix& m = mix_store(1);
    m.components = {{1, 1.0}};
    irreversible_reaction& r = irreversible_reaction_store(1);
    r.reactants = {{"NaCl", 1.0}};
    r.steps = {1.0};
    r.step_count = 1;
    for (const batch_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.solution << c.mix << c.reactant);
        use = use_record{};
        use.solution.in = c.solution;
        use.mix.in = c.mix;
        use.irrev.in = c.reactant;
        // The numbers are set for all three entities in every case, and all three exist, so the
        // result depends on the in flags alone.
        use.solution.n_user = use.mix.n_user = use.irrev.n_user = 1;
        EXPECT_EQ(c.expected, find_entities_in_use());
    }
}

TEST_F(StepAssembly, MissingEntityInUseStops) {
    use.solution.in = true;
    use.solution.n_user = 9;
    // A reaction is selected as well because a solution alone is no batch reaction and would
    // simply return false. A selected entity that does not exist stops the run instead.
    use.irrev.in = true;
    use.irrev.n_user = 1;
    EXPECT_THROW(find_entities_in_use(), stop_run);
    EXPECT_NE(output().find("ERROR: Solution 9 not found."), std::string::npos) << output();
}

}  // namespace
}  // namespace vorlian
