// Tests of solid solutions with the teaching database: the SOLID_SOLUTIONS block and its
// errors, the conversion of every parameter form into the Guggenheim a0 and a1 against
// hand-worked values and the defining conditions, the miscibility gap as the common tangent,
// the temperature dependence, the printed description, and batch reactions in which each end
// member's saturation index equals the log of its activity in the solid.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/batch_fixture.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {
namespace {

// R in kJ/(mol K) and RT at 25 degrees Celsius, kJ/mol.
constexpr double r_kj = 0.0083147;
constexpr double rt_25 = r_kj * 298.15;

// log K of the end members in the teaching database (25 C).
constexpr double log_k_calcite = -8.5;
constexpr double log_k_siderite = -10.5;
constexpr double log_k_gypsum = -4.5;

// The convergence tolerance of the iteration (KNOBS -convergence_tolerance default).
constexpr double t_conv = 1e-8;

// ln of the Guggenheim activity coefficients at mole fraction x of component 2.
double ln_lambda_1(const double a0, const double a1, const double x) {
    return x * x * (a0 - a1 * (3.0 - 4.0 * x));
}
double ln_lambda_2(const double a0, const double a1, const double x) {
    return (1.0 - x) * (1.0 - x) * (a0 + a1 * (4.0 * x - 1.0));
}

class SolidSolution : public ReactionsTest {
protected:
    // Runs every simulation of `input` as the program does.
    void run_all(const std::string& input) {
        load_database();
        use_input_text(input);
        simulation_number = 1;
        while (read_simulation() != -1) {
            consistency_pass();
            const use_record selections = use;
            calculate_initial_solutions(true);
            use = selections;
            calculate_initial_exchange(true);
            calculate_batch_reactions();
            ++simulation_number;
        }
    }

    // Reads `block` (a SOLID_SOLUTIONS block numbered 1) and runs the consistency pass.
    const s_s_assemblage* define(const std::string& block) {
        read_only(block + "END\n");
        EXPECT_EQ(0, input_error_count) << output();
        consistency_pass();
        int index = 0;
        const s_s_assemblage* a = s_s_assemblage_bsearch(1, index);
        EXPECT_NE(a, nullptr);
        return a;
    }
};

// A binary Calcite-Siderite solid solution with the given parameter option line.
std::string binary_block(const std::string& option) {
    return "SOLID_SOLUTIONS 1\n    CaFeCO3\n        -comp1 Calcite 0.01\n"
           "        -comp2 Siderite 0.001\n        " +
           option + "\n";
}

// log10 saturation ratio of a phase in the last calculation, from the species activities.
double log_activity(const std::string& name) {
    const species* s = species_find(name);
    EXPECT_NE(s, nullptr) << name;
    return s == nullptr ? 0.0 : s->log_molal + s->log_gamma;
}

double saturation_index(const std::string& phase_name) {
    if (phase_name == "Calcite") {
        return log_activity("Ca+2") + log_activity("CO3-2") - log_k_calcite;
    }
    if (phase_name == "Siderite") {
        return log_activity("Fe+2") + log_activity("CO3-2") - log_k_siderite;
    }
    return log_activity("Ca+2") + log_activity("SO4-2") + 2.0 * log_activity("H2O") - log_k_gypsum;
}

TEST_F(SolidSolution, BlockReadsSolidSolutionsComponentsAndParameters) {
    read_only(
        "SOLID_SOLUTIONS 2 Carbonates\n"
        "    Zeta\n"
        "        -comp Calcite 1.5\n"
        "        -component Siderite\n"
        "        -comp Gypsum 0\n"
        "    Alpha\n"
        "        -comp2 Siderite 0.2\n"
        "        -comp1 Calcite 0.3\n"
        "        -Gugg_kJ 5.0 -1.0\n"
        "        -tempk 310\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << output();
    int index = 0;
    const s_s_assemblage* a = s_s_assemblage_bsearch(2, index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ("Carbonates", a->description);
    EXPECT_TRUE(use.s_s_assemblage.in);
    EXPECT_EQ(2, use.s_s_assemblage.n_user);
    ASSERT_EQ(2u, a->solid_solutions.size());
    // Sorted by name.
    const s_s& alpha = a->solid_solutions[0];
    const s_s& zeta = a->solid_solutions[1];
    EXPECT_EQ("Alpha", alpha.name);
    EXPECT_EQ("Zeta", zeta.name);
    ASSERT_EQ(2u, alpha.components.size());
    EXPECT_EQ("Calcite", alpha.components[0].name);  // -comp1 is first whatever the order
    EXPECT_DOUBLE_EQ(0.3, alpha.components[0].moles);
    EXPECT_EQ("Siderite", alpha.components[1].name);
    EXPECT_EQ(s_s_guggenheim_kj, alpha.parameter_form);
    EXPECT_DOUBLE_EQ(5.0, alpha.parameters[0]);
    EXPECT_DOUBLE_EQ(-1.0, alpha.parameters[1]);
    EXPECT_DOUBLE_EQ(310.0, alpha.parameter_temperature);
    ASSERT_EQ(3u, zeta.components.size());
    EXPECT_EQ("Calcite", zeta.components[0].name);  // in the order given
    EXPECT_EQ(value_not_given, zeta.components[1].moles);
    EXPECT_DOUBLE_EQ(0.0, zeta.components[2].moles);
    EXPECT_EQ(s_s_guggenheim, zeta.parameter_form);
    EXPECT_DOUBLE_EQ(298.15, zeta.parameter_temperature);
}

TEST_F(SolidSolution, ParameterOptionsSetTheirForm) {
    struct form_case {
        const char* option;
        int form;
        std::vector<double> parameters;
        double tk;
    };
    const form_case cases[] = {
        {"-parms 1 2", s_s_guggenheim, {1, 2, 0, 0}, 298.15},
        {"-gugg_nondimensional 1.5", s_s_guggenheim, {1.5, 0, 0, 0}, 298.15},
        {"-activity_coefficients 3 4 0.9 0.1", s_s_activity_coefficients, {3, 4, 0.9, 0.1}, 298.15},
        {"-distribution_coefficients 0.1 5 1 0",
         s_s_distribution_coefficients,
         {0.1, 5, 1, 0},
         298.15},
        {"-miscibility_gap 0.2 0.7", s_s_miscibility_gap, {0.2, 0.7, 0, 0}, 298.15},
        {"-spinodal_gap 0.3 0.6", s_s_spinodal_gap, {0.3, 0.6, 0, 0}, 298.15},
        {"-critical_point 0.4 500", s_s_critical_point, {0.4, 500, 0, 0}, 298.15},
        {"-alyotropic_point 0.5 -9", s_s_alyotropic_point, {0.5, -9, 0, 0}, 298.15},
        {"-Thompson 4 6", s_s_thompson, {4, 6, 0, 0}, 298.15},
        {"-Margules 1.5 0.8", s_s_margules, {1.5, 0.8, 0, 0}, 298.15},
        {"-parms 1 2\n        -temp 50", s_s_guggenheim, {1, 2, 0, 0}, 323.15},
        {"-parms 1 2\n        -tempc 10", s_s_guggenheim, {1, 2, 0, 0}, 283.15},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.option);
        restart();
        read_only(binary_block(c.option) + "END\n");
        EXPECT_EQ(0, input_error_count) << output();
        int index = 0;
        const s_s_assemblage* a = s_s_assemblage_bsearch(1, index);
        ASSERT_NE(a, nullptr);
        const s_s& ss = a->solid_solutions[0];
        EXPECT_EQ(c.form, ss.parameter_form);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(c.parameters[i], ss.parameters[i]) << i;
        }
        EXPECT_DOUBLE_EQ(c.tk, ss.parameter_temperature);
    }
}

TEST_F(SolidSolution, BlockErrorsAreNamedAndCounted) {
    struct error_case {
        const char* lines;    // lines of the solid solution "Sx" in assemblage 4
        const char* message;  // the error expected
        int errors;
    };
    const error_case cases[] = {
        {"-activity_coefficients 1 2 3",
         "Expected 4 parameters to calculate a0 and a1 from two activity coefficients, "
         "assemblage 4, solid solution Sx",
         1},
        {"-distribution_coefficients 1",
         "Expected 4 parameters to calculate a0 and a1 from two distribution coefficients, "
         "assemblage 4, solid solution Sx",
         1},
        {"-miscibility_gap 0.1",
         "Expected 2 miscibility gap fractions of component 2 to calculate a0 and a1, "
         "assemblage 4, solid solution Sx",
         1},
        {"-spinodal_gap",
         "Expected 2 spinodal gap fractions of component 2 to calculate a0 and a1, assemblage "
         "4, solid solution Sx",
         1},
        {"-critical_point 0.5 hot",
         "Expected fraction of component 2 and critical temperature to calculate a0 and a1, "
         "assemblage 4, solid solution Sx",
         1},
        {"-alyotropic_point 0.5",
         "Expected fraction of component 2 and sigma pi at alyotropic point to calculate a0 and "
         "a1, assemblage 4, solid solution Sx",
         1},
        {"-Thompson 3",
         "Expected Wg2 and Wg1 Thompson-Waldbaum parameters to calculate a0 and a1, assemblage "
         "4, solid solution Sx",
         1},
        {"-Margules",
         "Expected alpha2 and alpha3 Margules parameters to calculate a0 and a1, assemblage 4, "
         "solid solution Sx",
         1},
        {"-gugg_nondim two 1",
         "Expected Guggenheim parameters a0 and a1, assemblage 4, solid solution Sx", 1},
        {"-comp Gypsum lots", "Expected moles of solid solution.", 1},
        // get_option reports the unknown option and counts it, then the block does.
        {"-colour blue", "Unknown input in SOLID_SOLUTIONS keyword.", 2},
        {"-tempk -5",
         "Temperature for parameters must be above 0 kelvin, assemblage 4, solid solution Sx.", 1},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.lines);
        restart();
        read_only(std::string("SOLID_SOLUTIONS 4\n    Sx\n        -comp1 Calcite 1\n"
                              "        -comp2 Siderite 1\n        ") +
                  c.lines + "\nEND\n");
        EXPECT_EQ(c.errors, input_error_count);
        EXPECT_NE(std::string::npos, output().find(std::string("ERROR: ") + c.message)) << output();
    }
    // An option before any solid solution has nothing to apply to.
    restart();
    read_only("SOLID_SOLUTIONS 1\n    -comp Calcite 1\nEND\n");
    EXPECT_EQ(1, input_error_count);
    EXPECT_NE(std::string::npos,
              output().find("ERROR: Expected the name of a solid solution before its options."));
}

TEST_F(SolidSolution, NonidealNeedsExactlyTwoComponents) {
    const char* const blocks[] = {
        "SOLID_SOLUTIONS 1\n    Sx\n        -comp Calcite 1\n        -gugg_nondim 2 0\n",
        "SOLID_SOLUTIONS 1\n    Sx\n        -comp2 Calcite 1\n        -gugg_nondim 2 0\n",
        "SOLID_SOLUTIONS 1\n    Sx\n        -comp Calcite 1\n        -comp Siderite 1\n"
        "        -comp Gypsum 1\n        -Margules 0.5 0\n",
    };
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        restart();
        read_only(std::string(block) + "END\n");
        EXPECT_EQ(1, input_error_count);
        EXPECT_NE(std::string::npos,
                  output().find("ERROR: Solid solution, Sx, is nonideal. Must define exactly two "
                                "components (-comp1 and -comp2)."))
            << output();
    }
    // Three components without parameters are an ideal solid solution.
    restart();
    const s_s_assemblage* a = define(
        "SOLID_SOLUTIONS 1\n    Sx\n        -comp Calcite 1\n        -comp Siderite 1\n"
        "        -comp Gypsum 1\n");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(3u, a->solid_solutions[0].components.size());
    EXPECT_DOUBLE_EQ(0.0, a->solid_solutions[0].a0);
    EXPECT_DOUBLE_EQ(0.0, a->solid_solutions[0].a1);
}

TEST_F(SolidSolution, MissingTemperatureWarnsAndUses25C) {
    const char* const options[] = {"-tempc", "-temp", "-tempk"};
    for (const char* option : options) {
        SCOPED_TRACE(option);
        restart();
        read_only(binary_block(std::string("-tempk 350\n        ") + option) + "END\n");
        EXPECT_EQ(0, input_error_count);
        int index = 0;
        const s_s_assemblage* a = s_s_assemblage_bsearch(1, index);
        ASSERT_NE(a, nullptr);
        EXPECT_DOUBLE_EQ(298.15, a->solid_solutions[0].parameter_temperature);
        const bool kelvin = std::string(option) == "-tempk";
        EXPECT_NE(std::string::npos,
                  output().find(kelvin ? "WARNING: Expected temperature (Kelvin) for parameters, "
                                         "assemblage 1, solid solution CaFeCO3, using 298.15 K"
                                       : "WARNING: Expected temperature (Celcius) for "
                                         "parameters, assemblage 1, solid solution CaFeCO3, "
                                         "using 25 C"))
            << output();
    }
}

TEST_F(SolidSolution, ConsistencyErrorsNameComponentAndAssemblage) {
    struct error_case {
        const char* block;
        const char* message;
    };
    const error_case cases[] = {
        {"SOLID_SOLUTIONS 3\n    Sx\n        -comp Aragonite 1\n        -comp Calcite 1\n",
         "Phase not found in data base, Aragonite, assemblage 3."},
        {"SOLID_SOLUTIONS 3\n    Sx\n        -comp Calcite\n        -comp Siderite 1\n",
         "Moles of solid solution component not defined, Calcite, assemblage 3."},
        {"SOLID_SOLUTIONS 3\n    Sx\n        -comp Calcite 1\n    Sy\n        -comp Calcite 1\n",
         "Phase Calcite is a component of more than one solid solution, assemblage 3."},
        {"SOLID_SOLUTIONS 3\n    Sx\n        -comp1 Calcite 1\n        -comp2 Siderite 1\n"
         "        -activity_coefficients 2 3 0 0\n",
         "No solution possible for A0 and A1 calculation from two activity coefficients, Sx.\n"},
        {"SOLID_SOLUTIONS 3\n    Sx\n        -comp1 Calcite 1\n        -comp2 Siderite 1\n"
         "        -distribution_coefficients 2 -3 1 0\n",
         "No solution possible for A0 and A1 calculation from two distribution coefficients, "
         "Sx.\n"},
        {"SOLID_SOLUTIONS 3\n    Sx\n        -comp1 Calcite 1\n        -comp2 Siderite 1\n"
         "        -alyotropic_point 1 -9\n",
         "No solution possible for A0 and A1 calculation from alyotropic point, Sx.\n"},
        {"SOLID_SOLUTIONS 3\n    Sx\n        -comp1 Calcite 1\n        -comp2 Siderite 1\n"
         "        -miscibility_gap 0.4 0.4\n",
         "No solution possible for A0 and A1 calculation from miscibility gap, Sx.\n"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.block);
        restart();
        read_only(std::string(c.block) + "END\n");
        ASSERT_EQ(0, input_error_count) << output();
        EXPECT_THROW(consistency_pass(), stop_run);
        EXPECT_NE(std::string::npos, output().find(std::string("ERROR: ") + c.message)) << output();
        EXPECT_NE(std::string::npos,
                  output().find("Calculations terminating due to input errors."));
    }
}

TEST_F(SolidSolution, ParameterFormsGiveTheGuggenheimParameters) {
    // Hand-worked values; ln(K1/K2) = ln 100 for calcite and siderite.
    const double ln100 = std::log(100.0);
    struct conversion_case {
        const char* option;
        double a0;
        double a1;
        double tolerance;  // absolute; the rounding of the closed forms
    };
    const conversion_case cases[] = {
        {"-gugg_nondimensional 3.0 0.5", 3.0, 0.5, 1e-15},
        {"-Gugg_kJ 6.0 1.0", 6.0 / rt_25, 1.0 / rt_25, 1e-13},
        // At infinite dilution ln lambda1 = a0 + a1 (x = 1), ln lambda2 = a0 - a1 (x = 0).
        {"-activity_coefficients 20.085536923187668 2.718281828459045 1 0", 2.0, 1.0, 1e-13},
        // D1 = K2 lambda2 / (K1 lambda1) at x = 1, D2 = K1 lambda1 / (K2 lambda2) at x = 0:
        // with a0 = 2, a1 = 0.5, D1 = exp(-ln100 - 2.5) and D2 = exp(ln100 - 1.5).
        {"-distribution_coefficients 8.208499862389880e-04 22.313016014842983 1 0", 2.0, 0.5,
         1e-12},
        // A symmetric gap at x and 1 - x: a0 = ln((1 - x) / x) / (1 - 2x).
        {"-miscibility_gap 0.1 0.9", std::log(9.0) / 0.8, 0.0, 1e-13},
        {"-miscibility_gap 0.9 0.1", std::log(9.0) / 0.8, 0.0, 1e-13},
        // A symmetric spinodal at x and 1 - x: a0 = 1 / (2 x (1 - x)).
        {"-spinodal_gap 0.25 0.75", 1.0 / (2.0 * 0.1875), 0.0, 1e-13},
        // The regular solution's critical point W = 2 R Tc at x = 0.5.
        {"-critical_point 0.5 596.3", 4.0, 0.0, 1e-13},
        // At x = 0.5: K1 lambda1 = K2 lambda2 gives a1 = 2 ln(K1/K2); Sigma Pi = K1 lambda1
        // gives a0 - a1 = 4 ln10 (log Sigma Pi - log K1).
        {"-alyotropic_point 0.5 -11", 2.0 * ln100 + 4.0 * std::log(10.0) * (-11.0 + 8.5),
         2.0 * ln100, 1e-12},
        // G_ex = x1 x2 (Wg1 x2 + Wg2 x1): a0 = (Wg1 + Wg2) / 2RT, a1 = (Wg1 - Wg2) / 2RT.
        {"-Thompson 4 6", 10.0 / (2.0 * rt_25), 2.0 / (2.0 * rt_25), 1e-13},
        // ln lambda1 = alpha2 x^2 + alpha3 x^3: a1 = alpha3 / 4, a0 = alpha2 + 3 alpha3 / 4.
        {"-Margules 1.5 0.8", 2.1, 0.2, 1e-14},
        {"-Gugg_kJ 6.0 1.0\n        -tempc 50", 6.0 / (r_kj * 323.15), 1.0 / (r_kj * 323.15),
         1e-13},
    };
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.option);
        restart();
        const s_s_assemblage* a = define(binary_block(c.option));
        ASSERT_NE(a, nullptr);
        const s_s& ss = a->solid_solutions[0];
        EXPECT_NEAR(c.a0, ss.a0, c.tolerance);
        EXPECT_NEAR(c.a1, ss.a1, c.tolerance);
        // The fixed relation to kJ/mol.
        expect_close(ss.a0 * r_kj * ss.parameter_temperature, ss.a0_kj, 1e-14, 1e-15);
        expect_close(ss.a1 * r_kj * ss.parameter_temperature, ss.a1_kj, 1e-14, 1e-15);
        EXPECT_NE(std::string::npos, output().find("Description of Solid Solution CaFeCO3"));
    }
}

TEST_F(SolidSolution, GeneralFormsSatisfyTheirDefiningConditions) {
    // Activity coefficients away from the ends: lambda1(0.6) = 2 and lambda2(0.3) = 1.5.
    {
        const s_s_assemblage* a = define(binary_block("-activity_coefficients 2 1.5 0.6 0.3"));
        ASSERT_NE(a, nullptr);
        const s_s& ss = a->solid_solutions[0];
        EXPECT_NEAR(std::log(2.0), ln_lambda_1(ss.a0, ss.a1, 0.6), 1e-12);
        EXPECT_NEAR(std::log(1.5), ln_lambda_2(ss.a0, ss.a1, 0.3), 1e-12);
    }
    // An asymmetric miscibility gap: at both edges each component has the same activity, and
    // the gap found again from a0 and a1 (a separate search) has the same edges.
    {
        restart();
        const s_s_assemblage* a = define(binary_block("-miscibility_gap 0.05 0.6"));
        ASSERT_NE(a, nullptr);
        const s_s& ss = a->solid_solutions[0];
        const double p = 0.05;
        const double q = 0.6;
        EXPECT_NEAR(std::log(1 - p) + ln_lambda_1(ss.a0, ss.a1, p),
                    std::log(1 - q) + ln_lambda_1(ss.a0, ss.a1, q), 1e-12);
        EXPECT_NEAR(std::log(p) + ln_lambda_2(ss.a0, ss.a1, p),
                    std::log(q) + ln_lambda_2(ss.a0, ss.a1, q), 1e-12);
        EXPECT_NE(0.0, ss.a1);
        ASSERT_TRUE(ss.has_gap);
        // The bisection stops at 1e-13 in the logit; the solve has its rounding.
        EXPECT_NEAR(p, ss.gap_low, 1e-10);
        EXPECT_NEAR(q, ss.gap_high, 1e-10);
    }
    // Spinodal points away from symmetry: 2 a0 + a1 (12 x - 6) = 1 / (x (1 - x)) at both.
    {
        restart();
        const s_s_assemblage* a = define(binary_block("-spinodal_gap 0.2 0.5"));
        ASSERT_NE(a, nullptr);
        const s_s& ss = a->solid_solutions[0];
        for (const double x : {0.2, 0.5}) {
            EXPECT_NEAR(1.0 / (x * (1.0 - x)), 2.0 * ss.a0 + ss.a1 * (12.0 * x - 6.0), 1e-12);
        }
        EXPECT_NE(std::string::npos,
                  output().find("Spinodal-gap mole fractions, component 2: 0.2\t0.5"))
            << output();
    }
    // A critical point off the middle is found again from a0 and a1.
    {
        restart();
        define(binary_block("-critical_point 0.4 500"));
        EXPECT_NE(std::string::npos,
                  output().find("\t    Critical mole-fraction of component 2: 0.4\n"))
            << output();
        EXPECT_NE(std::string::npos,
                  output().find("\t                     Critical temperature: 500 kelvin\n"))
            << output();
    }
}

TEST_F(SolidSolution, MiscibilityGapIsTheCommonTangent) {
    struct gap_case {
        double a0;
        double a1;
        bool gap;
    };
    const gap_case cases[] = {
        {3.0, 0.0, true},  {2.5, 0.4, true},  {4.0, -0.8, true},
        {12.0, 1.0, true}, {2.0, 0.0, false},  // the critical point itself
        {1.5, 0.2, false}, {0.0, 0.0, false}, {-2.0, 0.3, false},
    };
    for (const gap_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a0 << " " << c.a1);
        restart();
        const s_s_assemblage* a =
            define(binary_block(format_message("-gugg_nondimensional %.17g %.17g", c.a0, c.a1)));
        ASSERT_NE(a, nullptr);
        const s_s& ss = a->solid_solutions[0];
        EXPECT_EQ(c.gap, ss.has_gap);
        if (!c.gap) {
            continue;
        }
        const double p = ss.gap_low;
        const double q = ss.gap_high;
        EXPECT_LT(0.0, p);
        EXPECT_LT(p, q);
        EXPECT_LT(q, 1.0);
        // Equal activities of both components in the two coexisting solids; the edges are
        // found to about 1e-13 relative.
        EXPECT_NEAR(std::log(1 - p) + ln_lambda_1(c.a0, c.a1, p),
                    std::log(1 - q) + ln_lambda_1(c.a0, c.a1, q), 1e-9);
        EXPECT_NEAR(std::log(p) + ln_lambda_2(c.a0, c.a1, p),
                    std::log(q) + ln_lambda_2(c.a0, c.a1, q), 1e-9);
    }
}

TEST_F(SolidSolution, DescriptionOfARegularSolutionWithAGap) {
    define(binary_block("-miscibility_gap 0.1 0.9"));
    const std::string text = output();
    const double a0 = std::log(9.0) / 0.8;
    // Spinodal of the regular solution: x (1 - x) = 1 / (2 a0); critical T = a0 T / 2.
    const double xs = 0.5 * (1.0 - std::sqrt(1.0 - 2.0 / a0));
    const std::string expected[] = {
        "Description of Solid Solution CaFeCO3\n",
        "\t                              Temperature: 298.15 kelvin\n",
        format_message("\t                       A0 (dimensionless): %g\n", a0),
        "\t                       A1 (dimensionless): 0\n",
        format_message("\t                              A0 (kJ/mol): %g\n", a0 * rt_25),
        "\t    Critical mole-fraction of component 2: 0.5\n",
        format_message("\t                     Critical temperature: %g kelvin\n",
                       a0 * 298.15 / 2.0),
        "defined at 298.15 kelvin is valid at the critical temperature.)\n",
        format_message("\t Spinodal-gap mole fractions, component 2: %g\t%g\n", xs, 1.0 - xs),
        "\t   Miscibility-gap fractions, component 2: 0.1\t0.9\n",
        "Eutectic Point Calculations",
    };
    for (const std::string& e : expected) {
        EXPECT_NE(std::string::npos, text.find(e)) << e << "\n" << text;
    }
    // An ideal binary has no gap at any temperature.
    restart();
    define(binary_block("-gugg_nondimensional 0 0"));
    EXPECT_NE(std::string::npos, output().find("No miscibility gap above 0 degrees kelvin.\n"));
}

TEST_F(SolidSolution, ParametersFollowTemperatureAtConstantExcessEnergy) {
    const s_s_assemblage* a = define(binary_block("-gugg_nondimensional 2.5 0.3"));
    ASSERT_NE(a, nullptr);
    s_s ss = a->solid_solutions[0];
    const double a0_kj = 2.5 * rt_25;
    const double a1_kj = 0.3 * rt_25;
    EXPECT_TRUE(ss.has_gap);
    struct temperature_case {
        double tk;
        bool gap;
    };
    // The gap closes where the largest x xc (2 a0 + a1 (12x - 6)) falls to 1; at 298.15 K
    // the largest value is about 1.287 (near x = 0.6), so the critical temperature is about
    // 384 K: a gap at 350 K, none at 420 K.
    const temperature_case cases[] = {{350.0, true}, {420.0, false}, {298.15, true}};
    for (const temperature_case& c : cases) {
        SCOPED_TRACE(c.tk);
        solid_solution_parameters(c.tk, ss, false);
        expect_close(a0_kj / (r_kj * c.tk), ss.a0, 1e-14);
        expect_close(a1_kj / (r_kj * c.tk), ss.a1, 1e-14);
        expect_close(a0_kj, ss.a0_kj, 1e-14);
        EXPECT_DOUBLE_EQ(c.tk, ss.parameter_temperature);
        EXPECT_EQ(c.gap, ss.has_gap);
    }
    // Back at 25 C the values are those of the definition.
    EXPECT_NEAR(2.5, ss.a0, 1e-14);
    EXPECT_NEAR(0.3, ss.a1, 1e-14);
}

TEST_F(SolidSolution, IdealEndMembersAreAtSaturationIndexLogX) {
    run_all(
        "SOLUTION 1\n    pH 7 charge\n    Ca 4\n    C 6\n    Fe 1\n    S(6) 2\n"
        "SOLID_SOLUTIONS 1\n    Carbonate-sulfate\n"
        "        -comp Calcite 0.01\n        -comp Siderite 0.01\n        -comp Gypsum 0.01\n"
        "SAVE solution 2\nSAVE solid_solutions 2\nEND\n");
    int index = 0;
    const s_s_assemblage* after = s_s_assemblage_bsearch(2, index);
    const solution* s1 = solution_numbered(1);
    const solution* s2 = solution_numbered(2);
    ASSERT_TRUE(after != nullptr && s1 != nullptr && s2 != nullptr);
    EXPECT_EQ("Solid solution assemblage after simulation 1.", after->description);
    const s_s& ss = after->solid_solutions[0];
    ASSERT_EQ(3u, ss.components.size());
    double total = 0.0;
    for (const s_s_component& c : ss.components) {
        total += c.moles;
    }
    double fraction_sum = 0.0;
    for (const s_s_component& c : ss.components) {
        SCOPED_TRACE(c.name);
        const double x = c.moles / total;
        fraction_sum += x;
        // Each end member is in equilibrium at activity x: SI = log x; the component
        // equations converge to 1e-8 in ln.
        EXPECT_NEAR(std::log10(x), saturation_index(c.name), 10 * t_conv);
    }
    EXPECT_NEAR(1.0, fraction_sum, 1e-14);
    // Calcium, iron, carbon and sulfur are shared between water and solid. A mass balance
    // converges when its residual is below 1e-8 of the water's total at the start of the
    // step; 10 x that.
    const auto balance = [&](const char* element, const double solid_before,
                             const double solid_after) {
        SCOPED_TRACE(element);
        const double water_before = solution_element(*s1, element);
        expect_close(water_before + solid_before, solution_element(*s2, element) + solid_after, 0.0,
                     10 * t_conv * water_before);
    };
    balance("Ca", 0.02, ss.components[0].moles + ss.components[2].moles);
    balance("Fe", 0.01, ss.components[1].moles);
    balance("C", 0.02, ss.components[0].moles + ss.components[1].moles);
    balance("S", 0.01, ss.components[2].moles);
}

TEST_F(SolidSolution, NonidealEndMembersAreAtSaturationIndexLogXLambda) {
    struct binary_case {
        double a0;
        double a1;
    };
    const binary_case cases[] = {{1.0, 0.0}, {0.5, -0.6}, {-1.5, 0.4}};
    for (const binary_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a0 << " " << c.a1);
        restart();
        run_all(format_message(
            "SOLUTION 1\n    pH 7 charge\n    Ca 3\n    C 5\n    Fe 1\n"
            "SOLID_SOLUTIONS 1\n    CaFeCO3\n        -comp1 Calcite 0.01\n"
            "        -comp2 Siderite 0.005\n        -gugg_nondimensional %.17g %.17g\n"
            "SAVE solid_solutions 2\nEND\n",
            c.a0, c.a1));
        int index = 0;
        const s_s_assemblage* after = s_s_assemblage_bsearch(2, index);
        ASSERT_NE(after, nullptr);
        const s_s& ss = after->solid_solutions[0];
        const double x = ss.components[1].moles / (ss.components[0].moles + ss.components[1].moles);
        ASSERT_FALSE(ss.has_gap);
        // SI = log(x lambda) with the Guggenheim activity coefficients; 10 x the tolerance.
        EXPECT_NEAR(std::log10(1 - x) + ln_lambda_1(c.a0, c.a1, x) / std::log(10.0),
                    saturation_index("Calcite"), 10 * t_conv);
        EXPECT_NEAR(std::log10(x) + ln_lambda_2(c.a0, c.a1, x) / std::log(10.0),
                    saturation_index("Siderite"), 10 * t_conv);
    }
}

TEST_F(SolidSolution, UndersaturatedSolidSolutionIsAbsent) {
    // With 0.01 mM calcium and carbonate (mostly HCO3- near pH 7) log IAP of calcite is near
    // -5 + -8 = -13, far below log K = -8.5; siderite likewise: end members given without
    // moles stay absent.
    run_all(
        "SOLUTION 1\n    pH 7 charge\n    Ca 0.01\n    C 0.01\n    Fe 0.01\n"
        "SOLID_SOLUTIONS 1\n    CaFeCO3\n        -comp Calcite 0\n        -comp Siderite 0\n"
        "END\n");
    int index = 0;
    const s_s_assemblage* a = s_s_assemblage_bsearch(-2, index);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->solid_solutions[0].present);
    const std::string text = output();
    const std::size_t block = text.rfind("Solid solutions---");
    ASSERT_NE(std::string::npos, block) << text;
    const std::string tail = text.substr(block);
    EXPECT_NE(std::string::npos,
              tail.find(format_message("\t%-15s  %15s  %11.2e\n", "CaFeCO3", "  ", 0.0)))
        << tail;
    for (const char* name : {"Calcite", "Siderite"}) {
        EXPECT_NE(std::string::npos,
                  tail.find(format_message("\t%15s  %15s  %11.2e", " ", name, 0.0)))
            << tail;
    }
    EXPECT_LT(saturation_index("Calcite"), -1.0);
}

TEST_F(SolidSolution, ReactionAtAnotherTemperatureRescalesTheParameters) {
    run_all(
        "SOLUTION 1\n    pH 7 charge\n    Ca 3\n    C 5\n    Fe 1\n"
        "SOLID_SOLUTIONS 1\n    CaFeCO3\n        -comp1 Calcite 0.01\n"
        "        -comp2 Siderite 0.005\n        -Gugg_kJ 3.0 -1.0\n"
        "REACTION_TEMPERATURE 1\n    60\n"
        "SAVE solid_solutions 2\nEND\n");
    int index = 0;
    const s_s_assemblage* after = s_s_assemblage_bsearch(2, index);
    ASSERT_NE(after, nullptr);
    const s_s& ss = after->solid_solutions[0];
    const double tk = 333.15;
    EXPECT_NEAR(tk, ss.parameter_temperature, 1e-9);
    // The excess free energy in kJ/mol is kept: a = a_kj / RT at 60 C.
    expect_close(3.0 / (r_kj * tk), ss.a0, 1e-13);
    expect_close(-1.0 / (r_kj * tk), ss.a1, 1e-13);
    // log K at 60 C by van't Hoff: calcite's delta H is -2 kcal, siderite has none.
    const double log_k_calcite_60 =
        log_k_calcite - (-2.0 * 4.184) / (r_kj * std::log(10.0)) * (1.0 / tk - 1.0 / 298.15);
    const double x = ss.components[1].moles / (ss.components[0].moles + ss.components[1].moles);
    const double si_calcite = log_activity("Ca+2") + log_activity("CO3-2") - log_k_calcite_60;
    const double si_siderite = log_activity("Fe+2") + log_activity("CO3-2") - log_k_siderite;
    // 10 x the convergence tolerance.
    EXPECT_NEAR(std::log10(1 - x) + ln_lambda_1(ss.a0, ss.a1, x) / std::log(10.0), si_calcite,
                10 * t_conv);
    EXPECT_NEAR(std::log10(x) + ln_lambda_2(ss.a0, ss.a1, x) / std::log(10.0), si_siderite,
                10 * t_conv);
}

TEST_F(SolidSolution, PrintedBlockListsMolesAndSplitsAGap) {
    // Equal amounts of both end members with a gap from 0.1 to 0.9: the bulk composition,
    // near 0.5, lies in the gap and the solid is two solids at the gap edges.
    run_all(
        "SOLUTION 1\n    pH 7 charge\n    Ca 1\n    C 2\n    Fe 0.1\n"
        "SOLID_SOLUTIONS 1\n    CaFeCO3\n        -comp1 Calcite 1.0\n"
        "        -comp2 Siderite 1.0\n        -miscibility_gap 0.1 0.9\n"
        "SAVE solid_solutions 2\nEND\n");
    int index = 0;
    const s_s_assemblage* after = s_s_assemblage_bsearch(2, index);
    ASSERT_NE(after, nullptr);
    const s_s& ss = after->solid_solutions[0];
    const double a = ss.components[0].moles;
    const double b = ss.components[1].moles;
    const std::string text = output();
    const std::size_t block = text.rfind("Solid solutions---");
    ASSERT_NE(std::string::npos, block) << text;
    const std::string tail = text.substr(block);
    EXPECT_NE(std::string::npos,
              tail.find(format_message("\t%-15s  %15s  %11.2e\n", "CaFeCO3", "  ", a + b)))
        << tail;
    EXPECT_NE(std::string::npos,
              tail.find(format_message("\t%15s  %15s  %11.2e", " ", "Calcite", a)))
        << tail;
    EXPECT_NE(std::string::npos, tail.find("Solid solution is in miscibility gap")) << tail;
    EXPECT_NE(std::string::npos, tail.find("End members in pct of Siderite")) << tail;
    // The two gap-edge solids hold all of each component: with n_p at x = 0.1 and n_q at
    // x = 0.9, 0.1 n_p + 0.9 n_q = b and 0.9 n_p + 0.1 n_q = a.
    const double n_q = (b - 0.1 * (a + b)) / 0.8;
    const double n_p = a + b - n_q;
    EXPECT_NE(std::string::npos,
              tail.find(format_message("\t%15s  %11g pct  %11.2e\n", " ", 0.1, n_p)))
        << tail;
    EXPECT_NE(std::string::npos,
              tail.find(format_message("\t%15s  %11g pct  %11.2e\n", " ", 0.9, n_q)))
        << tail;
}

}  // namespace
}  // namespace vorlian
