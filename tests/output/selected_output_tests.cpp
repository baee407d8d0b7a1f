// Tests of the selected-output file: the SELECTED_OUTPUT options, the heading line, one row
// per calculation, the cell formats and the values written for entities that are absent.
// Every table is also read the way a spreadsheet or data-frame reader reads it: the same
// number of tab-separated fields on every line and a number in every data cell.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "output/output_test_helpers.h"

namespace vorlian {
namespace {

const std::string nacl = "SOLUTION 1\n pH 7\n Na 10\n Cl 10\n";

std::vector<std::string> trimmed_cells(const std::vector<std::string>& cells) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        out.push_back(trimmed(cells[i]));
    }
    return out;
}

// Checks the shape a data-frame reader needs: every line has as many fields as the heading
// line, ends with the empty field after the last tab, and every data cell is a number.
void expect_regular_table(const std::vector<std::vector<std::string>>& table,
                          const std::size_t first_data_row = 1) {
    ASSERT_FALSE(table.empty());
    const std::size_t width = table[0].size();
    for (std::size_t r = 0; r < table.size(); ++r) {
        SCOPED_TRACE("line " + std::to_string(r + 1));
        EXPECT_EQ(width, table[r].size());
        EXPECT_TRUE(table[r].back().empty());
        if (r < first_data_row) {
            continue;
        }
        for (std::size_t c = 0; c + 1 < table[r].size(); ++c) {
            // The calculation state is the one text column ("i_soln", "react", ...).
            if (trimmed(table[0][c]) == "state") {
                EXPECT_FALSE(trimmed(table[r][c]).empty());
                continue;
            }
            double value = 0.0;
            EXPECT_TRUE(parse_number(table[r][c], value))
                << "column " << c + 1 << ": '" << table[r][c] << "'";
        }
    }
}

struct heading_case {
    const char* name;
    std::string block;                  // the SELECTED_OUTPUT block
    std::vector<std::string> headings;  // expected headings, in order
};

class SelectedOutputHeadings : public ::testing::TestWithParam<heading_case> {};

TEST_P(SelectedOutputHeadings, ColumnsInTheirFixedOrder) {
    const heading_case& c = GetParam();
    const scratch_run r = run_in_scratch(c.block + nacl + "END\n", test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const auto table = split_table(r.selected);
    ASSERT_EQ(2u, table.size()) << r.selected;
    EXPECT_EQ(c.headings, trimmed_cells(table[0]));
    // Headings are right-aligned in 12 characters, longer names are written whole.
    for (std::size_t i = 0; i + 1 < table[0].size(); ++i) {
        EXPECT_EQ(std::max<std::size_t>(12, trimmed(table[0][i]).size()), table[0][i].size())
            << table[0][i];
    }
    expect_regular_table(table);
}

const std::vector<std::string> default_ids = {"sim",  "state", "soln", "dist_x",
                                              "time", "step",  "pH",   "pe"};

std::vector<std::string> with_default_ids(const std::vector<std::string>& more) {
    std::vector<std::string> all = default_ids;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SelectedOutputHeadings,
    ::testing::Values(
        heading_case{"FileOnly", "SELECTED_OUTPUT\n -file selected.out\n", default_ids},
        heading_case{"ResetFalseThenPh", "SELECTED_OUTPUT\n -reset false\n -ph true\n", {"pH"}},
        heading_case{"ResetTrue",
                     "SELECTED_OUTPUT\n -reset true\n",
                     {"sim", "state", "soln", "dist_x", "time", "step", "pH", "pe", "reaction",
                      "temp", "Alk", "mu", "mass_H2O", "charge", "pct_err"}},
        // The order of the options does not matter: identifiers come in their fixed order,
        // then the lists.
        heading_case{"ChosenIdentifiersKeepTheirOrder",
                     "SELECTED_OUTPUT\n -reset false\n -percent_error\n -totals Na Cl\n"
                     " -temperature true\n -ph\n -mu true\n -sim\n",
                     {"sim", "pH", "temp", "mu", "pct_err", "Na", "Cl"}},
        heading_case{
            "AllLists",
            "SELECTED_OUTPUT\n -reset false\n -si Halite\n -gases CO2(g) O2(g)\n"
            " -equilibrium_phases Calcite\n -activities Na+\n -molalities Cl- NaCl\n"
            " -totals Na\n -kinetic_reactants Calcite\n -solid_solutions Calcite\n",
            {"Na", "m_Cl-", "m_NaCl", "la_Na+", "Calcite", "d_Calcite", "si_Halite", "pressure",
             "total mol", "volume", "g_CO2(g)", "g_O2(g)", "k_Calcite", "dk_Calcite", "s_Calcite"}},
        // Synonyms of the list options, and names continued on a line without an option.
        heading_case{"SynonymsAndContinuationLines",
                     "SELECTED_OUTPUT\n -reset false\n -mol Na+\n Cl-\n -pure Halite\n"
                     " -saturation_indices Calcite\n",
                     {"m_Na+", "m_Cl-", "Halite", "d_Halite", "si_Calcite"}},
        heading_case{"DefaultIdentifiersThenTotals", "SELECTED_OUTPUT\n -totals Na\n",
                     with_default_ids({"Na"})}),
    [](const ::testing::TestParamInfo<heading_case>& info) { return info.param.name; });

TEST(SelectedOutput, RowValuesOfANaclSolution) {
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -reset true\n -totals Na Cl Ca\n -molalities Na+ Ca+2\n"
        " -activities H+ Ca+2 H2O\n -si Halite Calcite\n" +
            nacl + "END\n",
        test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const auto table = split_table(r.selected);
    expect_regular_table(table);
    const auto row = table_row(table, 1);
    ASSERT_FALSE(row.empty());
    // Identifiers of an initial solution calculation.
    EXPECT_EQ("i_soln", trimmed(table[1][1]));
    EXPECT_DOUBLE_EQ(1.0, row.at("sim"));
    EXPECT_DOUBLE_EQ(1.0, row.at("soln"));
    for (const char* column : {"dist_x", "time", "step", "reaction"}) {
        EXPECT_DOUBLE_EQ(-99.0, row.at(column)) << column;
    }
    EXPECT_DOUBLE_EQ(7.0, row.at("pH"));
    EXPECT_DOUBLE_EQ(4.0, row.at("pe"));
    EXPECT_DOUBLE_EQ(25.0, row.at("temp"));
    EXPECT_DOUBLE_EQ(1.0, row.at("mass_H2O"));
    // 10 mmol of Na and Cl in 1 kg of water; the ion pair NaCl takes about 0.26 per cent
    // (log K -0.5 at activities near 0.009): Na+ between 0.0099 and 0.01.
    expect_close(0.01, row.at("Na"), 1e-6);
    expect_close(0.01, row.at("Cl"), 1e-6);
    EXPECT_GT(row.at("m_Na+"), 0.0099);
    EXPECT_LT(row.at("m_Na+"), 0.01);
    // Calcium is not in the solution: its total and molality are 0, its log activity and
    // the saturation index of calcite carry the "absent" value.
    EXPECT_DOUBLE_EQ(0.0, row.at("Ca"));
    EXPECT_DOUBLE_EQ(0.0, row.at("m_Ca+2"));
    // "%12.4e" keeps five digits: -999.999 is written -1.0000e+03.
    expect_close(-999.999, row.at("la_Ca+2"), 1e-5);
    EXPECT_DOUBLE_EQ(-999.999, row.at("si_Calcite"));
    // pH 7 fixed: log activity of H+ is -7. Water: 1 - 0.017 x 0.02 mol/kgw of solutes
    // gives log a(H2O) = -1.48e-4 (within 2 per cent: ion pairing and H+/OH- aside).
    expect_close(-7.0, row.at("la_H+"), 0.0, 1e-6);
    expect_close(std::log10(1.0 - 0.017 * 0.02), row.at("la_H2O"), 0.02);
    // The cell formats: "%12g" for pH, "%12.3f" for temp, "%12.4e" for lists, "%12.4f" for
    // saturation indices, "%12d" for -99.
    EXPECT_EQ("           7", table[1][6]);
    EXPECT_EQ("      25.000", table[1][9]);
    EXPECT_EQ("  1.0000e-02", table[1][15]);
    EXPECT_EQ("   -999.9990", table[1][table[1].size() - 2]);
    EXPECT_EQ("         -99", table[1][8]);
}

TEST(SelectedOutput, HighPrecisionWidensEveryCell) {
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -high_precision true\n -temp\n -totals Na\n -si Halite\n" + nacl +
            "END\n",
        test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const auto table = split_table(r.selected);
    ASSERT_EQ(2u, table.size());
    expect_regular_table(table);
    for (const auto& line : table) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            EXPECT_EQ(20u, line[i].size()) << "'" << line[i] << "'";
        }
    }
    // sim, state, soln, dist_x, time, step, pH, pe, temp, Na, si_Halite.
    const std::vector<std::string>& row = table[1];
    EXPECT_EQ("                   1", row[0]);
    EXPECT_EQ("              i_soln", row[1]);
    EXPECT_EQ("                 -99", row[4]);
    EXPECT_EQ("  7.000000000000e+00", row[6]);
    EXPECT_EQ("  2.500000000000e+01", row[8]);
    EXPECT_EQ("  1.000000000000e-02", row[9]);
}

TEST(SelectedOutput, OneHeadingLineAndOneRowPerCalculation) {
    // Two simulations share one SELECTED_OUTPUT definition: the heading line is written
    // once; SOLUTION 1-3 is one calculation, stored three times.
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -reset false\n -sim\n -soln\n -ph\nSOLUTION 1-3\n pH 6\n Na 1\n"
        " Cl 1\nSOLUTION 5\n pH 8\nEND\nSOLUTION 7\n pH 9\n Na 2\n Cl 2\nEND\n",
        test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const auto table = split_table(r.selected);
    ASSERT_EQ(4u, table.size()) << r.selected;
    expect_regular_table(table);
    const struct { double sim, soln, ph; } expected[] = {{1, 1, 6}, {1, 5, 8}, {2, 7, 9}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto row = table_row(table, i + 1);
        EXPECT_DOUBLE_EQ(expected[i].sim, row.at("sim"));
        EXPECT_DOUBLE_EQ(expected[i].soln, row.at("soln"));
        EXPECT_DOUBLE_EQ(expected[i].ph, row.at("pH"));
    }
}

TEST(SelectedOutput, SecondBlockKeepsTheFileAndWritesANewHeadingLine) {
    const scratch_run r =
        run_in_scratch("SELECTED_OUTPUT\n -file table.txt\n -reset false\n -ph\n" + nacl +
                           "END\nSELECTED_OUTPUT\n -pe\n" + nacl + "END\n",
                       test_database(), "table.txt");
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const auto table = split_table(r.selected);
    ASSERT_EQ(4u, table.size()) << r.selected;
    EXPECT_EQ((std::vector<std::string>{"pH"}), trimmed_cells(table[0]));
    EXPECT_EQ((std::vector<std::string>{"pH", "pe"}), trimmed_cells(table[2]));
    expect_regular_table({table[0], table[1]});
    expect_regular_table({table[2], table[3]});
}

TEST(SelectedOutput, SwitchedOffWritesNothing) {
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -selected_output false\n" + nacl + "END\n", test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    EXPECT_EQ("", r.selected);
}

struct warning_case {
    const char* name;
    std::string block;
    std::string message;                // expected warning text
    std::vector<std::string> headings;  // headings that remain
};

class SelectedOutputWarnings : public ::testing::TestWithParam<warning_case> {};

TEST_P(SelectedOutputWarnings, UnknownNamesWarnAndKeepNeutralCells) {
    const warning_case& c = GetParam();
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -reset false\n" + c.block + nacl + "END\n", test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    EXPECT_NE(std::string::npos, r.run.output.find("WARNING: " + c.message)) << r.run.output;
    const auto table = split_table(r.selected);
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(c.headings, trimmed_cells(table[0]));
    expect_regular_table(table);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SelectedOutputWarnings,
    ::testing::Values(
        warning_case{"LowerCaseElement",
                     " -totals na Na\n",
                     "Expected element name to begin with upper case letter.",
                     {"Na"}},
        warning_case{"LowerCaseSpecies",
                     " -molalities na+\n",
                     "Expected species name to begin with upper case letter.",
                     {}},
        warning_case{"UnknownMaster", " -totals Xx\n", "Did not find master species, Xx.", {"Xx"}},
        warning_case{
            "UnknownSpecies", " -activities Xyz+\n", "Did not find species, Xyz+.", {"la_Xyz+"}},
        warning_case{
            "UnknownPhase", " -si Nophase\n", "Did not find phase, Nophase.", {"si_Nophase"}},
        warning_case{"UndefinedIsotopeRatio",
                     " -isotopes R(13C)\n",
                     "Did not find isotope_ratio definition for R(13C) in -isotopes of "
                     "SELECTED_OUTPUT.\nR(13C) must be defined in ISOTOPE_RATIO data block.",
                     {"I_R(13C)"}},
        warning_case{"UndefinedCalculatedValue",
                     " -calculate_values foo\n",
                     "Did not find calculate_values definition for foo in -calculate_values "
                     "of SELECTED_OUTPUT.\nfoo must be defined in CALCULATE_VALUES data block.",
                     {"V_foo"}}),
    [](const ::testing::TestParamInfo<warning_case>& info) { return info.param.name; });

TEST(SelectedOutput, AbsentEntitiesGiveTheirNeutralValues) {
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -reset false\n -totals Xx\n -activities Xyz+\n -si Nophase\n"
        " -equilibrium_phases Calcite\n -gases CO2(g)\n -kinetic_reactants Calcite\n"
        " -solid_solutions Calcite\n -isotopes R(13C)\n -calculate_values foo\n" +
            nacl + "END\n",
        test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const auto table = split_table(r.selected);
    const auto row = table_row(table, 1);
    ASSERT_FALSE(row.empty());
    const struct {
        const char* column;
        double value;
    } expected[] = {{"Xx", 0.0},
                    {"la_Xyz+", -999.999},
                    {"si_Nophase", -999.999},
                    {"Calcite", 0.0},
                    {"d_Calcite", 0.0},
                    {"pressure", 0.0},
                    {"total mol", 0.0},
                    {"volume", 0.0},
                    {"g_CO2(g)", 0.0},
                    {"k_Calcite", 0.0},
                    {"dk_Calcite", 0.0},
                    {"s_Calcite", 0.0},
                    {"I_R(13C)", -9999.999},
                    {"V_foo", -9999.999}};
    for (const auto& e : expected) {
        ASSERT_TRUE(row.count(e.column)) << e.column;
        // Cells hold five significant digits: -9999.999 prints as -1.0000e+04.
        expect_close(e.value, row.at(e.column), 1e-4, 1e-30);
    }
}

// Kinetic columns row by row over two simulations, each a first-order decay of a salt
// reactant, dM/dt = -k M with k = 1e-3 1/s, so M(t) = M0 exp(-k t) and the step's reacted
// amount is M0 (1 - exp(-k t)). Rows without reactants (the initial solutions) must hold 0
// and 0, also the second simulation's, after the first left its reactants in the working copy.
TEST(SelectedOutput, KineticColumnsOnlyWhereReactantsReact) {
    const std::string body = " -start\n 10 rate = PARM(1) * M\n 20 SAVE rate * TIME\n -end\n";
    const std::string rate = "RATES\nSalt\n" + body + "Salt2\n" + body;
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -reset false\n -kinetic_reactants Salt Salt2\n" + rate + nacl +
            "KINETICS 1\nSalt\n -formula Halite\n -m 1e-3\n -parms 1e-3\n -tol 1e-10\n"
            "-steps 200\nEND\n"
            "SOLUTION 2\n pH 7\n Na 1\n Cl 1\n"
            "KINETICS 2\nSalt2\n -formula Halite\n -m 2e-3\n -parms 1e-3\n -tol 1e-10\n"
            "-steps 500\nEND\n",
        test_database());
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    const auto table = split_table(r.selected);
    expect_regular_table(table);
    ASSERT_EQ(5u, table.size()) << r.selected;
    const double m1 = 1e-3 * std::exp(-1e-3 * 200.0);
    const double m2 = 2e-3 * std::exp(-1e-3 * 500.0);
    const struct {
        const char* name;
        std::size_t row;
        double k_salt, dk_salt, k_salt2, dk_salt2;
    } cases[] = {
        {"first initial solution", 1, 0.0, 0.0, 0.0, 0.0},
        {"first batch step", 2, m1, 1e-3 - m1, 0.0, 0.0},
        {"second initial solution", 3, 0.0, 0.0, 0.0, 0.0},
        {"second batch step", 4, 0.0, 0.0, m2, 2e-3 - m2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = table_row(table, c.row);
        ASSERT_FALSE(row.empty());
        expect_close(c.k_salt, row.at("k_Salt"), 1e-4, 1e-30);
        expect_close(c.dk_salt, row.at("dk_Salt"), 1e-4, 1e-30);
        expect_close(c.k_salt2, row.at("k_Salt2"), 1e-4, 1e-30);
        expect_close(c.dk_salt2, row.at("dk_Salt2"), 1e-4, 1e-30);
    }
}

TEST(SelectedOutput, UnknownOptionIsAnInputError) {
    const scratch_run r =
        run_in_scratch("SELECTED_OUTPUT\n -bogus\n" + nacl + "END\n", test_database());
    EXPECT_EQ(1, r.run.exit_code);
    EXPECT_NE(std::string::npos,
              without_locations(r.run.output)
                  .find("ERROR: Unknown input in SELECTED_OUTPUT keyword.\nERROR:  -bogus"))
        << r.run.output;
    EXPECT_NE(std::string::npos,
              r.run.output.find("ERROR: Calculations terminating due to input errors."));
}

TEST(SelectedOutput, UnopenableFileIsAnInputError) {
    const scratch_run r = run_in_scratch(
        "SELECTED_OUTPUT\n -file no/such/folder/sel.txt\n" + nacl + "END\n", test_database());
    EXPECT_EQ(1, r.run.exit_code);
    EXPECT_NE(std::string::npos,
              r.run.output.find("ERROR: Can't open file, no/such/folder/sel.txt."))
        << r.run.output;
}

}  // namespace
}  // namespace vorlian
