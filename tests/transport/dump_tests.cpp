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
#include "common/common.h"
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

// The rows of a selected-output file by heading, white space trimmed.
std::vector<std::map<std::string, std::string>> table_rows(const std::string& text) {
    std::vector<std::map<std::string, std::string>> rows;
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
        rows.push_back(row);
    }
    return rows;
}

// The transport rows of shift `shift`, by cell number.
std::map<int, std::map<std::string, std::string>> shift_rows(const std::string& text,
                                                             const int shift) {
    std::map<int, std::map<std::string, std::string>> by_cell;
    for (const auto& row : table_rows(text)) {
        const auto state = row.find("state");
        const auto step = row.find("step");
        if (state != row.end() && state->second == "transp" && step != row.end() &&
            std::atoi(step->second.c_str()) == shift) {
            by_cell[std::atoi(row.at("soln").c_str())] = row;
        }
    }
    return by_cell;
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
        for (const auto& [cell_number, row] : shift_rows(text, 3)) {
            const auto found = row.find("Cl");
            if (cell_number >= 0 && cell_number < 5 && found != row.end()) {
                cl[static_cast<std::size_t>(cell_number)] =
                    std::strtod(found->second.c_str(), nullptr);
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

struct restart_case {
    const char* name;
    std::string input;    // solutions and reactants of the column (cells 0..3, stagnant 5..7)
    std::string options;  // further TRANSPORT options
    // Agreement of every column: the fixed formats write totals with six digits (1e-5
    // relative), so 1e-4 relative on what follows from them, or 1e-9 absolute for values
    // near zero; -dump_full_precision writes every number exactly.
    double rel_tol = 1e-4;
    double abs_tol = 1e-9;
    const char* dump_lacks = nullptr;      // text the dump must not hold (nothing invented)
    const char* restart_prints = nullptr;  // text the restarted run's output file must hold
};

class DumpRestart : public ::testing::TestWithParam<restart_case> {};

TEST_P(DumpRestart, EqualsTheUninterruptedRun) {
    // Run A: three shifts straight. Run B: the same input dumps at shift 2; the dump read as
    // input makes shift 3 on its own. Every selected-output column of every cell after shift
    // 3 must agree within the precision the dump writes (see restart_case).
    const restart_case& c = GetParam();
    const std::string database = read_file(source_path("tests/data/test.dat"));
    const std::string selected =
        "SELECTED_OUTPUT\n    -file straight.sel\n    -reset false\n    -state true\n"
        "    -step true\n    -time true\n    -soln true\n    -ph true\n    -high_precision true\n"
        "    -totals Na Cl Ca C Fe\n    -gases CO2(g)\n    -kinetic_reactants Salt\n"
        "    -solid_solutions Calcite Siderite\n"
        "USER_PUNCH\n    -headings sodium_mmol temp_c\n    10 PUNCH TOT(\"Na\") * 1e3, TC\n";
    const std::string base = c.input + "END\n" + selected +
                             "TRANSPORT\n    -cells 3\n    -lengths 3*0.1\n"
                             "    -dispersivities 3*0.02\n    -time_step 100\n    -shifts 3\n"
                             "    -initial_time 1000\n"
                             "    -print_frequency 100\n" +
                             c.options;
    std::string dir;
    const program_run straight = run_vorlian(base + "END\n", database, &dir);
    ASSERT_EQ(straight.exit_code, 0) << straight.output;
    const auto a = shift_rows(read_file(dir + "/straight.sel"), 3);

    std::string dir2;
    const program_run first =
        run_vorlian(base + "    -dump column.dmp\n    -dump_frequency 2\nEND\n", database, &dir2);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const std::string dump = read_file(dir2 + "/column.dmp");
    ASSERT_NE(dump.find("-dump_restart    3"), std::string::npos) << dump;
    const std::string command = "cd " + dir2 + " && " + VORLIAN_BINARY +
                                " column.dmp restart.out db.dat < /dev/null > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dump << read_file(dir2 + "/restart.out");
    const auto b = shift_rows(read_file(dir2 + "/sel_o$$$.prn"), 3);
    if (c.dump_lacks != nullptr) {
        EXPECT_EQ(dump.find(c.dump_lacks), std::string::npos) << dump;
    }
    if (c.restart_prints != nullptr) {
        const std::string restart_out = read_file(dir2 + "/restart.out");
        EXPECT_NE(restart_out.find(c.restart_prints), std::string::npos) << dump << restart_out;
    }

    // The dump keeps the chosen columns: the same headings, not the default identifiers, and
    // the user's USER_PUNCH columns. The times go on from the column's -initial_time.
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size()) << dump;
    for (const auto& [cell_number, row] : a) {
        SCOPED_TRACE(cell_number);
        ASSERT_EQ(1u, b.count(cell_number));
        const auto& other = b.at(cell_number);
        ASSERT_EQ(row.size(), other.size());
        for (const auto& [heading, value] : row) {
            SCOPED_TRACE(heading);
            ASSERT_EQ(1u, other.count(heading));
            const double x = std::strtod(value.c_str(), nullptr);
            const double y = std::strtod(other.at(heading).c_str(), nullptr);
            expect_close(x, y, c.rel_tol, c.abs_tol);
        }
    }
}

const restart_case restart_cases[] = {
    {"GasPhase",
     // Each cell has its own gas phase; the water entering carries more carbon, so the
     // partial pressures of the cells differ when the dump is taken.
     "SOLUTION 0\n    units mmol/kgw\n    pH 7 charge\n    Na 10\n    C(4) 10\n"
     "SOLUTION 1-3\n    units mmol/kgw\n    pH 7 charge\n    Na 1\n    C(4) 1\n"
     "GAS_PHASE 1-3\n    -fixed_volume\n    -volume 0.5\n    CO2(g) 0.01\n",
     ""},
    {"StagnantZones",
     // One stagnant layer: cells 5 to 7 exchange with the mobile cells 1 to 3.
     "SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-3\nSOLUTION 5-7\n",
     "    -stagnant 1 1e-3 0.3 0.1\n"},
    {"Kinetics",
     // Halite dissolving at a first-order rate in each cell; a word parameter and the time
     // steps go through the dump too.
     "RATES\nSalt\n-start\n10 SAVE PARM(1) * M * TIME\n-end\n"
     "SOLUTION 0-3\n    units mmol/kgw\n    Na 1\n    Cl 1\n"
     "KINETICS 1-3\nSalt\n    -formula NaCl\n    -m 1e-3\n    -parms 1e-4 halite\n"
     "    -steps 100\n",
     ""},
    {"NonidealSolidSolution",
     // Calcite and siderite in a solid solution with a Guggenheim a0 of 1.5: the parameter
     // must survive the dump for the cells to equilibrate alike.
     "SOLUTION 0\n    units mmol/kgw\n    pH 7 charge\n    Ca 1\n    Fe(+2) 1\n    C(4) 4\n"
     "SOLUTION 1-3\n    units mmol/kgw\n    pH 7 charge\n    Ca 2\n    C(4) 4\n"
     "SOLID_SOLUTIONS 1-3\n    CaFeCO3\n        -comp Calcite 1e-3\n"
     "        -comp Siderite 1e-4\n        -gugg_nondimensional 1.5 0\n",
     ""},
    {"HeatedKineticsFullPrecision",
     // Water of 50 C entering a column of 10 C with retardation 2 and heat conduction, halite
     // dissolving at a rate that depends on the cell: the retarded cell temperatures and the
     // kinetic amounts are written exactly, so the restart agrees to rounding. The dump
     // carries the tight convergence tolerance, which keeps the calcium that is being washed
     // out through the restart's extra calculation of every cell.
     "KNOBS\n    -convergence_tolerance 1e-13\nRATES\nSalt\n-start\n10 SAVE PARM(1) * M * TIME * "
     "(1 + TC / 25)\n-end\n"
     "SOLUTION 0\n    units mmol/kgw\n    temp 50\n    pH 7 charge\n    Na 1\n    Cl 1\n"
     "SOLUTION 1-3\n    units mmol/kgw\n    temp 10\n    pH 7 charge\n    Ca 1\n    Cl 2\n"
     "KINETICS 1-3\nSalt\n    -formula NaCl\n    -m 1e-3\n    -parms 1e-4\n",
     "    -thermal_diffusion 2 1e-6\n    -dump_full_precision true\n", 1e-10, 1e-16},
    {"KineticsWithoutSteps",
     // No -steps: the block holds the reader's single step, and the dump must not write it as
     // if the user had asked for it.
     "RATES\nSalt\n-start\n10 SAVE PARM(1) * M * TIME\n-end\n"
     "SOLUTION 0-3\n    units mmol/kgw\n    Na 1\n    Cl 1\n"
     "KINETICS 1-3\nSalt\n    -formula NaCl\n    -m 1e-3\n    -parms 1e-4\n",
     "", 1e-4, 1e-9, "\t-steps"},
    {"UserPrint",
     // The user's lines printed with each cell's results go on after the restart.
     "SOLUTION 0\n    units mmol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-3\n"
     "USER_PRINT\n    10 PRINT \"user line, sodium mmol:\", TOT(\"Na\") * 1e3\n",
     "    -print_frequency 1\n", 1e-4, 1e-9, nullptr, "user line, sodium mmol:"},
    {"GasPhaseFullPrecision",
     "SOLUTION 0\n    units mmol/kgw\n    pH 7 charge\n    Na 10\n    C(4) 10\n"
     "SOLUTION 1-3\n    units mmol/kgw\n    pH 7 charge\n    Na 1\n    C(4) 1\n"
     "GAS_PHASE 1-3\n    -fixed_volume\n    -volume 0.5\n    CO2(g) 0.01\n",
     "    -dump_full_precision true\n", 1e-10, 1e-16},
};

INSTANTIATE_TEST_SUITE_P(Column, DumpRestart, ::testing::ValuesIn(restart_cases),
                         [](const ::testing::TestParamInfo<restart_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DumpFile, DumpAtTheLastShiftRestartsWithNothingLeft) {
    // A dump taken after the last shift names the shift after it; read back, the run checks
    // its input, equilibrates the cells and has no shift left to make.
    const std::string database = read_file(source_path("tests/data/test.dat"));
    std::string dir;
    const program_run first =
        run_vorlian(column_input("    -shifts 2\n    -dump column.dmp\n    -dump_frequency 2\n"),
                    database, &dir);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const std::string dump = read_file(dir + "/column.dmp");
    ASSERT_NE(dump.find("-dump_restart    3"), std::string::npos) << dump;
    const std::string command = "cd " + dir + " && " + VORLIAN_BINARY +
                                " column.dmp restart.out db.dat < /dev/null > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_file(dir + "/restart.out");
    const std::string out = read_file(dir + "/restart.out");
    EXPECT_EQ(out.find("Starting shift for transport"), std::string::npos) << out;
    EXPECT_EQ(out.find("Transport step"), std::string::npos) << out;
}

}  // namespace
}  // namespace vorlian
