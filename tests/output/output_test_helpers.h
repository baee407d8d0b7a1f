// Helpers of the output tests: running the program on an input, reading the selected-output
// table and finding numbers in the printed output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/common.h"

namespace vorlian {

// A run of the program whose scratch folder is removed when the object goes.
struct scratch_run {
    program_run run;        // exit code, output file and screen
    std::string directory;  // the scratch folder
    std::string selected;   // the selected-output file of the run; empty when there is none
};

// Runs `input` on the database text `database` and keeps the selected-output file
// `selected_name`.
scratch_run run_in_scratch(const std::string& input, const std::string& database,
                           const std::string& selected_name = "selected.out");

// The tab-separated selected output: every line cut at its tabs. Each line ends with a tab,
// so the last field of every line is empty.
std::vector<std::vector<std::string>> split_table(const std::string& text);

// The cell text without the blanks that pad it to its width.
std::string trimmed(const std::string& cell);

// Parses a whole cell as a number the way a spreadsheet or data-frame reader does: optional
// padding blanks, then a complete decimal or exponent number. Returns false for any other
// text (empty, "nan", "inf", trailing characters).
bool parse_number(const std::string& cell, double& value);

// Row `row` (1 = first data row) of a table as a map from trimmed heading to cell value.
// Fails the test when a cell other than the text column "state" is not a number.
std::map<std::string, double> table_row(const std::vector<std::vector<std::string>>& table,
                                        std::size_t row);

// The number printed after `label` in the part of `text` that follows the `nth` (0-based)
// occurrence of `anchor`; NaN when absent.
double number_after(const std::string& text, const std::string& anchor, std::size_t nth,
                    const std::string& label);

// The text from the `nth` (0-based) occurrence of `anchor` up to the next `end` (or to the
// end of `text`); empty when the anchor is absent.
std::string section(const std::string& text, const std::string& anchor, std::size_t nth,
                    const std::string& end);

// The database of the tests, tests/data/test.dat.
const std::string& test_database();

}  // namespace vorlian
