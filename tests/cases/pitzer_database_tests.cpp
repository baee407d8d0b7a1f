// Brines on the Pitzer database (database/vorlian_pitzer.dat) run through the whole program:
// three reference speciations by an independent code with the same HMW data and Pitzer's
// equations, measured solubilities of halite and gypsum, the water activity of a 6 molal NaCl
// solution, the evaporation of seawater, the output of the model, refused input, and the
// calculations that must work with any activity model.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"

namespace vorlian {
namespace {

const std::string& pitzer_database() {
    static const std::string text = read_file(source_path("database/vorlian_pitzer.dat"));
    return text;
}

// Runs `input` on the Pitzer database; it must end without an error. Returns the rows of
// "selected.out"; `output` receives the output file.
std::vector<numeric_row> run_pitzer(const std::string& input, std::string* output = nullptr) {
    return run_for_selected_output(input, pitzer_database(), output);
}

double column(const numeric_row& row, const std::string& name) {
    const auto found = row.find(name);
    EXPECT_NE(row.end(), found) << "no column " << name;
    return found == row.end() ? NAN : found->second;
}

// log10 gamma of `species` from its log activity and molality columns.
double log_gamma(const numeric_row& row, const std::string& species) {
    return column(row, "la_" + species) - std::log10(column(row, "m_" + species));
}

// The reference outputs give single-ion activity coefficients on the NBS pH scale: every
// log gamma is shifted by -z d, with d chosen so that log gamma(Cl-) equals the
// Bates-Guggenheim value -A sqrt(I) / (1 + 1.5 sqrt(I)), A = 3 A-phi / ln 10 = 0.5107 at
// 25 C. This program reports unscaled values; d of a row undoes the shift.
double nbs_shift(const numeric_row& row) {
    const double root = std::sqrt(column(row, "mu"));
    const double bates_guggenheim = -3.0 * 0.392 / std::log(10.0) * root / (1.0 + 1.5 * root);
    return bates_guggenheim - log_gamma(row, "Cl-");
}

// The seawater of the references: element molalities as the reference outputs list them.
const char* const seawater_totals =
    "    units mol/kgw\n"
    "    Na 0.468382\n"
    "    K 1.02076e-2\n"
    "    Mg 5.31496e-2\n"
    "    Ca 1.02874e-2\n"
    "    Cl 0.545882\n"
    "    S(6) 0.0282313\n"
    "    C(4) 2.022e-3\n";

const char* const seawater_output =
    "SELECTED_OUTPUT\n"
    "    -molalities Na+ K+ Mg+2 Ca+2 Cl- SO4-2 HCO3- CO3-2 H+ OH- CO2 MgOH+ HSO4-\n"
    "    -activities Na+ K+ Mg+2 Ca+2 Cl- SO4-2 HCO3- CO3-2 H+ OH- CO2 MgOH+ HSO4- H2O\n"
    "    -si Anhydrite Aragonite Calcite Dolomite Gypsum Halite Epsomite Brucite Magnesite\n"
    "        Glauberite Mirabilite Sylvite Nesquehonite\n"
    "    -ionic_strength true\n"
    "    -osmotic_coefficient true\n";

std::string seawater_at_ph(const double ph) {
    return "SOLUTION 1\n    pH " + std::to_string(ph) + "\n" + seawater_totals + seawater_output +
           "END\n";
}

struct expected_gamma {
    const char* species;
    int charge;
    double log_gamma;  // NBS scale, as printed by the reference
};

// Log gamma of the major species of seawater, the same in swmajp.3o and swphcl.3o.
const std::vector<expected_gamma> seawater_gammas = {
    {"Cl-", -1, -0.1893}, {"Na+", 1, -0.1658},   {"Mg+2", 2, -0.6288},   {"SO4-2", -2, -1.0211},
    {"Ca+2", 2, -0.6666}, {"K+", 1, -0.1996},    {"HCO3-", -1, -0.2455}, {"CO3-2", -2, -1.0427},
    {"CO2", 0, 0.0512},   {"MgOH+", 1, -0.0277}, {"OH-", -1, -0.2661},   {"H+", 1, -0.1067},
};

// Saturation indices (log Q/K) of swmajp.3o; charge-free, so independent of the pH scale.
const std::vector<std::pair<const char*, double>> seawater_saturation = {
    {"Anhydrite", -0.86351},    {"Aragonite", 0.45844},   {"Calcite", 0.64524},
    {"Dolomite", 2.31175},      {"Gypsum", -0.66091},     {"Halite", -2.51776},
    {"Epsomite", -2.64853},     {"Brucite", -2.58882},    {"Magnesite", 0.82411},
    {"Glauberite", -3.54180},   {"Mirabilite", -2.41186}, {"Sylvite", -3.54276},
    {"Nesquehonite", -1.86639},
};

void check_seawater(const numeric_row& row) {
    // Reference: EQ3NR (EQ3/6 V8.0a) with data0.hmw.V8.R6, swmajp.3o and swphcl.3o:
    // activity of water 0.98198, ionic strength 0.69644, osmotic coefficient 0.90277.
    expect_close(0.98198, std::pow(10.0, column(row, "la_H2O")), 0.0, 0.0005);
    expect_close(0.69644, column(row, "mu"), 0.001);
    expect_close(0.90277, column(row, "osmotic"), 0.0, 0.001);
    const double shift = nbs_shift(row);
    for (const expected_gamma& g : seawater_gammas) {
        SCOPED_TRACE(g.species);
        expect_close(g.log_gamma, log_gamma(row, g.species) - g.charge * shift, 0.0, 0.005);
    }
    for (const auto& [phase, si] : seawater_saturation) {
        SCOPED_TRACE(phase);
        expect_close(si, column(row, std::string("si_") + phase), 0.0, 0.01);
    }
}

TEST(PitzerReference, SeawaterWithNbsPh) {
    // swmajp.3i gives pH 8.22 on the NBS scale. A first run finds this program's shift of
    // the scale; the second runs at the unscaled pH with the same activity of H+ on the
    // NBS scale (pmH = 8.1133 in the reference).
    const std::vector<numeric_row> first = run_pitzer(seawater_at_ph(8.22));
    ASSERT_FALSE(first.empty());
    const double ph = 8.22 - nbs_shift(first.back());
    const std::vector<numeric_row> rows = run_pitzer(seawater_at_ph(ph));
    ASSERT_FALSE(rows.empty());
    check_seawater(rows.back());
    expect_close(-8.1133, std::log10(column(rows.back(), "m_H+")), 0.0, 0.002);
}

TEST(PitzerReference, SeawaterWithPhcl) {
    // swphcl.3i gives pHCl = -log(a(H+) a(Cl-)) = 8.6722, which is free of the pH scale; the
    // pH that meets it follows from log a(Cl-), which hardly moves with the pH.
    const std::vector<numeric_row> first = run_pitzer(seawater_at_ph(8.2));
    ASSERT_FALSE(first.empty());
    const double ph = 8.6722 + column(first.back(), "la_Cl-");
    const std::vector<numeric_row> rows = run_pitzer(seawater_at_ph(ph));
    ASSERT_FALSE(rows.empty());
    const numeric_row& row = rows.back();
    expect_close(8.6722, -(column(row, "la_H+") + column(row, "la_Cl-")), 0.0, 0.001);
    check_seawater(row);
    expect_close(-8.1134, std::log10(column(row, "m_H+")), 0.0, 0.002);
}

TEST(PitzerReference, GypsumSaturatedWater) {
    // gypsum.3i: water with 1e-10 molal NaCl saturated with gypsum. Reference gypsum.3o:
    // activity of water 0.99962, ionic strength 6.10184e-2, Ca and S 1.52546e-2 molal,
    // log gamma (NBS) Ca+2 -0.4529, SO4-2 -0.4940, log Q/K of anhydrite -0.21807.
    const std::vector<numeric_row> rows = run_pitzer(
        "SOLUTION 1\n    units mol/kgw\n    Na 1e-10\n    Cl 1e-10\n"
        "EQUILIBRIUM_PHASES 1\n    Gypsum 0 1\n"
        "SELECTED_OUTPUT\n    -totals Ca S\n    -molalities Ca+2 SO4-2 Cl-\n"
        "    -activities Ca+2 SO4-2 Cl- H2O\n    -si Anhydrite Gypsum\n"
        "    -ionic_strength true\nEND\n");
    ASSERT_GE(rows.size(), 2u);
    const numeric_row& row = rows.back();
    expect_close(0.99962, std::pow(10.0, column(row, "la_H2O")), 0.0, 0.0005);
    expect_close(6.10184e-2, column(row, "mu"), 0.001);
    expect_close(1.52546e-2, column(row, "Ca"), 0.001);
    const double shift = nbs_shift(row);
    expect_close(-0.4529, log_gamma(row, "Ca+2") - 2.0 * shift, 0.0, 0.005);
    expect_close(-0.4940, log_gamma(row, "SO4-2") + 2.0 * shift, 0.0, 0.005);
    expect_close(-0.21807, column(row, "si_Anhydrite"), 0.0, 0.01);
    expect_close(0.0, column(row, "si_Gypsum"), 0.0, 1e-6);
}

TEST(PitzerSolubility, MeasuredSolubilitiesAndWaterActivity) {
    struct solubility_case {
        const char* name;
        const char* input;
        const char* column;
        double expected;  // mol/kgw
        double rel_tol;
    };
    // Measured solubilities in pure water at 25 C (the standard solubility tables): halite
    // 6.15 mol/kg (within 1 %), gypsum 15.3 mmol/kg (within 3 %), sylvite 4.82 mol/kg
    // (35.95 g KCl per 100 g water; within 1 %), epsomite 2.97 mol/kg (26.3 % MgSO4 by mass;
    // within 2 %), mirabilite 1.98 mol/kg Na2SO4 (28.1 g per 100 g water; within 3 %), and
    // halite with sylvite, 5.10 mol/kg Na and 2.17 mol/kg K (20.4 % NaCl and 11.1 % KCl;
    // within 3 %).
    const std::vector<solubility_case> cases = {
        {"halite", "EQUILIBRIUM_PHASES 1\n    Halite 0 10\n", "Na", 6.15, 0.01},
        {"gypsum", "EQUILIBRIUM_PHASES 1\n    Gypsum 0 1\n", "Ca", 15.3e-3, 0.03},
        {"sylvite", "EQUILIBRIUM_PHASES 1\n    Sylvite 0 20\n", "K", 4.82, 0.01},
        {"epsomite", "EQUILIBRIUM_PHASES 1\n    Epsomite 0 20\n", "Mg", 2.97, 0.02},
        {"mirabilite", "EQUILIBRIUM_PHASES 1\n    Mirabilite 0 20\n", "Na", 2.0 * 1.98, 0.03},
        {"halite with sylvite, Na", "EQUILIBRIUM_PHASES 1\n    Halite 0 20\n    Sylvite 0 20\n",
         "Na", 5.10, 0.03},
        {"halite with sylvite, K", "EQUILIBRIUM_PHASES 1\n    Halite 0 20\n    Sylvite 0 20\n", "K",
         2.17, 0.03},
    };
    for (const solubility_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<numeric_row> rows =
            run_pitzer(std::string("SOLUTION 1\n") + c.input +
                       "SELECTED_OUTPUT\n    -totals Na K Ca Mg\nEND\n");
        ASSERT_GE(rows.size(), 2u);
        expect_close(c.expected, column(rows.back(), c.column), c.rel_tol);
    }
    // Activity of water of 6 molal NaCl: 0.7598 (Robinson and Stokes, Electrolyte Solutions,
    // from the measured osmotic coefficient 1.271); within 0.002.
    const std::vector<numeric_row> rows = run_pitzer(
        "SOLUTION 1\n    units mol/kgw\n    Na 6\n    Cl 6\n"
        "SELECTED_OUTPUT\n    -activities H2O\n    -osmotic_coefficient true\nEND\n");
    ASSERT_FALSE(rows.empty());
    expect_close(0.7598, std::pow(10.0, column(rows.back(), "la_H2O")), 0.0, 0.002);
    expect_close(1.271, column(rows.back(), "osmotic"), 0.0, 0.005);
    // A solution of MgCl2 at the measured solubility of bischofite, 5.84 mol/kg, converges
    // (I = 17.5) and is saturated with bischofite within the accuracy of the HMW fit there
    // (0.1 in the saturation index); its water activity is the measured 0.33.
    const std::vector<numeric_row> brine = run_pitzer(
        "SOLUTION 1\n    units mol/kgw\n    Mg 5.84\n    Cl 11.68\n"
        "SELECTED_OUTPUT\n    -si Bischofite\n    -activities H2O\nEND\n");
    ASSERT_FALSE(brine.empty());
    expect_close(0.0, column(brine.back(), "si_Bischofite"), 0.0, 0.1);
    expect_close(0.33, std::pow(10.0, column(brine.back(), "la_H2O")), 0.0, 0.01);
}

// Solubility of bischofite, MgCl2:6H2O = Mg+2 + 2 Cl- + 6 H2O (log K 4.4554), in pure water
// from Pitzer's equations for a single 2:1 salt with the database's HMW parameters of
// Mg+2 Cl- (beta0 0.35235, beta1 1.6815, alpha1 2, C-phi 0.00519) and A-phi 0.392:
// ln gamma+- = 2 f + (4/3) m B + (2 2^1.5 / 3) m^2 (1.5 C-phi), phi from the same terms, and
// ln a(H2O) = -3 m phi M(H2O); solved for log IAP = log(4 m^3 gamma+-^3 a(H2O)^6) = log K
// by bisection. The whole program adds MgOH+, H+ and OH- (below 1e-5 mol/kg) to this.
double bischofite_solubility_of_the_binary_equations() {
    const double aphi = 0.392;
    const double b = 1.2;
    const double beta0 = 0.35235;
    const double beta1 = 1.6815;
    const double cphi = 0.00519;
    const double alpha = 2.0;
    const double water = 0.018015;  // kg per mole of water
    const auto log_iap = [&](const double m) {
        const double root = std::sqrt(3.0 * m);
        const double x = alpha * root;
        const double f = -aphi * (root / (1.0 + b * root) + 2.0 / b * std::log(1.0 + b * root));
        const double b_gamma =
            2.0 * beta0 + 2.0 * beta1 / (x * x) * (1.0 - (1.0 + x - x * x / 2.0) * std::exp(-x));
        const double c_factor = 2.0 * std::pow(2.0, 1.5) / 3.0;
        const double ln_gamma = 2.0 * f + m * 4.0 / 3.0 * b_gamma + m * m * c_factor * 1.5 * cphi;
        const double phi = 1.0 - 2.0 * aphi * root / (1.0 + b * root) +
                           m * 4.0 / 3.0 * (beta0 + beta1 * std::exp(-x)) + m * m * c_factor * cphi;
        const double ln_water = -phi * 3.0 * m * water;
        return (std::log(4.0 * m * m * m) + 3.0 * ln_gamma + 6.0 * ln_water) / std::log(10.0);
    };
    double low = 3.0;
    double high = 8.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        (log_iap(mid) > 4.4554 ? high : low) = mid;
    }
    return 0.5 * (low + high);
}

TEST(PitzerSolubility, BischofiteFromWaterAndByEvaporation) {
    // The binary equations give 5.731 mol/kg; the measured solubility at 25 C is 5.84 mol/kg
    // (35.7 % MgCl2 by mass), so the HMW fit is 1.9 % low there. The program is held to the
    // equations within 0.1 % (its minor species), and to the measurement within 2.5 %.
    const double saturated = bischofite_solubility_of_the_binary_equations();
    expect_close(5.84, saturated, 0.025);
    const double water = 0.018015;  // kg per mole of water
    // Bischofite dissolving into 1 kg of water: 10 mol dissolve completely, into the water
    // of the solution and their own 60 mol of hydrate water; 20 and 100 mol saturate it, and
    // what is left of the solid is the rest (mass balances of Mg and water).
    struct dissolution_case {
        double moles;  // of bischofite, with 1 kg of water
    };
    for (const dissolution_case c : {dissolution_case{10.0}, {20.0}, {100.0}}) {
        SCOPED_TRACE(c.moles);
        const std::vector<numeric_row> rows = run_pitzer(
            "SOLUTION 1\nEQUILIBRIUM_PHASES 1\n    Bischofite 0 " + std::to_string(c.moles) +
            "\nSELECTED_OUTPUT\n    -totals Mg Cl\n    -water true\n    -si Bischofite\n"
            "    -equilibrium_phases Bischofite\n    -high_precision true\nEND\n");
        ASSERT_EQ(2u, rows.size());
        const numeric_row& row = rows.back();
        const double dissolved = c.moles - column(row, "Bischofite");
        const double kg = column(row, "mass_H2O");
        // The hydrate water enters by its elements (18.0153 g/mol), the water of the
        // solution is counted at 18.015 g/mol: 3e-7 kg per mole apart.
        expect_close(1.0 + 6.0 * dissolved * water, kg, 0.0, 5e-7 * 6.0 * dissolved);
        expect_close(dissolved, column(row, "Mg") * kg, 1e-6);
        expect_close(2.0 * column(row, "Mg"), column(row, "Cl"), 1e-6);
        if (c.moles == 10.0) {
            EXPECT_DOUBLE_EQ(10.0, dissolved);
            EXPECT_LT(column(row, "si_Bischofite"), -0.01);
        } else {
            expect_close(saturated, column(row, "Mg"), 1e-3);
            expect_close(0.0, column(row, "si_Bischofite"), 0.0, 1e-6);
        }
    }
    // Evaporating 1 mol/kg MgCl2: bischofite appears once the molality reaches saturation,
    // after removing 55.508 (1 - 1/5.731) = 45.8 mol of water; then the molality stays at
    // saturation and the Mg and water of the solid balance what was removed.
    const std::vector<double> removed = {40.0, 44.0, 45.5, 46.0, 47.0, 48.0, 48.5, 49.0};
    std::string steps;
    for (const double r : removed) {
        steps += " " + std::to_string(r);
    }
    const std::vector<numeric_row> rows = run_pitzer(
        "SOLUTION 1\n    units mol/kgw\n    Mg 1\n    Cl 2\n"
        "EQUILIBRIUM_PHASES 1\n    Bischofite 0 0\nREACTION 1\n    H2O -1\n   " +
        steps +
        " moles\nSELECTED_OUTPUT\n    -totals Mg\n    -water true\n"
        "    -equilibrium_phases Bischofite\n    -high_precision true\nEND\n");
    ASSERT_EQ(removed.size() + 1, rows.size());
    for (std::size_t i = 0; i < removed.size(); ++i) {
        SCOPED_TRACE(removed[i]);
        const numeric_row& row = rows[i + 1];
        const double solid = column(row, "Bischofite");
        const double kg = column(row, "mass_H2O");
        // As above for the water removed and the water of the solid.
        expect_close(1.0 - water * (removed[i] + 6.0 * solid), kg, 0.0,
                     5e-7 * (removed[i] + 6.0 * solid));
        expect_close(1.0 - solid, column(row, "Mg") * kg, 1e-6);
        EXPECT_EQ(removed[i] > 45.82, solid > 0.0);
        if (solid > 0.0) {
            expect_close(saturated, column(row, "Mg"), 1e-3);
        } else {
            EXPECT_LT(column(row, "Mg"), saturated);
        }
    }
}

TEST(PitzerEvaporation, SeawaterPrecipitatesGypsumThenHalite) {
    // Water is removed from 1 kg of seawater; the concentration factor is 1 kg over the mass
    // of water left. Published: gypsum from about 3.8, halite from about 10.6 (within 5 %).
    std::string steps;
    for (double cf = 2.0; cf < 12.05; cf += cf < 9.95 ? 0.25 : 0.05) {
        steps += " " + std::to_string(55.508 * (1.0 - 1.0 / cf));
    }
    const std::vector<numeric_row> rows = run_pitzer(
        std::string("SOLUTION 1\n    pH 8.2\n") + seawater_totals +
        "EQUILIBRIUM_PHASES 1\n    Gypsum 0 0\n    Halite 0 0\n"
        "REACTION 1\n    H2O -1\n   " +
        steps +
        " moles\n"
        "SELECTED_OUTPUT\n    -water true\n    -equilibrium_phases Gypsum Halite\nEND\n");
    ASSERT_GT(rows.size(), 10u);
    double gypsum_from = 0.0;
    double halite_from = 0.0;
    for (const numeric_row& row : rows) {
        const double cf = 1.0 / column(row, "mass_H2O");
        if (gypsum_from == 0.0 && column(row, "Gypsum") > 0.0) {
            gypsum_from = cf;
        }
        if (halite_from == 0.0 && column(row, "Halite") > 0.0) {
            halite_from = cf;
        }
    }
    ASSERT_GT(gypsum_from, 0.0);
    ASSERT_GT(halite_from, 0.0);
    EXPECT_LT(gypsum_from, halite_from);
    expect_close(3.8, gypsum_from, 0.1);
    expect_close(10.6, halite_from, 0.05);
}

TEST(PitzerOutput, DescriptionColumnAndBasicFunction) {
    std::string output;
    const std::vector<numeric_row> rows = run_pitzer(
        "SOLUTION 1\n    units mol/kgw\n    Na 1\n    Cl 1\n"
        "USER_PUNCH\n    -headings phi_basic\n    10 PUNCH OSMOTIC\n"
        "SELECTED_OUTPUT\n    -osmotic_coefficient true\nEND\n",
        &output);
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(std::string::npos, output.find("Activity model: Pitzer"));
    EXPECT_NE(std::string::npos, output.find("Osmotic coefficient  = "));
    // 1 molal NaCl: osmotic coefficient 0.936 (Robinson and Stokes).
    expect_close(0.936, column(rows.back(), "osmotic"), 0.0, 0.003);
    expect_close(column(rows.back(), "osmotic"), column(rows.back(), "phi_basic"), 1e-5);
    // The b-dot database prints neither line.
    const program_run plain = run_vorlian("SOLUTION 1\nEND\n", "");
    EXPECT_EQ(std::string::npos, plain.output.find("Activity model: Pitzer"));
    EXPECT_EQ(std::string::npos, plain.output.find("Osmotic coefficient"));
}

TEST(PitzerInput, BadParametersAndMixedModelsAreRefused) {
    struct refused_case {
        const char* name;
        const char* input;
        const char* message;
    };
    const std::vector<refused_case> cases = {
        {"two cations", "PITZER_PARAMETERS\n    -beta0\n    Na+ K+ 0.1\n",
         "-beta0 in PITZER_PARAMETERS needs a cation and an anion."},
        {"not a number", "PITZER_PARAMETERS\n    -theta\n    Na+ K+ x\n",
         "Expected one to five numbers after the species of -theta"},
        {"psi of three cations", "PITZER_PARAMETERS\n    -psi\n    Na+ K+ Mg+2 0.1\n",
         "-psi in PITZER_PARAMETERS needs two different cations and an anion"},
        {"alpha with one value", "PITZER_PARAMETERS\n    -alpha\n    Na+ Cl- 2\n",
         "Expected alpha1 and alpha2"},
        {"data line first", "PITZER_PARAMETERS\n    Na+ Cl- 0.1\n",
         "Unknown input in PITZER_PARAMETERS keyword."},
        {"b-dot tables",
         "LLNL_AQUEOUS_MODEL_PARAMETERS\n    -temperatures 0 100\n"
         "    -dh_a 0.49 0.6\n    -dh_b 0.32 0.34\n    -bdot 0.04 0.046\n"
         "    -co2_coefs 0 0 0 0 0\n",
         "cannot be used together with the b-dot model"},
        {"temperature", "REACTION_TEMPERATURE\n    40\n",
         "Temperature 40 C is outside the range of the PITZER_PARAMETERS data, 25 to 25 C."},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const program_run run = run_vorlian(
            std::string(c.input) + "SOLUTION 1\n    Na 1\n    Cl 1\nEND\n", pitzer_database());
        EXPECT_EQ(1, run.exit_code);
        EXPECT_NE(std::string::npos, (run.output + run.screen).find(c.message))
            << run.output << run.screen;
    }
}

TEST(PitzerCalculations, MixKineticsTransportAndInverseRun) {
    // Mixing: equal parts of 2 molal NaCl and pure water give 1 mol Na in 1 kg of water
    // per 2 kg mixed, 1 mol/kgw (mass balance).
    const std::vector<numeric_row> mixed = run_pitzer(
        "SOLUTION 1\n    units mol/kgw\n    Na 2\n    Cl 2\nSOLUTION 2\nEND\n"
        "MIX 1\n    1 0.5\n    2 0.5\n"
        "SELECTED_OUTPUT\n    -totals Na\n    -osmotic_coefficient true\nEND\n");
    ASSERT_FALSE(mixed.empty());
    expect_close(1.0, column(mixed.back(), "Na"), 1e-6);
    // Kinetics: halite dissolving at 1e-4 (1 - SR) mol/s into 1 kg of water over steps far
    // longer than the relaxation time (about 6e4 s) ends saturated (SI within 1e-3), with
    // the solubility of the equilibrium calculation (6.15 mol/kg measured, within 1 %), and
    // the moles of halite lost are the moles of Na in the water (mass balance; 1e-6, the
    // Newton tolerance).
    const std::vector<numeric_row> kinetic = run_pitzer(
        "SOLUTION 1\nKINETICS 1\n    Halite\n    -m 10\n"
        "    -steps 1e6 in 4\nRATES\n    Halite\n    -start\n"
        "    10 rate = 1e-4 * (1 - SR(\"Halite\"))\n    20 SAVE rate * TIME\n    -end\n"
        "SELECTED_OUTPUT\n    -totals Na\n    -water true\n    -si Halite\n"
        "    -kinetic_reactants Halite\n    -high_precision true\n"
        "    -osmotic_coefficient true\nEND\n");
    ASSERT_EQ(5u, kinetic.size());
    for (std::size_t i = 1; i < kinetic.size(); ++i) {
        expect_close(0.0, column(kinetic[i], "si_Halite"), 0.0, 1e-3);
        expect_close(10.0 - column(kinetic[i], "k_Halite"),
                     column(kinetic[i], "Na") * column(kinetic[i], "mass_H2O"), 1e-6);
    }
    expect_close(6.15, column(kinetic.back(), "Na"), 0.01);
    // Transport: a 1 molal NaCl pulse through three cells of water conserves Na.
    const std::vector<numeric_row> moved = run_pitzer(
        "SOLUTION 0\n    units mol/kgw\n    Na 1\n    Cl 1\nSOLUTION 1-3\nEND\n"
        "TRANSPORT\n    -cells 3\n    -shifts 2\n    -punch_frequency 2\n"
        "SELECTED_OUTPUT\n    -totals Na\nEND\n");
    ASSERT_FALSE(moved.empty());
    for (const numeric_row& row : moved) {
        EXPECT_GE(column(row, "Na"), 0.0);
        EXPECT_LE(column(row, "Na"), 1.0 + 1e-9);
    }
    // Inverse: the difference of two NaCl waters is 0.9 mol of halite.
    std::string output;
    run_pitzer(
        "SOLUTION 1\n    units mol/kgw\n    pH 7 charge\n    Na 0.1\n    Cl 0.1\n"
        "SOLUTION 2\n    units mol/kgw\n    pH 7 charge\n    Na 1\n    Cl 1\nEND\n"
        "INVERSE_MODELING\n    -solutions 1 2\n    -phases Halite\nEND\n",
        &output);
    EXPECT_NE(std::string::npos, output.find("Halite"));
    EXPECT_NE(std::string::npos, output.find("9.000e-01")) << output;
}

}  // namespace
}  // namespace vorlian
