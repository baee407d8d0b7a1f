// Tests of the equilibrium solver through its entry points: speciation of small solutions
// made with the teaching database, checked against hand calculations from its round log K
// values, and balances that every converged result must satisfy.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {
namespace {

// Debye-Hueckel parameters of water at 25 C as published in the tables of the constants:
// A = 0.5091 (kg/mol)^0.5 and B = 0.3283 per angstrom (kg/mol)^0.5.
constexpr double a_25 = 0.5091;
constexpr double b_25 = 0.3283;
// The convergence tolerance of the iteration (KNOBS -convergence_tolerance default).
constexpr double t_conv = 1e-8;

class SolverTest : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    // Reads the teaching database and then `input` as the first simulation, and runs the
    // consistency pass.
    void load(const std::string& input) {
        use_input_text(read_file(source_path("tests/data/test.dat")));
        reading_database = true;
        ASSERT_EQ(read_simulation(), 1);
        reading_database = false;
        ASSERT_EQ(input_error_count, 0) << capture->text();
        use_input_text(input);
        read_simulation();
        ASSERT_EQ(input_error_count, 0) << capture->text();
        ASSERT_TRUE(consistency_pass()) << capture->text();
    }

    // The initial-solution calculation of solution `n`: the solver sequence of the initial
    // solution driver. Returns whether it converged and every equation holds.
    bool speciate(const int n) {
        program_state = initial_solution;
        int index = 0;
        use.solution.ptr = solution_bsearch(n, index);
        EXPECT_NE(use.solution.ptr, nullptr);
        if (use.solution.ptr == nullptr) {
            return false;
        }
        setup_model();
        update_log_k(use.solution.ptr->temp_c);
        set(true);
        const bool c1 = solve_model();
        const bool c2 = report_unconverged();
        compute_solution_totals();
        return c1 && c2;
    }

    std::unique_ptr<capture_output> capture;
};

species* sp(const std::string& name) {
    species* s = species_find(name);
    EXPECT_NE(s, nullptr) << name;
    return s;
}

double molality(const std::string& name) {
    return std::pow(10.0, sp(name)->log_molal);
}

// log10 activity of a species from its molality and activity coefficient.
double log_activity(const std::string& name) {
    const species* s = sp(name);
    return s->log_molal + s->log_gamma;
}

// Sum of z^2 m over the aqueous species in the model, halved: the ionic strength by its
// definition.
double ionic_strength_by_definition() {
    double sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type == type_aq || s->species_type == type_hplus) {
            sum += s->charge * s->charge * s->moles / mass_water_aq;
        }
    }
    return 0.5 * sum;
}

// Charge of the aqueous solution, eq.
double charge_by_definition() {
    double sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type == type_aq || s->species_type == type_hplus) {
            sum += s->charge * s->moles;
        }
    }
    return sum;
}

// log10 K at T kelvin by the van't Hoff equation with R = 8.314462618e-3 kJ/(mol K).
double van_t_hoff(const double log_k_25, const double delta_h_kj, const double tk) {
    const double r = 8.314462618e-3;
    return log_k_25 + delta_h_kj / (r * std::log(10.0)) * (1.0 / 298.15 - 1.0 / tk);
}

const std::string pure_water_25 =
    "SOLUTION 1\n"
    "    pH 7 charge\n"
    "END\n";

TEST_F(SolverTest, PureWaterAt25And60CelsiusFollowsLogKw) {
    struct water_case {
        double temp_c;
    };
    const water_case cases[] = {{25.0}, {60.0}};
    for (const water_case& c : cases) {
        SCOPED_TRACE(c.temp_c);
        capture.reset();
        init_all();
        capture = std::make_unique<capture_output>();
        load(format_message("SOLUTION 1\n    temp %g\n    pH 7 charge\nEND\n", c.temp_c));
        ASSERT_TRUE(speciate(1)) << capture->text();
        const double tk = c.temp_c + 273.15;
        // H2O = OH- + H+, log K -14, delta H 56 kJ: a(H+) a(OH-) = Kw a(H2O). The van't Hoff
        // constant used by the program (2.479027805 kJ/mol) differs from R 298.15 in the
        // fifth digit: 3e-5 in log K at 60 C, hence the tolerance.
        const double log_kw = van_t_hoff(-14.0, 56.0, tk);
        const double la_h = log_activity("H+");
        const double la_oh = log_activity("OH-");
        expect_close(log_kw, la_h + la_oh - water_species->log_act, 0.0, 1e-4);
        // Charge balance: m(H+) = m(OH-) to the convergence tolerance.
        expect_close(molality("H+"), molality("OH-"), 1e-7);
        // With gamma near 1 (mu = 1e-7), pH is half of -log Kw to within the log gamma of
        // about 1.6e-4.
        expect_close(-log_kw / 2.0, solution_ph, 0.0, 3e-4);
        // Ionic strength and water activity by their definitions: mu = 0.5 sum z^2 m;
        // a(H2O) = 1 - 0.017 sum m (the program's water equation).
        expect_close(ionic_strength_by_definition(), mu_x, 1e-6);
        const double sum_m = (sp("H+")->moles + sp("OH-")->moles) / mass_water_aq;
        expect_close(1.0 - 0.017 * sum_m, solution_ah2o, 0.0, 1e-12);
        // mu = m(H+) = sqrt(Kw) with gamma near 1.
        expect_close(std::pow(10.0, log_kw / 2.0), mu_x, 1e-3);
        release_model();
    }
}

TEST_F(SolverTest, DebyeHueckelParametersAt25CelsiusMatchTheTables) {
    load(pure_water_25);
    ASSERT_TRUE(speciate(1)) << capture->text();
    // The tabulated values are given to 4 digits.
    expect_close(a_25, dh_a, 5e-4);
    expect_close(b_25, dh_b, 5e-4);
}

// Total moles of element `name` over the species in the model, from each species' formula.
double element_moles(const std::string& name) {
    double sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type == type_ex || s->species_type == type_surf) {
            continue;
        }
        sum += elt_list_coef(s->composition, name) * s->moles;
    }
    return sum;
}

TEST_F(SolverTest, NaClIonicStrengthAndActivityCoefficientsFollowTheFormulas) {
    load("SOLUTION 1\n    pH 7\n    Na 10\n    Cl 10\nEND\n");
    // Cl- is switched to the Davies equation to test both models in one solution.
    sp("Cl-")->activity_model = activity_model_davies;
    ASSERT_TRUE(speciate(1)) << capture->text();
    // mu = 0.5 sum z^2 m; the NaCl ion pair (log K -0.5) takes about 0.2 % of the sodium,
    // so mu is 0.01 within 0.5 %.
    expect_close(ionic_strength_by_definition(), mu_x, 1e-7);
    expect_close(0.01, mu_x, 5e-3);
    const double r = std::sqrt(mu_x);
    // Na+: extended Debye-Hueckel, a = 4.0, b = 0.075. The tabulated A and B carry 4
    // digits, which moves log gamma by at most 3e-5.
    const double dh_na = -a_25 * r / (1.0 + b_25 * 4.0 * r) + 0.075 * mu_x;
    expect_close(dh_na, sp("Na+")->log_gamma, 0.0, 1e-4);
    // Cl-: Davies, -A z^2 (sqrt(mu) / (1 + sqrt(mu)) - 0.3 mu).
    const double davies_cl = -a_25 * (r / (1.0 + r) - 0.3 * mu_x);
    expect_close(davies_cl, sp("Cl-")->log_gamma, 0.0, 1e-4);
    // Mass balances: the analyses are 10 mmol in 1 kg of water.
    expect_close(0.01, element_moles("Na"), 10 * t_conv);
    expect_close(0.01, element_moles("Cl"), 10 * t_conv);
}

TEST_F(SolverTest, ActivityCoefficientDerivativesStayFiniteAtZeroIonicStrength) {
    load("SOLUTION 1\n    pH 7\n    Na 10\n    Cl 10\nEND\n");
    sp("Cl-")->activity_model = activity_model_davies;
    ASSERT_TRUE(speciate(1)) << capture->text();
    compute_activity_coefficients(0.0);
    for (const species* s : model_species) {
        SCOPED_TRACE(s->name);
        EXPECT_TRUE(std::isfinite(s->dg));
        EXPECT_TRUE(std::isfinite(s->log_gamma));
        if (s->activity_model == activity_model_davies || s->activity_model == activity_model_dh) {
            // Both equations give log gamma = 0 at zero ionic strength.
            EXPECT_EQ(0.0, s->log_gamma);
        }
    }
}

// The carbonate species at fixed pH, from K1 = 10^10 (CO3-2 + H+ = HCO3-) and
// K2 = 10^16 (CO3-2 + 2 H+ = CO2 + H2O) with the activity coefficients of the result:
// m(HCO3-) / m(CO3-2) = K1 a(H+) g(CO3-2) / g(HCO3-) and
// m(CO2) / m(CO3-2) = K2 a(H+)^2 g(CO3-2) / (g(CO2) a(H2O)).
struct carbonate_ratios {
    double r1 = 0.0;
    double r2 = 0.0;
};

carbonate_ratios carbonate_distribution() {
    const double a_h = std::pow(10.0, log_activity("H+"));
    const double g3 = std::pow(10.0, sp("CO3-2")->log_gamma);
    const double g1 = std::pow(10.0, sp("HCO3-")->log_gamma);
    const double g0 = std::pow(10.0, sp("CO2")->log_gamma);
    const double aw = std::pow(10.0, water_species->log_act);
    return {1e10 * a_h * g3 / g1, 1e16 * a_h * a_h * g3 / (g0 * aw)};
}

TEST_F(SolverTest, CarbonateDistributionAtFixedPhMatchesTheClosedForm) {
    load("SOLUTION 1\n    pH 8\n    Na 1\n    C(4) 2\nEND\n");
    ASSERT_TRUE(speciate(1)) << capture->text();
    const carbonate_ratios c = carbonate_distribution();
    const double m3 = 0.002 / (1.0 + c.r1 + c.r2);
    // Relative 1e-7: ten times the convergence tolerance of the carbon balance.
    expect_close(m3, molality("CO3-2"), 1e-7);
    expect_close(m3 * c.r1, molality("HCO3-"), 1e-7);
    expect_close(m3 * c.r2, molality("CO2"), 1e-7);
    expect_close(8.0, solution_ph, 0.0, 1e-12);
}

TEST_F(SolverTest, ChargeBalanceOnPhClosesToTheConvergenceTolerance) {
    load("SOLUTION 1\n    pH 8 charge\n    Na 2\n    C(4) 2\nEND\n");
    ASSERT_TRUE(speciate(1)) << capture->text();
    // The charge-balance equation converges when |sum z n| < t W mu.
    EXPECT_LE(std::fabs(charge_by_definition()), t_conv * mass_water_aq * mu_x);
    EXPECT_LE(std::fabs(solution_charge_balance), t_conv * mass_water_aq * mu_x);
    // 2 mmol NaHCO3 is mildly alkaline: the pH is between the two pK values' midpoint
    // region (pK1 = 10, pK2 = 6) -> about 8.
    EXPECT_GT(solution_ph, 7.5);
    EXPECT_LT(solution_ph, 8.5);
}

TEST_F(SolverTest, AlkalinityGivesTheTotalCarbonItsDefinitionImplies) {
    load("SOLUTION 1\n    pH 8\n    Na 2\n    Alkalinity 2 meq/kgw\nEND\n");
    ASSERT_TRUE(speciate(1)) << capture->text();
    // Alk = 2 m(CO3-2) + m(HCO3-) + m(OH-) - m(H+), the alkalinities of the species in the
    // test database; with the carbonate ratios this fixes m(CO3-2) and the total carbon.
    const carbonate_ratios c = carbonate_distribution();
    const double m3 = (0.002 - molality("OH-") + molality("H+")) / (2.0 + c.r1);
    const double total_c = m3 * (1.0 + c.r1 + c.r2);
    expect_close(total_c, solution_total_carbon, 1e-7);
    expect_close(0.002, solution_total_alkalinity, 1e-7);
}

TEST_F(SolverTest, AlkalinityWithCarbonAdjustsPh) {
    load("SOLUTION 1\n    Na 2\n    C(4) 2\n    Alkalinity 2 meq/kgw\nEND\n");
    ASSERT_TRUE(speciate(1)) << capture->text();
    EXPECT_NE(capture->text().find("pH will be adjusted to obtain desired alkalinity."),
              std::string::npos);
    expect_close(0.002, solution_total_alkalinity, 1e-7);
    expect_close(0.002, solution_total_carbon, 1e-7);
}

TEST_F(SolverTest, PhaseBoundaryReachesItsSaturationIndex) {
    struct boundary_case {
        const char* input;
        const char* name;
        double target;
    };
    const boundary_case cases[] = {
        // Calcite: CaCO3 = Ca+2 + CO3-2, log K -8.5.
        {"SOLUTION 1\n    pH 8\n    C(4) 2\n    Ca 1 Calcite 0\nEND\n", "Calcite", 0.0},
        // CO2(g): CO2 = CO2, log K -1.5.
        {"SOLUTION 1\n    pH 7\n    Na 1\n    C(4) 1 CO2(g) -2\nEND\n", "CO2(g)", -2.0},
        // pe from the oxygen pressure: O2(g) = O2, log K -3, through the O(0) valence
        // state rewritten to water, H+ and e-.
        {"SOLUTION 1\n    pH 7\n    pe 4 O2(g) -0.7\n    Na 1\n    Cl 1\nEND\n", "O2(g)", -0.7},
    };
    for (const boundary_case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.reset();
        init_all();
        capture = std::make_unique<capture_output>();
        load(c.input);
        ASSERT_TRUE(speciate(1)) << capture->text();
        double si = 0.0;
        if (std::string(c.name) == "Calcite") {
            si = log_activity("Ca+2") + log_activity("CO3-2") + 8.5;
        } else if (std::string(c.name) == "CO2(g)") {
            si = log_activity("CO2") + 1.5;
        } else {
            si = log_activity("O2") + 3.0;
            // 2 H2O = O2 + 4 H+ + 4 e-, log K -86: log a(e-) of this O2 activity, pe its
            // negative.
            const double pe = -(-86.0 + 2.0 * water_species->log_act - 4.0 * log_activity("H+") -
                                log_activity("O2")) /
                              4.0;
            expect_close(pe, solution_pe, 0.0, 1e-8);
        }
        // The phase-boundary equation converges when ln10 |target - SI| < t.
        expect_close(c.target, si, 0.0, 1e-8);
        release_model();
    }
}

TEST_F(SolverTest, EveryConvergedSystemBalancesMassAndCharge) {
    struct system_case {
        const char* input;
        std::vector<std::pair<const char*, double>> totals;  // element, moles
    };
    const system_case cases[] = {
        {"SOLUTION 1\n    pH 7 charge\nEND\n", {}},
        {"SOLUTION 1\n    pH 7 charge\n    Na 10\n    Cl 10\nEND\n", {{"Na", 0.01}, {"Cl", 0.01}}},
        {"SOLUTION 1\n    pH 7 charge\n    Ca 5\n    S(6) 5\n    Cl 1\nEND\n",
         {{"Ca", 0.005}, {"S", 0.005}, {"Cl", 0.001}}},
        {"SOLUTION 1\n    pH 6.5 charge\n    Ca 1\n    C(4) 3\n    Na 1\nEND\n",
         {{"Ca", 0.001}, {"C", 0.003}, {"Na", 0.001}}},
        {"SOLUTION 1\n    pH 7\n    Na 1 charge\n    Cl 5\nEND\n", {{"Cl", 0.005}}},
        {"SOLUTION 1\n    pH 3 charge\n    pe 4\n    Fe 0.1\n    Cl 1\nEND\n",
         {{"Fe", 0.0001}, {"Cl", 0.001}}},
        // Iron entered with Fe(3) first at pe 2: Fe(2) exceeds Fe(3) by 11 log units
        // (Fe+2 = Fe+3 + e-, log K -13), so the iteration switches the basis to Fe(2).
        {"SOLUTION 1\n    pH 3 charge\n    pe 2\n    Fe(3) Fe(2) 0.1\n    Cl 1\nEND\n",
         {{"Fe", 0.0001}, {"Cl", 0.001}}},
        {"SOLUTION 1\n    temp 60\n    pH 7 charge\n    Na 3\n    C(4) 2\nEND\n",
         {{"Na", 0.003}, {"C", 0.002}}},
        {"SOLUTION 1\n    pH 7 charge\n    -water 0.5\n    Na 10\n    Cl 10\nEND\n",
         {{"Na", 0.005}, {"Cl", 0.005}}},
    };
    for (const system_case& c : cases) {
        SCOPED_TRACE(c.input);
        capture.reset();
        init_all();
        capture = std::make_unique<capture_output>();
        load(c.input);
        ASSERT_TRUE(speciate(1)) << capture->text();
        for (const auto& [element_name, moles] : c.totals) {
            SCOPED_TRACE(element_name);
            // Ten times the convergence tolerance of a mass balance.
            expect_close(moles, element_moles(element_name), 10 * t_conv);
        }
        if (charge_balance_unknown != nullptr) {
            EXPECT_LE(std::fabs(charge_by_definition()), t_conv * mass_water_aq * mu_x);
        }
        expect_close(ionic_strength_by_definition(), mu_x, 10 * t_conv);
        release_model();
    }
}

TEST_F(SolverTest, ImpossibleChargeBalanceEndsWithMaximumIterations) {
    // Sulfate outweighs sodium: no positive amount of chloride can balance the charge.
    load("SOLUTION 1\n    pH 7\n    Na 1\n    S(6) 10\n    Cl 1 charge\nEND\n");
    itmax = 30;
    EXPECT_FALSE(speciate(1));
    const std::string text = capture->text();
    EXPECT_NE(text.find("WARNING: Maximum iterations exceeded, 30"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR: The program has failed to converge to a numerical solution."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("has not converged."), std::string::npos) << text;
}

// The diffuse-layer hook of the surface loop: reports convergence on call number
// `layer_converges_at` and counts its calls.
int layer_calls = 0;
int layer_converges_at = 0;
bool layer_converges_on_call() {
    ++layer_calls;
    return layer_calls >= layer_converges_at;
}

TEST_F(SolverTest, SurfaceLoopConvergingAtTheLastAllowedIterationConverges) {
    load(pure_water_25);
    itmax = 20;
    const solver_hooks saved = hooks;
    hooks.calc_all_g = layer_converges_on_call;
    hooks.initial_diffuse_layer_g = nullptr;
    program_state = initial_solution;
    int index = 0;
    use.solution.ptr = solution_bsearch(1, index);
    ASSERT_NE(use.solution.ptr, nullptr);
    // Converged on the 20th and last allowed pass: a result, no stop.
    layer_calls = 0;
    layer_converges_at = itmax;
    EXPECT_NO_THROW(EXPECT_TRUE(surface_model()));
    EXPECT_EQ(itmax, layer_calls);
    // Still changing after the last pass: the run stops with the message.
    layer_calls = 0;
    layer_converges_at = itmax + 1;
    EXPECT_THROW(surface_model(), stop_run);
    EXPECT_EQ(itmax, layer_calls);
    EXPECT_NE(capture->text().find("Did not converge on g (diffuse layer excess)"),
              std::string::npos);
    hooks = saved;
}

TEST_F(SolverTest, BasisSwitchesToTheDominantValenceState) {
    load("SOLUTION 1\n    pH 3 charge\n    pe 2\n    Fe(3) Fe(2) 0.1\n    Cl 1\nEND\n");
    program_state = initial_solution;
    int index = 0;
    use.solution.ptr = solution_bsearch(1, index);
    setup_model();
    unknown* fe = nullptr;
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->name == "Fe(3) Fe(2)") {
            fe = u.get();
        }
    }
    ASSERT_NE(fe, nullptr);
    ASSERT_EQ(fe->masters.size(), 2u);
    EXPECT_EQ(fe->masters[0]->species, sp("Fe+3"));
    update_log_k(25.0);
    set(true);
    ASSERT_TRUE(solve_model()) << capture->text();
    // log(Fe+3 / Fe+2) = pe - 13 = -11 (activities): Fe(2) is iterated at the end.
    EXPECT_EQ(fe->masters[0]->species, sp("Fe+2"));
    EXPECT_EQ(fe->masters[1]->in_model, 2);
    expect_close(-11.0, log_activity("Fe+3") - log_activity("Fe+2"), 0.0, 1e-8);
}

TEST_F(SolverTest, LogKAtTemperatureFromEnthalpyAndAnalyticalExpression) {
    struct log_k_case {
        const char* what;
        logk_values logk;
        double tk;
        double expected;  // worked out by hand from the van't Hoff equation or the expression
    };
    const double t = 333.15;
    const log_k_case cases[] = {
        // log K(T) = log K + dH / (R ln10) (1/298.15 - 1/T): with dH = 50 kJ/mol,
        // R 298.15 = 2.479027805 kJ/mol: 50 / (2.302585 x 8.3147e-3) x (1/298.15 - 1/333.15)
        // = 2611.6 x 3.5236e-4 = 0.9202 (to 4 digits).
        {"van't Hoff",
         {-3.0, 50.0, 0, 0, 0, 0, 0},
         t,
         -3.0 + 50.0 / (std::log(10.0) * 2.479027805 / 298.15) * (1.0 / 298.15 - 1.0 / t)},
        {"25 C", {-3.0, 50.0, 0, 0, 0, 0, 0}, 298.15, -3.0},
        // A1 + A2 T + A3 / T + A4 log10 T + A5 / T^2.
        {"analytical",
         {0, 0, 1.0, 0.01, -300.0, 2.0, 1e5},
         t,
         1.0 + 0.01 * t - 300.0 / t + 2.0 * std::log10(t) + 1e5 / (t * t)},
    };
    for (const log_k_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_close(c.expected, log_k_at(c.logk, c.tk), 1e-12);
    }
    // The hand value of the first case, to its 4 digits.
    EXPECT_NEAR(-3.0 + 0.9202, log_k_at(cases[0].logk, t), 1e-4);
}

// A log K table: within a part the polynomial in T through all of its values, so a cubic
// through four values is reproduced exactly; outside every part the nearest part goes on.
TEST_F(SolverTest, LogKTablesInterpolateEachPartOnItsOwn) {
    // Part 1: log K = 1 + 0.01 t - 1e-4 t^2 + 2e-7 t^3 at 0, 25, 60, 100 C; part 2: the
    // straight line 4 - 0.01 (t - 100) at 100 and 200 C (another curve than part 1 beyond 100).
    const auto cubic = [](const double t) {
        return 1.0 + 0.01 * t - 1e-4 * t * t + 2e-7 * t * t * t;
    };
    log_k_table table;
    table.parts.push_back(log_k_table_part{{0.0, 25.0, 60.0, 100.0},
                                           {cubic(0.0), cubic(25.0), cubic(60.0), cubic(100.0)}});
    table.parts.push_back(log_k_table_part{{100.0, 200.0}, {cubic(100.0), cubic(100.0) - 1.0}});
    struct table_case {
        double tc;        // degrees C
        double expected;  // the curve of the part that holds tc, or of the nearest part
    };
    const table_case cases[] = {
        {25.0, cubic(25.0)},         {40.0, cubic(40.0)}, {70.0, cubic(70.0)},
        {100.0, cubic(100.0)},       {-5.0, cubic(-5.0)}, {150.0, cubic(100.0) - 0.5},
        {250.0, cubic(100.0) - 1.5},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.tc);
        // 1e-12: rounding of the Lagrange sums.
        expect_close(c.expected, log_k_table_at(table, c.tc), 1e-12, 1e-12);
    }
    // One value is a constant.
    const log_k_table single{{log_k_table_part{{25.0}, {-7.0}}}};
    EXPECT_DOUBLE_EQ(-7.0, log_k_table_at(single, 300.0));
    // In a reaction, each table counts with its coefficient, on top of the seven values.
    const auto shared = std::make_shared<const log_k_table>(table);
    reaction r;
    r.logk = {2.0, 0, 0, 0, 0, 0, 0};
    r.tables = {log_k_table_term{shared, -2.0}, log_k_table_term{shared, 0.5}};
    expect_close(2.0 - 1.5 * cubic(40.0), reaction_log_k_at(r, 40.0 + 273.15), 1e-12, 1e-12);
}

TEST_F(SolverTest, UpdateLogKUsesTheAnalyticalExpressionAndNamedExpressions) {
    load(
        "NAMED_EXPRESSIONS\n"
        "Log_K_extra\n"
        "    -log_k 0.5\n"
        "    -delta_h 20 kJ\n"
        "PHASES\n"
        "Salt2\n"
        "    NaCl = Na+ + Cl-\n"
        "    -analytical_expression 1.0 0.01 -300 2 1e5\n"
        "    -add_logk Log_K_extra 2\n"
        "SOLUTION 1\n"
        "    temp 60\n"
        "    pH 7\n"
        "    Na 1\n"
        "    Cl 1\n"
        "END\n");
    ASSERT_TRUE(speciate(1)) << capture->text();
    const phase* p = phase_find("Salt2");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->in_model);
    const double tk = 333.15;
    // The expression alone, plus twice the named expression's log K by van't Hoff.
    const double analytic = 1.0 + 0.01 * tk - 300.0 / tk + 2.0 * std::log10(tk) + 1e5 / (tk * tk);
    const double named =
        0.5 + 20.0 / (std::log(10.0) * 2.479027805 / 298.15) * (1.0 / 298.15 - 1.0 / tk);
    expect_close(analytic + 2.0 * named, p->log_k_t, 1e-12);
}

}  // namespace
}  // namespace vorlian
