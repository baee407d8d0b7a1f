// SOLUTION_SPREAD through the whole program, and malformed tables in bulk: the speciation of
// a table's solutions must equal that of the same solutions written as SOLUTION blocks, and
// no table, however broken, may crash or hang the reader.
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "driver/driver.h"
#include "messages/messages.h"
#include "spread_helpers.h"

namespace vorlian {

namespace {

// Four solutions as a table: defaults, a units line with a constraint, an "as" formula and a
// redox couple, a description column, a temperature column and a row without number.
const char* const table_input =
    "TITLE Solutions from a table.\n"
    "SOLUTION_SPREAD\n"
    "    -units mg/kgw\n"
    "Number\tDescription\ttemp\tpH\tpe\tCa\tNa\tCl\tAlkalinity\tS(6)\tFe(2)\tFe(3)\tredox\n"
    "\t\t\t\t\t\t\tmg/kgw charge\tmg/kgw as HCO3\tmmol/kgw\t\tmg/kgw Fe(2)/Fe(3)\t\n"
    "1\tHard water\t\t7.5\t\t40\t\t71\t122\t\t\t\t\n"
    "2\tWarm, salty\t40\t8.1\t\t8\t230\t355\t30.5\t2\t\t\t\n"
    "\tUnnumbered\t\t7\t\t4\t23\t35.5\t\t\t\t\t\n"
    "4\tIron\t\t6.5\t2\t\t\t\t\t\t0.56\t0.056\tFe(2)/Fe(3)\n"
    "END\n";

// The same solutions as SOLUTION blocks. The row without number is solution 5: the next
// number above those in use.
const char* const block_input =
    "TITLE Solutions from a table.\n"
    "SOLUTION 1 Hard water\n"
    "    -units mg/kgw\n"
    "    pH 7.5\n"
    "    Ca 40\n"
    "    Cl 71 mg/kgw charge\n"
    "    Alkalinity 122 mg/kgw as HCO3\n"
    "SOLUTION 2 Warm, salty\n"
    "    -units mg/kgw\n"
    "    -temp 40\n"
    "    pH 8.1\n"
    "    Ca 8\n"
    "    Na 230\n"
    "    Cl 355 mg/kgw charge\n"
    "    Alkalinity 30.5 mg/kgw as HCO3\n"
    "    S(6) 2 mmol/kgw\n"
    "SOLUTION 5 Unnumbered\n"
    "    -units mg/kgw\n"
    "    pH 7\n"
    "    Ca 4\n"
    "    Na 23\n"
    "    Cl 35.5 mg/kgw charge\n"
    "SOLUTION 4 Iron\n"
    "    -units mg/kgw\n"
    "    -redox Fe(2)/Fe(3)\n"
    "    pH 6.5\n"
    "    pe 2\n"
    "    Fe(2) 0.56\n"
    "    Fe(3) 0.056 mg/kgw Fe(2)/Fe(3)\n"
    "END\n";

// The results part of an output file: everything after the echo of the input.
std::string results(const std::string& output) {
    const std::size_t at = output.find("Beginning of initial solution calculations.");
    return at == std::string::npos ? std::string() : output.substr(at);
}

TEST(SpreadProgram, ATableIsSpeciatedExactlyAsTheSameSolutionBlocks) {
    const std::string database = read_file(source_path("tests/data/test.dat"));
    ASSERT_FALSE(database.empty());
    const program_run blocks = run_vorlian(block_input, database);
    const program_run table = run_vorlian(table_input, database);
    ASSERT_EQ(0, blocks.exit_code) << blocks.screen;
    ASSERT_EQ(0, table.exit_code) << table.screen << table.output;
    ASSERT_FALSE(results(blocks.output).empty()) << blocks.output;
    EXPECT_EQ(results(blocks.output), results(table.output));
    EXPECT_EQ(std::string::npos, table.output.find("ERROR")) << table.output;

    // Hand conversions of the table's cells with the database's weights (Ca 40, Na 23,
    // Cl 35.5, Fe 56, HCO3 61 g/mol): per kg of water there is no solute correction, so the
    // printed molalities are the quotients to the four digits shown.
    const std::string out = results(table.output);
    for (const char* const expected : {
             "Initial solution 1.\tHard water",
             "\tCa                1.000e-03   1.000e-03",  // 40 mg / 40 g/mol
             "\tAlkalinity        2.000e-03   2.000e-03",  // 122 mg / 61 g/eq
             "Initial solution 2.\tWarm, salty",
             "\tNa                1.000e-02   1.000e-02",  // 230 mg / 23 g/mol
             "\tS(6)              2.000e-03   2.000e-03",  // 2 mmol/kgw
             "Temperature (deg C)  =  40.000",
             "Initial solution 4.\tIron",
             "\tFe(2)             1.000e-05   1.000e-05",  // 0.56 mg / 56 g/mol
             "\tFe(3)             1.000e-06   1.000e-06",  // 0.056 mg / 56 g/mol
             "Initial solution 5.\tUnnumbered",
         }) {
        EXPECT_NE(std::string::npos, out.find(expected)) << expected << "\n" << out;
    }
}

TEST(SpreadProgram, AMalformedTableStopsTheRunBeforeAnyCalculation) {
    const std::string database = read_file(source_path("tests/data/test.dat"));
    const program_run run = run_vorlian(
        "SOLUTION_SPREAD\n"
        "Number\tCa\t13\twater\n"
        "1\tlots\t-5\t1\n"
        "W2\t1\t-5\t0\n"
        "END\n",
        database);
    EXPECT_EQ(1, run.exit_code) << run.screen;
    EXPECT_NE(std::string::npos, run.output.find("ERROR: Concentration data error for Ca"));
    EXPECT_NE(std::string::npos, run.output.find("ERROR: Expecting element name."));
    EXPECT_NE(std::string::npos, run.output.find("ERROR: Expected solution number or number "
                                                 "range in 'number' column, found:  W2."));
    EXPECT_NE(std::string::npos, run.output.find("Calculations terminating due to input errors."));
    EXPECT_EQ(std::string::npos, run.output.find("Beginning of initial solution calculations."));
}

// ---- Malformed tables in bulk

class SpreadFuzz : public fresh_state {};

// Cells that are likely to meet every branch: option words with and without dash, numbers of
// every shape, units, constraints, couples, isotope names, empty text and junk.
const char* const vocabulary[] = {
    "",
    "Ca",
    "Na",
    "Cl",
    "pH",
    "pe",
    "PE",
    "number",
    "Number",
    "temp",
    "-temp",
    "-t",
    "dens",
    "-d",
    "units",
    "-units",
    "unit",
    "redox",
    "-redox",
    "water",
    "-w",
    "isotope",
    "-iso",
    "uncertainty",
    "-unc",
    "uncertainties",
    "isotope_uncertainty",
    "description",
    "desc",
    "-des",
    "-",
    ".",
    "-.",
    "1",
    "-1",
    "2.5",
    "1e400",
    "-1e400",
    "nan",
    "inf",
    "0",
    "1-3",
    "3-1",
    "5-",
    "-5-",
    "13C",
    "13",
    "13c",
    "34S(-2)",
    "1,2-DCE",
    "Sample id",
    "sample",
    "mg/l",
    "mmol/kgw",
    "meq/l",
    "ppm",
    "ug/kgs",
    "kg",
    "mg/kg water",
    "charge",
    "Calcite",
    "Calcite x",
    "as",
    "as HCO3",
    "gfw",
    "gfw x",
    "Fe(2)/Fe(3)",
    "Fe(2)/S(6)",
    "Fe(",
    "/",
    "(",
    "[",
    "]",
    "+",
    "*",
    "\xc2\xb5g/l",
    "\r",
    "Alkalinity",
    "Alk",
    "Fe(+3)",
    "S(6) S(-2)",
    "x y z",
    "-colour",
};

std::string random_line(std::mt19937& random) {
    std::uniform_int_distribution<int> cell_count(1, 9);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(vocabulary)) - 1);
    std::uniform_int_distribution<int> separator(0, 9);
    std::string text;
    const int cells = cell_count(random);
    for (int i = 0; i < cells; ++i) {
        if (i > 0) {
            // Mostly tabs; sometimes blanks, two tabs or nothing between the cells.
            const int s = separator(random);
            text += s < 6 ? "\t" : s < 8 ? " " : s < 9 ? "\t\t" : "";
        }
        text += vocabulary[pick(random)];
    }
    return text;
}

TEST_F(SpreadFuzz, MalformedTablesNeverCrashAndEndAtTheNextKeyword) {
    std::mt19937 random(20040506);  // fixed seed: the same tables on every run
    std::uniform_int_distribution<int> line_count(0, 7);
    for (int table = 0; table < 1500; ++table) {
        init_all();
        screen = nullptr;
        output_file = nullptr;
        std::string input = "SOLUTION_SPREAD\n";
        const int lines = line_count(random);
        for (int i = 0; i < lines; ++i) {
            input += random_line(random) + "\n";
        }
        SCOPED_TRACE(input);
        input += "SOLUTION 99\n    Ca 1\nEND\n";
        EXPECT_NO_THROW(read_input(input));

        // The block ended at the SOLUTION keyword, whose solution was read.
        const solution* const last = find_solution(99);
        ASSERT_NE(nullptr, last);
        ASSERT_EQ(1u, last->analyses.size());
        EXPECT_GE(input_error_count, 0);
        // Every stored solution is one the later steps can use: its analyses have units and
        // a couple that exists, and the table is in number order.
        for (std::size_t i = 0; i < solutions.size(); ++i) {
            const solution& s = *solutions[i];
            if (i > 0) {
                EXPECT_LE(solutions[i - 1]->user_number, s.user_number);
            }
            ASSERT_GE(s.default_redox, 0);
            ASSERT_LT(s.default_redox, static_cast<int>(s.redox_couples.size()));
            EXPECT_GT(s.mass_water, 0.0);
            for (const analysis_entry& e : s.analyses) {
                EXPECT_FALSE(e.name.empty());
                EXPECT_FALSE(e.units.empty()) << e.name;
                ASSERT_GE(e.redox_index, 0) << e.name;
                ASSERT_LT(e.redox_index, static_cast<int>(s.redox_couples.size())) << e.name;
            }
        }
    }
}

}  // namespace

}  // namespace vorlian
