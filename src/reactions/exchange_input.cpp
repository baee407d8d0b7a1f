// EXCHANGE: ion exchangers given by formula and amount, or tied to a pure phase or kinetic
// reactant, and the step that resolves the ties before a calculation.
#include <cctype>
#include <cstdio>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Echoes the raw input line after the message unless `with_line` is false. The count is raised
// either way, so an error without the line still registers as an input error.
void input_error(const std::string& text, const bool with_line = true) {
    report_error(text);
    if (with_line) {
        report_error(line_save);
    }
    ++input_error_count;
}

// An empty word fails before `read_double` sees it, so a value missing at the end of a line is
// handled like a malformed one.
bool read_number(const std::string& word, double& value) {
    return !word.empty() && read_double(word, value);
}

bool is_word(const std::string& word) {
    // The cast is needed because `std::isalpha` is undefined for negative values, which a plain
    // `char` can hold for non-ASCII input.
    return !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]));
}

// Parses one exchanger line into `comp`; false after reporting the problem.
bool read_exchanger_line(exchange& ex, exchange_component& comp) {
    // Scanning starts again at the beginning of the line, so the caller's position from
    // `get_option` plays no part and the formula is the first word read.
    std::size_t pos = 0;
    std::string formula;
    next_word(line, pos, formula);
    // For an empty formula `formula[0]` is the terminating null character, which fails the test
    // below and ends in the error.
    const unsigned char first = static_cast<unsigned char>(formula[0]);
    if (!(std::isupper(first) || first == '[')) {
        input_error("Expected exchanger name to begin with a capital letter.");
        return false;
    }
    comp.formula = formula;
    std::string word;
    double moles = 1.0;
    if (next_word(line, pos, word) == word_empty) {
        input_error("Expected concentration of exchanger, mineral name, or kinetic reaction name.");
        return false;
    }
    // The second word decides the form of the line. A number is an amount, optionally followed by
    // a rate name and coefficient, as in `NaX 0.5`; a word names a phase or rate, as in `NaX
    // Calcite 0.1` or `NaX Calcite kinetics 0.1`.
    if (!is_word(word)) {
        if (!read_number(word, moles)) {
            input_error("Expected concentration of exchanger.");
            return false;
        }
        std::string rate;
        // A word here ties the exchanger to a kinetic reaction and makes the coefficient after it
        // mandatory. Without such a word the amount read stands as given.
        if (next_word(line, pos, rate) != word_empty && is_word(rate)) {
            comp.rate_name = rate;
            ex.tied_to_kinetics = true;
            std::string coef;
            next_word(line, pos, coef);
            if (!read_number(coef, comp.sites_per_reactant)) {
                input_error("Expected a coefficient to relate exchange to kinetic reaction.\n",
                            false);
                return false;
            }
        }
    } else {
        // The name is taken as a phase until the next word says otherwise; the kinetics branch
        // below moves it.
        comp.tied_phase = word;
        // One mole of formula is used as a basis, because the real amount is known only once the
        // reactant is looked up in the completion step.
        moles = 1.0;
        std::string third;
        next_word(line, pos, third);
        // A missing third word also lands here, since an empty word is not a word to `is_word`,
        // and is then rejected as a bad coefficient.
        if (!is_word(third)) {
            if (!read_number(third, comp.sites_per_reactant)) {
                input_error(
                    "Expected a coefficient to relate exchanger to mineral or kinetic "
                    "reaction.\n",
                    false);
                return false;
            }
            ex.tied_to_phases = true;
        } else {
            // Only the first letter is compared, in either case, so `e` works as well as
            // `equilibrium_phase`, and `k` as well as `kinetics`.
            if (third[0] == 'e' || third[0] == 'E') {
                ex.tied_to_phases = true;
            } else if (third[0] == 'k' || third[0] == 'K') {
                comp.rate_name = word;
                // Each completion step picks its components by whether `tied_phase` or `rate_name`
                // is set, so the phase name must be cleared or the component would be handled by
                // both.
                comp.tied_phase.reset();
                ex.tied_to_kinetics = true;
            } else {
                input_error(
                    "Character string expected to be 'equilibrium_phase' or 'kinetics' "
                    "to relate exchange to mineral or kinetic reaction.\n",
                    false);
                return false;
            }
            std::string coef;
            next_word(line, pos, coef);
            if (!read_number(coef, comp.sites_per_reactant)) {
                input_error(
                    "Expected a coefficient to relate exchanger to mineral or kinetic "
                    "reaction.\n",
                    false);
                return false;
            }
        }
    }
    // The composition of the amount present.
    work_elt_list.clear();
    // The element parser works through the shared `work_elt_list` and `paren_depth`, so both are
    // reset to keep an earlier formula from leaking into this one.
    paren_depth = 0;
    std::size_t at = 0;
    std::string name;
    double charge = 0.0;
    // The charge is read with a cursor of its own, which leaves `at` at zero so that the element
    // parse below covers the whole formula.
    std::size_t name_pos = 0;
    if (!get_token(formula, name_pos, name, charge)) {
        ++input_error_count;
        return false;
    }
    comp.formula_charge = charge;
    if (!get_elts_in_species(formula, at, moles)) {
        ++input_error_count;
        return false;
    }
    // These coefficients already include `moles`: `NaX 0.5` gives 0.5 Na and 0.5 X. A tied
    // exchanger keeps this list as the base its totals are later scaled from.
    comp.formula_elements = elt_list_from_work();
    comp.totals = comp.formula_elements;
    comp.moles = moles;
    comp.charge_balance = 0.0;
    return true;
}

}  // namespace

// Reads lines until the next keyword or the end of input and returns which of the two ended the
// block. A bad line is reported and skipped, so one pass can show several errors.
int read_exchange_block() {
    static const std::vector<std::string> options = {"equilibrate", "equil"};
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    exchange& ex = exchange_store(n_user);
    ex.user_number_end = n_user_end;
    ex.description = description;
    ex.newly_defined = true;
    use_if_unset(use.exchange, n_user);
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword) {
            return line_keyword;
        }
        if (opt == option_end_of_file) {
            return line_end_of_file;
        }
        if (opt == 0 || opt == 1) {
            std::string word;
            bool found = false;
            // Words that are not integers are passed over, so `-equilibrate with solution 3`
            // selects solution 3.
            while (next_word(line, pos, word) != word_empty) {
                if (read_int(word, ex.equilibrium_solution)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                input_error("Expected a solution number with which to equilibrate exchanger.");
                continue;
            }
            ex.equilibrate_with_solution = true;
            ex.newly_defined = true;
            continue;
        }
        if (opt == option_unrecognised) {
            input_error("Unknown input in EXCHANGE keyword.", false);
            continue;
        }
        // A fresh component per line keeps ties and coefficients from carrying over, and one that
        // fails to parse is dropped without being added.
        exchange_component comp;
        if (read_exchanger_line(ex, comp)) {
            ex.components.push_back(comp);
        }
    }
}

namespace {

// The exchange master species of a tied exchanger: the first element of its totals whose
// master species is an exchange master. Problems are counted input errors.
master* tied_exchange_master(const exchange_component& comp) {
    for (const elt_list_entry& entry : comp.totals) {
        const master* m = entry.element != nullptr ? entry.element->master : nullptr;
        if (m == nullptr) {
            report_error(
                format_message("Master species not in data base for %s, skipping element.",
                               entry.element == nullptr ? "?" : entry.element->name.c_str()));
            ++input_error_count;
            // The search goes on, so a later element may still supply the exchange master, but the
            // counted error remains.
            continue;
        }
        if (m->master_type == type_ex) {
            return entry.element->master;
        }
    }
    report_error(format_message("Exchange formula does not contain an exchange master species, %s",
                                comp.formula.c_str()));
    ++input_error_count;
    return nullptr;
}

// The newly defined exchangers with a number >= 0, by number (the table may be re-sorted).
std::vector<int> new_exchange_numbers() {
    // Sorting comes before the numbers are collected, and callers get numbers instead of pointers
    // so that they can look each record up afresh.
    exchange_sort();
    std::vector<int> numbers;
    for (const auto& ex : exchangers) {
        if (ex->newly_defined && ex->user_number >= 0) {
            numbers.push_back(ex->user_number);
        }
    }
    return numbers;
}

// The sites of an exchanger tied to a phase may only hold elements the phase provides: the
// phase formula less `sites_per_reactant` times the exchanger formula must leave no negative
// element other than the exchange sites themselves.
void check_tied_stoichiometry(const exchange_component& comp, const phase& ph) {
    work_elt_list.clear();
    // The exchanger is subtracted and the phase added in one list. With 0.1 mol sites per mole of
    // phase, an exchanger holding 1 Na needs at least 0.1 Na in the phase formula.
    elt_list_add_scaled(comp.formula_elements, -comp.sites_per_reactant);
    elt_list_add_scaled(ph.composition, 1.0);
    const elt_list balance = elt_list_from_work();
    for (const elt_list_entry& entry : balance) {
        const master* m = entry.element != nullptr ? entry.element->master : nullptr;
        if (entry.coef < 0.0 && (m == nullptr || m->master_type != type_ex)) {
            report_error(format_message(
                "Stoichiometry of exchanger, %s * %g mol sites/mol phase,\n\tmust be a subset of "
                "the related phase %s, %s.",
                comp.formula.c_str(), comp.sites_per_reactant, ph.name.c_str(),
                ph.formula.c_str()));
            ++input_error_count;
            return;
        }
    }
}

}  // namespace

// Sets the totals of each phase-tied component from the moles of its mineral. The
// equilibrium-phase assemblage must carry the same number as the exchanger. A component that
// cannot be resolved is reported and keeps the totals from its input line.
void complete_exchangers_tied_to_phases() {
    for (const int number : new_exchange_numbers()) {
        int index = 0;
        exchange* ex = exchange_bsearch(number, index);
        for (exchange_component& comp : ex->components) {
            if (!comp.tied_phase) {
                continue;
            }
            comp.master = tied_exchange_master(comp);
            if (comp.master == nullptr) {
                continue;
            }
            const pp_assemblage* pp = pp_assemblage_bsearch(number, index);
            if (pp == nullptr) {
                report_error(format_message(
                    "Equilibrium_phases %d must be defined to use exchange related to mineral "
                    "phase, %s",
                    number, comp.formula.c_str()));
                ++input_error_count;
                continue;
            }
            const pure_phase* found = nullptr;
            for (const pure_phase& p : pp->phases) {
                // Mineral names match without regard to case, unlike the rate names in the
                // kinetics step, which must match exactly.
                if (compare_nocase(p.name, *comp.tied_phase) == 0) {
                    found = &p;
                    break;
                }
            }
            if (found == nullptr) {
                report_error(format_message(
                    "Mineral, %s, related to exchanger, %s, not found in Equilibrium_Phases %d",
                    comp.tied_phase->c_str(), comp.formula.c_str(), number));
                ++input_error_count;
                continue;
            }
            work_elt_list.clear();
            // Scaling starts from `formula_elements`, not from the old totals, so a repeated run
            // does not compound. With 2 mol of mineral and 0.1 sites per mole, 1 Na in the formula
            // becomes 0.2 Na.
            elt_list_add_scaled(comp.formula_elements, found->moles * comp.sites_per_reactant);
            comp.totals = elt_list_from_work();
            // The entry may not be bound to its database phase yet, in which case it is looked up
            // by name.
            const phase* ph = found->phase != nullptr ? found->phase : phase_find(found->name);
            if (ph != nullptr) {
                check_tied_stoichiometry(comp, *ph);
            }
        }
    }
}

// Counterpart of the phase step for components with a `rate_name`, using the kinetics record with
// the exchanger's number. No stoichiometry check against the reactant is made here.
void complete_exchangers_tied_to_kinetics() {
    for (const int number : new_exchange_numbers()) {
        int index = 0;
        exchange* ex = exchange_bsearch(number, index);
        for (exchange_component& comp : ex->components) {
            if (!comp.rate_name) {
                continue;
            }
            comp.master = tied_exchange_master(comp);
            if (comp.master == nullptr) {
                continue;
            }
            const kinetics* k = kinetics_bsearch(number, index);
            if (k == nullptr) {
                report_error(format_message(
                    "Kinetics %d must be defined to use exchange related to kinetic reaction, %s",
                    number, comp.formula.c_str()));
                ++input_error_count;
                continue;
            }
            const kinetic_reactant* found = nullptr;
            for (const kinetic_reactant& r : k->reactants) {
                if (r.rate_name == *comp.rate_name) {
                    found = &r;
                    break;
                }
            }
            if (found == nullptr) {
                report_error(format_message(
                    "Kinetic reaction, %s, related to exchanger, %s, not found in KINETICS %d",
                    comp.rate_name->c_str(), comp.formula.c_str(), number));
                ++input_error_count;
                continue;
            }
            // The shared work list accumulates, so it must be emptied or the previous component's
            // elements would be added to this one's totals.
            work_elt_list.clear();
            elt_list_add_scaled(comp.formula_elements, found->m * comp.sites_per_reactant);
            comp.totals = elt_list_from_work();
        }
    }
}

}  // namespace vorlian
