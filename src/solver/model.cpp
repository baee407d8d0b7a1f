// Model setup of species and equations: which species and phases take part, their reactions
// rewritten to the species whose activities the model knows, and every equation compiled
// into lists of terms that read live values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/internal.h"
#include "support/support.h"

namespace vorlian {

namespace {

// A merged token this close to zero has cancelled out.
constexpr double cancel_tolerance = 1e-5;

// Contribution of one species to one equation (rule M): coefficient times the source value
// goes to the unknown's residual sum; `derivative` is the source's ionic-strength derivative.
struct contribution {
    unknown* u = nullptr;
    double coef = 0.0;
    const double* source = nullptr;
    const double* derivative = nullptr;
};

bool near_one(const double c) {
    return std::fabs(c - 1.0) < unit_coef_tolerance;
}
bool near_zero(const double c) {
    return std::fabs(c) < unit_coef_tolerance;
}

std::size_t columns() {
    return unknowns.size() + 1;
}

double* cell(const unknown* row, const unknown* col) {
    return &newton_matrix[static_cast<std::size_t>(row->index) * columns() +
                          static_cast<std::size_t>(col->index)];
}

void add_sum(const double* source, double* target, const double coef) {
    if (near_zero(coef)) {
        return;
    }
    if (near_one(coef)) {
        lists.sum1.push_back({source, target});
    } else {
        lists.sum2.push_back({source, target, coef});
    }
}

void add_jacob(const double* source, double* target, const double coef) {
    if (near_zero(coef)) {
        return;
    }
    if (near_one(coef)) {
        lists.jacob1.push_back({source, target});
    } else {
        lists.jacob2.push_back({source, target, coef});
    }
}

void add_constant(double* target, const double coef) {
    if (near_zero(coef)) {
        return;
    }
    lists.constant.push_back({target, coef});
}

void add_delta(const unknown* phase_unknown, unknown* balance, const double coef) {
    if (near_zero(coef)) {
        return;
    }
    lists.delta.push_back({&step_vector[static_cast<std::size_t>(phase_unknown->index)],
                           &balance->transfer_change, coef});
}

bool debug_prep_on() {
    return debug_prep != 0 && output_file != nullptr;
}

void print_reaction(const reaction& r) {
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        std::fprintf(output_file, "\t%s\t%f\n", r.token[i].species->name.c_str(), r.token[i].coef);
    }
}

// The master whose unknown receives a mass-balance term for element master `m`.
master* balance_master(master* m) {
    if (m != nullptr && m->is_primary && m->species != nullptr &&
        m->species->secondary_master != nullptr) {
        return m->species->secondary_master;
    }
    return m;
}

bool is_water_hplus_or_electron(const master* m) {
    return m->species == hplus_species || m->species == water_species ||
           m->species == electron_species;
}

// The elements of species `s` by valence state (or the -mole_balance composition), with
// moles of element per mole of species.
std::vector<std::pair<master*, double>> species_elements(const species& s) {
    std::vector<std::pair<master*, double>> list;
    auto add = [&list](master* m, const double coef) {
        if (m == nullptr) {
            return;
        }
        for (auto& entry : list) {
            if (entry.first == m) {
                entry.second += coef;
                return;
            }
        }
        list.emplace_back(m, coef);
    };
    if (s.balance_composition) {
        for (const elt_list_entry& e : *s.balance_composition) {
            if (e.element != nullptr) {
                add(e.element->master, e.coef);
            }
        }
        return list;
    }
    const reaction& r = s.secondary_reaction;
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        const species* t = r.token[i].species;
        master* m = t->secondary_master != nullptr ? t->secondary_master : t->primary_master;
        if (m != nullptr) {
            add(m, r.token[i].coef * m->element_coef);
        }
    }
    return list;
}

// The surface-potential unknown of the surface whose master species appears in `r`.
unknown* potential_unknown_of(const reaction& r) {
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        const species* t = r.token[i].species;
        const master* m = t->primary_master != nullptr ? t->primary_master : t->secondary_master;
        if (m == nullptr || m->master_type != type_surf || m->element == nullptr) {
            continue;
        }
        const std::string& site = m->element->name;
        const std::string cb = site.substr(0, site.find('_')) + "_CB";
        for (const std::unique_ptr<unknown>& u : unknowns) {
            if (u->kind == surface_potential && u->name == cb) {
                return u.get();
            }
        }
        return nullptr;
    }
    return nullptr;
}

bool electrostatic_surface() {
    return use.surface.ptr != nullptr && use.surface.ptr->electrostatic;
}

// Index of a potential unknown's charge record in the surface in use; -1 when none.
int charge_index_of(const unknown* potential) {
    const surface* surf = use.surface.ptr;
    if (surf == nullptr || potential->charge_record == nullptr) {
        return -1;
    }
    for (std::size_t j = 0; j < surf->charges.size(); ++j) {
        if (&surf->charges[j] == potential->charge_record) {
            return static_cast<int>(j);
        }
    }
    return -1;
}

// The pure-phase unknown named `name`, searched from the end.
unknown* pure_phase_named(const std::string& name) {
    for (std::size_t i = unknowns.size(); i-- > 0;) {
        if (unknowns[i]->kind == pure_phase_unknown &&
            compare_nocase(unknowns[i]->name, name) == 0) {
            return unknowns[i].get();
        }
    }
    return nullptr;
}

// Matrix terms of one contribution (rule J).
void jacobian_terms(const species& s, const contribution& c) {
    if (c.u->kind == phase_boundary) {
        return;
    }
    const bool water = &s == water_species;
    const bool surface_species = s.species_type == type_surf;
    const bool sorbed = surface_species || s.species_type == type_ex;
    if (!surface_species && !water && mu_unknown != nullptr) {
        add_jacob(c.derivative, cell(c.u, mu_unknown), -c.coef);
    }
    if (mass_oxygen_unknown != nullptr && !sorbed) {
        add_jacob(c.source, cell(c.u, mass_oxygen_unknown), c.coef);
    }
    if (!water) {
        const reaction& r = s.model_reaction;
        for (std::size_t i = 1; i < r.token.size(); ++i) {
            unknown* k = unknown_of_token(r.token[i].species);
            if (k == nullptr) {
                continue;
            }
            add_jacob(c.source, cell(c.u, k), c.coef * r.token[i].coef);
            if (debug_prep_on()) {
                std::fprintf(output_file, "\t\t%-24s%10.3f\t%d\t%d\n", k->name.c_str(),
                             c.coef * r.token[i].coef, c.u->index, k->index);
            }
        }
    }
}

// Diffuse-layer terms of one contribution of an aqueous species (explicit diffuse layer).
void diffuse_layer_jacobian(species& s, const contribution& c, const int record) {
    const surface* surf = use.surface.ptr;
    if (surf == nullptr || s.diffuse_layer.size() != surf->charges.size()) {
        return;
    }
    const bool balance =
        c.u->kind == mass_balance || c.u->kind == hydrogen_mass || c.u->kind == oxygen_mass;
    if (balance && reaction_type_calculation()) {
        if (mass_oxygen_unknown != nullptr) {
            add_jacob(&s.dh2o_moles, cell(c.u, mass_oxygen_unknown), c.coef);
            if (debug_prep_on()) {
                std::fprintf(output_file, "\t\t%-24s%10.3f\t%d\t%d\n", "sum[dn(i,s)/dlnwater]",
                             c.coef, c.u->index, mass_oxygen_unknown->index);
            }
        }
        for (const std::unique_ptr<unknown>& p : unknowns) {
            if (p->kind != surface_potential) {
                continue;
            }
            const int j = charge_index_of(p.get());
            if (j < 0) {
                continue;
            }
            species_diff_layer& dl = s.diffuse_layer[static_cast<std::size_t>(j)];
            add_jacob(&dl.dx_moles, cell(c.u, p.get()), c.coef);
            if (debug_prep_on()) {
                std::fprintf(output_file, "\t\t%-24s%10.3f\t%d\t%d\n", "dg/dlny", c.coef,
                             c.u->index, p->index);
            }
            if (surf->tied_to_phases) {
                for (const std::unique_ptr<unknown>& sites : unknowns) {
                    if (sites->kind == surface_sites && sites->potential == p.get() &&
                        sites->proportional_phase != nullptr) {
                        add_jacob(&dl.dphase_moles, cell(c.u, sites->proportional_phase), c.coef);
                        if (debug_prep_on()) {
                            std::fprintf(output_file, "\t\t%-24s%10.3f\t%d\t%d\n", "dphase", c.coef,
                                         c.u->index, sites->proportional_phase->index);
                        }
                        break;
                    }
                }
            }
        }
    } else if (c.u->kind == surface_potential && record >= 0) {
        species_diff_layer& dl = s.diffuse_layer[static_cast<std::size_t>(record)];
        add_jacob(&dl.dx_moles, cell(c.u, c.u), c.coef);
        for (const std::unique_ptr<unknown>& sites : unknowns) {
            if (sites->kind == surface_sites && sites->potential == c.u &&
                sites->proportional_phase != nullptr) {
                add_jacob(&dl.dphase_moles, cell(c.u, sites->proportional_phase), c.coef);
                break;
            }
        }
        if (mass_oxygen_unknown != nullptr) {
            add_jacob(&dl.dh2o_moles, cell(c.u, mass_oxygen_unknown), c.coef);
            if (debug_prep_on()) {
                std::fprintf(output_file, "\t\t%-24s%10.3f\t%d\t%d\n", "dn(i,s)/dlnwater", c.coef,
                             c.u->index, mass_oxygen_unknown->index);
            }
        }
    }
}

// The contributions of species `s` to the equations, turned into sum and matrix terms.
void species_equations(species& s, const std::vector<std::pair<master*, double>>& elements) {
    const bool aqueous = s.species_type == type_aq || s.species_type == type_hplus ||
                         s.species_type == type_h2o || s.species_type == type_emin;
    const bool charged_aqueous = s.species_type == type_aq || s.species_type == type_hplus;
    const bool layer = explicit_diffuse_layer && use.surface.ptr != nullptr;
    const bool reaction_type = reaction_type_calculation();
    std::vector<contribution> terms;
    auto add = [&terms](unknown* u, const double coef, const double* source,
                        const double* derivative) {
        if (u != nullptr && !near_zero(coef)) {
            terms.push_back({u, coef, source, derivative});
        }
    };
    const double h_minus_2o = s.hydrogen_atoms - 2.0 * s.oxygen_atoms;
    const bool layer_amounts = layer && reaction_type && charged_aqueous;
    const double* balance_source = layer_amounts ? &s.amount_with_layer : &s.moles;
    const double* balance_derivative = layer_amounts ? &s.amount_with_layer_derivative : &s.dg;

    if (aqueous) {
        if (charged_aqueous) {
            add(charge_balance_unknown, s.charge, &s.moles, &s.dg);
            add(alkalinity_unknown, s.alk, &s.moles, &s.dg);
            add(ah2o_unknown, 1.0, &s.moles, &s.dg);
            add(mu_unknown, s.charge * s.charge, &s.moles, &s.dg);
        }
        add(mass_hydrogen_unknown, h_minus_2o, balance_source, balance_derivative);
        add(mass_oxygen_unknown, s.oxygen_atoms, balance_source, balance_derivative);
        if (layer && charged_aqueous && s.diffuse_layer.size() == use.surface.ptr->charges.size()) {
            for (const std::unique_ptr<unknown>& p : unknowns) {
                const int j = p->kind == surface_potential ? charge_index_of(p.get()) : -1;
                if (j >= 0) {
                    species_diff_layer& dl = s.diffuse_layer[static_cast<std::size_t>(j)];
                    add(p.get(), s.charge, &dl.g_moles, &dl.g_moles_derivative);
                }
            }
        }
        for (const auto& [element_master, coef] : elements) {
            master* m = balance_master(element_master);
            if (m == nullptr || is_water_hplus_or_electron(m)) {
                continue;
            }
            unknown* u = unknown_of_master(m);
            if (u == nullptr || u == ph_unknown || u == pe_unknown || u == charge_balance_unknown ||
                u == alkalinity_unknown || u->kind == phase_boundary) {
                continue;
            }
            add(u, coef, balance_source, balance_derivative);
        }
    } else if (s.species_type == type_ex) {
        if (s.primary_master == nullptr || s.primary_master->master_type != type_ex) {
            add(charge_balance_unknown, s.charge, &s.moles, &s.dg);
            add(mass_hydrogen_unknown, h_minus_2o, &s.moles, &s.dg);
            add(mass_oxygen_unknown, s.oxygen_atoms, &s.moles, &s.dg);
            for (const auto& [element_master, coef] : elements) {
                master* m = balance_master(element_master);
                if (m == nullptr || is_water_hplus_or_electron(m)) {
                    continue;
                }
                unknown* u = unknown_of_master(m);
                if (u == nullptr || u == ph_unknown || u == pe_unknown || u == alkalinity_unknown) {
                    continue;
                }
                if (reaction_type || m->master_type == type_ex) {
                    add(u, coef, &s.moles, &s.dg);
                }
            }
        }
    } else if (s.species_type == type_surf) {
        if (!explicit_diffuse_layer) {
            add(charge_balance_unknown, s.charge, &s.moles, &s.dg);
        }
        add(mass_hydrogen_unknown, h_minus_2o, &s.moles, &s.dg);
        add(mass_oxygen_unknown, s.oxygen_atoms, &s.moles, &s.dg);
        for (const auto& [element_master, coef] : elements) {
            master* m = balance_master(element_master);
            if (m == nullptr || is_water_hplus_or_electron(m)) {
                continue;
            }
            unknown* u = unknown_of_master(m);
            if (u == nullptr) {
                continue;
            }
            if (m->master_type == type_surf_psi) {
                if (u->kind == surface_potential) {
                    add(u, s.charge, &s.moles, &s.dg);
                }
                continue;
            }
            if (u == ph_unknown || u == pe_unknown || u == alkalinity_unknown) {
                continue;
            }
            if (reaction_type || m->master_type == type_surf) {
                add(u, coef, &s.moles, &s.dg);
            }
        }
    }

    if (debug_prep_on()) {
        std::fprintf(output_file, "\n\tMass balance summations.\n\n");
    }
    for (const contribution& c : terms) {
        add_sum(c.source, &c.u->residual_sum, c.coef);
        if (debug_prep_on()) {
            std::fprintf(output_file, "\t\t%-24s%10.3f\n", c.u->name.c_str(), c.coef);
        }
    }
    if (debug_prep_on()) {
        std::fprintf(output_file, "\n\tJacobian summations.\n");
    }
    for (const contribution& c : terms) {
        jacobian_terms(s, c);
        if (layer && charged_aqueous) {
            diffuse_layer_jacobian(s, c,
                                   c.u->kind == surface_potential ? charge_index_of(c.u) : -1);
        }
    }
}

// The printing-list entries of species `s` (rule L).
void species_print_entries(species& s, const std::vector<std::pair<master*, double>>& elements) {
    const std::size_t before = species_list.size();
    if (s.species_type == type_ex || s.species_type == type_surf) {
        // The exchange master species stands for the free sites of the mass-action law, not
        // for an amount on the exchanger: like the balances, the totals leave it out.
        if (s.species_type == type_ex && s.primary_master != nullptr &&
            s.primary_master->master_type == type_ex) {
            return;
        }
        const int wanted = s.species_type == type_ex ? type_ex : type_surf;
        for (const auto& [m, coef] : elements) {
            if (m->master_type == wanted) {
                species_list.push_back({m, &s, coef});
            }
        }
        return;
    }
    for (const auto& [element_master, coef] : elements) {
        master* m = balance_master(element_master);
        if (m == nullptr || is_water_hplus_or_electron(m)) {
            continue;
        }
        species_list.push_back({m, &s, coef});
    }
    if (species_list.size() == before && hplus_species != nullptr &&
        hplus_species->primary_master != nullptr) {
        species_list.push_back({hplus_species->primary_master, &s, 0.0});
    }
}

// The element name a printing-list entry is sorted by.
const std::string& sort_name(const species_list_entry& e) {
    const master* m = e.master;
    if (m->is_primary && m->species != nullptr && m->species->secondary_master != nullptr) {
        m = m->species->secondary_master;
    }
    return m->element->name;
}

bool hplus_entry(const species_list_entry& e) {
    return hplus_species != nullptr && e.master->species == hplus_species;
}

void sort_species_list() {
    std::sort(species_list.begin(), species_list.end(),
              [](const species_list_entry& a, const species_list_entry& b) {
                  const bool ha = hplus_entry(a);
                  const bool hb = hplus_entry(b);
                  if (ha != hb) {
                      return ha;
                  }
                  return std::strcmp(sort_name(a).c_str(), sort_name(b).c_str()) < 0;
              });
}

// The unknown receiving the mass transfer of element `e` (H and O to the water unknowns).
unknown* transfer_unknown(const element* e) {
    if (e->name == "H") {
        return mass_hydrogen_unknown;
    }
    if (e->name == "O") {
        return mass_oxygen_unknown;
    }
    return unknown_of_master(balance_master(e->master));
}

// Elements of a formula with hydrogen replaced by hydrogen minus twice oxygen, as the
// "Hydrogen" unknown counts them.
elt_list hydrogen_as_h_minus_2o(const elt_list& list) {
    elt_list out;
    double o = 0.0;
    bool has_h = false;
    for (const elt_list_entry& e : list) {
        if (e.element != nullptr && e.element->name == "O") {
            o += e.coef;
        }
    }
    for (const elt_list_entry& e : list) {
        if (e.element != nullptr && e.element->name == "H") {
            out.push_back({e.element, e.coef - 2.0 * o});
            has_h = true;
        } else {
            out.push_back(e);
        }
    }
    if (!has_h && o != 0.0) {
        out.push_back({element_store("H"), -2.0 * o});
    }
    return out;
}

// Element list of a formula text; empty when it does not parse.
elt_list formula_elements(const std::string& formula) {
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t pos = 0;
    if (!get_elts_in_species(formula, pos, 1.0)) {
        return {};
    }
    return elt_list_from_work();
}

// Saturation-index terms shared by phase boundaries, pure phases and solid solutions:
// residual_sum = log K + target - sum of n log activities; constant entries n.
void phase_index_terms(unknown* x, phase* p, const bool with_target) {
    add_sum(&p->log_k_t, &x->residual_sum, 1.0);
    if (with_target) {
        add_sum(&x->target_si, &x->residual_sum, 1.0);
    }
    const reaction& r = p->model_reaction;
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        species* t = r.token[i].species;
        add_sum(&t->log_act, &x->residual_sum, -r.token[i].coef);
        unknown* k = unknown_of_token(t);
        if (k != nullptr) {
            add_constant(cell(x, k), r.token[i].coef);
        }
    }
}

// Mass-transfer terms of a phase unknown x for the elements of `list`: constant entries
// (minus coefficient) and delta sums.
void transfer_terms(unknown* x, const elt_list& list, const double factor) {
    for (const elt_list_entry& e : hydrogen_as_h_minus_2o(list)) {
        if (e.element == nullptr || e.element->name == "e") {
            continue;
        }
        master* m = e.element->master;
        unknown* u = transfer_unknown(e.element);
        const bool water_element = e.element->name == "H" || e.element->name == "O";
        if (!water_element && (m == nullptr || balance_master(m)->in_model == 0 || u == nullptr)) {
            if (m != nullptr && balance_master(m)->in_model == 0) {
                if (program_state != advection && program_state != transport) {
                    report_warning(format_message("Element in phase, %s, is not in model.",
                                                  e.element->name.c_str()));
                }
                if (m->species != nullptr) {
                    m->species->log_act = -999.9;
                }
            }
            continue;
        }
        if (u == nullptr) {
            continue;
        }
        add_constant(cell(u, x), -factor * e.coef);
        add_delta(x, u, factor * e.coef);
    }
}

void phase_boundary_equations() {
    for (const std::unique_ptr<unknown>& x : unknowns) {
        if (x->kind != phase_boundary) {
            continue;
        }
        if (x->phase == nullptr || !x->phase->in_model) {
            report_error(format_message(
                "Solution does not contain all elements for phase-boundary mineral, %s.",
                x->phase != nullptr ? x->phase->name.c_str() : x->name.c_str()));
            ++input_error_count;
            return;
        }
        phase_index_terms(x.get(), x->phase, true);
    }
}

void pure_phase_equations() {
    const double tc = model_temperature();
    for (const std::unique_ptr<unknown>& x : unknowns) {
        if (x->kind == pure_phase_unknown && x->phase != nullptr &&
            !inside_range(x->phase->data_range, tc)) {
            // It takes no part in the reaction; its line then says "Element not present."
            const temperature_range& r = x->phase->data_range;
            report_warning(format_message(
                "Phase %s has no data at %g C; its data cover %g to %g C. It is left out.",
                x->phase->name.c_str(), tc, r.low_c, r.high_c));
        }
        if (x->kind != pure_phase_unknown || x->phase == nullptr || !x->phase->in_model) {
            continue;
        }
        phase_index_terms(x.get(), x->phase, true);
        elt_list composition = x->phase->composition;
        if (x->pure_phase != nullptr && x->pure_phase->alternative_formula) {
            composition = formula_elements(*x->pure_phase->alternative_formula);
        }
        transfer_terms(x.get(), composition, 1.0);
    }
}

void exchange_phase_equations() {
    exchange* ex = use.exchange.ptr;
    if (ex == nullptr) {
        return;
    }
    for (exchange_component& comp : ex->components) {
        if (!comp.tied_phase) {
            continue;
        }
        unknown* sites = nullptr;
        for (std::size_t i = unknowns.size(); i-- > 0;) {
            if (unknowns[i]->kind == exchanger && unknowns[i]->masters[0] == comp.master) {
                sites = unknowns[i].get();
                break;
            }
        }
        if (sites == nullptr) {
            report_error(format_message("Did not find unknown for master exchange species %s",
                                        comp.master != nullptr && comp.master->species != nullptr
                                            ? comp.master->species->name.c_str()
                                            : comp.formula.c_str()));
            ++input_error_count;
            continue;
        }
        unknown* pp = pure_phase_named(*comp.tied_phase);
        if (pp == nullptr) {
            continue;
        }
        const double per_site = elt_list_coef(comp.formula_elements, comp.master->element->name);
        const double expected = pp->amount * comp.sites_per_reactant * per_site;
        const double actual = elt_list_coef(comp.totals, comp.master->element->name);
        if (std::fabs(expected - actual) > 1e-8) {
            report_error(format_message(
                "Number of sites in exchanger %s (=%e) not consistent with moles calculated from "
                "phase %s (%e).",
                comp.master->element->name.c_str(), actual, pp->name.c_str(), expected));
            ++input_error_count;
        }
        transfer_terms(pp, comp.formula_elements, -comp.sites_per_reactant);
    }
}

void surface_phase_equations() {
    surface* surf = use.surface.ptr;
    if (surf == nullptr) {
        return;
    }
    for (surface_component& comp : surf->components) {
        if (!comp.tied_phase || comp.master == nullptr) {
            continue;
        }
        unknown* sites = nullptr;
        for (std::size_t i = unknowns.size(); i-- > 0;) {
            if (unknowns[i]->kind == surface_sites && unknowns[i]->masters[0] == comp.master) {
                sites = unknowns[i].get();
                break;
            }
        }
        if (sites == nullptr) {
            report_error(format_message("Did not find unknown for master surface species %s",
                                        comp.master->species != nullptr
                                            ? comp.master->species->name.c_str()
                                            : comp.formula.c_str()));
            ++input_error_count;
            continue;
        }
        unknown* pp = pure_phase_named(*comp.tied_phase);
        if (pp == nullptr) {
            continue;
        }
        const elt_list per_site = formula_elements(comp.formula);
        const double expected = pp->amount * comp.sites_per_reactant *
                                elt_list_coef(per_site, comp.master->element->name);
        const double actual = elt_list_coef(comp.totals, comp.master->element->name);
        if (std::fabs(expected - actual) > 1e-8) {
            report_error(format_message(
                "Number of sites in surface %s (=%e) not consistent with moles of phase %s "
                "(=%e).\n%s",
                comp.master->element->name.c_str(), actual, pp->name.c_str(), expected,
                "\tHas equilibrium_phase assemblage been redefined?\n"));
            ++input_error_count;
        }
        transfer_terms(pp, per_site, -comp.sites_per_reactant);
        const std::size_t next = static_cast<std::size_t>(sites->index) + 1;
        if (next < unknowns.size() && unknowns[next]->kind == surface_potential) {
            add_delta(pp, unknowns[next].get(), -1.0);
        }
    }
}

void gas_equations() {
    gas_phase* gas = use.gas_phase.ptr;
    if (gas == nullptr || gas_unknown == nullptr) {
        return;
    }
    const bool fixed_pressure = gas->gas_phase_type == gas_fixed_pressure;
    for (gas_component& comp : gas->components) {
        phase* p = comp.phase;
        if (p == nullptr || !p->in_model) {
            continue;
        }
        if (debug_prep_on()) {
            std::fprintf(output_file, "\n\tMass balance summations %s.\n\n", p->name.c_str());
        }
        const elt_list elements = hydrogen_as_h_minus_2o(p->composition);
        std::vector<std::pair<unknown*, double>> rows;
        for (const elt_list_entry& e : elements) {
            if (e.element == nullptr || e.element->name == "e") {
                continue;
            }
            unknown* u = transfer_unknown(e.element);
            if (u == nullptr) {
                if (e.element->name != "H" && e.element->name != "O") {
                    report_error(
                        format_message("Element needed for gas component, %s, is not in model.",
                                       e.element->name.c_str()));
                    ++input_error_count;
                }
                continue;
            }
            add_sum(&p->working_amount, &u->residual_sum, e.coef);
            if (debug_prep_on()) {
                std::fprintf(output_file, "\t\t%-24s%10.3f\n", u->name.c_str(), e.coef);
            }
            rows.emplace_back(u, e.coef);
        }
        if (fixed_pressure) {
            add_sum(&p->partial_pressure, &gas_unknown->residual_sum, 1.0);
        }
        if (debug_prep_on()) {
            std::fprintf(output_file, "\n\tJacobian summations %s.\n\n", p->name.c_str());
        }
        const reaction& r = p->model_reaction;
        for (const auto& [u, coef] : rows) {
            for (std::size_t i = 1; i < r.token.size(); ++i) {
                species* t = r.token[i].species;
                const master* m =
                    t->secondary_master != nullptr && t->secondary_master->in_model == 1
                        ? t->secondary_master
                        : t->primary_master;
                if (m == nullptr || m->in_model == 0) {
                    report_error(format_message("Element, %s, in phase, %s, is not in model.",
                                                t->name.c_str(), p->name.c_str()));
                    ++input_error_count;
                    continue;
                }
                unknown* k = m->unknown;
                if (k != nullptr) {
                    add_jacob(&p->working_amount, cell(u, k), r.token[i].coef * coef);
                }
            }
            if (fixed_pressure) {
                // d(moles of component)/d(total moles) is the mole fraction.
                add_jacob(&p->mole_fraction, cell(u, gas_unknown), coef);
            }
        }
        if (fixed_pressure) {
            if (debug_prep_on()) {
                std::fprintf(output_file, "\n\tPartial pressure eqn %s.\n\n", p->name.c_str());
            }
            for (std::size_t i = 1; i < r.token.size(); ++i) {
                unknown* k = unknown_of_token(r.token[i].species);
                if (k != nullptr) {
                    add_jacob(&p->partial_pressure, cell(gas_unknown, k), r.token[i].coef);
                }
            }
        }
    }
}

void s_s_equations() {
    for (const std::unique_ptr<unknown>& x : unknowns) {
        if (x->kind != solid_solution_total || x->phase == nullptr || !x->phase->in_model) {
            continue;
        }
        phase* p = x->phase;
        phase_index_terms(x.get(), p, false);
        add_sum(&p->log_mole_fraction, &x->residual_sum, 1.0);
        add_sum(&p->log_lambda, &x->residual_sum, 1.0);
        // Columns of the components of the same solid solution: derivatives of
        // ln(mole fraction x activity coefficient), stored negated in d_own and d_other.
        const s_s* ss = x->solid_solution;
        const int first = x->index - x->component_index;
        for (std::size_t j = 0; j < ss->components.size(); ++j) {
            const std::size_t col = static_cast<std::size_t>(first) + j;
            if (col >= unknowns.size()) {
                break;
            }
            const double* source =
                static_cast<int>(j) == x->component_index ? &p->d_own : &p->d_other;
            add_jacob(source, cell(x.get(), unknowns[col].get()), -1.0);
        }
        transfer_terms(x.get(), p->composition, 1.0);
    }
}

// Reverses the sign of the log K of `r`, its tables included.
void negate_log_k(reaction& r) {
    for (double& v : r.logk) {
        v = -v;
    }
    for (log_k_table_term& t : r.tables) {
        t.coef = -t.coef;
    }
}

// Says in the log file which species and phases the model leaves out because the
// temperature lies outside the range of their data.
void log_left_out_entries(const std::vector<const std::string*>& names, const double tc) {
    if (names.empty() || !pr_logfile || log_file == nullptr) {
        return;
    }
    std::fprintf(log_file, "Left out at %g C, outside the temperature range of their data:", tc);
    for (const std::string* name : names) {
        std::fprintf(log_file, " %s", name->c_str());
    }
    std::fprintf(log_file, "\n");
    std::fflush(log_file);
}

}  // namespace

void reaction_add(reaction& target, const reaction& r, const double factor) {
    if (target.token.empty()) {
        for (std::size_t i = 0; i < logk_count; ++i) {
            target.logk[i] = factor * r.logk[i];
        }
        target.tables.clear();
        add_log_k_tables(target.tables, r.tables, factor);
        for (const reaction_token& t : r.token) {
            target.token.push_back({t.species, factor * t.coef});
        }
        return;
    }
    for (std::size_t i = 0; i < logk_count; ++i) {
        target.logk[i] += factor * r.logk[i];
    }
    add_log_k_tables(target.tables, r.tables, factor);
    for (const reaction_token& t : r.token) {
        target.token.push_back({t.species, factor * t.coef});
    }
}

void reaction_combine(reaction& r) {
    if (r.token.size() < 2) {
        return;
    }
    std::vector<reaction_token> merged;
    merged.reserve(r.token.size());
    merged.push_back(r.token[0]);
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        bool found = false;
        for (std::size_t j = 1; j < merged.size(); ++j) {
            if (merged[j].species == r.token[i].species) {
                merged[j].coef += r.token[i].coef;
                found = true;
                break;
            }
        }
        if (!found) {
            merged.push_back(r.token[i]);
        }
    }
    r.token.clear();
    r.token.push_back(merged[0]);
    for (std::size_t j = 1; j < merged.size(); ++j) {
        if (std::fabs(merged[j].coef) >= cancel_tolerance) {
            r.token.push_back(merged[j]);
        }
    }
}

double reaction_species_coef(const reaction& r, const species* s) {
    double coef = 0.0;
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        if (r.token[i].species == s) {
            coef += r.token[i].coef;
        }
    }
    return coef;
}

bool rewrite_to_model(reaction& r, const bool electrons) {
    for (int pass = 0; pass < 20; ++pass) {
        reaction next = r;
        bool replaced = false;
        for (std::size_t i = 1; i < r.token.size(); ++i) {
            const species* t = r.token[i].species;
            const master* m = t->secondary_master;
            if (m == nullptr || m->in_model != 2) {
                continue;
            }
            // A species that is the primary master species of an element in the model (H2O,
            // H+ in reaction calculations) is known directly; its valence state, rewritten
            // through the primary one, would only replace it by itself.
            if (t->primary_master != nullptr && t->primary_master->in_model == 1) {
                continue;
            }
            const double coef = r.token[i].coef;
            reaction_add(next, m->working_reaction, coef);
            if (electrons && electron_species != nullptr) {
                const double ce = reaction_species_coef(m->working_reaction, electron_species);
                if (ce != 0.0 && m->redox != nullptr) {
                    reaction_add(next, *m->redox, ce * coef);
                }
            }
            replaced = true;
        }
        if (!replaced) {
            return true;
        }
        reaction_combine(next);
        r = std::move(next);
    }
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        const species* t = r.token[i].species;
        const master* m = t->secondary_master;
        if (m != nullptr && m->in_model == 2 &&
            (t->primary_master == nullptr || t->primary_master->in_model != 1)) {
            return false;
        }
    }
    return true;
}

bool combine_valence_states(master& b, const master& a) {
    const master* primary = b.element != nullptr ? b.element->primary : nullptr;
    const master* primary_a = a.element != nullptr ? a.element->primary : nullptr;
    if (primary == nullptr || primary != primary_a) {
        report_error(format_message("All redox states must be for the same element. %s\t%s.",
                                    b.element != nullptr ? b.element->name.c_str() : "",
                                    a.element != nullptr ? a.element->name.c_str() : ""));
        ++input_error_count;
        return false;
    }
    const species* p = primary->species;
    const double coef_b = reaction_species_coef(b.primary_reaction, p);
    const double coef_a = reaction_species_coef(a.primary_reaction, p);
    if (std::fabs(coef_b) <= 1e-9 || std::fabs(coef_a) <= 1e-9) {
        report_error(format_message(
            "One of these equations does not contain master species for element, %s or %s.",
            b.element->name.c_str(), a.element->name.c_str()));
        ++input_error_count;
        return false;
    }
    reaction r = b.primary_reaction;
    reaction_add(r, a.primary_reaction, -coef_b / coef_a);
    reaction_combine(r);
    b.working_reaction = std::move(r);
    return true;
}

void prepare_redox_couples() {
    for (species* s : {hplus_species, water_species}) {
        if (s == nullptr || s->primary_master == nullptr) {
            continue;
        }
        master* primary = s->primary_master;
        for (const std::unique_ptr<master>& m : master_table) {
            if (m.get() != primary && m->in_model == 0 && m->element != nullptr &&
                m->element->primary == primary) {
                m->in_model = 2;
                m->redox = primary->redox;
            }
        }
    }
    for (redox_couple& couple : working_redox_couples) {
        if (compare_nocase(couple.name, "pe") == 0) {
            couple.reaction = electron_species != nullptr ? electron_species->reaction : reaction{};
            continue;
        }
        const std::size_t slash = couple.name.find('/');
        master* m1 = master_find(couple.name.substr(0, slash));
        master* m2 =
            slash == std::string::npos ? nullptr : master_find(couple.name.substr(slash + 1));
        if (m1 == nullptr || m2 == nullptr) {
            report_error(format_message("Can not find master species for redox couple, %s.",
                                        couple.name.c_str()),
                         true);
        }
        // Combine the half-reactions so that the element's primary species cancels, then
        // write the result as a reaction of e-.
        master scratch = *m1;
        if (!combine_valence_states(scratch, *m2)) {
            report_error(format_message("Analytical data missing for redox couple, %s.",
                                        couple.name.c_str()),
                         true);
        }
        reaction r = scratch.working_reaction;
        const double ce0 = r.token[0].species == electron_species ? r.token[0].coef : 0.0;
        const double ce = ce0 + reaction_species_coef(r, electron_species);
        if (electron_species == nullptr || std::fabs(ce) < 1e-9) {
            report_error(format_message("Analytical data missing for redox couple, %s.",
                                        couple.name.c_str()),
                         true);
        }
        // Scale so that e- carries -1 and put it first.
        const double factor = -1.0 / ce;
        reaction e_form;
        e_form.token.push_back({electron_species, -1.0});
        for (std::size_t i = 0; i < logk_count; ++i) {
            e_form.logk[i] = factor * r.logk[i];
        }
        add_log_k_tables(e_form.tables, r.tables, factor);
        for (const reaction_token& t : r.token) {
            if (t.species != electron_species) {
                e_form.token.push_back({t.species, factor * t.coef});
            }
        }
        reaction_combine(e_form);
        for (std::size_t i = 1; i < e_form.token.size(); ++i) {
            const species* t = e_form.token[i].species;
            const bool in = (t->primary_master != nullptr && t->primary_master->in_model == 1) ||
                            (t->secondary_master != nullptr && t->secondary_master->in_model != 0);
            if (!in) {
                report_error(format_message("Analytical data missing for redox couple, %s.",
                                            couple.name.c_str()),
                             true);
            }
        }
        couple.reaction = std::move(e_form);
    }
    for (redox_couple& couple : working_redox_couples) {
        if (!rewrite_to_model(couple.reaction, true)) {
            report_error(
                format_message("Could not rewrite redox couple equation for %s\n\tPossibly a "
                               "circular definition of redox.",
                               couple.name.c_str()),
                true);
        }
    }
}

double model_temperature() {
    return use.solution.ptr != nullptr ? use.solution.ptr->temp_c : calc_tc;
}

bool species_in_model(const reaction& r) {
    if (r.token.empty()) {
        return false;
    }
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        const species* t = r.token[i].species;
        const bool primary = t->primary_master != nullptr && t->primary_master->in_model == 1;
        const bool secondary = t->secondary_master != nullptr && t->secondary_master->in_model != 0;
        if (!primary && !secondary) {
            return false;
        }
    }
    return true;
}

unknown* unknown_of_token(const species* t) {
    const master* m = t->secondary_master != nullptr && t->secondary_master->in_model == 1
                          ? t->secondary_master
                          : t->primary_master;
    return m != nullptr ? m->unknown : nullptr;
}

unknown* unknown_of_master(const master* m) {
    if (m == nullptr || m->in_model == 0) {
        return nullptr;
    }
    return m->unknown;
}

void build_equations() {
    if (hplus_species == nullptr || electron_species == nullptr || water_species == nullptr) {
        report_error("Data base is missing H+, H2O, or e- species.");
        ++input_error_count;
        return;
    }
    lists = equation_lists{};
    pitzer_forget_model();
    lists.sum1.reserve(500);
    lists.sum2.reserve(500);
    lists.jacob1.reserve(500);
    lists.jacob2.reserve(500);
    lists.constant.reserve(50);
    lists.delta.reserve(50);
    model_species.clear();
    model_species.reserve(500);
    species_list.clear();
    species_list.reserve(2500);

    const bool layer = explicit_diffuse_layer && use.surface.ptr != nullptr;
    const double tc = model_temperature();
    std::vector<const std::string*> left_out;  // entries outside the range of their data
    for (const std::unique_ptr<species>& sp : species_table) {
        species& s = *sp;
        s.in_model = false;
        const int type = s.species_type;
        if (type != type_aq && type != type_hplus && type != type_h2o && type != type_emin &&
            type != type_ex && type != type_surf) {
            continue;
        }
        if (!species_in_model(s.secondary_reaction)) {
            continue;
        }
        if (!inside_range(s.data_range, tc) && &s != hplus_species && &s != water_species &&
            &s != electron_species) {
            left_out.push_back(&s.name);
            continue;
        }
        s.in_model = true;
        model_species.push_back(&s);
        reaction r = s.secondary_reaction;
        if (!rewrite_to_model(r, true)) {
            report_error(
                format_message("Could not reduce equation to primary and secondary species that "
                               "are in the model\n\tSpecies: %s.",
                               s.name.c_str()),
                true);
        }
        auto elements = species_elements(s);
        if (type == type_surf && electrostatic_surface()) {
            double z_sum = 0.0;
            for (std::size_t i = 1; i < r.token.size(); ++i) {
                const int t = r.token[i].species->species_type;
                if (t == type_aq || t == type_hplus || t == type_emin) {
                    z_sum += r.token[i].species->charge * r.token[i].coef;
                }
            }
            unknown* potential = potential_unknown_of(r);
            if (potential == nullptr || potential->masters.empty()) {
                report_error(
                    format_message("Could not reduce equation to primary and secondary species "
                                   "that are in the model\n\tSpecies: %s.",
                                   s.name.c_str()),
                    true);
            }
            master* psi = potential->masters[0];
            r.token.push_back({psi->species, -2.0 * z_sum});
            reaction_combine(r);
            elements.emplace_back(psi, 1.0);
        }
        s.model_reaction = std::move(r);
        if (layer && (type == type_aq || type == type_hplus) &&
            s.diffuse_layer.size() != use.surface.ptr->charges.size()) {
            s.diffuse_layer.assign(use.surface.ptr->charges.size(), species_diff_layer{});
        }
        if (debug_prep_on()) {
            std::fprintf(output_file, "\nSpecies: %s\n", s.name.c_str());
            print_reaction(s.model_reaction);
        }
        species_equations(s, elements);
        species_print_entries(s, elements);
    }

    if (layer && reaction_type_calculation() && mass_oxygen_unknown != nullptr &&
        kg_per_mole_water > 0.0) {
        for (const std::unique_ptr<unknown>& p : unknowns) {
            if (p->kind == surface_potential && p->charge_record != nullptr) {
                add_sum(&p->charge_record->mass_water, &mass_oxygen_unknown->residual_sum,
                        1.0 / kg_per_mole_water);
            }
        }
    }

    const reaction* default_couple = nullptr;
    if (use.solution.ptr != nullptr && !working_redox_couples.empty()) {
        int d = use.solution.ptr->default_redox;
        if (d < 0 || d >= static_cast<int>(working_redox_couples.size())) {
            d = 0;
        }
        default_couple = &working_redox_couples[static_cast<std::size_t>(d)].reaction;
    }
    for (const std::unique_ptr<phase>& pp : phase_table) {
        phase& p = *pp;
        p.in_model = false;
        if (!species_in_model(p.secondary_reaction)) {
            continue;
        }
        if (!inside_range(p.data_range, tc)) {
            left_out.push_back(&p.name);
            continue;
        }
        p.in_model = true;
        reaction r = p.secondary_reaction;
        // The phase's log K is a dissolution constant; the rewriting adds association
        // reactions, so it runs with the sign of log K reversed.
        negate_log_k(r);
        const double ce = reaction_species_coef(r, electron_species);
        if (ce != 0.0 && default_couple != nullptr) {
            reaction_add(r, *default_couple, ce);
            reaction_combine(r);
        }
        if (!rewrite_to_model(r, true)) {
            report_error(
                format_message("Could not reduce equation to primary and secondary species that "
                               "are in the model\n\tSpecies: %s.",
                               p.name.c_str()),
                true);
        }
        negate_log_k(r);
        p.model_reaction = std::move(r);
        if (debug_prep_on()) {
            std::fprintf(output_file, "\nPhase: %s\n", p.name.c_str());
            print_reaction(p.model_reaction);
        }
    }

    log_left_out_entries(left_out, tc);
    phase_boundary_equations();
    pure_phase_equations();
    exchange_phase_equations();
    surface_phase_equations();
    gas_equations();
    s_s_equations();

    sort_species_list();
    if (debug_prep_on()) {
        std::fprintf(output_file, "\t\tjacob1 %d\n", static_cast<int>(lists.jacob1.size()));
        std::fprintf(output_file, "\t\tjacob2 %d\n", static_cast<int>(lists.jacob2.size()));
    }
    if (reaction_type_calculation()) {
        record_model();
    }
}

void rebuild_equations() {
    for (const std::unique_ptr<master>& m : master_table) {
        if (m->in_model != 0) {
            m->working_reaction = m->primary_reaction;
        }
    }
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != mass_balance || u->masters.size() < 2) {
            continue;
        }
        if (u->masters[0]->species->primary_master == nullptr) {
            for (std::size_t j = 1; j < u->masters.size(); ++j) {
                combine_valence_states(*u->masters[j], *u->masters[0]);
            }
        }
    }
    prepare_redox_couples();
    if (input_error_count > 0) {
        report_error("Program terminating due to input errors.", true);
    }
    build_equations();
    same_model = false;
    update_log_k(calc_tc);
}

void sort_species_list_for_print() {
    // Every printed result sorts the list: the names are ranked once, so that the sort
    // compares integers. Entries of one element share its name (the same string), so the
    // distinct names are the few distinct strings; their ranks order as the names do, and the
    // sort makes the same comparisons, giving the same order, as comparing names would.
    static std::vector<const std::string*> names;
    names.clear();
    const auto rank_of = [](const std::string* name) {
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    for (const species_list_entry& e : species_list) {
        const std::string* name = &sort_name(e);
        if (rank_of(name) == static_cast<int>(names.size())) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
        return std::strcmp(a->c_str(), b->c_str()) < 0;
    });
    // Equal names (were two records ever to carry one) share a rank, as they compare equal.
    static std::vector<int> ranks;
    ranks.assign(names.size(), 0);
    for (std::size_t i = 1; i < names.size(); ++i) {
        ranks[i] = *names[i] == *names[i - 1] ? ranks[i - 1] : static_cast<int>(i);
    }
    for (species_list_entry& e : species_list) {
        e.print_rank = ranks[static_cast<std::size_t>(rank_of(&sort_name(e)))];
    }
    std::sort(species_list.begin(), species_list.end(),
              [](const species_list_entry& a, const species_list_entry& b) {
                  const bool ha = hplus_entry(a);
                  const bool hb = hplus_entry(b);
                  if (ha != hb) {
                      return ha;
                  }
                  if (a.print_rank != b.print_rank) {
                      return a.print_rank < b.print_rank;
                  }
                  return a.species->log_molal > b.species->log_molal;
              });
}

}  // namespace vorlian
