// Tests of the printed result blocks after initial solution calculations: the blocks and
// their order, the constraint remarks of the solution composition and description, the
// PRINT switches, the censoring of minor species, redox couples, and the percent error.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "messages/messages.h"
#include "output/output.h"
#include "output/output_test_helpers.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"

namespace vorlian {
namespace {

// The first line of `text` that contains `key`; empty when there is none.
std::string line_with(const std::string& text, const std::string& key) {
    // Both end points are found outward from the match, so the line comes back whole without its
    // line break. `key` must not begin with a line break, or both searches would stop on that same
    // character.
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        return {};
    }
    // No break before the match means the first line of the text, so the cut starts at 0. No break
    // after it means an unterminated last line, which runs to the end.
    const std::size_t start = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool contains(const std::string& text, const std::string& key) {
    return text.find(key) != std::string::npos;
}

// Runs a single solution on the test database and returns the printed output. `before` is placed
// ahead of the SOLUTION keyword, which is how a PRINT block takes effect in the same run. Both
// arguments are joined to the input as they stand, so unless empty each must end with a line
// break; otherwise the next keyword would be glued to the last line.
std::string speciate(const std::string& solution_lines, const std::string& before = "") {
    const scratch_run r =
        run_in_scratch(before + "SOLUTION 1\n" + solution_lines + "END\n", test_database());
    // An ASSERT would not compile here, because it returns without a value and this function
    // returns a string. After a failed run the output is therefore still handed to the caller.
    EXPECT_EQ(0, r.run.exit_code) << r.run.screen << r.run.output;
    return r.run.output;
}

TEST(PrintResults, BlocksInTheirOrderWithTheirColumnHeadings) {
    const std::string out = speciate(" pH 4\n Fe(+2) 0.1\n Fe(+3) 0.01\n Cl 0.3\n");
    const std::vector<std::string> headings = {
        "-----------------------------Solution composition------------------------------\n\n"
        "\tElements           Molality       Moles\n\n",
        "----------------------------Description of solution----------------------------\n\n",
        "---------------------------------Redox couples---------------------------------\n\n"
        "\tRedox couple             pe  Eh (volts)\n\n",
        "----------------------------Distribution of species----------------------------\n\n"
        "\t                                           Log       Log         Log \n"
        "\tSpecies            Molality    Activity  Molality  Activity     Gamma\n\n",
        "------------------------------Saturation indices-------------------------------\n\n"
        "\tPhase               SI log IAP  log KT\n\n"};
    // Each search starts where the previous heading was found, so a heading that is printed, but
    // ahead of its predecessor, is reported as missing. This is what checks the order and not just
    // the presence.
    std::size_t previous = 0;
    for (const std::string& heading : headings) {
        const std::size_t at = out.find(heading, previous);
        ASSERT_NE(std::string::npos, at) << heading << "\n" << out;
        previous = at;
    }
    // Reactant blocks have nothing to show after an initial solution calculation.
    for (const char* absent :
         {"Using solution", "Phase assemblage", "Exchange composition", "Mixture", "Reaction 1."}) {
        EXPECT_FALSE(contains(out, absent)) << absent;
    }
}

// `name` becomes part of the test name, so it has to be unique within the suite and made of
// letters, digits or underscores.
struct remark_case {
    const char* name;
    std::string lines;                 // solution lines
    std::vector<std::string> present;  // lines (or parts) that must be printed
    std::vector<std::string> absent;   // texts that must not be printed
};

class SolutionRemarks : public ::testing::TestWithParam<remark_case> {};

// The texts are searched in the whole output, not line by line. The tabs, padding and line breaks
// inside them therefore fix the column layout and the neighbouring lines too. With empty `lines`
// the input is a bare SOLUTION, which is the pure water case.
TEST_P(SolutionRemarks, ConstraintsAndTotalsLines) {
    const remark_case& c = GetParam();
    const std::string out = speciate(c.lines);
    for (const std::string& text : c.present) {
        EXPECT_TRUE(contains(out, text)) << "'" << text << "' missing in\n" << out;
    }
    for (const std::string& text : c.absent) {
        EXPECT_FALSE(contains(out, text)) << "'" << text << "' printed in\n" << out;
    }
}

// Amounts go in as millimoles and are printed in moles: Cl 9 must appear as 9.000e-03. The
// molality and moles columns agree because the solution holds 1 kg of water.
INSTANTIATE_TEST_SUITE_P(
    Solutions, SolutionRemarks,
    ::testing::Values(
        remark_case{"PureWater",
                    "",
                    {"\tElements           Molality       Moles\n\n\tPure water\n    \n"},
                    {"Charge balance", "Equilibrium with"}},
        remark_case{"PhByChargeBalance",
                    " pH 7 charge\n Na 10\n Cl 9\n",
                    {"                                       pH  =  ", "      Charge balance\n",
                     "\tCl                9.000e-03   9.000e-03\n"},
                    {"Adjust alkalinity"}},
        remark_case{"ElementByChargeBalance",
                    " Na 1 charge\n Cl 2\n",
                    {"  Charge balance\n", "\tNa   "},
                    {}},
        remark_case{"AlkalinityGiven",
                    " pH 8\n Alkalinity 2\n Ca 1\n",
                    {"\tAlkalinity        2.000e-03   2.000e-03\n", "Total carbon (mol/kg)  = "},
                    {"Total alkalinity"}},
        remark_case{"CarbonGiven",
                    " pH 8\n C 2\n Na 2\n",
                    {"Total alkalinity (eq/kg)  = ", "Total CO2 (mol/kg)  = "},
                    {"Total carbon"}},
        // Alkalinity and carbon together: the pH is adjusted, the line keeps its name.
        remark_case{"PhAdjustedToAlkalinity",
                    " Alkalinity 2\n C(4) 3\n Na 2\n",
                    {"\npH will be adjusted to obtain desired alkalinity.\n\n",
                     "\tAlkalinity        2.000e-03   2.000e-03\n", "      Adjust alkalinity\n"},
                    {"Total alkalinity", "Total carbon", "\tH(1) "}},
        remark_case{"PhaseBoundary",
                    " pH 7\n Ca 1 Calcite 0\n C 2\n",
                    {"  Equilibrium with Calcite\n", "\tCalcite           0.00"},
                    {}},
        remark_case{
            "PeFromAPhase", " pH 7\n pe 10 O2(g) -0.7\n", {"      Equilibrium with O2(g)\n"}, {}}),
    [](const ::testing::TestParamInfo<remark_case>& info) { return info.param.name; });

// An empty `gone` is a case of its own: the option must be accepted and all five blocks must still
// be printed.
struct switch_case {
    const char* option;
    std::vector<std::string> gone;  // headings no longer printed
};

class PrintSwitches : public ::testing::TestWithParam<switch_case> {};

// The same solution is run twice, without and with the switch, and the two outputs are compared
// block by block.
TEST_P(PrintSwitches, EachSwitchSilencesItsBlocks) {
    const switch_case& c = GetParam();
    const std::string lines = " pH 4\n Fe(+2) 0.1\n Fe(+3) 0.01\n Cl 0.3\n";
    const std::string all = speciate(lines);
    const std::string out = speciate(lines, std::string("PRINT\n ") + c.option + " false\n");
    const std::vector<std::string> blocks = {"Solution composition", "Description of solution",
                                             "Redox couples", "Distribution of species",
                                             "Saturation indices"};
    for (const std::string& block : blocks) {
        // The block has to be there without the switch; otherwise its absence in the second output
        // would prove nothing.
        ASSERT_TRUE(contains(all, block)) << block;
        bool silenced = false;
        for (const std::string& gone : c.gone) {
            silenced = silenced || gone == block;
        }
        // This checks both directions. For "-totals" the first two blocks must be gone and the
        // other three must remain, so a switch that silences too much fails as well.
        EXPECT_EQ(!silenced, contains(out, block)) << c.option << ": " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, PrintSwitches,
    ::testing::Values(switch_case{"-totals", {"Solution composition", "Description of solution"}},
                      switch_case{"-eh", {"Redox couples"}},
                      switch_case{"-species", {"Distribution of species"}},
                      switch_case{"-saturation_indices", {"Saturation indices"}},
                      switch_case{"-si", {"Saturation indices"}},
                      // Switches of other blocks leave these alone.
                      switch_case{"-exchange", {}}, switch_case{"-mix", {}}),
    [](const ::testing::TestParamInfo<switch_case>& info) {
        // Skips the leading dash of the option, since a test name may not contain one.
        return std::string(info.param.option + 1);
    });

TEST(PrintResults, CensorSpeciesHidesMinorSpecies) {
    // NaCl is 2.6e-5 mol/kgw, 0.26 per cent of the 0.01 mol/kgw of Na and of Cl.
    const std::string lines = " pH 7\n Na 10\n Cl 10\n";
    // The limit is a fraction of the element total, and NaCl stands at about 0.0026 of it. It
    // stays listed at 0.001, which is below that, and disappears at 0.01, which is above. A limit
    // of 0 hides nothing here.
    const struct {
        const char* censor;
        bool listed;
    } cases[] = {{"0", true}, {"0.001", true}, {"0.01", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.censor);
        const std::string out =
            speciate(lines, std::string("PRINT\n -censor_species ") + c.censor + "\n");
        // The search is confined to the distribution block, so that a match in another block
        // cannot decide the result.
        const std::string distribution =
            section(out, "Distribution of species", 0, "Saturation indices");
        EXPECT_EQ(c.listed, contains(distribution, "\tNaCl "));
        // The major species and the element lines stay.
        EXPECT_TRUE(contains(distribution, "\tNa+ "));
        // Element lines begin in the first column and species lines with a tab, so the leading
        // line break selects the element total and not a species whose name starts with Cl.
        EXPECT_TRUE(contains(distribution, "\nCl               1.000e-02\n"));
    }
}

TEST(PrintResults, ElectronHasNoLineInTheDistribution) {
    // The electron is no dissolved species: the pe line of the description says its activity
    // (10^-pe), and the distribution lists only species with a molality.
    const std::string out = speciate(" pH 7\n pe 4\n Na 1\n Cl 1\n");
    EXPECT_TRUE(contains(out, "pe  =   4.000")) << out;
    const std::string distribution = section(out, "Distribution of species", 0, "Saturation");
    // The tab and the blank enclose the full name, so a longer species name that merely ends in
    // "e-" would not match.
    EXPECT_FALSE(contains(distribution, "\te- ")) << distribution;
    EXPECT_TRUE(contains(distribution, "\tH+ ")) << distribution;
}

TEST(PrintResults, RedoxCoupleFromTheActivitiesOfBothValenceStates) {
    const std::string out = speciate(" pH 4\n Fe(+2) 0.1\n Fe(+3) 0.01\n Cl 0.3\n");
    const std::string couple = line_with(out, "\tFe(2)/Fe(3)");
    ASSERT_FALSE(couple.empty()) << out;
    double pe = 0.0;
    double eh = 0.0;
    // The leading blank in the format skips the tab of the line. The count of 2 shows that both
    // numbers, pe and Eh, were read.
    ASSERT_EQ(2, std::sscanf(couple.c_str(), " Fe(2)/Fe(3) %lf %lf", &pe, &eh));
    // Fe+2 = Fe+3 + e-, log K -13: pe = 13 + log a(Fe+3) - log a(Fe+2), with the log
    // activities printed in the distribution (three decimals each).
    const std::string distribution = section(out, "Distribution of species", 0, "Saturation");
    double la_fe2 = 0.0;
    double la_fe3 = 0.0;
    double ignore = 0.0;
    // The columns are molality, activity, log molality and log activity, so the first three are
    // read into a throwaway variable and the fourth is kept. Should the species line be absent,
    // the empty string gives no conversions and the assertion stops the test.
    ASSERT_EQ(4, std::sscanf(line_with(distribution, "\tFe+2 ").c_str(), " Fe+2 %lf %lf %lf %lf",
                             &ignore, &ignore, &ignore, &la_fe2));
    ASSERT_EQ(4, std::sscanf(line_with(distribution, "\tFe+3 ").c_str(), " Fe+3 %lf %lf %lf %lf",
                             &ignore, &ignore, &ignore, &la_fe3));
    // Each log activity can be off by 0.0005 from rounding, so the expected pe can be off by
    // 0.001, which lies within the absolute tolerance of 2e-3.
    expect_close(13.0 + la_fe3 - la_fe2, pe, 0.0, 2e-3);
    // Eh = pe RT ln10 / F = 0.05916 V per pe unit at 25 C.
    expect_close(pe * 0.0083147 * 298.15 * std::log(10.0) * 1000.0 / 96493.5, eh, 0.0, 1e-4);
    // A couple is printed only when both valence states have their own balance.
    EXPECT_FALSE(contains(speciate(" pH 4\n Fe 0.1\n Cl 0.2\n"), "Redox couples"));
}

// Base of the tests that set the program's global variables by hand and call the print functions
// directly, without running an input. They read what was printed through `capture`.
class PrintBlocks : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        // Created after the base set-up and released before the base tear-down, so the capture
        // lives entirely inside the base fixture's span. A derived fixture has to call this SetUp
        // first to keep that order.
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }
    std::unique_ptr<capture_output> capture;
};

TEST_F(PrintBlocks, PercentErrorIsZeroWithoutIons) {
    // A system without any charged species: the charge balance and the sum of ions are 0.
    mass_water_aq = 1.0;
    solution_charge_balance = 0.0;
    solution_total_ions = 0.0;
    print_solution_composition();
    const std::string out = capture->text();
    EXPECT_TRUE(contains(out, "\tPure water\n")) << out;
    EXPECT_TRUE(contains(out, " Percent error, 100*(Cat-|An|)/(Cat+|An|)  =   0.00\n")) << out;
    // A plain 100 x 0 / 0 would give a NaN in floating point, so a zero sum of ions needs its own
    // treatment.
    EXPECT_FALSE(contains(out, "nan"));
}

TEST_F(PrintBlocks, PercentErrorDividesByTheSumOfIons) {
    // With a water mass of 2, dividing only one of the two sums by it would show up as 1.25 or
    // 5.00 instead of 2.50.
    mass_water_aq = 2.0;
    solution_charge_balance = 0.001;
    solution_total_ions = 0.04;  // 100 x 0.001 / 0.04 = 2.5 per cent
    print_solution_composition();
    EXPECT_TRUE(contains(capture->text(), "(Cat+|An|)  =   2.50\n")) << capture->text();
}

TEST_F(PrintBlocks, NothingIsPrintedWhileAllResultsAreOff) {
    pr_all = 0;
    // The block functions are also called one by one below, because silence from this call alone
    // would not show that each of them heeds the switch.
    print_results();
    print_solution_composition();
    print_species_distribution();
    print_saturation_table();
    print_redox_couples();
    EXPECT_EQ("", capture->text());
}

}  // namespace
}  // namespace vorlian

namespace vorlian {
namespace {

// A gas phase in use with two gases: CO2(g) in the model at log a(CO2) = -2 and log K
// -1.5 (so log P = -0.5), O2(g) not in the model.
class GasPhaseBlock : public PrintBlocks {
protected:
    void SetUp() override {
        PrintBlocks::SetUp();
        co2 = species_store("CO2", 0.0, false);
        co2->log_act = -2.0;
        phase* co2_g = phase_store("CO2(g)");
        co2_g->in_model = true;
        co2_g->log_k_t = -1.5;
        // The first token has no species, so a sum over log activities must not dereference it.
        // The rest gives 1 x -2 = -2, and subtracting log K of -1.5 leaves log P = -0.5.
        co2_g->model_reaction.token = {{nullptr, -1.0}, {co2, 1.0}};
        co2_g->partial_pressure = std::pow(10.0, -0.5);
        // Printed as the final moles: 0.02 less the initial 0.01 gives a delta of 0.01.
        co2_g->working_amount = 0.02;
        phase* o2_g = phase_store("O2(g)");
        o2_g->in_model = false;
        // Must not reach the table: a gas outside the model is shown with pressure 0, log P -99.99
        // and no final moles, so its delta is minus the initial 0.005.
        o2_g->partial_pressure = 0.3;  // left from an earlier calculation
        gas.components = {{co2_g, "CO2(g)", value_not_given, 0.01, 0.0},
                          {o2_g, "O2(g)", value_not_given, 0.005, 0.0}};
        use.gas_phase.in = true;
        use.gas_phase.n_user = 1;
        // `gas` is a member of the fixture, so this pointer holds through the test body and
        // TearDown.
        use.gas_phase.ptr = &gas;
        calc_tk = 298.15;
    }
    species* co2 = nullptr;
    gas_phase gas;
    unknown gas_total;
};

TEST_F(GasPhaseBlock, FixedVolumeShowsPartialPressuresAndMoles) {
    gas.gas_phase_type = gas_fixed_volume;
    // Printed as set and not summed from the components, whose partial pressures add up to only
    // 0.3162.
    gas.total_pressure = 0.5;
    gas.volume = 2.0;
    print_gas_composition();
    const std::string expected =
        "-----------------------------------Gas phase-----------------------------------\n\n"
        "\n"
        "Total pressure:   0.5000   atmospheres\n"
        "    Gas volume:   2.00e+00 liters\n"
        "\n"
        "                                                      Moles in gas\n"
        "                                         ----------------------------------\n"
        "Component             log P           P     Initial       Final       Delta\n"
        "CO2(g)                -0.50   3.162e-01   1.000e-02   2.000e-02   1.000e-02\n"
        "O2(g)                -99.99   0.000e+00   5.000e-03   0.000e+00  -5.000e-03\n"
        "\n";
    EXPECT_EQ(expected, capture->text());
}

TEST_F(GasPhaseBlock, FixedPressureTakesItsMolesFromTheGasUnknown) {
    gas.gas_phase_type = gas_fixed_pressure;
    gas.total_pressure = 1.0;
    gas_total.amount = 0.1;
    gas_unknown = &gas_total;
    // Besides printing, this call fills in `gas.total_moles` and `gas.volume`, which the test
    // never sets itself and checks below.
    print_gas_composition();
    // The global would otherwise go on pointing at a member of a fixture that is destroyed after
    // the test.
    gas_unknown = nullptr;
    // Ideal gas: V = n R T / P = 0.1 x 0.0820597 x 298.15 / 1 = 2.4466 L.
    expect_close(0.1, gas.total_moles, 1e-15);
    expect_close(2.4466, gas.volume, 1e-4);
    EXPECT_TRUE(contains(capture->text(), "    Gas volume:   2.45e+00 liters\n"));
}

TEST_F(GasPhaseBlock, FixedPressureWithoutGasPrintsNothing) {
    gas.gas_phase_type = gas_fixed_pressure;
    print_gas_composition();  // no gas unknown
    gas_total.amount = 1e-13;
    gas_unknown = &gas_total;
    print_gas_composition();  // below 1e-12 mol
    gas_unknown = nullptr;
    // Output of both calls collects in the same capture, so one comparison covers the missing
    // unknown and the tiny amount.
    EXPECT_EQ("", capture->text());
}

class KineticsBlock : public PrintBlocks {
protected:
    void SetUp() override {
        PrintBlocks::SetUp();
        // The description and reactants are read from this entry, numbered -2, while the number in
        // the "Kinetics 1." heading comes from `use.kinetics.n_user`.
        kinetics& k = kinetics_store(-2);
        k.description = "Calcite and a mixed reactant";
        kinetic_reactant calcite;
        calcite.rate_name = "Calcite";
        calcite.formula = {{"Calcite", 1.0}};
        calcite.m = 0.9;
        // A positive `moles` is an amount that has reacted away, so the table shows it with the
        // opposite sign: 0.1 as -1.000e-01, and the -1e-4 of the second reactant as 1.000e-04. The
        // total column shows `m` unchanged.
        calcite.moles = 0.1;
        kinetic_reactant mixed;
        mixed.rate_name = "Organics";
        // A second formula entry gets its own line in the table, with the rate name and mole
        // columns left blank.
        mixed.formula = {{"CH2O", 1.0}, {"NH3", 0.15}};
        mixed.m = 2e-3;
        mixed.moles = -1e-4;
        k.reactants = {calcite, mixed};
        k.step_count = 2;
        k.steps = {10.0, 20.0};
        program_state = batch_reaction;
        use.kinetics.in = true;
        use.kinetics.n_user = 1;
        kinetic_time = 20.0;
        // One step past the two listed ones, which makes the incremented time depend on how the
        // list is continued.
        reaction_step = 3;
    }
};

TEST_F(KineticsBlock, ReactantsWithTheirChangeInTheStep) {
    print_kinetic_reactants();
    const std::string expected =
        "Kinetics 1.\tCalcite and a mixed reactant\n\n"
        "\tTime step: 20 seconds\n\n"
        "\tRate name       Delta Moles Total Moles   Reactant        Coefficient\n\n"
        "\tCalcite          -1.000e-01   9.000e-01   Calcite                   1\n"
        "\tOrganics          1.000e-04   2.000e-03   CH2O                      1\n"
        "\t                                          NH3                    0.15\n"
        "\n";
    EXPECT_EQ(expected, capture->text());
}

TEST_F(KineticsBlock, IncrementalReactionsShowTheTimeSoFar) {
    incremental_reactions = true;
    print_kinetic_reactants();
    // Steps 10 and 20 s, the last repeated: 10 + 20 + 20 = 50 s after step 3.
    EXPECT_TRUE(
        contains(capture->text(), "\tTime step: 20 seconds  (Incremented time: 50 seconds)\n\n"))
        << capture->text();
}

TEST_F(KineticsBlock, NotPrintedOutsideReactionsOrWhenSwitchedOff) {
    program_state = initial_solution;
    print_kinetic_reactants();
    // The state is set back before the switch is turned off, so that the second silence can only
    // come from `pr.kinetics`.
    program_state = batch_reaction;
    pr.kinetics = 0;
    print_kinetic_reactants();
    EXPECT_EQ("", capture->text());
}

// A positive count goes with a list of step lengths whose last entry repeats: step 4 of {10, 20}
// gives 10 + 20 + 20 + 20 = 70. A negative count splits one total into equal parts: step 1 of 100
// s in 4 parts gives 25, and steps past the fourth stay at 100. With no steps at all the time is
// 0, and the empty list must not be indexed.
TEST(IncrementedKineticTime, StepListsAndEqualParts) {
    const struct {
        int step_count;
        std::vector<double> steps;
        int step;
        double expected;  // s
    } cases[] = {
        {2, {10.0, 20.0}, 1, 10.0},
        {2, {10.0, 20.0}, 2, 30.0},
        {2, {10.0, 20.0}, 4, 70.0},
        {-4, {100.0}, 1, 25.0},
        {-4, {100.0}, 4, 100.0},
        {-4, {100.0}, 6, 100.0},
        {0, {}, 3, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.step_count) + " step " + std::to_string(c.step));
        kinetics k;
        k.step_count = c.step_count;
        k.steps = c.steps;
        EXPECT_DOUBLE_EQ(c.expected, incremented_kinetic_time(k, c.step));
    }
}

}  // namespace
}  // namespace vorlian
