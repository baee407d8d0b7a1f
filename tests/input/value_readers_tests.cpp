// Tests of the shared value readers: true/false values, number lists and ranges, log K,
// reaction enthalpy with its units, analytical-expression terms and keyword number ranges.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {
namespace {

using ValueReaders = fresh_state;

// The first letter of the word decides, in either case: f gives false and any other word gives
// true, even "no" and "0". Blank text returns the default. Wherever a word is present, the default
// is the opposite of the expected result, so a reader that merely returned the default would fail.
TEST_F(ValueReaders, ReadTrueFalse) {
    struct true_false_case {
        const char* text;
        bool default_value;
        bool expected;
    };
    const true_false_case cases[] = {
        {"", true, true},       {"   ", false, false},    {"f", true, false},
        {"False", true, false}, {"FALSE x", true, false}, {"t", false, true},
        {"true", false, true},  {"no", false, true},  // only an 'f' means false
        {"0", false, true},     {"yes", false, true},
    };
    for (const true_false_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, read_true_false(c.text, c.default_value));
    }
    EXPECT_EQ(0, input_error_count);
}

TEST_F(ValueReaders, ReadTrueFalseAdvancesTheCursor) {
    const std::string text = " -print false rest";
    // Position 7 is just after " -print", where a caller stands once it has read the option word.
    // The reader takes " false" and leaves the cursor at 13, before the blank.
    std::size_t pos = 7;
    EXPECT_FALSE(read_true_false(text, pos, true));
    EXPECT_EQ(" rest", text.substr(pos));
}

// The word that ends the list is left unread, so the caller can go on with it. The 4 behind
// Calcite is not collected, because the list does not resume after a word.
TEST_F(ValueReaders, ReadRealListStopsBeforeTheFirstNonNumber) {
    const std::string text = "1 2.5 -3e2 .5 Calcite 4";
    std::size_t pos = 0;
    const std::vector<double> values = read_real_list(text, pos);
    const std::vector<double> expected = {1.0, 2.5, -300.0, 0.5};
    EXPECT_EQ(expected, values);
    std::string word;
    next_word(text, pos, word);
    EXPECT_EQ("Calcite", word);
    EXPECT_EQ(0, input_error_count);
}

TEST_F(ValueReaders, ReadRealListOfNothing) {
    std::size_t pos = 0;
    EXPECT_TRUE(read_real_list("", pos).empty());
    EXPECT_EQ(0u, pos);
    pos = 0;
    EXPECT_TRUE(read_real_list("  x 1", pos).empty());
    // With no number to take, the cursor does not move, not even past the leading blanks.
    EXPECT_EQ(0u, pos);
}

TEST_F(ValueReaders, ReadIntListReportsValuesBelowOneButKeepsThem) {
    capture_output out;
    // Error reports echo this global, not the text passed in. It holds the full line, while the
    // reader gets the part after the option word.
    line_save = "-cells 4 0 -2 end";
    const std::string text = " 4 0 -2 end";
    std::size_t pos = 0;
    const std::vector<int> values = read_int_list(text, pos, true);
    const std::vector<int> expected = {4, 0, -2};
    EXPECT_EQ(expected, values);
    EXPECT_EQ(" end", text.substr(pos));
    // One error for 0 and one for -2. The word "end" simply stops the list and counts as no error.
    EXPECT_EQ(2, input_error_count);
    EXPECT_EQ(
        "ERROR: Expected an integer greater than zero.\nERROR: -cells 4 0 -2 end\n"
        "ERROR: Expected an integer greater than zero.\nERROR: -cells 4 0 -2 end\n",
        out.text());
}

TEST_F(ValueReaders, ReadIntListWithoutPositiveAcceptsAnyInteger) {
    std::size_t pos = 0;
    const std::vector<int> values = read_int_list("0 -7 12", pos, false);
    const std::vector<int> expected = {0, -7, 12};
    EXPECT_EQ(expected, values);
    EXPECT_EQ(0, input_error_count);
}

TEST_F(ValueReaders, ReadIntRangeList) {
    struct range_case {
        const char* text;
        bool positive;
        std::vector<int> expected;
        int errors;
        const char* message;  // first error text, or empty
    };
    // The numbers read before an error are kept: 5-3 leaves 5, and 0-2 leaves all three numbers
    // with one error for the whole range. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits;
    // it is left out and reading goes on to the 2. The range 5-2147483647 fits an int at both
    // ends, but would list 2147483643 numbers, so only its start is kept.
    const range_case cases[] = {
        {"1 3-5 7", true, {1, 3, 4, 5, 7}, 0, ""},
        {"2-2", true, {2}, 0, ""},
        {"5-3", true, {5}, 1, "Expected an integer range n-m, with n <= m."},
        {"3-x", true, {3}, 1, "Expected an integer range n-m."},
        {"3-", false, {3}, 1, "Expected an integer range n-m."},
        {"-5", false, {-5}, 1, "Expected an integer range n-m."},  // any '-' makes a range
        {"0-2", true, {0, 1, 2}, 1, "Expected an integer greater than zero."},
        {"0", true, {0}, 1, "Expected an integer greater than zero."},
        {"1-3 x 9", true, {1, 2, 3}, 0, ""},
        // Numbers beyond the int range are errors, never wrapped values.
        {"4294967297 2",
         false,
         {2},
         1,
         "Integer: 4294967297 is out of range; expected an integer from -2147483648 to "
         "2147483647."},
        {"1-99999999999", false, {1}, 1, "Integer range 1-99999999999 is out of range."},
        // Every number of a range is listed, so a range is bounded like a count.
        {"5-2147483647",
         false,
         {5},
         1,
         "Integer range 5-2147483647 has more than 10000000 numbers."},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.text);
        init_all();
        capture_output out;
        line_save = c.text;
        std::vector<int> list;
        std::size_t pos = 0;
        // The return value tells whether an error occurred, not whether anything was stored. A
        // caller that gets false may still hold a filled list.
        EXPECT_EQ(c.errors == 0, read_int_range_list(c.text, pos, c.positive, list));
        EXPECT_EQ(c.expected, list);
        EXPECT_EQ(c.errors, input_error_count);
        if (c.message[0] != '\0') {
            // Each error is followed by the raw line.
            const std::string first = "ERROR: " + std::string(c.message) + "\nERROR: " + c.text;
            // rfind with position 0 can match only at the start, so this checks that the output
            // begins with the expected message and raw line.
            EXPECT_EQ(0u, out.text().rfind(first, 0)) << out.text();
        }
    }
}

TEST_F(ValueReaders, ReadIntRangeListAppendsToAnExistingList) {
    std::vector<int> list = {10};
    std::size_t pos = 0;
    EXPECT_TRUE(read_int_range_list("1-2", pos, true, list));
    const std::vector<int> expected = {10, 1, 2};
    EXPECT_EQ(expected, list);
}

// Stricter than the reader of a single value, which takes any word not starting with f as true.
// Here x is an error that ends the list, so the final f is not read.
TEST_F(ValueReaders, ReadTrueFalseList) {
    capture_output out;
    line_save = "-equilibrate t F true x f";
    const std::string text = " t F true x f";
    std::size_t pos = 0;
    const std::vector<bool> values = read_true_false_list(text, pos);
    const std::vector<bool> expected = {true, false, true};
    EXPECT_EQ(expected, values);
    EXPECT_EQ(1, input_error_count);
    EXPECT_EQ("ERROR: Expected TRUE or FALSE.\nERROR: -equilibrate t F true x f\n", out.text());
}

// An equals sign before the number is optional, and text after the number is ignored. On failure
// the caller's value is left alone, hence the 7.0 in the failing rows.
TEST_F(ValueReaders, ReadLogKValue) {
    struct log_k_case {
        const char* text;
        bool ok;
        double value;
    };
    const log_k_case cases[] = {
        {"-2.5", true, -2.5},    {"= 10.33", true, 10.33}, {"=-14", true, -14.0},
        {"  3e-1 x", true, 0.3}, {"abc", false, 7.0},      {"", false, 7.0},
        {"=", false, 7.0},
    };
    for (const log_k_case& c : cases) {
        SCOPED_TRACE(c.text);
        init_all();
        capture_output out;
        double value = 7.0;
        EXPECT_EQ(c.ok, read_log_k_value(c.text, value));
        EXPECT_DOUBLE_EQ(c.value, value);
        EXPECT_EQ(c.ok ? 0 : 1, input_error_count);
        EXPECT_EQ(c.ok ? "" : "ERROR: Expecting log k.\n", out.text());
    }
}

// The value comes back in kJ/mol whatever the input unit, and `units` reports separately which
// unit was written. So 1000 cal gives 1000 x 4.184 / 1000 = 4.184 with unit 1, and 4000 J gives
// 4.0 with unit 3. Case does not matter, and a /mol ending changes nothing.
TEST_F(ValueReaders, ReadDeltaHValueConvertsToKilojoules) {
    struct delta_h_case {
        const char* text;
        double value;  // kJ/mol
        int units;     // 0 kcal, 1 cal, 2 kJ, 3 J
    };
    // 1 cal = 4.184 J exactly (thermochemical calorie).
    const delta_h_case cases[] = {
        {"-5 kcal", -5 * 4.184, 0},
        {"1000 cal/mol", 4.184, 1},
        {"-5 kcal/mol", -20.92, 0},
        {"2 KCAL", 8.368, 0},
        {"3 kilocalories", 12.552, 0},
        {"12.5 kJ", 12.5, 2},
        {"12.5 kJ/mol", 12.5, 2},
        {"4000 J", 4.0, 3},
        {"4000 joules/mol", 4.0, 3},
        {"12.5", 12.5, 2},           // no unit: kJ/mol
        {"= -7.5 kcal", -31.38, 0},  // '=' is allowed before the number
        {"7 1.0", 7.0, 2},           // a word not beginning with a letter is no unit
        {"7 /mol", 7.0, 2},
    };
    for (const delta_h_case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0.0;
        // -1 is no unit code, so a reader that left `units` unset would be noticed.
        int units = -1;
        EXPECT_TRUE(read_delta_h_value(c.text, value, units));
        // Two roundings (the product and the decimal constant): a relative 1e-14 is ample.
        expect_close(c.value, value, 1e-14);
        EXPECT_EQ(c.units, units);
    }
    EXPECT_EQ(0, input_error_count);
}

// A unit by itself is not enough, and the number must come directly after the optional equals
// sign: in "= x 5" the 5 is not reached.
TEST_F(ValueReaders, ReadDeltaHValueNeedsANumber) {
    const char* const texts[] = {"kcal", "", "= x 5"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        init_all();
        capture_output out;
        double value = 1.0;
        int units = 2;
        EXPECT_FALSE(read_delta_h_value(text, value, units));
        EXPECT_EQ(1, input_error_count);
        EXPECT_EQ("ERROR: Expecting numeric value for delta H.\n", out.text());
    }
}

// Terms that are not given become zero, which the starting 9s make visible. Three terms are enough
// for success, and a sixth is ignored without an error.
TEST_F(ValueReaders, ReadAnalyticTerms) {
    double a[5] = {9, 9, 9, 9, 9};
    EXPECT_TRUE(read_analytic_terms(" 1.5 -2 3e1", a));
    const double expected[5] = {1.5, -2.0, 30.0, 0.0, 0.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(expected[i], a[i]);
    }
    double b[5] = {};
    EXPECT_TRUE(read_analytic_terms("1 2 3 4 5 6", b));
    EXPECT_DOUBLE_EQ(5.0, b[4]);
    EXPECT_EQ(0, input_error_count);

    capture_output out;
    double c[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(read_analytic_terms("  none", c));
    EXPECT_DOUBLE_EQ(0.0, c[0]);  // zeroed before reading
    EXPECT_EQ(1, input_error_count);
    EXPECT_EQ("ERROR: Expecting numeric values for analytical expression.\n", out.text());
}

TEST_F(ValueReaders, ReadNumberRange) {
    struct range_case {
        const char* text;
        int number;
        int number_end;
        const char* description;
    };
    // The number is optional. When the word after the keyword is not a number, both ends become 1
    // and that word begins the description, as with Seawater.
    const range_case cases[] = {
        {"SOLUTION 3-6 Column water ", 3, 6, "Column water "},  // trailing blanks stay
        {"SOLUTION Seawater sample", 1, 1, "Seawater sample"},
        {"SOLUTION 5", 5, 5, ""},
        {"SOLUTION", 1, 1, ""},
        {"EXCHANGE  12\t  clay layer", 12, 12, "clay layer"},
        {"SOLUTION 2-2", 2, 2, ""},
        {"MIX 7 # comment is not here", 7, 7, "# comment is not here"},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The odd starting values show that all three outputs are written, even when the line has
        // nothing for them: "SOLUTION 5" must clear "stale".
        int number = -9;
        int number_end = -9;
        std::string description = "stale";
        EXPECT_TRUE(read_number_range(c.text, number, number_end, description));
        EXPECT_EQ(c.number, number);
        EXPECT_EQ(c.number_end, number_end);
        EXPECT_EQ(c.description, description);
    }
    EXPECT_EQ(0, input_error_count);
}

TEST_F(ValueReaders, ReadNumberRangeErrorNamesTheKeyword) {
    capture_output out;
    use_input_text("Solution 3-x water\n");
    // Reading the line also sets next_keyword, which is where the error message gets the name
    // "solution".
    ASSERT_EQ(line_keyword, read_input_line(input_stream));
    int number = 0;
    int number_end = 0;
    std::string description;
    EXPECT_FALSE(read_number_range(line, number, number_end, description));
    EXPECT_EQ(1, input_error_count);
    // The description is still filled in when the range is bad.
    EXPECT_EQ("water", description);
    EXPECT_EQ("ERROR: Reading number range for solution.\n", without_locations(out.text()));

    // A lone negative number holds a '-' and so is read as a broken range.
    EXPECT_FALSE(read_number_range("SOLUTION -5", number, number_end, description));
    EXPECT_EQ(2, input_error_count);

    // With no current keyword the message falls back to the word "keyword", although the text
    // passed in says SOLUTION.
    next_keyword = -1;
    EXPECT_FALSE(read_number_range("SOLUTION 4-", number, number_end, description));
    EXPECT_NE(std::string::npos, out.text().find("ERROR: Reading number range for keyword.\n"));
}

// Entity numbers never wrap and a range never asks for more copies than any count allows:
// the keyword line is an input error and the record keeps the single number 1.
TEST_F(ValueReaders, ReadNumberRangeBoundsNumbersAndRangeLengths) {
    struct bound_case {
        const char* text;
        const char* message;
    };
    // The first two numbers lie one step outside the int range, 2147483648 above and -2147483649
    // below. The last range has ends that fit, yet it spans 2147483643 numbers, so it fails on
    // length and gets a different message.
    const bound_case cases[] = {
        {"REACTION 2147483648",
         "ERROR: Number 2147483648 for reaction is out of range; expected an integer from 0 to "
         "2147483647.\n"},
        {"REACTION -2147483649",
         "ERROR: Number -2147483649 for reaction is out of range; expected an integer from 0 to "
         "2147483647.\n"},
        {"REACTION 1-99999999999999999999",
         "ERROR: Number 1-99999999999999999999 for reaction is out of range; expected an integer "
         "from 0 to 2147483647.\n"},
        {"REACTION 5-2147483647",
         "ERROR: Number range 5-2147483647 for reaction has more than 10000000 numbers.\n"},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(c.text);
        init_all();
        // No line is read in this test, so the keyword that the messages name has to be set by
        // hand.
        next_keyword = keyword_reaction;
        capture_output out;
        int number = -9;
        int number_end = -9;
        std::string description;
        EXPECT_FALSE(read_number_range(c.text, number, number_end, description));
        EXPECT_EQ(1, number);
        EXPECT_EQ(1, number_end);
        EXPECT_EQ(1, input_error_count);
        // The whole output is compared: unlike the list readers, this one does not echo the input
        // line after its message.
        EXPECT_EQ(c.message, out.text());
    }
    // The longest range allowed is accepted.
    init_all();
    int number = 0;
    int number_end = 0;
    std::string description;
    // 1-10000000 holds exactly 10000000 numbers, so the limit itself is still allowed.
    EXPECT_TRUE(read_number_range("SOLUTION 1-10000000", number, number_end, description));
    EXPECT_EQ(10000000, number_end);
}

}  // namespace
}  // namespace vorlian
