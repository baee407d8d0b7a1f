// The INVERSE_MODELING block: the definition store, the block reader and the consistency
// step that turns the balances as read into the full list of elements and valence states.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Reads INVERSE_MODELING blocks into inverse_list and later resolves the names in them against the
// master-species and phase tables. init_inverse hooks up both entry points: read_inverse_block
// stores names and lists much as written, and the consistency step then passes each definition
// that is still newly defined to prepare_definition. That function fills in the pointers, pads the
// per-solution lists and swaps the balances read for the full list. Errors go into the shared
// input_error_count, and a nonzero count ends the step before unresolved pointers are used. It
// also works on shared scratch data, work_elt_list and the in_model flags of master_table, which
// it resets for each definition.
std::vector<std::unique_ptr<struct inverse>> inverse_list;
inverse_problem inv_problem;
struct inverse* inverse_in_use = nullptr;
int cl1_calls = 0;
double sum_delta_over_u = 0.0;
double max_fractional_error = 0.0;
int inverse_models_found = 0;

namespace {

// The count, not the message, is what later makes prepare_definition return false, so reading can
// go on and gather further errors.
void input_error(const std::string& text) {
    report_error(text);
    ++input_error_count;
}

// An input error followed by the offending line as a second error; counted once.
void input_error_with_line(const std::string& text) {
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

// Relies on the class next_word gives instead of converting the whole word, because the phase
// reader also sends isotope words such as 13C through this test.
bool is_number_word(const std::string& word) {
    std::size_t pos = 0;
    std::string w;
    return next_word(word, pos, w) == word_number;
}

// Reads the leading mass number of an isotope word (13C(4) gives 13 and "C(4)").
void split_isotope_word(const std::string& word, double& number, std::string& rest) {
    // Only digits and points are taken, no sign or exponent. Without leading digits strtod gets an
    // empty string, so number is 0 and rest is the whole word; a word made only of digits leaves
    // rest empty, which the callers report.
    std::size_t i = 0;
    while (i < word.size() &&
           (std::isdigit(static_cast<unsigned char>(word[i])) || word[i] == '.')) {
        ++i;
    }
    number = std::strtod(word.substr(0, i).c_str(), nullptr);
    rest = word.substr(i);
}

void read_balance_line(struct inverse& inv, const std::string& text, std::size_t pos) {
    std::string word;
    // An option line with nothing after it is accepted; the data may follow on the next lines.
    if (next_word(text, pos, word) == word_empty) {
        return;
    }
    // Must come before the lower-case test below, which would otherwise reject "pH" because of its
    // first letter.
    if (compare_nocase(word, "ph") == 0) {
        inv.ph_uncertainty = read_real_list(text, pos);
        return;
    }
    if (std::islower(static_cast<unsigned char>(word[0]))) {
        input_error_with_line("Expecting element name.");
        return;
    }
    // C(+4) and C(4) thus end up as the same name for the later master lookups.
    replace_first("(+", "(", word);
    inverse_balance b;
    b.name = word;
    // The list may be empty here; prepare_definition then copies the definition's default
    // uncertainties.
    b.uncertainties = read_real_list(text, pos);
    inv.balances.push_back(b);
}

void read_phase_line(struct inverse& inv, const std::string& text, std::size_t pos) {
    std::string word;
    if (next_word(text, pos, word) == word_empty) {
        return;
    }
    inverse_phase ph;
    ph.name = word;
    while (next_word(text, pos, word) != word_empty) {
        const std::string lower = str_tolower(word);
        // Only the first letter decides, in either case: "precipitate", "pre" and "P" all give -1.
        // A later direction word replaces an earlier one, and with none the phase keeps 0, both
        // ways.
        if (lower[0] == 'p') {
            ph.direction = -1;
        } else if (lower[0] == 'd') {
            ph.direction = 1;
        } else if (word[0] == 'f') {
            ph.forced = true;
        } else if (is_number_word(word)) {
            // An isotope takes three words: "13C -25 1" gives mass number 13, element C, ratio -25
            // and uncertainty 1. It is stored only when all three are good.
            inverse_phase_isotope iso;
            split_isotope_word(word, iso.isotope_number, iso.element_name);
            if (iso.element_name.empty() ||
                !std::isupper(static_cast<unsigned char>(iso.element_name[0]))) {
                input_error_with_line(
                    format_message("Expecting element name: %s.", iso.element_name.c_str()));
                // Leaves the option loop only. The phase is still stored with the isotopes read so
                // far, but the counted error keeps the definition from passing the consistency
                // step.
                break;
            }
            if (next_word(text, pos, word) != word_number ||
                std::sscanf(word.c_str(), "%lf", &iso.ratio) != 1) {
                input_error_with_line("Expecting isotope ratio for phase.");
                break;
            }
            // Remembered so that a word that is no uncertainty can be read again. In "13C -25
            // dissolve" the isotope is dropped with an error, yet "dissolve" still sets the
            // direction. At the end of the line the second read finds nothing and the loop ends.
            const std::size_t before = pos;
            if (next_word(text, pos, word) != word_number ||
                std::sscanf(word.c_str(), "%lf", &iso.ratio_uncertainty) != 1) {
                input_error("Expected numeric value for uncertainty in isotope ratio.");
                // The word read is examined as an option of its own.
                pos = before;
                continue;
            }
            ph.isotopes.push_back(iso);
        } else {
            report_warning("Unknown option for inverse modeling phase.");
        }
    }
    inv.phases.push_back(ph);
}

void read_isotope_line(struct inverse& inv, const std::string& text, std::size_t pos) {
    std::string word;
    const int cls = next_word(text, pos, word);
    if (cls == word_empty) {
        return;
    }
    if (cls != word_number) {
        input_error_with_line("Expecting isotope to begin with isotope number.");
        return;
    }
    isotope_uncertainty u;
    split_isotope_word(word, u.isotope_number, u.name);
    if (u.name.empty() || !std::isupper(static_cast<unsigned char>(u.name[0]))) {
        input_error_with_line("Expecting element name.");
        return;
    }
    // Valence states are named without the plus sign, however the user writes them.
    replace_first("(+", "(", u.name);
    // "C(4)" gives C. Without a parenthesis find returns npos, and substr then keeps the whole
    // name.
    const std::string element = u.name.substr(0, u.name.find('('));
    // Compared by element alone, so the first line for an element sets the isotope number to
    // balance. Later lines, such as one for C(4) after C, add only their uncertainties.
    const bool known =
        std::any_of(inv.isotopes.begin(), inv.isotopes.end(),
                    [&](const inverse_isotope& i) { return i.element_name == element; });
    if (!known) {
        inv.isotopes.push_back({u.isotope_number, element});
    }
    u.uncertainties = read_real_list(text, pos);
    inv.isotope_uncertainties.push_back(u);
}

// The repeatable options whose data continue on lines without an option word.
enum inverse_option : int {
    // Apart from opt_none, the values are positions in the options list of read_inverse_block and
    // must change with it. opt_none is no position, so it falls to the default case of the switch
    // there.
    opt_none = -1,
    opt_balances = 3,
    opt_phases = 4,
    opt_isotopes = 19,
    opt_mineral_water = 20,
};

// Folds the spellings of a repeatable option into one value, so that the test for continuation
// lines needs only one constant each: "bal" at position 9 becomes 3 and "phase" at 21 becomes 4.
// Other synonyms keep their positions and are paired as case labels in the switch.
int canonical_option(const int option) {
    switch (option) {
        case 3:
        case 8:
        case 9:
            return opt_balances;
        case 4:
        case 11:
        case 21:
            return opt_phases;
        case 19:
            return opt_isotopes;
        case 20:
            return opt_mineral_water;
        default:
            return option;
    }
}

// Returns false when the word is missing or not numeric, and the callers then keep the default.
// The position is passed by value, so the caller's own does not move.
bool read_real_word(const std::string& text, std::size_t pos, double& value) {
    std::string word;
    next_word(text, pos, word);
    return std::sscanf(word.c_str(), "%lf", &value) == 1;
}

}  // namespace

// Linear search that returns the first match. The pointer stays good while other definitions are
// added, since the list owns each one through a unique_ptr, but not once this one is removed.
struct inverse* inverse_find(const int user_number, int& index) {
    for (std::size_t i = 0; i < inverse_list.size(); ++i) {
        if (inverse_list[i]->user_number == user_number) {
            index = static_cast<int>(i);
            return inverse_list[i].get();
        }
    }
    index = -1;
    return nullptr;
}

void inverse_remove(const int index) {
    // Cleared before the erase, which destroys the definition and would leave inverse_in_use
    // dangling. The index must be a valid one, as inverse_find returns on success; -1 is not
    // allowed.
    if (inverse_in_use == inverse_list[static_cast<std::size_t>(index)].get()) {
        inverse_in_use = nullptr;
    }
    inverse_list.erase(inverse_list.begin() + index);
}

struct inverse& inverse_append() {
    inverse_list.push_back(std::make_unique<struct inverse>());
    return *inverse_list.back();
}

// Takes the number and title from the keyword line, then handles one line per turn until the next
// keyword or the end of the file. `previous` carries the option that a line without an option word
// continues.
int read_inverse_block() {
    static const std::vector<std::string> options = {"solutions",
                                                     "uncertainty",
                                                     "uncertainties",
                                                     "balances",
                                                     "phase_data",
                                                     "range",
                                                     "minimal",
                                                     "minimum",
                                                     "balance",
                                                     "bal",
                                                     "sol",
                                                     "phases",
                                                     "ranges",
                                                     "tolerance",
                                                     "u_water",
                                                     "uncertainty_water",
                                                     "force",
                                                     "force_solution",
                                                     "force_solutions",
                                                     "isotopes",
                                                     "mineral_water",
                                                     "phase"};
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    int index = -1;
    // A redefinition starts again from the defaults instead of merging with the old one, and it
    // moves to the end of the list, which is also the calculation order.
    if (inverse_find(n_user, index) != nullptr) {
        inverse_remove(index);
    }
    struct inverse& inv = inverse_append();
    inv.user_number = n_user;
    inv.description = description;
    int previous = opt_none;
    int cls = line_keyword;
    for (;;) {
        std::size_t next_char = 0;
        int option = get_option(options, next_char);
        if (option == option_end_of_file || option == option_keyword) {
            cls = option == option_keyword ? line_keyword : line_end_of_file;
            break;
        }
        if (option == option_none) {
            // After a -balances line, the line "Ca 0.05" arrives without an option and is read as
            // another balance.
            option = previous;
        } else if (option >= 0) {
            option = canonical_option(option);
        }
        switch (option) {
            case 0:
            case 10:
                // Assigned, not appended: a second -solutions line replaces the first.
                inv.solutions = read_int_list(line, next_char, true);
                break;
            case 1:
            case 2:
                inv.uncertainties = read_real_list(line, next_char);
                break;
            case opt_balances:
                read_balance_line(inv, line, next_char);
                break;
            case opt_phases:
                read_phase_line(inv, line, next_char);
                break;
            case 5:
            case 12: {
                // The option alone turns ranges on; without a number range_limit keeps its default
                // of 1000.
                inv.range = true;
                double value = 0.0;
                if (read_real_word(line, next_char, value)) {
                    inv.range_limit = value;
                }
                break;
            }
            case 6:
            case 7:
                inv.minimal = true;
                break;
            case 13: {
                double value = 0.0;
                if (read_real_word(line, next_char, value)) {
                    inv.tolerance = value;
                }
                break;
            }
            case 14:
            case 15: {
                double value = 0.0;
                if (read_real_word(line, next_char, value)) {
                    inv.uncertainty_water = value;
                }
                break;
            }
            case 16:
            case 17:
            case 18:
                inv.force_solutions = read_true_false_list(line, next_char);
                break;
            case opt_isotopes:
                read_isotope_line(inv, line, next_char);
                break;
            case opt_mineral_water:
                inv.mineral_water = read_true_false(line, next_char, true);
                break;
            default:
                // An unrecognised option (already reported by get_option) or a data line
                // where no repeatable option precedes.
                input_error_with_line("Unknown input in INVERSE_MODELING keyword.");
                // Forgets the continued option, so each further data line is reported too until a
                // known option appears.
                option = opt_none;
                break;
        }
        // After any other option, such as -tolerance, `previous` is cleared and a following data
        // line counts as unknown input.
        const bool repeatable = option == opt_balances || option == opt_phases ||
                                option == opt_isotopes || option == opt_mineral_water;
        previous = repeatable ? option : opt_none;
    }
    // Covers a missing -solutions line as well as one that gave no numbers. The last entry is the
    // final solution, so solution 2 is explained from solution 1.
    if (inv.solutions.empty()) {
        inv.solutions = {1, 2};
    }
    std::stable_sort(inv.isotopes.begin(), inv.isotopes.end(),
                     [](const inverse_isotope& a, const inverse_isotope& b) {
                         const int c = compare_nocase(a.element_name, b.element_name);
                         return c != 0 ? c < 0 : a.isotope_number < b.isotope_number;
                     });
    // Names keep their valence state here, so 13C and 13C(4) are separate entries. Entries equal
    // in name and number stay in input order because the sort is stable.
    std::stable_sort(inv.isotope_uncertainties.begin(), inv.isotope_uncertainties.end(),
                     [](const isotope_uncertainty& a, const isotope_uncertainty& b) {
                         const int c = compare_nocase(a.name, b.name);
                         return c != 0 ? c < 0 : a.isotope_number < b.isotope_number;
                     });
    return cls;
}

namespace {

// Makes `values` `count` long by repeating its last value; an empty list gets `fallback`.
void extend_list(std::vector<double>& values, const std::size_t count, const double fallback) {
    // With a count of 4, {0.05, 0.1} becomes {0.05, 0.1, 0.1, 0.1}. A list that is already longer
    // is not cut.
    if (values.empty()) {
        values.push_back(fallback);
    }
    while (values.size() < count) {
        values.push_back(values.back());
    }
}

// The order matters: pad the defaults, resolve names, stop on errors, mark masters, trade elements
// for their valence states, build the full list, and last lay the uncertainties read over it.
// Returns false when any input error has been counted.
bool prepare_definition(struct inverse& inv) {
    const std::size_t s_count = inv.solutions.size();
    // An -uncertainty or pH line without numbers leaves an empty list; the defaults apply.
    extend_list(inv.uncertainties, s_count, 0.05);
    extend_list(inv.ph_uncertainty, s_count, 0.05);
    while (inv.force_solutions.size() < s_count) {
        inv.force_solutions.push_back(false);
    }
    // Runs after the default list is padded, so a balance without values copies one entry per
    // solution. A failed lookup only skips that balance, so the remaining names are still checked.
    for (inverse_balance& b : inv.balances) {
        b.master = master_find_primary(b.name);
        if (b.master == nullptr) {
            input_error(format_message("No master species for element, %s.", b.name.c_str()));
            continue;
        }
        if (b.uncertainties.empty()) {
            b.uncertainties = inv.uncertainties;
        }
        extend_list(b.uncertainties, s_count, 0.05);
    }
    // Cleared once, then filled by all phases of the definition, so it ends up holding the union
    // of their elements.
    work_elt_list.clear();
    for (inverse_phase& ph : inv.phases) {
        ph.phase = phase_find(ph.name);
        if (ph.phase == nullptr) {
            next_message_detail = did_you_mean(ph.name, phase_names());
            input_error(format_message("Could not find phase, %s.", ph.name.c_str()));
            continue;
        }
        for (inverse_phase_isotope& iso : ph.isotopes) {
            master* m = master_find(iso.element_name);
            if (m == nullptr) {
                input_error(format_message("Element not found for isotope calculation: %s.",
                                           iso.element_name.c_str()));
                continue;
            }
            // The coefficient below counts all atoms of the element in the formula, so a ratio for
            // a single valence state has nothing to match.
            if (!m->is_primary) {
                input_error(format_message(
                    "Isotope ratio may only be used for total element in phase.\nSecondary "
                    "species not allowed: %s.",
                    m->element->name.c_str()));
                continue;
            }
            iso.master = m;
            iso.primary = m;
            // For C in CaMg(CO3)2 this is 2. Zero means that the phase lacks the element, which is
            // an error.
            iso.coef = elt_list_coef(ph.phase->composition, m->element->name);
            if (iso.coef == 0.0) {
                input_error(format_message(
                    "Element, %s,for which isotope ratio was defined is not found in phase, %s",
                    m->element->name.c_str(), ph.phase->name.c_str()));
            }
        }
        std::stable_sort(ph.isotopes.begin(), ph.isotopes.end(),
                         [](const inverse_phase_isotope& a, const inverse_phase_isotope& b) {
                             const int c = compare_nocase(a.element_name, b.element_name);
                             return c != 0 ? c < 0 : a.isotope_number < b.isotope_number;
                         });
        // Only the presence of an element is used later, not its amount, so a factor of 1 is
        // enough.
        elt_list_add_scaled(ph.phase->composition, 1.0);
    }
    // The count covers the whole input, so an error from another block stops here as well. Past
    // this point every balance has a master, which the marking below dereferences unchecked.
    if (input_error_count > 0) {
        return false;
    }
    if (!work_elt_list.empty()) {
        elt_list_sort();
        elt_list_combine();
    }
    // Mark what is balanced: the elements of the phases, the balances named, alkalinity and
    // the electron.
    for (const auto& m : master_table) {
        m->in_model = 0;
    }
    for (const elt_list_entry& e : work_elt_list) {
        if (e.element != nullptr && e.element->master != nullptr) {
            e.element->master->in_model = 1;
        }
    }
    // The masters come from master_find_primary so that a balance on one valence state marks the
    // element's primary entry, from which the next pass starts.
    for (const inverse_balance& b : inv.balances) {
        b.master->in_model = 1;
    }
    if (master* alk = master_find("Alkalinity")) {
        alk->in_model = 1;
    }
    if (electron_species != nullptr && electron_species->primary_master != nullptr) {
        electron_species->primary_master->in_model = 1;
    }
    // An element with valence states is balanced state by state; a state that is not the
    // element's primary species needs a redox column to turn into the others.
    inv.redox_count = 0;
    // Depends on table order: the valence states of an element must directly follow its primary
    // entry, because the inner scan stops at the first entry that is primary or belongs to another
    // element.
    for (std::size_t i = 0; i < master_table.size(); ++i) {
        master* m = master_table[i].get();
        if (!m->is_primary || m->in_model != 1) {
            continue;
        }
        std::size_t j = i + 1;
        bool has_states = false;
        for (; j < master_table.size(); ++j) {
            master* v = master_table[j].get();
            if (v->is_primary || v->element == nullptr || v->element->primary != m) {
                break;
            }
            has_states = true;
            v->in_model = 1;
            // If Fe and Fe(2) share a species while Fe(3) has its own, only Fe(3) is counted and
            // iron adds one redox column.
            if (v->species == nullptr || v->species->primary_master == nullptr) {
                ++inv.redox_count;
            }
        }
        // With the states marked, keeping the total as well would balance the same element twice.
        if (has_states) {
            m->in_model = 0;
        }
    }
    std::vector<inverse_balance> full;
    // The balances follow the order of the master table, not that of the input. H+ and water are
    // left out here; the linear problem has separate charge and water rows.
    for (const auto& m : master_table) {
        if (m->in_model != 1 || m->species == nullptr || m->species == hplus_species ||
            m->species == water_species) {
            continue;
        }
        inverse_balance b;
        b.master = m.get();
        b.uncertainties = inv.uncertainties;
        full.push_back(b);
    }
    // Must follow the valence-state pass, which is what sets in_model on secondary masters.
    inv.has_carbon = false;
    if (carbonate_species != nullptr && carbonate_species->secondary_master != nullptr &&
        carbonate_species->secondary_master->in_model == 1) {
        inv.has_carbon = true;
    }
    // The uncertainties named on balance lines; an element with valence states passes its
    // values to every state.
    for (const inverse_balance& read : inv.balances) {
        const master* m = master_find(read.name);
        if (m == nullptr) {
            continue;
        }
        for (inverse_balance& b : full) {
            const bool element_wide = m->is_primary && b.master->element != nullptr &&
                                      b.master->element->primary == m && !b.master->is_primary;
            if (b.master == m || element_wide) {
                b.uncertainties = read.uncertainties;
            }
        }
    }
    // Done last, because the loop above still needs the names read; the new entries carry a master
    // but no name.
    inv.balances = full;
    return true;
}

}  // namespace

bool inverse_consistency_step() {
    for (const auto& inv : inverse_list) {
        if (!inv->newly_defined) {
            continue;
        }
        // Stops at the first definition that fails and leaves those after it unresolved, with
        // balances as read. Definitions already calculated are skipped above and keep their full
        // lists.
        if (!prepare_definition(*inv)) {
            return false;
        }
    }
    return true;
}

namespace {

// Adapts the step to the callback form and drops its result; failure remains visible through
// input_error_count.
void completion_step_inverse() {
    inverse_consistency_step();
}

}  // namespace

void init_inverse() {
    inverse_list.clear();
    // Assigning a fresh object also discards the solver storage and the arrays of an earlier
    // problem.
    inv_problem = inverse_problem{};
    inverse_in_use = nullptr;
    cl1_calls = 0;
    sum_delta_over_u = 0.0;
    max_fractional_error = 0.0;
    inverse_models_found = 0;
    // Ties the two halves together: the reader is looked up by keyword, and the consistency step
    // runs at its place in the completion pass.
    keyword_readers[keyword_inverse_modeling] = read_inverse_block;
    add_entity_completion_step(completion_inverse, completion_step_inverse);
}

}  // namespace vorlian
