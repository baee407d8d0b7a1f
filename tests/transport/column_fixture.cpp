// The shared fixture of the column tests.
#include "transport/column_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "driver/driver.h"
#include "input/input.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

void ColumnTest::SetUp() {
    fresh_state::SetUp();
    capture = std::make_unique<capture_output>();
}

void ColumnTest::TearDown() {
    if (punch.file != nullptr) {
        std::fclose(punch.file);
        punch.file = nullptr;
    }
    if (dump_file != nullptr) {
        std::fclose(dump_file);
        dump_file = nullptr;
    }
    capture.reset();
    fresh_state::TearDown();
}

void ColumnTest::restart() {
    capture.reset();
    if (punch.file != nullptr) {
        std::fclose(punch.file);
        punch.file = nullptr;
    }
    if (dump_file != nullptr) {
        std::fclose(dump_file);
        dump_file = nullptr;
    }
    init_all();
    screen = nullptr;
    output_file = nullptr;
    capture = std::make_unique<capture_output>();
}

void ColumnTest::run(const std::string& input) {
    use_input_text(read_file(source_path("tests/data/test.dat")));
    reading_database = true;
    ASSERT_EQ(read_simulation(), 1);
    reading_database = false;
    ASSERT_EQ(input_error_count, 0) << output();
    simulation_number = 1;
    run_more(input);
}

void ColumnTest::run_more(const std::string& input) {
    use_input_text(input);
    while (read_simulation() != -1) {
        consistency_pass();
        write_selected_output_headings();
        const use_record selections = use;
        calculate_initial_solutions(true);
        use = selections;
        calculate_initial_exchange(true);
        calculate_initial_surfaces(true);
        calculate_initial_gas_phases(true);
        calculate_batch_reactions();
        if (advection_requested) {
            calculate_advection();
        }
        if (transport_requested) {
            calculate_transport();
        }
        ++simulation_number;
    }
}

double solution_total(const int n, const std::string& name) {
    int index = 0;
    const solution* s = solution_bsearch(n, index);
    if (s == nullptr) {
        ADD_FAILURE() << "no solution " << n;
        return std::numeric_limits<double>::quiet_NaN();
    }
    double sum = 0.0;
    for (const analysis_entry& e : s->analyses) {
        if (e.name == name || e.name.rfind(name + "(", 0) == 0) {
            sum += e.moles;
        }
    }
    return sum;
}

std::vector<std::map<std::string, std::string>> punched_rows() {
    std::vector<std::map<std::string, std::string>> rows;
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
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < cells.size() && i < headings.size(); ++i) {
            row[headings[i]] = cells[i];
        }
        rows.push_back(row);
    }
    return rows;
}

double number_in(const std::map<std::string, std::string>& row, const std::string& heading) {
    const auto it = row.find(heading);
    if (it == row.end()) {
        ADD_FAILURE() << "no column " << heading;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::strtod(it->second.c_str(), nullptr);
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

std::string scratch_file(const std::string& suffix) {
    return write_temp_file("", suffix);
}

}  // namespace vorlian
