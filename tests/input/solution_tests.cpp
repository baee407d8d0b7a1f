// Tests of the SOLUTION data block: options, concentration lines, isotope lines, the
// end-of-block unit rules, number ranges and the messages for bad input.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"

namespace vorlian {

namespace {

// Feeds SOLUTION text through the whole simulation reader and checks what it leaves behind: the
// records in the global table, the solution chosen for use, the error count and the messages. A
// test calls read() first, since the lookups search the table that reading fills. Field checks
// then go through only(), which finds a record by its number, and entry(), which finds an analysis
// line in that record. Because the results are global, tests that loop over cases call
// init_entities() before each read.
class SolutionBlock : public fresh_state {
protected:
    // Reads one simulation from `text`; returns what went to the output file.
    std::string read(const std::string& text) {
        // The capture must exist before reading starts, or the messages would miss it. The
        // returned string is built before `out` is destroyed.
        capture_output out;
        use_input_text(text);
        read_simulation();
        return out.text();
    }

    // Takes its number from the search, so a missing solution is reported here with that number.
    // An ASSERT cannot be used in a function that returns a value, so the shared empty record
    // stands in for the missing one and the caller's checks can go on without a null reference.
    static const solution& only(const int n) {
        int index = 0;
        const solution* const s = solution_bsearch(n, index);
        EXPECT_NE(nullptr, s) << "solution " << n;
        static const solution none;
        return s != nullptr ? *s : none;
    }

    // Compares the whole stored name, case included, and gives the first match or null. Ask for
    // the name as the reader stores it: a line written Fe(+2) is found as "Fe(2)".
    static const analysis_entry* entry(const solution& s, const std::string& name) {
        for (const analysis_entry& e : s.analyses) {
            if (e.name == name) {
                return &e;
            }
        }
        return nullptr;
    }
};

TEST_F(SolutionBlock, NumberRangeAndDescriptionComeFromTheKeywordLine) {
    read(
        "SOLUTION 3-5 Well water, spring 2004\n"
        "    Ca 1.0\n"
        "END\n");
    // Reading keeps 3-5 as a single record, numbered 3 with user_number_end 5.
    ASSERT_EQ(1u, solutions.size());
    const solution& s = only(3);
    EXPECT_EQ(5, s.user_number_end);
    EXPECT_EQ("Well water, spring 2004", s.description);
    EXPECT_TRUE(s.newly_defined);
    // The first solution of a simulation is the one the batch reaction uses.
    EXPECT_TRUE(use.solution.in);
    EXPECT_EQ(3, use.solution.n_user);
}

// Expansion is a separate step after reading: the one record 3-5 becomes three, which are then
// looked up afresh by number instead of through `s`.
TEST_F(SolutionBlock, ARangeDefinesOneSolutionPerNumberWhenExpanded) {
    read(
        "SOLUTION 3-5\n"
        "    pH 8.1\n"
        "    Na 2.0\n"
        "END\n");
    int index = 0;
    solution* const s = solution_bsearch(3, index);
    ASSERT_NE(nullptr, s);
    ASSERT_TRUE(solution_expand_range(*s));
    ASSERT_EQ(3u, solutions.size());
    for (int n = 3; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const solution& rec = only(n);
        // After expansion no record is a range any more, so the end number of solution 3 drops
        // from 5 to 3.
        EXPECT_EQ(n, rec.user_number_end);
        EXPECT_DOUBLE_EQ(8.1, rec.ph);
        ASSERT_NE(nullptr, entry(rec, "Na"));
    }
}

TEST_F(SolutionBlock, WithoutANumberTheSolutionIsNumberOne) {
    read(
        "SOLUTION\n"
        "    Ca 1\n"
        "END\n");
    EXPECT_EQ("", only(1).description);
    EXPECT_EQ(1, only(1).user_number_end);
}

TEST_F(SolutionBlock, OptionsSetTheirFields) {
    read(
        "SOLUTION 1\n"
        "    -temp      12.5\n"
        "    -dens      1.02\n"
        "    -units     ppm\n"
        "    -pH        8.2\n"
        "    -pe        -2.5\n"
        "    -redox     Fe(+3)/Fe(+2)\n"
        "    -water     0.25\n"
        "    Ca 40\n"
        "END\n");
    const solution& s = only(1);
    EXPECT_DOUBLE_EQ(12.5, s.temp_c);
    EXPECT_DOUBLE_EQ(1.02, s.density);
    // Units are stored in a normalized spelling, here ppm as mg/kgs, and later comparisons rely on
    // that spelling.
    EXPECT_EQ("mg/kgs", s.units);
    EXPECT_DOUBLE_EQ(8.2, s.ph);
    EXPECT_DOUBLE_EQ(-2.5, s.pe);
    EXPECT_DOUBLE_EQ(0.25, s.mass_water);
    // Entry 0 is there without any option, so the couple from -redox lands at index 1 and
    // default_redox points to it. Its name is normalized too: the plus signs go and the lower
    // valence comes first, Fe(+3)/Fe(+2) giving Fe(2)/Fe(3).
    ASSERT_EQ(2u, s.redox_couples.size());
    EXPECT_EQ("Fe(2)/Fe(3)", s.redox_couples[1].name);
    EXPECT_EQ(1, s.default_redox);
    // A pH or pe without a constraint is no analysis line.
    ASSERT_EQ(1u, s.analyses.size());
    EXPECT_EQ("Ca", s.analyses[0].name);
    EXPECT_EQ(1, s.analyses[0].redox_index);  // the default couple
    EXPECT_EQ("mg/kgs", s.analyses[0].units);
    EXPECT_EQ(0, input_error_count);
}

TEST_F(SolutionBlock, OptionWordsWorkAbbreviatedAndWithoutTheDash) {
    struct option_case {
        const char* line;
        double temp_c;
        double ph;
        double density;
        double mass_water;
        const char* units;
    };
    // Each row lists every field, not just the one its option sets, so an option that changed a
    // neighbouring field would fail. Untouched fields show the defaults: 25 C, pH 7, density 1, 1
    // kg of water and mMol/kgw. A semicolon separates two input lines, which shows what a second
    // option does to a value the first one set.
    const option_case cases[] = {
        {"-p 6.5", 25.0, 6.5, 1.0, 1.0, "mMol/kgw"},  // -p is the first match: ph
        {"pH 6.5", 25.0, 6.5, 1.0, 1.0, "mMol/kgw"},
        {"-t 10", 10.0, 7.0, 1.0, 1.0, "mMol/kgw"},
        {"temperature 10", 10.0, 7.0, 1.0, 1.0, "mMol/kgw"},
        {"-temp warm", 25.0, 7.0, 1.0, 1.0, "mMol/kgw"},  // no number: 25 without a message
        {"-d 1.1", 25.0, 7.0, 1.1, 1.0, "mMol/kgw"},
        {"-dens heavy", 25.0, 7.0, 1.0, 1.0, "mMol/kgw"},  // unchanged, no message
        {"-w 3", 25.0, 7.0, 1.0, 3.0, "mMol/kgw"},
        {"-w 3; water", 25.0, 7.0, 1.0, 1.0, "mMol/kgw"},          // alone: back to 1 kg
        {"-t 10; -temp warm", 25.0, 7.0, 1.0, 1.0, "mMol/kgw"},    // back to 25
        {"-d 1.1; -dens heavy", 25.0, 7.0, 1.1, 1.0, "mMol/kgw"},  // kept
        {"-u mg/L", 25.0, 7.0, 1.0, 1.0, "mg/l"},
        {"unit mmol/kgs", 25.0, 7.0, 1.0, 1.0, "mMol/kgs"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.line);
        // All cases define solution 1 and expect no errors, so nothing of the previous case may
        // remain.
        init_entities();
        const std::string out = read(std::string("SOLUTION 1\n") + c.line + "\nEND\n");
        const solution& s = only(1);
        EXPECT_DOUBLE_EQ(c.temp_c, s.temp_c);
        EXPECT_DOUBLE_EQ(c.ph, s.ph);
        EXPECT_DOUBLE_EQ(c.density, s.density);
        EXPECT_DOUBLE_EQ(c.mass_water, s.mass_water);
        EXPECT_EQ(c.units, s.units);
        EXPECT_EQ(0, input_error_count);
        EXPECT_EQ(std::string::npos, out.find("ERROR")) << out;
    }
}

// Values are stored without conversion: 40 ppm stays 40 and only its unit is recorded. The lines
// cover what may follow the value: a unit, a formula or weight, a redox couple, and a phase or
// charge constraint.
TEST_F(SolutionBlock, ConcentrationLinesAreStoredAsWritten) {
    read(
        "SOLUTION 1\n"
        "    units ppm\n"
        "    Ca      40    mg/kg solution\n"
        "    Mg      12    MG/KG SOLUTION\n"
        "    Fe(+2)  0.1   mmol/kgs   Fe(+3)/Fe(+2)\n"
        "    S(6) S(-2)  96   as SO4\n"
        "    Si      20    gfw 60.08\n"
        "    Cl      1     charge\n"
        "    C(4)    2     CO2(g)   -3.5\n"
        "    Na      1     pe   Halite\n"
        "    Alkalinity 2.0 mmol/kgs as HCO3\n"
        "    [13C]   -12.0\n"
        "    K       1e-2\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    const solution& s = only(1);
    struct expect_case {
        const char* name;
        double value;
        const char* units;
        const char* as_formula;
        double gfw;
        const char* constraint;
        double target_si;
        int redox_index;
    };
    // Lines without a unit get mg/kgs from `units ppm`. An empty string or 0.0 means that the line
    // gave no such item, as with Halite, whose target index stays 0. Redox index 0 is the default
    // couple, also when the line says pe. The Fe line alone has index 1, for the couple it brought
    // in itself.
    const expect_case cases[] = {
        {"Ca", 40.0, "mg/kgs", "", 0.0, "", 0.0, 0},
        {"Mg", 12.0, "mg/kgs", "", 0.0, "", 0.0, 0},
        {"Fe(2)", 0.1, "mMol/kgs", "", 0.0, "", 0.0, 1},
        {"S(6) S(-2)", 96.0, "mg/kgs", "SO4", 0.0, "", 0.0, 0},
        {"Si", 20.0, "mg/kgs", "", 60.08, "", 0.0, 0},
        {"Cl", 1.0, "mg/kgs", "", 0.0, "charge", 0.0, 0},
        {"C(4)", 2.0, "mg/kgs", "", 0.0, "CO2(g)", -3.5, 0},
        {"Na", 1.0, "mg/kgs", "", 0.0, "Halite", 0.0, 0},
        {"Alkalinity", 2.0, "meq/kgs", "HCO3", 0.0, "", 0.0, 0},
        {"[13C]", -12.0, "mg/kgs", "", 0.0, "", 0.0, 0},
        {"K", 0.01, "mg/kgs", "", 0.0, "", 0.0, 0},
    };
    // Eleven lines must give eleven entries; S(6) S(-2) is one entry whose name holds both states.
    ASSERT_EQ(std::size(cases), s.analyses.size());
    for (const expect_case& c : cases) {
        SCOPED_TRACE(c.name);
        const analysis_entry* const e = entry(s, c.name);
        ASSERT_NE(nullptr, e);
        EXPECT_DOUBLE_EQ(c.value, e->value);
        EXPECT_EQ(c.units, e->units);
        EXPECT_EQ(c.as_formula, e->as_formula);
        EXPECT_DOUBLE_EQ(c.gfw, e->gfw);
        EXPECT_EQ(c.constraint, e->constraint);
        EXPECT_DOUBLE_EQ(c.target_si, e->target_si);
        EXPECT_EQ(c.redox_index, e->redox_index);
    }
    ASSERT_EQ(2u, s.redox_couples.size());
    EXPECT_EQ("Fe(2)/Fe(3)", s.redox_couples[1].name);
}

// A constraint makes the option do two things: it still sets the pH or pe field, and it adds an
// analysis entry, named H(1) for pH and E for pe, that carries the constraint.
TEST_F(SolutionBlock, PhAndPeWithAConstraintBecomeAnalysisLines) {
    read(
        "SOLUTION 1\n"
        "    -pH 7.0 charge\n"
        "    -pe 12  O2(g)  -0.7\n"
        "    Na 1\n"
        "END\n");
    const solution& s = only(1);
    EXPECT_DOUBLE_EQ(7.0, s.ph);
    EXPECT_DOUBLE_EQ(12.0, s.pe);
    const analysis_entry* const h = entry(s, "H(1)");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ("charge", h->constraint);
    EXPECT_DOUBLE_EQ(7.0, h->value);
    const analysis_entry* const e = entry(s, "E");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("O2(g)", e->constraint);
    EXPECT_DOUBLE_EQ(-0.7, e->target_si);
    EXPECT_EQ(3u, s.analyses.size());
}

// The unit for Ca is settled at the end of the block, not when its line is read. Filling it in at
// once would give Ca the starting default mMol/kgw, because -units comes after it.
TEST_F(SolutionBlock, LinesWithoutUnitsTakeTheFinalDefault) {
    read(
        "SOLUTION 1\n"
        "    Ca 1\n"
        "    Na 2 mg/l\n"
        "    -units mg/L\n"
        "END\n");
    const solution& s = only(1);
    EXPECT_EQ("mg/l", s.units);
    EXPECT_EQ("mg/l", entry(s, "Ca")->units);
    EXPECT_EQ("mg/l", entry(s, "Na")->units);
}

// The value stays a plain number; just the unit changes, from mmol/l to meq/l. This is a warning,
// so the error count must stay at zero.
TEST_F(SolutionBlock, AlkalinityInMolesIsTakenAsEquivalentsWithAWarning) {
    const std::string out = read(
        "SOLUTION 1\n"
        "    units mg/l\n"
        "    Alkalinity 2.5 mmol/l\n"
        "END\n");
    EXPECT_EQ("meq/l", entry(only(1), "Alkalinity")->units);
    EXPECT_NE(std::string::npos,
              out.find("WARNING: Alkalinity given in moles, assumed to be equivalents."));
    EXPECT_EQ(0, input_error_count);
}

TEST_F(SolutionBlock, RedefiningANumberReplacesTheSolutionInPlace) {
    read(
        "SOLUTION 2\n"
        "    Ca 1\n"
        "SOLUTION 1\n"
        "    Na 1\n"
        "END\n");
    int index = 0;
    const solution* const two = solution_bsearch(2, index);
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(1, index);                // the table is sorted after every SOLUTION block
    EXPECT_EQ(2, use.solution.n_user);  // the first block of the simulation

    read(
        "SOLUTION 2 again\n"
        "    -temp 30\n"
        "    K 1\n"
        "END\n");
    ASSERT_EQ(2u, solutions.size());
    // The record keeps its address, so `two`, obtained before the second read, still points to
    // solution 2 and shows the new contents.
    EXPECT_EQ(two, solution_bsearch(2, index));
    EXPECT_EQ("again", two->description);
    EXPECT_DOUBLE_EQ(30.0, two->temp_c);
    // Nothing is merged from the old definition: Ca is gone and K is the one line left.
    ASSERT_EQ(1u, two->analyses.size());
    EXPECT_EQ("K", two->analyses[0].name);
}

// The second line has no option word. A line that starts with a digit is read as an isotope line,
// split into the leading number and the element, so 34S gives 34 and S. A name in brackets such as
// [13C] is an ordinary concentration line instead.
TEST_F(SolutionBlock, IsotopeLinesAreStoredForLater) {
    read(
        "SOLUTION 1\n"
        "    -isotope  13C  -12.5  1.0\n"
        "    34S       9.8\n"
        "    -i        2H   -60   5\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    const solution& s = only(1);
    ASSERT_EQ(3u, s.isotopes.size());
    struct isotope_case {
        double number;
        const char* element;
        double ratio;
        double uncertainty;
    };
    const isotope_case cases[] = {
        {13.0, "C", -12.5, 1.0},
        {34.0, "S", 9.8, value_not_given},  // not given
        {2.0, "H", -60.0, 5.0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].element);
        EXPECT_DOUBLE_EQ(cases[i].number, s.isotopes[i].isotope_number);
        EXPECT_EQ(cases[i].element, s.isotopes[i].element_name);
        EXPECT_DOUBLE_EQ(cases[i].ratio, s.isotopes[i].ratio);
        EXPECT_DOUBLE_EQ(cases[i].uncertainty, s.isotopes[i].ratio_uncertainty);
    }
    EXPECT_TRUE(s.analyses.empty());
}

TEST_F(SolutionBlock, BadLinesGiveTheirMessagesAndAreCounted) {
    struct bad_case {
        const char* line;
        const char* message;
        int errors;
    };
    // The bad line stands between a valid units line and a valid K line. The mg/l default matters
    // for the unit cases: mmol/kgw is refused because it is per kilogram of water while the
    // default is per litre. Element names need their capital, so "ca" and "13c" are not
    // recognized.
    const bad_case cases[] = {
        {"ca 1", "ERROR: No element or master species given for concentration input.", 1},
        {"Ca one", "ERROR: Concentration data error for Ca in solution input.", 1},
        {"Ca", "ERROR: Concentration data error for Ca in solution input.", 1},
        {"Si 20 gfw heavy", "ERROR: Expecting gram formula weight.", 1},
        {"C 2 CO2(g) low", "ERROR: Expected saturation index.", 1},
        {"Fe 1 Fe(2)/Mn(3)",
         "ERROR: Redox couple must be two redox states of the same element, Fe(2)/Mn(3).", 1},
        {"-redox Fe(2)/Fe(2)", "ERROR: Both parts of redox couple are the same, Fe(2)/Fe(2).", 1},
        {"-units mol/kg", "ERROR: Unknown unit, Mol/kg.", 1},
        {"-water lots", "ERROR: Expected numeric value for mass of water in solution.", 1},
        {"-water 0", "ERROR: Mass of water in solution must be greater than zero, 0.", 1},
        {"-water -2", "ERROR: Mass of water in solution must be greater than zero, -2.", 1},
        {"-isotope C13 1", "ERROR: Expected isotope name to begin with an isotopic number.", 1},
        {"13C big", "ERROR: Expected numeric value for isotope ratio.", 1},
        {"13C 1.0 wide", "ERROR: Expected numeric value for uncertainty in isotope ratio.", 1},
        {"13c 1.0", "ERROR: Expecting element name.", 1},
        // get_option counts the unknown option, the block counts its own message
        {"-colour blue", "ERROR: Unknown input in SOLUTION keyword.", 2},
        {"Na 1 mmol/kgw",
         "ERROR: Units for master species, mmol/kg water, are not compatible "
         "with default units, mg/L.",
         1},
        {"Ca 1 meq/l", "ERROR: Only alkalinity can be entered in equivalents.", 1},
        // Words that sscanf reads as an infinity or NaN are no numbers: they would reach the
        // equations and come out as garbage.
        {"Ca nan", "ERROR: Concentration data error for Ca in solution input.", 1},
        {"Ca 1e999", "ERROR: Concentration data error for Ca in solution input.", 1},
        {"Ca -inf", "ERROR: Concentration data error for Ca in solution input.", 1},
        {"Si 20 gfw inf", "ERROR: Expecting gram formula weight.", 1},
        {"C 2 CO2(g) nan", "ERROR: Expected saturation index.", 1},
        {"-water nan", "ERROR: Expected numeric value for mass of water in solution.", 1},
        {"-water 1e999", "ERROR: Expected numeric value for mass of water in solution.", 1},
        // 0 K and below: log K at temperature has T and log T in it.
        {"-temp -300", "ERROR: Temperature must be above absolute zero, -273.15 C, -300.", 1},
        {"temp -273.15", "ERROR: Temperature must be above absolute zero, -273.15 C, -273.15.", 1},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.line);
        init_entities();
        const std::string out =
            read(std::string("SOLUTION 1\n    units mg/l\n    ") + c.line + "\n    K 1\nEND\n");
        EXPECT_NE(std::string::npos, out.find(c.message)) << out;
        // The count is checked apart from the text, since one bad line can raise it twice, as the
        // unknown option does.
        EXPECT_EQ(c.errors, input_error_count);
        // Reading goes on after the bad line, and the solution is stored.
        ASSERT_EQ(1u, solutions.size());
    }
}

// After "13 1.0" the reader skips to the next keyword instead of the next line. The unknown option
// that follows therefore gives no message, Na is missing from solution 1, and solution 2 is read
// normally.
TEST_F(SolutionBlock, AnIsotopeLineWithoutElementEndsTheBlock) {
    const std::string out = read(
        "SOLUTION 1\n"
        "    Ca 1\n"
        "    13 1.0\n"
        "    -colour blue\n"
        "    Na 1\n"
        "SOLUTION 2\n"
        "    K 1\n"
        "END\n");
    EXPECT_NE(std::string::npos, out.find("ERROR: Expecting element name.")) << out;
    EXPECT_NE(std::string::npos, out.find("ERROR:     13 1.0")) << out;  // the line follows
    // The message and the echoed input line both start with ERROR, but together they count as one
    // error.
    EXPECT_EQ(1, input_error_count);
    const solution& one = only(1);
    EXPECT_NE(nullptr, entry(one, "Ca"));
    EXPECT_EQ(nullptr, entry(one, "Na"));  // the rest of the block is not read
    EXPECT_EQ(std::string::npos, out.find("Unknown option.")) << out;
    EXPECT_NE(nullptr, entry(only(2), "K"));  // the next block is
}

}  // namespace

}  // namespace vorlian
