// Conversion of a data0 set into the database: choice of species, minerals and gases,
// reactions rewritten in master species, corrections, and the fitted log K expressions.
//
// Every species X is carried as an expansion G(X) = sum c_i G(S_i) + F(T), where G is
// -(Gibbs energy of formation)/(RT ln 10), so that log K of any reaction is the sum of G over
// its products minus the sum over its reactants. A data0 reaction "X + ... = ..." with log K
// gives G(X) = sum (products - reactants) - log K. Expanding down to the data0 basis species
// (with O2(g) replaced through the eh reaction 2 H2O = O2(g) + 4 H+ + 4 e-) and then changing
// the basis to the database's primary master species gives every species and phase in one
// common basis, in which the log K of any written reaction follows from the offsets F.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "data0/data0.h"
#include "data0/internal.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Electron coefficients below this are rounding of the 4-decimal data0 coefficients.
constexpr double electron_tolerance = 1e-6;

// Element and charge balance of a written reaction. The reader of the database accepts
// 1e-9; data0 coefficients are exact decimals, so the sums are far inside that.
constexpr double balance_tolerance = 1e-9;

// Terms whose coefficient is below this after combination are dropped.
constexpr double zero_coefficient = 1e-9;

constexpr double kelvin_offset = 273.15;

// Largest difference between the written log K and a grid value: an entry whose expression
// misses its grid by more is written with the grid itself. 0.001 is the precision to which
// log K is quoted; a misfit of 0.006 in Quartz alone moves the pH of a quartz- and
// feldspar-buffered water at 250 C by 0.016.
constexpr double round_trip_tolerance = 0.001;

struct expansion {
    linear_sum terms;     // species (data0 names) and coefficients
    log_k_grid offset{};  // F on the grid
};

// A master species of the database.
struct master_info {
    std::string data0_name;  // data0 species
    std::string name;        // database species name
    std::string element;     // element part, "Fe" for Fe(3)
    bool primary = false;    // primary master species of its element
};

struct conversion {
    const data0_set* data = nullptr;                    // the parsed data0 file
    std::map<std::string, const data0_entry*> aqueous;  // aqueous entries by data0 name
    std::map<std::string, expansion> basis_cache;       // expansions in data0 basis species
    std::map<std::string, expansion> primary_cache;     // expansions in primary masters
    std::set<std::string> visiting;                     // reactions being expanded
    std::map<std::string, expansion> basis_in_primary;  // data0 basis species in primaries
    std::map<std::string, master_info> masters;         // data0 name -> master species
    std::map<std::string, std::vector<std::string>> element_masters;  // element -> data0 names
    // The same for the masters of the fixed table only, in which phases are written: a phase
    // whose reaction needs electrons takes them from the redox couple of the water it meets,
    // whereas one written in a rare valence state (MnO2 as Mn+2 and MnO4-2) would be left out
    // of every water without that state.
    std::map<std::string, std::vector<std::string>> fixed_element_masters;
    std::set<std::string> organic_bases;               // carbon auxiliary species dropped
    std::map<std::string, bool> organic_cache;         // data0 name -> depends on them
    std::map<std::string, std::string> database_name;  // data0 name -> kept species name
    std::set<std::string> kept;                        // kept element symbols
    std::string message;                               // first failure
};

void add_scaled(log_k_grid& target, const log_k_grid& source, double factor) {
    for (std::size_t i = 0; i < grid_size; ++i) {
        target[i] += factor * source[i];
    }
}

void add_scaled(linear_sum& target, const linear_sum& source, double factor) {
    for (const auto& [name, coef] : source) {
        target[name] += factor * coef;
    }
}

void drop_zero_terms(linear_sum& terms) {
    for (auto it = terms.begin(); it != terms.end();) {
        if (std::fabs(it->second) < zero_coefficient) {
            it = terms.erase(it);
        } else {
            ++it;
        }
    }
}

bool is_water_term(const std::string& name) {
    return name == "H2O" || name == "H+" || name == "e-";
}

double coefficient_of(const linear_sum& terms, const std::string& name) {
    const auto found = terms.find(name);
    return found == terms.end() ? 0.0 : found->second;
}

// Expansion of a data0 species in the data0 basis species, O2(g) replaced by the eh reaction.
bool basis_expansion(conversion& c, const std::string& name, expansion& out) {
    const auto cached = c.basis_cache.find(name);
    if (cached != c.basis_cache.end()) {
        out = cached->second;
        return true;
    }
    expansion result;
    if (name == "O2(g)") {
        // 2 H2O = O2(g) + 4 H+ + 4 e-: G(O2(g)) = 2 G(H2O) - 4 G(H+) - 4 G(e-) + log K(eh).
        result.terms = {{"H2O", 2.0}, {"H+", -4.0}, {"e-", -4.0}};
        result.offset = c.data->eh_log_k;
    } else if (name == "e-") {
        result.terms = {{"e-", 1.0}};
    } else {
        const auto found = c.aqueous.find(name);
        if (found == c.aqueous.end()) {
            c.message = format_message(
                "%s is used in a reaction but is not an aqueous species "
                "of the data0 file",
                name.c_str());
            return false;
        }
        const data0_entry& entry = *found->second;
        if (!entry.has_reaction) {
            result.terms = {{name, 1.0}};
        } else {
            if (!c.visiting.insert(name).second) {
                c.message = format_message("the reactions of %s refer to each other in a cycle",
                                           name.c_str());
                return false;
            }
            for (std::size_t i = 0; i < grid_size; ++i) {
                result.offset[i] = -entry.log_k[i];
            }
            for (const term& t : entry.reaction) {
                expansion part;
                if (!basis_expansion(c, t.name, part)) {
                    return false;
                }
                add_scaled(result.terms, part.terms, t.coef);
                add_scaled(result.offset, part.offset, t.coef);
            }
            c.visiting.erase(name);
        }
    }
    drop_zero_terms(result.terms);
    c.basis_cache[name] = result;
    out = result;
    return true;
}

// Expansion of a data0 species in the primary master species (data0 names) with H2O, H+, e-.
bool primary_expansion(conversion& c, const std::string& name, expansion& out) {
    const auto cached = c.primary_cache.find(name);
    if (cached != c.primary_cache.end()) {
        out = cached->second;
        return true;
    }
    expansion basis;
    if (!basis_expansion(c, name, basis)) {
        return false;
    }
    expansion result;
    result.offset = basis.offset;
    for (const auto& [species, coef] : basis.terms) {
        if (is_water_term(species)) {
            result.terms[species] += coef;
            continue;
        }
        const auto found = c.basis_in_primary.find(species);
        if (found == c.basis_in_primary.end()) {
            c.message = format_message(
                "%s depends on the basis species %s, whose element has no "
                "master species",
                name.c_str(), species.c_str());
            return false;
        }
        add_scaled(result.terms, found->second.terms, coef);
        add_scaled(result.offset, found->second.offset, coef);
    }
    drop_zero_terms(result.terms);
    c.primary_cache[name] = result;
    out = result;
    return true;
}

std::string element_part(const std::string& element) {
    return element.substr(0, element.find('('));
}

bool composition_kept(const conversion& c, const data0_entry& entry) {
    for (const term& t : entry.composition) {
        if (c.kept.count(t.name) == 0) {
            return false;
        }
    }
    return true;
}

bool has_element(const data0_entry& entry, const std::string& element) {
    for (const term& t : entry.composition) {
        if (t.name == element) {
            return true;
        }
    }
    return false;
}

// True when the reaction of `name` depends, directly or through other species, on one of the
// carbon auxiliary species that stand for organic compounds.
bool depends_on_organic(conversion& c, const std::string& name) {
    const auto cached = c.organic_cache.find(name);
    if (cached != c.organic_cache.end()) {
        return cached->second;
    }
    // Methane(aq) is defined through Ethane(aq) and Acetic_acid(aq), but its chain is reduced
    // to carbonate: species defined through it are not organic.
    bool result = c.organic_bases.count(name) != 0;
    const auto found = c.aqueous.find(name);
    if (!result && found != c.aqueous.end() && name != "Methane(aq)") {
        for (const term& t : found->second->reaction) {
            if (t.name != name && depends_on_organic(c, t.name)) {
                result = true;
                break;
            }
        }
    }
    c.organic_cache[name] = result;
    return result;
}

// Organic species are dropped: carbon-bearing entries defined through a carbon auxiliary
// species other than Methane(aq) (acetate, the amino acids, ... and also CO(aq), CN- and SCN-,
// whose carbon valences have no master species), and aqueous names spelled as words (Urea).
bool is_organic(conversion& c, const data0_entry& entry) {
    if (!has_element(entry, "C") || entry.name == "Methane(aq)") {
        return false;
    }
    if (depends_on_organic(c, entry.name)) {
        return true;
    }
    for (const term& t : entry.reaction) {
        if (depends_on_organic(c, t.name)) {
            return true;
        }
    }
    if (entry.section <= section_aqueous) {
        std::string base = entry.name.substr(0, entry.name.find('('));
        int run = 0;
        for (const char ch : base) {
            run = std::islower(static_cast<unsigned char>(ch)) != 0 ? run + 1 : 0;
            if (run >= 3) {
                return true;
            }
        }
    }
    return false;
}

// Sets up the master species and the change from the data0 basis to the primary masters.
bool set_up_masters(conversion& c, database_model& model) {
    for (const master_definition& d : master_definitions()) {
        database_master line;
        line.element = d.element;
        line.alk = d.alk;
        line.gfw_formula = d.gfw_formula;
        line.primary = std::string(d.element).find('(') == std::string::npos;
        const std::string data0_name = d.data0_name;
        if (data0_name == "e-") {
            line.species = "e-";
        } else if (c.aqueous.find(data0_name) == c.aqueous.end()) {
            c.message = format_message("the master species %s of %s is not in the data0 file",
                                       d.data0_name, d.element);
            return false;
        } else {
            line.species = species_formula_from_data0(data0_name);
        }
        if (line.primary && line.element != "E") {
            if (line.element == "Alkalinity") {
                linear_sum composition;
                double charge = 0.0;
                std::string problem;
                if (!parse_formula(line.gfw_formula, composition, charge, problem)) {
                    c.message = problem;
                    return false;
                }
                for (const auto& [element, count] : composition) {
                    line.element_gfw += count * c.data->atomic_weights.at(element);
                }
            } else {
                const auto weight = c.data->atomic_weights.find(line.element);
                if (weight == c.data->atomic_weights.end()) {
                    c.message = format_message("data0 has no atomic weight of %s", d.element);
                    return false;
                }
                line.element_gfw = weight->second;
            }
        }
        line.data0_name = data0_name;
        model.masters.push_back(line);
        if (line.element == "Alkalinity") {
            continue;
        }
        const std::string element = element_part(line.element);
        auto existing = c.masters.find(data0_name);
        if (existing == c.masters.end()) {
            master_info info;
            info.data0_name = data0_name;
            info.name = line.species;
            info.element = element;
            info.primary = line.primary;
            c.masters[data0_name] = info;
            c.element_masters[element].push_back(data0_name);
        } else if (line.primary) {
            existing->second.primary = true;
        }
    }
    // The change of basis: each primary master of an element is, in the data0 basis, the
    // element's basis species times a coefficient plus H2O, H+ and e-; solving for the basis
    // species expresses it in the primary master.
    c.basis_in_primary["H2O"] = expansion{{{"H2O", 1.0}}, {}};
    c.basis_in_primary["H+"] = expansion{{{"H+", 1.0}}, {}};
    for (const auto& [data0_name, info] : c.masters) {
        if (!info.primary || is_water_term(data0_name)) {
            continue;
        }
        expansion basis;
        if (!basis_expansion(c, data0_name, basis)) {
            return false;
        }
        std::string basis_species;
        double coef = 0.0;
        for (const auto& [species, value] : basis.terms) {
            if (is_water_term(species)) {
                continue;
            }
            if (!basis_species.empty()) {
                c.message = format_message(
                    "the primary master species %s is made of two data0 "
                    "basis species, %s and %s",
                    data0_name.c_str(), basis_species.c_str(), species.c_str());
                return false;
            }
            basis_species = species;
            coef = value;
        }
        if (basis_species.empty() || c.basis_in_primary.count(basis_species) != 0) {
            c.message = format_message(
                "the primary master species %s does not stand for a "
                "data0 basis species of its own",
                data0_name.c_str());
            return false;
        }
        expansion inverse;
        inverse.terms[data0_name] = 1.0 / coef;
        for (const auto& [species, value] : basis.terms) {
            if (species != basis_species) {
                inverse.terms[species] = -value / coef;
            }
        }
        for (std::size_t i = 0; i < grid_size; ++i) {
            inverse.offset[i] = -basis.offset[i] / coef;
        }
        c.basis_in_primary[basis_species] = inverse;
    }
    // Every master species needs a complete grid: species written in it inherit its gaps.
    for (const auto& [data0_name, info] : c.masters) {
        expansion e;
        if (!primary_expansion(c, data0_name, e)) {
            return false;
        }
        if (count_points(e.offset) != static_cast<int>(grid_size)) {
            c.message = format_message("the master species %s has no complete log K grid",
                                       data0_name.c_str());
            return false;
        }
        c.database_name[data0_name] = info.name;
    }
    return true;
}

bool is_master(const conversion& c, const std::string& data0_name) {
    return c.masters.count(data0_name) != 0;
}

// Puts all atoms of `element` in `terms` into the master `target`: secondary masters of the
// element are first replaced by their primary expansions, then the primary master by the
// target and its expansion.
bool move_element(conversion& c, const std::vector<std::string>& element_masters, linear_sum& terms,
                  const std::string& target) {
    const std::string& primary = element_masters.front();
    for (const std::string& master : element_masters) {
        if (master == primary || terms.count(master) == 0) {
            continue;
        }
        const double coef = terms[master];
        terms.erase(master);
        expansion e;
        if (!primary_expansion(c, master, e)) {
            return false;
        }
        add_scaled(terms, e.terms, coef);
    }
    drop_zero_terms(terms);
    if (target != primary) {
        expansion e;
        if (!primary_expansion(c, target, e)) {
            return false;
        }
        const double amount = coefficient_of(terms, primary) / coefficient_of(e.terms, primary);
        add_scaled(terms, e.terms, -amount);
        terms[target] += amount;
        drop_zero_terms(terms);
    }
    return true;
}

// Chooses the master species in which a data0 species or phase is written. The first choice
// is the data0 reaction itself, with every species that is not a master replaced by its
// expansion in primary masters. When that leaves electrons (the data0 reaction goes through
// O2(g) or a basis species of another valence), each redox element is moved wholly into one
// of its masters, and the combination without electrons that keeps most of the data0 form is
// taken ("NH4+ = NH3 + H+" rather than nitrate and electrons); where none is free of electrons
// the data0 form is kept with them. `phase` selects the masters of the fixed table
// (fixed_element_masters) instead of all of them.
bool choose_terms(conversion& c, const data0_entry& entry, linear_sum& terms, bool phase) {
    auto& masters = phase ? c.fixed_element_masters : c.element_masters;
    const auto is_listed = [&masters](const std::string& name) {
        for (const auto& [element, names] : masters) {
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                return true;
            }
        }
        return false;
    };
    terms.clear();
    if (!entry.has_reaction) {
        expansion e;
        if (!primary_expansion(c, entry.name, e)) {
            return false;
        }
        terms = e.terms;
    } else {
        for (const term& t : entry.reaction) {
            if (is_listed(t.name) || is_water_term(t.name)) {
                terms[t.name] += t.coef;
            } else {
                expansion e;
                if (!primary_expansion(c, t.name, e)) {
                    return false;
                }
                add_scaled(terms, e.terms, t.coef);
            }
        }
        drop_zero_terms(terms);
    }
    if (std::fabs(coefficient_of(terms, "e-")) < electron_tolerance) {
        terms.erase("e-");
        return true;
    }
    std::vector<std::string> redox;
    for (const term& t : entry.composition) {
        if (t.name != "H" && t.name != "O" && masters[t.name].size() > 1) {
            redox.push_back(t.name);
        }
    }
    // choice[i] = -1 keeps the element as it is; otherwise the index of the target master.
    std::vector<int> choice(redox.size(), -1);
    linear_sum best;
    int best_kept = -1;
    while (true) {
        linear_sum trial = terms;
        int kept = 0;
        bool ok = true;
        for (std::size_t i = 0; i < redox.size() && ok; ++i) {
            if (choice[i] < 0) {
                ++kept;
            } else {
                const std::vector<std::string>& list = masters[redox[i]];
                ok = move_element(c, list, trial, list[static_cast<std::size_t>(choice[i])]);
            }
        }
        if (!ok) {
            return false;
        }
        if (std::fabs(coefficient_of(trial, "e-")) < electron_tolerance && kept > best_kept) {
            trial.erase("e-");
            best = trial;
            best_kept = kept;
        }
        // Next combination, the first element varying fastest.
        std::size_t i = 0;
        for (; i < redox.size(); ++i) {
            const int options = static_cast<int>(masters[redox[i]].size());
            if (++choice[i] < options) {
                break;
            }
            choice[i] = -1;
        }
        if (i == redox.size()) {
            break;
        }
    }
    if (best_kept >= 0) {
        terms = best;
    }
    return true;
}

// log K of the association reaction "sum terms = X" from the offsets.
bool association_log_k(conversion& c, const std::string& data0_name, const linear_sum& terms,
                       log_k_grid& log_k) {
    expansion x;
    if (!primary_expansion(c, data0_name, x)) {
        return false;
    }
    log_k = x.offset;
    linear_sum check = x.terms;
    for (const auto& [species, coef] : terms) {
        expansion e;
        if (!primary_expansion(c, species, e)) {
            return false;
        }
        add_scaled(log_k, e.offset, -coef);
        add_scaled(check, e.terms, -coef);
    }
    drop_zero_terms(check);
    if (!check.empty()) {
        c.message = format_message(
            "the reaction chosen for %s does not reproduce its "
            "composition (%s is left over)",
            data0_name.c_str(), check.begin()->first.c_str());
        return false;
    }
    return true;
}

// True for the aqueous entries that become SOLUTION_SPECIES (other than the master species):
// entries of kept elements, not organic, with a value at 25 C.
bool is_written_aqueous(conversion& c, const data0_entry& entry) {
    if (entry.section > section_aqueous || is_master(c, entry.name) || entry.name == "O2(g)" ||
        !composition_kept(c, entry) || is_organic(c, entry)) {
        return false;
    }
    expansion e;
    return primary_expansion(c, entry.name, e) && !is_missing(e.offset[1]);
}

// The average oxidation number of the element of a species made of one element besides H and
// O, counting H as +1 and O as -2 (in a species of H and O only, the oxygen): S(2) for
// thiosulfate, N(-1/3) for azide. `element` receives the element; false when the species holds
// two or more other elements.
bool oxidation_number(const data0_entry& entry, std::string& element, double& value) {
    double hydrogen = 0.0;
    double oxygen = 0.0;
    double atoms = 0.0;
    element.clear();
    for (const term& t : entry.composition) {
        if (t.name == "H") {
            hydrogen = t.coef;
        } else if (t.name == "O") {
            oxygen = t.coef;
        } else if (element.empty()) {
            element = t.name;
            atoms = t.coef;
        } else {
            return false;
        }
    }
    if (element.empty()) {
        if (oxygen == 0.0) {
            return false;
        }
        element = "O";
        value = (entry.charge - hydrogen) / oxygen;
        return true;
    }
    value = (entry.charge - hydrogen + 2.0 * oxygen) / atoms;
    return true;
}

// The name of a valence state as the input language reads it: the oxidation number rounded to
// four decimals, without trailing zeros ("S(4)", "N(-0.3333)", "S(2.5)").
std::string valence_name(const std::string& element, double value) {
    const double rounded = std::round(value * 1e4) / 1e4;
    std::string number = format_message("%.4f", rounded == 0.0 ? 0.0 : rounded);
    while (number.back() == '0') {
        number.pop_back();
    }
    if (number.back() == '.') {
        number.pop_back();
    }
    return element + "(" + number + ")";
}

// Alkalinity of a new master species, by the rule of the fixed ones: the protons it takes up
// when titrated to pH 4.5, counted to the species of its valence state that dominates there
// among those that differ from it only by H+ and H2O (activity coefficients taken as 1).
double valence_alkalinity(conversion& c, const std::string& master) {
    expansion m;
    if (!primary_expansion(c, master, m)) {
        return 0.0;
    }
    constexpr double end_point_ph = 4.5;
    double best = 0.0;  // log of the ratio to the master species, 0 for the master itself
    double protons = 0.0;
    for (const data0_entry& entry : c.data->entries) {
        if (entry.name == master || !is_written_aqueous(c, entry)) {
            continue;
        }
        expansion x;
        if (!primary_expansion(c, entry.name, x)) {
            continue;
        }
        linear_sum difference = x.terms;
        add_scaled(difference, m.terms, -1.0);
        drop_zero_terms(difference);
        bool protonation = true;
        for (const auto& [species, coef] : difference) {
            protonation = protonation && (species == "H+" || species == "H2O");
        }
        const double n = coefficient_of(difference, "H+");
        if (!protonation || n == 0.0) {
            continue;
        }
        // M + n H+ = X + k H2O: log K = F(X) - F(M); log([X]/[M]) = log K - n pH.
        const double ratio = x.offset[1] - m.offset[1] - n * end_point_ph;
        if (ratio > best) {
            best = ratio;
            protons = n;
        }
    }
    return protons;
}

// Adds a SOLUTION_MASTER_SPECIES line for `data0_name` as the valence state `element`, after
// the lines of its element.
void add_valence_master(conversion& c, database_model& model, const std::string& element,
                        const std::string& data0_name) {
    const std::string symbol = element_part(element);
    database_master line;
    line.element = element;
    line.species = species_formula_from_data0(data0_name);
    line.gfw_formula = symbol;
    line.alk = valence_alkalinity(c, data0_name);
    line.data0_name = data0_name;
    line.added = true;
    for (const database_master& m : model.masters) {
        if (m.data0_name == data0_name) {
            // The valence state of a primary master species: as its primary line.
            line.gfw_formula = m.gfw_formula;
            line.alk = m.alk;
        }
    }
    // After the lines of the element, the added ones in the order of their oxidation numbers.
    const double value = std::strtod(element.c_str() + symbol.size() + 1, nullptr);
    auto at = model.masters.end();
    for (auto it = model.masters.begin(); it != model.masters.end(); ++it) {
        if (element_part(it->element) != symbol) {
            continue;
        }
        if (it->added && !c.masters.at(it->data0_name).primary &&
            std::strtod(it->element.c_str() + symbol.size() + 1, nullptr) > value) {
            at = it;
            break;
        }
        at = it + 1;
    }
    model.masters.insert(at, line);
    if (c.masters.count(data0_name) == 0) {
        master_info info;
        info.data0_name = data0_name;
        info.name = line.species;
        info.element = symbol;
        c.masters[data0_name] = info;
        c.element_masters[symbol].push_back(data0_name);
        c.database_name[data0_name] = info.name;
    }
}

// Gives a valence state of its own to every aqueous species whose reaction, written in the
// master species, would still need electrons: azide, thiosulfate, sulfite and the other sulfur
// intermediates, the chlorine and bromine oxyanions, permanganate, Cr(5), Pb(4), ... Without
// one, such a species counts in the valence state of its basis species and follows the pe
// inside it (nitrate entered as N(5) would become azide). The species becomes the master
// species of the valence state named by its average oxidation number; species of the same
// oxidation number (HSO3-, SO2 and S2O5-2 with SO3-2) and complexes are then written in it
// by choose_terms without electrons. An element that had only a primary master species also
// gets the valence state of that species (Cl(-1) for Cl-), which every redox element needs.
bool add_valence_masters(conversion& c, database_model& model) {
    std::set<std::string> names;
    for (const database_master& m : model.masters) {
        names.insert(m.element);
    }
    for (const bool last_pass : {false, true}) {
        for (const data0_entry& entry : c.data->entries) {
            if (!is_written_aqueous(c, entry)) {
                continue;
            }
            linear_sum terms;
            if (!choose_terms(c, entry, terms, false)) {
                return false;
            }
            if (terms.count("e-") == 0) {
                continue;
            }
            std::string symbol;
            double value = 0.0;
            if (last_pass || !oxidation_number(entry, symbol, value)) {
                c.message = format_message(
                    "data0 line %d: the reaction of %s needs electrons in every choice of "
                    "master species, and no valence state of one element can be given to it",
                    entry.line_number, entry.name.c_str());
                return false;
            }
            const std::string element = valence_name(symbol, value);
            if (!names.insert(element).second) {
                c.message = format_message(
                    "data0 line %d: %s is of the valence state %s, whose master species does "
                    "not write it without electrons",
                    entry.line_number, entry.name.c_str(), element.c_str());
                return false;
            }
            const std::string primary = c.element_masters[symbol].front();
            if (c.element_masters[symbol].size() == 1) {
                std::string same;
                double primary_value = 0.0;
                if (!oxidation_number(*c.aqueous.at(primary), same, primary_value)) {
                    c.message = format_message("the oxidation number of %s is not defined",
                                               primary.c_str());
                    return false;
                }
                const std::string primary_element = valence_name(symbol, primary_value);
                names.insert(primary_element);
                add_valence_master(c, model, primary_element, primary);
            }
            add_valence_master(c, model, element, entry.name);
        }
    }
    return true;
}

// The terms in the order written: other species by name ignoring case, then H+, e-, H2O.
std::vector<term> ordered_terms(const conversion& c, const linear_sum& terms) {
    std::vector<term> result;
    for (const auto& [species, coef] : terms) {
        if (!is_water_term(species)) {
            result.push_back(term{c.database_name.at(species), coef});
        }
    }
    std::sort(result.begin(), result.end(), [](const term& a, const term& b) {
        const int order = compare_nocase(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (const char* water : {"H+", "e-", "H2O"}) {
        const double coef = coefficient_of(terms, water);
        if (coef != 0.0) {
            result.push_back(term{water, coef});
        }
    }
    return result;
}

// The number formatted as written in the database, read back: the round trip uses what a
// reader of the file gets.
double as_written(double value) {
    return std::strtod(format_coefficient(value).c_str(), nullptr);
}

void fit_entry(const database_model& model, database_entry& entry, double& worst,
               std::string& worst_entry) {
    if (!entry.fixed_expression) {
        fit_log_k(entry.log_k, model.temperatures, entry.fit);
    }
    std::array<double, 5> written{};
    for (std::size_t k = 0; k < written.size(); ++k) {
        written[k] = as_written(entry.fit.a[k]);
    }
    double error = 0.0;
    for (std::size_t i = 0; i < grid_size; ++i) {
        if (is_missing(entry.log_k[i])) {
            continue;
        }
        const double value = entry.fit.term_count > 1
                                 ? evaluate_fit(written, model.temperatures[i] + kelvin_offset)
                                 : std::strtod(format_log_k(entry.fit.log_k_25).c_str(), nullptr);
        error = std::max(error, std::fabs(value - entry.log_k[i]));
    }
    entry.fit.worst_error = error;
    if (error > worst) {
        worst = error;
        worst_entry = entry.name;
    }
}

// Composition and charge of a species name; the electron has no elements and charge -1.
bool species_composition(const std::string& name, linear_sum& composition, double& charge,
                         std::string& message) {
    if (name == "e-") {
        composition.clear();
        charge = -1.0;
        return true;
    }
    return parse_formula(name, composition, charge, message);
}

// Checks the element and charge balance of a written reaction by parsing the names, as the
// reader of the database will: sum(coef * terms) - defined must vanish. Species terms are in
// association form and phase terms in dissolution form; both satisfy the same condition.
bool check_balance(const std::string& defined, const std::vector<term>& terms,
                   std::string& message) {
    linear_sum sum;
    double charge = 0.0;
    linear_sum composition;
    double z = 0.0;
    std::string problem;
    if (!species_composition(defined, composition, z, problem)) {
        message = problem;
        return false;
    }
    add_scaled(sum, composition, -1.0);
    charge -= z;
    for (const term& t : terms) {
        if (!species_composition(t.name, composition, z, problem)) {
            message = problem;
            return false;
        }
        add_scaled(sum, composition, t.coef);
        charge += t.coef * z;
    }
    for (const auto& [element, count] : sum) {
        if (std::fabs(count) > balance_tolerance) {
            message = format_message("the reaction of %s does not balance for %s (%g)",
                                     defined.c_str(), element.c_str(), count);
            return false;
        }
    }
    if (std::fabs(charge) > balance_tolerance) {
        message = format_message("the reaction of %s is not charge balanced (%g)", defined.c_str(),
                                 charge);
        return false;
    }
    return true;
}

void set_gamma(const conversion& c, const std::string& data0_name, database_entry& entry,
               int& default_count) {
    const auto found = c.data->diameters.find(data0_name);
    if (found != c.data->diameters.end() && found->second.flag == -1) {
        entry.gamma = gamma_co2;
        return;
    }
    entry.gamma = gamma_llnl;
    if (found != c.data->diameters.end()) {
        entry.gamma_a = found->second.diameter;
    } else {
        // 4.0 angstrom, the diameter of most singly charged ions of the bdot table, for a
        // species the table leaves out.
        entry.gamma_a = 4.0;
        ++default_count;
    }
}

// A phase name or formula without a trailing state such as "(g)", "(l)", "(alpha)", "(am)".
std::string without_state(const std::string& text) {
    if (text.empty() || text.back() != ')') {
        return text;
    }
    const std::size_t open = text.rfind('(');
    if (open == std::string::npos || open == 0) {
        return text;
    }
    for (std::size_t i = open + 1; i + 1 < text.size(); ++i) {
        if (std::isupper(static_cast<unsigned char>(text[i])) != 0) {
            return text;
        }
    }
    return text.substr(0, open);
}

// A data0 formula in the notation of the input language: "1/2" as 0.5, and square brackets
// as parentheses (brackets enclose element names in the language).
std::string language_notation(std::string formula) {
    replace_first("1/2", "0.5", formula);
    std::replace(formula.begin(), formula.end(), '[', '(');
    std::replace(formula.begin(), formula.end(), ']', ')');
    return formula;
}

bool is_keyword(const std::string& word) {
    const std::vector<std::string>& keywords = language_keywords();
    return std::find(keywords.begin(), keywords.end(), str_tolower(word)) != keywords.end();
}

// The formula written first in a phase equation: the data0 formula, or the name, when it
// parses to the composition of the phase (the data0 formula column is cut at 24 characters
// and sometimes wrong); otherwise one built from the composition.
std::string phase_formula(const data0_entry& entry) {
    for (const std::string& candidate :
         {language_notation(without_state(entry.formula)), without_state(entry.name),
          language_notation(entry.formula), entry.name}) {
        if (!candidate.empty() &&
            (std::isupper(static_cast<unsigned char>(candidate[0])) != 0 || candidate[0] == '(') &&
            formula_matches(candidate, entry.composition, 0.0)) {
            if (!is_keyword(candidate)) {
                return candidate;
            }
            // The equation line would read as a keyword (USe): write the same composition
            // in another order (SeU).
            const std::string sorted = formula_from_composition(entry.composition);
            if (!is_keyword(sorted)) {
                return sorted;
            }
            std::vector<term> reversed(entry.composition.rbegin(), entry.composition.rend());
            return formula_from_composition(reversed);
        }
    }
    return formula_from_composition(entry.composition);
}

std::string phase_name(const data0_entry& entry) {
    // data0 names some gases by words ("Nitrogen") and gives "N2(g)" as the formula.
    if (entry.section == section_gases && entry.name.find("(g)") == std::string::npos &&
        entry.formula.size() > 3 &&
        entry.formula.compare(entry.formula.size() - 3, 3, "(g)") == 0) {
        return entry.formula;
    }
    // A name line reading as a keyword would end the PHASES block (USe, uranium selenide,
    // is the keyword USE).
    if (is_keyword(entry.name)) {
        return entry.name + "(s)";
    }
    return entry.name;
}

bool same_composition(const data0_entry& a, const data0_entry& b) {
    linear_sum ca;
    linear_sum cb;
    for (const term& t : a.composition) {
        ca[t.name] += t.coef;
    }
    for (const term& t : b.composition) {
        cb[t.name] += t.coef;
    }
    if (ca.size() != cb.size()) {
        return false;
    }
    for (const auto& [element, count] : ca) {
        if (std::fabs(coefficient_of(cb, element) - count) > 1e-9) {
            return false;
        }
    }
    return true;
}

const phase_correction* find_correction(const std::string& name) {
    for (const phase_correction& p : phase_corrections()) {
        if (name == p.name) {
            return &p;
        }
    }
    return nullptr;
}

// Splits a word such as "2H2O" into its coefficient and species name.
void split_coefficient(const std::string& word, double& coef, std::string& name) {
    std::size_t digits = 0;
    while (digits < word.size() &&
           (std::isdigit(static_cast<unsigned char>(word[digits])) != 0 || word[digits] == '.')) {
        ++digits;
    }
    coef = digits == 0 ? 1.0 : std::strtod(word.substr(0, digits).c_str(), nullptr);
    name = word.substr(digits);
}

// Reads the two sides of an equation written with blanks around '+' ("A + 2B = C + D").
bool split_equation(const std::string& equation, std::vector<term>& left,
                    std::vector<term>& right) {
    const std::size_t eq = equation.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    left.clear();
    right.clear();
    for (int side = 0; side < 2; ++side) {
        const std::string text = side == 0 ? equation.substr(0, eq) : equation.substr(eq + 1);
        std::size_t pos = 0;
        std::string word;
        while (next_word(text, pos, word) != word_empty) {
            if (word == "+") {
                continue;
            }
            term t;
            split_coefficient(word, t.coef, t.name);
            (side == 0 ? left : right).push_back(t);
        }
    }
    return !left.empty() && !right.empty();
}

// Reads a published species equation in association form: the defined species is the first
// after '='; reactants get positive and the other products negative coefficients.
bool parse_published(const std::string& equation, std::string& defined, std::vector<term>& terms) {
    std::vector<term> left;
    std::vector<term> right;
    if (!split_equation(equation, left, right)) {
        return false;
    }
    defined = right.front().name;
    terms = left;
    for (std::size_t i = 1; i < right.size(); ++i) {
        terms.push_back(term{right[i].name, -right[i].coef});
    }
    return true;
}

// Reads a phase equation in dissolution form: `formula` is the first species before '=';
// the products get positive and the other reactants negative coefficients.
bool parse_dissolution(const std::string& equation, std::string& formula,
                       std::vector<term>& terms) {
    std::vector<term> left;
    std::vector<term> right;
    if (!split_equation(equation, left, right)) {
        return false;
    }
    formula = left.front().name;
    terms = right;
    for (std::size_t i = 1; i < left.size(); ++i) {
        terms.push_back(term{left[i].name, -left[i].coef});
    }
    return true;
}

// Builds the EXCHANGE_SPECIES or SURFACE_SPECIES entries of the published reactions whose
// species are all defined, listing the others in `dropped`.
bool published_entries(const std::vector<published_reaction>& reactions,
                       const std::set<std::string>& known_aqueous,
                       const std::map<std::string, double>& diameters,
                       const std::set<std::string>& masters, bool exchange,
                       std::vector<database_entry>& entries, std::vector<std::string>& dropped,
                       std::string& message) {
    std::set<std::string> defined_here = masters;
    for (const published_reaction& r : reactions) {
        database_entry entry;
        if (!parse_published(r.equation, entry.name, entry.terms)) {
            message = format_message("cannot read the published equation %s", r.equation);
            return false;
        }
        bool known = true;
        std::string cation;
        for (const term& t : entry.terms) {
            if (known_aqueous.count(t.name) != 0) {
                if (t.name != "H+" && t.name != "H2O") {
                    cation = t.name;
                }
            } else if (defined_here.count(t.name) == 0) {
                known = false;
            }
        }
        if (!known) {
            dropped.push_back(r.equation);
            continue;
        }
        if (entry.terms.size() == 1 && entry.terms[0].name == entry.name) {
            entry.terms.clear();  // the identity reaction of a master species
        } else if (!check_balance(entry.name, entry.terms, message)) {
            return false;
        }
        entry.formula = entry.name;
        entry.log_k.fill(std::numeric_limits<double>::quiet_NaN());
        entry.log_k[1] = r.log_k;
        entry.fit.term_count = 1;
        entry.fit.log_k_25 = r.log_k;
        entry.fit.a[0] = r.log_k;
        if (exchange && !cation.empty()) {
            entry.gamma = gamma_llnl;
            entry.gamma_a = diameters.at(cation);
        }
        defined_here.insert(entry.name);
        entries.push_back(entry);
    }
    return true;
}

// The master species as SOLUTION_SPECIES entries: primary masters as identities, then the
// valence states written in the primary masters.
bool add_master_species(conversion& c, database_model& model) {
    std::set<std::string> written_masters;
    for (const bool primary_pass : {true, false}) {
        for (const database_master& m : model.masters) {
            const auto found = c.masters.find(m.data0_name);
            if (found == c.masters.end() || found->second.primary != primary_pass ||
                !written_masters.insert(m.data0_name).second) {
                continue;
            }
            const master_info& info = found->second;
            database_entry entry;
            entry.name = info.name;
            entry.formula = info.name;
            entry.source = info.data0_name;
            if (primary_pass) {
                entry.log_k.fill(0.0);
            } else {
                expansion e;
                if (!primary_expansion(c, info.data0_name, e)) {
                    return false;
                }
                entry.terms = ordered_terms(c, e.terms);
                entry.log_k = e.offset;
            }
            if (info.data0_name != "H2O" && info.data0_name != "e-") {
                set_gamma(c, info.data0_name, entry, model.counts.default_diameters);
            }
            if (info.data0_name == "Methane(aq)") {
                entry.comments.push_back(
                    "data0 defines Methane(aq) through Ethane(aq) and "
                    "Acetic_acid(aq); the chain is reduced to carbonate.");
            }
            if (info.data0_name == "O2(aq)") {
                entry.comments.push_back(
                    "From the data0 eh reaction 2 H2O = O2(g) + 4 H+ + 4 "
                    "e- and O2(aq) = O2(g).");
            }
            model.species.push_back(entry);
        }
    }
    return true;
}

// The other aqueous species of the kept elements, in data0 order. `kept_aqueous` receives
// the data0 entry of each database name.
bool add_aqueous_species(conversion& c, database_model& model,
                         std::map<std::string, const data0_entry*>& kept_aqueous) {
    std::set<std::string> species_names;
    for (const database_entry& e : model.species) {
        species_names.insert(e.name);
    }
    for (const data0_entry& entry : c.data->entries) {
        if (entry.section > section_aqueous || is_master(c, entry.name) || entry.name == "O2(g)" ||
            !composition_kept(c, entry)) {
            continue;
        }
        if (is_organic(c, entry)) {
            ++model.counts.dropped_organic;
            continue;
        }
        database_entry out;
        out.name = species_formula_from_data0(entry.name);
        out.formula = out.name;
        out.source = entry.name;
        if (!formula_matches(out.name, entry.composition, entry.charge)) {
            c.message = format_message(
                "data0 line %d: the name %s (written %s) does not match its "
                "composition and charge",
                entry.line_number, entry.name.c_str(), out.name.c_str());
            return false;
        }
        linear_sum terms;
        if (!choose_terms(c, entry, terms, false) ||
            !association_log_k(c, entry.name, terms, out.log_k)) {
            return false;
        }
        if (is_missing(out.log_k[1])) {
            ++model.counts.dropped_no_25c;
            continue;
        }
        if (!species_names.insert(out.name).second) {
            c.message = format_message("data0 line %d: %s gives the species name %s a second time",
                                       entry.line_number, entry.name.c_str(), out.name.c_str());
            return false;
        }
        c.database_name[entry.name] = out.name;
        out.terms = ordered_terms(c, terms);
        if (entry.name == "As(OH)3(aq)") {
            out.comments.push_back("data0: As(OH)3(aq), written as the acid.");
        }
        set_gamma(c, entry.name, out, model.counts.default_diameters);
        kept_aqueous[out.name] = &entry;
        model.species.push_back(out);
    }
    return true;
}

// The minerals and gases of the kept elements with a 25 C value, in data0 order, with the
// corrections applied; the minerals data0 lacks follow its minerals, and the gases come last.
bool add_phases(conversion& c, database_model& model,
                const std::map<std::string, const data0_entry*>& kept_aqueous) {
    std::map<std::string, const data0_entry*> aqueous_by_name = kept_aqueous;
    for (const auto& [data0_name, info] : c.masters) {
        if (data0_name != "e-") {
            aqueous_by_name[info.name] = c.aqueous.at(data0_name);
        }
    }
    std::set<std::string> phase_keys;
    std::vector<database_entry> gases;
    for (const data0_entry& source : c.data->entries) {
        if ((source.section != section_solids && source.section != section_gases) ||
            !composition_kept(c, source)) {
            continue;
        }
        data0_entry entry = source;
        const phase_correction* correction = find_correction(entry.name);
        if (correction != nullptr && !is_missing(correction->grid[1])) {
            entry.log_k = correction->grid;
        }
        if (is_organic(c, entry)) {
            ++model.counts.dropped_organic;
            continue;
        }
        database_entry out;
        out.name = phase_name(entry);
        out.source = entry.name;
        if (entry.section == section_gases && entry.composition.size() == 1 &&
            out.name != "O2(g)" && out.name != "H2(g)" && out.name != "N2(g)") {
            ++model.counts.dropped_elemental_gas;
            continue;
        }
        out.formula = phase_formula(entry);
        // A gas dissolves into the aqueous species of the same formula when there is one
        // ("CO2(g): CO2 = CO2", "SO2(g): SO2 = SO2" in S(4)); otherwise phases are written in
        // master species.
        const data0_entry* counterpart = nullptr;
        if (entry.section == section_gases) {
            const auto same = aqueous_by_name.find(out.formula);
            if (same != aqueous_by_name.end() && same->second->charge == 0.0 &&
                same_composition(*same->second, entry)) {
                counterpart = same->second;
            }
        }
        linear_sum terms;
        if (counterpart != nullptr) {
            terms[counterpart->name] = 1.0;
        } else if (!choose_terms(c, entry, terms, true)) {
            return false;
        }
        // The phase's own expansion, under a key that cannot clash with an aqueous species.
        const std::string key = "phase:" + entry.name;
        expansion basis;
        for (std::size_t i = 0; i < grid_size; ++i) {
            basis.offset[i] = -entry.log_k[i];
        }
        for (const term& t : entry.reaction) {
            expansion part;
            if (!basis_expansion(c, t.name, part)) {
                return false;
            }
            add_scaled(basis.terms, part.terms, t.coef);
            add_scaled(basis.offset, part.offset, t.coef);
        }
        drop_zero_terms(basis.terms);
        c.basis_cache[key] = basis;
        c.primary_cache.erase(key);
        log_k_grid association{};
        if (!association_log_k(c, key, terms, association)) {
            return false;
        }
        for (std::size_t i = 0; i < grid_size; ++i) {
            out.log_k[i] = -association[i];  // dissolution
        }
        if (correction != nullptr && is_missing(correction->grid[1])) {
            // A corrected 25 C value: the difference is a free-energy error at 25 C, which
            // changes log K in proportion to 1/T.
            const double delta = correction->log_k_25 - out.log_k[1];
            const double t25 = model.temperatures[1] + kelvin_offset;
            for (std::size_t i = 0; i < grid_size; ++i) {
                out.log_k[i] += delta * t25 / (model.temperatures[i] + kelvin_offset);
            }
        }
        if (is_missing(out.log_k[1])) {
            ++model.counts.dropped_no_25c;
            continue;
        }
        if (!phase_keys.insert(str_tolower(out.name)).second) {
            c.message = format_message("data0 line %d: the phase name %s is used twice",
                                       entry.line_number, out.name.c_str());
            return false;
        }
        out.terms = ordered_terms(c, terms);
        if (correction != nullptr) {
            out.comments = correction->comments;
        }
        if (out.name == entry.name + "(s)") {
            out.comments.push_back("data0 name: " + entry.name + ", which reads as a keyword.");
        }
        (entry.section == section_gases ? gases : model.phases).push_back(out);
    }
    // Phases data0 lacks, with a published expression.
    for (const phase_correction& p : phase_corrections()) {
        if (std::string(p.equation).empty()) {
            continue;
        }
        database_entry out;
        out.name = p.name;
        if (!parse_dissolution(p.equation, out.formula, out.terms)) {
            c.message = format_message("cannot read the equation of %s", p.name);
            return false;
        }
        for (const term& t : out.terms) {
            if (aqueous_by_name.count(t.name) == 0 && !is_water_term(t.name)) {
                c.message = format_message(
                    "the equation of %s uses %s, which is not a species of "
                    "the database",
                    p.name, t.name.c_str());
                return false;
            }
        }
        out.fixed_expression = true;
        out.fit.a = p.expression;
        out.fit.term_count = 5;
        for (std::size_t i = 0; i < grid_size; ++i) {
            out.log_k[i] = evaluate_fit(out.fit.a, model.temperatures[i] + kelvin_offset);
        }
        out.fit.log_k_25 = out.log_k[1];
        out.comments = p.comments;
        if (!phase_keys.insert(str_tolower(out.name)).second) {
            c.message = format_message("the phase name %s is used twice", p.name);
            return false;
        }
        model.phases.push_back(out);
    }
    model.phases.insert(model.phases.end(), gases.begin(), gases.end());
    return true;
}

// Checks the balance of every written reaction, as the reader of the database will.
bool check_written_balance(const database_model& model, std::string& message) {
    for (const database_entry& e : model.species) {
        if (!e.terms.empty() && !check_balance(e.name, e.terms, message)) {
            return false;
        }
    }
    for (const database_entry& e : model.phases) {
        if (!check_balance(e.formula, e.terms, message)) {
            message = "phase " + e.name + ": " + message;
            return false;
        }
    }
    return true;
}

// The temperatures an entry's grid covers. The grid has two parts, 0.01 to 100 C at 1.0132 bar
// and 100 to 300 C at the saturation pressure, which the data's own program interpolates each
// on its own (its reference outputs use NaB(OH)4, with a value at 25 C alone, at 70 C, and
// Tridymite, with values to 200 C, at 250 C). An entry takes part in a part where it has at
// least one value: 25 C alone gives 0 to 100 C. False when it has values in both parts.
bool data_range(const database_model& model, const log_k_grid& grid, double& low, double& high) {
    bool lower = false;
    bool upper = false;
    for (std::size_t i = 0; i < grid_size; ++i) {
        if (!is_missing(grid[i])) {
            lower = lower || model.temperatures[i] <= grid_part_boundary;
            upper = upper || model.temperatures[i] >= grid_part_boundary;
        }
    }
    if (lower == upper) {
        return false;
    }
    low = lower ? model.llnl_temperatures[0] : grid_part_boundary;
    high = upper ? model.llnl_temperatures[grid_size - 1] : grid_part_boundary;
    return true;
}

// Fits every expression, records the round trip of the written coefficients, and chooses the
// grid where the expression misses it by more than the tolerance. Entries of data0 with gaps in
// their grid get their temperature range.
void fit_all(database_model& model) {
    for (std::vector<database_entry>* list : {&model.species, &model.phases}) {
        for (database_entry& e : *list) {
            fit_entry(model, e, model.worst_round_trip, model.worst_round_trip_entry);
            if (e.fit.worst_error > round_trip_tolerance && !e.fixed_expression) {
                e.table = true;
                ++model.counts.tables;
            } else if (e.fit.term_count > 1) {
                ++model.counts.expressions;
            }
            e.has_range =
                !e.source.empty() && data_range(model, e.log_k, e.range_low, e.range_high);
            if (e.has_range) {
                ++model.counts.ranges;
            }
        }
    }
    model.worst_round_trip = 0.0;
    model.worst_round_trip_entry.clear();
    for (const std::vector<database_entry>* list : {&model.species, &model.phases}) {
        for (const database_entry& e : *list) {
            if (!e.table && e.fit.worst_error > model.worst_round_trip) {
                model.worst_round_trip = e.fit.worst_error;
                model.worst_round_trip_entry = e.name;
            }
        }
    }
}

}  // namespace

bool convert_data0(const data0_set& data, const std::string& licence, database_model& model,
                   std::string& message) {
    model = database_model{};
    model.licence = licence;
    conversion c;
    c.data = &data;
    for (const std::string& element : kept_elements()) {
        c.kept.insert(element);
    }
    model.source_title = data.title;
    model.temperatures = data.temperatures;
    model.llnl_temperatures = data.temperatures;
    // The first grid temperature of data0 is 0.01 C; the LLNL block starts at 0.0 so that a
    // calculation at 0 C lies inside the table.
    if (std::fabs(model.llnl_temperatures[0] - 0.01) < 1e-9) {
        model.llnl_temperatures[0] = 0.0;
    }
    model.dh_a = data.dh_a;
    model.dh_b = data.dh_b;
    model.bdot = data.bdot;
    model.co2_coefs = data.co2_coefs;
    model.temperature_min = data.temperature_min;
    model.temperature_max = data.temperature_max;

    for (const data0_entry& entry : data.entries) {
        if (entry.section <= section_aqueous) {
            if (!c.aqueous.emplace(entry.name, &entry).second) {
                message = format_message("data0 line %d: the aqueous species %s is defined twice",
                                         entry.line_number, entry.name.c_str());
                return false;
            }
            if (entry.section == section_auxiliary && entry.name != "Methane(aq)" &&
                has_element(entry, "C")) {
                c.organic_bases.insert(entry.name);
            }
        }
    }
    std::map<std::string, const data0_entry*> kept_aqueous;  // database name -> data0 entry
    if (!set_up_masters(c, model)) {
        message = c.message;
        return false;
    }
    c.fixed_element_masters = c.element_masters;
    if (!add_valence_masters(c, model) || !add_master_species(c, model) ||
        !add_aqueous_species(c, model, kept_aqueous) || !add_phases(c, model, kept_aqueous)) {
        message = c.message;
        return false;
    }
    if (!check_written_balance(model, message)) {
        return false;
    }
    conversion_counts& counts = model.counts;
    for (const database_master& m : model.masters) {
        ++counts.masters;
        if (m.primary) {
            ++counts.elements;
        }
    }

    // Exchange and surface species, built on the aqueous species of the database.
    std::set<std::string> known_aqueous;
    std::map<std::string, double> diameters;
    for (const database_entry& e : model.species) {
        known_aqueous.insert(e.name);
        diameters[e.name] = e.gamma_a;
    }
    model.exchange_masters = {"X  X-"};
    if (!published_entries(exchange_reactions(), known_aqueous, diameters, {"X-"}, true,
                           model.exchange_species, model.dropped_surface, message)) {
        return false;
    }
    model.surface_masters = {"Hfo_s  Hfo_sOH", "Hfo_w  Hfo_wOH"};
    if (!published_entries(surface_reactions(), known_aqueous, diameters, {"Hfo_sOH", "Hfo_wOH"},
                           false, model.surface_species, model.dropped_surface, message)) {
        return false;
    }

    fit_all(model);
    for (const kept_difference& k : kept_differences()) {
        for (const data0_entry& entry : data.entries) {
            if (entry.name == k.name && entry.section == section_solids) {
                model.kept_differences.push_back(format_message(
                    "%-14s log K at 25 C %8.4f of the data0 reaction; data0.ymp.R5 %8.4f (%+.2f)",
                    k.name, entry.log_k[1], k.ymp_log_k_25, k.ymp_log_k_25 - entry.log_k[1]));
            }
        }
    }
    counts.species = static_cast<int>(model.species.size());
    counts.phases = static_cast<int>(model.phases.size());
    counts.exchange_species = static_cast<int>(model.exchange_species.size());
    counts.surface_species = static_cast<int>(model.surface_species.size());
    return true;
}

}  // namespace vorlian
