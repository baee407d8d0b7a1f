// Tests of the SURFACE block, its consistency steps, the initial surface calculation, the
// explicit diffuse layer and the "Surface composition" block, checked against mass action,
// the Grahame equation and the Gouy-Chapman excess worked out independently.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/batch_fixture.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {
namespace {

// Textbook constants for the independent values (CODATA 2018; relative permittivity of water
// at 25 C as used in surface complexation).
constexpr double gas_r = 8.314462618;             // J/(mol K)
constexpr double faraday_c = 96485.33212;         // C/mol
constexpr double vacuum_eps0 = 8.8541878128e-12;  // F/m
constexpr double water_eps = 78.5;                // relative permittivity
constexpr double t25 = 298.15;                    // K

// The program works with F = 96493.5 C/mol and its own rounded R; against the constants
// above its charge and potential conversions differ by less than 1e-4 (relative). Results
// that pass through those conversions are compared within 5e-4.
constexpr double constants_tol = 5e-4;

// sigma = sqrt(8 R T eps eps0 c) sinh(F psi / 2RT), C/m2, for a 1:1 electrolyte of molality c
// (mol/kg taken as mol/L, times 1000 for mol/m3) and y = F psi / 2RT.
double grahame_sigma(const double c, const double y) {
    return std::sqrt(8.0 * gas_r * t25 * water_eps * vacuum_eps0 * 1000.0 * c) * std::sinh(y);
}

// Gouy-Chapman excess of ions of charge z (+1 or -1) of a 1:1 electrolyte of molality c per
// area of surface, mol/m2: Gamma = (2c / kappa) (exp(-z y) - 1), 1/kappa the Debye length.
double gouy_chapman_excess(const double c, const double z, const double y) {
    const double c_m3 = 1000.0 * c;
    const double debye_length =
        std::sqrt(water_eps * vacuum_eps0 * gas_r * t25 / (2.0 * faraday_c * faraday_c * c_m3));
    return 2.0 * c_m3 * debye_length * (std::exp(-z * y) - 1.0);
}

class SurfaceTest : public ReactionsTest {
public:
    // Reads and runs every simulation of `input` as the program does, with the initial
    // surface calculations; the batch reaction only when `batch`.
    void calculate(const std::string& input, const bool batch) {
        load_database();
        use_input_text(input);
        simulation_number = 1;
        while (read_simulation() != -1) {
            consistency_pass();
            const use_record selections = use;
            calculate_initial_solutions(true);
            use = selections;
            calculate_initial_exchange(true);
            calculate_initial_surfaces(true);
            if (batch) {
                calculate_batch_reactions();
            }
            ++simulation_number;
        }
    }
};

const surface* surface_numbered(const int n) {
    int index = 0;
    const surface* s = surface_bsearch(n, index);
    EXPECT_NE(s, nullptr) << "surface " << n;
    return s;
}

double surface_element(const surface& s, const std::string& name) {
    double sum = 0.0;
    for (const surface_component& c : s.components) {
        sum += elt_list_coef(c.totals, name);
    }
    return sum;
}

double g_of_charge(const struct surface_charge& c, const double z) {
    for (const g_entry& e : c.g_entries) {
        if (e.charge == z) {
            return e.g;
        }
    }
    ADD_FAILURE() << "no g entry for charge " << z;
    return 0.0;
}

const char* const nacl_water = "SOLUTION 1\n    pH 6 charge\n    Na 10\n    Cl 10\n";

// ---- The SURFACE block

TEST_F(SurfaceTest, BlockOptionsAndSharedChargeRecords) {
    read_only(
        "SURFACE 4-6 iron oxide\n"
        "    -equilibrate with solution 3\n"
        "    Hfo_sOH 5e-6 600 0.5\n"
        "    Hfo_wOH 2e-4 650 0.8\n"
        "    -diffuse_layer 2e-9\n"
        "    -only_counter_ions\n"
        "END\n");
    EXPECT_EQ(0, input_error_count) << output();
    const surface* s = surface_numbered(4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(6, s->user_number_end);
    EXPECT_EQ("iron oxide", s->description);
    EXPECT_TRUE(s->newly_defined);
    EXPECT_TRUE(s->equilibrate_with_solution);
    EXPECT_EQ(3, s->equilibrium_solution);
    EXPECT_TRUE(s->diffuse_layer);
    EXPECT_DOUBLE_EQ(2e-9, s->thickness);
    EXPECT_TRUE(s->only_counter_ions);
    EXPECT_TRUE(s->electrostatic);
    // Strong and weak sites of Hfo share one charge record; the second line's area and mass
    // replace the first's.
    ASSERT_EQ(1u, s->charges.size());
    EXPECT_EQ("Hfo", s->charges[0].name);
    EXPECT_DOUBLE_EQ(650.0, s->charges[0].specific_area);
    EXPECT_DOUBLE_EQ(0.8, s->charges[0].grams);
    ASSERT_EQ(2u, s->components.size());
    // Totals are the site formula times the moles of sites: Hfo_wOH has one O and one H.
    const surface_component& weak = s->components[1];
    EXPECT_EQ("Hfo_wOH", weak.formula);
    EXPECT_DOUBLE_EQ(2e-4, weak.moles);
    EXPECT_DOUBLE_EQ(2e-4, elt_list_coef(weak.totals, "Hfo_w"));
    EXPECT_DOUBLE_EQ(2e-4, elt_list_coef(weak.totals, "O"));
    EXPECT_DOUBLE_EQ(2e-4, elt_list_coef(weak.totals, "H"));
    EXPECT_EQ(0, weak.charge);
    // The first surface of a simulation is the one the batch reaction uses.
    EXPECT_TRUE(use.surface.in);
    EXPECT_EQ(4, use.surface.n_user);
}

TEST_F(SurfaceTest, DefaultsOfTheBlock) {
    struct defaults_case {
        const char* input;
        bool diffuse;
        double thickness;
        bool electrostatic;
        double area;
        double grams;
    };
    const defaults_case cases[] = {
        // Sites in moles without area: 600 m2/g and no mass, so only -no_edl makes it valid.
        {"SURFACE 1\n    Hfo_wOH 1e-3\n    -no_edl\nEND\n", false, 1e-8, false, 600.0, 0.0},
        {"SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -diff\nEND\n", true, 1e-8, true, 600.0, 1.0},
        {"SURFACE 1\n    Hfo_wOH 1e-3 5 2\n    -no_electrostatic\nEND\n", false, 1e-8, false, 5.0,
         2.0},
    };
    for (const defaults_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read_only(c.input);
        EXPECT_EQ(0, input_error_count) << output();
        const surface* s = surface_numbered(1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(c.diffuse, s->diffuse_layer);
        EXPECT_DOUBLE_EQ(c.thickness, s->thickness);
        EXPECT_EQ(c.electrostatic, s->electrostatic);
        ASSERT_EQ(1u, s->charges.size());
        EXPECT_DOUBLE_EQ(c.area, s->charges[0].specific_area);
        EXPECT_DOUBLE_EQ(c.grams, s->charges[0].grams);
        EXPECT_FALSE(s->equilibrate_with_solution);
    }
}

// A bad block: the messages it must give and the number of input errors it counts.
struct bad_surface_case {
    const char* input;
    std::vector<const char*> messages;
    int errors;
};

TEST_F(SurfaceTest, BadInputIsNamedAndCounted) {
    const bad_surface_case cases[] = {
        {"SURFACE 1\n    hfo_wOH 1e-3 600 1\nEND\n",
         {"Expected surface name to begin with a capital letter.", "hfo_wOH 1e-3 600 1"},
         1},
        {"SURFACE 1\n    Hfo_wOH\n    -no_edl\nEND\n",
         {"Expected concentration of surface, mineral name, or kinetic reaction name.",
          "    Hfo_wOH"},
         1},
        {"SURFACE 1\n    -equilibrate solution\n    Hfo_wOH 1e-3 600 1\nEND\n",
         {"Expected a solution number with which to equilibrate surface.", "solution"},
         1},
        // get_option reports the unknown option itself; the block adds its own error.
        {"SURFACE 1\n    -bogus\n    Hfo_wOH 1e-3 600 1\nEND\n",
         {"Unknown option.", "Unknown input in SURFACE keyword."},
         2},
        {"SURFACE 1\n    Hfo_wOH Fe(OH)3(a) mineral 0.1\nEND\n",
         {"Character string expected to be 'equilibrium_phase' or 'kinetics' to relate surface "
          "to mineral or kinetic reaction."},
         1},
        {"SURFACE 1\n    Hfo_wOH Fe(OH)3(a) equilibrium_phase much\nEND\n",
         {"Expected a coefficient to relate surface to mineral or kinetic reaction."},
         1},
        {"SURFACE 1\n    Hfo_wOH Fe(OH)3(a)\nEND\n",
         {"Expected a coefficient to relate surface to mineral or kinetic reaction."},
         1},
        // Sites fixed in moles without area and mass on a charged surface.
        {"SURFACE 1\n    Hfo_wOH 1e-3\nEND\n", {"Surface area not defined for Hfo."}, 1},
        {"SURFACE 1\n    Hfo_wOH 1e-3 600 0\nEND\n", {"Surface area not defined for Hfo."}, 1},
        {"SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -diffuse_layer\n    -no_edl\nEND\n",
         {"Diffuse_layer and no_edl are mutually exclusive options."},
         1},
    };
    for (const bad_surface_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read_only(c.input);
        const std::string text = output();
        for (const char* message : c.messages) {
            EXPECT_NE(text.find(message), std::string::npos) << "missing: " << message << "\n"
                                                             << text;
        }
        EXPECT_EQ(c.errors, input_error_count) << text;
    }
}

// ---- Ties to pure phases and kinetic reactants

TEST_F(SurfaceTest, SitesTiedToAPhaseTakeItsAmount) {
    read_only(
        "EQUILIBRIUM_PHASES 1\n    Fe(OH)3(a) 0 0.01\n"
        "SURFACE 1\n    Hfo_wOH fe(oh)3(a) equilibrium_phase 0.2 6e4\nEND\n");
    ASSERT_EQ(0, input_error_count) << output();
    consistency_pass();
    const surface* s = surface_numbered(1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->tied_to_phases);
    const surface_component& comp = s->components[0];
    // The assemblage's spelling of the name, 0.2 mol sites per mol of 0.01 mol of phase.
    ASSERT_TRUE(comp.tied_phase.has_value());
    EXPECT_EQ("Fe(OH)3(a)", *comp.tied_phase);
    EXPECT_DOUBLE_EQ(0.2, comp.sites_per_reactant);
    EXPECT_NEAR(2e-3, elt_list_coef(comp.totals, "Hfo_w"), 1e-18);
    EXPECT_NEAR(2e-3, elt_list_coef(comp.totals, "O"), 1e-18);
    // The area is per mole of phase; the mass is the moles of phase.
    EXPECT_DOUBLE_EQ(6e4, s->charges[0].specific_area);
    EXPECT_DOUBLE_EQ(0.01, s->charges[0].grams);
    ASSERT_NE(s->charges[0].potential_master, nullptr);
    EXPECT_EQ("Hfo_psi", s->charges[0].potential_master->element->name);
}

TEST_F(SurfaceTest, SitesTiedToAKineticReactantTakeItsAmount) {
    read_only(
        "KINETICS 1\n    Ferrihydrite\n    -formula Fe(OH)3 1.0\n    -m 0.004\n"
        "SURFACE 1\n    Hfo_wOH ferrihydrite kinetics 0.5 6e4\nEND\n");
    ASSERT_EQ(0, input_error_count) << output();
    consistency_pass();
    const surface* s = surface_numbered(1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->tied_to_kinetics);
    const surface_component& comp = s->components[0];
    ASSERT_TRUE(comp.rate_name.has_value());
    EXPECT_EQ("Ferrihydrite", *comp.rate_name);
    EXPECT_FALSE(comp.tied_phase.has_value());
    EXPECT_NEAR(2e-3, elt_list_coef(comp.totals, "Hfo_w"), 1e-18);
    EXPECT_DOUBLE_EQ(0.004, s->charges[0].grams);
}

struct tie_error_case {
    const char* input;
    std::vector<const char*> messages;
    int errors;
};

TEST_F(SurfaceTest, BadTiesAreNamedAndCounted) {
    const tie_error_case cases[] = {
        {"SURFACE 1\n    Hfo_wOH Fe(OH)3(a) equilibrium_phase 0.2 6e4\nEND\n",
         {"Equilibrium_phases 1 must be defined to use surface related to mineral phase, "
          "Hfo_wOH"},
         1},
        {"EQUILIBRIUM_PHASES 1\n    Calcite 0 1\n"
         "SURFACE 1\n    Hfo_wOH Fe(OH)3(a) equilibrium_phase 0.2 6e4\nEND\n",
         {"Mineral, Fe(OH)3(a), related to surface, Hfo_wOH, not found in Equilibrium_Phases 1"},
         1},
        // 4 mol of Hfo_wOH per mol of Fe(OH)3 need 4 O and 4 H; the phase has 3 of each.
        {"EQUILIBRIUM_PHASES 1\n    Fe(OH)3(a) 0 0.01\n"
         "SURFACE 1\n    Hfo_wOH Fe(OH)3(a) equilibrium_phase 4 6e4\nEND\n",
         {"Element H in sum of surface sites,\n\tincluding Hfo_wOH * 4 mol sites/mol phase,\n\t"
          "exceeds stoichiometry in the related phase Fe(OH)3(a), Fe(OH)3.",
          "Element O in sum of surface sites"},
         2},
        {"SURFACE 1\n    Hfo_wOH Ferrihydrite kinetics 0.5 6e4\nEND\n",
         {"Kinetics 1 must be defined to use surface related to kinetic reaction, Hfo_wOH"},
         1},
        {"KINETICS 1\n    Calcite\n    -m 1\n"
         "SURFACE 1\n    Hfo_wOH Ferrihydrite kinetics 0.5 6e4\nEND\n",
         {"Kinetic reaction, Ferrihydrite, related to surface, Hfo_wOH, not found in Kinetics 1"},
         1},
        // Sites holding an element the reactant does not have, and more O than it has.
        {"KINETICS 1\n    Ferrihydrite\n    -formula FeO 1.0\n    -m 0.004\n"
         "SURFACE 1\n    Hfo_wOH Ferrihydrite kinetics 2 6e4\nEND\n",
         {"Stoichiometry of surface, Hfo_wOH * 2 mol sites/mol reactant,\n\tmust be a subset of "
          "the formula defined for the related reactant Ferrihydrite.\n\tElement H is not "
          "present in reactant formula.",
          "Coefficient of element O in surface exceeds amount present in reactant formula."},
         2},
    };
    for (const tie_error_case& c : cases) {
        SCOPED_TRACE(c.input);
        restart();
        read_only(c.input);
        ASSERT_EQ(0, input_error_count) << output();
        EXPECT_THROW(consistency_pass(), stop_run);
        const std::string text = output();
        for (const char* message : c.messages) {
            EXPECT_NE(text.find(message), std::string::npos) << "missing: " << message << "\n"
                                                             << text;
        }
        EXPECT_EQ(c.errors, input_error_count) << text;
        EXPECT_NE(text.find("Calculations terminating due to input errors."), std::string::npos);
    }
}

// ---- Initial surface calculations

TEST_F(SurfaceTest, SitesWithoutElectrostaticsFollowMassActionByHand) {
    calculate(
        "SOLUTION 1\n    pH 5\n    Na 10\n    Cl 10\n"
        "SURFACE 1\n    Hfo_wOH 1e-3\n    -no_edl\n    -equilibrate 1\nEND\n",
        false);
    ASSERT_EQ(0, input_error_count) << output();
    const surface* s = surface_numbered(1);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->newly_defined);
    // At a(H+) = 1e-5: SOH2+ / SOH = 10^7 a(H+) = 100 and SO- / SOH = 10^-9 / a(H+) = 1e-4,
    // with the sites conserved: SOH + SOH2+ + SO- = 1e-3 mol.
    const double soh = 1e-3 / (1.0 + 100.0 + 1e-4);
    const double soh2 = 100.0 * soh;
    const double so = 1e-4 * soh;
    // The site balance converges to 1e-8 of its total; mass action holds to rounding.
    const double tol = 10 * 1e-8;
    expect_close(1e-3, surface_element(*s, "Hfo_w"), tol);
    expect_close(soh + 2.0 * soh2, surface_element(*s, "H"), tol);
    expect_close(1e-3, surface_element(*s, "O"), tol);
    expect_close(soh2 - so, s->components[0].charge_balance, tol);
    expect_close(soh2, species_find("Hfo_wOH2+")->moles, tol);
    expect_close(so, species_find("Hfo_wO-")->moles, tol);
}

TEST_F(SurfaceTest, ChargedSurfaceFollowsTheGrahameEquation) {
    calculate(
        std::string(nacl_water) + "SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -equilibrate 1\nEND\n",
        false);
    ASSERT_EQ(0, input_error_count) << output();
    const surface* s = surface_numbered(1);
    const solution* w = solution_numbered(1);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(w, nullptr);
    const struct surface_charge& c = s->charges[0];
    // The stored charge and potential: sigma = q F / A with the surface charge q in eq and
    // y = F psi / 2RT = ln10 x log activity of the potential species.
    const double sigma = c.charge_balance * faraday_c / 600.0;
    const double y = std::log(10.0) * c.log_activity;
    EXPECT_GT(sigma, 0.0);  // below the zero point of charge at pH 8
    expect_close(grahame_sigma(w->ionic_strength, y), sigma, constants_tol);
    // The potential's surface charge is that of the surface species.
    expect_close(s->components[0].charge_balance, c.charge_balance, 1e-7);
}

TEST_F(SurfaceTest, DiffuseLayerHoldsTheGouyChapmanExcess) {
    calculate(std::string(nacl_water) +
                  "SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -equilibrate 1\n"
                  "    -diffuse_layer\nEND\n",
              false);
    ASSERT_EQ(0, input_error_count) << output();
    const surface* s = surface_numbered(1);
    ASSERT_NE(s, nullptr);
    const struct surface_charge& c = s->charges[0];
    const double q = s->components[0].charge_balance;  // charge of the surface species, eq
    const double y = std::log(10.0) * c.log_activity;
    const double na = species_find("Na+")->moles;  // molality: 1 kg of water
    const double cl = species_find("Cl-")->moles;
    ASSERT_GT(q, 0.0);
    // The surface charge and potential obey the Grahame equation, here as the result of
    // integrating the charge of the layer rather than as the model's equation.
    expect_close(grahame_sigma(na, y), q * faraday_c / 600.0, constants_tol);
    // Counter-ions (Cl-) are enriched and co-ions (Na+) depleted next to a positive surface,
    // each as the Gouy-Chapman profile gives; g is the excess per mole in the bulk water.
    const double g_cl = g_of_charge(c, -1.0);
    const double g_na = g_of_charge(c, 1.0);
    EXPECT_GT(g_cl, 0.0);
    EXPECT_LT(g_na, 0.0);
    expect_close(gouy_chapman_excess(cl, -1.0, y) * 600.0, g_cl * cl, constants_tol);
    expect_close(gouy_chapman_excess(na, 1.0, y) * 600.0, g_na * na, constants_tol);
    // The layer's water, 600 m2 x 1e-8 m = 6e-6 m3 = 6 g, is 1/3 mol of H2O at 18 g/mol.
    // With it the layer carries the counter-charge of the surface: Na - Cl = -q, to 1e-4
    // (H+ and OH- at 1e-7 mol/kg add about 1e-5 of the charge, and the charge equation
    // converges to about 1e-9 eq).
    expect_close(6e-3, c.mass_water, 1e-12);
    expect_close(1.0 / 3.0, elt_list_coef(c.diffuse_layer_totals, "O"), 1e-6);
    const double layer_charge =
        elt_list_coef(c.diffuse_layer_totals, "Na") - elt_list_coef(c.diffuse_layer_totals, "Cl");
    expect_close(-q, layer_charge, 1e-4);
    // The printed listing shows the same layer.
    const std::string text = output();
    EXPECT_NE(text.find("\tKg water in diffuse layer: 6.000000e-03\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Surface + diffuse layer charge, eq"), std::string::npos);
}

TEST_F(SurfaceTest, OnlyCounterIonsLeaveCoIonsOutOfTheLayer) {
    calculate(std::string(nacl_water) +
                  "SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -equilibrate 1\n"
                  "    -diffuse_layer\n    -only_counter_ions\nEND\n",
              false);
    ASSERT_EQ(0, input_error_count) << output();
    const surface* s = surface_numbered(1);
    ASSERT_NE(s, nullptr);
    const struct surface_charge& c = s->charges[0];
    ASSERT_GT(c.log_activity, 0.0);  // a positive surface: anions are the counter-ions
    EXPECT_EQ(0.0, g_of_charge(c, 1.0));
    EXPECT_GT(g_of_charge(c, -1.0), 0.0);
    // Without co-ions the counter-charge needs fewer counter-ions than the full layer but
    // still the whole surface charge: Cl excess = q.
    const double q = s->components[0].charge_balance;
    const double cl = species_find("Cl-")->moles;
    expect_close(q, g_of_charge(c, -1.0) * cl, 1e-4);
}

TEST_F(SurfaceTest, EquilibratedSurfaceLeavesItsSolutionUnchanged) {
    const char* const models[] = {"    -no_edl\n", "", "    -diffuse_layer\n"};
    for (const char* model : models) {
        SCOPED_TRACE(model);
        restart();
        calculate(
            std::string(nacl_water) +
                "SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    Hfo_sOH 2.5e-5\n    -equilibrate 1\n" +
                model + "SAVE solution 3\nEND\n",
            true);
        ASSERT_EQ(0, input_error_count) << output();
        const solution* before = solution_numbered(1);
        const solution* after = solution_numbered(3);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        // The initial calculation keeps solution 1; reacting the solution with the surface
        // that is already in equilibrium with it changes nothing. The pH and totals converge
        // to 1e-8 of their values.
        EXPECT_NEAR(before->ph, after->ph, 1e-6);
        expect_close(solution_element(*before, "Na"), solution_element(*after, "Na"), 1e-6);
        expect_close(solution_element(*before, "Cl"), solution_element(*after, "Cl"), 1e-6);
        EXPECT_EQ(0.0, solution_element(*after, "Hfo_w"));
    }
}

// Disabled until the batch store recomputes the element totals of the diffuse layer
// (sum_diffuse_layer) when it saves a surface: each incremental step now adds the layer of
// the step before again.
TEST_F(SurfaceTest, DiffuseLayerElementsAreConservedOverIncrementalSteps) {
    calculate(std::string(nacl_water) +
                  "SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -equilibrate 1\n    -diffuse_layer\n"
                  "SAVE surface 2\nEND\n"
                  "USE solution 1\nUSE surface 2\nREACTION 1\n    NaOH 1.0\n"
                  "    0.03 mmol in 3 steps\nINCREMENTAL_REACTIONS true\n"
                  "SAVE solution 3\nSAVE surface 3\nEND\n",
              true);
    ASSERT_EQ(0, input_error_count) << output();
    const solution* start = solution_numbered(1);
    const surface* initial = surface_numbered(2);
    const solution* end = solution_numbered(3);
    const surface* final_surface = surface_numbered(3);
    ASSERT_TRUE(start != nullptr && initial != nullptr && end != nullptr &&
                final_surface != nullptr);
    // No chloride is added: bulk plus layer keeps what the solution and the equilibrated
    // layer held at the start, to the convergence of the balances.
    const double before = solution_element(*start, "Cl") +
                          elt_list_coef(initial->charges[0].diffuse_layer_totals, "Cl");
    const double after = solution_element(*end, "Cl") +
                         elt_list_coef(final_surface->charges[0].diffuse_layer_totals, "Cl");
    expect_close(before, after, 1e-7);
}

TEST_F(SurfaceTest, RangesAreExpandedAndUnequilibratedSurfacesKept) {
    calculate(std::string(nacl_water) +
                  "SURFACE 1-3\n    Hfo_wOH 1e-3 600 1\n    -equilibrate 1\n"
                  "SURFACE 5-6\n    Hfo_wOH 2e-3 600 1\nEND\n",
              false);
    ASSERT_EQ(0, input_error_count) << output();
    const surface* first = surface_numbered(1);
    ASSERT_NE(first, nullptr);
    for (const int n : {2, 3}) {
        const surface* s = surface_numbered(n);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->newly_defined);
        EXPECT_DOUBLE_EQ(surface_element(*first, "H"), surface_element(*s, "H"));
        EXPECT_DOUBLE_EQ(first->charges[0].log_activity, s->charges[0].log_activity);
    }
    // Calculated once: one heading per equilibrated surface.
    EXPECT_EQ(1, count_of(output(), "Surface 1.\t"));
    EXPECT_EQ(0, count_of(output(), "Surface 5.\t"));
    const surface* later = surface_numbered(6);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->newly_defined);
    EXPECT_DOUBLE_EQ(2e-3, surface_element(*later, "Hfo_w"));
}

TEST_F(SurfaceTest, MissingSolutionStopsTheRun) {
    EXPECT_THROW(calculate(std::string(nacl_water) +
                               "SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -equilibrate 7\nEND\n",
                           false),
                 stop_run);
    const std::string text = output();
    EXPECT_NE(text.find("Solution 7 not found."), std::string::npos) << text;
    EXPECT_NE(text.find("Solution not found for initial surface calculation"), std::string::npos);
}

TEST_F(SurfaceTest, UnbalancedSolutionHasNoDiffuseLayer) {
    // 10 mmol Na+ against 9 mmol Cl-: near zero potential the layer's charge density is the
    // imbalance times (x - 1), negative on one side, and no real profile exists.
    EXPECT_THROW(calculate("SOLUTION 1\n    pH 7\n    Na 10\n    Cl 9\n"
                           "SURFACE 1\n    Hfo_wOH 1e-3 600 1\n    -equilibrate 1\n"
                           "    -diffuse_layer\nEND\n",
                           false),
                 stop_run);
    const std::string text = output();
    EXPECT_NE(text.find("Negative sum in g_function"), std::string::npos) << text;
    EXPECT_NE(text.find("Solutions must be charge balanced, charge imbalance is"),
              std::string::npos);
}

// ---- The "Surface composition" block

TEST_F(SurfaceTest, CompositionBlockShowsChargeAreaAndSites) {
    calculate(std::string(nacl_water) +
                  "SURFACE 1\n    Hfo_sOH 2.5e-5 600 1\n    Hfo_wOH 1e-3\n    -equilibrate 1\n"
                  "SURFACE 2\n    Hfo_wOH 1e-3\n    -no_edl\n    -equilibrate 1\nEND\n",
              false);
    ASSERT_EQ(0, input_error_count) << output();
    const std::string text = output();
    const surface* s = surface_numbered(1);
    ASSERT_NE(s, nullptr);
    // The charged surface: its charge, sigma = q F / A, psi, area, then both site types.
    const double q = s->charges[0].charge_balance;
    EXPECT_NE(text.find(format_message("Hfo           \n\t%11.3e  Surface charge, eq\n"
                                       "\t%11.3e  sigma, C/m**2\n",
                                       q, q * 96493.5 / 600.0)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t  6.000e+02  specific area, m**2/g\n"
                        "\t  6.000e+02  m**2 for   1.000e+00 g\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("Hfo_s         \n\t  2.500e-05  moles\n"), std::string::npos);
    EXPECT_NE(text.find("Hfo_w         \n\t  1.000e-03  moles\n"), std::string::npos);
    EXPECT_NE(text.find("\tSpecies               Moles    Fraction    Molality    Molality\n"),
              std::string::npos);
    // The surface without electrostatics: the charge of its species under its name.
    const surface* plain = surface_numbered(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(text.find(format_message("Hfo           \n\t%11.3e  Surface charge, eq\n"
                                       "Hfo_w         \n\t  1.000e-03  moles\n",
                                       plain->components[0].charge_balance)),
              std::string::npos)
        << text;
}

TEST_F(SurfaceTest, BatchReactionPrintsTheHeadingAndTiedProportion) {
    calculate(
        "SOLUTION 1\n    pH 6 charge\n    Na 10\n    Cl 10\n"
        "EQUILIBRIUM_PHASES 1\n    Fe(OH)3(a) 0 0.01\n"
        "SURFACE 1\n    Hfo_wOH Fe(OH)3(a) equilibrium_phase 0.2 5.3e4\nEND\n",
        true);
    ASSERT_EQ(0, input_error_count) << output();
    const std::string text = output();
    EXPECT_NE(text.find("Surface composition"), std::string::npos) << text;
    EXPECT_NE(text.find("\t[0.2 mol/(mol Fe(OH)3(a))]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("specific area, m**2/mol Fe(OH)3(a)\n"), std::string::npos);
}

// ---- The integration of the layer

// An electrolyte of ions of charges `z` and molalities `m` in `w` kg of water, as the
// integrand sees it.
struct electrolyte {
    std::vector<species> ions;
    diffuse_layer_integrand f;
};

void make_electrolyte(electrolyte& e, const std::vector<double>& z, const std::vector<double>& m,
                      const double w) {
    e.ions.assign(z.size(), species{});
    e.f = diffuse_layer_integrand{};
    e.f.mass_water = w;
    e.f.scale = 1.0;
    e.f.tolerance = 1e-9;
    for (std::size_t i = 0; i < z.size(); ++i) {
        e.ions[i].name = "ion" + std::to_string(i);
        e.ions[i].charge = z[i];
        e.ions[i].moles = m[i] * w;
        std::size_t entry = 0;
        while (entry < e.f.entry_charges.size() && e.f.entry_charges[entry] != z[i]) {
            ++entry;
        }
        if (entry == e.f.entry_charges.size()) {
            e.f.entry_charges.push_back(z[i]);
        }
        e.f.ions.push_back(&e.ions[i]);
        e.f.ion_entries.push_back(static_cast<int>(entry));
    }
    e.f.entry_work.assign(e.f.entry_charges.size(), 0.0);
}

// The excess factor of charge z at the surface value xd, in decade pieces as calc_all_g
// takes it.
double excess(electrolyte& e, const double z, const double xd) {
    e.f.z = z;
    double g = 0.0;
    double upper = 1.0;
    for (const double b : {0.1, 0.01, 0.001, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8}) {
        if (xd > b) {
            break;
        }
        g += qromb_midpnt(e.f, upper, b);
        upper = b;
    }
    return g + qromb_midpnt(e.f, upper, xd);
}

// The Romberg integration stops when the last extrapolation correction is below 1e-9 of the
// value; the true error of one piece is up to about ten times that. Below xd = 1 the
// integral is taken in pieces of one decade (at most nine of them): 1e-7. Above xd = 1 it is
// one piece over up to several decades, where the correction underestimates the error more
// (2e-6 at xd = 1000 in the mixed electrolyte below): 1e-5.
constexpr double decade_pieces_tol = 1e-7;
constexpr double single_piece_tol = 1e-5;

TEST(DiffuseLayerIntegral, SymmetricElectrolyteMatchesTheClosedForm) {
    // For a z:z electrolyte of M moles in W kg the integral has the closed form
    // (2 / z) (xd^(z/2) - 1) / sqrt(W M) for the cation, (2 / z) (xd^(-z/2) - 1) / sqrt(W M)
    // for the anion (with the sign of counter-ion excess).
    const double zs[] = {1.0, 2.0};
    const double xds[] = {0.5, 0.03, 2e-5, 1e-9, 3.0, 250.0};
    for (const double z : zs) {
        for (const double xd : xds) {
            SCOPED_TRACE(format_message("z %g xd %g", z, xd));
            electrolyte e;
            make_electrolyte(e, {z, -z}, {0.01, 0.01}, 0.5);
            const double moles = 0.01 * 0.5;
            const double scale = std::sqrt(0.5 * moles);
            const double tol = xd < 1.0 ? decade_pieces_tol : single_piece_tol;
            expect_close(2.0 / z * (std::pow(xd, z / 2.0) - 1.0) / scale, excess(e, z, xd), tol);
            expect_close(2.0 / z * (std::pow(xd, -z / 2.0) - 1.0) / scale, excess(e, -z, xd), tol);
        }
    }
}

TEST(DiffuseLayerIntegral, MixedElectrolyteChargeObeysTheGeneralGrahameRelation) {
    // The first integral of the Poisson-Boltzmann equation: the layer's charge per area is
    // -sign(psi) sqrt(2 eps eps0 RT sum c_i (x_i - 1)); in the units of the integrand
    // sum_i z_i M_i g_i = 2 sign(xd - 1) sqrt(sum_i m_i (xd^z_i - 1)).
    electrolyte e;
    const std::vector<double> z = {1.0, 2.0, -1.0, -2.0};
    const std::vector<double> m = {0.01, 0.003, 0.012, 0.002};  // Na, Ca, Cl, SO4: neutral
    make_electrolyte(e, z, m, 2.0);
    for (const double xd : {0.2, 1e-3, 5e-9, 4.0, 1e3}) {
        SCOPED_TRACE(xd);
        double charge = 0.0;
        double density = 0.0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            charge += z[i] * m[i] * 2.0 * excess(e, z[i], xd);
            density += m[i] * (std::pow(xd, z[i]) - 1.0);
        }
        const double sign = xd > 1.0 ? 1.0 : -1.0;
        expect_close(2.0 * sign * std::sqrt(density), charge,
                     xd < 1.0 ? decade_pieces_tol : single_piece_tol);
    }
}

TEST(DiffuseLayerIntegral, ZeroPotentialHasNoExcess) {
    electrolyte e;
    make_electrolyte(e, {1.0, -1.0}, {0.01, 0.01}, 1.0);
    e.f.z = 1.0;
    EXPECT_EQ(0.0, g_function(e.f, 1.0));
    EXPECT_EQ(0.0, excess(e, 1.0, 1.0));
    EXPECT_EQ(0.0, excess(e, -1.0, 1.0));
}

}  // namespace
}  // namespace vorlian
