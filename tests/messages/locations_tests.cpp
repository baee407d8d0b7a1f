// Tests of the location lines that follow errors and warnings: the file, the physical line
// and the line as written while input is read; the simulation and the entity while it is
// calculated. Also the message counts at the end of the run and the message listener.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"

namespace vorlian {
namespace {

const std::string& test_database() {
    static const std::string text = read_file(source_path("tests/data/test.dat"));
    return text;
}

// The line that follows `message` in `text`; empty when the message is missing.
std::string line_after(const std::string& text, const std::string& message) {
    const std::size_t at = text.find(message + "\n");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + message.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(LocationLines, EachMistakeIsFollowedByWhereItIs) {
    struct mistake_case {
        const char* what;
        std::string input;
        const char* message;   // the message line as written
        const char* location;  // the line that follows it
        int exit_code;
    };
    const std::string na_cl = "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n";
    const mistake_case cases[] = {
        {"unknown option", "KNOBS\n    -bogus 3\nEND\n", "ERROR: Unknown option.",
         "\tat line 2 of input:     -bogus 3", 1},
        {"text before the first keyword", "# a comment\n\nstray text\n" + na_cl + "END\n",
         "WARNING: Unknown input, no keyword has been specified.",
         "\tat line 3 of input: stray text", 0},
        // A logical line continued with '\' is located at its first physical line.
        {"continued line", "TITLE t\nKNOBS\n    -iterations \\\n    50\n    -nonsense\nEND\n",
         "ERROR: Unknown option.", "\tat line 5 of input:     -nonsense", 1},
        // Two logical lines on one physical line share its number; only the second is shown.
        {"line split by ';'", "KNOBS\n    -iterations 50; -wrong 1\nEND\n",
         "ERROR: Unknown option.", "\tat line 2 of input:  -wrong 1", 1},
        {"comment kept in the line as written", "KNOBS\n -bad 1 # typo\nEND\n",
         "ERROR: Unknown option.", "\tat line 2 of input:  -bad 1 # typo", 1},
        {"DATABASE after another keyword", "TITLE t\nDATABASE x.dat\nEND\n",
         "ERROR: DATABASE must be the first keyword in the input file.",
         "\tat line 2 of input: DATABASE x.dat", 1},
        // Found while the simulation is calculated: the simulation and the step are named.
        {"missing solution in a batch reaction",
         na_cl + "END\nUSE solution 9\nREACTION 1\n    NaCl\nEND\n", "ERROR: Solution 9 not found.",
         "\tin simulation 2, batch reaction", 1},
        {"input errors found after reading", "KNOBS\n -bad 1\nEND\n",
         "ERROR: Calculations terminating due to input errors.", "\tin simulation 1", 1},
    };
    for (const mistake_case& c : cases) {
        SCOPED_TRACE(c.what);
        const program_run run = run_vorlian(c.input, test_database());
        EXPECT_EQ(c.exit_code, run.exit_code) << run.output;
        EXPECT_EQ(c.location, line_after(run.output, c.message)) << run.output;
        // The console shows the same two lines (after a line break when a status line is open).
        EXPECT_EQ(c.location, line_after(run.screen, c.message)) << run.screen;
    }
}

TEST(LocationLines, DatabaseMistakesNameTheDatabaseLine) {
    const program_run run = run_vorlian("TITLE t\nEND\n", "PRINT\n -bogus\n" + test_database());
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("\tat line 2 of db.dat:  -bogus", line_after(run.output, "ERROR: Unknown option."))
        << run.output;
    EXPECT_EQ("\tin the database",
              line_after(run.output, "ERROR: Calculations terminating due to input errors."));
}

TEST(LocationLines, TheRepeatedInputLineHasNoLocationOfItsOwn) {
    const program_run run = run_vorlian("KNOBS\n    -bogus 3\nEND\n", test_database());
    // message, location, the line itself, then the next message
    EXPECT_NE(std::string::npos, run.output.find("ERROR: Unknown option.\n"
                                                 "\tat line 2 of input:     -bogus 3\n"
                                                 "ERROR:     -bogus 3\n"
                                                 "ERROR: Unknown input in KNOBS keyword.\n"))
        << run.output;
}

TEST(MessageCounts, TheConsoleEndsWithTheCountsWhenThereWereAny) {
    struct count_case {
        std::string input;
        const char* last_line;  // empty: no count line
    };
    const std::string na_cl = "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n";
    const count_case cases[] = {
        {na_cl + "END\n", ""},
        {"stray\n" + na_cl + "END\n", "Messages: 1 warning."},
        {"stray\nstray\nKNOBS\n -bad\nEND\n", "Messages: 2 warnings, 3 errors."},
        {"KNOBS\n -bad\nEND\n", "Messages: 3 errors."},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.input);
        const program_run run = run_vorlian(c.input, test_database());
        EXPECT_EQ(std::string(c.last_line).empty() ? 0 : 1, count_of(run.screen, "Messages: "));
        if (!std::string(c.last_line).empty()) {
            const std::string tail = std::string(c.last_line) + "\n";
            ASSERT_GE(run.screen.size(), tail.size());
            EXPECT_EQ(tail, run.screen.substr(run.screen.size() - tail.size())) << run.screen;
        }
    }
}

using MessageHook = fresh_state;

// What the hook saw: the message and where it was said to come from at that moment.
std::vector<std::string> hooked;

void keep_message(const bool error, const std::string& text) {
    hooked.push_back((error ? "E " : "W ") + text + " | " + message_location(text));
}

TEST_F(MessageHook, SeesEveryMessageWhileItsLocationIsCurrent) {
    hooked.clear();
    message_hook = keep_message;
    {
        capture_output out;
        use_input_text("KNOBS\n -bad 1\nEND\n");
        read_simulation();
        report_warning("after the reading");
        EXPECT_THROW(report_error("stop here", true), stop_run);
    }
    message_hook = nullptr;
    const std::vector<std::string> expected = {
        "E Unknown option. | at line 2:  -bad 1",
        "E  -bad 1 | ",  // the line itself: the message before it said where
        "E Unknown input in KNOBS keyword. | at line 2:  -bad 1",
        "E  -bad 1 | ",
        // After the reading a message concerns the blocks read (here as if of the database,
        // simulation 0), not the last line.
        "W after the reading | in the database",
        "E stop here | in the database",
    };
    EXPECT_EQ(expected, hooked);
}

}  // namespace
}  // namespace vorlian
