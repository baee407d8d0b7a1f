// Tests of whole batch reactions with the teaching database: mineral equilibrium against the
// carbonate equilibria worked out by hand, mass balances across solution and assemblage,
// phases that stay absent or may only dissolve, mixtures, reaction steps, temperatures,
// ion exchange against the mass-action expressions, saving and reusing results, and the
// convergence retries.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "output/output.h"
#include "reactions/batch_fixture.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {
namespace {

class BatchReaction : public ReactionsTest {};

// The convergence tolerance of the iteration (KNOBS -convergence_tolerance default).
constexpr double t_conv = 1e-8;

species* sp(const std::string& name) {
    species* s = species_find(name);
    EXPECT_NE(s, nullptr) << name;
    return s;
}

// log10 activity of a species of the last calculation.
double log_activity(const std::string& name) {
    const species* s = sp(name);
    return s->log_molal + s->log_gamma;
}

// Debye-Hueckel A and B of water at `tc` degrees Celsius from the density and dielectric
// constant of water (the formulas of the activity model, evaluated here by hand).
void debye_hueckel_parameters(const double tc, double& a, double& b) {
    const double tk = tc + 273.15;
    const double s1 = 374.11 - tc;
    const double s2 = std::cbrt(s1);
    const double rho = (1.0 + 0.1342489 * s2 - 0.003946263 * s1) /
                       (3.1975 - 0.3151548 * s2 - 0.001203374 * s1 + 7.48908e-13 * std::pow(s1, 4));
    const double eps = 2727.586 + 0.6224107 * tk - 466.9151 * std::log(tk) - 52000.87 / tk;
    const double q = std::sqrt(eps * tk);
    a = 1824827.7 * std::sqrt(rho) / (q * q * q);
    b = 50.2905 * std::sqrt(rho) / q;
}

// Extended Debye-Hueckel log gamma.
double log_gamma_dh(const double z, const double ion_a, const double ion_b, const double mu,
                    const double a, const double b) {
    const double r = std::sqrt(mu);
    return -a * z * z * r / (1.0 + ion_a * b * r) + ion_b * mu;
}

// Davies log gamma.
double log_gamma_davies(const double z, const double mu, const double a) {
    const double r = std::sqrt(mu);
    return -a * z * z * (r / (1.0 + r) - 0.3 * mu);
}

// Root of f between lo and hi (f(lo) and f(hi) of opposite sign) by bisection.
double bisect(const std::function<double(double)>& f, double lo, double hi) {
    double f_lo = f(lo);
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double f_mid = f(mid);
        if ((f_mid < 0.0) == (f_lo < 0.0)) {
            lo = mid;
            f_lo = f_mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

// Calcite in pure water at a fixed CO2 activity, from the log K values of the teaching
// database: CaCO3 = Ca+2 + CO3-2 (-8.5), CO3-2 + H+ = HCO3- (10), CO3-2 + 2 H+ = CO2 + H2O
// (16), H2O = OH- + H+ (-14), Ca+2 + CO3-2 = CaCO3 (3), Ca+2 + HCO3- = CaHCO3+ (1), with the
// activity coefficients of the database (Debye-Hueckel for the ions given -gamma, Davies for
// CaHCO3+, 0.1 mu for neutral species) and a(H2O) = 1 - 0.017 sum m. The charge balance fixes
// the pH; the ionic strength and water activity are iterated to a fixed point.
struct calcite_water {
    double ph = 0.0;
    double calcium = 0.0;  // total dissolved Ca, mol/kgw
    double carbon = 0.0;   // total dissolved C, mol/kgw
};

calcite_water calcite_in_water(const double log_a_co2) {
    double a = 0.0;
    double b = 0.0;
    debye_hueckel_parameters(25.0, a, b);
    const double a_co2 = std::pow(10.0, log_a_co2);
    double mu = 1e-3;
    double a_w = 1.0;
    calcite_water result;
    for (int pass = 0; pass < 100; ++pass) {
        const double g_ca = std::pow(10.0, log_gamma_dh(2, 5.0, 0.165, mu, a, b));
        const double g_co3 = std::pow(10.0, log_gamma_dh(2, 5.4, 0.0, mu, a, b));
        const double g_hco3 = std::pow(10.0, log_gamma_dh(1, 5.4, 0.0, mu, a, b));
        const double g_h = std::pow(10.0, log_gamma_dh(1, 9.0, 0.0, mu, a, b));
        const double g_oh = std::pow(10.0, log_gamma_dh(1, 3.5, 0.0, mu, a, b));
        const double g_cahco3 = std::pow(10.0, log_gamma_davies(1, mu, a));
        const double g_neutral = std::pow(10.0, 0.1 * mu);
        struct molalities {
            double h, oh, co3, hco3, co2, ca, caco3, cahco3;
        };
        const auto at = [&](const double log_a_h) {
            const double a_h = std::pow(10.0, log_a_h);
            const double a_co3 = a_co2 * a_w / (1e16 * a_h * a_h);
            const double a_hco3 = 1e10 * a_co3 * a_h;
            const double a_ca = std::pow(10.0, -8.5) / a_co3;
            molalities m{};
            m.h = a_h / g_h;
            m.oh = 1e-14 * a_w / a_h / g_oh;
            m.co3 = a_co3 / g_co3;
            m.hco3 = a_hco3 / g_hco3;
            m.co2 = a_co2 / g_neutral;
            m.ca = a_ca / g_ca;
            m.caco3 = 1e3 * a_ca * a_co3 / g_neutral;
            m.cahco3 = 10.0 * a_ca * a_hco3 / g_cahco3;
            return m;
        };
        const auto charge = [&](const double log_a_h) {
            const molalities m = at(log_a_h);
            return 2.0 * m.ca + m.cahco3 + m.h - m.hco3 - 2.0 * m.co3 - m.oh;
        };
        const double log_a_h = bisect(charge, -12.0, -4.0);
        const molalities m = at(log_a_h);
        mu = 0.5 * (4.0 * m.ca + m.cahco3 + m.h + m.oh + m.hco3 + 4.0 * m.co3);
        a_w = 1.0 - 0.017 * (m.h + m.oh + m.co3 + m.hco3 + m.co2 + m.ca + m.caco3 + m.cahco3);
        result.ph = -log_a_h;
        result.calcium = m.ca + m.caco3 + m.cahco3;
        result.carbon = m.co3 + m.hco3 + m.co2 + m.caco3 + m.cahco3;
    }
    return result;
}

TEST_F(BatchReaction, CalciteWithFixedCarbonDioxideMatchesTheCarbonateEquilibria) {
    struct co2_case {
        double log_p;
    };
    const co2_case cases[] = {{-3.5}, {-2.0}, {-1.0}};
    for (const co2_case& c : cases) {
        SCOPED_TRACE(c.log_p);
        restart();
        run(
            format_message("SOLUTION 1\n    pH 7 charge\n"
                           "EQUILIBRIUM_PHASES 1\n    Calcite 0 10\n    CO2(g) %g 10\n"
                           "SAVE solution 2\nEND\n",
                           c.log_p));
        const solution* s = solution_numbered(2);
        ASSERT_NE(s, nullptr);
        // CO2(g) = CO2, log K -1.5: log a(CO2) = log p - 1.5.
        const calcite_water expected = calcite_in_water(c.log_p - 1.5);
        // Ten times the convergence tolerance of the balances; the charge balance converges
        // to 1e-8 mu and moves the pH by less than 1e-7.
        expect_close(expected.calcium, solution_element(*s, "Ca") / s->mass_water, 10 * t_conv);
        expect_close(expected.carbon, solution_element(*s, "C") / s->mass_water, 10 * t_conv);
        expect_close(expected.ph, s->ph, 0.0, 1e-6);
    }
}

TEST_F(BatchReaction, MineralEquilibriumConservesEveryElement) {
    run("SOLUTION 1\n    pH 6 charge\n    Na 2\n    Cl 2\n    Ca 1\n    C(4) 3\n"
        "EQUILIBRIUM_PHASES 1\n    Calcite 0 10\n"
        "SAVE solution 2\nSAVE equilibrium_phases 2\nEND\n");
    const solution* before = solution_numbered(1);
    const solution* after = solution_numbered(2);
    const pp_assemblage* pp = pp_numbered(2);
    ASSERT_TRUE(before != nullptr && after != nullptr && pp != nullptr);
    ASSERT_EQ(1u, pp->phases.size());
    EXPECT_EQ("Pure-phase assemblage after simulation 1.", pp->description);
    const double dissolved = 10.0 - pp->phases[0].moles;
    EXPECT_GT(dissolved, 1e-4);
    // The solution is at calcite saturation: log a(Ca+2) + log a(CO3-2) = log K = -8.5; the
    // phase equation converges when ln10 |SI| < 1e-8.
    EXPECT_NEAR(0.0, log_activity("Ca+2") + log_activity("CO3-2") + 8.5, t_conv / std::log(10.0));
    // What left the assemblage arrived in the solution: Ca and C, one each per CaCO3.
    const double gained_ca = solution_element(*after, "Ca") - solution_element(*before, "Ca");
    const double gained_c = solution_element(*after, "C") - solution_element(*before, "C");
    expect_close(dissolved, gained_ca, 1e-10);
    expect_close(dissolved, gained_c, 1e-10);
    // Na and Cl do not react.
    expect_close(solution_element(*before, "Na"), solution_element(*after, "Na"), 1e-10);
    expect_close(solution_element(*before, "Cl"), solution_element(*after, "Cl"), 1e-10);
    // Oxygen: three per CaCO3, on top of the water's.
    expect_close(before->total_o + 3.0 * dissolved, after->total_o, 1e-10);
    // Hydrogen is unchanged (calcite has none).
    expect_close(before->total_h, after->total_h, 1e-10);
}

TEST_F(BatchReaction, PhaseWithoutMolesStaysAbsentAndDissolveOnlyNeverGrows) {
    struct phase_case {
        const char* solution;
        const char* phase_line;
        const char* name;
        double initial;
        bool equal_initial;  // final moles equal the initial (no transfer)
        bool saturated;      // SI reaches the target
    };
    const phase_case cases[] = {
        // Gypsum, log K -4.5, with 1 mmol Ca and SO4: undersaturated; no moles to dissolve.
        {"    Ca 1\n    S(6) 1\n", "Gypsum 0 0", "Gypsum", 0.0, true, false},
        // 5 mmol Ca and C at pH 8 are supersaturated with calcite (log IAP about -7).
        {"    Ca 5\n    C(4) 5\n", "Calcite 0 1 dissolve_only", "Calcite", 1.0, true, false},
        {"    Ca 5\n    C(4) 5\n", "Calcite 0 1", "Calcite", 1.0, false, true},
    };
    for (const phase_case& c : cases) {
        SCOPED_TRACE(c.phase_line);
        restart();
        run(
            format_message("SOLUTION 1\n    pH 8\n%s"
                           "EQUILIBRIUM_PHASES 1\n    %s\nSAVE equilibrium_phases 2\nEND\n",
                           c.solution, c.phase_line));
        const pp_assemblage* pp = pp_numbered(2);
        ASSERT_NE(pp, nullptr);
        const double final_moles = pp->phases[0].moles;
        const phase* p = phase_find(c.name);
        ASSERT_NE(p, nullptr);
        double iap = 0.0;
        for (std::size_t i = 1; i < p->model_reaction.token.size(); ++i) {
            iap += p->model_reaction.token[i].coef * p->model_reaction.token[i].species->log_act;
        }
        const double si = iap - p->log_k_t;
        if (c.equal_initial) {
            EXPECT_EQ(c.initial, final_moles);
            EXPECT_NE(0.0, si);
        } else {
            // Precipitated: more than it had.
            EXPECT_GT(final_moles, c.initial);
        }
        if (c.saturated) {
            EXPECT_NEAR(0.0, si, t_conv / std::log(10.0));
        }
        if (c.initial == 0.0) {
            EXPECT_LT(si, 0.0);
            // The printed line leaves the "Final" column blank.
            const std::string text = output();
            const std::string expected_tail =
                "  0.000e+00" + std::string(11, ' ') + "  0.000e+00\n";
            const std::size_t at = text.find("\tGypsum  ", text.find("Phase assemblage"));
            ASSERT_NE(at, std::string::npos) << text;
            const std::string row = text.substr(at, text.find('\n', at) - at + 1);
            EXPECT_EQ(expected_tail, row.substr(row.size() - expected_tail.size())) << row;
        } else if (c.equal_initial) {
            EXPECT_GT(si, 0.5);
        }
    }
}

TEST_F(BatchReaction, MixTotalsAreTheWeightedSums) {
    run("SOLUTION 1\n    temp 20\n    pH 7 charge\n    Na 10\n    Cl 10\n"
        "SOLUTION 2\n    temp 30\n    pH 7 charge\n    Ca 2\n    Cl 4\n    -water 2\n"
        "MIX 1 half and half\n    1 0.5\n    2 0.5\n"
        "SAVE solution 3\nEND\n");
    const solution* s1 = solution_numbered(1);
    const solution* s2 = solution_numbered(2);
    const solution* s3 = solution_numbered(3);
    ASSERT_TRUE(s1 != nullptr && s2 != nullptr && s3 != nullptr);
    // Nothing reacts: the totals are the weighted sums to the balance tolerance.
    for (const char* element_name : {"Na", "Cl", "Ca"}) {
        SCOPED_TRACE(element_name);
        const double expected =
            0.5 * solution_element(*s1, element_name) + 0.5 * solution_element(*s2, element_name);
        expect_close(expected, solution_element(*s3, element_name), 10 * t_conv);
    }
    // Temperature: the fraction-weighted mean; water: the weighted sum.
    expect_close(25.0, s3->temp_c, 1e-14);
    expect_close(0.5 * s1->mass_water + 0.5 * s2->mass_water, s3->mass_water, 10 * t_conv);
    const std::string text = output();
    EXPECT_NE(text.find("Using mix 1.\thalf and half"), std::string::npos) << text;
    EXPECT_NE(text.find("Mixture 1.\thalf and half\n\n"), std::string::npos);
    EXPECT_NE(text.find("\t  5.000e-01 Solution 1\t"), std::string::npos);
    EXPECT_NE(text.find("\t  5.000e-01 Solution 2\t"), std::string::npos);
}

TEST_F(BatchReaction, ReactionStepsAddTheirAmounts) {
    struct steps_case {
        bool incremental;
        std::vector<double> amounts;  // moles added in steps 1..5
    };
    const steps_case cases[] = {
        // 1 mmol in 4 increments; the fifth step (from the five temperatures) adds nothing.
        {true, {2.5e-4, 2.5e-4, 2.5e-4, 2.5e-4, 0.0}},
        // Each step starts from the solution as defined and adds step x 0.25 mmol; after the
        // fourth the whole 1 mmol.
        {false, {2.5e-4, 5e-4, 7.5e-4, 1e-3, 1e-3}},
    };
    for (const steps_case& c : cases) {
        SCOPED_TRACE(c.incremental);
        restart();
        const std::string file = temp_path(".sel");
        run(
            format_message("INCREMENTAL_REACTIONS %s\n"
                           "SELECTED_OUTPUT\n    -file %s\n    -high_precision true\n"
                           "    -totals Na Cl\n    -reaction true\n"
                           "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
                           "REACTION 1\n    NaCl 1.0\n    1.0 mmol in 4 steps\n"
                           "REACTION_TEMPERATURE 1\n    25 25 25 25 25\nEND\n",
                           c.incremental ? "true" : "false", file.c_str()));
        const auto rows = selected_output_rows();
        // The initial solution and five reaction steps.
        ASSERT_EQ(6u, rows.size()) << output();
        double total = 0.001;
        for (int step = 1; step <= 5; ++step) {
            SCOPED_TRACE(step);
            const auto& row = rows[static_cast<std::size_t>(step)];
            EXPECT_EQ("react", row.at("state"));
            EXPECT_EQ(step, static_cast<int>(cell(row, "step")));
            const double added = c.amounts[static_cast<std::size_t>(step - 1)];
            expect_close(added, cell(row, "reaction"), 1e-12, 1e-20);
            // Incremental steps accumulate; the others add to the defined solution.
            total = c.incremental ? total + added : 0.001 + added;
            expect_close(total, cell(row, "Na"), 10 * t_conv);
            expect_close(total, cell(row, "Cl"), 10 * t_conv);
        }
        std::remove(file.c_str());
    }
}

TEST_F(BatchReaction, ReactionTemperatureChangesLogK) {
    const std::string file = temp_path(".sel");
    run(
        format_message("SELECTED_OUTPUT\n    -file %s\n    -high_precision true\n"
                       "    -activities H+ OH- H2O\n    -temperature true\n"
                       "SOLUTION 1\n    pH 7 charge\n"
                       "REACTION_TEMPERATURE 1\n    25 75 in 3 steps\nEND\n",
                       file.c_str()));
    const auto rows = selected_output_rows();
    ASSERT_EQ(4u, rows.size()) << output();
    const double temps[] = {25.0, 50.0, 75.0};
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        const auto& row = rows[static_cast<std::size_t>(step)];
        const double tc = temps[step - 1];
        expect_close(tc, cell(row, "temp"), 1e-12);
        // H2O = OH- + H+, log K -14, delta H 56 kJ/mol, by van't Hoff with R = 8.314462618
        // J/(mol K); the program's constant 2.479027805 kJ/mol for R x 298.15 K differs in the
        // fifth digit, 4e-5 in log K at 75 C, hence the tolerance.
        const double tk = tc + 273.15;
        const double log_kw =
            -14.0 + 56.0 / (8.314462618e-3 * std::log(10.0)) * (1.0 / 298.15 - 1.0 / tk);
        expect_close(log_kw, cell(row, "la_H+") + cell(row, "la_OH-") - cell(row, "la_H2O"), 0.0,
                     1e-4);
    }
    std::remove(file.c_str());
}

// Gaines-Thomas mass action for sites X with Na+, Ca+2 and H+: NaX (log K 0), CaX2 (0.8),
// HX (1.0), the activity of an exchange species being its equivalent fraction beta, so
// beta(Na) = K a(Na+) a(X-), beta(Ca) = K a(Ca+2) a(X-)^2, beta(H) = K a(H+) a(X-), and the
// fractions add up to 1; `gamma` divides each fraction by an activity coefficient (1 for the
// Gaines-Thomas convention). Returns the moles of NaX, CaX2 and HX on `cec` moles of sites.
struct exchange_moles {
    double na = 0.0;
    double ca = 0.0;
    double h = 0.0;
};

exchange_moles gaines_thomas(const double cec, const double gamma_na = 1.0,
                             const double gamma_ca = 1.0, const double gamma_h = 1.0) {
    const double k_na = std::pow(10.0, 0.0 + log_activity("Na+")) / gamma_na;
    const double k_ca = std::pow(10.0, 0.8 + log_activity("Ca+2")) / gamma_ca;
    const double k_h = std::pow(10.0, 1.0 + log_activity("H+")) / gamma_h;
    // k_ca x^2 + (k_na + k_h) x - 1 = 0 for x = a(X-).
    const double bq = k_na + k_h;
    const double x = (-bq + std::sqrt(bq * bq + 4.0 * k_ca)) / (2.0 * k_ca);
    // Moles: a mole of NaX or HX holds one site, a mole of CaX2 two.
    return {k_na * x * cec, k_ca * x * x * cec / 2.0, k_h * x * cec};
}

const char* gaines_thomas_species =
    "EXCHANGE_SPECIES\n"
    "    Na+ + X- = NaX\n        -log_k 0.0\n"
    "    Ca+2 + 2X- = CaX2\n        -log_k 0.8\n"
    "    H+ + X- = HX\n        -log_k 1.0\n";

TEST_F(BatchReaction, InitialExchangeFollowsGainesThomasMassAction) {
    run(std::string(gaines_thomas_species) +
        "SOLUTION 1\n    pH 7 charge\n    Na 10\n    Ca 1\n    Cl 12\n"
        "EXCHANGE 1\n    X 0.01\n    -equilibrate 1\nEND\n");
    const exchange* ex = exchange_numbered(1);
    ASSERT_NE(ex, nullptr);
    EXPECT_FALSE(ex->newly_defined);
    EXPECT_EQ("Exchange assemblage after simulation 1.", ex->description);
    const exchange_moles expected = gaines_thomas(0.01);
    // The site balance converges to 1e-8 of the sites.
    expect_close(expected.na, exchange_element(*ex, "Na"), 10 * t_conv);
    expect_close(expected.ca, exchange_element(*ex, "Ca"), 10 * t_conv);
    expect_close(expected.h, exchange_element(*ex, "H"), 10 * t_conv);
    expect_close(0.01, exchange_element(*ex, "X"), 10 * t_conv);
    // The solution keeps its composition.
    const solution* s = solution_numbered(1);
    expect_close(0.01, solution_element(*s, "Na"), 10 * t_conv);
    expect_close(0.001, solution_element(*s, "Ca"), 10 * t_conv);
    const std::string text = output();
    EXPECT_NE(text.find("Beginning of initial exchange-composition calculations."),
              std::string::npos);
    EXPECT_NE(text.find("Exchange 1.\t"), std::string::npos);
    EXPECT_NE(text.find("Using exchange 1.\tExchange assemblage after simulation 1."),
              std::string::npos);
    EXPECT_NE(text.find("Exchange composition"), std::string::npos);
}

TEST_F(BatchReaction, ExchangeActivityCoefficientsEnterTheMassAction) {
    // With an activity coefficient the activity of an exchange species is its equivalent
    // fraction times gamma, gamma from the Debye-Hueckel or Davies equation with the sites e
    // of the species as its charge: log gamma(DH) = b mu - A e^2 sqrt(mu) / (1 + a B
    // sqrt(mu)); log gamma(Davies) = -A e^2 (sqrt(mu) / (1 + sqrt(mu)) - 0.3 mu).
    struct model_case {
        const char* species;  // EXCHANGE_SPECIES block; empty: the database's (-gamma)
        bool davies;
    };
    const model_case cases[] = {
        // The teaching database: NaX a 4, b 0.075; CaX2 a 5, b 0.165; HX a 9, b 0.
        {"", false},
        {"EXCHANGE_SPECIES\n"
         "    Na+ + X- = NaX\n        -log_k 0.0\n        -davies\n"
         "    Ca+2 + 2X- = CaX2\n        -log_k 0.8\n        -davies\n"
         "    H+ + X- = HX\n        -log_k 1.0\n        -davies\n",
         true},
    };
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.davies ? "Davies" : "Debye-Hueckel");
        restart();
        run(std::string(c.species) +
            "SOLUTION 1\n    pH 7 charge\n    Na 10\n    Ca 1\n    Cl 12\n"
            "EXCHANGE 1\n    X 0.01\n    -equilibrate 1\nEND\n");
        const exchange* ex = exchange_numbered(1);
        ASSERT_NE(ex, nullptr);
        double a = 0.0;
        double b = 0.0;
        debye_hueckel_parameters(25.0, a, b);
        // Ionic strength by its definition over the aqueous species of the last calculation.
        double mu = 0.0;
        for (const std::unique_ptr<species>& s : species_table) {
            if (s->in_model && (s->species_type == type_aq || s->species_type == type_hplus)) {
                mu += 0.5 * s->charge * s->charge * s->moles / mass_water_aq;
            }
        }
        EXPECT_GT(mu, 0.01);
        const double g_na = std::pow(
            10.0, c.davies ? log_gamma_davies(1, mu, a) : log_gamma_dh(1, 4.0, 0.075, mu, a, b));
        const double g_ca = std::pow(
            10.0, c.davies ? log_gamma_davies(2, mu, a) : log_gamma_dh(2, 5.0, 0.165, mu, a, b));
        const double g_h = std::pow(
            10.0, c.davies ? log_gamma_davies(1, mu, a) : log_gamma_dh(1, 9.0, 0.0, mu, a, b));
        const exchange_moles expected = gaines_thomas(0.01, g_na, g_ca, g_h);
        expect_close(expected.na, exchange_element(*ex, "Na"), 10 * t_conv);
        expect_close(expected.ca, exchange_element(*ex, "Ca"), 10 * t_conv);
        expect_close(expected.h, exchange_element(*ex, "H"), 10 * t_conv);
    }
}

TEST_F(BatchReaction, ExchangerTiedToAPhaseFollowsItsMoles) {
    run("SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
        "EQUILIBRIUM_PHASES 1\n    Calcite 0 1\n    CO2(g) -2 10\n"
        "EXCHANGE 1\n    CaX2 Calcite 0.01\n"
        "SAVE exchange 2\nSAVE equilibrium_phases 2\nEND\n");
    const exchange* ex = exchange_numbered(2);
    const pp_assemblage* pp = pp_numbered(2);
    ASSERT_TRUE(ex != nullptr && pp != nullptr);
    ASSERT_EQ("Calcite", pp->phases[1].name);
    const double calcite = pp->phases[1].moles;
    EXPECT_LT(calcite, 1.0);
    // 0.01 mol CaX2 per mol calcite: two sites per CaX2.
    expect_close(2.0 * 0.01 * calcite, exchange_element(*ex, "X"), 10 * t_conv);
    ASSERT_EQ(1u, ex->components.size());
    ASSERT_TRUE(ex->components[0].tied_phase.has_value());
    EXPECT_EQ("Calcite", *ex->components[0].tied_phase);
    EXPECT_NE(output().find("\t[0.01 (mol CaX2)/(mol Calcite)]"), std::string::npos) << output();
}

TEST_F(BatchReaction, ExchangerTiedToAKineticReactantFollowsItsMoles) {
    // Salt (NaCl) dissolves at a constant 1e-7 mol/s for 1000 s: 1e-4 mol of its 1e-3 mol.
    // The exchanger carries 10 mol of NaX sites per mol of Salt, so it starts with 1e-2 mol
    // and ends with 10 x 9e-4 = 9e-3 mol of sites; the NaX of the sites that went with the
    // dissolved Salt (10 x 1e-4 mol) is taken out of what the reaction adds.
    const double rate = 1e-7, time = 1000.0, m0 = 1e-3, per_reactant = 10.0;
    const double reacted = rate * time;
    run(
        format_message("RATES\nSalt\n-start\n10 SAVE %g * TIME\n-end\n"
                       "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
                       "KINETICS 1\nSalt\n    -formula Halite\n    -m %g\n-steps %g\n"
                       "EXCHANGE 1\n    NaX Salt kinetics %g\n"
                       "SAVE exchange 2\nSAVE solution 2\nEND\n",
                       rate, m0, time, per_reactant));
    const exchange* ex = exchange_numbered(2);
    const solution* s = solution_numbered(2);
    ASSERT_TRUE(ex != nullptr && s != nullptr) << output();
    // The sites follow the reactant's moles; 1e-9: the rounding of the integrated sums.
    expect_close(per_reactant * (m0 - reacted), exchange_element(*ex, "X"), 1e-9);
    // Chloride comes only from the Salt.
    expect_close(1e-3 + reacted, solution_element(*s, "Cl"), 1e-9);
    // Sodium of solution and exchanger together: the water's, the exchanger's at the start,
    // plus the Salt's, less the NaX of the lost sites.
    expect_close(1e-3 + per_reactant * m0 + reacted - per_reactant * reacted,
                 solution_element(*s, "Na") + exchange_element(*ex, "Na"), 1e-9);
}

TEST_F(BatchReaction, SavedExchangerIsUsedAgainAndKeepsItsCapacity) {
    run(std::string(gaines_thomas_species) +
        "SOLUTION 1\n    pH 7 charge\n    Na 10\n    Ca 1\n    Cl 12\n"
        "EXCHANGE 1\n    X 0.01\n    -equilibrate 1\nEND\n"
        "SOLUTION 2\n    pH 7 charge\n    Ca 5\n    Cl 10\n"
        "USE exchange 1\nSAVE exchange 2\nSAVE solution 3\nEND\n"
        "USE solution 2\nUSE exchange 2\nSAVE exchange 4\nSAVE solution 5\nEND\n");
    const exchange* ex1 = exchange_numbered(1);
    const exchange* ex2 = exchange_numbered(2);
    const exchange* ex4 = exchange_numbered(4);
    const solution* s2 = solution_numbered(2);
    const solution* s3 = solution_numbered(3);
    const solution* s5 = solution_numbered(5);
    ASSERT_TRUE(ex1 && ex2 && ex4 && s2 && s3 && s5);
    EXPECT_EQ("Exchange assemblage after simulation 2.", ex2->description);
    // The exchange capacity is conserved.
    expect_close(0.01, exchange_element(*ex2, "X"), 10 * t_conv);
    expect_close(0.01, exchange_element(*ex4, "X"), 10 * t_conv);
    // Calcium displaces sodium: what leaves the exchanger appears in the solution.
    for (const char* element_name : {"Na", "Ca"}) {
        SCOPED_TRACE(element_name);
        expect_close(exchange_element(*ex1, element_name) + solution_element(*s2, element_name),
                     exchange_element(*ex2, element_name) + solution_element(*s3, element_name),
                     10 * t_conv);
        expect_close(exchange_element(*ex2, element_name) + solution_element(*s2, element_name),
                     exchange_element(*ex4, element_name) + solution_element(*s5, element_name),
                     10 * t_conv);
    }
    EXPECT_LT(exchange_element(*ex2, "Na"), exchange_element(*ex1, "Na"));
    EXPECT_LT(exchange_element(*ex4, "Na"), exchange_element(*ex2, "Na"));
    // The last calculation obeys the mass action with its solution.
    const exchange_moles expected = gaines_thomas(0.01);
    expect_close(expected.na, exchange_element(*ex4, "Na"), 10 * t_conv);
    expect_close(expected.ca, exchange_element(*ex4, "Ca"), 10 * t_conv);
    const std::string text = output();
    EXPECT_NE(text.find("Using exchange 2.\tExchange assemblage after simulation 2."),
              std::string::npos)
        << text;
}

TEST_F(BatchReaction, SavedSolutionRangeHoldsIdenticalCopies) {
    run("SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
        "REACTION 1\n    NaCl\n    1 mmol\nSAVE solution 2-4\nEND\n");
    const solution* s2 = solution_numbered(2);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ("Solution after simulation 1.", s2->description);
    expect_close(0.002, solution_element(*s2, "Na"), 10 * t_conv);
    for (const int n : {3, 4}) {
        SCOPED_TRACE(n);
        const solution* s = solution_numbered(n);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s2->description, s->description);
        EXPECT_EQ(s2->ph, s->ph);
        ASSERT_EQ(s2->analyses.size(), s->analyses.size());
        for (std::size_t i = 0; i < s->analyses.size(); ++i) {
            EXPECT_EQ(s2->analyses[i].name, s->analyses[i].name);
            EXPECT_EQ(s2->analyses[i].moles, s->analyses[i].moles);
        }
    }
    // The user's selections outlive the initial calculations; the printed blocks name them.
    const std::string text = output();
    EXPECT_NE(text.find("Using solution 1.\t"), std::string::npos) << text;
    EXPECT_NE(text.find("Using reaction 1.\t"), std::string::npos);
    // The reaction block carries the user's description (here none), not the generated text
    // of the working copy, as in the "Using reaction" line.
    EXPECT_NE(text.find("Reaction 1.\t\n\n"
                        "\t  1.000e-03 moles of the following reaction have been added:"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Irreversible reaction defined in simulation"), std::string::npos);
}

TEST_F(BatchReaction, FirstSolutionDefinedIsTheOneReacted) {
    run("SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n"
        "SOLUTION 2\n    pH 7 charge\n    Ca 1\n    Cl 2\n"
        "REACTION 1\n    NaCl\n    1 mmol\nSAVE solution 3\nEND\n");
    const solution* s3 = solution_numbered(3);
    ASSERT_NE(s3, nullptr);
    expect_close(0.002, solution_element(*s3, "Na"), 10 * t_conv);
    EXPECT_EQ(0.0, solution_element(*s3, "Ca"));
}

TEST_F(BatchReaction, AcidWithManyMineralsIsSolvedByARetry) {
    const std::string reactants =
        "REACTION 1\n    HCl 1\n    10 mmol\n"
        "EQUILIBRIUM_PHASES 1\n    Calcite 0 10\n    Gypsum 0 0\n    Siderite 0 1\n"
        "    CO2(g) -2 1\nSAVE solution 2\nSAVE equilibrium_phases 2\nEND\n";
    const std::string water = "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\nEND\n";
    // The iterations the reaction needs with the default limit.
    run(water + "USE solution 1\n" + reactants);
    const std::string first = output();
    const std::size_t at = first.rfind("Iterations  = ");
    ASSERT_NE(at, std::string::npos) << first;
    const int needed = std::atoi(first.c_str() + at + std::string("Iterations  = ").size());
    ASSERT_GT(needed, 2);
    // One fewer fails the first attempt; the retries have twice as many.
    restart();
    run(water + format_message("KNOBS\n    -iterations %d\n", needed - 1) + "USE solution 1\n" +
        reactants);
    const std::string text = output();
    EXPECT_NE(text.find("Numerical method failed with this set of convergence parameters."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("WARNING: Trying smaller step size, pe step size 10, 5 ... "),
              std::string::npos);
    EXPECT_EQ(std::string::npos, text.find("Numerical method failed on all combinations"));
    // The parameters are back at the user's values afterwards.
    EXPECT_EQ(needed - 1, itmax);
    EXPECT_EQ(100.0, step_size);
    EXPECT_EQ(10.0, pe_step_size);
    EXPECT_EQ(0, diagonal_scale);
    // The retried result is a converged one: calcite and siderite saturated, CO2 at -2.
    EXPECT_NEAR(0.0, log_activity("Ca+2") + log_activity("CO3-2") + 8.5, t_conv);
    EXPECT_NEAR(0.0, log_activity("Fe+2") + log_activity("CO3-2") + 10.5, t_conv);
    EXPECT_NEAR(-2.0, log_activity("CO2") + 1.5, t_conv);
    // Chloride comes only from the solution and the acid.
    expect_close(0.011, solution_element(*solution_numbered(2), "Cl"), 10 * t_conv);
    // A retry starts from the amounts of the first attempt: Ca in solution is what the
    // assemblage lost (the water had none).
    const pp_assemblage* pp = pp_numbered(2);
    ASSERT_NE(pp, nullptr);
    ASSERT_EQ("Calcite", pp->phases[1].name);
    expect_close(10.0 - pp->phases[1].moles, solution_element(*solution_numbered(2), "Ca"), 1e-10,
                 1e-18);
    // Iron was absent: each attempt first dissolves a trace of siderite (1e-10 mol) from the
    // restored amount, so the iron in the water and the siderite left add up to the mole
    // given; 2e-11 is well above the iron balance tolerance (1e-8 of 6e-5 mol) and below the
    // 1e-10 that a retry without restoring would lose.
    // Sulfur is absent and gypsum has no moles to bring it: the phase is not in the model.
    EXPECT_NE(output().find("\tGypsum            Element not present.  0.000e+00"),
              std::string::npos)
        << output();
    EXPECT_EQ(0.0, pp->phases[2].moles);
    ASSERT_EQ("Siderite", pp->phases[3].name);
    expect_close(1.0, pp->phases[3].moles + solution_element(*solution_numbered(2), "Fe"), 0.0,
                 2e-11);
}

}  // namespace
}  // namespace vorlian
