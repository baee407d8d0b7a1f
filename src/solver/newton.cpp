// The Newton-Raphson iteration: mass action, residuals, the Newton matrix, the limited step,
// removal of unstable phases, the delayed mass of water, and the report of equations that
// did not converge.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/internal.h"
#include "support/support.h"

namespace vorlian {

// Solves a set of coupled nonlinear equations by repeated linearised steps: solve_model is the
// driver, and each pass turns the current activities, masses and amounts into residuals and a
// matrix, takes a step vector from ineq, shortens it, applies it and recomputes the species. The
// state is shared through globals: the master species' log_act, mu_x, mass_water_aq, the unknowns'
// amounts, residuals and newton_matrix. Order matters: activity coefficients come before
// molalities, molalities before sums, sums before the gas and solid-solution presence tests, and
// those before the residuals, which also fill the right-hand side of the matrix. After convergence
// the driver may go round again to remove unstable phases or to release a water mass held fixed.
double mu_x = 0.0;
// Kilograms of water in the solution; aqueous moles are molality times this value. The step of the
// oxygen_mass unknown multiplies it by exp(step), so it stays positive.
double mass_water_aq = 1.0;
double mass_water_surfaces = 0.0;
// Sum of mass_water_aq and mass_water_surfaces. It has to be renewed whenever either part changes,
// as the oxygen_mass step and diffuse_layer_water do.
double mass_water_bulk = 1.0;
double calc_tc = 25.0;
double calc_tk = 298.15;
int iterations = 0;
// Raised by report_unconverged when an undersaturated pure phase still has mass left; it makes
// solve_model iterate again although the residuals pass.
bool remove_unstable_phases = false;
// Ends the solve as failed: set when the iteration limit is passed, when the aqueous phase nearly
// dries out, or when the final check rejects an equation.
bool iteration_stopped = false;
// While true the mass of water is held fixed: the oxygen equation drops out and the hydrogen
// equation is corrected for the oxygen imbalance.
bool water_switch = false;
bool gas_present = false;
double pp_column_scale = 1.0;
double min_column_value = 1e-10;

// Null outside solve_model, in which case listing() falls back to output_file. solve_model points
// it at the output file and, at the last allowed iteration, may point it at the log.
FILE* debug_stream = nullptr;

namespace {

// Ideal-gas constant, L atm / (mol K).
constexpr double gas_constant = 0.0820597;
// Faraday constant used by the surface-potential equation, C/mol.
constexpr double faraday = 96493.5;
// 8 R T eps eps0 per kelvin, for the charge-potential relation of the diffuse layer.
constexpr double charge_potential_factor = 4.6232326186399994e-05;

// Largest factors by which an activity may rise in one step, taken from the settings at the start
// of solve_model. limit_and_apply_step uses their natural logs, because the entries of step_vector
// for activities are in natural-log units.
double current_step_size = 100.0;
double current_pe_step_size = 10.0;

// Log activities of the master species before the last step, one per unknown (NaN for the
// unknowns whose step is not a log activity); sized once per model, reused every iteration.
std::vector<double> activity_before_step;
std::vector<double> activity_after_step;  // the same after the step, while it is shortened

// Halvings of a step after which a runaway is left to the revision of the guesses.
constexpr int step_halvings = 10;

FILE* listing() {
    return debug_stream != nullptr ? debug_stream : output_file;
}
bool listing_on() {
    return debug_model != 0 && listing() != nullptr;
}

void log_line(const std::string& text) {
    if (pr_logfile && log_file != nullptr) {
        std::fputs(text.c_str(), log_file);
    }
}

double& la_of(const unknown& u) {
    return u.masters[0]->species->log_act;
}

// Whether the step of unknown `u` moves the log activity of its master species.
bool step_moves_activity(const unknown& u) {
    switch (u.kind) {
        case mass_balance:
        case alkalinity:
        case exchanger:
        case surface_sites:
        case charge_balance:
        case phase_boundary:
        case hydrogen_mass:
            return !u.masters.empty() && u.masters[0]->species != nullptr;
        default:
            return false;
    }
}

void record_activities_before_step() {
    activity_before_step.resize(unknowns.size());
    for (std::size_t i = 0; i < unknowns.size(); ++i) {
        const unknown& u = *unknowns[i];
        // NAN marks an entry that must not be restored. Zero could not serve as the mark, since a
        // log activity of 0 is an ordinary value.
        activity_before_step[i] = step_moves_activity(u) ? la_of(u) : NAN;
    }
}

// After a step that makes some species run away (more than the overflow bound of
// compute_molalities), takes the log activities back half way towards where they were, up
// to step_halvings times, until the molalities are bounded again. A high-order species
// makes a full Newton step overshoot by its order: Al13O4(OH)24+7 grows by 13 log units
// for each log unit of Al+3. Returns false when halving does not help (the species ran away
// before the step already); the log activities are then those the step reached.
bool shorten_runaway_step() {
    // The vector is cleared at each iteration and filled just before a step, so a size that
    // differs means there is no earlier state to go back to.
    if (activity_before_step.size() != unknowns.size()) {
        return false;
    }
    activity_after_step.resize(unknowns.size());
    // The halvings overwrite the log activities in place, so the values reached by the full step
    // are kept aside for the case that no halving helps.
    for (std::size_t i = 0; i < unknowns.size(); ++i) {
        if (!std::isnan(activity_before_step[i])) {
            activity_after_step[i] = la_of(*unknowns[i]);
        }
    }
    for (int k = 0; k < step_halvings; ++k) {
        for (std::size_t i = 0; i < unknowns.size(); ++i) {
            if (!std::isnan(activity_before_step[i])) {
                double& la = la_of(*unknowns[i]);
                // Each pass halves the distance that is left, so the k-th leaves 1/2^k of the
                // step. Going from -4 to -2 gives -3, then -3.5, then -3.75; after ten passes
                // about a thousandth of the step remains.
                la = activity_before_step[i] + 0.5 * (la - activity_before_step[i]);
            }
        }
        // The coefficients are renewed before the molalities because the mass-action sum subtracts
        // log_gamma. The ionic strength passed in is the one after the step, which is not
        // shortened here.
        compute_activity_coefficients(mu_x);
        if (compute_molalities(false)) {
            if (listing_on()) {
                std::fprintf(listing(), "Step halved %d times: a species had run away.\n", k + 1);
            }
            return true;
        }
    }
    for (std::size_t i = 0; i < unknowns.size(); ++i) {
        if (!std::isnan(activity_before_step[i])) {
            la_of(*unknowns[i]) = activity_after_step[i];
        }
    }
    // Species amounts still belong to the last halving at this point, so they are recomputed to
    // match the restored log activities before the caller revises the guesses.
    compute_activity_coefficients(mu_x);
    compute_molalities(false);
    return false;
}

double surface_grams(const unknown& u) {
    return u.charge_record != nullptr ? u.charge_record->grams : 0.0;
}

double surface_area_mass(const unknown& u) {
    return u.charge_record != nullptr ? u.charge_record->specific_area * u.charge_record->grams
                                      : 0.0;
}

bool has_phase_unknowns() {
    return first_pure_phase != nullptr || first_s_s_unknown != nullptr;
}

double step_of(const unknown& u) {
    return step_vector[static_cast<std::size_t>(u.index)];
}

// The sites unknown tied to a pure phase whose potential unknown is `p`, or null.
const unknown* tied_sites_of(const unknown* p) {
    // A linear search that returns the first match. The link is stored on the sites unknown, which
    // points to its potential, so finding the sites from the potential means going through the
    // list.
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind == surface_sites && u->potential == p && u->proportional_phase != nullptr) {
            return u.get();
        }
    }
    return nullptr;
}

bool surface_tied_to_phases() {
    return use.surface.ptr != nullptr && use.surface.ptr->tied_to_phases;
}

// Applies the already shortened step of one unknown. Activity unknowns take the step in
// natural-log units, so d = step / ln10 is added to the log10 value: a step of 2.303 raises
// log_act by 1. Phases and solid solutions subtract the step, so a positive one dissolves them,
// while the gas adds it.
void apply_step_to(unknown& u) {
    const std::size_t i = static_cast<std::size_t>(u.index);
    const double step = step_vector[i];
    const double d = step / ln10;
    switch (u.kind) {
        case mass_balance:
        case alkalinity:
        case exchanger:
        case surface_sites: {
            if (u.kind == surface_sites && u.proportional_phase != nullptr) {
                const double before = u.amount;
                // The phase amount after its step is worked out here, ahead of the phase's own
                // update. This relies on the phase unknown coming later in unknowns than the
                // sites; in the opposite order the step would be subtracted twice.
                const double left = u.proportional_phase->amount - step_of(*u.proportional_phase);
                u.amount = left * u.surface_component->sites_per_reactant;
                if (left <= 1e-23) {
                    u.amount = 0.0;
                    // No sites are left but species still occupy some. Lowering the log activity
                    // by 5 cuts a species with one site by a factor of 1e5 per iteration, so the
                    // leftovers fade out instead of holding the balance open.
                    if (std::fabs(u.residual_sum) > 1e-23) {
                        la_of(u) -= 5.0;
                    }
                }
                // Sites that appear from nothing have no useful earlier activity, so the guess
                // restarts well below the total: 1e-3 mol of sites gives -3 - 5 = -8. The Newton
                // step is then added on top.
                if (before <= 0.0 && u.amount > 0.0) {
                    la_of(u) = std::log10(u.amount) - 5.0;
                }
            }
            // An exchanger with no capacity is treated like exhausted sites. Its amount is changed
            // by the phase transfer later, in limit_and_apply_step, so the value tested here is
            // the one from before this step's transfer.
            if (u.kind == exchanger && u.amount <= 1e-23) {
                u.amount = 0.0;
                if (std::fabs(u.residual_sum) > 1e-23) {
                    la_of(u) -= 5.0;
                }
            }
            const double old = la_of(u);
            la_of(u) += d;
            if (listing_on()) {
                std::fprintf(
                    listing(), "%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n",
                    u.name.c_str(), "old la", old, "new la", la_of(u), "delta", step, "delta/c", d);
            }
            break;
        }
        case charge_balance:
        case phase_boundary: {
            const double old = la_of(u);
            la_of(u) += d;
            if (listing_on()) {
                std::fprintf(
                    listing(), "%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n",
                    u.name.c_str(), "old la", old, "new la", la_of(u), "delta", step, "delta/c", d);
            }
            break;
        }
        case surface_potential: {
            if (u.charge_record != nullptr) {
                const unknown* sites = tied_sites_of(&u);
                // The surface mass follows the phase it is tied to, with the same look-ahead as
                // the site count: the phase's step is subtracted here because the phase itself has
                // not been updated yet.
                if (sites != nullptr) {
                    u.charge_record->grams =
                        sites->proportional_phase->amount - step_of(*sites->proportional_phase);
                }
                if (u.charge_record->grams <= 1e-23) {
                    u.charge_record->grams = 0.0;
                }
                u.proportional_amount = u.charge_record->grams;
            }
            const double old = la_of(u);
            la_of(u) += d;
            if (listing_on()) {
                std::fprintf(listing(),
                             "%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n",
                             u.name.c_str(), "old f*psi", old, "new f*psi", la_of(u), "delta", step,
                             "delta/c", d);
            }
            if (explicit_diffuse_layer && u.charge_record != nullptr) {
                if (listing_on()) {
                    std::fprintf(listing(), "\ncharge, old g, new g, dg*delta, dg, delta\n");
                }
                for (g_entry& g : u.charge_record->g_entries) {
                    const double old_g = g.g;
                    // Moves each g along its tangent, the slope dg times the change in potential,
                    // so the layer amounts follow the new potential without a fresh evaluation of
                    // g. A step of 0.1 with dg = 2 adds 0.2.
                    g.g += step * g.dg;
                    if (listing_on()) {
                        std::fprintf(listing(), "%12f\t%12.4e\t%12.4e\t%12.4e\t%12.4e\t%12.4e\n",
                                     g.charge, old_g, g.g, step * g.dg, g.dg, step);
                    }
                }
            }
            break;
        }
        case ionic_strength: {
            const double old = mu_x;
            const double next = mu_x + step;
            // The linear step would take the ionic strength to zero or below, where its square
            // root and log break down. The geometric mean of the old value and the one summed from
            // the species is used instead: 1e-6 and 4e-6 give 2e-6, which stays positive as long
            // as both are.
            if (next < 1e-7) {
                const double computed = 0.5 * u.residual_sum / mass_water_aq;
                mu_x = std::sqrt(mu_x * computed);
                if (listing_on()) {
                    std::fprintf(listing(), "Calculated mu: %e\n", computed);
                }
            } else {
                mu_x = next;
            }
            if (listing_on()) {
                std::fprintf(
                    listing(), "%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n",
                    u.name.c_str(), "old mu", old, "new mu", mu_x, "delta", step, "delta/c", d);
            }
            break;
        }
        case water_activity: {
            const double old = water_species->log_act;
            water_species->log_act += d;
            // Keeps the activity of water at 0.1 or above, so one bad step cannot drive the water
            // equation far from any solution it could return from.
            if (water_species->log_act < -1.0) {
                water_species->log_act = -1.0;
            }
            if (listing_on()) {
                std::fprintf(listing(),
                             "%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n",
                             u.name.c_str(), "old la", old, "new la", water_species->log_act,
                             "delta", step, "delta/c", d);
            }
            break;
        }
        case hydrogen_mass: {
            const double old = la_of(u);
            la_of(u) += d;
            if (listing_on()) {
                // The master activity here is that of the electron, so pe is its negative; the
                // listing flips the sign while the stored value and the step keep theirs.
                std::fprintf(listing(),
                             "%-10.10s %-9s%10.5f   %-9s%10.5f   %-6s%10.2e   %-8s%10.2e\n",
                             u.name.c_str(), "old pe", -old, "new pe", -la_of(u), "delta", step,
                             "delta/c", d);
            }
            break;
        }
        case oxygen_mass: {
            // With the water mass held fixed this unknown has a zero residual and its step is
            // ignored, which leaves mass_water_aq and the moles of water untouched.
            if (water_switch) {
                break;
            }
            const double old = mass_water_aq;
            // The unknown is the natural log of the water mass, so the step multiplies. The bulk
            // mass and the moles of water are derived from it and have to be renewed together with
            // it.
            mass_water_aq *= std::exp(step);
            mass_water_bulk = mass_water_surfaces + mass_water_aq;
            water_species->moles = mass_water_aq / kg_per_mole_water;
            if (listing_on()) {
                std::fprintf(listing(),
                             "%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e   %-8s%10.2e\n",
                             u.name.c_str(), "old MH2O", old, "new MH2O", mass_water_aq, "delta",
                             step, "10**d/c", std::pow(10.0, d));
                if (!explicit_diffuse_layer) {
                    std::fprintf(listing(), "mass_water bulk: %e\taq: %e\tsurfaces: %e\n",
                                 mass_water_bulk, mass_water_aq, mass_water_surfaces);
                }
            }
            if (mass_water_aq < 1e-10) {
                report_warning(
                    "Mass of water is less than 1e-10 kilogram.\nThe aqueous phase may not be "
                    "stable relative to given masses of minerals.");
                iteration_stopped = true;
            }
            break;
        }
        case pure_phase_unknown: {
            const double old = u.amount;
            u.amount -= step;
            if (listing_on()) {
                std::fprintf(listing(), "%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e\n",
                             u.name.c_str(), "old mass", old, "new mass", u.amount, "delta", step);
            }
            break;
        }
        case solid_solution_total: {
            const double old = u.amount;
            u.amount -= step;
            // The floor keeps the amount positive for later divisions. The component's moles are a
            // copy of the amount and are set after the clamp so that the two agree.
            if (u.amount < 1e-25) {
                u.amount = 1e-25;
            }
            u.solid_solution_component->moles = u.amount;
            if (listing_on()) {
                std::fprintf(listing(), "%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e\n",
                             u.name.c_str(), "old mol", old, "new mol", u.amount, "delta", step);
            }
            break;
        }
        case gas_total: {
            const double old = u.amount;
            u.amount += step;
            // The same value is the threshold in decide_gas_and_s_s_presence, which asks for more
            // than 1e-25. A gas driven down to the floor therefore counts as absent unless its
            // summed pressure exceeds the total pressure.
            if (u.amount < 1e-25) {
                u.amount = 1e-25;
            }
            if (listing_on()) {
                std::fprintf(listing(), "%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e\n",
                             u.name.c_str(), "old mol", old, "new mol", u.amount, "delta", step);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Computes amounts from the log activities by mass action, then the diffuse layer, gas and solid
// solutions that depend on them. On false it stops at the species that overflowed, so later
// species, the layer and the gas still hold old values: the caller must shorten the step or revise
// the guesses and not use the amounts. With allow_overflow, or a negative iteration count, an
// overflow is logged and the work goes on.
bool compute_molalities(const bool allow_overflow) {
    for (const std::unique_ptr<master>& m : master_table) {
        species* s = m->species;
        // A valence state whose species is the primary master species of an element in
        // the model (O(-2) and H(1) in reaction calculations) has its activity iterated.
        if (m->in_model == 2 && s != nullptr &&
            (s->primary_master == nullptr || s->primary_master->in_model != 1)) {
            // These activities follow from the molality of the previous evaluation, so they lag
            // one pass behind. They have to be set before the loop over species, whose mass-action
            // sums read them.
            s->log_act = s->log_molal + s->log_gamma;
        }
    }
    const bool layer = explicit_diffuse_layer && use.surface.ptr != nullptr;
    if (layer && water_species != nullptr) {
        water_species->amount_with_layer = water_species->moles;
        water_species->dh2o_moles = 0.0;
    }
    // More than 30 mol of one species means the iteration has run away, and the guesses are
    // revised. Brines of the Pitzer model hold more in earnest (a saturated MgCl2 solution has
    // over 30 mol of Cl- with its 2.7 kg of water): there the bound is 100 mol/kgw, beyond
    // any solubility.
    const double overflow_moles = pitzer_defined ? std::max(30.0, 100.0 * mass_water_aq) : 30.0;
    for (species* s : model_species) {
        const int type = s->species_type;
        if (type != type_aq && type != type_hplus && type != type_ex && type != type_surf) {
            continue;
        }
        // The molality is K times the product of activities, divided by the species' own
        // coefficient. Token 0 is skipped because it stands for the species itself. With log_k 1,
        // log_gamma -0.1 and one token of coefficient 2 at activity -3, the sum is 1 + 0.1 - 6 =
        // -4.9.
        double lm = s->log_k_t - s->log_gamma;
        const reaction& r = s->model_reaction;
        for (std::size_t i = 1; i < r.token.size(); ++i) {
            lm += r.token[i].coef * r.token[i].species->log_act;
        }
        s->log_molal = lm;
        if (type == type_ex || type == type_surf) {
            // The exchange master species (X-) is the free-site variable of the mass-action
            // law and holds no amount: every site is occupied by a counter-ion, so it counts
            // nothing in the balances, totals or stored compositions.
            const bool exchange_master = type == type_ex && s->primary_master != nullptr &&
                                         s->primary_master->master_type == type_ex;
            // Exchange and surface species hold moles directly and are not multiplied by the mass
            // of water, in contrast to the aqueous species below.
            s->moles = exchange_master ? 0.0 : std::pow(10.0, lm);
            continue;
        }
        s->moles = exp10_clipped(lm) * mass_water_aq;
        if (s->moles > overflow_moles) {
            if (pr_logfile && log_file != nullptr) {
                std::fprintf(log_file, "Overflow: %s\t%e\t%e\t%d\n", s->name.c_str(), s->moles, lm,
                             iterations);
            }
            if (!allow_overflow && iterations >= 0) {
                return false;
            }
        }
    }
    // Runs after the loop because the layer amounts are multiples of the final aqueous moles.
    if (layer) {
        diffuse_layer_amounts();
    }

    gas_phase* gas = use.gas_phase.ptr;
    if (gas != nullptr && gas_unknown != nullptr) {
        const bool fixed_pressure = gas->gas_phase_type == gas_fixed_pressure;
        // At fixed volume the pressure and the moles are results, summed over the components
        // below, so they start from zero. At fixed pressure total_pressure is a given and must not
        // be reset.
        if (!fixed_pressure) {
            gas->total_pressure = 0.0;
            gas->total_moles = 0.0;
        }
        for (gas_component& comp : gas->components) {
            phase* p = comp.phase;
            if (p == nullptr) {
                continue;
            }
            if (!p->in_model) {
                p->partial_pressure = 0.0;
                p->working_amount = 0.0;
                p->mole_fraction = 0.0;
                continue;
            }
            // The reaction is written for dissolution, so the log of the partial pressure is the
            // activity sum minus log K.
            double lp = -p->log_k_t;
            const reaction& r = p->model_reaction;
            for (std::size_t i = 1; i < r.token.size(); ++i) {
                lp += r.token[i].coef * r.token[i].species->log_act;
            }
            const double pressure = std::pow(10.0, lp);
            p->partial_pressure = pressure;
            // At fixed pressure a component gets its share of the total moles: 0.2 atm out of 1
            // atm with 0.05 mol of gas gives 0.01 mol. At fixed volume the ideal gas law gives the
            // moles directly: 1 atm in 1 L at 298.15 K is about 0.0409 mol.
            if (fixed_pressure) {
                // A total pressure of 0 holds no gas (guarded: the share would divide by 0).
                p->working_amount = gas->total_pressure > 0.0
                                        ? pressure * gas_unknown->amount / gas->total_pressure
                                        : 0.0;
                p->mole_fraction = p->working_amount / gas_unknown->amount;
            } else {
                p->working_amount = pressure * gas->volume / (gas_constant * calc_tk);
                gas->total_pressure += pressure;
                gas->total_moles += p->working_amount;
            }
        }
    }
    if (use.s_s_assemblage.ptr != nullptr) {
        solid_solution_activities();
    }
    return true;
}

void evaluate_sums() {
    // The terms below add to their targets, so the sums must be cleared first; without this each
    // call would pile onto the previous one. The terms work through stored pointers, which is why
    // solve_model calls rebuild_equations after a change of basis before it sums again.
    for (const std::unique_ptr<unknown>& u : unknowns) {
        u->residual_sum = 0.0;
        u->calculated_total = 0.0;
    }
    for (const sum_term_1& t : lists.sum1) {
        *t.target += *t.source;
    }
    for (const sum_term_2& t : lists.sum2) {
        *t.target += t.coef * *t.source;
    }
}

void decide_gas_and_s_s_presence() {
    // A gas at fixed pressure exists if it already holds moles, or if the component pressures add
    // up to more than the imposed pressure, with a margin of 1e-7. The pressure sum is read from
    // residual_sum, so evaluate_sums must have run. For a fixed-volume gas the flag stays false.
    gas_present = false;
    const gas_phase* gas = use.gas_phase.ptr;
    if (gas != nullptr && gas_unknown != nullptr && gas->gas_phase_type == gas_fixed_pressure) {
        gas_present =
            gas_unknown->residual_sum > gas->total_pressure + 1e-7 || gas_unknown->amount > 1e-25;
    }
    if (use.s_s_assemblage.ptr != nullptr) {
        solid_solution_presence();
    }
}

// Returns 2 when every equation is met and 1 otherwise. Besides residuals it writes column n of
// the matrix, the right-hand side, so it must run before assemble_newton_matrix, which leaves that
// column alone. The tests here have counterparts in report_unconverged, and a change to one set
// needs a look at the other.
int compute_residuals() {
    const double t = convergence_tolerance;
    const std::size_t n = unknowns.size();
    bool converged = true;
    for (std::size_t i = 0; i < n; ++i) {
        unknown& u = *unknowns[i];
        double r = 0.0;
        bool bad = false;
        switch (u.kind) {
            case mass_balance:
            case alkalinity:
                r = u.amount - u.residual_sum;
                bad = std::fabs(r) > t * u.amount;
                break;
            // The tolerance scales with the ionic content of the solution, water mass times ionic
            // strength, since the target of a charge balance may be zero and cannot serve as a
            // scale.
            case charge_balance:
                r = -u.residual_sum;
                if (&u == ph_unknown) {
                    r += u.amount;
                }
                bad = std::fabs(r) >= t * mass_water_aq * mu_x;
                break;
            case phase_boundary:
                r = ln10 * u.residual_sum;
                bad = std::fabs(r) > t;
                break;
            case ionic_strength:
                r = mass_water_aq * mu_x - 0.5 * u.residual_sum;
                bad = std::fabs(r) > t * mass_water_aq * mu_x;
                break;
            case water_activity:
                if (pitzer_defined) {
                    // ln a(H2O) = -phi M(H2O) sum m, times the mass of water; residual_sum
                    // holds the moles of the solutes.
                    r = mass_water_aq * ln10 * water_species->log_act +
                        pitzer_osmotic * kg_per_mole_water * u.residual_sum;
                } else {
                    // Outside the Pitzer model the activity of water is 1 - 0.017 times the solute
                    // molality. With 1 kg of water and 1 mol of solutes, an activity of 0.983
                    // gives -0.017 + 0.017 = 0.
                    r = mass_water_aq * (std::pow(10.0, water_species->log_act) - 1.0) +
                        0.017 * u.residual_sum;
                }
                bad = std::fabs(r) > t;
                break;
            case hydrogen_mass: {
                r = u.amount - u.residual_sum;
                double bound = u.amount;
                if (mass_oxygen_unknown != nullptr) {
                    // With the water mass fixed, oxygen may be out of balance. Two hydrogens per
                    // missing oxygen are taken out, so hydrogen that belongs to water does not
                    // count as an error: hydrogen short by 1.0 mol and oxygen short by 0.5 mol
                    // give a residual of 0.
                    if (water_switch) {
                        r -=
                            2.0 * (mass_oxygen_unknown->amount - mass_oxygen_unknown->residual_sum);
                    }
                    bound += 2.0 * mass_oxygen_unknown->amount;
                }
                bad = std::fabs(r) > t * bound;
                break;
            }
            case oxygen_mass:
                if (!water_switch) {
                    r = u.amount - u.residual_sum;
                    // A hundred times stricter than the other balances. The total is dominated by
                    // water, so a relative error that looks small could still be large next to the
                    // dissolved amounts.
                    bad = std::fabs(r) > 0.01 * t * u.amount;
                }
                break;
            case pure_phase_unknown: {
                r = ln10 * u.residual_sum;
                const bool alternative =
                    u.pure_phase != nullptr && u.pure_phase->alternative_formula;
                // A positive residual means undersaturation, a negative one supersaturation. With
                // an alternative formula the phase must be in equilibrium while it has mass. A
                // dissolve_only phase may take back no more than it has lost, so supersaturation
                // matters only when initial - amount is positive. For an ordinary phase only
                // supersaturation counts here; undersaturation with mass left is picked up later
                // by report_unconverged.
                if (alternative) {
                    bad = u.amount > 0.0 && std::fabs(r) > t;
                } else if (u.dissolve_only) {
                    const double initial =
                        u.pure_phase != nullptr ? u.pure_phase->initial_moles : 0.0;
                    bad = (r > t && u.amount > 0.0) || (r < -t && initial - u.amount > 0.0);
                } else {
                    bad = r < -t;
                }
                break;
            }
            case exchanger:
            case surface_sites:
                r = u.amount - u.residual_sum;
                // With practically no sites a relative tolerance would shrink to nothing and could
                // not be met, so the absolute one takes over.
                bad = u.amount > 1e-23 ? std::fabs(r) > t * u.amount : std::fabs(r) > t;
                break;
            case surface_potential: {
                const double grams = surface_grams(u);
                // The cases are ordered: no surface mass means no equation; an explicit diffuse
                // layer requires surface and layer charge to cancel; otherwise the charge density
                // from the species, moles times Faraday over area, must equal the density that
                // follows from the potential. At 298.15 K the square root of factor times
                // temperature is about 0.117.
                if (grams <= 0.0) {
                    r = 0.0;
                } else if (explicit_diffuse_layer) {
                    r = -u.residual_sum;
                } else if (surface_area_mass(u) > 0.0) {
                    const double x = ln10 * la_of(u);
                    r = std::sinh(x) * std::sqrt(mu_x) *
                            std::sqrt(charge_potential_factor * calc_tk) -
                        u.residual_sum * faraday / surface_area_mass(u);
                    if (listing_on()) {
                        std::fprintf(listing(), "Charge/Potential\n");
                        std::fprintf(listing(), "\tSum of surface charge %e\n", u.residual_sum);
                        std::fprintf(listing(), "grams %g\n", grams);
                        std::fprintf(listing(), "\tCharge from potential %e\n",
                                     std::sinh(x) * std::sqrt(mu_x) *
                                         std::sqrt(charge_potential_factor * calc_tk));
                        std::fprintf(listing(), "\t             FPsi/2RT %e\n", x);
                        std::fprintf(listing(), "\t       Sinh(FPsi/2RT) %e\n", std::sinh(x));
                        std::fprintf(listing(), "\t       Cosh(FPsi/2RT) %e\n", std::cosh(x));
                        std::fprintf(listing(), "\t           Sqrt(mu_x) %e\n", std::sqrt(mu_x));
                    }
                }
                bad = grams > 1e-23 && std::fabs(r) > t;
                break;
            }
            case gas_total:
                r = (u.gas != nullptr ? u.gas->total_pressure : 0.0) - u.residual_sum;
                // An absent gas has no equation to satisfy, so its residual is recorded but does
                // not hold up convergence. The solid solutions below follow the same rule through
                // their present flag.
                bad = gas_present && std::fabs(r) > t;
                break;
            case solid_solution_total:
                r = ln10 * u.residual_sum;
                bad = u.solid_solution != nullptr && u.solid_solution->present && std::fabs(r) > t;
                break;
            default:
                break;
        }
        residuals[i] = r;
        newton_matrix[i * (n + 1) + n] = r;
        // A residual that is not a number (an overflow in the iteration) satisfies none of
        // the comparisons above, yet the equation is not solved.
        if (bad || !std::isfinite(r)) {
            converged = false;
        }
    }
    return converged ? 2 : 1;
}

// Fills the coefficients of the linear system. An entry is the negative derivative of a row's
// residual with respect to a column's unknown, so the solution is the step that brings the
// residual to zero. The lists give the raw sums of species derivatives; rows whose residual scales
// those sums are then multiplied as a whole and get their own direct terms afterwards.
void assemble_newton_matrix() {
    const std::size_t n = unknowns.size();
    const std::size_t cols = n + 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Clears n entries of each row of n + 1, so the residual that compute_residuals stored in
        // the last column survives.
        std::fill_n(newton_matrix.begin() + static_cast<std::ptrdiff_t>(i * cols), n, 0.0);
    }
    for (const constant_term& t : lists.constant) {
        *t.target += t.coef;
    }
    for (const sum_term_1& t : lists.jacob1) {
        *t.target += *t.source;
    }
    for (const sum_term_2& t : lists.jacob2) {
        *t.target += t.coef * *t.source;
    }
    auto at = [cols](const unknown* row, const unknown* col) -> double& {
        return newton_matrix[static_cast<std::size_t>(row->index) * cols +
                             static_cast<std::size_t>(col->index)];
    };
    // The residual is water mass times mu_x minus half the charge-weighted sum, hence the factor
    // 0.5 on the row. The scaling has to come before the direct terms are subtracted, or those
    // would be halved too. The oxygen column arises because the water mass is itself an unknown on
    // a log scale.
    if (mu_unknown != nullptr) {
        for (std::size_t j = 0; j < n; ++j) {
            newton_matrix[static_cast<std::size_t>(mu_unknown->index) * cols + j] *= 0.5;
        }
        at(mu_unknown, mu_unknown) -= mass_water_aq;
        if (mass_oxygen_unknown != nullptr) {
            at(mu_unknown, mass_oxygen_unknown) -= mu_x * mass_water_aq;
        }
    }
    if (ah2o_unknown != nullptr && pitzer_defined) {
        // Rows of the Pitzer water equation, phi taken as a function of the ionic strength.
        const double factor = -pitzer_osmotic * kg_per_mole_water;
        for (std::size_t j = 0; j < n; ++j) {
            newton_matrix[static_cast<std::size_t>(ah2o_unknown->index) * cols + j] *= factor;
        }
        at(ah2o_unknown, ah2o_unknown) -= mass_water_aq;
        // phi multiplies the solute sum in the residual and changes with ionic strength, so this
        // column carries that sum times the slope of phi. Without it the step would treat phi as a
        // constant.
        if (mu_unknown != nullptr) {
            at(ah2o_unknown, mu_unknown) -=
                kg_per_mole_water * ah2o_unknown->residual_sum * pitzer_dphi_dmu;
        }
        if (mass_oxygen_unknown != nullptr) {
            at(ah2o_unknown, mass_oxygen_unknown) -= ln10 * water_species->log_act * mass_water_aq;
        }
    } else if (ah2o_unknown != nullptr) {
        const double aw = std::pow(10.0, water_species->log_act);
        for (std::size_t j = 0; j < n; ++j) {
            newton_matrix[static_cast<std::size_t>(ah2o_unknown->index) * cols + j] *= -0.017;
        }
        // The unknown is the natural log of the activity, and the derivative of aw with respect to
        // it is aw itself, so the diagonal is -aw times the mass of water. The next term does the
        // same for the mass of water, whose factor in the residual is aw - 1.
        at(ah2o_unknown, ah2o_unknown) -= aw * mass_water_aq;
        if (mass_oxygen_unknown != nullptr) {
            at(ah2o_unknown, mass_oxygen_unknown) -= (aw - 1.0) * mass_water_aq;
        }
    }
    // With an explicit layer the row is a plain charge balance and needs no scaling. Otherwise it
    // is converted from moles to charge per area, matching the residual; a surface without mass or
    // area is skipped because the factor would divide by zero.
    if (!explicit_diffuse_layer) {
        for (const std::unique_ptr<unknown>& u : unknowns) {
            if (u->kind != surface_potential || surface_grams(*u) <= 0.0 ||
                surface_area_mass(*u) <= 0.0) {
                continue;
            }
            const double factor = faraday / surface_area_mass(*u);
            for (std::size_t j = 0; j < n; ++j) {
                newton_matrix[static_cast<std::size_t>(u->index) * cols + j] *= factor;
            }
            const double g = std::sqrt(charge_potential_factor * calc_tk);
            const double x = ln10 * la_of(*u);
            // Derivative of sinh is cosh, and the step is in units of x = ln10 * log_act, so no
            // further factor appears. The term for mu_x below comes from the derivative of its
            // square root, 0.5 / sqrt(mu_x).
            at(u.get(), u.get()) -= g * std::sqrt(mu_x) * std::cosh(x);
            if (mu_unknown != nullptr) {
                at(u.get(), mu_unknown) -= 0.5 * g * std::sinh(x) / derivative_sqrt_mu(mu_x);
            }
        }
    }
}

// Shortens the step in two separate stages and then applies it. The first finds one divisor for
// phases and solid solutions, from the mass they have, and uses it for the element transfers too.
// The second finds one divisor for the remaining unknowns, from the limits of each kind. One
// divisor per group keeps the direction of the step within that group.
void limit_and_apply_step() {
    const bool phases = has_phase_unknowns();
    if (phases || gas_unknown != nullptr) {
        double f = 1.0;
        for (const std::unique_ptr<unknown>& u : unknowns) {
            if (u->kind != pure_phase_unknown && u->kind != solid_solution_total) {
                continue;
            }
            double& step = step_vector[static_cast<std::size_t>(u->index)];
            // A phase cannot lose more than it holds. With 0.002 mol present and a step of 0.005
            // the divisor is 2.5, and the phase ends at exactly 0; other phases are slowed by the
            // same 2.5. Precipitation is capped at 100 mol per step in the same way: -250 also
            // gives 2.5.
            if (step > u->amount && u->amount > 0.0) {
                f = std::max(f, step / u->amount);
                if (listing_on()) {
                    std::fprintf(listing(), "%-10.10s, Removing more than total mineral.\t%f\n",
                                 u->name.c_str(), f);
                }
            } else if (step > 0.0 && u->amount <= 0.0) {
                if (listing_on()) {
                    std::fprintf(
                        listing(),
                        "%-10.10s\tDelta: %e\tMass: %e   Dissolving mineral with 0.0 mass.\n ",
                        u->name.c_str(), step, u->amount);
                }
                // The step is a reference into step_vector, so this cancels the dissolution of an
                // empty phase for good. It must happen before the transfer terms are summed, which
                // would otherwise deliver matter from a phase that has none.
                step = 0.0;
            } else if (step < -100.0 && u->amount > 0.0) {
                f = std::max(f, -0.01 * step);
                if (listing_on()) {
                    std::fprintf(listing(), "%-10.10s, Precipitating too much mineral.\t%f\n",
                                 u->name.c_str(), f);
                }
            }
        }
        // The transfers are summed from the unscaled steps and then divided by the same f as those
        // steps. Both have to shrink together, or the elements gained by the solution would not
        // match what the phases lost.
        for (const std::unique_ptr<unknown>& u : unknowns) {
            u->transfer_change = 0.0;
        }
        for (const delta_term& t : lists.delta) {
            *t.target += t.coef * *t.source;
        }
        for (const std::unique_ptr<unknown>& u : unknowns) {
            u->transfer_change /= f;
            if (u->kind == pure_phase_unknown || u->kind == solid_solution_total) {
                step_vector[static_cast<std::size_t>(u->index)] /= f;
            }
        }
    }

    const double ln_step = std::log(current_step_size);
    const double ln_pe_step = std::log(current_pe_step_size);
    double f = 1.0;
    double sum_deltas = 0.0;
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind == pure_phase_unknown || u->kind == solid_solution_total) {
            continue;
        }
        // The limits are for a rise and a fall separately. A step size of 100 allows activities to
        // rise by ln 100 = 4.61, two log10 units, and to fall by 1.3 times that, 2.6 log10 units.
        double up = ln_step;
        double down = ln_step;
        switch (u->kind) {
            case mass_balance:
            case alkalinity:
            case charge_balance:
            case phase_boundary:
            case exchanger:
            case surface_sites:
            case surface_potential:
                up = ln_step;
                down = 1.3 * ln_step;
                break;
            case ionic_strength:
                // A fall of the whole mu_x is allowed; apply_step_to catches the result near zero
                // and replaces it with a geometric mean.
                up = 100.0 * mu_x;
                down = mu_x;
                // Pitzer activity coefficients grow steeply with the ionic strength of a
                // brine, and the Newton matrix follows them only along a tangent: a step
                // that raises I by more than half (plus 0.5 mol/kg from dilute water) or
                // lowers it by more than half is shortened, with all others in proportion.
                if (pitzer_defined) {
                    up = 0.5 * mu_x + 0.5;
                    down = 0.5 * mu_x;
                }
                break;
            case hydrogen_mass:
                up = ln_pe_step;
                down = 1.3 * ln_pe_step;
                break;
            case oxygen_mass:
                // One step may multiply the mass of water by at most 10 or divide it by at most 4.
                up = ln10;
                down = std::log(4.0);
                break;
            case gas_total:
                // Lets a small gas phase grow up to a thousandfold but by no more than 1 mol: 1e-4
                // mol may gain 0.1, while 0.01 mol is held to 1. An empty gas may gain 0.1 mol. A
                // fall is limited to the moles present.
                up = 1000.0 * u->amount > 0.0 ? std::min(1000.0 * u->amount, 1.0) : 0.1;
                down = u->amount;
                break;
            default:
                break;
        }
        const double step = step_vector[static_cast<std::size_t>(u->index)];
        sum_deltas += std::fabs(step);
        // A limit of 0 (an ionic strength of 0, a step size of 1) does not limit: the ratio
        // would divide by zero.
        double ratio = 0.0;
        if (step > 0.0 && up > 0.0) {
            ratio = step / up;
        } else if (step < 0.0 && down > 0.0) {
            ratio = step / (-down);
        }
        // f keeps the largest ratio of step to limit and starts at 1, so steps are shortened but
        // not stretched. A fall of 12 against a limit of 5.99 gives about 2.0, and every unknown
        // outside the phase group then moves half its step.
        if (ratio > f) {
            f = ratio;
            if (listing_on()) {
                std::fprintf(listing(), "%-10.10s\t%f\n", u->name.c_str(), ratio);
            }
        }
    }
    if (listing_on()) {
        std::fprintf(listing(), "\nSum of deltas: %12.6f\n", sum_deltas);
        std::fprintf(listing(), "Factor: %12.4e\n", f);
    }
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != pure_phase_unknown && u->kind != solid_solution_total) {
            step_vector[static_cast<std::size_t>(u->index)] /= f;
        }
    }

    for (const std::unique_ptr<unknown>& u : unknowns) {
        apply_step_to(*u);
        // Once the water has nearly gone there is no point in moving further unknowns. The state
        // is left half updated, which is acceptable because solve_model ends the solve as failed
        // in the same iteration.
        if (iteration_stopped) {
            return;
        }
    }

    if (phases || gas_unknown != nullptr) {
        for (const std::unique_ptr<unknown>& u : unknowns) {
            switch (u->kind) {
                case mass_balance:
                case hydrogen_mass:
                case oxygen_mass:
                case charge_balance:
                case exchanger: {
                    const double old = u->amount;
                    // The balance totals take up what phases and solid solutions released or
                    // bound. This comes after the steps, since apply_step_to reads an exchanger's
                    // amount from before the transfer.
                    u->amount += u->transfer_change;
                    if (listing_on()) {
                        std::fprintf(listing(), "%-10.10s %-9s%10.2e   %-9s%10.2e   %-6s%10.2e\n",
                                     u->name.c_str(), "old mole", old, "new mole", u->amount,
                                     "delta", u->transfer_change);
                    }
                    break;
                }
                case surface_sites:
                    // Sites tied to a phase already got their new amount from the phase in
                    // apply_step_to, so adding the transfer as well would count it twice.
                    u->transfer_change = 0.0;
                    break;
                default:
                    break;
            }
        }
    }
}

// Runs the iteration to convergence and returns false if it was stopped. The inner loop takes
// Newton steps until the residuals pass; the outer loop then decides whether a converged state is
// final, needs unstable phases removed, or has to be solved again with the mass of water free.
// Both stages share one iteration count and one limit.
bool solve_model() {
    const bool switch_at_entry = water_switch;
    // Solving first with a fixed mass of water gives the second stage a good starting point. The
    // entry value is remembered so that a switch the caller had set stays set at the end.
    if (!water_switch && delay_mass_water) {
        water_switch = true;
    }
    const int debug_model_saved = debug_model;
    debug_stream = output_file;
    current_step_size = step_size;
    current_pe_step_size = pe_step_size;
    show_status(0);
    iterations = 0;
    iteration_stopped = false;
    remove_unstable_phases = false;
    int infeasible = 0;
    int basis_changes = 0;

    for (;;) {
        decide_gas_and_s_s_presence();
        int r = compute_residuals();
        // The flag is tested along with the residuals because a request to remove phases arises in
        // a state that has converged; on r alone the loop would not be entered.
        while (r != 2 || remove_unstable_phases) {
            ++iterations;
            // On the last permitted iteration the detailed listing is turned on and sent to the
            // log, so a solve that fails leaves a trace. The saved debug_model is put back at the
            // end.
            if (iterations > itmax - 1 && debug_model == 0 && pr_logfile && log_file != nullptr) {
                debug_model = 1;
                debug_stream = log_file;
            }
            if (listing_on()) {
                std::fprintf(listing(), "\nIteration %d\tStep_size = %f\n", iterations,
                             current_step_size);
                std::fprintf(listing(), "\t\tPe_step_size = %f\n\n", current_pe_step_size);
            }
            if (iterations > itmax) {
                report_warning(format_message("Maximum iterations exceeded, %d\n", itmax));
                iteration_stopped = true;
                break;
            }
            assemble_newton_matrix();
            // Keeps shorten_runaway_step from going back to activities that belong to an earlier
            // iteration.
            activity_before_step.clear();  // no step yet in this iteration
            if (r == 1 || remove_unstable_phases) {
                const int k = ineq(1);
                // Codes other than 1 are counted and logged as infeasible, but the iteration goes
                // on with the step obtained. Code 2 brings a second call with argument 0 before
                // the step is used.
                if (k != 1) {
                    if (listing_on()) {
                        std::fprintf(listing(),
                                     "Ineq had infeasible solution, kode %d, iteration %d\n", k,
                                     iterations);
                    }
                    if (pr_logfile && log_file != nullptr) {
                        std::fprintf(log_file,
                                     "Ineq had infeasible solution, kode %d, iteration %d\n", k,
                                     iterations);
                    }
                    ++infeasible;
                }
                if (k == 2) {
                    ineq(0);
                }
                record_activities_before_step();
                limit_and_apply_step();
            }
            compute_activity_coefficients(mu_x);
            // The two remedies are tried in order: halving the step keeps the Newton direction and
            // may be enough; only when it does not help are the guesses revised.
            if (!compute_molalities(false) && !shorten_runaway_step()) {
                revise_guesses();
            }
            // Steps change the grams of a surface tied to a phase, and with them the water in its
            // layer. A surface that is not tied keeps its grams through the step, so its layer
            // water needs no update here.
            if (explicit_diffuse_layer && use.surface.ptr != nullptr && surface_tied_to_phases()) {
                diffuse_layer_water();
            }
            evaluate_sums();
            decide_gas_and_s_s_presence();
            // Different master species invalidate the equations, so they are rebuilt and every
            // dependent quantity is computed again in the usual order. Overflow is allowed in
            // compute_molalities because revise_guesses follows directly and corrects the
            // activities.
            if (change_basis()) {
                ++basis_changes;
                rebuild_equations();
                compute_activity_coefficients(mu_x);
                compute_molalities(true);
                if (explicit_diffuse_layer && use.surface.ptr != nullptr &&
                    surface_tied_to_phases()) {
                    diffuse_layer_water();
                }
                revise_guesses();
                evaluate_sums();
                decide_gas_and_s_s_presence();
            }
            if (iteration_stopped) {
                break;
            }
            r = compute_residuals();
        }
        if (iteration_stopped) {
            break;
        }
        // A last check on the converged state, which also detects unstable phases and raises
        // remove_unstable_phases. A failed equation ends the solve, while a raised flag sends
        // control back to the inner loop.
        if (!report_unconverged()) {
            iteration_stopped = true;
            break;
        }
        if (remove_unstable_phases) {
            const std::string text =
                format_message("\nRemoving unstable phases. Iteration %d.\n", iterations);
            if (listing_on()) {
                std::fputs(text.c_str(), listing());
            }
            log_line(text);
            continue;
        }
        // The first stage converged with the mass of water fixed. The switch is turned off and the
        // loop starts over from this state, now with the oxygen equation active; the residuals
        // decide whether further steps are needed.
        if (!switch_at_entry && water_switch) {
            log_line(
                format_message("\nChanging water switch to FALSE. Iteration %d.\n", iterations));
            water_switch = false;
            continue;
        }
        break;
    }
    // Composed only for the log: every cell of a transport run ends here.
    if (pr_logfile && log_file != nullptr) {
        log_line(format_message("\nNumber of infeasible solutions: %d\n", infeasible));
        log_line(format_message("Number of basis changes: %d\n\n", basis_changes));
        log_line(format_message("Number of iterations: %d\n\n", iterations));
    }
    debug_model = debug_model_saved;
    debug_stream = nullptr;
    return !iteration_stopped;
}

// Checks the stored residuals equation by equation and returns false if one is reported as an
// error. It computes no residuals itself, so they must be current. The opening message is printed
// when the solve had already been stopped; after normal convergence the function serves as the
// final test.
bool report_unconverged() {
    const double t = convergence_tolerance;
    bool ok = true;
    if (iteration_stopped) {
        report_error(
            "The program has failed to converge to a numerical solution.\n\nThe following "
            "equations were not satisfied:");
    }
    auto fail = [&ok](const std::string& text) {
        report_error(text);
        ok = false;
    };
    for (std::size_t i = 0; i < unknowns.size() && i < residuals.size(); ++i) {
        const unknown& u = *unknowns[i];
        const double r = residuals[i];
        const char* name = u.name.c_str();
        switch (u.kind) {
            case mass_balance:
            case alkalinity:
                if (std::fabs(r) >= t * u.amount) {
                    fail(
                        format_message("%20s has not converged. Total: %e\tCalculated: "
                                       "%e\tResidual: %e\n",
                                       name, u.amount, u.residual_sum, r));
                    if (u.kind == alkalinity) {
                        if (charge_balance_unknown != nullptr) {
                            // The usual cause then is a charge balance that cannot be met.
                            next_message_detail = format_message(
                                "the solution is also charge balanced on %s; a balance that "
                                "cannot be reached leaves the alkalinity unconverged too",
                                charge_balance_unknown->name.c_str());
                        }
                        report_error(
                            "Is non-carbonate alkalinity greater than total alkalinity?\n");
                    }
                }
                break;
            case phase_boundary:
                if (std::fabs(r) >= t) {
                    fail(format_message(
                        "%20s solution phase boundary has not converged. \tResidual: %e\n", name,
                        r));
                }
                break;
            case charge_balance:
                if (std::fabs(r) >= t * mass_water_aq * mu_x) {
                    fail(format_message("%20s Charge balance has not converged. \tResidual: %e\n",
                                        name, r));
                }
                break;
            case ionic_strength:
                if (std::fabs(r) >= t * mass_water_aq * mu_x) {
                    fail(format_message("%20s Ionic strength has not converged. \tResidual: %e\n",
                                        name, r));
                }
                break;
            case water_activity:
                if (std::fabs(r) >= t) {
                    fail(format_message(
                        "%20s Activity of water has not converged. \tResidual: %e\n", name, r));
                }
                break;
            case hydrogen_mass: {
                // The same scale as in compute_residuals: hydrogen plus twice the oxygen, so the
                // large share bound in water sets the tolerance.
                const double bound =
                    u.amount +
                    (mass_oxygen_unknown != nullptr ? 2.0 * mass_oxygen_unknown->amount : 0.0);
                if (std::fabs(r) > t * bound) {
                    fail(format_message("%20s Mass of hydrogen has not converged. \tResidual: %e\n",
                                        name, r));
                }
                break;
            }
            case oxygen_mass:
                if (!water_switch && std::fabs(r) >= 0.01 * t * u.amount) {
                    fail(format_message("%20s Mass of oxygen has not converged. \tResidual: %e\n",
                                        name, r));
                }
                break;
            case exchanger:
            case surface_sites: {
                const bool bad = u.amount > 1e-23 ? std::fabs(r) > t * u.amount : std::fabs(r) > t;
                if (bad) {
                    fail(format_message(u.kind == exchanger
                                            ? "%20s Exchanger mass balance has not converged. "
                                              "\tResidual: %e\n"
                                            : "%20s Surface mass balance has not converged. "
                                              "\tResidual: %e\n",
                                        name, r));
                }
                break;
            }
            case surface_potential:
                if (surface_grams(u) > 1e-23 && std::fabs(r) > t) {
                    fail(format_message(
                        "%20s Surface charge/potential has not converged. \tResidual: %e\n", name,
                        r));
                }
                break;
            case gas_total:
                if (gas_present && std::fabs(r) >= t) {
                    fail(format_message(
                        "%20s Total moles in gas phase has not converged. \tResidual: %e\n", name,
                        r));
                }
                break;
            case solid_solution_total:
                if (u.solid_solution != nullptr && u.solid_solution->present && std::fabs(r) >= t) {
                    fail(format_message(
                        "%20s Total moles in solid solution has not converged. \tResidual: %e\n",
                        name, r));
                }
                break;
            case pure_phase_unknown: {
                const bool alternative =
                    u.pure_phase != nullptr && u.pure_phase->alternative_formula;
                const std::string text =
                    format_message("%20s Pure phase has not converged. \tResidual: %e\n", name, r);
                // For phases with an alternative formula and for dissolve_only phases a mismatch
                // is logged but does not fail the solve.
                if (alternative) {
                    if (std::fabs(r) >= t && u.amount > 0.0) {
                        log_line(text);
                    }
                } else if (u.dissolve_only) {
                    const double initial =
                        u.pure_phase != nullptr ? u.pure_phase->initial_moles : 0.0;
                    if ((r > t && u.amount > 0.0) || (r < -t && initial - u.amount > 0.0)) {
                        log_line(format_message(
                            "%20s Dissolve_only pure phase has not converged. \tResidual: %e\n",
                            name, r));
                    }
                } else if (r <= -t) {
                    fail(text);
                } else if (r >= t && u.amount > 0.0) {
                    remove_unstable_phases = true;
                    log_line(text);
                }
                break;
            }
            default:
                break;
        }
    }
    if (remove_unstable_phases && pr_logfile && log_file != nullptr) {
        std::fprintf(log_file, "%20sRemoving unstable phases, iteration %d.", " ", iterations);
    }
    return ok;
}

// Water in the layers is area per gram times grams times thickness, times 1000 for kilograms per
// cubic metre. An area of 600, 0.1 g and a thickness of 1e-8 give 6e-4 kg. The total is rebuilt
// from zero, so surfaces that vanished drop out, and without a surface it ends at 0. The result is
// true in every case.
bool diffuse_layer_water() {
    mass_water_surfaces = 0.0;
    const surface* surf = use.surface.ptr;
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != surface_potential || u->charge_record == nullptr || surf == nullptr) {
            continue;
        }
        surface_charge& c = *u->charge_record;
        c.mass_water = c.specific_area * c.grams * surf->thickness * 1000.0;
        mass_water_surfaces += c.mass_water;
    }
    mass_water_bulk = mass_water_aq + mass_water_surfaces;
    return true;
}

// Splits each aqueous species between solution and diffuse layers, one record per charged surface,
// and prepares the derivatives with respect to potential, water mass and surface mass. Needs
// current moles, layer water and g values; mass_water_aq must not be zero, since it divides
// throughout.
void diffuse_layer_amounts() {
    const surface* surf = use.surface.ptr;
    if (surf == nullptr) {
        return;
    }
    const std::size_t records = surf->charges.size();
    for (species* s : model_species) {
        if (s->species_type != type_aq && s->species_type != type_hplus) {
            continue;
        }
        // The records are matched by position with the charges of the surface, so a species
        // without one entry per charge is left as it is.
        if (s->diffuse_layer.size() != records) {
            continue;
        }
        s->dh2o_moles = 0.0;
        double sum = 0.0;
        for (std::size_t j = 0; j < records; ++j) {
            const surface_charge& c = surf->charges[j];
            species_diff_layer& dl = s->diffuse_layer[j];
            double g = 0.0;
            double dg = 0.0;
            // Without a valid entry g stays 0, and the species counts in the layer just with the
            // share of the layer's water.
            if (dl.g_index >= 0 && dl.g_index < static_cast<int>(c.g_entries.size())) {
                g = c.g_entries[static_cast<std::size_t>(dl.g_index)].g;
                dg = c.g_entries[static_cast<std::size_t>(dl.g_index)].dg;
            }
            const double w = c.mass_water;
            // The first term is what the layer water would hold at the solution's concentration,
            // the second the excess or deficit caused by the potential. With 0.01 mol, a water
            // ratio of 0.001 and g = 0.004 the layer holds 5e-5 mol.
            dl.g_moles = s->moles * (w / mass_water_aq + g);
            dl.g_moles_derivative = s->moles > 1e-30 ? dl.g_moles * s->dg / s->moles : 0.0;
            dl.dx_moles = s->moles * dg;
            // Layer moles at solution concentration vary as 1 / mass_water_aq, so the derivative
            // with respect to the log of that mass is minus the same amount. The sum over surfaces
            // is kept on the species.
            dl.dh2o_moles = -s->moles * w / mass_water_aq;
            s->dh2o_moles += dl.dh2o_moles;
            dl.dphase_moles = s->moles * c.specific_area * surf->thickness / mass_water_aq;
            sum += w / mass_water_aq + g;
        }
        // The 1 stands for the solution itself, so this is the total in solution and layers: 0.01
        // mol with a sum of 0.005 gives 0.01005. The derivative is set to 0 for vanishing amounts
        // to avoid dividing by them.
        s->amount_with_layer = (sum + 1.0) * s->moles;
        s->amount_with_layer_derivative =
            s->moles > 1e-30 ? s->amount_with_layer * s->dg / s->moles : 0.0;
    }
}

}  // namespace vorlian
