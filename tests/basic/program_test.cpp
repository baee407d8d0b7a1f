// The BASIC line store and program management: storing and deleting lines, the tokenizer as
// seen through LIST, RENUM, DEL, NEW, LOAD, MERGE and RUN of a file.
#include <cstdio>
#include <string>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "basic_run.h"
#include "common/common.h"

namespace vorlian {

namespace {

// Checks how program lines are stored, listed, renumbered, deleted and loaded, mostly by comparing
// the text LIST prints. run_basic gets a program and a command whose parts are separated by
// semicolons, so one call can change the program and then list or run it. Several tests alter the
// program while it is running, where the interpreter must let go of anything that refers to a
// removed line. File tests write a temporary program, load it by its name without the suffix, and
// delete it at the end.
class BasicProgram : public fresh_state {};

struct listing_case {
    const char* program;   // one or more lines
    // A std::string, because the padded numbers are put together at run time by n().
    std::string expected;  // LIST output
};

// A number as a listing writes it: the PRINT format without the separating blank.
std::string n(const long value) {
    // printed() yields twelve characters and a blank, so n(20) is ten blanks followed by 20.
    return printed(value).substr(0, 12);
}

TEST_F(BasicProgram, ListingsFollowTheSpellingRules) {
    // Listings composed by hand from the spelling table: numbers in the PRINT format, one blank
    // between two word tokens (PRINT, variables, numbers), none around punctuation, and the
    // padded spellings of the operators, THEN, ELSE, TO and STEP.
    const listing_case cases[] = {
        {"10 if a<>b then 20", "10 IF a <> b THEN " + n(20) + "\n"},
        {"10 if x>=1 then 20", "10 IF x >= " + n(1) + " THEN " + n(20) + "\n"},
        {"10 x=1:y$=\"hi\"", "10 x = " + n(1) + " : y$ = \"hi\"\n"},
        {"10 for i=1 to 10 step 2", "10 FOR i = " + n(1) + " TO " + n(10) + " STEP " + n(2) + "\n"},
        {"10 print not a and b", "10 PRINT NOT a AND b\n"},
        {"10 x = not not a", "10 x = NOT NOT a\n"},
        {"10 x = a mod b or c xor d", "10 x = a MOD b OR c XOR d\n"},
        {"10 rem hello", "10 REM hello\n"},
        {"10 REM: anything", "10 REM: anything\n"},
        {"10 print sin(x)^2", "10 PRINT SIN(x)^" + n(2) + "\n"},
        {"10 print sqr x", "10 PRINT SQR x\n"},
        {"10 a = b @ c", "10 a = b{@}c\n"},
        {"10 x = .", "10 x = {.}\n"},
        {"10 print 'x'", "10 PRINT\"x\"\n"},
        {"10 quit", "10 BYE\n"},
        {"10 x = sum_s_s(\"a\")", "10 x = SUM_s_s(\"a\")\n"},
        {"10 x = .5", "10 x =   5.0000e-01\n"},
        {"10 x = 1.5d3 + 2D2 + 1e-3", "10 x = " + n(1500) + "+" + n(200) + "+  1.0000e-03\n"},
        {"10 goto 20: gosub 30", "10 GOTO " + n(20) + " : GOSUB " + n(30) + "\n"},
        {"10 Print X", "10 PRINT x\n"},
        {"10 x = a[1] + b(2)", "10 x = a(" + n(1) + ")+b(" + n(2) + ")\n"},
        {"10 ? x", "10 PRINT x\n"},
        {"10 if x then y = 2 else y = 3", "10 IF x THEN y = " + n(2) + " ELSE y = " + n(3) + "\n"},
        {"10\tprint\t1", "10 PRINT " + n(1) + "\n"},
        {"00010 print 1", "10 PRINT " + n(1) + "\n"},
        {"  10   end  ", "10 END\n"},
        {"30 print 3;10 print 1;20 print 2",
         "10 PRINT " + n(1) + "\n20 PRINT " + n(2) + "\n30 PRINT " + n(3) + "\n"},
        {"10 print 1;10 print 2", "10 PRINT " + n(2) + "\n"},
        {"10 a = 1;20 b = a + 1", "10 a = " + n(1) + "\n20 b = a+" + n(1) + "\n"},
        {"10 a = 1;10", ""},
    };
    // LIST does not execute the program, so lines that would fail when run, such as x = . or b @
    // c, still give status 0. Their unreadable characters are kept and shown in braces. The last
    // cases show the store itself: lines are sorted by number, a repeated number replaces the
    // line, and a bare number deletes it.
    for (const listing_case& c : cases) {
        SCOPED_TRACE(c.program);
        const basic_run run = run_basic(c.program, "list");
        EXPECT_EQ(0, run.prepare_status);
        EXPECT_EQ(0, run.run_status);
        EXPECT_EQ(c.expected, run.output);
    }
}

struct range_case {
    const char* command;
    const char* lines;  // the line numbers listed, in order
};

TEST_F(BasicProgram, ListAndDeleteRanges) {
    // The steps of ten leave room for bounds that match no line, such as 25 or 15-35.
    const char* const program = "10 end;20 end;30 end;40 end";
    // Both ends of a range are inclusive and either may be left open. Bounds need not exist: 15-35
    // lists 20 and 30, while the single number 25 lists nothing.
    const range_case list_cases[] = {
        {"list", "10 20 30 40"}, {"list 20-30", "20 30"}, {"list -20", "10 20"},
        {"list 30-", "30 40"},   {"list 20", "20"},       {"list 10, 40", "10 40"},
        {"list 25", ""},         {"list 15-35", "20 30"},
    };
    // DEL prints nothing itself, so each command ends with a list that shows which lines are left.
    const range_case del_cases[] = {
        {"del 20-30;list", "10 40"}, {"del -20;list", "30 40"},  {"del 30-;list", "10 20"},
        {"del 20;list", "10 30 40"}, {"del 10, 30-;list", "20"},
    };
    const auto listed = [](const std::string& output) {
        // The line numbers at the start of each listed line.
        std::string numbers;
        std::size_t start = 0;
        while (start < output.size()) {
            const std::size_t end = output.find('\n', start);
            // Without a final newline, end is npos and the count becomes huge; substr then stops
            // at the end of the text.
            const std::string text = output.substr(start, end - start);
            numbers += (numbers.empty() ? "" : " ") + text.substr(0, text.find(' '));
            // Moves past the newline, or to the end of the text so that the loop finishes.
            start = end == std::string::npos ? output.size() : end + 1;
        }
        return numbers;
    };
    for (const range_case& c : list_cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(c.lines, listed(run_basic(program, c.command).output));
    }
    for (const range_case& c : del_cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(c.lines, listed(run_basic(program, c.command).output));
    }
}

TEST_F(BasicProgram, ImmediateLinesRunAtTranslation) {
    basic_program program;
    const capture_output capture;
    EXPECT_EQ(0, basic_prepare("print 7;0 print 6;10 print 8", program));
    EXPECT_EQ(printed(7) + "\n" + printed(6) + "\n", capture.text());
    EXPECT_EQ(0, basic_execute("run", program));
    // The capture keeps growing, so the expected text repeats what translation printed before the
    // 8 from the run.
    EXPECT_EQ(printed(7) + "\n" + printed(6) + "\n" + printed(8) + "\n", capture.text());
    basic_discard(program);
}

TEST_F(BasicProgram, RenumberRewritesLineReferences) {
    basic_program program;
    const char* const text =
        "10 x = 2: GOSUB 40;20 ON x GOTO 10, 30, 50;30 PRINT \"thirty\": END;"
        "40 PRINT \"sub\": RETURN;50 IF x THEN 30 ELSE 40";
    ASSERT_EQ(0, basic_prepare(text, program));
    const basic_run run = run_basic(text, program, "renum 100, 5;list;run");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("100 x = " + n(2) + " : GOSUB " + n(115) + "\n" + "105 ON x GOTO " + n(100) + "," +
                  n(110) + "," + n(120) + "\n" + "110 PRINT\"thirty\" : END\n" +
                  "115 PRINT\"sub\" : RETURN\n" + "120 IF x THEN " + n(110) + " ELSE " + n(115) +
                  "\n" + "sub \n" + "thirty \n",
              run.output);
    basic_discard(program);
}

TEST_F(BasicProgram, RenumberDefaultsAndRestoreListRunDel) {
    const basic_run run = run_basic("5 RESTORE 7;7 DATA 1;9 RUN 5: LIST 7: DEL 9", "renum;list");
    // Without arguments RENUM starts at 10 in steps of 10, so 5, 7 and 9 become 10, 20 and 30. DEL
    // 9 refers to its own line and becomes DEL 30.
    EXPECT_EQ("10 RESTORE " + n(20) + "\n" + "20 DATA " + n(1) + "\n" + "30 RUN " + n(10) +
                  " : LIST " + n(20) + " : DEL " + n(30) + "\n",
              run.output);
}

TEST_F(BasicProgram, RenumberLeavesUnknownTargets) {
    // RENUM writes its warnings to standard output and not to the streams run_basic captures.
    testing::internal::CaptureStdout();
    const basic_run run = run_basic("10 GOTO 99;20 END", "renum 100;list");
    const std::string stdout_text = testing::internal::GetCapturedStdout();
    // The warning names the line by its new number, 100, while the target keeps its old value of
    // 99.
    EXPECT_EQ("Undefined line 99 in line 100\n", stdout_text);
    EXPECT_EQ("100 GOTO " + n(99) + "\n110 END\n", run.output);
}

TEST_F(BasicProgram, RenumberRejectsNumbersThatWouldNotAscend) {
    // A step of 0 would give both lines the same number, and 0 or a negative start is no number
    // for a stored line. In the last command the second line would get 2147484000, above the
    // 32-bit maximum of 2147483647.
    const char* const commands[] = {"renum 10, 0", "renum 0, 10", "renum -5",
                                    "renum 2147483000, 1000"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const basic_run run = run_basic("10 END;20 END", std::string(command) + ";list");
        EXPECT_EQ(basic_error_escape, run.run_status);
        // The list still runs after the error and shows the old numbers, so the arguments must be
        // checked before any line is changed.
        EXPECT_EQ("ERROR: Bad RENUM start or step\n10 END\n20 END\n", run.output);
    }
}

TEST_F(BasicProgram, DeletingTheRunningLineEndsExecution) {
    const basic_run run = run_basic("10 DEL 10: PRINT 1;20 PRINT 2", "run;list");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("20 PRINT " + n(2) + "\n", run.output);
}

TEST_F(BasicProgram, DeletingTheLineAGosubReturnsToDropsTheFrame) {
    const basic_run run = run_basic("10 GOSUB 100: PRINT \"back\";20 END;100 DEL 10: RETURN");
    EXPECT_EQ(basic_error_escape, run.run_status);
    EXPECT_EQ("ERROR: RETURN without GOSUB\nERROR:  in line 100\n", run.screen);
}

TEST_F(BasicProgram, DeletingTheDataLineResetsRead) {
    const basic_run run = run_basic("10 DATA 1, 2;20 READ a: DEL 10: READ b");
    EXPECT_EQ("ERROR: Out of Data\nERROR:  in line 20\n", run.screen);
}

TEST_F(BasicProgram, NewInsideTheProgramEndsIt) {
    // NEW removes the program during its own run, so neither PRINT is reached, and the list and
    // second run find nothing to do.
    const basic_run run = run_basic("10 x = 1: NEW: PRINT x;20 PRINT 2", "run;list;run");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("", run.output);
}

TEST_F(BasicProgram, FramesOfAnImmediateLineDoNotOutliveIt) {
    // Each part of the command is a separate immediate line. The FOR frame is dropped when its
    // line ends, so the next one has no loop to continue.
    const basic_run run = run_basic("", "for i = 1 to 3;next i");
    EXPECT_EQ(basic_error_escape, run.run_status);
    EXPECT_EQ("ERROR: NEXT without FOR\n", run.screen);
}

TEST_F(BasicProgram, DiscardEmptiesTheProgram) {
    basic_program program;
    ASSERT_EQ(0, basic_prepare("10 x = 1;20 PRINT x", program));
    basic_discard(program);
    EXPECT_TRUE(program.lines.empty());
    EXPECT_TRUE(program.variables.empty());
}

// A program file name without the ".TEXT" that LOAD, MERGE and RUN add.
std::string program_file(const std::string& text) {
    const std::string path = write_temp_file(text, ".TEXT");
    // Removes the five characters of ".TEXT". The file remains on disk until the calling test
    // deletes it.
    return path.substr(0, path.size() - 5);
}

TEST_F(BasicProgram, LoadReplacesTheProgram) {
    const std::string name = program_file("10 PRINT 1\n20 PRINT 2\n");
    const basic_run run = run_basic("5 PRINT 0;30 PRINT 3", "load \"" + name + "\";run");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ(printed(1) + "\n" + printed(2) + "\n", run.output);
    std::remove((name + ".TEXT").c_str());
}

TEST_F(BasicProgram, MergeAddsAndReplacesLines) {
    // The text mixes line endings on purpose: a carriage return before one newline, an empty line,
    // and a last line without a newline.
    const std::string name = program_file("15 PRINT 15\r\n20 PRINT 22\n\nprint 9");
    testing::internal::CaptureStdout();
    const basic_run run =
        run_basic("10 PRINT 1;20 PRINT 2;30 PRINT 3", "merge \"" + name + "\";run");
    const std::string stdout_text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ(printed(1) + "\n" + printed(15) + "\n" + printed(22) + "\n" + printed(3) + "\n",
              run.output);
    // The empty line and the unnumbered one are not executed.
    EXPECT_EQ("Bad line in file\nBad line in file\n", stdout_text);
    // The name lacks its suffix, so it has to be added again to delete the file.
    std::remove((name + ".TEXT").c_str());
}

TEST_F(BasicProgram, RunOfAFileLoadsAndStarts) {
    const std::string name = program_file("10 PRINT x\n20 PRINT 2\n");
    const basic_run from_start = run_basic("", "x = 5: run \"" + name + "\"");
    EXPECT_EQ(0, from_start.run_status);
    // The 0 shows that RUN clears the variables: x was 5 just before it.
    EXPECT_EQ(printed(0) + "\n" + printed(2) + "\n", from_start.output);
    const basic_run from_line = run_basic("", "run \"" + name + "\", 20");
    EXPECT_EQ(printed(2) + "\n", from_line.output);
    // The start line must exist; 25 is an error and does not move on to a later line. The file is
    // loaded from an immediate command, so the report names no line.
    const basic_run bad_line = run_basic("", "run \"" + name + "\", 25");
    EXPECT_EQ(basic_error_escape, bad_line.run_status);
    EXPECT_EQ("ERROR: Undefined line\n", bad_line.screen);
    std::remove((name + ".TEXT").c_str());
}

TEST_F(BasicProgram, MergeReplacingTheRunningLineEndsExecution) {
    const std::string name = program_file("10 PRINT 10\n");
    const basic_run run = run_basic("10 MERGE \"" + name + "\": PRINT 1;20 PRINT 2", "run;list");
    EXPECT_EQ(0, run.run_status);
    EXPECT_EQ("10 PRINT " + n(10) + "\n20 PRINT " + n(2) + "\n", run.output);
    std::remove((name + ".TEXT").c_str());
}

}  // namespace

}  // namespace vorlian
