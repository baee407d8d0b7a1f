// Tests of the gas phase with the teaching database: the GAS_PHASE block and its errors, the
// moles the consistency step derives from partial pressures by the ideal-gas law, the
// initial gas phase equilibrated with a solution, Henry's law at a fixed total pressure and
// the conservation of carbon between gas and water at a fixed volume.
#include <cmath>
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

// Ideal-gas constant, L atm / (mol K), and R T at 25 degrees Celsius.
constexpr double gas_r = 0.0820597;
constexpr double rt_25 = gas_r * 298.15;

// log K of CO2(g) = CO2 in the teaching database: log a(CO2) = log p(CO2) - 1.5.
constexpr double log_k_co2_gas = -1.5;

// The convergence tolerance of the iteration (KNOBS -convergence_tolerance default).
constexpr double t_conv = 1e-8;

class GasPhase : public ReactionsTest {
protected:
    // Runs every simulation of `input` as the program does, with the initial gas-phase
    // calculations after the initial solutions and exchangers.
    void run_with_gases(const std::string& input) {
        load_database();
        use_input_text(input);
        simulation_number = 1;
        while (read_simulation() != -1) {
            consistency_pass();
            const use_record selections = use;
            calculate_initial_solutions(true);
            use = selections;
            calculate_initial_exchange(true);
            calculate_initial_gas_phases(true);
            calculate_batch_reactions();
            ++simulation_number;
        }
    }
};

const gas_phase* gas_numbered(const int n) {
    int index = 0;
    const gas_phase* g = gas_phase_bsearch(n, index);
    EXPECT_NE(g, nullptr) << "gas phase " << n;
    return g;
}

double log_activity(const std::string& name) {
    const species* s = species_find(name);
    EXPECT_NE(s, nullptr) << name;
    return s == nullptr ? 0.0 : s->log_molal + s->log_gamma;
}

TEST_F(GasPhase, BlockReadsOptionsDefaultsAndSortsGases) {
    read_only(
        "GAS_PHASE 3 Mixed gases\n"
        "    -fixed_volume\n"
        "    -pressure 2.5\n"
        "    -volume 10\n"
        "    -temperature 50\n"
        "    O2(g) 0.2\n"
        "    CO2(g)\n"
        "GAS_PHASE 4\n"
        "    -fixed_v\n"
        "    -fixed_pressure\n"
        "    -temp 10\n"
        "    -equil solution 7\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    const gas_phase* g = gas_numbered(3);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ("Mixed gases", g->description);
    EXPECT_EQ(gas_fixed_volume, g->gas_phase_type);
    EXPECT_DOUBLE_EQ(2.5, g->total_pressure);
    EXPECT_DOUBLE_EQ(10.0, g->volume);
    // Entered in degrees Celsius, kept in kelvin.
    EXPECT_DOUBLE_EQ(50.0 + 273.15, g->temperature);
    EXPECT_FALSE(g->equilibrate_with_solution);
    ASSERT_EQ(2u, g->components.size());
    // Read O2(g), CO2(g); kept sorted by name.
    EXPECT_EQ("CO2(g)", g->components[0].name);
    EXPECT_EQ("O2(g)", g->components[1].name);
    EXPECT_EQ(value_not_given, g->components[0].pressure_read);
    EXPECT_DOUBLE_EQ(0.2, g->components[1].pressure_read);

    const gas_phase* h = gas_numbered(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gas_fixed_pressure, h->gas_phase_type);  // the last type option wins
    EXPECT_DOUBLE_EQ(1.0, h->total_pressure);          // defaults
    EXPECT_DOUBLE_EQ(1.0, h->volume);
    EXPECT_DOUBLE_EQ(283.15, h->temperature);
    // -equilibrate takes the first number after skipping other words.
    EXPECT_TRUE(h->equilibrate_with_solution);
    EXPECT_EQ(7, h->equilibrium_solution);
    EXPECT_TRUE(h->components.empty());
    // The first gas phase of the simulation is the one in use.
    EXPECT_TRUE(use.gas_phase.in);
    EXPECT_EQ(3, use.gas_phase.n_user);
}

TEST_F(GasPhase, BlockErrorsAreNamedAndCounted) {
    struct error_case {
        const char* block;    // lines after the keyword line
        const char* message;  // the error expected
        int errors;           // input errors counted
    };
    const error_case cases[] = {
        {"    -equilibrate\n", "Expected a solution number with which to equilibrate gas phase.",
         1},
        {"    -equilibrate with solution\n",
         "Expected a solution number with which to equilibrate gas phase.", 1},
        {"    CO2(g) high\n", "Expected partial pressure of gas in gas phase.", 1},
        // get_option reports the unknown option and counts it, then the block does.
        {"    -colour blue\n", "Unknown input in GAS_PHASE keyword.", 2},
        {"    -pressure\n", "Expected total pressure of gas phase.", 1},
        {"    -volume -2\n", "Volume of gas phase must be positive.", 1},
        {"    -temperature -300\n", "Temperature of gas phase must be above -273.15 C.", 1},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.block);
        restart();
        read_only(std::string("GAS_PHASE 1\n") + c.block + "    CO2(g) 0.1\nEND\n");
        EXPECT_EQ(c.errors, input_error_count);
        EXPECT_NE(std::string::npos, output().find(std::string("ERROR: ") + c.message)) << output();
        // The offending line follows the message (as echoed: an option without its dash).
        const std::string text = without_locations(output());
        const std::size_t at = text.find(std::string("ERROR: ") + c.message);
        const std::size_t next = text.find('\n', at) + 1;
        std::string raw = c.block;
        trim_white_space(raw);
        std::string last_word = raw.substr(raw.find_last_of(' ') + 1);
        if (last_word[0] == '-') {
            last_word.erase(0, 1);
        }
        const std::string following = text.substr(next, text.find('\n', next) - next);
        EXPECT_EQ(0u, following.find("ERROR: ")) << following;
        EXPECT_NE(std::string::npos, following.find(last_word)) << following;
        // Reading went on: the gas after the bad line was stored.
        const gas_phase* g = gas_numbered(1);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(g->components.empty());
    }
}

TEST_F(GasPhase, PartialPressuresBecomeMolesByTheIdealGasLaw) {
    struct moles_case {
        const char* options;
        double pressure;  // atm
        double volume;    // L
        double tk;        // K
    };
    const moles_case cases[] = {
        {"", 0.1, 1.0, 298.15},
        {"    -fixed_volume\n    -volume 2.5\n", 0.1, 2.5, 298.15},
        {"    -temperature 50\n    -volume 0.5\n", 0.3, 0.5, 323.15},
    };
    for (const moles_case& c : cases) {
        SCOPED_TRACE(c.options);
        restart();
        read_only(format_message("GAS_PHASE 1\n%s    CO2(g) %g\n    O2(g) 0.01\nEND\n", c.options,
                                 c.pressure));
        ASSERT_EQ(0, input_error_count) << output();
        consistency_pass();
        const gas_phase* g = gas_numbered(1);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(2u, g->components.size());
        ASSERT_NE(nullptr, g->components[0].phase);
        EXPECT_EQ("CO2(g)", g->components[0].phase->name);
        EXPECT_FALSE(g->newly_defined);
        // n = p V / (R T); the rounding of a few operations.
        expect_close(c.pressure * c.volume / (gas_r * c.tk), g->components[0].moles, 1e-14);
        expect_close(0.01 * c.volume / (gas_r * c.tk), g->components[1].moles, 1e-14);
    }
    // The documented value: 0.1 atm in 1 L at 25 C is about 0.00409 mol.
    EXPECT_NEAR(0.00409, 0.1 / rt_25, 5e-6);
}

TEST_F(GasPhase, NumberRangesAreExpandedAtTheConsistencyStep) {
    read_only("GAS_PHASE 2-4 Three copies\n    CO2(g) 0.5\nEND\n");
    consistency_pass();
    for (int n = 2; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const gas_phase* g = gas_numbered(n);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(n, g->user_number);
        EXPECT_EQ(n, g->user_number_end);
        ASSERT_EQ(1u, g->components.size());
        expect_close(0.5 / rt_25, g->components[0].moles, 1e-14);
    }
}

TEST_F(GasPhase, ConsistencyErrorsStopTheRun) {
    struct error_case {
        const char* block;
        const char* message;
        int occurrences;
    };
    const error_case cases[] = {
        {"GAS_PHASE 1\n    CO2(g)\n",
         "Gas phase 1: partial pressure of gas component CO2(g) not defined.", 1},
        {"GAS_PHASE 2\n    -fixed_volume\n    O2(g)\n",
         "Gas phase 2: moles of gas component O2(g) not defined.", 1},
        {"GAS_PHASE 1\n    N2(g) 0.78\n", "Gas not found in PHASES data base, N2(g).", 1},
        // Once for each gas.
        {"SOLUTION 1\nGAS_PHASE 3\n    -equilibrate 1\n    CO2(g) 0.1\n    O2(g) 0.2\n",
         "Gas phase 3: can not use '-equilibrium' option with fixed pressure gas phase.", 2},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.block);
        restart();
        read_only(std::string(c.block) + "END\n");
        ASSERT_EQ(0, input_error_count) << output();
        EXPECT_THROW(consistency_pass(), stop_run);
        EXPECT_EQ(c.occurrences, count_of(output(), std::string("ERROR: ") + c.message))
            << output();
        EXPECT_NE(std::string::npos,
                  output().find("Calculations terminating due to input errors."));
    }
}

TEST_F(GasPhase, InitialGasPhaseHoldsThePressuresOfItsSolution) {
    run_with_gases(
        "SOLUTION 1\n    pH 6.0\n    C 10.0\n    Na 1.0\n    Cl 1.0\n"
        "GAS_PHASE 1-2 Soil air\n"
        "    -fixed_volume\n    -volume 2.0\n    -equilibrate 1\n"
        "    CO2(g)\n    O2(g)\nEND\n");
    // The speciation of solution 1 is the model of the last calculation; the gas phase
    // only took up what its activities imply.
    const double p_co2 = std::pow(10.0, log_activity("CO2") - log_k_co2_gas);
    const double p_o2 = std::pow(10.0, log_activity("O2") + 3.0);  // O2(g) = O2, log K -3
    const solution* s = solution_numbered(1);
    ASSERT_NE(s, nullptr);
    // The solution is unchanged: its pH and carbon are those it was defined with.
    EXPECT_NEAR(6.0, s->ph, 1e-12);
    expect_close(10e-3, solution_element(*s, "C"), 1e-12);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const gas_phase* g = gas_numbered(n);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(g->newly_defined);
        EXPECT_FALSE(g->equilibrate_with_solution);
        ASSERT_EQ(2u, g->components.size());
        // Partial pressures from the activities by the database log K, rounding only.
        const double n_co2 = p_co2 * 2.0 / rt_25;
        const double n_o2 = p_o2 * 2.0 / rt_25;
        expect_close(n_co2, g->components[0].moles, 1e-12);
        expect_close(n_o2, g->components[1].moles, 1e-12);
        // The total pressure is the sum of the partial pressures, the moles follow from the
        // ideal-gas law at the volume given.
        expect_close(p_co2 + p_o2, g->total_pressure, 1e-12);
        expect_close((p_co2 + p_o2) * 2.0 / rt_25, g->total_moles, 1e-12);
    }
    // At pH 6 with 10 mM carbon about 70 % is CO2: p(CO2) of order 10^-0.7 atm.
    EXPECT_GT(p_co2, 0.1);
    EXPECT_LT(p_co2, 0.5);
    EXPECT_NE(std::string::npos,
              output().find("Beginning of initial gas_phase-composition calculations."));
    EXPECT_NE(std::string::npos, output().find("Gas_Phase 1.\tSoil air"));
    EXPECT_NE(std::string::npos, output().find("Gas phase after simulation 1."));
}

TEST_F(GasPhase, InitialGasPhaseWithoutItsSolutionStops) {
    load_database();
    use_input_text("GAS_PHASE 1\n    -fixed_volume\n    -equilibrate 5\n    CO2(g)\nEND\n");
    read_simulation();
    consistency_pass();
    EXPECT_THROW(calculate_initial_gas_phases(true), stop_run);
    EXPECT_NE(std::string::npos, output().find("Solution 5 not found.")) << output();
}

TEST_F(GasPhase, FixedPressureFollowsHenrysLaw) {
    // Pure water under CO2 alone at 0.5 atm: the gas phase is pure CO2, so p(CO2) is the
    // total pressure and a(CO2) = 0.5 x 10^-1.5 by the database log K.
    struct pressure_case {
        double pressure;  // atm
    };
    const pressure_case cases[] = {{0.5}, {2.0}};
    for (const pressure_case& c : cases) {
        SCOPED_TRACE(c.pressure);
        restart();
        run_with_gases(
            format_message("SOLUTION 1\n"
                           "GAS_PHASE 1\n    -fixed_pressure\n    -pressure %g\n"
                           "    -volume 10\n    CO2(g) %g\n"
                           "SAVE solution 2\nSAVE gas_phase 2\nEND\n",
                           c.pressure, c.pressure));
        // The gas equation converges to the tolerance in the total pressure.
        EXPECT_NEAR(std::log10(c.pressure) + log_k_co2_gas, log_activity("CO2"),
                    10 * t_conv / std::log(10.0));
        const gas_phase* g = gas_numbered(2);
        const solution* s = solution_numbered(2);
        ASSERT_TRUE(g != nullptr && s != nullptr);
        EXPECT_EQ("Gas phase after simulation 1.", g->description);
        // Carbon left the gas for the water, and all of it is accounted for.
        const double n0 = c.pressure * 10.0 / rt_25;
        const double n1 = g->components[0].moles;
        EXPECT_LT(n1, n0);
        expect_close(n0, n1 + solution_element(*s, "C"), 1e-9);
        expect_close(n1, g->total_moles, 1e-12);
        EXPECT_NE(std::string::npos, output().find("Gas phase")) << output();
    }
}

TEST_F(GasPhase, FixedVolumeConservesCarbonAndOxygen) {
    run_with_gases(
        "SOLUTION 1\n    pH 7 charge\n    Na 2\n    Cl 2\n"
        "GAS_PHASE 1\n    -fixed_volume\n    -volume 1.5\n    CO2(g) 0.2\n"
        "SAVE solution 2\nSAVE gas_phase 2\nEND\n");
    const gas_phase* g = gas_numbered(2);
    const solution* before = solution_numbered(1);
    const solution* after = solution_numbered(2);
    ASSERT_TRUE(g != nullptr && before != nullptr && after != nullptr);
    ASSERT_EQ(1u, g->components.size());
    const double n0 = 0.2 * 1.5 / rt_25;
    const double n1 = g->components[0].moles;
    // Every mole of CO2 is in the gas or in the water (C, and two O per C on top of the
    // water's oxygen); the balances converge to 1e-8 relative.
    expect_close(n0, n1 + solution_element(*after, "C"), 1e-9);
    expect_close(before->total_o + 2.0 * (n0 - n1), after->total_o, 1e-10);
    expect_close(before->total_h, after->total_h, 1e-10);
    // The pressure left is the one Henry's law gives for the water, and the moles are those
    // that pressure puts into 1.5 L.
    const double p = std::pow(10.0, log_activity("CO2") - log_k_co2_gas);
    expect_close(p * 1.5 / rt_25, n1, 1e-9);
    expect_close(p, g->total_pressure, 1e-9);
    EXPECT_LT(p, 0.2);
}

}  // namespace
}  // namespace vorlian
