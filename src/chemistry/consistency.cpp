// The consistency pass: after each simulation's input, the checks and derived fields that make
// the thermodynamic model and the numbered entities ready for calculation — log K selection,
// reactions rewritten in terms of master species, alkalinities, element links, the completion
// steps of the entity kinds, range expansion, new solutions, and the species every model needs.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {

std::vector<completion_step> entity_completion_steps;
double kg_per_mole_water = 0.018015;
thermo_pass_record last_thermo_pass;

namespace {

// A reaction that still names species that are not master species after this many
// substitutions is taken to be circular (a species defined through itself, or a chain of
// definitions that never reaches a master species).
constexpr int max_substitutions = 20;

const std::string& name_of(const species* s) {
    static const std::string none;
    return s != nullptr ? s->name : none;
}

const std::string& element_name_of(const master& m) {
    static const std::string none;
    return m.element != nullptr ? m.element->name : none;
}

bool is_master_species(const species* s) {
    return s != nullptr && (s->primary_master != nullptr || s->secondary_master != nullptr);
}

bool is_primary_master_species(const species* s) {
    return s != nullptr && s->primary_master != nullptr;
}

void input_error(const std::string& text) {
    report_error(text);
    ++input_error_count;
}

// The identity reaction of a master species in work_reaction: the species with -1 and +1 and
// every log K value 0, built from its own reaction so that token 0 is the species.
void load_identity_reaction(const reaction& r) {
    work_reaction_clear();
    work_reaction_add(r, 1.0);
    work_reaction_add(r, -1.0, true);
}

// Substitutes, in work_reaction, the first token (from 1 on) that is not a master species (with
// `to_primary`: not a primary master species) by the reaction of its species, until none is
// left. The added reaction's token 0 is that species with -coef, so the token cancels and is
// replaced by the species it is made from. The test comes first in each round, so 20
// substitutions are the limit.
bool rewrite(const bool to_primary, const std::string& reported_name) {
    bool (*const reduced)(const species*) =
        to_primary ? is_primary_master_species : is_master_species;
    for (int round = 0; round < max_substitutions; ++round) {
        const std::vector<work_token>& tokens = work_reaction.token;
        std::size_t next = tokens.size();
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (!reduced(tokens[i].species)) {
                next = i;
                break;
            }
        }
        if (next == tokens.size()) {
            work_reaction_combine();
            return true;
        }
        // Copies: work_reaction_add appends to the token vector being read.
        const species* const s = tokens[next].species;
        const double coef = tokens[next].coef;
        if (s == nullptr) {
            break;
        }
        work_reaction_add(s->reaction, coef, true);
    }
    ++parse_error_count;
    if (to_primary) {
        report_error(format_message("Could not reduce equation to primary master species, %s.",
                                    reported_name.c_str()));
    } else {
        report_error(format_message("Could not reduce equation to secondary master species, %s.",
                                    reported_name.c_str()));
    }
    work_reaction_combine();
    return false;
}

void run_completion_steps(const int slot) {
    // Copied, so that a step registering further steps cannot invalidate the walk.
    const std::vector<completion_step> steps = entity_completion_steps;
    for (const completion_step& step : steps) {
        if (step.slot == slot && step.run != nullptr) {
            step.run();
        }
    }
}

// Expands every range record of a table. A duplicate may re-sort the table, which can move a
// record not yet visited in front of the walk; the walk is therefore repeated until no range
// is left. Each expansion removes one range, so this ends.
template <typename T>
void expand_table_ranges(std::vector<std::unique_ptr<T>>& table, bool (*expand)(T&)) {
    bool expanded = true;
    while (expanded) {
        expanded = false;
        for (std::size_t i = 0; i < table.size(); ++i) {
            T& rec = *table[i];
            if (rec.user_number_end > rec.user_number) {
                expand(rec);
                expanded = true;
            }
        }
    }
}

// The element name a surface component is ordered by: that of its surface master species.
const std::string* surface_master_name(const surface_component& comp) {
    if (comp.master == nullptr || comp.master->element == nullptr) {
        return nullptr;
    }
    return &comp.master->element->name;
}

// Species part 1: log K selection; stops the run when a species was mentioned but never
// defined.
void select_species_log_k() {
    bool undefined = false;
    for (const std::unique_ptr<species>& sp : species_table) {
        species& s = *sp;
        if (s.composition.empty()) {
            input_error(
                format_message("Elements in species have not been tabulated, %s.", s.name.c_str()));
            undefined = true;
        }
        if (!has_reaction(s.reaction)) {
            input_error(
                format_message("Reaction for species has not been defined, %s.", s.name.c_str()));
            undefined = true;
        } else {
            select_log_k(s.log_k_data, s.reaction);
            select_log_k_table(s.log_k_table_data, s.reaction);
            add_named_log_k(s.reaction, s.add_logk);
        }
    }
    if (undefined) {
        // Nothing below can work with a species that has no reaction.
        report_error("Calculations terminating due to input errors.", true);
    }
}

// Species part 2: master links are set afresh below; balance checks of the equations.
void check_species_balance() {
    for (const std::unique_ptr<species>& sp : species_table) {
        species& s = *sp;
        s.primary_master = nullptr;
        s.secondary_master = nullptr;
        // A balance found once holds until the record is redefined (which clears the flag):
        // the check reads only the equation's species names and coefficients. Every
        // simulation of a run, and every run of an engine, would otherwise parse every
        // formula of the database again.
        if (s.check_balance && !s.balance_checked) {
            load_species_reaction(s);
            if (!check_equation_balance(true)) {
                input_error(
                    format_message("Equation for species %s does not balance.", s.name.c_str()));
            } else {
                s.balance_checked = true;
            }
        }
    }
}

// Species part 3: master numbers, the links from species to their masters, the carbonate
// species and gram formula weights computed from formulas.
void link_master_species() {
    for (std::size_t i = 0; i < master_table.size(); ++i) {
        master& m = *master_table[i];
        const std::string& name = element_name_of(m);
        // One element per master: a second capital (FeS) means two elements. Bracketed
        // isotope names such as [13C] are one element whatever they hold.
        if (!name.empty() && name[0] != '[') {
            for (std::size_t j = 1; j < name.size(); ++j) {
                if (std::isupper(static_cast<unsigned char>(name[j])) != 0) {
                    input_error(format_message(
                        "Element or valence name in SOLUTION_MASTER_SPECIES should include only "
                        "one element, %s.",
                        name.c_str()));
                    break;
                }
            }
        }
        m.number = static_cast<int>(i);
        if (m.species != nullptr) {
            if (m.is_primary) {
                m.species->primary_master = &m;
            } else {
                m.species->secondary_master = &m;
            }
        }
        if (name == "C") {
            carbonate_species = m.species;
        }
        if (m.gfw_source_formula) {
            double gfw = 0.0;
            if (formula_gfw(*m.gfw_source_formula, gfw)) {
                m.gfw = gfw;
            } else {
                input_error(format_message("Calculating gfw for master species, %s, formula %s.",
                                           name.c_str(), m.gfw_source_formula->c_str()));
            }
        }
    }
}

// Species part 4: each master species' reaction in terms of primary master species.
void build_primary_reactions() {
    for (const std::unique_ptr<master>& mp : master_table) {
        master& m = *mp;
        const species* const s = m.species;
        if (s == nullptr || !has_reaction(s->reaction)) {
            m.primary_reaction = reaction{};
            m.element_coef = master_element_coef(m);
            continue;
        }
        if (s->primary_master != nullptr) {
            load_identity_reaction(s->reaction);
        } else {
            work_reaction_clear();
            work_reaction_add(s->reaction, 1.0);
            rewrite_to_primary();
        }
        work_reaction_store(m.primary_reaction);
        m.element_coef = master_element_coef(m);
    }
}

// Species part 5: each species' reaction in terms of master species, its alkalinity and its
// carbonate coefficient.
void build_secondary_reactions() {
    for (const std::unique_ptr<species>& sp : species_table) {
        species& s = *sp;
        if (is_master_species(&s)) {
            load_identity_reaction(s.reaction);
        } else {
            work_reaction_clear();
            work_reaction_add(s.reaction, 1.0);
            rewrite_to_secondary();
        }
        work_reaction_store(s.secondary_reaction);
        s.alk = reaction_alkalinity(s.secondary_reaction);
        s.carbonate_coef = 0.0;
        if (carbonate_species != nullptr) {
            for (std::size_t i = 1; i < work_reaction.token.size(); ++i) {
                if (work_reaction.token[i].species == carbonate_species) {
                    s.carbonate_coef = work_reaction.token[i].coef;
                    break;
                }
            }
        }
    }
}

// Species part 6: every element (and valence state) needs its master species and the primary
// master species of its element part.
void link_elements() {
    // By index: the table is only read here, but stays valid should a lookup add to it.
    for (std::size_t i = 0; i < element_table.size(); ++i) {
        element& e = *element_table[i];
        e.master = master_find(e.name);
        if (e.master == nullptr) {
            input_error(format_message("No master species for element %s.", e.name.c_str()));
        }
        e.primary = master_find_primary(e.name);
        if (e.primary == nullptr) {
            input_error(format_message("No master species for element %s.", e.name.c_str()));
        }
    }
}

// Species part 7: the primary master species of an element with valence states must also be
// the master species of one of them, or its total could not be split into valence states.
void check_valence_states() {
    for (const std::unique_ptr<master>& mp : master_table) {
        const master& m = *mp;
        if (m.is_primary || m.species == nullptr) {
            continue;
        }
        const species& s = *m.species;
        const master& valence = s.secondary_master != nullptr ? *s.secondary_master : m;
        const element* const e = valence.element;
        if (e == nullptr || e->primary == nullptr) {
            input_error(format_message(
                "Every primary master species for a redox element\n\tmust also be a secondary "
                "master species.\n\tError in definitions related to %s .\n",
                s.name.c_str()));
            continue;
        }
        const species* const p = e->primary->species;
        if (p != nullptr && p->secondary_master == nullptr) {
            const char* const p_name = p->name.c_str();
            const char* const element_name = element_name_of(*e->primary).c_str();
            input_error(format_message(
                "Every primary master species for a redox element\n\tmust also be a secondary "
                "master species.\n\t%s is the primary master species for element %s.\n\tAnother "
                "entry in SOLUTION_MASTER_SPECIES is needed.\n\tDefine species %s as a secondary "
                "master species for a valence state.\n\tFor example: \n\t%s(0)\t%s alk gfw",
                p_name, element_name, p_name, element_name, p_name));
        }
    }
}

// Species part 8: for a -mole_balance formula, the hydrogen and oxygen counted in mass
// balances are those of its H+ and H2O parts, and an exchange species occupies as many sites
// as its formula has exchange sites.
void apply_balance_compositions() {
    for (const std::unique_ptr<species>& sp : species_table) {
        species& s = *sp;
        if (!s.balance_composition) {
            continue;
        }
        s.hydrogen_atoms = 0.0;
        s.oxygen_atoms = 0.0;
        for (const elt_list_entry& entry : *s.balance_composition) {
            if (entry.element == nullptr || entry.element->primary == nullptr) {
                continue;
            }
            const species* const master_species = entry.element->primary->species;
            if (master_species == nullptr) {
                continue;
            }
            if (master_species == hplus_species) {
                s.hydrogen_atoms += entry.coef;
            } else if (master_species == water_species) {
                s.oxygen_atoms += entry.coef;
            }
        }
        if (s.species_type == type_ex) {
            for (const elt_list_entry& entry : *s.balance_composition) {
                if (entry.element != nullptr && entry.element->primary != nullptr &&
                    entry.element->primary->species != nullptr &&
                    entry.element->primary->species->species_type == type_ex) {
                    s.equivalents = entry.coef;
                    break;
                }
            }
        }
    }
}

}  // namespace

void init_consistency() {
    kg_per_mole_water = 0.018015;
    last_thermo_pass = thermo_pass_record{};
}

void add_entity_completion_step(const int slot, void (*run)()) {
    for (const completion_step& step : entity_completion_steps) {
        if (step.run == run && step.slot == slot) {
            return;
        }
    }
    entity_completion_steps.push_back(completion_step{slot, run});
}

void stop_if_input_errors() {
    if (input_error_count > 0 || parse_error_count > 0) {
        if (log_file != nullptr) {
            std::fprintf(log_file, "Calculations terminating due to input errors.\n");
            std::fflush(log_file);
        }
        report_error("Calculations terminating due to input errors.", true);
    }
}

void select_log_k(const logk_values& log_k_data, reaction& r) {
    bool analytical = false;
    for (int i = logk_a1; i < logk_count; ++i) {
        if (log_k_data[i] != 0.0) {
            analytical = true;
        }
    }
    r.logk = log_k_data;
    if (analytical) {
        r.logk[logk_25] = 0.0;
        r.logk[logk_delta_h] = 0.0;
    } else {
        for (int i = logk_a1; i < logk_count; ++i) {
            r.logk[i] = 0.0;
        }
    }
}

void select_log_k_table(const std::shared_ptr<const log_k_table>& table, reaction& r) {
    r.tables.clear();
    if (table != nullptr) {
        r.logk.fill(0.0);
        r.tables.push_back(log_k_table_term{table, 1.0});
    }
}

bool add_named_log_k(reaction& r, const std::vector<name_coef>& list) {
    for (const name_coef& entry : list) {
        std::string name = entry.name;
        const logk* const expression = logk_find(name);
        if (expression == nullptr) {
            next_message_detail = did_you_mean(name, logk_names());
            input_error(
                format_message("Could not find named temperature expression, %s\n", name.c_str()));
            return false;
        }
        bool analytical = false;
        for (int i = logk_a1; i < logk_count; ++i) {
            if (expression->log_k_data[i] != 0.0) {
                analytical = true;
            }
        }
        if (analytical) {
            for (int i = logk_a1; i < logk_count; ++i) {
                r.logk[i] += entry.coef * expression->log_k_data[i];
            }
        } else {
            r.logk[logk_25] += entry.coef * expression->log_k_data[logk_25];
            r.logk[logk_delta_h] += entry.coef * expression->log_k_data[logk_delta_h];
        }
    }
    return true;
}

void load_species_reaction(const species& s) {
    work_reaction.token.clear();
    for (const reaction_token& rt : s.reaction.token) {
        work_token token;
        token.species = rt.species;
        token.coef = rt.coef;
        if (rt.species != nullptr) {
            token.name = rt.species->name;
            token.z = rt.species->charge;
        }
        work_reaction.token.push_back(token);
    }
}

void load_phase_reaction(const phase& p) {
    work_reaction.token.clear();
    if (!has_reaction(p.reaction)) {
        return;
    }
    // Token 0 stands for the phase: its formula, with whatever charge is written in it.
    work_token first;
    first.name = p.formula;
    first.coef = p.reaction.token.front().coef;
    std::size_t pos = 0;
    std::string name;
    double charge = 0.0;
    if (!p.formula.empty() && get_token(p.formula, pos, name, charge)) {
        first.z = charge;
    }
    work_reaction.token.push_back(first);
    for (std::size_t i = 1; i < p.reaction.token.size(); ++i) {
        const reaction_token& rt = p.reaction.token[i];
        work_token token;
        token.coef = rt.coef;
        if (rt.species != nullptr) {
            token.name = rt.species->name;
            token.z = rt.species->charge;
        }
        work_reaction.token.push_back(token);
    }
}

bool rewrite_to_secondary() {
    if (work_reaction.token.empty()) {
        return true;
    }
    const std::string reported = work_reaction.token.front().name;
    return rewrite(false, reported);
}

bool rewrite_to_primary() {
    if (work_reaction.token.empty()) {
        return true;
    }
    const std::string reported = name_of(work_reaction.token.front().species);
    return rewrite(true, reported);
}

double reaction_alkalinity(const reaction& r) {
    double alk = 0.0;
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        const species* const s = r.token[i].species;
        const master* m = nullptr;
        if (s != nullptr) {
            m = s->secondary_master != nullptr ? s->secondary_master : s->primary_master;
        }
        if (m == nullptr) {
            input_error(format_message("Non-master species in secondary reaction, %s.",
                                       name_of(r.token.front().species).c_str()));
            return alk;
        }
        alk += r.token[i].coef * m->alk;
    }
    return alk;
}

double master_element_coef(const master& m) {
    const std::string& name = element_name_of(m);
    if (name.empty() || m.species == nullptr) {
        return 0.0;
    }
    std::size_t pos = 0;
    std::string element_part;
    if (!get_elt(name, pos, element_part)) {
        return 0.0;
    }
    return elt_list_coef(m.species->composition, element_part);
}

void consistency_species() {
    select_species_log_k();
    check_species_balance();
    link_master_species();
    build_primary_reactions();
    build_secondary_reactions();
    link_elements();
    check_valence_states();
    apply_balance_compositions();
}

void consistency_phases() {
    for (const std::unique_ptr<phase>& pp : phase_table) {
        phase& p = *pp;
        if (p.check_balance && !p.balance_checked) {
            load_phase_reaction(p);
            if (!check_equation_balance(false)) {
                input_error(
                    format_message("Equation for phase %s does not balance.", p.name.c_str()));
            } else {
                p.balance_checked = true;
            }
        }
        select_log_k(p.log_k_data, p.reaction);
        select_log_k_table(p.log_k_table_data, p.reaction);
        add_named_log_k(p.reaction, p.add_logk);
        if (!has_reaction(p.reaction)) {
            p.secondary_reaction = reaction{};
            continue;
        }
        // A phase reaction is written for dissolution, species reactions for formation: the
        // log K is turned to the formation sense while species reactions are substituted.
        work_reaction_clear();
        work_reaction_add(p.reaction, 1.0);
        work_reaction_negate_logk();
        rewrite_to_secondary();
        work_reaction_negate_logk();
        work_reaction_store(p.secondary_reaction);
    }
}

void consistency_surface_masters() {
    for (const std::unique_ptr<surface>& sp : surfaces) {
        surface& surf = *sp;
        for (surface_component& comp : surf.components) {
            comp.master = nullptr;
            for (const elt_list_entry& entry : comp.totals) {
                if (entry.element == nullptr) {
                    continue;
                }
                const master* const m = entry.element->master;
                if (m == nullptr) {
                    report_warning(
                        format_message("Master species not in data base for %s, skipping element.",
                                       entry.element->name.c_str()));
                    ++input_error_count;
                    continue;
                }
                if (m->master_type == type_surf) {
                    comp.master = entry.element->master;
                    break;
                }
            }
        }
        if (input_error_count == 0) {
            // Components without a surface master species go last, in their order.
            std::stable_sort(surf.components.begin(), surf.components.end(),
                             [](const surface_component& a, const surface_component& b) {
                                 const std::string* const an = surface_master_name(a);
                                 const std::string* const bn = surface_master_name(b);
                                 if (an == nullptr || bn == nullptr) {
                                     return an != nullptr && bn == nullptr;
                                 }
                                 return compare_nocase(*an, *bn) < 0;
                             });
        }
    }
}

void expand_reaction_ranges() {
    expand_table_ranges(irreversible_reactions, irreversible_reaction_expand_range);
    expand_table_ranges(kinetics_sets, kinetics_expand_range);
    expand_table_ranges(reaction_temperatures, temperature_expand_range);
}

void consistency_solutions() {
    bool unnumbered = false;
    for (const std::unique_ptr<solution>& sp : solutions) {
        solution& sol = *sp;
        if (!sol.newly_defined) {
            continue;
        }
        std::stable_sort(sol.analyses.begin(), sol.analyses.end(),
                         [](const analysis_entry& a, const analysis_entry& b) {
                             return compare_nocase(a.name, b.name) < 0;
                         });
        std::stable_sort(sol.isotopes.begin(), sol.isotopes.end(),
                         [](const isotope_entry& a, const isotope_entry& b) {
                             const int order = compare_nocase(a.element_name, b.element_name);
                             if (order != 0) {
                                 return order < 0;
                             }
                             return a.isotope_number < b.isotope_number;
                         });
        for (analysis_entry& entry : sol.analyses) {
            // pH and pe lines are constraints, not amounts.
            if (entry.name == "H(1)" || entry.name == "E") {
                entry.moles = 0.0;
                continue;
            }
            std::size_t pos = 0;
            std::string word;
            next_word(entry.name, pos, word);
            if (master_find(word) == nullptr) {
                checked_entity = format_message("solution %d", sol.user_number);
                next_message_detail = did_you_mean(word, master_names());
                report_warning(format_message(
                    "Could not find element in database, %s.\n\tConcentration is set to zero.",
                    entry.name.c_str()));
                entry.value = 0.0;
                warn_if_constraint_dropped(entry);
                checked_entity.clear();
            }
        }
        if (sol.user_number < 0) {
            unnumbered = true;
        }
    }

    if (unnumbered) {
        // Solutions read without a number take the next numbers above every solution and
        // above the numbers SAVE is about to write, so that nothing is overwritten.
        long long highest = 0;
        for (const std::unique_ptr<solution>& sp : solutions) {
            highest = std::max({highest, static_cast<long long>(sp->user_number),
                                static_cast<long long>(sp->user_number_end)});
        }
        if (save.solution.in) {
            highest = std::max({highest, static_cast<long long>(save.solution.n_user),
                                static_cast<long long>(save.solution.n_user_end)});
        }
        bool first = true;
        for (const std::unique_ptr<solution>& sp : solutions) {
            solution& sol = *sp;
            if (!sol.newly_defined || sol.user_number >= 0) {
                continue;
            }
            if (highest >= INT_MAX) {
                input_error(format_message(
                    "No solution number is free for solution %d, defined without a number.",
                    sol.user_number));
                break;
            }
            ++highest;
            sol.user_number = static_cast<int>(highest);
            sol.user_number_end = sol.user_number;
            if (first && use.solution.in && use.solution.n_user == -1) {
                use.solution.n_user = sol.user_number;
            }
            first = false;
        }
    }
    solution_sort();
}

void consistency_final_checks() {
    if (water_species == nullptr) {
        input_error("H2O not defined.");
    } else {
        if (water_species->primary_master == nullptr) {
            input_error("H2O, primary master species for O, not defined.");
        }
        if (water_species->secondary_master == nullptr) {
            input_error("H2O, secondary master species for O(-2), not defined.");
        }
    }
    if (hplus_species == nullptr && h3oplus_species == nullptr) {
        report_error("Neither H+ nor H3O+ are defined in solution_species.", true);
    }
    if (hplus_species == nullptr) {
        // A database written with H3O+ uses it as the hydrogen ion for the rest of the run.
        hplus_species = h3oplus_species;
        h3oplus_species = nullptr;
    } else if (h3oplus_species != nullptr) {
        report_error("Can not define both H+ and H3O+ in solution_species.", true);
    }
    if (hplus_species->primary_master == nullptr) {
        input_error("H3O+, primary master species for H, not defined.");
    }
    if (hplus_species->secondary_master == nullptr) {
        input_error("H3O+, secondary master species for H(1), not defined.");
    }
    if (electron_species == nullptr) {
        input_error("e- not defined in solution_species.");
    } else if (electron_species->primary_master == nullptr) {
        input_error("e-, primary master species for E-, not defined.");
    }
    if (h2_species == nullptr) {
        input_error("H2(aq) not defined in solution_species.");
    }
    if (o2_species == nullptr) {
        input_error("O2(aq) not defined in solution_species.");
    }
}

namespace {

thermo_pass_record thermo_state_now() {
    thermo_pass_record now;
    now.valid = true;
    now.database_blocks = database_blocks_read();
    now.sizes[0] = element_table.size();
    now.sizes[1] = species_table.size();
    now.sizes[2] = master_table.size();
    now.sizes[3] = phase_table.size();
    now.sizes[4] = logk_table.size();
    return now;
}

bool same_thermo_state(const thermo_pass_record& a, const thermo_pass_record& b) {
    if (!a.valid || !b.valid || a.database_blocks != b.database_blocks) {
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        if (a.sizes[i] != b.sizes[i]) {
            return false;
        }
    }
    return true;
}

// Sorts the stores and rewrites the species and phase reactions, unless the last pass did
// so without a message on the same stores: then every result would be the same again (the
// sorts find the tables sorted, the rewritten reactions equal those kept), and only the
// messages of a pass that gave some must be given again.
void thermo_part() {
    const thermo_pass_record before = thermo_state_now();
    if (same_thermo_state(before, last_thermo_pass)) {
        return;
    }
    const int messages_before = warning_count + input_error_count + parse_error_count;
    last_thermo_pass = thermo_pass_record{};
    sort_thermo_tables();
    consistency_species();
    consistency_phases();
    if (warning_count + input_error_count + parse_error_count == messages_before) {
        last_thermo_pass = thermo_state_now();
    }
}

}  // namespace

bool consistency_pass() {
    thermo_part();
    pp_assemblage_sort();
    s_s_assemblage_sort();
    exchange_sort();
    surface_sort();
    // Always sorted, also for a TRANSPORT block with stagnant layers: the user's mixes of the
    // stagnant cells are found by number, and every exchange of a mixing step reads the
    // waters from before it, so the order in which they were written cannot change a result.
    mix_sort();
    gas_phase_sort();
    kinetics_sort();

    run_completion_steps(completion_isotope_masters);

    // Without element weights for H and O the earlier value stays, so that no caller divides
    // by a zero mass of water.
    double water_gfw = 0.0;
    if (formula_gfw("H2O", water_gfw) && water_gfw > 0.0) {
        kg_per_mole_water = water_gfw * 0.001;
    }

    consistency_surface_masters();
    for (const int slot :
         {completion_inverse, completion_gas_phases, completion_pp_assemblages,
          completion_s_s_assemblages, completion_exchange_phases, completion_exchange_kinetics,
          completion_surface_phases, completion_surface_kinetics, completion_solution_isotopes,
          completion_isotope_ratios, completion_isotope_alphas}) {
        run_completion_steps(slot);
    }
    expand_reaction_ranges();
    if (input_error_count == 0) {
        write_selected_output_headings();
    }
    consistency_solutions();
    consistency_final_checks();
    stop_if_input_errors();
    return true;
}

}  // namespace vorlian
