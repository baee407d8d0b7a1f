// Speciation on the default database (database/vorlian.dat) run through the whole program:
// two reference speciations computed by an independent code with the same data0 file and
// the same b-dot model, textbook solubilities, the pH of pure water, seawater, and the time
// and completeness of loading the database.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {
namespace {

// The committed default database, read once.
const std::string& default_database() {
    static const std::string text = read_file(source_path("database/vorlian.dat"));
    return text;
}

// One row of the selected-output file: column heading -> value.
using selected_row = std::map<std::string, double>;

// Runs `input` on the default database and returns the rows of "selected.out"; the run must
// end with exit code 0 and without an error message.
std::vector<selected_row> run_on_default_database(const std::string& input) {
    return run_for_selected_output(input, default_database());
}

double column(const selected_row& row, const std::string& name) {
    const auto found = row.find(name);
    EXPECT_NE(row.end(), found) << "no column " << name;
    return found == row.end() ? NAN : found->second;
}

// A number read from a reference output and the tolerances of the comparison.
struct reference_value {
    const char* column;  // selected-output heading
    double expected;     // value of the reference
    double rel_tol;      // relative tolerance
    double abs_tol;      // absolute tolerance (saturation indices)
};

struct reference_case {
    const char* name;                       // for the trace
    const char* input;                      // the translated input
    std::vector<reference_value> expected;  // values and tolerances
    double ph_expected;                     // pH of the reference on this program's scale
    double ph_tol;                          // tolerance of the pH, pH units
};

// The two reference speciations that come with the thermodynamic data (custbuf and henleyph),
// computed by an independent code with data0.com.V8.R6 and the b-dot model. Why the numbers differ
// at all:
//  - log K at 70 and 250 C: both codes interpolate the data0 grid of each reaction in the same
//    way (the polynomial in T through 0.01 to 100 C, and through 100 to 300 C); the few
//    reactions that keep an analytical expression reproduce their grid within 0.001;
//  - the reference reports activities on the NBS scale: every single-ion activity
//    coefficient is shifted by -z times (Bates-Guggenheim log gamma(Cl-) minus b-dot
//    log gamma(Cl-)); molalities and mineral equilibria do not depend on that shift, the pH
//    does (by 0.001 at 70 C, 0.0024 at 250 C);
//  - the reference water activity comes from the b-dot osmotic coefficient, here from
//    1 - 0.017 times the sum of molalities (0.99900 and 0.99905 at 70 C: 2e-5 in log aw).
const std::vector<reference_case>& reference_cases() {
    static const std::vector<reference_case> cases = {
        {"custbuf: borate buffer, pH 8.00 at 70 C, Na+ adjusted to charge balance",
         // custbuf.3i: 70 C; 0.05 molal B(OH)3(aq), 0.004 molal Na+ balanced on charge, pH 8;
         // default redox constraint log fO2 = -0.7 bar, here the pe set by O2(g).
         "SOLUTION 1 Custom borate pH buffer\n"
         "    -temp 70\n"
         "    -units mol/kgw\n"
         "    pH 8.00\n"
         "    pe 10 O2(g) -0.7\n"
         "    Na 0.004 charge\n"
         "    B 0.05\n"
         "SELECTED_OUTPUT\n"
         "    -file selected.out\n"
         "    -reset false\n"
         "    -ph true\n"
         "    -ionic_strength true\n"
         "    -high_precision true\n"
         "    -totals Na B\n"
         "    -molalities B(OH)3 Na+ BO2- O2 NaB(OH)4 OH- H+\n"
         "    -saturation_indices Boric_acid Ice\n"
         "END\n",
         // 0.5 %: log K of B(OH)3 = BO2- + H+ + H2O at 70 C is -8.9320 from the cubic through
         // the 0.01-100 C grid in both codes; the pH scale moves the activity of H+ and of the
         // ions by 0.001 (0.2 %), twice for NaB(OH)4, made of both.
         {
             // custbuf.3o, "Electrical Balancing on Na+", Final molality.
             {"Na", 5.6905202676e-03, 0.005, 0.0},
             {"B", 5.0e-02, 1e-9, 0.0},
             // custbuf.3o, "Ionic strength (I)".
             {"mu", 5.66616e-03, 0.005, 0.0},
             // custbuf.3o, "Distribution of Aqueous Solute Species", Molality.
             {"m_B(OH)3", 4.4326e-02, 0.005, 0.0},
             {"m_Na+", 5.6662e-03, 0.005, 0.0},
             {"m_BO2-", 5.6492e-03, 0.005, 0.0},
             {"m_O2", 1.6414e-04, 0.005, 0.0},
             {"m_NaB(OH)4", 2.4353e-05, 0.005, 0.0},
             {"m_OH-", 1.6917e-05, 0.005, 0.0},
             {"m_H+", 1.0840e-08, 0.005, 0.0},
             // custbuf.3o, "Saturation States of Pure Solids", Log Q/K. 0.001: the log K of
             // Ice is an expression within 0.001 of its grid; the water activity (2e-5).
             {"si_Boric_acid", -1.64512, 0.0, 0.001},
             {"si_Ice", -0.33047, 0.0, 0.001},
         },
         // The input pH.
         8.00,
         1e-9},
        {"henleyph: pH by charge, Na, K, Si and Al by albite, muscovite, quartz and "
         "K-feldspar at 250 C",
         // henleyph.3i: 250 C; Cl- 0.01 molal; Na+ by Albite, K+ by Muscovite, SiO2(aq) by
         // Quartz, Al+++ by K-Feldspar ("Hetero. equil."); H+ adjusted to charge balance;
         // log fO2 = -10 bar.
         "SOLUTION 1 Henley et al. (1984) mineral-buffered water\n"
         "    -temp 250\n"
         "    -units mol/kgw\n"
         "    pH 6 charge\n"
         "    pe 4 O2(g) -10\n"
         "    Cl 0.01\n"
         "    Na 1 Albite\n"
         "    K 1 Muscovite\n"
         "    Si 1 Quartz\n"
         "    Al 1 K-Feldspar\n"
         "SELECTED_OUTPUT\n"
         "    -file selected.out\n"
         "    -reset false\n"
         "    -ph true\n"
         "    -ionic_strength true\n"
         "    -high_precision true\n"
         "    -totals Na K Si Al Cl\n"
         "    -molalities Cl- Na+ SiO2 K+ NaCl OH- HSiO3- AlO2- H+\n"
         "    -saturation_indices Albite K-Feldspar Muscovite Quartz Albite_high Albite_low\n"
         "        Analcime Analcime-dehy Andalusite Beidellite-H Beidellite-K Beidellite-Na\n"
         "        Boehmite Chalcedony Coesite Corundum Cristobalite(alpha)\n"
         "        Cristobalite(beta) Diaspore Gibbsite Ice Jadeite Kalsilite Kaolinite\n"
         "        Kyanite Maximum_Microcline Natrolite Nepheline Paragonite Pyrophyllite\n"
         "        Sanidine_high SiO2(am) Sillimanite Tridymite\n"
         "END\n",
         // 0.1 %: at 250 C, a grid temperature, both codes take log K from the data0 grid
         // (the few expressions are within 0.001 of it) and leave out the same species
         // (those with data at 25 C only); the reference prints five digits.
         {
             // henleyph.3o, "Elemental Composition of the Aqueous Solution", Molality.
             {"Na", 9.58911e-03, 0.001, 0.0},
             {"K", 6.86019e-04, 0.001, 0.0},
             {"Si", 6.33000e-03, 0.001, 0.0},
             {"Al", 6.57295e-05, 0.001, 0.0},
             {"Cl", 1.0e-02, 1e-9, 0.0},
             // henleyph.3o, "Ionic strength (I)".
             {"mu", 1.00618e-02, 0.001, 0.0},
             // henleyph.3o, "Distribution of Aqueous Solute Species", Molality.
             {"m_Cl-", 9.8058e-03, 0.001, 0.0},
             {"m_Na+", 9.3827e-03, 0.001, 0.0},
             {"m_SiO2", 6.2273e-03, 0.001, 0.0},
             {"m_K+", 6.7899e-04, 0.001, 0.0},
             {"m_NaCl", 1.8718e-04, 0.001, 0.0},
             {"m_OH-", 1.0460e-04, 0.001, 0.0},
             {"m_HSiO3-", 9.0684e-05, 0.001, 0.0},
             {"m_AlO2-", 6.0698e-05, 0.001, 0.0},
             {"m_H+", 9.3088e-08, 0.001, 0.0},
             // henleyph.3o, "Saturation States of Pure Solids", Log Q/K, every phase listed.
             // The four constraints hold exactly. 0.005: Tridymite and Ice have no data0
             // value above 200 C, so both codes extrapolate there, Tridymite by the same
             // quadratic through 100, 150 and 200 C; Ice keeps its expression (within 0.001
             // of its grid), which reaches 0.0043 from that quadratic at 250 C. The others
             // agree to 0.001.
             {"si_Albite", 0.0, 0.0, 1e-6},
             {"si_K-Feldspar", 0.0, 0.0, 1e-6},
             {"si_Muscovite", 0.0, 0.0, 1e-6},
             {"si_Quartz", 0.0, 0.0, 1e-6},
             {"si_Albite_high", -0.48980, 0.0, 0.005},
             {"si_Albite_low", -0.00030, 0.0, 0.005},
             {"si_Analcime", -0.42549, 0.0, 0.005},
             {"si_Analcime-dehy", -3.50910, 0.0, 0.005},
             {"si_Andalusite", -2.19020, 0.0, 0.005},
             {"si_Beidellite-H", -1.65635, 0.0, 0.005},
             {"si_Beidellite-K", -1.32840, 0.0, 0.005},
             {"si_Beidellite-Na", -1.00161, 0.0, 0.005},
             {"si_Boehmite", -0.33525, 0.0, 0.005},
             {"si_Chalcedony", -0.15450, 0.0, 0.005},
             {"si_Coesite", -0.48880, 0.0, 0.005},
             {"si_Corundum", 1.97750, 0.0, 0.005},
             {"si_Cristobalite(alpha)", -0.26550, 0.0, 0.005},
             {"si_Cristobalite(beta)", -0.44110, 0.0, 0.005},
             {"si_Diaspore", -0.18695, 0.0, 0.005},
             {"si_Gibbsite", -0.74765, 0.0, 0.005},
             {"si_Ice", -1.17490, 0.0, 0.005},
             {"si_Jadeite", -1.64310, 0.0, 0.005},
             {"si_Kalsilite", -1.72980, 0.0, 0.005},
             {"si_Kaolinite", -1.31320, 0.0, 0.005},
             {"si_Kyanite", -2.24320, 0.0, 0.005},
             {"si_Maximum_Microcline", 0.01470, 0.0, 0.005},
             {"si_Natrolite", -2.55840, 0.0, 0.005},
             {"si_Nepheline", -1.68450, 0.0, 0.005},
             {"si_Paragonite", -0.64120, 0.0, 0.005},
             {"si_Pyrophyllite", -1.49040, 0.0, 0.005},
             {"si_Sanidine_high", -0.34930, 0.0, 0.005},
             {"si_SiO2(am)", -0.51290, 0.0, 0.005},
             {"si_Sillimanite", -2.31860, 0.0, 0.005},
             {"si_Tridymite", -0.54260, 0.0, 0.005},
         },
         // henleyph.3o, "The pH, Eh, pe-, and Ah on various pH scales": NBS pH 7.1050,
         // pmH 7.0311. On this program's scale pH = pmH - log gamma(H+) with the b-dot
         // log gamma(H+) = -0.9593 sqrt(I)/(1 + 9 x 0.3766 sqrt(I)) + 0.034 I = -0.0715 at
         // I = 0.010062, so 7.1026; 0.001: its rounding.
         7.1026,
         0.001},
    };
    return cases;
}

TEST(DefaultDatabaseReference, SpeciatesLikeTheReferenceCode) {
    for (const reference_case& c : reference_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<selected_row> rows = run_on_default_database(c.input);
        ASSERT_EQ(1u, rows.size());
        expect_close(c.ph_expected, column(rows[0], "pH"), 0.0, c.ph_tol);
        for (const reference_value& v : c.expected) {
            SCOPED_TRACE(v.column);
            expect_close(v.expected, column(rows[0], v.column), v.rel_tol, v.abs_tol);
        }
    }
}

// Textbook equilibria, written as phase-equilibrium constraints of SOLUTION and as pure
// water reacted with EQUILIBRIUM_PHASES (one row for the initial solution, one after the
// reaction).
struct textbook_value {
    const char* column;  // selected-output heading
    double expected;     // the value to reach
    double abs_tol;      // absolute tolerance
};

struct textbook_case {
    const char* name;                      // for the trace
    const char* input;                     // the data blocks of the simulation
    std::size_t row_count;                 // selected-output rows; the last one is checked
    std::vector<textbook_value> expected;  // values and tolerances
};

const char* const textbook_output =
    "SELECTED_OUTPUT\n"
    "    -file selected.out\n"
    "    -reset false\n"
    "    -ph true\n"
    "    -high_precision true\n"
    "    -totals Ca C(4) S(6)\n"
    "    -si Calcite Gypsum CO2(g)\n";

const std::vector<textbook_case>& textbook_cases() {
    static const std::vector<textbook_case> cases = {
        {"calcite in water at log pCO2 -3.5, 25 C",
         "SOLUTION 1\n"
         "    pH 7 charge\n"
         "    Ca 1 Calcite\n"
         "    C(4) 1 CO2(g) -3.5\n",
         1,
         {
             // The textbook values (calcite-saturated water open to the atmosphere):
             // pH about 8.3 and Ca about 0.5 mmol/kgw.
             {"pH", 8.3, 0.1},
             {"Ca", 0.5e-3, 0.05e-3},
             // Hand calculation with the 25 C constants of the database (Calcite -8.4801,
             // CO2(g) -1.4689, HCO3- 10.3288, CO2 16.6735, CaHCO3+ 11.3755, CaCO3 3.3271,
             // water -13.9951) and the b-dot equation, solved by bisection on the charge
             // balance: pH 8.2745, Ca 0.49677 mmol, C 0.98569 mmol. 0.002 in pH and 0.5 % in
             // the totals: the hand calculation rounds to 5 digits and takes the activity of
             // water as 1 (here 1 - 0.017 x 0.0015).
             {"pH", 8.2745, 0.002},
             {"Ca", 0.49677e-3, 0.0025e-3},
             {"C(4)", 0.98569e-3, 0.005e-3},
             {"si_Calcite", 0.0, 1e-6},
             {"si_CO2(g)", -3.5, 1e-6},
         }},
        {"gypsum dissolved to saturation in pure water, 25 C",
         // Gypsum gives Ca+2 and SO4-2 in equal amounts. With the pH fixed at 7, the charge
         // balance on sulfate makes the sulfate total equal the calcium total: H+ and OH-
         // cancel, and HSO4- and CaOH+ are below 1e-5 of the totals.
         "SOLUTION 1\n"
         "    pH 7\n"
         "    Ca 1 Gypsum\n"
         "    S(6) 1 charge\n",
         1,
         {
             // Measured solubility 15.3 mmol/kg (2.08 g CaSO4 per kg of water). The data give
             // 8 % more (16.58, below): gypsum -4.4823 and CaSO4 2.1111 of data0 with b-dot
             // activity coefficients at I = 0.05. The -4.58 of other compilations would give
             // 13.95 with the same ion pair and model: the constants fit only as a set. 10 %.
             {"Ca", 15.3e-3, 1.5e-3},
             // Hand calculation with the database's constants (Gypsum -4.4823, CaSO4 2.1111),
             // diameters 6 (Ca+2) and 4 (SO4-2), the b-dot equation and aw = 1 - 0.017 sum m,
             // iterated on I: Ca = S = 16.581 mmol (free 12.323, CaSO4 4.258), I = 0.04929.
             // 0.3 %: the rounding of the iteration.
             {"Ca", 16.581e-3, 0.05e-3},
             {"S(6)", 16.581e-3, 0.05e-3},
             {"si_Gypsum", 0.0, 1e-6},
         }},
        {"pure water, 25 C",
         "SOLUTION 1\n"
         "    pH 7 charge\n",
         1,
         {
             // pKw = 13.995 at 25 C: pH 6.998. 0.005: the spread of published pKw values.
             {"pH", 7.00, 0.005},
         }},
        {"pure water, 50 C",
         "SOLUTION 1\n"
         "    -temp 50\n"
         "    pH 7 charge\n",
         1,
         {
             // pKw = 13.26 at 50 C (Harned and Owen): pH 6.63. 0.01: the expression of the
             // water reaction misses the data0 grid by 0.004 at 60 C.
             {"pH", 6.63, 0.01},
         }},
        {"pure water reacted with calcite and CO2(g) at log pCO2 -3.5, 25 C",
         "SOLUTION 1\n"
         "EQUILIBRIUM_PHASES 1\n"
         "    Calcite 0 10\n"
         "    CO2(g) -3.5 10\n",
         2,
         {
             // The same equilibrium as the SOLUTION constraints above, with the same hand
             // calculation; the water the reaction takes up (0.5 mmol) is below the tolerance.
             {"pH", 8.2745, 0.002},
             {"Ca", 0.49677e-3, 0.0025e-3},
             {"C(4)", 0.98569e-3, 0.005e-3},
             {"si_Calcite", 0.0, 1e-6},
             {"si_CO2(g)", -3.5, 1e-6},
         }},
        {"pure water reacted with gypsum, 25 C",
         "SOLUTION 1\n"
         "EQUILIBRIUM_PHASES 1\n"
         "    Gypsum 0 10\n",
         2,
         {
             // The hand calculation above. Totals are molalities, so the water of gypsum
             // (two per formula unit, 0.6 g here) does not change them.
             {"Ca", 16.581e-3, 0.05e-3},
             {"S(6)", 16.581e-3, 0.05e-3},
             {"si_Gypsum", 0.0, 1e-6},
         }},
    };
    return cases;
}

TEST(DefaultDatabaseTextbook, SolubilitiesAndThePhOfWater) {
    for (const textbook_case& c : textbook_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<selected_row> rows =
            run_on_default_database(std::string(c.input) + textbook_output + "END\n");
        ASSERT_EQ(c.row_count, rows.size());
        for (const textbook_value& v : c.expected) {
            SCOPED_TRACE(v.column);
            expect_close(v.expected, column(rows.back(), v.column), 0.0, v.abs_tol);
        }
    }
}

// Pure water at every temperature of the data0 grid, from the ends of the activity tables
// (0 and 300 C) through the change from 1 bar to the saturation pressure above 100 C. The
// ionic strength stays below 3e-6, so pH = pKw / 2 with pKw of the data0 grid for
// H2O = OH- + H+; 0.001: the expression of the water reaction is within 0.001 of the grid, the
// activity coefficients add 0.0002, and 0 C lies 0.01 K below the first grid point.
TEST(DefaultDatabaseTemperature, PureWaterAcrossTheGrid) {
    struct grid_point {
        double temp_c;  // degrees C
        double pkw;     // -log K of data0.com.V8.R6 (0.01 C for the first point)
    };
    const grid_point grid[] = {{0.0, 14.9398},   {25.0, 13.9951},  {60.0, 13.0272},
                               {100.0, 12.2551}, {150.0, 11.6308}, {200.0, 11.2836},
                               {250.0, 11.1675}, {300.0, 11.3002}};
    std::string input =
        "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n    -temperature true\n"
        "    -ph true\n    -high_precision true\n";
    for (const grid_point& g : grid) {
        input += format_message("SOLUTION 1\n    -temp %g\n    pH 7 charge\nEND\n", g.temp_c);
    }
    const std::vector<selected_row> rows = run_on_default_database(input);
    ASSERT_EQ(std::size(grid), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(grid[i].temp_c);
        expect_close(grid[i].temp_c, column(rows[i], "temp"), 0.0, 1e-9);
        expect_close(grid[i].pkw / 2.0, column(rows[i], "pH"), 0.0, 0.001);
    }
}

// Reference-composition seawater (Millero et al. 2008, salinity 35) in mmol per kg of
// seawater: the conversion to molality and the limits of the speciated ionic strength.
TEST(DefaultDatabaseSeawater, ExampleSeawaterSpeciates) {
    const std::string example = read_file(source_path("examples/ex7_seawater.dat"));
    ASSERT_FALSE(example.empty());
    // The selected output comes first: it lasts into the example's simulation.
    const std::vector<selected_row> rows = run_on_default_database(
        "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n"
        "    -ionic_strength true\n    -high_precision true\n    -totals Na Cl Mg\n"
        "    -percent_error true\n" +
        example);
    ASSERT_EQ(1u, rows.size());
    // The dissolved solids that the conversion counts (every entry but the alkalinity,
    // which is in equivalents) are 35.022 g per kg of seawater, so 1 kg of seawater holds
    // 0.96498 kg of water: Na 468.9674 mmol/kgs is 0.48599 mol/kgw. 0.01 %: the rounding
    // of these numbers to 5 digits.
    expect_close(0.48599, column(rows[0], "Na"), 1e-4);
    expect_close(0.56568, column(rows[0], "Cl"), 1e-4);
    expect_close(0.054734, column(rows[0], "Mg"), 1e-4);
    // The analysis balances to 1e-7 eq in 1.2 eq of ions (1e-5 %), and the alkalinity of
    // every species equals the charge its carbonate, borate, hydroxide and proton parts
    // carry, so with the alkalinity fixed the speciated water is as neutral: 0.001 %.
    EXPECT_LT(std::fabs(column(rows[0], "pct_err")), 1e-3);
    // Ion pairs only lower the ionic strength below the stoichiometric 0.7226 mol/kgw.
    const double mu = column(rows[0], "mu");
    EXPECT_LT(mu, 0.7227);
    EXPECT_GT(mu, 0.6);
}

// Kinetic rates of the form k (1 - SR) towards saturation. Their Jacobian is zero in water
// without the mineral's ions, so the first trial step of a long interval overshoots: it
// precipitates more than the water holds, and the integrator must shorten the step.
TEST(DefaultDatabaseKinetics, RatesTowardsSaturationReachEquilibrium) {
    // dn/dt = k (1 - (n/ns)^2), the ideal saturation ratio of a 1:1 salt in 1 kg of water,
    // has n(t) = ns tanh(k t / ns). k = 1e-6 mol/s, ns = 0.01 mol: relaxation time 1e4 s.
    // CaSO4 without its water keeps 1 kg of water. Times short against the relaxation time
    // follow the curve, and steps of 100 times it end at saturation. 1e-5 relative: the
    // integration tolerance (1e-8 mol) on 0.01 mol, doubled.
    struct tanh_case {
        const char* name;
        const char* steps;
    };
    const tanh_case tanh_cases[] = {
        {"transient", "2500 2500 5000 10000"},
        {"long steps", "1e6 in 4"},
    };
    for (const tanh_case& c : tanh_cases) {
        SCOPED_TRACE(c.name);
        const std::vector<selected_row> rows = run_on_default_database(
            std::string("SOLUTION 1\nKINETICS 1\n    CaSO4\n    -m 1\n    -steps ") + c.steps +
            "\nRATES\n    CaSO4\n    -start\n    10 rate = 1e-6 * (1 - (TOT(\"Ca\") / 0.01)^2)\n"
            "    20 SAVE rate * TIME\n    -end\n"
            "SELECTED_OUTPUT\n    -totals Ca\n    -water true\nEND\n");
        ASSERT_EQ(5u, rows.size());
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const double t = column(rows[i], "time");
            expect_close(0.01 * std::tanh(1e-6 * t / 0.01),
                         column(rows[i], "Ca") * column(rows[i], "mass_H2O"), 2e-5);
        }
    }
    // Gypsum and calcite dissolving into pure water, and gypsum precipitating from a
    // supersaturated solution, over steps far longer than the relaxation time: each ends
    // saturated (SI within 1e-3, a hundred times the mineral's share of the integration
    // error), and the moles the reactant lost are the moles of Ca the water gained (mass
    // balance; 1e-6 relative, the Newton tolerance). The water held in gypsum is released
    // with it, so the Ca moles are the molality times the mass of water.
    struct saturation_case {
        const char* name;
        const char* solution;
        const char* mineral;
        double m0;         // moles of the reactant at the start
        double ca_moles0;  // moles of Ca in the start solution
    };
    const saturation_case cases[] = {
        {"gypsum dissolves", "", "Gypsum", 1.0, 0.0},
        {"calcite dissolves", "", "Calcite", 1.0, 0.0},
        {"gypsum precipitates", "    units mmol/kgw\n    Ca 50\n    S(6) 50\n", "Gypsum", 0.0,
         0.05},
    };
    for (const saturation_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mineral = c.mineral;
        const std::vector<selected_row> rows = run_on_default_database(
            "SOLUTION 1\n" + std::string(c.solution) + "KINETICS 1\n    " + mineral + "\n    -m " +
            std::to_string(c.m0) + "\n    -steps 1e6 in 4\nRATES\n    " + mineral +
            "\n    -start\n    10 rate = 1e-6 * (1 - SR(\"" + mineral +
            "\"))\n    20 SAVE rate * TIME\n    -end\n"
            "SELECTED_OUTPUT\n    -totals Ca\n    -water true\n    -si " +
            mineral + "\n    -kinetic_reactants " + mineral + "\n    -high_precision true\nEND\n");
        ASSERT_EQ(5u, rows.size());
        for (std::size_t i = 1; i < rows.size(); ++i) {
            expect_close(0.0, column(rows[i], "si_" + mineral), 0.0, 1e-3);
            const double ca_moles = column(rows[i], "Ca") * column(rows[i], "mass_H2O");
            expect_close(c.m0 - column(rows[i], "k_" + mineral), ca_moles - c.ca_moles0, 1e-6,
                         1e-12);
        }
    }
}

// A pure phase with an alternative reactant adds the reactant until the phase saturates. A
// CaCl2 water without carbon gets Na and C only from the reactant, both absent at the start:
// calcite ends at SI 0 (Newton tolerance), every mole of C and Na in the water is reactant
// lost by the assemblage (mass balance; 1e-6 relative), in the reactant's proportions, and
// the Ca stays what the water had, since calcite itself is not dissolved.
TEST(DefaultDatabaseEquilibriumPhases, AlternativeReactantIntoWaterWithoutItsElements) {
    struct reactant_case {
        const char* name;
        const char* formula;
        double na_per_c;  // moles of Na per mole of C in the reactant
    };
    const reactant_case cases[] = {
        {"sodium bicarbonate", "NaHCO3", 1.0},
        {"sodium carbonate", "Na2CO3", 2.0},
    };
    for (const reactant_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<selected_row> rows = run_on_default_database(
            "SOLUTION 1\n    pH 7 charge\n    Ca 1\n    Cl 2\nEQUILIBRIUM_PHASES 1\n"
            "    Calcite 0 " +
            std::string(c.formula) +
            " 0.01\nSELECTED_OUTPUT\n    -totals Na C Ca\n    -water true\n    -si Calcite\n"
            "    -equilibrium_phases Calcite\n    -high_precision true\nEND\n");
        ASSERT_EQ(2u, rows.size());
        const selected_row& r = rows[1];
        expect_close(0.0, column(r, "si_Calcite"), 0.0, 1e-6);
        const double water = column(r, "mass_H2O");
        const double added = 0.01 - column(r, "Calcite");
        EXPECT_GT(added, 0.0);
        expect_close(added, column(r, "C") * water, 1e-6, 1e-15);
        expect_close(c.na_per_c * added, column(r, "Na") * water, 1e-6, 1e-15);
        expect_close(1e-3, column(r, "Ca") * water, 1e-6, 1e-15);
    }
}

// Valence states: an analysis entered for one valence state counts the species of that state
// only, an element entered without valence counts all of its states linked by the pe, and a
// redox couple may name any state.
TEST(DefaultDatabaseValenceStates, NitrateStaysNitrate) {
    // 1 mmol/kgw NaNO3 at the default pe 4, pH 7: nitrate is the only N(5) species of
    // consequence (NaNO3 is not in the data), so the water balances as NaNO3 does, and
    // NO3- carries the whole N(5) total.
    const std::vector<selected_row> rows = run_on_default_database(
        "SOLUTION 1\n    pH 7\n    units mmol/kgw\n    Na 1\n    N(5) 1\n"
        "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n    -high_precision true\n"
        "    -percent_error true\n    -totals N(5) N(-0.3333)\n    -molalities NO3- N3- HN3\n"
        "END\n");
    ASSERT_EQ(1u, rows.size());
    // Na+ against NO3-: only H+ and OH- (1e-7 each, and cancelling) are left over, 1e-5 %.
    EXPECT_LT(std::fabs(column(rows[0], "pct_err")), 1e-4);
    expect_close(1e-3, column(rows[0], "N(5)"), 1e-9);
    // 0.1 %: nothing but NO3- holds N(5) at 1 mmol/kgw.
    expect_close(column(rows[0], "N(5)"), column(rows[0], "m_NO3-"), 1e-3);
    EXPECT_EQ(0.0, column(rows[0], "N(-0.3333)"));
    EXPECT_EQ(0.0, column(rows[0], "m_N3-"));
    EXPECT_EQ(0.0, column(rows[0], "m_HN3"));
}

TEST(DefaultDatabaseValenceStates, ChromiumThreeStaysInChromiumThreeSpecies) {
    // 1 umol/kgw Cr(3) in 1 mmol/kgw NaCl at pH 8 and pe 12, where Cr(5) and Cr(6) would be
    // stable if the pe could reach them: the Cr(3) total must be held by the Cr(3) species,
    // at pH 8 the hydroxo complexes (polynuclear ones are negligible at 1 umol/kgw).
    const std::vector<selected_row> rows = run_on_default_database(
        "SOLUTION 1\n    pH 8\n    pe 12\n    units mmol/kgw\n    Na 1\n    Cl 1\n"
        "    Cr(3) 0.001\n"
        "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n    -high_precision true\n"
        "    -totals Cr(3) Cr(5) Cr(6)\n"
        "    -molalities Cr+3 CrOH+2 Cr(OH)2+ Cr(OH)3 Cr(OH)4- CrO4-3 CrO4-2\n"
        "END\n");
    ASSERT_EQ(1u, rows.size());
    expect_close(1e-6, column(rows[0], "Cr(3)"), 1e-9);
    EXPECT_EQ(0.0, column(rows[0], "Cr(5)"));
    EXPECT_EQ(0.0, column(rows[0], "Cr(6)"));
    EXPECT_EQ(0.0, column(rows[0], "m_CrO4-3"));
    EXPECT_EQ(0.0, column(rows[0], "m_CrO4-2"));
    double mononuclear = 0.0;
    for (const char* name : {"m_Cr+3", "m_CrOH+2", "m_Cr(OH)2+", "m_Cr(OH)3", "m_Cr(OH)4-"}) {
        mononuclear += column(rows[0], name);
    }
    // 1 %: the dimer, trimer and chloro complexes hold 0.3 % at this concentration.
    expect_close(1e-6, mononuclear, 0.01);
}

TEST(DefaultDatabaseValenceStates, NitrogenEnteredAsElementFollowsThePe) {
    // 1 mmol/kgw N entered without valence at pe 4, pH 7: the total is shared by every
    // valence state, and each pair of states is in the equilibrium of its half-reaction with
    // the pe. Azide: 3NO3- + 18H+ + 16e- = N3- + 9H2O, log K 254.6805 at 25 C (the database,
    // from data0); N2: 2NO3- + 12H+ + 10e- = N2 + 6H2O, log K 207.26875.
    const std::vector<selected_row> rows = run_on_default_database(
        "SOLUTION 1\n    pH 7\n    pe 4\n    units mmol/kgw\n    Na 1\n    N 1\n"
        "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n    -high_precision true\n"
        "    -totals N N(5) N(3) N(0) N(-3) N(-0.3333)\n"
        "    -activities NO3- N3- N2 H2O H+\n"
        "END\n");
    ASSERT_EQ(1u, rows.size());
    const selected_row& r = rows[0];
    double states = 0.0;
    for (const char* name : {"N(5)", "N(3)", "N(0)", "N(-3)", "N(-0.3333)"}) {
        states += column(r, name);
    }
    // 1e-9: the mass-balance convergence.
    expect_close(column(r, "N"), states, 1e-9);
    expect_close(1e-3, column(r, "N"), 1e-9);
    const double pe = 4.0;
    const double la_h = column(r, "la_H+");
    const double la_w = column(r, "la_H2O");
    const double la_no3 = column(r, "la_NO3-");
    // 1e-6 in log activity: the solver's tolerance, and the 12 digits printed.
    expect_close(254.6805 + 3.0 * la_no3 + 18.0 * la_h - 16.0 * pe - 9.0 * la_w,
                 column(r, "la_N3-"), 0.0, 1e-6);
    expect_close(207.26875 + 2.0 * la_no3 + 12.0 * la_h - 10.0 * pe - 6.0 * la_w,
                 column(r, "la_N2"), 0.0, 1e-6);
}

TEST(DefaultDatabaseValenceStates, RedoxCoupleOfAnAddedStateSetsThePe) {
    // Sulfite against sulfate defines the pe that distributes iron entered as Fe:
    // SO4-2 + 2H+ + 2e- = SO3-2 + H2O, log K -3.62275, gives
    // pe = (log K + la(SO4-2) - la(SO3-2) - la(H2O) + 2 la(H+)) / 2, and
    // Fe+2 = Fe+3 + e-, log K -13.010825, gives la(Fe+3) - la(Fe+2) = log K + pe.
    const std::vector<selected_row> rows = run_on_default_database(
        "SOLUTION 1\n    -redox S(4)/S(6)\n    pH 7\n    units mmol/kgw\n    Na 2 charge\n"
        "    S(6) 1\n    S(4) 0.01\n    Fe 0.01\n"
        "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n    -high_precision true\n"
        "    -totals S(4) S(6) Fe\n    -activities SO4-2 SO3-2 Fe+2 Fe+3 H2O H+\n"
        "END\n");
    ASSERT_EQ(1u, rows.size());
    const selected_row& r = rows[0];
    expect_close(1e-5, column(r, "S(4)"), 1e-9);
    expect_close(1e-3, column(r, "S(6)"), 1e-9);
    const double pe = (-3.62275 + column(r, "la_SO4-2") - column(r, "la_SO3-2") -
                       column(r, "la_H2O") + 2.0 * column(r, "la_H+")) /
                      2.0;
    // About -7.6: iron is ferrous.
    EXPECT_LT(pe, -7.0);
    // 1e-6 in log activity: the solver's tolerance.
    expect_close(-13.010825 + pe, column(r, "la_Fe+3") - column(r, "la_Fe+2"), 0.0, 1e-6);
}

// Temperature ranges: an entry with data0 values at 25 C only (NaSO4-, Manganite) takes part
// from 0 to 100 C and is left out above, which the log file says once per calculation.
struct range_run {
    std::vector<selected_row> rows;  // the selected-output rows
    std::string log;                 // vorlian.log
    program_run run;                 // exit code, output and console
};

range_run run_with_log(const std::string& input) {
    range_run r;
    std::string directory;
    r.run = run_vorlian("KNOBS\n    -logfile true\n" + input, default_database(), &directory);
    r.rows = parse_selected_output(read_file(directory + "/selected.out"));
    r.log = read_file(directory + "/vorlian.log");
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return r;
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

const char* const range_output =
    "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n    -temperature true\n"
    "    -high_precision true\n    -totals Mn\n    -molalities NaSO4- SO4-2\n"
    "    -si Manganite Pyrolusite\n";

TEST(DefaultDatabaseTemperatureRanges, EntriesWithDataAt25COnlyStopAt100C) {
    // 2 mmol/kgw Na and 1 mmol/kgw sulfate with 1 umol/kgw Mn at 25, 100 and 150 C (Mn
    // entered as the element, so Mn(3) is there for Manganite, MnOOH).
    std::string input = range_output;
    for (const double t : {25.0, 100.0, 150.0}) {
        input += format_message(
            "SOLUTION 1\n    -temp %g\n    pH 7\n    pe 8\n    units mmol/kgw\n    Na 2\n"
            "    S(6) 1\n    Mn 0.001\nEND\n",
            t);
    }
    const range_run r = run_with_log(input);
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    ASSERT_EQ(3u, r.rows.size());
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(column(r.rows[i], "temp"));
        // NaSO4- holds a few percent of the sulfate at I = 3 mmol/kgw.
        EXPECT_GT(column(r.rows[i], "m_NaSO4-"), 1e-6);
        EXPECT_GT(column(r.rows[i], "si_Manganite"), -100.0);
    }
    // At 150 C both are left out: no molality, no saturation index (the program's -999.999).
    EXPECT_EQ(0.0, column(r.rows[2], "m_NaSO4-"));
    EXPECT_EQ(-999.999, column(r.rows[2], "si_Manganite"));
    // Pyrolusite has data on the whole grid.
    EXPECT_GT(column(r.rows[2], "si_Pyrolusite"), -100.0);
    EXPECT_GT(column(r.rows[2], "m_SO4-2"), 1e-4);
    // The log file says so once, for the calculation at 150 C, naming both.
    EXPECT_EQ(1, count_of(r.log, "Left out at"));
    const std::size_t line = r.log.find("Left out at 150 C");
    ASSERT_NE(std::string::npos, line) << r.log;
    const std::string said = r.log.substr(line, r.log.find('\n', line) - line);
    EXPECT_NE(std::string::npos, said.find(" NaSO4-")) << said;
    EXPECT_NE(std::string::npos, said.find(" Manganite")) << said;
    // The printed saturation indices leave Manganite out at 150 C only.
    const std::size_t last = r.run.output.rfind("Saturation indices");
    ASSERT_NE(std::string::npos, last);
    EXPECT_EQ(std::string::npos, r.run.output.find("Manganite", last));
    EXPECT_NE(std::string::npos, r.run.output.find("Manganite"));
}

TEST(DefaultDatabaseTemperatureRanges, HeatingInABatchReactionLeavesThemOut) {
    // The same water heated from 25 to 150 C by REACTION_TEMPERATURE: the model of the second
    // step holds other species than the first although the elements are the same.
    const range_run r =
        run_with_log(std::string(range_output) +
                     "SOLUTION 1\n    pH 7\n    pe 8\n    units mmol/kgw\n    Na 2\n    S(6) 1\n"
                     "    Mn 0.001\nREACTION_TEMPERATURE 1\n    25 150\nEND\n");
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    // The initial solution, then the two steps at 25 and 150 C.
    ASSERT_EQ(3u, r.rows.size());
    EXPECT_GT(column(r.rows[1], "m_NaSO4-"), 1e-6);
    expect_close(150.0, column(r.rows[2], "temp"), 0.0, 1e-9);
    EXPECT_EQ(0.0, column(r.rows[2], "m_NaSO4-"));
    EXPECT_EQ(-999.999, column(r.rows[2], "si_Manganite"));
    EXPECT_NE(std::string::npos, r.log.find("Left out at 150 C")) << r.log;
}

TEST(DefaultDatabaseTemperatureRanges, EquilibriumPhaseWithoutDataIsLeftOutWithAWarning) {
    // Manganite (data at 25 C only) offered to a Mn water at 150 C: it neither dissolves nor
    // precipitates, and the run says why.
    const range_run r =
        run_with_log(std::string(range_output) +
                     "SOLUTION 1\n    -temp 150\n    pH 7\n    pe 8\n    units mmol/kgw\n    Na 2\n"
                     "    S(6) 1\n    Mn 0.001\nEQUILIBRIUM_PHASES 1\n    Manganite 0 0.01\nEND\n");
    ASSERT_EQ(0, r.run.exit_code) << r.run.screen;
    EXPECT_NE(std::string::npos,
              r.run.screen.find("Phase Manganite has no data at 150 C; its data cover 0 to 100 "
                                "C. It is left out."))
        << r.run.screen;
    ASSERT_EQ(2u, r.rows.size());
    // 1e-9: the mass balance; the manganese stays in the water.
    expect_close(1e-6, column(r.rows[0], "Mn"), 1e-9);
    expect_close(1e-6, column(r.rows[1], "Mn"), 1e-9);
}

TEST(DefaultDatabaseTemperatureRanges, ValenceStateWithoutDataIsAnInputError) {
    // Pb(4) (Pb+4, data at 25 C only) entered at 150 C: its balance would hold no species.
    const range_run r = run_with_log(
        "SOLUTION 1\n    -temp 150\n    units mmol/kgw\n    Pb(4) 0.001\n    Cl 1\n    Na 1\n"
        "END\n");
    EXPECT_EQ(1, r.run.exit_code);
    EXPECT_NE(std::string::npos,
              r.run.screen.find("Master species Pb+4 of Pb(4) has no data at 150 C; its data "
                                "cover 0 to 100 C."))
        << r.run.screen;
}

// A dilute Al-Si-F water in equilibrium with the oxygen of air, from 0 to 300 C. Below 25 C
// the aluminium polymer Al13O4(OH)24+7, which has data at 25 C only and so keeps its 25 C
// constant, grows by 13 log units per log unit of Al+3: full Newton steps overshoot it by
// that much. Each such step is now shortened until the molalities are bounded again.
TEST(DefaultDatabaseConvergence, DiluteAluminiumFluorideWaterFrom0To300C) {
    const double temperatures[] = {0.01, 5.0, 15.0, 20.0, 60.0, 100.0, 200.0, 300.0};
    std::string input =
        "SELECTED_OUTPUT\n    -file selected.out\n    -reset false\n    -temperature true\n"
        "    -ph true\n    -high_precision true\n    -totals Al F Si C(4) Na\n"
        "    -molalities Al13O4(OH)24+7\n";
    for (const double t : temperatures) {
        input += format_message(
            "SOLUTION 1\n    -temp %g\n    pH 6.2\n    pe 12 O2(g) -0.68\n    units mol/kgw\n"
            "    Al 5e-5\n    F 1.2e-4\n    Si 5.6e-3\n    C(4) 2.3e-3\n    Na 2.3e-3\nEND\n",
            t);
    }
    const std::vector<selected_row> rows = run_on_default_database(input);
    ASSERT_EQ(std::size(temperatures), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(temperatures[i]);
        expect_close(temperatures[i], column(rows[i], "temp"), 0.0, 1e-9);
        expect_close(6.2, column(rows[i], "pH"), 0.0, 1e-9);
        // 1e-9: the mass-balance convergence; a run that stops has no row at all.
        expect_close(5e-5, column(rows[i], "Al"), 1e-9);
        expect_close(1.2e-4, column(rows[i], "F"), 1e-9);
        expect_close(5.6e-3, column(rows[i], "Si"), 1e-9);
        expect_close(2.3e-3, column(rows[i], "C(4)"), 1e-9);
    }
    // The polymer takes part up to 100 C only (data at 25 C alone) and never holds more
    // aluminium than there is.
    EXPECT_GT(column(rows[0], "m_Al13O4(OH)24+7"), 0.0);
    EXPECT_LT(13.0 * column(rows[0], "m_Al13O4(OH)24+7"), 5e-5);
    EXPECT_EQ(0.0, column(rows[6], "m_Al13O4(OH)24+7"));
}

class DefaultDatabaseLoad : public fresh_state {};

// The number after `label` in the CONTENTS paragraph of the header, e.g. "472 aqueous species".
int header_count(const std::string& text, const std::string& label) {
    const std::size_t contents = text.find("# CONTENTS:");
    const std::size_t at = text.find(" " + label, contents);
    if (contents == std::string::npos || at == std::string::npos) {
        return -1;
    }
    std::size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])) != 0) {
        --start;
    }
    return std::atoi(text.substr(start, at - start).c_str());
}

// Number of data lines (not comments, not options) of the block `keyword` of the database.
int block_line_count(const std::string& text, const std::string& keyword) {
    std::size_t at = text.find("\n" + keyword + "\n");
    if (at == std::string::npos) {
        return -1;
    }
    at += keyword.size() + 2;
    int count = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && first == 0 &&
            std::isupper(static_cast<unsigned char>(line[0])) != 0 &&
            line.find_first_of(" \t") == std::string::npos) {
            break;  // the next keyword
        }
        if (first != std::string::npos && line[first] != '#' && line[first] != '-') {
            ++count;
        }
        at = end + 1;
    }
    return count;
}

// The whole database is read well within a second and every entry written by the converter
// is a record of its own: a name that collided with another (phase names compare without
// case) would show as a missing record.
TEST_F(DefaultDatabaseLoad, EveryEntryIsReadWithinASecond) {
    const std::string& text = default_database();
    const int aqueous = header_count(text, "aqueous species");
    const int phases = header_count(text, "phases");
    const int masters = header_count(text, "master species lines");
    const int exchange = header_count(text, "exchange species");
    const int surface = header_count(text, "surface species");
    const int exchange_masters = block_line_count(text, "EXCHANGE_MASTER_SPECIES");
    const int surface_masters = block_line_count(text, "SURFACE_MASTER_SPECIES");
    ASSERT_GT(aqueous, 0);
    ASSERT_GT(phases, 0);
    ASSERT_GT(masters, 0);
    ASSERT_EQ(1, exchange_masters);
    ASSERT_EQ(2, surface_masters);

    capture_output capture;
    const auto start = std::chrono::steady_clock::now();
    use_input_text(text);
    reading_database = true;
    read_simulation();
    reading_database = false;
    const bool consistent = consistency_pass();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(0, input_error_count) << capture.text();
    // Measured 0.02 s; a second leaves room for a loaded machine and a sanitizer build.
    EXPECT_LT(seconds, 1.0);
    std::printf("database read and checked in %.3f s: %zu species, %zu phases, %zu masters\n",
                seconds, species_table.size(), phase_table.size(), master_table.size());

    // Hfo_s and Hfo_w share one electrostatic potential, Hfo_psi, which the reader adds as a
    // species and a master species of its own.
    const std::size_t potentials = 1;
    EXPECT_EQ(static_cast<std::size_t>(aqueous + exchange + surface) + potentials,
              species_table.size());
    // Every exchange species also stands as a phase of its name.
    EXPECT_EQ(static_cast<std::size_t>(phases + exchange), phase_table.size());
    EXPECT_EQ(static_cast<std::size_t>(masters + exchange_masters + surface_masters) + potentials,
              master_table.size());
}

}  // namespace
}  // namespace vorlian
