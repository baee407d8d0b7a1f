// Isotope consistency steps, the moles of isotopes in initial solutions, the evaluation of
// calculated values, isotope ratios and alphas, their listings and the folder's set-up.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/basic.h"
#include "chemistry/chemistry.h"
#include "input/input.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

// Links isotope definitions to master species, turns entered compositions into moles, and derives
// and prints calculated values, ratios and alphas. init_isotopes registers the readers,
// consistency steps and hooks through which the rest of the program gets here. The consistency
// steps must come first, since calculate_isotope_moles counts an isotope as present only when its
// master link is set. For an initial solution isotopes_after_totals computes isotope moles before
// it runs the calculated values, whose results feed the ratio and alpha records that
// print_isotopes lists. The flag below tells the initial-solution listing whether there is
// anything to show.
bool minor_isotopes_present = false;

namespace {

// The SAVE register before a program runs; a program that leaves it there saved nothing.
constexpr double not_saved = -99999999.0;

// The primary master species of the element part of `name` (C for C(4)), or null. Unlike
// master_find_primary this reports nothing, so that callers give their own message.
master* primary_of(const std::string& name) {
    // Without a '(' find returns npos and substr keeps the whole name, so "C(4)" and "C" both look
    // up "C".
    const std::string base = name.substr(0, name.find('('));
    master* m = master_find(base);
    return m != nullptr && m->is_primary ? m : nullptr;
}

// The valence-state master species of the element whose primary master is `primary`.
std::vector<master*> valence_states_of(const master* primary) {
    // `primary` must not be null, because null would match the non-primary masters whose element
    // has no primary. An element without separate valence states gives an empty list, and the
    // caller then uses the primary itself.
    std::vector<master*> states;
    for (const std::unique_ptr<master>& m : master_table) {
        if (!m->is_primary && m->element != nullptr && primary_of(m->element->name) == primary) {
            states.push_back(m.get());
        }
    }
    return states;
}

void input_error(const std::string& text) {
    report_error(text);
    ++input_error_count;
}

// The first word of an analysis line names its master species ("S(6) S(-2)" -> S(6)).
std::string first_word_of(const std::string& text) {
    std::size_t pos = 0;
    std::string word;
    next_word(text, pos, word);
    return word;
}

// Units of isotopic composition and how the moles of a minor isotope follow from them.
enum isotope_unit : int {
    unit_unknown = 0,
    unit_permil = 1,   // delta notation relative to the standard ratio
    unit_percent = 2,  // pct and pmc: percent of the standard, on the element total
    unit_water = 3,    // tu and pci/l: relative to the moles of water
};

// Case does not matter in unit names. Callers have to deal with unit_unknown:
// element_isotope_moles counts an input error, convert_isotope reports one and returns the
// undefined marker.
int unit_code(const std::string& units) {
    if (compare_nocase(units, "permil") == 0) {
        return unit_permil;
    }
    if (compare_nocase(units, "pct") == 0 || compare_nocase(units, "pmc") == 0) {
        return unit_percent;
    }
    if (compare_nocase(units, "tu") == 0 || compare_nocase(units, "pci/l") == 0) {
        return unit_water;
    }
    return unit_unknown;
}

// Moles of every isotope of the element of `major` with total `total`. `minors` are the
// element's minor isotopes present in the solution.
void element_isotope_moles(master_isotope& major, const std::vector<master_isotope*>& minors,
                           const double total) {
    // Without a positive total there is nothing to split, so the isotopes keep the zero moles that
    // calculate_isotope_moles gave them.
    if (total <= 0.0) {
        report_warning(format_message(
            "Can not calculate molality of isotopes, molality of element is zero, %s",
            major.name.c_str()));
        return;
    }
    // `codes` runs parallel to `minors`, which saves comparing unit strings in every round. An
    // isotope with unknown units still takes part, with the moles it already has.
    std::vector<int> codes;
    for (const master_isotope* iso : minors) {
        codes.push_back(unit_code(iso->units));
        if (codes.back() == unit_unknown) {
            input_error(format_message("Isotope units not recognized, %s", iso->units.c_str()));
        }
    }
    const double water_moles = mass_water_aq / kg_per_mole_water;
    // The major isotope takes what the minor ones leave of the total; permil moles scale with
    // the major moles, so the split is found by fixed-point iteration on them.
    double m = total;
    // Example: total 1 and one pct isotope with composition 100 and standard ratio 0.01, which
    // gets 0.01 in every round. m = 1 gives a sum of 1.01, so m becomes 0.990099 and the next sum
    // 1.000099. m settles at 0.99, what the isotope leaves of the total.
    for (int round = 0; round < itmax; ++round) {
        double sum = m;
        major.moles = m;
        for (std::size_t i = 0; i < minors.size(); ++i) {
            master_isotope& iso = *minors[i];
            switch (codes[i]) {
                case unit_permil:
                    // Composition -25, standard ratio 0.01 and m = 2 give (-0.025 + 1) * 0.01 * 2
                    // = 0.0195 mol. The factor is the trial moles of the major isotope, not the
                    // total, which is why this unit needs the iteration.
                    iso.moles = (iso.composition * 0.001 + 1.0) * iso.standard_ratio * m;
                    break;
                case unit_percent:
                    iso.moles = iso.composition * iso.standard_ratio * total * 0.01;
                    break;
                case unit_water:
                    iso.moles = iso.composition * iso.standard_ratio * water_moles;
                    break;
                default:
                    break;
            }
            sum += iso.moles;
        }
        // The tolerance is relative to the total, so trace elements are held to the same precision
        // as abundant ones. On return major.moles is the m from which this sum was built, so the
        // split belongs together.
        if (convergence_tolerance * total > std::fabs(total - sum)) {
            return;
        }
        // The negated comparison is also true for a NaN sum, which `sum <= 0.0` would let through
        // into m.
        if (!(sum > 0.0)) {
            // Minor isotopes that take more than the whole element leave no positive split.
            break;
        }
        m = m * total / sum;
    }
    // Reached when the rounds run out or the loop gives up on the sum.
    report_error("Failed to converge in CALCULATE_ISOTOPE_MOLES.", true);
}

// '_' in a definition name is printed as a blank.
std::string printed_name(std::string name) {
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Some minor isotope's master species has moles in the current calculation.
bool minor_isotope_totals_present() {
    for (const std::unique_ptr<master_isotope>& iso : master_isotope_table) {
        if (iso->is_minor && iso->master != nullptr && iso->master->total > 0.0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Sets the master links on which calculate_isotope_moles and the listings of ratios and alphas
// depend. Major isotopes are skipped, as their species are found by name. An isotope without a
// species is an input error, stays unlinked and counts as absent.
void consistency_isotope_masters() {
    for (const std::unique_ptr<master_isotope>& iso : master_isotope_table) {
        if (!iso->is_minor) {
            continue;
        }
        master* m = master_find(iso->name);
        if (m == nullptr) {
            input_error(
                format_message("Did not find master species for isotope, %s", iso->name.c_str()));
            continue;
        }
        iso->master = m;
        m->is_isotope = true;
    }
}

// Rewrites the isotope list of a newly defined solution to one entry per isotope number and
// valence state. If C has the states C(4) and C(-4), a single entry for isotope 13 of C with ratio
// -25 becomes 13C(4) and 13C(-4), both with -25.
void consistency_solution_isotopes() {
    for (const std::unique_ptr<solution>& sol_ptr : solutions) {
        solution& sol = *sol_ptr;
        if (!sol.newly_defined || sol.isotopes.empty()) {
            continue;
        }
        // 1. The distinct (isotope number, element) pairs of the solution.
        std::vector<std::pair<double, master*>> pairs;
        for (const isotope_entry& entry : sol.isotopes) {
            master* primary = primary_of(entry.element_name);
            if (primary == nullptr) {
                input_error(format_message("In isotope calculation: element not defined: %s.",
                                           entry.element_name.c_str()));
                continue;
            }
            const std::pair<double, master*> pair{entry.isotope_number, primary};
            // Entries for 13C(4) and 13C(-4) collapse into the one pair (13, C), because valence
            // states are reduced to their primary first. Isotope numbers can be compared exactly,
            // since they are copied and never computed.
            if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) {
                pairs.push_back(pair);
            }
        }
        // The count is shared by the whole input, so an error found elsewhere also ends the step
        // here and leaves this list unexpanded.
        if (input_error_count > 0) {
            return;
        }
        std::vector<isotope_entry> expanded;
        for (const auto& [number, primary] : pairs) {
            const std::vector<master*> states = valence_states_of(primary);
            // The ratio fields on the master species are scratch space reused for every pair.
            // Without clearing the flags, the 14C pair would find the ratios of 13C still set and
            // report them as redefined.
            for (const std::unique_ptr<master>& m : master_table) {
                m->ratio_set = false;
            }
            // 2. Ratios onto master species; a ratio of the element goes to all its valence
            // states.
            for (const isotope_entry& entry : sol.isotopes) {
                if (entry.isotope_number != number) {
                    continue;
                }
                master* m = master_find(entry.element_name);
                if (m == nullptr) {
                    input_error(format_message("In isotope calculation: element not defined: %s.",
                                               entry.element_name.c_str()));
                    continue;
                }
                // Two elements can have the same isotope number, so the element is compared as
                // well as the number.
                if (m->element == nullptr || primary_of(m->element->name) != primary) {
                    continue;
                }
                std::vector<master*> targets{m};
                if (m == primary && !states.empty()) {
                    targets = states;
                }
                for (master* target : targets) {
                    // Happens, for example, when both C and C(4) are given for one isotope number.
                    // After the message the later entry's value is the one kept.
                    if (target->ratio_set) {
                        report_error(format_message(
                            "In isotope calculation: redefinition of isotope ratio for %s.",
                            entry.element_name.c_str()));
                    }
                    target->isotope_value = entry.ratio;
                    target->isotope_value_uncertainty = entry.ratio_uncertainty;
                    target->ratio_set = true;
                }
            }
            // 3. One entry per valence state (or for the element without valence states).
            std::vector<master*> receivers = states;
            if (receivers.empty()) {
                receivers.push_back(primary);
            }
            for (master* m : receivers) {
                const std::string& element_name = m->element->name;
                // A ratio for only some of the valence states is not enough: with C(4) and C(-4)
                // defined, 13C(4) alone raises this error for C(-4).
                if (!m->ratio_set) {
                    input_error(
                        format_message("Isotopic ratio not defined for element or valence state "
                                       "%g%s.",
                                       number, element_name.c_str()));
                    continue;
                }
                isotope_entry entry;
                entry.isotope_number = number;
                entry.element_name = element_name;
                // The cast drops the decimals, so 13.0 and "C(4)" give "13C(4)". The total stays
                // zero until store_isotope_totals fills it in.
                entry.name = format_message("%d%s", static_cast<int>(number), element_name.c_str());
                entry.total = 0.0;
                entry.ratio = m->isotope_value;
                entry.ratio_uncertainty = m->isotope_value_uncertainty;
                entry.master = m;
                entry.primary = primary;
                expanded.push_back(entry);
            }
        }
        // 4. The expanded entries replace the list.
        std::stable_sort(expanded.begin(), expanded.end(),
                         [](const isotope_entry& a, const isotope_entry& b) {
                             const int c = compare_nocase(a.element_name, b.element_name);
                             if (c != 0) {
                                 return c < 0;
                             }
                             return a.isotope_number < b.isotope_number;
                         });
        // The loops above read the entered list for every pair, so it can be replaced only once
        // all pairs are done.
        sol.isotopes = std::move(expanded);
    }
}

// The three checks are independent, so one ratio can raise several errors in a single run. They
// matter because calculate_values passes over a ratio with a missing isotope or value without any
// message.
void consistency_isotope_ratios() {
    for (const std::unique_ptr<isotope_ratio>& r : isotope_ratio_table) {
        if (master_isotope_search(r->isotope) == nullptr) {
            input_error(format_message(
                "For ISOTOPE_RATIO %s, did not find ISOTOPE definition for this isotope, %s",
                r->name.c_str(), r->isotope.c_str()));
        }
        if (master_find(r->isotope) == nullptr) {
            input_error(format_message(
                "For ISOTOPE_RATIO %s, did not find SOLUTION_MASTER_SPECIES for isotope, %s",
                r->name.c_str(), r->isotope.c_str()));
        }
        if (calculate_value_search(r->name) == nullptr) {
            input_error(format_message(
                "For ISOTOPE_RATIOS %s, did not find corresponding CALCULATE_VALUE definition",
                r->name.c_str()));
        }
    }
}

void consistency_isotope_alphas() {
    for (const std::unique_ptr<isotope_alpha>& a : isotope_alpha_table) {
        if (calculate_value_search(a->name) == nullptr) {
            input_error(format_message(
                "For ISOTOPE_ALPHAS %s, did not find corresponding CALCULATE_VALUE definition",
                a->name.c_str()));
        }
        if (a->named_expression.has_value()) {
            // The lookup gets a copy, so the stored name stays as entered whatever the lookup does
            // with its argument.
            std::string name = *a->named_expression;
            if (logk_find(name) == nullptr) {
                input_error(
                    format_message("For ISOTOPE_ALPHAS %s, did not find corresponding "
                                   "NAMED_EXPRESSION definition %s.",
                                   a->name.c_str(), a->named_expression->c_str()));
            }
        }
    }
}

// Keeps the analysis value as the composition in the isotope's own units, such as -25 for permil;
// calculate_isotope_moles makes moles of it later. A species whose element has no isotope
// definition is ignored.
void store_isotope_ratio(const analysis_entry& entry, master& isotope) {
    if (isotope.element == nullptr) {
        return;
    }
    master_isotope* iso = master_isotope_search(isotope.element->name);
    if (iso != nullptr) {
        iso->composition = entry.value;
    }
}

// Needs the compositions from store_isotope_ratio and the element totals to be in place. For each
// major isotope it gathers the minor ones of the same element, splits the total among them and
// writes the result back to the master species and the analysis lines.
void calculate_isotope_moles(solution& sol) {
    minor_isotopes_present = false;
    // Moles start from zero, so that isotopes skipped below carry nothing over from an earlier
    // solution.
    for (const std::unique_ptr<master_isotope>& iso : master_isotope_table) {
        iso->moles = 0.0;
    }
    // Minor isotopes present: those named by a line of the solution.
    auto present = [&sol](const master_isotope& iso) {
        // An unlinked isotope counts as absent. This also guarantees that every member of `minors`
        // has a master, which the write-back below uses without a test.
        if (iso.master == nullptr) {
            return false;
        }
        for (const analysis_entry& entry : sol.analyses) {
            if (master_find(first_word_of(entry.name)) == iso.master) {
                return true;
            }
        }
        return false;
    };
    for (const std::unique_ptr<master_isotope>& major : master_isotope_table) {
        if (major->is_minor) {
            continue;
        }
        std::vector<master_isotope*> minors;
        for (const std::unique_ptr<master_isotope>& iso : master_isotope_table) {
            if (iso->is_minor && iso->element == major->element) {
                if (present(*iso)) {
                    minors.push_back(iso.get());
                } else {
                    // Removes the composition of an earlier solution, which would otherwise be
                    // printed, as the listing also shows absent isotopes of an element that has
                    // another one present.
                    iso->composition = 0.0;
                }
            }
        }
        // Replaces any value that store_isotope_ratio put into the element's own record.
        major->composition = 1.0;
        double total = 0.0;
        if (major->name == "H") {
            total = solution_total_h;
        } else if (major->name == "O") {
            total = solution_total_o;
        } else {
            const master* primary = primary_of(major->name);
            if (primary == nullptr) {
                continue;
            }
            total = primary->element_total;
            // An absent element is passed over silently. If minor isotopes were entered for it,
            // the call below goes ahead and gives the warning about the zero total.
            if (total <= 0.0 && minors.empty()) {
                continue;  // the element is not in the solution
            }
        }
        element_isotope_moles(*major, minors, total);
        // The minor isotopes are master species of their own, so from here on the element's
        // own master species carry the major isotope only: their totals are lowered in
        // proportion, and the element and its isotopes together hold what was entered.
        // Hydrogen and oxygen are held by the water and the solution totals, not by master
        // species totals, and are left as they are.
        const bool in_masters = major->name != "H" && major->name != "O";
        if (in_masters && !minors.empty() && total > 0.0) {
            // This cannot be null: for names other than H and O the same lookup has already
            // succeeded above.
            master* primary = primary_of(major->name);
            // A total of 0.002 with 0.00002 in minor isotopes leaves 0.00198 for the major one, a
            // fraction of 0.99, so a C(4) total of 0.0015 becomes 0.001485.
            const double major_fraction = major->moles / total;
            for (const std::unique_ptr<master>& m : master_table) {
                if (m->element != nullptr && primary_of(m->element->name) == primary) {
                    m->total *= major_fraction;
                }
            }
            primary->element_total *= major_fraction;
        }
        for (master_isotope* iso : minors) {
            iso->master->total = iso->moles;
            // Only a primary master gets an element total, so an isotope whose master is a valence
            // state sets just the species total.
            if (iso->master->is_primary) {
                iso->master->element_total = iso->moles;
            }
            for (analysis_entry& entry : sol.analyses) {
                if (master_find(first_word_of(entry.name)) == iso->master) {
                    entry.moles = iso->moles;
                }
            }
            if (iso->moles > 0.0) {
                minor_isotopes_present = true;
            }
        }
    }
}

// Relies on the master links that consistency_solution_isotopes put into the entries. H(1) and
// O(-2) are counted from the mass of water, two hydrogens and one oxygen per molecule; an entry
// with neither name nor link keeps its total.
void store_isotope_totals(solution& sol) {
    const double water_moles = mass_water_aq / kg_per_mole_water;
    for (isotope_entry& entry : sol.isotopes) {
        if (entry.element_name == "H(1)") {
            entry.total = 2 * water_moles;
        } else if (entry.element_name == "O(-2)") {
            entry.total = water_moles;
        } else if (entry.master != nullptr) {
            entry.total = entry.master->total;
        }
    }
}

// Turns an absolute ratio back into the isotope's input units. With a standard ratio of 0.01, x =
// 0.00975 gives -25 permil, 97.5 pct or 0.975 tu. The standard ratio must not be zero, as it is
// the divisor in all three.
double convert_isotope(const master_isotope& isotope, const double x) {
    switch (unit_code(isotope.units)) {
        case unit_permil:
            return (x / isotope.standard_ratio - 1.0) * 1000;
        case unit_percent:
            return x / isotope.standard_ratio * 100;
        case unit_water:
            return x / isotope.standard_ratio;
        default:
            break;
    }
    report_error(format_message("Did not recognize isotope units in convert_isotope, %s",
                                isotope.units.c_str()),
                 true);
    return undefined_value;
}

void calculate_values() {
    for (const std::unique_ptr<calculate_value>& cv : calculate_value_table) {
        // All results are cleared before the first program runs. A program that asks for a value
        // defined further down then gets the error of calc_value_lookup instead of a result left
        // from the previous calculation.
        cv->is_calculated = false;
        cv->value = undefined_value;
    }
    for (const std::unique_ptr<calculate_value>& cv : calculate_value_table) {
        // Reset before each program, so that a value saved by the one before cannot pass for this
        // one's result.
        basic_save_value = not_saved;
        // The text is translated once per definition; later calculations reuse cv->program until a
        // redefinition sets the flag again.
        if (cv->newly_defined) {
            if (basic_prepare(cv->program_text, cv->program) != 0) {
                report_error(
                    format_message("Fatal Basic error in CALCULATE_VALUES %s.", cv->name.c_str()),
                    true);
            }
            cv->newly_defined = false;
        }
        if (basic_execute("run", cv->program) != 0) {
            report_error(
                format_message("Fatal Basic error in calculate_value %s.", cv->name.c_str()), true);
        }
        // The exact comparison works because the same constant was assigned above. A program that
        // saves this very number is taken to have saved nothing.
        if (basic_save_value == not_saved) {
            report_error(format_message("Calculated value not SAVE'd for %s.", cv->name.c_str()),
                         true);
        }
        cv->value = basic_save_value;
        cv->is_calculated = true;
    }
    // Ratios and alphas are filled after all programs have run, so their own order of definition
    // does not matter.
    for (const std::unique_ptr<isotope_ratio>& r : isotope_ratio_table) {
        r->ratio = undefined_value;
        r->ratio_in_units = undefined_value;
        const calculate_value* cv = calculate_value_search(r->name);
        const master_isotope* iso = master_isotope_search(r->isotope);
        // A program may SAVE the undefined marker itself; that ratio stays undefined.
        if (cv == nullptr || !cv->is_calculated || cv->value == undefined_value || iso == nullptr) {
            continue;
        }
        r->ratio = cv->value;
        r->ratio_in_units = convert_isotope(*iso, cv->value);
    }
    for (const std::unique_ptr<isotope_alpha>& a : isotope_alpha_table) {
        const calculate_value* cv = calculate_value_search(a->name);
        // An alpha is used as the program saved it, with no unit conversion.
        a->value = cv != nullptr && cv->is_calculated ? cv->value : undefined_value;
    }
}

// Runs as the calculate_values hook. Outside initial solutions isotope moles are not recomputed
// and the flag is cleared, so the later listings go by the master species totals instead.
void isotopes_after_totals() {
    if (program_state == initial_solution) {
        if (use.solution.ptr != nullptr && !master_isotope_table.empty()) {
            // Before the calculated values, so that their programs see the isotope totals.
            calculate_isotope_moles(*use.solution.ptr);
        }
    } else {
        minor_isotopes_present = false;
    }
    calculate_values();
}

// Lookup for Basic programs, with an unavailable value counted as an input error. If A is defined
// before B, the program of B can read A, but the program of A cannot read B.
double calc_value_lookup(const std::string& name) {
    const calculate_value* cv = calculate_value_search(name);
    if (cv == nullptr) {
        input_error(format_message("CALC_VALUE Basic function, %s not found.", name.c_str()));
        return undefined_value;
    }
    if (!cv->is_calculated) {
        input_error(format_message(
            "Calculated value used before it has been calculated, %s.\nCalculated values are "
            "evalutated in the order in which they were defined.",
            name.c_str()));
        return undefined_value;
    }
    return cv->value;
}

// Gives the ratio in the isotope's input units, not the raw ratio; the raw one only serves to tell
// whether the result is defined.
double isotope_ratio_output(const std::string& name) {
    const isotope_ratio* r = isotope_ratio_search(name);
    return r == nullptr || r->ratio == undefined_value ? undefined_value : r->ratio_in_units;
}

// Unlike calc_value_lookup this reports nothing: an unknown or uncalculated name simply gives the
// undefined marker.
double calculate_value_output(const std::string& name) {
    const calculate_value* cv = calculate_value_search(name);
    return cv == nullptr || !cv->is_calculated ? undefined_value : cv->value;
}

int print_initial_isotopes() {
    // Relies on minor_isotopes_present, so calculate_isotope_moles must have run for this solution
    // first.
    if (program_state != initial_solution || pr.initial_isotopes == 0 || pr_all == 0 ||
        !minor_isotopes_present || output_file == nullptr) {
        return 1;
    }
    print_centered_heading("Isotopes");
    std::fprintf(output_file, "%10s\t%12s\t%12s\t%12s\t%12s\n\n", "Isotope", "Molality", "Moles",
                 "Ratio", "Units");
    for (const std::unique_ptr<master_isotope>& major : master_isotope_table) {
        if (major->is_minor) {
            continue;
        }
        bool has_minor = false;
        for (const std::unique_ptr<master_isotope>& iso : master_isotope_table) {
            // An element gets a section only when at least one of its minor isotopes has moles.
            has_minor =
                has_minor || (iso->is_minor && iso->element == major->element && iso->moles > 0.0);
        }
        if (!has_minor) {
            continue;
        }
        std::fprintf(output_file, "%10s\t%12.5e\t%12.5e\n", major->name.c_str(),
                     major->moles / mass_water_aq, major->moles);
        // Once the section is printed, all minor isotopes of the element are listed, those with
        // zero moles too. The "Ratio" column shows the composition in the units next to it.
        for (const std::unique_ptr<master_isotope>& iso : master_isotope_table) {
            if (iso->is_minor && iso->element == major->element) {
                std::fprintf(output_file, "%10s\t%12.5e\t%12.5e\t%12.5e\t%12s\n", iso->name.c_str(),
                             iso->moles / mass_water_aq, iso->moles, iso->composition,
                             iso->units.c_str());
            }
        }
        std::fprintf(output_file, "\n");
    }
    return 1;
}

int print_isotope_ratios() {
    // Tests the master species totals because minor_isotopes_present is false outside initial
    // solutions.
    if (program_state == initial_solution || pr.isotope_ratios == 0 || pr_all == 0 ||
        output_file == nullptr || !minor_isotope_totals_present()) {
        return 1;
    }
    print_centered_heading("Isotope Ratios");
    std::fprintf(output_file, "%25s\t%12s\t%15s\n\n", "Isotope Ratio", "Ratio", "Input Units");
    for (const std::unique_ptr<isotope_ratio>& r : isotope_ratio_table) {
        if (r->ratio == undefined_value) {
            continue;
        }
        const master_isotope* iso = master_isotope_search(r->isotope);
        std::fprintf(output_file, "     %-20s\t%12.5e\t%15.5g  %-10s\n",
                     printed_name(r->name).c_str(), r->ratio, r->ratio_in_units,
                     iso != nullptr ? iso->units.c_str() : "");
    }
    std::fprintf(output_file, "\n");
    return 1;
}

int print_isotope_alphas() {
    if (program_state == initial_solution || pr.isotope_alphas == 0 || pr_all == 0 ||
        output_file == nullptr || !minor_isotope_totals_present()) {
        return 1;
    }
    print_centered_heading("Isotope Alphas");
    std::fprintf(output_file, "%75s\n", "1000ln(Alpha)");
    std::fprintf(output_file, "%79s\n", "----------------------");
    std::fprintf(output_file, "%-37s%14s%14s%12.1f C\n\n", "     Isotope Ratio", "Solution alpha",
                 "Solution", calc_tc);
    for (const std::unique_ptr<isotope_alpha>& a : isotope_alpha_table) {
        if (a->value == undefined_value) {
            continue;
        }
        const std::string name = printed_name(a->name);
        // The negated test also sends a NaN down this branch, where no logarithm is taken.
        if (!(a->value > 0.0)) {
            // No logarithm of a non-positive alpha: the value alone.
            std::fprintf(output_file, "%-37s%14.5g\n", name.c_str(), a->value);
            continue;
        }
        // An alpha of 1.01 gives 1000 * ln(1.01), about 9.95.
        const double ln_alpha = 1000 * std::log(a->value);
        std::string expression = a->named_expression.value_or("");
        const logk* l = a->named_expression.has_value() ? logk_find(expression) : nullptr;
        if (l != nullptr) {
            // The factor ln(10) turns the base-10 log K into a natural logarithm, so the last
            // column compares directly with the one before it: a log K of 0.00432 also gives about
            // 9.95. A missing expression just drops the column.
            std::fprintf(output_file, "%-37s%14.5g%14.5g%14.5g\n", name.c_str(), a->value, ln_alpha,
                         1000 * std::log(10.0) * log_k_at(l->log_k_data, calc_tk));
        } else {
            std::fprintf(output_file, "%-37s%14.5g%14.5g\n", name.c_str(), a->value, ln_alpha);
        }
    }
    std::fprintf(output_file, "\n");
    return 1;
}

int print_isotopes() {
    print_initial_isotopes();
    print_isotope_ratios();
    print_isotope_alphas();
    return 1;
}

// Tables and maps are emptied together, since the map pointers refer to records that the tables
// destroy. It then enters the block readers, the consistency steps and the hooks, and without
// these entries none of the blocks would reach its reader.
void init_isotopes() {
    master_isotope_table.clear();
    master_isotope_map.clear();
    calculate_value_table.clear();
    calculate_value_map.clear();
    isotope_ratio_table.clear();
    isotope_ratio_map.clear();
    isotope_alpha_table.clear();
    isotope_alpha_map.clear();
    minor_isotopes_present = false;
    keyword_readers[keyword_isotopes] = read_isotopes_block;
    keyword_readers[keyword_calculate_values] = read_calculate_values_block;
    keyword_readers[keyword_isotope_ratios] = read_isotope_ratios_block;
    keyword_readers[keyword_isotope_alphas] = read_isotope_alphas_block;
    add_entity_completion_step(completion_isotope_masters, consistency_isotope_masters);
    add_entity_completion_step(completion_solution_isotopes, consistency_solution_isotopes);
    add_entity_completion_step(completion_isotope_ratios, consistency_isotope_ratios);
    add_entity_completion_step(completion_isotope_alphas, consistency_isotope_alphas);
    // These hooks are the way in during a calculation: the first stores entered compositions, the
    // second turns them into moles and runs the programs, and the print hook lists the results.
    hooks.store_isotope_ratio = store_isotope_ratio;
    hooks.calculate_values = isotopes_after_totals;
    print_hooks.isotopes = print_isotopes;
}

}  // namespace vorlian
