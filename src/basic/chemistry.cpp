// The chemistry keywords of BASIC: argument parsing and dispatch of the chemistry functions,
// the statements SAVE, PUT and PUNCH, GET and EXISTS, the rate context (M, M0, PARM, TIME), and
// the functions that read the chemical state of the last calculation.
#include "chemistry/chemistry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "basic/internal.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

double basic_save_value = 0.0;
double rate_m = 0.0;
double rate_m0 = 0.0;
double rate_time = 0.0;
std::vector<double> rate_parameters;
std::vector<put_value> put_values;

namespace {

// PUT keys are ordered by their number of subscripts, then by the subscripts in turn.
bool key_less(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

std::vector<put_value>::iterator find_put_position(const std::vector<int>& key) {
    return std::lower_bound(
        put_values.begin(), put_values.end(), key,
        [](const put_value& entry, const std::vector<int>& k) { return key_less(entry.key, k); });
}

// Reads "(i1, i2, ...)" with zero or more integer expressions; false after an error.
bool read_key_list(std::vector<int>& key) {
    key.clear();
    if (!require_token(tok_lparen)) {
        return false;
    }
    if (peek_kind() == tok_rparen) {
        ++basic_state.pos;
        return true;
    }
    for (;;) {
        key.push_back(eval_integer());
        if (basic_state.escaping) {
            return false;
        }
        if (peek_kind() == tok_comma) {
            ++basic_state.pos;
            continue;
        }
        return require_token(tok_rparen);
    }
}

// Reads "(name [, name])" with string factors; `second_given` tells whether the second came.
bool read_two_names(std::string& first, std::string& second, bool& second_given) {
    second_given = false;
    if (!require_token(tok_lparen)) {
        return false;
    }
    first = eval_string_factor();
    if (basic_state.escaping) {
        return false;
    }
    if (peek_kind() == tok_comma) {
        ++basic_state.pos;
        second = eval_string_factor();
        if (basic_state.escaping) {
            return false;
        }
        second_given = true;
    }
    return require_token(tok_rparen);
}

double name_function(const int kind, const std::string& name) {
    switch (kind) {
        case tok_act:
            return basic_act(name);
        case tok_la:
            return basic_la(name);
        case tok_lm:
            return basic_lm(name);
        case tok_mol:
            return basic_mol(name);
        case tok_lk_species:
            return basic_lk_species(name);
        case tok_lk_named:
            return basic_lk_named(name);
        case tok_lk_phase:
            return basic_lk_phase(name);
        case tok_si:
            return basic_si(name);
        case tok_sr:
            return basic_sr(name);
        case tok_tot:
            return basic_tot(name);
        case tok_equi:
            return basic_equi(name);
        case tok_gas:
            return basic_gas(name);
        case tok_kin:
            return basic_kin(name);
        case tok_s_s:
            return basic_s_s(name);
        case tok_misc1:
            return basic_misc1(name);
        default:
            return basic_misc2(name);
    }
}

double two_name_function(const int kind, const std::string& first, const std::string* second) {
    switch (kind) {
        case tok_sum_species:
            return basic_sum_species(first, second);
        case tok_sum_gas:
            return basic_sum_gas(first, second);
        case tok_sum_s_s:
            return basic_sum_s_s(first, second);
        case tok_surf:
            return basic_surf(first, second);
        default:
            return basic_edl(first, second);
    }
}

}  // namespace

double eval_chemistry_function(const int kind) {
    switch (kind) {
        case tok_act:
        case tok_la:
        case tok_lm:
        case tok_mol:
        case tok_lk_species:
        case tok_lk_named:
        case tok_lk_phase:
        case tok_si:
        case tok_sr:
        case tok_tot:
        case tok_equi:
        case tok_gas:
        case tok_kin:
        case tok_s_s:
        case tok_misc1:
        case tok_misc2: {
            const std::string name = eval_string_factor();
            return basic_state.escaping ? 0.0 : name_function(kind, name);
        }
        case tok_calc_value: {
            if (!require_token(tok_lparen)) {
                return 0.0;
            }
            const std::string name = eval_string_factor();
            if (basic_state.escaping || !require_token(tok_rparen)) {
                return 0.0;
            }
            return basic_calc_value(name);
        }
        case tok_sum_species:
        case tok_sum_gas:
        case tok_sum_s_s:
        case tok_surf:
        case tok_edl: {
            std::string first;
            std::string second;
            bool second_given = false;
            if (!read_two_names(first, second, second_given)) {
                return 0.0;
            }
            return two_name_function(kind, first, second_given ? &second : nullptr);
        }
        case tok_parm: {
            const int i = round_to_int(eval_number_factor());
            if (basic_state.escaping) {
                return 0.0;
            }
            if (i < 1 || static_cast<std::size_t>(i) > rate_parameters.size()) {
                basic_error("Parameter subscript out of range.");
                return 0.0;
            }
            return rate_parameters[static_cast<std::size_t>(i) - 1];
        }
        case tok_get:
        case tok_exists: {
            std::vector<int> key;
            if (!read_key_list(key)) {
                return 0.0;
            }
            const auto it = find_put_position(key);
            const bool found = it != put_values.end() && it->key == key;
            if (kind == tok_exists) {
                return found ? 1.0 : 0.0;
            }
            return found ? it->value : 0.0;
        }
        case tok_m:
            return rate_m;
        case tok_m0:
            return rate_m0;
        case tok_time:
            return rate_time;
        case tok_mu:
            return basic_mu();
        case tok_osmotic:
            return basic_osmotic();
        case tok_alk:
            return basic_alk();
        case tok_charge_balance:
            return basic_charge_balance();
        case tok_percent_error:
            return basic_percent_error();
        case tok_tc:
            return basic_tc();
        case tok_tk:
            return basic_tk();
        case tok_rxn:
            return basic_rxn();
        case tok_sim_time:
            return basic_sim_time();
        case tok_total_time:
            return basic_total_time();
        case tok_step_no:
            return basic_step_no();
        case tok_cell_no:
            return basic_cell_no();
        case tok_dist:
            return basic_dist();
        case tok_sim_no:
            return basic_sim_no();
        default:
            basic_error("Syntax error");
            return 0.0;
    }
}

void statement_save() {
    for (;;) {
        const basic_value v = eval_expression();
        if (basic_state.escaping) {
            return;
        }
        if (v.is_string) {
            basic_error("Syntax error");
            return;
        }
        basic_save_value = v.number;
        if (peek_kind() != tok_comma) {
            return;
        }
        ++basic_state.pos;
    }
}

void statement_put() {
    if (!require_token(tok_lparen)) {
        return;
    }
    const double value = eval_number();
    if (basic_state.escaping) {
        return;
    }
    std::vector<int> key;
    while (peek_kind() == tok_comma) {
        ++basic_state.pos;
        key.push_back(eval_integer());
        if (basic_state.escaping) {
            return;
        }
    }
    if (!require_token(tok_rparen)) {
        return;
    }
    const auto it = find_put_position(key);
    if (it != put_values.end() && it->key == key) {
        it->value = value;
        return;
    }
    put_value entry;
    entry.key = std::move(key);
    entry.value = value;
    put_values.insert(it, std::move(entry));
}

void statement_punch() {
    const bool high = high_precision_on();
    for (;;) {
        const basic_value v = eval_expression();
        if (basic_state.escaping) {
            return;
        }
        const std::string cell = v.is_string
                                     ? format_message(high ? "%20.20s" : "%12.12s", v.text.c_str())
                                     : format_message(high ? "%20.12e" : "%12.4e", v.number);
        // The row writer adds the tab and counts the column.
        punch_user_cell(cell, v.is_string ? nullptr : &v.number);
        if (peek_kind() != tok_comma) {
            return;
        }
        ++basic_state.pos;
    }
}

// The functions below read the working values of the last equilibrium calculation: the
// species, phases and master species of the stores, the unknowns of the model and the
// entities in `use`. Apart from EQUI, which clears a negative pure-phase amount, they change
// nothing. An entity kind that takes no part in the calculation gives the neutral value of
// an absent name.

namespace {

constexpr double ln_ten = 2.302585092994046;  // ln 10
// Faraday constant used for the surface charge density, C/eq (the value of the printed
// surface results, kept so that EDL("sigma") agrees with them).
constexpr double faraday = 96493.5;
// 2 R / F in V/K: the log activity of the potential master species is F psi / (2 RT ln 10),
// so psi = ln10 log_act 2RT/F (the factor of the printed surface results).
constexpr double psi_factor = 1.7233699679253004e-4;

bool is_water_or_electron(const species& s) {
    return s.species_type == type_h2o || s.species_type == type_emin;
}

// Molality of `moles` in the aqueous phase; the water mass is positive after every
// calculation, the guard only keeps a state without water from dividing by zero.
double per_kg_water(const double moles) {
    return mass_water_aq > 0.0 ? moles / mass_water_aq : 0.0;
}

// log10 ion activity product of a phase's dissolution reaction in the current model.
double phase_log_iap(const phase& p) {
    double iap = 0.0;
    for (std::size_t i = 1; i < p.model_reaction.token.size(); ++i) {
        const reaction_token& t = p.model_reaction.token[i];
        if (t.species != nullptr) {
            iap += t.species->log_act * t.coef;
        }
    }
    return iap;
}

bool phase_usable(const phase& p) {
    return p.in_model && p.model_reaction.token.size() > 1;
}

// The part of a surface element name before its first '_' (Hfo for Hfo_w).
std::string surface_name_of(const std::string& element_name) {
    return element_name.substr(0, element_name.find('_'));
}

// The kinetic reactant set of the current calculation: the record in `use`, or, when only its
// number is known, the working copy -2 (the cell's own number in transport and advection).
const kinetics* kinetics_in_use() {
    if (!use.kinetics.in) {
        return nullptr;
    }
    if (use.kinetics.ptr != nullptr) {
        return use.kinetics.ptr;
    }
    const int n =
        program_state == advection || program_state == transport ? use.kinetics.n_user : -2;
    int index = 0;
    const kinetics* k = kinetics_bsearch(n, index, false);
    return k != nullptr ? k : kinetics_bsearch(use.kinetics.n_user, index, false);
}

const gas_phase* gas_phase_in_use() {
    return use.gas_phase.in ? use.gas_phase.ptr : nullptr;
}

const s_s_assemblage* s_s_assemblage_in_use() {
    return use.s_s_assemblage.in ? use.s_s_assemblage.ptr : nullptr;
}

const s_s* find_s_s(const std::string& name) {
    const s_s_assemblage* a = s_s_assemblage_in_use();
    if (a == nullptr) {
        return nullptr;
    }
    for (const s_s& ss : a->solid_solutions) {
        if (compare_nocase(ss.name, name) == 0) {
            return &ss;
        }
    }
    return nullptr;
}

// ---- Species-name templates (SUM_SPECIES, SUM_GAS)

// One piece of a name split for matching: an element with its count, or one other character.
struct name_token {
    std::string name;   // element name or the character
    double coef = 1.0;  // count after the element; 1 for other characters
};

void remove_white_space(std::string& text) {
    std::string kept;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            kept.push_back(c);
        }
    }
    text = kept;
}

void replace_all(std::string& text, const std::string& find, const std::string& replacement) {
    while (replace_first(find, replacement, text)) {
    }
}

// Groups {a,b,c} of a template: each is the list of names; the first is the representative.
// `valid` is false when a group is empty (the template then matches nothing).
struct template_groups {
    std::vector<std::vector<std::string>> groups;
    bool valid = true;
};

// Reads the groups of `text` and replaces each by its representative, from the start again
// after every replacement. An empty group makes the template invalid; a '{' without '}'
// (counted as an input error) ends the group processing with the rest left as it is.
template_groups take_groups(std::string& text, const std::string& original) {
    template_groups result;
    for (;;) {
        const std::size_t open = text.find('{');
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) {
            report_error(format_message("No matching bracket (}) in isotope template string %s",
                                        original.c_str()));
            ++input_error_count;
            break;
        }
        std::vector<std::string> names;
        std::string name;
        for (std::size_t i = open + 1; i <= close; ++i) {
            if (i == close || text[i] == ',') {
                if (!name.empty()) {
                    names.push_back(name);
                }
                name.clear();
            } else {
                name.push_back(text[i]);
            }
        }
        if (names.empty()) {
            report_error(format_message(
                "Expecting a nonempty list of element names in isotope sum. %s", original.c_str()));
            result.valid = false;
            return result;
        }
        text.replace(open, close - open + 1, names[0]);
        result.groups.push_back(std::move(names));
    }
    return result;
}

// The canonical form of a species or gas name: no white space, charges written with a count
// (Fe+++ as Fe+3), the elements of each template group replaced by the group's
// representative, and equal neighbouring elements merged (so [13C] and C count alike when
// a group joins them).
std::string canonical_name(const std::string& name, const template_groups& groups) {
    std::string text = name;
    remove_white_space(text);
    replace_all(text, "(+", "(");
    for (const char sign : {'+', '-'}) {
        for (int run = 6; run >= 2; --run) {
            replace_all(text, std::string(static_cast<std::size_t>(run), sign),
                        format_message("%c%d", sign, run));
        }
    }
    std::vector<name_token> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        const bool element_start = std::isupper(static_cast<unsigned char>(c)) || c == '[' ||
                                   (c == 'e' && pos + 1 < text.size() && text[pos + 1] == '-');
        if (element_start) {
            name_token t;
            get_elt(text, pos, t.name);
            if (!get_num(text, pos, t.coef)) {
                t.coef = 1.0;
            }
            tokens.push_back(t);
        } else {
            tokens.push_back(name_token{std::string(1, c), 1.0});
            ++pos;
        }
    }
    for (const std::vector<std::string>& group : groups.groups) {
        for (name_token& t : tokens) {
            for (std::size_t i = 1; i < group.size(); ++i) {
                if (t.name == group[i]) {
                    t.name = group[0];
                    break;
                }
            }
        }
    }
    std::vector<name_token> merged;
    for (const name_token& t : tokens) {
        const bool element = !t.name.empty() && std::isupper(static_cast<unsigned char>(t.name[0]));
        if (element && !merged.empty() && merged.back().name == t.name) {
            merged.back().coef += t.coef;
        } else {
            merged.push_back(t);
        }
    }
    std::string result;
    for (const name_token& t : merged) {
        result += t.name;
        if (t.coef != 1.0) {
            result += format_message("%g", t.coef);
        }
    }
    return result;
}

// How a canonical template is compared with a canonical name.
enum template_comparison : int {
    match_exact = 0,   // no '*'
    match_ends = 1,    // '*' at the start
    match_begins = 2,  // '*' at the end
    match_within = 3,  // '*' at both ends
};

// A template ready for matching names.
struct name_template {
    template_groups groups;  // element groups; invalid: nothing matches
    std::string text;        // canonical template without '*'
    int comparison = match_exact;
};

name_template make_template(const std::string& original) {
    name_template t;
    t.text = original;
    remove_white_space(t.text);
    t.groups = take_groups(t.text, original);
    const bool star_first = !t.text.empty() && t.text.front() == '*';
    const bool star_last = !t.text.empty() && t.text.back() == '*';
    if (star_first && star_last) {
        t.comparison = match_within;
    } else if (star_first) {
        t.comparison = match_ends;
    } else if (star_last) {
        t.comparison = match_begins;
    }
    replace_all(t.text, "*", "");
    // The template is written as the user likes (Fe+++); compare it in the same canonical
    // form as the names it is matched against (Fe+3).
    if (t.groups.valid) {
        t.text = canonical_name(t.text, t.groups);
    }
    return t;
}

bool template_matches(const name_template& t, const std::string& name) {
    if (!t.groups.valid) {
        return false;
    }
    const std::string canonical = canonical_name(name, t.groups);
    switch (t.comparison) {
        case match_ends:
            // A true suffix test: a name in which the template also occurs earlier (Fe2(OH)2+2
            // for *2) still ends with it.
            return canonical.size() >= t.text.size() &&
                   canonical.compare(canonical.size() - t.text.size(), t.text.size(), t.text) == 0;
        case match_begins:
            return canonical.compare(0, t.text.size(), t.text) == 0;
        case match_within:
            return canonical.find(t.text) != std::string::npos;
        default:
            return canonical == t.text;
    }
}

// ---- Surfaces

// True when one element of the species' formula belongs to the surface `surface_name`
// (any surface when it is null).
bool holds_surface_element(const species& s, const std::string* surface_name) {
    for (const elt_list_entry& e : s.composition) {
        if (e.element == nullptr || e.element->master == nullptr ||
            e.element->master->master_type != type_surf) {
            continue;
        }
        if (surface_name == nullptr || surface_name_of(e.element->name) == *surface_name) {
            return true;
        }
    }
    return false;
}

// Charge of the surface species of one surface, eq: each species' moles times its charge,
// once for every species of its reaction after the first that is a site master species of
// that surface (a species binding two sites counts twice, as it occupies both).
double surface_species_charge(const std::string& surface_name) {
    double charge = 0.0;
    for (const species* s : model_species) {
        if (s->species_type != type_surf) {
            continue;
        }
        for (std::size_t i = 1; i < s->reaction.token.size(); ++i) {
            const species* t = s->reaction.token[i].species;
            if (t != nullptr && t->species_type == type_surf && t->primary_master != nullptr &&
                t->primary_master->element != nullptr &&
                surface_name_of(t->primary_master->element->name) == surface_name) {
                charge += s->moles * s->charge;
            }
        }
    }
    return charge;
}

// The surface unknown EDL reads: a surface-potential unknown of an electrostatic surface, a
// surface-sites unknown otherwise; the first one, or the one of the named surface. Its
// surface name goes to `surface_name`.
const unknown* surface_unknown(const bool electrostatic, const std::string* wanted,
                               std::string& surface_name) {
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->masters.empty() || u->masters[0] == nullptr || u->masters[0]->element == nullptr) {
            continue;
        }
        const std::string& element_name = u->masters[0]->element->name;
        std::string name;
        if (electrostatic && u->kind == surface_potential) {
            name = element_name;
            const std::size_t at = name.rfind("_psi");
            if (at != std::string::npos) {
                name.erase(at, 4);
            }
        } else if (!electrostatic && u->kind == surface_sites) {
            name = surface_name_of(element_name);
        } else {
            continue;
        }
        if (wanted == nullptr || name == *wanted) {
            surface_name = name;
            return u.get();
        }
    }
    return nullptr;
}

// Diffuse-layer excess factor of ions of charge `z` next to the surface of `record`.
double diffuse_layer_g(const surface_charge& record, const double z) {
    for (const g_entry& g : record.g_entries) {
        if (equal_within(g.charge, z, 1e-8)) {
            return g.g;
        }
    }
    return 0.0;
}

// ---- Times and positions

// The time step and the initial time of the TRANSPORT or ADVECTION calculation running.
double transport_time_step() {
    return column_time_step();
}
double initial_time() {
    return column_initial_time();
}

}  // namespace

double basic_act(const std::string& species_name) {
    const species* s = species_find(species_name);
    if (s == nullptr) {
        return 1e-99;
    }
    if (is_water_or_electron(*s)) {
        return std::pow(10.0, s->log_act);
    }
    if (!s->in_model) {
        return 1e-99;
    }
    return std::pow(10.0, s->log_molal + s->log_gamma);
}

double basic_la(const std::string& species_name) {
    const species* s = species_find(species_name);
    if (s == nullptr) {
        return -99.99;
    }
    if (is_water_or_electron(*s)) {
        return s->log_act;
    }
    if (!s->in_model) {
        return -99.99;
    }
    return s->log_molal + s->log_gamma;
}

double basic_lm(const std::string& species_name) {
    const species* s = species_find(species_name);
    if (s == nullptr || s->species_type == type_emin) {
        return -99.99;
    }
    if (s->species_type == type_h2o) {
        // Water has no molality of its own: moles of water per kg of water (55.5 mol/kg).
        const double m = per_kg_water(s->moles);
        return m > 0.0 ? std::log10(m) : -99.99;
    }
    if (!s->in_model) {
        return -99.99;
    }
    return s->log_molal;
}

double basic_mol(const std::string& species_name) {
    const species* s = species_find(species_name);
    if (s == nullptr || s->species_type == type_emin) {
        return 1e-99;
    }
    if (s->species_type != type_h2o && !s->in_model) {
        return 1e-99;
    }
    return per_kg_water(s->moles);
}

double basic_lk_species(const std::string& species_name) {
    const species* s = species_find(species_name);
    if (s == nullptr || !has_reaction(s->reaction)) {
        return -999.99;
    }
    return reaction_log_k_at(s->reaction, calc_tk);
}

double basic_lk_named(const std::string& logk_name) {
    std::string name = logk_name;
    const logk* l = logk_find(name);
    if (l == nullptr) {
        return -999.99;
    }
    return log_k_at(l->log_k_data, calc_tk);
}

double basic_lk_phase(const std::string& phase_name) {
    const phase* p = phase_find(phase_name);
    if (p == nullptr || !has_reaction(p->reaction)) {
        return -999.99;
    }
    return reaction_log_k_at(p->reaction, calc_tk);
}

double basic_si(const std::string& phase_name) {
    const phase* p = phase_find(phase_name);
    if (p == nullptr) {
        report_warning(format_message("Mineral %s, not found.", phase_name.c_str()));
        return -99.0;
    }
    if (!phase_usable(*p)) {
        return -99.99;
    }
    return phase_log_iap(*p) - p->log_k_t;
}

double basic_sr(const std::string& phase_name) {
    const phase* p = phase_find(phase_name);
    if (p == nullptr) {
        report_warning(format_message("Mineral %s, not found.", phase_name.c_str()));
        return 1e-99;
    }
    if (!phase_usable(*p)) {
        return 0.0;
    }
    return std::pow(10.0, phase_log_iap(*p) - p->log_k_t);
}

double basic_tot(const std::string& element_name) {
    if (compare_nocase(element_name, "water") == 0) {
        return mass_water_aq;
    }
    if (element_name == "H") {
        return per_kg_water(solution_total_h);
    }
    if (element_name == "O") {
        return per_kg_water(solution_total_o);
    }
    const master* m = master_find(element_name);
    if (m == nullptr) {
        report_warning(format_message("Can not find definition for master species, %s.",
                                      element_name.c_str()));
        return 0.0;
    }
    if (m->is_primary) {
        // An element with valence states holds its amounts in their master species.
        bool has_valence_states = false;
        double total = 0.0;
        for (const std::unique_ptr<master>& other : master_table) {
            if (other.get() != m && !other->is_primary && other->element != nullptr &&
                other->element->primary == m) {
                has_valence_states = true;
                total += other->total;
            }
        }
        if (has_valence_states) {
            return per_kg_water(total);
        }
    }
    return per_kg_water(m->total);
}

double basic_equi(const std::string& phase_name) {
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != pure_phase_unknown || u->phase == nullptr ||
            compare_nocase(u->phase->name, phase_name) != 0) {
            continue;
        }
        // An iterate may leave a tiny negative amount of a phase that dissolved completely.
        if (u->amount < 0.0) {
            u->amount = 0.0;
        }
        return u->amount;
    }
    const pp_assemblage* pp = use.pp_assemblage.in ? use.pp_assemblage.ptr : nullptr;
    if (pp == nullptr) {
        return 0.0;
    }
    for (const pure_phase& component : pp->phases) {
        if (compare_nocase(component.name, phase_name) == 0) {
            return component.moles;
        }
    }
    return 0.0;
}

double basic_gas(const std::string& phase_name) {
    const gas_phase* g = gas_phase_in_use();
    if (g == nullptr) {
        return 0.0;
    }
    for (const gas_component& c : g->components) {
        if (c.phase != nullptr && compare_nocase(c.phase->name, phase_name) == 0) {
            return c.phase->working_amount;
        }
    }
    return 0.0;
}

double basic_kin(const std::string& rate_name) {
    // Kinetic reactants take part only in reaction calculations; while initial solutions,
    // exchangers, surfaces or gas phases are calculated no reactant is present.
    const bool reacting =
        program_state == batch_reaction || program_state == advection || program_state == transport;
    if (!use.kinetics.in || !reacting) {
        return 0.0;
    }
    const kinetics* k = kinetics_in_use();
    if (k != nullptr) {
        for (const kinetic_reactant& r : k->reactants) {
            if (compare_nocase(r.rate_name, rate_name) == 0) {
                return r.m;
            }
        }
    }
    report_warning(format_message("No data for rate %s in KINETICS keyword.", rate_name.c_str()));
    return 0.0;
}

double basic_s_s(const std::string& component_name) {
    const s_s_assemblage* a = s_s_assemblage_in_use();
    if (a == nullptr) {
        return 0.0;
    }
    for (const s_s& ss : a->solid_solutions) {
        for (const s_s_component& c : ss.components) {
            if (compare_nocase(c.name, component_name) == 0) {
                return ss.present ? c.moles : 0.0;
            }
        }
    }
    return 0.0;
}

double basic_misc1(const std::string& s_s_name) {
    const s_s* ss = find_s_s(s_s_name);
    if (ss == nullptr) {
        return 0.0;
    }
    return ss->has_gap ? ss->gap_low : 1.0;
}

double basic_misc2(const std::string& s_s_name) {
    const s_s* ss = find_s_s(s_s_name);
    if (ss == nullptr) {
        return 0.0;
    }
    return ss->has_gap ? ss->gap_high : 1.0;
}

double basic_calc_value(const std::string& name) {
    return calc_value_lookup(name);
}

double basic_sum_species(const std::string& species_template, const std::string* element) {
    const name_template t = make_template(species_template);
    double sum = 0.0;
    for (const species* s : model_species) {
        if (!s->in_model || !template_matches(t, s->name)) {
            continue;
        }
        sum += element == nullptr ? s->moles : s->moles * elt_list_coef(s->composition, *element);
    }
    return sum;
}

double basic_sum_gas(const std::string& gas_template, const std::string* element) {
    const gas_phase* g = gas_phase_in_use();
    if (g == nullptr) {
        return 0.0;
    }
    const name_template t = make_template(gas_template);
    double sum = 0.0;
    for (const gas_component& c : g->components) {
        if (c.phase == nullptr || !template_matches(t, c.phase->name)) {
            continue;
        }
        const double amount = c.phase->working_amount;
        sum += element == nullptr ? amount : amount * elt_list_coef(c.phase->composition, *element);
    }
    return sum;
}

double basic_sum_s_s(const std::string& s_s_name, const std::string* element) {
    const s_s* ss = find_s_s(s_s_name);
    if (ss == nullptr || !ss->present) {
        return 0.0;
    }
    double sum = 0.0;
    for (const s_s_component& c : ss->components) {
        if (element == nullptr) {
            sum += c.moles;
        } else if (c.phase != nullptr) {
            sum += c.moles * elt_list_coef(c.phase->composition, *element);
        }
    }
    return sum;
}

double basic_surf(const std::string& element, const std::string* surface_name) {
    if (!use.surface.in) {
        return 0.0;
    }
    double sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type != type_surf || !holds_surface_element(*s, surface_name)) {
            continue;
        }
        sum += s->moles * elt_list_coef(s->composition, element);
    }
    return sum;
}

double basic_edl(const std::string& quantity, const std::string* surface_name) {
    const surface* surf = use.surface.in ? use.surface.ptr : nullptr;
    if (surf == nullptr) {
        return 0.0;
    }
    const bool electrostatic = surf->electrostatic;
    const bool diffuse = surf->diffuse_layer;
    std::string name;
    const unknown* u = surface_unknown(electrostatic, surface_name, name);
    if (u == nullptr) {
        return 0.0;
    }
    const surface_charge* record = u->charge_record;
    const auto charge = [&]() {
        // Without a diffuse layer the charge equation of the potential unknown sums the charge
        // of the surface species; with one the species are counted directly.
        if (electrostatic && !diffuse) {
            return u->residual_sum;
        }
        return surface_species_charge(name);
    };
    if (compare_nocase(quantity, "psi") == 0) {
        if (!electrostatic || u->masters[0]->species == nullptr) {
            return 0.0;
        }
        return ln_ten * u->masters[0]->species->log_act * calc_tk * psi_factor;
    }
    if (compare_nocase(quantity, "charge") == 0) {
        return charge();
    }
    if (compare_nocase(quantity, "sigma") == 0) {
        if (!electrostatic || record == nullptr) {
            return 0.0;
        }
        const double area = record->specific_area * record->grams;
        return area > 0.0 ? charge() * faraday / area : 0.0;
    }
    if (!diffuse || record == nullptr) {
        return 0.0;
    }
    if (compare_nocase(quantity, "water") == 0) {
        return record->mass_water;
    }
    // Moles of an element in the diffuse layer: each solute's concentration times the layer
    // water plus its excess over the bulk, g times the bulk water.
    double sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type != type_aq && s->species_type != type_hplus) {
            continue;
        }
        const double coef = elt_list_coef(s->composition, quantity);
        if (coef == 0.0) {
            continue;
        }
        const double g = diffuse_layer_g(*record, s->charge);
        sum += std::pow(10.0, s->log_molal) * (record->mass_water + mass_water_aq * g) * coef;
    }
    return sum;
}

double basic_osmotic() {
    return osmotic_coefficient();
}

double basic_mu() {
    return mu_x;
}

double basic_alk() {
    return per_kg_water(solution_total_alkalinity);
}

double basic_charge_balance() {
    return solution_charge_balance;
}

double basic_percent_error() {
    // Pure water has no ions: its imbalance is 0 per cent, not 0/0.
    if (!(solution_total_ions > 0.0)) {
        return 0.0;
    }
    return 100.0 * solution_charge_balance / solution_total_ions;
}

double basic_tc() {
    return calc_tc;
}

double basic_tk() {
    // The same kelvin conversion as everywhere else in the program.
    return basic_tc() + 273.15;
}

double basic_rxn() {
    if (program_state != batch_reaction || !use.irrev.in) {
        return 0.0;
    }
    return step_amount;
}

double basic_sim_time() {
    if (use.kinetics.in) {
        return current_simulation_time;
    }
    if (program_state == transport) {
        return transport_step * transport_time_step();
    }
    if (program_state == advection) {
        // Without an ADVECTION time step the time is counted in shifts.
        return transport_time_step() > 0.0 ? transport_step * transport_time_step()
                                           : static_cast<double>(transport_step);
    }
    return 0.0;
}

double basic_total_time() {
    if (use.kinetics.in) {
        return initial_time() + current_simulation_time;
    }
    if (program_state == transport || program_state == advection) {
        return transport_step * transport_time_step() + initial_time();
    }
    return 0.0;
}

double basic_step_no() {
    switch (program_state) {
        case transport:
        case advection:
            return transport_step;
        case batch_reaction:
            return reaction_step;
        default:
            return 0.0;
    }
}

double basic_cell_no() {
    switch (program_state) {
        case transport:
        case advection:
        case initial_solution:
        case initial_exchange:
        case initial_surface:
        case initial_gas_phase:
            return use.solution.n_user;
        case batch_reaction:
        case inverse:
            return use.mix.in ? use.mix.n_user : use.solution.n_user;
        default:
            return 0.0;
    }
}

double basic_dist() {
    if (program_state == advection) {
        return use.solution.n_user;
    }
    if (program_state == transport) {
        return transport_cell_midpoint(use.solution.n_user);
    }
    return 0.0;
}

double basic_sim_no() {
    return simulation_number;
}

}  // namespace vorlian
