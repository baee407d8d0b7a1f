// Tests of the thermodynamic data blocks: what each representative line stores, the error
// paths with their messages and counts, and redefinition of database entries in the input.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {
namespace {

// Feeds short keyword texts through read_simulation and checks what the reader leaves in the
// global tables of species, masters, phases and named expressions, in the LLNL lists and in the
// two error counters. A test hands its text over with use_input_text, or with read_database_text
// where the reading_database flag must be up, and then looks entries up by name. EveryOption loads
// one large text before each of its tests, while BlockErrors runs one bad input per table row. The
// tables persist between reads within a test, which the redefinition tests depend on. A
// capture_output must exist before the read whose messages it is to hold.
class DatabaseBlocks : public fresh_state {};

// Reads one simulation from `text` as the database is read.
int read_database_text(const std::string& text) {
    // The text has to be installed before the read. The flag is raised just for this one call, so
    // that a later read_simulation in the same test counts as ordinary input again.
    use_input_text(text);
    reading_database = true;
    // 1 means a simulation was read, even when errors were counted on the way; -1 means the input
    // is at its end. Callers therefore check the counters as well as this result.
    const int result = read_simulation();
    reading_database = false;
    return result;
}

// The order of the operands matters: && evaluates from left to right, so the counters are looked
// at after the read has had its chance to raise them.
bool load_test_database() {
    return read_database_text(read_file(source_path("tests/data/test.dat"))) == 1 &&
           input_error_count == 0 && parse_error_count == 0;
}

// Elements appear in the order the list holds them, with no sorting here, and each entry ends in a
// space. CaCO3 is expected as "C:1 Ca:1 O:3 ", so an expected string needs both the list's own
// order and the trailing space.
std::string describe(const elt_list& list) {
    std::string text;
    for (const elt_list_entry& entry : list) {
        text += format_message("%s:%g ", entry.element->name.c_str(), entry.coef);
    }
    return text;
}

// Walks the whole table instead of using a lookup, because a lookup returns one entry and would
// hide a duplicate left by a redefinition. The comparison is exact, so "Fe" counts neither "Fe(3)"
// nor "fe".
int count_masters(const std::string& element_name) {
    int count = 0;
    for (const std::unique_ptr<master>& m : master_table) {
        if (m->element != nullptr && m->element->name == element_name) {
            ++count;
        }
    }
    return count;
}

// Loads the stored reaction of a species or phase into the working reaction with the names
// and charges the balance check needs.
void load_for_balance(const reaction& r, const std::string& first_name, const double first_z) {
    // Tokens are appended below, so whatever an earlier reaction left must go first or the two
    // would be balanced together.
    work_reaction_clear();
    for (std::size_t i = 0; i < r.token.size(); ++i) {
        const species* s = r.token[i].species;
        work_token token;
        // Token 0 needs its name and charge from the caller. For a species they are its own, but
        // for a phase the stored token 0 points to the first product species: calcite would be
        // checked as CO3-2 with charge -2 instead of as CaCO3 with charge 0.
        token.name = i == 0 ? first_name : s->name;
        token.z = i == 0 ? first_z : s->charge;
        token.coef = r.token[i].coef;
        work_reaction.token.push_back(token);
    }
}

TEST_F(DatabaseBlocks, TeachingDatabaseLoadsAndEveryEquationBalances) {
    ASSERT_TRUE(load_test_database());
    // The three counts pin the size of test.dat. Adding or removing an entry there means changing
    // them here; the phase count takes in the exchange species that are copied to the phase table.
    EXPECT_EQ(34u, species_table.size());
    EXPECT_EQ(22u, master_table.size());
    EXPECT_EQ(12u, phase_table.size());
    for (const std::unique_ptr<species>& s : species_table) {
        SCOPED_TRACE(s->name);
        // No species is left as a mere placeholder.
        EXPECT_TRUE(has_reaction(s->reaction));
        EXPECT_FALSE(s->composition.empty());
        load_for_balance(s->reaction, s->name, s->charge);
        EXPECT_TRUE(check_equation_balance(true));
    }
    for (const std::unique_ptr<phase>& p : phase_table) {
        SCOPED_TRACE(p->name);
        // Copies of exchange species also sit in the phase table. Their reactions were already
        // checked in the species loop, and their token 0 is the species itself and not a formula.
        if (p->phase_type != type_solid) {
            continue;
        }
        // get_token starts at pos and gives back the charge of the formula in z. The name it
        // returns is not used, since the full formula is passed on as the name of token 0.
        std::size_t pos = 0;
        std::string name;
        double z = 0.0;
        ASSERT_TRUE(get_token(p->formula, pos, name, z));
        load_for_balance(p->reaction, p->formula, z);
        EXPECT_TRUE(check_equation_balance(false));
    }
    // The pointers to special species are set while the database is read. h3oplus_species stays
    // null because this database writes its proton as H+.
    ASSERT_NE(nullptr, hplus_species);
    EXPECT_EQ("H+", hplus_species->name);
    ASSERT_NE(nullptr, water_species);
    EXPECT_EQ(type_h2o, water_species->species_type);
    ASSERT_NE(nullptr, electron_species);
    EXPECT_EQ(type_emin, electron_species->species_type);
    ASSERT_NE(nullptr, h2_species);
    ASSERT_NE(nullptr, o2_species);
    EXPECT_EQ(nullptr, h3oplus_species);
    // The round values the hand calculations rely on.
    EXPECT_DOUBLE_EQ(-14.0, species_find("OH-")->log_k_data[logk_25]);
    EXPECT_DOUBLE_EQ(10.0, species_find("HCO3-")->log_k_data[logk_25]);
    EXPECT_DOUBLE_EQ(-8.5, phase_find("calcite")->log_k_data[logk_25]);
    // The potential belongs to the surface Hfo and not to a single site type, so one master has to
    // serve it.
    EXPECT_EQ(1, count_masters("Hfo_psi"));
}

// A database text that uses every block and option of the thermodynamic data blocks.
const char* const every_option_database = R"(
SOLUTION_MASTER_SPECIES
H       H+      -1.0   H       1.008
H(1)    H+      -1.0   0.0
E       e-       0.0   0.0     0.0
O       H2O      0.0   O       16.0
O(-2)   H2O      0.0   0.0
Ca      Ca++     0.0   Ca      40.08
C       CO3--    2.0   HCO3    12.011
C(+4)   CO3-2    2.0   HCO3
Fe      Fe+2     0.0   Fe      55.85
Fe(+3)  Fe+3    -2.0   55.85
Na      Na+      0.0   22.99   22.99
SOLUTION_SPECIES
H+ = H+
e- = e-
H2O = H2O
Ca+2 = Ca+2
    -gamma 5.0 0.165
CO3-2 = CO3-2
    -gamma 5.4
Na+ = Na+
    -llnl_gamma 4.0
Fe+2 = Fe+2
    -llnl_gamma
H2O = OH- + H+
    -log_k -14.0
    -delta_h 13.362 kcal
CO3-2 + H+ = HCO3-
    -logk = 10.3
    -deltah -3561 cal
CO3-2 + 2 H+ = CO2 + H2O
    -log_k 16.7
    -delta_h -22.0 kJ
    -co2_llnl_gamma
    -analytical_expression 464.1965 0.09344813 -26986.16 -165.75951 2248628.9
Ca+2 + CO3-2 = CaCO3
    -log_k 3.2
    -delta_h 3900 J
    -ae 1 2
    -add_logk Log_K_extra 2.0
    -add_log_k other
    -add_constant 0.25
    -no_check
Ca+2 + HCO3- = CaHCO3+
    -log_k 1.1
    -delta_h 5
    -a_e 1.0 2.0 3.0 4.0 5.0
    -no_check
    -check
    -mb CaHCO3
Fe+2 = Fe+3 + e-
    -log_k -13.02
    -mole_balance Fe(+3)
Ca+2 + 2 H2O = Ca(OH)2 + 2 H+
    -activity_water
EXCHANGE_MASTER_SPECIES
X       X-
Y       Y-
EXCHANGE_SPECIES
X- = X-
Na+ + X- = NaX
    -gamma 4.0 0.075
Ca+2 + 2 X- = CaX2
    -gamma 0 0
    -log_k 0.8
    -offset 0.2
H+ + X- = HX
    -davies
Fe+2 + 2 X- = FeX2
    -llnl_gamma 6.0
    -mass_balance FeX2
Y- = Y-
Na+ + Y- = NaY
    -gamma 4.0
SURFACE_MASTER_SPECIES
Hfo_w   Hfo_wOH
Hfo_s   Hfo_sOH
Sfo     SfoOH
SURFACE_SPECIES
Hfo_wOH = Hfo_wOH
Hfo_wOH + H+ = Hfo_wOH2+
    -log_k 7.29
    -offset -1.0
Hfo_sOH = Hfo_sOH
2 Hfo_sOH + Ca+2 = (Hfo_sO)2Ca + 2 H+
    -log_k -4.0
    -mole_balance (Hfo_sO)2Ca
SfoOH = SfoOH
PHASES
Calcite
    CaCO3 = CO3-2 + Ca+2
    -log_k -8.48
    -delta_h -2.297 kcal
    -analytic -171.9065 -0.077993 2839.319 71.595
CO2(g)
    CO2 = CO2
    -log_k -1.468
    -add_logk Log_K_extra
    -add_constant -0.1
    -no_check
NAMED_EXPRESSIONS
Log_K_extra
    -log_k 1.5
    -delta_h 2 kcal
Log_alpha_test
    -ln_alpha1000 1000 2000 0 0 -1000
NAMED_LOG_K
Other
    -logk 0.5
NAMED_ANALYTICAL_EXPRESSION
Third
    -ae 1 2 3
    -ln_alpha1000 1000
NAMED_ANALYTICAL_EXPRESSIONS
Fourth
    -deltah 1000 J
LLNL_AQUEOUS_MODEL_PARAMETERS
-temperatures
     0.0100   25.0000   60.0000
   100.0000
-dh_a  0.4939 0.5114 2*0.55
-dh_b  4*0.3
-bdot  0.0374 0.0410
       0.0438 0.0460
-co2_coefs -1.0312 0.0012806 255.9 0.4445 -0.001606
END
)";

// Reloads the text above for each test, so a test may change the tables without disturbing the
// others. A new option or block belongs in that text, with its expected result added to the
// matching case table below.
class EveryOption : public DatabaseBlocks {
protected:
    void SetUp() override {
        // The base set-up has to come first, so that the tables it prepares are in place before
        // the text fills them.
        DatabaseBlocks::SetUp();
        const capture_output capture;
        // A fatal failure here leaves SetUp at once, and GoogleTest then skips the test body, so
        // no test looks at half-loaded tables.
        ASSERT_EQ(1, read_database_text(every_option_database));
        // Copied out because capture ends with this function, while the tests need the text later.
        messages = capture.text();
    }
    std::string messages;  // everything the blocks reported
};

TEST_F(EveryOption, LoadsWithOnlyTheExpectedWarnings) {
    EXPECT_EQ(0, input_error_count);
    EXPECT_EQ(0, parse_error_count);
    // The output also holds the echoed keyword lines; the messages are the warnings alone.
    EXPECT_EQ(std::string::npos, messages.find("ERROR:"));
    // The warnings are collected into one string and compared as a whole, so an extra, missing or
    // reordered warning fails the test. A search for each expected message would let an extra one
    // through.
    std::string warnings;
    for (std::size_t at = messages.find("WARNING:"); at != std::string::npos;
         at = messages.find("WARNING:", at + 1)) {
        // Takes the text from "WARNING:" up to and including the line end; the + 1 keeps the
        // newline. The next search starts at + 1 too, as otherwise it would find the same warning
        // for ever.
        warnings += messages.substr(at, messages.find('\n', at) - at + 1);
    }
    // In text order these come from -gamma 5.4 on CO3-2, which lacks b, from -llnl_gamma with no
    // value on Fe+2, from -gamma 4.0 on NaY, and from Third, where -ln_alpha1000 follows -ae. They
    // are warnings and not errors: the absent values stay 0, as SpeciesFields checks.
    EXPECT_EQ(
        "WARNING: Expecting 2 activity-coefficient parameters, a and b.\n"
        "WARNING: Expecting activity-coefficient parameter, a.\n"
        "WARNING: Expecting 2 activity-coefficient parameters, a and b.\n"
        "WARNING: Analytical expression previously defined for third in NAMED_EXPRESSIONS\n",
        warnings);
    // The second line of this warning has no "WARNING:" of its own, so the loop above cuts it off
    // and it is checked separately.
    EXPECT_NE(std::string::npos,
              messages.find("NAMED_EXPRESSIONS\nAnalytical expression will be overwritten.\n"));
}

// Holds one row per species, so that options, defaults and unit conversions are checked together.
// The defaults matter as much as the options: a species without any activity option shows which
// model its charge and type select.
TEST_F(EveryOption, SpeciesFields) {
    // kcal and cal are converted with 4.184 J/cal; J with 0.001 kJ/J.
    struct species_case {
        const char* name;
        double charge;
        int species_type;
        // Without an option, a charged aqueous species gets the Davies form and a neutral one such
        // as CaCO3 gets b_mu, while H2O and e- are ideal. An option overrides this, as
        // -co2_llnl_gamma does for CO2 and -activity_water for Ca(OH)2.
        int activity_model;
        // Expected to be 3 where no exchange activity option was given, which includes X- itself
        // and the aqueous and surface species. In EXCHANGE_SPECIES, -gamma, -davies and
        // -llnl_gamma set this field, and activity_model stays activity_model_exchange.
        int exchange_activity_model;
        double gamma_a;
        // Neutral aqueous species without -gamma hold 0.1 here. Exchange species on the Davies
        // form hold 99.9, whether they got there by -davies or by -gamma 0 0.
        double gamma_b;
        // Counts the exchange or surface sites in the formula: 1 for NaX, 2 for CaX2 and 2 for
        // (Hfo_sO)2Ca. Aqueous and potential species have 0.
        double equivalents;
        const char* composition;
        // Slot 0 is log K, slot 1 is delta H in kJ, and the analytical coefficients follow from
        // slot 2. Values left out of the braces are zero, so {-13.02} also states that there is no
        // delta H and no expression.
        logk_values log_k_data;
        // Records the unit that was written, although the stored value is in kJ: 0 for kcal, 1 for
        // cal, 2 for kJ and 3 for J. It is 2 when no unit or no -delta_h is given, as for CaHCO3+
        // with a plain 5.
        int delta_h_units;
        // The last option wins: CaHCO3+ has -no_check followed by -check and ends up true, while
        // CaCO3 has just -no_check and ends up false.
        bool check_balance;
    };
    // Expected values are written as the products the reader forms, which shows their origin. For
    // HCO3-, -3561 cal * 0.001 * 4.184 gives -14.899224 kJ; for CaCO3, 3900 J gives 3.9 kJ. An
    // offset is added to log K once and not kept apart: Hfo_wOH2+ stores 7.29 - 1.0 = 6.29.
    const species_case cases[] = {
        {"H+", 1, type_hplus, activity_model_davies, 3, 0, 0, 0, "H:1 ", {}, 2, true},
        {"e-", -1, type_emin, activity_model_ideal, 3, 0, 0, 0, "e:1 ", {}, 2, true},
        {"H2O", 0, type_h2o, activity_model_ideal, 3, 0, 0.1, 0, "H:2 O:1 ", {}, 2, true},
        {"Ca+2", 2, type_aq, activity_model_dh, 3, 5.0, 0.165, 0, "Ca:1 ", {}, 2, true},
        {"CO3-2", -2, type_aq, activity_model_dh, 3, 5.4, 0, 0, "C:1 O:3 ", {}, 2, true},
        {"Na+", 1, type_aq, activity_model_llnl, 3, 4.0, 0, 0, "Na:1 ", {}, 2, true},
        {"Fe+2", 2, type_aq, activity_model_llnl, 3, 0, 0, 0, "Fe:1 ", {}, 2, true},
        {"OH-",
         -1,
         type_aq,
         activity_model_davies,
         3,
         0,
         0,
         0,
         "H:1 O:1 ",
         {-14.0, 13.362 * 4.184, 0, 0, 0, 0, 0},
         0,
         true},
        {"HCO3-",
         -1,
         type_aq,
         activity_model_davies,
         3,
         0,
         0,
         0,
         "C:1 H:1 O:3 ",
         {10.3, -3561 * 0.001 * 4.184, 0, 0, 0, 0, 0},
         1,
         true},
        {"CO2",
         0,
         type_aq,
         activity_model_co2_llnl,
         3,
         0,
         0.1,
         0,
         "C:1 O:2 ",
         {16.7, -22.0, 464.1965, 0.09344813, -26986.16, -165.75951, 2248628.9},
         2,
         true},
        {"CaCO3",
         0,
         type_aq,
         activity_model_b_mu,
         3,
         0,
         0.1,
         0,
         "C:1 Ca:1 O:3 ",
         {3.2, 3.9, 1, 2, 0, 0, 0},
         3,
         false},
        {"CaHCO3+",
         1,
         type_aq,
         activity_model_davies,
         3,
         0,
         0,
         0,
         "C:1 Ca:1 H:1 O:3 ",
         {1.1, 5.0, 1, 2, 3, 4, 5},
         2,
         true},
        {"Fe+3", 3, type_aq, activity_model_davies, 3, 0, 0, 0, "Fe:1 ", {-13.02}, 2, true},
        {"Ca(OH)2", 0, type_aq, activity_model_water, 3, 0, 0.1, 0, "Ca:1 H:2 O:2 ", {}, 2, true},
        {"X-", -1, type_ex, activity_model_exchange, 3, 0, 0, 1, "X:1 ", {}, 2, true},
        {"NaX",
         0,
         type_ex,
         activity_model_exchange,
         activity_model_dh,
         4.0,
         0.075,
         1,
         "Na:1 X:1 ",
         {},
         2,
         true},
        // -gamma 0 0 selects the Davies form; -offset adds to log K.
        {"CaX2",
         0,
         type_ex,
         activity_model_exchange,
         activity_model_davies,
         0,
         99.9,
         2,
         "Ca:1 X:2 ",
         {0.8 + 0.2},
         2,
         true},
        {"HX",
         0,
         type_ex,
         activity_model_exchange,
         activity_model_davies,
         0,
         99.9,
         1,
         "H:1 X:1 ",
         {},
         2,
         true},
        {"FeX2",
         0,
         type_ex,
         activity_model_exchange,
         activity_model_llnl,
         6.0,
         0,
         2,
         "Fe:1 X:2 ",
         {},
         2,
         true},
        {"NaY",
         0,
         type_ex,
         activity_model_exchange,
         activity_model_dh,
         4.0,
         0,
         1,
         "Na:1 Y:1 ",
         {},
         2,
         true},
        {"Hfo_wOH",
         0,
         type_surf,
         activity_model_surface,
         3,
         0,
         0,
         1,
         "H:1 Hfo_w:1 O:1 ",
         {},
         2,
         true},
        {"Hfo_wOH2+",
         1,
         type_surf,
         activity_model_surface,
         3,
         0,
         0,
         1,
         "H:2 Hfo_w:1 O:1 ",
         {7.29 - 1.0},
         2,
         true},
        // Two surface sites bound in one species.
        {"(Hfo_sO)2Ca",
         0,
         type_surf,
         activity_model_surface,
         3,
         0,
         0,
         2,
         "Ca:1 Hfo_s:2 O:2 ",
         {-4.0},
         2,
         true},
        {"Hfo_psi", 0, type_surf_psi, activity_model_b_mu, 3, 0, 0, 0, "Hfo_psi:1 ", {}, 2, true},
        {"Sfo_psi", 0, type_surf_psi, activity_model_b_mu, 3, 0, 0, 0, "Sfo_psi:1 ", {}, 2, true},
    };
    for (const species_case& c : cases) {
        SCOPED_TRACE(c.name);
        const species* s = species_find(c.name);
        // ASSERT and not EXPECT, since the checks below go through this pointer.
        ASSERT_NE(nullptr, s);
        EXPECT_DOUBLE_EQ(c.charge, s->charge);
        EXPECT_EQ(c.species_type, s->species_type);
        EXPECT_EQ(c.activity_model, s->activity_model);
        EXPECT_EQ(c.exchange_activity_model, s->exchange_activity_model);
        EXPECT_DOUBLE_EQ(c.gamma_a, s->gamma_a);
        EXPECT_DOUBLE_EQ(c.gamma_b, s->gamma_b);
        EXPECT_DOUBLE_EQ(c.equivalents, s->equivalents);
        EXPECT_EQ(c.composition, describe(s->composition));
        for (int i = 0; i < logk_count; ++i) {
            // Unit conversions are products of two or three decimals: a few ulps.
            expect_close(c.log_k_data[i], s->log_k_data[i], 1e-14);
        }
        EXPECT_EQ(c.delta_h_units, s->delta_h_units);
        EXPECT_EQ(c.check_balance, s->check_balance);
        // The defining reaction is stored with token 0 the species and log K data zero.
        ASSERT_TRUE(has_reaction(s->reaction));
        // Compares addresses and not names: the reaction must point to the very entry in the
        // table, or a later redefinition in place would not reach it.
        EXPECT_EQ(s, s->reaction.token[0].species);
        EXPECT_DOUBLE_EQ(-1.0, s->reaction.token[0].coef);
        // The numbers read from the block stay in log_k_data at this stage. reaction.logk is
        // filled by consistency_pass, as TemperatureRangesAndLogKTables shows.
        for (const double value : s->reaction.logk) {
            EXPECT_DOUBLE_EQ(0.0, value);
        }
    }
}

TEST_F(EveryOption, AtomCountsMoleBalancesAndNamedAdditions) {
    const species* co2 = species_find("CO2");
    EXPECT_DOUBLE_EQ(1.0, co2->carbon_atoms);
    EXPECT_DOUBLE_EQ(2.0, co2->oxygen_atoms);
    EXPECT_DOUBLE_EQ(0.0, co2->hydrogen_atoms);
    const species* hco3 = species_find("HCO3-");
    EXPECT_DOUBLE_EQ(1.0, hco3->hydrogen_atoms);

    // -mb keeps both the text of the formula and the composition parsed from it. Here the two
    // agree with the species itself; Fe+3 below is the case where they differ.
    const species* cahco3 = species_find("CaHCO3+");
    ASSERT_TRUE(cahco3->mole_balance.has_value());
    EXPECT_EQ("CaHCO3", *cahco3->mole_balance);
    ASSERT_TRUE(cahco3->balance_composition.has_value());
    EXPECT_EQ("C:1 Ca:1 H:1 O:3 ", describe(*cahco3->balance_composition));
    // The mole-balance formula is read with valence states: Fe(+3) is Fe(3).
    const species* fe3 = species_find("Fe+3");
    ASSERT_TRUE(fe3->balance_composition.has_value());
    EXPECT_EQ("Fe(3):1 ", describe(*fe3->balance_composition));
    // -mass_balance and -mole_balance are spellings of the same option as -mb, and exchange and
    // surface species take it too.
    EXPECT_EQ("Fe:1 X:2 ", describe(*species_find("FeX2")->balance_composition));
    EXPECT_EQ("Ca:1 Hfo_s:2 O:2 ", describe(*species_find("(Hfo_sO)2Ca")->balance_composition));
    // Without the option the field is empty, and not a copy of the species' own formula.
    EXPECT_FALSE(species_find("Ca+2")->mole_balance.has_value());

    const species* caco3 = species_find("CaCO3");
    // Named additions and constants share one list in the order they were written. The size is
    // asserted first because the entries are then indexed.
    ASSERT_EQ(3u, caco3->add_logk.size());
    EXPECT_EQ("Log_K_extra", caco3->add_logk[0].name);
    EXPECT_DOUBLE_EQ(2.0, caco3->add_logk[0].coef);
    // Without a number the named expression is added once.
    EXPECT_EQ("other", caco3->add_logk[1].name);
    EXPECT_DOUBLE_EQ(1.0, caco3->add_logk[1].coef);
    // A constant has no name of its own, so it is stored under this reserved one, with the value
    // in coef. -add_constant 0.25 thus becomes 0.25 times a pseudo-expression.
    EXPECT_EQ("XconstantX", caco3->add_logk[2].name);
    EXPECT_DOUBLE_EQ(0.25, caco3->add_logk[2].coef);
}

// Covers the three master blocks. Rows differ mainly in how the fourth and fifth columns of the
// solution block are taken, and in which entries are made without being written.
TEST_F(EveryOption, MasterSpeciesFields) {
    struct master_case {
        // The name as stored, with the plus sign of a valence dropped: C(+4) becomes C(4) and
        // Fe(+3) becomes Fe(3), while O(-2) keeps its minus.
        const char* element;
        const char* species;
        int master_type;
        // True for a plain element name, false for one with a valence state such as H(1).
        bool is_primary;
        double alk;
        // The fourth input column is either a number, stored here, or a formula, stored in
        // gfw_formula with this field left at 0. Na has 22.99 here; Ca has the formula "Ca"
        // instead.
        double gfw;
        const char* gfw_formula;  // "" for none
        // Comes from the fifth column and belongs to the element. Fe(+3) has no fifth column, so
        // its 55.85 lands in gfw and the element weight stays 0.
        double element_gfw;
    };
    const master_case cases[] = {
        {"H", "H+", type_aq, true, -1.0, 0, "H", 1.008},
        // A valence state is an element of its own, without weight.
        {"H(1)", "H+", type_aq, false, -1.0, 0, "", 0},
        // The electron's element takes no weight even when one is written.
        {"E", "e-", type_aq, true, 0, 0, "", 0},
        {"O(-2)", "H2O", type_aq, false, 0, 0, "", 0},
        // Ca++ names the species Ca+2 defined later in SOLUTION_SPECIES.
        {"Ca", "Ca+2", type_aq, true, 0, 0, "Ca", 40.08},
        {"C", "CO3-2", type_aq, true, 2.0, 0, "HCO3", 12.011},
        {"C(4)", "CO3-2", type_aq, false, 2.0, 0, "HCO3", 0},
        {"Fe(3)", "Fe+3", type_aq, false, -2.0, 55.85, "", 0},
        {"Na", "Na+", type_aq, true, 0, 22.99, "", 22.99},
        {"X", "X-", type_ex, true, 0, 0, "", 0},
        {"Y", "Y-", type_ex, true, 0, 0, "", 0},
        {"Hfo_w", "Hfo_wOH", type_surf, true, 0, 0, "", 0},
        {"Hfo_s", "Hfo_sOH", type_surf, true, 0, 0, "", 0},
        {"Hfo_psi", "Hfo_psi", type_surf_psi, true, 0, 0, "", 0},
        {"Sfo", "SfoOH", type_surf, true, 0, 0, "", 0},
        {"Sfo_psi", "Sfo_psi", type_surf_psi, true, 0, 0, "", 0},
    };
    for (const master_case& c : cases) {
        SCOPED_TRACE(c.element);
        int index = 0;
        const master* m = master_find_exact(c.element, index);
        ASSERT_NE(nullptr, m);
        // Hfo_w and Hfo_s are two sites of the surface Hfo, yet one Hfo_psi master must result. A
        // second one would pass the lookup above and is caught here.
        EXPECT_EQ(1, count_masters(c.element));
        ASSERT_NE(nullptr, m->species);
        // The master must share the entry that the species block filled in, even though its line
        // comes first in the text and names a species not yet defined.
        EXPECT_EQ(species_find(c.species), m->species);
        EXPECT_EQ(c.master_type, m->master_type);
        EXPECT_EQ(c.is_primary, m->is_primary);
        EXPECT_DOUBLE_EQ(c.alk, m->alk);
        EXPECT_DOUBLE_EQ(c.gfw, m->gfw);
        EXPECT_EQ(c.gfw_formula, m->gfw_source_formula.value_or(""));
        EXPECT_DOUBLE_EQ(c.element_gfw, m->element->gfw);
    }
    int index = 0;
    // The exact lookup does not convert the valence, so the spelling used in the input finds
    // nothing and callers have to pass Fe(3).
    EXPECT_EQ(nullptr, master_find_exact("Fe(+3)", index));
}

// No line of the text writes Hfo_psi, so its reaction has to be supplied by the reader. Hfo_psi =
// Hfo_psi is stored as two tokens that point to the same species, with coefficients -1 and +1 and
// log K zero.
TEST_F(EveryOption, SurfacePotentialSpeciesHasTheIdentityReaction) {
    const species* psi = species_find("Hfo_psi");
    ASSERT_NE(nullptr, psi);
    ASSERT_EQ(2u, psi->reaction.token.size());
    EXPECT_EQ(psi, psi->reaction.token[0].species);
    EXPECT_DOUBLE_EQ(-1.0, psi->reaction.token[0].coef);
    EXPECT_EQ(psi, psi->reaction.token[1].species);
    EXPECT_DOUBLE_EQ(1.0, psi->reaction.token[1].coef);
    for (const double value : psi->reaction.logk) {
        EXPECT_DOUBLE_EQ(0.0, value);
    }
}

// An exchange species can also be looked up as a phase, so the copy has to agree with the species
// in composition and reaction. A change in how one is stored must be carried over to the other.
TEST_F(EveryOption, ExchangeSpeciesAreCopiedToPhases) {
    for (const char* name : {"X-", "NaX", "CaX2", "HX", "FeX2", "NaY"}) {
        SCOPED_TRACE(name);
        const species* s = species_find(name);
        const phase* p = phase_find(name);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(type_ex, p->phase_type);
        // Off in the copy although the species itself has it on: the equation is checked once, as
        // a species.
        EXPECT_FALSE(p->check_balance);
        EXPECT_EQ(name, p->formula);
        EXPECT_EQ(describe(s->composition), describe(p->composition));
        ASSERT_EQ(s->reaction.token.size(), p->reaction.token.size());
        for (std::size_t i = 0; i < s->reaction.token.size(); ++i) {
            // The tokens of both reactions point to the same species entries; the copy does not
            // get species of its own.
            EXPECT_EQ(s->reaction.token[i].species, p->reaction.token[i].species);
            EXPECT_DOUBLE_EQ(s->reaction.token[i].coef, p->reaction.token[i].coef);
        }
    }
}

TEST_F(EveryOption, PhaseFields) {
    // Phase lookup ignores case, while the entry keeps the spelling of its definition, as the next
    // checks show.
    const phase* calcite = phase_find("CALCITE");
    ASSERT_NE(nullptr, calcite);
    EXPECT_EQ("Calcite", calcite->name);
    EXPECT_EQ("CaCO3", calcite->formula);
    EXPECT_EQ(type_solid, calcite->phase_type);
    EXPECT_EQ("C:1 Ca:1 O:3 ", describe(calcite->composition));
    // Delta H is -2.297 kcal * 4.184 = -9.610648 kJ. The four -analytic values fill slots 2 to 5
    // and the last slot stays 0.
    const logk_values expected = {-8.48, -2.297 * 4.184, -171.9065, -0.077993, 2839.319, 71.595, 0};
    for (int i = 0; i < logk_count; ++i) {
        // One product of decimals: a few ulps.
        expect_close(expected[i], calcite->log_k_data[i], 1e-14);
    }
    EXPECT_EQ(delta_h_kcal, calcite->delta_h_units);
    EXPECT_TRUE(calcite->check_balance);
    // Token 0 stands for the phase and carries the first product species.
    const reaction& r = calcite->reaction;
    ASSERT_EQ(3u, r.token.size());
    EXPECT_EQ(species_find("CO3-2"), r.token[0].species);
    EXPECT_DOUBLE_EQ(-1.0, r.token[0].coef);
    EXPECT_EQ(species_find("CO3-2"), r.token[1].species);
    EXPECT_EQ(species_find("Ca+2"), r.token[2].species);
    EXPECT_DOUBLE_EQ(1.0, r.token[2].coef);

    // CO2(g) carries the options that Calcite lacks. An -add_logk without a number counts once,
    // and a negative -add_constant is kept with its sign.
    const phase* co2 = phase_find("co2(G)");
    ASSERT_NE(nullptr, co2);
    EXPECT_FALSE(co2->check_balance);
    ASSERT_EQ(2u, co2->add_logk.size());
    EXPECT_EQ("Log_K_extra", co2->add_logk[0].name);
    EXPECT_DOUBLE_EQ(1.0, co2->add_logk[0].coef);
    EXPECT_EQ("XconstantX", co2->add_logk[1].name);
    EXPECT_DOUBLE_EQ(-0.1, co2->add_logk[1].coef);
}

// Checks that the four spellings of the block keyword lead to the same table, and that lookups
// work in any case.
TEST_F(EveryOption, NamedExpressionFields) {
    // For 1000 ln(alpha) = A, log10(alpha) is A / (1000 ln 10). An input of 1000 therefore becomes
    // 1 / ln 10, about 0.4343, and 2000 becomes about 0.8686.
    const double ln10 = std::log(10.0);
    struct named_case {
        const char* name;
        logk_values log_k_data;
        int delta_h_units;
    };
    // Third shows that a second expression replaces the first as a whole: -ae 1 2 3 filled three
    // slots, but after -ln_alpha1000 1000 the second and third are 0 and not 2 and 3. In fourth,
    // 1000 J is stored as 1.0 kJ and the unit is still recorded as joules.
    const named_case cases[] = {
        {"Log_K_extra", {1.5, 2 * 4.184, 0, 0, 0, 0, 0}, delta_h_kcal},
        // 1000 ln(alpha) coefficients become log10(alpha) coefficients.
        {"LOG_ALPHA_TEST", {0, 0, 1 / ln10, 2 / ln10, 0, 0, -1 / ln10}, delta_h_kjoules},
        {"other", {0.5}, delta_h_kjoules},
        {"Third", {0, 0, 1 / ln10, 0, 0, 0, 0}, delta_h_kjoules},
        {"fourth", {0, 1.0}, delta_h_joules},
    };
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A modifiable copy, because logk_find changes its argument to the stored spelling. The
        // name check below relies on that: LOG_ALPHA_TEST could not equal the name of an entry
        // defined as Log_alpha_test otherwise.
        std::string name = c.name;
        const logk* l = logk_find(name);
        ASSERT_NE(nullptr, l);
        EXPECT_EQ(name, l->name);
        for (int i = 0; i < logk_count; ++i) {
            // A division by 1000 ln 10: a few ulps.
            expect_close(c.log_k_data[i], l->log_k_data[i], 1e-14);
        }
        EXPECT_EQ(c.delta_h_units, l->delta_h_units);
    }
}

// A list goes on over following lines until the next option, and n*value stands for n copies:
// 2*0.55 adds 0.55 twice, bringing -dh_a to four entries. The four temperature-dependent lists
// need equal lengths, so a lost line or repeat would also raise an input error.
TEST_F(EveryOption, LlnlNumberListsContinueOverLinesAndRepeat) {
    EXPECT_EQ((std::vector<double>{0.01, 25.0, 60.0, 100.0}), llnl_temperatures);
    EXPECT_EQ((std::vector<double>{0.4939, 0.5114, 0.55, 0.55}), llnl_adh);
    EXPECT_EQ((std::vector<double>{0.3, 0.3, 0.3, 0.3}), llnl_bdh);
    EXPECT_EQ((std::vector<double>{0.0374, 0.0410, 0.0438, 0.0460}), llnl_bdot);
    EXPECT_EQ((std::vector<double>{-1.0312, 0.0012806, 255.9, 0.4445, -0.001606}), llnl_co2_coefs);
}

// One bad input and what it must give.
struct error_case {
    const char* label;
    std::string input;
    std::vector<std::string> messages;  // lines expected in the output, in order
    // The two counters are compared separately. The number of messages is no guide to either,
    // because a message that echoes the offending line adds nothing to the counts.
    int input_errors;
    int parse_errors;
};

// Names the case in failure messages.
void PrintTo(const error_case& c, std::ostream* os) {
    *os << c.label;
}

// The row arrives through GetParam, and the base class gives each row the same fixture as the
// plain tests. To cover another error, add a row to error_cases.
class BlockErrors : public DatabaseBlocks, public ::testing::WithParamInterface<error_case> {};

TEST_P(BlockErrors, ReportsAndCounts) {
    const error_case& c = GetParam();
    const capture_output capture;
    use_input_text(c.input);
    // Still 1 although the input is bad: these errors are counted and reading goes on, which is
    // how one row can expect several messages.
    ASSERT_EQ(1, read_simulation());
    const std::string text = capture.text();
    std::size_t from = 0;
    for (const std::string& message : c.messages) {
        // The added newline makes the message reach the end of its line, so a longer message that
        // merely begins the same way does not match. Starting at from enforces the order of the
        // messages; other output may stand between them.
        const std::size_t at = text.find(message + "\n", from);
        EXPECT_NE(std::string::npos, at) << "missing: " << message << "\nin:\n" << text;
        if (at != std::string::npos) {
            // Moves past the match so that a repeated message has to occur again, as
            // TemperatureRangeBad expects three times. After a miss, from stays where it was and
            // the remaining messages are still looked for.
            from = at + message.size();
        }
    }
    EXPECT_EQ(c.input_errors, input_error_count);
    EXPECT_EQ(c.parse_errors, parse_error_count);
}

// Counts add up per fault. LlnlBadWordAndChecks has 1 for the word x, 2 for -foo (unknown option,
// then unknown input) and 3 for the closing checks, which makes 6. LlnlHugeRepeat has 1 for the
// refused repeat and 2 for the closing checks. FormulaErrorInEquation raises both counters, one
// for the parentheses and one for the equation. After a bad equation, an option in
// SOLUTION_SPECIES is an error of its own, but in PHASES it is passed over.
const error_case error_cases[] = {
    {"OptionBeforeEquation",
     "SOLUTION_SPECIES\n-log_k 2\n",
     {"ERROR: No reaction defined before option, log_k."},
     1,
     0},
    {"BadEquationLeavesNoCurrentSpecies",
     "SOLUTION_SPECIES\nCa+2 + CO3-2 CaCO3 # no equal sign\n-log_k 3\n",
     {"ERROR: Equation has no equal sign.\n\tCa+2+CO3-2CaCO3", "ERROR: Parsing equation.",
      "ERROR: Ca+2 + CO3-2 CaCO3 # no equal sign",
      "ERROR: No reaction defined before option, log_k."},
     1,
     1},
    {"DisallowedCharacter",
     "SOLUTION_SPECIES\nA = A $\n",
     {"ERROR: Character is not allowed, $ (octal: 44).", "ERROR: Parsing equation.",
      "ERROR: A = A $"},
     0,
     1},
    {"FormulaErrorInEquation",
     "SOLUTION_SPECIES\nCa+2 + CO3-2 = Ca(CO3\n",
     {"ERROR: Unbalanced parentheses.", "ERROR: Parsing equation.", "ERROR: Ca+2 + CO3-2 = Ca(CO3"},
     1,
     1},
    {"ChargeErrorInEquation",
     "SOLUTION_SPECIES\nCa+-2 = Ca+-2\n",
     {"ERROR: Error in character string for charge, +-2.", "ERROR: Parsing equation."},
     0,
     1},
    {"UnknownSpeciesOption",
     "SOLUTION_SPECIES\nCa+2 = Ca+2\n-foo 1\n",
     {"ERROR: Unknown option.", "ERROR: -foo 1", "ERROR: Unknown input in SPECIES keyword.",
      "ERROR: -foo 1"},
     2,
     0},
    {"ExchangeOptionInSolutionSpecies",
     "SOLUTION_SPECIES\nCa+2 = Ca+2\n-davies\n",
     {"ERROR: Unknown input in SPECIES keyword.", "ERROR: -davies"},
     2,
     0},
    {"UnknownExchangeOption",
     "EXCHANGE_SPECIES\nX- = X-\n-co2_llnl_gamma\n",
     {"ERROR: Unknown input in EXCHANGE_SPECIES keyword."},
     2,
     0},
    {"UnknownSurfaceOption",
     "SURFACE_SPECIES\nHfo_wOH = Hfo_wOH\n-gamma 1 1\n",
     {"ERROR: Unknown input in SURFACE_SPECIES keyword."},
     2,
     0},
    {"PhaseOptionsBeforePhaseAreIgnored",
     "PHASES\n-log_k 2\nCalcite\nCaCO3 = Ca+2 + CO3-2\n-bogus\n",
     {"ERROR: Unknown input in PHASES keyword.", "ERROR: -bogus"},
     2,
     0},
    {"PhaseEquationError",
     "PHASES\nCalcite\nCaCO3 Ca+2 + CO3-2\n-log_k 2\n",
     {"ERROR: Parsing equation.", "ERROR: CaCO3 Ca+2 + CO3-2"},
     0,
     1},
    {"NamedExpressionErrors",
     "NAMED_EXPRESSIONS\n-log_k 1\nname\n-add_logk x\n",
     {"ERROR: No reaction defined before option, log_k.",
      "ERROR: Unknown input in SPECIES keyword.", "ERROR: -add_logk x"},
     3,
     0},
    {"MasterElementLowerCase",
     "SOLUTION_MASTER_SPECIES\nca Ca+2 0 Ca 40\n",
     {"ERROR: Reading element for master species.", "ERROR: ca Ca+2 0 Ca 40"},
     0,
     1},
    {"MasterSpeciesLowerCase",
     "SOLUTION_MASTER_SPECIES\nCa ca+2 0 Ca 40\n",
     {"ERROR: Reading master species name.", "ERROR: Ca ca+2 0 Ca 40"},
     0,
     1},
    {"MasterAlkalinity",
     "SOLUTION_MASTER_SPECIES\nCa Ca+2 x Ca 40\n",
     {"ERROR: Expected alkalinity for master species, Ca, in master species input."},
     1,
     0},
    {"MasterGfw",
     "SOLUTION_MASTER_SPECIES\nCa Ca+2 0 ? 40\nNa Na+ 0\n",
     {"ERROR: Expected gram formula weight for master species, Ca, in master species input.",
      "ERROR: Expected gram formula weight for master species, Na, in master species input."},
     2,
     0},
    {"MasterElementGfw",
     "SOLUTION_MASTER_SPECIES\nCa Ca+2 0 Ca\n",
     {"ERROR: Expected gram formula weight for element, Ca."},
     1,
     0},
    {"MasterBadSpeciesToken",
     "SOLUTION_MASTER_SPECIES\nCa Ca+-2 0 Ca 40\n",
     {"ERROR: Error in character string for charge, +-2.", "ERROR: Reading master species name."},
     0,
     1},
    {"ExchangeMasterErrors",
     "EXCHANGE_MASTER_SPECIES\nx X-\nX x-\n",
     {"ERROR: Reading element for master species.", "ERROR: Reading master species name."},
     0,
     2},
    {"SurfaceMasterError",
     "SURFACE_MASTER_SPECIES\nHfo_w e-\n",
     {"ERROR: Reading surface master species name.", "ERROR: Hfo_w e-"},
     0,
     1},
    {"AddLogKWithoutName",
     "SOLUTION_SPECIES\nA = A\n-add_logk\n",
     {"ERROR: Expected the name of a NAMED_EXPRESSION."},
     1,
     0},
    {"AddConstantWithoutValue",
     "SOLUTION_SPECIES\nA = A\n-add_constant x\n",
     {"ERROR: Expected the constant to add for log_K definition."},
     1,
     0},
    {"LogKNotANumber",
     "PHASES\nCalcite\nCaCO3 = Ca+2 + CO3-2\n-log_k abc\n",
     {"ERROR: Expecting log k."},
     1,
     0},
    {"DeltaHNotANumber",
     "SOLUTION_SPECIES\nA = A\n-delta_h x\n",
     {"ERROR: Expecting numeric value for delta H."},
     1,
     0},
    {"AnalyticalWithoutValues",
     "NAMED_EXPRESSIONS\nn\n-analytical_expression\n",
     {"ERROR: Expecting numeric values for analytical expression."},
     1,
     0},
    {"MoleBalanceWithoutFormula",
     "SOLUTION_SPECIES\nA = A\n-mb\n",
     {"ERROR: Expected a formula for the mole balance of A."},
     1,
     0},
    {"MoleBalanceFormulaError",
     "SOLUTION_SPECIES\nA = A\n-mb A(B\n",
     {"ERROR: Unbalanced parentheses."},
     1,
     0},
    {"LlnlDataBeforeOption",
     "LLNL_AQUEOUS_MODEL_PARAMETERS\n1 2 3\n",
     {"ERROR: Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.", "ERROR: 1 2 3",
      "ERROR: Must define equal number (>0) of temperatures, dh_a, dh_b, and bdot parameters\n"
      "in LLNL_AQUEOUS_MODEL",
      "ERROR: Must define 5 CO2 activity coefficient parameters in LLNL_AQUEOUS_MODEL"},
     3,
     0},
    {"LlnlBadWordAndChecks",
     "LLNL_AQUEOUS_MODEL_PARAMETERS\n-temperatures 25 0\n-adh 1 1\n-bdh 1 1\n-bdot 1 x\n"
     "-co2_coefs 1 2 3\n-foo\n",
     {"ERROR: Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.", "ERROR: bdot 1 x",
      "ERROR: Unknown option.",
      "ERROR: Must define equal number (>0) of temperatures, dh_a, dh_b, and bdot parameters\n"
      "in LLNL_AQUEOUS_MODEL",
      "ERROR: Must define 5 CO2 activity coefficient parameters in LLNL_AQUEOUS_MODEL",
      "ERROR: Temperatures must be in ascending order in LLNL_AQUEOUS_MODEL"},
     6,
     0},
    {"LlnlHugeRepeat",
     "LLNL_AQUEOUS_MODEL_PARAMETERS\n-temp 1000000000*1\n",
     {"ERROR: Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword."},
     3,
     0},
    {"LlnlBadRepeat",
     "LLNL_AQUEOUS_MODEL_PARAMETERS\n-temp 2*\n",
     {"ERROR: Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword."},
     3,
     0},
    {"TemperatureRangeBad",
     "SOLUTION_SPECIES\nA = A\n-temperature_range 25\n-temperature_range 100 0\n"
     "-temperature_range 0 x\n",
     {"ERROR: Expected the lowest and the highest temperature of the data, in degrees C, for "
      "-temperature_range.",
      "ERROR: Expected the lowest and the highest temperature of the data, in degrees C, for "
      "-temperature_range.",
      "ERROR: Expected the lowest and the highest temperature of the data, in degrees C, for "
      "-temperature_range."},
     3,
     0},
    {"LogKTableBad",
     "PHASES\nP\n    A = A\n-log_k_table 0 1 25\n-log_k_table 25 1 0 2\n-log_k_table\n",
     {"ERROR: Expected pairs of temperature (degrees C, ascending) and log K for -log_k_table.",
      "ERROR: Expected pairs of temperature (degrees C, ascending) and log K for -log_k_table.",
      "ERROR: Expected pairs of temperature (degrees C, ascending) and log K for -log_k_table."},
     3,
     0},
};

INSTANTIATE_TEST_SUITE_P(DatabaseBlocks, BlockErrors, ::testing::ValuesIn(error_cases),
                         [](const ::testing::TestParamInfo<error_case>& info) {
                             // The label becomes part of the test name, so GoogleTest requires it
                             // to be unique and made of letters, digits or underscores, without
                             // spaces.
                             return std::string(info.param.label);
                         });

// -temperature_range and -log_k_table, for species and phases: each -log_k_table adds a part;
// the consistency pass lets the table replace the other log K data of the reaction, and
// named expressions still add to it.
TEST_F(DatabaseBlocks, TemperatureRangesAndLogKTables) {
    ASSERT_TRUE(load_test_database());
    // Read on top of the loaded database, because the new equations use its Ca+2 and Cl-. CaCl+
    // deliberately has a log K, a delta H, a table and a named addition at once, to show which of
    // them survive.
    ASSERT_EQ(1, read_database_text("NAMED_EXPRESSIONS\nextra\n-log_k 0.5\n"
                                    "SOLUTION_SPECIES\nCa+2 + Cl- = CaCl+\n-log_k 9\n"
                                    "-delta_h 10\n-temperature_range 0 100\n"
                                    "-log_k_table 0 1 25 2 60 3 100 4\n-log_k_table 100 4 200 6\n"
                                    "-add_logk extra\n"
                                    "PHASES\nCaCl2\n    CaCl2 = Ca+2 + 2Cl-\n"
                                    "-log_k_table 25 3\n-temperature_range 10 40.5\n"));
    EXPECT_EQ(0, input_error_count);
    const species* s = species_find("CaCl+");
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(s->data_range.given);
    EXPECT_DOUBLE_EQ(0.0, s->data_range.low_c);
    EXPECT_DOUBLE_EQ(100.0, s->data_range.high_c);
    ASSERT_NE(nullptr, s->log_k_table_data);
    // Two -log_k_table lines make two parts, not one merged list. They meet at 100 degrees with
    // the same log K of 4.
    ASSERT_EQ(2u, s->log_k_table_data->parts.size());
    // The pairs on the line are split into two columns of equal length: 0 1 25 2 60 3 100 4 gives
    // the temperatures 0, 25, 60, 100 and the log K values 1, 2, 3, 4.
    EXPECT_EQ((std::vector<double>{0, 25, 60, 100}), s->log_k_table_data->parts[0].temperature_c);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), s->log_k_table_data->parts[0].log_k);
    EXPECT_EQ((std::vector<double>{100, 200}), s->log_k_table_data->parts[1].temperature_c);
    const phase* p = phase_find("CaCl2");
    ASSERT_NE(nullptr, p);
    EXPECT_DOUBLE_EQ(40.5, p->data_range.high_c);
    ASSERT_NE(nullptr, p->log_k_table_data);
    // A single pair is accepted as a table.
    EXPECT_EQ(1u, p->log_k_table_data->parts.size());

    // Set up before the pass so that its messages can be shown if the assertion fails.
    const capture_output capture;
    ASSERT_TRUE(consistency_pass()) << capture.text();
    // The table replaces -log_k 9 and -delta_h 10; the named expression adds 0.5.
    const reaction& r = species_find("CaCl+")->reaction;
    ASSERT_EQ(1u, r.tables.size());
    // The reaction refers to the same table object as the species and does not hold a copy.
    EXPECT_EQ(s->log_k_table_data, r.tables[0].table);
    EXPECT_DOUBLE_EQ(1.0, r.tables[0].coef);
    // 0.5 and not 9.5: the -log_k 9 has been dropped, and what remains is the named expression
    // that is added to the table.
    EXPECT_DOUBLE_EQ(0.5, r.logk[logk_25]);
    EXPECT_DOUBLE_EQ(0.0, r.logk[logk_delta_h]);
    // A species without a table keeps none; a redefinition without options clears both.
    EXPECT_TRUE(species_find("CaCO3")->reaction.tables.empty());
    ASSERT_EQ(1, read_database_text("SOLUTION_SPECIES\nCa+2 + Cl- = CaCl+\n-log_k 1\n"));
    EXPECT_EQ(nullptr, species_find("CaCl+")->log_k_table_data);
    EXPECT_FALSE(species_find("CaCl+")->data_range.given);
}

// A missing offset ends the run with stop_run, unlike the counted errors in error_cases, and
// therefore cannot be a row there. Both blocks that take -offset are tried, one with no value and
// one with a word.
TEST_F(DatabaseBlocks, OffsetWithoutValueStops) {
    for (const char* input : {"EXCHANGE_SPECIES\nX- = X-\n-offset\n",
                              "SURFACE_SPECIES\nHfo_wOH = Hfo_wOH\n-offset abc\n"}) {
        SCOPED_TRACE(input);
        // Both inputs run in the same fixture, so the count of the first has to be cleared for the
        // final check to hold for the second.
        input_error_count = 0;
        const capture_output capture;
        use_input_text(input);
        EXPECT_THROW(read_simulation(), stop_run);
        const std::string text = without_locations(capture.text());
        // The message and "Stopping." are matched as adjacent lines, which is why the locations
        // are taken out of the text first.
        EXPECT_NE(std::string::npos, text.find("ERROR: No offset for log K given\nStopping.\n"))
            << text;
        EXPECT_EQ(1, input_error_count);
    }
}

TEST_F(DatabaseBlocks, ErrorsInTheDatabaseAreCounted) {
    const capture_output capture;
    // The x in the alkalinity column makes the one input error. The equation with nothing after
    // the equal sign and the phase equation without an equal sign make the two parse errors.
    ASSERT_EQ(1, read_database_text("SOLUTION_MASTER_SPECIES\nCa Ca+2 x Ca 40\n"
                                    "SOLUTION_SPECIES\nCa+2 = \nPHASES\nA\nA B\n"));
    // Kept for the driver, which decides what database errors mean for the run.
    EXPECT_EQ(1, input_error_count);
    EXPECT_EQ(2, parse_error_count);
}

TEST_F(DatabaseBlocks, MistypedMasterLineKeepsTheEarlierDefinition) {
    ASSERT_TRUE(load_test_database());
    // The addresses are kept to show that the entries stay in place: other records point to them,
    // so a new object under the same name would not do.
    master* const ca = master_find("Ca");
    master* const fe = master_find("Fe");
    const std::size_t masters = master_table.size();
    const capture_output capture;
    // The first line fails on its alkalinity and the second lacks the element weight. Neither may
    // leave a partly changed master, so Ca keeps 40 and not 41, and Fe must not keep the Fe+3 of
    // the failed line.
    use_input_text("SOLUTION_MASTER_SPECIES\nCa Ca+2 x Ca 41\nFe Fe+3 0 Fe\nFe FE+2 0 Fe 55\n");
    ASSERT_EQ(1, read_simulation());
    EXPECT_EQ(2, input_error_count);
    EXPECT_EQ(0, parse_error_count);
    // Unchanged, because failed lines add no entry and remove none, and the valid third line
    // reuses the one that is there.
    EXPECT_EQ(masters, master_table.size());
    EXPECT_EQ(ca, master_find("Ca"));
    EXPECT_EQ(species_find("Ca+2"), ca->species);
    EXPECT_DOUBLE_EQ(40.0, ca->element->gfw);
    EXPECT_EQ(fe, master_find("Fe"));
    // The third line is valid and replaces the definition in place.
    EXPECT_EQ(species_find("FE+2"), fe->species);
    EXPECT_DOUBLE_EQ(55.0, fe->element->gfw);
    EXPECT_EQ(1, count_masters("Fe"));
}

TEST_F(DatabaseBlocks, ValidMasterLineReplacesInPlaceAndMovesToTheEnd) {
    ASSERT_TRUE(load_test_database());
    master* const na = master_find("Na");
    species* const na_plus = species_find("Na+");
    // Set by hand so that the last check sees a link being cleared. Otherwise a null pointer could
    // simply mean that the link had never been made.
    na_plus->primary_master = na;
    use_input_text("SOLUTION_MASTER_SPECIES\nNa Na+ 0 Na 22.99\n");
    ASSERT_EQ(1, read_simulation());
    EXPECT_EQ(0, input_error_count);
    EXPECT_EQ(na, master_find("na"));
    // The object is the same but its place in the table is not, so an index or a sorted order from
    // before the redefinition no longer holds.
    EXPECT_EQ(na, master_table.back().get());
    EXPECT_EQ(1, count_masters("Na"));
    EXPECT_DOUBLE_EQ(22.99, na->element->gfw);
    EXPECT_EQ(na_plus, na->species);
    // The link is made afresh by the consistency pass.
    EXPECT_EQ(nullptr, na_plus->primary_master);
}

TEST_F(DatabaseBlocks, MastersAddedInTheInputAreFoundBeforeTheNextSort) {
    ASSERT_TRUE(load_test_database());
    // Sorting first gives a table in order, which the two new masters then disturb. A lookup that
    // relied on the order alone would miss entries here.
    sort_thermo_tables();
    // Aa is added after K although it sorts before it, so the end of the table is out of order too
    // and not just longer.
    use_input_text(
        "SOLUTION_MASTER_SPECIES\nK K+ 0 K 39.1\nAa Aa+ 0 Aa 1\nSOLUTION_SPECIES\nK+ = K+\n");
    ASSERT_EQ(1, read_simulation());
    EXPECT_EQ(0, input_error_count);
    ASSERT_NE(nullptr, master_find("K"));
    EXPECT_EQ(species_find("K+"), master_find("K")->species);
    // The table is no longer in order; every master is still found by any case.
    for (const std::unique_ptr<master>& m : master_table) {
        SCOPED_TRACE(m->element->name);
        // Compares addresses, so finding some other master under a similar name does not pass.
        EXPECT_EQ(m.get(), master_find(str_tolower(m->element->name)));
    }
}

TEST_F(DatabaseBlocks, RedefinitionsInTheInputLastForLaterSimulations) {
    ASSERT_TRUE(load_test_database());
    // Taken before the redefinition, to show that later definitions fill the same records and that
    // pointers held by other reactions stay good.
    species* const hco3 = species_find("HCO3-");
    phase* const calcite = phase_find("Calcite");
    species* const cahco3 = species_find("CaHCO3+");
    // Two simulations divided by END. The first redefines a species and a phase; the second has
    // just a title and must leave both as they are.
    use_input_text(
        "SOLUTION_SPECIES\nCO3-2 + H+ = HCO3-\n    -log_k 10.5\n"
        "PHASES\nCALCITE\n    CaCO3 = Ca+2 + CO3-2\n    -log_k -8.0\nEND\n"
        "TITLE\n later simulation\nEND\n");
    ASSERT_EQ(1, read_simulation());
    // The same checks run after the first simulation and again after the second, so a redefinition
    // that is undone between simulations fails on the second pass.
    for (int simulation = 1; simulation <= 2; ++simulation) {
        SCOPED_TRACE(simulation);
        EXPECT_EQ(0, input_error_count);
        EXPECT_EQ(hco3, species_find("HCO3-"));
        EXPECT_DOUBLE_EQ(10.5, hco3->log_k_data[logk_25]);
        // A redefinition replaces the whole record: the old delta H and -gamma are gone.
        EXPECT_DOUBLE_EQ(0.0, hco3->log_k_data[logk_delta_h]);
        EXPECT_EQ(activity_model_davies, hco3->activity_model);
        EXPECT_DOUBLE_EQ(0.0, hco3->gamma_a);
        // Reactions that name the species see the new definition.
        EXPECT_EQ(hco3, cahco3->reaction.token[2].species);
        EXPECT_EQ(calcite, phase_find("calcite"));
        // The new spelling replaces the old name, although the lookup that matched the two ignores
        // case.
        EXPECT_EQ("CALCITE", calcite->name);
        EXPECT_DOUBLE_EQ(-8.0, calcite->log_k_data[logk_25]);
        EXPECT_DOUBLE_EQ(0.0, calcite->log_k_data[logk_delta_h]);
        // Moves on once, between the two passes. The title proves that the second simulation was
        // really read.
        if (simulation == 1) {
            ASSERT_EQ(1, read_simulation());
            EXPECT_TRUE(title.has_value());
        }
    }
    EXPECT_EQ(-1, read_simulation());
}

// A phase comes into being with its equation and not with its name. A name followed directly by a
// keyword is dropped without an error.
TEST_F(DatabaseBlocks, PhaseNameFollowedByKeywordCreatesNoPhase) {
    use_input_text("PHASES\nDolomite\nEND\n");
    ASSERT_EQ(1, read_simulation());
    EXPECT_EQ(nullptr, phase_find("Dolomite"));
    EXPECT_EQ(0, input_error_count);
    EXPECT_EQ(0, parse_error_count);
}

TEST_F(DatabaseBlocks, SpeciesMentionedBeforeDefinitionIsAPlaceholder) {
    // Ca++ and CO3-- have no definition here. Mentioning them creates entries under the normalized
    // name, with the charge taken from that name but no reaction and no composition.
    use_input_text("SOLUTION_SPECIES\nCa++ + CO3-- = CaCO3\n");
    ASSERT_EQ(1, read_simulation());
    species* const ca = species_find("Ca+2");
    ASSERT_NE(nullptr, ca);
    EXPECT_DOUBLE_EQ(2.0, ca->charge);
    EXPECT_FALSE(has_reaction(ca->reaction));
    EXPECT_TRUE(ca->composition.empty());
    use_input_text("SOLUTION_SPECIES\nCa+2 = Ca+2\n");
    ASSERT_EQ(1, read_simulation());
    // The definition fills the placeholder and does not replace it. The CaCO3 reaction read
    // earlier already points to this entry and would be left with a dead species otherwise.
    EXPECT_EQ(ca, species_find("Ca+2"));
    EXPECT_TRUE(has_reaction(ca->reaction));
    // Ca++ is written first in the equation yet sits at token 2, because token 0 is the species
    // being defined.
    EXPECT_EQ(ca, species_find("CaCO3")->reaction.token[2].species);
}

// The second A starts from an empty record even within the same block: log K becomes 3 and the
// delta H of 2 does not carry over.
TEST_F(DatabaseBlocks, RedefinedNamedExpressionIsReset) {
    use_input_text("NAMED_EXPRESSIONS\nA\n-log_k 1\n-delta_h 2\nA\n-log_k 3\n");
    ASSERT_EQ(1, read_simulation());
    std::string name = "a";
    const logk* l = logk_find(name);
    ASSERT_NE(nullptr, l);
    EXPECT_DOUBLE_EQ(3.0, l->log_k_data[logk_25]);
    EXPECT_DOUBLE_EQ(0.0, l->log_k_data[logk_delta_h]);
}

// Where an abbreviation fits several options, the first in the list wins, so reordering the list
// changes the meaning of input. Here -l sets log K although -llnl_gamma also begins with l, and -a
// starts an analytical expression although -add_logk and -activity_water fit too.
TEST_F(DatabaseBlocks, OptionAbbreviationsMatchInListOrder) {
    use_input_text("SOLUTION_SPECIES\nA = A\n-l 2\n-d 3\n-g 4 5\n-n\n-a 1\n");
    ASSERT_EQ(1, read_simulation());
    const species* a = species_find("A");
    EXPECT_DOUBLE_EQ(2.0, a->log_k_data[logk_25]);
    EXPECT_DOUBLE_EQ(3.0, a->log_k_data[logk_delta_h]);
    EXPECT_DOUBLE_EQ(4.0, a->gamma_a);
    EXPECT_DOUBLE_EQ(5.0, a->gamma_b);
    EXPECT_FALSE(a->check_balance);
    EXPECT_DOUBLE_EQ(1.0, a->log_k_data[logk_a1]);
}

}  // namespace
}  // namespace vorlian
