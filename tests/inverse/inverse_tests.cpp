// Tests of inverse modeling: the INVERSE_MODELING reader and its consistency step, the
// problem built from two hand-made solutions, the model search with minimal models and
// ranges, and the messages of bad input.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"

namespace vorlian {
namespace {

class InverseTest : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    void load_database() {
        use_input_text(read_file(source_path("tests/data/test.dat")));
        reading_database = true;
        ASSERT_EQ(read_simulation(), 1);
        reading_database = false;
        ASSERT_EQ(input_error_count, 0) << output();
        use_input_text(pending_input);
        simulation_number = 1;
    }

    // Reads the first simulation of `input` and runs the consistency pass.
    void prepare(const std::string& input) {
        pending_input = input;
        load_database();
        read_simulation();
        consistency_pass();
    }

    // Reads and runs every simulation as the driver does, inverse modeling included.
    void run(const std::string& input) {
        pending_input = input;
        load_database();
        while (read_simulation() != -1) {
            consistency_pass();
            calculate_initial_solutions(true);
            calculate_inverse_models();
            ++simulation_number;
        }
    }

    std::string output() const { return capture->text(); }

    // Starts again from the start values of all globals with a fresh output capture.
    void restart() {
        capture.reset();
        fresh_state::TearDown();
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }

    std::string pending_input;
    std::unique_ptr<capture_output> capture;
};

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + what.size())) {
        ++n;
    }
    return n;
}

const inverse_balance* balance_named(const struct inverse& inv, const std::string& name) {
    for (const inverse_balance& b : inv.balances) {
        if (b.master != nullptr && b.master->element->name == name) {
            return &b;
        }
    }
    return nullptr;
}

// Water 2 is water 1 plus 0.8 mmol calcite and 1.5 mmol gypsum per kg of water, built by
// hand: Ca +2.3, C(4) +0.8, S(6) +1.5 mmol/kgw; both are charge balanced on pH.
const std::string two_waters = R"(SOLUTION 1
    units mmol/kgw
    pH 6.5 charge
    Ca 1.0
    Na 1.0
    Cl 1.0
    C(4) 2.0
    S(6) 0.5
SOLUTION 2
    units mmol/kgw
    pH 6.5 charge
    Ca 3.3
    Na 1.0
    Cl 1.0
    C(4) 2.8
    S(6) 2.0
)";

constexpr double calcite_moles = 0.8e-3;
constexpr double gypsum_moles = 1.5e-3;

// The moles printed for a phase in the last "Phase mole transfers:" listing; NaN if absent.
double printed_transfer(const std::string& text, const std::string& phase_name) {
    const std::size_t listing = text.rfind("Phase mole transfers:");
    if (listing == std::string::npos) {
        return std::nan("");
    }
    const std::size_t end = text.find("Redox mole transfers:", listing);
    const std::size_t at = text.find(" " + phase_name + " ", listing);
    if (at == std::string::npos || at > end) {
        return std::nan("");
    }
    return std::strtod(text.c_str() + at + phase_name.size() + 2, nullptr);
}

TEST_F(InverseTest, ReaderDefaults) {
    prepare("SOLUTION 1\nSOLUTION 2\nINVERSE_MODELING\nEND\n");
    ASSERT_EQ(inverse_list.size(), 1u);
    const struct inverse& inv = *inverse_list[0];
    EXPECT_EQ(inv.user_number, 1);
    EXPECT_EQ(inv.solutions, (std::vector<int>{1, 2}));
    EXPECT_FALSE(inv.minimal);
    EXPECT_FALSE(inv.range);
    EXPECT_DOUBLE_EQ(inv.tolerance, 1e-10);
    EXPECT_DOUBLE_EQ(inv.range_limit, 1000.0);
    EXPECT_TRUE(inv.mineral_water);
    // Without phases or named balances only alkalinity and the electron are balanced.
    EXPECT_NE(balance_named(inv, "Alkalinity"), nullptr);
    EXPECT_NE(balance_named(inv, "E"), nullptr);
    EXPECT_EQ(inv.balances.size(), 2u);
}

TEST_F(InverseTest, ReaderOptions) {
    prepare(R"(SOLUTION 1
SOLUTION 2
SOLUTION 3
INVERSE_MODELING 4 options
    -solutions 1 2 3
    -uncertainty 0.05 0.1
    -balances
        Fe(+3) 0.2
        pH 0.3
    -phases Calcite dis
        Gypsum pre
        Halite force
    -range 50
    -minimal
    -tolerance 1e-9
    -u_water 0.01
    -force_solutions t f
    -mineral_water false
END
)");
    ASSERT_EQ(input_error_count, 0) << output();
    ASSERT_EQ(inverse_list.size(), 1u);
    const struct inverse& inv = *inverse_list[0];
    EXPECT_EQ(inv.user_number, 4);
    EXPECT_EQ(inv.description, "options");
    EXPECT_EQ(inv.solutions, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(inv.uncertainties, (std::vector<double>{0.05, 0.1, 0.1}));
    EXPECT_EQ(inv.ph_uncertainty, (std::vector<double>{0.3, 0.3, 0.3}));
    EXPECT_TRUE(inv.range);
    EXPECT_DOUBLE_EQ(inv.range_limit, 50.0);
    EXPECT_TRUE(inv.minimal);
    EXPECT_DOUBLE_EQ(inv.tolerance, 1e-9);
    EXPECT_DOUBLE_EQ(inv.uncertainty_water, 0.01);
    EXPECT_EQ(inv.force_solutions, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(inv.mineral_water);
    ASSERT_EQ(inv.phases.size(), 3u);
    EXPECT_EQ(inv.phases[0].direction, 1);
    EXPECT_EQ(inv.phases[1].direction, -1);
    EXPECT_EQ(inv.phases[2].direction, 0);
    EXPECT_TRUE(inv.phases[2].forced);
    // Fe is balanced state by state; only Fe(3) received the line's uncertainty. Ca, C(4),
    // S(6), Na, Cl come from the phases; the water of gypsum marks H and O, whose states H(0)
    // and O(0) are balanced too. Fe(3), H(0) and O(0) are not primary species: three redox
    // columns.
    const inverse_balance* fe3 = balance_named(inv, "Fe(3)");
    const inverse_balance* fe2 = balance_named(inv, "Fe(2)");
    ASSERT_NE(fe3, nullptr);
    ASSERT_NE(fe2, nullptr);
    EXPECT_EQ(fe3->uncertainties, (std::vector<double>{0.2, 0.2, 0.2}));
    EXPECT_EQ(fe2->uncertainties, (std::vector<double>{0.05, 0.1, 0.1}));
    EXPECT_EQ(balance_named(inv, "Fe"), nullptr);
    EXPECT_EQ(inv.redox_count, 3);
    for (const char* name : {"Ca", "C(4)", "S(6)", "Na", "Cl", "Alkalinity", "E", "H(0)", "O(0)"}) {
        EXPECT_NE(balance_named(inv, name), nullptr) << name;
    }
    EXPECT_EQ(balance_named(inv, "H(1)"), nullptr);
    EXPECT_EQ(balance_named(inv, "O(-2)"), nullptr);
    EXPECT_TRUE(inv.has_carbon);
}

TEST_F(InverseTest, ReaderPhaseWordsAndIsotopeLines) {
    prepare(R"(SOLUTION 1
SOLUTION 2
INVERSE_MODELING
    -phases
        Calcite dis 13C 2.0 0.5
        Gypsum Force
    -isotopes
        13C 1
        14C 5
        13C(+4) 2
END
)");
    ASSERT_EQ(input_error_count, 0) << output();
    const struct inverse& inv = *inverse_list[0];
    ASSERT_EQ(inv.phases.size(), 2u);
    EXPECT_EQ(inv.phases[0].direction, 1);
    ASSERT_EQ(inv.phases[0].isotopes.size(), 1u);
    EXPECT_DOUBLE_EQ(inv.phases[0].isotopes[0].isotope_number, 13.0);
    EXPECT_EQ(inv.phases[0].isotopes[0].element_name, "C");
    EXPECT_DOUBLE_EQ(inv.phases[0].isotopes[0].ratio, 2.0);
    EXPECT_DOUBLE_EQ(inv.phases[0].isotopes[0].ratio_uncertainty, 0.5);
    EXPECT_DOUBLE_EQ(inv.phases[0].isotopes[0].coef, 1.0);  // one C in CaCO3
    // An upper-case F is no option word: a warning, and the phase is not forced.
    EXPECT_FALSE(inv.phases[1].forced);
    EXPECT_NE(output().find("Unknown option for inverse modeling phase."), std::string::npos);
    ASSERT_EQ(inv.isotopes.size(), 1u);
    EXPECT_EQ(inv.isotopes[0].element_name, "C");
    ASSERT_EQ(inv.isotope_uncertainties.size(), 3u);
    // Sorted by name: C, C, C(4); a valence state written with its plus sign is the same
    // valence state, so that it resolves to the C(4) master species.
    EXPECT_EQ(inv.isotope_uncertainties[2].name, "C(4)");
}

TEST_F(InverseTest, RedefinitionKeepsTheSecond) {
    prepare(R"(SOLUTION 1
SOLUTION 2
INVERSE_MODELING 1
    -phases Calcite
INVERSE_MODELING 1
    -phases Gypsum
END
)");
    ASSERT_EQ(inverse_list.size(), 1u);
    ASSERT_EQ(inverse_list[0]->phases.size(), 1u);
    EXPECT_EQ(inverse_list[0]->phases[0].name, "Gypsum");
}

// Each bad input gives its message and counts an input error; the consistency pass then stops
// the run as for any input error.
TEST_F(InverseTest, BadInputMessages) {
    struct bad_case {
        const char* block;    // INVERSE_MODELING lines
        const char* message;  // the message expected
    };
    const bad_case cases[] = {
        {"    -minimal\n    Calcite\n", "Unknown input in INVERSE_MODELING keyword."},
        {"    -nonsense\n", "Unknown input in INVERSE_MODELING keyword."},
        {"    Calcite\n", "Unknown input in INVERSE_MODELING keyword."},
        {"    -solutions 0 2\n", "Expected an integer greater than zero."},
        {"    -force_solutions yes\n", "Expected TRUE or FALSE."},
        {"    -balances ca 0.1\n", "Expecting element name."},
        {"    -isotopes C13 1\n", "Expecting isotope to begin with isotope number."},
        {"    -isotopes 13c 1\n", "Expecting element name."},
        {"    -phases Calcite 13c 2 1\n", "Expecting element name: c."},
        {"    -phases Calcite d 13C x 1\n", "Expecting isotope ratio for phase."},
        {"    -phases Calcite d 13C 2\n",
         "Expected numeric value for uncertainty in isotope ratio."},
        {"    -balances Xx 0.1\n", "No master species for element, Xx."},
        {"    -phases Unobtainium\n", "Could not find phase, Unobtainium."},
        {"    -phases Calcite d 13Zz 2 1\n", "Element not found for isotope calculation: Zz."},
        {"    -phases Calcite d 34S 2 1\n",
         "Element, S,for which isotope ratio was defined is not found in phase, Calcite"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.block);
        TearDown();
        SetUp();
        pending_input =
            std::string("SOLUTION 1\nSOLUTION 2\nINVERSE_MODELING\n") + c.block + "END\n";
        load_database();
        read_simulation();
        EXPECT_THROW(consistency_pass(), stop_run);
        EXPECT_GE(input_error_count, 1);
        EXPECT_NE(output().find(c.message), std::string::npos) << output();
    }
}

TEST_F(InverseTest, CalciteAndGypsumFoundWithinUncertainties) {
    run(two_waters + R"(INVERSE_MODELING
    -solutions 1 2
    -uncertainty 0.05
    -phases
        Calcite
        Gypsum
END
)");
    const std::string text = output();
    ASSERT_EQ(count_of(text, "Model contains minimum number of phases."), 1) << text;
    EXPECT_NE(text.find("Number of models found: 1"), std::string::npos);
    EXPECT_NE(text.find("Number of minimal models found: 1"), std::string::npos);
    // The data are exact; only the water released by gypsum (2 x 1.5 mmol in 55.5 mol)
    // changes the fraction of water 1, by 5e-5, so the transfers agree to a few parts in
    // 1e4 (the printed 4 digits allow 5e-4 relative).
    expect_close(calcite_moles, printed_transfer(text, "Calcite"), 1e-3);
    expect_close(gypsum_moles, printed_transfer(text, "Gypsum"), 1e-3);
}

TEST_F(InverseTest, UnneededPhaseDropsOutOfTheMinimalModel) {
    run(two_waters + R"(INVERSE_MODELING
    -phases
        Calcite
        Halite
        Gypsum
END
)");
    const std::string text = output();
    EXPECT_EQ(count_of(text, "Model contains minimum number of phases."), 1) << text;
    EXPECT_TRUE(std::isnan(printed_transfer(text, "Halite"))) << text;
    expect_close(calcite_moles, printed_transfer(text, "Calcite"), 1e-3);

    // The reduction itself: from all phases and both solutions, Halite (bit 1) is removed,
    // calcite, gypsum and solution 1 stay (phases at bits 0..2, solutions at bits 3..4).
    ASSERT_EQ(inverse_list.size(), 1u);
    struct inverse& inv = *inverse_list[0];
    inv.newly_defined = true;
    setup_inverse(inv);
    const std::uint32_t all = 0x1f;
    EXPECT_EQ(find_minimal_model(inv, all), 0x1du);
    // Calcite and gypsum transfers of the minimal model, to 1e-4 relative (the water effect
    // of 5e-5, see above).
    expect_close(calcite_moles,
                 inv_problem.solution[static_cast<std::size_t>(inv_problem.col_phases)], 1e-4);
    expect_close(gypsum_moles,
                 inv_problem.solution[static_cast<std::size_t>(inv_problem.col_phases + 2)], 1e-4);
}

TEST_F(InverseTest, RangesBracketTheTransfers) {
    run(two_waters + R"(INVERSE_MODELING
    -uncertainty 0.05
    -phases
        Calcite
        Gypsum
    -range
END
)");
    ASSERT_EQ(inverse_list.size(), 1u);
    const std::size_t calcite = static_cast<std::size_t>(inv_problem.col_phases);
    const double low = inv_problem.range_min[calcite];
    const double high = inv_problem.range_max[calcite];
    // The carbon balance alone limits calcite to C2(1 +- 5%) - C1(1 -+ 5%):
    // 2.8 x 0.95 - 2.0 x 1.05 = 0.56 mmol and 2.8 x 1.05 - 2.0 x 0.95 = 1.04 mmol; the
    // other balances can only narrow this. 1e-9 mol allows for the solver tolerance.
    EXPECT_LE(low, calcite_moles);
    EXPECT_GE(high, calcite_moles);
    EXPECT_LT(low, high);
    EXPECT_GE(low, 0.56e-3 - 1e-9);
    EXPECT_LE(high, 1.04e-3 + 1e-9);
    const std::size_t gypsum = calcite + 1;
    EXPECT_LE(inv_problem.range_min[gypsum], gypsum_moles);
    EXPECT_GE(inv_problem.range_max[gypsum], gypsum_moles);
    // The final solution's fraction is fixed at 1.
    EXPECT_DOUBLE_EQ(inv_problem.range_min[1], 1.0);
    EXPECT_DOUBLE_EQ(inv_problem.range_max[1], 1.0);
}

TEST_F(InverseTest, NoModelWithinTheUncertainties) {
    // Water 2 has 50 percent more sodium, which neither calcite nor gypsum can supply; with
    // 5 percent uncertainties no model exists.
    std::string waters = two_waters;
    const std::size_t second = waters.find("SOLUTION 2");
    waters.replace(waters.find("Na 1.0", second), 6, "Na 1.5");
    run(waters + R"(INVERSE_MODELING
    -balances
        Na
        Cl
    -phases
        Calcite
        Gypsum
END
)");
    const std::string text = output();
    EXPECT_NE(text.find("Number of models found: 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Post_mortem examination of inverse modeling:"), std::string::npos);
    // The sodium balance is what cannot close: the last point misses either its equality or
    // the bound of one of its adjustments, depending on where the search stopped.
    EXPECT_NE(text.find(" not satisfied for Na"), std::string::npos) << text;
    EXPECT_EQ(text.find("Phase mole transfers:"), std::string::npos);
}

TEST_F(InverseTest, MissingSolutionStops) {
    pending_input = two_waters + "INVERSE_MODELING\n    -solutions 1 7\nEND\n";
    EXPECT_THROW(run(pending_input), stop_run);
    EXPECT_NE(output().find("Solution 7 for inverse modeling not found."), std::string::npos)
        << output();
}

TEST_F(InverseTest, MixingFractionsOfThreeWaters) {
    // Water 3 is 30 percent of water 1 and 70 percent of water 2 (Na and Cl 0.3 x 10 +
    // 0.7 x 1 = 3.7 mmol/kgw), one kg of water each; no phase is needed.
    run(R"(SOLUTION 1
    units mmol/kgw
    pH 7 charge
    Na 10
    Cl 10
SOLUTION 2
    units mmol/kgw
    pH 7 charge
    Na 1
    Cl 1
SOLUTION 3
    units mmol/kgw
    pH 7 charge
    Na 3.7
    Cl 3.7
INVERSE_MODELING
    -solutions 1 2 3
    -balances
        Na
        Cl
END
)");
    const std::string text = output();
    ASSERT_NE(text.find("Number of models found: 1"), std::string::npos) << text;
    // The water balance makes the fractions sum to 1 exactly and the Na balance fixes
    // f1 = (3.7 - 1) / (10 - 1) = 0.3; 1e-6 covers the solver tolerance on mmol totals.
    expect_close(0.3, inv_problem.solution[0], 0.0, 1e-6);
    expect_close(0.7, inv_problem.solution[1], 0.0, 1e-6);
    expect_close(1.0, inv_problem.solution[2], 0.0, 1e-12);
}

TEST_F(InverseTest, RangesOfMixingFractionsOfThreeAcidWaters) {
    // Three NaCl waters with more chloride than sodium, charge-balanced by their pH, so each
    // has a negative alkalinity A = Na - Cl (-0.391, -0.0036 and -0.163 mmol). Water 3 mixes
    // from waters 1 and 2, x1 + x2 = 1, with 10 percent on every datum. By hand:
    // - Na: x1 = (c - b) / (a - b) is smallest at c = 0.9 x 1.442, b = 1.1 x 0.1159,
    //   a = 1.1 x 2.936: 1.17031 / 3.10211 = 0.377262. The other data can follow (Cl and
    //   the alkalinity stay within their 10 percent), so this is the minimum.
    // - Alkalinity: x1 = (A2 - A3) / (A2 - A1) grows with A2, and is largest at
    //   A2 = 0.9 x -0.0036, A3 = 1.1 x -0.163, A1 = 0.9 x -0.391: 0.17606 / 0.34866 =
    //   0.504962, below the Na and Cl limits (0.584 and 0.574): the maximum.
    // Ranges of x2 = 1 - x1. The range problems of this model used to end with cl1
    // pivoting on rounding noise (kode 2, "Cl1 failed in min range calculation").
    run(R"(SOLUTION 1
    units mmol/kgw
    pH 7 charge
    Na 2.936
    Cl 3.327
SOLUTION 2
    units mmol/kgw
    pH 8 charge
    Na 0.1159
    Cl 0.1195
SOLUTION 3
    units mmol/kgw
    pH 8 charge
    Na 1.442
    Cl 1.605
INVERSE_MODELING
    -solutions 1 2 3
    -uncertainty 0.1
    -range
    -minimal
    -balances
        Na
        Cl
END
)");
    const std::string text = output();
    ASSERT_NE(text.find("Number of models found: 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cl1 failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error in subroutine range"), std::string::npos) << text;
    // The hand values carry six digits.
    const double x1_min = 1.17031 / 3.10211;
    const double x1_max = 0.17606 / 0.34866;
    expect_close(x1_min, inv_problem.range_min[0], 1e-5);
    expect_close(x1_max, inv_problem.range_max[0], 1e-5);
    expect_close(1.0 - x1_max, inv_problem.range_min[1], 1e-5);
    expect_close(1.0 - x1_min, inv_problem.range_max[1], 1e-5);
    EXPECT_LE(inv_problem.range_min[0], inv_problem.solution[0]);
    EXPECT_GE(inv_problem.range_max[0], inv_problem.solution[0]);
}

// Calcite dissolving into a water of 2 mmol carbon at -20 permil: 1 mmol of marine
// calcite (0 permil) makes 3 mmol at (2 x -20 + 0) / 3 = -13.3 permil. The final water is
// given -5 permil. The elements balance with 1 mmol calcite, but the 13C balance
// 2 (-20 + e1) + e_c = 3 (-5 + e2) (ratios in permil, each adjustment e times the moles)
// needs 2 e1 + e_c - 3 e2 = 25, at most 2 + 1 + 3 = 6 with 1 permil on every ratio: no
// model. With 10 permil on the final water e2 near -8 closes it.
std::string calcite_13c(const char* final_uncertainty) {
    return std::string(R"(SOLUTION 1
    units mmol/kgw
    pH 7 charge
    Ca 1
    C(4) 2
    Na 1
    Cl 1
    -isotope 13C -20
SOLUTION 2
    units mmol/kgw
    pH 7 charge
    Ca 2
    C(4) 3
    Na 1
    Cl 1
    -isotope 13C -5
INVERSE_MODELING
    -solutions 1 2
    -uncertainty 0.02
    -balances
        Ca
        Na
        Cl
    -isotopes
        13C  1  )") +
           final_uncertainty + R"(
    -phases
        Calcite dis 13C 0 1
END
)";
}

TEST_F(InverseTest, CarbonThirteenBalanceRejectsAndWidenedUncertaintyAccepts) {
    run(calcite_13c("1"));
    const std::string rejected = output();
    EXPECT_NE(rejected.find("Number of models found: 0"), std::string::npos) << rejected;
    restart();
    run(calcite_13c("10"));
    const std::string text = output();
    ASSERT_NE(text.find("Number of models found: 1"), std::string::npos) << text;
    // The elements alone fix the calcite: 1 mmol (five digits printed).
    expect_close(1e-3, printed_transfer(text, "Calcite"), 1e-4);
    // The isotope lines of the model: the final water's ratio moved by e2, at least
    // (25 - 2 - 1 - 0.4) / 3 = 7.2 permil (0.4 for the 2 percent carbon adjustments times
    // the ratios), within its 10 permil.
    const std::size_t final_water = text.find("Solution 2:");
    ASSERT_NE(final_water, std::string::npos);
    const std::size_t line_at = text.find("13C(4)", final_water);
    ASSERT_NE(line_at, std::string::npos) << text;
    double input = 0.0;
    double delta = 0.0;
    ASSERT_EQ(2, std::sscanf(text.c_str() + line_at, "13C(4) %lf + %lf", &input, &delta));
    EXPECT_DOUBLE_EQ(-5.0, input);
    EXPECT_LE(delta, -7.2);
    EXPECT_GE(delta, -10.0);
    EXPECT_NE(text.find("Isotopic composition of phases:"), std::string::npos);
    EXPECT_NE(text.find("13C Calcite"), std::string::npos);
}

TEST_F(InverseTest, ModelOfThreeCarbonSourcesIsRecoveredThroughCarbonThirteen) {
    // Built by hand: 2 mmol carbon at -15 permil take up 1 mmol calcite (0 permil), 0.3 mmol
    // atmospheric CO2 (-8 permil) and 0.5 mmol soil CO2 (-25 permil). The final water has
    // Ca 2 mmol, carbon 3.8 mmol at (2 x -15 + 0.3 x -8 + 0.5 x -25) / 3.8 = -11.8158
    // permil. The two gases are the same CO2 to the element balances (their sum is all
    // they fix); only the 13C balance tells them apart, and the model is found with the
    // transfers it was built from.
    run(R"(PHASES
CO2(soil)
    CO2 = CO2
    -log_k  -1.0
END
SOLUTION 1
    units mmol/kgw
    pH 7 charge
    Ca 1
    C(4) 2
    Na 1
    Cl 1
    -isotope 13C -15
SOLUTION 2
    units mmol/kgw
    pH 7 charge
    Ca 2
    C(4) 3.8
    Na 1
    Cl 1
    -isotope 13C -11.8157894737
INVERSE_MODELING
    -solutions 1 2
    -uncertainty 0.01
    -balances
        Ca
        Na
        Cl
    -isotopes
        13C  0.05  0.05
    -phases
        Calcite dis 13C 0 0.05
        CO2(g) dis 13C -8 0.05
        CO2(soil) dis 13C -25 0.05
END
)");
    const std::string text = output();
    ASSERT_NE(text.find("Number of models found: 1"), std::string::npos) << text;
    // Within the five printed digits.
    expect_close(1.0e-3, printed_transfer(text, "Calcite"), 1e-4);
    expect_close(0.3e-3, printed_transfer(text, "CO2(g)"), 1e-4);
    expect_close(0.5e-3, printed_transfer(text, "CO2(soil)"), 1e-4);
}

TEST_F(InverseTest, IsotopeDataAreChecked) {
    struct check_case {
        const char* what;
        const char* solution_2_isotope;  // isotope line of the final water, or ""
        const char* isotopes_line;       // -isotopes line
        const char* calcite_line;        // -phases line of calcite
        const char* message;             // expected message
    };
    const check_case cases[] = {
        {"final water without its ratio", "", "13C 1 1", "Calcite dis 13C 0 1",
         "In solution 2, isotope ratio(s) are needed for element: 13C."},
        {"no uncertainty given: the default", "    -isotope 13C -5\n", "13C", "Calcite dis 13C 0 1",
         "Solution 1,  element 13C(4): default isotope ratio uncertainty is used, 1."},
        {"a carbon phase without its ratio", "    -isotope 13C -5\n", "13C 1 1", "Calcite dis",
         "In phase Calcite, isotope ratio(s) are needed for element: 13C."},
        {"a phase free to go both ways", "    -isotope 13C -5\n", "13C 1 1", "Calcite 13C 0 1",
         "In isotope calculations, all phases containing isotopes must be constrained.\n"
         "Phase Calcite is not constrained."},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const std::string input =
            std::string(
                "SOLUTION 1\n    units mmol/kgw\n    pH 7 charge\n    Ca 1\n    C(4) 2\n"
                "    -isotope 13C -20\n"
                "SOLUTION 2\n    units mmol/kgw\n    pH 7 charge\n    Ca 2\n    C(4) 3\n") +
            c.solution_2_isotope +
            "INVERSE_MODELING\n    -solutions 1 2\n    -balances\n        Ca\n    -isotopes\n"
            "        " +
            c.isotopes_line + "\n    -phases\n        " + c.calcite_line + "\nEND\n";
        try {
            run(input);
        } catch (const stop_run&) {
        }
        EXPECT_NE(output().find(c.message), std::string::npos) << output();
    }
}

TEST_F(InverseTest, WithoutRangeTheRangesAreZero) {
    run(two_waters + R"(INVERSE_MODELING
    -phases
        Calcite
        Gypsum
END
)");
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(inv_problem.range_min[c], 0.0) << c;
        EXPECT_EQ(inv_problem.range_max[c], 0.0) << c;
    }
    EXPECT_NE(output().find("   Solution   2      1.000e+00      0.000e+00      0.000e+00"),
              std::string::npos)
        << output();
}

TEST_F(InverseTest, MinimalOptionPrintsOnlyMinimalModels) {
    run(two_waters + R"(INVERSE_MODELING
    -minimal
    -phases
        Calcite
        Halite
        Gypsum
END
)");
    const std::string text = output();
    // Without -minimal the set of all three phases is printed as well (see above); here
    // only the minimal model calcite + gypsum is.
    EXPECT_EQ(count_of(text, "Phase mole transfers:"), 1) << text;
    EXPECT_NE(text.find("Number of models found: 1"), std::string::npos);
    EXPECT_TRUE(std::isnan(printed_transfer(text, "Halite")));
}

TEST_F(InverseTest, SingleSolutionSearchesNothing) {
    // The phases bring in every element of the water, so it is charge balanced on its own.
    run(two_waters +
        "INVERSE_MODELING\n    -solutions 2\n    -phases Calcite\n        Gypsum\n        "
        "Halite\nEND\n");
    EXPECT_NE(output().find("Number of models found: 0"), std::string::npos) << output();
    EXPECT_EQ(output().find("Phase mole transfers:"), std::string::npos);
}

TEST_F(InverseTest, UnbalancedSolutionStopsBeforeTheSearch) {
    // 2 x 5 - 1 = 9 meq of excess charge cannot be removed by 5 percent changes.
    EXPECT_THROW(run(R"(SOLUTION 1
    units mmol/kgw
    pH 7
    Ca 5
    Cl 1
SOLUTION 2
    units mmol/kgw
    pH 7 charge
    Na 1
    Cl 1
INVERSE_MODELING
    -balances
        Ca
        Na
        Cl
END
)"),
                 stop_run);
    const std::string text = output();
    EXPECT_NE(text.find("Not possible to balance solution 1 with input uncertainties."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Not possible to balance solution 2"), std::string::npos);
    EXPECT_NE(text.find("Calculations terminating."), std::string::npos);
}

TEST_F(InverseTest, SelectedOutputColumns) {
    const std::string path = write_temp_file("", ".sel");
    run(two_waters + "SELECTED_OUTPUT\n    -file " + path + R"(
INVERSE_MODELING
    -phases
        Calcite
        Gypsum
    -range
END
)");
    std::fflush(punch.file);
    const std::string text = read_file(path);
    const std::size_t heading = text.find("Sum_resid");
    ASSERT_NE(heading, std::string::npos) << text;
    const std::size_t heading_end = text.find('\n', heading);
    const std::string heading_line = text.substr(heading, heading_end - heading);
    for (const char* name :
         {"Sum_Delta/U", "MaxFracErr", "Soln 1", "Soln 2", "Calcite", "Gypsum", "min", "max"}) {
        EXPECT_NE(heading_line.find(name), std::string::npos) << name;
    }
    // One model: one row of 3 + 3 x (2 solutions + 2 phases) cells.
    const std::string rows = text.substr(heading_end + 1);
    std::vector<double> cells;
    const char* p = rows.c_str();
    char* end = nullptr;
    for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
        cells.push_back(v);
        p = end;
    }
    ASSERT_EQ(cells.size(), 15u) << rows;
    expect_close(1.0, cells[6], 0.0, 1e-12);  // final fraction
    expect_close(1.0, cells[7], 0.0, 1e-12);  // its minimum
    // Printed with 5 digits; the water effect is 5e-5 relative (see above).
    expect_close(calcite_moles, cells[9], 1e-3);
    EXPECT_LE(cells[10], calcite_moles);
    EXPECT_GE(cells[11], calcite_moles);
    expect_close(gypsum_moles, cells[12], 1e-3);
    std::fclose(punch.file);
    punch.file = nullptr;
}

TEST_F(InverseTest, ForcedPhaseGetsARangeInEveryModel) {
    run(two_waters + R"(INVERSE_MODELING
    -phases
        Calcite
        Gypsum
        Halite force
    -range
END
)");
    // The minimal model is calcite + gypsum; the forced halite still gets its range. Na is
    // 1 mmol in both waters with 5 percent uncertainty: halite <= 1.05 - 0.95 f1 mmol. The
    // water balance gives f1 = 1 - 2 gypsum / 55.556 (mol of water in 1 kg; H2O = 18 g/mol in
    // the teaching database), and the S
    // balance limits gypsum to 2.0 x 1.05 - 0.5 x 0.95 = 1.625 mmol, so f1 >= 0.999941 and
    // halite <= 0.100056 mmol; the lower bound is at most as wide. 1e-10 mol for the solver
    // tolerance.
    const double f1_low = 1.0 - 2.0 * 1.625e-3 / (1000.0 / 18.0);
    const double bound = 1.05e-3 - 0.95e-3 * f1_low;
    const std::size_t halite = static_cast<std::size_t>(inv_problem.col_phases + 2);
    EXPECT_GT(inv_problem.range_max[halite], 0.0);
    EXPECT_LE(inv_problem.range_max[halite], bound + 1e-10);
    EXPECT_LT(inv_problem.range_min[halite], 0.0);
    EXPECT_GE(inv_problem.range_min[halite], -bound - 1e-10);
    const std::string text = output();
    const std::size_t last = text.rfind("Phase mole transfers:");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_NE(text.find("Halite", last), std::string::npos) << text;
}

TEST_F(InverseTest, OxidationOfIronNeedsRedoxAndOxygen) {
    // Water 2 lost 0.5 mmol of Fe(2), precipitated as Fe(OH)3 by oxygen:
    // 4 Fe+2 + O2 + 10 H2O = 4 Fe(OH)3 + 8 H+. Each Fe(2) gives up one electron and each O2
    // takes four, so 0.5 mmol Fe(OH)3 needs 0.125 mmol O2 and 0.5 mmol of Fe(2) turned into
    // Fe(3). Both waters are charge balanced on pH (the lost Fe+2 charge comes out of the
    // alkalinity, as the 8 H+ say).
    run(R"(SOLUTION 1
    units mmol/kgw
    pH 6 charge
    Na 2
    Cl 4
    Fe(2) 1
SOLUTION 2
    units mmol/kgw
    pH 6 charge
    Na 2
    Cl 4
    Fe(2) 0.5
INVERSE_MODELING
    -phases
        Fe(OH)3(a)
        O2(g)
        Halite
END
)");
    const std::string text = output();
    ASSERT_EQ(count_of(text, "Model contains minimum number of phases."), 1) << text;
    // Exact data; the printed 4 digits allow 5e-4 relative.
    expect_close(-0.5e-3, printed_transfer(text, "Fe(OH)3(a)"), 1e-3);
    expect_close(0.125e-3, printed_transfer(text, "O2(g)"), 1e-3);
    const std::size_t redox = text.rfind("Redox mole transfers:");
    ASSERT_NE(redox, std::string::npos);
    const std::size_t fe3 = text.find("Fe(3)", redox);
    ASSERT_NE(fe3, std::string::npos) << text;
    expect_close(0.5e-3, std::fabs(std::strtod(text.c_str() + fe3 + 5, nullptr)), 1e-3);
}

}  // namespace
}  // namespace vorlian
