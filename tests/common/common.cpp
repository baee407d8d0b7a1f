// Shared test helpers.
#include "common/common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
FILE* test_input = nullptr;  // stream made by use_input_text
}  // namespace

void fresh_state::SetUp() {
    init_all();
    screen = nullptr;
    output_file = nullptr;
}

void fresh_state::TearDown() {
    if (test_input != nullptr) {
        std::fclose(test_input);
        test_input = nullptr;
    }
    input_stream = nullptr;
}

void expect_close(const double expected, const double actual, const double rel_tol,
                  const double abs_tol) {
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
    std::string text(static_cast<std::size_t>(std::max(0L, end)), '\0');
    std::rewind(stream);
    const std::size_t got = std::fread(text.data(), 1, text.size(), stream);
    text.resize(got);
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
        command += "missing.dat";
    }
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

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

}  // namespace vorlian
