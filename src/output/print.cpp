// The printed result blocks: entities in use, the mixture and reaction added, the phase
// assemblage, the exchange composition, the solution composition and description, redox
// couples, the distribution of species and the saturation indices.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

// Writes a finished calculation to output_file as a sequence of text blocks. print_results drives
// it: it sorts the species list, then calls the block functions and the hooks in print order, and
// a block function returns early when pr_all or its own PRINT switch is off or its reactant is
// absent. The blocks read the global solver results, but some also write to them: calc_tk, the log
// molality of water, the gas totals and negative phase amounts are changed here. The exchange and
// species listings start a new group whenever the master's name changes, so they depend on the
// sorted list. Several listings share one scratch string, print_line.
int pr_all = 1;
output_print_hooks print_hooks;

namespace {

// Converts base-10 logarithms to natural ones in the Eh formula of print_redox_couples.
const double ln_ten = std::log(10.0);

// Relies on the order of the program_state values: batch_reaction and whatever follows it count as
// reaction states. Adding or moving a state changes which blocks are printed.
bool reaction_state() {
    return program_state >= batch_reaction;
}

// Returns a reference, so the fallback has to be a static string that outlives the call. A null
// master or one without an element yields an empty name, which lets callers compare and print
// names without testing first.
const std::string& master_name(const master* m) {
    static const std::string none;
    return m != nullptr && m->element != nullptr ? m->element->name : none;
}

// log10 of the ion activity product of a phase's model reaction.
double log_iap(const phase& p) {
    // The sum starts at token 1; token 0 is left out. Each remaining species adds its coefficient
    // times its log activity, so coefficients 1 and 2 with log activities -3 and -4 give -3 - 8 =
    // -11. Every token from 1 on needs a species, and the caller must first check that the
    // reaction is not empty, as the gas, assemblage and saturation blocks do.
    double sum = 0.0;
    for (std::size_t i = 1; i < p.model_reaction.token.size(); ++i) {
        const reaction_token& t = p.model_reaction.token[i];
        sum += t.coef * t.species->log_act;
    }
    return sum;
}

// The master species under which a printing-list entry is listed: the valence state of its
// master's species when there is one, else the element's primary master.
const master* listing_master(const species_list_entry& entry) {
    // The secondary master is tried before the primary one, so an element with valence states is
    // listed under the state and not under the whole element. The entry's own master is the last
    // resort and may be null, which callers have to test.
    const species* s = entry.master != nullptr ? entry.master->species : nullptr;
    if (s != nullptr && s->secondary_master != nullptr) {
        return s->secondary_master;
    }
    if (s != nullptr && s->primary_master != nullptr) {
        return s->primary_master;
    }
    return entry.master;
}

// Scratch line of the listings that print one line per species or phase; reused so that
// composing a line allocates nothing once it has grown.
std::string print_line;

// Gives water its log activity in place of a log molality. The species table computes activity
// from log_molal + log_gamma and censors by log_molal, so this has to run before that loop; the
// true molality of water is then taken from its moles. The change stays in the species after
// printing.
void set_water_log_molal() {
    if (water_species != nullptr) {
        water_species->log_molal = water_species->log_act;
    }
}

}  // namespace

// Lists the numbers and descriptions of the reactants in use. The entity is looked up again by its
// user number to get the description, and a failed lookup leaves the description blank instead of
// dropping the line.
int print_entities_in_use() {
    if (!pr.use || !pr_all || !reaction_state()) {
        return 1;
    }
    // The searches return a position through this argument; it is not used here.
    int index = 0;
    if (use.mix.in) {
        // The user's mixture by its number, as the solution line names the user's solution;
        // the working copy only when that is all there is.
        const mix* m = mix_bsearch(use.mix.n_user, index);
        if (m == nullptr) {
            m = use.mix.ptr;
        }
        if (m != nullptr) {
            std::fprintf(output_file, "Using mix %d.\t%s\n", use.mix.n_user,
                         m->description.c_str());
        }
    } else {
        // Reached only without a mixture: a mixture replaces the solution line, so a calculation
        // shows one or the other.
        const solution* s = solution_bsearch(use.solution.n_user, index);
        std::fprintf(output_file, "Using solution %d.\t%s\n", use.solution.n_user,
                     s != nullptr ? s->description.c_str() : "");
    }
    // Prints nothing when the entity is not in use. A null description means that the lookup
    // failed and is printed as empty text.
    const auto line_for = [](const char* what, const bool in, const int n,
                             const std::string* description) {
        if (in) {
            std::fprintf(output_file, "Using %s %d.\t%s\n", what, n,
                         description != nullptr ? description->c_str() : "");
        }
    };
    // The lookup is made only when the entity is in use, because n_user has no meaning for this
    // listing otherwise. The blocks below follow the same pattern.
    const exchange* ex = use.exchange.in ? exchange_bsearch(use.exchange.n_user, index) : nullptr;
    line_for("exchange", use.exchange.in, use.exchange.n_user,
             ex != nullptr ? &ex->description : nullptr);
    const surface* su = use.surface.in ? surface_bsearch(use.surface.n_user, index) : nullptr;
    line_for("surface", use.surface.in, use.surface.n_user,
             su != nullptr ? &su->description : nullptr);
    const pp_assemblage* pp =
        use.pp_assemblage.in ? pp_assemblage_bsearch(use.pp_assemblage.n_user, index) : nullptr;
    line_for("pure phase assemblage", use.pp_assemblage.in, use.pp_assemblage.n_user,
             pp != nullptr ? &pp->description : nullptr);
    const s_s_assemblage* ss =
        use.s_s_assemblage.in ? s_s_assemblage_bsearch(use.s_s_assemblage.n_user, index) : nullptr;
    line_for("solid solution assemblage", use.s_s_assemblage.in, use.s_s_assemblage.n_user,
             ss != nullptr ? &ss->description : nullptr);
    const gas_phase* gp =
        use.gas_phase.in ? gas_phase_bsearch(use.gas_phase.n_user, index) : nullptr;
    line_for("gas phase", use.gas_phase.in, use.gas_phase.n_user,
             gp != nullptr ? &gp->description : nullptr);
    const temperature* t =
        use.temperature.in ? temperature_search(use.temperature.n_user, index) : nullptr;
    line_for("temperature", use.temperature.in, use.temperature.n_user,
             t != nullptr ? &t->description : nullptr);
    // At transport step 0 no reaction has been added yet, so the line is left out;
    // print_irreversible_reaction makes the same test, which keeps the two blocks in agreement.
    if (use.irrev.in && !(program_state == transport && transport_step == 0)) {
        const irreversible_reaction* r = irreversible_reaction_search(use.irrev.n_user, index);
        line_for("reaction", true, use.irrev.n_user, r != nullptr ? &r->description : nullptr);
    }
    if (use.kinetics.in) {
        // Advection and transport find the kinetics under the cell's own number, while the other
        // states use the working copy -2. The line still prints use.kinetics.n_user, so the reader
        // sees the user's number and not -2. print_kinetic_reactants chooses in the same way.
        const int number =
            (program_state == advection || program_state == transport) ? use.kinetics.n_user : -2;
        const kinetics* k = kinetics_bsearch(number, index);
        line_for("kinetics", true, use.kinetics.n_user, k != nullptr ? &k->description : nullptr);
    }
    std::fprintf(output_file, "\n");
    return 1;
}

// Lists the solutions of the mixture with their fractions. The stored mixture is preferred and the
// working copy is the fallback, as in print_entities_in_use; if neither exists the block is
// skipped.
int print_mixture() {
    if (!pr.use || !pr_all || !use.mix.in || !reaction_state()) {
        return 1;
    }
    int index = 0;
    const mix* m = mix_bsearch(use.mix.n_user, index);
    if (m == nullptr) {
        m = use.mix.ptr;
    }
    if (m == nullptr) {
        return 1;
    }
    std::fprintf(output_file, "Mixture %d.\t%s\n\n", use.mix.n_user, m->description.c_str());
    for (const mix_component& c : m->components) {
        const solution* s = solution_bsearch(c.equilibrium_solution, index);
        if (s == nullptr) {
            // A component whose solution cannot be found is counted as an input error and ends the
            // block at once. The heading and the components before it have already been printed by
            // then, and print_results does not look at the return value.
            ++input_error_count;
            return 0;
        }
        std::fprintf(output_file, "\t%11.3e Solution %d\t%-55s\n", c.fraction,
                     c.equilibrium_solution, s->description.c_str());
    }
    std::fprintf(output_file, "\n");
    return 1;
}

// Prints the reaction step in two tables, by reactant and by element. Both hold relative moles, to
// be multiplied by step_amount: with a step of 0.5 mol, a coefficient of 2.00 stands for 1 mol.
int print_irreversible_reaction() {
    if (!pr.use || !pr_all || !use.irrev.in || !reaction_state()) {
        return 1;
    }
    if (program_state == transport && transport_step == 0) {
        return 1;
    }
    int index = 0;
    // Amounts come from the working copy when there is one, since that is the reaction the step
    // used; the search by number is only the fallback.
    const irreversible_reaction* r = use.irrev.ptr != nullptr
                                         ? use.irrev.ptr
                                         : irreversible_reaction_search(use.irrev.n_user, index);
    if (r == nullptr) {
        return 1;
    }
    // The working copy carries a generated description; the user's text is the one of the
    // stored reaction with this number, as for the mixture.
    const irreversible_reaction* stored = irreversible_reaction_search(use.irrev.n_user, index);
    const std::string& description = stored != nullptr ? stored->description : r->description;
    std::fprintf(output_file, "Reaction %d.\t%s\n\n", use.irrev.n_user, description.c_str());
    std::fprintf(output_file, "\t%11.3e moles of the following reaction have been added:\n\n",
                 step_amount);
    std::fprintf(output_file, "\t%-15s%10s\n", " ", "Relative");
    std::fprintf(output_file, "\t%-15s%10s\n\n", "Reactant", "moles");
    for (const name_coefficient& reactant : r->reactants) {
        std::fprintf(output_file, "\t%-15s%10.2f\n", reactant.name.c_str(), reactant.coef);
    }
    std::fprintf(output_file, "\n");
    std::fprintf(output_file, "\t%-15s%10s\n", " ", "Relative");
    std::fprintf(output_file, "\t%-15s%10s\n", "Element", "moles");
    for (const elt_list_entry& e : r->elements) {
        std::fprintf(output_file, "\t%-15s%10.2f\n", e.element->name.c_str(), e.coef);
    }
    std::fprintf(output_file, "\n");
    return 1;
}

// Lists the kinetic reactants with the change of the step and the moles left. Only batch
// reactions, advection and transport print time lines; the columns are the same in every state.
int print_kinetic_reactants() {
    if (!pr.kinetics || !pr_all || !use.kinetics.in || !reaction_state()) {
        return 1;
    }
    const bool cell_state = program_state == advection || program_state == transport;
    int index = 0;
    const kinetics* k = kinetics_bsearch(cell_state ? use.kinetics.n_user : -2, index);
    if (k == nullptr) {
        return 1;
    }
    std::fprintf(output_file, "Kinetics %d.\t%s\n\n", use.kinetics.n_user, k->description.c_str());
    // The elapsed time is the number of steps times the step length plus the time at which the run
    // started: step 3 of 3600 s from an initial time of 0 gives 10800 s. Advection uses the same
    // transport_step counter with its own step length and start time.
    if (program_state == transport) {
        std::fprintf(output_file, "\tTime:      %g seconds\n",
                     transport_step * timest + transport_initial_time);
        std::fprintf(output_file, "\tTime step: %g seconds\n\n", timest);
    } else if (program_state == advection) {
        std::fprintf(output_file, "\tTime:      %g seconds\n",
                     transport_step * advection_time_step + advection_initial_time);
        std::fprintf(output_file, "\tTime step: %g seconds\n\n", advection_time_step);
    } else if (program_state == batch_reaction) {
        // With incremental reactions kinetic_time covers just the current step, so the time summed
        // since step 1 is printed beside it.
        if (incremental_reactions) {
            std::fprintf(output_file, "\tTime step: %g seconds  (Incremented time: %g seconds)\n\n",
                         kinetic_time, incremented_kinetic_time(*k, reaction_step));
        } else {
            std::fprintf(output_file, "\tTime step: %g seconds\n\n", kinetic_time);
        }
    }
    std::fprintf(output_file, "\t%-15s%12s%12s   %-15s%12s\n\n", "Rate name", "Delta Moles",
                 "Total Moles", "Reactant", "Coefficient");
    // Outside transport, r.moles is the amount that reacted, so the sign is turned: 1e-3 mol
    // reacted is shown as -1.000e-03. Transport compares the moles left with those stored in
    // initial_moles instead.
    for (const kinetic_reactant& r : k->reactants) {
        // The change of the step: the moles reacted are dissolved from the reactant.
        const double delta = program_state == transport ? r.m - r.initial_moles : -r.moles;
        std::fprintf(output_file, "\t%-15s%12.3e%12.3e", r.rate_name.c_str(), delta, r.m);
        // The newline normally comes with the first formula entry; a reactant without a formula
        // needs its own, or the next reactant would run on in the same line.
        if (r.formula.empty()) {
            std::fprintf(output_file, "\n");
        }
        for (std::size_t i = 0; i < r.formula.size(); ++i) {
            if (i == 0) {
                std::fprintf(output_file, "   %-15s%12g\n", r.formula[i].name.c_str(),
                             r.formula[i].coef);
            } else {
                // Later formula entries get lines of their own. The 39 blanks cover the rate name
                // and the two mole columns (15 + 12 + 12), which keeps the entries under the first
                // one.
                std::fprintf(output_file, "\t%39s   %-15s%12g\n", " ", r.formula[i].name.c_str(),
                             r.formula[i].coef);
            }
        }
    }
    std::fprintf(output_file, "\n");
    return 1;
}

// The sign of step_count selects the meaning of the steps: positive for a list of times, negative
// for one time cut into equal parts. A count of 0 or an empty list gives 0.
double incremented_kinetic_time(const kinetics& k, const int step) {
    if (k.step_count > 0 && !k.steps.empty()) {
        double sum = 0.0;
        // Counting from 1 keeps at - 1 a valid index, given that the list is not empty. Times 100
        // and 200 at step 3 give 100 + 200 + 200 = 500.
        for (int i = 1; i <= step; ++i) {
            // A list shorter than the steps repeats its last time.
            const std::size_t at =
                std::min<std::size_t>(static_cast<std::size_t>(i), k.steps.size());
            sum += k.steps[at - 1];
        }
        return sum;
    }
    if (k.step_count < 0 && !k.steps.empty()) {
        // Four parts of 400 s give 3 x 400 / 4 = 300 s at step 3; step 5 lies past the last part
        // and stays at 400 s.
        const int n = -k.step_count;
        return step > n ? k.steps[0] : step * k.steps[0] / n;
    }
    return 0.0;
}

// Unlike the reactant blocks above, this one does not test for a reaction state: a gas phase in
// use with its data attached is enough.
int print_gas_composition() {
    if (!pr.gas_phase || !pr_all || !use.gas_phase.in || use.gas_phase.ptr == nullptr) {
        return 1;
    }
    // A non-const reference, because the moles and volume computed below are stored in the gas
    // phase itself and not just printed.
    gas_phase& gp = *use.gas_phase.ptr;
    if (gp.gas_phase_type == gas_fixed_pressure) {
        // A fixed-pressure phase that is not present has nothing to show; otherwise its
        // moles and volume follow from the gas unknown and the ideal-gas law.
        if (gas_unknown == nullptr || gas_unknown->amount < 1e-12) {
            return 1;
        }
        // The moles must be set before the volume, which is derived from them: 1 mol at 298.15 K
        // and 1 atm gives about 24.47 liters. calc_tk has to be current here, since
        // print_redox_couples sets it only later in the sequence.
        gp.total_moles = gas_unknown->amount;
        gp.volume = gp.total_moles * 0.0820597 * calc_tk / gp.total_pressure;
    }
    print_centered_heading("Gas phase");
    std::fprintf(output_file, "\n");
    std::fprintf(output_file, "Total pressure: %8.4f   atmospheres\n", gp.total_pressure);
    std::fprintf(output_file, "    Gas volume: %10.2e liters\n", gp.volume);
    std::fprintf(output_file, "\n%66s\n%75s\n", "Moles in gas",
                 "----------------------------------");
    std::fprintf(output_file, "%-15s%12s%12s%12s%12s%12s\n", "Component", "log P", "P", "Initial",
                 "Final", "Delta");
    for (const gas_component& c : gp.components) {
        phase* p = c.phase;
        if (p == nullptr) {
            continue;
        }
        double log_p = -99.99;
        double final_moles = 0.0;
        if (p->in_model && !p->model_reaction.token.empty()) {
            // For a gas the saturation index is the log of its partial pressure. The P column is
            // not derived from it but printed from partial_pressure.
            log_p = log_iap(*p) - p->log_k_t;
            final_moles = p->working_amount;
        } else {
            p->partial_pressure = 0.0;
        }
        const double initial = program_state == transport ? c.initial_moles : c.moles;
        // In transport the change is counted from the moles at the start of the cell's
        // calculation, elsewhere from the moles the component had before it.
        double delta = final_moles - initial;
        // Traces at or below 1e-25 are shown as 0. The delta has already been taken from the
        // unrounded final moles and is rounded separately, so a gas going from 2e-3 to 5e-26 shows
        // a final 0 and a delta of -2e-3.
        if (final_moles <= 1e-25) {
            final_moles = 0.0;
        }
        if (std::fabs(delta) <= 1e-25) {
            delta = 0.0;
        }
        std::fprintf(output_file, "%-15s%12.2f%12.3e%12.3e%12.3e%12.3e\n", p->name.c_str(), log_p,
                     p->partial_pressure, initial, final_moles, delta);
    }
    std::fprintf(output_file, "\n");
    return 1;
}

// Lists saturation state and moles of each pure phase, walking the unknowns and picking those of
// kind pure_phase_unknown. Without a first_pure_phase there is no block, not even a heading.
int print_phase_assemblage() {
    if (!pr.pp_assemblage || !pr_all || first_pure_phase == nullptr) {
        return 1;
    }
    print_centered_heading("Phase assemblage");
    std::fprintf(output_file, "%72s\n", "Moles in assemblage");
    std::fprintf(output_file, "\t%-15s%7s%8s%8s", "Phase", "SI", "log IAP", "log KT");
    std::fprintf(output_file, "%11s%11s%11s", "Initial", "Final", "Delta");
    std::fprintf(output_file, "\n\n");
    for (const auto& u_ptr : unknowns) {
        unknown& u = *u_ptr;
        if (u.kind != pure_phase_unknown) {
            continue;
        }
        const phase& p = *u.phase;
        if (!p.in_model || p.model_reaction.token.empty()) {
            // The 23 columns replace SI, log IAP and log KT (7 + 8 + 8), so the mole columns still
            // line up.
            std::fprintf(output_file, "\t%-15s%23s", p.name.c_str(), "Element not present.");
        } else {
            const double iap = log_iap(p);
            std::fprintf(output_file, "\t%-15s%7.2f%8.2f%8.2f", p.name.c_str(), iap - p.log_k_t,
                         iap, p.log_k_t);
        }
        // The solver's amount can end below zero; it is set to 0 in the unknown itself, so code
        // that runs after this block sees the corrected value too.
        if (u.amount < 0.0) {
            u.amount = 0.0;
        }
        const pure_phase* pp = u.pure_phase;
        // The moles before the step are those of the assemblage plus delta. Transport takes the
        // stored initial_moles instead, and a missing pure_phase record counts as 0.
        double initial = pp != nullptr ? pp->moles + pp->delta : 0.0;
        if (program_state == transport && pp != nullptr) {
            initial = pp->initial_moles;
        }
        const double final_moles = u.amount;
        // The three columns are composed as text first, so that the middle one can be blanked:
        // each is 11 wide, which puts "Final" at characters 11 to 21. The delta remains visible,
        // and for a phase used up it is minus the initial moles.
        std::string text =
            format_message("%11.3e%11.3e%11.3e", initial, final_moles, final_moles - initial);
        if (final_moles <= 0.0 && text.size() >= 22) {
            // A phase that is gone shows an empty "Final" column.
            for (std::size_t i = 11; i < 22; ++i) {
                text[i] = ' ';
            }
        }
        // A phase reacting through another formula gets a second line naming that formula, and its
        // mole columns move to that line.
        if (pp == nullptr || !pp->alternative_formula) {
            std::fprintf(output_file, "%33s\n", text.c_str());
        } else {
            std::fprintf(output_file, "\n\t\t%-15s%-15s%33s\n", pp->alternative_formula->c_str(),
                         " is reactant", text.c_str());
        }
    }
    std::fprintf(output_file, "\n");
    return 1;
}

// Lists the species of each exchanger under a line with the exchanger's amount. Species of one
// exchanger must be adjacent in species_list, otherwise its header would be repeated;
// print_results sorts the list first when pr.exchange is on.
int print_exchange_composition() {
    if (!pr.exchange || !pr_all || !use.exchange.in) {
        return 1;
    }
    // Only the heading depends on the state. The table itself is also printed in states before
    // batch_reaction.
    if (reaction_state()) {
        print_centered_heading("Exchange composition");
    }
    set_water_log_molal();
    const master* previous = nullptr;
    for (const species_list_entry& entry : species_list) {
        const species* s = entry.species;
        if (s == nullptr || s->species_type != type_ex) {
            continue;
        }
        const master* m = listing_master(entry);
        if (m == nullptr) {
            continue;
        }
        // Names are compared and not pointers, so different masters of the same name share one
        // header. The first listed species opens a group in any case.
        if (previous == nullptr || master_name(m) != master_name(previous)) {
            previous = m;
            const double amount = m->unknown != nullptr ? m->unknown->amount : 0.0;
            std::fprintf(output_file, "%-14s%12.3e mol", master_name(m).c_str(), amount);
            const exchange_component* comp =
                m->unknown != nullptr ? m->unknown->exchange_component : nullptr;
            // The number of sites may be bound to a mineral or to a kinetic reactant; the ratio is
            // shown with the name of whichever it is. A tied phase takes precedence over a rate.
            if (comp != nullptr && comp->tied_phase) {
                std::fprintf(output_file, "\t[%g (mol %s)/(mol %s)]", comp->sites_per_reactant,
                             comp->formula.c_str(), comp->tied_phase->c_str());
            } else if (comp != nullptr && comp->rate_name) {
                std::fprintf(output_file, "\t[%g (mol %s)/(mol kinetic reactant %s)]",
                             comp->sites_per_reactant, comp->formula.c_str(),
                             comp->rate_name->c_str());
            }
            std::fprintf(output_file, "\n\n");
            std::fprintf(output_file, "\t%-15s%12s%12s%12s%10s\n", " ", " ", "Equiv-  ",
                         "Equivalent", "Log ");
            std::fprintf(output_file, "\t%-15s%12s%12s%12s%10s\n\n", "Species", "Moles  ",
                         "alents  ", "Fraction", "Gamma");
        }
        // The fractions divide by the total, so an exchanger with next to no sites keeps its
        // header but gets no species lines.
        if (m->total > 1e-10) {
            // f turns moles into an equivalent fraction. With 2 equivalents per mole and a total
            // of 0.1, f is 20, so 0.04 mol gives a fraction of 0.8. Without equivalents f depends
            // on the charge of the exchanger's master species: 1/total when neutral, else 1.
            const double e = s->equivalents;
            const double z = m->species != nullptr ? m->species->charge : 0.0;
            double f = 1.0;
            if (e != 0.0) {
                f = std::fabs(e) / m->total;
            } else {
                f = z == 0.0 ? 1.0 / m->total : 1.0;
            }
            // A neutral exchanger counts with factor 1, so that its equivalents are not multiplied
            // by zero: 0.04 mol x 1 x 2 = 0.08.
            const double zz = z == 0.0 ? 1.0 : std::fabs(z);
            // "\t%-15s%12.3e%12.3e%12.3e%10.3f\n"
            print_line = "\t";
            append_s(print_line, s->name, -15);
            append_e(print_line, s->moles, 12, 3);
            append_e(print_line, s->moles * zz * e, 12, 3);
            append_e(print_line, s->moles * f, 12, 3);
            // The printed gamma refers to the equivalent fraction. Taking log10(f) off cancels the
            // factor applied to the moles, so fraction times printed gamma equals moles times the
            // stored gamma. For f = 20 the stored log gamma is lowered by 1.301.
            append_f(print_line, s->log_gamma - std::log10(f), 10, 3);
            print_line += '\n';
            write_line(output_file, print_line);
        }
    }
    std::fprintf(output_file, "\n");
    return 1;
}

namespace {

// One line of the solution composition: "\t%-15s%12.3e%12.3e" and the rest of the line.
void write_composition_line(const std::string& name, const double molality, const double moles,
                            const std::string& rest) {
    print_line = "\t";
    append_s(print_line, name, -15);
    append_e(print_line, molality, 12, 3);
    append_e(print_line, moles, 12, 3);
    print_line += rest;
    write_line(output_file, print_line);
}

}  // namespace

// Prints two blocks under one switch: the element totals, taken from the unknowns, and the
// description with pH, pe and the bulk properties. Molalities are moles divided by mass_water_aq,
// which therefore must not be zero.
int print_solution_composition() {
    if (!pr.totals || !pr_all) {
        return 1;
    }
    print_centered_heading("Solution composition");
    std::fprintf(output_file, "\t%-15s%12s%12s\n\n", "Elements", "Molality", "Moles");
    bool printed = false;
    for (const auto& u_ptr : unknowns) {
        const unknown& u = *u_ptr;
        if (&u == alkalinity_unknown) {
            // When the pH is adjusted to the alkalinity the unknown is renamed "H(1)"; the
            // line still shows the alkalinity as it was entered.
            const std::string& name = u.analysis != nullptr ? u.analysis->name : u.name;
            // Alkalinity is taken from residual_sum, whereas the other totals below come from
            // calculated_total.
            write_composition_line(name, u.residual_sum / mass_water_aq, u.residual_sum, "\n");
            printed = true;
        }
        // pH and pe have no total to show here; they get their lines in the description below.
        if (&u == ph_unknown || &u == pe_unknown) {
            continue;
        }
        // The charge-balance test comes before the tests of the kind, so an element adjusted for
        // charge is marked as such whatever its kind.
        if (&u == charge_balance_unknown) {
            write_composition_line(u.name, u.calculated_total / mass_water_aq, u.calculated_total,
                                   "  Charge balance\n");
            printed = true;
        } else if (u.kind == phase_boundary) {
            write_composition_line(u.name, u.calculated_total / mass_water_aq, u.calculated_total,
                                   "  Equilibrium with " +
                                       (u.phase != nullptr ? u.phase->name : std::string()) + "\n");
            printed = true;
        } else if (u.kind == mass_balance) {
            write_composition_line(u.name, u.calculated_total / mass_water_aq, u.calculated_total,
                                   "\n");
            printed = true;
        }
    }
    if (!printed) {
        std::fprintf(output_file, "\t%-15s", "Pure water\n");
    }
    std::fprintf(output_file, "\n");

    print_centered_heading("Description of solution");
    if (pitzer_defined) {
        std::fprintf(output_file, "%45s%s\n", "Activity model: ", "Pitzer");
    }
    // Finishes the pH or pe line with the way the value was fixed. Every branch writes the
    // newline, because fixed_line is called for these two lines with blanks only. The role as
    // charge-balance unknown is tested before the kind, and pe_line selects which of the two
    // adjustment texts can apply.
    const auto constraint_text = [](const unknown* u, const bool pe_line) {
        if (u == nullptr) {
            std::fprintf(output_file, "\n");
        } else if (u == charge_balance_unknown) {
            std::fprintf(output_file, "  Charge balance\n");
        } else if (u->kind == phase_boundary) {
            std::fprintf(output_file, "  Equilibrium with %s\n",
                         u->phase != nullptr ? u->phase->name.c_str() : "");
        } else if (!pe_line && u->kind == alkalinity) {
            std::fprintf(output_file, "  Adjust alkalinity\n");
        } else if (pe_line && u->kind == hydrogen_mass) {
            std::fprintf(output_file, "  Adjusted to redox equilibrium\n");
        } else {
            std::fprintf(output_file, "\n");
        }
    };
    // Each line "%45s" with the label, then the value in the format named.
    const auto fixed_line = [](const char* label, const double value, const int width,
                               const int precision, const char* rest) {
        print_line.clear();
        append_s(print_line, label, 45);
        append_f(print_line, value, width, precision);
        print_line += rest;
        write_line(output_file, print_line);
    };
    const auto e_line = [](const char* label, const double value, const int width,
                           const int precision) {
        print_line.clear();
        append_s(print_line, label, 45);
        append_e(print_line, value, width, precision);
        print_line += '\n';
        write_line(output_file, print_line);
    };
    fixed_line("pH  = ", solution_ph, 7, 3, "    ");
    constraint_text(ph_unknown, false);
    fixed_line("pe  = ", solution_pe, 7, 3, "    ");
    constraint_text(pe_unknown, true);
    // Without a water species the log activity is 0, which prints an activity of 1.
    const double water_log_act = water_species != nullptr ? water_species->log_act : 0.0;
    fixed_line("Activity of water  = ", std::pow(10.0, water_log_act), 7, 3, "\n");
    if (pitzer_defined) {
        fixed_line("Osmotic coefficient  = ", pitzer_osmotic, 7, 3, "\n");
    }
    e_line("Ionic strength  = ", mu_x, 11, 3);
    e_line("Mass of water (kg)  = ", mass_water_aq, 11, 3);
    // When alkalinity is itself an unknown, its line is already in the composition table. The
    // carbon total is likewise left out when carbon has an unknown of its own.
    if (alkalinity_unknown == nullptr) {
        e_line("Total alkalinity (eq/kg)  = ", solution_total_alkalinity / mass_water_aq, 11, 3);
    }
    if (carbon_unknown == nullptr) {
        e_line("Total carbon (mol/kg)  = ", solution_total_carbon / mass_water_aq, 11, 3);
    }
    e_line("Total CO2 (mol/kg)  = ", solution_total_carbonate / mass_water_aq, 11, 3);
    fixed_line("Temperature (deg C)  = ", calc_tc, 7, 3, "\n");
    e_line("Electrical balance (eq)  = ", solution_charge_balance, 11, 3);
    // Pure water has no ions: its percent error is 0, not 0/0.
    const double percent =
        solution_total_ions > 0.0 ? 100.0 * solution_charge_balance / solution_total_ions : 0.0;
    fixed_line("Percent error, 100*(Cat-|An|)/(Cat+|An|)  = ", percent, 6, 2, "\n");
    print_line.clear();
    append_s(print_line, "Iterations  = ", 45);
    append_d(print_line, iterations, 3);
    print_line += '\n';
    write_line(output_file, print_line);
    e_line("Total H  = ", solution_total_h, 0, 6);  // "%e"
    e_line("Total O  = ", solution_total_o, 0, 6);
    std::fprintf(output_file, "\n");
    return 1;
}

// Computes a pe for each pair of valence states of an element from the activities of the two
// states. The heading is held back until the first couple is found, so a solution without couples
// prints nothing.
int print_redox_couples() {
    if (!pr.eh || !pr_all) {
        return 1;
    }
    // Refreshes the global Kelvin temperature, which both log K and the Eh conversion below use.
    calc_tk = calc_tc + 273.15;
    bool any = false;
    for (std::size_t i = 0; i < master_table.size(); ++i) {
        const master& mi = *master_table[i];
        // The first partner must be a valence state in the model; primary masters stand for the
        // whole element and are passed over.
        if (mi.in_model != 1 || mi.is_primary || mi.element == nullptr) {
            continue;
        }
        const master* element_primary = mi.element->primary;
        // Starting at i + 1 gives each pair once: three states in the model give 1/2, 1/3 and 2/3.
        for (std::size_t j = i + 1; j < master_table.size(); ++j) {
            const master& mj = *master_table[j];
            // Masters outside the model are skipped before the element is compared, so they do not
            // end the search for partners.
            if (mj.in_model != 1) {
                continue;
            }
            // Leaving the loop here relies on the masters of one element being adjacent in
            // master_table; a state placed after another element's would not be paired.
            if (mj.element == nullptr || mj.element->primary != element_primary) {
                break;
            }
            // The half-reaction of the two valence states: j's reaction plus the multiple of
            // i's that cancels the element's primary species, solved for the electron.
            if (element_primary == nullptr || element_primary->species == nullptr) {
                continue;
            }
            const std::string& primary_name = element_primary->species->name;
            // a and b are the coefficients of the element's primary species in the two reactions.
            // Adding -a/b times i's reaction to j's leaves a - (a/b) x b = 0; for a = 1 and b = 2
            // the factor is -0.5. A b near zero cannot cancel anything, so that pair is skipped.
            const double a = reaction_coef(mj.primary_reaction, primary_name);
            const double b = reaction_coef(mi.primary_reaction, primary_name);
            if (std::fabs(b) <= 1e-9 || electron_species == nullptr) {
                continue;
            }
            // The work reaction is shared, so it must be emptied before each pair or the previous
            // couple would be added in.
            work_reaction_clear();
            work_reaction_add(mj.primary_reaction, 1.0);
            work_reaction_add(mi.primary_reaction, -a / b, true);
            // Rewrites the combined reaction for the electron. A failure means that the pair
            // yields no pe, and it is skipped.
            if (!work_reaction_make_first(electron_species->name)) {
                continue;
            }
            // pe is minus the log activity of the electron, so log K at the current temperature
            // and every coefficient times log activity enter with a negative sign. Token 0 is the
            // electron itself and is therefore left out of the sum.
            double pe = -log_k_at(work_reaction.logk, work_reaction.tables, calc_tk);
            for (std::size_t k = 1; k < work_reaction.token.size(); ++k) {
                const work_token& t = work_reaction.token[k];
                if (t.species != nullptr) {
                    pe -= t.coef * t.species->log_act;
                }
            }
            // Converts pe to volts by the Nernst relation, in proportion to the temperature. At 25
            // degrees C the factor is about 0.05916, so a pe of 4 gives 0.2366 V.
            const double eh = pe * ln_ten * 0.0083147 * calc_tk * 0.010363392352852782;
            if (!any) {
                print_centered_heading("Redox couples");
                std::fprintf(output_file, "\t%-15s%12s%12s\n\n", "Redox couple", "pe",
                             "Eh (volts)");
                any = true;
            }
            // "\t%-15s%12.4f%12.4f\n"
            print_line = "\t";
            append_s(print_line, master_name(&mi) + "/" + master_name(&mj), -15);
            append_f(print_line, pe, 12, 4);
            append_f(print_line, eh, 12, 4);
            print_line += '\n';
            write_line(output_file, print_line);
        }
    }
    if (any) {
        std::fprintf(output_file, "\n");
    }
    return 1;
}

// Lists the aqueous species under the total molality of their master and hides the minor ones by
// the PRINT censor fraction. It needs the list in print order, because a change of the master's
// name opens a new group.
int print_species_distribution() {
    if (!pr.species || !pr_all) {
        return 1;
    }
    print_centered_heading("Distribution of species");
    std::fprintf(output_file, "\t%-15s%12s%12s%10s%10s%10s\n", " ", " ", " ", "Log   ", "Log   ",
                 "Log ");
    std::fprintf(output_file, "\t%-15s%12s%12s%10s%10s%10s\n\n", "Species", "Molality", "Activity",
                 "Molality", "Activity", "Gamma");
    set_water_log_molal();
    // Starts out with the name of the master of H+, so species listed under it before any other
    // master get no total line above them.
    std::string current;
    if (hplus_species != nullptr) {
        const master* h = hplus_species->secondary_master != nullptr
                              ? hplus_species->secondary_master
                              : hplus_species->primary_master;
        current = master_name(h);
    }
    // In log units; -1000 in effect lets every species through. It applies until the first total
    // line sets a limit for its group.
    double threshold = -1000.0;
    // The lines are collected and written as one block.
    print_line.clear();
    for (const species_list_entry& entry : species_list) {
        const species* s = entry.species;
        // The electron is no dissolved species: it has no molality, and its activity is the
        // pe printed with the solution description, so it gets no line here.
        if (s == nullptr || s == electron_species || s->species_type == type_ex ||
            s->species_type == type_surf || s->species_type == type_surf_psi) {
            continue;
        }
        const master* m = listing_master(entry);
        if (m != nullptr && master_name(m) != current) {
            const double molality = m->total / mass_water_aq;
            // "%-14s%12.3e\n"
            append_s(print_line, master_name(m), -14);
            append_e(print_line, molality, 12, 3);
            print_line += '\n';
            current = master_name(m);
            // Species at or below this fraction of the group's total are hidden. A censor of 0.01
            // and a total of 1e-3 give a threshold of -5. A product of 0 has no logarithm and
            // falls back to -1000, which switches the censoring off for the group.
            const double product = pr.censor * molality;
            threshold = product > 0.0 ? std::log10(product) : -1000.0;
        }
        if (s->log_molal <= threshold) {
            continue;
        }
        // The log_molal of water holds its log activity after set_water_log_molal, so its log
        // molality is worked out from the moles; the activity columns below still use log_molal +
        // log_gamma.
        const double log_molality =
            s == water_species ? std::log10(s->moles / mass_water_aq) : s->log_molal;
        // "\t%-15s%12.3e%12.3e%10.3f%10.3f%10.3f\n"
        print_line += '\t';
        append_s(print_line, s->name, -15);
        append_e(print_line, s->moles / mass_water_aq, 12, 3);
        append_e(print_line, exp10_clipped(s->log_molal + s->log_gamma), 12, 3);
        append_f(print_line, log_molality, 10, 3);
        append_f(print_line, s->log_molal + s->log_gamma, 10, 3);
        append_f(print_line, s->log_gamma, 10, 3);
        print_line += '\n';
    }
    print_line += '\n';
    write_line(output_file, print_line);
    return 1;
}

// Lists the saturation index, log IAP minus log K at the current temperature, for the solid phases
// in the model. A log IAP of -8.00 against a log KT of -8.48 gives +0.48, an oversaturated phase.
int print_saturation_table() {
    if (!pr.saturation_indices || !pr_all) {
        return 1;
    }
    print_centered_heading("Saturation indices");
    std::fprintf(output_file, "\t%-15s%7s%8s%8s\n\n", "Phase", "SI", "log IAP", "log KT");
    // The lines are collected and written as one block.
    print_line.clear();
    for (const auto& p_ptr : phase_table) {
        const phase& p = *p_ptr;
        // A phase outside the model has species without usable activities, and one without a
        // reaction has no IAP, so neither gets a line.
        if (!p.in_model || p.phase_type != type_solid || p.model_reaction.token.empty()) {
            continue;
        }
        const double iap = log_iap(p);
        // "\t%-15s%7.2f%8.2f%8.2f  %s\n"
        print_line += '\t';
        append_s(print_line, p.name, -15);
        append_f(print_line, iap - p.log_k_t, 7, 2);
        append_f(print_line, iap, 8, 2);
        append_f(print_line, p.log_k_t, 8, 2);
        print_line += "  ";
        print_line += p.formula;
        print_line += '\n';
    }
    print_line += '\n';
    write_line(output_file, print_line);
    return 1;
}

// Calls the blocks in the order in which they appear in the output; moving a call moves its block.
// Each function tests its own switches, so they are called unconditionally, and their return
// values are ignored. Only pr_all is tested here, which also spares the sort.
int print_results() {
    if (!pr_all) {
        return 1;
    }
    // Sorting is needed only by the listings that group species under a master: surface, exchange
    // and aqueous species.
    if (pr.surface || pr.exchange || pr.species) {
        sort_species_list_for_print();
    }
    print_entities_in_use();
    print_mixture();
    print_irreversible_reaction();
    print_kinetic_reactants();
    // Blocks of reactants and programs that other parts of the program print.
    if (print_hooks.user_print != nullptr) {
        print_hooks.user_print();
    }
    print_gas_composition();
    print_phase_assemblage();
    // The order inside the braces is the print order, solid solutions before surfaces. Both come
    // after the phase assemblage and before the exchangers.
    for (int (*block)() : {print_hooks.solid_solutions, print_hooks.surface_composition}) {
        if (block != nullptr) {
            block();
        }
    }
    print_exchange_composition();
    if (print_hooks.isotopes != nullptr) {
        print_hooks.isotopes();
    }
    print_solution_composition();
    print_redox_couples();
    print_species_distribution();
    print_saturation_table();
    return 1;
}

}  // namespace vorlian
