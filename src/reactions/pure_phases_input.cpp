// EQUILIBRIUM_PHASES (and its synonyms): minerals and gases held at a target saturation index,
// and the step that binds them to the database before a calculation.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Reports the message, then the offending line from line_save, and counts one error for the pair.
// It returns normally, so the caller has to skip the rest of the line itself.
void input_error(const std::string& text) {
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

}  // namespace

int read_equilibrium_phases_block() {
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    pp_assemblage& pp = pp_assemblage_store(n_user);
    pp.user_number_end = n_user_end;
    pp.description = description;
    pp.newly_defined = true;
    // Only the first assemblage read takes effect here; once the kind is in use, later blocks
    // leave the selection alone.
    use_if_unset(use.pp_assemblage, n_user);
    int cls = line_keyword;
    for (;;) {
        // Whatever is neither a keyword nor end of file is treated as a phase line. The class that
        // ends the loop is returned to the caller.
        cls = read_data_line("equilibrium_phases", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            break;
        }
        std::size_t pos = 0;
        std::string word;
        next_word(line, pos, word);
        pure_phase p;
        p.name = word;
        // Saturation index.
        if (next_word(line, pos, word) != word_empty) {
            // The continue skips the push_back below, so a line with a bad number adds no phase,
            // while the lines after it are still read.
            if (!read_double(word, p.si)) {
                input_error("Expected saturation index.");
                continue;
            }
            // Alternative formula, then the amount.
            if (next_word(line, pos, word) != word_empty) {
                // A leading letter tells a formula from an amount. "Gypsum 0 10 d" takes 10 as
                // moles; "Gypsum 0 CaSO4 10" stores CaSO4 and reads one word further for the 10.
                if (std::isalpha(static_cast<unsigned char>(word[0]))) {
                    p.alternative_formula = word;
                    next_word(line, pos, word);
                }
                // Empty when the line ended after the formula; p.moles then keeps its default.
                if (!word.empty()) {
                    if (!read_double(word, p.moles)) {
                        input_error("Expected amount of mineral.");
                        continue;
                    }
                    if (next_word(line, pos, word) != word_empty) {
                        to_lower(word);
                        // Only the first letter counts, in either case, so "d" and "Dissolve_only"
                        // have the same effect.
                        if (word[0] == 'd') {
                            p.dissolve_only = true;
                        } else {
                            input_error("Unexpected data at end of equilibrium-phase definition.");
                            continue;
                        }
                    }
                }
            }
        }
        pp.phases.push_back(p);
    }
    // Phases with equal names keep their input order.
    std::stable_sort(pp.phases.begin(), pp.phases.end(),
                     [](const pure_phase& a, const pure_phase& b) { return a.name < b.name; });
    return cls;
}

// Binds the phases of every assemblage to the database, forms the element list of the
// assemblage and expands number ranges.
void complete_pp_assemblages() {
    // Sorted first because the lookups by number below use a binary search.
    pp_assemblage_sort();
    // Ranges may add records: walk by number, not by pointer.
    std::vector<int> numbers;
    for (const auto& pp : pp_assemblages) {
        numbers.push_back(pp->user_number);
    }
    for (const int number : numbers) {
        int index = 0;
        pp_assemblage* pp = pp_assemblage_bsearch(number, index);
        if (pp == nullptr) {
            continue;
        }
        pp->newly_defined = false;
        // The work list is shared, so it is emptied for each assemblage and then gathers the
        // elements of all its phases.
        work_elt_list.clear();
        for (pure_phase& p : pp->phases) {
            p.phase = phase_find(p.name);
            if (p.phase == nullptr) {
                next_message_detail = did_you_mean(p.name, phase_names());
                report_error(format_message("Phase not found in data base, %s.", p.name.c_str()));
                ++input_error_count;
                // Carries on with the next phase, so one pass reports every unknown name.
                continue;
            }
            // The phase's own composition is added even when an alternative formula is given, so
            // the element list covers both.
            elt_list_add_scaled(p.phase->composition, 1.0);
            if (p.alternative_formula) {
                if (const phase* other = phase_find(*p.alternative_formula)) {
                    p.alternative_formula = other->formula;
                }
                // Marks where the alternative formula's elements begin, which limits the check
                // below to those entries.
                const std::size_t before = work_elt_list.size();
                std::size_t at = 0;
                paren_depth = 0;
                if (!get_elts_in_species(*p.alternative_formula, at, 1.0)) {
                    ++input_error_count;
                }
                for (std::size_t i = before; i < work_elt_list.size(); ++i) {
                    const element* e = work_elt_list[i].element;
                    if (e == nullptr || e->master == nullptr) {
                        report_error(
                            format_message("Element \"%s\" in alternative phase for \"%s\" in "
                                           "EQUILIBRIUM_PHASES not found in database.",
                                           e == nullptr ? "?" : e->name.c_str(), p.name.c_str()));
                        ++input_error_count;
                    }
                }
            }
        }
        pp->elements = elt_list_from_work();
        // A range such as 3-5 is expanded; a single number, where both ends are equal, is not.
        // This comes last, once the phases are bound and the element list is set.
        if (pp->user_number_end > pp->user_number) {
            pp_assemblage_expand_range(*pp);
        }
    }
}

}  // namespace vorlian
