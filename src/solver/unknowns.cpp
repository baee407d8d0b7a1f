// Model setup: the unknowns of the current chemical system in their order with their starting
// values, the masters they carry, the redox couples, the reuse of an unchanged model and the
// switch of basis between valence states.
#include <cmath>
#include <cstdio>

#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/internal.h"
#include "support/support.h"

namespace vorlian {

// Turns the records in `use` into the ordered list of unknowns that the Newton iteration solves,
// and decides whether the previous list can serve again. setup_model either refreshes amounts and
// record pointers in place or clears everything, appends unknowns for solution, exchange, surface,
// pure phases, gas and solid solutions in that order, and then has the equations built. Position
// in the list is the matrix row, so later steps depend on that order. The unknowns are owned here,
// while masters and the special slots hold bare pointers into them; release_model therefore resets
// both together.
std::vector<std::unique_ptr<unknown>> unknowns;
unknown* first_unknown = nullptr;
unknown* alkalinity_unknown = nullptr;
unknown* carbon_unknown = nullptr;
unknown* ph_unknown = nullptr;
unknown* pe_unknown = nullptr;
unknown* charge_balance_unknown = nullptr;
unknown* mu_unknown = nullptr;
unknown* ah2o_unknown = nullptr;
unknown* mass_hydrogen_unknown = nullptr;
unknown* mass_oxygen_unknown = nullptr;
unknown* first_phase_boundary = nullptr;
unknown* first_pure_phase = nullptr;
unknown* first_surface = nullptr;
unknown* gas_unknown = nullptr;
unknown* first_s_s_unknown = nullptr;
std::vector<species*> model_species;
std::vector<species_list_entry> species_list;
std::vector<redox_couple> working_redox_couples;
std::vector<double> newton_matrix;
std::vector<double> step_vector;
std::vector<double> residuals;
std::string calculation_description;
bool explicit_diffuse_layer = false;
bool force_new_model = true;
bool same_model = false;
bool same_temperature = false;
saved_model_record last_model;
equation_lists lists;
// Set at the start of a rebuild and cleared by release_model. While it is false setup_model does
// not consult model_unchanged at all, so a recorded model whose unknowns have been freed cannot be
// reused.
bool model_built = false;

namespace {

// A new unknown appended to the list, with its index.
unknown* new_unknown(const int kind, const std::string& name) {
    // Each unknown is a separate heap object, so the returned pointer, and those kept in masters
    // and special slots, stay valid when the vector grows. They become dangling once release_model
    // clears the vector.
    unknowns.push_back(std::make_unique<unknown>());
    unknown* u = unknowns.back().get();
    u->kind = kind;
    u->name = name;
    // The index is the matrix row and column, taken from the position after appending: the first
    // unknown gets 0, the fourth gets 3. Reordering or erasing entries afterwards would break the
    // link between unknown and row.
    u->index = static_cast<int>(unknowns.size()) - 1;
    return u;
}

// The first blank-separated word of `text`.
std::string first_word(const std::string& text) {
    std::size_t pos = 0;
    std::string word;
    next_word(text, pos, word);
    return word;
}

// The words of `text` after the first.
std::vector<std::string> further_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    std::string word;
    // This first call only moves `pos` past the leading name, so the loop starts at the second
    // word.
    next_word(text, pos, word);
    while (next_word(text, pos, word) != word_empty) {
        words.push_back(word);
    }
    return words;
}

// Finds the redox couple that applies to one solution line: its own index if that lies inside
// working_redox_couples, otherwise the default of the solution in use, otherwise null. With two
// couples, a line index of -1 and a default of 1, the second couple is returned. The pointer
// refers into working_redox_couples and lasts only until that vector is assigned again.
const reaction* line_couple(const analysis_entry& entry) {
    int index = entry.redox_index;
    const solution* sol = use.solution.ptr;
    if (index < 0 || index >= static_cast<int>(working_redox_couples.size())) {
        index = sol != nullptr ? sol->default_redox : 0;
    }
    if (index < 0 || index >= static_cast<int>(working_redox_couples.size())) {
        return nullptr;
    }
    return &working_redox_couples[static_cast<std::size_t>(index)].reaction;
}

// False, after a counted input error, when the master species of an analysis has no data at
// the temperature of the model: the balance would have no species to hold its total.
bool master_in_range(const master& m) {
    const double tc = model_temperature();
    // A master without a species passes here, because there is no range to test.
    if (m.species == nullptr || inside_range(m.species->data_range, tc)) {
        return true;
    }
    const temperature_range& r = m.species->data_range;
    report_error(
        format_message("Master species %s of %s has no data at %g C; its data cover %g to %g C.",
                       m.species->name.c_str(), m.element != nullptr ? m.element->name.c_str() : "",
                       tc, r.low_c, r.high_c));
    ++input_error_count;
    return false;
}

// The masters a solution line covers: all valence states of an element named by its
// primary master, otherwise the named masters. Returns false after a counted error.
bool line_masters(const analysis_entry& entry, master* named, std::vector<master*>& list) {
    list.clear();
    // A line naming a primary master stands for the whole element, so its valence states are
    // collected from the master table. An element without valence states leaves `secondaries`
    // empty and falls through to the plain list below.
    if (named->is_primary) {
        std::vector<master*> secondaries;
        for (const std::unique_ptr<master>& m : master_table) {
            if (!m->is_primary && m->element != nullptr && m->element->primary == named) {
                secondaries.push_back(m.get());
            }
        }
        if (!secondaries.empty()) {
            // The valence state that shares its species with the primary master must come first,
            // because entry 0 is the iterated one. For a line "C" whose primary species is that of
            // C(4), the list becomes C(4) followed by the other states such as C(-4).
            master* first = named->species != nullptr ? named->species->secondary_master : nullptr;
            if (first == nullptr) {
                report_error(format_message(
                    "Master species for valence states of element %s are not correct.\n\t"
                    "Possibly related to master species for %s.",
                    named->element->name.c_str(), entry.name.c_str()));
                ++input_error_count;
                return false;
            }
            list.push_back(first);
            for (master* m : secondaries) {
                // Leaves out the first master, already in the list, and any valence state whose
                // species is itself the species of a primary master.
                if (m != first && m->species != nullptr && m->species->primary_master == nullptr) {
                    list.push_back(m);
                }
            }
            return master_in_range(*first);
        }
    }
    list.push_back(named);
    if (!master_in_range(*named)) {
        return false;
    }
    // A line may name several valence states, as in "Fe(2) Fe(3)"; the first word is `named` and
    // the rest are added here in input order. An unknown name is counted and passed over while the
    // function still returns true, so it is the error count that later stops the setup.
    for (const std::string& word : further_words(entry.name)) {
        master* m = master_find(word);
        if (m == nullptr) {
            report_error(format_message("Master species not in data base for %s, skipping element.",
                                        word.c_str()));
            ++input_error_count;
            continue;
        }
        list.push_back(m);
    }
    return true;
}

// Marks the masters of a line in the model: entry 0 iterated, the others rewritten through
// it. Returns false after a counted error.
bool make_masters_ready(const analysis_entry& entry, unknown& u) {
    const reaction* couple = line_couple(entry);
    bool ok = true;
    for (std::size_t i = 0; i < u.masters.size(); ++i) {
        master* m = u.masters[i];
        if (m->species == water_species) {
            report_error(
                "Can not enter concentration data for O(-2),\n\tdissolved oxygen is O(0),\n\t"
                "for mass of water, use -water identifier.");
            ++input_error_count;
            ok = false;
            continue;
        }
        // A master already in the model belongs to an earlier line, for instance "C" followed by
        // "C(4)". Electron and H+ are exempt because clear_previous_model marks their masters
        // before any line is read, and the pe and pH lines would otherwise be reported as
        // duplicates.
        if (m->in_model != 0 && m->species != electron_species && m->species != hplus_species) {
            report_error(
                format_message("Analytical data entered twice for %s.", m->element->name.c_str()));
            ++input_error_count;
            ok = false;
            continue;
        }
        if (i == 0) {
            m->in_model = 1;
            // clear_previous_model has set every working reaction to the master's primary
            // reaction. An iterated master whose species is not a primary species needs the
            // reaction of that species instead, and it must be in place before the remaining
            // masters are combined with it in later passes of this loop.
            if (m->species->primary_master == nullptr) {
                m->working_reaction = m->species->reaction;
            }
        } else {
            m->in_model = 2;
            // The other valence states are rewritten in terms of entry 0 only when entry 0 is not
            // a primary species. If it is one, their working reactions stay as
            // clear_previous_model left them.
            if (u.masters[0]->species->primary_master == nullptr) {
                if (!combine_valence_states(*m, *u.masters[0])) {
                    ok = false;
                }
            }
        }
        m->redox = couple;
        m->unknown = &u;
    }
    return ok;
}

// Makes one unknown per usable line of the solution, then adds "Mu" and "A(H2O)", and for
// reaction-type calculations also "pH", "Hydrogen" and "Oxygen". Lines are classified by the first
// word of their name in lower case. Conflicts between lines are examined after the loop, since
// alkalinity, carbon and pH may be entered in any order. Errors are counted rather than stopping
// at once, so one run reports several of them.
void solution_unknowns(solution& sol) {
    const bool initial = program_state == initial_solution;
    for (analysis_entry& entry : sol.analyses) {
        entry.skip = false;
        const std::string word = first_word(entry.name);
        master* named = master_find(word);
        // In an initial solution an isotope line holds a ratio and not a total to balance, so it
        // goes to the hook, if one is set, and gets no unknown.
        if (initial && named != nullptr && named->is_isotope) {
            if (hooks.store_isotope_ratio != nullptr) {
                hooks.store_isotope_ratio(entry, *named);
            }
            entry.skip = true;
            continue;
        }
        // A zero or negative concentration gives no balance to solve. The pH and pe lines are
        // exempt because their values are logarithmic and may properly be zero or negative.
        if (entry.value <= 0.0 && entry.name != "H(1)" && entry.name != "E") {
            entry.skip = true;
            continue;
        }
        if (named == nullptr) {
            report_warning(format_message(
                "Master species not in data base for %s, skipping element.", entry.name.c_str()));
            entry.skip = true;
            continue;
        }
        if (named->master_type != type_aq) {
            report_warning(format_message(
                "Only aqueous concentrations are allowed in solution data, ignoring %s.",
                entry.name.c_str()));
            entry.skip = true;
            continue;
        }
        // The unknown is appended before its masters are checked. If line_masters fails it stays
        // in the list without masters, which is tolerable only because the counted error makes
        // setup_model stop before the equations are built.
        unknown* u = new_unknown(mass_balance, entry.name);
        u->analysis = &entry;
        u->amount = entry.moles;
        if (!line_masters(entry, named, u->masters) || u->masters.empty()) {
            continue;
        }
        make_masters_ready(entry, *u);

        const std::string lower = str_tolower(word);
        // The special slots are filled by name so that later code can reach these balances
        // directly. A second line of the same sort is a counted error and leaves the slot with the
        // first one.
        if (lower.find("alk") != std::string::npos) {
            if (alkalinity_unknown != nullptr) {
                report_error("Alkalinity entered more than once.");
                ++input_error_count;
            } else {
                u->kind = alkalinity;
                alkalinity_unknown = u;
            }
        } else if (lower == "c" || lower == "c(4)") {
            if (carbon_unknown != nullptr) {
                report_error("Carbon entered more than once.");
                ++input_error_count;
            } else {
                carbon_unknown = u;
            }
        } else if (lower == "h(1)") {
            if (ph_unknown != nullptr) {
                report_error("pH entered more than once.");
                ++input_error_count;
            } else {
                ph_unknown = u;
            }
        } else if (lower == "e") {
            if (pe_unknown != nullptr) {
                report_error("pe entered more than once.");
                ++input_error_count;
            } else {
                pe_unknown = u;
            }
        }

        if (entry.constraint.empty()) {
            continue;
        }
        // The constraint text is either a charge balance or the name of a phase, and "charge" is
        // looked for first as a substring, whatever its case. Either choice replaces the kind set
        // above, so the line is no longer solved as an ordinary mass balance.
        if (str_tolower(entry.constraint).find("charge") != std::string::npos) {
            if (charge_balance_unknown != nullptr) {
                report_error("Charge balance specified for more than one species.");
                ++input_error_count;
            } else {
                u->kind = charge_balance;
                charge_balance_unknown = u;
            }
            // When pH is the adjusted quantity, the target is the charge imbalance stored with the
            // solution. A charge constraint on another element leaves that line's moles in
            // `amount`.
            if (ph_unknown == u) {
                u->amount = sol.charge_balance;
            }
        } else {
            int index = -1;
            phase* p = phase_find(entry.constraint, index, false);
            if (p == nullptr) {
                // Whatever follows the value and is no unit is read as a phase name, so a
                // mistyped unit lands here: say so, and what it may have been meant to be.
                std::vector<std::string> meant = {
                    "mol/l",   "mmol/l",   "umol/l",   "g/l",   "mg/l",   "ug/l",
                    "mol/kgs", "mmol/kgs", "umol/kgs", "g/kgs", "mg/kgs", "ug/kgs",
                    "mol/kgw", "mmol/kgw", "umol/kgw", "g/kgw", "mg/kgw", "ug/kgw",
                    "ppm",     "ppb",      "ppt",      "charge"};
                const std::vector<std::string> phases = phase_names();
                meant.insert(meant.end(), phases.begin(), phases.end());
                const std::string hint = did_you_mean(entry.constraint, meant);
                next_message_detail = format_message(
                    "in the line of %s in solution %d, %s is neither a unit nor a phase of the "
                    "database%s%s",
                    entry.name.c_str(), sol.user_number, entry.constraint.c_str(),
                    hint.empty() ? "" : "; ", hint.c_str());
                report_error(
                    format_message("Expected a mineral name, %s.", entry.constraint.c_str()));
                ++input_error_count;
            } else {
                // The line is now governed by the saturation index of the phase: with a target of
                // 0 its total is adjusted until the phase is just at equilibrium, and with 0.5
                // until it is half a log unit supersaturated.
                entry.phase = p;
                u->kind = phase_boundary;
                u->phase = p;
                u->target_si = entry.target_si;
                if (first_phase_boundary == nullptr) {
                    first_phase_boundary = u;
                }
            }
        }
    }

    if (alkalinity_unknown != nullptr) {
        if (carbon_unknown != nullptr) {
            // Alkalinity and carbon together fix two properties of the carbonate system, so pH has
            // to be free. The alkalinity unknown then doubles as the pH unknown: it keeps its kind
            // and target but iterates the H(1) master, and it is renamed to match. If a pH line
            // already holds the slot there is no freedom left, which is an error.
            if (ph_unknown == nullptr) {
                if (output_file != nullptr) {
                    std::fprintf(output_file,
                                 "\npH will be adjusted to obtain desired alkalinity.\n\n");
                }
                ph_unknown = alkalinity_unknown;
                master* h1 = master_find("H(1)");
                if (h1 != nullptr) {
                    alkalinity_unknown->masters[0] = h1;
                    h1->in_model = 1;
                    h1->unknown = alkalinity_unknown;
                }
                alkalinity_unknown->name = "H(1)";
            } else {
                report_error(
                    "pH adjustment is needed for alkalinity but charge balance or a phase "
                    "boundary was also specified.");
                ++input_error_count;
            }
        } else {
            // With alkalinity as the sole carbonate input, the carbonate valence state has no line
            // of its own. It is therefore attached to the alkalinity unknown, found through the
            // species it shares with the alkalinity master, and its activity is what the
            // alkalinity equation adjusts.
            master* alk = alkalinity_unknown->masters[0];
            master* carbonate = alk->species != nullptr ? alk->species->secondary_master : nullptr;
            if (carbonate == nullptr) {
                report_error(
                    "Error in definition of Alkalinity in SOLUTION_MASTER_SPECIES and "
                    "SOLUTION_SPECIES.\n\tAlkalinity master species should be same as master "
                    "species for C(4).");
                ++input_error_count;
            } else {
                carbonate->in_model = 1;
                carbonate->unknown = alkalinity_unknown;
            }
        }
    }

    // These two exist in every model, after the solution lines. The primary master of water points
    // to "A(H2O)", so species containing water respond to a change in water activity.
    mu_unknown = new_unknown(ionic_strength, "Mu");
    ah2o_unknown = new_unknown(water_activity, "A(H2O)");
    if (water_species != nullptr && water_species->primary_master != nullptr) {
        ah2o_unknown->masters.push_back(water_species->primary_master);
        water_species->primary_master->unknown = ah2o_unknown;
    }

    if (reaction_type_calculation()) {
        // In reaction-type calculations pH is not given but follows from charge balance, with the
        // imbalance carried by the solution as target. This unknown takes over both the pH and the
        // charge-balance slot, even if a solution line filled them above.
        unknown* ph = new_unknown(charge_balance, "pH");
        ph->amount = sol.charge_balance;
        if (hplus_species != nullptr && hplus_species->primary_master != nullptr) {
            ph->masters.push_back(hplus_species->primary_master);
            hplus_species->primary_master->in_model = 1;
            hplus_species->primary_master->unknown = ph;
        }
        ph_unknown = ph;
        charge_balance_unknown = ph;

        unknown* h = new_unknown(hydrogen_mass, "Hydrogen");
        // Twice the oxygen is subtracted so that the large amount of hydrogen bound in water
        // cancels. With 111.020 mol H and 55.508 mol O the target is 111.020 - 111.016 = 0.004
        // mol, a number on the scale of the solutes.
        h->amount = sol.total_h - 2.0 * sol.total_o;
        if (electron_species != nullptr && electron_species->primary_master != nullptr) {
            h->masters.push_back(electron_species->primary_master);
            electron_species->primary_master->unknown = h;
        }
        pe_unknown = h;
        mass_hydrogen_unknown = h;

        // The water master keeps A(H2O) as its carrier, so that a change of water activity
        // is seen by the species that contain water; the mass of water has its own column.
        unknown* o = new_unknown(oxygen_mass, "Oxygen");
        o->amount = sol.total_o;
        if (water_species != nullptr && water_species->primary_master != nullptr) {
            o->masters.push_back(water_species->primary_master);
        }
        mass_oxygen_unknown = o;
    }

    // Both checks wait until here because either line may come first and because the kinds can
    // still change while the constraints are read. Alkalinity fixed by input leaves no pH to
    // adjust for charge, and an alkalinity line cannot serve as the adjusted quantity itself.
    if (ph_unknown != nullptr && ph_unknown->kind == charge_balance &&
        alkalinity_unknown != nullptr) {
        report_error("pH adustment can not attain charge balance when alkalinity is fixed.");
        ++input_error_count;
    }
    if (alkalinity_unknown != nullptr && (alkalinity_unknown->kind == charge_balance ||
                                          alkalinity_unknown->kind == phase_boundary)) {
        report_error(
            "Alkalinity can not be used with charge balance or solution phase boundary "
            "constraints.");
        ++input_error_count;
    }
}

// Makes one unknown per exchange master over all components. Elements in a component's totals
// whose master is not of exchange type are passed over, since their moles belong to other
// balances.
void exchange_unknowns(exchange& ex) {
    for (exchange_component& comp : ex.components) {
        for (const elt_list_entry& e : comp.totals) {
            master* m = e.element != nullptr ? e.element->master : nullptr;
            if (m == nullptr) {
                report_error(
                    format_message("Master species not in data base for %s, skipping element.",
                                   e.element != nullptr ? e.element->name.c_str() : ""));
                ++input_error_count;
                continue;
            }
            if (m->master_type != type_ex) {
                continue;
            }
            // Several components may hold the same exchanger; their sites are summed in one
            // unknown, which keeps the first component as its reference. Two components with 0.01
            // and 0.02 mol of X give a single unknown with amount 0.03.
            unknown* found = nullptr;
            for (const std::unique_ptr<unknown>& u : unknowns) {
                if (u->kind == exchanger && u->masters[0] == m) {
                    found = u.get();
                }
            }
            if (found != nullptr) {
                found->amount += e.coef;
                continue;
            }
            unknown* u = new_unknown(exchanger, e.element->name);
            u->amount = e.coef;
            u->exchange_component = &comp;
            u->masters.push_back(m);
            m->in_model = 1;
            m->unknown = u;
        }
    }
}

// Makes one unknown for each surface site and, for electrostatic surfaces, one potential shared by
// the sites of the same surface. Unlike exchangers, a site master met twice is a counted error and
// its amounts are not added up.
void surface_unknowns(surface& surf) {
    for (surface_component& comp : surf.components) {
        for (const elt_list_entry& e : comp.totals) {
            master* m = e.element != nullptr ? e.element->master : nullptr;
            if (m == nullptr) {
                report_warning(
                    format_message("Master species not in data base for %s, skipping element.",
                                   e.element != nullptr ? e.element->name.c_str() : ""));
                continue;
            }
            if (m->master_type != type_surf) {
                continue;
            }
            if (m->in_model != 0) {
                report_error(format_message("Analytical data entered twice for %s.",
                                            m->element->name.c_str()));
                ++input_error_count;
                continue;
            }
            unknown* u = new_unknown(surface_sites, e.element->name);
            u->amount = e.coef;
            u->surface_component = &comp;
            u->masters.push_back(m);
            m->in_model = 1;
            m->unknown = u;
            // The component remembers its site master because relink_components uses it to match
            // components to unknowns when the model is reused.
            comp.master = m;
            if (first_surface == nullptr) {
                first_surface = u;
            }
            if (!surf.electrostatic) {
                continue;
            }
            const std::string& site = e.element->name;
            // The surface name is the part before the first underscore. "Hfo_w" and "Hfo_s" both
            // give "Hfo", hence one potential unknown "Hfo_CB" with master "Hfo_psi". A site name
            // without an underscore is used whole.
            const std::string surface_name = site.substr(0, site.find('_'));
            const std::string cb_name = surface_name + "_CB";
            unknown* potential = nullptr;
            for (const std::unique_ptr<unknown>& x : unknowns) {
                if (x->kind == surface_potential && x->name == cb_name) {
                    potential = x.get();
                }
            }
            if (potential == nullptr) {
                // The potential is appended directly after the first site that needs it, giving
                // for example Hfo_w, Hfo_CB, Hfo_s. link_surfaces_to_phases relies on this
                // adjacency.
                potential = new_unknown(surface_potential, cb_name);
                master* psi = master_find(surface_name + "_psi");
                if (psi == nullptr) {
                    report_error(
                        format_message("Master species not in data base for %s, skipping element.",
                                       (surface_name + "_psi").c_str()));
                    ++input_error_count;
                } else {
                    potential->masters.push_back(psi);
                    psi->in_model = 1;
                    psi->unknown = potential;
                }
                if (comp.charge >= 0 && comp.charge < static_cast<int>(surf.charges.size())) {
                    potential->charge_record = &surf.charges[static_cast<std::size_t>(comp.charge)];
                }
            }
            u->potential = potential;
        }
    }
}

// The unknowns follow the order of the assemblage, and relink_components later pairs them by that
// order alone. Each one keeps a pointer to its component, so the assemblage must outlive the model
// or be linked anew.
void pure_phase_unknowns(pp_assemblage& pp) {
    for (pure_phase& comp : pp.phases) {
        unknown* u = new_unknown(pure_phase_unknown, comp.name);
        u->amount = comp.moles;
        u->phase = comp.phase;
        u->target_si = comp.si;
        u->pure_phase = &comp;
        u->dissolve_only = comp.dissolve_only;
        if (first_pure_phase == nullptr) {
            first_pure_phase = u;
        }
    }
}

double gas_moles_sum(const gas_phase& gas) {
    double sum = 0.0;
    for (const gas_component& comp : gas.components) {
        sum += comp.moles;
    }
    // An empty gas phase gets a tiny positive amount because gas_unknowns and refresh_unknowns
    // take its logarithm: ln(1e-25) is about -57.6, whereas ln(0) would be minus infinity.
    return sum > 0.0 ? sum : 1e-25;
}

void gas_unknowns(gas_phase& gas) {
    unknown* u = new_unknown(gas_total, "gas moles");
    u->amount = gas_moles_sum(gas);
    u->ln_amount = std::log(u->amount);
    u->gas = &gas;
    gas_unknown = u;
}

// Appends one unknown per component, running through the solid solutions in order.
// relink_components retraces this same double order with two counters.
void s_s_unknowns(s_s_assemblage& assemblage) {
    for (s_s& ss : assemblage.solid_solutions) {
        for (std::size_t i = 0; i < ss.components.size(); ++i) {
            s_s_component& comp = ss.components[i];
            unknown* u = new_unknown(solid_solution_total, comp.name);
            // The floor is written back to the component as well, so the record and the unknown
            // agree and the logarithm below stays finite.
            if (comp.moles <= 0.0) {
                comp.moles = 1e-25;
            }
            u->amount = comp.moles;
            u->ln_amount = std::log(u->amount);
            u->solid_solution = &ss;
            u->solid_solution_component = &comp;
            u->component_index = static_cast<int>(i);
            u->phase = comp.phase;
            // The activity terms of the component are copied to its phase record, which makes the
            // values from the assemblage in use replace any left there by an earlier calculation.
            if (comp.phase != nullptr) {
                comp.phase->log_mole_fraction = comp.log_mole_fraction;
                comp.phase->log_lambda = comp.log_lambda;
                comp.phase->d_own = comp.d_own;
                comp.phase->d_other = comp.d_other;
            }
            if (first_s_s_unknown == nullptr) {
                first_s_s_unknown = u;
            }
        }
    }
}

// The pure-phase unknown of the phase named `name`, searched from the end of the list.
unknown* pure_phase_unknown_named(const std::string& name) {
    for (std::size_t i = unknowns.size(); i-- > 0;) {
        unknown* u = unknowns[i].get();
        if (u->kind == pure_phase_unknown && compare_nocase(u->name, name) == 0) {
            return u;
        }
    }
    return nullptr;
}

// Sizes surfaces whose sites are tied to a mineral from the current moles of that mineral. It runs
// after the pure-phase unknowns exist, and again after each refresh, because it overrides the site
// amounts set earlier. A tied phase absent from the assemblage leaves the surface as it was.
void link_surfaces_to_phases() {
    for (std::size_t i = 0; i < unknowns.size(); ++i) {
        unknown* u = unknowns[i].get();
        if (u->kind != surface_sites || u->surface_component == nullptr ||
            !u->surface_component->tied_phase) {
            continue;
        }
        unknown* pp = pure_phase_unknown_named(*u->surface_component->tied_phase);
        if (pp == nullptr) {
            continue;
        }
        // With 0.1 mol of the phase and 0.2 sites per mole, the site amount becomes 0.02 mol.
        const double proportion = u->surface_component->sites_per_reactant;
        u->proportional_phase = pp;
        u->amount = pp->amount * proportion;
        // Only the site that created the potential is directly followed by it, so the potential
        // takes its proportional amount from that first site. For another site of the same surface
        // the next unknown is not its potential and nothing is set.
        if (i + 1 < unknowns.size() && unknowns[i + 1]->kind == surface_potential) {
            unknowns[i + 1]->proportional_amount = pp->amount * proportion;
        }
    }
}

// Step 5 of the setup: forget the previous model.
void clear_previous_model(const solution& sol) {
    release_model();
    for (const std::unique_ptr<species>& s : species_table) {
        s->in_model = false;
    }
    // The couples are copied before any pointer to them is taken. Masters point into this vector,
    // so a later assignment or resize would invalidate their `redox` until it is set again.
    working_redox_couples = sol.redox_couples;
    int default_index = sol.default_redox;
    if (default_index < 0 || default_index >= static_cast<int>(working_redox_couples.size())) {
        default_index = 0;
    }
    const reaction* default_couple =
        working_redox_couples.empty()
            ? nullptr
            : &working_redox_couples[static_cast<std::size_t>(default_index)].reaction;
    // Every master starts outside the model with the default couple and its primary reaction.
    // make_masters_ready then changes only the masters of the solution lines, so this pass must
    // come before any unknown is made.
    for (const std::unique_ptr<master>& m : master_table) {
        m->in_model = 0;
        m->unknown = nullptr;
        m->redox = default_couple;
        m->working_reaction = m->primary_reaction;
    }
    // Water, H+ and the electron belong to the model without needing a line. Initial solutions
    // mark the valence-state masters of water and H+, reaction-type calculations the primary ones;
    // the electron uses its primary master in both.
    auto mark = [](species* s, const bool secondary) {
        if (s == nullptr) {
            return;
        }
        master* m = secondary ? s->secondary_master : s->primary_master;
        if (m != nullptr) {
            m->in_model = 1;
        }
    };
    const bool initial = program_state == initial_solution;
    mark(water_species, initial);
    mark(hplus_species, initial);
    mark(electron_species, false);
}

// Same model: the entities in use may be other records than those the model was built from
// (the batch driver works on copies), with the same components in the same order, so the
// unknowns' component references are taken anew from them.
void relink_components(solution& sol) {
    std::size_t pure = 0;
    std::size_t ss_index = 0;
    std::size_t comp_index = 0;
    for (const std::unique_ptr<unknown>& u : unknowns) {
        switch (u->kind) {
            case mass_balance:
            case alkalinity:
            case charge_balance:
            case phase_boundary:
                // Cleared first so that an unknown without a matching line, such as the "pH" of a
                // reaction-type calculation, does not keep a pointer into the previous solution.
                u->analysis = nullptr;
                for (analysis_entry& e : sol.analyses) {
                    if (e.name == u->name) {
                        u->analysis = &e;
                    }
                }
                break;
            case pure_phase_unknown:
                if (use.pp_assemblage.ptr != nullptr &&
                    pure < use.pp_assemblage.ptr->phases.size()) {
                    u->pure_phase = &use.pp_assemblage.ptr->phases[pure];
                }
                ++pure;
                break;
            case gas_total:
                u->gas = use.gas_phase.ptr;
                break;
            case solid_solution_total: {
                s_s_assemblage* a = use.s_s_assemblage.ptr;
                // Moves on to the next solid solution when the current one is used up, passing
                // over those without components. With two and three components, the third unknown
                // arrives with comp_index 2, which is not below 2, so it becomes component 0 of
                // the second solid solution.
                while (a != nullptr && ss_index < a->solid_solutions.size() &&
                       comp_index >= a->solid_solutions[ss_index].components.size()) {
                    ++ss_index;
                    comp_index = 0;
                }
                if (a != nullptr && ss_index < a->solid_solutions.size()) {
                    u->solid_solution = &a->solid_solutions[ss_index];
                    u->solid_solution_component = &u->solid_solution->components[comp_index];
                    u->component_index = static_cast<int>(comp_index);
                }
                ++comp_index;
                break;
            }
            case exchanger:
                if (use.exchange.ptr != nullptr) {
                    for (exchange_component& c : use.exchange.ptr->components) {
                        // The first matching component is taken, as in exchange_unknowns, where
                        // further components with the same exchanger only add to the amount.
                        if (c.master == u->masters[0] || elt_list_coef(c.totals, u->name) != 0.0) {
                            u->exchange_component = &c;
                            break;
                        }
                    }
                }
                break;
            case surface_sites:
            case surface_potential:
                if (use.surface.ptr != nullptr) {
                    surface& surf = *use.surface.ptr;
                    for (surface_component& c : surf.components) {
                        // A site is recognised by its master. A potential has no component of its
                        // own and is recognised by rebuilding its name from the site's element, so
                        // "Hfo_w" matches "Hfo_CB"; the charge record is then reached through that
                        // component's charge index.
                        const bool mine =
                            u->kind == surface_sites
                                ? c.master == u->masters[0]
                                : (u->surface_component == nullptr && c.master != nullptr &&
                                   c.master->element->name.substr(
                                       0, c.master->element->name.find('_')) +
                                           "_CB" ==
                                       u->name);
                        if (!mine) {
                            continue;
                        }
                        if (u->kind == surface_sites) {
                            u->surface_component = &c;
                        }
                        if (u->kind == surface_potential && c.charge >= 0 &&
                            c.charge < static_cast<int>(surf.charges.size())) {
                            u->charge_record = &surf.charges[static_cast<std::size_t>(c.charge)];
                        }
                        break;
                    }
                }
                break;
            default:
                break;
        }
    }
}

// Same model: the unknowns take the current totals without a rebuild.
void refresh_unknowns(solution& sol) {
    // Must come first, because the pure-phase and solid-solution cases below read moles through
    // the component pointers, which may still refer to the records of the previous calculation.
    relink_components(sol);
    for (const std::unique_ptr<unknown>& u : unknowns) {
        switch (u->kind) {
            case mass_balance: {
                // The target is the sum over all masters of the line. If C(4) holds 0.002 mol and
                // C(-4) 0.0005 mol while the primary C holds nothing, the amount is 0.0025.
                double total = 0.0;
                for (const master* m : u->masters) {
                    total += m->total;
                }
                // A primary master's total belongs to the unknown of its species' valence
                // state (the total of C to the unknown of C(4)).
                for (const std::unique_ptr<master>& m : master_table) {
                    if (!m->is_primary || m->species == nullptr ||
                        m->species->secondary_master == nullptr) {
                        continue;
                    }
                    const master* valence = m->species->secondary_master;
                    bool listed_valence = false;
                    bool listed_self = false;
                    for (const master* x : u->masters) {
                        listed_valence = listed_valence || x == valence;
                        listed_self = listed_self || x == m.get();
                    }
                    // The primary total is added only when its valence state is listed and the
                    // primary itself is not, since otherwise the first loop has already counted
                    // it.
                    if (listed_valence && !listed_self) {
                        total += m->total;
                    }
                }
                u->amount = total;
                break;
            }
            case charge_balance:
                if (u.get() == ph_unknown) {
                    u->amount = sol.charge_balance;
                }
                break;
            case hydrogen_mass:
                u->amount = sol.total_h - 2.0 * sol.total_o;
                break;
            case oxygen_mass:
                u->amount = sol.total_o;
                break;
            case pure_phase_unknown:
                u->amount = u->pure_phase->moles;
                u->dissolve_only = u->pure_phase->dissolve_only;
                break;
            case gas_total:
                // The gas phase in use may be another record with the same components (the
                // next cell's), so the unknown follows it.
                u->gas = use.gas_phase.ptr;
                u->amount = gas_moles_sum(*u->gas);
                u->ln_amount = std::log(u->amount);
                break;
            case solid_solution_total: {
                s_s_component& comp = *u->solid_solution_component;
                if (comp.moles <= 0.0) {
                    comp.moles = 1e-25;
                }
                u->amount = comp.moles;
                u->ln_amount = std::log(u->amount);
                break;
            }
            case exchanger:
            case surface_sites:
                // Site amounts come from the master totals and not from the components, so those
                // totals must have been accumulated before setup_model is called. Sites tied to a
                // phase are overwritten by link_surfaces_to_phases at the end.
                u->amount = u->masters[0]->total;
                break;
            default:
                break;
        }
    }
    link_surfaces_to_phases();
}

// True when a species or phase with a temperature range is inside it at one of the two
// temperatures and outside at the other: the model then holds other entries.
bool range_membership_changes(const double from_tc, const double to_tc) {
    for (const std::unique_ptr<species>& s : species_table) {
        if (inside_range(s->data_range, from_tc) != inside_range(s->data_range, to_tc)) {
            return true;
        }
    }
    for (const std::unique_ptr<phase>& p : phase_table) {
        if (inside_range(p->data_range, from_tc) != inside_range(p->data_range, to_tc)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// This distinction decides two things in the setup: whether "pH", "Hydrogen" and "Oxygen" are
// unknowns of their own, and whether the previous model may be reused. Inverse modelling counts as
// reaction-type here.
bool reaction_type_calculation() {
    return program_state == batch_reaction || program_state == inverse ||
           program_state == advection || program_state == transport;
}

bool setup_model() {
    const bool reaction_type = reaction_type_calculation();
    // model_unchanged is called only for a reaction-type calculation with a model still standing;
    // in the other cases the answer is false and the model is rebuilt. Initial calculations also
    // clear same_temperature, so nothing computed for an earlier temperature is taken over.
    same_model = reaction_type && model_built ? model_unchanged() : false;
    if (!reaction_type) {
        same_temperature = false;
    }
    solution* sol = use.solution.ptr;
    if (sol == nullptr) {
        report_error("Solution needed for calculation not found, stopping.", true);
        return false;
    }
    calculation_description = sol->description;

    if (same_model) {
        refresh_unknowns(*sol);
    } else {
        clear_previous_model(*sol);
        model_built = true;
        force_new_model = false;
        // Only an estimate that avoids repeated growth of the vector; pointers to unknowns would
        // survive growth anyway. The 5 stands for "Mu", "A(H2O)", "pH", "Hydrogen" and "Oxygen",
        // and each surface charge allows for one potential.
        std::size_t capacity = sol->analyses.size() + 5;
        if (use.pp_assemblage.ptr != nullptr) {
            capacity += use.pp_assemblage.ptr->phases.size();
        }
        if (use.exchange.ptr != nullptr) {
            for (const exchange_component& c : use.exchange.ptr->components) {
                capacity += c.totals.size();
            }
        }
        if (use.surface.ptr != nullptr) {
            capacity += use.surface.ptr->components.size() + use.surface.ptr->charges.size();
        }
        if (use.gas_phase.ptr != nullptr) {
            capacity += 1;
        }
        if (use.s_s_assemblage.ptr != nullptr) {
            for (const s_s& ss : use.s_s_assemblage.ptr->solid_solutions) {
                capacity += ss.components.size();
            }
        }
        unknowns.reserve(capacity + 1);

        if (program_state == initial_solution) {
            // Has to precede solution_unknowns, which copies the moles of each line into the
            // amount of its unknown.
            concentrations_to_moles(*sol);
        }
        solution_unknowns(*sol);
        if (use.exchange.ptr != nullptr) {
            exchange_unknowns(*use.exchange.ptr);
        }
        if (use.surface.ptr != nullptr) {
            surface_unknowns(*use.surface.ptr);
        }
        if (use.pp_assemblage.ptr != nullptr) {
            pure_phase_unknowns(*use.pp_assemblage.ptr);
        }
        // A gas phase without components can take up no gas: it adds no unknown.
        if (use.gas_phase.ptr != nullptr && !use.gas_phase.ptr->components.empty()) {
            gas_unknowns(*use.gas_phase.ptr);
        }
        if (use.s_s_assemblage.ptr != nullptr) {
            s_s_unknowns(*use.s_s_assemblage.ptr);
        }
        // Waits until both surfaces and pure phases are in the list, because surface unknowns are
        // made before the phases they may be tied to.
        link_surfaces_to_phases();
        if (!unknowns.empty()) {
            first_unknown = unknowns.front().get();
        }
        prepare_redox_couples();

        // Collected errors stop the run at this point because unknowns may have been left without
        // masters or data, and building the equations from them would follow missing pointers.
        if (input_error_count > 0) {
            report_error("Program terminating due to input errors.", true);
        }
        const std::size_t n = unknowns.size();
        // One row per unknown and one extra column for the residual. With 3 unknowns the matrix
        // has 3 * 4 = 12 entries, and the residual of row 1 sits at 1 * 4 + 3 = 7. The sizes hold
        // until the next rebuild, since a reused model keeps its number of unknowns.
        newton_matrix.assign(n * (n + 1), 0.0);
        step_vector.assign(n, 0.0);
        residuals.assign(n, 0.0);
        build_equations();
    }
    // A second check, because build_equations counts input errors of its own without stopping for
    // them.
    if (input_error_count > 0) {
        report_error("Program stopping due to input errors.", true);
    }
    return true;
}

bool model_unchanged() {
    // The flag forces a single rebuild: it is cleared as it is honoured, and the next call
    // compares normally.
    if (force_new_model || !last_model.valid) {
        force_new_model = false;
        return false;
    }
    bool same = true;
    const double tc = use.solution.ptr != nullptr ? use.solution.ptr->temp_c : calc_tc;
    // A temperature change alone does not call for a new model, as the equations stay the same and
    // only log K moves. Changes below 0.05 degrees count as no change: 25.00 to 25.04 leaves the
    // flag alone, 25.00 to 25.10 clears it.
    if (std::fabs(tc - last_model.temperature) >= 0.05) {
        same_temperature = false;
    }
    if (range_membership_changes(last_model.temperature, tc)) {
        same = false;
    }
    // What matters is whether each element is present, not how much of it there is, as amounts are
    // refreshed in place. An element that appears or vanishes across 1e-25 mol changes the set of
    // unknowns. H+ and water are passed over because they are in the model whatever their totals.
    for (const std::unique_ptr<master>& m : master_table) {
        if (m->species == hplus_species || m->species == water_species) {
            continue;
        }
        if ((m->total > 1e-25) != m->saved_model) {
            same = false;
        }
    }
    const gas_phase* gas = use.gas_phase.ptr;
    const std::size_t gas_count = gas != nullptr ? gas->components.size() : 0;
    // An empty gas phase and no gas phase both have no components; the last model's gas
    // unknown tells them apart.
    if (gas_count != last_model.gases.size() || (gas_count > 0) != (gas_unknown != nullptr)) {
        same = false;
    } else {
        for (std::size_t i = 0; i < gas_count; ++i) {
            if (gas->components[i].phase != last_model.gases[i]) {
                same = false;
            }
        }
    }
    std::vector<const phase*> ss_phases;
    std::vector<std::string> ss_names;
    if (use.s_s_assemblage.ptr != nullptr) {
        for (const s_s& ss : use.s_s_assemblage.ptr->solid_solutions) {
            ss_names.push_back(ss.name);
            for (const s_s_component& c : ss.components) {
                ss_phases.push_back(c.phase);
            }
        }
    }
    // Names and phases are compared in order, as relink_components pairs components with unknowns
    // by position. The same components listed in another order therefore lead to a rebuild.
    if (ss_names != last_model.s_s_names || ss_phases != last_model.s_s_phases) {
        same = false;
    }
    const pp_assemblage* pp = use.pp_assemblage.ptr;
    const std::size_t pp_count = pp != nullptr ? pp->phases.size() : 0;
    if (pp_count != last_model.pure_phases.size()) {
        same = false;
    } else {
        for (std::size_t i = 0; i < pp_count; ++i) {
            const pure_phase& p = pp->phases[i];
            if (p.phase != last_model.pure_phases[i] ||
                p.dissolve_only != last_model.pure_dissolve_only[i] ||
                p.si != last_model.pure_si[i]) {
                same = false;
            }
        }
    }
    return same;
}

void record_model() {
    // Starting from an empty record matters because the vectors below are filled by appending;
    // otherwise the components of the earlier model would remain in front and every comparison
    // would fail.
    last_model = saved_model_record{};
    last_model.valid = true;
    last_model.temperature = use.solution.ptr != nullptr ? use.solution.ptr->temp_c : calc_tc;
    for (const std::unique_ptr<master>& m : master_table) {
        // Uses the same threshold as model_unchanged. The flag lives in the master itself and not
        // in last_model, so the two functions have to be changed together.
        m->saved_model = m->total > 1e-25;
    }
    if (use.gas_phase.ptr != nullptr) {
        for (const gas_component& c : use.gas_phase.ptr->components) {
            last_model.gases.push_back(c.phase);
        }
    }
    if (use.s_s_assemblage.ptr != nullptr) {
        for (const s_s& ss : use.s_s_assemblage.ptr->solid_solutions) {
            last_model.s_s_names.push_back(ss.name);
            for (const s_s_component& c : ss.components) {
                last_model.s_s_phases.push_back(c.phase);
            }
        }
    }
    if (use.pp_assemblage.ptr != nullptr) {
        for (const pure_phase& p : use.pp_assemblage.ptr->phases) {
            last_model.pure_phases.push_back(p.phase);
            last_model.pure_dissolve_only.push_back(p.dissolve_only);
            last_model.pure_si.push_back(p.si);
        }
    }
}

bool change_basis() {
    bool changed = false;
    for (const std::unique_ptr<unknown>& u : unknowns) {
        // With a single master there is nothing to switch to, and other kinds of unknown keep the
        // master they were given.
        if (u->kind != mass_balance || u->masters.size() < 2) {
            continue;
        }
        const double la = u->masters[0]->species->log_act;
        std::size_t best = 0;
        double best_la = la;
        for (std::size_t j = 1; j < u->masters.size(); ++j) {
            const species* s = u->masters[j]->species;
            const double la_j = s->log_molal + s->log_gamma;
            // The first candidate must exceed the current activity by more than ten log units;
            // after that the largest one wins. With a current value of -20 and candidates -9, -12
            // and -5, -9 passes the limit of -10, -12 is below it, and -5 is chosen. A smaller gap
            // keeps the basis, which avoids switching back and forth.
            if (best == 0 ? la_j > la + 10.0 : la_j > best_la) {
                best = j;
                best_la = la_j;
            }
        }
        if (best == 0) {
            continue;
        }
        // Only the places and the flags of the two masters are exchanged here. Their working
        // reactions and the sum lists still describe the old basis until rebuild_equations has
        // run, so no iteration may take place in between.
        std::swap(u->masters[0], u->masters[best]);
        u->masters[0]->in_model = 1;
        u->masters[best]->in_model = 2;
        changed = true;
        if (pr_logfile && log_file != nullptr) {
            std::fprintf(log_file, "Switching bases to %s.\tIteration %d\n",
                         u->masters[0]->species->name.c_str(), iterations);
        }
    }
    return changed;
}

void release_model() {
    // Destroys the unknowns, so every bare pointer to them is cleared right after: the special
    // slots here and the `unknown` of each master in the loop below. A newly added slot has to be
    // reset here too, or it will dangle.
    unknowns.clear();
    first_unknown = alkalinity_unknown = carbon_unknown = ph_unknown = pe_unknown = nullptr;
    charge_balance_unknown = mu_unknown = ah2o_unknown = nullptr;
    mass_hydrogen_unknown = mass_oxygen_unknown = nullptr;
    first_phase_boundary = first_pure_phase = first_surface = gas_unknown = nullptr;
    first_s_s_unknown = nullptr;
    for (const std::unique_ptr<master>& m : master_table) {
        m->unknown = nullptr;
    }
    model_species.clear();
    species_list.clear();
    // The lists hold what was compiled for the unknowns just destroyed, so they go with them.
    // working_redox_couples is left alone, and the masters' `redox` pointers into it remain valid.
    lists = equation_lists{};
    newton_matrix.clear();
    step_vector.clear();
    residuals.clear();
    ineq_array.clear();
    model_built = false;
}

}  // namespace vorlian
