// Tests of the reactant blocks: MIX, REACTION, REACTION_TEMPERATURE, USE, SAVE,
// EQUILIBRIUM_PHASES and EXCHANGE, with their consistency steps and their input errors.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "reactions/batch_fixture.h"
#include "reactions/reactions.h"

namespace vorlian {
namespace {

// Feeds short input texts to the reader and checks what they leave in the reactant stores, in the
// global use and save records, in input_error_count and in the output. Most tests run a table of
// cases and call restart() before each one, so that neither errors nor reactants of one case reach
// the next. Checks of syntax end after read_only(); checks that need phases, elements or other
// reactants go on to consistency_pass(), which resolves names, expands number ranges and throws
// stop_run when a reference fails. Reactants are fetched by number, and the pointer is asserted
// before its fields are read.
class ReactantBlocks : public ReactionsTest {};

// A bad block: the messages it must give and the number of input errors it counts.
struct bad_input_case {
    const char* input;
    // Each text has to occur somewhere in the output; their order is not checked. Many cases list
    // the offending line as well, because the error is followed by an echo of it.
    std::vector<const char*> messages;
    // The exact total for the whole input, so a follow-on error has to be included and an extra
    // one fails the case.
    int errors;
};

// The count is compared as an absolute number, so callers have to restart before each case. Failed
// expectations do not end the function: one run shows all the missing messages together with the
// full output.
void expect_bad_input(ReactionsTest& test, const bad_input_case& c) {
    SCOPED_TRACE(c.input);
    test.read_only(c.input);
    const std::string text = test.output();
    for (const char* message : c.messages) {
        EXPECT_NE(text.find(message), std::string::npos) << "missing: " << message << "\n" << text;
    }
    EXPECT_EQ(c.errors, input_error_count) << text;
}

// The text after the number becomes the description, and the components stay in the order entered.
TEST_F(ReactantBlocks, MixKeepsItsComponentsInOrder) {
    read_only("MIX 3 two waters\n    1 0.4\n    2 0.6\nEND\n");
    int index = 0;
    const mix* m = mix_search(3, index);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ("two waters", m->description);
    ASSERT_EQ(2u, m->components.size());
    EXPECT_EQ(1, m->components[0].equilibrium_solution);
    EXPECT_DOUBLE_EQ(0.4, m->components[0].fraction);
    EXPECT_EQ(2, m->components[1].equilibrium_solution);
    EXPECT_DOUBLE_EQ(0.6, m->components[1].fraction);
    // Defining a mix is enough to select it for the batch reaction; no USE line is needed.
    EXPECT_TRUE(use.mix.in);
    EXPECT_EQ(3, use.mix.n_user);
    EXPECT_EQ(0, input_error_count);
}

TEST_F(ReactantBlocks, MixErrorsAreCountedAndNamed) {
    // The first case counts two errors because rejecting its only line leaves the mix empty, which
    // is an error in itself. In the second case the good line for solution 2 remains, so only the
    // bad fraction is counted.
    const bad_input_case cases[] = {
        {"MIX 1\n    abc 0.5\nEND\n",
         {"Expected a solution number in mix input.", "abc 0.5",
          "Must define at least one solution number and mixing fraction for MIX input."},
         2},
        {"MIX 1\n    1 x\n    2 0.5\nEND\n", {"Expected a mixing fraction.", "1 x"}, 1},
        // Fractions that cancel leave the mixture without intensive values.
        {"MIX 7\n    1 0.5\n    2 -0.5\nEND\n", {"Mixing fractions of MIX 7 sum to zero."}, 1},
        {"MIX 2\n    1 0\nEND\n", {"Mixing fractions of MIX 2 sum to zero."}, 1},
    };
    for (const bad_input_case& c : cases) {
        restart();
        expect_bad_input(*this, c);
    }
}

TEST_F(ReactantBlocks, ReactionStepsUnitsAndIncrements) {
    struct reaction_case {
        const char* input;
        std::vector<std::pair<std::string, double>> reactants;
        std::vector<double> steps;
        const char* units;
        // Positive for a list of separate amounts, negative for one amount divided into that many
        // equal increments: "1.0 mmol in 4 steps" gives -4, three listed amounts give 3.
        int step_count;
    };
    // Amounts are kept as entered and the unit is stored beside them, so 1.0 mmol stays 1.0 with
    // "mMol". A missing coefficient is 1, and missing steps mean one step of 1 mol. Amounts may
    // run over several lines, with the unit on the last line holding for the whole list. In
    // "(CaCO3)0.5" the number belongs to the formula and is not taken as the coefficient.
    const reaction_case cases[] = {
        {"REACTION 1\n    NaCl 2 CaCO3\n    1.0 mmol in 4 steps\nEND\n",
         {{"NaCl", 2.0}, {"CaCO3", 1.0}},
         {1.0},
         "mMol",
         -4},
        {"REACTION\n    Calcite\n    0.1 0.2 0.3 mmol\nEND\n",
         {{"Calcite", 1.0}},
         {0.1, 0.2, 0.3},
         "mMol",
         3},
        {"REACTION\n    HCl\nEND\n", {{"HCl", 1.0}}, {1.0}, "Mol", 1},
        {"REACTION\n    HCl 1.0\n    2 in 5\nEND\n", {{"HCl", 1.0}}, {2.0}, "Mol", -5},
        {"REACTION\n    (CaCO3)0.5\n    1e-3\n    2e-3 umol\nEND\n",
         {{"(CaCO3)0.5", 1.0}},
         {1e-3, 2e-3},
         "uMol",
         2},
    };
    for (const reaction_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read_only(c.input);
        EXPECT_EQ(0, input_error_count) << output();
        int index = 0;
        // A keyword line without a number defines number 1, so the same search serves the numbered
        // and the unnumbered cases.
        const irreversible_reaction* r = irreversible_reaction_search(1, index);
        ASSERT_NE(r, nullptr);
        // The sizes are asserted before the loops, since a shorter stored list would be read past
        // its end.
        ASSERT_EQ(c.reactants.size(), r->reactants.size());
        for (std::size_t i = 0; i < c.reactants.size(); ++i) {
            EXPECT_EQ(c.reactants[i].first, r->reactants[i].name);
            EXPECT_DOUBLE_EQ(c.reactants[i].second, r->reactants[i].coef);
        }
        ASSERT_EQ(c.steps.size(), r->steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_DOUBLE_EQ(c.steps[i], r->steps[i]);
        }
        EXPECT_EQ(c.units, r->units);
        EXPECT_EQ(c.step_count, r->step_count);
    }
}

TEST_F(ReactantBlocks, ReactionErrors) {
    // Equal increments need a single total to divide, so "1 2 in 4" is refused. A missing count
    // and a count of 0 give the same message, as both fail to be a positive number. In the last
    // case "*2" is neither a number nor a new reactant name.
    const bad_input_case cases[] = {
        {"REACTION\n    HCl\n    1 2 in 4\nEND\n",
         {"To define equal increments, only one reaction increment should be defined."},
         1},
        {"REACTION\n    HCl\n    1 meq\nEND\n", {"Units of steps not in moles, meq."}, 1},
        {"REACTION\n    HCl\n    1 mmol in\nEND\n",
         {"Expecting positive number for number of equal increments to add."},
         1},
        {"REACTION\n    HCl\n    1 in 0 steps\nEND\n",
         {"Expecting positive number for number of equal increments to add."},
         1},
        {"REACTION\n    HCl *2\nEND\n", {"Reading relative coefficient of reactant.", "HCl *2"}, 1},
    };
    for (const bad_input_case& c : cases) {
        restart();
        expect_bad_input(*this, c);
    }
}

TEST_F(ReactantBlocks, ReactionTemperatureListsAndRanges) {
    struct temperature_case {
        const char* input;
        std::vector<double> temperatures;
        // The sign works as in reactions: -3 stands for three steps over a range given by its two
        // ends, and a positive count is the length of a plain list.
        int count;
    };
    // For a range only the two end temperatures are stored; the values between them are not in the
    // list after reading. An empty block is no error and gives one temperature of 25 degrees.
    const temperature_case cases[] = {
        {"REACTION_TEMPERATURE\n    25 75 in 3 steps\nEND\n", {25.0, 75.0}, -3},
        {"REACTION_TEMPERATURE\n    10 20\n    30\nEND\n", {10.0, 20.0, 30.0}, 3},
        {"REACTION_TEMPERATURE\nEND\n", {25.0}, 1},
    };
    for (const temperature_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read_only(c.input);
        EXPECT_EQ(0, input_error_count) << output();
        int index = 0;
        const temperature* t = temperature_search(1, index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(c.temperatures, t->temperatures);
        EXPECT_EQ(c.count, t->temperature_count);
    }
    // A range needs both ends, so one temperature with "in 3" is refused. The limit itself,
    // -273.15, is refused too, and each bad temperature counts separately, which gives 2 in the
    // last case.
    const bad_input_case bad[] = {
        {"REACTION_TEMPERATURE\n    25 in 3\nEND\n",
         {"To define equal increments, exactly two temperatures should be defined."},
         1},
        {"REACTION_TEMPERATURE\n    25 75 in x\nEND\n",
         {"Expecting positive number for calculation of temperature increments."},
         1},
        // Kelvin temperatures must be positive: -273.15 C and below have no log K.
        {"REACTION_TEMPERATURE\n    25 -273.15\nEND\n",
         {"Temperature must be above absolute zero, -273.15 C, -273.15."},
         1},
        {"REACTION_TEMPERATURE\n    -300 -280\nEND\n",
         {"Temperature must be above absolute zero, -273.15 C, -300.",
          "Temperature must be above absolute zero, -273.15 C, -280."},
         2},
    };
    for (const bad_input_case& c : bad) {
        restart();
        expect_bad_input(*this, c);
    }
}

// The EXCHANGE block would select exchange 4 by being defined, so "none" has something to switch
// off here. The other numbers are not defined anywhere in the input, and reading still gives no
// error: USE only records the selection. The names pure_phases and solid_solution are accepted as
// other spellings of their kinds.
TEST_F(ReactantBlocks, UseSelectsNumbersAndSwitchesKindsOff) {
    read_only(
        "EXCHANGE 4\n    X 0.1\n"
        "USE solution 3\n"
        "USE pure_phases 7\n"
        "USE exchange none\n"
        "USE reaction_temperature 2\n"
        "USE solid_solution 5\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    EXPECT_TRUE(use.solution.in);
    EXPECT_EQ(3, use.solution.n_user);
    EXPECT_TRUE(use.pp_assemblage.in);
    EXPECT_EQ(7, use.pp_assemblage.n_user);
    EXPECT_FALSE(use.exchange.in);
    EXPECT_TRUE(use.temperature.in);
    EXPECT_EQ(2, use.temperature.n_user);
    EXPECT_TRUE(use.s_s_assemblage.in);
    EXPECT_EQ(5, use.s_s_assemblage.n_user);
}

// Both lines are unusual but usable, so they give warnings and leave the error count at 0. The
// range 1-3 is cut to its first number, and a missing number becomes 1.
TEST_F(ReactantBlocks, UseOfARangeWarnsThreeTimesAndTakesTheFirst) {
    read_only("USE solution 1-3\nUSE mix\nEND\n");
    const std::string text = output();
    EXPECT_NE(text.find("WARNING: USE does not accept a range of numbers, 1-3."), std::string::npos)
        << text;
    EXPECT_NE(text.find("WARNING: Only solution 1 will be used in the batch-reaction calculation."),
              std::string::npos);
    EXPECT_NE(
        text.find("WARNING: NOTE--USE is not needed for ADVECTION and TRANSPORT calculations."),
        std::string::npos);
    EXPECT_EQ(1, use.solution.n_user);
    EXPECT_NE(text.find("WARNING: No number given, 1 assumed."), std::string::npos);
    EXPECT_TRUE(use.mix.in);
    EXPECT_EQ(1, use.mix.n_user);
    EXPECT_EQ(0, input_error_count);
}

TEST_F(ReactantBlocks, UseAndSaveErrors) {
    // USE and SAVE accept different kinds: mix can be used but not saved, so it is valid in one
    // list and an error in the other. A negative number is an input error for both keywords.
    const bad_input_case cases[] = {
        {"USE water 1\nEND\n",
         {"Expecting keyword solution, mix, kinetics, reaction, reaction_temperature, "
          "equilibrium_phases, exchange, surface, gas_phase, or solid_solutions.",
          "USE water 1"},
         1},
        {"USE solution -2\nEND\n", {"Number must be a positive integer."}, 1},
        {"SAVE mix 1\nEND\n",
         {"Expecting keyword solution, equilibrium_phases, exchange, surface, kinetics, "
          "gas_phase, or solid_solutions.",
          "SAVE mix 1"},
         1},
        {"SAVE solution -3\nEND\n", {"Number must be a positive integer."}, 1},
    };
    for (const bad_input_case& c : cases) {
        restart();
        expect_bad_input(*this, c);
    }
    // The loop ended with a SAVE case, so the USE line is read again to look at the selection it
    // leaves.
    restart();
    read_only("USE solution -2\nEND\n");
    // A negative number does not select anything.
    EXPECT_FALSE(use.solution.in);
}

// A single number is stored as a range of one, with both ends equal: 5 gives 5 to 5. Code that
// handles the range therefore needs no special case. A missing number is taken as 1 with a
// warning, and "equilibria" is accepted for equilibrium phases.
TEST_F(ReactantBlocks, SaveTakesNumbersAndRanges) {
    read_only("SAVE solution 2-4\nSAVE exchange 5\nSAVE equilibria 6\nSAVE gas_phase\nEND\n");
    EXPECT_TRUE(save.solution.in);
    EXPECT_EQ(2, save.solution.n_user);
    EXPECT_EQ(4, save.solution.n_user_end);
    EXPECT_TRUE(save.exchange.in);
    EXPECT_EQ(5, save.exchange.n_user);
    EXPECT_EQ(5, save.exchange.n_user_end);
    EXPECT_TRUE(save.pp_assemblage.in);
    EXPECT_EQ(6, save.pp_assemblage.n_user);
    EXPECT_TRUE(save.gas_phase.in);
    EXPECT_EQ(1, save.gas_phase.n_user);
    EXPECT_EQ(1, save.gas_phase.n_user_end);
    EXPECT_NE(output().find("WARNING: No number given, 1 assumed."), std::string::npos);
}

// The lines go from a bare name to the full form: name, saturation index, optional alternative,
// amount, dissolve-only mark. They are entered out of alphabetical order so that the sorting
// shows.
TEST_F(ReactantBlocks, EquilibriumPhasesFieldsDefaultsAndOrder) {
    read_only(
        "EQUILIBRIUM_PHASES 2\n"
        "    Siderite\n"
        "    Halite -1.5\n"
        "    Gypsum 0 Calcite 0.1 dissolve_only\n"
        "    Calcite 0.5 2 D\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    int index = 0;
    const pp_assemblage* pp = pp_assemblage_search(2, index);
    ASSERT_NE(pp, nullptr);
    ASSERT_EQ(4u, pp->phases.size());
    // Sorted by name.
    EXPECT_EQ("Calcite", pp->phases[0].name);
    EXPECT_EQ("Gypsum", pp->phases[1].name);
    EXPECT_EQ("Halite", pp->phases[2].name);
    EXPECT_EQ("Siderite", pp->phases[3].name);
    EXPECT_DOUBLE_EQ(0.5, pp->phases[0].si);
    EXPECT_DOUBLE_EQ(2.0, pp->phases[0].moles);
    EXPECT_TRUE(pp->phases[0].dissolve_only);
    // A word where the amount would stand is taken as the alternative, and the amount follows it.
    // Before the consistency step it is still the name Calcite as typed.
    ASSERT_TRUE(pp->phases[1].alternative_formula.has_value());
    EXPECT_EQ("Calcite", *pp->phases[1].alternative_formula);
    EXPECT_DOUBLE_EQ(0.1, pp->phases[1].moles);
    EXPECT_TRUE(pp->phases[1].dissolve_only);
    EXPECT_DOUBLE_EQ(-1.5, pp->phases[2].si);
    // Halite gives a saturation index but no amount, so the default of 10 moles applies here as
    // well as to a bare name.
    EXPECT_DOUBLE_EQ(10.0, pp->phases[2].moles);
    EXPECT_FALSE(pp->phases[2].dissolve_only);
    // A name alone: target 0, 10 moles.
    EXPECT_DOUBLE_EQ(0.0, pp->phases[3].si);
    EXPECT_DOUBLE_EQ(10.0, pp->phases[3].moles);
    EXPECT_FALSE(pp->phases[3].alternative_formula.has_value());

    // The consistency step binds the phases and replaces the alternative phase by its
    // formula; the element list holds every element of the phases and alternatives.
    consistency_pass();
    // The assemblage is looked up again after the pass, so the checks do not depend on the stored
    // object having kept its address.
    pp = pp_assemblage_search(2, index);
    ASSERT_NE(pp, nullptr);
    for (const pure_phase& p : pp->phases) {
        EXPECT_NE(p.phase, nullptr) << p.name;
    }
    EXPECT_EQ("CaCO3", *pp->phases[1].alternative_formula);
    // Calcite CaCO3 (twice: the phase and Gypsum's alternative), gypsum CaSO4:2H2O,
    // halite NaCl, siderite FeCO3; coefficient 1 per occurrence.
    EXPECT_DOUBLE_EQ(3.0, list_element(pp->elements, "Ca"));
    // Two occurrences of calcite and one of siderite make 3 for carbon; for calcium it is calcite
    // twice and gypsum once.
    EXPECT_DOUBLE_EQ(3.0, list_element(pp->elements, "C"));
    EXPECT_DOUBLE_EQ(1.0, list_element(pp->elements, "S"));
    EXPECT_DOUBLE_EQ(1.0, list_element(pp->elements, "Na"));
    EXPECT_DOUBLE_EQ(1.0, list_element(pp->elements, "Fe"));
    EXPECT_DOUBLE_EQ(1.0, list_element(pp->elements, "Cl"));
}

// After the pass each number of the range has an assemblage of its own, with its end number equal
// to itself rather than to 4, so a later pass has no range left to expand.
TEST_F(ReactantBlocks, EquilibriumPhasesRangesAreExpanded) {
    read_only("EQUILIBRIUM_PHASES 2-4\n    Calcite 0 1\nEND\n");
    consistency_pass();
    for (const int n : {2, 3, 4}) {
        int index = 0;
        const pp_assemblage* pp = pp_assemblage_bsearch(n, index);
        ASSERT_NE(pp, nullptr) << n;
        EXPECT_EQ(n, pp->user_number_end);
        ASSERT_EQ(1u, pp->phases.size());
        EXPECT_DOUBLE_EQ(1.0, pp->phases[0].moles);
    }
}

TEST_F(ReactantBlocks, EquilibriumPhasesErrors) {
    // The message depends on the position reached. After the name a number is required; after the
    // index a word such as CaCO3 is taken as the alternative, so the fault is found at "abc", the
    // amount. After the amount only the dissolve-only mark may follow, which "extra" is not.
    const bad_input_case cases[] = {
        {"EQUILIBRIUM_PHASES\n    Calcite x\nEND\n",
         {"Expected saturation index.", "Calcite x"},
         1},
        {"EQUILIBRIUM_PHASES\n    Calcite 0 CaCO3 abc\nEND\n",
         {"Expected amount of mineral.", "Calcite 0 CaCO3 abc"},
         1},
        {"EQUILIBRIUM_PHASES\n    Calcite 0 1 extra\nEND\n",
         {"Unexpected data at end of equilibrium-phase definition.", "Calcite 0 1 extra"},
         1},
    };
    for (const bad_input_case& c : cases) {
        restart();
        expect_bad_input(*this, c);
    }
}

// Reading a block does not look names up in the database; that happens in the consistency step,
// and there a failure ends the run instead of only being counted.
TEST_F(ReactantBlocks, UnknownPhasesStopTheRunInTheConsistencyPass) {
    struct stop_case {
        const char* input;
        const char* message;
    };
    // Quartz fails as a phase name. Qq2O is taken as a formula for the alternative, so its fault
    // is the unknown element Qq, and the message names both the element and the phase it was given
    // for.
    const stop_case cases[] = {
        {"EQUILIBRIUM_PHASES\n    Quartz 0 1\nEND\n", "Phase not found in data base, Quartz."},
        {"EQUILIBRIUM_PHASES\n    Calcite 0 Qq2O 1\nEND\n",
         "Element \"Qq\" in alternative phase for \"Calcite\" in EQUILIBRIUM_PHASES not found in "
         "database."},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read_only(c.input);
        EXPECT_THROW(consistency_pass(), stop_run);
        const std::string text = output();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("Calculations terminating due to input errors."), std::string::npos);
    }
}

// The lines cover the ways to give an exchanger: a fixed amount, a tie to a phase with or without
// the word equilibrium_phase, a tie to a kinetic reaction, and an amount together with a kinetic
// reaction.
TEST_F(ReactantBlocks, ExchangerLinesUntiedAndTied) {
    read_only(
        "EXCHANGE 1\n"
        "    NaX 0.02\n"
        "    CaX2 Calcite 0.5\n"
        "    HX Calcite equilibrium_phase 0.3\n"
        "    NaX Organic kinetics 0.1\n"
        "    X 0.01 Organic 0.2\n"
        "    -equilibrate 3\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    int index = 0;
    const exchange* ex = exchange_search(1, index);
    ASSERT_NE(ex, nullptr);
    EXPECT_TRUE(ex->equilibrate_with_solution);
    EXPECT_EQ(3, ex->equilibrium_solution);
    // One tied component is enough to set the flag of the whole exchanger, and both flags can be
    // set together.
    EXPECT_TRUE(ex->tied_to_phases);
    EXPECT_TRUE(ex->tied_to_kinetics);
    ASSERT_EQ(5u, ex->components.size());
    // The components keep the order of the input lines, unlike equilibrium phases, so the indices
    // below follow the text.
    const exchange_component& na = ex->components[0];
    EXPECT_DOUBLE_EQ(0.02, na.moles);
    // The totals are the amount times the formula: 0.02 mol of NaX holds 0.02 mol each of Na and
    // X.
    EXPECT_DOUBLE_EQ(0.02, list_element(na.totals, "Na"));
    EXPECT_DOUBLE_EQ(0.02, list_element(na.totals, "X"));
    EXPECT_FALSE(na.tied_phase.has_value());
    const exchange_component& ca = ex->components[1];
    ASSERT_TRUE(ca.tied_phase.has_value());
    EXPECT_EQ("Calcite", *ca.tied_phase);
    EXPECT_DOUBLE_EQ(0.5, ca.sites_per_reactant);
    // Per mole of sites.
    EXPECT_DOUBLE_EQ(1.0, ca.moles);
    // The formula elements are counts per formula unit, 2 X in CaX2, and are not scaled by the 0.5
    // sites per mole of calcite.
    EXPECT_DOUBLE_EQ(2.0, list_element(ca.formula_elements, "X"));
    const exchange_component& h = ex->components[2];
    EXPECT_EQ("Calcite", *h.tied_phase);
    EXPECT_DOUBLE_EQ(0.3, h.sites_per_reactant);
    const exchange_component& k = ex->components[3];
    // The word kinetics sends the name to rate_name and leaves tied_phase empty; a component is
    // tied to the one or the other.
    EXPECT_FALSE(k.tied_phase.has_value());
    ASSERT_TRUE(k.rate_name.has_value());
    EXPECT_EQ("Organic", *k.rate_name);
    EXPECT_DOUBLE_EQ(0.1, k.sites_per_reactant);
    const exchange_component& x = ex->components[4];
    // With a number straight after the formula the amount is kept as given, and a name after it is
    // a kinetic reaction without needing the word kinetics.
    EXPECT_DOUBLE_EQ(0.01, x.moles);
    EXPECT_EQ("Organic", *x.rate_name);
    EXPECT_DOUBLE_EQ(0.2, x.sites_per_reactant);
    // The charge of the formula: X alone carries the site charge.
    EXPECT_DOUBLE_EQ(0.0, na.formula_charge);
}

TEST_F(ReactantBlocks, ExchangeErrors) {
    // What follows the formula decides which message applies. In "NaX Calcite e" the single letter
    // passes as short for equilibrium_phase, so the coefficient is what is missing, whereas "foo"
    // fails as the kind itself. After an amount, as in "NaX 0.1 Organic", the missing coefficient
    // has a message of its own.
    const bad_input_case cases[] = {
        {"EXCHANGE\n    naX 0.1\nEND\n",
         {"Expected exchanger name to begin with a capital letter.", "naX 0.1"},
         1},
        {"EXCHANGE\n    NaX\nEND\n",
         {"Expected concentration of exchanger, mineral name, or kinetic reaction name."},
         1},
        {"EXCHANGE\n    NaX Calcite foo 0.1\nEND\n",
         {"Character string expected to be 'equilibrium_phase' or 'kinetics' to relate "
          "exchange to mineral or kinetic reaction."},
         1},
        {"EXCHANGE\n    NaX Calcite e\nEND\n",
         {"Expected a coefficient to relate exchanger to mineral or kinetic reaction."},
         1},
        {"EXCHANGE\n    NaX 0.1 Organic\nEND\n",
         {"Expected a coefficient to relate exchange to kinetic reaction."},
         1},
        {"EXCHANGE\n    -equilibrate\n    NaX 0.1\nEND\n",
         {"Expected a solution number with which to equilibrate exchanger."},
         1},
        // get_option reports and counts the unknown option, the block adds its own error.
        {"EXCHANGE\n    -foo 1\nEND\n",
         {"Unknown option.", "Unknown input in EXCHANGE keyword."},
         2},
    };
    for (const bad_input_case& c : cases) {
        restart();
        expect_bad_input(*this, c);
    }
    // A line with an error is left out.
    restart();
    read_only("EXCHANGE\n    naX 0.1\n    NaX 0.2\nEND\n");
    int index = 0;
    const exchange* ex = exchange_search(1, index);
    ASSERT_NE(ex, nullptr);
    // One component with 0.2 mol shows that the rejected line left no partly filled entry behind
    // and that reading went on to the next line.
    ASSERT_EQ(1u, ex->components.size());
    EXPECT_DOUBLE_EQ(0.2, ex->components[0].moles);
}

TEST_F(ReactantBlocks, TiedExchangerTakesItsSitesFromThePhase) {
    read_only(
        "EQUILIBRIUM_PHASES 1\n    Halite 0 2\n"
        "EXCHANGE 1\n    NaX Halite 0.25\n"
        "END\n");
    // The sites can only be worked out here, once the whole input is read, because they depend on
    // the moles of the phase in the assemblage with the same number as the exchanger.
    consistency_pass();
    EXPECT_EQ(0, input_error_count) << output();
    const exchange* ex = exchange_numbered(1);
    ASSERT_NE(ex, nullptr);
    // 2 mol halite x 0.25 mol sites per mol: 0.5 mol NaX.
    EXPECT_DOUBLE_EQ(0.5, list_element(ex->components[0].totals, "X"));
    EXPECT_DOUBLE_EQ(0.5, list_element(ex->components[0].totals, "Na"));
    ASSERT_NE(ex->components[0].master, nullptr);
    // The master is found through the site element of the formula, so it is X and not the sodium
    // that occupies the site.
    EXPECT_EQ("X", ex->components[0].master->element->name);
}

TEST_F(ReactantBlocks, TiedExchangerErrorsStopTheRun) {
    struct stop_case {
        const char* input;
        const char* message;
    };
    // The cases follow the links a tie needs: an assemblage or kinetics block with the number of
    // the exchanger, then the named mineral in it, then enough of each element in that mineral to
    // supply the sites. The last case fails on the formula itself, since Ca2 contains no exchange
    // site.
    const stop_case cases[] = {
        {"EXCHANGE 1\n    CaX2 Calcite 0.5\nEND\n",
         "Equilibrium_phases 1 must be defined to use exchange related to mineral phase, CaX2"},
        {"EQUILIBRIUM_PHASES 1\n    Calcite\nEXCHANGE 1\n    CaX2 Gypsum 0.5\nEND\n",
         "Mineral, Gypsum, related to exchanger, CaX2, not found in Equilibrium_Phases 1"},
        // NaCl less 0.5 CaX2 leaves -0.5 Ca: the sites hold what the phase does not have.
        {"EQUILIBRIUM_PHASES 1\n    Halite\nEXCHANGE 1\n    CaX2 Halite 0.5\nEND\n",
         "Stoichiometry of exchanger, CaX2 * 0.5 mol sites/mol phase,\n\tmust be a subset of the "
         "related phase Halite, NaCl."},
        {"EXCHANGE 1\n    CaX2 Organic kinetics 0.5\nEND\n",
         "Kinetics 1 must be defined to use exchange related to kinetic reaction, CaX2"},
        {"EQUILIBRIUM_PHASES 1\n    Calcite\nEXCHANGE 1\n    Ca2 Calcite 0.5\nEND\n",
         "Exchange formula does not contain an exchange master species, Ca2"},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read_only(c.input);
        // The throw is caught here, and the messages written before it are still in the output for
        // the check that follows.
        EXPECT_THROW(consistency_pass(), stop_run);
        const std::string text = output();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace vorlian
