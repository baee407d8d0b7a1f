// Tests of the entity writers used for the failure file "error.inp": the blocks they write
// and that what they write reads back as the same reactants.
#include <cstdio>
#include <string>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "reactions/batch_fixture.h"
#include "reactions/reactions.h"
#include "transport/transport.h"

namespace vorlian {
namespace {

// Captures the text that the dump functions write and compares it character by character with the
// block expected. The helper points the global dump_file at a temporary file, runs the callable,
// detaches the file and reads it back into a string. Reactants come either from input text, which
// then goes through consistency_pass(), or from fields set directly in the stores. The last test
// closes the loop: it feeds the captured text to the reader again and checks the reactants that
// result.
class EntityWriters : public ReactionsTest {
protected:
    // Runs `write` with dump_file on a temporary file and returns what was written.
    template <typename F>
    std::string written(F write) {
        // The writers take no stream argument but print to dump_file, so it has to be set before
        // the call and cleared before the file is closed; otherwise a later write would go to a
        // closed stream.
        FILE* file = std::tmpfile();
        dump_file = file;
        write();
        dump_file = nullptr;
        // A stream open for update must be flushed or repositioned between writing and reading;
        // rewinding also moves the reads to the start of the text.
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char buffer[512];
        std::size_t got = 0;
        // Only the bytes actually read are appended, so a last block shorter than 512 brings in
        // nothing left over from the one before.
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(file);
        return text;
    }
};

// The first argument picks the stored reaction and the second is the number written, so reaction 3
// appears as REACTION 1. Calcite, given without a coefficient, gets 1, and 0.5 mmol is written as
// 5e-4 mol.
TEST_F(EntityWriters, ReactionStepsAreWrittenInMoles) {
    read_only(
        "REACTION 3\n    NaCl 2\n    Calcite\n    0.5 1.5 mmol\n"
        "REACTION 4\n    HCl\n    2 umol in 5 steps\nEND\n");
    consistency_pass();
    EXPECT_EQ(
        "REACTION 1\n"
        "\tNaCl              2.000000e+00\n"
        "\tCalcite           1.000000e+00\n"
        "   5.000000e-04   1.500000e-03\n",
        written([] { dump_reaction(3, 1); }));
    // With equal increments the total is written, not the share of one step: 2 umol gives 2e-6
    // followed by the count 5.
    EXPECT_EQ(
        "REACTION 4\n"
        "\tHCl               1.000000e+00\n"
        "\t   2.000000e-06 in 5 step\n",
        written([] { dump_reaction(4, 4); }));
    // Nothing for a missing number.
    EXPECT_EQ("", written([] { dump_reaction(9, 9); }));
}

// Siderite is written as FeCO3 because the consistency step has already replaced the alternative
// phase by its formula. The amount after it, 0.25, is that of the alternative.
TEST_F(EntityWriters, EquilibriumPhasesKeepAlternativesAndDissolveOnly) {
    read_only("EQUILIBRIUM_PHASES 2\n    Calcite 0.5 2 d\n    Gypsum -1 Siderite 0.25\nEND\n");
    consistency_pass();
    EXPECT_EQ(
        "EQUILIBRIUM_PHASES 2\n"
        "\tCalcite           5.000000e-01   2.000000e+00\tdissolve_only\n"
        "\tGypsum           -1.000000e+00\tFeCO3             2.500000e-01\n",
        written([] { dump_pp_assemblage(2, 2); }));
}

// The untied NaX is split into its elements, 0.02 mol each, while the tied CaX2 keeps its formula,
// the phase name and the sites per mole. The -equil line carries the new number 5, not the stored
// 1.
TEST_F(EntityWriters, ExchangeIsWrittenByElementsOrByItsTie) {
    read_only(
        "EQUILIBRIUM_PHASES 1\n    Calcite 0 1\n"
        "EXCHANGE 1\n    NaX 0.02\n    CaX2 Calcite 0.1\nEND\n");
    consistency_pass();
    EXPECT_EQ(
        "EXCHANGE 5\n"
        "\tNa                2.000000e-02\n"
        "\tX                 2.000000e-02\n"
        "\tCaX2           \tCalcite           1.000000e-01\n"
        "\t-equil  5\n",
        written([] { dump_exchange(1, 5); }));
}

// The writer of a mix puts out the solutions it refers to first, so the text can stand alone.
// Sodium is divided by the water mass: 0.002 mol in 2 kg gives 1e-3 mol/kgw.
TEST_F(EntityWriters, SolutionAndMixAreWrittenInMolal) {
    read_only("END\n");
    consistency_pass();
    solution& s = solution_store(1);
    s.newly_defined = false;
    s.temp_c = 15.0;
    s.ph = 7.25;
    s.pe = 4.5;
    s.mass_water = 2.0;
    analysis_entry na;
    na.name = "Na";
    na.moles = 0.002;
    s.analyses = {na};
    mix& m = mix_store(4);
    m.components = {{1, 0.75}};
    EXPECT_EQ(
        "SOLUTION 1\n"
        "\tunits  mol/kgw\n"
        "\ttemp   15.0\n"
        "\tpH      7.25000\n"
        "\tpe      4.50000\n"
        "\twater   2.00000\n"
        "\tNa       1.00000e-03\n"
        "MIX 4\n"
        "\t1\t  7.50000e-01\n",
        written([] { dump_mix(4, 4); }));
}

TEST_F(EntityWriters, GasPhaseIsWrittenInCelsiusAndAtmospheres) {
    read_only("END\n");
    consistency_pass();
    gas_phase& g = gas_phase_store(1);
    g.gas_phase_type = gas_fixed_volume;
    // Stored in kelvin: 323.15 - 273.15 is the 50 degrees expected in the text. The total pressure
    // is left untouched, so the 1 atm written is its default.
    g.temperature = 323.15;
    g.volume = 2.0;
    gas_component c;
    c.name = "CO2(g)";
    c.phase = phase_find("CO2(g)");
    g.components = {c};
    // Not in a model: its pressure is 0.
    EXPECT_EQ(
        "GAS_PHASE  1\n"
        "\t-fixed_volume\n"
        "\t-pressure   1.000000e+00\n"
        "\t-volume   2.000000e+00\n"
        "\t-temperature   5.000000e+01\n"
        "\tCO2(g)            0.000000e+00\n",
        written([] { dump_gas_phase(1, 1); }));
}

TEST_F(EntityWriters, WrittenBlocksReadBackAsTheSameReactants) {
    read_only(
        "REACTION 1\n    NaCl 2\n    3 mmol in 4 steps\n"
        "EQUILIBRIUM_PHASES 1\n    Calcite 0.5 2 d\n    Gypsum -1 Siderite 0.25\n"
        "EXCHANGE 1\n    NaX 0.02\n    -equilibrate 1\nEND\n");
    consistency_pass();
    const std::string text = written([] {
        dump_reaction(1, 1);
        dump_pp_assemblage(1, 1);
        dump_exchange(1, 1);
    });
    restart();
    // The captured blocks have no END of their own, so one is added to finish the simulation.
    read_only(text + "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    int index = 0;
    const irreversible_reaction* r = irreversible_reaction_search(1, index);
    ASSERT_NE(r, nullptr);
    // The negative sign marks equal increments of a single total; losing it would turn the four
    // steps into something else.
    EXPECT_EQ(-4, r->step_count);
    // 3 mmol in four steps, whatever the units it is written in.
    EXPECT_DOUBLE_EQ(7.5e-4, reaction_step_amount(*r, 1, true));
    const pp_assemblage* pp = pp_assemblage_search(1, index);
    ASSERT_NE(pp, nullptr);
    ASSERT_EQ(2u, pp->phases.size());
    EXPECT_TRUE(pp->phases[0].dissolve_only);
    EXPECT_DOUBLE_EQ(2.0, pp->phases[0].moles);
    EXPECT_DOUBLE_EQ(0.5, pp->phases[0].si);
    // The formula comes back, not the name Siderite that was first entered.
    EXPECT_EQ("FeCO3", *pp->phases[1].alternative_formula);
    EXPECT_DOUBLE_EQ(0.25, pp->phases[1].moles);
    const exchange* ex = exchange_search(1, index);
    ASSERT_NE(ex, nullptr);
    EXPECT_TRUE(ex->equilibrate_with_solution);
    EXPECT_DOUBLE_EQ(0.02, exchange_element(*ex, "Na"));
    EXPECT_DOUBLE_EQ(0.02, exchange_element(*ex, "X"));
}

}  // namespace
}  // namespace vorlian
