// The dump file: the column written in the input language at the dump shifts, and a run
// restarted from it continues as the uninterrupted run does.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "support/support.h"
#include "transport/column_fixture.h"
#include "transport/transport.h"

namespace vorlian {
namespace {

class DumpFile : public ColumnTest {};

std::string column_input(const std::string& transport_options) {
    return "SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-4\nEND\n"
           "TRANSPORT\n    -cells 4\n    -lengths 4*0.1\n    -dispersivities 4*0.05\n"
           "    -time_step 100\n    -print_frequency 100\n" +
           transport_options + "END\n";
}

// The value written on the line "\t<name> value" inside the block that starts with `block`.
double dumped_value(const std::string& text, const std::string& block, const std::string& name) {
    const std::size_t start = text.find(block + "\n");
    if (start == std::string::npos) {
        ADD_FAILURE() << "no block " << block;
        return 0.0;
    }
    const std::size_t at = text.find("\t" + name + " ", start);
    const std::size_t end = text.find("END\n", start);
    if (at == std::string::npos || at > end) {
        ADD_FAILURE() << "no " << name << " in " << block;
        return 0.0;
    }
    return std::strtod(text.c_str() + at + name.size() + 2, nullptr);
}

TEST_F(DumpFile, HoldsTheColumnOfTheLastDumpShift) {
    const std::string path = write_temp_file("", ".dmp");
    run(column_input("    -shifts 4\n    -dump " + path + "\n    -dump_frequency 2\n"));
    ASSERT_NE(dump_file, nullptr);
    std::fflush(dump_file);
    const std::string text = read_file(path);
    // The dump of shift 4 replaced that of shift 2 from the start of the file.
    EXPECT_EQ(text.rfind("# Dumpfile\n# Transport simulation 1.  Shift 4.\n#\n", 0), 0u) << text;
    EXPECT_EQ(count_of(text, "# Dumpfile"), 1);
    // Boundary solutions and cells, each followed by its END.
    for (int k = 0; k <= 5; ++k) {
        SCOPED_TRACE(k);
        const std::string block = "SOLUTION " + std::to_string(k);
        EXPECT_NE(text.find(block + "\n\tunits  mol/kgw\n"), std::string::npos);
        if (k == 5) {
            continue;  // the pure water beyond the outlet has no chloride line
        }
        int index = 0;
        const solution* s = solution_bsearch(k, index);
        ASSERT_NE(s, nullptr);
        // Molalities in "%13.5e": six significant digits.
        expect_close(solution_total(k, "Cl") / s->mass_water, dumped_value(text, block, "Cl    "),
                     1e-5, 1e-15);
    }
    EXPECT_NE(text.find("TRANSPORT\n\t-cells      4\n\t-shifts     4     1\n"), std::string::npos);
    EXPECT_NE(text.find("\t-length\n   1.000e-01   1.000e-01   1.000e-01   1.000e-01\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t-punch_cells  1  2  3  4\n"), std::string::npos);
    EXPECT_NE(text.find("\t-dump_restart    5\n"), std::string::npos);
    EXPECT_NE(text.find("KNOBS\n\t-iter"), std::string::npos);
}

TEST_F(DumpFile, RestartFromTheDumpContinuesTheRun) {
    // Run A: three shifts straight. Run B: the same input dumps at shift 2 (restart at 3);
    // the dump file read as input then makes shift 3. Both must give the same cells after
    // shift 3, within the six digits the dump keeps.
    const std::string database = read_file(source_path("tests/data/test.dat"));
    const std::string selected =
        "SELECTED_OUTPUT\n    -file straight.sel\n    -reset false\n    -state true\n    -step "
        "true\n"
        "    -soln true\n    -totals Cl\n";
    const std::string base =
        "SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-4\nEND\n" + selected +
        "TRANSPORT\n    -cells 4\n    -lengths 4*0.1\n    -dispersivities 4*0.05\n"
        "    -time_step 100\n    -shifts 3\n    -print_frequency 100\n";
    std::string dir;
    const program_run straight = run_vorlian(base + "END\n", database, &dir);
    ASSERT_EQ(straight.exit_code, 0) << straight.output;
    const std::string straight_rows = read_file(dir + "/straight.sel");

    std::string dir2;
    const program_run first =
        run_vorlian(base + "    -dump column.dmp\n    -dump_frequency 2\nEND\n", database, &dir2);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    ASSERT_NE(read_file(dir2 + "/column.dmp").find("-dump_restart    3"), std::string::npos);
    const std::string command = "cd " + dir2 + " && " + VORLIAN_BINARY +
                                " column.dmp restart.out db.dat < /dev/null > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir2 + "/restart.out");
    const std::string restart_rows = read_file(dir2 + "/sel_o$$$.prn");

    // Chloride of cells 1..4 at step 3 in each file.
    const auto step3 = [](const std::string& text) {
        std::vector<double> cl(5, -1.0);
        std::istringstream in(text);
        std::string line_text;
        std::vector<std::string> headings;
        while (std::getline(in, line_text)) {
            std::vector<std::string> cells;
            std::istringstream cells_in(line_text);
            std::string c;
            while (std::getline(cells_in, c, '\t')) {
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
            if (row["state"] == "transp" && row["step"] == "3") {
                cl[static_cast<std::size_t>(std::atoi(row["soln"].c_str()))] =
                    std::strtod(row["Cl"].c_str(), nullptr);
            }
        }
        return cl;
    };
    const std::vector<double> a = step3(straight_rows);
    const std::vector<double> b = step3(restart_rows);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GT(a[k], 0.0) << straight_rows;
        ASSERT_GT(b[k], 0.0) << restart_rows;
        // Both columns print "%12.4e": five digits; the dump's six digits are finer.
        expect_close(a[k], b[k], 2e-4);
    }
}

}  // namespace
}  // namespace vorlian
