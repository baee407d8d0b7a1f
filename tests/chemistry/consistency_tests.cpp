// Tests of the consistency pass: reactions rewritten in terms of master species with their
// log K, the log K selection with named expressions, alkalinities and element links, the
// database faults it reports (through the whole program), the completion-step list, range
// expansion, surface master species and the completion and renumbering of new solutions.
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {
namespace {

// A small database whose numbers are chosen for hand calculation. Carbonate species are built
// one on another (HCO3- from CO3-2, CO2 from HCO3-, CH4 - the master species of C(-4) - from
// CO2), so that the rewriting has to walk chains; the phase Sulfur is written with the
// electron and with H2S, a species that is no master species.
const std::string base_database = R"(SOLUTION_MASTER_SPECIES
H        H+      -1.0   H        1.008
H(0)     H2       0.0   H
H(1)     H+      -1.0   0.0
E        e-       0.0   0.0
O        H2O      0.0   O        15.999
O(0)     O2       0.0   O
O(-2)    H2O      0.0   0.0
C        CO3-2    2.0   HCO3     12.011
C(4)     CO3-2    2.0   HCO3
C(-4)    CH4      0.0   CH4
S        SO4-2    0.0   SO4      32.06
S(6)     SO4-2    0.0   SO4
S(-2)    HS-      1.0   S
Ca       Ca+2     0.0   Ca       40.08

SOLUTION_SPECIES
H+ = H+
e- = e-
H2O = H2O
CO3-2 = CO3-2
SO4-2 = SO4-2
Ca+2 = Ca+2
H2O = OH- + H+
    -log_k  -14.0
2 H2O = O2 + 4 H+ + 4 e-
    -log_k  -86.08
2 H+ + 2 e- = H2
    -log_k  -3.15
CO3-2 + H+ = HCO3-
    -log_k  10.329
    -delta_h -14.899 kJ
HCO3- + H+ = CO2 + H2O
    -log_k  6.352
    -delta_h -9.177 kJ
CO2 + 8 H+ + 8 e- = CH4 + 2 H2O
    -log_k  22.61
SO4-2 + 9 H+ + 8 e- = HS- + 4 H2O
    -log_k  33.65
HS- + H+ = H2S
    -log_k  6.994
Ca+2 + HCO3- = CaHCO3+
    -log_k  1.106

PHASES
Sulfur
    S + 2 H+ + 2 e- = H2S
    -log_k  4.882
Calcite
    CaCO3 = CO3-2 + Ca+2
    -log_k  -8.48
END
)";

// The same chemistry written with H3O+ as the hydrogen ion.
const std::string h3o_database = R"(SOLUTION_MASTER_SPECIES
H        H3O+    -1.0   H        1.008
H(0)     H2       0.0   H
H(1)     H3O+    -1.0   0.0
E        e-       0.0   0.0
O        H2O      0.0   O        15.999
O(0)     O2       0.0   O
O(-2)    H2O      0.0   0.0
SOLUTION_SPECIES
H3O+ = H3O+
e- = e-
H2O = H2O
2 H2O = OH- + H3O+
    -log_k  -14.0
6 H2O = O2 + 4 H3O+ + 4 e-
    -log_k  -86.08
2 H3O+ + 2 e- = H2 + 2 H2O
    -log_k  -3.15
END
)";

// Rounding of the decimal inputs when summed: a few ulps of values near 10-40.
constexpr double sum_tolerance = 1e-12;

// `text` with the first occurrence of each `from` replaced by its `to`.
struct text_edit {
    std::string from;
    std::string to;
};

std::string edited(std::string text, const std::vector<text_edit>& edits) {
    for (const text_edit& edit : edits) {
        replace_first(edit.from, edit.to, text);
    }
    return text;
}

// `text` with the first occurrence of each of `cuts` removed.
std::string without(std::string text, const std::vector<std::string>& cuts) {
    for (const std::string& cut : cuts) {
        replace_first(cut, "", text);
    }
    return text;
}

class ConsistencyTest : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    // Reads a database text as the driver reads the database file.
    void read_database(const std::string& text) {
        use_input_text(text);
        reading_database = true;
        read_simulation();
        reading_database = false;
        ASSERT_EQ(0, input_error_count) << capture->text();
        ASSERT_EQ(0, parse_error_count) << capture->text();
    }

    // Reads the input of simulation 1.
    void read_input(const std::string& text) {
        use_input_text(text);
        simulation_number = 1;
        read_simulation();
    }

    // Number of times `text` occurs in the output so far.
    int count_in_output(const std::string& text) const {
        const std::string all = capture->text();
        int count = 0;
        for (std::size_t at = all.find(text); at != std::string::npos;
             at = all.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    std::unique_ptr<capture_output> capture;
};

// The expected form of a rewritten reaction: its log K and delta H, and the coefficient of
// each species other than token 0 (the whole list: any other token is a fault).
struct expected_token {
    const char* name;
    double coef;
};

void expect_reaction(const reaction& r, const double log_k, const double delta_h,
                     const std::vector<expected_token>& tokens) {
    ASSERT_FALSE(r.token.empty());
    expect_close(log_k, r.logk[logk_25], 0.0, sum_tolerance);
    expect_close(delta_h, r.logk[logk_delta_h], 0.0, sum_tolerance);
    EXPECT_EQ(tokens.size() + 1, r.token.size());
    for (const expected_token& token : tokens) {
        SCOPED_TRACE(token.name);
        expect_close(token.coef, reaction_coef(r, token.name), 0.0, 1e-12);
    }
}

TEST_F(ConsistencyTest, RewritesSpeciesAndPhasesToMasterSpeciesWithHandCalculatedLogK) {
    read_database(base_database);
    ASSERT_TRUE(consistency_pass()) << capture->text();

    // Secondary species through secondary species:
    //   CO2: HCO3- + H+ = CO2 + H2O (6.352) with CO3-2 + H+ = HCO3- (10.329)
    //   gives CO3-2 + 2 H+ = CO2 + H2O, log K 16.681, delta H -14.899 - 9.177 = -24.076 kJ.
    //   CaHCO3+: 1.106 + 10.329 = 11.435; H2S from the S(-2) master HS- directly.
    struct species_case {
        const char* name;
        double log_k;
        double delta_h;
        std::vector<expected_token> tokens;
        double alk;             // sum of coefficient x master alkalinity
        double carbonate_coef;  // coefficient of CO3-2
    };
    const species_case cases[] = {
        {"HCO3-", 10.329, -14.899, {{"CO3-2", 1}, {"H+", 1}}, 2.0 - 1.0, 1.0},
        {"CO2", 16.681, -24.076, {{"CO3-2", 1}, {"H+", 2}, {"H2O", -1}}, 2.0 - 2.0, 1.0},
        {"CaHCO3+", 11.435, -14.899, {{"Ca+2", 1}, {"CO3-2", 1}, {"H+", 1}}, 1.0, 1.0},
        {"OH-", -14.0, 0.0, {{"H+", -1}, {"H2O", 1}}, 1.0, 0.0},
        {"H2S", 6.994, 0.0, {{"HS-", 1}, {"H+", 1}}, 1.0 - 1.0, 0.0},
        // Master species: the identity, log K 0, their own alkalinity.
        {"CH4", 0.0, 0.0, {{"CH4", 1}}, 0.0, 0.0},
        {"CO3-2", 0.0, 0.0, {{"CO3-2", 1}}, 2.0, 1.0},
    };
    for (const species_case& c : cases) {
        SCOPED_TRACE(c.name);
        const species* const s = species_find(c.name);
        ASSERT_NE(nullptr, s);
        expect_reaction(s->secondary_reaction, c.log_k, c.delta_h, c.tokens);
        expect_close(c.alk, s->alk, 0.0, 1e-12);
        expect_close(c.carbonate_coef, s->carbonate_coef, 0.0, 1e-12);
    }

    // The valence-state master C(-4), CH4, in terms of primary master species:
    //   CO2 + 8 H+ + 8 e- = CH4 + 2 H2O (22.61), then CO2 and HCO3- substituted:
    //   CO3-2 + 10 H+ + 8 e- = CH4 + 3 H2O, log K 22.61 + 6.352 + 10.329 = 39.291.
    const master* const c_minus_4 = master_find("C(-4)");
    ASSERT_NE(nullptr, c_minus_4);
    expect_reaction(c_minus_4->primary_reaction, 39.291, -24.076,
                    {{"CO3-2", 1}, {"H+", 10}, {"e-", 8}, {"H2O", -3}});
    EXPECT_DOUBLE_EQ(1.0, c_minus_4->element_coef);
    // A primary master species: identity with log K 0.
    const master* const carbon = master_find("C");
    ASSERT_NE(nullptr, carbon);
    expect_reaction(carbon->primary_reaction, 0.0, 0.0, {{"CO3-2", 1}});

    // The phase with the electron: S + 2 H+ + 2 e- = H2S (4.882) and H2S = HS- + H+ (-6.994)
    // give S + H+ + 2 e- = HS-, log K 4.882 - 6.994 = -2.112 for dissolution.
    const phase* const sulfur = phase_find("sulfur");
    ASSERT_NE(nullptr, sulfur);
    expect_reaction(sulfur->secondary_reaction, -2.112, 0.0, {{"H+", -1}, {"e-", -2}, {"HS-", 1}});
    const phase* const calcite = phase_find("Calcite");
    ASSERT_NE(nullptr, calcite);
    expect_reaction(calcite->secondary_reaction, -8.48, 0.0, {{"CO3-2", 1}, {"Ca+2", 1}});
}

TEST_F(ConsistencyTest, SetsMasterLinksWeightsAndElementLinks) {
    read_database(base_database);
    ASSERT_TRUE(consistency_pass()) << capture->text();

    EXPECT_EQ(species_find("CO3-2"), carbonate_species);
    // 2 x 1.008 + 15.999 g/mol, in kg.
    expect_close(0.018015, kg_per_mole_water, 1e-12);
    // gfw of C from the formula HCO3: 1.008 + 12.011 + 3 x 15.999.
    const master* const carbon = master_find("C");
    ASSERT_NE(nullptr, carbon);
    expect_close(61.016, carbon->gfw, 1e-12);

    // Masters are numbered by their position in the table sorted by element name.
    for (std::size_t i = 0; i < master_table.size(); ++i) {
        EXPECT_EQ(static_cast<int>(i), master_table[i]->number);
        if (i > 0) {
            EXPECT_LT(
                compare_nocase(master_table[i - 1]->element->name, master_table[i]->element->name),
                0);
        }
    }

    struct link_case {
        const char* species_name;
        const char* primary;    // element of the primary master, or "" for none
        const char* secondary;  // element of the valence-state master, or "" for none
    };
    const link_case links[] = {
        {"CO3-2", "C", "C(4)"}, {"CH4", "", "C(-4)"}, {"HS-", "", "S(-2)"},
        {"H2O", "O", "O(-2)"},  {"H+", "H", "H(1)"},  {"HCO3-", "", ""},
    };
    for (const link_case& c : links) {
        SCOPED_TRACE(c.species_name);
        const species* const s = species_find(c.species_name);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(std::string(c.primary),
                  s->primary_master != nullptr ? s->primary_master->element->name : "");
        EXPECT_EQ(std::string(c.secondary),
                  s->secondary_master != nullptr ? s->secondary_master->element->name : "");
    }

    // A valence state links to its own master and to the primary master of its element; the
    // electron's element "e" finds the master species E.
    const element* const c4 = element_store("C(4)");
    EXPECT_EQ(master_find("C(4)"), c4->master);
    EXPECT_EQ(master_find("C"), c4->primary);
    EXPECT_EQ(master_find("E"), element_store("e")->master);
}

TEST_F(ConsistencyTest, SelectsLogKAndAddsNamedExpressions) {
    read_database(base_database);
    read_input(R"(NAMED_EXPRESSIONS
Log_K_plain
    -log_k 2.0
    -delta_h 10.0 kJ
Log_K_analytic
    -analytical_expression 1.0 0.01 -100.0 0.5 1000.0
SOLUTION_SPECIES
Ca+2 + SO4-2 = CaSO4
    -log_k 2.3
    -delta_h 6.9 kJ
    -analytical_expression 2.0 0.0 -500.0 0.0 0.0
Ca+2 + H2O = CaOH+ + H+
    -log_k -12.78
    -add_logk Log_K_analytic 2.0
Ca+2 + 2 H2O = Ca(OH)2 + 2 H+
    -log_k -25.0
    -add_logk log_k_PLAIN -1
    -add_constant 0.5
END
)");
    ASSERT_EQ(0, input_error_count) << capture->text();
    ASSERT_TRUE(consistency_pass()) << capture->text();

    struct log_k_case {
        const char* name;
        logk_values expected;
    };
    const log_k_case cases[] = {
        // An analytical expression replaces log K and delta H.
        {"CaSO4", {0.0, 0.0, 2.0, 0.0, -500.0, 0.0, 0.0}},
        // Twice an analytical expression added to a plain log K keeps both parts.
        {"CaOH+", {-12.78, 0.0, 2.0, 0.02, -200.0, 1.0, 2000.0}},
        // -1 x (2.0, 10 kJ) and the constant 0.5: -25 - 2 + 0.5; names ignore case.
        {"Ca(OH)2", {-26.5, -10.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    for (const log_k_case& c : cases) {
        SCOPED_TRACE(c.name);
        const species* const s = species_find(c.name);
        ASSERT_NE(nullptr, s);
        for (int i = 0; i < logk_count; ++i) {
            SCOPED_TRACE(i);
            expect_close(c.expected[i], s->reaction.logk[i], 0.0, sum_tolerance);
            // Made of master species only, so the secondary reaction carries the same data.
            expect_close(c.expected[i], s->secondary_reaction.logk[i], 0.0, sum_tolerance);
        }
    }
}

TEST_F(ConsistencyTest, MissingNamedExpressionIsOneErrorAndStopsTheLaterEntries) {
    read_database(base_database);
    read_input(R"(NAMED_EXPRESSIONS
Log_K_plain
    -log_k 2.0
SOLUTION_SPECIES
Ca+2 + H2O = CaOH+ + H+
    -log_k -12.78
    -add_logk Not_there 1.0
    -add_logk Log_K_plain 1.0
END
)");
    ASSERT_EQ(0, input_error_count);
    EXPECT_THROW(consistency_pass(), stop_run);
    EXPECT_EQ(1,
              count_in_output("ERROR: Could not find named temperature expression, not_there\n"));
    EXPECT_EQ(1, input_error_count);
    const species* const s = species_find("CaOH+");
    ASSERT_NE(nullptr, s);
    EXPECT_DOUBLE_EQ(-12.78, s->reaction.logk[logk_25]);
    EXPECT_EQ(1, count_in_output("ERROR: Calculations terminating due to input errors."));
}

TEST_F(ConsistencyTest, MoleBalanceFormulaGivesHydrogenAndOxygenOfItsHPlusAndWater) {
    read_database(base_database);
    // The mass balances count this complex as Ca, C(4) with 3 O from water and 1 H from H+.
    read_input(R"(SOLUTION_SPECIES
Ca+2 + HCO3- = CaHCO3+
    -log_k 1.106
    -mole_balance CaH(1)C(4)O(-2)3
END
)");
    ASSERT_EQ(0, input_error_count) << capture->text();
    ASSERT_TRUE(consistency_pass()) << capture->text();
    const species* const s = species_find("CaHCO3+");
    ASSERT_NE(nullptr, s);
    EXPECT_DOUBLE_EQ(1.0, s->hydrogen_atoms);
    EXPECT_DOUBLE_EQ(3.0, s->oxygen_atoms);
}

TEST_F(ConsistencyTest, ChainOfTwentySubstitutionsIsNotReducible) {
    read_database(base_database);
    // Species k has k pairs of parentheses around Ca and is made from species k-1 with log K
    // 0.1; species 1 is made from the master species Ca+2. Species k needs k-1 substitutions.
    std::string input = "SOLUTION_SPECIES\n";
    std::string previous = "Ca";
    std::vector<std::string> names;
    for (int k = 1; k <= 21; ++k) {
        const std::string next = "(" + previous + ")";
        input += previous + "+2 = " + next + "+2\n    -log_k 0.1\n";
        names.push_back(next + "+2");
        previous = next;
    }
    input += "END\n";
    read_input(input);
    ASSERT_EQ(0, input_error_count) << capture->text();
    EXPECT_THROW(consistency_pass(), stop_run);

    // 19 substitutions: reduced to Ca+2 with 20 x 0.1.
    const species* const s20 = species_find(names[19]);
    ASSERT_NE(nullptr, s20);
    expect_reaction(s20->secondary_reaction, 2.0, 0.0, {{"Ca+2", 1}});
    // 20 substitutions: reported once, as a parse error.
    EXPECT_EQ(1, count_in_output("ERROR: Could not reduce equation to secondary master species, " +
                                 names[20] + "."));
    EXPECT_EQ(1, parse_error_count);
}

TEST_F(ConsistencyTest, OnlyH3OPlusBecomesTheHydrogenIon) {
    read_database(h3o_database);
    ASSERT_TRUE(consistency_pass()) << capture->text();
    EXPECT_EQ(species_find("H3O+"), hplus_species);
    EXPECT_EQ(nullptr, h3oplus_species);
    // OH- = 2 H2O - H3O+ with log K -14.
    const species* const oh = species_find("OH-");
    ASSERT_NE(nullptr, oh);
    expect_reaction(oh->secondary_reaction, -14.0, 0.0, {{"H3O+", -1}, {"H2O", 2}});
    expect_close(1.0, oh->alk, 0.0, 1e-12);
}

// ---- Database faults through the whole program

struct fault_case {
    const char* what;
    std::string database;
    std::string input;                  // input before the final solution block
    std::vector<std::string> messages;  // each must be in the output file
    std::vector<std::string> absent;    // none of these may be
    bool found_by_pass;                 // reported after the input has been read (not by a reader)
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const fault_case& c, std::ostream* out) {
    *out << c.what;
}

class DatabaseFaultTest : public ::testing::TestWithParam<fault_case> {};

TEST_P(DatabaseFaultTest, ReportsTheFaultAndStopsAfterTheInputOfTheSimulation) {
    const fault_case& c = GetParam();
    std::string directory;
    // The second simulation must never be read.
    const program_run run = run_vorlian(c.input + "SOLUTION 1\n    Ca 1\nEND\nSOLUTION 2\nEND\n",
                                        c.database, &directory);
    EXPECT_EQ(1, run.exit_code) << run.output;
    for (const std::string& message : c.messages) {
        EXPECT_NE(std::string::npos, run.output.find("ERROR: " + message + "\n"))
            << "missing: " << message << "\n"
            << run.output;
    }
    for (const std::string& message : c.absent) {
        EXPECT_EQ(std::string::npos, run.output.find(message)) << run.output;
    }
    // The pass reports after the echo of the whole first simulation; nothing is calculated.
    const std::size_t input_start = run.output.find("Reading input data for simulation 1.");
    ASSERT_NE(std::string::npos, input_start);
    const std::size_t first_error = run.output.find("ERROR:", input_start);
    EXPECT_NE(std::string::npos, first_error);
    const std::size_t last_echo = run.output.find("\tSOLUTION 1");
    if (c.found_by_pass) {
        EXPECT_LT(last_echo, first_error);
    }
    EXPECT_LT(last_echo, run.output.find("Stopping.\n"));
    EXPECT_EQ(std::string::npos, run.output.find("Reading input data for simulation 2."));
    EXPECT_EQ(std::string::npos, run.output.find("End of simulation."));
    EXPECT_NE(std::string::npos, run.output.find("Stopping.\n"));
    std::filesystem::remove_all(directory);
}

const std::string terminating = "Calculations terminating due to input errors.";

const fault_case fault_cases[] = {
    {"UnbalancedEquation",
     base_database,
     "SOLUTION_SPECIES\nCa+2 + 2 CO3-2 = CaCO3\n    -log_k 3.2\n",
     {"Equation is not charge balanced.", "Equation does not balance for element, C.",
      "Equation for species CaCO3 does not balance.", terminating},
     {},
     true},
    // Never defined: reported and stopped before any rewriting, so the unbalanced equation of
    // CaCO3 is not examined.
    {"SpeciesNeverDefined",
     base_database,
     "SOLUTION_SPECIES\nCa+2 + Zz-2 = CaZz\nCa+2 + 2 CO3-2 = CaCO3\n",
     {"Elements in species have not been tabulated, Zz-2.",
      "Reaction for species has not been defined, Zz-2.", terminating},
     {"does not balance"},
     true},
    {"MasterSpeciesIsNoSpecies",
     base_database,
     "SOLUTION_MASTER_SPECIES\nMg  Mg+2  0.0  Mg  24.305\n",
     {"Elements in species have not been tabulated, Mg+2.",
      "Reaction for species has not been defined, Mg+2.", terminating},
     {},
     true},
    {"BothHPlusAndH3OPlus",
     base_database,
     "SOLUTION_SPECIES\nH+ + H2O = H3O+\n",
     {"Can not define both H+ and H3O+ in solution_species."},
     {},
     true},
    {"MissingO2",
     without(base_database,
             {"O(0)     O2       0.0   O\n", "2 H2O = O2 + 4 H+ + 4 e-\n    -log_k  -86.08\n"}),
     "",
     {"O2(aq) not defined in solution_species.", terminating},
     {"H2(aq)"},
     true},
    {"MissingH2",
     without(base_database,
             {"H(0)     H2       0.0   H\n", "2 H+ + 2 e- = H2\n    -log_k  -3.15\n"}),
     "",
     {"H2(aq) not defined in solution_species.", terminating},
     {"O2(aq)"},
     true},
    // Without the electron the reduced species become master species of their own.
    {"MissingElectron",
     edited(base_database, {{"E        e-       0.0   0.0\n", ""},
                            {"e- = e-\n", ""},
                            {"2 H2O = O2 + 4 H+ + 4 e-\n", "O2 = O2\n"},
                            {"2 H+ + 2 e- = H2\n", "H2 = H2\n"},
                            {"CO2 + 8 H+ + 8 e- = CH4 + 2 H2O\n", "CH4 = CH4\n"},
                            {"SO4-2 + 9 H+ + 8 e- = HS- + 4 H2O\n", "HS- = HS-\n"},
                            {"Sulfur\n    S + 2 H+ + 2 e- = H2S\n", ""}}),
     "",
     {"e- not defined in solution_species.", terminating},
     {"O2(aq)", "H2(aq)"},
     true},
    {"ElementWithoutMasterSpecies",
     base_database,
     "SOLUTION_SPECIES\nMg+2 = Mg+2\n",
     {"No master species for element Mg.", "Could not find primary master species for Mg.",
      terminating},
     {},
     true},
    {"PhaseWithElementNotInDatabase",
     base_database,
     "PHASES\nMystery\n    CaZnCO3 = Ca+2 + CO3-2\n    -log_k 1.0\n",
     {"No master species for element Zn.", "Equation does not balance for element, Zn.",
      "Equation for phase Mystery does not balance.", terminating},
     {},
     true},
    {"MasterNameWithTwoElements",
     base_database,
     "SOLUTION_MASTER_SPECIES\nFeS  Ca+2  0.0  Ca  40.08\n",
     {"Element or valence name in SOLUTION_MASTER_SPECIES should include only one element, "
      "FeS.",
      terminating},
     {},
     true},
    // C(4) moved to HCO3- leaves CO3-2, the primary master species of C, without a valence
    // state.
    {"PrimaryMasterWithoutValenceState",
     base_database,
     "SOLUTION_MASTER_SPECIES\nC(4)  HCO3-  1.0  HCO3\n",
     {"Every primary master species for a redox element\n\tmust also be a secondary master "
      "species.\n\tCO3-2 is the primary master species for element C.\n\tAnother entry in "
      "SOLUTION_MASTER_SPECIES is needed.\n\tDefine species CO3-2 as a secondary master "
      "species for a valence state.\n\tFor example: \n\tC(0)\tCO3-2 alk gfw",
      terminating},
     {},
     true},
    // An input error counted by a reader stops the run at the end of the pass.
    {"InputErrorWhileReading",
     base_database,
     "KNOBS\n    -no_such_option\n",
     {"Unknown input in KNOBS keyword.", terminating},
     {},
     false},
};

INSTANTIATE_TEST_SUITE_P(Faults, DatabaseFaultTest, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<fault_case>& info) {
                             return std::string(info.param.what);
                         });

TEST(ConsistencyRun, CleanDatabaseRunsAndTheStopWritesTheLogFile) {
    std::string directory;
    const program_run clean = run_vorlian("SOLUTION 1\n    Ca 1\nEND\n", base_database, &directory);
    EXPECT_EQ(0, clean.exit_code) << clean.output;
    EXPECT_EQ(std::string::npos, clean.output.find("ERROR:")) << clean.output;
    std::filesystem::remove_all(directory);

    const program_run stopped =
        run_vorlian("SOLUTION_SPECIES\nCa+2 + 2 CO3-2 = CaCO3\nEND\n", base_database, &directory);
    EXPECT_EQ(1, stopped.exit_code);
    // Written without KNOBS -logfile: this line always reaches the log file.
    EXPECT_EQ("Calculations terminating due to input errors.\n",
              read_file(directory + "/vorlian.log"));
    std::filesystem::remove_all(directory);
}

// ---- Completion steps

std::vector<std::string> step_calls;  // names of the test steps in the order they ran
void gas_step() {
    step_calls.push_back("gas");
}
void pp_step() {
    step_calls.push_back("pp");
}
void inverse_step() {
    step_calls.push_back("inverse");
}
void isotope_master_step() {
    // Runs after the phases and before the water mass is taken from H2O.
    step_calls.push_back(phase_find("Sulfur") != nullptr &&
                                 has_reaction(phase_find("Sulfur")->secondary_reaction)
                             ? "isotope_masters"
                             : "isotope_masters too early");
}

TEST_F(ConsistencyTest, CompletionStepsRunInPassOrderOnceEach) {
    const std::vector<completion_step> saved = entity_completion_steps;
    step_calls.clear();
    // Registered out of order and twice: the pass order and single runs must result.
    add_entity_completion_step(completion_pp_assemblages, pp_step);
    add_entity_completion_step(completion_gas_phases, gas_step);
    add_entity_completion_step(completion_inverse, inverse_step);
    add_entity_completion_step(completion_isotope_masters, isotope_master_step);
    add_entity_completion_step(completion_gas_phases, gas_step);
    read_database(base_database);
    const bool ok = consistency_pass();
    entity_completion_steps = saved;
    EXPECT_TRUE(ok);
    const std::vector<std::string> expected = {"isotope_masters", "inverse", "gas", "pp"};
    EXPECT_EQ(expected, step_calls);
}

// ---- Range expansion

TEST_F(ConsistencyTest, ExpandsEveryRangeOfReactionsKineticsAndTemperatures) {
    simulation_number = 1;
    // Unsorted, as the readers leave the table: the re-sorting after one expansion moves a
    // range that has not been visited yet in front of the walk.
    const int starts[] = {9, 5, 1, 3};
    const int ends[] = {9, 6, 2, 4};
    for (int i = 0; i < 4; ++i) {
        irreversible_reaction& r = irreversible_reaction_store(starts[i]);
        r.user_number_end = ends[i];
        r.steps = {static_cast<double>(starts[i])};
    }
    kinetics& k = kinetics_store(1);
    k.user_number_end = 3;
    temperature& t = temperature_store(2);
    t.user_number_end = 3;
    t.temperatures = {40.0};

    expand_reaction_ranges();

    std::vector<int> numbers;
    for (const auto& r : irreversible_reactions) {
        numbers.push_back(r->user_number);
        EXPECT_EQ(r->user_number, r->user_number_end);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 9}), numbers);
    int index = 0;
    // A copy carries the source's contents.
    ASSERT_NE(nullptr, irreversible_reaction_search(6, index));
    EXPECT_EQ(std::vector<double>{5.0}, irreversible_reaction_search(6, index)->steps);

    ASSERT_EQ(3u, kinetics_sets.size());
    for (int n = 1; n <= 3; ++n) {
        const kinetics* const copy = kinetics_search(n, index);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(n, copy->user_number_end);
        if (n > 1) {
            EXPECT_EQ("Kinetics defined in simulation 1.", copy->description);
        }
    }
    ASSERT_EQ(2u, reaction_temperatures.size());
    ASSERT_NE(nullptr, temperature_search(3, index));
    EXPECT_EQ(std::vector<double>{40.0}, temperature_search(3, index)->temperatures);
}

// ---- Surface master species

TEST_F(ConsistencyTest, SurfaceComponentsGetTheirMasterAndAreSortedByIt) {
    read_database(base_database);
    read_input(R"(SURFACE_MASTER_SPECIES
Hfo_w   Hfo_wOH
Hfo_s   Hfo_sOH
SURFACE_SPECIES
Hfo_wOH = Hfo_wOH
Hfo_sOH = Hfo_sOH
END
)");
    ASSERT_EQ(0, input_error_count) << capture->text();
    consistency_species();
    ASSERT_EQ(0, input_error_count) << capture->text();

    // Element lists are sorted by name, so H comes before the site element: the scan must
    // pass over the aqueous master of H.
    auto totals_of = [](const std::vector<const char*>& names) {
        elt_list list;
        for (const char* name : names) {
            list.push_back(elt_list_entry{element_store(name), 1.0});
        }
        return list;
    };
    surface& surf = surface_store(1);
    surf.components.resize(2);
    surf.components[0].formula = "Hfo_wOH";
    surf.components[0].totals = totals_of({"H", "Hfo_w", "O"});
    surf.components[1].formula = "Hfo_sOH";
    surf.components[1].totals = totals_of({"H", "Hfo_s", "O"});

    consistency_surface_masters();
    EXPECT_EQ(0, input_error_count);
    ASSERT_EQ(2u, surf.components.size());
    EXPECT_EQ("Hfo_sOH", surf.components[0].formula);
    EXPECT_EQ(master_find("Hfo_s"), surf.components[0].master);
    EXPECT_EQ(master_find("Hfo_w"), surf.components[1].master);

    // An element without master species: warned about, counted, and nothing is sorted.
    surface& other = surface_store(2);
    other.components.resize(2);
    other.components[0].formula = "Hfo_wOH";
    other.components[0].totals = totals_of({"Hfo_w", "Qq"});
    other.components[1].formula = "Hfo_sOH";
    other.components[1].totals = totals_of({"Qq", "Hfo_s"});
    consistency_surface_masters();
    EXPECT_EQ(1, input_error_count);
    EXPECT_EQ(1, count_in_output("WARNING: Master species not in data base for Qq, skipping "
                                 "element."));
    EXPECT_EQ("Hfo_wOH", other.components[0].formula);
    EXPECT_EQ(master_find("Hfo_s"), other.components[1].master);
}

// ---- New solutions

TEST_F(ConsistencyTest, NewSolutionsAreCompletedAndUnnumberedOnesRenumbered) {
    read_database(base_database);
    consistency_species();
    for (int n = 1; n <= 5; ++n) {
        solution_store(n).newly_defined = false;
    }
    solution& fresh = solution_store(-1);
    fresh.newly_defined = true;
    const char* const names[] = {"S(6)", "ca", "H(1)", "Qq", "E", "Alk"};
    for (const char* name : names) {
        analysis_entry entry;
        entry.name = name;
        entry.value = 7.0;
        entry.moles = 3.0;
        fresh.analyses.push_back(entry);
    }
    // Given as 14c, 2H, 13C: sorted by element ignoring case, then by mass number.
    const struct {
        double number;
        const char* element_name;
    } isotopes[] = {{14.0, "c"}, {2.0, "H"}, {13.0, "C"}};
    for (const auto& given : isotopes) {
        isotope_entry entry;
        entry.isotope_number = given.number;
        entry.element_name = given.element_name;
        fresh.isotopes.push_back(entry);
    }
    // SAVE solution 7 is about to be written: the new solution goes above it.
    save.solution.in = true;
    save.solution.n_user = 7;
    save.solution.n_user_end = 7;
    use.solution.in = true;
    use.solution.n_user = -1;

    consistency_solutions();

    EXPECT_EQ(8, fresh.user_number);
    EXPECT_EQ(8, fresh.user_number_end);
    EXPECT_EQ(8, use.solution.n_user);
    ASSERT_EQ(6u, solutions.size());
    EXPECT_EQ(&fresh, solutions.back().get());

    // Sorted ignoring case; pH and pe lines keep their value with 0 moles; names without
    // master species keep their line with value 0.
    struct analysis_case {
        const char* name;
        double value;
        double moles;
    };
    const analysis_case expected[] = {
        {"Alk", 0.0, 3.0},  {"ca", 7.0, 3.0}, {"E", 7.0, 0.0},
        {"H(1)", 7.0, 0.0}, {"Qq", 0.0, 3.0}, {"S(6)", 7.0, 3.0},
    };
    ASSERT_EQ(6u, fresh.analyses.size());
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, fresh.analyses[i].name);
        EXPECT_DOUBLE_EQ(expected[i].value, fresh.analyses[i].value);
        EXPECT_DOUBLE_EQ(expected[i].moles, fresh.analyses[i].moles);
    }
    EXPECT_EQ(1, count_in_output(
                     "WARNING: Could not find element in database, Qq.\n\tConcentration is set "
                     "to zero."));
    // Warnings are not counted.
    EXPECT_EQ(0, input_error_count);
    ASSERT_EQ(3u, fresh.isotopes.size());
    EXPECT_DOUBLE_EQ(13.0, fresh.isotopes[0].isotope_number);
    EXPECT_DOUBLE_EQ(14.0, fresh.isotopes[1].isotope_number);
    EXPECT_EQ("H", fresh.isotopes[2].element_name);
}

TEST_F(ConsistencyTest, SeveralUnnumberedSolutionsTakeConsecutiveNumbers) {
    solution_store(3).newly_defined = false;
    solution& old_range = solution_store(4);
    old_range.newly_defined = false;
    old_range.user_number_end = 6;
    solution_store(-1).newly_defined = true;
    solution_store(-2).newly_defined = false;  // a working copy: not renumbered
    solution_store(-3).newly_defined = true;

    consistency_solutions();

    std::vector<int> numbers;
    for (const auto& s : solutions) {
        numbers.push_back(s->user_number);
    }
    // Above the end of the range 4-6, in table order of the new ones.
    EXPECT_EQ((std::vector<int>{-2, 3, 4, 7, 8}), numbers);
}

}  // namespace
}  // namespace vorlian
