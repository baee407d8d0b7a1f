// The Pitzer database converter: reader of the single-salt and mixture sections of a data0
// Pitzer file (data0.hmw, the Harvie-Moller-Weare model) and writer of vorlian_pitzer.dat.
#include "data0/pitzer_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "support/support.h"

namespace vorlian {

namespace {

// Temperature of the data: the HMW model is a 25 C model.
constexpr double model_temperature_c = 25.0;
// Index of 25 C on the data0 grid.
constexpr std::size_t grid_25c = 1;

// The "key = value" pairs of lines [begin, end); "source" entries are skipped. Returns false
// when a value is not a number.
bool read_assignments(const std::vector<std::string>& lines, const std::size_t begin,
                      const std::size_t end, std::map<std::string, double>& values,
                      std::string& message) {
    for (std::size_t i = begin; i < end; ++i) {
        const std::vector<std::string> words = split_words(lines[i]);
        for (std::size_t k = 0; k + 1 < words.size(); ++k) {
            if (words[k + 1] != "=" || words[k] == "source") {
                continue;
            }
            double value = 0.0;
            if (k + 2 >= words.size() || !to_double(words[k + 2], value)) {
                message = line_message(i, "expected a number after " + words[k] + " =");
                return false;
            }
            values[words[k]] = value;
        }
    }
    return true;
}

// Refuses temperature derivatives: the database gives every parameter at 25 C only.
bool derivatives_zero(const std::map<std::string, double>& values, const std::size_t line,
                      std::string& message) {
    for (const auto& [key, value] : values) {
        if (key.find("/dt") != std::string::npos && value != 0.0) {
            message = line_message(line, "temperature derivative " + key +
                                             " is not zero; the converter keeps 25 C values "
                                             "only");
            return false;
        }
    }
    return true;
}

// The blocks (line ranges between separators) of lines [begin, end).
std::vector<std::pair<std::size_t, std::size_t>> blocks_of(const std::vector<std::string>& lines,
                                                           const std::size_t begin,
                                                           const std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    std::size_t start = begin;
    for (std::size_t i = begin; i <= end; ++i) {
        if (i == end || is_separator(lines[i])) {
            if (i > start) {
                blocks.emplace_back(start, i);
            }
            start = i + 1;
        }
    }
    return blocks;
}

bool read_salt(const std::vector<std::string>& lines, const std::size_t begin,
               const std::size_t end, data0_salt& salt, std::string& message) {
    const std::vector<std::string> names = split_words(lines[begin]);
    const std::vector<std::string> charges =
        begin + 1 < end ? split_words(lines[begin + 1]) : std::vector<std::string>{};
    if (names.size() != 2 || charges.size() != 2 || !to_double(charges[0], salt.charge[0]) ||
        !to_double(charges[1], salt.charge[1])) {
        message = line_message(begin, "expected two species names and their charges");
        return false;
    }
    salt.species[0] = names[0];
    salt.species[1] = names[1];
    salt.line_number = static_cast<int>(begin + 1);
    std::map<std::string, double> values;
    if (!read_assignments(lines, begin + 2, end, values, message) ||
        !derivatives_zero(values, begin, message)) {
        return false;
    }
    for (const char* key : {"beta0", "beta1", "beta2", "alpha1", "alpha2", "cphi"}) {
        if (values.count(key) == 0) {
            message = line_message(begin, std::string("the pair lacks ") + key);
            return false;
        }
    }
    salt.beta0 = values["beta0"];
    salt.beta1 = values["beta1"];
    salt.beta2 = values["beta2"];
    salt.alpha1 = values["alpha1"];
    salt.alpha2 = values["alpha2"];
    salt.cphi = values["cphi"];
    return true;
}

bool read_mixture(const std::vector<std::string>& lines, const std::size_t begin,
                  const std::size_t end, data0_mixture& mix, std::string& message) {
    const std::vector<std::string> names = split_words(lines[begin]);
    if (names.size() != 3) {
        message = line_message(begin, "expected three species names");
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        mix.species[i] = names[i];
    }
    mix.line_number = static_cast<int>(begin + 1);
    std::map<std::string, double> values;
    if (!read_assignments(lines, begin + 1, end, values, message) ||
        !derivatives_zero(values, begin, message)) {
        return false;
    }
    if (values.count("theta") == 0 || values.count("psi") == 0) {
        message = line_message(begin, "the mixture lacks theta or psi");
        return false;
    }
    mix.theta = values["theta"];
    mix.psi = values["psi"];
    return true;
}

std::size_t find_line(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) == text) {
            return i;
        }
    }
    return lines.size();
}

}  // namespace

bool read_pitzer_data0(const std::string& text, pitzer_data0_set& data, std::string& message) {
    data = pitzer_data0_set{};
    std::vector<std::string> lines = split_lines(text);
    const std::size_t misc = find_line(lines, "Miscellaneous parameters");
    const std::size_t salts = find_line(lines, "single-salt parameters");
    const std::size_t mixtures = find_line(lines, "mixture term parameters");
    const std::size_t elements = find_line(lines, "elements");
    if (misc >= lines.size() || salts >= lines.size() || mixtures >= lines.size() ||
        elements >= lines.size() || !(misc < salts && salts < mixtures && mixtures < elements)) {
        message =
            "data0: the file lacks the miscellaneous, single-salt, mixture or element sections";
        return false;
    }
    // A-phi on the grid.
    const std::size_t aphi = find_line(lines, "debye huckel aphi");
    std::size_t read = 0;
    for (std::size_t i = aphi + 1; i < salts && read < grid_size; ++i) {
        for (const std::string& word : split_words(lines[i])) {
            if (read < grid_size && !to_double(word, data.aphi[read++])) {
                message = line_message(i, "expected the A-phi grid");
                return false;
            }
        }
    }
    if (aphi >= salts || read != grid_size) {
        message = "data0: the miscellaneous parameters lack the A-phi grid";
        return false;
    }
    // Single-salt blocks start after the separator that follows the title.
    for (const auto& [b, e] : blocks_of(lines, salts + 1, mixtures - 1)) {
        if (trimmed(lines[b]).empty()) {
            continue;
        }
        data0_salt salt;
        if (!read_salt(lines, b, e, salt, message)) {
            return false;
        }
        data.salts.push_back(salt);
    }
    // The mixture title block also holds the E-theta flag.
    std::size_t first_mixture = mixtures + 1;
    for (; first_mixture < elements && !is_separator(lines[first_mixture]); ++first_mixture) {
        const std::string flag = trimmed(lines[first_mixture]);
        if (flag.compare(0, 12, "E-theta flag") == 0) {
            data.e_theta = flag.find("on") != std::string::npos;
        }
    }
    for (const auto& [b, e] : blocks_of(lines, first_mixture + 1, elements - 1)) {
        if (trimmed(lines[b]).empty()) {
            continue;
        }
        data0_mixture mix;
        if (!read_mixture(lines, b, e, mix, message)) {
            return false;
        }
        data.mixtures.push_back(mix);
    }
    // The species sections go to the reader of every data0 file. Its miscellaneous section
    // must hold the b-dot tables of the ion-association model; a Pitzer file has none, so
    // zero tables stand in for them (the Pitzer database does not use them), and the Pitzer
    // sections, which that reader does not know, are left out.
    std::vector<std::string> base;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == salts - 1) {
            i = elements - 2;  // from the separator before the salts to the one before elements
            continue;
        }
        base.push_back(lines[i]);
        if (i == misc + 1) {
            base.emplace_back("debye huckel b");
            base.emplace_back("0 0 0 0 0 0 0 0");
            base.emplace_back("bdot");
            base.emplace_back("0 0 0 0 0 0 0 0");
            base.emplace_back("cco2");
            base.emplace_back("0 0 0 0 0");
        }
    }
    std::string base_text;
    for (const std::string& line : base) {
        base_text += line;
        base_text += '\n';
    }
    return read_data0(base_text, data.base, message);
}

namespace {

// A reaction term with a name in the database's language.
using reaction_terms = std::map<std::string, double>;

// A basis species of data0 that the database does not use as a master species, expressed in
// master species: log a(basis) = sum coef log a(master) + log_k.
struct substitution {
    reaction_terms masters;
    double log_k = 0.0;
};

struct converted_entry {
    std::string name;      // database name
    std::string formula;   // phases: formula written first
    reaction_terms terms;  // dissociation: entry = sum coef species
    double log_k = 0.0;    // log K of that dissociation at 25 C
    std::string comment;   // comment line above the entry, "" for none
};

void add_line(std::string& text, const std::string& line) {
    text += line;
    text += '\n';
}

std::string coefficient_prefix(const double coef) {
    const double magnitude = std::fabs(coef);
    return std::fabs(magnitude - 1.0) < 1e-12 ? "" : format_number(magnitude, 10);
}

std::string join(const std::vector<std::string>& parts) {
    std::string side;
    for (const std::string& part : parts) {
        side += side.empty() ? part : " + " + part;
    }
    return side;
}

// Rewrites the dissociation of an entry in master species. Returns false with `message`
// when a species is neither a master species nor substitutable.
bool to_masters(const std::vector<term>& reaction, const std::map<std::string, substitution>& subs,
                const std::map<std::string, std::string>& master_names, converted_entry& entry,
                std::string& message) {
    for (const term& t : reaction) {
        const auto sub = subs.find(t.name);
        if (sub != subs.end()) {
            for (const auto& [name, coef] : sub->second.masters) {
                entry.terms[name] += t.coef * coef;
            }
            // log K = sum c log a(products) - log a(entry): each basis species replaced by
            // its masters moves log K by -c times the substitution's constant.
            entry.log_k -= t.coef * sub->second.log_k;
            continue;
        }
        const auto master = master_names.find(t.name);
        if (master == master_names.end()) {
            message = "reaction of " + entry.name + " holds " + t.name +
                      ", which is no master species of the database";
            return false;
        }
        entry.terms[master->second] += t.coef;
    }
    for (auto it = entry.terms.begin(); it != entry.terms.end();) {
        it = std::fabs(it->second) < 1e-9 ? entry.terms.erase(it) : std::next(it);
    }
    return true;
}

// "Ca+2 + CO3-2 = CaCO3" for a species (association), "CaCO3 = Ca+2 + CO3-2" for a phase.
std::string equation_text(const converted_entry& entry, const bool phase) {
    std::vector<std::string> left;
    std::vector<std::string> right;
    if (phase) {
        left.push_back(entry.formula);
    } else {
        right.push_back(entry.name);
    }
    for (const auto& [name, coef] : entry.terms) {
        const std::string part = coefficient_prefix(coef) + name;
        // Dissociation products go after '=' for a phase and before it for a species.
        if ((coef > 0.0) == phase) {
            right.push_back(part);
        } else {
            left.push_back(part);
        }
    }
    if (left.empty()) {
        left.push_back(entry.name);
    }
    return join(left) + " = " + join(right);
}

// Database name of a data0 species: the formula the input language parses.
std::string db_name(const std::string& data0_name) {
    if (data0_name == "O2(g)") {
        return "O2";
    }
    return species_formula_from_data0(data0_name);
}

std::string parameter_value(const double v) {
    return format_number(v, 8);
}

}  // namespace

bool write_pitzer_database(const pitzer_data0_set& data, const std::string& licence,
                           std::string& database, std::string& message) {
    const data0_set& d = data.base;
    // Master species: the basis species, with CO3-2 in place of HCO3- (carbonate carries the
    // alkalinity, as in the default database) and e- through the eh reaction for O2(g).
    std::map<std::string, const data0_entry*> by_name;
    for (const data0_entry& e : d.entries) {
        by_name.try_emplace(e.name + "#" + std::to_string(e.section), &e);
    }
    auto entry_of = [&](const std::string& name, const int section) -> const data0_entry* {
        const auto it = by_name.find(name + "#" + std::to_string(section));
        return it == by_name.end() ? nullptr : it->second;
    };
    const data0_entry* carbonate = entry_of("CO3--", section_aqueous);
    if (carbonate == nullptr || carbonate->reaction.size() != 2 ||
        is_missing(carbonate->log_k[grid_25c]) || is_missing(d.eh_log_k[grid_25c])) {
        message = "data0: CO3-- with its reaction to HCO3-, or the eh reaction, is missing";
        return false;
    }
    std::map<std::string, std::string> master_names = {
        {"H2O", "H2O"}, {"H+", "H+"}, {"CO3--", "CO3-2"}, {"e-", "e-"}};
    for (const data0_entry& e : d.entries) {
        if (e.section == section_basis && e.name != "O2(g)" && e.name != "HCO3-") {
            master_names[e.name] = db_name(e.name);
        }
    }
    // HCO3- = CO3-- + H+: from CO3-- + H+ = HCO3-, log a(HCO3-) = log a(CO3-2) + log a(H+)
    // + log K. O2(g) from 2 H2O = O2(g) + 4 H+ + 4 e-.
    std::map<std::string, substitution> subs;
    subs["HCO3-"] = {{{"CO3-2", 1.0}, {"H+", 1.0}}, carbonate->log_k[grid_25c]};
    subs["O2(g)"] = {{{"H2O", 2.0}, {"H+", -4.0}, {"e-", -4.0}}, d.eh_log_k[grid_25c]};

    std::vector<converted_entry> species;
    {
        converted_entry hco3;
        hco3.name = "HCO3-";
        hco3.terms = {{"CO3-2", 1.0}, {"H+", 1.0}};
        hco3.log_k = -carbonate->log_k[grid_25c];
        species.push_back(hco3);
    }
    for (const data0_entry& e : d.entries) {
        if (e.section != section_aqueous || e.name == "CO3--") {
            continue;
        }
        converted_entry c;
        c.name = db_name(e.name);
        c.log_k = e.log_k[grid_25c];
        if (is_missing(c.log_k) || !to_masters(e.reaction, subs, master_names, c, message)) {
            if (message.empty()) {
                message = e.name + " has no log K at 25 C";
            }
            return false;
        }
        species.push_back(c);
    }
    // Dissolved O2 and H2 for the redox states of water. The HMW data have their gases only;
    // the Henry's law constants at 25 C are those of data0.com.V8.R6 (O2(aq) = O2(g), log K
    // 2.8983; H2(aq) + 0.5 O2(g) = H2O, log K 44.6575).
    for (const auto& [name, reaction, log_k] :
         {std::tuple<const char*, std::vector<term>, double>{"O2", {{"O2(g)", 1.0}}, 2.8983},
          std::tuple<const char*, std::vector<term>, double>{
              "H2", {{"O2(g)", -0.5}, {"H2O", 1.0}}, 44.6575}}) {
        converted_entry c;
        c.name = name;
        c.log_k = log_k;
        c.comment =
            "# Henry's law constant of data0.com.V8.R6 with the eh reaction of the HMW data.";
        if (!to_masters(reaction, subs, master_names, c, message)) {
            return false;
        }
        species.push_back(c);
    }
    std::vector<converted_entry> phases;
    for (const data0_entry& e : d.entries) {
        if (e.section != section_solids && e.section != section_gases) {
            continue;
        }
        converted_entry c;
        c.name = e.name;
        c.log_k = e.log_k[grid_25c];
        if (e.section == section_gases && e.name == "O2(g)" && e.reaction.size() == 1 &&
            e.reaction[0].name == "O2(g)") {
            // The gas is the basis species itself; it dissolves by the Henry constant.
            c.terms = {{"O2", 1.0}};
            c.log_k = -2.8983;
        } else if (is_missing(c.log_k) || !to_masters(e.reaction, subs, master_names, c, message)) {
            if (message.empty()) {
                message = e.name + " has no log K at 25 C";
            }
            return false;
        }
        // The formula written first in the equation: data0's second word where it is one
        // the language parses, else one built from the elements; gases drop "(g)".
        std::string formula = e.formula;
        if (e.section == section_gases) {
            formula = e.name.substr(0, e.name.find("(g)"));
        }
        if (formula.empty() || !formula_matches(formula, e.composition, 0.0)) {
            formula = formula_matches(e.name, e.composition, 0.0)
                          ? e.name
                          : formula_from_composition(e.composition);
        }
        c.formula = formula;
        phases.push_back(c);
    }

    // Pitzer parameters, in the order of the data.
    std::vector<std::string> beta0, beta1, beta2, cphi, alpha, theta, psi, lambda;
    std::map<std::string, bool> known;
    for (const auto& [data0, name] : master_names) {
        known[name] = true;
    }
    for (const converted_entry& s : species) {
        known[s.name] = true;
    }
    auto check = [&](const std::string& name, const int line) {
        if (known.count(db_name(name)) == 0) {
            message = format_message(
                "data0 line %d: parameter of %s, which the data do not "
                "define",
                line, name.c_str());
            return false;
        }
        return true;
    };
    for (const data0_salt& s : data.salts) {
        if (!check(s.species[0], s.line_number) || !check(s.species[1], s.line_number)) {
            return false;
        }
        const std::string pair = format_message("    %-10s %-10s", db_name(s.species[0]).c_str(),
                                                db_name(s.species[1]).c_str());
        const bool neutral = s.charge[0] == 0.0 || s.charge[1] == 0.0;
        if (neutral) {
            if (s.beta1 != 0.0 || s.beta2 != 0.0 || s.cphi != 0.0) {
                message = format_message(
                    "data0 line %d: a pair with a neutral species has "
                    "only beta0 (lambda)",
                    s.line_number);
                return false;
            }
            if (s.beta0 != 0.0) {
                // lambda lines name the neutral species first.
                const bool first_neutral = s.charge[0] == 0.0;
                lambda.push_back(format_message("    %-10s %-10s %s",
                                                db_name(s.species[first_neutral ? 0 : 1]).c_str(),
                                                db_name(s.species[first_neutral ? 1 : 0]).c_str(),
                                                parameter_value(s.beta0).c_str()));
            }
            continue;
        }
        if (s.beta0 != 0.0) {
            beta0.push_back(pair + " " + parameter_value(s.beta0));
        }
        if (s.beta1 != 0.0) {
            beta1.push_back(pair + " " + parameter_value(s.beta1));
        }
        if (s.beta2 != 0.0) {
            beta2.push_back(pair + " " + parameter_value(s.beta2));
        }
        if (s.cphi != 0.0) {
            cphi.push_back(pair + " " + parameter_value(s.cphi));
        }
        // The model's alphas: 1.4 and 12 for pairs of two divalent (or higher) ions, else 2
        // and 12. Only pairs whose beta1 or beta2 decay differently are written.
        const bool two_two = std::fabs(s.charge[0]) >= 2.0 && std::fabs(s.charge[1]) >= 2.0;
        const double default1 = two_two ? 1.4 : 2.0;
        const bool alpha1_matters = s.beta1 != 0.0 && s.alpha1 != default1;
        const bool alpha2_matters = s.beta2 != 0.0 && s.alpha2 != 12.0;
        if (alpha1_matters || alpha2_matters) {
            alpha.push_back(pair + " " + parameter_value(s.alpha1) + " " +
                            parameter_value(s.alpha2));
        }
    }
    std::map<std::string, double> theta_of;
    for (const data0_mixture& m : data.mixtures) {
        for (const std::string& name : m.species) {
            if (!check(name, m.line_number)) {
                return false;
            }
        }
        std::string a = db_name(m.species[0]);
        std::string b = db_name(m.species[1]);
        if (b < a) {
            std::swap(a, b);
        }
        const std::string key = a + " " + b;
        const auto [it, added] = theta_of.try_emplace(key, m.theta);
        if (!added && it->second != m.theta) {
            message = format_message(
                "data0 line %d: theta of %s differs from an earlier "
                "mixture of the pair",
                m.line_number, key.c_str());
            return false;
        }
        if (added && m.theta != 0.0) {
            theta.push_back(format_message("    %-10s %-10s %s", a.c_str(), b.c_str(),
                                           parameter_value(m.theta).c_str()));
        }
        if (m.psi != 0.0) {
            psi.push_back(format_message("    %-10s %-10s %-10s %s", a.c_str(), b.c_str(),
                                         db_name(m.species[2]).c_str(),
                                         parameter_value(m.psi).c_str()));
        }
    }

    std::string text;
    const std::vector<std::string> header = {
        "# vorlian_pitzer.dat: the Pitzer database of VORLIAN, for brines at 25 C.",
        "#",
        "# Generated by tools/pitzer_convert from database/source/" + d.title +
            "; do not edit it by hand.",
        "# Change the converter, then regenerate it with the build target",
        "# regenerate_pitzer_database; a test checks that the committed file is what the",
        "# converter writes.",
        "#",
        "# SOURCES",
        "#   " + d.title + ", the LLNL data file of the Harvie-Moller-Weare model (GEMBOCHS.V2,",
        "#     1996) of EQ3/6 V8.0a: Harvie, C.E., Moller, N. and Weare, J.H. (1984) The",
        "#     prediction of mineral solubilities in natural waters: the Na-K-Mg-Ca-H-Cl-SO4-",
        "#     OH-HCO3-CO3-CO2-H2O system to high ionic strengths at 25 C. Geochimica et",
        "#     Cosmochimica Acta 48, 723-751. Species, minerals, gases and their log K at 25 C,",
        "#     the Pitzer parameters and A-phi. Wolery, T. J., and USDOE, EQ3/6 A Software",
        "#     Package for Geochemical Modeling, December 13, 2010, doi:10.11578/dc.20210416.44.",
        "#     Lawrence Livermore National Laboratory; BSD 3-Clause licence, reproduced at the",
        "#     end of this header.",
        "#   data0.com.V8.R6 (same source and licence): the Henry's law constants of O2(aq)",
        "#     and H2(aq) at 25 C, for the redox states of water, which the HMW data lack.",
        "#",
        "# TEMPERATURE: 25 C only (the data have no temperature terms); a calculation at another",
        "#   temperature stops (-temperature_range of PITZER_PARAMETERS).",
        "#",
        "# ACTIVITY MODEL: Pitzer's equations in the Harvie-Moller-Weare form for every",
        "#   aqueous species (PITZER_PARAMETERS below; docs/pitzer.md describes the block and",
        "#   the equations), with the electrostatic mixing terms E-theta. Species without",
        "#   parameters have the Debye-Hueckel term of the model only; neutral species without",
        "#   lambda have gamma 1. The activity of water follows from the osmotic coefficient.",
        "#",
        format_message("# CONTENTS: %zu master species lines, %zu aqueous species, %zu phases;",
                       master_names.size() + 6, species.size() + master_names.size(),
                       phases.size()),
        format_message("#   %zu beta0, %zu beta1, %zu beta2, %zu C-phi, %zu theta, %zu psi and "
                       "%zu lambda values.",
                       beta0.size(), beta1.size(), beta2.size(), cphi.size(), theta.size(),
                       psi.size(), lambda.size()),
        "#",
        "# EDITS TO THE DATA",
        "#   1. Names are rewritten as formulas the input language parses (\"(aq)\" removed,",
        "#      charges as +n/-n); minerals keep their data0 names. Phases whose data0 name",
        "#      is no formula are written with a formula built from their elements.",
        "#   2. CO3-2 is the master species of carbon (and alkalinity) instead of the data0",
        "#      basis species HCO3-; reactions are rewritten through CO3-2 + H+ = HCO3-.",
        "#      O2(g) in reactions is replaced through the eh reaction 2 H2O = O2(g) + 4 H+",
        "#      + 4 e-, so redox reactions are written with e-.",
        "#   3. Parameters that are zero in the data are not written. Pairs with a neutral",
        "#      species (beta0 of data0) are written as lambda. Theta, given in data0 with",
        "#      every mixture of a pair, is written once per pair. alpha1 and alpha2 are",
        "#      written only where they differ from the model's values (1.4 and 12 for pairs",
        "#      of divalent ions, 2 and 12 otherwise).",
        "#",
        "# LICENCE of the data of " + d.title + " and data0.com.V8.R6:",
        "#",
    };
    for (const std::string& line : header) {
        add_line(text, line);
    }
    for (const std::string& line : split_lines(licence)) {
        add_line(text, line.empty() ? "#" : "#   " + line);
    }
    add_line(text, "");
    add_line(text, "SOLUTION_MASTER_SPECIES");
    add_line(text, "# element     species      alk  gfw_formula     element_gfw");
    auto gfw = [&d](const std::string& element) {
        const auto it = d.atomic_weights.find(element);
        return it == d.atomic_weights.end() ? 0.0 : it->second;
    };
    auto master_line = [&text](const std::string& element, const std::string& sp, const double alk,
                               const std::string& formula, const double weight) {
        std::string line = format_message("%-11s %-13s %4.1f  %-15s", element.c_str(), sp.c_str(),
                                          alk, formula.c_str());
        if (weight >= 0.0) {
            line += " " + format_number(weight, 10);
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        add_line(text, line);
    };
    master_line("E", "e-", 0.0, "0", 0.0);
    master_line("H", "H+", -1.0, "H", gfw("H"));
    master_line("H(0)", "H2", 0.0, "H", -1.0);
    master_line("H(1)", "H+", -1.0, "H", -1.0);
    master_line("O", "H2O", 0.0, "O", gfw("O"));
    master_line("O(0)", "O2", 0.0, "O", -1.0);
    master_line("O(-2)", "H2O", 0.0, "O", -1.0);
    // Alkalinity in equivalents of Ca0.5(CO3)0.5, as in the default database.
    master_line("Alkalinity", "CO3-2", 1.0, "Ca0.5(CO3)0.5",
                0.5 * (gfw("Ca") + gfw("C") + 3.0 * gfw("O")));
    master_line("C", "CO3-2", 2.0, "HCO3", gfw("C"));
    master_line("C(4)", "CO3-2", 2.0, "HCO3", -1.0);
    for (const auto& [data0, name] : master_names) {
        if (name == "H2O" || name == "H+" || name == "e-" || name == "CO3-2") {
            continue;
        }
        const data0_entry* e = entry_of(data0, section_basis);
        if (e == nullptr || e->composition.empty()) {
            continue;
        }
        // The element of the master: the composition's element other than H and O.
        std::string element;
        for (const term& t : e->composition) {
            if (t.name != "H" && t.name != "O") {
                element = t.name;
            }
        }
        if (element == "S") {
            master_line("S", name, 0.0, "SO4", gfw("S"));
            master_line("S(6)", name, 0.0, "SO4", -1.0);
        } else {
            master_line(element, name, 0.0, element, gfw(element));
        }
    }
    add_line(text, "");
    add_line(text, "SOLUTION_SPECIES");
    for (const char* m : {"e-", "H+", "H2O", "CO3-2"}) {
        add_line(text, std::string(m) + " = " + m);
        add_line(text, "    -log_k 0");
    }
    for (const auto& [data0, name] : master_names) {
        if (name == "H2O" || name == "H+" || name == "e-" || name == "CO3-2") {
            continue;
        }
        add_line(text, name + " = " + name);
        add_line(text, "    -log_k 0");
    }
    for (const converted_entry& s : species) {
        if (!s.comment.empty()) {
            add_line(text, s.comment);
        }
        add_line(text, equation_text(s, false));
        add_line(text, "    -log_k " + format_log_k(-s.log_k));
    }
    add_line(text, "");
    add_line(text, "PHASES");
    for (const converted_entry& p : phases) {
        add_line(text, p.name);
        add_line(text, "    " + equation_text(p, true));
        add_line(text, "    -log_k " + format_log_k(p.log_k));
    }
    add_line(text, "");
    add_line(text, "PITZER_PARAMETERS");
    add_line(text, "    -temperature_range " + format_number(model_temperature_c, 6) + " " +
                       format_number(model_temperature_c, 6));
    add_line(text, "    -aphi " + parameter_value(data.aphi[grid_25c]));
    if (!data.e_theta) {
        add_line(text, "    -no_e_theta");
    }
    const std::vector<std::pair<const char*, const std::vector<std::string>*>> lists = {
        {"-beta0", &beta0}, {"-beta1", &beta1}, {"-beta2", &beta2}, {"-cphi", &cphi},
        {"-alpha", &alpha}, {"-theta", &theta}, {"-psi", &psi},     {"-lambda", &lambda},
    };
    for (const auto& [option, lines] : lists) {
        if (lines->empty()) {
            continue;
        }
        add_line(text, std::string("    ") + option);
        for (const std::string& line : *lines) {
            add_line(text, "    " + line);
        }
    }
    add_line(text, "");
    add_line(text, "END");
    database = text;
    return true;
}

}  // namespace vorlian
