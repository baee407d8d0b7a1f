// The key numbers of the regression case speciation_nacl_carbonate, worked out here without
// the solver: the extended Debye-Hueckel coefficients of the database's -gamma parameters,
// mass action with the round log K values of tests/data/test.dat, and a fixed-point loop on
// the ionic strength and the activity of water.
#include <cmath>
#include <map>
#include <string>

#include "gtest/gtest.h"

#include "common/common.h"
#include "output/output_test_helpers.h"

namespace vorlian {
namespace {

// Debye-Hueckel A and B of water at 25 degrees Celsius from the density and dielectric
// constant of water (the same correlations the activity model uses, written out again).
struct debye_hueckel {
    double a = 0.0;  // (kg/mol)^0.5
    double b = 0.0;  // per angstrom (kg/mol)^0.5
};

debye_hueckel debye_hueckel_at_25() {
    const double tc = 25.0;
    const double tk = tc + 273.15;
    const double s1 = 374.11 - tc;
    const double s2 = std::cbrt(s1);
    const double rho = (1.0 + 0.1342489 * s2 - 0.003946263 * s1) /
                       (3.1975 - 0.3151548 * s2 - 0.001203374 * s1 + 7.48908e-13 * std::pow(s1, 4));
    const double eps = 2727.586 + 0.6224107 * tk - 466.9151 * std::log(tk) - 52000.87 / tk;
    const double q = std::sqrt(eps * tk);
    return {1824827.7 * std::sqrt(rho) / (q * q * q), 50.2905 * std::sqrt(rho) / q};
}

// Extended Debye-Hueckel activity coefficient of an ion with size a (angstrom) and b.
double gamma_dh(const debye_hueckel& dh, const double z, const double a, const double b,
                const double mu) {
    const double r = std::sqrt(mu);
    return std::pow(10.0, b * mu - dh.a * z * z * r / (1.0 + a * dh.b * r));
}

// Neutral species without -gamma: log gamma = 0.1 mu.
double gamma_neutral(const double mu) {
    return std::pow(10.0, 0.1 * mu);
}

// 10 mmol/kgw NaCl at pH 7: Na+, Cl-, the complex NaCl (log K -0.5), H+ and OH- (log Kw
// -14). With the ion-pair amount x, Na+ and Cl- are both 0.01 - x, and mass action
// x gamma0 = K gNa gCl (0.01 - x)^2 is a quadratic in x.
struct nacl_result {
    double mu = 0.0, aw = 1.0, m_na = 0.0, m_nacl = 0.0, m_oh = 0.0, g_na = 1.0, g_cl = 1.0,
           g_oh = 1.0;
};

nacl_result solve_nacl() {
    const debye_hueckel dh = debye_hueckel_at_25();
    nacl_result s;
    s.mu = 0.01;
    const double a_h = 1e-7;
    for (int pass = 0; pass < 200; ++pass) {
        s.g_na = gamma_dh(dh, 1, 4.0, 0.075, s.mu);
        s.g_cl = gamma_dh(dh, 1, 3.5, 0.015, s.mu);
        const double g_h = gamma_dh(dh, 1, 9.0, 0.0, s.mu);
        s.g_oh = gamma_dh(dh, 1, 3.5, 0.0, s.mu);
        const double k = std::pow(10.0, -0.5) * s.g_na * s.g_cl / gamma_neutral(s.mu);
        const double p = 0.02 * k + 1.0;
        s.m_nacl = (p - std::sqrt(p * p - 4.0 * k * k * 1e-4)) / (2.0 * k);
        s.m_na = 0.01 - s.m_nacl;
        const double m_h = a_h / g_h;
        s.m_oh = 1e-14 * s.aw / a_h / s.g_oh;
        s.mu = 0.5 * (2.0 * s.m_na + m_h + s.m_oh);
        s.aw = 1.0 - 0.017 * (2.0 * s.m_na + s.m_nacl + m_h + s.m_oh);
    }
    return s;
}

// 2 mmol/kgw Na and 2 mmol/kgw C(4) at pH 8: CO3-2, HCO3- (CO3-2 + H+, log K 10) and CO2
// (CO3-2 + 2 H+ = CO2 + H2O, log K 16). For a given activity of CO3-2 every carbonate
// species follows by mass action, so the carbon balance fixes that activity directly.
struct carbonate_result {
    double mu = 0.0, aw = 1.0, m_co3 = 0.0, m_hco3 = 0.0, m_co2 = 0.0, m_oh = 0.0, m_h = 0.0,
           g_hco3 = 1.0, g_co3 = 1.0;
};

carbonate_result solve_carbonate() {
    const debye_hueckel dh = debye_hueckel_at_25();
    carbonate_result s;
    s.mu = 0.003;
    const double a_h = 1e-8;
    for (int pass = 0; pass < 200; ++pass) {
        s.g_hco3 = gamma_dh(dh, 1, 5.4, 0.0, s.mu);
        s.g_co3 = gamma_dh(dh, 2, 5.4, 0.0, s.mu);
        const double g_h = gamma_dh(dh, 1, 9.0, 0.0, s.mu);
        const double g_oh = gamma_dh(dh, 1, 3.5, 0.0, s.mu);
        const double g_co2 = gamma_neutral(s.mu);
        const double per_co3 =
            1.0 / s.g_co3 + 1e10 * a_h / s.g_hco3 + 1e16 * a_h * a_h / (s.aw * g_co2);
        const double a_co3 = 0.002 / per_co3;
        s.m_co3 = a_co3 / s.g_co3;
        s.m_hco3 = 1e10 * a_co3 * a_h / s.g_hco3;
        s.m_co2 = 1e16 * a_co3 * a_h * a_h / (s.aw * g_co2);
        s.m_h = a_h / g_h;
        s.m_oh = 1e-14 * s.aw / a_h / g_oh;
        const double m_na = 0.002;  // Na+ forms no complex with carbonate in this database
        s.mu = 0.5 * (m_na + s.m_hco3 + 4.0 * s.m_co3 + s.m_h + s.m_oh);
        s.aw = 1.0 - 0.017 * (m_na + s.m_hco3 + s.m_co3 + s.m_co2 + s.m_h + s.m_oh);
    }
    return s;
}

struct case_run {
    scratch_run result;
    std::vector<std::vector<std::string>> table;
};

const case_run& regression_case() {
    static const case_run run = [] {
        case_run r;
        const std::string dir = "tests/regression/speciation_nacl_carbonate/";
        r.result = run_in_scratch(read_file(source_path(dir + "input")),
                                  read_file(source_path(dir + "db.dat")));
        r.table = split_table(r.result.selected);
        return r;
    }();
    return run;
}

// The selected output is written with -high_precision, which also tightens the solver's
// convergence tolerance to 1e-12; 1e-7 relative leaves room for the last Newton step and
// for activity coefficients recomputed after the last molalities.
constexpr double tight = 1e-7;
// Printed values carry four significant digits ("%11.3e"): half a unit of the last digit.
constexpr double printed = 5e-4;

TEST(SpeciationValues, DebyeHueckelConstantsMatchPublishedValuesAt25C) {
    // Published values for water at 25 degrees Celsius: A = 0.5092, B = 0.3283 per angstrom
    // (the correlations reproduce them to about 0.1 per cent).
    const debye_hueckel dh = debye_hueckel_at_25();
    expect_close(0.5092, dh.a, 2e-3);
    expect_close(0.3283, dh.b, 2e-3);
}

TEST(SpeciationValues, SodiumChlorideSolution) {
    const case_run& run = regression_case();
    ASSERT_EQ(0, run.result.run.exit_code) << run.result.run.screen;
    const nacl_result nacl = solve_nacl();
    const std::map<std::string, double> row = table_row(run.table, 1);
    ASSERT_FALSE(row.empty());
    expect_close(1.0, row.at("soln"), 0.0);
    expect_close(nacl.mu, row.at("mu"), tight);
    expect_close(nacl.m_na, row.at("m_Na+"), tight);
    expect_close(nacl.m_na, row.at("m_Cl-"), tight);
    expect_close(nacl.m_nacl, row.at("m_NaCl"), tight);
    expect_close(nacl.m_oh, row.at("m_OH-"), tight);
    expect_close(0.01, row.at("Na"), tight);
    expect_close(0.01, row.at("Cl"), tight);
    expect_close(-7.0, row.at("la_H+"), tight);
    expect_close(std::log10(1e-14 * nacl.aw / 1e-7), row.at("la_OH-"), tight);
    expect_close(std::log10(nacl.aw), row.at("la_H2O"), 0.0, 1e-9);
    // Halite: NaCl = Na+ + Cl-, log K 1.5.
    const double si_halite = std::log10(nacl.g_na * nacl.m_na * nacl.g_cl * nacl.m_na) - 1.5;
    expect_close(si_halite, row.at("si_Halite"), tight);
    expect_close(-999.999, row.at("si_CO2(g)"), 0.0, 1e-9);
    // Percent error: (cations - anions) / (cations + anions), all in equivalents.
    const double m_h = 1e-7 / gamma_dh(debye_hueckel_at_25(), 1, 9.0, 0.0, nacl.mu);
    const double charge = m_h - nacl.m_oh;
    const double ions = 2.0 * nacl.m_na + m_h + nacl.m_oh;
    expect_close(charge, row.at("charge"), 1e-5);
    expect_close(100.0 * charge / ions, row.at("pct_err"), 1e-5);
    // The printed description of solution 1.
    const std::string& out = run.result.run.output;
    expect_close(nacl.mu, number_after(out, "Initial solution 1.", 0, "Ionic strength  = "),
                 printed);
    expect_close(nacl.m_nacl, number_after(out, "Initial solution 1.", 0, "\tNaCl        "),
                 printed);
}

TEST(SpeciationValues, SodiumCarbonateSolutionAtFixedPh) {
    const case_run& run = regression_case();
    ASSERT_EQ(0, run.result.run.exit_code) << run.result.run.screen;
    const carbonate_result c = solve_carbonate();
    const std::map<std::string, double> row = table_row(run.table, 2);
    ASSERT_FALSE(row.empty());
    expect_close(c.mu, row.at("mu"), tight);
    expect_close(c.m_hco3, row.at("m_HCO3-"), tight);
    expect_close(c.m_co3, row.at("m_CO3-2"), tight);
    expect_close(c.m_co2, row.at("m_CO2"), tight);
    expect_close(0.002, row.at("C"), tight);
    // The ratio of the activities of HCO3- and CO3-2 is 10^(log K - pH) = 10^2 exactly.
    expect_close(100.0, (c.g_hco3 * row.at("m_HCO3-")) / (c.g_co3 * row.at("m_CO3-2")), tight);
    // Alkalinity: HCO3- counts once, CO3-2 twice, OH- once, H+ negatively; CO2 not at all.
    const double alk = c.m_hco3 + 2.0 * c.m_co3 + c.m_oh - c.m_h;
    expect_close(alk, row.at("Alk"), tight);
    // CO2(g) = CO2, log K -1.5: SI = log a(CO2) + 1.5.
    expect_close(std::log10(c.m_co2 * gamma_neutral(c.mu)) + 1.5, row.at("si_CO2(g)"), tight);
    const std::string& out = run.result.run.output;
    expect_close(alk, number_after(out, "Initial solution 2.", 0, "Total alkalinity (eq/kg)  = "),
                 printed);
    expect_close(c.mu, number_after(out, "Initial solution 2.", 0, "Ionic strength  = "), printed);
}

TEST(SpeciationValues, PureWater) {
    const case_run& run = regression_case();
    ASSERT_EQ(0, run.result.run.exit_code);
    const std::map<std::string, double> row = table_row(run.table, 3);
    ASSERT_FALSE(row.empty());
    // Only H+ and OH- at 1e-7 mol/kgw: the ionic strength is 1e-7 and the activity
    // coefficients are 1 within 4e-4 (Debye-Hueckel at that strength).
    expect_close(1e-7, row.at("mu"), 1e-3);
    expect_close(1e-7, row.at("m_OH-"), 1e-3);
    expect_close(0.0, row.at("Na"), 0.0, 1e-30);
    EXPECT_NE(std::string::npos, run.result.run.output.find("\tPure water\n"));
}

}  // namespace
}  // namespace vorlian
