// Batch reactions: the entities in use and their working copies, the step arithmetic of
// reactions, temperatures and kinetic times, the assembly of the chemical system of one
// calculation, the storing of results under user numbers, and the batch driver.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chemistry/chemistry.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/internal.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

int (*kinetic_reaction_step)(int n, double time_step, bool use_mix) = nullptr;

namespace {

// Element totals at or below this are treated as absent.
constexpr double min_total = 1e-25;

// An element total is raised to this by dissolving a phase that contains the element when
// the element is absent from the system, so that the phase's saturation state is defined.
constexpr double dissolved_trace = 1e-10;

// The intensive and extensive totals of the system being assembled; the element totals go
// straight into the masters' `total`.
struct system_totals {
    double temp_c = 0.0;          // degrees Celsius (intensive)
    double ph = 0.0;              // (intensive)
    double pe = 0.0;              // (intensive)
    double ionic_strength = 0.0;  // mol/kgw (intensive)
    double water_activity = 0.0;  // (intensive)
    double density = 0.0;         // kg/L (intensive)
    double total_h = 0.0;         // moles (extensive)
    double total_o = 0.0;         // moles (extensive)
    double charge_balance = 0.0;  // equivalents (extensive)
    double mass_water = 0.0;      // kg (extensive)
};

template <typename T>
void clear_reference(use_entry<T>& e) {
    e.ptr = nullptr;
    e.index = -1;
}

void clear_references() {
    clear_reference(use.solution);
    clear_reference(use.pp_assemblage);
    clear_reference(use.mix);
    clear_reference(use.irrev);
    clear_reference(use.exchange);
    clear_reference(use.kinetics);
    clear_reference(use.surface);
    clear_reference(use.temperature);
    clear_reference(use.gas_phase);
    clear_reference(use.s_s_assemblage);
}

// The record numbered `n` of a table, or a stopping error "<what> <n> not found.".
template <typename T>
T* find_or_stop(T* (*search)(int, int&, bool), const int n, const char* what, int& index) {
    T* rec = search(n, index, false);
    if (rec == nullptr) {
        report_error(format_message("%s %d not found.", what, n), true);
    }
    return rec;
}

// Binds a `use` entry that is in use to its record numbered `n`.
template <typename T>
void bind(use_entry<T>& e, T* (*search)(int, int&, bool), const int n, const char* what) {
    if (!e.in) {
        return;
    }
    int index = 0;
    e.ptr = find_or_stop(search, n, what, index);
    e.index = index;
}

// The value of a step list at 1-based step `step`: a list of `count` values repeats its
// last one; -n equal increments of the single value: value / n per step when incremental
// (0 once the n increments are done), step x value / n from the start otherwise (the whole
// value once they are done).
double step_value(const std::vector<double>& values, const int count, const int step,
                  const bool incremental) {
    if (values.empty() || count == 0) {
        return 0.0;
    }
    if (count > 0) {
        const int last = std::min(count, static_cast<int>(values.size()));
        const int at = std::min(std::max(step, 1), last);
        return values[static_cast<std::size_t>(at - 1)];
    }
    const int n = -count;
    if (incremental) {
        return step > n ? 0.0 : values[0] / n;
    }
    return step > n ? values[0] : values[0] * step / n;
}

bool is_hydrogen_or_oxygen(const element* e) {
    const master* m = e != nullptr ? e->master : nullptr;
    const species* s = m != nullptr ? m->species : nullptr;
    return s != nullptr && (s == hplus_species || s == water_species);
}

// Adds `moles` of element `e` to the system: hydrogen and oxygen to the totals of H and O,
// every other element to the total of its master species.
void add_element(system_totals& sys, const element* e, const double moles) {
    if (e == nullptr || e->master == nullptr) {
        return;
    }
    const species* s = e->master->species;
    if (s == hplus_species) {
        sys.total_h += moles;
    } else if (s == water_species) {
        sys.total_o += moles;
    } else {
        e->master->total += moles;
    }
}

void add_elements(system_totals& sys, const elt_list& list, const double factor) {
    for (const elt_list_entry& entry : list) {
        add_element(sys, entry.element, entry.coef * factor);
    }
}

// Total moles of an element in the system being assembled, over all its master species.
double element_total(const element* e) {
    if (e == nullptr || e->master == nullptr) {
        return 0.0;
    }
    const master* primary = e->master->is_primary ? e->master : e->primary;
    if (primary == nullptr) {
        return e->master->total;
    }
    double sum = 0.0;
    for (const std::unique_ptr<master>& m : master_table) {
        if (m.get() == primary ||
            (m->element != nullptr && m->element->primary == primary && !m->is_primary)) {
            sum += m->total;
        }
    }
    return sum;
}

// Adds a solution: intensive values times `intensive`, amounts times `extensive`, and its
// master log activities times `intensive` to the master species' log activities (a species
// shared by two masters, such as CO3-2 of C(4) and Alkalinity, counts once).
void add_solution(system_totals& sys, const solution& sol, const double extensive,
                  const double intensive) {
    sys.temp_c += sol.temp_c * intensive;
    sys.ph += sol.ph * intensive;
    sys.pe += sol.pe * intensive;
    sys.ionic_strength += sol.ionic_strength * intensive;
    sys.water_activity += sol.water_activity * intensive;
    sys.density += sol.density * intensive;
    sys.total_h += sol.total_h * extensive;
    sys.total_o += sol.total_o * extensive;
    sys.charge_balance += sol.charge_balance * extensive;
    sys.mass_water += sol.mass_water * extensive;
    for (const analysis_entry& entry : sol.analyses) {
        std::size_t pos = 0;
        std::string name;
        next_word(entry.name, pos, name);
        master* m = master_find(name);
        if (m != nullptr) {
            m->total += entry.moles * extensive;
        }
    }
    // Reused from call to call: this runs for every component of every cell's mix.
    static std::vector<const species*> done;
    done.clear();
    for (const master_activity& a : sol.master_activities) {
        const master* m = master_find(a.description);
        if (m == nullptr || m->species == nullptr ||
            std::find(done.begin(), done.end(), m->species) != done.end()) {
            continue;
        }
        done.push_back(m->species);
        m->species->log_act += a.log_activity * intensive;
    }
}

// The elements of an irreversible reaction per unit step: each reactant that names a phase
// contributes the phase's formula, any other is read as a chemical formula. Returns false,
// after counted input errors, when an element is not in the database.
bool reaction_elements(irreversible_reaction& r) {
    elt_list all;
    bool ok = true;
    for (const name_coefficient& reactant : r.reactants) {
        if (const phase* p = phase_find(reactant.name)) {
            all.insert(all.end(), p->composition.begin(), p->composition.end());
            for (std::size_t i = all.size() - p->composition.size(); i < all.size(); ++i) {
                all[i].coef *= reactant.coef;
            }
            continue;
        }
        elt_list list;
        if (!formula_to_elements(reactant.name, reactant.coef, list)) {
            report_error(format_message("Element or phase not defined in database, %s.",
                                        reactant.name.c_str()));
            ++input_error_count;
            ok = false;
            continue;
        }
        all.insert(all.end(), list.begin(), list.end());
    }
    for (const elt_list_entry& e : all) {
        if (e.element == nullptr || e.element->master == nullptr) {
            report_error(format_message("Element or phase not defined in database, %s.",
                                        e.element != nullptr ? e.element->name.c_str() : "?"));
            ++input_error_count;
            ok = false;
        }
    }
    if (!ok) {
        r.elements.clear();
        return false;
    }
    work_elt_list = all;
    r.elements = elt_list_from_work();
    return true;
}

// The valence states of an element are one balance in a reaction calculation, so that they
// come to redox equilibrium: their totals are moved to the element's primary master species
// (the stored solutions list them per valence state; reactions add them per element). The
// H(0) and O(0) of dissolved H2 and O2 thus go to H and O, whose amounts the total H and O
// already hold, and are not listed again.
void fold_valence_states() {
    for (const std::unique_ptr<master>& m : master_table) {
        if (m->is_primary || m->master_type != type_aq || m->element == nullptr ||
            m->element->primary == nullptr || m->element->primary == m.get()) {
            continue;
        }
        m->element->primary->total += m->total;
        m->total = 0.0;
    }
}

// Dissolves as much of a phase (composition `formula`, `moles` present) as the element most
// in need of it requires to reach a trace total, limited to the moles present. Returns the
// moles dissolved (0 when no element of the formula is absent).
double absent_element_amount(const elt_list& formula, const double moles) {
    double amount = 0.0;
    for (const elt_list_entry& e : formula) {
        if (is_hydrogen_or_oxygen(e.element)) {
            continue;
        }
        const double total = element_total(e.element);
        // A non-positive coefficient cannot supply the element: skip it rather than divide.
        if (total <= min_total && e.coef > 0.0) {
            amount = std::max(amount, (dissolved_trace - total) / e.coef);
        }
    }
    return std::min(amount, moles);
}

// The composition a pure phase dissolves as: its alternative formula, else its formula.
elt_list pure_phase_formula(const pure_phase& p) {
    if (p.alternative_formula) {
        elt_list list;
        formula_to_elements(*p.alternative_formula, 1.0, list);
        return list;
    }
    return p.phase != nullptr ? p.phase->composition : elt_list{};
}

// Elements the system lacks start with the activity of 1 set when the step is assembled.
// When an alternative reactant of a pure phase (NaHCO3 added until calcite saturates)
// brings them only as a trace, that guess is ten orders too high; with two such elements
// that complex each other (Na and C as NaCO3- and NaHCO3) the revision of the guesses
// overshoots both, can leave one orders too low, and the iteration runs away from there,
// taking the reactant's totals negative. The phase's own formula does not need this: its
// amount moves its elements directly. Each element of `absent` gets the log molality of its
// trace in `mass_water` kg as its start.
void guess_trace_activities(const std::vector<const element*>& absent, const double mass_water) {
    for (const element* e : absent) {
        const master* primary = e->master->is_primary ? e->master : e->primary;
        const double total = element_total(e);
        if (primary != nullptr && primary->species != nullptr && total > 0.0 && mass_water > 0.0) {
            primary->species->log_act = std::log10(total / mass_water);
        }
    }
}

void dissolve_for_absent_elements(system_totals& sys) {
    if (pp_assemblage* pp = use.pp_assemblage.ptr) {
        bool all_present = true;
        for (const elt_list_entry& e : pp->elements) {
            if (!is_hydrogen_or_oxygen(e.element) && element_total(e.element) <= min_total) {
                all_present = false;
            }
        }
        if (!all_present) {
            for (pure_phase& p : pp->phases) {
                p.delta = 0.0;
                if (p.moles <= 0.0) {
                    continue;
                }
                const elt_list formula = pure_phase_formula(p);
                const double amount = absent_element_amount(formula, p.moles);
                if (amount > 0.0) {
                    // Reused from call to call: this runs for every cell of a transport.
                    static std::vector<const element*> absent;
                    absent.clear();
                    for (const elt_list_entry& e : formula) {
                        if (p.alternative_formula && e.element != nullptr &&
                            e.element->master != nullptr && !is_hydrogen_or_oxygen(e.element) &&
                            element_total(e.element) <= min_total) {
                            absent.push_back(e.element);
                        }
                    }
                    p.moles -= amount;
                    p.delta = amount;
                    add_elements(sys, formula, amount);
                    guess_trace_activities(absent, sys.mass_water);
                }
            }
        }
    }
    if (s_s_assemblage* a = use.s_s_assemblage.ptr) {
        for (s_s& ss : a->solid_solutions) {
            for (s_s_component& c : ss.components) {
                c.delta = 0.0;
                if (c.moles <= 0.0 || c.phase == nullptr) {
                    continue;
                }
                const double amount = absent_element_amount(c.phase->composition, c.moles);
                if (amount > 0.0) {
                    c.moles -= amount;
                    c.delta = amount;
                    add_elements(sys, c.phase->composition, amount);
                }
            }
        }
    }
}

// Reactants without any amount whose elements the system lacks cannot form: warn.
void warn_about_absent_elements() {
    if (program_state == advection || program_state == transport) {
        return;
    }
    if (const gas_phase* gas = use.gas_phase.ptr) {
        for (const gas_component& c : gas->components) {
            if (c.moles > 0.0 || c.phase == nullptr) {
                continue;
            }
            for (const elt_list_entry& e : c.phase->composition) {
                if (!is_hydrogen_or_oxygen(e.element) && element_total(e.element) <= min_total) {
                    report_warning(format_message(
                        "Element %s is contained in gas %s (which has 0.0 mass),\nbut is not in "
                        "solution or other phases.",
                        e.element->name.c_str(), c.phase->name.c_str()));
                }
            }
        }
    }
    if (const pp_assemblage* pp = use.pp_assemblage.ptr) {
        for (const pure_phase& p : pp->phases) {
            if (p.moles > 0.0 || p.phase == nullptr) {
                continue;
            }
            for (const elt_list_entry& e : p.phase->composition) {
                if (!is_hydrogen_or_oxygen(e.element) && element_total(e.element) <= min_total) {
                    report_warning(format_message(
                        "Element %s is contained in %s (which has 0.0 mass),\t\nbut is not in "
                        "solution or other phases.",
                        e.element->name.c_str(), p.phase->name.c_str()));
                }
            }
        }
    }
    if (const s_s_assemblage* a = use.s_s_assemblage.ptr) {
        for (const s_s& ss : a->solid_solutions) {
            for (const s_s_component& c : ss.components) {
                if (c.moles > 0.0 || c.phase == nullptr) {
                    continue;
                }
                for (const elt_list_entry& e : c.phase->composition) {
                    if (!is_hydrogen_or_oxygen(e.element) &&
                        element_total(e.element) <= min_total) {
                        report_warning(format_message(
                            "Element %s is contained in solid solution %s (which has 0.0 "
                            "mass),\nbut is not in solution or other phases.",
                            e.element->name.c_str(), c.phase->name.c_str()));
                    }
                }
            }
        }
    }
}

// Masters whose totals a solution lists: not the sites of exchangers and surfaces, not the
// H and O carried by total H and O, and not the electron.
bool listed_in_solution(const master& m) {
    if (m.master_type != type_aq || m.element == nullptr || m.species == nullptr ||
        m.species == electron_species) {
        return false;
    }
    const std::string& name = m.element->name;
    return name != "H" && name != "H(1)" && name != "O" && name != "O(-2)";
}

// Stores the assembled system as solution -1 and makes it the solution in use.
void store_system_solution(const system_totals& sys, const solution* source,
                           const std::string& description) {
    solution assembled;
    assembled.newly_defined = false;
    assembled.description = description;
    assembled.temp_c = sys.temp_c;
    assembled.ph = sys.ph;
    assembled.pe = sys.pe;
    assembled.ionic_strength = sys.ionic_strength;
    assembled.water_activity = sys.water_activity;
    assembled.density = sys.density;
    assembled.total_h = sys.total_h;
    assembled.total_o = sys.total_o;
    assembled.charge_balance = sys.charge_balance;
    assembled.mass_water = sys.mass_water;
    if (source != nullptr) {
        assembled.units = source->units;
        assembled.redox_couples = source->redox_couples;
        assembled.default_redox = source->default_redox;
        assembled.total_alkalinity = source->total_alkalinity;
        assembled.total_carbon = source->total_carbon;
    }
    for (const std::unique_ptr<master>& m : master_table) {
        // The total first: most masters of a large database are absent from the system, and
        // the name test compares strings.
        if (m->total <= min_total || !listed_in_solution(*m)) {
            continue;
        }
        analysis_entry entry;
        entry.name = m->element->name;
        entry.value = m->total;
        entry.moles = m->total;
        entry.units = "Mol/kgw";
        entry.redox_index = assembled.default_redox;
        assembled.analyses.push_back(entry);
        assembled.master_activities.push_back({m->element->name, m->species->log_act});
    }
    int index = 0;
    solution* target = solution_bsearch(-1, index);
    if (target == nullptr) {
        target = &solution_store(-1);
        *target = assembled;
        target->user_number = target->user_number_end = -1;
        solution_sort();
    } else {
        *target = assembled;
        target->user_number = target->user_number_end = -1;
    }
    use.solution.ptr = target;
}

// Writes the assembled site totals into the working copy -1 of an exchange or surface: each
// site master's total goes to the first component that lists the element (at least 1e-25,
// so that the site unknown exists), later mentions get 0.
template <typename C>
void write_site_totals(std::vector<C>& components, const int master_type) {
    for (const std::unique_ptr<master>& m : master_table) {
        if (m->master_type != master_type || m->element == nullptr) {
            continue;
        }
        bool written = false;
        for (C& comp : components) {
            for (elt_list_entry& e : comp.totals) {
                if (e.element != m->element) {
                    continue;
                }
                e.coef = written ? 0.0 : std::max(m->total, min_total);
                written = true;
            }
        }
    }
}

// The exchange master species of an exchanger, from its master or its element totals.
master* exchanger_master(const exchange_component& comp) {
    if (comp.master != nullptr) {
        return comp.master;
    }
    for (const elt_list_entry& e : comp.totals) {
        if (e.element != nullptr && e.element->master != nullptr &&
            e.element->master->master_type == type_ex) {
            return e.element->master;
        }
    }
    return nullptr;
}

}  // namespace

bool mix_fractions_sum_to_zero(const mix& m) {
    double sum = 0.0;
    double magnitude = 0.0;
    for (const mix_component& c : m.components) {
        sum += c.fraction;
        magnitude += std::fabs(c.fraction);
    }
    // Fractions that cancel leave a sum of rounding size relative to their magnitudes.
    return std::fabs(sum) <= 1e-12 * magnitude || magnitude == 0.0;
}

bool formula_to_elements(const std::string& formula, const double coef, elt_list& list) {
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t pos = 0;
    const bool ok = get_elts_in_species(formula, pos, coef);
    list = elt_list_from_work();
    return ok;
}

double reaction_step_amount(const irreversible_reaction& r, const int step,
                            const bool incremental) {
    double amount = step_value(r.steps, r.step_count, step, incremental);
    if (!r.units.empty()) {
        switch (r.units[0]) {
            case 'm':
                amount *= 1e-3;
                break;
            case 'u':
                amount *= 1e-6;
                break;
            case 'n':
                amount *= 1e-9;
                break;
            default:
                break;
        }
    }
    return amount;
}

double reaction_step_temperature(const temperature& t, const int step) {
    const int count = t.temperature_count;
    if (count == 0 || t.temperatures.empty()) {
        return 25.0;
    }
    if (count > 0) {
        return step_value(t.temperatures, count, step, false);
    }
    const int n = -count;
    if (t.temperatures.size() < 2) {
        return t.temperatures[0];
    }
    const double t1 = t.temperatures[0];
    const double t2 = t.temperatures[1];
    if (step > n) {
        return t2;
    }
    // n temperatures from t1 to t2; a single step (n = 1) is t1 itself.
    return t1 + (t2 - t1) * (step - 1) / std::max(n - 1, 1);
}

double kinetics_step_time(const kinetics& k, const int step, const bool incremental) {
    return step_value(k.steps, k.step_count, step, incremental);
}

bool find_entities_in_use() {
    clear_references();
    if (program_state >= initial_solution && program_state <= initial_gas_phase) {
        return false;
    }
    bind(use.solution, solution_bsearch, use.solution.n_user, "Solution");
    bind(use.mix, mix_bsearch, use.mix.n_user, "Mixture");
    bind(use.pp_assemblage, pp_assemblage_bsearch, use.pp_assemblage.n_user,
         "Pure phase assemblage");
    bind(use.irrev, irreversible_reaction_bsearch, use.irrev.n_user, "Irreversible reaction");
    bind(use.exchange, exchange_bsearch, use.exchange.n_user, "Exchange");
    bind(use.kinetics, kinetics_bsearch, use.kinetics.n_user, "Kinetics");
    bind(use.surface, surface_bsearch, use.surface.n_user, "Surface");
    bind(use.temperature, temperature_bsearch, use.temperature.n_user, "Temperature");
    bind(use.gas_phase, gas_phase_bsearch, use.gas_phase.n_user, "Gas_phase");
    bind(use.s_s_assemblage, s_s_assemblage_bsearch, use.s_s_assemblage.n_user, "s_s_assemblage");
    const bool reactant = use.mix.in || use.pp_assemblage.in || use.irrev.in || use.exchange.in ||
                          use.kinetics.in || use.surface.in || use.temperature.in ||
                          use.gas_phase.in || use.s_s_assemblage.in;
    return reactant && (use.solution.in || use.mix.in);
}

void copy_entities_in_use(const int n) {
    const auto save_here = [n](save_entry& entry, const bool in) {
        entry = save_entry{};
        if (in) {
            entry.in = true;
            entry.n_user = n;
            entry.n_user_end = n;
        }
    };
    if (use.mix.in) {
        mix_duplicate(use.mix.n_user, n);
    }
    if (use.solution.in) {
        solution_duplicate(use.solution.n_user, n);
    }
    if (use.pp_assemblage.in) {
        pp_assemblage_duplicate(use.pp_assemblage.n_user, n);
    }
    if (use.irrev.in) {
        irreversible_reaction_duplicate(use.irrev.n_user, n);
    }
    if (use.exchange.in) {
        exchange_duplicate(use.exchange.n_user, n);
    }
    if (use.kinetics.in) {
        kinetics_duplicate(use.kinetics.n_user, n);
    }
    if (use.surface.in) {
        surface_duplicate(use.surface.n_user, n);
    }
    if (use.temperature.in) {
        temperature_duplicate(use.temperature.n_user, n);
    }
    if (use.gas_phase.in) {
        gas_phase_duplicate(use.gas_phase.n_user, n);
    }
    if (use.s_s_assemblage.in) {
        s_s_assemblage_duplicate(use.s_s_assemblage.n_user, n);
    }
    save_here(save.solution, true);
    save_here(save.pp_assemblage, use.pp_assemblage.in);
    save_here(save.irrev, use.irrev.in);
    save_here(save.exchange, use.exchange.in);
    save_here(save.kinetics, use.kinetics.in);
    save_here(save.surface, use.surface.in);
    save_here(save.gas_phase, use.gas_phase.in);
    save_here(save.s_s_assemblage, use.s_s_assemblage.in);
}

void set_working_set(const int n, const bool use_mix, const bool use_kinetics) {
    clear_references();
    int index = 0;
    if (use_mix && use.mix.in) {
        use.mix.ptr = find_or_stop(mix_bsearch, n, "MIX", index);
    } else {
        use.solution.ptr = find_or_stop(solution_bsearch, n, "Solution", index);
    }
    if (use.pp_assemblage.in) {
        use.pp_assemblage.ptr = find_or_stop(pp_assemblage_bsearch, n, "PP_ASSEMBLAGE", index);
    }
    if (use.irrev.in) {
        use.irrev.ptr = find_or_stop(irreversible_reaction_bsearch, n, "REACTION", index);
    }
    if (use.exchange.in) {
        use.exchange.ptr = find_or_stop(exchange_bsearch, n, "EXCHANGE", index);
    }
    if (use.surface.in) {
        use.surface.ptr = find_or_stop(surface_bsearch, n, "SURFACE", index);
    }
    if (use.temperature.in) {
        use.temperature.ptr = find_or_stop(temperature_bsearch, n, "TEMPERATURE", index);
    }
    if (use.gas_phase.in) {
        use.gas_phase.ptr = find_or_stop(gas_phase_bsearch, n, "GAS_PHASE", index);
    }
    if (use.s_s_assemblage.in) {
        use.s_s_assemblage.ptr =
            find_or_stop(s_s_assemblage_bsearch, n, "Solid-solution Assemblage", index);
    }
    if (use_kinetics && use.kinetics.in) {
        use.kinetics.ptr = find_or_stop(kinetics_bsearch, n, "KINETICS", index);
    }
}

bool assemble_step(const double step_fraction, const bool warn_negative) {
    system_totals sys;
    for (const std::unique_ptr<master>& m : master_table) {
        m->total = 0.0;
        if (m->species != nullptr) {
            m->species->log_act = 0.0;
        }
    }

    // The aqueous part: one solution, or a mixture whose intensive values are the
    // fraction-weighted averages of its solutions and whose amounts are the weighted sums.
    const solution* source = nullptr;
    std::string description;
    if (const mix* m = use.mix.ptr) {
        if (mix_fractions_sum_to_zero(*m)) {
            ++input_error_count;
            report_error(format_message("Mixing fractions of MIX %d sum to zero; the mixture "
                                        "has no temperature, pH or other intensive values.",
                                        use.mix.n_user),
                         true);
        }
        double sum = 0.0;
        for (const mix_component& c : m->components) {
            sum += c.fraction;
        }
        for (const mix_component& c : m->components) {
            int index = 0;
            const solution* sol = solution_bsearch(c.equilibrium_solution, index, true);
            if (sol == nullptr) {
                ++input_error_count;
                continue;
            }
            add_solution(sys, *sol, c.fraction, c.fraction / sum);
            if (source == nullptr) {
                source = sol;
            }
        }
        description = m->description;
    } else if (const solution* sol = use.solution.ptr) {
        add_solution(sys, *sol, 1.0, 1.0);
        source = sol;
        description = sol->description;
    } else {
        report_error("Neither mixing nor an initial solution have been defined in reaction step.",
                     true);
    }

    // The irreversible reaction, its step amount times the step fraction.
    step_amount = 0.0;
    if (irreversible_reaction* r = use.irrev.ptr) {
        if (!r->elements.empty() || reaction_elements(*r)) {
            step_amount = reaction_step_amount(*r, reaction_step, incremental_reactions);
            add_elements(sys, r->elements, step_amount * step_fraction);
        }
    }

    // The kinetic reactants: the moles reacted in this step.
    if (const kinetics* k = use.kinetics.ptr) {
        for (const elt_list_entry& e : k->totals) {
            if (e.element == nullptr || e.element->master == nullptr) {
                report_error(format_message("Element %s in kinetic reaction not found in database.",
                                            e.element != nullptr ? e.element->name.c_str() : "?"),
                             true);
            }
            add_element(sys, e.element, e.coef);
        }
    }

    // Exchangers: their element totals; starting activities of the sites.
    if (const exchange* ex = use.exchange.ptr) {
        for (const exchange_component& comp : ex->components) {
            add_elements(sys, comp.totals, 1.0);
        }
        if (ex->newly_defined) {
            for (const std::unique_ptr<master>& m : master_table) {
                if (m->master_type == type_ex && m->total > 0.0 && m->species != nullptr) {
                    m->species->log_act = std::log10(0.1 * m->total);
                }
            }
        } else {
            for (const exchange_component& comp : ex->components) {
                master* m = exchanger_master(comp);
                if (m != nullptr && m->species != nullptr) {
                    m->species->log_act = comp.log_activity;
                }
                sys.charge_balance += comp.charge_balance;
            }
        }
    }

    // Surfaces: sites, charges and the diffuse-layer switch.
    explicit_diffuse_layer = use.surface.ptr != nullptr && use.surface.ptr->diffuse_layer;
    if (const surface* surf = use.surface.ptr) {
        for (const surface_component& comp : surf->components) {
            if (!surf->electrostatic) {
                sys.charge_balance += comp.charge_balance;
            }
            if (!surf->newly_defined && comp.master != nullptr && comp.master->species != nullptr) {
                comp.master->species->log_act = comp.log_activity;
            }
            add_elements(sys, comp.totals, 1.0);
        }
        if (surf->electrostatic) {
            for (const surface_charge& c : surf->charges) {
                sys.charge_balance += c.charge_balance;
                if (!surf->newly_defined && c.potential_master != nullptr &&
                    c.potential_master->species != nullptr) {
                    c.potential_master->species->log_act = c.log_activity;
                }
                if (surf->diffuse_layer && !surf->newly_defined) {
                    add_elements(sys, c.diffuse_layer_totals, 1.0);
                }
            }
        }
    }

    // Gases: their moles times their formulas.
    if (const gas_phase* gas = use.gas_phase.ptr) {
        for (const gas_component& c : gas->components) {
            if (c.phase != nullptr) {
                add_elements(sys, c.phase->composition, c.moles);
            }
        }
    }

    fold_valence_states();

    if (const temperature* t = use.temperature.ptr) {
        sys.temp_c = reaction_step_temperature(*t, reaction_step);
    }
    // A transport cell whose solids hold heat reacts at the cell's temperature, not at that
    // of the water that just arrived.
    if (temperature_forced) {
        sys.temp_c = forced_temp_c;
    }

    dissolve_for_absent_elements(sys);
    warn_about_absent_elements();

    bool negative = false;
    for (const std::unique_ptr<master>& m : master_table) {
        if (m->total < 0.0 && m->total > -min_total) {
            m->total = 0.0;
        } else if (m->total <= -min_total && m->species != electron_species) {
            negative = true;
            if (!warn_negative) {
                continue;
            }
            report_warning(format_message(
                "Element %s has negative moles in solution, %e. \n\tErroneous mole balance "
                "occurs as moles are added to produce zero moles.\n\tUsually caused by "
                "KINETICS, REACTION, or diffuse layer calculation.\n\tMay be due to large time "
                "steps in early part of KINETICS simulation or negative concentrations in the "
                "diffuse layer.",
                m->element != nullptr ? m->element->name.c_str() : "?", m->total));
        }
    }
    if (negative) {
        return false;
    }

    store_system_solution(sys, source, description);
    if (const exchange* ex = use.exchange.ptr) {
        exchange_duplicate(ex->user_number, -1);
        int index = 0;
        exchange* working = exchange_bsearch(-1, index);
        write_site_totals(working->components, type_ex);
        use.exchange.ptr = working;
    }
    if (const surface* surf = use.surface.ptr) {
        surface_duplicate(surf->user_number, -1);
        int index = 0;
        surface* working = surface_bsearch(-1, index);
        write_site_totals(working->components, type_surf);
        use.surface.ptr = working;
    }
    return true;
}

void reset_initial_moles(const int n) {
    int index = 0;
    if (use.pp_assemblage.in) {
        if (pp_assemblage* pp = pp_assemblage_bsearch(n, index)) {
            for (pure_phase& p : pp->phases) {
                if (p.moles < 0.0) {
                    p.moles = 0.0;
                }
                p.initial_moles = p.moles;
            }
        }
    }
    if (use.gas_phase.in) {
        if (gas_phase* gas = gas_phase_bsearch(n, index)) {
            for (gas_component& c : gas->components) {
                c.initial_moles = c.moles;
            }
        }
    }
    if (use.kinetics.in) {
        if (kinetics* k = kinetics_bsearch(n, index)) {
            for (kinetic_reactant& r : k->reactants) {
                r.initial_moles = r.m;
            }
        }
    }
    if (use.s_s_assemblage.in) {
        if (s_s_assemblage* a = s_s_assemblage_bsearch(n, index)) {
            for (s_s& ss : a->solid_solutions) {
                for (s_s_component& c : ss.components) {
                    c.initial_moles = c.moles;
                }
            }
        }
    }
}

namespace {

// Stores `record` under `n`: in place when the number exists, else appended and sorted.
template <typename T>
void store_as(const T& record, const int n, T* (*search)(int, int&, bool), T& (*append)(int),
              void (*sort)()) {
    int index = 0;
    T* target = search(n, index, false);
    if (target != nullptr) {
        *target = record;
    } else {
        target = &append(n);
        *target = record;
        sort();
    }
    target->user_number = n;
    target->user_number_end = n;
}

}  // namespace

void store_pp_assemblage_as(const pp_assemblage& record, const int n) {
    store_as(record, n, pp_assemblage_bsearch, pp_assemblage_store, pp_assemblage_sort);
}

void store_exchange_as(const exchange& record, const int n) {
    store_as(record, n, exchange_bsearch, exchange_store, exchange_sort);
}

void store_surface_as(const surface& record, const int n) {
    store_as(record, n, surface_bsearch, surface_store, surface_sort);
}

void store_gas_phase_as(const gas_phase& record, const int n) {
    store_as(record, n, gas_phase_bsearch, gas_phase_store, gas_phase_sort);
}

void store_s_s_assemblage_as(const s_s_assemblage& record, const int n) {
    store_as(record, n, s_s_assemblage_bsearch, s_s_assemblage_store, s_s_assemblage_sort);
}

namespace {

// The exchanger of the exchange in use that an exchange unknown stands for. The unknown's
// reference is trusted only while it still points into that exchange (a reused model may
// outlive a re-copied list); otherwise the first exchanger holding the unknown's master.
const exchange_component* model_exchanger(const unknown& u) {
    const exchange* ex = use.exchange.ptr;
    if (ex == nullptr) {
        return nullptr;
    }
    for (const exchange_component& c : ex->components) {
        if (&c == u.exchange_component) {
            return &c;
        }
    }
    for (const exchange_component& c : ex->components) {
        if (elt_list_coef(c.totals, u.masters[0]->element->name) != 0.0) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

void store_exchange_from_model(const int n) {
    exchange result;
    result.newly_defined = false;
    result.equilibrate_with_solution = false;
    result.description =
        format_message("Exchange assemblage after simulation %d.", simulation_number);
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != exchanger || u->masters.empty()) {
            continue;
        }
        master* m = u->masters[0];
        exchange_component comp;
        if (const exchange_component* source = model_exchanger(*u)) {
            comp = *source;
            result.tied_to_phases = result.tied_to_phases || comp.tied_phase.has_value();
            result.tied_to_kinetics = result.tied_to_kinetics || comp.rate_name.has_value();
        } else {
            comp.formula = u->name;
        }
        comp.master = m;
        comp.log_activity = m->species != nullptr ? m->species->log_act : 0.0;
        comp.moles = 0.0;
        comp.charge_balance = 0.0;
        // The sites with what they hold: every exchange species of this master. The master
        // species itself (X-) only carries the activity of the free sites; its "moles" are
        // not an amount on the exchanger.
        work_elt_list.clear();
        for (const species* s : model_species) {
            if (s->species_type != type_ex ||
                elt_list_coef(s->composition, m->element->name) == 0.0 ||
                (s->primary_master != nullptr && s->primary_master->master_type == type_ex)) {
                continue;
            }
            elt_list_add_scaled(s->composition, s->moles);
            comp.charge_balance += s->moles * s->charge;
        }
        comp.totals = elt_list_from_work();
        result.components.push_back(comp);
    }
    store_exchange_as(result, n);
}

namespace {

void store_surface_from_model(const int n) {
    const surface* in_use = use.surface.ptr;
    if (in_use == nullptr) {
        return;
    }
    surface result = *in_use;
    result.newly_defined = false;
    result.equilibrate_with_solution = false;
    result.diffuse_layer = explicit_diffuse_layer;
    result.description =
        format_message("Surface assemblage after simulation %d.", simulation_number);
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->masters.empty()) {
            continue;
        }
        const master* m = u->masters[0];
        if (u->kind == surface_sites) {
            std::size_t i = 0;
            while (i < in_use->components.size() &&
                   &in_use->components[i] != u->surface_component) {
                ++i;
            }
            if (i == in_use->components.size()) {
                continue;
            }
            surface_component& comp = result.components[i];
            comp.log_activity = m->species != nullptr ? m->species->log_act : 0.0;
            comp.charge_balance = 0.0;
            work_elt_list.clear();
            for (const species* s : model_species) {
                if (s->species_type != type_surf ||
                    elt_list_coef(s->composition, m->element->name) == 0.0) {
                    continue;
                }
                elt_list_add_scaled(s->composition, s->moles);
                comp.charge_balance += s->moles * s->charge;
            }
            comp.totals = elt_list_from_work();
        } else if (u->kind == surface_potential) {
            std::size_t i = 0;
            while (i < in_use->charges.size() && &in_use->charges[i] != u->charge_record) {
                ++i;
            }
            if (i < in_use->charges.size()) {
                result.charges[i].log_activity = m->species != nullptr ? m->species->log_act : 0.0;
                result.charges[i].charge_balance = u->residual_sum;
            }
        }
    }
    // The diffuse layer holds what this calculation put there, not the layer of the surface
    // as it came in: recompute its element totals, or every saved step would add it again.
    if (explicit_diffuse_layer) {
        for (struct surface_charge& c : result.charges) {
            sum_diffuse_layer(c);
        }
    }
    store_surface_as(result, n);
}

void store_gas_phase_from_model(const int n) {
    const gas_phase* in_use = use.gas_phase.ptr;
    if (in_use == nullptr) {
        return;
    }
    gas_phase result = *in_use;
    result.newly_defined = false;
    result.equilibrate_with_solution = false;
    result.equilibrium_solution = -99;
    result.description = format_message("Gas phase after simulation %d.", simulation_number);
    for (gas_component& c : result.components) {
        c.moles = c.phase != nullptr && c.phase->in_model ? c.phase->working_amount : 0.0;
    }
    if (result.gas_phase_type == gas_fixed_pressure && gas_unknown != nullptr) {
        result.total_moles = gas_unknown->amount;
    }
    store_gas_phase_as(result, n);
}

// Stores copies of kinetics `from` under every number of a range.
void duplicate_to_range(bool (*duplicate)(int, int), const int from, const save_entry& range) {
    for (long long k = range.n_user; k <= range.n_user_end; ++k) {
        duplicate(from, static_cast<int>(k));
    }
}

}  // namespace

void store_results() {
    const auto expand = [](bool (*duplicate)(int, int), const save_entry& range) {
        for (long long k = static_cast<long long>(range.n_user) + 1; k <= range.n_user_end; ++k) {
            duplicate(range.n_user, static_cast<int>(k));
        }
    };
    if (save.solution.in) {
        const int n = save.solution.n_user;
        const std::string units =
            use.solution.ptr != nullptr ? use.solution.ptr->units : std::string("mMol/kgw");
        // Copied before the store, which may replace the record in use.
        const std::vector<isotope_entry> isotopes =
            use.solution.ptr != nullptr ? use.solution.ptr->isotopes : std::vector<isotope_entry>{};
        // The table is kept in number order; a result stored in place of an existing record
        // leaves the order as it was, so only a new number needs the sort (a transport cell
        // replaces its own solution, and sorting the whole table per cell grew with the
        // column).
        int index = 0;
        const bool new_number = solution_bsearch(n, index) == nullptr;
        solution& stored = store_solution_from_model(
            n, format_message("Solution after simulation %d.", simulation_number));
        stored.units = units;
        stored.isotopes = isotopes;
        store_isotope_totals(stored);
        if (new_number) {
            solution_sort();
        }
        expand(solution_duplicate, save.solution);
    }
    if (save.pp_assemblage.in && use.pp_assemblage.ptr != nullptr) {
        const pp_assemblage* in_use = use.pp_assemblage.ptr;
        pp_assemblage result = *in_use;
        result.description =
            format_message("Pure-phase assemblage after simulation %d.", simulation_number);
        result.newly_defined = false;
        for (const std::unique_ptr<unknown>& u : unknowns) {
            if (u->kind != pure_phase_unknown) {
                continue;
            }
            for (std::size_t i = 0; i < in_use->phases.size(); ++i) {
                if (&in_use->phases[i] == u->pure_phase) {
                    result.phases[i].moles = u->amount;
                }
            }
        }
        for (pure_phase& p : result.phases) {
            p.delta = 0.0;
        }
        store_pp_assemblage_as(result, save.pp_assemblage.n_user);
        expand(pp_assemblage_duplicate, save.pp_assemblage);
    }
    if (save.exchange.in && use.exchange.ptr != nullptr) {
        store_exchange_from_model(save.exchange.n_user);
        expand(exchange_duplicate, save.exchange);
    }
    if (save.surface.in && use.surface.ptr != nullptr) {
        store_surface_from_model(save.surface.n_user);
        expand(surface_duplicate, save.surface);
    }
    if (save.gas_phase.in && use.gas_phase.ptr != nullptr) {
        store_gas_phase_from_model(save.gas_phase.n_user);
        expand(gas_phase_duplicate, save.gas_phase);
    }
    if (save.s_s_assemblage.in && use.s_s_assemblage.ptr != nullptr) {
        s_s_assemblage result = *use.s_s_assemblage.ptr;
        result.newly_defined = false;
        result.description =
            format_message("Solid solution assemblage after simulation %d.", simulation_number);
        store_s_s_assemblage_as(result, save.s_s_assemblage.n_user);
        expand(s_s_assemblage_duplicate, save.s_s_assemblage);
    }
    if (save.kinetics.in && use.kinetics.in) {
        const kinetics* k = use.kinetics.ptr;
        int index = 0;
        if (k == nullptr) {
            k = kinetics_bsearch(use.kinetics.n_user, index);
        }
        if (k != nullptr) {
            duplicate_to_range(kinetics_duplicate, k->user_number, save.kinetics);
        }
    }
}

int run_reaction_step(const int n, const double time_step, const bool use_mix,
                      const double step_fraction) {
    if (use.kinetics.in && time_step > 0.0 && kinetic_reaction_step != nullptr) {
        return kinetic_reaction_step(n, time_step, use_mix);
    }
    if (run_calculation(n, use_mix, false, step_fraction) == 3) {
        report_error("Negative concentration in system. Stopping calculation.", true);
    }
    // Nothing reacted kinetically in this step. The working kinetics must say so, and must be
    // the record store_results keeps: without it the user's definition would be copied over
    // the reactants' amounts left by the earlier steps.
    if (use.kinetics.in) {
        int index = 0;
        if (kinetics* k = kinetics_bsearch(n, index)) {
            for (kinetic_reactant& r : k->reactants) {
                r.moles = 0.0;
            }
            use.kinetics.ptr = k;
        }
    }
    return 1;
}

void calculate_batch_reactions() {
    program_state = batch_reaction;
    if (!find_entities_in_use()) {
        return;
    }
    print_heading("Beginning of batch-reaction calculations.", true);
    total_step_count = 1;
    if (use.irrev.ptr != nullptr) {
        total_step_count = std::max(total_step_count, std::abs(use.irrev.ptr->step_count));
    }
    if (use.kinetics.ptr != nullptr) {
        total_step_count = std::max(total_step_count, std::abs(use.kinetics.ptr->step_count));
    }
    if (use.temperature.ptr != nullptr) {
        total_step_count =
            std::max(total_step_count, std::abs(use.temperature.ptr->temperature_count));
    }
    const save_record user_save = save;
    copy_entities_in_use(-2);
    cumulative_start_time = 0.0;
    current_simulation_time = 0.0;
    start_status_loop(1, total_step_count);
    for (reaction_step = 1; reaction_step <= total_step_count; ++reaction_step) {
        status_number = reaction_step;
        if (reaction_step > 1 && !incremental_reactions) {
            copy_entities_in_use(-2);
        }
        reset_initial_moles(-2);
        print_heading(format_message("Reaction step %d.", reaction_step), false);
        kinetic_time = 0.0;
        if (use.kinetics.in) {
            int index = 0;
            if (const kinetics* k = kinetics_bsearch(-2, index)) {
                kinetic_time = kinetics_step_time(*k, reaction_step, incremental_reactions);
            }
        }
        const bool use_mix = !incremental_reactions || reaction_step == 1;
        run_reaction_step(-2, kinetic_time, use_mix, 1.0);
        if (incremental_reactions) {
            cumulative_start_time += kinetic_time;
            current_simulation_time = cumulative_start_time;
        } else {
            current_simulation_time = kinetic_time;
        }
        if (program_state != advection) {
            print_results();
            write_selected_output_row();
        }
        if (reaction_step < total_step_count) {
            store_results();
        }
        output_checkpoint();
    }
    start_status_loop(0, 0);
    save = user_save;
    store_results();
    release_model();
}

}  // namespace vorlian
