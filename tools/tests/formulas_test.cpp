// Tests of the rewriting of data0 names into formulas and of the formula parser.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "data0/data0.h"

namespace vorlian {
namespace {

// Follows a species name from data0 spelling to a formula, then to element counts and a charge,
// and checks the printing of formulas and numbers. The rewriting and the parser are tested
// separately, from tables whose rows run in a loop under SCOPED_TRACE, so a failure names its row.
// Each parser row gets new output variables, so nothing carries over between rows.
TEST(SpeciesFormulaFromData0, RewritesNamesAndCharges) {
    struct rename_case {
        const char* data0_name;
        const char* formula;
    };
    // Repeated signs become one sign and a count, (7+) becomes +7 and (aq) is dropped, while
    // groups such as (OH)3 stay. Dropping (aq) does not explain CH4 or H3AsO3: those two names
    // change as a whole.
    const rename_case cases[] = {
        {"Fe+++", "Fe+3"},
        {"Na+", "Na+"},
        {"SO4--", "SO4-2"},
        {"HS-", "HS-"},
        {"CO2(aq)", "CO2"},
        {"B(OH)3(aq)", "B(OH)3"},
        {"Al13O4(OH)24(7+)", "Al13O4(OH)24+7"},
        {"(UO2)3(CO3)6(6-)", "(UO2)3(CO3)6-6"},
        {"H4(H2SiO4)4----", "H4(H2SiO4)4-4"},
        {"Fe(OH)3(aq)", "Fe(OH)3"},
        {"Methane(aq)", "CH4"},
        {"As(OH)3(aq)", "H3AsO3"},
        {"H2O", "H2O"},
    };
    for (const rename_case& c : cases) {
        SCOPED_TRACE(c.data0_name);
        EXPECT_EQ(c.formula, species_formula_from_data0(c.data0_name));
    }
}

TEST(ParseFormula, CountsElementsGroupsAndHydrates) {
    struct formula_case {
        const char* formula;
        std::vector<term> composition;
        double charge;
    };
    // Compositions counted by hand.
    const formula_case cases[] = {
        {"CaSO4:2H2O", {{"Ca", 1}, {"H", 4}, {"O", 6}, {"S", 1}}, 0.0},
        {"Fe(OH)3", {{"Fe", 1}, {"H", 3}, {"O", 3}}, 0.0},
        {"Fe+3", {{"Fe", 1}}, 3.0},
        {"SO4-2", {{"O", 4}, {"S", 1}}, -2.0},
        {"Na+", {{"Na", 1}}, 1.0},
        {"SO4--", {{"O", 4}, {"S", 1}}, -2.0},
        {"(UO2)3(CO3)6-6", {{"C", 6}, {"O", 24}, {"U", 3}}, -6.0},
        {"Na.96Al.96Si2.04O6:H2O",
         {{"Al", 0.96}, {"H", 2}, {"Na", 0.96}, {"O", 7}, {"Si", 2.04}},
         0.0},
        {"Hfo_wOH2+", {{"H", 2}, {"Hfo_w", 1}, {"O", 1}}, 1.0},
    };
    // In CaSO4:2H2O the 2 multiplies the whole hydrate, so O is 4 + 2 = 6 and H is 2 * 2 = 4.
    // Hfo_w counts as one symbol.
    for (const formula_case& c : cases) {
        SCOPED_TRACE(c.formula);
        linear_sum composition;
        double charge = 0.0;
        std::string message;
        ASSERT_TRUE(parse_formula(c.formula, composition, charge, message)) << message;
        EXPECT_DOUBLE_EQ(c.charge, charge);
        // The loop below looks up expected names only, so an extra element would go unnoticed
        // without this size check.
        ASSERT_EQ(c.composition.size(), composition.size());
        for (const term& t : c.composition) {
            // Counts such as 0.96 and 2.04 come from one decimal conversion each.
            EXPECT_NEAR(t.coef, composition[t.name], 1e-12) << t.name;
        }
        EXPECT_TRUE(formula_matches(c.formula, c.composition, c.charge));
    }
}

TEST(ParseFormula, RejectsTextThatIsNotAFormula) {
    // data0 names as such do not parse: these are what the rewriting exists for.
    for (const char* text : {"CO2(aq)", "Fe(OH", "Fe)2", "3CaO:SiO2", "Ca+2x", ""}) {
        SCOPED_TRACE(text);
        linear_sum composition;
        double charge = 0.0;
        std::string message;
        EXPECT_FALSE(parse_formula(text, composition, charge, message));
        EXPECT_FALSE(message.empty());
    }
}

TEST(FormulaMatches, ComparesCompositionAndCharge) {
    const std::vector<term> calcite = {{"Ca", 1}, {"C", 1}, {"O", 3}};
    EXPECT_TRUE(formula_matches("CaCO3", calcite, 0.0));
    EXPECT_FALSE(formula_matches("CaCO3", calcite, 1.0));
    EXPECT_FALSE(formula_matches("CaCO4", calcite, 0.0));
    // Every listed element agrees here; the surplus Mg alone must make the match fail.
    EXPECT_FALSE(formula_matches("CaCO3Mg", calcite, 0.0));
}

TEST(FormulaFromComposition, WritesCountsAfterSymbols) {
    EXPECT_EQ("BaCO3", formula_from_composition({{"Ba", 1}, {"C", 1}, {"O", 3}}));
    // A count of 1 is left out, as for U.
    EXPECT_EQ("C1.94U", formula_from_composition({{"C", 1.94}, {"U", 1}}));
}

TEST(FormatNumber, WritesShortNumbersWithoutExponents) {
    EXPECT_EQ("2", format_number(2.0, 10));
    EXPECT_EQ("0.5", format_number(0.5, 10));
    EXPECT_EQ("1.7335", format_number(1.7335, 10));
    // Negative zero must print without its sign.
    EXPECT_EQ("0", format_number(-0.0, 10));
    // An exponent would not parse as an equation coefficient.
    EXPECT_EQ(std::string::npos, format_number(1.5e-7, 10).find('e'));
    // Rounding removes the tiny excess or shortfall, yet the six decimals of -13.010825 survive.
    EXPECT_EQ("33.6895", format_log_k(33.68949999999));
    EXPECT_EQ("-13.010825", format_log_k(-13.010825000001));
}

}  // namespace
}  // namespace vorlian
