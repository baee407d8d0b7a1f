// Tests of formula and equation parsing: tokens and charges, coefficients, element
// compositions, gram formula weights, equations, balance checks, redox couples and the
// working-reaction operations.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {
namespace {

// Adds nothing to the base fixture. The parsers work on shared globals (work_elt_list,
// paren_depth, work_reaction and the error counters), and many tests run a whole table of cases,
// so the loops reset what they use before each parse.
class FormulaTest : public fresh_state {};

// Reads the teaching database as the driver reads a database file.
bool load_test_database() {
    // The flag is raised only around the read, so later input in the same test is not treated as
    // database text.
    use_input_text(read_file(source_path("tests/data/test.dat")));
    reading_database = true;
    const int result = read_simulation();
    reading_database = false;
    // A read that finished but counted an input or parse error is also a failure, because a partly
    // loaded database would give wrong weights later on.
    return result == 1 && input_error_count == 0 && parse_error_count == 0;
}

// The composition as "El:coef" items, for readable comparisons.
std::string describe(const elt_list& list) {
    // The %g format prints whole coefficients without decimals, and each item ends in a space,
    // which is why the expected strings below end in one too.
    std::string text;
    for (const elt_list_entry& entry : list) {
        text += format_message("%s:%g ", entry.element->name.c_str(), entry.coef);
    }
    return text;
}

// The working reaction as "name:coef" items.
std::string describe_work_reaction() {
    // Tokens are printed in their stored order, so comparing these strings also checks which
    // species comes first and how the rest are sorted.
    std::string text;
    for (const work_token& token : work_reaction.token) {
        text += format_message("%s:%g ", token.name.c_str(), token.coef);
    }
    return text;
}

// The cursor stops after the token, so an equation can be read one species at a time. The length
// counts characters of the source text and not of the rewritten name: "Ca+++" takes 5 characters
// but becomes the 4 characters of "Ca+3".
TEST_F(FormulaTest, GetTokenReadsNamesAndCanonicalCharges) {
    struct token_case {
        const char* text;
        const char* name;
        double charge;
        const char* left;  // text left at the cursor
        std::size_t length;
    };
    // A sign can be a charge or the plus of the next term, and what follows decides. In "Fe+2+2e-"
    // the charge ends after +2; in "H++OH-" one plus is the charge and the other joins the terms;
    // in "A+B" there is no charge. At the end of the text, as in "Ca++", the whole run of signs
    // counts.
    const token_case cases[] = {
        {"Fe+2+2e-", "Fe+2", 2.0, "+2e-", 4},
        {"Ca+2+CO3-2", "Ca+2", 2.0, "+CO3-2", 4},
        {"CO3--", "CO3-2", -2.0, "", 5},
        {"SO4--=", "SO4-2", -2.0, "=", 5},
        {"Na+1", "Na+", 1.0, "", 4},
        {"Ca++", "Ca+2", 2.0, "", 4},
        {"Ca+++", "Ca+3", 3.0, "", 5},
        {"Ca+2", "Ca+2", 2.0, "", 4},
        {"Ca+2.5", "Ca+2.5", 2.5, "", 6},
        {"Fe+2.00", "Fe+2", 2.0, "", 7},
        {"X+0", "X", 0.0, "", 3},
        {"H2O=OH-+H+", "H2O", 0.0, "=OH-+H+", 3},
        {"H++OH-", "H+", 1.0, "+OH-", 2},
        {"e-", "e-", -1.0, "", 2},
        {"[13C]O2", "[13C]O2", 0.0, "", 7},
        {"[13C]O3-2+H+", "[13C]O3-2", -2.0, "+H+", 9},
        // Signs inside brackets belong to the name.
        {"[C+2]O=X", "[C+2]O", 0.0, "=X", 6},
        {"A+B", "A", 0.0, "+B", 1},
    };
    for (const token_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        std::string name;
        // Starting from 99 shows that a charge of 0 was really written by get_token and not left
        // over from the initial value.
        double charge = 99.0;
        std::size_t length = 0;
        ASSERT_TRUE(get_token(c.text, pos, name, charge, length));
        EXPECT_EQ(c.name, name);
        EXPECT_DOUBLE_EQ(c.charge, charge);
        EXPECT_EQ(c.left, std::string(c.text).substr(pos));
        EXPECT_EQ(c.length, length);
    }
}

// A failing call returns false and prints its own message. The cases cover an open bracket, a
// missing name, two malformed charges and the two length limits.
TEST_F(FormulaTest, GetTokenErrorsAreReported) {
    struct error_case {
        std::string text;
        std::string message;
    };
    // The length cases use 201 characters, one more than allowed, first in the charge and then in
    // the name. The text of the name error has no "ERROR:" prefix, unlike the others.
    const error_case cases[] = {
        {"[13C", "ERROR: No final bracket \"]\" for element name, [13C.\n"},
        {"+Ca", "ERROR: NULL string detected in get_token, +Ca.\n"},
        {"Na+-1", "ERROR: Error in character string for charge, +-1.\n"},
        {"Na+2.5.1", "ERROR: Error in character string for charge, +2.5.1.\n"},
        {"A+" + std::string(201, '1'),
         "ERROR: The charge on a species has exceeded MAX_LENGTH characters.\n"},
        {std::string(201, 'A'),
         "Species name greater than MAX_LENGTH (200) characters.\n" + std::string(201, 'A') + "\n"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The capture is created anew in each pass, so the comparison sees only the message of the
        // current case.
        const capture_output capture;
        std::size_t pos = 0;
        std::string name;
        double charge = 0.0;
        EXPECT_FALSE(get_token(c.text, pos, name, charge));
        EXPECT_EQ(c.message, capture.text());
        // Formula parsing leaves the counting to its callers.
        EXPECT_EQ(0, input_error_count);
    }
}

// Together with the 201-character case above this pins the limit exactly: 200 passes and 201
// fails.
TEST_F(FormulaTest, LongestAcceptedNameHas200Characters) {
    std::size_t pos = 0;
    std::string name;
    double charge = 0.0;
    EXPECT_TRUE(get_token(std::string(200, 'A'), pos, name, charge));
    EXPECT_EQ(200u, name.size());
}

// The text is rewritten in place to one spelling per charge: a 1 is dropped, a zero charge becomes
// empty, repeated signs turn into a number and trailing zeros go. So "++", "+2", "+2." and "+2.00"
// all end as "+2", and species written in these ways get the same name.
TEST_F(FormulaTest, ChargeFromStringRewritesCanonically) {
    struct charge_case {
        const char* text;
        const char* canonical;
        double charge;
    };
    const charge_case cases[] = {
        {"", "", 0.0},        {"+", "+", 1.0},    {"-", "-", -1.0},       {"++", "+2", 2.0},
        {"---", "-3", -3.0},  {"+2", "+2", 2.0},  {"-3", "-3", -3.0},     {"+1", "+", 1.0},
        {"-1", "-", -1.0},    {"+0", "", 0.0},    {"-0", "", 0.0},        {"+2.5", "+2.5", 2.5},
        {"+2.00", "+2", 2.0}, {"+2.", "+2", 2.0}, {"-0.5", "-0.5", -0.5},
    };
    for (const charge_case& c : cases) {
        SCOPED_TRACE(c.text);
        // A modifiable copy is needed because the function changes its argument.
        std::string text = c.text;
        double charge = 99.0;
        ASSERT_TRUE(charge_from_string(text, charge));
        EXPECT_EQ(c.canonical, text);
        EXPECT_DOUBLE_EQ(c.charge, charge);
    }
}

// The sign is checked before the number, so "2" gets a different message from "+2x". "+-" fails as
// well, since only a run of equal signs counts as a charge.
TEST_F(FormulaTest, ChargeFromStringRejectsOtherText) {
    struct error_case {
        const char* text;
        const char* message;
    };
    const error_case cases[] = {
        {"2", "ERROR: Character string for charge does not start with + or -,\t2.\n"},
        {"+2x", "ERROR: Error in character string for charge, +2x.\n"},
        {"+-", "ERROR: Error in character string for charge, +-.\n"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.text);
        const capture_output capture;
        std::string text = c.text;
        double charge = 0.0;
        EXPECT_FALSE(charge_from_string(text, charge));
        EXPECT_EQ(c.message, capture.text());
    }
}

// With no number the coefficient is 1, or just the sign, and the cursor moves only past what was
// used. "Ca+2" leaves it at 0 and "-Ca+2" at 1, while "2.5H2O" stops at 3, in front of the H.
TEST_F(FormulaTest, GetCoefReadsCoefficients) {
    struct coef_case {
        const char* text;
        double coef;
        std::size_t pos_after;
    };
    // An opening parenthesis or bracket starts a formula, so the 13 in "[13C]" is part of a name
    // and is not read as a coefficient.
    const coef_case cases[] = {
        {"2e-", 2.0, 1},    {"+2e-", 2.0, 2},  {"Ca+2", 1.0, 0},     {"+Ca+2", 1.0, 1},
        {"-Ca+2", -1.0, 1}, {"(OH)2", 1.0, 0}, {"[13C]", 1.0, 0},    {"+[13C]", 1.0, 1},
        {"2.5H2O", 2.5, 3}, {".5O2", 0.5, 2},  {"-0.25X", -0.25, 5},
    };
    for (const coef_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        double coef = 0.0;
        ASSERT_TRUE(get_coef(c.text, pos, coef));
        EXPECT_DOUBLE_EQ(c.coef, coef);
        EXPECT_EQ(c.pos_after, pos);
    }
}

// A term has to start with a number, a sign or a formula. An equals sign and the end of the text
// both fail with the same message, which equation parsing relies on to report an empty side.
TEST_F(FormulaTest, GetCoefErrorsAreReported) {
    struct error_case {
        std::string text;
        std::string message;
    };
    const error_case cases[] = {
        {"=X", "ERROR: Illegal equation construct detected in get_coef.\n\t=X.\n"},
        {"", "ERROR: Illegal equation construct detected in get_coef.\n\t.\n"},
        {"2.3.4H", "ERROR: Error converting coefficient in get_coef, 2.3.4.\n"},
        {"+-2H", "ERROR: Error converting coefficient in get_coef, +-2.\n"},
        {std::string(201, '1') + "H", "ERROR: Coefficient has more than MAX_LENGTH characters.\n"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.text);
        const capture_output capture;
        std::size_t pos = 0;
        double coef = 0.0;
        EXPECT_FALSE(get_coef(c.text, pos, coef));
        EXPECT_EQ(c.message, capture.text());
    }
}

// Compositions and weights of formulas, with the element weights of the teaching database
// (H 1, C 12, O 16, Na 23, S 32, Cl 35.5, Ca 40, Fe 56); each weight is added up by hand.
TEST_F(FormulaTest, CompositionsAndWeightsOfFormulas) {
    ASSERT_TRUE(load_test_database());
    struct formula_case {
        const char* formula;
        const char* composition;  // sorted by element name, byte order
        double gfw;
    };
    // A number after a colon multiplies the group behind it, and nested groups multiply through.
    // For CaSO4:2H2O, H is 2 x 2 = 4, O is 4 + 2 = 6 and the weight is 40 + 32 + 64 + 36 = 172. A
    // charge adds no element, so the three spellings of the calcium ion agree.
    const formula_case cases[] = {
        {"CaCO3", "C:1 Ca:1 O:3 ", 40.0 + 12.0 + 3 * 16.0},
        {"Ca+2", "Ca:1 ", 40.0},
        {"Ca++", "Ca:1 ", 40.0},
        {"Ca+++", "Ca:1 ", 40.0},
        {"CO3-2", "C:1 O:3 ", 12.0 + 48.0},
        {"Fe(OH)3", "Fe:1 H:3 O:3 ", 56.0 + 3 * 17.0},
        {"CaSO4:2H2O", "Ca:1 H:4 O:6 S:1 ", 40.0 + 32.0 + 64.0 + 2 * 18.0},
        {"Na2SO4:10H2O", "H:20 Na:2 O:14 S:1 ", 46.0 + 96.0 + 10 * 18.0},
        {"Fe2(SO4)3", "Fe:2 O:12 S:3 ", 112.0 + 3 * 96.0},
        {"(Ca(OH)2)2", "Ca:2 H:4 O:4 ", 2 * (40.0 + 34.0)},
        {"Ca0.5(CO3)0.5", "C:0.5 Ca:0.5 O:1.5 ", 20.0 + 30.0},
        {"NaCl", "Cl:1 Na:1 ", 58.5},
        {"HCO3-", "C:1 H:1 O:3 ", 61.0},
        {"CaHCO3+", "C:1 Ca:1 H:1 O:3 ", 101.0},
        // Repeated elements are merged: O appears three times.
        {"FeOH(OH)O", "Fe:1 H:2 O:3 ", 56.0 + 2.0 + 48.0},
    };
    for (const formula_case& c : cases) {
        SCOPED_TRACE(c.formula);
        // Parsing appends to the shared list. Without clearing it, each case would also contain
        // the elements of the formulas before it.
        work_elt_list.clear();
        paren_depth = 0;
        std::size_t pos = 0;
        ASSERT_TRUE(get_elts_in_species(c.formula, pos, 1.0));
        // The raw list follows the order of the formula and may repeat elements; this call merges
        // and sorts it, so that FeOH(OH)O gives a single O:3.
        EXPECT_EQ(c.composition, describe(elt_list_from_work()));
        double gfw = 0.0;
        ASSERT_TRUE(formula_gfw(c.formula, gfw));
        // Sums of a few exact binary fractions: only rounding of the last bit.
        expect_close(c.gfw, gfw, 1e-12);
    }
}

// An unknown weight makes the whole formula fail instead of counting as zero, and so does an empty
// formula. H2O comes last to show that the earlier failures leave nothing behind that spoils a
// good one.
TEST_F(FormulaTest, FormulaGfwFailsWithoutElementWeights) {
    ASSERT_TRUE(load_test_database());
    double gfw = 0.0;
    // [13C] has no weight in the teaching database, nor Mg.
    EXPECT_FALSE(formula_gfw("[13C]O2", gfw));
    EXPECT_FALSE(formula_gfw("MgCO3", gfw));
    EXPECT_FALSE(formula_gfw("", gfw));
    EXPECT_TRUE(formula_gfw("H2O", gfw));
    expect_close(18.0, gfw, 1e-12);
}

TEST_F(FormulaTest, CoefficientScalesTheElements) {
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t pos = 0;
    // The factor applies to everything in the formula, on top of the group multiplier: Ca gets -2,
    // while H and O get 2 x -2 = -4.
    ASSERT_TRUE(get_elts_in_species("Ca(OH)2", pos, -2.0));
    EXPECT_EQ("Ca:-2 H:-4 O:-4 ", describe(elt_list_from_work()));
}

// A bracketed isotope is an element of its own, named with its brackets, and the electron is
// counted as an element called e.
TEST_F(FormulaTest, BracketedIsotopeAndElectronNames) {
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t pos = 0;
    ASSERT_TRUE(get_elts_in_species("[13C]O2", pos, 1.0));
    // The isotope comes after O because the opening bracket follows the capital letters in byte
    // order.
    EXPECT_EQ("O:2 [13C]:1 ", describe(elt_list_from_work()));
    work_elt_list.clear();
    pos = 0;
    ASSERT_TRUE(get_elts_in_species("e-", pos, 1.0));
    EXPECT_EQ("e:1 ", describe(elt_list_from_work()));
    // Element parsing stops in front of the charge sign, so the cursor is at 1 and not at the end
    // of "e-".
    EXPECT_EQ(1u, pos);
}

// This variant keeps a valence as part of the element name, with a plus sign dropped and a minus
// kept, so "Fe(+3)" and "Fe(3)" name the same state. In "Fe(3)(OH)2" the first parentheses are a
// valence and the second a group.
TEST_F(FormulaTest, SecondaryNamesCarryValences) {
    struct secondary_case {
        const char* formula;
        const char* composition;
    };
    const secondary_case cases[] = {
        {"Fe(+3)", "Fe(3):1 "},
        {"Fe(3)", "Fe(3):1 "},
        {"S(-2)", "S(-2):1 "},
        {"Fe(3)(OH)2", "Fe(3):1 H:2 O:2 "},
        // Parentheses around a group are no valence.
        {"Fe(OH)2", "Fe:1 H:2 O:2 "},
        {"C(4)O3", "C(4):1 O:3 "},
        {"[13C](4)O3", "O:3 [13C](4):1 "},
    };
    for (const secondary_case& c : cases) {
        SCOPED_TRACE(c.formula);
        work_elt_list.clear();
        paren_depth = 0;
        std::size_t pos = 0;
        ASSERT_TRUE(get_secondary_in_species(c.formula, pos, 1.0));
        EXPECT_EQ(c.composition, describe(elt_list_from_work()));
    }
}

// Checks the message and also who does the counting. A surplus right parenthesis is the one case
// here that the parser reports without counting, so a caller can't take the counter alone as a
// sign of failure.
TEST_F(FormulaTest, FormulaErrorsAreReportedAndCounted) {
    struct error_case {
        std::string formula;
        bool secondary;
        std::string message;
        int counted;  // input errors the parser counts itself
    };
    const error_case cases[] = {
        {"Fe(OH", false, "ERROR: Unbalanced parentheses.\n", 1},
        {"FeOH)", false, "ERROR: Too many right parentheses.\n", 0},
        {"Ca$", false, "ERROR: Parsing error in get_elts_in_species, unexpected character, $.\n",
         1},
        {"Ca$", true,
         "ERROR: Parsing error in get_secondary_in_species, unexpected character, $.\n", 1},
        {"xO", false, "ERROR: Parsing error in get_elts_in_species, unexpected character, x.\n", 1},
        {"[13CO2", false, "ERROR: No ending bracket (]) for element name\n", 1},
        {"[13CO2", true, "ERROR: Did not find ending bracket (])\n", 1},
        {"H" + std::string(201, '2'), false,
         "ERROR: Number was greater than MAX_LENGTH characters.\n", 1},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.formula);
        // The errors add up in a global, so it goes back to zero before each case to compare with
        // that case's own count.
        input_error_count = 0;
        const capture_output capture;
        work_elt_list.clear();
        paren_depth = 0;
        std::size_t pos = 0;
        // Both parsers start from the same cleared state. They word an open bracket differently,
        // which is why "[13CO2" appears once for each.
        const bool ok = c.secondary ? get_secondary_in_species(c.formula, pos, 1.0)
                                    : get_elts_in_species(c.formula, pos, 1.0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(c.message, capture.text());
        EXPECT_EQ(c.counted, input_error_count);
    }
}

// An empty group is only a warning: the call succeeds and the group adds nothing, leaving Fe:1.
TEST_F(FormulaTest, EmptyParenthesesWarn) {
    const capture_output capture;
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t pos = 0;
    EXPECT_TRUE(get_elts_in_species("Fe()", pos, 1.0));
    EXPECT_EQ("WARNING: Empty parentheses.\n", capture.text());
    EXPECT_EQ("Fe:1 ", describe(elt_list_from_work()));
}

// Merging sorts by element name, so Ca comes before O although O was added first. Ca sums to 1 - 1
// = 0 and is kept as an entry, and O sums to 1 + 2 = 3.
TEST_F(FormulaTest, ElementListCombineMergesAndKeepsZeroSums) {
    element* const ca = element_store("Ca");
    element* const o = element_store("O");
    work_elt_list = {{o, 1.0}, {ca, 1.0}, {o, 2.0}, {ca, -1.0}};
    const elt_list combined = elt_list_from_work();
    ASSERT_EQ(2u, combined.size());
    EXPECT_EQ(ca, combined[0].element);
    EXPECT_DOUBLE_EQ(0.0, combined[0].coef);
    EXPECT_EQ(o, combined[1].element);
    EXPECT_DOUBLE_EQ(3.0, combined[1].coef);

    // The list is cleared so that the scaled entries land at the same positions as in the source;
    // O is then at position 1 with 3 x -2 = -6.
    work_elt_list.clear();
    elt_list_add_scaled(combined, -2.0);
    EXPECT_DOUBLE_EQ(-6.0, work_elt_list[1].coef);
    EXPECT_DOUBLE_EQ(3.0, elt_list_coef(combined, "O"));
    // An absent element also gives 0, just like Ca above, so a coefficient of 0 doesn't tell
    // whether the element is in the list.
    EXPECT_DOUBLE_EQ(0.0, elt_list_coef(combined, "C"));
}

// Combining nothing counts as a failure, so callers need at least one parsed element before they
// combine.
TEST_F(FormulaTest, ElementListCombineOfEmptyListFails) {
    const capture_output capture;
    work_elt_list.clear();
    EXPECT_FALSE(elt_list_combine());
    EXPECT_EQ("elt_list_combine: How did this happen?\n", capture.text());
}

// The defined species comes first with -1, followed by the others in name order. It is the first
// species on the right for an association reaction and the first on the left otherwise. The
// composition returned is that of the defined species alone.
TEST_F(FormulaTest, ParseReactionEquationBuildsTokensAndComposition) {
    struct equation_case {
        const char* equation;
        bool association;
        const char* tokens;
        const char* composition;
    };
    // The first two cases write the same reaction in its two directions and give the same tokens.
    // In "2 H2O = O2 + 4 H+ + 4 e-" the defined O2 has -1, so H2O on the other side gets +2 and
    // the species next to O2 get -4. The last case shows that parsing ignores blanks and does not
    // merge a species that occurs on both sides.
    const equation_case cases[] = {
        {"Ca+2 + CO3-2 = CaCO3", true, "CaCO3:-1 CO3-2:1 Ca+2:1 ", "C:1 Ca:1 O:3 "},
        {"CaCO3 = Ca+2 + CO3-2", false, "CaCO3:-1 CO3-2:1 Ca+2:1 ", "C:1 Ca:1 O:3 "},
        // Byte order: '+' sorts before '2', upper case before lower case.
        {"2 H2O = O2 + 4 H+ + 4 e-", true, "O2:-1 H+:-4 H2O:2 e-:-4 ", "O:2 "},
        {"H2O = OH- + H+", true, "OH-:-1 H+:-1 H2O:1 ", "H:1 O:1 "},
        {"Fe+2 = Fe+3 + e-", true, "Fe+3:-1 Fe+2:1 e-:-1 ", "Fe:1 "},
        {"Fe+2+2e-=Fe", true, "Fe:-1 Fe+2:1 e-:2 ", "Fe:1 "},
        {"Ca++ + 2X- = CaX2", true, "CaX2:-1 Ca+2:1 X-:2 ", "Ca:1 X:2 "},
        {"CaSO4:2H2O = Ca+2 + SO4-2 + 2 H2O", false, "CaSO4:2H2O:-1 Ca+2:1 H2O:2 SO4-2:1 ",
         "Ca:1 H:4 O:6 S:1 "},
        {"Fe(OH)3 + 3 H+ = Fe+3 + 3 H2O", false, "Fe(OH)3:-1 Fe+3:1 H+:-3 H2O:3 ", "Fe:1 H:3 O:3 "},
        {"  CO2   =  CO2 ", false, "CO2:-1 CO2:1 ", "C:1 O:2 "},
    };
    for (const equation_case& c : cases) {
        SCOPED_TRACE(c.equation);
        elt_list composition;
        ASSERT_TRUE(parse_reaction_equation(c.equation, composition, c.association));
        EXPECT_EQ(c.tokens, describe_work_reaction());
        EXPECT_EQ(c.composition, describe(composition));
        // Parsing also clears the log K data, so values of a previous equation can't carry over
        // into this one.
        for (const double value : work_reaction.logk) {
            EXPECT_DOUBLE_EQ(0.0, value);
        }
    }
}

TEST_F(FormulaTest, ParseReactionEquationErrors) {
    struct error_case {
        const char* equation;
        bool association;
        const char* message;
    };
    // Blanks are removed before the text is echoed. Rejected characters are shown with their octal
    // code: the dollar sign is 36, octal 44, and the comma is 44, octal 54. A second equals sign
    // is noticed only when a coefficient is expected there, hence the get_coef message for "A = B
    // = C".
    const error_case cases[] = {
        {"Ca+2 + CO3-2 CaCO3", true, "ERROR: Equation has no equal sign.\n\tCa+2+CO3-2CaCO3\n"},
        {"Ca+2 + CO3-2 = CaCO3 $", true, "ERROR: Character is not allowed, $ (octal: 44).\n"},
        {"Ca+2 + CO3-2 = Ca,CO3", true, "ERROR: Character is not allowed, , (octal: 54).\n"},
        {"= CaCO3", true, "ERROR: Illegal equation construct detected in get_coef.\n\t=CaCO3.\n"},
        {"Ca+2 + CO3-2 =", true, "ERROR: Illegal equation construct detected in get_coef.\n\t.\n"},
        {"Calcite =", false, "ERROR: Illegal equation construct detected in get_coef.\n\t.\n"},
        {"A = B = C", true, "ERROR: Illegal equation construct detected in get_coef.\n\t=C.\n"},
        {"Ca+-2 = Ca+-2", true, "ERROR: Error in character string for charge, +-2.\n"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.equation);
        const capture_output capture;
        elt_list composition;
        EXPECT_FALSE(parse_reaction_equation(c.equation, composition, c.association));
        EXPECT_EQ(c.message, capture.text());
    }
}

// Runs on the working reaction that the parse has just left behind, so parse and check belong
// together. The association flag decides which side the defined species is expected on, and so the
// wording of the coefficient error.
TEST_F(FormulaTest, CheckEquationBalance) {
    struct balance_case {
        const char* equation;
        bool association;
        bool balanced;
        const char* messages;
    };
    // Problems are collected instead of stopping at the first: "Ca+2 = Na+" has charge 2 against 1
    // and neither element on both sides, which gives three messages. "Fe+3 + e- = Fe+2" balances
    // because 3 - 1 = 2.
    const balance_case cases[] = {
        {"Ca+2 + CO3-2 = CaCO3", true, true, ""},
        {"H2O = OH- + H+", true, true, ""},
        {"2 H2O = O2 + 4 H+ + 4 e-", true, true, ""},
        // The electron is exempt from the element balance but its charge counts.
        {"Fe+3 + e- = Fe+2", true, true, ""},
        {"Fe(OH)3 + 3 H+ = Fe+3 + 3 H2O", false, true, ""},
        {"CaSO4:2H2O = Ca+2 + SO4-2 + 2 H2O", false, true, ""},
        {"2 Ca+2 + 2 CO3-2 = 2 CaCO3", true, false,
         "ERROR: Coefficient of first species on rhs is not equal to 1.0.\n"},
        {"2 CaCO3 = 2 Ca+2 + 2 CO3-2", false, false,
         "ERROR: Coefficient of mineral (first on lhs) is not equal to 1.0.\n"},
        {"Ca+2 + CO3-2 = CaCO3+", true, false, "ERROR: Equation is not charge balanced.\n"},
        {"Fe+2 = Fe+3", true, false, "ERROR: Equation is not charge balanced.\n"},
        {"Ca+2 + CO3-2 = CaCO4", true, false, "ERROR: Equation does not balance for element, O.\n"},
        {"Ca+2 = Na+", true, false,
         "ERROR: Equation is not charge balanced.\n"
         "ERROR: Equation does not balance for element, Ca.\n"
         "ERROR: Equation does not balance for element, Na.\n"},
    };
    for (const balance_case& c : cases) {
        SCOPED_TRACE(c.equation);
        elt_list composition;
        ASSERT_TRUE(parse_reaction_equation(c.equation, composition, c.association));
        // The capture starts after the parse, so it holds only what the balance check prints.
        const capture_output capture;
        EXPECT_EQ(c.balanced, check_equation_balance(c.association));
        EXPECT_EQ(c.messages, capture.text());
    }
}

// The halves are put into one fixed order and plus signs are dropped, so that both ways of writing
// a couple give the same name: "Fe(+3)/Fe(+2)" and "Fe(2)/Fe(3)" match. The name pe is accepted in
// mixed case and stored in lower case.
TEST_F(FormulaTest, ParseRedoxCouple) {
    struct couple_case {
        const char* text;
        const char* result;
    };
    const couple_case cases[] = {
        {"Fe(+3)/Fe(+2)", "Fe(2)/Fe(3)"},
        {"Fe(2)/Fe(3)", "Fe(2)/Fe(3)"},
        {"S(6)/S(-2)", "S(-2)/S(6)"},
        {"N(5)/N(-3)", "N(-3)/N(5)"},
        {"PE", "pe"},
        {"pE", "pe"},
        {"[13C](4)/[13C](-4)", "[13C](-4)/[13C](4)"},
    };
    for (const couple_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        ASSERT_TRUE(parse_redox_couple(text));
        EXPECT_EQ(c.result, text);
    }
}

TEST_F(FormulaTest, ParseRedoxCoupleErrors) {
    struct error_case {
        const char* text;
        const char* message;
        int parse_errors;  // only a missing parenthesis is counted here
    };
    // "Fe(+2)/Fe(2)" counts as the same state twice because the plus is dropped before comparing,
    // yet the message quotes the text as it was given. The double blank before the slash is real:
    // it occurs in the message for the first half and not in the one for the second.
    const error_case cases[] = {
        {"Fe(2)/Mn(3)",
         "ERROR: Redox couple must be two redox states of the same element, "
         "Fe(2)/Mn(3).\n",
         0},
        {"Fe(2)/Fe(2)", "ERROR: Both parts of redox couple are the same, Fe(2)/Fe(2).\n", 0},
        {"Fe(+2)/Fe(2)", "ERROR: Both parts of redox couple are the same, Fe(+2)/Fe(2).\n", 0},
        {"Fe/Fe(3)",
         "ERROR: Element name must be followed by parentheses in redox couple, "
         "Fe/Fe(3).\n",
         1},
        {"Fe(2)/Fe",
         "ERROR: Element name must be followed by parentheses in redox couple, "
         "Fe(2)/Fe.\n",
         1},
        {"Fe(2/Fe(3)",
         "ERROR: End of line or  / encountered before end of parentheses, "
         "Fe(2/Fe(3).\n",
         0},
        {"Fe(2)Fe(3)",
         "ERROR:  / must follow parentheses ending first half of redox couple, "
         "Fe(2)Fe(3).\n",
         0},
        {"Fe(2)/Fe(3",
         "ERROR: End of line or / encountered before end of parentheses, "
         "Fe(2)/Fe(3.\n",
         0},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.text);
        // Reset in each pass, because two of the cases raise the counter and would otherwise
        // affect the cases that follow.
        parse_error_count = 0;
        const capture_output capture;
        std::string text = c.text;
        EXPECT_FALSE(parse_redox_couple(text));
        EXPECT_EQ(c.message, capture.text());
        EXPECT_EQ(c.parse_errors, parse_error_count);
    }
}

// Reaction of `defined` made from `parts`, with the given log K data.
reaction make_reaction(species* defined, const std::vector<reaction_token>& parts,
                       const logk_values& logk) {
    // The defined species must be the first token with -1, since the working-reaction operations
    // give the first position a special role.
    reaction r;
    r.logk = logk;
    r.token.push_back(reaction_token{defined, -1.0});
    r.token.insert(r.token.end(), parts.begin(), parts.end());
    return r;
}

// Only the first token stands apart when tokens are merged. H+ and CO3-2 cancel to nothing, but
// the leading HCO3- stays at -1 beside the +1 from the negated reaction. The log K data cancel as
// well, for instance 10 - 10 = 0.
TEST_F(FormulaTest, AddingAReactionAndItsNegativeLeavesTheIdentity) {
    species* const hco3 = species_store("HCO3-", -1.0, true);
    species* const co3 = species_store("CO3-2", -2.0, true);
    species* const h = species_store("H+", 1.0, true);
    const reaction r = make_reaction(hco3, {{h, 1.0}, {co3, 1.0}}, {10.0, -14.644, 0, 0, 0, 0, 0});
    work_reaction_clear();
    work_reaction_add(r, 1.0);
    // The third argument asks for the tokens to be merged after adding; without it the cancelled
    // species would remain as separate entries.
    work_reaction_add(r, -1.0, true);
    EXPECT_EQ("HCO3-:-1 HCO3-:1 ", describe_work_reaction());
    for (const double value : work_reaction.logk) {
        EXPECT_DOUBLE_EQ(0.0, value);
    }
}

TEST_F(FormulaTest, WorkReactionAddCopiesLogKIntoAnEmptyReaction) {
    species* const a = species_store("A", 0.0, true);
    species* const b = species_store("B", 0.0, true);
    species* const c = species_store("C", 0.0, true);
    // Describes A = 2 B, and the next line B = C, so that B can be eliminated from the first with
    // the second.
    const reaction ra = make_reaction(a, {{b, 2.0}}, {1.0, 2.0, 0, 0, 0, 0, 3.0});
    const reaction rb = make_reaction(b, {{c, 1.0}}, {0.5, 0, 0, 0, 0, 0, 0});
    work_reaction_clear();
    // The first reaction's log K is copied unscaled, its coefficients are scaled.
    work_reaction_add(ra, 2.0);
    EXPECT_DOUBLE_EQ(1.0, work_reaction.logk[0]);
    EXPECT_DOUBLE_EQ(3.0, work_reaction.logk[6]);
    EXPECT_EQ("A:-2 B:4 ", describe_work_reaction());
    // Substituting B by its reaction: 4 x (B = C) with B's token cancelling.
    work_reaction_add(rb, 4.0, true);
    // Once the working reaction has content, log K is scaled and added: 1.0 + 4 x 0.5 = 3.0. The
    // tokens B:4 and B:-4 cancel, leaving C:4.
    EXPECT_DOUBLE_EQ(1.0 + 4 * 0.5, work_reaction.logk[0]);
    EXPECT_EQ("A:-2 C:4 ", describe_work_reaction());
    // The second argument is the token position to start from. Starting at 1 skips the leading
    // species, which is why A gives 0 here and -2 when the search starts at 0.
    EXPECT_DOUBLE_EQ(4.0, work_reaction_coef("C", 1));
    EXPECT_DOUBLE_EQ(0.0, work_reaction_coef("A", 1));
    EXPECT_DOUBLE_EQ(-2.0, work_reaction_coef("A", 0));

    reaction stored;
    work_reaction_store(stored);
    ASSERT_EQ(2u, stored.token.size());
    EXPECT_EQ(a, stored.token[0].species);
    EXPECT_EQ(c, stored.token[1].species);
    EXPECT_DOUBLE_EQ(4.0, reaction_coef(stored, "C"));
    // The lookup in a stored reaction leaves out the leading species too, so A gives 0 although
    // its token holds -2.
    EXPECT_DOUBLE_EQ(0.0, reaction_coef(stored, "A"));
    EXPECT_DOUBLE_EQ(3.0, stored.logk[0]);
}

TEST_F(FormulaTest, CombineDropsOnlyCancelledTokens) {
    species* const a = species_store("A", 0.0, true);
    species* const b = species_store("B", 0.0, true);
    work_reaction_clear();
    // The tokens are written directly so that the merge starts from a known unsorted list. The
    // three B entries add up to 1 even though their running sum passes through 0.
    work_reaction.token = {{"A", 0, a, -1.0},
                           {"B", 0, b, 1.0},
                           {"B", 0, b, -1.0},
                           {"B", 0, b, 1.0},
                           {"A", 0, a, 3e-6}};
    work_reaction_combine();
    // The tiny A is within 1e-5 of zero only after merging; alone it is kept.
    EXPECT_EQ("A:-1 A:3e-06 B:1 ", describe_work_reaction());
}

// The chosen species moves to the front and everything is divided by minus its coefficient. B has
// 2, so the factor is -0.5: A goes from -1 to 0.5, C from 1 to -0.5, and log K from 4 to -2.
TEST_F(FormulaTest, MakeFirstScalesToMinusOne) {
    species* const a = species_store("A", 0.0, true);
    species* const b = species_store("B", 0.0, true);
    species* const c = species_store("C", 0.0, true);
    work_reaction_clear();
    work_reaction_add(make_reaction(a, {{b, 2.0}, {c, 1.0}}, {4.0, 1.0, 0, 0, 0, 0, 0}), 1.0);
    ASSERT_TRUE(work_reaction_make_first("B"));
    EXPECT_EQ("B:-1 A:0.5 C:-0.5 ", describe_work_reaction());
    EXPECT_DOUBLE_EQ(-2.0, work_reaction.logk[0]);
    EXPECT_DOUBLE_EQ(-0.5, work_reaction.logk[1]);

    // Sorting leaves the first token in place; in plain name order A would come before B and the
    // defined species would be lost.
    work_reaction_sort();
    EXPECT_EQ("B:-1 A:0.5 C:-0.5 ", describe_work_reaction());
    // Negation affects log K alone, turning -2 into 2 and leaving the tokens as they are. Scaling
    // by 2 then acts on both, giving log K 4 and doubled coefficients.
    work_reaction_negate_logk();
    EXPECT_DOUBLE_EQ(2.0, work_reaction.logk[0]);
    work_reaction_scale(2.0);
    EXPECT_EQ("B:-2 A:1 C:-1 ", describe_work_reaction());
    EXPECT_DOUBLE_EQ(4.0, work_reaction.logk[0]);
}

// An absent species is reported with the whole equation, printed as pairs of coefficient and name.
// Unlike get_token, this function counts the input error itself.
TEST_F(FormulaTest, MakeFirstOfAbsentSpeciesIsAnInputError) {
    species* const a = species_store("A", 0.0, true);
    species* const b = species_store("B", 0.0, true);
    work_reaction_clear();
    work_reaction_add(make_reaction(a, {{b, 2.0}}, {}), 1.0);
    const capture_output capture;
    EXPECT_FALSE(work_reaction_make_first("Z"));
    EXPECT_EQ("ERROR: Could not find token in equation, Z.\n-1.000000\tA\t2.000000\tB\t\n",
              capture.text());
    EXPECT_EQ(1, input_error_count);
}

// Pins the print layout exactly: seven log K values with six decimals on one line, then a line per
// token with two decimals, and a blank line at the end.
TEST_F(FormulaTest, WorkReactionPrintFormat) {
    species* const a = species_store("A", 0.0, true);
    species* const b = species_store("B", 0.0, true);
    work_reaction_clear();
    work_reaction_add(make_reaction(a, {{b, 2.5}}, {1.5, 0, 0, 0, 0, 0, 0}), 1.0);
    const capture_output capture;
    work_reaction_print();
    EXPECT_EQ(
        "log k data:\n\t1.500000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n"
        "\t\tA\t-1.00\n\t\tB\t2.50\n\n",
        capture.text());
}

}  // namespace
}  // namespace vorlian
