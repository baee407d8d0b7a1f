// Shared test helpers.
#include "common/common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/driver.h"
#include "messages/messages.h"
#include "output/output.h"
#include "support/support.h"

namespace vorlian {

namespace {
// Supports the tests in two ways. In-process tests work on the program's globals: fresh_state
// resets them, use_input_text points input_stream at a temporary file, and capture_output swaps
// output_file and screen until it is destroyed. Whole-program tests go through run_vorlian, which
// runs the executable by shell in a scratch directory and reads its files back as strings. The
// parsing helpers turn selected-output text into rows keyed by heading, and the text helpers
// prepare messages for comparison. test_input owns the current input stream, so replacing it or
// ending the test must close it.
FILE* test_input = nullptr;  // stream made by use_input_text
}  // namespace

void fresh_state::SetUp() {
    init_all();
    // Cleared after init_all, so both stream pointers are null at the start of a test whatever
    // init_all leaves in them.
    screen = nullptr;
    output_file = nullptr;
}

void fresh_state::TearDown() {
    if (test_input != nullptr) {
        std::fclose(test_input);
        // Nulling the pointer keeps the next use_input_text from closing the same stream a second
        // time.
        test_input = nullptr;
    }
    // input_stream may still hold the stream closed above, so it is cleared as well.
    input_stream = nullptr;
}

void expect_close(const double expected, const double actual, const double rel_tol,
                  const double abs_tol) {
    // The larger tolerance decides: expected 200 with rel_tol 0.01 and abs_tol 0.5 allows a
    // difference of 2. For expected 0 the relative part vanishes, so with the default abs_tol the
    // values must be equal. A NaN actual value fails, because a comparison with NaN is false.
    const double allowed = std::max(abs_tol, rel_tol * std::fabs(expected));
    EXPECT_LE(std::fabs(expected - actual), allowed)
        << "expected " << expected << ", actual " << actual;
}

namespace {

std::string stream_text(FILE* stream) {
    if (stream == nullptr) {
        return {};
    }
    std::fflush(stream);
    const long end = std::ftell(stream);
    // The write position after the flush serves as the length. ftell reports failure as -1, which
    // is clamped to 0 and gives an empty text.
    std::string text(static_cast<std::size_t>(std::max(0L, end)), '\0');
    std::rewind(stream);
    const std::size_t got = std::fread(text.data(), 1, text.size(), stream);
    text.resize(got);
    // Returns to the end so that later writes append. C also requires a positioning call between
    // reading and writing the same stream.
    std::fseek(stream, 0, SEEK_END);
    return text;
}

}  // namespace

capture_output::capture_output() {
    saved_output = output_file;
    saved_screen = screen;
    output = std::tmpfile();
    console = std::tmpfile();
    output_file = output;
    screen = console;
}

capture_output::~capture_output() {
    // The globals get their old streams back before the temporary ones are closed, so they do not
    // point at a closed file. Nested captures unwind correctly because the inner one is destroyed
    // first.
    output_file = saved_output;
    screen = saved_screen;
    std::fclose(output);
    std::fclose(console);
}

std::string capture_output::text() const {
    return stream_text(output);
}

std::string capture_output::screen_text() const {
    return stream_text(console);
}

std::string write_temp_file(const std::string& text, const std::string& suffix) {
    std::string pattern = "/tmp/vorlian_test_XXXXXX" + suffix;
    // mkstemps replaces the X characters in place, so it needs a writable, null-terminated buffer.
    // The suffix length tells it how many characters follow them, 4 for ".txt".
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return {};
    }
    const ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
    return std::string(name.data());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void use_input_text(const std::string& text) {
    if (test_input != nullptr) {
        std::fclose(test_input);
    }
    test_input = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), test_input);
    // The stream stands at its end after the write; without the rewind the reader would see no
    // input.
    std::rewind(test_input);
    input_stream = test_input;
}

std::string source_path(const std::string& relative) {
    return std::string(VORLIAN_SOURCE_DIR) + "/" + relative;
}

program_run run_vorlian(const std::string& input, const std::string& database,
                        std::string* directory) {
    char scratch[] = "/tmp/vorlian_run_XXXXXX";
    program_run result;
    if (mkdtemp(scratch) == nullptr) {
        // On this path `directory` is left untouched, and -1 marks that nothing was run.
        result.exit_code = -1;
        return result;
    }
    const std::string dir = scratch;
    if (directory != nullptr) {
        *directory = dir;
    }
    { std::ofstream(dir + "/input", std::ios::binary) << input; }
    std::string command = "cd " + dir + " && " + VORLIAN_BINARY + " input output ";
    if (!database.empty()) {
        std::ofstream(dir + "/db.dat", std::ios::binary) << database;
        command += "db.dat";
    } else {
        // Nothing creates this file, so an empty `database` runs the program with a name that does
        // not exist in the scratch directory.
        command += "missing.dat";
    }
    // Standard input is empty, so a prompt meets end of file instead of waiting for an answer.
    command += " < /dev/null > stdout.txt 2> screen.txt";
    const int status = std::system(command.c_str());
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = read_file(dir + "/output");
    result.screen = read_file(dir + "/screen.txt");
    result.stdout_text = read_file(dir + "/stdout.txt");
    return result;
}

std::vector<selected_row> selected_output_rows() {
    std::vector<selected_row> rows;
    if (punch.file == nullptr) {
        ADD_FAILURE() << "no selected-output file";
        return rows;
    }
    // The file is read back by name through a second handle, which cannot see text still in the
    // buffer of punch.file.
    std::fflush(punch.file);
    std::istringstream text(read_file(punch.file_name));
    std::string line_text;
    std::vector<std::string> headings;
    while (std::getline(text, line_text)) {
        std::vector<std::string> cells;
        std::istringstream in(line_text);
        std::string c;
        while (std::getline(in, c, '\t')) {
            trim_white_space(c);
            cells.push_back(c);
        }
        // Blank lines before the headings leave the list empty and are skipped. After the headings
        // a blank line adds an empty row.
        if (headings.empty()) {
            headings = cells;
            continue;
        }
        selected_row row;
        for (std::size_t i = 0; i < cells.size() && i < headings.size(); ++i) {
            row[headings[i]] = cells[i];
        }
        rows.push_back(row);
    }
    return rows;
}

double cell(const selected_row& row, const std::string& heading) {
    const auto it = row.find(heading);
    if (it == row.end()) {
        ADD_FAILURE() << "no column " << heading;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::strtod(it->second.c_str(), nullptr);
}

std::string without_locations(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Each piece keeps its newline, so the kept lines join up unchanged; a last line without
        // one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string one = text.substr(start, end - start);
        const bool location =
            one.rfind("\tat line ", 0) == 0 || one.rfind("\tat the end of ", 0) == 0 ||
            one.rfind("\tin simulation ", 0) == 0 || one.rfind("\tin the database", 0) == 0 ||
            one.rfind("\tdid you mean ", 0) == 0;
        if (!location) {
            kept += one;
        }
        start = end;
    }
    return kept;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

namespace {

std::vector<std::string> split_tab_cells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    // With <= a trailing tab yields a final empty cell: "a\t" gives "a" and "". An empty line
    // gives one empty cell.
    while (start <= line.size()) {
        std::size_t end = line.find('\t', start);
        if (end == std::string::npos) {
            end = line.size();
        }
        std::string cell = line.substr(start, end - start);
        const std::size_t first = cell.find_first_not_of(' ');
        const std::size_t last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? std::string()
                                                   : cell.substr(first, last - first + 1));
        start = end + 1;
    }
    return cells;
}

}  // namespace

std::vector<numeric_row> parse_selected_output(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<numeric_row> rows;
    if (lines.empty()) {
        return rows;
    }
    const std::vector<std::string> headings = split_tab_cells(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = split_tab_cells(lines[i]);
        numeric_row row;
        for (std::size_t j = 0; j < headings.size() && j < cells.size(); ++j) {
            // A heading line ending in a tab has an empty last heading, whose column is dropped.
            if (!headings[j].empty()) {
                row[headings[j]] = std::strtod(cells[j].c_str(), nullptr);
            }
        }
        if (!row.empty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<numeric_row> run_for_selected_output(const std::string& input,
                                                 const std::string& database, std::string* output) {
    std::string directory;
    const program_run run = run_vorlian(input, database, &directory);
    // EXPECT rather than ASSERT lets a failed run go on to the cleanup below.
    EXPECT_EQ(0, run.exit_code) << run.screen;
    EXPECT_EQ(std::string::npos, run.output.find("ERROR")) << run.output;
    if (output != nullptr) {
        *output = run.output;
    }
    const std::vector<numeric_row> rows =
        parse_selected_output(read_file(directory + "/selected.out"));
    // With an error code argument remove_all reports a failure here instead of throwing, so a
    // cleanup problem does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return rows;
}

}  // namespace vorlian
