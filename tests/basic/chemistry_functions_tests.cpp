// The chemistry functions of BASIC read on speciated solutions of the teaching database:
// each value is checked against the law of mass action with the database's round log K
// values, the input totals, the definitions of alkalinity, ionic strength and charge
// balance, or the record the function names.
#include <cmath>
#include <memory>
#include <string>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "basic_run.h"
#include "chemistry/chemistry.h"
#include "common/common.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "solver/solver.h"

namespace vorlian {
namespace {

// The convergence tolerance of the iteration (KNOBS -convergence_tolerance default); mass
// balances close to it relative to the total.
constexpr double t_conv = 1e-8;
// Sums and quotients of the same stored numbers differ only by rounding.
constexpr double rounding = 1e-12;

// Sodium chloride with calcium carbonate at a fixed pH of 8 (mmol/kgw), and the ion pair
// Na2Cl2 whose name ends in a digit that also occurs earlier in it.
const std::string na_cl_carbonate =
    "SOLUTION_SPECIES\n"
    "2 Na+ + 2 Cl- = Na2Cl2\n"
    "    -log_k -3.0\n"
    "SOLUTION 1\n"
    "    pH 8\n"
    "    Na 10\n"
    "    Cl 10\n"
    "    Ca 1\n"
    "    C(4) 2\n"
    "SOLUTION 2\n"
    "    temp 50\n"
    "    pH 8\n"
    "    Na 10\n"
    "    Cl 10\n"
    "    Ca 1\n"
    "    C(4) 2\n"
    "EQUILIBRIUM_PHASES 1\n"
    "    Calcite 0 0.5\n"
    "END\n";

class ChemistryFunctions : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
        load(na_cl_carbonate);
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    // Reads the teaching database, then `input` as the first simulation, and runs the
    // consistency pass.
    void load(const std::string& input) {
        use_input_text(read_file(source_path("tests/data/test.dat")));
        reading_database = true;
        ASSERT_EQ(read_simulation(), 1);
        reading_database = false;
        ASSERT_EQ(input_error_count, 0) << capture->text();
        simulation_number = 1;
        use_input_text(input);
        read_simulation();
        ASSERT_EQ(input_error_count, 0) << capture->text();
        ASSERT_TRUE(consistency_pass()) << capture->text();
    }

    // The initial calculation of solution `n`, leaving its model in place for the functions.
    void speciate(const int n) {
        program_state = initial_solution;
        int index = 0;
        use.solution.ptr = solution_bsearch(n, index);
        ASSERT_NE(use.solution.ptr, nullptr);
        use.solution.in = true;
        use.solution.n_user = n;
        setup_model();
        update_log_k(use.solution.ptr->temp_c);
        set(true);
        ASSERT_TRUE(solve_model()) << capture->text();
        ASSERT_TRUE(report_unconverged()) << capture->text();
        compute_solution_totals();
    }

    std::unique_ptr<capture_output> capture;
};

// Value of a BASIC expression, through SAVE; `screen` receives the messages of the run.
double value_of(const std::string& expression, std::string* screen = nullptr) {
    basic_save_value = -99999999.0;
    // Messages then start at the beginning of a line, as after any status line.
    status_line_open = false;
    const basic_run run = run_basic("10 SAVE " + expression);
    EXPECT_EQ(0, run.run_status) << expression << "\n" << run.screen;
    if (screen != nullptr) {
        *screen = run.screen;
    }
    return basic_save_value;
}

// Aqueous species of the model (ions and H+), the ones that carry charge in solution.
bool is_solute(const species* s) {
    return s->species_type == type_aq || s->species_type == type_hplus;
}

TEST_F(ChemistryFunctions, ActivitiesFollowTheLawOfMassAction) {
    speciate(1);
    // Equilibrium constants of the database at 25 C: HCO3- (log K 10), CO2 (16), OH- (-14)
    // and NaCl (-0.5). The quotients of the activities reached must equal them to the
    // convergence of the iteration (the master activities are exact; the complexes follow by
    // mass action, so only rounding remains).
    struct mass_action_case {
        const char* quotient;
        double log_k;
    };
    const mass_action_case cases[] = {
        {"ACT(\"HCO3-\") / (ACT(\"CO3-2\") * ACT(\"H+\"))", 10.0},
        {"ACT(\"CO2\") * ACT(\"H2O\") / (ACT(\"CO3-2\") * ACT(\"H+\") ^ 2)", 16.0},
        {"ACT(\"OH-\") * ACT(\"H+\") / ACT(\"H2O\")", -14.0},
        {"ACT(\"NaCl\") / (ACT(\"Na+\") * ACT(\"Cl-\"))", -0.5},
        {"ACT(\"Na2Cl2\") / (ACT(\"Na+\") ^ 2 * ACT(\"Cl-\") ^ 2)", -3.0},
        {"10 ^ (LA(\"HCO3-\") - LA(\"CO3-2\") - LA(\"H+\"))", 10.0},
    };
    for (const mass_action_case& c : cases) {
        SCOPED_TRACE(c.quotient);
        expect_close(c.log_k, std::log10(value_of(c.quotient)), 0.0, 1e-9);
    }
}

TEST_F(ChemistryFunctions, CarbonateRatioFollowsLogKAndPh) {
    speciate(1);
    // m(HCO3-) / m(CO3-2) = K1 a(H+) g(CO3-2) / g(HCO3-) with K1 = 10^10 and a(H+) = 10^-8.
    // Both ions have a = 5.4 A and b = 0 in the database; the extended Debye-Hueckel
    // equation with the tabulated A = 0.5091 and B = 0.3283 (4 digits) gives the
    // coefficients to about 3e-5 in log gamma, so the ratio holds to 2e-4 relative.
    const double mu = value_of("MU");
    const double r = std::sqrt(mu);
    const auto log_gamma = [&](const double z) {
        return -0.5091 * z * z * r / (1.0 + 0.3283 * 5.4 * r);
    };
    const double expected = 1e10 * 1e-8 * std::pow(10.0, log_gamma(2.0) - log_gamma(1.0));
    expect_close(expected, value_of("MOL(\"HCO3-\") / MOL(\"CO3-2\")"), 2e-4);
    // pH 8 is imposed: the activity of H+ is exact.
    expect_close(-8.0, value_of("LA(\"H+\")"), 0.0, rounding);
    expect_close(1e-8, value_of("ACT(\"H+\")"), 1e-12);
}

TEST_F(ChemistryFunctions, TotalsAreTheInputMolalities) {
    speciate(1);
    struct total_case {
        const char* name;
        double molality;  // mol/kgw, as entered in mmol/kgw
    };
    const total_case cases[] = {
        {"Na", 0.010},   {"Cl", 0.010},
        {"Ca", 0.001},   {"C", 0.002},  // the element sums its valence states
        {"C(4)", 0.002},                // the valence state itself
        {"S", 0.0},                     // no sulfur was entered
    };
    for (const total_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string screen;
        const double tot = value_of(std::string("TOT(\"") + c.name + "\")", &screen);
        // Ten times the convergence tolerance of the mass balances.
        expect_close(c.molality, tot, 10 * t_conv, 1e-20);
        EXPECT_EQ("", without_locations(screen));
    }
    // One kilogram of water is the default of a solution, for "water" in any case.
    expect_close(1.0, value_of("TOT(\"water\")"), rounding);
    expect_close(1.0, value_of("TOT(\"WATER\")"), rounding);
}

TEST_F(ChemistryFunctions, TotalHydrogenAndOxygenCountEveryAtom) {
    speciate(1);
    // Atoms of H and O in every aqueous species (water included) from their formulas.
    double h = 0.0;
    double o = 0.0;
    for (const species* s : model_species) {
        if (s->species_type == type_ex || s->species_type == type_surf) {
            continue;
        }
        h += elt_list_coef(s->composition, "H") * s->moles;
        o += elt_list_coef(s->composition, "O") * s->moles;
    }
    // Water dominates: 2 / 0.018 kg/mol = 111.1 mol of H per kg of water.
    expect_close(h, value_of("TOT(\"H\")"), 1e-12);
    expect_close(o, value_of("TOT(\"O\")"), 1e-12);
    EXPECT_GT(value_of("TOT(\"H\")"), 111.0);
    // "h" is not the exact name of total hydrogen: it is looked up as the master species H,
    // whose valence states H(0) and H(1) hold the solutes' hydrogen, not the water's.
    std::string screen;
    EXPECT_LT(value_of("TOT(\"h\")", &screen), 1.0);
    EXPECT_EQ("", without_locations(screen));
}

TEST_F(ChemistryFunctions, UnknownMasterSpeciesWarns) {
    speciate(1);
    std::string screen;
    EXPECT_EQ(0.0, value_of("TOT(\"Zz\")", &screen));
    EXPECT_EQ("WARNING: Can not find definition for master species, Zz.\n",
              without_locations(screen));
}

TEST_F(ChemistryFunctions, SpeciesAbsentFromTheModelGiveNeutralValues) {
    speciate(1);
    struct absent_case {
        const char* expression;
        double value;
    };
    // Fe+2 and SO4-2 exist in the database but the solution has no iron or sulfur; Xx+ and
    // "ca+2" (species names are exact) do not exist at all. None of this is an error.
    const absent_case cases[] = {
        {"ACT(\"Fe+2\")", 1e-99},
        {"LA(\"Fe+2\")", -99.99},
        {"LM(\"SO4-2\")", -99.99},
        {"MOL(\"SO4-2\")", 1e-99},
        {"ACT(\"Xx+\")", 1e-99},
        {"LA(\"Xx+\")", -99.99},
        {"LM(\"Xx+\")", -99.99},
        {"MOL(\"Xx+\")", 1e-99},
        {"MOL(\"ca+2\")", 1e-99},
        {"LM(\"e-\")", -99.99},
        {"MOL(\"e-\")", 1e-99},
        {"ACT(\"NaX\")", 1e-99},
        {"LK_SPECIES(\"Xx+\")", -999.99},
        {"LK_PHASE(\"Xx\")", -999.99},
        {"LK_NAMED(\"nothing\")", -999.99},
    };
    for (const absent_case& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string screen;
        EXPECT_EQ(c.value, value_of(c.expression, &screen));
        EXPECT_EQ("", without_locations(screen));
    }
}

TEST_F(ChemistryFunctions, WaterAndElectron) {
    speciate(1);
    // The database's water weighs 18 g/mol (H 1, O 16): 1000 / 18 mol per kg of water.
    const double water_moles = 1000.0 / 18.0;
    expect_close(water_moles, value_of("MOL(\"H2O\")"), 1e-12);
    expect_close(std::log10(water_moles), value_of("LM(\"H2O\")"), 0.0, 1e-12);
    // 13 mmol of solutes lower the activity of water by about 0.018 * 0.013 = 2.4e-4.
    const double a_water = value_of("ACT(\"H2O\")");
    EXPECT_LT(a_water, 1.0);
    EXPECT_GT(a_water, 0.999);
    expect_close(std::log10(a_water), value_of("LA(\"H2O\")"), 0.0, 1e-12);
    // The default pe of a solution is 4.
    expect_close(-4.0, value_of("LA(\"e-\")"), 0.0, rounding);
    expect_close(1e-4, value_of("ACT(\"e-\")"), 1e-12);
}

TEST_F(ChemistryFunctions, SaturationIndicesAreLogIapMinusLogK) {
    speciate(1);
    struct si_case {
        const char* phase;
        const char* log_iap;  // BASIC expression of log IAP
        double log_k;         // of the dissolution reaction at 25 C
    };
    const si_case cases[] = {
        {"Calcite", "LA(\"Ca+2\") + LA(\"CO3-2\")", -8.5},
        {"calcite", "LA(\"Ca+2\") + LA(\"CO3-2\")", -8.5},  // phase names ignore case
        {"Halite", "LA(\"Na+\") + LA(\"Cl-\")", 1.5},
        {"CO2(g)", "LA(\"CO2\")", -1.5},
    };
    for (const si_case& c : cases) {
        SCOPED_TRACE(c.phase);
        const double expected = value_of(c.log_iap) - c.log_k;
        const std::string name = std::string("(\"") + c.phase + "\")";
        expect_close(expected, value_of("SI" + name), 0.0, 1e-12);
        expect_close(std::pow(10.0, expected), value_of("SR" + name), 1e-11);
        expect_close(c.log_k, value_of("LK_PHASE" + name), 0.0, 1e-12);
    }
    // Gypsum exists, but without sulfur it is not part of the model.
    std::string screen;
    EXPECT_EQ(-99.99, value_of("SI(\"Gypsum\")", &screen));
    EXPECT_EQ(0.0, value_of("SR(\"Gypsum\")", &screen));
    EXPECT_EQ("", without_locations(screen));
    // A name that is no phase at all.
    EXPECT_EQ(-99.0, value_of("SI(\"Unobtainium\")", &screen));
    EXPECT_EQ("WARNING: Mineral Unobtainium, not found.\n", without_locations(screen));
    EXPECT_EQ(1e-99, value_of("SR(\"Unobtainium\")", &screen));
    EXPECT_EQ("WARNING: Mineral Unobtainium, not found.\n", without_locations(screen));
}

TEST_F(ChemistryFunctions, LogKFollowsTheTemperature) {
    speciate(2);
    // 50 C. Van't Hoff: log K(T) = log K(25) - dH / (R ln 10) (1/T - 1/298.15), with
    // R = 8.314462618e-3 kJ/(mol K). The program's R (from R T = 2.479027805 kJ/mol at
    // 298.15 K) differs by 3e-5 relative: 2.2e-5 on the 0.76 temperature term of OH-.
    const double tk = 323.15;
    const auto vant_hoff = [&](const double log_k, const double delta_h_kj) {
        return log_k - delta_h_kj / (8.314462618e-3 * std::log(10.0)) * (1.0 / tk - 1.0 / 298.15);
    };
    const double kcal = 4.184;  // kJ per kcal
    expect_close(vant_hoff(-8.5, -2.0 * kcal), value_of("LK_PHASE(\"Calcite\")"), 0.0, 5e-5);
    expect_close(vant_hoff(10.0, -3.5 * kcal), value_of("LK_SPECIES(\"HCO3-\")"), 0.0, 5e-5);
    expect_close(vant_hoff(-14.0, 56.0), value_of("LK_SPECIES(\"OH-\")"), 0.0, 5e-5);
    // Without enthalpy the log K stays.
    expect_close(-0.5, value_of("LK_SPECIES(\"NaCl\")"), 0.0, 1e-12);
    // XconstantX, the named expression every run has, is the constant 1.
    expect_close(1.0, value_of("LK_NAMED(\"XconstantX\")"), 0.0, 1e-12);
    // The saturation index uses the log K at the temperature of the solution.
    const double iap = value_of("LA(\"Ca+2\") + LA(\"CO3-2\")");
    expect_close(iap - vant_hoff(-8.5, -2.0 * kcal), value_of("SI(\"Calcite\")"), 0.0, 5e-5);
    expect_close(50.0, value_of("TC"), 0.0, 1e-12);
    expect_close(323.15, value_of("TK"), 0.0, 1e-12);
}

TEST_F(ChemistryFunctions, SolutionPropertiesFollowTheirDefinitions) {
    speciate(1);
    double mu = 0.0;
    double charge = 0.0;
    double ions = 0.0;
    for (const species* s : model_species) {
        if (is_solute(s)) {
            mu += 0.5 * s->charge * s->charge * s->moles / mass_water_aq;
            charge += s->charge * s->moles;
            ions += std::fabs(s->charge * s->moles);
        }
    }
    // The ionic strength lags the last step of the iteration by less than its tolerance.
    expect_close(mu, value_of("MU"), 1e-6);
    expect_close(charge, value_of("CHARGE_BALANCE"), 0.0, 1e-15);
    expect_close(100.0 * charge / ions, value_of("PERCENT_ERROR"), 1e-9, 1e-12);
    // Alkalinity: 2 for each carbonate ion, 1 for bicarbonate and hydroxide, -1 for H+; the
    // complexes keep the alkalinity of their carbonate part.
    const double alk = value_of(
        "2 * (MOL(\"CO3-2\") + MOL(\"CaCO3\")) + MOL(\"HCO3-\") + MOL(\"CaHCO3+\") + "
        "MOL(\"OH-\") - MOL(\"H+\")");
    expect_close(alk, value_of("ALK"), 1e-12);
    // At pH 8 nearly all carbon is bicarbonate: the alkalinity is close to the 2 mmol of C.
    expect_close(0.002, value_of("ALK"), 0.05);
    expect_close(25.0, value_of("TC"), 0.0, 1e-12);
    expect_close(298.15, value_of("TK"), 0.0, 1e-12);
}

TEST_F(ChemistryFunctions, SumSpeciesMatchesTemplates) {
    speciate(1);
    const double w = mass_water_aq;
    const auto moles = [&](const char* name) {
        return value_of(std::string("MOL(\"") + name + "\")") * w;
    };
    struct sum_case {
        const char* expression;
        double expected;
    };
    const sum_case cases[] = {
        // "*" matches every species: the element sums are the totals.
        {"SUM_SPECIES(\"*\", \"Ca\")", 0.001},
        {"SUM_SPECIES(\"*\", \"C\")", 0.002},
        {"SUM_SPECIES(\"*\", \"Na\")", 0.010},
        // Begins with Ca: the calcium species; only CaCO3 and CaHCO3+ hold carbon.
        {"SUM_SPECIES(\"Ca*\", \"C\")", moles("CaCO3") + moles("CaHCO3+")},
        // Contains CO3: moles of every such species.
        {"SUM_SPECIES(\"*CO3*\")",
         moles("CO3-2") + moles("HCO3-") + moles("CaCO3") + moles("CaHCO3+")},
        // Ends with a minus sign.
        {"SUM_SPECIES(\"*-\")", moles("Cl-") + moles("HCO3-") + moles("OH-")},
        // Ends with 2: Na2Cl2 also has a 2 after its Na, and still ends with 2.
        {"SUM_SPECIES(\"*2\", \"Na\")", 2.0 * moles("Na2Cl2")},
        // Exact name.
        {"SUM_SPECIES(\"CO3-2\")", moles("CO3-2")},
        {"SUM_SPECIES(\"CO3-2\", \"O\")", 3.0 * moles("CO3-2")},
        // Charges written as repeated signs are the same names: CO3-- is CO3-2, Ca++ is Ca+2.
        {"SUM_SPECIES(\"CO3--\")", moles("CO3-2")},
        {"SUM_SPECIES(\"Ca++\", \"Ca\")", moles("Ca+2")},
        {"SUM_SPECIES(\"*++\")", moles("Ca+2")},
        // White space is removed from names and templates.
        {"SUM_SPECIES(\" Ca *\", \"C\")", moles("CaCO3") + moles("CaHCO3+")},
        // A group makes Na stand for Ca: NaCl reads as CaCl.
        {"SUM_SPECIES(\"{Ca,Na}Cl\")", moles("NaCl")},
        {"SUM_SPECIES(\"{Ca,Na}*\", \"Cl\")", moles("NaCl") + 2.0 * moles("Na2Cl2")},
        // Names that match nothing.
        {"SUM_SPECIES(\"Zz*\")", 0.0},
        {"SUM_SPECIES(\"*\", \"Zz\")", 0.0},
    };
    for (const sum_case& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string screen;
        // Element sums close with the mass balances (10 t); the others are sums of the
        // same moles.
        expect_close(c.expected, value_of(c.expression, &screen), 10 * t_conv, 1e-20);
        EXPECT_EQ("", without_locations(screen));
    }
}

TEST_F(ChemistryFunctions, BadTemplateGroupsAreReported) {
    speciate(1);
    std::string screen;
    EXPECT_EQ(0.0, value_of("SUM_SPECIES(\"{}Cl\")", &screen));
    EXPECT_EQ("ERROR: Expecting a nonempty list of element names in isotope sum. {}Cl\n",
              without_locations(screen));
    EXPECT_EQ(0, input_error_count);
    // An unclosed group is an input error; the rest of the template is compared as written.
    EXPECT_EQ(0.0, value_of("SUM_SPECIES(\"{Ca,Na\")", &screen));
    EXPECT_EQ("ERROR: No matching bracket (}) in isotope template string {Ca,Na\n",
              without_locations(screen));
    EXPECT_EQ(1, input_error_count);
}

TEST_F(ChemistryFunctions, CalculationPosition) {
    speciate(1);
    struct position_case {
        const char* expression;
        double value;
    };
    // An initial solution calculation of solution 1 in simulation 1: no step, no time, no
    // reaction and no transport cell.
    const position_case cases[] = {
        {"CELL_NO", 1.0},  {"SIM_NO", 1.0},     {"STEP_NO", 0.0}, {"RXN", 0.0},
        {"SIM_TIME", 0.0}, {"TOTAL_TIME", 0.0}, {"DIST", 0.0},
    };
    for (const position_case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(c.value, value_of(c.expression));
    }
}

TEST_F(ChemistryFunctions, BatchReactionPosition) {
    speciate(1);
    program_state = batch_reaction;
    reaction_step = 3;
    step_amount = 0.25;
    use.irrev.in = true;
    use.mix.in = true;
    use.mix.n_user = 7;
    EXPECT_EQ(3.0, value_of("STEP_NO"));
    EXPECT_EQ(0.25, value_of("RXN"));
    EXPECT_EQ(7.0, value_of("CELL_NO"));  // the mix stands for the solution
    use.mix.in = false;
    EXPECT_EQ(1.0, value_of("CELL_NO"));
    // Without an irreversible reaction no moles are added.
    use.irrev.in = false;
    EXPECT_EQ(0.0, value_of("RXN"));
    // With kinetics the simulation time is the time the integration reached.
    use.kinetics.in = true;
    current_simulation_time = 600.0;
    EXPECT_EQ(600.0, value_of("SIM_TIME"));
    EXPECT_EQ(600.0, value_of("TOTAL_TIME"));
}

TEST_F(ChemistryFunctions, EquilibriumPhaseAmounts) {
    speciate(1);
    std::string screen;
    // No assemblage in use.
    EXPECT_EQ(0.0, value_of("EQUI(\"Calcite\")", &screen));
    // The assemblage of the input, 0.5 mol of calcite; names ignore case.
    int index = 0;
    use.pp_assemblage.in = true;
    use.pp_assemblage.n_user = 1;
    use.pp_assemblage.ptr = pp_assemblage_bsearch(1, index);
    ASSERT_NE(use.pp_assemblage.ptr, nullptr);
    EXPECT_EQ(0.5, value_of("EQUI(\"calcite\")"));
    EXPECT_EQ(0.0, value_of("EQUI(\"Gypsum\")"));
    // A pure-phase unknown of the model takes precedence; a negative amount left by the
    // iteration reads, and becomes, 0.
    auto u = std::make_unique<unknown>();
    u->kind = pure_phase_unknown;
    u->phase = phase_find("Calcite");
    u->amount = -1e-15;
    unknown* const calcite = u.get();
    unknowns.push_back(std::move(u));
    EXPECT_EQ(0.0, value_of("EQUI(\"CALCITE\")"));
    EXPECT_EQ(0.0, calcite->amount);
    calcite->amount = 0.125;
    EXPECT_EQ(0.125, value_of("EQUI(\"Calcite\")"));
    EXPECT_EQ("", without_locations(screen));
}

TEST_F(ChemistryFunctions, ReactantsNotInUseGiveZero) {
    speciate(1);
    const char* const expressions[] = {
        "GAS(\"CO2(g)\")",       "SUM_GAS(\"*\")",   "SUM_GAS(\"*\", \"C\")", "KIN(\"Calcite\")",
        "S_S(\"Calcite\")",      "MISC1(\"Ca_ss\")", "MISC2(\"Ca_ss\")",      "SUM_s_s(\"Ca_ss\")",
        "SURF(\"Ca\", \"Hfo\")", "SURF(\"Ca\")",     "EDL(\"psi\", \"Hfo\")", "EDL(\"charge\")",
    };
    for (const char* expression : expressions) {
        SCOPED_TRACE(expression);
        std::string screen;
        EXPECT_EQ(0.0, value_of(expression, &screen));
        EXPECT_EQ("", without_locations(screen));
    }
}

TEST_F(ChemistryFunctions, KineticReactants) {
    speciate(1);
    kinetics& k = kinetics_store(1);
    kinetic_reactant r;
    r.rate_name = "Calcite";
    r.m = 0.25;
    k.reactants.push_back(r);
    use.kinetics.in = true;
    use.kinetics.n_user = 1;
    use.kinetics.ptr = &k;
    std::string screen;
    // While an initial solution is calculated no kinetic reactant takes part: KIN is 0, and
    // no warning is due.
    program_state = initial_solution;
    EXPECT_EQ(0.0, value_of("KIN(\"calcite\")", &screen));
    EXPECT_EQ("", without_locations(screen));
    program_state = batch_reaction;
    EXPECT_EQ(0.25, value_of("KIN(\"calcite\")", &screen));
    EXPECT_EQ("", without_locations(screen));
    EXPECT_EQ(0.0, value_of("KIN(\"Quartz\")", &screen));
    EXPECT_EQ("WARNING: No data for rate Quartz in KINETICS keyword.\n", without_locations(screen));
}

TEST_F(ChemistryFunctions, GasComponents) {
    speciate(1);
    gas_phase& g = gas_phase_store(1);
    const struct {
        const char* name;
        double amount;
    } gases[] = {{"CO2(g)", 0.3}, {"O2(g)", 0.2}, {"H2(g)", 0.1}};
    for (const auto& gas : gases) {
        gas_component c;
        c.name = gas.name;
        c.phase = phase_find(gas.name);
        ASSERT_NE(c.phase, nullptr);
        c.phase->working_amount = gas.amount;
        g.components.push_back(c);
    }
    use.gas_phase.in = true;
    use.gas_phase.ptr = &g;
    struct gas_case {
        const char* expression;
        double value;
    };
    const gas_case cases[] = {
        {"GAS(\"co2(g)\")", 0.3},
        {"GAS(\"N2(g)\")", 0.0},
        {"SUM_GAS(\"*\")", 0.6},
        {"SUM_GAS(\"*O2*\")", 0.5},
        {"SUM_GAS(\"*\", \"O\")", 2 * 0.3 + 2 * 0.2},
        {"SUM_GAS(\"H2*\", \"H\")", 2 * 0.1},
    };
    for (const gas_case& c : cases) {
        SCOPED_TRACE(c.expression);
        expect_close(c.value, value_of(c.expression), 1e-15);
    }
}

TEST_F(ChemistryFunctions, SolidSolutionComponents) {
    speciate(1);
    s_s_assemblage& a = s_s_assemblage_store(1);
    s_s ss;
    ss.name = "Ca_ss";
    ss.present = true;
    ss.has_gap = true;
    ss.gap_low = 0.1;
    ss.gap_high = 0.8;
    for (const auto& [name, moles] : {std::pair<const char*, double>{"Calcite", 0.4},
                                      std::pair<const char*, double>{"Siderite", 0.1}}) {
        s_s_component c;
        c.name = name;
        c.phase = phase_find(name);
        c.moles = moles;
        ss.components.push_back(c);
    }
    s_s without_gap;
    without_gap.name = "Other_ss";
    a.solid_solutions = {ss, without_gap};
    use.s_s_assemblage.in = true;
    use.s_s_assemblage.ptr = &a;
    struct ss_case {
        const char* expression;
        double value;
    };
    const ss_case cases[] = {
        {"S_S(\"siderite\")", 0.1},          {"S_S(\"Gypsum\")", 0.0},
        {"SUM_s_s(\"ca_ss\")", 0.5},         {"SUM_s_s(\"Ca_ss\", \"C\")", 0.5},
        {"SUM_s_s(\"Ca_ss\", \"Fe\")", 0.1}, {"SUM_s_s(\"Ca_ss\", \"O\")", 1.5},
        {"MISC1(\"Ca_ss\")", 0.1},           {"MISC2(\"CA_SS\")", 0.8},
        {"MISC1(\"Other_ss\")", 1.0},        {"MISC2(\"Other_ss\")", 1.0},
        {"MISC1(\"None_ss\")", 0.0},
    };
    for (const ss_case& c : cases) {
        SCOPED_TRACE(c.expression);
        expect_close(c.value, value_of(c.expression), 1e-15);
    }
    // A solid solution that is not present holds nothing.
    a.solid_solutions[0].present = false;
    EXPECT_EQ(0.0, value_of("S_S(\"Calcite\")"));
    EXPECT_EQ(0.0, value_of("SUM_s_s(\"Ca_ss\")"));
}

// A surface Hfo in use with one potential unknown, as the model setup makes it.
class SurfaceFunctions : public ChemistryFunctions {
protected:
    void add_surface(const bool electrostatic, const bool diffuse) {
        speciate(1);
        surface& s = surface_store(1);
        s.electrostatic = electrostatic;
        s.diffuse_layer = diffuse;
        surface_charge record;
        record.name = "Hfo";
        record.specific_area = 600.0;
        record.grams = 2.0;
        record.mass_water = 0.01;
        record.g_entries = {{0.0, 0.0, 0.0, 0.0}, {1.0, 0.5, 0.0, 0.0}, {-1.0, 0.2, 0.0, 0.0}};
        s.charges = {record};
        use.surface.in = true;
        use.surface.ptr = &s;
        auto u = std::make_unique<unknown>();
        if (electrostatic) {
            u->kind = surface_potential;
            u->masters = {master_find("Hfo_psi")};
            u->charge_record = &s.charges[0];
            u->residual_sum = 1e-5;
        } else {
            u->kind = surface_sites;
            u->masters = {master_find("Hfo_w")};
        }
        ASSERT_NE(u->masters[0], nullptr);
        unknowns.push_back(std::move(u));
    }

    // Puts a surface species into the model with the given moles.
    void sorb(const char* name, const double moles) {
        species* s = species_find(name);
        ASSERT_NE(s, nullptr) << name;
        s->in_model = true;
        s->moles = moles;
        model_species.push_back(s);
    }
};

TEST_F(SurfaceFunctions, PotentialAndChargeDensity) {
    add_surface(true, false);
    master_find("Hfo_psi")->species->log_act = -2.0;
    // psi = 2 R T ln(a) / F with R = 8.314462618 J/(mol K) and F = 96485.33212 C/mol at
    // 298.15 K; the program's constant differs from these by 5e-5 relative.
    const double psi = 2.0 * 8.314462618 * 298.15 * std::log(10.0) * -2.0 / 96485.33212;
    expect_close(psi, value_of("EDL(\"psi\")"), 1e-4);
    expect_close(psi, value_of("EDL(\"PSI\", \"Hfo\")"), 1e-4);
    EXPECT_EQ(0.0, value_of("EDL(\"psi\", \"Other\")"));
    // Without a diffuse layer the charge is that of the potential unknown's equation.
    EXPECT_EQ(1e-5, value_of("EDL(\"charge\")"));
    // sigma = q F / (area x grams) in C/m2; the printed results use F = 96493.5, 8.5e-5
    // above the value used here.
    expect_close(1e-5 * 96485.33212 / 1200.0, value_of("EDL(\"sigma\")"), 2e-4);
    // Without a diffuse layer there is no layer water and no layer composition.
    EXPECT_EQ(0.0, value_of("EDL(\"water\")"));
    EXPECT_EQ(0.0, value_of("EDL(\"Na\")"));
}

TEST_F(SurfaceFunctions, DiffuseLayerComposition) {
    add_surface(true, true);
    EXPECT_EQ(0.01, value_of("EDL(\"water\")"));
    // Each solute: its molality times (layer water + bulk water x g of its charge); g is 0.5
    // for cations, 0.2 for anions and 0 for neutral species in this layer.
    const double w = mass_water_aq;
    const double na = value_of("MOL(\"Na+\")") * (0.01 + w * 0.5) +
                      value_of("MOL(\"NaCl\")") * 0.01 + 2.0 * value_of("MOL(\"Na2Cl2\")") * 0.01;
    expect_close(na, value_of("EDL(\"Na\")"), 1e-12);
    const double cl = value_of("MOL(\"Cl-\")") * (0.01 + w * 0.2) +
                      value_of("MOL(\"NaCl\")") * 0.01 + 2.0 * value_of("MOL(\"Na2Cl2\")") * 0.01;
    expect_close(cl, value_of("EDL(\"Cl\")"), 1e-12);
    EXPECT_EQ(0.0, value_of("EDL(\"Fe\")"));
}

TEST_F(SurfaceFunctions, SorbedAmountsAndChargeWithoutElectrostatics) {
    add_surface(false, false);
    sorb("Hfo_wOCa+", 2e-4);
    sorb("Hfo_wOH2+", 3e-4);
    sorb("Hfo_sO-", 1e-4);
    // Calcium on the surface: only Hfo_wOCa+ holds it.
    EXPECT_EQ(2e-4, value_of("SURF(\"Ca\", \"Hfo\")"));
    EXPECT_EQ(2e-4, value_of("SURF(\"Ca\")"));
    EXPECT_EQ(0.0, value_of("SURF(\"Ca\", \"Other\")"));
    // Oxygen: one atom in each of the three species.
    expect_close(6e-4, value_of("SURF(\"O\", \"Hfo\")"), 1e-15);
    // The charge of the sites: +2e-4 + 3e-4 - 1e-4 eq.
    expect_close(4e-4, value_of("EDL(\"charge\", \"Hfo\")"), 1e-12);
    // No potential without electrostatics.
    EXPECT_EQ(0.0, value_of("EDL(\"psi\")"));
    EXPECT_EQ(0.0, value_of("EDL(\"sigma\")"));
}

TEST_F(ChemistryFunctions, UnknownCalculatedValueIsACountedError) {
    speciate(1);
    std::string screen;
    EXPECT_EQ(-9999.999, value_of("CALC_VALUE(\"R(13C)\")", &screen));
    EXPECT_EQ("ERROR: CALC_VALUE Basic function, R(13C) not found.\n", without_locations(screen));
    EXPECT_EQ(1, input_error_count);
}

}  // namespace
}  // namespace vorlian
