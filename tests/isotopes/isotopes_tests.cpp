// Tests of the isotope blocks, the expansion of solution isotope ratios, the moles of isotopes,
// calculated values, isotope ratios and alphas, and their listings.
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "solver/solver.h"

namespace vorlian {
namespace {

// Ratio of 13C to 12C of the standard in tests/data/isotopes.dat.
constexpr double standard_13c = 0.0111802;

class IsotopeTest : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    // Reads the isotope database and completes it, as the driver does before simulation 1.
    void read_isotope_database() {
        use_input_text(read_file(source_path("tests/data/isotopes.dat")));
        reading_database = true;
        read_simulation();
        reading_database = false;
        ASSERT_EQ(0, input_error_count) << capture->text();
        ASSERT_TRUE(consistency_pass()) << capture->text();
    }

    // Reads `text` as the input of simulation 1 (no consistency pass).
    void read_input(const std::string& text) {
        use_input_text(text);
        simulation_number = 1;
        read_simulation();
    }

    std::unique_ptr<capture_output> capture;
};

// ---- Readers

TEST_F(IsotopeTest, IsotopesBlockDefinesMajorAndMinorIsotopes) {
    read_input(
        "ISOTOPES\n"
        "C\n"
        "    -isotope [13C] permil 0.0111802\n"
        "    -isotope [14C] pmc 1.2e-12\n"
        "H\n"
        "    -isotope T TU 1e-18\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << capture->text();
    struct expected_isotope {
        const char* name;
        bool is_minor;
        const char* element;
        const char* units;
        double standard_ratio;
    };
    const expected_isotope table[] = {
        {"C", false, "C", "", 0.0},           {"[13C]", true, "C", "permil", 0.0111802},
        {"[14C]", true, "C", "pmc", 1.2e-12}, {"H", false, "H", "", 0.0},
        {"T", true, "H", "TU", 1e-18},
    };
    for (const expected_isotope& e : table) {
        SCOPED_TRACE(e.name);
        const master_isotope* iso = master_isotope_search(e.name);
        ASSERT_NE(nullptr, iso);
        EXPECT_EQ(e.is_minor, iso->is_minor);
        ASSERT_NE(nullptr, iso->element);
        EXPECT_EQ(e.element, iso->element->name);
        EXPECT_EQ(e.units, iso->units);
        EXPECT_DOUBLE_EQ(e.standard_ratio, iso->standard_ratio);
    }
}

TEST_F(IsotopeTest, BadBlockLinesGiveTheirMessagesAndCount) {
    struct bad_case {
        const char* input;
        const char* message;
        int errors;
    };
    const bad_case cases[] = {
        {"ISOTOPES\n    -isotope [13C] permil 0.01\nEND\n",
         "The element of which this isotope is a minor isotope has not been defined,", 1},
        {"ISOTOPES\nC\n    -isotope [13C]\nEND\n", "Expecting units for isotopic values,", 1},
        {"ISOTOPES\nC\n    -isotope [13C] permil\nEND\n", "Expecting isotope ratio of standard,",
         1},
        {"ISOTOPES\nC\n    -isotope [13C] permil abc\nEND\n",
         "Expecting isotope ratio of standard,", 1},
        {"ISOTOPES\nC\n    -nonsense\nEND\n", "Unknown option.", 1},
        {"CALCULATE_VALUES\n    -bogus\nEND\n", "Unknown input in CALCULATE_VALUE keyword.", 2},
        {"ISOTOPE_RATIOS\nR13\nEND\n",
         "Expecting a name of isotope for an isotope_ratio definition, R13", 1},
        {"ISOTOPE_RATIOS\n    -x\nEND\n", "Unknown input in ISOTOPE_RATIOS keyword.", 2},
        {"ISOTOPE_ALPHAS\n    -x\nEND\n", "Unknown input in ISOTOPE_ALPHAS keyword.", 2},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.input);
        capture.reset();  // the new capture must not save the old one's stream
        init_all();
        capture = std::make_unique<capture_output>();
        read_input(c.input);
        EXPECT_EQ(c.errors, input_error_count);
        EXPECT_NE(std::string::npos, capture->text().find(c.message)) << capture->text();
    }
}

TEST_F(IsotopeTest, TotalIsMajorIsOnlyAWarning) {
    read_input("ISOTOPES\nC\n    -total_is_major\nEND\n");
    EXPECT_EQ(0, input_error_count);
    EXPECT_NE(std::string::npos,
              capture->text().find("Obsolete identifier. The total of the element must be the "
                                   "sum of all isotopes."));
}

TEST_F(IsotopeTest, CalculateValuesJoinsProgramLinesAndRedefinitionReplacesThem) {
    read_input(
        "CALCULATE_VALUES\n"
        "Two\n"
        "  10 A = 1\n"
        "  20 SAVE A + 1\n"
        "  -end\n"
        "Three\n"
        "  -start\n"
        "  10 SAVE 3\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    const calculate_value* two = calculate_value_search("two");
    ASSERT_NE(nullptr, two);
    EXPECT_EQ("Two", two->name);
    EXPECT_EQ(";  10 A = 1;  20 SAVE A + 1", two->program_text);
    EXPECT_TRUE(two->newly_defined);
    read_input("CALCULATE_VALUES\nTWO\n  10 SAVE 22\nEND\n");
    EXPECT_EQ(two, calculate_value_search("Two"));  // redefined in place
    EXPECT_EQ("TWO", two->name);
    EXPECT_EQ(";  10 SAVE 22", two->program_text);
    EXPECT_EQ(2u, calculate_value_table.size());
}

TEST_F(IsotopeTest, StoresKeepOrResetExistingRecords) {
    isotope_ratio* r = isotope_ratio_store("R_13C", true);
    r->isotope = "[13C]";
    EXPECT_EQ(r, isotope_ratio_store("r_13c", false));
    EXPECT_EQ("[13C]", r->isotope);
    EXPECT_EQ(r, isotope_ratio_store("R_13c", true));
    EXPECT_EQ("", r->isotope);
    EXPECT_EQ("R_13c", r->name);
    // Isotope names are exact: [13C] and [13c] are two isotopes.
    EXPECT_NE(master_isotope_store("[13C]", false), master_isotope_store("[13c]", false));
}

// ---- Unit conversion

TEST(ConvertIsotope, GivesTheRatioInTheIsotopeUnits) {
    struct conversion {
        const char* units;
        double standard;
        double ratio;
        double expected;  // worked out by hand from the definition of each unit
    };
    const conversion table[] = {
        // delta = (R / R_std - 1) * 1000: R = 0.99 R_std is -10 permil.
        {"permil", standard_13c, 0.99 * standard_13c, -10.0},
        {"PERMIL", 2.0, 2.002, 1.0},
        // percent of the standard (modern carbon).
        {"pmc", 1.2e-12, 0.6e-12, 50.0},
        {"pct", 0.5, 0.25, 50.0},
        // tritium units and pCi/L: multiples of the standard.
        {"TU", 1e-18, 7e-18, 7.0},
        {"pCi/L", 3.2e-18, 6.4e-18, 2.0},
    };
    for (const conversion& c : table) {
        SCOPED_TRACE(c.units);
        master_isotope iso;
        iso.units = c.units;
        iso.standard_ratio = c.standard;
        // Rounding of R / R_std only: a few ulps of the result.
        expect_close(c.expected, convert_isotope(iso, c.ratio), 1e-12, 1e-12);
    }
}

TEST_F(IsotopeTest, ConvertIsotopeStopsOnUnknownUnits) {
    master_isotope iso;
    iso.units = "ppm";
    iso.standard_ratio = 1.0;
    EXPECT_THROW(convert_isotope(iso, 1.0), stop_run);
    EXPECT_NE(std::string::npos,
              capture->text().find("Did not recognize isotope units in convert_isotope, ppm"));
}

// ---- Calculated values

TEST_F(IsotopeTest, LaterValuesUseEarlierOnesThroughCalcValue) {
    read_input(
        "CALCULATE_VALUES\n"
        "a\n  10 SAVE 2\n  -end\n"
        "b\n  10 SAVE CALC_VALUE(\"A\") * 3\n  -end\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    calculate_values();
    EXPECT_DOUBLE_EQ(2.0, calculate_value_output("a"));
    EXPECT_DOUBLE_EQ(6.0, calculate_value_output("B"));
    EXPECT_DOUBLE_EQ(6.0, calc_value_lookup("b"));
    EXPECT_EQ(0, input_error_count);
}

TEST_F(IsotopeTest, CalcValueOfUnknownOrLaterValueIsACountedError) {
    read_input(
        "CALCULATE_VALUES\n"
        "first\n  10 SAVE CALC_VALUE(\"second\") + CALC_VALUE(\"nowhere\")\n  -end\n"
        "second\n  10 SAVE 5\n  -end\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    calculate_values();
    EXPECT_EQ(2, input_error_count);
    const std::string out = capture->text();
    EXPECT_NE(std::string::npos,
              out.find("Calculated value used before it has been calculated, second.\n"
                       "Calculated values are evalutated in the order in which they were "
                       "defined."))
        << out;
    EXPECT_NE(std::string::npos, out.find("CALC_VALUE Basic function, nowhere not found."));
    // Both lookups give the undefined marker.
    EXPECT_DOUBLE_EQ(2 * undefined_value, calculate_value_output("first"));
    EXPECT_DOUBLE_EQ(5.0, calculate_value_output("second"));
    EXPECT_DOUBLE_EQ(undefined_value, calculate_value_output("third"));
}

TEST_F(IsotopeTest, ProgramWithoutSaveStopsTheRun) {
    read_input("CALCULATE_VALUES\nNoSave\n  10 A = 1\nEND\n");
    EXPECT_THROW(calculate_values(), stop_run);
    EXPECT_NE(std::string::npos, capture->text().find("Calculated value not SAVE'd for NoSave."));
}

TEST_F(IsotopeTest, BasicErrorInProgramStopsTheRun) {
    read_input("CALCULATE_VALUES\nBroken\n  10 SAVE 1 / \nEND\n");
    EXPECT_THROW(calculate_values(), stop_run);
    EXPECT_NE(std::string::npos, capture->text().find("Broken."));
}

// ---- Consistency steps

TEST_F(IsotopeTest, ConsistencyChecksNameMissingDefinitions) {
    read_isotope_database();
    read_input(
        "ISOTOPE_RATIOS\n"
        "R1  [13C]\n"
        "R2  [18O]\n"
        "ISOTOPE_ALPHAS\n"
        "A1\n"
        "A2  no_such_expression\n"
        "CALCULATE_VALUES\n"
        "A2\n  10 SAVE 1\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    consistency_isotope_ratios();
    consistency_isotope_alphas();
    const std::string out = capture->text();
    const char* messages[] = {
        "For ISOTOPE_RATIOS R1, did not find corresponding CALCULATE_VALUE definition",
        "For ISOTOPE_RATIO R2, did not find ISOTOPE definition for this isotope, [18O]",
        "For ISOTOPE_RATIO R2, did not find SOLUTION_MASTER_SPECIES for isotope, [18O]",
        "For ISOTOPE_RATIOS R2, did not find corresponding CALCULATE_VALUE definition",
        "For ISOTOPE_ALPHAS A1, did not find corresponding CALCULATE_VALUE definition",
        "For ISOTOPE_ALPHAS A2, did not find corresponding NAMED_EXPRESSION definition "
        "no_such_expression.",
    };
    for (const char* m : messages) {
        EXPECT_NE(std::string::npos, out.find(m)) << m;
    }
    EXPECT_EQ(6, input_error_count);
}

TEST_F(IsotopeTest, MinorIsotopeWithoutMasterSpeciesIsAnInputError) {
    read_isotope_database();
    read_input("ISOTOPES\nO\n    -isotope [18O] permil 2.0052e-3\nEND\n");
    consistency_isotope_masters();
    EXPECT_EQ(1, input_error_count);
    EXPECT_NE(std::string::npos,
              capture->text().find("Did not find master species for isotope, [18O]"));
    ASSERT_NE(nullptr, master_find("[13C]"));
    EXPECT_TRUE(master_find("[13C]")->is_isotope);
}

// The expanded entries of solution 1: (name, ratio, uncertainty).
struct expanded_entry {
    const char* name;
    double ratio;
    double uncertainty;
};

TEST_F(IsotopeTest, SolutionRatiosExpandToEveryValenceState) {
    read_isotope_database();
    read_input(
        "SOLUTION 1\n"
        "    13C   -10   0.1\n"
        "    56Fe  1.5   0.2\n"
        "    2H    -50\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    consistency_solution_isotopes();
    EXPECT_EQ(0, input_error_count) << capture->text();
    // C has the single valence state C(4); Fe has Fe(2) and Fe(3) (the database's Fe(+2)
    // and Fe(+3)), H has H(0) and H(1).
    const expanded_entry expected[] = {
        {"13C(4)", -10.0, 0.1},
        {"56Fe(2)", 1.5, 0.2},
        {"56Fe(3)", 1.5, 0.2},
        {"2H(0)", -50.0, value_not_given},
        {"2H(1)", -50.0, value_not_given},
    };
    const solution& sol = *solutions.at(0);
    ASSERT_EQ(std::size(expected), sol.isotopes.size());
    for (std::size_t i = 0; i < sol.isotopes.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const isotope_entry& e = sol.isotopes[i];
        EXPECT_EQ(expected[i].name, e.name);
        EXPECT_DOUBLE_EQ(expected[i].ratio, e.ratio);
        EXPECT_DOUBLE_EQ(expected[i].uncertainty, e.ratio_uncertainty);
        ASSERT_NE(nullptr, e.master);
        EXPECT_EQ(e.element_name, e.master->element->name);
        ASSERT_NE(nullptr, e.primary);
        EXPECT_TRUE(e.primary->is_primary);
        EXPECT_DOUBLE_EQ(0.0, e.total);
    }
}

TEST_F(IsotopeTest, ValenceStatesWrittenWithAPlusSignAreFound) {
    // Fe(+2) and Fe(2) are two spellings of one valence state.
    read_isotope_database();
    read_input(
        "SOLUTION 1\n"
        "    -isotope  56Fe(+2)  1.5  0.2\n"
        "    -isotope  56Fe(+3)  2.5\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    consistency_solution_isotopes();
    EXPECT_EQ(0, input_error_count) << capture->text();
    const solution& sol = *solutions.at(0);
    ASSERT_EQ(2u, sol.isotopes.size());
    EXPECT_EQ("56Fe(2)", sol.isotopes[0].name);
    EXPECT_DOUBLE_EQ(1.5, sol.isotopes[0].ratio);
    EXPECT_EQ("56Fe(3)", sol.isotopes[1].name);
    EXPECT_DOUBLE_EQ(2.5, sol.isotopes[1].ratio);
}

TEST_F(IsotopeTest, ExpansionFaultsAreReported) {
    read_isotope_database();
    struct expansion_case {
        const char* lines;
        const char* message;
        int errors;       // counted input errors
        double ratio_c4;  // resulting ratio of 13C(4); 0 = not checked
    };
    const expansion_case cases[] = {
        // The element line sets C(4) first, the valence-state line sets it again.
        {"    13C -10\n    13C(4) -12\n",
         "In isotope calculation: redefinition of isotope ratio for C(4).", 0, -12.0},
        {"    56Fe(2) 1.5\n", "Isotopic ratio not defined for element or valence state 56Fe(3).", 1,
         0.0},
        {"    13Xx -3\n", "In isotope calculation: element not defined: Xx.", 1, 0.0},
    };
    for (const expansion_case& c : cases) {
        SCOPED_TRACE(c.lines);
        solutions.clear();
        input_error_count = 0;
        capture.reset();
        capture = std::make_unique<capture_output>();
        read_input(std::string("SOLUTION 1\n") + c.lines + "END\n");
        ASSERT_EQ(0, input_error_count) << capture->text();
        consistency_solution_isotopes();
        EXPECT_EQ(c.errors, input_error_count);
        EXPECT_NE(std::string::npos, capture->text().find(c.message)) << capture->text();
        if (c.ratio_c4 != 0.0) {
            ASSERT_EQ(1u, solutions.at(0)->isotopes.size());
            EXPECT_DOUBLE_EQ(c.ratio_c4, solutions.at(0)->isotopes[0].ratio);
        }
    }
}

TEST_F(IsotopeTest, StoredSolutionEntriesTakeTheTotalsOfTheirValenceStates) {
    read_isotope_database();
    read_input(
        "SOLUTION 1\n"
        "    13C   -10\n"
        "    18O   5\n"
        "    2H    -50\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    consistency_solution_isotopes();
    ASSERT_EQ(0, input_error_count) << capture->text();
    master_find("C(4)")->total = 3e-3;
    master_find("O(0)")->total = 1e-6;
    master_find("H(0)")->total = 2e-9;
    mass_water_aq = 0.5;
    solution& sol = *solutions.at(0);
    store_isotope_totals(sol);
    // 0.5 kg of water is 0.5 / 0.018 mol: twice that in hydrogen, once in oxygen.
    struct total_case {
        const char* name;
        double total;
    };
    const total_case expected[] = {
        {"13C(4)", 3e-3},         {"2H(0)", 2e-9},  {"2H(1)", 2 * 0.5 / 0.018},
        {"18O(-2)", 0.5 / 0.018}, {"18O(0)", 1e-6},
    };
    ASSERT_EQ(std::size(expected), sol.isotopes.size());
    for (std::size_t i = 0; i < sol.isotopes.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, sol.isotopes[i].name);
        // Only the rounding of the division.
        expect_close(expected[i].total, sol.isotopes[i].total, 1e-12);
    }
}

// ---- Moles of isotopes

TEST_F(IsotopeTest, IsotopeMolesFollowTheUnitsAndAddUpToTheElementTotal) {
    read_isotope_database();
    master_isotope* c13 = master_isotope_search("[13C]");
    master_isotope* c12 = master_isotope_search("C");
    ASSERT_NE(nullptr, c13);
    master* primary = master_find("C");
    ASSERT_NE(nullptr, primary);
    const double total = 2e-3;  // mol of carbon
    // Moles of water of 1 kg: the database weights give H2O 18 g/mol.
    const double water = 1.0 / 0.018;
    struct unit_case {
        const char* units;
        double standard;
        double composition;
        double minor;  // hand value of the minor-isotope moles
    };
    const unit_case cases[] = {
        // permil: minor = 0.99 s m and m + minor = T, so minor = T 0.99 s / (1 + 0.99 s).
        {"permil", standard_13c, -10.0, total * 0.99 * standard_13c / (1.0 + 0.99 * standard_13c)},
        // pct: 20 percent of a standard ratio 0.5 on the element total, a tenth of it; the
        // major isotope gets the rest.
        {"pct", 0.5, 20.0, 0.1 * total},
        // TU: 10 times the standard ratio on the moles of water.
        {"TU", 1e-18, 10.0, 10.0 * 1e-18 * water},
    };
    for (const unit_case& c : cases) {
        SCOPED_TRACE(c.units);
        c13->units = c.units;
        c13->standard_ratio = c.standard;
        solution sol;
        analysis_entry line;
        line.name = "[13C]";
        line.value = c.composition;
        sol.analyses.push_back(line);
        store_isotope_ratio(sol.analyses[0], *c13->master);
        EXPECT_DOUBLE_EQ(c.composition, c13->composition);
        primary->element_total = total;
        mass_water_aq = 1.0;
        calculate_isotope_moles(sol);
        // The iteration stops within the convergence tolerance of the total.
        expect_close(c.minor, c13->moles, 1e-7);
        expect_close(total, c12->moles + c13->moles, 0.0, 10 * convergence_tolerance * total);
        EXPECT_DOUBLE_EQ(c13->moles, c13->master->total);
        EXPECT_DOUBLE_EQ(c13->moles, sol.analyses[0].moles);
        EXPECT_TRUE(minor_isotopes_present);
    }
}

TEST_F(IsotopeTest, HydrogenIsotopesUseTheTotalHydrogenOfTheSolution) {
    read_isotope_database();
    // A deuterium-like minor isotope of H, carried here by the [13C] master species.
    read_input("ISOTOPES\nH\n    -isotope [13C] permil 1.5576e-4\nEND\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    consistency_isotope_masters();
    master_isotope* minor = master_isotope_search("[13C]");
    ASSERT_NE(nullptr, minor->master);
    solution sol;
    analysis_entry line;
    line.name = "[13C]";
    line.value = -100.0;
    sol.analyses.push_back(line);
    store_isotope_ratio(sol.analyses[0], *minor->master);
    solution_total_h = 111.0;  // mol of H
    calculate_isotope_moles(sol);
    // R = 0.9 s; minor = T R / (1 + R) with T the total hydrogen.
    const double r = 0.9 * 1.5576e-4;
    expect_close(111.0 * r / (1.0 + r), minor->moles, 1e-7);
    expect_close(111.0, master_isotope_search("H")->moles + minor->moles, 1e-7);
}

TEST_F(IsotopeTest, IsotopeMolesWarnWithoutElementAndCountUnknownUnits) {
    read_isotope_database();
    master_isotope* c13 = master_isotope_search("[13C]");
    solution sol;
    analysis_entry line;
    line.name = "[13C]";
    line.value = -10.0;
    sol.analyses.push_back(line);
    master_find("C")->element_total = 0.0;
    calculate_isotope_moles(sol);
    EXPECT_NE(std::string::npos,
              capture->text().find(
                  "Can not calculate molality of isotopes, molality of element is zero, C"));
    EXPECT_FALSE(minor_isotopes_present);
    EXPECT_EQ(0, input_error_count);

    master_find("C")->element_total = 1e-3;
    c13->units = "furlongs";
    calculate_isotope_moles(sol);
    EXPECT_EQ(1, input_error_count);
    EXPECT_NE(std::string::npos, capture->text().find("Isotope units not recognized, furlongs"));
    EXPECT_DOUBLE_EQ(0.0, c13->moles);

    // A minor isotope given as one and a half times the element total leaves nothing for
    // the major isotope: the split cannot be found.
    c13->units = "pct";
    c13->standard_ratio = 1.0;
    sol.analyses[0].value = 150.0;
    store_isotope_ratio(sol.analyses[0], *c13->master);
    EXPECT_THROW(calculate_isotope_moles(sol), stop_run);
    EXPECT_NE(std::string::npos,
              capture->text().find("Failed to converge in CALCULATE_ISOTOPE_MOLES."));
}

// ---- Whole runs

// Number after `label` on the first line of `text` that contains it, or NaN.
double number_after(const std::string& text, const std::string& label, std::size_t from = 0) {
    const std::size_t at = text.find(label, from);
    if (at == std::string::npos) {
        return std::nan("");
    }
    std::istringstream in(text.substr(at + label.size()));
    double value = std::nan("");
    in >> value;
    return value;
}

// Cells of a tab-separated line.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::istringstream in(row);
    std::string cell;
    while (std::getline(in, cell, '\t')) {
        out.push_back(cell);
    }
    return out;
}

const char* const carbon_input =
    "CALCULATE_VALUES\n"
    "R(13C)\n"
    "    10 SAVE TOT(\"[13C]\") / TOT(\"C\")\n"
    "    -end\n"
    "Alpha_13C_CO2(aq)/HCO3-\n"
    "    10 SAVE (MOL(\"[13C]O2\") / MOL(\"CO2\")) / (MOL(\"H[13C]O3-\") / MOL(\"HCO3-\"))\n"
    "    -end\n"
    "Ca_over_Na\n"
    "    10 SAVE MOL(\"Ca+2\") / MOL(\"Na+\")\n"
    "    -end\n"
    "Undefined_ratio\n"
    "    10 SAVE -9999.999\n"
    "ISOTOPE_RATIOS\n"
    "R(13C)           [13C]\n"
    "Undefined_ratio  [13C]\n"
    "ISOTOPE_ALPHAS\n"
    "Alpha_13C_CO2(aq)/HCO3-  Log_alpha_13C_CO2(aq)/HCO3-\n"
    "SELECTED_OUTPUT\n"
    "    -file sel.txt\n"
    "    -reset false\n"
    "    -isotopes R(13C) Undefined_ratio\n"
    "    -calculate_values Ca_over_Na\n"
    "SOLUTION 1\n"
    "    pH 6.5\n"
    "    Na 2\n"
    "    Ca 1\n"
    "    Cl 4 charge\n"
    "    C(4) 3\n"
    "    [13C] -10\n"
    "END\n"
    "USE solution 1\n"
    "REACTION_TEMPERATURE\n"
    "    40\n"
    "END\n";

TEST(IsotopeRun, CarbonThirteenThroughInitialSolutionAndReaction) {
    std::string directory;
    const program_run run =
        run_vorlian(carbon_input, read_file(source_path("tests/data/isotopes.dat")), &directory);
    ASSERT_EQ(0, run.exit_code) << run.screen << run.output;
    const std::string& out = run.output;

    // Initial isotopes: R = 0.99 s; 12C = T / (1 + R), 13C = T R / (1 + R), T = 3 mmol.
    const double r = 0.99 * standard_13c;
    const std::size_t listing = out.find("Isotopes---");
    ASSERT_NE(std::string::npos, listing) << out;
    // Printed with 6 significant digits: 1e-5 relative.
    expect_close(3e-3 / (1.0 + r), number_after(out, "         C\t", listing), 1e-5);
    expect_close(3e-3 * r / (1.0 + r), number_after(out, "     [13C]\t", listing), 1e-5);

    // Isotope ratio listing of the reaction step: -10 permil back from the moles.
    const std::size_t ratios = out.find("Isotope Ratios");
    ASSERT_NE(std::string::npos, ratios) << out;
    // Ratios and alphas are listed for reaction steps, not for initial solutions.
    const std::size_t batch = out.find("Beginning of batch-reaction calculations.");
    ASSERT_NE(std::string::npos, batch);
    EXPECT_LT(listing, batch);
    EXPECT_LT(batch, ratios);
    EXPECT_LT(batch, out.find("Isotope Alphas"));
    const std::size_t ratio_line = out.find("     R(13C)", ratios);
    ASSERT_NE(std::string::npos, ratio_line) << out;
    const std::vector<std::string> ratio_cells =
        cells(out.substr(ratio_line, out.find('\n', ratio_line) - ratio_line));
    ASSERT_EQ(3u, ratio_cells.size());
    // "%12.5e" and "%15.5g": 6 and 5 significant digits.
    expect_close(r, std::stod(ratio_cells[1]), 1e-5);
    expect_close(-10.0, std::stod(ratio_cells[2]), 1e-4);
    EXPECT_NE(std::string::npos, ratio_cells[2].find("permil"));
    // The undefined ratio has no line.
    EXPECT_EQ(std::string::npos, out.find("Undefined ratio"));

    // Alphas at 40 C: the solution alpha comes from the log K difference of the 13C species
    // (1000 ln alpha = 1000 ln 10 * -0.0034379350 = -7.916138), the named expression gives
    // 23.89 - 9483 / 313.15.
    const std::size_t alphas = out.find("Alpha 13C CO2(aq)/HCO3-");
    ASSERT_NE(std::string::npos, alphas) << out;
    std::istringstream line(out.substr(alphas + 37));
    double alpha = 0.0;
    double ln_alpha = 0.0;
    double named = 0.0;
    line >> alpha >> ln_alpha >> named;
    // Five significant digits are printed.
    expect_close(std::exp(-7.916138e-3), alpha, 1e-5);
    expect_close(-7.916138, ln_alpha, 1e-4);
    expect_close(23.89 - 9483.0 / 313.15, named, 1e-4);
    EXPECT_NE(std::string::npos, out.find("40.0 C"));

    // Selected output: I_ in permil, V_ the ratio of the printed molalities.
    const std::string sel = read_file(directory + "/sel.txt");
    std::istringstream rows(sel);
    std::string heading;
    std::string initial_row;
    std::string reaction_row;
    std::getline(rows, heading);
    std::getline(rows, initial_row);
    std::getline(rows, reaction_row);
    const std::vector<std::string> names = cells(heading);
    ASSERT_EQ(3u, names.size()) << sel;
    EXPECT_NE(std::string::npos, names[0].find("I_R(13C)"));
    EXPECT_NE(std::string::npos, names[1].find("I_Undefined_ratio"));
    EXPECT_NE(std::string::npos, names[2].find("V_Ca_over_Na"));
    for (const std::string* row : {&initial_row, &reaction_row}) {
        const std::vector<std::string> values = cells(*row);
        ASSERT_EQ(3u, values.size()) << sel;
        // "%12.4e": 5 significant digits.
        expect_close(-10.0, std::stod(values[0]), 1e-4);
        // The marker -9999.999 printed with 5 digits.
        expect_close(undefined_value, std::stod(values[1]), 0.0, 0.01);
    }
    // Ca+2 / Na+ from the printed molalities of the initial solution (4 digits each).
    const std::size_t species = out.find("Distribution of species");
    const double ca = number_after(out, "\tCa+2 ", species);
    const double na = number_after(out, "\tNa+ ", species);
    expect_close(ca / na, std::stod(cells(initial_row)[2]), 1e-3);
}

TEST(IsotopeRun, IsotopesDoNotAddToTheElementTotal) {
    // 1 mmol of carbon at -10 permil, saved and reacted twice. Once split, the carbon master
    // species hold the 12C and [13C] the 13C: 12C + 13C stays the 1 mmol entered in every
    // later step (before the fix each stored step carried 1.1 % more), and 13C / 12C stays
    // 0.99 times the standard ratio, -10 permil.
    const std::string input =
        "CALCULATE_VALUES\n"
        "R(13C)\n    10 SAVE TOT(\"[13C]\") / TOT(\"C\")\n    -end\n"
        "ISOTOPE_RATIOS\nR(13C)  [13C]\n"
        "SELECTED_OUTPUT\n    -file sel.txt\n    -reset false\n    -high_precision true\n"
        "    -totals C [13C]\n    -isotopes R(13C)\n"
        "SOLUTION 1\n    pH 7\n    Na 2\n    Cl 1 charge\n    C(4) 1\n    [13C] -10\nEND\n"
        "USE solution 1\nREACTION_TEMPERATURE\n    25\nSAVE solution 2\nEND\n"
        "USE solution 2\nREACTION_TEMPERATURE\n    25\nSAVE solution 2\nEND\n"
        "USE solution 2\nREACTION_TEMPERATURE\n    30\nEND\n";
    std::string directory;
    const program_run run =
        run_vorlian(input, read_file(source_path("tests/data/isotopes.dat")), &directory);
    ASSERT_EQ(0, run.exit_code) << run.screen << run.output;
    // The printed composition of the initial solution shows the carbon as entered.
    EXPECT_NE(std::string::npos, run.output.find("\tC(4)              1.000e-03   1.000e-03"))
        << run.output;
    std::istringstream rows(read_file(directory + "/sel.txt"));
    std::string row;
    std::getline(rows, row);
    const std::vector<std::string> names = cells(row);
    ASSERT_EQ(3u, names.size()) << row;
    const double r = 0.99 * standard_13c;
    int count = 0;
    while (std::getline(rows, row)) {
        SCOPED_TRACE(row);
        const std::vector<std::string> values = cells(row);
        ASSERT_EQ(3u, values.size());
        const double c12 = std::stod(values[0]);
        const double c13 = std::stod(values[1]);
        // The split is converged to the convergence tolerance (1e-8) of the total.
        expect_close(1e-3, c12 + c13, 1e-8);
        expect_close(1e-3 / (1.0 + r), c12, 1e-8);
        expect_close(-10.0, std::stod(values[2]), 0.0, 1e-5);
        ++count;
    }
    // The initial solution and three reaction steps.
    EXPECT_EQ(4, count);
}

TEST(IsotopeRun, PrintSwitchesSilenceTheListings) {
    const std::string input = std::string(
                                  "PRINT\n    -initial_isotopes false\n"
                                  "    -isotope_ratios false\n    -isotope_alphas false\n") +
                              carbon_input;
    const program_run run = run_vorlian(input, read_file(source_path("tests/data/isotopes.dat")));
    ASSERT_EQ(0, run.exit_code) << run.screen;
    EXPECT_EQ(std::string::npos, run.output.find("Isotopes---"));
    EXPECT_EQ(std::string::npos, run.output.find("Isotope Ratios"));
    EXPECT_EQ(std::string::npos, run.output.find("Isotope Alphas"));
}

TEST(IsotopeRun, SelectedOutputWarnsAboutUndefinedNames) {
    const program_run run = run_vorlian(
        "SELECTED_OUTPUT\n    -file sel.txt\n    -isotopes R_none\n    -calculate_values V_none\n"
        "SOLUTION 1\nEND\n",
        read_file(source_path("tests/data/isotopes.dat")));
    ASSERT_EQ(0, run.exit_code) << run.screen;
    EXPECT_NE(std::string::npos,
              run.output.find("Did not find isotope_ratio definition for R_none in -isotopes of "
                              "SELECTED_OUTPUT."));
    EXPECT_NE(std::string::npos,
              run.output.find("Did not find calculate_values definition for V_none in "
                              "-calculate_values of SELECTED_OUTPUT."));
}

}  // namespace
}  // namespace vorlian
