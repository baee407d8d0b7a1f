// Tests of the SOLUTION_SPREAD block: splitting of table lines, the heading and units lines,
// options and their shape, rows read as SOLUTION blocks, numbers, isotopes and the messages
// for malformed tables.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "driver/driver.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "spread/spread.h"
#include "spread_helpers.h"

namespace vorlian {

namespace {

// ---- Splitting a line into cells

TEST(SplitSpreadRow, CellsAreSeparatedByTabsOnlyAndTrimmed) {
    // One expected cell. The value matters even for cells that hold no number: they must carry
    // value_not_given, which has to compare equal to itself in EXPECT_DOUBLE_EQ and so cannot be a
    // NaN.
    struct field_case {
        const char* text;
        int kind;
        double value;
    };
    struct row_case {
        const char* line;
        std::vector<field_case> fields;
        // The three counts need not add up to the number of cells, because a cell of kind
        // field_other is in none of them. The line "+5\t(x)\t[Ca]\tmg/l\r" has four cells, but its
        // counts are 0, 1 and 0.
        int empty_count;
        int string_count;
        int number_count;
    };
    const row_case cases[] = {
        // Blanks do not separate cells; they are trimmed around each cell.
        {"Ca 1", {{"Ca 1", field_string, value_not_given}}, 0, 1, 0},
        {"  Ca  \t 1.5 \t",
         {{"Ca", field_string, value_not_given},
          {"1.5", field_number, 1.5},
          {"", field_empty, value_not_given}},
         1,
         1,
         1},
        // Neighbouring tabs leave an empty cell between them; a line of one tab has two.
        {"\t", {{"", field_empty, value_not_given}, {"", field_empty, value_not_given}}, 2, 0, 0},
        {"1\t\t-2e3",
         {{"1", field_number, 1.0},
          {"", field_empty, value_not_given},
          {"-2e3", field_number, -2000.0}},
         1,
         0,
         2},
        // A number field takes strtod's value of its leading number; '-' and '.' alone are
        // number fields too (strtod gives 0).
        {".5mg\t-\t.",
         {{".5mg", field_number, 0.5}, {"-", field_number, 0.0}, {".", field_number, 0.0}},
         0,
         0,
         3},
        // Any other first character: a field of no kind, counted nowhere.
        {"+5\t(x)\t[Ca]\tmg/l\r",
         {{"+5", field_other, value_not_given},
          {"(x)", field_other, value_not_given},
          {"[Ca]", field_other, value_not_given},
          {"mg/l", field_string, value_not_given}},
         0,
         1,
         0},
        {"", {{"", field_empty, value_not_given}}, 1, 0, 0},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.line);
        const spread_row row = split_spread_row(c.line);
        // This must stop the test on a mismatch, since the loop below uses the expected size to
        // index the fields that were returned.
        ASSERT_EQ(c.fields.size(), row.fields.size());
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            SCOPED_TRACE(i);
            // The text is what is left after trimming, and a carriage return is trimmed like a
            // blank: the last cell of the "+5" line comes back as "mg/l" without its \r.
            EXPECT_EQ(c.fields[i].text, row.fields[i].text);
            // The first character decides the kind, not whether the whole cell is a valid number.
            // ".5mg" is a number field because it begins with a point, while "+5" is not one
            // although strtod would accept it.
            EXPECT_EQ(c.fields[i].kind, row.fields[i].kind);
            EXPECT_DOUBLE_EQ(c.fields[i].value, row.fields[i].value);
        }
        EXPECT_EQ(c.empty_count, row.empty_count);
        EXPECT_EQ(c.string_count, row.string_count);
        EXPECT_EQ(c.number_count, row.number_count);
    }
}

// The result is the name by which a column is recognised, so a changed heading can change its
// meaning. "1,2-DCE" becomes "1_2-DCE", still begins with a digit, and is later taken for an
// isotope heading without an element (see message_cases). The case of the letters is kept, as it
// tells elements from ignored columns.
TEST(SpreadColumnName, BlanksAreRemovedAndCommasBecomeUnderscores) {
    const struct {
        const char* heading;
        const char* name;
    } cases[] = {
        {"Sample id", "Sampleid"}, {"1,2-DCE", "1_2-DCE"}, {"Fe (3)", "Fe(3)"},
        {" a, b ,c ", "a_b_c"},    {"Ca", "Ca"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(c.name, spread_column_name(c.heading));
    }
}

// The order is part of the check, because entries are compared by position. An isotope and its
// valence states are separate entries: 13C(-4) has an uncertainty of 5 where plain 13C has 1, and
// neither stands in for the other.
TEST(DefaultSpreadIsotopes, HoldTheNineBuiltInUncertainties) {
    const struct {
        const char* name;
        double ratio;
        double uncertainty;
    } expected[] = {
        {"13C", -10, 1}, {"13C(4)", -10, 1}, {"13C(-4)", -50, 5},
        {"34S", 10, 1},  {"34S(6)", 10, 1},  {"34S(-2)", -30, 5},
        {"2H", -28, 1},  {"18O", -5, 0.1},   {"87Sr", 0.71, 0.01},
    };
    const std::vector<spread_isotope> list = default_spread_isotopes();
    // A list of another length ends the test here, before a longer one could index past the end of
    // expected.
    ASSERT_EQ(std::size(expected), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, list[i].name);
        EXPECT_DOUBLE_EQ(expected[i].ratio, list[i].ratio);
        EXPECT_DOUBLE_EQ(expected[i].uncertainty, list[i].uncertainty);
    }
}

// ---- The block

class SpreadBlock : public fresh_state {
protected:
    // Back to the start values between the cases of a table.
    static void reset() {
        // The solutions, the error count and the solution in use are global, so a case that
        // skipped this would see what the case before it left behind. The two output pointers are
        // cleared after init_all, so they end up null whatever it does with them.
        init_all();
        screen = nullptr;
        output_file = nullptr;
    }

    // Gives the stored solution itself, not a copy, so the reference must not be used after
    // reset(); a test that needs the values later copies them first. A missing solution is
    // reported as a failure without ending the test, because a gtest ASSERT cannot be used in a
    // function that returns a value.
    static const solution& only(const int n) {
        const solution* const s = find_solution(n);
        EXPECT_NE(nullptr, s) << "solution " << n;
        // Stands in for a missing solution so that callers always get a valid reference. It is
        // static because the reference outlives the call.
        static const solution none;
        return s != nullptr ? *s : none;
    }

    // Finds the first analysis with exactly this name. Null is an ordinary answer here: several
    // tests use it to show that a cell was not read or that an old definition is gone. The pointer
    // leads into s and is valid only as long as its analyses are unchanged.
    static const analysis_entry* entry(const solution& s, const std::string& name) {
        for (const analysis_entry& e : s.analyses) {
            if (e.name == name) {
                return &e;
            }
        }
        return nullptr;
    }

    // The value of an analysis of solution n; NaN (failing every comparison) when missing.
    static double value_of(const int n, const std::string& name) {
        const analysis_entry* const e = entry(only(n), name);
        EXPECT_NE(nullptr, e) << name << " in solution " << n;
        return e != nullptr ? e->value : std::nan("");
    }
};

TEST_F(SpreadBlock, AllThreeKeywordsReadTheTable) {
    for (const char* const keyword : {"SOLUTION_SPREAD", "Spread_Solution", "solution_s"}) {
        SCOPED_TRACE(keyword);
        // Without this, solution 2 from the keyword before would still be there, and a keyword
        // that was not recognised could pass the checks below.
        reset();
        read_input(std::string(keyword) + "\nNumber\tCa\n2\t1.5\nEND\n");
        ASSERT_EQ(1u, solutions.size());
        EXPECT_DOUBLE_EQ(1.5, only(2).analyses.at(0).value);
        EXPECT_EQ(0, input_error_count);
    }
}

// A table and the SOLUTION blocks that say the same: after reading, every solution of the
// blocks must be stored identically by the table.
struct equivalence_case {
    const char* what;
    // The cells are parted by \t and an empty cell is just two tabs in a row, so a tab lost or
    // added while editing moves the later cells into other columns. A units line, where there is
    // one, follows the heading directly; its text is added behind the number of the column, so Cl
    // with "mmol/l" and the cell "1" is the same as "Cl 1 mmol/l".
    const char* table;
    // Leaves out whatever has an empty cell in the table and writes in full whatever a row
    // inherits from an option.
    const char* blocks;
};

// The first case shows the order of precedence: solution 1 has an empty temp cell and takes 12
// from the option, while solution 2 has its own 15. Its lower-case sample column has no
// counterpart in the blocks because it is ignored. In the redox case, solution 5 gets the couple
// of the option and then that of its cell, so its block has two -redox lines in that order. In the
// isotope case, 34S takes its uncertainty of 1 from the defaults, because the uncertainty column
// beside 13C belongs to 13C alone.
const equivalence_case equivalence_cases[] = {
    {"defaults, units line and empty cells",
     "SOLUTION_SPREAD\n"
     "    -units  mg/l\n"
     "    -temp   12\n"
     "Number\tDescription\ttemp\tpH\tpe\tCa\tNa\tCl\tAlkalinity\tsample\n"
     "\t\t\t\t\t\t\tmmol/l\tmg/l as HCO3\t\n"
     "1\tWell A\t\t7.2\t4.5\t40\t23\t1\t61\tA-1\n"
     "2\tWell B\t15\t6.8\t\t80\t\t2\t122\tA-2\n"
     "END\n",
     "SOLUTION 1 Well A\n"
     "    -units mg/l\n"
     "    -temp 12\n"
     "    pH 7.2\n"
     "    pe 4.5\n"
     "    Ca 40\n"
     "    Na 23\n"
     "    Cl 1 mmol/l\n"
     "    Alkalinity 61 mg/l as HCO3\n"
     "SOLUTION 2 Well B\n"
     "    -units mg/l\n"
     "    -temp 15\n"
     "    pH 6.8\n"
     "    Ca 80\n"
     "    Cl 2 mmol/l\n"
     "    Alkalinity 122 mg/l as HCO3\n"
     "END\n"},
    {"constraints and valence states",
     "SOLUTION_SPREAD\n"
     "Number\tpH\tCa\tCl\tS(6)\tFe(+3)\tC(4)\n"
     "\tcharge\tmmol/kgw Calcite 0.3\tmmol/kgw\t\tumol/kgw\tmmol/kgw CO2(g) -3.5\n"
     "3\t7\t1\t2\t0.5\t3\t2\n"
     "END\n",
     "SOLUTION 3\n"
     "    pH 7 charge\n"
     "    Ca 1 mmol/kgw Calcite 0.3\n"
     "    Cl 2 mmol/kgw\n"
     "    S(6) 0.5\n"
     "    Fe(+3) 3 umol/kgw\n"
     "    C(4) 2 mmol/kgw CO2(g) -3.5\n"
     "END\n"},
    {"redox couples from the option, a column and the units line",
     "SOLUTION_SPREAD\n"
     "    -redox  Fe(+3)/Fe(+2)\n"
     "number\tpe\tredox\tFe(2)\tFe(3)\n"
     "\t\t\t\tmmol/kgw Fe(2)/Fe(3)\n"
     "4\t10\t\t0.1\t0.02\n"
     "5\t\tpe\t0.1\t0.02\n"
     "END\n",
     "SOLUTION 4\n"
     "    -redox Fe(+3)/Fe(+2)\n"
     "    pe 10\n"
     "    Fe(2) 0.1\n"
     "    Fe(3) 0.02 mmol/kgw Fe(2)/Fe(3)\n"
     "SOLUTION 5\n"
     "    -redox Fe(+3)/Fe(+2)\n"
     "    -redox pe\n"
     "    Fe(2) 0.1\n"
     "    Fe(3) 0.02 mmol/kgw Fe(2)/Fe(3)\n"
     "END\n"},
    {"isotope columns with uncertainty columns and defaults",
     "SOLUTION_SPREAD\n"
     "    -uncertainty  18O  0.2\n"
     "    -isotope      15N  5  0.5\n"
     "Number\tCa\t13C\tuncertainty\t34S\t18O\t15N\t2H\t87Sr\tuncertainties\t3H\n"
     "6\t1\t-12\t0.5\t10\t-6\t4\t-30\t0.709\t\t5\n"
     "7\t1\t-11\t\t12\t\t\t\t\t\t\n"
     "END\n",
     "SOLUTION 6\n"
     "    Ca 1\n"
     "    -isotope 13C -12 0.5\n"
     "    -isotope 34S 10 1\n"
     "    18O -6 0.2\n"
     "    15N 4 0.5\n"
     "    2H -30 1\n"
     "    87Sr 0.709 0.01\n"
     "    3H 5\n"
     "SOLUTION 7\n"
     "    Ca 1\n"
     "    13C -11 1\n"
     "    34S 12 1\n"
     "END\n"},
    {"units, water and density per row and per block",
     "SOLUTION_SPREAD\n"
     "    -water  2\n"
     "    -dens   1.02\n"
     "Number\tunits\twater\tdensity\tNa\tCl\tAlkalinity\n"
     "\t\t\t\t\t\tmmol/kgs\n"
     "8\tppm\t0.5\t1.01\t23\t35\t2\n"
     "9\tmg/kgw\t\t\t46\t71\t\n"
     "END\n",
     "SOLUTION 8\n"
     "    -units ppm\n"
     "    -water 0.5\n"
     "    -density 1.01\n"
     "    Na 23\n"
     "    Cl 35\n"
     "    Alkalinity 2 mmol/kgs\n"
     "SOLUTION 9\n"
     "    -units mg/kgw\n"
     "    -water 2\n"
     "    -density 1.02\n"
     "    Na 46\n"
     "    Cl 71\n"
     "END\n"},
    {"abbreviated dashed headings, gfw and a unit written in words",
     "SOLUTION_SPREAD\n"
     "Number\t-t\t-d\t-w\tNa\tAlk\tCa\n"
     "\t\t\t\tgfw 23\tmeq/kgw\tmilligrams/kg water\n"
     "10\t5\t1.005\t0.25\t1.5\t3\t20\n"
     "END\n",
     "SOLUTION 10\n"
     "    -t 5\n"
     "    -d 1.005\n"
     "    -w 0.25\n"
     "    Na 1.5 gfw 23\n"
     "    Alk 3 meq/kgw\n"
     "    Ca 20 milligrams/kg water\n"
     "END\n"},
    {"ranges and descriptions in the number column",
     "SOLUTION_SPREAD\n"
     "Number\tCa\n"
     "11-13 Three wells\t1\n"
     "14 Spring\t2\n"
     "END\n",
     "SOLUTION 11-13 Three wells\n"
     "    Ca 1\n"
     "SOLUTION 14 Spring\n"
     "    Ca 2\n"
     "END\n"},
};

// The blocks are read first and serve as the expected result, so the SOLUTION reader is the
// standard and the table has to agree with it. A mistake that both share does not show here; the
// next test compares with numbers written by hand.
TEST_F(SpreadBlock, RowsAreStoredAsTheSameSolutionBlocksWouldBe) {
    for (const equivalence_case& c : equivalence_cases) {
        SCOPED_TRACE(c.what);
        reset();
        read_input(c.blocks);
        ASSERT_EQ(0, input_error_count) << "the SOLUTION blocks of the case must be valid";
        std::vector<solution> expected;
        for (const auto& s : solutions) {
            // Whole solutions are copied because the global list owns the originals, and the reset
            // before the second read discards them.
            expected.push_back(*s);
        }
        // With no expected solution the comparing loop below would have nothing to do and the case
        // would pass unchecked.
        ASSERT_FALSE(expected.empty());

        reset();
        const spread_read got = read_input(c.table);
        EXPECT_EQ(0, input_error_count) << got.output;
        // The loop looks up the expected numbers only, so this is the check that finds a surplus
        // solution made by the table, such as a units line taken for a row.
        ASSERT_EQ(expected.size(), solutions.size());
        for (const solution& e : expected) {
            const solution* const s = find_solution(e.user_number);
            ASSERT_NE(nullptr, s) << "solution " << e.user_number;
            expect_same_definition(e, *s);
        }
    }
}

// The expected values are worked out by hand. The cells of the row combine with the units line to
// "pH 7.25 charge", "Ca 40.08" and "Fe(3) 0.1"; Cl has a unit but an empty cell, so it gives
// nothing.
TEST_F(SpreadBlock, AHandReadingOfATableGivesTheStoredNumbers) {
    read_input(
        "SOLUTION_SPREAD\n"
        "    -units  mg/l\n"
        "Number\tpH\tCa\tCl\tFe(3)\n"
        "\tcharge\t\tmmol/l\n"
        "5\t7.25\t40.08\t\t0.1\n"
        "END\n");
    ASSERT_EQ(0, input_error_count);
    const solution& s = only(5);
    EXPECT_DOUBLE_EQ(7.25, s.ph);
    EXPECT_EQ("mg/l", s.units);
    ASSERT_EQ(3u, s.analyses.size());
    // Sorted by name at the end of the row: Ca, Fe(3), H(1). The empty Cl cell is no analysis.
    EXPECT_EQ("Ca", s.analyses[0].name);
    EXPECT_DOUBLE_EQ(40.08, s.analyses[0].value);
    EXPECT_EQ("mg/l", s.analyses[0].units);  // the solution's units
    EXPECT_EQ("Fe(3)", s.analyses[1].name);
    EXPECT_DOUBLE_EQ(0.1, s.analyses[1].value);
    EXPECT_EQ("H(1)", s.analyses[2].name);  // pH with a constraint stays, as H(1)
    EXPECT_EQ("charge", s.analyses[2].constraint);
    EXPECT_DOUBLE_EQ(7.25, s.analyses[2].value);
    for (const analysis_entry& e : s.analyses) {
        EXPECT_EQ(0, e.redox_index);  // the default couple, pe
    }
    // The table says nothing about these four, so they show the built-in defaults: 25 degrees, pe
    // 4, 1 kg of water and a density of 1.
    EXPECT_DOUBLE_EQ(25.0, s.temp_c);
    EXPECT_DOUBLE_EQ(4.0, s.pe);
    EXPECT_DOUBLE_EQ(1.0, s.mass_water);
    EXPECT_DOUBLE_EQ(1.0, s.density);
    EXPECT_TRUE(s.newly_defined);
    // The first solution that is defined becomes the one in use, and a row of a table counts for
    // this as a SOLUTION block does.
    EXPECT_TRUE(use.solution.in);
    EXPECT_EQ(5, use.solution.n_user);
}

TEST_F(SpreadBlock, BlanksAroundCellsAndDosLineEndsChangeNothing) {
    // Both tables have their tabs in the same places and differ in blanks and line ends alone. The
    // units line of the second still counts as one, because cells of nothing but blanks are empty
    // after trimming.
    const std::string plain =
        "SOLUTION_SPREAD\n"
        "Number\tpH\tCa\tCl\n"
        "\t\t\tcharge\n"
        "1\t7.5\t1\t2\n"
        "END\n";
    const std::string padded =
        "SOLUTION_SPREAD\r\n"
        "  Number \t pH\tCa   \t Cl\r\n"
        " \t  \t\t  charge  \r\n"
        "1  \t  7.5\t 1 \t2 \r\n"
        "END\n";
    read_input(plain);
    ASSERT_EQ(0, input_error_count);
    // A copy, since the reset on the next line would leave a reference to a discarded solution.
    const solution expected = only(1);
    reset();
    read_input(padded);
    EXPECT_EQ(0, input_error_count);
    expect_same_definition(expected, only(1));
}

TEST_F(SpreadBlock, CellsTypedWithBlanksInsteadOfTabsStayOneColumn) {
    // "Number pH Ca" is one column; its name loses the blanks and, beginning with an upper-case
    // letter, it is read as an element that no database has.
    read_input(
        "SOLUTION_SPREAD\n"
        "Number\tCa Mg\n"
        "1\t2 3\n"
        "END\n");
    // The row acts like the line "CaMg 2 3": the first word of the cell is the concentration and
    // the rest is read as whatever may follow a concentration.
    const solution& s = only(1);
    ASSERT_EQ(1u, s.analyses.size());
    EXPECT_EQ("CaMg", s.analyses[0].name);
    EXPECT_DOUBLE_EQ(2.0, s.analyses[0].value);
    EXPECT_EQ("3", s.analyses[0].constraint);  // the second word is no unit: a phase name
}

TEST_F(SpreadBlock, ShortRowsAndEmptyCellsLeaveTheDefaults) {
    // Row 1 ends after its Ca cell, and the missing cells count as empty. Row 2 has three empty
    // cells, so its 3 falls in the Na column and its 4 and 5 lie beyond the last heading.
    read_input(
        "SOLUTION_SPREAD\n"
        "    -pH 8\n"
        "    -temp 10\n"
        "Number\tCa\tpH\ttemp\tNa\n"
        "1\t1\n"
        "2\t\t\t\t3\t4\t5\n"  // cells beyond the heading are not read
        "END\n");
    EXPECT_EQ(0, input_error_count);
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_DOUBLE_EQ(8.0, only(n).ph);
        EXPECT_DOUBLE_EQ(10.0, only(n).temp_c);
        // One analysis per row shows that the empty cells made no entry of value zero and that the
        // surplus cells of row 2 were not taken for anything.
        ASSERT_EQ(1u, only(n).analyses.size());
    }
    EXPECT_EQ("Ca", only(1).analyses[0].name);
    EXPECT_EQ("Na", only(2).analyses[0].name);
}

TEST_F(SpreadBlock, ALowerCaseColumnIsIgnoredAndAnUpperCaseOneIsAnElement) {
    // The first letter of the heading decides. The text under sample and date causes no error
    // because those columns are not read at all, whereas "Sample id" is read as an element and
    // goes through without an error just because its cell, 17, is a number.
    read_input(
        "SOLUTION_SPREAD\n"
        "Number\tsample\tdate\tSample id\tCa\n"
        "1\tW-12\t2004-05-06\t17\t1\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    const solution& s = only(1);
    ASSERT_EQ(2u, s.analyses.size());
    EXPECT_EQ("Ca", s.analyses[0].name);
    // Read as an element; the consistency pass finds no master species for it.
    EXPECT_EQ("Sampleid", s.analyses[1].name);
    EXPECT_DOUBLE_EQ(17.0, s.analyses[1].value);
}

// The first line after the heading is the units line if it holds no number field. A table whose
// first row has text in all its filled cells therefore loses that row as a solution, and a single
// number in it is enough to keep it.
TEST_F(SpreadBlock, TheFirstRowIsTheUnitsLineOnlyWhenNoCellIsANumber) {
    struct units_case {
        const char* rows;
        // Counts the unnumbered solution too, so the third case has two: number 1 and the one
        // numbered -1.
        int solution_count;
        const char* ca_units;  // units of the Ca entry of the first solution
        int errors;
    };
    const units_case cases[] = {
        {"\tmg/kgw\tumol/kgw\n1\t40\t1\n", 1, "mg/kgw", 0},
        // A number anywhere makes the first row a solution; its text cell then fails.
        {"1\t40\tumol/kgw\n", 1, "mMol/kgw", 1},
        // Only the first data line can be the units line: a later all-text row is a solution,
        // numbered -1, whose two text cells fail.
        {"\tmg/kgw\tumol/kgw\n1\t40\t1\n\tug/kgw\tumol/kgw\n", 2, "mg/kgw", 2},
        // No rows at all: no solution.
        {"\tmg/kgw\tumol/kgw\n", 0, "", 0},
    };
    for (const units_case& c : cases) {
        SCOPED_TRACE(c.rows);
        reset();
        const spread_read got =
            read_input(std::string("SOLUTION_SPREAD\nNumber\tCa\tNa\n") + c.rows + "END\n");
        EXPECT_EQ(c.errors, input_error_count) << got.output;
        ASSERT_EQ(static_cast<std::size_t>(c.solution_count), solutions.size());
        if (c.solution_count > 0) {
            // Looked up by number and not by position, since the third case also stores a solution
            // numbered -1.
            const analysis_entry* const ca = entry(only(1), "Ca");
            ASSERT_NE(nullptr, ca);
            // In the second case the Na cell of this row is in error, yet the solution is kept and
            // its Ca has the default units.
            EXPECT_EQ(c.ca_units, ca->units);
        }
    }
}

TEST_F(SpreadBlock, OptionWordsWithoutADashAreOptionsOnlyInTheirShape) {
    // Each line comes first in the block, followed by "Number<tab>Ca" and "1<tab>2". When the
    // line is an option, "Number<tab>Ca" is the heading and solution 1 holds Ca with the
    // option's effect. When the line is the heading, "Number<tab>Ca" (no number in it) is the
    // units line and the row has no number column: its solution is numbered -1.
    struct shape_case {
        const char* line = "";
        // Tells which of the two readings is expected. The members below it are compared for
        // option lines alone, so the heading cases leave them at their defaults.
        bool option = false;
        double ph = 7.0;
        double temp_c = 25.0;
        const char* units = "mMol/kgw";
        int warnings = 0;
    };
    // Without a dash, a pH line is an option here with a number as second word and at most four
    // words, which leaves room for a constraint and a saturation index; temp takes exactly two
    // words. With a dash the length does not matter. A tab inside the pH or units line makes it a
    // heading. The unit is stored in the reader's own form, which is why "ppm" is expected as
    // "mg/kgs".
    const shape_case cases[] = {
        {"pH 6.5", true, 6.5, 25.0, "mMol/kgw", 0},
        {"pH 6.5 charge", true, 6.5, 25.0, "mMol/kgw", 1},
        {"pH 6.5 Calcite 0.2", true, 6.5, 25.0, "mMol/kgw", 1},
        {"pH 6.5 Ca Mg Na", false},                            // five words: a heading
        {"pH\t6.5", false},                                    // a tab: a heading
        {"pH Ca", false},                                      // the second word is no number
        {"-pH 6.5 Ca Mg Na", true, 6.5, 25.0, "mMol/kgw", 1},  // a dash: always an option
        {"temp 10", true, 7.0, 10.0, "mMol/kgw", 0},
        {"temp 10 C", false},
        {"Temperature 1e1", true, 7.0, 10.0, "mMol/kgw", 0},
        {"temp 10x", false},
        {"units mg/l", true, 7.0, 25.0, "mg/l", 0},
        {"units\tmg/l", false},
        {"unit ppm", true, 7.0, 25.0, "mg/kgs", 0},
        {"water 2", true, 7.0, 25.0, "mMol/kgw", 0},
        {"isotope 13C -5 1", true, 7.0, 25.0, "mMol/kgw", 0},
        {"isotope\t13C\t-5\t1\tx", false},  // five fields
        {"uncertainty 13C 2", true, 7.0, 25.0, "mMol/kgw", 0},
        {"uncertainty\t13C\t2\tx", false},  // four fields
        {"redox Fe(2)/Fe(3)", true, 7.0, 25.0, "mMol/kgw", 0},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        // Warnings are counted as a difference, so the check does not depend on whether reset()
        // sets the counter back.
        const int warnings_before = warning_count;
        read_input(std::string("SOLUTION_SPREAD\n") + c.line + "\nNumber\tCa\n1\t2\nEND\n");
        // Both readings leave exactly one solution, under number 1 or -1, so it is taken by
        // position and its number then tells which reading took place.
        ASSERT_EQ(1u, solutions.size());
        const solution& s = *solutions[0];
        if (!c.option) {
            EXPECT_EQ(-1, s.user_number);
            // Ca stood in the units line, not in the heading, so there is no column of that name.
            EXPECT_EQ(nullptr, entry(s, "Ca"));
            // The line became column names, so there is no option effect to compare; errors and
            // warnings of such odd tables are left unchecked.
            continue;
        }
        EXPECT_EQ(1, s.user_number);
        EXPECT_NE(nullptr, entry(s, "Ca"));
        EXPECT_DOUBLE_EQ(c.ph, s.ph);
        EXPECT_DOUBLE_EQ(c.temp_c, s.temp_c);
        EXPECT_EQ(c.units, s.units);
        EXPECT_EQ(c.warnings, warning_count - warnings_before);
        EXPECT_EQ(0, input_error_count);
    }
}

TEST_F(SpreadBlock, ARowWhoseFirstCellIsAnOptionWordIsStillARow) {
    // A redox column in front: the cell pe is the first word of the line, and the line is a row.
    read_input(
        "SOLUTION_SPREAD\n"
        "redox\tNumber\tFe(2)\n"
        "pe\t1\t0.1\n"
        "Fe(2)/Fe(3)\t2\t0.1\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    ASSERT_EQ(2u, solutions.size());
    // default_redox is an index into the solution's own list of couples, so the name has to be
    // fetched through it and the index alone says little.
    EXPECT_EQ("pe", only(1).redox_couples[static_cast<std::size_t>(only(1).default_redox)].name);
    EXPECT_EQ("Fe(2)/Fe(3)",
              only(2).redox_couples[static_cast<std::size_t>(only(2).default_redox)].name);
    EXPECT_DOUBLE_EQ(4.0, only(1).pe);  // the default pe was not changed
}

TEST_F(SpreadBlock, OptionsBetweenRowsChangeTheDefaultsOfTheRowsThatFollow) {
    // Options act from where they stand. Row 1 is already read with the built-in values, the seven
    // options apply from row 2 on, and "temp 30" replaces the temperature for row 3 while the
    // other six stay in force.
    read_input(
        "SOLUTION_SPREAD\n"
        "Number\tCa\n"
        "1\t1\n"
        "    -temp 10\n"
        "    -pH 8.5\n"
        "    -pe 2\n"
        "    -dens 1.1\n"
        "    -units mg/l\n"
        "    -water 0.5\n"
        "    -redox Fe(2)/Fe(3)\n"
        "2\t1\n"
        "temp 30\n"
        "3\t1\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    struct row_case {
        int n;
        double temp_c;
        double ph;
        double pe;
        double density;
        const char* units;
        double mass_water;
        const char* redox;
    };
    const row_case cases[] = {
        {1, 25.0, 7.0, 4.0, 1.0, "mMol/kgw", 1.0, "pe"},
        {2, 10.0, 8.5, 2.0, 1.1, "mg/l", 0.5, "Fe(2)/Fe(3)"},
        {3, 30.0, 8.5, 2.0, 1.1, "mg/l", 0.5, "Fe(2)/Fe(3)"},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.n);
        const solution& s = only(c.n);
        EXPECT_DOUBLE_EQ(c.temp_c, s.temp_c);
        EXPECT_DOUBLE_EQ(c.ph, s.ph);
        EXPECT_DOUBLE_EQ(c.pe, s.pe);
        EXPECT_DOUBLE_EQ(c.density, s.density);
        EXPECT_EQ(c.units, s.units);
        // The units must reach the Ca entry as well, because its cell and the units line give none
        // of their own.
        EXPECT_EQ(c.units, s.analyses.at(0).units);
        EXPECT_DOUBLE_EQ(c.mass_water, s.mass_water);
        EXPECT_EQ(c.redox, s.redox_couples.at(static_cast<std::size_t>(s.default_redox)).name);
        // The entry has its own index into the same list of couples. Checking it as well shows
        // that the new default couple also applies to concentrations, not just to the solution as
        // a whole.
        EXPECT_EQ(c.redox,
                  s.redox_couples.at(static_cast<std::size_t>(s.analyses.at(0).redox_index)).name);
    }
}

TEST_F(SpreadBlock, EachBlockStartsFromTheBuiltInDefaults) {
    // The second keyword ends the first table. Its block gives no options, so the temperature is
    // back at 25 and the uncertainty of 13C at 1 instead of 0.3.
    read_input(
        "SOLUTION_SPREAD\n"
        "    -temp 10\n"
        "    -uncertainty 13C 0.3\n"
        "Number\t13C\n"
        "1\t-8\n"
        "SOLUTION_SPREAD\n"
        "Number\t13C\n"
        "2\t-8\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    EXPECT_DOUBLE_EQ(10.0, only(1).temp_c);
    EXPECT_DOUBLE_EQ(0.3, only(1).isotopes.at(0).ratio_uncertainty);
    EXPECT_DOUBLE_EQ(25.0, only(2).temp_c);
    EXPECT_DOUBLE_EQ(1.0, only(2).isotopes.at(0).ratio_uncertainty);
}

TEST_F(SpreadBlock, IsotopeUncertaintiesComeFromTheNextColumnThenTheDefaults) {
    struct isotope_case {
        // Whole option lines, each with its own line end, or an empty string; they are put in
        // directly before the heading.
        const char* options;
        const char* heading;
        const char* row;
        // The mass number is the leading number of the heading and the rest is the element,
        // valence state included: "34S(-2)" gives 34 and "S(-2)".
        double number;
        const char* element;
        double ratio;
        // value_not_given is expected when neither the next column nor the list of defaults
        // supplies an uncertainty.
        double uncertainty;
    };
    // The options treat a missing number differently. "-isotope 13C -5" changes the ratio and
    // keeps the uncertainty of 1, but "-uncertainty 13C" without a number takes the default away.
    // The default ratio never shows in a solution here: the ratio comes from the cell, so -12 is
    // stored although the option says -5. In the last case the uncertainty column stands before
    // 13C, not after it, and so has no effect.
    const isotope_case cases[] = {
        // No uncertainty column: the built-in 1 permil of 13C.
        {"", "13C", "-12", 13, "C", -12, 1.0},
        {"", "13C\tuncertainty", "-12\t0.4", 13, "C", -12, 0.4},
        {"", "13C\tIsotope_Uncertainty", "-12\t0.4", 13, "C", -12, 0.4},
        {"", "13C\tUncertainties", "-12\t0.4", 13, "C", -12, 0.4},
        // An empty or text uncertainty cell falls back on the default.
        {"", "13C\tuncertainty", "-12\t", 13, "C", -12, 1.0},
        {"", "13C\tuncertainty", "-12\tn.d.", 13, "C", -12, 1.0},
        {"", "34S(-2)", "-25", 34, "S(-2)", -25, 5.0},
        {"", "87Sr", "0.7092", 87, "Sr", 0.7092, 0.01},
        // The default names must match exactly.
        {"", "13C(+4)", "-12", 13, "C(+4)", -12, value_not_given},
        {"", "15N", "4", 15, "N", 4, value_not_given},
        {"-isotope 15N 5 0.5\n", "15N", "4", 15, "N", 4, 0.5},
        {"-isotope 13C -5\n", "13C", "-12", 13, "C", -12, 1.0},  // ratio only: 1 is kept
        {"-uncertainty 13C 0.3\n", "13C", "-12", 13, "C", -12, 0.3},
        {"-uncertainty 13C\n", "13C", "-12", 13, "C", -12, value_not_given},
        {"-isotope_uncertainty 2H 2\n", "2H", "-40", 2, "H", -40, 2.0},
        {"-uncertainties 18O 0.05\n", "18O", "-7", 18, "O", -7, 0.05},
        // An isotope column beside the uncertainty column of another isotope.
        {"", "uncertainty\t13C", "0.4\t-12", 13, "C", -12, 1.0},
    };
    for (const isotope_case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + c.heading);
        reset();
        const spread_read got = read_input(std::string("SOLUTION_SPREAD\n") + c.options +
                                           "Number\t" + c.heading + "\n1\t" + c.row + "\nEND\n");
        EXPECT_EQ(0, input_error_count) << got.output;
        const solution& s = only(1);
        ASSERT_EQ(1u, s.isotopes.size());
        EXPECT_DOUBLE_EQ(c.number, s.isotopes[0].isotope_number);
        EXPECT_EQ(c.element, s.isotopes[0].element_name);
        EXPECT_DOUBLE_EQ(c.ratio, s.isotopes[0].ratio);
        EXPECT_DOUBLE_EQ(c.uncertainty, s.isotopes[0].ratio_uncertainty);
        // Neither the isotope column nor the uncertainty column may be read as a concentration.
        EXPECT_TRUE(s.analyses.empty());
    }
}

TEST_F(SpreadBlock, IsotopesAreSortedByElementThenMassNumber) {
    // The columns are chosen so that the element has to come first in the sorting: by mass number
    // alone 2H would precede 13C, but C is expected before H.
    read_input(
        "SOLUTION_SPREAD\n"
        "Number\t87Sr\t34S\t18O\t13C\t2H\n"
        "1\t0.71\t10\t-5\t-10\t-28\n"
        "END\n");
    const solution& s = only(1);
    ASSERT_EQ(5u, s.isotopes.size());
    const char* const order[] = {"C", "H", "O", "S", "Sr"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(order[i], s.isotopes[i].element_name);
    }
}

TEST_F(SpreadBlock, AnIsotopeColumnNamedIsotopeReadsAnIsotopeLine) {
    // Blanks do not part cells, so the single cell carries the name, the ratio and the
    // uncertainty, and the row acts like the line "-isotope 13C -12 0.5".
    read_input(
        "SOLUTION_SPREAD\n"
        "Number\tisotope\n"
        "1\t13C -12 0.5\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    ASSERT_EQ(1u, only(1).isotopes.size());
    EXPECT_EQ("C", only(1).isotopes[0].element_name);
    EXPECT_DOUBLE_EQ(-12.0, only(1).isotopes[0].ratio);
    EXPECT_DOUBLE_EQ(0.5, only(1).isotopes[0].ratio_uncertainty);
}

TEST_F(SpreadBlock, ADescriptionColumnTakesTheCellAndItsUnit) {
    struct description_case {
        const char* heading;
        const char* number;
        const char* cell;
        // Comes from the units line and is added behind the cell after a blank, as with a
        // concentration: "River" and "at the bridge" give "River at the bridge". An empty string
        // means that the table has no units line.
        const char* unit;
        const char* description;
    };
    // The last two cases go together: a filled description cell replaces the text behind the
    // number, while an empty one leaves that text in place.
    const description_case cases[] = {
        {"Description", "1", "Well 7, deep", "", "Well 7, deep"},
        {"desc", "1", "Spring", "", "Spring"},
        {"DESCRIPTOR", "1", "River", "at the bridge", "River at the bridge"},
        {"-des", "1", "Lake", "", "Lake"},
        // The column wins over the description of the number column, whatever their order.
        {"desc", "1 From the number", "Column", "", "Column"},
        {"desc", "1 From the number", "", "", "From the number"},
    };
    for (const description_case& c : cases) {
        SCOPED_TRACE(c.heading);
        reset();
        // A dashed word first on a line would make it an option line, so the number comes first.
        // The units line is there only when the description column has a unit.
        const std::string units_line = std::string("\t") + c.unit + "\t\n";
        read_input(std::string("SOLUTION_SPREAD\nNumber\t") + c.heading + "\tCa\n" +
                   (c.unit[0] != '\0' ? units_line : std::string()) + c.number + "\t" + c.cell +
                   "\t1\nEND\n");
        EXPECT_EQ(0, input_error_count);
        EXPECT_EQ(c.description, only(1).description);
    }
}

// ---- Numbers

TEST_F(SpreadBlock, RowsWithoutANumberAreKeptAndNumberedInRowOrder) {
    // The consistency pass further down needs the master species of a database, so there is no
    // point in going on without one.
    ASSERT_TRUE(load_test_database());
    read_input(
        "SOLUTION 1\n"
        "    Na 1\n"
        "SOLUTION_SPREAD\n"
        "Ca\tsample\n"
        "1\tfirst\n"
        "2\tsecond\n"
        "3\tthird\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    // Every row is a solution of its own, numbered -1 until the consistency pass.
    ASSERT_EQ(4u, solutions.size());
    // Two rows with the same real number would end up as one solution, but -1 only means that the
    // number is still open, so three solutions may hold it at once.
    EXPECT_EQ(3, static_cast<int>(std::count_if(
                     solutions.begin(), solutions.end(),
                     [](const std::unique_ptr<solution>& s) { return s->user_number == -1; })));
    capture_output out;
    consistency_pass();
    // They follow the highest number in use, in the order of the rows.
    for (int n = 2; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const analysis_entry* const ca = entry(only(n), "Ca");
        ASSERT_NE(nullptr, ca);
        EXPECT_DOUBLE_EQ(n - 1.0, ca->value);
        // The end of the number range has to move along with the number; otherwise it would still
        // show the provisional -1.
        EXPECT_EQ(n, only(n).user_number_end);
    }
    EXPECT_EQ(1, use.solution.n_user);  // SOLUTION 1 came first
}

TEST_F(SpreadBlock, TheFirstUnnumberedRowIsTheSolutionInUse) {
    ASSERT_TRUE(load_test_database());
    // The number cells are empty, but the 1 in the Ca column is a number field, so the first line
    // after the heading is a row and not the units line.
    read_input(
        "SOLUTION_SPREAD\n"
        "Number\tCa\n"
        "\t1\n"
        "\t2\n"
        "END\n");
    EXPECT_TRUE(use.solution.in);
    // The solution in use is known by its number alone, so until the consistency pass it points to
    // the provisional -1.
    EXPECT_EQ(-1, use.solution.n_user);
    capture_output out;
    consistency_pass();
    // The pass must carry the new number over to the solution in use. With no other solutions
    // defined, numbering starts at 1, and the first row stays the one in use.
    EXPECT_EQ(1, use.solution.n_user);
    EXPECT_DOUBLE_EQ(1.0, value_of(1, "Ca"));
    EXPECT_DOUBLE_EQ(2.0, value_of(2, "Ca"));
}

TEST_F(SpreadBlock, ARowRedefinesASolutionOfTheSameNumberInItsSlot) {
    // Two numbers are defined by blocks and then again by rows, 7 even twice within the table. The
    // last definition counts, so solution 7 ends with Ca 3, and the number of solutions stays at
    // two.
    read_input(
        "SOLUTION 4\n"
        "    Na 1\n"
        "    -temp 40\n"
        "SOLUTION 7\n"
        "    Na 1\n"
        "SOLUTION_SPREAD\n"
        "Number\tCa\n"
        "7\t1\n"
        "4\t2\n"
        "7\t3\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    ASSERT_EQ(2u, solutions.size());
    // The table is in number order again, and nothing of the old definitions is left.
    EXPECT_EQ(4, solutions[0]->user_number);
    EXPECT_EQ(7, solutions[1]->user_number);
    EXPECT_EQ(nullptr, entry(only(4), "Na"));
    // Back at the default and not at the 40 of the old block: a row replaces the whole solution
    // and does not merge into it.
    EXPECT_DOUBLE_EQ(25.0, only(4).temp_c);
    EXPECT_DOUBLE_EQ(2.0, value_of(4, "Ca"));
    EXPECT_DOUBLE_EQ(3.0, value_of(7, "Ca"));
    EXPECT_EQ(1u, only(7).analyses.size());
    EXPECT_EQ(4, use.solution.n_user);  // the first SOLUTION block
}

TEST_F(SpreadBlock, TheNumberColumnIsFoundInAnyCaseAndPosition) {
    read_input(
        "SOLUTION_SPREAD\n"
        "Ca\tNUMBER\n"
        "1\t12\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    EXPECT_DOUBLE_EQ(1.0, only(12).analyses.at(0).value);
    EXPECT_EQ(1u, only(12).analyses.size());  // the number is no analysis
}

// ---- Messages

struct message_case {
    const char* what;
    // May begin with option lines and must end with a line end, because the test adds another
    // block directly behind it.
    const char* block;                  // the lines after the keyword
    // The start of a message is enough, since the text is searched for and not compared as a
    // whole. An input line shown along with an error also appears as an ERROR line and can be
    // listed here.
    std::vector<const char*> messages;  // each must be reported as an error, in this order
    // Can be smaller than the number of messages, because the repeated input line is not counted.
    // The unknown dashed heading lists four ERROR lines, two of them such repeats, and counts 2.
    int errors;                         // input errors counted
};

// In the unknown heading case, "-colour red" is the line put together from the heading and the
// cell, and "1\tred" is the row as typed; both are shown so that the column and the row can be
// found. A bad cell does not end its row: three bad cells give three errors, in the order of the
// columns. An isotope heading without an element is different and is tested separately below.
const message_case message_cases[] = {
    {"text in the number column",
     "Number\tCa\nW1\t1\n",
     {"Expected solution number or number range in 'number' column, found:  W1."},
     1},
    {"a broken range", "Number\tCa\n5-\t1\n", {"Reading number range for keyword."}, 1},
    {"a concentration that is no number",
     "Number\tCa\n1\tlots\n",
     {"Concentration data error for Ca in solution input."},
     1},
    {"a pH that is no number",
     "Number\tpH\n1\tneutral\n",
     {"Concentration data error for pH in solution input."},
     1},
    {"units of another basis",
     "-units mg/l\nNumber\tNa\n\tmmol/kgw\n1\t1\n",
     {"Units for master species, mmol/kg water, are not compatible with default units, mg/L."},
     1},
    {"equivalents for calcium",
     "Number\tCa\n\tmeq/kgw\n1\t1\n",
     {"Only alkalinity can be entered in equivalents."},
     1},
    {"a saturation index that is no number",
     "Number\tCa\n\tmmol/kgw Calcite high\n1\t1\n",
     {"Expected saturation index."},
     1},
    {"a gram formula weight that is no number",
     "Number\tNa\n\tgfw heavy\n1\t1\n",
     {"Expecting gram formula weight."},
     1},
    {"a column without element",
     "Number\t(x)\n1\t1\n",
     {"No element or master species given for concentration input."},
     1},
    {"an upper-case sample column",
     "Number\tSample id\n1\tA7\n",
     {"Concentration data error for Sampleid A7 in solution input."},
     1},
    {"an isotope heading without element",
     "Number\t13\tCa\n1\t-5\t2\n",
     {"Expecting element name.", "1\t-5\t2"},
     1},
    {"an isotope heading with a lower-case element",
     "Number\t13c\n1\t-5\n",
     {"Expecting element name.", "1\t-5"},
     1},
    {"a heading that was 1,2-DCE", "Number\t1,2-DCE\n1\t0.1\n", {"Expecting element name."}, 1},
    {"an isotope ratio that is no number",
     "Number\t13C\n1\tlight\n",
     {"Expected numeric value for isotope ratio."},
     1},
    {"an isotope column with a bad line",
     "Number\tisotope\n1\tC13 -5\n",
     {"Expected isotope name to begin with an isotopic number."},
     1},
    {"an unknown dashed heading",
     "Number\t-colour\n1\tred\n",
     {"Unknown option.", "-colour red", "Unknown input in SOLUTION keyword.", "1\tred"},
     2},
    {"water that is no number",
     "Number\twater\n1\tlots\n",
     {"Expected numeric value for mass of water in solution."},
     1},
    {"no water",
     "Number\twater\n1\t0\n",
     {"Mass of water in solution must be greater than zero, 0."},
     1},
    {"an unknown unit in a units column",
     "Number\tunits\n1\tfurlongs\n",
     {"Unknown unit, furlongs."},
     1},
    {"a couple of two elements",
     "Number\tredox\n1\tFe(2)/S(6)\n",
     {"Redox couple must be two redox states of the same element, Fe(2)/S(6)."},
     1},
    {"three bad cells in one row",
     "Number\tCa\tNa\twater\n1\tx\ty\tz\n",
     {"Concentration data error for Ca in solution input.",
      "Concentration data error for Na in solution input.",
      "Expected numeric value for mass of water in solution."},
     3},
    {"two bad rows",
     "Number\tCa\n1\tx\n2\ty\n",
     {"Concentration data error for Ca in solution input.",
      "Concentration data error for Ca in solution input."},
     2},
    {"an isotope option without number",
     "-isotope C13 -5\n",
     {"Expected isotope name to begin with an isotopic number."},
     1},
    {"an isotope option without ratio",
     "-isotope 13C light\n",
     {"Expected numeric value for default isotope ratio."},
     1},
    {"an isotope option without ratio at all",
     "-isotope 13C\n",
     {"Expected numeric value for default isotope ratio."},
     1},
    {"an isotope option with a bad uncertainty",
     "-isotope 13C -5 wide\n",
     {"Expected numeric value for uncertainty in isotope ratio."},
     1},
    {"an uncertainty option with a bad uncertainty",
     "-uncertainty 13C wide\n",
     {"Expected numeric value for uncertainty in isotope ratio."},
     1},
    {"an uncertainty option without number",
     "-uncertainties C13 1\n",
     {"Expected isotope name to begin with an isotopic number."},
     1},
    {"a water option that is no number",
     "-water lots\n",
     {"Expected numeric value for mass of water in solution."},
     1},
    {"a water option without number",
     "-water\n",
     {"Expected numeric value for mass of water in solution."},
     1},
    {"a negative water option",
     "-water -1\n",
     {"Mass of water in solution must be greater than zero, -1."},
     1},
    {"a units option that is unknown", "-units furlongs\n", {"Unknown unit, furlongs."}, 1},
    {"a redox option of two elements",
     "-redox Fe(2)/S(6)\n",
     {"Redox couple must be two redox states of the same element, Fe(2)/S(6)."},
     1},
    {"an unknown option",
     "-colour red\n",
     {"Unknown option.", "-colour red", "Unknown input in SOLUTION keyword.", "-colour red"},
     2},
};

TEST_F(SpreadBlock, MalformedTablesGiveTheirMessagesAndCountThem) {
    for (const message_case& c : message_cases) {
        SCOPED_TRACE(c.what);
        reset();
        const spread_read got =
            read_input(std::string("SOLUTION_SPREAD\n") + c.block + "SOLUTION 99\nCa 1\nEND\n");
        // The SOLUTION 99 block that follows is valid and adds nothing to the count, so the errors
        // come from the table alone.
        EXPECT_EQ(c.errors, input_error_count) << got.output;
        // The messages appear as ERROR lines in the output file, in order.
        std::size_t at = 0;
        for (const char* const message : c.messages) {
            // Searching from the place of the message before keeps the order under test, and the
            // "ERROR: " in front makes sure that the text was not given as a mere warning.
            const std::size_t found = got.output.find(std::string("ERROR: ") + message, at);
            EXPECT_NE(std::string::npos, found) << message << "\n" << got.output;
            // After a miss the position stays where it was, so the remaining messages are still
            // looked for and each missing one is reported by itself.
            if (found != std::string::npos) {
                at = found;
            }
        }
        // Reading went on to the next block.
        EXPECT_NE(nullptr, find_solution(99));
    }
}

TEST_F(SpreadBlock, AnIsotopeHeadingWithoutElementAbandonsTheRestOfItsRow) {
    read_input(
        "SOLUTION_SPREAD\n"
        "Number\tNa\t13\tCa\n"
        "1\t1\t-5\t2\n"
        "2\t1\t-5\t2\n"
        "END\n");
    // One error per row; the cells before the bad column are read, those after it are not.
    EXPECT_EQ(2, input_error_count);
    // The heading is judged anew for each row, so row 2 fails in the same way as row 1. Both
    // solutions are still stored with the Na that stood before the bad column.
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_NE(nullptr, entry(only(n), "Na"));
        EXPECT_EQ(nullptr, entry(only(n), "Ca"));
    }
}

TEST_F(SpreadBlock, ConstraintsOnTheDefaultPhAndPeAreWarnedAboutNotUsed) {
    // A constraint is accepted in the units line, where "charge" under pH makes an H(1) entry, but
    // an option sets just a default value and has no place for one. The extra words are dropped
    // with a warning that is not counted as an input error.
    const struct {
        const char* option;
        const char* warning;
    } cases[] = {
        {"-pH 6 charge",
         "WARNING: Not possible to use phase name or saturation index in "
         "definition of default pH in SOLUTION_SPREAD."},
        {"-pe 12 O2(g) -0.7",
         "WARNING: Not possible to use phase name or saturation index in "
         "definition of default pe in SOLUTION_SPREAD."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        reset();
        const spread_read got =
            read_input(std::string("SOLUTION_SPREAD\n") + c.option + "\nNumber\tCa\n1\t1\nEND\n");
        EXPECT_EQ(0, input_error_count);
        EXPECT_NE(std::string::npos, got.output.find(c.warning)) << got.output;
        const solution& s = only(1);
        // The number is the default; no H(1) or E constraint is made from it.
        EXPECT_EQ(1u, s.analyses.size());
        // The character at index 2 tells the options apart: 'H' in "-pH" and 'e' in "-pe". The
        // first case gives pH 6 and leaves pe at 4; the second gives pe 12 and leaves pH at 7.
        EXPECT_DOUBLE_EQ(c.option[2] == 'H' ? 6.0 : 7.0, s.ph);
        EXPECT_DOUBLE_EQ(c.option[2] == 'H' ? 4.0 : 12.0, s.pe);
    }
}

TEST_F(SpreadBlock, NumbersThatAreNotReadKeepTheDefaultsWithoutAMessage) {
    // Temperature, density and the default pH are more lenient than concentrations and the mass of
    // water, for which text is an error. Row 2 is the special case: "-" and "." count as number
    // fields with the value 0, yet they must not set the temperature or the density to 0.
    read_input(
        "SOLUTION_SPREAD\n"
        "    -temp warm\n"
        "    -dens heavy\n"
        "    -pH neutral\n"
        "Number\ttemp\tdensity\n"
        "1\twarm\theavy\n"
        "2\t-\t.\n"
        "END\n");
    EXPECT_EQ(0, input_error_count);
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_DOUBLE_EQ(25.0, only(n).temp_c);
        EXPECT_DOUBLE_EQ(1.0, only(n).density);
        EXPECT_DOUBLE_EQ(7.0, only(n).ph);
    }
}

}  // namespace

}  // namespace vorlian
