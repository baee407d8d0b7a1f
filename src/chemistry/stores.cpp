// The thermodynamic stores: elements, species, master species, phases and named log K
// expressions, with their name indexes and the special species references.
#include <algorithm>

#include "chemistry/thermo.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Owns each thermodynamic record through a table of unique_ptr and finds it by name through a map
// of raw pointers, so a record keeps its address while its table is sorted, erased from or grown.
// The store functions look a name up, then reset the record in place or append a new one and index
// it. Master species take a second route: master_find_exact scans the table by exact name, while
// master_map holds one record per lower-case name, and removed masters move to retired_masters.
// init_chemistry_stores has to empty tables and maps together, since the map pointers die with the
// records.
std::vector<std::unique_ptr<element>> element_table;
std::unordered_map<std::string, element*> element_map;
std::vector<std::unique_ptr<species>> species_table;
std::unordered_map<std::string, species*> species_map;
std::vector<std::unique_ptr<master>> master_table;
std::unordered_map<std::string, master*> master_map;
std::vector<std::unique_ptr<phase>> phase_table;
std::unordered_map<std::string, phase*> phase_map;
std::vector<std::unique_ptr<logk>> logk_table;
std::unordered_map<std::string, logk*> logk_map;
std::vector<std::unique_ptr<master>> retired_masters;
species* hplus_species = nullptr;
species* h3oplus_species = nullptr;
species* electron_species = nullptr;
species* water_species = nullptr;
species* h2_species = nullptr;
species* o2_species = nullptr;
species* carbonate_species = nullptr;
std::vector<double> llnl_temperatures;
std::vector<double> llnl_adh;
std::vector<double> llnl_bdh;
std::vector<double> llnl_bdot;
std::vector<double> llnl_co2_coefs;
std::vector<pitzer_parameter> pitzer_parameters;
pitzer_terms pitzer_aphi{};
bool pitzer_aphi_given = false;
bool pitzer_defined = false;
// The one Pitzer flag that starts true; init_chemistry_stores repeats this and the other start
// values, so a changed default has to be changed in both places.
bool pitzer_e_theta_on = true;
bool pitzer_range_given = false;
double pitzer_temperature_min = 0.0;
double pitzer_temperature_max = 0.0;

namespace {

// The element name a master species is known by (empty for an incomplete record).
const std::string& master_name(const master& m) {
    // Static because the function returns a reference, which must outlive the call when the record
    // has no element.
    static const std::string none;
    return m.element != nullptr ? m.element->name : none;
}

// Species that name `m` as their master lose that reference: the consistency pass sets these
// links afresh from the master table, and a redefined master may name another species.
void clear_species_links(const master* m) {
    // Scans the whole species table, because several species may point at the same master and the
    // master itself records only one species. Both links are tested separately, as one species can
    // hold m in either.
    for (const std::unique_ptr<species>& s : species_table) {
        if (s->primary_master == m) {
            s->primary_master = nullptr;
        }
        if (s->secondary_master == m) {
            s->secondary_master = nullptr;
        }
    }
}

// Points the lower-case index entry `key` at some remaining master of that name, or removes it.
void reindex_master(const std::string& key) {
    // Erased first because try_emplace leaves an existing entry alone. The caller has already
    // taken the removed master out of master_table, so the scan cannot pick it again. With masters
    // CO and Co sharing the key "co", removing CO makes the entry point at Co; with no namesake
    // left the key stays absent.
    master_map.erase(key);
    for (const std::unique_ptr<master>& m : master_table) {
        if (str_tolower(master_name(*m)) == key) {
            master_map.try_emplace(key, m.get());
            return;
        }
    }
}

}  // namespace

void init_chemistry_work() {
    work_elt_list.clear();
    paren_depth = 0;
    work_reaction_clear();
}

// The values set here match the initializers in the structs, and a working field added to species,
// phase or master needs a line here too, or its last value carries over into the next run. Names,
// log K data, compositions and reactions are left alone.
void clear_working_values() {
    for (const std::unique_ptr<species>& s : species_table) {
        s->in_model = false;
        s->log_act = 0.0;
        s->log_molal = 0.0;
        s->log_gamma = 0.0;
        s->log_k_t = 0.0;
        s->moles = 0.0;
        s->dg = 0.0;
        s->amount_with_layer = 0.0;
        s->amount_with_layer_derivative = 0.0;
        s->dh2o_moles = 0.0;
        // The entries hold indexes into the charge records of the surface in use, so they mean
        // nothing for another surface.
        s->diffuse_layer.clear();
    }
    for (const std::unique_ptr<phase>& p : phase_table) {
        p->in_model = false;
        p->log_k_t = 0.0;
        p->working_amount = 0.0;
        p->mole_fraction = 0.0;
        p->log_mole_fraction = 0.0;
        p->log_lambda = 0.0;
        p->d_own = 0.0;
        p->d_other = 0.0;
        p->partial_pressure = 0.0;
    }
    // Retired masters are reset as well, since pointers to them may still be held.
    for (const auto* table : {&master_table, &retired_masters}) {
        for (const std::unique_ptr<master>& m : *table) {
            m->in_model = 0;
            m->saved_model = false;
            m->total = 0.0;
            m->element_total = 0.0;
            // This link and the redox link point into the solver's own data, which does not belong
            // to the stores, so they must not outlast the run that set them.
            m->unknown = nullptr;
            m->redox = nullptr;
            m->isotope_value = 0.0;
            m->isotope_value_uncertainty = 0.0;
            m->ratio_set = false;
        }
    }
}

void init_chemistry_stores() {
    element_table.clear();
    element_map.clear();
    species_table.clear();
    species_map.clear();
    master_table.clear();
    master_map.clear();
    phase_table.clear();
    phase_map.clear();
    logk_table.clear();
    logk_map.clear();
    retired_masters.clear();
    // These point into species_table, whose records have just been freed.
    hplus_species = nullptr;
    h3oplus_species = nullptr;
    electron_species = nullptr;
    water_species = nullptr;
    h2_species = nullptr;
    o2_species = nullptr;
    carbonate_species = nullptr;
    llnl_temperatures.clear();
    llnl_adh.clear();
    llnl_bdh.clear();
    llnl_bdot.clear();
    llnl_co2_coefs.clear();
    pitzer_parameters.clear();
    pitzer_aphi = pitzer_terms{};
    pitzer_aphi_given = false;
    pitzer_defined = false;
    pitzer_e_theta_on = true;
    pitzer_range_given = false;
    pitzer_temperature_min = 0.0;
    pitzer_temperature_max = 0.0;
    init_chemistry_work();

    // -add_constant adds multiples of this expression, whose log K is 1.
    std::string name = "XconstantX";
    // Must follow the clearing of logk_map, or the lookup could return a freed record. The name is
    // a variable because logk_store lowers it in place, so the expression is stored as
    // "xconstantx". With log K 1, a coefficient of 2.5 adds 2.5 to a log K.
    logk* const constant = logk_store(name, false);
    constant->log_k_data[logk_25] = 1.0;
}

element* element_store(const std::string& name) {
    // The lookup respects case, so names that differ only in case become separate elements.
    const auto found = element_map.find(name);
    if (found != element_map.end()) {
        return found->second;
    }
    element_table.push_back(std::make_unique<element>());
    element* const elt = element_table.back().get();
    elt->name = name;
    element_map.try_emplace(name, elt);
    return elt;
}

species* species_store(const std::string& name, const double charge, const bool replace) {
    species* s = nullptr;
    const auto found = species_map.find(name);
    if (found != species_map.end()) {
        s = found->second;
        // The existing record wins here and the charge passed in is ignored.
        if (!replace) {
            return s;
        }
        *s = species{};
    } else {
        species_table.push_back(std::make_unique<species>());
        s = species_table.back().get();
        species_map.try_emplace(name, s);
    }
    // Set after the branches because the reset has blanked the name. The reset also drops the
    // master links, the reactions and the working values of the old definition.
    s->name = name;
    s->charge = charge;
    return s;
}

species* species_find(const std::string& name) {
    const auto found = species_map.find(name);
    return found == species_map.end() ? nullptr : found->second;
}

phase* phase_store(const std::string& name) {
    const std::string key = str_tolower(name);
    phase* p = nullptr;
    // The map key is the lower-case name while the record keeps the spelling of the latest
    // definition, so redefining "calcite" as "Calcite" reuses the record and changes only the name
    // shown.
    const auto found = phase_map.find(key);
    if (found != phase_map.end()) {
        p = found->second;
        *p = phase{};
    } else {
        phase_table.push_back(std::make_unique<phase>());
        p = phase_table.back().get();
        phase_map.try_emplace(key, p);
    }
    p->name = name;
    return p;
}

phase* phase_find(const std::string& name, int& index, const bool report) {
    index = -1;
    const auto found = phase_map.find(str_tolower(name));
    if (found == phase_map.end()) {
        if (report) {
            next_message_detail = did_you_mean(name, phase_names());
            report_error(format_message("Could not find phase in list, %s.", name.c_str()));
        }
        return nullptr;
    }
    // The map gives the record but not its place, so the position is searched for on each call. It
    // holds only until the phase table is next sorted.
    for (std::size_t i = 0; i < phase_table.size(); ++i) {
        if (phase_table[i].get() == found->second) {
            index = static_cast<int>(i);
            break;
        }
    }
    return found->second;
}

phase* phase_find(const std::string& name) {
    const auto found = phase_map.find(str_tolower(name));
    return found == phase_map.end() ? nullptr : found->second;
}

logk* logk_store(std::string& name, const bool replace) {
    // The caller's string is changed too, so the key, the stored name and the caller's copy agree.
    to_lower(name);
    logk* l = nullptr;
    const auto found = logk_map.find(name);
    if (found != logk_map.end()) {
        l = found->second;
        if (!replace) {
            return l;
        }
        *l = logk{};
    } else {
        logk_table.push_back(std::make_unique<logk>());
        l = logk_table.back().get();
        logk_map.try_emplace(name, l);
    }
    l->name = name;
    return l;
}

logk* logk_find(std::string& name) {
    to_lower(name);
    const auto found = logk_map.find(name);
    return found == logk_map.end() ? nullptr : found->second;
}

master* master_define(const std::string& element_name) {
    // Overwritten by master_find_exact in either case; it is used as a position only when a master
    // was found.
    int index = -999;
    master* m = master_find_exact(element_name, index);
    if (m != nullptr) {
        // Redefinition in place: every pointer to the record stays valid, and the new
        // definition goes to the end of the table like a new one.
        clear_species_links(m);
        *m = master{};
        // The pointer is moved out before the erase, which would otherwise destroy the record.
        // Redefining B in the table A, B, C (index 1) leaves A, C, B. The address in m does not
        // change, so the existing master_map entry needs no update.
        std::unique_ptr<master> moved = std::move(master_table[static_cast<std::size_t>(index)]);
        master_table.erase(master_table.begin() + index);
        master_table.push_back(std::move(moved));
    } else {
        master_table.push_back(std::make_unique<master>());
        m = master_table.back().get();
        // If a master whose name differs only in case is already indexed, try_emplace keeps that
        // one, and the new record is reachable through master_find_exact alone.
        master_map.try_emplace(str_tolower(element_name), m);
    }
    // Needed in both branches: the reset cleared the element link, and without it master_name
    // returns an empty string and no later lookup finds this master.
    m->element = element_store(element_name);
    return m;
}

bool master_remove(const std::string& element_name) {
    int index = -999;
    master* const m = master_find_exact(element_name, index);
    if (m == nullptr) {
        return false;
    }
    // Both links are checked on every element, because a valence state such as Fe(3) refers to the
    // primary master of Fe as well as to its own.
    for (const std::unique_ptr<element>& elt : element_table) {
        if (elt->master == m) {
            elt->master = nullptr;
        }
        if (elt->primary == m) {
            elt->primary = nullptr;
        }
    }
    clear_species_links(m);
    // Ownership passes to retired_masters before the erase, which then removes only an empty
    // pointer.
    retired_masters.push_back(std::move(master_table[static_cast<std::size_t>(index)]));
    master_table.erase(master_table.begin() + index);
    const std::string key = str_tolower(element_name);
    const auto found = master_map.find(key);
    // The index entry may belong to a master whose name differs only in case; it is then left as
    // it is.
    if (found != master_map.end() && found->second == m) {
        reindex_master(key);
    }
    return true;
}

master* master_find(const std::string& element_name) {
    const auto found = master_map.find(str_tolower(element_name));
    return found == master_map.end() ? nullptr : found->second;
}

master* master_find_primary(const std::string& name) {
    std::size_t pos = 0;
    std::string element_part;
    master* m = nullptr;
    // For "Fe(3)" get_elt stops at the parenthesis and yields "Fe", which is looked up ignoring
    // case. A name that cannot be read leaves m null and ends in the same error as an unknown
    // element.
    if (get_elt(name, pos, element_part)) {
        m = master_find(element_part);
    }
    if (m == nullptr) {
        report_error(format_message("Could not find primary master species for %s.", name.c_str()));
        ++input_error_count;
    }
    return m;
}

master* master_find_exact(const std::string& element_name, int& index) {
    // A linear scan, since master_map folds case and cannot tell two such names apart. The index
    // returned is good only until the table is next sorted, erased from or reordered by
    // master_define.
    for (std::size_t i = 0; i < master_table.size(); ++i) {
        if (master_name(*master_table[i]) == element_name) {
            index = static_cast<int>(i);
            return master_table[i].get();
        }
    }
    index = -999;
    return nullptr;
}

// Only the owning pointers are swapped, so the maps and all links between records stay valid, but
// positions obtained earlier do not. The log K table is left in input order.
void sort_thermo_tables() {
    std::stable_sort(element_table.begin(), element_table.end(),
                     [](const std::unique_ptr<element>& a, const std::unique_ptr<element>& b) {
                         return a->name < b->name;
                     });
    std::stable_sort(species_table.begin(), species_table.end(),
                     [](const std::unique_ptr<species>& a, const std::unique_ptr<species>& b) {
                         return a->name < b->name;
                     });
    // Names that compare equal ignoring case keep their relative order because the sort is stable.
    // Going through master_name lets a record without an element be compared too.
    std::stable_sort(master_table.begin(), master_table.end(),
                     [](const std::unique_ptr<master>& a, const std::unique_ptr<master>& b) {
                         return compare_nocase(master_name(*a), master_name(*b)) < 0;
                     });
    std::stable_sort(phase_table.begin(), phase_table.end(),
                     [](const std::unique_ptr<phase>& a, const std::unique_ptr<phase>& b) {
                         return compare_nocase(a->name, b->name) < 0;
                     });
}

std::vector<std::string> master_names() {
    std::vector<std::string> names;
    for (const std::unique_ptr<master>& m : master_table) {
        // A master without an element has no name to suggest.
        if (m->element != nullptr) {
            names.push_back(m->element->name);
        }
    }
    return names;
}

std::vector<std::string> phase_names() {
    std::vector<std::string> names;
    for (const std::unique_ptr<phase>& p : phase_table) {
        names.push_back(p->name);
    }
    return names;
}

std::vector<std::string> logk_names() {
    std::vector<std::string> names;
    for (const std::unique_ptr<logk>& k : logk_table) {
        names.push_back(k->name);
    }
    return names;
}

}  // namespace vorlian
