// BASIC expressions: precedence, the dialect's arithmetic rules, built-in functions and the
// number formats of PRINT and STR$.
#include <cmath>
#include <string>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "basic_run.h"
#include "common/common.h"
#include "output/output.h"

namespace vorlian {

namespace {

class BasicExpression : public fresh_state {};

struct value_case {
    const char* expression;  // evaluated by "10 SAVE <expression>"
    double expected;         // hand-computed value
    double abs_tol;          // allowed absolute difference
};

// Values worked out by hand from the dialect's rules. Where a result goes through exp(b ln a)
// or a library function, 1e-12 leaves room for the last bits of rounding; the MOD cases use a
// tolerance well below the 1e-14 offset they must show.
const value_case value_cases[] = {
    {"1 + 2 * 3", 7.0, 0.0},
    {"(1 + 2) * 3", 9.0, 0.0},
    {"2 - 3 - 4", -5.0, 0.0},
    {"12 / 3 / 2", 2.0, 0.0},
    {"7 / 2", 3.5, 0.0},
    {"- 3 + 5", 2.0, 0.0},
    {"2 * 3 ^ 2", 18.0, 1e-12},
    {"-2 ^ 2", 4.0, 1e-12},
    {"2 ^ 3 ^ 2", 512.0, 1e-10},
    {"2 ^ -1", 0.5, 1e-12},
    {"0 ^ 0", 0.0, 0.0},
    {"0 ^ -1", 0.0, 0.0},
    {"0 ^ 2.5", 0.0, 0.0},
    {"(-2) ^ 3", -8.0, 1e-12},
    {"(-2) ^ 2", 4.0, 1e-12},
    {"7 MOD 3", 1.0 + 1e-14, 2e-15},
    {"-7 MOD 3", -(1.0 + 1e-14), 2e-15},
    {"0 MOD 5", 0.0, 0.0},
    {"0.3 MOD 0.1", 1e-14, 1e-15},
    {"2 + 7 MOD 3 * 2", 2.0 + (1.0 + 1e-14) * 2.0, 4e-15},
    {"NOT (1 = 1)", -2.0, 0.0},
    {"NOT 0", -1.0, 0.0},
    {"NOT 1 = -2", 1.0, 0.0},
    {"5 AND 3", 1.0, 0.0},
    {"5 OR 3", 7.0, 0.0},
    {"5 XOR 3", 6.0, 0.0},
    {"1 OR 2 AND 0", 1.0, 0.0},
    {"3 XOR 1 OR 4", 6.0, 0.0},
    {"2.9 AND 7", 2.0, 0.0},
    {"1 + 1 = 2 AND 3 > 2", 1.0, 0.0},
    {"3 < 2 < 1", 1.0, 0.0},
    {"2 <= 2", 1.0, 0.0},
    {"2 >= 3", 0.0, 0.0},
    {"2 <> 3", 1.0, 0.0},
    {"\"abc\" < \"abd\"", 1.0, 0.0},
    {"\"b\" > \"abc\"", 1.0, 0.0},
    {"\"a\" = \"a\"", 1.0, 0.0},
    {"\"a\" = \"A\"", 0.0, 0.0},
    {"SQR(3)", 9.0, 0.0},
    {"SQR 3 + 1", 10.0, 0.0},
    {"SQRT(16)", 4.0, 0.0},
    {"SIN(0)", 0.0, 0.0},
    {"COS(0)", 1.0, 0.0},
    {"TAN(0.5)", 0.54630248984379051, 1e-12},
    {"ARCTAN(1)", 0.78539816339744831, 1e-12},
    {"SIN(0.5) ^ 2", 0.22984884706593015, 1e-12},
    {"LOG(EXP(2))", 2.0, 1e-12},
    {"LOG10(1000)", 3.0, 1e-12},
    {"ABS(-2.5)", 2.5, 0.0},
    {"SGN(-0.5)", -1.0, 0.0},
    {"SGN(0)", 0.0, 0.0},
    {"SGN(3)", 1.0, 0.0},
    {"LEN(\"abc\")", 3.0, 0.0},
    {"LEN(\"\")", 0.0, 0.0},
    {"ASC(\"A\")", 65.0, 0.0},
    {"ASC(\"\")", 0.0, 0.0},
    {"ASC(CHR$(200))", -56.0, 0.0},
    {"ASC(CHR$(321))", 65.0, 0.0},
    {"CHR$(65.4) = \"A\"", 1.0, 0.0},
    {"CHR$(65.5) = \"B\"", 1.0, 0.0},
    {"VAL(\"2 + 3 * 4\")", 14.0, 0.0},
    {"VAL(\"\")", 0.0, 0.0},
    {"VAL(\"12abc\")", 12.0, 0.0},
    {"VAL(\"VAL('1+1')\")", 2.0, 0.0},
    {"LEN(STR$(5))", 12.0, 0.0},
    {"1e-3 * 1000", 1.0, 1e-15},
    {"2D2", 200.0, 0.0},
    {".5 + 5.", 5.5, 0.0},
    {"1.5d3", 1500.0, 0.0},
    {"PEEK(100)", 0.0, 0.0},
};

TEST_F(BasicExpression, ValuesFollowTheDialectRules) {
    for (const value_case& c : value_cases) {
        SCOPED_TRACE(c.expression);
        basic_save_value = -99999999.0;
        const basic_run run = run_basic(std::string("10 SAVE ") + c.expression);
        EXPECT_EQ(0, run.prepare_status);
        EXPECT_EQ(0, run.run_status);
        EXPECT_EQ("", run.screen);
        expect_close(c.expected, basic_save_value, 0.0, c.abs_tol);
    }
}

TEST_F(BasicExpression, IntegralPowersAreExact) {
    // Integral powers of small integers and halves are exact binary numbers, so the
    // comparison with the product written out gives 1 (true), exactly.
    const char* comparisons[] = {
        "3 ^ 2 = 9",      "2 ^ 3 ^ 2 = 512", "10 ^ 3 = 1000", "2 ^ -2 = 0.25",
        "(-3) ^ 3 = -27", "1.5 ^ 2 = 2.25",  "0 ^ 3 = 0",     "7 ^ 0 = 1",
    };
    for (const char* c : comparisons) {
        SCOPED_TRACE(c);
        basic_save_value = -99999999.0;
        const basic_run run = run_basic(std::string("10 SAVE ") + c);
        EXPECT_EQ(0, run.run_status);
        EXPECT_EQ(1.0, basic_save_value);
    }
    const basic_run run = run_basic("10 IF 3 ^ 2 = 9 THEN PRINT \"equal\"");
    EXPECT_EQ("equal \n", run.output);
}

TEST_F(BasicExpression, NegativeBaseWithFractionalPowerIsNotANumber) {
    const basic_run run = run_basic("10 SAVE (-8) ^ (1/3)");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("", run.screen);
    EXPECT_TRUE(std::isnan(basic_save_value));
}

struct text_case {
    const char* expression;  // string expression printed by "10 PRINT <expression>"
    const char* expected;    // its value
};

const text_case text_cases[] = {
    {"MID$(\"abcdef\", 3, 2)", "cd"},
    {"MID$(\"abc\", 5)", ""},
    {"MID$(\"abcdef\", 0, 2)", "ab"},
    {"MID$(\"abcdef\", 4)", "def"},
    {"MID$(\"abc\", 2, 10)", "bc"},
    {"MID$(\"abc\", 2, -1)", ""},
    {"\"ab\" + \"cd\"", "abcd"},
    {"CHR$(65) + CHR$(66)", "AB"},
    {"STR$(5)", "           5"},
    {"STR$(-12)", "         -12"},
    {"STR$(0.5)", "  5.0000e-01"},
    {"STR$(1/3)", "  3.3333e-01"},
    {"'single \"quoted\"'", "single \"quoted\""},
};

TEST_F(BasicExpression, StringFunctions) {
    for (const text_case& c : text_cases) {
        SCOPED_TRACE(c.expression);
        const basic_run run = run_basic(std::string("10 PRINT ") + c.expression);
        EXPECT_EQ(0, run.run_status);
        EXPECT_EQ(std::string(c.expected) + " \n", run.output);
    }
}

struct print_case {
    const char* program;
    const char* expected;  // exact output
};

// PRINT writes each item followed by a blank: integral numbers with "%12g", others with
// "%12.4e", and a newline unless the statement ends with a separator.
const print_case print_cases[] = {
    {"10 PRINT 5", "           5 \n"},
    {"10 PRINT 0.5", "  5.0000e-01 \n"},
    {"10 PRINT -1.5E10", "    -1.5e+10 \n"},
    {"10 PRINT 1,", "           1 "},
    {"10 PRINT 1,: PRINT 2", "           1            2 \n"},
    {"10 PRINT", "\n"},
    {"10 PRINT \"a\", \"b\"", "a b \n"},
    {"10 PRINT \"a\" + \"b\", 3", "ab            3 \n"},
    {"10 ? 2", "           2 \n"},
    {"10 PRINT \"unterminated", "unterminated \n"},
};

TEST_F(BasicExpression, PrintFormats) {
    for (const print_case& c : print_cases) {
        SCOPED_TRACE(c.program);
        const basic_run run = run_basic(c.program);
        EXPECT_EQ(0, run.run_status);
        EXPECT_EQ(c.expected, run.output);
    }
}

TEST_F(BasicExpression, HighPrecisionWidensNumbers) {
    punch.high_precision = true;
    const basic_run run = run_basic("10 PRINT 5, 0.5");
    EXPECT_EQ(std::string(18, ' ') + "5 " + "  5.000000000000e-01 \n", run.output);
}

TEST_F(BasicExpression, ZeroDivideReportsAndContinuesWithZero) {
    const basic_run run = run_basic("10 x = 7 / 0: PRINT x");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("ERROR: Zero divide in Basic. Value set to zero.\n", run.screen);
    EXPECT_EQ("ERROR: Zero divide in Basic. Value set to zero.\n" + printed(0) + "\n", run.output);
}

TEST_F(BasicExpression, ModuloByZeroIsNotAnError) {
    const basic_run run = run_basic("10 SAVE 5 MOD 0");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("", run.screen);
    EXPECT_TRUE(std::isnan(basic_save_value));
}

TEST_F(BasicExpression, ModeratelyDeepNestingStillWorks) {
    // 150 parentheses and 150 signs are far beyond real programs and must still evaluate.
    const std::string expression = std::string(150, '(') + "2" + std::string(150, ')');
    std::string signs;
    for (int i = 0; i < 150; ++i) {
        signs += "- ";
    }
    const basic_run run = run_basic("10 SAVE " + expression + " + " + signs + "1");
    EXPECT_EQ(0, run.run_status);
    EXPECT_DOUBLE_EQ(3.0, basic_save_value);
}

}  // namespace

}  // namespace vorlian
