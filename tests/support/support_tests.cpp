// Tests of the support helpers: the word scanner and its classes, the string helpers, the
// case-insensitive comparisons and the two numeric helpers.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "support/support.h"

namespace vorlian {
namespace {

struct word_case {
    const char* text;   // text scanned from position `start`
    std::size_t start;  // cursor on entry
    int cls;            // expected word class
    const char* word;   // expected word
    std::size_t end;    // expected cursor on return
};

TEST(NextWord, ClassifiesAndStopsAtWhiteSpaceSemicolonOrEnd) {
    const word_case cases[] = {
        {"  Ca+2 ; more", 0, word_upper, "Ca+2", 6},  // cursor left on the blank before ';'
        {"Ca+2;more", 0, word_upper, "Ca+2", 4},      // ';' ends the word, cursor on it
        {"[13C]O2", 0, word_upper, "[13C]O2", 7},     // '[' counts as upper case
        {"so4-2 x", 0, word_lower, "so4-2", 5},
        {"-log_k 3", 0, word_number, "-log_k", 6},  // an option word starts with '-'
        {".5e3", 0, word_number, ".5e3", 4},
        {"12.0\tx", 0, word_number, "12.0", 4},
        {"= 3", 0, word_other, "=", 1},
        {"(x)", 0, word_other, "(x)", 3},
        {"    ", 0, word_empty, "", 4},
        {"", 0, word_empty, "", 0},
        {"ab cd", 2, word_lower, "cd", 5},         // scanning from the middle
        {"ab\r\n\v\fcd", 2, word_lower, "cd", 8},  // all six white-space characters
        {"ab", 7, word_empty, "", 7},              // a cursor past the end is harmless
    };
    for (const word_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = c.start;
        std::string word = "stale";
        EXPECT_EQ(c.cls, next_word(c.text, pos, word));
        EXPECT_EQ(c.word, word);
        EXPECT_EQ(c.end, pos);
    }
}

TEST(NextWord, SemicolonAtCursorEndsTheTextWithoutLooping) {
    // A loop "while next_word != word_empty" must end even when a ';' stands at the cursor:
    // the cursor does not move there, so any other class would make it spin for ever.
    const std::string text = "Ca+2 ;Na+";
    std::size_t pos = 0;
    std::string word;
    int words = 0;
    while (next_word(text, pos, word) != word_empty) {
        ++words;
        ASSERT_LT(words, 5);
    }
    EXPECT_EQ(1, words);
    EXPECT_EQ(5u, pos);
    EXPECT_EQ("", word);
}

TEST(NextWord, BytesAboveAsciiAreOtherAndCopied) {
    const std::string text = "\xc3\xa9t\xc3\xa9 x";
    std::size_t pos = 0;
    std::string word;
    EXPECT_EQ(word_other, next_word(text, pos, word));
    EXPECT_EQ("\xc3\xa9t\xc3\xa9", word);
}

TEST(ReplaceFirst, ReplacesOnlyTheFirstOccurrence) {
    struct replace_case {
        const char* find;
        const char* replacement;
        const char* text;
        bool replaced;
        const char* result;
    };
    const replace_case cases[] = {
        {"-", " ", "3-6-9", true, "3 6-9"},
        {"=", " ", "log_k=-2.5", true, "log_k -2.5"},
        {"-l", "log_k", "  -l 3 # -l", true, "  log_k 3 # -l"},  // longer replacement grows
        {"xyz", "a", "abc", false, "abc"},                       // absent: text unchanged
        {"abc", "", "xabcx", true, "xx"},
    };
    for (const replace_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(c.replaced, replace_first(c.find, c.replacement, text));
        EXPECT_EQ(c.result, text);
    }
}

TEST(ReplaceFirst, HandlesReplacementsFarLongerThanTheText) {
    std::string text = "-x";
    const std::string long_name(5000, 'o');
    EXPECT_TRUE(replace_first("-x", long_name, text));
    EXPECT_EQ(long_name, text);
}

TEST(TrimWhiteSpace, RemovesBothEndsAndLeavesBlankTextAlone) {
    std::string text = " \t name with blanks \r\n";
    EXPECT_EQ(1, trim_white_space(text));
    EXPECT_EQ("name with blanks", text);

    std::string blanks = " \t  ";
    EXPECT_EQ(word_empty, trim_white_space(blanks));
    EXPECT_EQ(" \t  ", blanks);

    std::string empty;
    EXPECT_EQ(word_empty, trim_white_space(empty));
    EXPECT_EQ("", empty);
}

TEST(RemoveWhiteSpace, DeletesEveryWhiteSpaceCharacter) {
    std::string text = " Ca \t+2 \n";
    remove_white_space(text);
    EXPECT_EQ("Ca+2", text);
}

TEST(CompareNocase, OrdersByLowerCaseCharacters) {
    struct compare_case {
        const char* a;
        const char* b;
        int nocase;  // compare_nocase(a, b)
    };
    const compare_case cases[] = {
        {"Ca", "CA", 0},       {"calcite", "Calcite", 0},
        {"Ca", "Cb", -1},      {"Cb", "ca", 1},
        {"Ca", "Calcite", -1},  // a prefix compares smaller
        {"Calcite", "ca", 1},  {"", "", 0},
        {"", "a", -1},         {"_", "A", -1},  // '_' (95) sorts below 'a' (97) once 'A' is lowered
    };
    for (const compare_case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.nocase, compare_nocase(c.a, c.b));
    }
}

TEST(CompareNocaseFirst, LowersOnlyTheFirstText) {
    EXPECT_EQ(0, compare_nocase_first("SOLUTION", "solution"));
    EXPECT_EQ(0, compare_nocase_first("Log_K", "log_k"));
    // The second text is taken as it is: an upper-case 'S' (83) is below 's' (115).
    EXPECT_EQ(1, compare_nocase_first("solution", "Solution"));
    EXPECT_EQ(-1, compare_nocase_first("SOL", "solution"));
}

TEST(CaseConversion, WorksThroughUnsignedChar) {
    EXPECT_EQ("solution_species", str_tolower("SOLUTION_Species"));
    std::string text = "AbC\xff\x80";
    to_lower(text);
    EXPECT_EQ("abc\xff\x80", text);
}

TEST(EqualWithin, IncludesTheBoundary) {
    EXPECT_TRUE(equal_within(1.0, 1.5, 0.5));
    EXPECT_TRUE(equal_within(-2.0, -2.0, 0.0));
    EXPECT_FALSE(equal_within(1.0, 1.5000001, 0.5));
    EXPECT_FALSE(equal_within(0.0, 1e-12, 0.0));
}

TEST(Exp10Clipped, ClipsOutsideMinus40To3) {
    struct power_case {
        double x;
        double expected;
    };
    const power_case cases[] = {
        {-41.0, 0.0}, {-1000.0, 0.0}, {3.5, 1000.0}, {300.0, 1000.0}, {2.0, 100.0},
        {0.0, 1.0},   {-40.0, 1e-40}, {3.0, 1000.0}, {-14.0, 1e-14},  {0.5, std::sqrt(10.0)},
    };
    for (const power_case& c : cases) {
        SCOPED_TRACE(c.x);
        // e^(x ln 10) carries the rounding of ln 10 times |x| <= 40: a few ulps.
        EXPECT_NEAR(c.expected, exp10_clipped(c.x), 1e-13 * c.expected);
    }
}

TEST(FormatMessage, ComposesTextsOfAnyLength) {
    EXPECT_EQ("Reading number range for solution.",
              format_message("Reading number range for %s.", "solution"));
    const std::string name(10000, 'x');
    const std::string text = format_message("Can't open file, %s.", name.c_str());
    EXPECT_EQ(name.size() + 18, text.size());
    EXPECT_EQ("Can't open file, ", text.substr(0, 17));
    EXPECT_EQ('.', text.back());
}

}  // namespace
}  // namespace vorlian

namespace vorlian {
namespace {

// Integers are read as sscanf "%d" reads them (a prefix of the text), but one outside the
// bounds, however many digits it has, is reported as such instead of wrapping.
TEST(ReadIntWithin, ReadsAPrefixAndNeverWraps) {
    struct int_case {
        const char* text;
        int min;
        int max;
        int_read status;
        int value;         // value after the call; starts at -7
        std::size_t used;  // characters taken
    };
    const int int_min = std::numeric_limits<int>::min();
    const int int_max = std::numeric_limits<int>::max();
    const int_case cases[] = {
        {"42", 0, 100, int_read_ok, 42, 2},
        {"  -3x", -5, 5, int_read_ok, -3, 4},
        {"+8", 0, 10, int_read_ok, 8, 2},
        {"3-5", 0, 10, int_read_ok, 3, 1},
        {"x", 0, 10, int_read_none, -7, 0},
        {"-", 0, 10, int_read_none, -7, 0},
        {"", 0, 10, int_read_none, -7, 0},
        {"2147483647", int_min, int_max, int_read_ok, int_max, 10},
        {"-2147483648", int_min, int_max, int_read_ok, int_min, 11},
        {"2147483648", int_min, int_max, int_read_out_of_range, -7, 10},
        {"-2147483649", int_min, int_max, int_read_out_of_range, -7, 11},
        {"4294967297", int_min, int_max, int_read_out_of_range, -7, 10},
        {"99999999999999999999", int_min, int_max, int_read_out_of_range, -7, 20},
        {"-1", 0, 10, int_read_out_of_range, -7, 2},
        {"11", 0, 10, int_read_out_of_range, -7, 2},
    };
    for (const int_case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = -7;
        std::size_t used = 99;
        EXPECT_EQ(c.status, read_int_within(c.text, c.min, c.max, value, &used));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.used, used);
    }
    int value = 5;
    EXPECT_FALSE(read_int("2147483648", value));
    EXPECT_EQ(5, value);
    EXPECT_TRUE(read_int("-12 apples", value));
    EXPECT_EQ(-12, value);
}

// Numbers are read as sscanf reads them, but a word that sscanf turns into an infinity or
// NaN is not a number: no concentration, tolerance or log K of the input may be either.
TEST(ReadDouble, AcceptsFiniteNumbersOnly) {
    struct double_case {
        const char* text;  // word read
        bool read;         // whether it is a number
        double value;      // the value read (when read), else the value left unchanged
    };
    const double_case cases[] = {
        {"1.5", true, 1.5},     {"-2e3", true, -2000.0},
        {"1e308", true, 1e308},  // the largest decade that is still finite
        {"1e-400", true, 0.0},   // below the smallest subnormal: reads as zero
        {"12abc", true, 12.0},   // the number at the start of the word, as sscanf reads
        {"nan", false, 7.0},    {"NaN(1)", false, 7.0},
        {"inf", false, 7.0},    {"-Infinity", false, 7.0},
        {"1e999", false, 7.0},  // overflows to an infinity
        {"-1e999", false, 7.0}, {"abc", false, 7.0},
        {"", false, 7.0},
    };
    for (const double_case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 7.0;
        EXPECT_EQ(c.read, read_double(c.text, value));
        EXPECT_NEAR(c.value, value, 1e-300);
    }
}

}  // namespace
}  // namespace vorlian
