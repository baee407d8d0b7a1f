// Isotopes in inverse models: the isotope unknowns of a calculation (one per valence state
// of each isotope to balance) and the check of the isotope data of the solutions and phases,
// which also settles the uncertainty of every solution's isotope ratio.
#include <cmath>
#include <string>

#include "chemistry/chemistry.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Counts the error as well as reporting it, so the checks below can carry on and report several
// input errors in one pass.
void input_error(const std::string& text) {
    report_error(text);
    ++input_error_count;
}

// Default uncertainties of isotope ratios, in the units of the ratios (permil for the
// stable isotopes): reduced carbon and sulfur are less well known than the oxidized forms.
double default_isotope_uncertainty(const std::string& name) {
    // The key is the isotope number followed directly by the element or valence state name. The
    // match is exact, so "13C(4)" finds its own entry and does not fall back on "13C".
    const struct {
        const char* name;
        double uncertainty;
    } defaults[] = {
        {"13C", 1.0},     {"13C(4)", 1.0}, {"13C(-4)", 5.0}, {"34S", 1.0},   {"34S(6)", 1.0},
        {"34S(-2)", 5.0}, {"2H", 1.0},     {"18O", 0.1},     {"87Sr", 0.01},
    };
    for (const auto& d : defaults) {
        if (name == d.name) {
            return d.uncertainty;
        }
    }
    // An isotope outside the table has no default, and check_isotope_data turns this marker into
    // an input error.
    return value_not_given;
}

// H and O belong to water itself, so check_isotope_data asks for their ratios in a solution
// whatever its analysis lists, and does not ask for them in phases.
bool is_water_element(const std::string& name) {
    return name == "H" || name == "O";
}

}  // namespace

// Rebuilds the shared list from scratch. Its order, isotopes as defined and then masters as in
// master_table, fixes which column of a solution belongs to which unknown; print_model indexes by
// the same position.
void build_isotope_unknowns(const struct inverse& inv) {
    std::vector<isotope_unknown>& unknowns = inv_problem.isotope_unknowns;
    unknowns.clear();
    for (const inverse_isotope& iso : inv.isotopes) {
        master* m = master_find(iso.element_name);
        if (m == nullptr) {
            input_error(format_message("Element not found for isotope calculation: %s.",
                                       iso.element_name.c_str()));
            continue;
        }
        if (!m->is_primary) {
            input_error(format_message(
                "Isotope mass-balance may only be used for total element concentrations.\n"
                "Secondary species not allowed: %s.",
                iso.element_name.c_str()));
            // Ends the whole build, while an element that is not found above costs just its own
            // isotope.
            return;
        }
        // Secondary masters that share the primary master m are the valence states of the element.
        // With C(4) and C(-4) in the table, an isotope of C gives two unknowns; an element without
        // such states gives one, on m itself.
        bool valence_states = false;
        for (const auto& other : master_table) {
            if (!other->is_primary && other->element != nullptr && other->element->primary == m) {
                unknowns.push_back({iso.isotope_number, other->element->name, other.get(), m});
                valence_states = true;
            }
        }
        if (!valence_states) {
            unknowns.push_back({iso.isotope_number, m->element->name, m, m});
        }
    }
}

// Checks solutions first, then phases, and keeps going after an error. Besides checking, it writes
// effective_uncertainty into the isotope entries of the solutions, which print_model later divides
// by.
void check_isotope_data(const struct inverse& inv) {
    for (std::size_t k = 0; k < inv.solutions.size(); ++k) {
        int index = 0;
        solution* sol = solution_bsearch(inv.solutions[k], index);
        if (sol == nullptr) {
            continue;
        }
        // 1. Every balanced isotope of an element the solution holds needs its ratio.
        for (const inverse_isotope& iso : inv.isotopes) {
            const master* primary = master_find(iso.element_name);
            bool found = false;
            for (const isotope_entry& e : sol->isotopes) {
                found = found || (e.primary == primary && e.isotope_number == iso.isotope_number);
            }
            if (found) {
                continue;
            }
            // Sums the element over its valence states: 0.002 mol of C(4) and 0.001 mol of C(-4)
            // give 0.003. A sum of zero means that the solution needs no ratio for it.
            double total = 0.0;
            for (const analysis_entry& a : sol->analyses) {
                const master* m = master_find(a.name);
                if (m != nullptr &&
                    (m == primary || (m->element != nullptr && m->element->primary == primary))) {
                    total += a.moles;
                }
            }
            if (is_water_element(iso.element_name) || total > 0.0) {
                input_error(
                    format_message("In solution %d, isotope ratio(s) are needed for element: %g%s.",
                                   sol->user_number, iso.isotope_number, iso.element_name.c_str()));
            }
        }
        // 2. The uncertainty of each ratio: given for this solution on the -isotopes line of
        // its valence state (else of its element), else the solution's own, else the default.
        for (isotope_entry& e : sol->isotopes) {
            // Clears the value left by an earlier calculation, so the test at the end of the loop
            // sees just what this pass has settled.
            e.effective_uncertainty = value_not_given;
            const isotope_uncertainty* chosen = nullptr;
            for (const isotope_uncertainty& u : inv.isotope_uncertainties) {
                if (u.isotope_number == e.isotope_number && master_find(u.name) == e.master) {
                    chosen = &u;
                    break;
                }
            }
            // No entry names the valence state itself, so one given for the whole element applies
            // to it.
            if (chosen == nullptr) {
                for (const isotope_uncertainty& u : inv.isotope_uncertainties) {
                    if (u.isotope_number == e.isotope_number && master_find(u.name) == e.primary) {
                        chosen = &u;
                    }
                }
            }
            // No uncertainty entry covers this isotope: it keeps the marker value and raises no
            // error.
            if (chosen == nullptr) {
                continue;
            }
            // The list is indexed by the position k of the solution in the definition, not by its
            // user number, and it may be shorter than the list of solutions. With two values for
            // three solutions, the third falls through to the next sources.
            if (k < chosen->uncertainties.size() && chosen->uncertainties[k] != value_not_given) {
                e.effective_uncertainty = chosen->uncertainties[k];
            } else if (e.ratio_uncertainty != value_not_given) {
                e.effective_uncertainty = e.ratio_uncertainty;
            } else {
                // Isotope number 13 and name "C(4)" give "13C(4)" and so 1.0; 15 and "N" give
                // "15N", which has no default and ends in the error below.
                const std::string name =
                    format_message("%g%s", e.isotope_number, e.element_name.c_str());
                const double d = default_isotope_uncertainty(name);
                if (d != value_not_given) {
                    e.effective_uncertainty = d;
                    report_warning(format_message(
                        "Solution %d,  element %g%s: default isotope ratio uncertainty is used, "
                        "%g.",
                        sol->user_number, e.isotope_number, e.element_name.c_str(), d));
                }
            }
            if (e.effective_uncertainty == value_not_given) {
                input_error(format_message(
                    "In solution %d, isotope ratio uncertainty is needed for element: %g%s.",
                    sol->user_number, e.isotope_number, e.element_name.c_str()));
            }
        }
    }
    // 3. A phase that holds a balanced element needs the ratio of that element.
    for (const inverse_phase& ph : inv.phases) {
        for (const inverse_isotope& iso : inv.isotopes) {
            // An entry whose phase pointer is null has no composition to look at, so it is passed
            // over here.
            if (is_water_element(iso.element_name) || ph.phase == nullptr) {
                continue;
            }
            bool given = false;
            for (const inverse_phase_isotope& pi : ph.isotopes) {
                given = given || (pi.element_name == iso.element_name &&
                                  pi.isotope_number == iso.isotope_number);
            }
            bool contains = false;
            for (const elt_list_entry& e : ph.phase->composition) {
                contains =
                    contains || (e.element != nullptr && e.element->name == iso.element_name);
            }
            // A ratio is demanded just where the composition names the element; a phase without it
            // may leave the ratio out.
            if (!given && contains) {
                input_error(format_message(
                    "In phase %s, isotope ratio(s) are needed for element: %g%s.",
                    ph.phase->name.c_str(), iso.isotope_number, iso.element_name.c_str()));
            }
        }
    }
}

}  // namespace vorlian
