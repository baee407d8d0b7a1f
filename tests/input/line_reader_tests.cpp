// Tests of the logical-line reader (';' splitting, comments, continuation), the line classes,
// the echo of read_data_line, and the reading of one simulation with its keyword dispatch
// and DATABASE rules.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"

namespace vorlian {
namespace {

// Feeds small input texts to the reader and checks what comes back, from single logical lines up
// to whole simulations. The functions under test report through shared globals as well as return
// values: a read leaves its text in line and line_save and its keyword in next_keyword, while
// errors and warnings add to counters. A typical test therefore loads text with use_input_text,
// makes its calls in input order, and compares the globals and the captured output after each
// step. Tests that loop over several cases and depend on such state call init_all for each case.
struct read_line {
    int cls;           // line class
    std::string line;  // the logical line cut at '#'
    std::string raw;   // the logical line as read
};

// Reads every logical line of `text` through read_input_line.
std::vector<read_line> read_all_lines(const std::string& text) {
    use_input_text(text);
    std::vector<read_line> lines;
    // The cap turns a reader that never reports the end into a failed comparison instead of a
    // hang. A text with more than 1000 logical lines would be cut short here without notice.
    for (int guard = 0; guard < 1000; ++guard) {
        const int cls = read_input_line(input_stream);
        if (cls == line_end_of_file) {
            break;
        }
        // The globals are copied at once because the next read overwrites them.
        lines.push_back({cls, line, line_save});
    }
    return lines;
}

using LineReader = fresh_state;

TEST_F(LineReader, SplitsJoinsAndCutsLogicalLines) {
    struct split_case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // the *line* of each logical line
        std::vector<std::string> raws;   // the raw line of each logical line
    };
    // On a continuation only the backslash and the line feed vanish; blanks around them stay. In
    // "continuation keeps blanks" one blank before the backslash, two after it and one opening the
    // next line give the four blanks of the result. Of several backslashes before a line feed only
    // the last is consumed, so two leave one and three leave two. The expected raw text differs
    // from the line only where a '#' comment was cut.
    const split_case cases[] = {
        {"semicolon splits", "a b;c d\n", {"a b", "c d"}, {"a b", "c d"}},
        {"semicolon in a comment", "x # note; more\ny\n", {"x ", "y"}, {"x # note; more", "y"}},
        {"continuation keeps blanks", "abc \\  \n def\n", {"abc    def"}, {"abc    def"}},
        {"backslash then text", "a\\b\n", {"a\\b"}, {"a\\b"}},
        {"backslash, blank, text", "a \\ x\n", {"a \\ x"}, {"a \\ x"}},
        {"two backslashes then a line feed", "a\\\\\nb\n", {"a\\b"}, {"a\\b"}},
        {"three backslashes then a line feed", "a\\\\\\\nb\n", {"a\\\\b"}, {"a\\\\b"}},
        {"continuation over two lines", "a\\\nb\\\nc\n", {"abc"}, {"abc"}},
        {"backslash in a comment does not continue",
         "x # c \\\ny\n",
         {"x ", "y"},
         {"x # c \\", "y"}},
        {"no final line feed",
         "SOLUTION 1\n  temp 25",
         {"SOLUTION 1", "  temp 25"},
         {"SOLUTION 1", "  temp 25"}},
        {"backslash at the very end", "a\\", {"a\\"}, {"a\\"}},
        {"comment at the very end", "a # c", {"a "}, {"a # c"}},
        {"blank and comment lines skipped", "\n   \n# c\n  # c2\n;;\t;\nx\n", {"x"}, {"x"}},
        {"continuation into a blank line", "\\\n\n  \\\n \nz", {"z"}, {"z"}},
        {"backslash before a semicolon", "a\\;b\n", {"a\\", "b"}, {"a\\", "b"}},
        {"backslash before a comment", "a\\# c\n", {"a\\"}, {"a\\# c"}},
        {"carriage returns stay", "a\r\nb\r\n", {"a\r", "b\r"}, {"a\r", "b\r"}},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<read_line> lines = read_all_lines(c.text);
        // A wrong count must stop here, since the loop below indexes both lists by the same
        // position. It ends the whole test, so later cases are not tried.
        ASSERT_EQ(c.lines.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(c.lines[i], lines[i].line);
            EXPECT_EQ(c.raws[i], lines[i].raw);
        }
    }
}

// The end is signalled twice, by the returned class and by next_keyword, and the previous text in
// line is cleared so that "TITLE x" cannot be taken for new input.
TEST_F(LineReader, EndOfStreamSetsTheEofKeyword) {
    use_input_text("TITLE x\n");
    EXPECT_EQ(line_keyword, read_input_line(input_stream));
    EXPECT_EQ(keyword_title, next_keyword);
    EXPECT_EQ(line_end_of_file, read_input_line(input_stream));
    EXPECT_EQ(keyword_eof, next_keyword);
    EXPECT_EQ("", line);
    // Reading on after the end keeps giving the end.
    EXPECT_EQ(line_end_of_file, read_input_line(input_stream));
}

// Guards against a fixed buffer anywhere in the path, including joins and comments. The cut line
// has 6 + 200000 + 200000 + 1 = 400007 characters, and the raw line adds "# " and another 200000
// for 600009.
TEST_F(LineReader, HoldsLinesOfAnyLength) {
    const std::string long_word(200000, 'x');
    const std::vector<read_line> lines =
        read_all_lines("TITLE " + long_word + "\\\n" + long_word + " # " + long_word + "\n");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("TITLE " + long_word + long_word + " ", lines[0].line);
    EXPECT_EQ(lines[0].line + "# " + long_word, lines[0].raw);
}

TEST_F(LineReader, ClassifiesKeywordOptionAndDataLines) {
    struct class_case {
        const char* text;
        int cls;
        int keyword;  // next_keyword afterwards
    };
    // In these cases a dash makes an option only when a letter follows it; a digit, a point, an
    // underscore or nothing leaves the line as data. Keywords match in any capitalisation but only
    // as whole words, so both "SOL" and "SOLUTIONS" miss.
    const class_case cases[] = {
        {"SOLUTION 1 test", line_keyword, keyword_solution},
        {"Solution", line_keyword, keyword_solution},
        {"solution_SPECIES", line_keyword, keyword_solution_species},
        {"SOL", line_data, -1},  // keywords must be written in full
        {"SOLUTIONS", line_data, -1},
        {"END", line_keyword, keyword_end},
        {"eof", line_keyword, keyword_eof},  // "eof" is a keyword like END
        {"  Knobs", line_keyword, keyword_knobs},
        {"END\r", line_keyword, keyword_end},  // a CRLF line end is white space
        {"-log_k 3.0", line_option, -1},
        {"-Temp 25", line_option, -1},
        {"-1.5 2.0", line_data, -1},  // a negative number is data
        {"-.5", line_data, -1},
        {"-", line_data, -1},  // a lone dash is not an option
        {"-_x", line_data, -1},
        {"-2x", line_data, -1},
        {"  Ca  1.0", line_data, -1},
        {"log_k 3", line_data, -1},
    };
    for (const class_case& c : cases) {
        SCOPED_TRACE(c.text);
        use_input_text(std::string(c.text) + "\n");
        // A value that no case expects, so the test fails if the reader leaves next_keyword
        // untouched. Data and option lines must actively set it to -1.
        next_keyword = 99;
        EXPECT_EQ(c.cls, read_input_line(input_stream));
        EXPECT_EQ(c.keyword, next_keyword);
    }
}

TEST_F(LineReader, EveryKeywordOfTheTableIsRecognisedInUpperCase) {
    // The keyword constants serve as indexes into keyword_names, so the table and the constants
    // must grow together and keep the same order. The loop then checks that each name looks up to
    // its own position.
    ASSERT_EQ(static_cast<std::size_t>(keyword_count), keyword_names.size());
    for (int i = 0; i < keyword_count; ++i) {
        std::string upper = keyword_names[i];
        for (char& ch : upper) {
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF, and plain char may be signed.
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        SCOPED_TRACE(upper);
        EXPECT_EQ(i, keyword_lookup(upper));
    }
    EXPECT_EQ(keyword_database, keyword_lookup("DataBase"));
    EXPECT_EQ(keyword_isotope_alphas, keyword_lookup("isotope_alphas"));
    EXPECT_EQ(-1, keyword_lookup("pure_phase"));
}

TEST_F(LineReader, ReadFailureIsAStoppingError) {
    // A directory opens for reading but every read of it fails.
    FILE* directory = std::fopen("/tmp", "r");
    ASSERT_NE(nullptr, directory);
    capture_output out;
    // fgetc returns EOF for a failure as well as for a true end, so the reader has to tell the two
    // apart; treating this as the end would silently drop the remaining input. EXPECT_THROW
    // catches the exception, so the fclose below still runs.
    EXPECT_THROW(read_input_line(directory), stop_run);
    std::fclose(directory);
    EXPECT_EQ("ERROR: Reading input file.\nERROR: fgetc returned an error.\nStopping.\n",
              out.text());
}

// The three flags of read_data_line are, in order, whether the end of input is allowed, whether a
// keyword is allowed, and whether data lines are echoed. The tests below turn them off one at a
// time. The echo is a tab and the raw line, comment included, and the end of input echoes nothing.
TEST_F(LineReader, ReadDataLineEchoesRawLines) {
    capture_output out;
    use_input_text("  temp 25 # warm\nTITLE x # y\n");
    EXPECT_EQ(line_data, read_data_line("solution", true, true, true));
    EXPECT_EQ(line_keyword, read_data_line("solution", true, true, true));
    EXPECT_EQ(line_end_of_file, read_data_line("solution", true, true, true));
    EXPECT_EQ(line_end_of_file, last_line_class);
    EXPECT_EQ("\t  temp 25 # warm\n\tTITLE x # y\n", out.text());
}

TEST_F(LineReader, ReadDataLineEchoesKeywordLinesEvenWithoutEcho) {
    capture_output out;
    use_input_text("data line\nPRINT\n");
    read_data_line("x", true, true, false);
    read_data_line("x", true, true, false);
    EXPECT_EQ("\tPRINT\n", out.text());
}

// Here the echo flag is true, yet the data line stays silent: reading_database overrides the flag
// for data but not for keyword lines.
TEST_F(LineReader, DatabaseReadingEchoesOnlyKeywordLines) {
    capture_output out;
    reading_database = true;
    use_input_text("SOLUTION_SPECIES\nH+ = H+\n");
    read_data_line("x", true, true, true);
    read_data_line("x", true, true, true);
    EXPECT_EQ("\tSOLUTION_SPECIES\n", out.text());
}

// A zero pr.echo_input outranks the other rules, so even the keyword line, which is echoed with
// the flag off, is silent.
TEST_F(LineReader, EchoInputOffSilencesEveryEcho) {
    capture_output out;
    pr.echo_input = 0;
    use_input_text("data line\nPRINT\n");
    read_data_line("x", true, true, true);
    read_data_line("x", true, true, true);
    EXPECT_EQ("", out.text());
}

TEST_F(LineReader, UnexpectedEndOfFileStops) {
    capture_output out;
    use_input_text("");
    // With the first flag false, the empty text reaches its end on the first read, which prints
    // the message and then throws instead of returning a class.
    EXPECT_THROW(read_data_line("solution", false, true, true), stop_run);
    EXPECT_EQ(
        "ERROR: Unexpected eof while reading solution\nExecution terminated.\n\n"
        "Stopping.\n",
        out.text());
}

TEST_F(LineReader, KeywordWhereDataIsExpectedIsCounted) {
    capture_output out;
    use_input_text("END\n");
    // The misplaced keyword is an error that does not stop the run: the line is echoed first, the
    // error is counted, and line_keyword is still returned so the caller can end its block.
    EXPECT_EQ(line_keyword, read_data_line("rates", true, false, true));
    EXPECT_EQ(1, input_error_count);
    EXPECT_EQ("\tEND\nERROR: Expected data for rates, but got a keyword ending data block.\n",
              without_locations(out.text()));
}

// ---- Reading whole simulations ----

using ReadSimulation = fresh_state;

// Comment and blank lines are dropped before the echo, so the output is empty and -1 reports that
// nothing was left to read.
TEST_F(ReadSimulation, EmptyInputHasNoSimulation) {
    capture_output out;
    use_input_text("# only a comment\n\n");
    EXPECT_EQ(-1, read_simulation());
    EXPECT_EQ("", out.text());
}

TEST_F(ReadSimulation, TextBeforeTheFirstKeywordIsWarnedAndSkipped) {
    capture_output out;
    use_input_text("stray text\n-also stray\nTITLE t\n");
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(0, input_error_count);
    // One warning for each of the two stray lines, option or data alike; neither counts as an
    // error.
    EXPECT_EQ(2, warning_count);
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(" t", *title);
    EXPECT_EQ(
        "\tstray text\nWARNING: Unknown input, no keyword has been specified.\n"
        "\tat line 1: stray text\n"
        "\t-also stray\nWARNING: Unknown input, no keyword has been specified.\n"
        "\tat line 2: -also stray\n"
        "\tTITLE t\n",
        out.text());
}

TEST_F(ReadSimulation, EndSeparatesSimulationsAndTheLastNeedsNoEnd) {
    capture_output out;
    use_input_text("TITLE one\nEND\nTITLE two\n  more\n");
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(" one", *title);
    EXPECT_EQ(1, read_simulation());
    // Title lines are joined with a line feed and keep their leading blanks, including the one
    // after the keyword.
    EXPECT_EQ(" two\n  more", *title);
    EXPECT_EQ(-1, read_simulation());
    EXPECT_FALSE(title.has_value());  // the title belongs to one simulation
}

// The typed word sets the same keyword value as the real end of the stream, but it is classed as a
// keyword line, so the text after it is still read as the next simulation.
TEST_F(ReadSimulation, EofWordEndsASimulationLikeEnd) {
    capture_output out;
    use_input_text("TITLE one\neof\nTITLE two\n");
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(" one", *title);
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(" two", *title);
}

// Stale values are planted first, so the zero, false and empty results can only come from the
// reset inside read_simulation.
TEST_F(ReadSimulation, CountersAndRequestsAreResetAtTheStart) {
    capture_output out;
    input_error_count = 3;
    parse_error_count = 2;
    advection_requested = true;
    transport_requested = true;
    title = "old";
    use_input_text("PRINT\nEND\n");
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(0, input_error_count);
    EXPECT_EQ(0, parse_error_count);
    EXPECT_FALSE(advection_requested);
    EXPECT_FALSE(transport_requested);
    EXPECT_FALSE(title.has_value());
}

TEST_F(ReadSimulation, StrayDataBetweenBlocksIsWarnedAboutLineByLine) {
    capture_output out;
    // After the DATABASE line the dispatcher reads one line; data there is skipped with a
    // warning for each line up to the next keyword.
    use_input_text("DATABASE my.dat\nfirst stray\nsecond stray\nTITLE t\nEND\n");
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(0, input_error_count);
    EXPECT_EQ(2, warning_count);
    EXPECT_EQ(" t", *title);
}

TEST_F(ReadSimulation, DatabaseKeywordRules) {
    struct database_case {
        const char* name;
        std::string text;
        bool reading_database;
        int errors;
        const char* message;  // expected in the output, or empty
    };
    const database_case cases[] = {
        {"first keyword", "DATABASE ../db/my.dat\nTITLE t\nEND\n", false, 0, ""},
        {"after another keyword", "TITLE t\nDATABASE my.dat\nEND\n", false, 1,
         "ERROR: DATABASE must be the first keyword in the input file.\n"},
        {"name missing", "DATABASE   \nEND\n", false, 1, "ERROR: DATABASE file name is missing.\n"},
        {"comment is not a name", "DATABASE # none\nEND\n", false, 1,
         "ERROR: DATABASE file name is missing.\n"},
        {"given twice", "DATABASE a.dat\nDATABASE b.dat\nEND\n", false, 1,
         "ERROR: DATABASE must be the first keyword in the input file.\n"},
        {"ignored in the database", "PRINT\nDATABASE\nEND\n", true, 0, ""},
    };
    for (const database_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether DATABASE comes first depends on state that outlives a single call, so each case
        // needs a new start. The reading_database flag is set afterwards so that initialisation
        // cannot overwrite it.
        init_all();
        capture_output out;
        reading_database = c.reading_database;
        use_input_text(c.text);
        EXPECT_EQ(1, read_simulation());
        EXPECT_EQ(c.errors, input_error_count);
        // An empty message means that no error text at all may appear, which is stricter than not
        // finding one particular message.
        if (c.message[0] != '\0') {
            EXPECT_NE(std::string::npos, out.text().find(c.message)) << out.text();
        } else {
            EXPECT_EQ(std::string::npos, out.text().find("ERROR")) << out.text();
        }
    }
}

// The first-keyword rule covers the whole run. DATABASE opens the second simulation here and is
// still refused, and the count of 1 belongs to that simulation alone because the counter restarts
// with each call.
TEST_F(ReadSimulation, DatabaseInTheSecondSimulationIsAnError) {
    capture_output out;
    use_input_text("DATABASE my.dat\nEND\nDATABASE my.dat\nEND\n");
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(0, input_error_count);
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(1, input_error_count);
    EXPECT_NE(std::string::npos,
              out.text().find("ERROR: DATABASE must be the first keyword in the input file."));
}

TEST_F(ReadSimulation, UserGraphBlockIsSkippedWithOneWarning) {
    capture_output out;
    use_input_text(
        "USER_GRAPH\n -headings a b\n 10 GRAPH_X TOTAL(\"Ca\")\nTITLE t\nEND\n"
        "USER_GRAPH 2\n -headings c\nEND\n");
    EXPECT_EQ(1, read_simulation());
    EXPECT_EQ(0, input_error_count);
    EXPECT_EQ(1, warning_count);
    EXPECT_EQ(" t", *title);
    EXPECT_NE(std::string::npos,
              out.text().find("WARNING: USER_GRAPH is not calculated by this program; its blocks "
                              "are skipped.\n\tat line 1: USER_GRAPH\n"))
        << out.text();
    // Once in a run: the second block is skipped without another warning.
    EXPECT_EQ(1, read_simulation());
    // The count is still 1 after a second call, so warnings add up over the run, unlike input
    // errors, which restart with each simulation.
    EXPECT_EQ(1, warning_count);
}

TEST_F(ReadSimulation, IncrementalReactionsSwitch) {
    struct incremental_case {
        const char* text;
        bool value;
        int errors;
    };
    // A missing value means true, and "f" is enough for false. In the last case the two lines
    // after the keyword count as one error each, giving 2, while the switch keeps the value from
    // the keyword line.
    const incremental_case cases[] = {
        {"INCREMENTAL_REACTIONS\nEND\n", true, 0},
        {"INCREMENTAL_REACTIONS true\nEND\n", true, 0},
        {"INCREMENTAL_REACTIONS False\nEND\n", false, 0},
        {"incremental f\nEND\n", false, 0},
        {"INCREMENTAL_REACTIONS\n  extra line\n  -option line\nEND\n", true, 2},
    };
    for (const incremental_case& c : cases) {
        SCOPED_TRACE(c.text);
        init_all();
        capture_output out;
        // Starting from the opposite value proves that the keyword line itself set the switch.
        incremental_reactions = !c.value;
        use_input_text(c.text);
        EXPECT_EQ(1, read_simulation());
        EXPECT_EQ(c.value, incremental_reactions);
        EXPECT_EQ(c.errors, input_error_count);
    }
}

TEST_F(ReadSimulation, IncrementalReactionsNamesTheBadLine) {
    capture_output out;
    use_input_text("INCREMENTAL_REACTIONS\n  extra line # note\nEND\n");
    read_simulation();
    // The message quotes the line cut at '#', not the raw one: two leading blanks and the blank
    // before the comment remain, and "# note" is gone.
    EXPECT_NE(std::string::npos, out.text().find("ERROR: Unknown input:   extra line \n"))
        << out.text();
}

}  // namespace
}  // namespace vorlian
