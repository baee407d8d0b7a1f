// Tests of the solver in reaction calculations (pH, "Hydrogen" and "Oxygen" unknowns, pure
// phases, gas phase, solid solutions) and in the initial exchange and surface calculations,
// with the reactant entities built directly, as the batch driver hands them over.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {
namespace {

// The convergence tolerance of the iteration (KNOBS -convergence_tolerance default).
constexpr double t_conv = 1e-8;

class ReactionTest : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        capture = std::make_unique<capture_output>();
    }
    void TearDown() override {
        capture.reset();
        fresh_state::TearDown();
    }

    void load(const std::string& input) {
        use_input_text(read_file(source_path("tests/data/test.dat")));
        reading_database = true;
        ASSERT_EQ(read_simulation(), 1);
        reading_database = false;
        use_input_text(input);
        read_simulation();
        ASSERT_EQ(input_error_count, 0) << capture->text();
        ASSERT_TRUE(consistency_pass()) << capture->text();
    }

    // Initial speciation of solution 1, then a calculated solution 2 holding its element
    // totals, as the store operation of the batch driver keeps it.
    void speciate_and_store() {
        program_state = initial_solution;
        int index = 0;
        use.solution.ptr = solution_bsearch(1, index);
        ASSERT_NE(use.solution.ptr, nullptr);
        setup_model();
        update_log_k(use.solution.ptr->temp_c);
        set(true);
        ASSERT_TRUE(solve_model()) << capture->text();
        ASSERT_TRUE(report_unconverged()) << capture->text();
        compute_solution_totals();
        solution& s = solution_store(2);
        s.newly_defined = false;
        s.temp_c = calc_tc;
        s.ph = solution_ph;
        s.pe = solution_pe;
        s.mass_water = mass_water_aq;
        s.ionic_strength = mu_x;
        s.water_activity = solution_ah2o;
        s.total_h = solution_total_h;
        s.total_o = solution_total_o;
        s.charge_balance = solution_charge_balance;
        for (const std::unique_ptr<master>& m : master_table) {
            if (!m->is_primary || m->element_total <= 0.0 || m->species == hplus_species ||
                m->species == water_species || m->species == electron_species ||
                m->master_type != type_aq) {
                continue;
            }
            analysis_entry e;
            e.name = m->element->name;
            e.value = m->element_total;
            e.moles = m->element_total;
            e.redox_index = 0;
            s.analyses.push_back(e);
        }
        solution_sort();
        release_model();
        use.solution.ptr = solution_bsearch(2, index);
        total_o_before = s.total_o;
        total_h_before = s.total_h;
        charge_before = s.charge_balance;
    }

    // One reaction calculation of the entities in use. Returns whether it converged.
    bool react() {
        program_state = batch_reaction;
        // The system totals by master species, as the step assembly of the batch driver
        // leaves them for the model setup.
        for (const std::unique_ptr<master>& m : master_table) {
            m->total = 0.0;
        }
        for (const analysis_entry& e : use.solution.ptr->analyses) {
            master* m = master_find(e.name);
            if (m != nullptr) {
                m->total = e.moles;
            }
        }
        try {
            setup_model();
        } catch (stop_run&) {
            ADD_FAILURE() << capture->text();
            return false;
        }
        update_log_k(use.solution.ptr->temp_c);
        set(false);
        const bool c1 = solve_model();
        const bool c2 = report_unconverged();
        compute_solution_totals();
        return c1 && c2;
    }

    std::unique_ptr<capture_output> capture;
    double total_o_before = 0.0;
    double total_h_before = 0.0;
    double charge_before = 0.0;
};

species* sp(const std::string& name) {
    species* s = species_find(name);
    EXPECT_NE(s, nullptr) << name;
    return s;
}

double log_activity(const std::string& name) {
    const species* s = sp(name);
    return s->log_molal + s->log_gamma;
}

// Moles of element `name` in the aqueous species, from each species' formula.
double aqueous_moles(const std::string& name) {
    double sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type == type_ex || s->species_type == type_surf) {
            continue;
        }
        sum += elt_list_coef(s->composition, name) * s->moles;
    }
    return sum;
}

double aqueous_charge() {
    double sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type == type_aq || s->species_type == type_hplus) {
            sum += s->charge * s->moles;
        }
    }
    return sum;
}

unknown* unknown_named(const std::string& name) {
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->name == name) {
            return u.get();
        }
    }
    return nullptr;
}

pure_phase make_pure_phase(const std::string& name, const double si, const double moles) {
    pure_phase p;
    p.phase = phase_find(name);
    EXPECT_NE(p.phase, nullptr) << name;
    p.name = name;
    p.si = si;
    p.moles = moles;
    p.initial_moles = moles;
    return p;
}

// Adds `moles` of element `name` to the calculated solution, as the batch driver does when
// a phase brings an element the solution lacks.
void add_to_solution(solution& s, const std::string& name, const double moles) {
    for (analysis_entry& e : s.analyses) {
        if (e.name == name) {
            e.value += moles;
            e.moles += moles;
            return;
        }
    }
    analysis_entry e;
    e.name = name;
    e.value = moles;
    e.moles = moles;
    e.redox_index = 0;
    s.analyses.push_back(e);
}

// A trace of calcite dissolved into the solution, so that calcium takes part in the model.
constexpr double calcite_trace = 1e-10;
void dissolve_calcite_trace(solution& s) {
    add_to_solution(s, "Ca", calcite_trace);
    add_to_solution(s, "C", calcite_trace);
    s.total_o += 3.0 * calcite_trace;
}

const std::string carbonate_water =
    "SOLUTION 1\n"
    "    pH 7 charge\n"
    "    Na 1\n"
    "    Cl 1\n"
    "    C(4) 2\n"
    "END\n";

TEST_F(ReactionTest, SameSolutionReactedWithoutReactantsKeepsItsComposition) {
    load(carbonate_water);
    speciate_and_store();
    const double ph = use.solution.ptr->ph;
    ASSERT_TRUE(react()) << capture->text();
    // The reaction model iterates pH, pe and the water mass; nothing is added, so the
    // result is the initial speciation: pH to the charge-balance tolerance.
    EXPECT_NEAR(ph, solution_ph, 1e-6);
    expect_close(0.002, aqueous_moles("C"), 10 * t_conv);
    expect_close(1.0, mass_water_aq, 10 * t_conv);
    EXPECT_NE(unknown_named("pH"), nullptr);
    EXPECT_NE(unknown_named("Hydrogen"), nullptr);
    EXPECT_NE(unknown_named("Oxygen"), nullptr);
}

TEST_F(ReactionTest, CalciteDissolvesToSaturationWithMassAndChargeBalance) {
    load(carbonate_water);
    speciate_and_store();
    dissolve_calcite_trace(*use.solution.ptr);
    pp_assemblage& pp = pp_assemblage_store(1);
    pp.phases.push_back(make_pure_phase("Calcite", 0.0, 10.0));
    use.pp_assemblage.ptr = &pp;
    ASSERT_TRUE(react()) << capture->text();
    const unknown* calcite = unknown_named("Calcite");
    ASSERT_NE(calcite, nullptr);
    const double dissolved = 10.0 - calcite->amount + calcite_trace;
    EXPECT_GT(dissolved, 0.0);
    // Calcite: CaCO3 = Ca+2 + CO3-2, log K -8.5 at 25 C; the phase equation converges when
    // ln10 |SI| < t.
    EXPECT_NEAR(0.0, log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 1e-8);
    // Every mole of calcite dissolved brings one Ca, one C and three O.
    expect_close(dissolved, aqueous_moles("Ca"), 10 * t_conv);
    expect_close(0.002 + dissolved, aqueous_moles("C"), 10 * t_conv);
    // Oxygen, water included: the aqueous O plus three per mole of calcite dissolved.
    expect_close(total_o_before + 3.0 * dissolved, aqueous_moles("O"), 10 * t_conv);
    // Charge is conserved (CaCO3 is neutral).
    EXPECT_NEAR(charge_before, aqueous_charge(), 1e-10);
}

TEST_F(ReactionTest, UndersaturatedPhaseWithoutMolesStaysAbsent) {
    load(carbonate_water);
    speciate_and_store();
    pp_assemblage& pp = pp_assemblage_store(1);
    pp.phases.push_back(make_pure_phase("Gypsum", 0.0, 0.0));
    use.pp_assemblage.ptr = &pp;
    ASSERT_TRUE(react()) << capture->text();
    const unknown* gypsum = unknown_named("Gypsum");
    ASSERT_NE(gypsum, nullptr);
    EXPECT_EQ(0.0, gypsum->amount);
}

TEST_F(ReactionTest, PresentButUndersaturatedPhaseDissolvesCompletely) {
    load(carbonate_water);
    speciate_and_store();
    dissolve_calcite_trace(*use.solution.ptr);
    pp_assemblage& pp = pp_assemblage_store(1);
    // 1e-5 mol of calcite cannot saturate the water: all of it dissolves.
    pp.phases.push_back(make_pure_phase("Calcite", 0.0, 1e-5));
    use.pp_assemblage.ptr = &pp;
    ASSERT_TRUE(react()) << capture->text();
    const unknown* calcite = unknown_named("Calcite");
    ASSERT_NE(calcite, nullptr);
    EXPECT_NEAR(0.0, calcite->amount, 1e-20);
    expect_close(1e-5 + calcite_trace, aqueous_moles("Ca"), 10 * t_conv);
    EXPECT_LT(log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 0.0);
}

TEST_F(ReactionTest, SupersaturatedGasDegassesToItsTargetPressure) {
    load(carbonate_water);
    speciate_and_store();
    pp_assemblage& pp = pp_assemblage_store(1);
    // The water holds about 2 mmol CO2 (log p near -1.2); held at log p -1.5 it degasses.
    pp.phases.push_back(make_pure_phase("CO2(g)", -1.5, 10.0));
    use.pp_assemblage.ptr = &pp;
    ASSERT_TRUE(react()) << capture->text();
    // CO2(g) = CO2, log K -1.5: log p = log a(CO2) + 1.5.
    EXPECT_NEAR(-1.5, log_activity("CO2") + 1.5, 1e-8);
    const unknown* co2 = unknown_named("CO2(g)");
    ASSERT_NE(co2, nullptr);
    // The carbon that left the water went into the phase.
    expect_close(0.002, aqueous_moles("C") + (co2->amount - 10.0), 10 * t_conv);
    EXPECT_GT(co2->amount, 10.0);
}

TEST_F(ReactionTest, FixedPressureGasPhaseFormsAtItsTotalPressure) {
    // 0.1 mol of CO2 in 1 kg of water would hold about 3 atm: a gas phase at 1 atm forms.
    load("SOLUTION 1\n    pH 4 charge\n    Na 1\n    Cl 1\n    C(4) 100\nEND\n");
    speciate_and_store();
    gas_phase& gas = gas_phase_store(1);
    gas_component c;
    c.phase = phase_find("CO2(g)");
    c.name = "CO2(g)";
    gas.components.push_back(c);
    gas.total_pressure = 1.0;
    use.gas_phase.ptr = &gas;
    ASSERT_TRUE(react()) << capture->text();
    EXPECT_TRUE(gas_present);
    // The only gas carries the whole total pressure: log p(CO2) = 0, to the tolerance of
    // the gas equation (|P - sum p| < t).
    EXPECT_NEAR(0.0, log_activity("CO2") + 1.5, 1e-8);
    ASSERT_NE(gas_unknown, nullptr);
    // Carbon is shared between water and gas; the gas moles are the CO2 moles.
    expect_close(0.1, aqueous_moles("C") + gas_unknown->amount, 10 * t_conv);
    // Its working amount is p N / P, with p equal to P to the tolerance of the gas equation.
    expect_close(gas_unknown->amount, c.phase->working_amount, 10 * t_conv);
}

TEST_F(ReactionTest, FixedVolumeGasHoldsTheIdealGasMoles) {
    load(carbonate_water);
    speciate_and_store();
    gas_phase& gas = gas_phase_store(1);
    gas.gas_phase_type = gas_fixed_volume;
    gas.volume = 1.0;
    gas_component c;
    c.phase = phase_find("CO2(g)");
    c.name = "CO2(g)";
    gas.components.push_back(c);
    use.gas_phase.ptr = &gas;
    ASSERT_TRUE(react()) << capture->text();
    const phase* co2 = c.phase;
    // n = p V / (R T) with R = 0.0820597 L atm/(mol K); the gas moles come out of the
    // solution's carbon.
    const double p = std::pow(10.0, log_activity("CO2") + 1.5);
    expect_close(p * 1.0 / (0.0820597 * 298.15), co2->working_amount, 1e-9);
    expect_close(0.002, aqueous_moles("C") + co2->working_amount, 10 * t_conv);
    expect_close(p, gas.total_pressure, 1e-12);
}

TEST_F(ReactionTest, SolidSolutionComponentsSaturateAtTheirActivities) {
    struct s_s_case {
        double a0;  // Guggenheim parameters (dimensionless)
        double a1;
    };
    const s_s_case cases[] = {{0.0, 0.0}, {1.0, 0.5}, {-0.8, 0.2}};
    for (const s_s_case& c : cases) {
        SCOPED_TRACE(format_message("a0 %g a1 %g", c.a0, c.a1));
        capture.reset();
        init_all();
        capture = std::make_unique<capture_output>();
        load(
            "SOLUTION 1\n    pH 7 charge\n    Na 1\n    Cl 1\n    C(4) 2\n    Ca 1\n"
            "    Fe 1\nEND\n");
        speciate_and_store();
        s_s_assemblage& a = s_s_assemblage_store(1);
        s_s ss;
        ss.name = "CaFeCO3";
        ss.a0 = c.a0;
        ss.a1 = c.a1;
        s_s_component calcite;
        calcite.name = "Calcite";
        calcite.phase = phase_find("Calcite");
        calcite.moles = 1e-3;
        s_s_component siderite;
        siderite.name = "Siderite";
        siderite.phase = phase_find("Siderite");
        siderite.moles = 1e-3;
        ss.components = {calcite, siderite};
        a.solid_solutions.push_back(ss);
        use.s_s_assemblage.ptr = &a;
        ASSERT_TRUE(react()) << capture->text();
        const s_s& result = a.solid_solutions[0];
        ASSERT_TRUE(result.present);
        const double n1 = result.components[0].moles;
        const double n2 = result.components[1].moles;
        const double xb = n2 / (n1 + n2);
        const double xc = n1 / (n1 + n2);
        // At equilibrium SI = log(x lambda) of each component, with the Guggenheim
        // coefficients ln lambda1 = xb^2 (a0 - a1 (3 - 4 xb)), ln lambda2 = xc^2 (a0 + a1
        // (4 xb - 1)); the solid-solution equation converges when ln10 |residual| < t.
        const double ln10 = std::log(10.0);
        const double l1 = xb * xb * (c.a0 - c.a1 * (3.0 - 4.0 * xb)) / ln10;
        const double l2 = xc * xc * (c.a0 + c.a1 * (4.0 * xb - 1.0)) / ln10;
        EXPECT_NEAR(std::log10(xc) + l1, log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 1e-8);
        EXPECT_NEAR(std::log10(xb) + l2, log_activity("Fe+2") + log_activity("CO3-2") + 10.5, 1e-8);
        // Calcium and iron are shared between the solution and the solid.
        expect_close(0.002, aqueous_moles("Ca") + n1, 10 * t_conv);
        expect_close(0.002, aqueous_moles("Fe") + n2, 10 * t_conv);
        release_model();
    }
}

TEST_F(ReactionTest, InitialExchangeFollowsTheExchangeEquilibrium) {
    load("SOLUTION 1\n    pH 7 charge\n    Na 10\n    Ca 1\n    Cl 12\nEND\n");
    speciate_and_store();
    program_state = initial_exchange;
    exchange& ex = exchange_store(1);
    exchange_component comp;
    comp.formula = "X";
    comp.master = master_find("X");
    ASSERT_NE(comp.master, nullptr);
    comp.totals = {{element_store("X"), 0.01}};
    comp.formula_elements = comp.totals;
    ex.components.push_back(comp);
    use.exchange.ptr = &ex;
    // Equivalent fractions as activities (no activity coefficient on the exchanger).
    sp("NaX")->exchange_activity_model = activity_model_ideal;
    sp("CaX2")->exchange_activity_model = activity_model_ideal;
    sp("HX")->exchange_activity_model = activity_model_ideal;
    setup_model();
    update_log_k(25.0);
    set(true);
    ASSERT_TRUE(solve_model()) << capture->text();
    ASSERT_TRUE(report_unconverged()) << capture->text();
    const double na = sp("NaX")->moles;
    const double ca = sp("CaX2")->moles;
    const double h = sp("HX")->moles;
    // Site balance: one X per NaX and HX, two per CaX2.
    expect_close(0.01, na + 2.0 * ca + h, 10 * t_conv);
    // Ca+2 + 2 NaX = CaX2 + 2 Na+ from log K 0.8 (CaX2) and 0 (NaX), with equivalent
    // fractions beta: log beta(Ca) - 2 log beta(Na) = 0.8 + log a(Ca+2) - 2 log a(Na+).
    const double b_ca = 2.0 * ca / 0.01;
    const double b_na = na / 0.01;
    EXPECT_NEAR(0.8 + log_activity("Ca+2") - 2.0 * log_activity("Na+"),
                std::log10(b_ca) - 2.0 * std::log10(b_na), 1e-7);
    // The exchange master species X- is the free-site variable: it holds no amount, and the
    // total of X is that of the occupied sites.
    EXPECT_EQ(0.0, sp("X-")->moles);
    compute_solution_totals();
    expect_close(0.01, master_find("X")->total, 10 * t_conv);
    // The solution is not changed by an initial exchange calculation.
    EXPECT_NEAR(use.solution.ptr->ph, solution_ph, 1e-12);
}

TEST_F(ReactionTest, InitialSurfaceWithoutElectrostaticsFollowsMassAction) {
    load("SOLUTION 1\n    pH 6 charge\n    Na 10\n    Cl 10\nEND\n");
    speciate_and_store();
    program_state = initial_surface;
    surface& surf = surface_store(1);
    surf.electrostatic = false;
    surface_component comp;
    comp.formula = "Hfo_wOH";
    comp.moles = 1e-3;
    comp.totals = {
        {element_store("H"), 1e-3}, {element_store("Hfo_w"), 1e-3}, {element_store("O"), 1e-3}};
    surf.components.push_back(comp);
    use.surface.ptr = &surf;
    setup_model();
    update_log_k(25.0);
    set(true);
    ASSERT_TRUE(solve_model()) << capture->text();
    ASSERT_TRUE(report_unconverged()) << capture->text();
    const double soh = sp("Hfo_wOH")->moles;
    const double soh2 = sp("Hfo_wOH2+")->moles;
    const double so = sp("Hfo_wO-")->moles;
    expect_close(1e-3, soh + soh2 + so, 10 * t_conv);
    // Site fractions as activities: log(SOH2+ / SOH) = 7 + log a(H+) = 1 at pH 6 (to the
    // pH of the solution), log(SO- / SOH) = -9 - log a(H+) = -3.
    EXPECT_NEAR(7.0 + log_activity("H+"), std::log10(soh2 / soh), 1e-7);
    EXPECT_NEAR(-9.0 - log_activity("H+"), std::log10(so / soh), 1e-7);
}

TEST_F(ReactionTest, ElectrostaticSurfaceFollowsTheGrahameEquation) {
    load("SOLUTION 1\n    pH 6 charge\n    Na 10\n    Cl 10\nEND\n");
    speciate_and_store();
    program_state = initial_surface;
    surface& surf = surface_store(1);
    surface_charge charge;
    charge.name = "Hfo";
    charge.specific_area = 600.0;
    charge.grams = 1.0;
    surf.charges.push_back(charge);
    surface_component comp;
    comp.formula = "Hfo_wOH";
    comp.moles = 1e-3;
    comp.charge = 0;
    comp.totals = {
        {element_store("H"), 1e-3}, {element_store("Hfo_w"), 1e-3}, {element_store("O"), 1e-3}};
    surf.components.push_back(comp);
    use.surface.ptr = &surf;
    setup_model();
    ASSERT_NE(unknown_named("Hfo_CB"), nullptr);
    update_log_k(25.0);
    set(true);
    ASSERT_TRUE(solve_model()) << capture->text();
    ASSERT_TRUE(report_unconverged()) << capture->text();
    const double soh = sp("Hfo_wOH")->moles;
    const double soh2 = sp("Hfo_wOH2+")->moles;
    const double so = sp("Hfo_wO-")->moles;
    expect_close(1e-3, soh + soh2 + so, 10 * t_conv);
    // x = F psi / 2RT is ln10 times the log activity of the potential species; the
    // Boltzmann factor exp(-F psi / RT) multiplies the constant of a species that takes up
    // one proton.
    const double la_psi = sp("Hfo_psi")->log_act;
    EXPECT_NEAR(7.0 + log_activity("H+") - 2.0 * la_psi, std::log10(soh2 / soh), 1e-7);
    // Below the zero point of charge (pH 8 for these constants) the surface is positive.
    EXPECT_GT(soh2, so);
    EXPECT_GT(la_psi, 0.0);
    // Grahame: sigma = 0.1174 sqrt(I) sinh(F psi / 2RT) C/m2 at 25 C, with sigma = F times
    // the surface charge per area (F = 96485 C/mol); the program's constants agree to 1e-4.
    const double sigma = 96485.0 * (soh2 - so) / 600.0;
    const double grahame = 0.1174 * std::sqrt(mu_x) * std::sinh(std::log(10.0) * la_psi);
    expect_close(grahame, sigma, 5e-4);
}

TEST_F(ReactionTest, UnchangedModelIsReusedAndANewTargetForcesARebuild) {
    load(carbonate_water);
    speciate_and_store();
    dissolve_calcite_trace(*use.solution.ptr);
    pp_assemblage& pp = pp_assemblage_store(1);
    pp.phases.push_back(make_pure_phase("Calcite", 0.0, 10.0));
    use.pp_assemblage.ptr = &pp;
    ASSERT_TRUE(react()) << capture->text();
    EXPECT_FALSE(same_model);
    // Same phases, same targets, same elements: the model of the first calculation is used.
    ASSERT_TRUE(react()) << capture->text();
    EXPECT_TRUE(same_model);
    EXPECT_NEAR(0.0, log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 1e-8);
    // The batch driver hands over copies: the reused model takes the amounts of the copy.
    pp_assemblage& copy = pp_assemblage_store(2);
    copy.phases = pp.phases;
    copy.phases[0].moles = 5.0;
    use.pp_assemblage.ptr = &copy;
    ASSERT_TRUE(react()) << capture->text();
    EXPECT_TRUE(same_model);
    EXPECT_EQ(&copy.phases[0], unknown_named("Calcite")->pure_phase);
    EXPECT_LT(unknown_named("Calcite")->amount, 5.0);
    use.pp_assemblage.ptr = &pp;
    // A different target saturation index is a different model.
    pp.phases[0].si = -0.5;
    ASSERT_TRUE(react()) << capture->text();
    EXPECT_FALSE(same_model);
    EXPECT_NEAR(-0.5, log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 1e-8);
}

TEST_F(ReactionTest, DelayedMassOfWaterReachesTheSameResult) {
    struct delay_case {
        int delay;
    };
    std::vector<double> amounts;
    for (const delay_case c : {delay_case{0}, delay_case{1}}) {
        SCOPED_TRACE(c.delay);
        capture.reset();
        init_all();
        capture = std::make_unique<capture_output>();
        load(carbonate_water);
        speciate_and_store();
        dissolve_calcite_trace(*use.solution.ptr);
        pp_assemblage& pp = pp_assemblage_store(1);
        pp.phases.push_back(make_pure_phase("Calcite", 0.0, 10.0));
        use.pp_assemblage.ptr = &pp;
        delay_mass_water = c.delay;
        ASSERT_TRUE(react()) << capture->text();
        EXPECT_FALSE(water_switch);
        amounts.push_back(unknown_named("Calcite")->amount);
        release_model();
    }
    // Both end at the same equilibrium, to the convergence tolerance of the balances.
    ASSERT_EQ(amounts.size(), 2u);
    EXPECT_NEAR(amounts[0], amounts[1], 1e-9);
}

TEST_F(ReactionTest, StepSizesOfOneAndZeroPressureDoNotBreakTheIteration) {
    load(carbonate_water);
    speciate_and_store();
    dissolve_calcite_trace(*use.solution.ptr);
    pp_assemblage& pp = pp_assemblage_store(1);
    pp.phases.push_back(make_pure_phase("Calcite", 0.0, 10.0));
    use.pp_assemblage.ptr = &pp;
    gas_phase& gas = gas_phase_store(1);
    gas_component c;
    c.phase = phase_find("CO2(g)");
    c.name = "CO2(g)";
    gas.components.push_back(c);
    gas.total_pressure = 0.0;
    use.gas_phase.ptr = &gas;
    // A pe step size of 1 allows no change of pe (ln 1 = 0 as the limit), a total pressure
    // of 0 holds no gas: neither may divide by zero.
    pe_step_size = 1.0;
    react();
    for (const std::unique_ptr<unknown>& u : unknowns) {
        SCOPED_TRACE(u->name);
        EXPECT_TRUE(std::isfinite(u->amount));
        EXPECT_TRUE(std::isfinite(u->residual_sum));
    }
    EXPECT_TRUE(std::isfinite(mu_x));
    EXPECT_EQ(0.0, c.phase->working_amount);
}

TEST_F(ReactionTest, DebugSwitchesWriteTheirListings) {
    load(carbonate_water);
    speciate_and_store();
    dissolve_calcite_trace(*use.solution.ptr);
    pp_assemblage& pp = pp_assemblage_store(1);
    pp.phases.push_back(make_pure_phase("Calcite", 0.0, 10.0));
    use.pp_assemblage.ptr = &pp;
    debug_prep = 1;
    debug_model = 1;
    debug_set = 1;
    ASSERT_TRUE(react());
    const std::string text = capture->text();
    EXPECT_NE(text.find("\nSpecies: HCO3-\n"), std::string::npos);
    EXPECT_NE(text.find("\nPhase: Calcite\n"), std::string::npos);
    EXPECT_NE(text.find("\tMass balance summations.\n"), std::string::npos);
    EXPECT_NE(text.find("\nBeginning set iteration 1.\n"), std::string::npos);
    EXPECT_NE(text.find("\nIteration 1\tStep_size = 100.000000\n"), std::string::npos);
    EXPECT_NE(text.find("k, l, m\t"), std::string::npos);
    EXPECT_NE(text.find("\nsolution vector:\n"), std::string::npos);
}

TEST_F(ReactionTest, DissolveOnlyPhaseDoesNotGrowInASupersaturatedSolution) {
    // 5 mmol of Ca and carbonate at pH near 8: calcite is supersaturated by about 2 units.
    load("SOLUTION 1\n    pH 8 charge\n    Ca 5\n    C(4) 5\n    Cl 5\nEND\n");
    speciate_and_store();
    ASSERT_GT(log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 0.5);
    pp_assemblage& pp = pp_assemblage_store(1);
    pure_phase calcite = make_pure_phase("Calcite", 0.0, 1.0);
    calcite.dissolve_only = true;
    pp.phases.push_back(calcite);
    use.pp_assemblage.ptr = &pp;
    ASSERT_TRUE(react()) << capture->text();
    // Nothing precipitates: the amount stays at its initial moles and the solution stays
    // supersaturated, with its calcium.
    EXPECT_DOUBLE_EQ(1.0, unknown_named("Calcite")->amount);
    EXPECT_GT(log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 0.5);
    expect_close(0.005, aqueous_moles("Ca"), 10 * t_conv);
}

TEST_F(ReactionTest, SupersaturatedPhasePrecipitatesToSaturation) {
    load("SOLUTION 1\n    pH 8 charge\n    Ca 5\n    C(4) 5\n    Cl 5\nEND\n");
    speciate_and_store();
    pp_assemblage& pp = pp_assemblage_store(1);
    pp.phases.push_back(make_pure_phase("Calcite", 0.0, 1.0));
    use.pp_assemblage.ptr = &pp;
    ASSERT_TRUE(react()) << capture->text();
    const double precipitated = unknown_named("Calcite")->amount - 1.0;
    EXPECT_GT(precipitated, 0.0);
    EXPECT_NEAR(0.0, log_activity("Ca+2") + log_activity("CO3-2") + 8.5, 1e-8);
    expect_close(0.005 - precipitated, aqueous_moles("Ca"), 10 * t_conv);
    expect_close(0.005 - precipitated, aqueous_moles("C"), 10 * t_conv);
    EXPECT_NEAR(charge_before, aqueous_charge(), 1e-10);
}

}  // namespace
}  // namespace vorlian
