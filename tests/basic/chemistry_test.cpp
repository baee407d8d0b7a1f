// The BASIC keywords that connect programs to their owners: SAVE, PUT/GET/EXISTS, the rate
// context (M, M0, PARM, TIME), PUNCH into the selected-output row, and the argument forms of
// the chemistry functions.
#include <cstdio>
#include <string>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "basic_run.h"
#include "common/common.h"
#include "messages/messages.h"
#include "output/output.h"

namespace vorlian {

namespace {

// Runs one-line BASIC programs through run_basic and checks the escape status, the captured
// messages and the globals through which a program exchanges data with its surroundings. Inputs
// such as the rate context are assigned to globals before the run, and a numeric result comes back
// through basic_save_value. The PUNCH tests redirect punch.file to a temporary file and read the
// row back from it. The fixture adds nothing to fresh_state, so the chemistry functions run here
// without a database or a speciated solution.
class BasicChemistry : public fresh_state {};

TEST_F(BasicChemistry, SaveKeepsTheLastItem) {
    // Preset to a value the program cannot produce, so a SAVE that stored nothing would not pass
    // on a leftover.
    basic_save_value = -99999999.0;
    const basic_run run = run_basic("10 SAVE 1, 2");
    EXPECT_EQ(0, run.run_status);
    EXPECT_DOUBLE_EQ(2.0, basic_save_value);
}

// Assigning a variable must not touch basic_save_value; a caller that presets the marker can thus
// tell that no SAVE ran.
TEST_F(BasicChemistry, ProgramWithoutSaveLeavesTheMarker) {
    basic_save_value = -99999999.0;
    const basic_run run = run_basic("10 x = 1");
    EXPECT_EQ(0, run.run_status);
    EXPECT_DOUBLE_EQ(-99999999.0, basic_save_value);
}

TEST_F(BasicChemistry, PutValuesOutliveTheProgram) {
    // The first argument is the value and the rest form its key: 5 goes under (1, 2), while 7 has
    // no subscripts and goes under the empty key.
    ASSERT_EQ(0, run_basic("10 PUT(5, 1, 2): PUT(7): PUT(3, 2, 1): PUT(6, 1, 2)").run_status);
    struct get_case {
        const char* expression;
        double expected;
    };
    // The number of subscripts is part of the key, so GET(1) and GET(1, 2, 0) miss the entry (1,
    // 2) and read 0. Fractional subscripts are reduced to integers: (1.4, 2.4) finds (1, 2).
    const get_case cases[] = {
        {"GET(1, 2)", 6.0},  // replaced by the second PUT with that key
        {"GET(2, 1)", 3.0},    {"GET(1)", 0.0},    {"GET()", 7.0},    {"GET(1, 2, 0)", 0.0},
        {"EXISTS(1, 2)", 1.0}, {"EXISTS(1)", 0.0}, {"EXISTS()", 1.0}, {"GET(1.4, 2.4)", 6.0},
    };
    for (const get_case& c : cases) {
        SCOPED_TRACE(c.expression);
        const basic_run run = run_basic(std::string("10 SAVE ") + c.expression);
        EXPECT_EQ(0, run.run_status);
        EXPECT_DOUBLE_EQ(c.expected, basic_save_value);
    }
}

TEST_F(BasicChemistry, RateContext) {
    rate_m = 2.0;
    rate_m0 = 3.0;
    rate_time = 10.0;
    rate_parameters = {4.0, 5.0};
    // M * PARM(2) + M0 * TIME = 2 * 5 + 3 * 10.
    const basic_run run = run_basic("10 SAVE M * PARM(2) + M0 * TIME + PARM 1 - 4");
    EXPECT_EQ(0, run.run_status);
    // Without parentheses PARM takes only the 1, so the tail adds 4 - 4 = 0. Reading 1 - 4 as the
    // subscript would give -3, which is out of range.
    EXPECT_DOUBLE_EQ(40.0, basic_save_value);
    // Subscripts count from 1, so with two parameters 0 and 3 are the nearest invalid values on
    // either side.
    for (const char* bad : {"10 x = PARM(0)", "10 x = PARM(3)"}) {
        SCOPED_TRACE(bad);
        const basic_run failing = run_basic(bad);
        EXPECT_EQ(basic_error_escape, failing.run_status);
        EXPECT_EQ("ERROR: Parameter subscript out of range.\nERROR:  in line 10\n", failing.screen);
    }
}

TEST_F(BasicChemistry, SimulationNumber) {
    simulation_number = 3;
    ASSERT_EQ(0, run_basic("10 SAVE SIM_NO").run_status);
    EXPECT_DOUBLE_EQ(3.0, basic_save_value);
}

// Reads what the row writer put into the selected-output file.
std::string punched_text(FILE* file) {
    // A stream that was just written must be flushed or repositioned before it is read; the rewind
    // also moves back to the first cell.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    // An int, because EOF must stay distinct from every character value.
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST_F(BasicChemistry, PunchWritesCellsOfTheRow) {
    FILE* const file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    punch.file = file;
    user_punch_headings = {"a", "b", "c"};
    const basic_run run = run_basic("10 PUNCH 1.5, \"abc\", \"a very long heading\"");
    EXPECT_EQ(0, run.run_status);
    // Each cell is 12 characters wide plus a tab: text is right-aligned, and a longer string is
    // cut to its first 12 characters. PUNCH itself does not end the row.
    EXPECT_EQ("  1.5000e+00\t         abc\ta very long \t", punched_text(file));
    EXPECT_EQ(3, user_punch_column);
    EXPECT_EQ("", run.screen);
    // The global is cleared before the close so that it never refers to a closed stream.
    punch.file = nullptr;
    std::fclose(file);
}

TEST_F(BasicChemistry, PunchWithHighPrecision) {
    FILE* const file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    punch.file = file;
    punch.high_precision = true;
    user_punch_headings = {"a", "b"};
    ASSERT_EQ(0, run_basic("10 PUNCH 5, \"abc\"").run_status);
    // High precision widens the cells to 20 characters, for text as well: 17 blanks plus the 3
    // letters.
    EXPECT_EQ("  5.000000000000e+00\t" + std::string(17, ' ') + "abc\t", punched_text(file));
    punch.file = nullptr;
    std::fclose(file);
}

TEST_F(BasicChemistry, ArgumentForms) {
    struct form_case {
        const char* program;
        int status;  // expected escape code
        const char* screen;
    };
    // A message does not imply failure: unknown names still end with status 0. LA accepts a bare
    // string, but SUM_SPECIES and CALC_VALUE need parentheses, and SUM_SPECIES rejects a string
    // expression as its argument. PUNCH and SAVE are not valid inside an expression, and M can be
    // read but not assigned.
    const form_case cases[] = {
        {"10 x = ACT(\"H+\") + LA \"H+\" + LM(\"Ca+2\") + MOL(\"Ca+2\")", 0, ""},
        // On an empty database the functions warn about the names they cannot find.
        {"10 x = SI(\"Calcite\") + SR(\"Calcite\") + TOT(\"Ca\") + EQUI(\"Calcite\")", 0,
         "WARNING: Mineral Calcite, not found.\nWARNING: Mineral Calcite, not found.\n"
         "WARNING: Can not find definition for master species, Ca.\n"},
        {"10 x = LK_SPECIES(\"CO3-2\") + LK_NAMED(\"x\") + LK_PHASE(\"Calcite\")", 0, ""},
        {"10 x = GAS(\"CO2(g)\") + KIN(\"r\") + S_S(\"c\") + MISC1(\"s\") + MISC2(\"s\")", 0, ""},
        {"10 x = CALC_VALUE(\"v\")", 0, "ERROR: CALC_VALUE Basic function, v not found.\n"},
        {"10 x = SUM_SPECIES(\"*\", \"Ca\") + SUM_GAS(\"*\") + SUM_s_s(\"s\", \"Ca\")", 0, ""},
        {"10 x = SURF(\"Hfo\") + EDL(\"psi\", \"Hfo\")", 0, ""},
        {"10 x = MU + ALK + CHARGE_BALANCE + PERCENT_ERROR + TC + TK + RXN", 0, ""},
        {"10 x = SIM_TIME + TOTAL_TIME + STEP_NO + CELL_NO + DIST + SIM_NO", 0, ""},
        {"10 x = ACT(5)", basic_error_escape, "ERROR: Type mismatch error\nERROR:  in line 10\n"},
        {"10 x = SUM_SPECIES \"Ca\"", basic_error_escape,
         "ERROR: Syntax error\nERROR:  in line 10\n"},
        {"10 x = SUM_SPECIES(\"C\" + \"a\")", basic_error_escape,
         "ERROR: Syntax error\nERROR:  in line 10\n"},
        {"10 x = CALC_VALUE \"v\"", basic_error_escape,
         "ERROR: Syntax error\nERROR:  in line 10\n"},
        {"10 x = GET(1, 2", basic_error_escape, "ERROR: Syntax error\nERROR:  in line 10\n"},
        {"10 PUT 1, 2", basic_error_escape, "ERROR: Syntax error\nERROR:  in line 10\n"},
        {"10 PUT(\"a\", 1)", basic_error_escape,
         "ERROR: Type mismatch error\nERROR:  in line 10\n"},
        {"10 x = PUNCH", basic_error_escape, "ERROR: Syntax error\nERROR:  in line 10\n"},
        {"10 m = 1", basic_error_escape, "ERROR: Illegal command\nERROR:  in line 10\n"},
        {"10 x = SAVE", basic_error_escape, "ERROR: Syntax error\nERROR:  in line 10\n"},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.program);
        const basic_run run = run_basic(c.program);
        EXPECT_EQ(c.status, run.run_status);
        EXPECT_EQ(c.screen, run.screen);
    }
}

TEST_F(BasicChemistry, KelvinIsCelsiusPlus27315) {
    // The subtraction cancels the temperature, so none has to be set up first.
    ASSERT_EQ(0, run_basic("10 SAVE TK - TC").run_status);
    expect_close(273.15, basic_save_value, 1e-15);  // only rounding of one addition
}

}  // namespace

}  // namespace vorlian
