// SURFACE: sorbing surfaces given by site formulas with fixed amounts or amounts tied to a pure
// phase or kinetic reactant, the consistency steps that resolve those ties, the "Surface
// composition" result block, and the registration of the surface steps.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/internal.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Faraday constant of the charge and potential conversions, C/mol.
constexpr double faraday = 96493.5;
// 2 R / F, V/K: psi = ln10 x (log activity of the potential species) x T x this.
constexpr double psi_per_log_activity_kelvin = 0.00017233699679253004;

// Reports an input error, followed by the input line unless the message ends in a newline
// (those messages stand alone), and counts it.
void input_error(const std::string& text) {
    report_error(text);
    if (text.empty() || text.back() != '\n') {
        report_error(line_save);
    }
    ++input_error_count;
}

// Reports and counts an input error of a consistency step (no input line belongs to it).
void consistency_error(const std::string& text) {
    report_error(text);
    ++input_error_count;
}

bool read_number(const std::string& word, double& value) {
    return !word.empty() && std::sscanf(word.c_str(), "%lf", &value) == 1;
}

// The surface name of a site formula: its first element name (Hfo_w of Hfo_wOH) up to the
// first underscore. Empty when the formula has no element name.
std::string surface_name_of_formula(const std::string& formula) {
    std::size_t pos = 0;
    std::string name;
    if (!get_elt(formula, pos, name)) {
        return std::string();
    }
    return name.substr(0, name.find('_'));
}

// The index of the charge record named `name` in `surf`, appended with the defaults of a new
// record when there is none. A surface of sites fixed in moles gets 600 m2/g and no mass; a
// surface tied to a phase or reactant 0 m2 per mole and 1 mole, to be replaced by the
// amount of the phase or reactant.
int charge_record_index(surface& surf, const std::string& name, const bool tied) {
    for (std::size_t i = 0; i < surf.charges.size(); ++i) {
        if (surf.charges[i].name == name) {
            return static_cast<int>(i);
        }
    }
    struct surface_charge record;
    record.name = name;
    record.specific_area = tied ? 0.0 : 600.0;
    record.grams = tied ? 1.0 : 0.0;
    surf.charges.push_back(record);
    return static_cast<int>(surf.charges.size() - 1);
}

// Reads the relation of sites to a phase or kinetic reactant named `name`, after that name on
// `line` at `pos`: a proportion directly (a pure phase), or a word starting with 'e'
// (equilibrium_phase) or 'k' (kinetics) and then the proportion. Returns false after the
// input error has been reported.
bool read_site_relation(surface& surf, surface_component& comp, const std::string& name,
                        std::size_t& pos) {
    comp.tied_phase = name;
    std::string word;
    next_word(line, pos, word);
    if (read_number(word, comp.sites_per_reactant)) {
        surf.tied_to_phases = true;
        return true;
    }
    if (word.empty()) {
        input_error("Expected a coefficient to relate surface to mineral or kinetic reaction.\n");
        return false;
    }
    if (word[0] == 'e' || word[0] == 'E') {
        surf.tied_to_phases = true;
    } else if (word[0] == 'k' || word[0] == 'K') {
        comp.rate_name = name;
        comp.tied_phase.reset();
        surf.tied_to_kinetics = true;
    } else {
        input_error(
            "Character string expected to be 'equilibrium_phase' or 'kinetics' to relate surface "
            "to mineral or kinetic reaction.\n");
        return false;
    }
    next_word(line, pos, word);
    if (!read_number(word, comp.sites_per_reactant)) {
        input_error("Expected a coefficient to relate surface to mineral or kinetic reaction.\n");
        return false;
    }
    return true;
}

// Parses one component line of the SURFACE block and appends the component (and, for a new
// surface name, its charge record). Problems are reported and counted; the line then adds
// nothing.
void read_surface_component(surface& surf) {
    std::size_t pos = 0;
    std::string formula;
    if (next_word(line, pos, formula) != word_upper) {
        input_error("Expected surface name to begin with a capital letter.");
        return;
    }
    surface_component comp;
    comp.formula = formula;
    std::string word;
    if (next_word(line, pos, word) == word_empty) {
        input_error("Expected concentration of surface, mineral name, or kinetic reaction name.");
        return;
    }
    double moles = 0.0;
    if (read_number(word, moles)) {
        comp.moles = moles;
    } else {
        // Sites per mole of a phase or reactant: the totals are per mole of sites until the
        // consistency step knows the amount of the phase or reactant.
        moles = 1.0;
        comp.moles = 1.0;
        if (!read_site_relation(surf, comp, word, pos)) {
            return;
        }
    }
    const bool tied = comp.tied_phase.has_value() || comp.rate_name.has_value();

    std::size_t name_pos = 0;
    std::string token_name;
    double charge = 0.0;
    const int errors_before = input_error_count;
    if (!get_token(formula, name_pos, token_name, charge)) {
        if (input_error_count == errors_before) {
            ++input_error_count;
        }
        return;
    }
    comp.formula_charge = charge;
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t at = 0;
    if (!get_elts_in_species(formula, at, moles)) {
        if (input_error_count == errors_before) {
            ++input_error_count;
        }
        return;
    }
    comp.totals = elt_list_from_work();

    const std::string name = surface_name_of_formula(formula);
    comp.charge = charge_record_index(surf, name, tied);
    struct surface_charge& record = surf.charges[static_cast<std::size_t>(comp.charge)];
    // Area and mass given on a later line of the same surface replace the earlier ones.
    double value = 0.0;
    if (next_word(line, pos, word) != word_empty && read_number(word, value)) {
        record.specific_area = value;
        if (next_word(line, pos, word) != word_empty && read_number(word, value)) {
            record.grams = value;
        }
    }
    surf.components.push_back(comp);
}

// The checks at the end of a SURFACE block.
void check_surface_block(const surface& surf) {
    if (surf.electrostatic) {
        for (const struct surface_charge& c : surf.charges) {
            if (!(c.specific_area * c.grams > 0.0)) {
                report_error(format_message("Surface area not defined for %s.\n", c.name.c_str()));
                ++input_error_count;
            }
        }
    } else if (surf.diffuse_layer) {
        report_error("Diffuse_layer and no_edl are mutually exclusive options.\n");
        ++input_error_count;
    }
}

// Numbers of the newly defined surfaces with a number >= 0, in number order.
std::vector<int> new_surface_numbers() {
    surface_sort();
    std::vector<int> numbers;
    for (const std::unique_ptr<surface>& s : surfaces) {
        if (s->newly_defined && s->user_number >= 0) {
            numbers.push_back(s->user_number);
        }
    }
    return numbers;
}

// The elements of one mole of a component's site formula.
elt_list site_formula_elements(const surface_component& comp) {
    elt_list list;
    formula_to_elements(comp.formula, 1.0, list);
    return list;
}

// `list` times `factor`, sorted and combined (through work_elt_list).
elt_list scaled_elements(const elt_list& list, const double factor) {
    work_elt_list.clear();
    elt_list_add_scaled(list, factor);
    return elt_list_from_work();
}

// Appends `list` times `factor` to `sum` (not combined).
void append_scaled(elt_list& sum, const elt_list& list, const double factor) {
    for (const elt_list_entry& e : list) {
        sum.push_back({e.element, e.coef * factor});
    }
}

bool is_surface_element(const element* e) {
    return e != nullptr && e->master != nullptr && e->master->master_type == type_surf;
}

// The surface master species of a tied component, found by the surface-master step of the
// consistency pass (which reported elements without master species). Null, reported and
// counted, when the formula holds none.
master* tied_surface_master(const surface_component& comp) {
    if (comp.master == nullptr) {
        consistency_error(format_message(
            "Surface formula does not contain a surface master species, %s", comp.formula.c_str()));
    }
    return comp.master;
}

// Sites tied to a phase may only take what the phase provides: the phase formula less, for
// every component of the same charge record, sites_per_reactant times its site formula must
// leave no negative element other than the surface sites themselves.
void check_phase_stoichiometry(const surface& surf, const surface_component& comp,
                               const phase& ph) {
    elt_list sum = ph.composition;
    for (const surface_component& other : surf.components) {
        if (other.charge != comp.charge) {
            continue;
        }
        if (other.master != nullptr && other.master->species != nullptr &&
            other.master->species->charge != 0.0) {
            consistency_error(format_message(
                "Master species of surface, %s, must be uncharged if the number of sites is "
                "related to a phase.",
                other.master->species->name.c_str()));
        }
        append_scaled(sum, site_formula_elements(other), -other.sites_per_reactant);
    }
    const elt_list balance = scaled_elements(sum, 1.0);
    for (const elt_list_entry& e : balance) {
        if (e.coef < 0.0 && !is_surface_element(e.element)) {
            consistency_error(format_message(
                "Element %s in sum of surface sites,\n\tincluding %s * %g mol sites/mol phase,\n\t"
                "exceeds stoichiometry in the related phase %s, %s.",
                e.element != nullptr ? e.element->name.c_str() : "?", comp.formula.c_str(),
                comp.sites_per_reactant, ph.name.c_str(), ph.formula.c_str()));
        }
    }
}

// The elements of the formula of a kinetic reactant: each entry is a phase (its formula) or a
// chemical formula, times its coefficient. False when a formula does not parse.
bool reactant_elements(const kinetic_reactant& r, elt_list& list) {
    elt_list all;
    for (const name_coefficient& nc : r.formula) {
        if (const phase* ph = phase_find(nc.name)) {
            append_scaled(all, ph->composition, nc.coef);
            continue;
        }
        elt_list part;
        if (!formula_to_elements(nc.name, nc.coef, part)) {
            return false;
        }
        append_scaled(all, part, 1.0);
    }
    list = scaled_elements(all, 1.0);
    return true;
}

// Sites tied to kinetic reactants of kinetics `k` may only take what the reactant formula
// provides: for every reactant, its formula less sites_per_reactant times the site formula of
// every component tied to it must hold every non-surface element of those sites, none with a
// negative coefficient.
void check_kinetic_stoichiometry(const surface& surf, const kinetics& k) {
    for (const kinetic_reactant& r : k.reactants) {
        elt_list reactant;
        if (!reactant_elements(r, reactant)) {
            continue;
        }
        elt_list sum = reactant;
        bool tied = false;
        for (const surface_component& comp : surf.components) {
            if (!comp.rate_name || compare_nocase(*comp.rate_name, r.rate_name) != 0) {
                continue;
            }
            tied = true;
            append_scaled(sum, site_formula_elements(comp), -comp.sites_per_reactant);
        }
        if (!tied) {
            continue;
        }
        const elt_list balance = scaled_elements(sum, 1.0);
        for (const surface_component& comp : surf.components) {
            if (!comp.rate_name || compare_nocase(*comp.rate_name, r.rate_name) != 0) {
                continue;
            }
            for (const elt_list_entry& e : site_formula_elements(comp)) {
                if (is_surface_element(e.element) || e.element == nullptr) {
                    continue;
                }
                const std::string& element_name = e.element->name;
                const bool absent = elt_list_coef(reactant, element_name) == 0.0;
                if (!absent && elt_list_coef(balance, element_name) >= 0.0) {
                    continue;
                }
                std::string text = format_message(
                    "Stoichiometry of surface, %s * %g mol sites/mol reactant,\n\tmust be a "
                    "subset of the formula defined for the related reactant %s.\n\t",
                    comp.formula.c_str(), comp.sites_per_reactant, r.rate_name.c_str());
                text += absent ? format_message("Element %s is not present in reactant formula.",
                                                element_name.c_str())
                               : format_message(
                                     "Coefficient of element %s in surface exceeds amount "
                                     "present in reactant formula.",
                                     element_name.c_str());
                consistency_error(text);
            }
        }
    }
}

}  // namespace

int read_surface() {
    static const std::vector<std::string> options = {
        "equilibrate",       // 0
        "equil",             // 1
        "diff",              // 2
        "diffuse_layer",     // 3
        "no_edl",            // 4
        "no_electrostatic",  // 5
        "only_counter_ions"  // 6
    };
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    surface& surf = surface_store(n_user);
    surf.user_number_end = n_user_end;
    surf.description = description;
    surf.newly_defined = true;
    use_if_unset(use.surface, n_user);
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            check_surface_block(surf);
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        switch (opt) {
            case 0:
            case 1: {
                std::string word;
                bool found = false;
                while (next_word(line, pos, word) != word_empty) {
                    if (read_int(word, surf.equilibrium_solution)) {
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    input_error("Expected a solution number with which to equilibrate surface.");
                    break;
                }
                surf.equilibrate_with_solution = true;
                break;
            }
            case 2:
            case 3: {
                surf.diffuse_layer = true;
                surf.thickness = 1e-8;
                std::string word;
                double thickness = 0.0;
                if (next_word(line, pos, word) != word_empty && read_number(word, thickness)) {
                    surf.thickness = thickness;
                }
                break;
            }
            case 4:
            case 5:
                surf.electrostatic = false;
                break;
            case 6:
                surf.only_counter_ions = true;
                break;
            case option_unrecognised:
                input_error("Unknown input in SURFACE keyword.");
                break;
            default:
                read_surface_component(surf);
                break;
        }
    }
}

void consistency_surfaces_with_phases() {
    for (const int number : new_surface_numbers()) {
        int index = 0;
        surface* surf = surface_bsearch(number, index);
        // The potential master of each surface name, so that stored potentials can be
        // restored for the next calculation.
        for (struct surface_charge& c : surf->charges) {
            c.potential_master = master_find(c.name + "_psi");
        }
        for (surface_component& comp : surf->components) {
            if (!comp.tied_phase) {
                continue;
            }
            if (tied_surface_master(comp) == nullptr) {
                continue;
            }
            pp_assemblage* pp = pp_assemblage_bsearch(number, index);
            if (pp == nullptr) {
                consistency_error(format_message(
                    "Equilibrium_phases %d must be defined to use surface related to mineral "
                    "phase, %s",
                    number, comp.formula.c_str()));
                continue;
            }
            const pure_phase* found = nullptr;
            for (const pure_phase& p : pp->phases) {
                if (compare_nocase(p.name, *comp.tied_phase) == 0) {
                    found = &p;
                    break;
                }
            }
            if (found == nullptr) {
                consistency_error(format_message(
                    "Mineral, %s, related to surface, %s, not found in Equilibrium_Phases %d",
                    comp.tied_phase->c_str(), comp.formula.c_str(), number));
                continue;
            }
            comp.tied_phase = found->name;
            comp.totals = scaled_elements(site_formula_elements(comp),
                                          found->moles * comp.sites_per_reactant);
            if (comp.charge >= 0 && comp.charge < static_cast<int>(surf->charges.size())) {
                surf->charges[static_cast<std::size_t>(comp.charge)].grams = found->moles;
            }
            const phase* ph = found->phase != nullptr ? found->phase : phase_find(found->name);
            if (ph != nullptr) {
                check_phase_stoichiometry(*surf, comp, *ph);
            }
        }
    }
}

void consistency_surfaces_with_kinetics() {
    for (const int number : new_surface_numbers()) {
        int index = 0;
        surface* surf = surface_bsearch(number, index);
        kinetics* k = nullptr;
        for (surface_component& comp : surf->components) {
            if (!comp.rate_name) {
                continue;
            }
            if (tied_surface_master(comp) == nullptr) {
                continue;
            }
            k = kinetics_bsearch(number, index);
            if (k == nullptr) {
                consistency_error(format_message(
                    "Kinetics %d must be defined to use surface related to kinetic reaction, %s",
                    number, comp.formula.c_str()));
                continue;
            }
            const kinetic_reactant* found = nullptr;
            for (const kinetic_reactant& r : k->reactants) {
                if (compare_nocase(r.rate_name, *comp.rate_name) == 0) {
                    found = &r;
                    break;
                }
            }
            if (found == nullptr) {
                consistency_error(format_message(
                    "Kinetic reaction, %s, related to surface, %s, not found in Kinetics %d",
                    comp.rate_name->c_str(), comp.formula.c_str(), number));
                continue;
            }
            comp.rate_name = found->rate_name;
            comp.totals =
                scaled_elements(site_formula_elements(comp), found->m * comp.sites_per_reactant);
            if (comp.charge >= 0 && comp.charge < static_cast<int>(surf->charges.size())) {
                surf->charges[static_cast<std::size_t>(comp.charge)].grams = found->m;
            }
        }
        if (surf->tied_to_kinetics && k != nullptr) {
            check_kinetic_stoichiometry(*surf, *k);
        }
    }
}

// ---- The "Surface composition" block

// Charge of the surface species of surface `surface_name` (Hfo for Hfo_s and Hfo_w), eq:
// moles times charge of every surface species of the model, counted once for each surface
// species of that surface among the reactants of its reaction (twice for a species bound to
// two sites). The name hides the record type in this file; the record is written `struct
// surface_charge` here.
static double surface_charge(const std::string& surface_name) {
    double charge = 0.0;
    for (const species* s : model_species) {
        if (s->species_type != type_surf) {
            continue;
        }
        for (std::size_t i = 1; i < s->reaction.token.size(); ++i) {
            const species* t = s->reaction.token[i].species;
            if (t == nullptr || t->species_type != type_surf || t->primary_master == nullptr ||
                t->primary_master->element == nullptr) {
                continue;
            }
            const std::string& name = t->primary_master->element->name;
            if (name.substr(0, name.find('_')) == surface_name) {
                charge += s->moles * s->charge;
            }
        }
    }
    return charge;
}

namespace {

const std::string& master_name(const master* m) {
    static const std::string none;
    return m != nullptr && m->element != nullptr ? m->element->name : none;
}

// The sites of one surface master species with the amount of each of its species.
void print_sites(const unknown& sites, const bool proportion_line) {
    const master* m = sites.masters.empty() ? nullptr : sites.masters[0];
    std::fprintf(output_file, "%-14s\n", master_name(m).c_str());
    const surface_component* comp = sites.surface_component;
    if (proportion_line) {
        std::fprintf(output_file, "\t%11.3e  moles", sites.amount);
        if (comp != nullptr && comp->tied_phase) {
            std::fprintf(output_file, "\t[%g mol/(mol %s)]\n", comp->sites_per_reactant,
                         comp->tied_phase->c_str());
        } else if (comp != nullptr && comp->rate_name) {
            std::fprintf(output_file, "\t[%g mol/(mol kinetic reactant %s)]\n",
                         comp->sites_per_reactant, comp->rate_name->c_str());
        } else {
            std::fprintf(output_file, "\n");
        }
    } else {
        std::fprintf(output_file, "\t%11.3e  moles\n", sites.amount);
    }
    std::fprintf(output_file, "\t%-15s%12s%12s%12s%12s\n", " ", " ", "Mole", " ", "Log");
    std::fprintf(output_file, "\t%-15s%12s%12s%12s%12s\n\n", "Species", "Moles", "Fraction",
                 "Molality", "Molality");
    for (const species_list_entry& entry : species_list) {
        if (m == nullptr || entry.species == nullptr || entry.master == nullptr ||
            entry.master->species != m->species) {
            continue;
        }
        const species* s = entry.species;
        const double fraction =
            sites.amount >= 1e-23 ? s->moles / sites.amount * s->equivalents : 0.0;
        const double molality = s->moles / mass_water_aq;
        // Sites without any species amount (underflow) show the model's log molality
        // instead of the logarithm of zero.
        const double log_molality = molality > 0.0 ? std::log10(molality) : s->log_molal;
        std::fprintf(output_file, "\t%-15s%12.3e%12.3f%12.3e%12.3f\n", s->name.c_str(), s->moles,
                     fraction, molality, log_molality);
    }
    std::fprintf(output_file, "\n");
}

// The component whose sites carry the potential of `potential`, or null.
const surface_component* component_of_potential(const unknown* potential) {
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind == surface_sites && u->potential == potential &&
            u->surface_component != nullptr) {
            return u->surface_component;
        }
    }
    return nullptr;
}

// Charge, potential and area of one electrostatic surface, then its sites.
void print_electrostatic_surface(const std::size_t index) {
    const unknown& u = *unknowns[index];
    const master* psi = u.masters.empty() ? nullptr : u.masters[0];
    std::string name = master_name(psi);
    replace_first("_psi", "", name);
    std::fprintf(output_file, "%-14s\n", name.c_str());
    if (explicit_diffuse_layer) {
        std::fprintf(output_file, "\t%11.3e  Surface + diffuse layer charge, eq\n", u.residual_sum);
    }
    const double q = explicit_diffuse_layer ? surface_charge(name) : u.residual_sum;
    std::fprintf(output_file, "\t%11.3e  Surface charge, eq\n", q);
    const struct surface_charge* record = u.charge_record;
    const double specific_area = record != nullptr ? record->specific_area : 0.0;
    const double grams = record != nullptr ? record->grams : 0.0;
    const double area = specific_area * grams;
    if (area > 0.0) {
        std::fprintf(output_file, "\t%11.3e  sigma, C/m**2\n", q * faraday / area);
    } else {
        std::fprintf(output_file, "\tundefined  sigma, C/m**2\n");
    }
    const double la = psi != nullptr && psi->species != nullptr ? psi->species->log_act : 0.0;
    const double ln10 = std::log(10.0);
    std::fprintf(output_file, "\t%11.3e  psi, V\n",
                 ln10 * la * calc_tk * psi_per_log_activity_kelvin);
    std::fprintf(output_file, "\t%11.3e  -F*psi/RT\n", -2.0 * ln10 * la);
    std::fprintf(output_file, "\t%11.3e  exp(-F*psi/RT)\n", std::exp(-2.0 * ln10 * la));
    const surface_component* comp = component_of_potential(&u);
    const std::string* tied_to = nullptr;
    if (comp != nullptr && comp->tied_phase) {
        tied_to = &*comp->tied_phase;
    } else if (comp != nullptr && comp->rate_name) {
        tied_to = &*comp->rate_name;
    }
    if (tied_to != nullptr) {
        std::fprintf(output_file, "\t%11.3e  specific area, m**2/mol %s\n", specific_area,
                     tied_to->c_str());
        std::fprintf(output_file, "\t%11.3e  m**2 for %11.3e moles of %s\n\n", area, grams,
                     tied_to->c_str());
    } else {
        std::fprintf(output_file, "\t%11.3e  specific area, m**2/g\n", specific_area);
        std::fprintf(output_file, "\t%11.3e  m**2 for %11.3e g\n\n", area, grams);
    }
    if (explicit_diffuse_layer && record != nullptr) {
        print_diffuse_layer(*record);
        std::fprintf(output_file, "\n");
    }
    // The sites of this surface: the unknown before the potential is its first site set.
    for (std::size_t j = index > 0 ? index - 1 : 0; j < unknowns.size(); ++j) {
        if (unknowns[j]->kind == surface_sites && unknowns[j]->potential == &u) {
            print_sites(*unknowns[j], true);
        }
    }
}

}  // namespace

int print_surface_composition() {
    if (!pr.surface || !pr_all || !use.surface.in || use.surface.ptr == nullptr ||
        output_file == nullptr) {
        return 1;
    }
    const surface& surf = *use.surface.ptr;
    if (program_state >= batch_reaction) {
        print_centered_heading("Surface composition");
    }
    if (water_species != nullptr) {
        water_species->log_molal = water_species->log_act;
    }
    if (surf.electrostatic) {
        for (std::size_t i = 0; i < unknowns.size(); ++i) {
            if (unknowns[i]->kind == surface_potential) {
                print_electrostatic_surface(i);
            }
        }
        return 1;
    }
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != surface_sites) {
            continue;
        }
        const std::string& element_name = master_name(u->masters.empty() ? nullptr : u->masters[0]);
        const std::string name = element_name.substr(0, element_name.find('_'));
        std::fprintf(output_file, "%-14s\n", name.c_str());
        if (explicit_diffuse_layer) {
            std::fprintf(output_file, "\t%11.3e  Surface + diffuse layer charge, eq\n",
                         u->residual_sum);
        }
        std::fprintf(output_file, "\t%11.3e  Surface charge, eq\n", surface_charge(name));
        print_sites(*u, false);
    }
    return 1;
}

void init_surfaces() {
    keyword_readers[keyword_surface] = read_surface;
    hooks.initial_diffuse_layer_g = initial_diffuse_layer_g;
    hooks.calc_all_g = calc_all_g;
    print_hooks.surface_composition = print_surface_composition;
    add_entity_completion_step(completion_surface_phases, consistency_surfaces_with_phases);
    add_entity_completion_step(completion_surface_kinetics, consistency_surfaces_with_kinetics);
}

}  // namespace vorlian
