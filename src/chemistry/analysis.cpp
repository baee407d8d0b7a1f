// Analyses of solutions: the concentration units (normalisation and compatibility), the
// grammar of one concentration line, and the conversion of an analysis to moles.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

namespace {

// The 27 normalised units: {Mol, g, eq} times {plain, milli, micro} per {l, kgs, kgw}.
const char* const normalised_units[] = {
    "Mol/l",   "mMol/l",   "uMol/l",   "g/l",   "mg/l",   "ug/l",   "eq/l",   "meq/l",   "ueq/l",
    "Mol/kgs", "mMol/kgs", "uMol/kgs", "g/kgs", "mg/kgs", "ug/kgs", "eq/kgs", "meq/kgs", "ueq/kgs",
    "Mol/kgw", "mMol/kgw", "uMol/kgw", "g/kgw", "mg/kgw", "ug/kgw", "eq/kgw", "meq/kgw", "ueq/kgw",
};

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The basis of a normalised unit: per litre of solution, per kg of solution or per kg of water.
const char* unit_basis(const std::string& units) {
    if (contains(units, "/l")) {
        return "/l";
    }
    if (contains(units, "/kgs")) {
        return "/kgs";
    }
    if (contains(units, "/kgw")) {
        return "/kgw";
    }
    return "";
}

// A normalised unit written for people: mmol/kg water, mg/L, meq/kg solution.
std::string readable_units(std::string units) {
    replace_first("kgs", "kg solution", units);
    replace_first("kgw", "kg water", units);
    replace_first("/l", "/L", units);
    replace_first("Mol", "mol", units);
    return units;
}

void cut_after(std::string& text, const char* part) {
    const std::size_t at = text.find(part);
    if (at != std::string::npos) {
        text.erase(at + std::char_traits<char>::length(part));
    }
}

bool is_alkalinity(const std::string& name) {
    return str_tolower(name).rfind("alk", 0) == 0;
}

// The first word of an analysis name: the element or valence state whose master species
// gives the gram formula weight ("S(6) S(-2)" gives S(6)).
std::string first_word(const std::string& name) {
    std::size_t pos = 0;
    std::string word;
    next_word(name, pos, word);
    return word;
}

}  // namespace

int solution_redox_index(solution& sol, const std::string& name) {
    for (std::size_t i = 0; i < sol.redox_couples.size(); ++i) {
        if (sol.redox_couples[i].name == name) {
            return static_cast<int>(i);
        }
    }
    sol.redox_couples.push_back(redox_couple{name, {}});
    return static_cast<int>(sol.redox_couples.size() - 1);
}

bool normalize_units(std::string& units, const bool alkalinity, const bool check,
                     const std::string& default_units, const bool print) {
    std::string text = units;
    remove_white_space(text);
    to_lower(text);
    // Word forms to the abbreviations, each at its first occurrence, in this order: "moles" is
    // tried before "mole" and "mol", and the capital M of "Mol" keeps the later ones from
    // matching again.
    static const char* const word_forms[][2] = {
        {"milli", "m"},        {"micro", "u"},       {"grams", "g"},    {"gram", "g"},
        {"moles", "Mol"},      {"mole", "Mol"},      {"mol", "Mol"},    {"liter", "l"},
        {"kgh", "kgw"},        {"ppt", "g/kgs"},     {"ppm", "mg/kgs"}, {"ppb", "ug/kgs"},
        {"equivalents", "eq"}, {"equivalent", "eq"}, {"equiv", "eq"},
    };
    for (const auto& form : word_forms) {
        replace_first(form[0], form[1], text);
    }
    // "kg water" and "kg solution" have become kgwater and kgsolution.
    cut_after(text, "/l");
    cut_after(text, "/kgs");
    cut_after(text, "/kgw");

    bool known = false;
    for (const char* const unit : normalised_units) {
        if (text == unit) {
            known = true;
            break;
        }
    }
    if (!known) {
        if (print) {
            report_error(format_message("Unknown unit, %s.", text.c_str()));
        }
        return false;
    }
    units = text;
    if (!check) {
        return true;
    }
    if (alkalinity && contains(units, "Mol")) {
        if (print) {
            report_warning("Alkalinity given in moles, assumed to be equivalents.");
        }
        replace_first("Mol", "eq", units);
    }
    if (!alkalinity && contains(units, "eq")) {
        if (print) {
            report_error("Only alkalinity can be entered in equivalents.");
        }
        return false;
    }
    if (std::string(unit_basis(units)) == unit_basis(default_units)) {
        return true;
    }
    if (print) {
        report_error(format_message(
            "Units for master species, %s, are not compatible with default units, %s.",
            readable_units(units).c_str(), readable_units(default_units).c_str()));
    }
    return false;
}

bool read_analysis_line(solution& sol, analysis_entry& entry, const std::string& text) {
    entry = analysis_entry{};
    // "kg water" and "kg solution" become single words so that they stay with the unit.
    std::string work = text;
    replace_first("Kg", "kg", work);
    replace_first("KG", "kg", work);
    while (replace_first("kg ", "kg", work)) {
    }

    std::size_t pos = 0;
    std::string token;
    int cls = next_word(work, pos, token);

    // Name: the leading tokens that are element or valence names, or the words pH and pe.
    std::string name;
    for (;;) {
        const std::string lower = str_tolower(token);
        if (cls != word_upper && lower != "ph" && lower != "pe") {
            break;
        }
        // Fe(+3) is the valence state Fe(3).
        replace_first("(+", "(", token);
        if (!name.empty()) {
            name += ' ';
        }
        name += token;
        cls = next_word(work, pos, token);
    }
    if (name.empty()) {
        report_error("No element or master species given for concentration input.");
        return false;
    }
    entry.name = name;
    const bool alkalinity = is_alkalinity(name);

    // Value.
    if (!read_double(token, entry.value)) {
        report_error(
            format_message("Concentration data error for %s in solution input.", name.c_str()));
        return false;
    }
    cls = next_word(work, pos, token);
    if (cls == word_empty) {
        return true;
    }

    // Units.
    std::string units = token;
    if (normalize_units(units, alkalinity, false, sol.units, false)) {
        entry.units = units;
        cls = next_word(work, pos, token);
        if (cls == word_empty) {
            return true;
        }
    }

    // "as" formula or "gfw" weight; only one of them.
    const std::string lower = str_tolower(token);
    if (lower == "as") {
        next_word(work, pos, entry.as_formula);
        cls = next_word(work, pos, token);
    } else if (lower == "gfw") {
        std::string number;
        next_word(work, pos, number);
        if (!read_double(number, entry.gfw)) {
            report_error("Expecting gram formula weight.");
            return false;
        }
        cls = next_word(work, pos, token);
    }
    if (cls == word_empty) {
        return true;
    }

    // Redox couple of this line.
    if (str_tolower(token) == "pe" || contains(token, "/")) {
        std::string couple = token;
        if (!parse_redox_couple(couple)) {
            return false;
        }
        entry.redox_index = solution_redox_index(sol, couple);
        cls = next_word(work, pos, token);
        if (cls == word_empty) {
            return true;
        }
    }

    // Constraint: charge balance or a phase, with an optional saturation index.
    entry.constraint = token;
    cls = next_word(work, pos, token);
    if (cls == word_empty) {
        return true;
    }
    if (!read_double(token, entry.target_si)) {
        report_error("Expected saturation index.");
        return false;
    }
    return true;
}

void finish_solution_analyses(solution& sol) {
    for (analysis_entry& entry : sol.analyses) {
        if (entry.units.empty()) {
            entry.units = sol.units;
        } else {
            std::string units = entry.units;
            if (normalize_units(units, is_alkalinity(entry.name), true, sol.units, true)) {
                entry.units = units;
            } else {
                ++input_error_count;
            }
        }
        if (entry.redox_index < 0) {
            entry.redox_index = sol.default_redox;
        }
    }
}

bool concentrations_to_moles(solution& sol) {
    const bool per_litre = contains(sol.units, "/l");
    const bool per_kg_solution = contains(sol.units, "kgs");
    // Minor-isotope lines give an isotopic composition, not a concentration: they are left
    // untouched.
    std::vector<bool> converted(sol.analyses.size(), false);
    for (std::size_t i = 0; i < sol.analyses.size(); ++i) {
        const master* const m = master_find(first_word(sol.analyses[i].name));
        converted[i] = m == nullptr || !m->is_isotope;
        if (converted[i]) {
            sol.analyses[i].moles = 0.0;
        }
    }
    if (per_litre && !(sol.density > 0.0)) {
        // Per-litre values are turned into per-kg values by the density.
        report_error(format_message(
            "Density of solution %d must be positive to convert concentrations per litre, %g.",
            sol.user_number, sol.density));
        ++input_error_count;
        return true;
    }

    // Grams of solutes per kg of solution, started with the hydrogen ion (1 g/mol).
    double solutes = std::pow(10.0, -sol.ph);
    for (std::size_t i = 0; i < sol.analyses.size(); ++i) {
        if (!converted[i]) {
            continue;
        }
        analysis_entry& entry = sol.analyses[i];
        const master* const m = master_find(first_word(entry.name));
        // Zero, negative (and unreadable NaN) concentrations contribute nothing.
        if (entry.name == "H(1)" || entry.name == "E" || !(entry.value > 0.0)) {
            continue;
        }
        if (entry.gfw <= 0.0) {
            if (!entry.as_formula.empty()) {
                double gfw = 0.0;
                if (!formula_gfw(entry.as_formula, gfw) || !(gfw > 0.0)) {
                    report_error(
                        format_message("Could not compute gfw, %s.", entry.as_formula.c_str()));
                    ++input_error_count;
                    continue;
                }
                entry.gfw = gfw;
                // Alkalinity as CaCO3 is per equivalent: half a mole of CaCO3.
                if (entry.name == "Alkalinity" && entry.as_formula == "CaCO3") {
                    entry.gfw /= 2.0;
                    report_warning(format_message(
                        "Equivalent wt for alkalinity should be Ca.5(CO3).5. Using %g g/eq.",
                        entry.gfw));
                }
            } else if (m == nullptr || (contains(entry.units, "g/") && !(m->gfw > 0.0))) {
                // A mass unit needs a weight; without one the value would be taken as moles.
                report_error(format_message("Could not find gfw, %s.", entry.name.c_str()));
                ++input_error_count;
                continue;
            } else {
                entry.gfw = m->gfw;
            }
        }

        double moles = entry.value;
        if (per_litre) {
            moles /= sol.density;
        }
        if (entry.units.rfind('m', 0) == 0) {
            moles *= 0.001;
        } else if (entry.units.rfind('u', 0) == 0) {
            moles *= 1e-6;
        }
        // Mass of solutes, g per kg of solution, for the water content of per-kg-solution and
        // per-litre analyses. Equivalents per kg of solution are not counted.
        if (contains(entry.units, "g/kgs") || contains(entry.units, "g/l")) {
            solutes += moles;
        } else if (contains(entry.units, "Mol/kgs") || contains(entry.units, "Mol/l") ||
                   contains(entry.units, "eq/l")) {
            solutes += moles * entry.gfw;
        }
        if (contains(entry.units, "g/") && entry.gfw != 0.0) {
            moles /= entry.gfw;
        }
        entry.moles = moles;
    }

    // Per kg of solution (or per litre through the density) to per kg of water: one kg of
    // solution holds 1 - 0.001 S kg of water.
    if (per_kg_solution || per_litre) {
        const double kg_water = 1.0 - 0.001 * solutes;
        if (!(kg_water > 0.0)) {
            report_error(format_message(
                "Mass of solutes in solution %d is %g g per kg of solution; the concentrations "
                "can not be converted to moles.",
                sol.user_number, solutes));
            ++input_error_count;
            for (std::size_t i = 0; i < sol.analyses.size(); ++i) {
                if (converted[i]) {
                    sol.analyses[i].moles = 0.0;
                }
            }
            return true;
        }
        for (std::size_t i = 0; i < sol.analyses.size(); ++i) {
            if (converted[i]) {
                sol.analyses[i].moles /= kg_water;
            }
        }
    }
    for (std::size_t i = 0; i < sol.analyses.size(); ++i) {
        if (converted[i]) {
            sol.analyses[i].moles *= sol.mass_water;
        }
    }
    return true;
}

void warn_if_constraint_dropped(const analysis_entry& entry) {
    if (entry.value > 0.0 || entry.constraint.empty() || entry.name == "H(1)" ||
        entry.name == "E") {
        return;
    }
    if (compare_nocase(entry.constraint, "charge") == 0) {
        report_warning(format_message(
            "%s has no concentration (%g); the line is skipped and the solution is not "
            "charge balanced on it.",
            entry.name.c_str(), entry.value));
    } else {
        report_warning(format_message(
            "%s has no concentration (%g); the line is skipped and equilibrium with %s is not "
            "used to adjust it.",
            entry.name.c_str(), entry.value, entry.constraint.c_str()));
    }
}

}  // namespace vorlian
