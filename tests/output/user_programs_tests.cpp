// The USER_PUNCH and USER_PRINT blocks: which lines form the program, the headings, the
// translation of a new definition, the columns punched into a selected-output row, the
// "User print" block, and the stop on a BASIC failure.
#include <cstdio>
#include <memory>
#include <string>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"

namespace vorlian {
namespace {

// Occurrences of `piece` in `text`.
std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    // The search goes on behind the whole match, so overlapping occurrences count once: "aaa"
    // holds "aa" one time. The piece must not be empty, because the position moves on by its
    // length.
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++n;
    }
    return n;
}

// The tests set the program up by reading input text and then call the row writer or the print
// hook directly, without calculating a solution. Messages and printed text are collected in the
// capture; punched cells go to a temporary file that lasts for the whole test, across restarts.
class UserPrograms : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
        punch_file = std::tmpfile();
        ASSERT_NE(punch_file, nullptr);
    }
    void TearDown() override {
        // The global pointer is cleared before the file is closed, so that nothing run later in
        // the teardown finds a closed stream. A pointer to some other file is left as it is.
        if (punch.file == punch_file) {
            punch.file = nullptr;
        }
        std::fclose(punch_file);
        // Teardown runs against the order of SetUp: the capture goes while the state it was
        // created on still stands, then the base class cleans up.
        capture.reset();
        fresh_state::TearDown();
    }

    // Starts again from the start values; the punch file stays open for the next case.
    void restart() {
        // The global lets go of the test's file before the start values are set, since this file
        // is still needed; punched_row() attaches it again.
        punch.file = nullptr;
        // Assigning the new capture alone would construct it while the old one still existed. The
        // explicit reset ends the old one first.
        capture.reset();
        init_all();
        capture = std::make_unique<capture_output>();
    }

    // Reads `input` as one simulation (the blocks only; nothing is calculated).
    void read(const std::string& input) {
        use_input_text(input);
        read_simulation();
    }

    // The user columns of one selected-output row, as the row writer asks for them.
    std::string punched_row() {
        punch.file = punch_file;
        std::fflush(punch_file);
        // Rows of earlier calls stay in the file, so the start position is noted and only the
        // bytes added by this call are returned.
        const long start = std::ftell(punch_file);
        // The writer counts on from this value. Starting at 0 lets the tests read it afterwards as
        // the number of items in this row.
        user_punch_column = 0;
        user_punch_row();
        std::fflush(punch_file);
        const long end = std::ftell(punch_file);
        std::string text(static_cast<std::size_t>(end - start), '\0');
        // Besides going back to the row, this seek is required by C between writing and reading
        // the same stream.
        std::fseek(punch_file, start, SEEK_SET);
        const std::size_t got = std::fread(text.data(), 1, text.size(), punch_file);
        // A short read shortens the text, so it shows up as a mismatch in the comparison and not
        // as trailing null characters.
        text.resize(got);
        // The seek back to the end is the counterpart for the change from reading to writing, and
        // it makes the next row follow this one.
        std::fseek(punch_file, 0, SEEK_END);
        return text;
    }

    std::unique_ptr<capture_output> capture;
    FILE* punch_file = nullptr;
};

// PUNCH cells of the numbers 1 and 2 ("%12.4e" and a tab each).
const std::string cell_1 = "  1.0000e+00\t";
const std::string cell_2 = "  2.0000e+00\t";

TEST_F(UserPrograms, ProgramLinesAndHeadings) {
    struct block_case {
        const char* name;
        const char* block;  // lines after the keyword
        std::string cells;  // user columns of a row
        std::vector<std::string> headings;
    };
    const block_case cases[] = {
        {"-end starts a new program", "10 PUNCH 1\n-end\n20 PUNCH 2\n", cell_2, {}},
        {"-start starts a new program", "10 PUNCH 1\n-start\n20 PUNCH 2\n", cell_2, {}},
        {"lines join into one program", "10 PUNCH 1\n20 PUNCH 2\n", cell_1 + cell_2, {}},
        {"lines are kept in number order", "20 PUNCH 2\n10 PUNCH 1\n", cell_1 + cell_2, {}},
        {"-start and -end around the program", "-start\n10 PUNCH 1\n-end\n", cell_1, {}},
        {"headings do not split the program",
         "-headings a b\n10 PUNCH 1\n-heading c\n20 PUNCH 2\n",
         cell_1 + cell_2,
         {"a", "b", "c"}},
        {"abbreviated option", "-h x\n10 PUNCH 1, 2\n", cell_1 + cell_2, {"x"}},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        read(std::string("USER_PUNCH\n") + c.block + "END\n");
        EXPECT_EQ(0, input_error_count);
        EXPECT_EQ(c.cells, punched_row());
        EXPECT_EQ(c.headings, user_punch_headings);
        // Both cells have 13 characters, 12 for the number and one for the tab, so the length of
        // the expected text gives the item count: 26 / 13 = 2.
        EXPECT_EQ(static_cast<int>(c.cells.size() / cell_1.size()), user_punch_column);
    }
}

TEST_F(UserPrograms, ColumnIndexCountsThePunchedItems) {
    read("USER_PUNCH\n-headings a b c\n10 PUNCH 1, \"x\"\n20 PUNCH 2\nEND\n");
    // Two PUNCH statements give three items, so the index follows the items and not the
    // statements. The string is set right in the same 12 characters as a number.
    EXPECT_EQ(cell_1 + "           x\t" + cell_2, punched_row());
    EXPECT_EQ(3, user_punch_column);
    // Three items under three headings are no mismatch, so the screen has to stay empty.
    EXPECT_EQ("", capture->screen_text());
}

TEST_F(UserPrograms, LaterBlockWithOnlyHeadingsKeepsTheProgram) {
    read("USER_PUNCH\n-headings a b\n10 PUNCH 1\nEND\n");
    read("USER_PUNCH\n-headings z\nEND\n");
    // The new heading replaces the earlier two and is not added to them.
    EXPECT_EQ(std::vector<std::string>{"z"}, user_punch_headings);
    EXPECT_EQ(cell_1, punched_row());
    // A later block with program lines replaces the program and translates it anew.
    read("USER_PUNCH\n10 PUNCH 2\nEND\n");
    // This block gives no headings, and those of the block before do not carry over either.
    EXPECT_TRUE(user_punch_headings.empty());
    EXPECT_EQ(cell_2, punched_row());
}

TEST_F(UserPrograms, WithoutProgramNothingIsPunched) {
    read("USER_PUNCH\n-headings a\nEND\n");
    // Headings alone make no program: the row writer adds no bytes, not even empty cells, and the
    // column index stays at 0.
    EXPECT_EQ("", punched_row());
    EXPECT_EQ(0, user_punch_column);
}

TEST_F(UserPrograms, UnknownOptionsAreInputErrors) {
    struct option_case {
        const char* input;
    };
    // USER_PRINT has no headings.
    const option_case cases[] = {
        {"USER_PUNCH\n-bogus\n10 PUNCH 1\nEND\n"},
        {"USER_PRINT\n-headings a\n10 PRINT 1\nEND\n"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read(c.input);
        // One error or more is enough here; the exact count is left open, and the message below
        // identifies the cause.
        EXPECT_GT(input_error_count, 0);
        const std::string screen = capture->screen_text();
        EXPECT_NE(screen.find("ERROR: Unknown input in RATES keyword.\n"), std::string::npos)
            << screen;
    }
}

TEST_F(UserPrograms, MoreItemsThanHeadingsWarnOnceAndWriteEveryCell) {
    read("USER_PUNCH\n-headings a b\n10 PUNCH 1, 2, 3\nEND\n");
    const std::string cell_3 = "  3.0000e+00\t";
    EXPECT_EQ(cell_1 + cell_2 + cell_3, punched_row());
    // The second row repeats the surplus third item, so that the count below can tell one warning
    // for the run from one warning for each row.
    EXPECT_EQ(cell_1 + cell_2 + cell_3, punched_row());
    EXPECT_EQ(1u, count_of(capture->screen_text(),
                           "WARNING: USER_PUNCH: Headings count doesn't match number of calls "
                           "to PUNCH.\n"))
        << capture->screen_text();
}

TEST_F(UserPrograms, BasicFailureStopsTheRun) {
    struct failure_case {
        const char* keyword;
        const char* program;
        const char* basic_message;  // what the interpreter reports first
        const char* fatal;
    };
    // Each program passes the input reader and fails only in the interpreter. The cases cover a
    // bad expression, STOP, a wrong argument type and a failure during translation, for both
    // keywords where the table lists them.
    const failure_case cases[] = {
        {"USER_PUNCH", "10 PUNCH 1 +", "ERROR: Syntax error\n", "Fatal Basic error in USER_PUNCH."},
        {"USER_PUNCH", "10 STOP", "ERROR: Break\n", "Fatal Basic error in USER_PUNCH."},
        // An unnumbered line is executed while the program is translated.
        {"USER_PUNCH", "x = (1\n10 PUNCH 1", "ERROR: Syntax error\n",
         "Fatal Basic error in USER_PUNCH."},
        {"USER_PRINT", "10 PRINT SQRT(\"a\")", "ERROR: Type mismatch error\n",
         "Fatal Basic error in USER_PRINT."},
        {"USER_PRINT", "x = (1\n10 PRINT 1", "ERROR: Syntax error\n",
         "Fatal Basic error in USER_PRINT."},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.program);
        restart();
        read(std::string(c.keyword) + "\n" + c.program + "\nEND\n");
        // Reading must succeed even for an unnumbered line that cannot be executed, because
        // translation waits until the program is first needed. The exception is therefore expected
        // from the calls below and not from read().
        ASSERT_EQ(0, input_error_count);
        if (std::string(c.keyword) == "USER_PUNCH") {
            // The exception leaves punched_row() before its closing seek and with the punch file
            // attached; restart() detaches it for the next case.
            EXPECT_THROW(punched_row(), stop_run);
        } else {
            EXPECT_THROW(print_hooks.user_print(), stop_run);
        }
        const std::string screen = without_locations(capture->screen_text());
        EXPECT_NE(screen.find(c.basic_message), std::string::npos) << screen;
        // The fatal message and "Stopping." must follow each other directly, while the
        // interpreter's own message is only searched for somewhere in the text.
        EXPECT_NE(screen.find(std::string("ERROR: ") + c.fatal + "\nStopping.\n"),
                  std::string::npos)
            << screen;
    }
}

// The ten characters of the title leave 79 - 10 = 69 dashes, and the odd one goes to the right: 34
// + 10 + 35 = 79.
const std::string user_print_heading = std::string(34, '-') + "User print" + std::string(35, '-');

TEST_F(UserPrograms, UserPrintWritesItsBlock) {
    read("USER_PRINT\n10 PRINT \"a\", 5\nEND\n");
    // The capture also holds what was written earlier, so its length is noted and only the text
    // behind it is compared.
    const std::size_t before = capture->text().size();
    ASSERT_EQ(1, print_hooks.user_print());
    // The centred heading in a 79-character line, an empty line, the PRINT line (items
    // followed by a blank, 5 in "%12g") and a closing empty line.
    EXPECT_EQ(user_print_heading + "\n\na " + std::string(11, ' ') + "5 \n\n",
              capture->text().substr(before));
}

TEST_F(UserPrograms, UserPrintIsSilentWhenSwitchedOffOrUndefined) {
    struct silent_case {
        const char* name;
        const char* input;
        int user_print;  // PRINT -user_print
        int all;         // pr_all
    };
    // Each case removes one condition for printing: a program of its own (one for USER_PUNCH does
    // not count), the block's switch, and the general switch.
    const silent_case cases[] = {
        {"no program", "USER_PUNCH\n10 PUNCH 1\nEND\n", 1, 1},
        {"PRINT -user_print false", "USER_PRINT\n10 PRINT 1\nEND\n", 0, 1},
        {"printing of results off", "USER_PRINT\n10 PRINT 1\nEND\n", 1, 0},
    };
    for (const silent_case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        read(c.input);
        // The switches are set after restart(), which puts the start values back, and after the
        // input is read.
        pr.user_print = c.user_print;
        pr_all = c.all;
        const std::size_t before = capture->text().size();
        // The hook returns 1 here just as it does after printing, so the result cannot tell the
        // two apart; the unchanged text is the real check.
        EXPECT_EQ(1, print_hooks.user_print());
        EXPECT_EQ("", capture->text().substr(before));
    }
}

TEST_F(UserPrograms, ProgramIsTranslatedOnlyWhenNewlyDefined) {
    // The unnumbered PRINT runs when the program is translated, line 10 at every run. (It is
    // written '?': a line beginning with the word PRINT would be the PRINT keyword.)
    read("USER_PRINT\n? \"translated\"\n10 PRINT \"run\"\nEND\n");
    print_hooks.user_print();
    // The second call shows the difference: "translated" still stands once in the text, "run"
    // twice.
    print_hooks.user_print();
    std::string text = capture->text();
    EXPECT_EQ(1u, count_of(text, "translated \n"));
    EXPECT_EQ(2u, count_of(text, "run \n")) << text;
    read("USER_PRINT\n10 PRINT \"second\"\nEND\n");
    const std::size_t before = capture->text().size();
    print_hooks.user_print();
    text = capture->text().substr(before);
    EXPECT_EQ(1u, count_of(text, "second \n"));
    // The new definition replaces the old program completely; if the lines were merged, "run"
    // would appear again.
    EXPECT_EQ(0u, count_of(text, "run \n"));
}

TEST_F(UserPrograms, UserPrintReadsTheWorkingKinetics) {
    read("USER_PRINT\n10 PRINT KIN(\"r\")\nEND\n");
    // The batch driver's working copy -2 holds the current amounts; set 1 is the input.
    for (const auto& [number, moles] : {std::pair<int, double>{1, 0.125}, {-2, 0.5}}) {
        kinetics& k = kinetics_store(number);
        kinetic_reactant r;
        r.rate_name = "r";
        r.m = moles;
        k.reactants.push_back(r);
    }
    int index = 0;
    // The lookup comes after both sets are stored, so no further store falls between taking the
    // pointer and using it.
    kinetics* const input_set = kinetics_bsearch(1, index);
    ASSERT_NE(input_set, nullptr);
    // This makes set 1 the selected kinetics of a batch reaction, although the amount has to come
    // from set -2.
    program_state = batch_reaction;
    use.kinetics.in = true;
    use.kinetics.n_user = 1;
    use.kinetics.ptr = input_set;
    const std::size_t before = capture->text().size();
    print_hooks.user_print();
    EXPECT_NE(capture->text().substr(before).find("  5.0000e-01 \n"), std::string::npos)
        << capture->text().substr(before);
    // The selection must be the input set again after the call, whatever the hook used while
    // printing.
    EXPECT_EQ(input_set, use.kinetics.ptr);
}

// The whole program on the teaching database.
const std::string na_cl_solution =
    "SOLUTION 1\n"
    "    pH 8\n"
    "    Na 10\n"
    "    Cl 10\n"
    "END\n";

TEST(UserProgramsRun, PunchedColumnsInTheSelectedOutput) {
    std::string directory;
    // With -reset false the file holds the user columns alone, which allows the comparison of the
    // whole file below. The run also returns its directory, where sel.txt is found.
    const program_run run = run_vorlian(
        "SELECTED_OUTPUT\n"
        "    -file sel.txt\n"
        "    -reset false\n"
        "USER_PUNCH\n"
        "    -headings Na Cl water\n"
        "    10 PUNCH TOT(\"Na\"), TOT(\"Cl\")\n"
        "    20 PUNCH TOT(\"water\")\n"
        "USER_PRINT\n"
        "    10 PRINT \"Sodium\", TOT(\"Na\")\n" +
            na_cl_solution,
        read_file(source_path("tests/data/test.dat")), &directory);
    ASSERT_EQ(0, run.exit_code) << run.screen;
    // The totals are the entered 10 mmol/kgw in 1 kg of water.
    EXPECT_EQ(
        "          Na\t          Cl\t       water\t\n"
        "  1.0000e-02\t  1.0000e-02\t  1.0000e+00\t\n",
        read_file(directory + "/sel.txt"));
    // PRINT writes 0.01 in 12 characters with four decimals, unlike the whole number 5 in the test
    // above. One blank after "Sodium" and two of padding make the three blanks.
    EXPECT_NE(run.output.find(user_print_heading + "\n\nSodium   1.0000e-02 \n\n"),
              std::string::npos)
        << run.output;
}

TEST(UserProgramsRun, BasicErrorEndsTheRunWithExitCode1) {
    struct error_case {
        const char* block;
        const char* fatal;
    };
    const error_case cases[] = {
        {"USER_PUNCH\n    10 PUNCH SI(5)\n", "ERROR: Fatal Basic error in USER_PUNCH."},
        {"USER_PRINT\n    10 PRINT 1 +\n", "ERROR: Fatal Basic error in USER_PRINT."},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.block);
        // In a run of the whole program the failure appears as exit code 1, not as the stop_run
        // exception that the fixture tests catch.
        const program_run run = run_vorlian(
            std::string("SELECTED_OUTPUT\n    -file sel.txt\n") + c.block + na_cl_solution,
            read_file(source_path("tests/data/test.dat")));
        EXPECT_EQ(1, run.exit_code) << run.screen;
        EXPECT_NE(without_locations(run.output).find(std::string(c.fatal) + "\nStopping.\n"),
                  std::string::npos)
            << run.output;
        // The fatal message has to reach both the output file and the screen.
        EXPECT_NE(run.screen.find(c.fatal), std::string::npos) << run.screen;
    }
}

}  // namespace
}  // namespace vorlian
