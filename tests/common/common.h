// Shared test helpers: a fresh global state, tolerant comparison, output capture and
// temporary files.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorlian {

// Every test starts from the start values of all globals.
class fresh_state : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Passes when |expected - actual| <= max(abs_tol, rel_tol * |expected|).
void expect_close(double expected, double actual, double rel_tol, double abs_tol = 0.0);

// Points output_file and screen at temporary files for the life of the object; text() returns
// what was written to the output file so far, screen_text() what reached the screen.
class capture_output {
public:
    capture_output();
    ~capture_output();
    capture_output(const capture_output&) = delete;
    capture_output& operator=(const capture_output&) = delete;
    std::string text() const;
    std::string screen_text() const;

private:
    FILE* saved_output = nullptr;
    FILE* saved_screen = nullptr;
    FILE* output = nullptr;
    FILE* console = nullptr;
};

// Writes `text` to a new temporary file and returns its path.
std::string write_temp_file(const std::string& text, const std::string& suffix = ".txt");

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Makes `text` the input stream of the line reader (a temporary file), as the driver does
// for the input file. The stream stays open until the next call or the end of the test.
void use_input_text(const std::string& text);

// Result of running the built program.
struct program_run {
    int exit_code = 0;        // exit status of the program
    std::string output;       // the output file
    std::string screen;       // the console stream (standard error)
    std::string stdout_text;  // standard output (the prompts)
};

// Runs the vorlian executable in a new scratch directory with `input` written to "input" and
// `database` to "db.dat" (when not empty), as "vorlian input output db.dat". `directory`
// receives the scratch directory.
program_run run_vorlian(const std::string& input, const std::string& database,
                        std::string* directory = nullptr);

// One row of a selected-output table: heading -> cell text (white space trimmed).
using selected_row = std::map<std::string, std::string>;

// The rows of the open selected-output file, keyed by the heading line; a failure is added when
// no file is open.
std::vector<selected_row> selected_output_rows();

// The number in the column `heading` of `row`; NaN and a failure when there is no such column.
double cell(const selected_row& row, const std::string& heading);

// One row of a selected-output file read as numbers: heading -> value.
using numeric_row = std::map<std::string, double>;

// Parses the text of a selected-output file: a heading line, then one row per calculation;
// cells that are not numbers read as 0.
std::vector<numeric_row> parse_selected_output(const std::string& text);

// Runs `input` on the database text `database` (run_vorlian); the run must end with exit code
// 0 and without an error message, else failures are added. Returns the rows of
// "selected.out"; `output` (may be null) receives the output file. The scratch directory is
// removed.
std::vector<numeric_row> run_for_selected_output(const std::string& input,
                                                 const std::string& database,
                                                 std::string* output = nullptr);

// How often `what` stands in `text`, without overlaps.
int count_of(const std::string& text, const std::string& what);

// `text` without the location lines that follow errors and warnings ("\tat line ...",
// "\tat the end of ...", "\tin simulation ...", "\tin the database") and suggestions
// ("\tdid you mean ..."), for tests about the
// messages themselves; the location lines have tests of their own.
std::string without_locations(const std::string& text);

// Path of a file in the source tree, e.g. "tests/data/test.dat".
std::string source_path(const std::string& relative);

}  // namespace vorlian
