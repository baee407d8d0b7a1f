// BASIC statements: loops, branches, subroutines, DATA/READ, arrays and variables, run as
// small programs whose printed output is worked out by hand.
#include <string>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "basic_run.h"
#include "common/common.h"

namespace vorlian {

namespace {

// Runs small BASIC programs and compares what they print with text worked out by hand. The fixture
// adds nothing to its base, and gtest builds a new one for each TEST_F, not for each table row, so
// the rows of program_cases all run inside a single fixture. Most of the language is covered by
// that table. The separate tests cover what a row cannot express: a second run of one prepared
// program, a command other than the plain run, and statements typed without a line number.
class BasicStatements : public fresh_state {};

struct program_case {
    // Used only as the trace text of a failure, so it can be reworded freely.
    const char* name;      // what the case shows
    // A ';' here ends a program line, while ':' separates statements within one. Programs too long
    // for one source line are joined from adjacent literals, so the ';' has to stand at the end of
    // the first literal or the two lines run together.
    const char* program;   // lines separated by ';'
    // A std::string rather than a literal because the rows join the results of printed() and
    // line(). Items follow each other directly: PRINT a, a$ with 1 and "s" is expected as
    // printed(1) + "s \n".
    std::string expected;  // exact PRINT output
};

// Expected output of a PRINT whose last item is a string. A string value is followed by a space
// even at the end of the line, so line("yx") is "yx", a space and a newline. Rows ending in a
// number use printed() and add the newline themselves.
std::string line(const std::string& text) {
    return text + " \n";
}

// The strings are built during static initialisation, before any fixture exists. NEXT adds the
// step before it tests the limit, so FOR i = 1 TO 3 leaves i at 4, and a loop from 5 TO 1 that is
// never entered leaves 5. Steps of 0.25 from 0 to 1 give five passes, as the limit itself is
// included. In the row where NEXT i drops the inner frame, j = 1 is printed, j = 2 moves i on, and
// the inner loop starts again at 1, giving 1 1 and then 2 1.
const program_case program_cases[] = {
    // loops
    {"for loop", "10 FOR i = 1 TO 3: PRINT i: NEXT i",
     printed(1) + "\n" + printed(2) + "\n" + printed(3) + "\n"},
    {"for with negative step", "10 FOR i = 3 TO 1 STEP -1: PRINT i,: NEXT i: PRINT",
     printed(3) + printed(2) + printed(1) + "\n"},
    {"for with fractional step", "10 n = 0: FOR x = 0 TO 1 STEP 0.25: n = n + 1: NEXT x: PRINT n",
     printed(5) + "\n"},
    {"loop variable after the loop", "10 FOR i = 1 TO 3: NEXT i: PRINT i", printed(4) + "\n"},
    {"next without variable", "10 FOR i = 1 TO 2: PRINT i,: NEXT: PRINT",
     printed(1) + printed(2) + "\n"},
    {"nested loops", "10 FOR i = 1 TO 2: FOR j = 1 TO 2: PRINT i * 10 + j,: NEXT j: NEXT i: PRINT",
     printed(11) + printed(12) + printed(21) + printed(22) + "\n"},
    {"loop over lines", "10 FOR i = 1 TO 2;20 PRINT i;30 NEXT i;40 PRINT \"end\"",
     printed(1) + "\n" + printed(2) + "\n" + line("end")},
    {"for not entered", "10 FOR i = 5 TO 1: PRINT i: NEXT i;20 PRINT \"done\", i",
     "done " + printed(5) + "\n"},
    {"for not entered skips a nested loop of the same variable",
     "10 FOR i = 5 TO 1;20 FOR i = 1 TO 2;30 NEXT i;40 PRINT \"inner\";50 NEXT i;"
     "60 PRINT \"after\"",
     line("after")},
    {"for not entered skips nested loops of other variables",
     "10 FOR i = 5 TO 1: FOR j = 1 TO 2: NEXT j: PRINT \"in\": NEXT i: PRINT \"out\"", line("out")},
    {"next of an outer loop drops the inner frame",
     "10 FOR i = 1 TO 2: FOR j = 1 TO 5: IF j = 2 THEN NEXT i: GOTO 30;20 PRINT i, j: NEXT j;"
     "30 PRINT \"end\"",
     printed(1) + printed(1) + "\n" + printed(2) + printed(1) + "\n" + line("end")},
    {"while", "10 i = 0;20 WHILE i < 3;30 i = i + 1;40 WEND;50 PRINT i", printed(3) + "\n"},
    {"while not entered", "10 WHILE 0;20 PRINT \"no\";30 WEND;40 PRINT \"yes\"", line("yes")},
    {"while not entered skips a nested while", "10 WHILE 0;20 WHILE 1;30 WEND;40 WEND;50 PRINT 7",
     printed(7) + "\n"},
    {"while without condition ends at wend condition",
     "10 i = 0: WHILE: i = i + 1: WEND i < 5: PRINT i", printed(5) + "\n"},
    {"while on one line", "10 i = 1: WHILE i < 100: i = i * 2: WEND: PRINT i", printed(128) + "\n"},
    // branches
    {"goto loop", "10 i = 0;20 i = i + 1: IF i < 5 THEN 20;30 PRINT i", printed(5) + "\n"},
    {"if then else, true", "10 x = 1: IF x = 1 THEN PRINT \"a\" ELSE PRINT \"b\"", line("a")},
    {"if then else, false", "10 x = 2: IF x = 1 THEN PRINT \"a\" ELSE PRINT \"b\"", line("b")},
    {"if then line number", "10 IF 1 THEN 30;20 PRINT \"no\";30 PRINT \"yes\"", line("yes")},
    {"if else line number", "10 IF 0 THEN 20 ELSE 30;20 PRINT \"no\";30 PRINT \"yes\"",
     line("yes")},
    {"nested if in the skipped part",
     "10 IF 0 THEN IF 1 THEN PRINT \"a\" ELSE PRINT \"b\" ELSE PRINT \"c\"", line("c")},
    {"nested if in the taken part",
     "10 IF 1 THEN IF 0 THEN PRINT \"a\" ELSE PRINT \"b\" ELSE PRINT \"c\"", line("b")},
    {"false if skips the rest of the line", "10 IF 0 THEN PRINT 1: PRINT 2;20 PRINT 3",
     printed(3) + "\n"},
    {"true if runs all statements after then", "10 IF 1 THEN PRINT 1: PRINT 2",
     printed(1) + "\n" + printed(2) + "\n"},
    {"not in a condition", "10 IF NOT (1 = 1) THEN PRINT \"true\"", line("true")},
    {"string condition", "10 a$ = \"x\": IF a$ = \"x\" THEN PRINT \"same\"", line("same")},
    {"on goto", "10 k = 2: ON k GOTO 100, 200, 300;100 PRINT 1: END;200 PRINT 2: END;300 PRINT 3",
     printed(2) + "\n"},
    {"on goto out of range", "10 ON 5 GOTO 100, 200: PRINT \"fell\": END;100 PRINT 1;200 PRINT 2",
     line("fell")},
    {"on goto zero", "10 ON 0 GOTO 100: PRINT \"fell\": END;100 PRINT 1", line("fell")},
    {"on gosub", "10 ON 2 GOSUB 100, 200: PRINT \"r\": END;100 PRINT 1: RETURN;200 PRINT 2: RETURN",
     printed(2) + "\n" + line("r")},
    {"end stops", "10 PRINT 1: END: PRINT 2;20 PRINT 3", printed(1) + "\n"},
    // subroutines
    {"gosub", "10 GOSUB 100;20 PRINT \"back\";30 END;100 PRINT \"sub\";110 RETURN",
     line("sub") + line("back")},
    {"gosub returns mid-line", "10 GOSUB 100: PRINT \"after\": END;100 PRINT \"sub\": RETURN",
     line("sub") + line("after")},
    {"nested gosub",
     "10 GOSUB 100: PRINT 3: END;100 GOSUB 200: PRINT 2: RETURN;200 PRINT 1: RETURN",
     printed(1) + "\n" + printed(2) + "\n" + printed(3) + "\n"},
    {"return discards loop frames",
     "10 GOSUB 100: PRINT i: END;100 FOR i = 1 TO 10;110 IF i = 3 THEN RETURN;120 NEXT i",
     printed(3) + "\n"},
    {"gosub from then, return to else",
     "10 IF 1 THEN GOSUB 100 ELSE PRINT \"else\";20 PRINT \"next\": END;100 PRINT \"sub\": RETURN",
     line("sub") + line("next")},
    // DATA, READ, RESTORE
    {"read numbers across data statements", "10 DATA 1, 2: DATA 3;20 READ a, b, c: PRINT a + b + c",
     printed(6) + "\n"},
    {"read strings", "10 DATA \"x\", \"y\";20 READ a$, b$: PRINT b$ + a$", line("yx")},
    {"data later in the program", "10 READ a: PRINT a: END;20 DATA 42", printed(42) + "\n"},
    {"data items are expressions", "10 DATA 2 * 3;20 READ a: PRINT a", printed(6) + "\n"},
    {"restore", "10 DATA 5, 6;20 READ a: RESTORE: READ b: PRINT a + b", printed(10) + "\n"},
    {"restore to a line", "10 DATA 1;20 DATA 2;30 RESTORE 20: READ a: PRINT a", printed(2) + "\n"},
    {"read into array elements", "10 DATA 4, 5;20 READ a(1), a(2): PRINT a(1) * a(2)",
     printed(20) + "\n"},
    {"data is skipped when executed", "10 DATA 1: PRINT \"ok\"", line("ok")},
    // arrays and variables
    {"dim and fill", "10 DIM a(3): FOR i = 0 TO 3: a(i) = i * i: NEXT i: PRINT a(3)",
     printed(9) + "\n"},
    {"auto dimension", "10 a(10) = 5: PRINT a(10) + a(0)", printed(5) + "\n"},
    {"two dimensions",
     "10 DIM c(2, 2): FOR i = 0 TO 2: FOR j = 0 TO 2: c(i, j) = 10 * i + j: NEXT j: NEXT i;"
     "20 PRINT c(1, 2), c(2, 1), c(0, 0)",
     printed(12) + printed(21) + printed(0) + "\n"},
    {"four dimensions",
     "10 DIM d(1, 2, 3, 4): d(1, 2, 3, 4) = 8: d(0, 0, 0, 1) = 1;"
     "20 PRINT d(1, 2, 3, 4) + d(0, 0, 0, 1) + d(1, 2, 3, 3)",
     printed(9) + "\n"},
    {"string array", "10 DIM s$(2): s$(1) = \"hi\": PRINT s$(1) + s$(0) + \"!\"", line("hi!")},
    {"several arrays in one dim", "10 DIM a(1), b$(1): a(1) = 2: b$(1) = \"z\": PRINT a(1), b$(1)",
     printed(2) + "z \n"},
    {"subscripts are rounded", "10 a(2) = 7: PRINT a(1.5)", printed(7) + "\n"},
    {"names ignore case", "10 ABC = 1: abc = abc + 1: PRINT Abc", printed(2) + "\n"},
    {"string and numeric variables differ", "10 a = 1: a$ = \"s\": PRINT a, a$",
     printed(1) + "s \n"},
    {"unassigned variables", "10 PRINT x, y$ + \"|\"", printed(0) + "| \n"},
    {"long names are cut to 20 characters",
     "10 abcdefghijklmnopqrstuvwxyz = 3: PRINT abcdefghijklmnopqrstZZZ", printed(3) + "\n"},
    {"a name that begins with rem", "10 REMARK = 4: PRINT remark", printed(4) + "\n"},
    {"rem takes the rest of the line", "10 REM: PRINT 1;20 PRINT 2", printed(2) + "\n"},
    {"explicit let", "10 LET x = 2: PRINT x", printed(2) + "\n"},
    {"gotoxy and poke have no effect", "10 GOTOXY 1, 2: POKE 100, 5: PRINT PEEK(100)",
     printed(0) + "\n"},
    {"leading colons", "10 : : PRINT 1", printed(1) + "\n"},
};

TEST_F(BasicStatements, ProgramsPrintTheirResults) {
    for (const program_case& c : program_cases) {
        // The checks below do not leave the loop, so one failing program does not hide the rows
        // after it; the trace tells which row failed.
        SCOPED_TRACE(c.name);
        const basic_run run = run_basic(c.program);
        // Preparing and running are checked separately, which tells a program that was rejected
        // from one that failed while executing.
        EXPECT_EQ(0, run.prepare_status);
        EXPECT_EQ(0, run.run_status);
        // Text sent to the screen is kept apart from PRINT output, and none of these programs may
        // produce it.
        EXPECT_EQ("", run.screen);
        // The whole output is compared, so an extra line from a branch that should have been
        // skipped fails the row too.
        EXPECT_EQ(c.expected, run.output);
    }
}

// Prepares a program once and executes it twice. The first run ends with x = 3, a(1) = 6 and s$ =
// "t"; had these lasted, the second would print 3, 6 and "t|" instead of two zeros and "|".
TEST_F(BasicStatements, EveryRunStartsFromFreshVariables) {
    basic_program program;
    EXPECT_EQ(0,
              basic_prepare("10 DATA 3;20 PRINT x, a(1), s$ + \"|\": READ x: a(1) = 6: s$ = \"t\"",
                            program));
    // Must exist before the first run, since the text compared below holds the output of both in
    // order.
    const capture_output capture;
    EXPECT_EQ(0, basic_execute("run", program));
    // PRINT comes before READ, so the text cannot show a stale READ position; this status has to.
    // The single DATA item was taken by the first run.
    EXPECT_EQ(0, basic_execute("run", program));
    // The second run sees neither the values nor the READ position of the first.
    EXPECT_EQ(printed(0) + printed(0) + "| \n" + printed(0) + printed(0) + "| \n", capture.text());
    // Reached even after a failed check, because EXPECT does not return from the test.
    basic_discard(program);
}

TEST_F(BasicStatements, RunFromALine) {
    const basic_run run = run_basic("10 PRINT 1;20 PRINT 2", "run 20");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ(printed(2) + "\n", run.output);
}

TEST_F(BasicStatements, ImmediateLoopsWork) {
    // The program is empty and the loop stands in the command itself, so NEXT has to jump back
    // within a line that has no number. The comma after i keeps the values on one line until the
    // bare print ends it.
    const basic_run run = run_basic("", "for i = 1 to 3: print i,: next i: print");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ(printed(1) + printed(2) + printed(3) + "\n", run.output);
}

TEST_F(BasicStatements, ImmediateGosubIntoTheProgram) {
    const basic_run run = run_basic("100 PRINT \"sub\": RETURN", "gosub 100: print \"back\"");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ(line("sub") + line("back"), run.output);
}

}  // namespace

}  // namespace vorlian
