// Tests of the b-dot activity model with temperature tables: the interpolation of A, B and
// b-dot, the b-dot and CO2 equations against hand calculations and published values, their
// ionic-strength derivatives, the stops for missing tables and temperatures outside them,
// and the counted input errors of the LLNL_AQUEOUS_MODEL_PARAMETERS block.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {
namespace {

const double ln_10 = std::log(10.0);

// Table rows of the test block: Debye-Hueckel parameters of water of the usual size, and the
// CO2 coefficients of Drummond (1981) for NaCl solutions.
const double table_t[] = {0.0, 25.0, 60.0, 100.0, 150.0};
const double table_a[] = {0.4939, 0.5114, 0.5465, 0.5995, 0.6855};
const double table_b[] = {0.3253, 0.3288, 0.3346, 0.3421, 0.3525};
const double table_bdot[] = {0.0374, 0.0410, 0.0438, 0.0460, 0.0460};
const double co2_c[] = {-1.0312, 0.0012806, 255.9, 0.4445, -0.001606};

// The same tables as input text, with a list continued on the next line and a repeat.
const std::string llnl_block =
    "LLNL_AQUEOUS_MODEL_PARAMETERS\n"
    "-temperatures 0 25 60\n"
    "   100 150\n"
    "-dh_a 0.4939 0.5114 0.5465 0.5995 0.6855\n"
    "-debye_huckel_b 0.3253 0.3288 0.3346 0.3421 0.3525\n"
    "-b_dot 0.0374 0.0410 0.0438 2*0.0460\n"
    "-co2_coefs -1.0312 0.0012806 255.9 0.4445 -0.001606\n"
    "END\n";

class LlnlModel : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    // Reads `text` as one simulation of the input file.
    void read_text(const std::string& text) {
        use_input_text(text);
        read_simulation();
    }

    std::unique_ptr<capture_output> capture;
};

void set_temperature(const double tc) {
    calc_tc = tc;
    calc_tk = tc + 273.15;
}

species aqueous_ion(const double charge, const double a, const int model) {
    species s;
    s.name = "ion";
    s.charge = charge;
    s.gamma_a = a;
    s.activity_model = model;
    s.moles = 0.1;
    return s;
}

// The b-dot equation written out: log gamma = -A z^2 sqrt(I) / (1 + a B sqrt(I)) + bdot I.
double bdot_by_hand(const double a_dh, const double b_dh, const double bdot, const double z,
                    const double a, const double mu) {
    const double r = std::sqrt(mu);
    return -a_dh * z * z * r / (1.0 + a * b_dh * r) + bdot * mu;
}

// Linear interpolation between table rows lo and hi at tc.
double between(const double* column, const int lo, const int hi, const double tc) {
    if (lo == hi) {
        return column[lo];
    }
    const double x = (tc - table_t[lo]) / (table_t[hi] - table_t[lo]);
    return column[lo] + x * (column[hi] - column[lo]);
}

TEST_F(LlnlModel, BdotGammaIsTheFormulaWithInterpolatedParameters) {
    read_text(llnl_block);
    ASSERT_EQ(0, input_error_count) << capture->text();
    struct bdot_case {
        const char* label;
        double tc;   // degrees Celsius
        int lo, hi;  // bracketing table rows, chosen by hand
        double z;
        double a;   // hard-core diameter, angstrom
        double mu;  // ionic strength, mol/kgw
    };
    const bdot_case cases[] = {
        {"Na+ in 0.1 m NaCl at 25 C, a table row", 25.0, 1, 1, 1.0, 4.0, 0.1},
        {"Na+ in 0.1 m NaCl at 40 C, between rows", 40.0, 1, 2, 1.0, 4.0, 0.1},
        {"Cl- at 80 C, between rows", 80.0, 2, 3, -1.0, 3.0, 0.5},
        {"Ca+2 at 0 C, the first row", 0.0, 0, 0, 2.0, 6.0, 0.3},
        {"SO4-2 at 150 C, the last row", 150.0, 4, 4, -2.0, 4.0, 1.0},
        {"Al+3 at 12.5 C, between the first rows", 12.5, 0, 1, 3.0, 9.0, 0.01},
        {"Na+ at 125 C, between the last rows", 125.0, 3, 4, 1.0, 4.0, 2.0},
    };
    for (const bdot_case& c : cases) {
        SCOPED_TRACE(c.label);
        set_temperature(c.tc);
        compute_llnl_terms(c.mu);
        species s = aqueous_ion(c.z, c.a, activity_model_llnl);
        llnl_activity(s, c.z * c.z, 0.0);
        const double a_dh = between(table_a, c.lo, c.hi, c.tc);
        const double b_dh = between(table_b, c.lo, c.hi, c.tc);
        const double bdot = between(table_bdot, c.lo, c.hi, c.tc);
        // Linear interpolation and the formula in another order: a few ulps.
        expect_close(a_dh, llnl_now.dh_a, 1e-13);
        expect_close(b_dh, llnl_now.dh_b, 1e-13);
        expect_close(bdot, llnl_now.bdot, 1e-13);
        expect_close(bdot_by_hand(a_dh, b_dh, bdot, c.z, c.a, c.mu), s.log_gamma, 1e-12);
    }
}

TEST_F(LlnlModel, SodiumInDeciMolalSaltMatchesHandValueAndMeasurement) {
    read_text(llnl_block);
    set_temperature(25.0);
    compute_llnl_terms(0.1);
    species na = aqueous_ion(1.0, 4.0, activity_model_llnl);
    llnl_activity(na, 1.0, 0.0);
    // By hand: sqrt(0.1) = 0.3162278; 1 + 4 x 0.3288 x 0.3162278 = 1.4158866;
    // 0.5114 x 0.3162278 / 1.4158866 = 0.1142170; + 0.0410 x 0.1 gives -0.1101161.
    // Seven digits carried: 1e-6.
    expect_close(-0.1101161, na.log_gamma, 0.0, 1e-6);
    // The measured mean activity coefficient of 0.1 mol/kg NaCl at 25 C is 0.778
    // (log -0.109); a single-ion b-dot value lies within a few thousandths of it.
    expect_close(std::log10(0.778), na.log_gamma, 0.0, 0.005);
}

TEST_F(LlnlModel, Co2GammaIsTheSaltingOutFormula) {
    read_text(llnl_block);
    ASSERT_EQ(0, input_error_count) << capture->text();
    struct co2_case {
        double tc;
        double mu;
    };
    const co2_case cases[] = {{25.0, 1.0}, {25.0, 0.1}, {60.0, 3.0}, {150.0, 0.5}, {0.0, 6.0}};
    for (const co2_case& c : cases) {
        SCOPED_TRACE(format_message("%g C, mu %g", c.tc, c.mu));
        set_temperature(c.tc);
        // The temperature tables must not change the CO2 result, whatever row is used.
        compute_llnl_terms(c.mu);
        species co2 = aqueous_ion(0.0, 0.0, activity_model_co2_llnl);
        co2.moles = 2e-3;
        llnl_activity(co2, 0.0, 0.0);
        const double tk = c.tc + 273.15;
        const double p = co2_c[0] + co2_c[1] * tk + co2_c[2] / tk;
        const double q = co2_c[3] + co2_c[4] * tk;
        // ln gamma = P I - Q I / (1 + I); its derivative P - Q / (1 + I)^2.
        expect_close((p * c.mu - q * c.mu / (1.0 + c.mu)) / ln_10, co2.log_gamma, 1e-12);
        expect_close((p - q / ((1.0 + c.mu) * (1.0 + c.mu))) * co2.moles, co2.dg, 1e-12);
    }
    // By hand at 25 C and I = 1: P = -1.0312 + 0.381811 + 0.858293 = 0.208904,
    // Q = 0.4445 - 0.478829 = -0.034329, ln gamma = 0.208904 + 0.034329 / 2 = 0.226069,
    // log gamma 0.098180 (six digits carried: 2e-6). Salting out of CO2 by 1 m NaCl at 25 C
    // is measured as a Setschenow coefficient of about 0.1 kg/mol (log10 basis).
    set_temperature(25.0);
    compute_llnl_terms(1.0);
    species co2 = aqueous_ion(0.0, 0.0, activity_model_co2_llnl);
    llnl_activity(co2, 0.0, 0.0);
    expect_close(0.098180, co2.log_gamma, 0.0, 2e-6);
    expect_close(0.10, co2.log_gamma, 0.0, 0.015);
}

// dg is the species' moles times d(ln gamma)/d(mu); compare with a central difference of
// log_gamma over mu.
TEST_F(LlnlModel, DerivativeTermsMatchCentralDifferences) {
    read_text(llnl_block);
    struct derivative_case {
        const char* label;
        int model;
        int exchange_model;
        double charge;
        double z2;      // squared charge or equivalents passed to the model
        double offset;  // log equivalent fraction of an exchange species
        double a;
        double tc;
        double mu;
    };
    const derivative_case cases[] = {
        {"Na+ at 25 C", activity_model_llnl, 0, 1.0, 1.0, 0.0, 4.0, 25.0, 0.1},
        {"Ca+2 at 70 C", activity_model_llnl, 0, 2.0, 4.0, 0.0, 6.0, 70.0, 0.02},
        {"exchanged CaX2 at 40 C", activity_model_exchange, activity_model_llnl, 0.0, 4.0,
         std::log10(2.0 / 0.05), 6.0, 40.0, 0.3},
        {"CO2 at 90 C", activity_model_co2_llnl, 0, 0.0, 0.0, 0.0, 0.0, 90.0, 1.5},
    };
    for (const derivative_case& c : cases) {
        SCOPED_TRACE(c.label);
        set_temperature(c.tc);
        species s = aqueous_ion(c.charge, c.a, c.model);
        s.exchange_activity_model = c.exchange_model;
        s.moles = 0.37;
        const double h = 1e-6 * c.mu;
        compute_llnl_terms(c.mu + h);
        llnl_activity(s, c.z2, c.offset);
        const double up = s.log_gamma;
        compute_llnl_terms(c.mu - h);
        llnl_activity(s, c.z2, c.offset);
        const double down = s.log_gamma;
        compute_llnl_terms(c.mu);
        llnl_activity(s, c.z2, c.offset);
        const double numeric = ln_10 * (up - down) / (2.0 * h) * s.moles;
        // Central difference with a relative step of 1e-6: truncation and rounding near 1e-8.
        expect_close(numeric, s.dg, 1e-6, 1e-10);
    }
}

TEST_F(LlnlModel, ExchangeSpeciesAddTheirEquivalentFraction) {
    read_text(llnl_block);
    set_temperature(60.0);
    compute_llnl_terms(0.2);
    species cax2 = aqueous_ion(0.0, 5.0, activity_model_exchange);
    cax2.exchange_activity_model = activity_model_llnl;
    cax2.equivalents = 2.0;
    // Two sites occupied out of 0.1 mol of sites: L = log10(2 / 0.1).
    const double fraction = std::log10(2.0 / 0.1);
    llnl_activity(cax2, 4.0, fraction);
    // At the 60 C row: A 0.5465, B 0.3346, b-dot 0.0438; the species is uncharged but the
    // exchange form uses its equivalents, so it is not treated as neutral.
    expect_close(fraction + bdot_by_hand(0.5465, 0.3346, 0.0438, 2.0, 5.0, 0.2), cax2.log_gamma,
                 1e-12);
    EXPECT_GT(std::fabs(cax2.dg), 0.0);
}

TEST_F(LlnlModel, NeutralBdotSpeciesIsIdeal) {
    read_text(llnl_block);
    set_temperature(25.0);
    compute_llnl_terms(1.0);
    species s = aqueous_ion(0.0, 3.0, activity_model_llnl);
    s.log_gamma = 1.0;
    s.dg = 1.0;
    llnl_activity(s, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(0.0, s.log_gamma);
    EXPECT_DOUBLE_EQ(0.0, s.dg);
}

TEST_F(LlnlModel, ZeroIonicStrengthGivesUnitGammaAndAFiniteSlope) {
    read_text(llnl_block);
    set_temperature(25.0);
    compute_llnl_terms(0.0);
    species na = aqueous_ion(1.0, 4.0, activity_model_llnl);
    llnl_activity(na, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(0.0, na.log_gamma);
    // The slope of -A sqrt(mu) is unbounded at mu = 0; it must be a finite, steep negative
    // number so that the Newton matrix stays usable.
    EXPECT_TRUE(std::isfinite(na.dg));
    EXPECT_LT(na.dg, -1e3);
    species co2 = aqueous_ion(0.0, 0.0, activity_model_co2_llnl);
    llnl_activity(co2, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(0.0, co2.log_gamma);
    EXPECT_TRUE(std::isfinite(co2.dg));
}

TEST_F(LlnlModel, EqualNeighbourTemperaturesNeverDivideByZero) {
    read_text(
        "LLNL_AQUEOUS_MODEL_PARAMETERS\n"
        "-temp 0 25 25 50\n"
        "-adh 0.49 0.51 0.52 0.53\n"
        "-bdh 0.32 0.33 0.34 0.35\n"
        "-bdot 0.03 0.04 0.05 0.06\n"
        "-c_co2 0 0 0 0 0\n"
        "END\n");
    ASSERT_EQ(0, input_error_count) << capture->text();
    struct row_case {
        double tc;
        double a_dh;  // expected A: the first 25 C row at 25 C, then the second row onwards
    };
    const row_case cases[] = {{25.0, 0.51}, {12.5, 0.50}, {37.5, 0.525}, {50.0, 0.53}, {0.0, 0.49}};
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.tc);
        set_temperature(c.tc);
        compute_llnl_terms(0.1);
        // Interpolation of two-digit values: rounding only.
        expect_close(c.a_dh, llnl_now.dh_a, 1e-14);
    }
}

TEST_F(LlnlModel, TemperatureOutsideTheTablesStops) {
    read_text(llnl_block);
    struct range_case {
        double tc;
        bool stops;
    };
    const range_case cases[] = {
        {-0.01, true}, {0.0, false}, {150.0, false}, {150.001, true}, {300.0, true}};
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.tc);
        const capture_output out;
        set_temperature(c.tc);
        if (c.stops) {
            EXPECT_THROW(compute_llnl_terms(0.1), stop_run);
            EXPECT_NE(std::string::npos, without_locations(out.text())
                                             .find("ERROR: Temperature out of range of "
                                                   "LLNL_AQUEOUS_MODEL parameters\nStopping.\n"))
                << out.text();
        } else {
            EXPECT_NO_THROW(compute_llnl_terms(0.1));
            EXPECT_EQ(std::string::npos, out.text().find("ERROR:")) << out.text();
        }
    }
}

TEST_F(LlnlModel, WithoutTablesTheTemperatureIsFreeAndTheModelsStop) {
    set_temperature(300.0);
    EXPECT_NO_THROW(compute_llnl_terms(0.1));
    EXPECT_FALSE(llnl_now.defined);
    struct model_case {
        const char* label;
        int model;
        int exchange_model;
    };
    const model_case cases[] = {
        {"b-dot ion", activity_model_llnl, 0},
        {"CO2", activity_model_co2_llnl, 0},
        {"b-dot exchange species", activity_model_exchange, activity_model_llnl},
    };
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.label);
        const capture_output out;
        species s = aqueous_ion(1.0, 4.0, c.model);
        s.exchange_activity_model = c.exchange_model;
        EXPECT_THROW(llnl_activity(s, 1.0, 0.0), stop_run);
        EXPECT_NE(std::string::npos,
                  out.text().find("ERROR: LLNL_AQUEOUS_MODEL_PARAMETERS not defined.\n"
                                  "Stopping.\n"))
            << out.text();
    }
}

// A database block with faulty lists is reported, but database errors do not stop the run;
// the activity step must then neither read past the end of a short list nor use a CO2 model
// without its coefficients.
TEST_F(LlnlModel, FaultyTablesFromTheDatabaseAreTreatedAsMissing) {
    use_input_text(
        "LLNL_AQUEOUS_MODEL_PARAMETERS\n"
        "-temperatures 0 25 60 100\n"
        "-dh_a 0.49 0.51\n"
        "-dh_b 0.32 0.33 0.34 0.35\n"
        "-bdot 0.03 0.04 0.05 0.06\n"
        "LLNL_AQUEOUS_MODEL\n"
        "-temperatures 0 25 60\n"
        "-bdot 0.03 0.04 0.05\n"
        "-dh_a 0.49 0.51 0.53\n"
        "-dh_b 0.32 0.33 0.34\n"
        "END\n");
    reading_database = true;
    read_simulation();
    reading_database = false;
    // First block: unequal lists and no CO2 coefficients; second: still no CO2
    // coefficients (lists not given again keep their values).
    EXPECT_EQ(3, input_error_count) << capture->text();
    // The second block completed the per-temperature tables.
    set_temperature(40.0);
    compute_llnl_terms(0.1);
    EXPECT_TRUE(llnl_now.defined);
    EXPECT_FALSE(llnl_now.co2_defined);
    species na = aqueous_ion(1.0, 4.0, activity_model_llnl);
    EXPECT_NO_THROW(llnl_activity(na, 1.0, 0.0));
    species co2 = aqueous_ion(0.0, 0.0, activity_model_co2_llnl);
    EXPECT_THROW(llnl_activity(co2, 0.0, 0.0), stop_run);

    // Lists of unequal length: no out-of-range row is read and the b-dot model reports the
    // tables as missing.
    llnl_adh = {0.49};
    set_temperature(90.0);
    EXPECT_NO_THROW(compute_llnl_terms(0.1));
    EXPECT_FALSE(llnl_now.defined);
    EXPECT_THROW(llnl_activity(na, 1.0, 0.0), stop_run);
}

TEST_F(LlnlModel, BlockChecksCountInputErrors) {
    struct check_case {
        const char* label;
        const char* body;
        int errors;                         // input errors counted
        std::vector<std::string> messages;  // each must appear in the output
    };
    const std::string lengths =
        "ERROR: Must define equal number (>0) of temperatures, dh_a, dh_b, and bdot "
        "parameters\nin LLNL_AQUEOUS_MODEL";
    const std::string co2 =
        "ERROR: Must define 5 CO2 activity coefficient parameters in LLNL_AQUEOUS_MODEL";
    const std::string order =
        "ERROR: Temperatures must be in ascending order in LLNL_AQUEOUS_MODEL";
    const check_case cases[] = {
        {"complete", "-temp 0 25\n-adh 1 2\n-bdh 1 2\n-bdot 1 2\n-c_co2 1 2 3 4 5\n", 0, {}},
        {"equal temperatures allowed",
         "-temp 25 25\n-adh 1 2\n-bdh 1 2\n-bdot 1 2\n"
         "-c_co2 1 2 3 4 5\n",
         0,
         {}},
        {"one list short",
         "-temp 0 25\n-adh 1 2\n-bdh 1\n-bdot 1 2\n-c_co2 1 2 3 4 5\n",
         1,
         {lengths}},
        {"no lists at all", "-c_co2 1 2 3 4 5\n", 1, {lengths}},
        {"four CO2 coefficients", "-temp 0\n-adh 1\n-bdh 1\n-bdot 1\n-c_co2 1 2 3 4\n", 1, {co2}},
        {"six CO2 coefficients",
         "-temp 0\n-adh 1\n-bdh 1\n-bdot 1\n-c_co2 1 2 3 4 5 6\n",
         1,
         {co2}},
        // Once per offending pair: 100 > 60 and 60 > 25.
        {"descending temperatures",
         "-temp 100 60 25\n-adh 3*1\n-bdh 3*1\n-bdot 3*1\n"
         "-c_co2 5*0\n",
         2,
         {order}},
        {"everything wrong", "-temp 60 25\n-adh 1\n", 3, {lengths, co2, order}},
        // A later occurrence of an option replaces its list.
        {"list replaced",
         "-temp 0 25 60\n-temp 0 25\n-adh 1 2\n-bdh 1 2\n-bdot 1 2\n"
         "-c_co2 1 2 3 4 5\n",
         0,
         {}},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.label);
        init_all();
        const capture_output out;
        read_text(std::string("LLNL_AQUEOUS_MODEL_PARAMETERS\n") + c.body + "END\n");
        EXPECT_EQ(c.errors, input_error_count) << out.text();
        for (const std::string& m : c.messages) {
            EXPECT_NE(std::string::npos, out.text().find(m)) << out.text();
        }
        if (c.errors == 0) {
            EXPECT_EQ(std::string::npos, out.text().find("ERROR:")) << out.text();
        }
    }
}

TEST_F(LlnlModel, WaterModelIsActivityTimesMolarMass) {
    // Activity of water as a molal-scale coefficient: log10(a(H2O) x 0.018015 kg/mol).
    species h2o = aqueous_ion(0.0, 0.0, activity_model_water);
    h2o.log_act = -0.01;
    water_species = &h2o;
    model_species = {&h2o};
    compute_activity_coefficients(0.5);
    // By hand: log10(0.018015) = -1.7443657; seven digits carried.
    expect_close(-1.7543657, h2o.log_gamma, 0.0, 1e-7);
    EXPECT_DOUBLE_EQ(0.0, h2o.dg);
    model_species.clear();
    water_species = nullptr;
}

TEST_F(LlnlModel, ActivityStepUsesTheTablesForEveryModelSpecies) {
    read_text(llnl_block);
    set_temperature(60.0);
    species na = aqueous_ion(1.0, 4.0, activity_model_llnl);
    species so4 = aqueous_ion(-2.0, 4.0, activity_model_llnl);
    species neutral = aqueous_ion(0.0, 4.0, activity_model_llnl);
    species co2 = aqueous_ion(0.0, 0.0, activity_model_co2_llnl);
    model_species = {&na, &so4, &neutral, &co2};
    compute_activity_coefficients(0.7);
    // The 60 C row: A 0.5465, B 0.3346, b-dot 0.0438; the program's own A at 60 C (about
    // 0.54) must not be used. Formula in another order: 1e-12.
    expect_close(bdot_by_hand(0.5465, 0.3346, 0.0438, 1.0, 4.0, 0.7), na.log_gamma, 1e-12);
    expect_close(bdot_by_hand(0.5465, 0.3346, 0.0438, -2.0, 4.0, 0.7), so4.log_gamma, 1e-12);
    EXPECT_DOUBLE_EQ(0.0, neutral.log_gamma);
    const double tk = 333.15;
    const double p = co2_c[0] + co2_c[1] * tk + co2_c[2] / tk;
    const double q = co2_c[3] + co2_c[4] * tk;
    expect_close((p * 0.7 - q * 0.7 / 1.7) / ln_10, co2.log_gamma, 1e-12);

    // Without tables the same species stop the run.
    init_chemistry_stores();
    {
        const capture_output out;
        EXPECT_THROW(compute_activity_coefficients(0.7), stop_run);
        EXPECT_NE(std::string::npos,
                  out.text().find("ERROR: LLNL_AQUEOUS_MODEL_PARAMETERS not defined."))
            << out.text();
    }
    model_species.clear();
}

// The whole speciation with the LLNL model: sodium chloride solution with a little carbon
// at 40 C, whose ions use the b-dot equation and CO2 the salting-out equation.
class LlnlSpeciation : public LlnlModel {
protected:
    // Reads the teaching database, then `input` as the first simulation, and runs the
    // consistency pass.
    void load(const std::string& input) {
        use_input_text(read_file(source_path("tests/data/test.dat")));
        reading_database = true;
        ASSERT_EQ(1, read_simulation());
        reading_database = false;
        ASSERT_EQ(0, input_error_count) << capture->text();
        use_input_text(input);
        read_simulation();
        ASSERT_EQ(0, input_error_count) << capture->text();
        ASSERT_TRUE(consistency_pass()) << capture->text();
    }

    // The initial-solution sequence for solution 1; true when it converged.
    bool speciate() {
        program_state = initial_solution;
        int index = 0;
        use.solution.ptr = solution_bsearch(1, index);
        EXPECT_NE(nullptr, use.solution.ptr);
        if (use.solution.ptr == nullptr) {
            return false;
        }
        setup_model();
        update_log_k(use.solution.ptr->temp_c);
        set(true);
        const bool converged = solve_model();
        const bool satisfied = report_unconverged();
        compute_solution_totals();
        return converged && satisfied;
    }
};

std::string salt_input(const double tc) {
    return llnl_block.substr(0, llnl_block.size() - 4) +
           "SOLUTION_SPECIES\n"
           "Na+ = Na+\n"
           "    -llnl_gamma 4.0\n"
           "Cl- = Cl-\n"
           "    -llnl_gamma 3.0\n"
           "CO3-2 + 2 H+ = CO2 + H2O\n"
           "    -log_k  16.0\n"
           "    -delta_h -5.0 kcal\n"
           "    -co2_llnl_gamma\n" +
           format_message(
               "SOLUTION 1\n    temp %g\n    pH 5 charge\n    Na 100\n    Cl 100\n"
               "    C(4) 1\nEND\n",
               tc);
}

TEST_F(LlnlSpeciation, IonsAndCo2TakeTheTableModelsAtTheConvergedIonicStrength) {
    load(salt_input(40.0));
    ASSERT_TRUE(speciate()) << capture->text();
    const species* na = species_find("Na+");
    const species* cl = species_find("Cl-");
    const species* co2 = species_find("CO2");
    ASSERT_NE(nullptr, na);
    ASSERT_NE(nullptr, cl);
    ASSERT_NE(nullptr, co2);
    // About 0.1 mol/kgw of NaCl, a little of it paired: mu just below 0.1.
    EXPECT_GT(mu_x, 0.09);
    EXPECT_LT(mu_x, 0.101);
    // 40 C lies between the 25 and 60 C rows.
    const double a_dh = between(table_a, 1, 2, 40.0);
    const double b_dh = between(table_b, 1, 2, 40.0);
    const double bdot = between(table_bdot, 1, 2, 40.0);
    const double tk = 313.15;
    const double p = co2_c[0] + co2_c[1] * tk + co2_c[2] / tk;
    const double q = co2_c[3] + co2_c[4] * tk;
    // The activity coefficients are those of the last iteration's ionic strength, which
    // differs from the final mu_x by less than the convergence tolerance: 1e-8 in log gamma.
    expect_close(bdot_by_hand(a_dh, b_dh, bdot, 1.0, 4.0, mu_x), na->log_gamma, 0.0, 1e-8);
    expect_close(bdot_by_hand(a_dh, b_dh, bdot, -1.0, 3.0, mu_x), cl->log_gamma, 0.0, 1e-8);
    expect_close((p * mu_x - q * mu_x / (1.0 + mu_x)) / ln_10, co2->log_gamma, 0.0, 1e-8);
}

TEST_F(LlnlSpeciation, SolutionAboveTheTablesStops) {
    load(salt_input(200.0));
    EXPECT_THROW(speciate(), stop_run);
    EXPECT_NE(std::string::npos, without_locations(capture->text())
                                     .find("ERROR: Temperature out of range of LLNL_AQUEOUS_MODEL "
                                           "parameters\nStopping.\n"))
        << capture->text();
}

}  // namespace
}  // namespace vorlian
