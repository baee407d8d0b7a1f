// Mistakes a new user makes, each noticed: the message, the location line after it, the
// suggestion that follows when there is one, and the exit code. The teaching database
// tests/data/test.dat supplies the names.
#include <string>

#include "gtest/gtest.h"

#include "common/common.h"

namespace vorlian {
namespace {

// The `n`-th line after the first line of `text` that equals `message`; empty when missing.
std::string line_after(const std::string& text, const std::string& message, const int n = 1) {
    std::size_t at = text.find(message + "\n");
    if (at == std::string::npos) {
        return {};
    }
    at += message.size() + 1;
    for (int i = 1; i < n; ++i) {
        at = text.find('\n', at);
        if (at == std::string::npos) {
            return {};
        }
        ++at;
    }
    return text.substr(at, text.find('\n', at) - at);
}

TEST(Mistakes, EachIsNoticedWithWhereItIsAndWhatWasMeant) {
    struct mistake_case {
        const char* what;
        const char* input;
        const char* message;   // the message line
        const char* location;  // the line after it
        const char* detail;    // the line after that; empty when none is expected
        int exit_code;
    };
    const mistake_case cases[] = {
        {"keyword written without its last letter",
         "SOLUTION 1\n    pH 7\n    Na 1\nEQUILIBRIUM_PHASE 1\n    Calcite 0 1\nEND\n",
         "WARNING: EQUILIBRIUM_PHASE is not a keyword, but resembles EQUILIBRIUM_PHASES; the "
         "line is read as data of the block. Keywords are written in full.",
         "\tat line 4 of input: EQUILIBRIUM_PHASE 1", "", 0},
        {"keyword written in part", "SOLUTION 1\n    pH 7\nSELECTED_OUT\n    -ph\nSELECTED\nEND\n",
         "WARNING: SELECTED is not a keyword, but resembles SELECTED_OUTPUT; the line is read as "
         "data of the block. Keywords are written in full.",
         "\tat line 5 of input: SELECTED", "", 0},
        {"mistyped option", "SOLUTION 1\n    -tmp 25\nEND\n", "ERROR: Unknown option.",
         "\tat line 2 of input:     -tmp 25", "\tdid you mean -temp?", 1},
        {"unknown element with charge balance", "SOLUTION 1\n    pH 7\n    Nx 1 charge\nEND\n",
         "WARNING: Nx has no concentration (0); the line is skipped and the solution is not "
         "charge balanced on it.",
         "\tin simulation 1, solution 1", "", 0},
        {"zero with charge balance", "SOLUTION 1\n    pH 7\n    Na 0 charge\n    Cl 1\nEND\n",
         "WARNING: Na has no concentration (0); the line is skipped and the solution is not "
         "charge balanced on it.",
         "\tat line 3 of input:     Na 0 charge", "", 0},
        {"zero with a phase", "SOLUTION 1\n    pH 7\n    Ca 0 Calcite\nEND\n",
         "WARNING: Ca has no concentration (0); the line is skipped and equilibrium with Calcite "
         "is not used to adjust it.",
         "\tat line 3 of input:     Ca 0 Calcite", "", 0},
        {"mistyped phase", "SOLUTION 1\nEQUILIBRIUM_PHASES 1\n    Calcit 0 1\nEND\n",
         "ERROR: Phase not found in data base, Calcit.", "\tin simulation 1",
         "\tdid you mean Calcite?", 1},
        {"mistyped unit", "SOLUTION 1\n    Fe 0.1 mgl\nEND\n",
         "ERROR: Expected a mineral name, mgl.", "\tin simulation 1, initial solution 1",
         "\tin the line of Fe in solution 1, mgl is neither a unit nor a phase of the database; "
         "did you mean mg/l?",
         1},
        {"graph block", "USER_GRAPH\n    -headings a\nSOLUTION 1\nEND\n",
         "WARNING: USER_GRAPH is not calculated by this program; its blocks are skipped.",
         "\tat line 1 of input: USER_GRAPH", "", 0},
    };
    const std::string database = read_file(source_path("tests/data/test.dat"));
    for (const mistake_case& c : cases) {
        SCOPED_TRACE(c.what);
        const program_run run = run_vorlian(c.input, database);
        EXPECT_EQ(c.exit_code, run.exit_code) << run.output;
        EXPECT_EQ(c.location, line_after(run.output, c.message)) << run.output;
        if (*c.detail != '\0') {
            EXPECT_EQ(c.detail, line_after(run.output, c.message, 2)) << run.output;
        }
    }
}

TEST(Mistakes, OptionsOfTheBlockWithoutTheirDashAreNoKeywordMistakes) {
    // "isotope" begins like ISOTOPES and "equilibrate" is close to EQUILIBRIA, but both are
    // options of their blocks, which may be written without the dash.
    const program_run run = run_vorlian(
        "SOLUTION 1\n    pH 7\n    Na 1\n    Cl 1\nEXCHANGE 1\n    equilibrate 1\n"
        "    X 0.01\nEND\n",
        read_file(source_path("tests/data/test.dat")));
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("is not a keyword")) << run.output;
}

}  // namespace
}  // namespace vorlian
