// BASIC error reports: every message with the line it names, the escape code the owner sees,
// and the limits that turn runaway programs into errors instead of crashes.
#include <string>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "basic_run.h"
#include "common/common.h"
#include "messages/messages.h"

namespace vorlian {

namespace {

// Runs small BASIC programs that fail, stop or run away, and compares the escape code and the
// exact report with the expected ones. run_basic takes a program through translation and execution
// and returns both statuses with the captured text: screen holds the error reports, output holds
// printed text and reports in order. Tests that need to see what translation does on its own call
// basic_prepare and basic_execute directly, with a capture_output alive around both calls. Two
// tables, one for single mistakes and one for resource limits, feed loops that build the expected
// report from a message and a line number.
class BasicErrors : public fresh_state {};

// Each program must translate without error, since the test expects a prepare status of 0. Even a
// syntax error in a numbered line is reported only when that line runs.
struct error_case {
    // The split ignores quotes, so a string literal inside an entry cannot contain a semicolon.
    const char* program;  // lines separated by ';'
    const char* message;  // the BASIC error reported
    long line;            // line named by " in line %ld"
};

const error_case error_cases[] = {
    {"10 a = 1 b = 2", "Extra information on line", 10},
    {"10 PRINT 1 2", "Extra information on line", 10},
    {"10 GOTO 20 30;20 END", "Extra information on line", 10},
    {"10 PRINT 1 +", "Syntax error", 10},
    {"10 x = (1 + 2", "Syntax error", 10},
    {"10 x = @", "Syntax error", 10},
    {"10 x = .", "Syntax error", 10},
    {"10 x = 1;20 IF x PRINT 2", "Syntax error", 20},
    {"10 ON 1 PRINT 5", "Syntax error", 10},
    {"10 ON 3 GOTO a, b, 30", "Syntax error", 10},
    {"10 FOR a$ = 1 TO 2", "Syntax error", 10},
    {"10 FOR i = 1, 2", "Syntax error", 10},
    {"10 DIM a(2): a(1, 1) = 0", "Syntax error", 10},
    {"10 DIM a", "Syntax error", 10},
    {"10 x = MID$ \"abc\", 1", "Syntax error", 10},
    {"10 DEL", "Syntax error", 10},
    {"10 SAVE \"a\"", "Syntax error", 10},
    {"10 x = \"a\" + 1", "Type mismatch error", 10},
    {"10 x = \"a\" - \"b\"", "Type mismatch error", 10},
    {"10 x$ = 1", "Type mismatch error", 10},
    {"10 x = \"a\"", "Type mismatch error", 10},
    {"10 x = 1 < \"a\"", "Type mismatch error", 10},
    {"10 x = \"a\" ^ 2", "Type mismatch error", 10},
    {"10 x = 2 * \"a\"", "Type mismatch error", 10},
    {"10 x = LEN(5)", "Type mismatch error", 10},
    {"10 x = SIN(\"a\")", "Type mismatch error", 10},
    {"10 x = NOT \"a\"", "Type mismatch error", 10},
    {"10 IF \"a\" THEN 10", "Type mismatch error", 10},
    {"10 a(11) = 1", "Bad subscript", 10},
    {"10 a(-1) = 1", "Bad subscript", 10},
    {"10 x = a(1, 1, 1, 1, 1)", "Bad subscript", 10},
    {"10 DIM a(2): a = 1", "Bad subscript", 10},
    {"10 DIM a(2): PRINT a", "Bad subscript", 10},
    {"10 DIM a(2): x = a(3)", "Bad subscript", 10},
    {"10 DIM a(-1)", "Bad subscript", 10},
    {"10 DIM a(1, 1, 1, 1, 1)", "Bad subscript", 10},
    {"10 a(1e20) = 1", "Bad subscript", 10},
    {"10 DIM a(2): DIM a(3)", "Array already dimensioned", 10},
    {"10 a(1) = 1: DIM a(3)", "Array already dimensioned", 10},
    {"10 5", "Illegal command", 10},
    {"10 THEN", "Illegal command", 10},
    {"10 x = 1: SIN(1)", "Illegal command", 10},
    {"10 @", "Illegal command", 10},
    {"10 \"text\"", "Illegal command", 10},
    {"10 time = 5", "Illegal command", 10},
    {"10 GOTO 99", "Undefined line", 10},
    {"10 GOTO 1e20", "Undefined line", 10},
    {"10 GOSUB 99", "Undefined line", 10},
    {"10 IF 1 THEN 99", "Undefined line", 10},
    {"10 ON 2 GOTO 10, 99", "Undefined line", 10},
    {"10 RESTORE 99", "Undefined line", 10},
    {"10 FOR i = 5 TO 1: PRINT i;20 PRINT 2", "FOR without NEXT", 10},
    {"10 NEXT i", "NEXT without FOR", 10},
    {"10 FOR i = 1 TO 2: NEXT j", "NEXT without FOR", 10},
    {"10 FOR i = 1 TO 2: GOSUB 100;20 END;100 NEXT i", "NEXT without FOR", 100},
    {"10 WHILE 0: PRINT 1", "WHILE without WEND", 10},
    {"10 WEND", "WEND without WHILE", 10},
    {"10 WHILE 1: GOSUB 100;20 END;100 WEND", "WEND without WHILE", 100},
    {"10 RETURN", "RETURN without GOSUB", 10},
    {"10 READ a", "Out of Data", 10},
    {"10 DATA 1;20 READ a, b", "Out of Data", 20},
    {"10 DATA;20 READ a", "Out of Data", 20},
    {"10 x = PARM(1)", "Parameter subscript out of range.", 10},
};

TEST_F(BasicErrors, MessagesNameTheProblemAndTheLine) {
    for (const error_case& c : error_cases) {
        // All cases share the same assertions, so the trace is what tells which program failed.
        SCOPED_TRACE(c.program);
        const basic_run run = run_basic(c.program);
        EXPECT_EQ(0, run.prepare_status);
        EXPECT_EQ(basic_error_escape, run.run_status);
        EXPECT_EQ(std::string("ERROR: ") + c.message + "\nERROR:  in line " +
                      std::to_string(c.line) + "\n",
                  run.screen);
    }
}

TEST_F(BasicErrors, ErrorEndsTheRunAfterEarlierOutput) {
    const basic_run run = run_basic("10 PRINT 1;20 x = 1 +;30 PRINT 3");
    EXPECT_EQ(basic_error_escape, run.run_status);
    EXPECT_EQ(printed(1) + "\nERROR: Syntax error\nERROR:  in line 20\n", run.output);
}

TEST_F(BasicErrors, ReadWithoutAnyLines) {
    // The program is empty and READ is the command itself, so there is neither DATA to find nor a
    // current line.
    const basic_run run = run_basic("", "read a");
    EXPECT_EQ(basic_error_escape, run.run_status);
    // An immediate command has no line to name.
    EXPECT_EQ("ERROR: Out of Data\n", run.screen);
}

TEST_F(BasicErrors, StopIsABreak) {
    const basic_run run = run_basic("10 PRINT 1;20 STOP;30 PRINT 3");
    // STOP is reported like an error but has its own escape code, so callers can tell a break from
    // a failure.
    EXPECT_EQ(basic_stop_escape, run.run_status);
    EXPECT_EQ("ERROR: Break\nERROR:  in line 20\n", run.screen);
    EXPECT_EQ(printed(1) + "\nERROR: Break\nERROR:  in line 20\n", run.output);
}

TEST_F(BasicErrors, EndIsNotAFailure) {
    const basic_run run = run_basic("10 END;20 STOP");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("", run.screen);
}

TEST_F(BasicErrors, InputStopsTheWholeRun) {
    basic_program program;
    const capture_output capture;
    // Translation only stores the numbered line, so INPUT is not rejected until the program runs.
    EXPECT_EQ(0, basic_prepare("10 INPUT x", program));
    // The refusal arrives as an exception and not as an escape code, so code that checks only the
    // returned status would miss it.
    EXPECT_THROW(basic_execute("run", program), stop_run);
    EXPECT_EQ("ERROR: Basic command INPUT is not a legal command in VORLIAN.\nStopping.\n",
              capture.screen_text());
}

TEST_F(BasicErrors, MissingFileIsAnIoError) {
    // The directory itself does not exist, so opening fails whatever suffix LOAD adds to the name.
    const basic_run run = run_basic("10 LOAD \"/nonexistent/directory/program\"");
    EXPECT_EQ(basic_io_escape, run.run_status);
    EXPECT_EQ("ERROR: I/O Error 10\nERROR:  in line 10\n", run.screen);
}

TEST_F(BasicErrors, ErrorInAnUnnumberedLineFailsTranslation) {
    basic_program program;
    const capture_output capture;
    // The second line has no number: it is executed at translation time and fails.
    EXPECT_EQ(basic_error_escape, basic_prepare("10 PRINT 1;x = ", program));
    EXPECT_EQ("ERROR: Syntax error\n", capture.screen_text());
    // The numbered line was stored all the same.
    EXPECT_EQ(0, basic_execute("run", program));
    basic_discard(program);
}

TEST_F(BasicErrors, SemicolonInAStringSplitsTheLine) {
    basic_program program;
    const capture_output capture;
    // "b"" after the split has no line number, is executed at once and is no statement.
    EXPECT_EQ(basic_error_escape, basic_prepare("10 PRINT \"a;b\"", program));
    // The stored line is 10 PRINT "a, whose string has no closing quote and therefore extends to
    // the end of the line. It prints a and the usual blank.
    EXPECT_EQ(0, basic_execute("run", program));
    EXPECT_EQ("ERROR: Syntax error\na \n", capture.text());
    basic_discard(program);
}

TEST_F(BasicErrors, LaterLinesOfACommandStillRunAfterAnError) {
    const basic_run run = run_basic("10 PRINT 2", "goto 55;run");
    // The status still reports the failed goto although the run after it succeeded.
    EXPECT_EQ(basic_error_escape, run.run_status);
    EXPECT_EQ("ERROR: Undefined line\n" + printed(2) + "\n", run.output);
}

TEST_F(BasicErrors, LineNumberTooLarge) {
    basic_program program;
    const capture_output capture;
    EXPECT_EQ(basic_error_escape, basic_prepare("99999999999 PRINT 1;10 PRINT 2", program));
    // The message quotes the offending line up to the semicolon, so the line after it does not
    // appear.
    EXPECT_EQ("ERROR: Line number too large: 99999999999 PRINT 1\n", capture.screen_text());
    basic_discard(program);
}

// Programs that would exhaust the stack or the memory of a naive interpreter.
struct limit_case {
    // The trace uses this label because some of the programs are over 100000 characters long.
    const char* name;
    std::string program;
    std::string message;
    long line;  // line named in the report
};

// Needed for pieces of several characters, which the fill constructor of std::string cannot
// repeat. A count of zero or less gives an empty string.
std::string repeated(const std::string& piece, const int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST_F(BasicErrors, RunawayProgramsEndInBasicErrors) {
    // The limits are part of the message texts, so changing one in the interpreter means changing
    // it here too.
    const std::string stack_message =
        "Too many active GOSUB, FOR and WHILE levels (more than 100000)";
    const std::string array_message = "Array too large (more than 1000000 elements)";
    const std::string nesting_message = "Expression nested too deeply";
    // The sizes are chosen to cross each limit. The string doubles from 1 character and would
    // reach 2^20 = 1048576 on the twentieth pass, above 1000000. Four bounds of 1e5 multiply to
    // about 1e20, more than 64 bits hold, and 2147483647 overflows a 32-bit int once element 0 is
    // counted, so the size check must not wrap. The last case builds 2^17 = 131072 parentheses at
    // run time, which shows that VAL obeys the nesting limit as well.
    const limit_case cases[] = {
        {"gosub without return", "10 GOSUB 10", stack_message, 10},
        {"for re-entered by goto", "10 FOR i = 1 TO 2: GOTO 10", stack_message, 10},
        {"while re-entered by goto", "10 WHILE 1: GOTO 10", stack_message, 10},
        {"huge dim", "10 DIM a(1e9)", array_message, 10},
        {"huge dim of a string array", "10 DIM a$(2000, 2000)", array_message, 10},
        {"huge dim in four dimensions", "10 DIM a(1e5, 1e5, 1e5, 1e5)", array_message, 10},
        {"dim of the largest integer", "10 DIM a(2147483647)", array_message, 10},
        {"doubling string", "10 a$ = \"x\";20 a$ = a$ + a$: GOTO 20",
         "String too long (more than 1000000 characters)", 20},
        {"deep parentheses", "10 x = " + std::string(100000, '(') + "1" + std::string(100000, ')'),
         nesting_message, 10},
        {"deep signs", "10 x = " + repeated("-", 100000) + "1", nesting_message, 10},
        {"deep not", "10 x = " + repeated("NOT ", 50000) + "1", nesting_message, 10},
        {"long power chain", "10 x = " + repeated("1 ^ ", 50000) + "1", nesting_message, 10},
        {"deep function nesting", "10 x = " + repeated("ABS(", 50000) + "1" + repeated(")", 50000),
         nesting_message, 10},
        {"deep nesting built at run time",
         "10 a$ = \"(\": FOR i = 1 TO 17: a$ = a$ + a$: NEXT i: x = VAL(a$ + \"1\")",
         nesting_message, 10},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        const basic_run run = run_basic(c.program);
        EXPECT_EQ(basic_error_escape, run.run_status);
        EXPECT_EQ("ERROR: " + c.message + "\nERROR:  in line " + std::to_string(c.line) + "\n",
                  run.screen);
    }
}

TEST_F(BasicErrors, StatementLimitStopsEndlessLoops) {
    // GOTO opens no GOSUB, FOR or WHILE level, so the level limit would not end this loop; the
    // statement count has to.
    basic_max_statements = 1000;
    const basic_run run = run_basic("10 GOTO 10");
    EXPECT_EQ(basic_error_escape, run.run_status);
    EXPECT_EQ("ERROR: Program stopped after 1000 statements\nERROR:  in line 10\n", run.screen);
}

}  // namespace

}  // namespace vorlian
