// Starting values of a calculation: the solution's temperature, pH, pe and water, first
// guesses of the master activities, their fixed-point revision, the solution totals after a
// calculation, the diffuse-layer calculation sequence, and the solver's start values.
#include <cmath>
#include <cstdio>

#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/internal.h"
#include "support/support.h"

namespace vorlian {

// Initial activities are prepared here so that the solver starts near an answer. The entry point
// for a plain calculation is set: it copies the solution's state into shared globals, seeds the
// master activities from the unknowns' amounts if asked, and then lets a fixed-point loop shift
// them until calculated totals come within a broad band of their targets. That loop gets its
// totals from the species sums in initial calculations and from the residual sums otherwise. For
// surfaces, an outer loop repeats the solver until the diffuse layer settles. Water mass, ionic
// strength and the species' log activities are shared state, so they must be loaded before any
// guess is made.
solver_hooks hooks;
// The values from here down describe the solution last summed by compute_totals_of_species;
// init_solver puts back these same defaults.
double solution_ph = 7.0;
double solution_pe = 4.0;
double solution_ah2o = 1.0;
double solution_density = 1.0;
// This sum and those below are moles times a per-species coefficient, not amounts per kilogram of
// water, and they leave out exchange and surface species.
double solution_charge_balance = 0.0;
double solution_total_ions = 0.0;
double solution_total_alkalinity = 0.0;
double solution_total_carbon = 0.0;
double solution_total_carbonate = 0.0;
double solution_total_h = 0.0;
double solution_total_o = 0.0;

namespace {

// The test relies on the declaration order of the states: everything from initial_solution through
// initial_gas_phase counts. The answer decides where revise_guesses takes its totals from and
// whether surface_model starts from scratch.
bool initial_calculation() {
    return program_state >= initial_solution && program_state <= initial_gas_phase;
}

// Returns a reference, so an assignment changes the species itself. The unknown must have at least
// one master; revise_guesses skips those without before calling.
double& la_of(const unknown& u) {
    return u.masters[0]->species->log_act;
}

// log10 of a positive amount; -30 (an activity of 1e-30) for an amount that is not.
double log10_or_minus_30(const double x) {
    return x > 0.0 ? std::log10(x) : -30.0;
}

// Clears the record and the per-master marks together, so that no trace of the previous model
// remains to compare with, and forces a new model as well.
void reset_last_model() {
    last_model = saved_model_record{};
    force_new_model = true;
    for (const std::unique_ptr<master>& m : master_table) {
        m->saved_model = false;
    }
}

}  // namespace

// The order matters: water mass and the H+ moles are set first because the guesses divide by the
// one and add the other to the ionic strength. Without a solution, temperature, water mass and
// ionic strength keep their current values, while the activities fall back to pH 7, pe 4 and pure
// water.
bool set(const bool from_scratch) {
    const solution* sol = use.solution.ptr;
    iterations = -1;
    // Must come before the H+ block below, which would otherwise lose its log_molal to this reset.
    for (species* s : model_species) {
        s->log_molal = -30.0;
        s->log_gamma = 0.0;
    }
    if (sol != nullptr) {
        calc_tc = sol->temp_c;
        calc_tk = calc_tc + 273.15;
        mass_water_aq = sol->mass_water;
        mu_x = sol->ionic_strength;
    }
    mass_water_bulk = mass_water_aq + mass_water_surfaces;
    if (water_species != nullptr) {
        water_species->moles = mass_water_aq / kg_per_mole_water;
        water_species->log_act = sol != nullptr ? std::log10(sol->water_activity) : 0.0;
    }
    if (hplus_species != nullptr) {
        hplus_species->log_act = sol != nullptr ? -sol->ph : -7.0;
        // Takes the activity coefficient as 1 for the start: pH 7 with 1 kg of water gives 1e-7
        // mol.
        hplus_species->log_molal = hplus_species->log_act;
        hplus_species->moles = std::pow(10.0, hplus_species->log_molal) * mass_water_aq;
    }
    if (electron_species != nullptr) {
        electron_species->log_act = sol != nullptr ? -sol->pe : -4.0;
    }
    // When skipped, the other master activities stay as the previous calculation left them and
    // serve as the guess.
    if (from_scratch) {
        guess_master_activities();
    }
    if (explicit_diffuse_layer) {
        diffuse_layer_water();
    }
    revise_guesses();
    return true;
}

// Replaces the ionic strength with an estimate built up while the activities are seeded. For
// example, a mass balance of 0.01 mol in 1 kg of water with a master species of charge 2 gets log
// activity -2 and adds 0.5 * 0.01 * 4 = 0.02.
bool guess_master_activities() {
    const solution* sol = use.solution.ptr;
    const double ph = sol != nullptr ? sol->ph : 7.0;
    // Starts from the OH- and H+ contributions, about 2e-7 at pH 7; only the H+ term is in moles
    // and needs dividing by the water mass.
    mu_x = std::pow(10.0, ph - 14.0) +
           (hplus_species != nullptr ? hplus_species->moles : 0.0) / mass_water_aq;
    if (water_species != nullptr) {
        water_species->log_act = 0.0;
    }
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u.get() == ph_unknown || u.get() == pe_unknown || u->masters.empty()) {
            continue;
        }
        const double a = u->amount;
        species* s = u->masters[0]->species;
        switch (u->kind) {
            case mass_balance:
            case alkalinity:
                s->log_act = log10_or_minus_30(a / mass_water_aq);
                mu_x += 0.5 * (a / mass_water_aq) * s->charge * s->charge;
                break;
            case charge_balance:
            case phase_boundary:
                // Starts at a thousandth of the amount per kilogram of water, so 1 mol in 1 kg
                // gives -3; these kinds add nothing to the ionic strength estimate.
                s->log_act = log10_or_minus_30(0.001 * a / mass_water_aq);
                break;
            case exchanger:
                // Exchanger and surface amounts are used as moles, without dividing by the water
                // mass.
                s->log_act = log10_or_minus_30(a);
                break;
            case surface_sites:
                s->log_act = log10_or_minus_30(0.1 * a);
                break;
            case surface_potential:
                s->log_act = 0.0;
                break;
            default:
                break;
        }
    }
    return true;
}

// A total is accepted between 1e-5 and 1.5 times its target; outside that band the log activity
// moves by the log of target over total. Passes 1 to 10 apply both limits, passes 11 to 20 only
// the upper one. The result is true even when the passes run out, so it says nothing about
// convergence.
bool revise_guesses() {
    compute_activity_coefficients(mu_x);
    int pass = 0;
    bool relaxed = false;
    for (;;) {
        ++pass;
        if (debug_set != 0 && output_file != nullptr) {
            std::fprintf(output_file, "\nBeginning set iteration %d.\n", pass);
        }
        if (pass == 11) {
            relaxed = true;
            if (pr_logfile && log_file != nullptr) {
                std::fprintf(log_file, "Did not converge in set, iteration %d.\n", iterations);
            }
        } else if (pass > 20) {
            if (pr_logfile && log_file != nullptr) {
                std::fprintf(log_file, "Did not converge with relaxed criteria in set.\n");
            }
            // Leaves with the last activities, skipping the final update of ionic strength and
            // activity coefficients.
            return true;
        }
        // Molalities follow from the current activities and the sums from the molalities, so both
        // must be redone in this order before totals are compared.
        compute_molalities(true);
        evaluate_sums();
        if (initial_calculation()) {
            compute_totals_of_species();
        } else {
            for (const std::unique_ptr<unknown>& u : unknowns) {
                u->calculated_total = u->residual_sum;
            }
        }
        bool repeat = false;
        for (const std::unique_ptr<unknown>& up : unknowns) {
            unknown& u = *up;
            if (&u == ph_unknown || &u == pe_unknown || u.masters.empty()) {
                continue;
            }
            double& la = la_of(u);
            const double t = u.calculated_total;
            switch (u.kind) {
                case mass_balance:
                case charge_balance:
                case phase_boundary:
                case exchanger:
                case surface_sites: {
                    if (debug_set != 0 && output_file != nullptr) {
                        std::fprintf(output_file, "\n\t%5s  at beginning of set %d: %e\t%e\t%e\n",
                                     u.name.c_str(), pass, t, u.amount, la);
                    }
                    // Writes the zero back into the unknown, so that the exact comparisons with 0
                    // below also catch negligible amounts.
                    if (std::fabs(u.amount) < 1e-30) {
                        u.amount = 0.0;
                    }
                    const double a = u.amount;
                    const double f = std::fabs(t);
                    // Nothing is wanted and nothing is present: the activity goes to the floor
                    // without asking for another pass.
                    if (f == 0.0 && a == 0.0) {
                        la = -30.0;
                    } else if (f == 0.0) {
                        // A zero total gives no ratio to correct by, so the activity climbs five
                        // decades per pass until something appears.
                        repeat = true;
                        la += 5.0;
                        if (la < -999.0) {
                            la = -30.0;
                        }
                    } else if (relaxed && f < 1.5 * std::fabs(a)) {
                        // close enough under the relaxed criteria
                    } else if (f > 1.5 * std::fabs(a) || f < 1e-5 * std::fabs(a)) {
                        // Far too small a total is corrected with only 0.3 of the step. With a
                        // target of 0.01, a total of 0.1 shifts the activity by -1, while a total
                        // of 1e-8 shifts it by 0.3 * 6 = 1.8 instead of 6.
                        const double weight = f < 1e-5 * std::fabs(a) ? 0.3 : 1.0;
                        // A target that is not positive cannot be reached by a logarithmic step,
                        // so the activity is set to the floor and no pass is requested for it.
                        if (a <= 0.0) {
                            la = -30.0;
                        } else {
                            repeat = true;
                            la += weight * std::log10(std::fabs(a / t));
                        }
                        if (debug_set != 0 && output_file != nullptr) {
                            std::fprintf(output_file, "\t%5s not converged in set %d: %e\t%e\t%e\n",
                                         u.name.c_str(), pass, t, a, la);
                        }
                    }
                    break;
                }
                case alkalinity: {
                    const double a = u.amount;
                    // The band is tested on the carbonate total. In initial calculations t holds
                    // the same number, because compute_totals_of_species copies it into the
                    // alkalinity unknown.
                    const double g = solution_total_carbonate;
                    if (relaxed && g < 1.5 * std::fabs(a)) {
                        break;
                    }
                    if (g > 1.5 * std::fabs(a) || g < 1e-5 * std::fabs(a)) {
                        repeat = true;
                        const double weight = g < 1e-5 * std::fabs(a) ? 0.3 : 1.0;
                        if (t != 0.0) {
                            la += weight * std::log10(std::fabs(a / t));
                        } else {
                            // No carbonate at all yet: raise the activity as for an empty
                            // balance instead of taking the logarithm of a division by 0.
                            la += 5.0;
                        }
                        if (debug_set != 0 && output_file != nullptr) {
                            std::fprintf(output_file, "%s not converged in set. %e\t%e\t%e\n",
                                         u.name.c_str(), t, a, la);
                        }
                    }
                    break;
                }
                default:
                    break;
            }
        }
        if (!repeat) {
            break;
        }
    }
    if (pr_logfile && log_file != nullptr) {
        std::fprintf(log_file, "Iterations in revise_guesses: %d\n", pass);
    }
    if (mu_unknown != nullptr) {
        mu_x = 0.5 * mu_unknown->residual_sum;
    }
    compute_activity_coefficients(mu_x);
    return true;
}

// The hook runs after the sums, so it can read the fresh totals; a null hook is skipped.
bool compute_solution_totals() {
    compute_totals_of_species();
    if (hooks.calculate_values != nullptr) {
        hooks.calculate_values();
    }
    return true;
}

// Relies on current species moles and log activities, so molalities must be computed first. Totals
// build up in stages: species into masters, masters into unknowns, and masters into their
// element's primary master.
void compute_totals_of_species() {
    solution_ph = hplus_species != nullptr ? -hplus_species->log_act : 0.0;
    solution_pe = electron_species != nullptr ? -electron_species->log_act : 0.0;
    solution_ah2o = water_species != nullptr ? std::pow(10.0, water_species->log_act) : 1.0;
    solution_density = 1.0;
    // Refreshed ahead of the sums below, which read the moles.
    for (species* s : {o2_species, h2_species}) {
        if (s != nullptr) {
            s->moles = exp10_clipped(s->log_molal) * mass_water_aq;
        }
    }
    solution_charge_balance = 0.0;
    solution_total_ions = 0.0;
    solution_total_alkalinity = 0.0;
    solution_total_carbon = 0.0;
    solution_total_carbonate = 0.0;
    solution_total_h = 0.0;
    solution_total_o = 0.0;
    for (const species* s : model_species) {
        // Sorbed species do not count towards the solution's charge or its sums, but their
        // elements still reach the master totals through species_list.
        if (s->species_type == type_ex || s->species_type == type_surf) {
            continue;
        }
        solution_charge_balance += s->moles * s->charge;
        solution_total_ions += std::fabs(s->moles * s->charge);
        solution_total_alkalinity += s->moles * s->alk;
        solution_total_carbon += s->moles * s->carbon_atoms;
        solution_total_carbonate += s->moles * s->carbonate_coef;
        solution_total_h += s->moles * s->hydrogen_atoms;
        solution_total_o += s->moles * s->oxygen_atoms;
    }
    // Both fields are accumulated with += further down, so they must be cleared on each call.
    for (const std::unique_ptr<master>& m : master_table) {
        m->total = 0.0;
        m->element_total = 0.0;
    }
    for (const species_list_entry& e : species_list) {
        // A secondary master takes precedence over the primary one, which keeps the redox states
        // of an element apart at this stage.
        const species* ms = e.master->species;
        master* receiver =
            ms->secondary_master != nullptr ? ms->secondary_master : ms->primary_master;
        if (receiver != nullptr) {
            receiver->total += e.coef * e.species->moles;
        }
    }
    for (const std::unique_ptr<unknown>& u : unknowns) {
        switch (u->kind) {
            case charge_balance:
                // A charge balance solved through pH or pe keeps its calculated_total; one
                // assigned to another master is summed like a mass balance.
                if (u.get() == ph_unknown || u.get() == pe_unknown) {
                    break;
                }
                [[fallthrough]];
            case mass_balance:
            case phase_boundary:
            case exchanger:
            case surface_sites: {
                double total = 0.0;
                // An unknown may cover several masters, so its total is the sum over them.
                for (const master* m : u->masters) {
                    total += m->total;
                }
                u->calculated_total = total;
                break;
            }
            case alkalinity:
                u->calculated_total = solution_total_carbonate;
                break;
            default:
                break;
        }
    }
    // Joins the redox states again: 0.002 mol in one and 0.003 mol in another give the primary
    // master an element_total of 0.005.
    for (const std::unique_ptr<master>& m : master_table) {
        if (m->element != nullptr && m->element->primary != nullptr) {
            m->element->primary->element_total += m->total;
        }
    }
}

// Solves once from the starting guess, then alternates between solving and updating the diffuse
// layer until calc_all_g reports convergence. Returns false as soon as solve_model fails.
bool surface_model() {
    const int debug_model_saved = debug_model;
    const int debug_layer_saved = debug_diffuse_layer;
    // Evaluated before setup_model runs; model_unchanged is not consulted when a new model is
    // already forced.
    const bool changed = force_new_model || !model_unchanged();
    surface* surf = use.surface.ptr;
    if (changed && surf != nullptr) {
        for (const std::unique_ptr<species>& s : species_table) {
            // Gives each species one cleared entry per surface charge, so old entries are dropped
            // whenever the model changes.
            s->diffuse_layer.assign(surf->charges.size(), species_diff_layer{});
        }
    }
    if (changed) {
        force_new_model = true;
    }
    setup_model();
    update_log_k(calc_tc);
    if (hooks.initial_diffuse_layer_g != nullptr) {
        hooks.initial_diffuse_layer_g();
    }
    const bool from_scratch = initial_calculation() || (surf != nullptr && surf->newly_defined);
    set(from_scratch);
    if (!solve_model()) {
        // The debug switches have not been touched yet, so this exit has nothing to restore.
        return false;
    }
    for (int g = 1;; ++g) {
        // Turns on diagnostics for the last ten passes: with itmax at 100, from pass 91 on.
        if (g > itmax - 10) {
            debug_model = 1;
            debug_diffuse_layer = 1;
        }
        update_log_k(calc_tc);
        compute_activity_coefficients(mu_x);
        compute_molalities(true);
        evaluate_sums();
        if (!solve_model()) {
            debug_model = debug_model_saved;
            debug_diffuse_layer = debug_layer_saved;
            return false;
        }
        // The water is updated only for a surface tied to neither phases nor kinetics.
        if (surf != nullptr && !surf->tied_to_phases && !surf->tied_to_kinetics) {
            diffuse_layer_water();
        }
        if (debug_model != 0 && output_file != nullptr) {
            std::fprintf(output_file, "Surface_model iteration: %d,\t%d iterations\n", g,
                         iterations);
        }
        // Without the hook, the first pass counts as converged.
        const bool converged = hooks.calc_all_g != nullptr ? hooks.calc_all_g() : true;
        // Converging at the last allowed iteration is convergence; only a layer still
        // changing after it stops the run.
        if (converged) {
            break;
        }
        if (g >= itmax) {
            // Restored before reporting, because the error stops the run and the lines after the
            // loop are not reached.
            debug_model = debug_model_saved;
            debug_diffuse_layer = debug_layer_saved;
            report_error("Did not converge on g (diffuse layer excess)", true);
        }
    }
    debug_model = debug_model_saved;
    debug_diffuse_layer = debug_layer_saved;
    return true;
}

// Returns the shared solver state to fixed defaults: 25 degrees, 1 kg of water, no saved model.
void init_solver() {
    release_model();
    working_redox_couples.clear();
    calculation_description.clear();
    mu_x = 0.0;
    mass_water_aq = 1.0;
    mass_water_surfaces = 0.0;
    mass_water_bulk = 1.0;
    calc_tc = 25.0;
    // Must agree with calc_tc: 25 + 273.15.
    calc_tk = 298.15;
    dh_a = 0.0;
    dh_b = 0.0;
    pitzer_osmotic = 1.0;
    pitzer_ln_water_activity = 0.0;
    pitzer_dphi_dmu = 0.0;
    pitzer_forget_model();
    iterations = 0;
    debug_stream = nullptr;
    explicit_diffuse_layer = false;
    // Together with the emptied last_model below, this keeps the first calculation from being
    // treated as a repeat.
    force_new_model = true;
    same_model = false;
    same_temperature = false;
    remove_unstable_phases = false;
    iteration_stopped = false;
    water_switch = false;
    gas_present = false;
    pp_column_scale = 1.0;
    min_column_value = 1e-10;
    last_model = saved_model_record{};
    solution_ph = 7.0;
    solution_pe = 4.0;
    solution_ah2o = 1.0;
    solution_density = 1.0;
    solution_charge_balance = 0.0;
    solution_total_ions = 0.0;
    solution_total_alkalinity = 0.0;
    solution_total_carbon = 0.0;
    solution_total_carbonate = 0.0;
    solution_total_h = 0.0;
    solution_total_o = 0.0;
    // The registered callback clears only the saved model; temperature, water and totals are left
    // alone by it.
    simulation_resets.push_back(reset_last_model);
}

}  // namespace vorlian
