// Helpers of the output tests.
#include "output/output_test_helpers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vorlian {

scratch_run run_in_scratch(const std::string& input, const std::string& database,
                           const std::string& selected_name) {
    scratch_run result;
    result.run = run_vorlian(input, database, &result.directory);
    result.selected = read_file(result.directory + "/" + selected_name);
    std::error_code ignored;
    std::filesystem::remove_all(result.directory, ignored);
    return result;
}

// A final line end adds no row, while an empty line gives a row with one empty cell. A tab at the
// end of a line gives an empty last cell: "a", tab, "b", tab makes three cells.
std::vector<std::vector<std::string>> split_table(const std::string& text) {
    std::vector<std::vector<std::string>> table;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', from);
            if (tab == std::string::npos) {
                cells.push_back(line.substr(from));
                break;
            }
            cells.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        table.push_back(cells);
        start = end + 1;
    }
    return table;
}

// Only blanks are removed, not tabs; a cell of nothing but blanks becomes empty.
std::string trimmed(const std::string& cell) {
    const std::size_t first = cell.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = cell.find_last_not_of(' ');
    return cell.substr(first, last - first + 1);
}

bool parse_number(const std::string& cell, double& value) {
    const std::string text = trimmed(cell);
    if (text.empty()) {
        return false;
    }
    // Only the characters of decimal numbers: strtod alone would also take "nan", "inf" and
    // hexadecimal forms, which spreadsheet readers do not.
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    // strtod sets errno when a number is out of range but never clears it, so an older error would
    // reject a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end check rejects text such as "1.5-2", which passes the character test but is read only
    // up to the minus sign.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Row 0 is the heading, so data rows start at 1. A missing row or a bad cell fails the test
// without ending it, and the caller gets the values that could be read.
std::map<std::string, double> table_row(const std::vector<std::vector<std::string>>& table,
                                        const std::size_t row) {
    std::map<std::string, double> values;
    if (table.size() <= row) {
        ADD_FAILURE() << "the table has no row " << row;
        return values;
    }
    const std::vector<std::string>& heading = table[0];
    const std::vector<std::string>& cells = table[row];
    EXPECT_EQ(heading.size(), cells.size()) << "row " << row;
    // The last heading column is left out, which is the empty cell when lines end in a tab. The
    // second bound is needed because the size check above does not stop the function.
    for (std::size_t i = 0; i + 1 < heading.size() && i < cells.size(); ++i) {
        if (trimmed(heading[i]) == "state") {
            continue;  // the one text column
        }
        double value = 0.0;
        if (parse_number(cells[i], value)) {
            values[trimmed(heading[i])] = value;
        } else {
            ADD_FAILURE() << "row " << row << ", column " << trimmed(heading[i]) << ": '"
                          << cells[i] << "' is not a number";
        }
    }
    return values;
}

// nth counts from 0. The result begins with the anchor itself and stops before end, or runs to the
// end of the text when end is empty or not found.
std::string section(const std::string& text, const std::string& anchor, const std::size_t nth,
                    const std::string& end) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i <= nth; ++i) {
        pos = text.find(anchor, i == 0 ? 0 : pos + 1);
        if (pos == std::string::npos) {
            return {};
        }
    }
    const std::size_t stop = end.empty() ? std::string::npos : text.find(end, pos + anchor.size());
    return text.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
}

// The label is searched from the anchor onwards. A missing anchor, label or number gives NaN,
// which equals nothing and so fails a comparison for equality.
double number_after(const std::string& text, const std::string& anchor, const std::size_t nth,
                    const std::string& label) {
    const std::string part = section(text, anchor, nth, "");
    const std::size_t at = part.find(label);
    if (at == std::string::npos) {
        return std::nan("");
    }
    const char* start = part.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nan("") : value;
}

// The file is read at the first call only; the reference stays valid for later calls.
const std::string& test_database() {
    static const std::string text = read_file(source_path("tests/data/test.dat"));
    return text;
}

}  // namespace vorlian
