// The ISOTOPES, CALCULATE_VALUES, ISOTOPE_RATIOS and ISOTOPE_ALPHAS blocks and the stores of
// their definitions.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Reads four kinds of input block into four stores and lets the rest of the program look the
// definitions up by name. A reader loops over get_option, creates or resets a record through the
// matching store function and fills it from the words of the global `line`, returning at the next
// keyword or the end of the file. A store pairs a table, which owns the records in order of first
// definition, with a map that finds them by key. Bad input is reported and counted in
// input_error_count while reading goes on, so one run can show several errors.
std::vector<std::unique_ptr<master_isotope>> master_isotope_table;
// The maps hold plain pointers to records owned by the tables. Because a record sits behind a
// unique_ptr, its address survives growth of the vector. A record taken out of a table must also
// leave its map, or the pointer dangles.
std::unordered_map<std::string, master_isotope*> master_isotope_map;
std::vector<std::unique_ptr<calculate_value>> calculate_value_table;
std::unordered_map<std::string, calculate_value*> calculate_value_map;
std::vector<std::unique_ptr<isotope_ratio>> isotope_ratio_table;
std::unordered_map<std::string, isotope_ratio*> isotope_ratio_map;
std::vector<std::unique_ptr<isotope_alpha>> isotope_alpha_table;
std::unordered_map<std::string, isotope_alpha*> isotope_alpha_map;

namespace {

// An input error whose message names the line: "text" formatted with line_save.
void error_with_line(const char* format) {
    report_error(format_message(format, line_save.c_str()));
    ++input_error_count;
}

// An input error followed by the offending line as a second message.
void error_then_line(const char* text) {
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

// The record of `key` in a store: found (reset in place when `replace`) or appended. `reset`
// prepares a found record for its new definition.
template <typename T>
T* store_record(std::vector<std::unique_ptr<T>>& table, std::unordered_map<std::string, T*>& map,
                const std::string& name, const std::string& key, const bool replace,
                void (*reset)(T&)) {
    // A known key keeps its record and its place in the table, so a redefined calculated value
    // still runs at its first position. With `replace` false the found record comes back
    // untouched, old name included.
    const auto found = map.find(key);
    if (found != map.end()) {
        if (replace) {
            // The reset also wipes the name, so the new spelling has to be set after it.
            reset(*found->second);
            found->second->name = name;
        }
        return found->second;
    }
    // A new record starts from the defaults of its type; `reset` is not run on it.
    table.push_back(std::make_unique<T>());
    T* record = table.back().get();
    record->name = name;
    map.try_emplace(key, record);
    return record;
}

template <typename T>
void reset_plain(T& record) {
    // Assigning a fresh T clears links as well as values, so whatever a later step had filled in
    // has to be supplied again after a redefinition.
    record = T{};
}

void reset_calculate_value(calculate_value& cv) {
    // The old translation goes with the old text.
    basic_discard(cv.program);
    cv.name.clear();
    cv.value = undefined_value;
    cv.program_text.clear();
    // Marks the text as not yet translated, so that calculate_values calls basic_prepare before it
    // runs the program again.
    cv.newly_defined = true;
    cv.is_calculated = false;
}

template <typename T>
T* search_record(const std::unordered_map<std::string, T*>& map, const std::string& key) {
    // The lookup never creates a record: an unknown key gives null, which callers have to test.
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

}  // namespace

// Isotope names are keyed as written, so "Co" and "CO" are two records. The other three stores
// lower-case the key.
master_isotope* master_isotope_store(const std::string& name, const bool replace) {
    return store_record(master_isotope_table, master_isotope_map, name, name, replace,
                        reset_plain<master_isotope>);
}

// The record keeps the given spelling while the key is lower-cased: "R_A" is found under "r_a" but
// appears as "R_A" in messages. The search functions must fold case in the same way.
calculate_value* calculate_value_store(const std::string& name, const bool replace) {
    return store_record(calculate_value_table, calculate_value_map, name, str_tolower(name),
                        replace, reset_calculate_value);
}

isotope_ratio* isotope_ratio_store(const std::string& name, const bool replace) {
    return store_record(isotope_ratio_table, isotope_ratio_map, name, str_tolower(name), replace,
                        reset_plain<isotope_ratio>);
}

isotope_alpha* isotope_alpha_store(const std::string& name, const bool replace) {
    return store_record(isotope_alpha_table, isotope_alpha_map, name, str_tolower(name), replace,
                        reset_plain<isotope_alpha>);
}

master_isotope* master_isotope_search(const std::string& name) {
    return search_record(master_isotope_map, name);
}

calculate_value* calculate_value_search(const std::string& name) {
    return search_record(calculate_value_map, str_tolower(name));
}

isotope_ratio* isotope_ratio_search(const std::string& name) {
    return search_record(isotope_ratio_map, str_tolower(name));
}

isotope_alpha* isotope_alpha_search(const std::string& name) {
    return search_record(isotope_alpha_map, str_tolower(name));
}

// A line without an option names an element, which then owns the -isotope lines up to the next
// such line. "C" followed by "-isotope [13C] permil 0.011" gives a major record C and a minor
// record [13C], both pointing to the element C.
int read_isotopes_block() {
    static const std::vector<std::string> options = {"isotope", "total_is_major"};
    element* current = nullptr;  // element whose minor isotopes the -isotope lines define
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword) {
            return line_keyword;
        }
        if (opt == option_end_of_file) {
            return line_end_of_file;
        }
        std::string word;
        switch (opt) {
            case option_none: {
                // `pos` goes back to 0 after get_option, so that the name is read from the start
                // of the line.
                pos = 0;
                if (next_word(line, pos, word) == word_empty) {
                    error_with_line(
                        "Expecting an element name for isotope definition, %s. ISOTOPES data "
                        "block.");
                    break;
                }
                current = element_store(word);
                // Only the element's own record is reset. Minor isotopes from an earlier
                // definition are separate records and stay in the store.
                master_isotope* major = master_isotope_store(word, true);
                major->element = current;
                major->is_minor = false;
                break;
            }
            case 0: {  // -isotope name units standard_ratio
                if (current == nullptr) {
                    error_with_line(
                        "The element of which this isotope is a minor isotope has not been "
                        "defined, %s. ISOTOPES data block.");
                    break;
                }
                if (next_word(line, pos, word) == word_empty) {
                    error_with_line(
                        "Expecting an element name for isotope definition, %s. ISOTOPES data "
                        "block.");
                    break;
                }
                // The record is stored before units and ratio are read, so a line that breaks off
                // leaves an isotope with the fields read so far, along with a counted error.
                master_isotope* minor = master_isotope_store(word, true);
                minor->element = current;
                minor->is_minor = true;
                if (next_word(line, pos, word) == word_empty) {
                    error_with_line(
                        "Expecting units for isotopic values, %s. ISOTOPES data block.");
                    break;
                }
                minor->units = word;
                double ratio = 0.0;
                // sscanf is reached only when there is a word; a result other than 1 means that
                // the word does not begin with a number.
                if (next_word(line, pos, word) == word_empty ||
                    std::sscanf(word.c_str(), "%lf", &ratio) != 1) {
                    error_with_line(
                        "Expecting isotope ratio of standard, %s. ISOTOPES data block.");
                    break;
                }
                minor->standard_ratio = ratio;
                break;
            }
            // Nothing is stored for this option; it only gives the warning.
            case 1:  // -total_is_major
                report_warning(format_message(
                    "Obsolete identifier. The total of the element must be the sum of all "
                    "isotopes. ISOTOPES data block.\n%s",
                    line_save.c_str()));
                break;
            default:  // unknown option: get_option has reported it with the line
                break;
        }
    }
}

// A name line opens a definition and switches to program text, so later ordinary lines are
// appended to it until -end. After -end the next ordinary line is a name again, while -start
// resumes the same definition. Before any name, -start changes nothing, since `current` is still
// null.
int read_calculate_values_block() {
    static const std::vector<std::string> options = {"start", "end"};
    calculate_value* current = nullptr;  // the definition whose program is being read
    bool text_mode = false;              // ordinary lines are program lines, not names
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword) {
            return line_keyword;
        }
        if (opt == option_end_of_file) {
            return line_end_of_file;
        }
        switch (opt) {
            case 0:  // -start
                text_mode = true;
                break;
            case 1:  // -end
                text_mode = false;
                break;
            case option_none: {
                if (text_mode && current != nullptr) {
                    // The separator goes in front, so "10 a = 2" and "20 SAVE a" are stored as
                    // ";10 a = 2;20 SAVE a". It keeps one line's number from running into the end
                    // of the line before.
                    current->program_text += ';';
                    current->program_text += line;
                    break;
                }
                std::string name;
                pos = 0;
                if (next_word(line, pos, name) == word_empty) {
                    error_with_line(
                        "Expecting a name for calculate_value definition, %s. CALCULATE_VALUES "
                        "data block.");
                    break;
                }
                current = calculate_value_store(name, true);
                // Text mode starts without -start. A further name is recognised only after -end;
                // otherwise it would be appended to this program.
                text_mode = true;
                break;
            }
            default:
                error_then_line("Unknown input in CALCULATE_VALUE keyword.");
                break;
        }
    }
}

// A line holds a ratio name and an isotope name. Neither is looked up here:
// consistency_isotope_ratios later checks the isotope and the calculated value that must share the
// ratio's name.
int read_isotope_ratios_block() {
    static const std::vector<std::string> options;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword) {
            return line_keyword;
        }
        if (opt == option_end_of_file) {
            return line_end_of_file;
        }
        // The option list is empty, so a result that is not a keyword, the end of the file or a
        // plain line counts as unknown input.
        if (opt != option_none) {
            error_then_line("Unknown input in ISOTOPE_RATIOS keyword.");
            continue;
        }
        std::string name;
        pos = 0;
        if (next_word(line, pos, name) == word_empty) {
            error_with_line(
                "Expecting a name for isotope_ratio definition, %s. ISOTOPE_RATIOS data block.");
            continue;
        }
        isotope_ratio* ratio = isotope_ratio_store(name, true);
        std::string isotope;
        // The ratio is already in the store at this point; without a second word it stays there
        // with no isotope name.
        if (next_word(line, pos, isotope) == word_empty) {
            error_with_line(
                "Expecting a name of isotope for an isotope_ratio definition, %s. ISOTOPE_RATIOS "
                "data block.");
            continue;
        }
        ratio->isotope = isotope;
    }
}

int read_isotope_alphas_block() {
    static const std::vector<std::string> options;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword) {
            return line_keyword;
        }
        if (opt == option_end_of_file) {
            return line_end_of_file;
        }
        if (opt != option_none) {
            error_then_line("Unknown input in ISOTOPE_ALPHAS keyword.");
            continue;
        }
        std::string name;
        pos = 0;
        if (next_word(line, pos, name) == word_empty) {
            error_with_line(
                "Expecting a name for isotope_alpha definition, %s. ISOTOPE_ALPHAS data block.");
            continue;
        }
        isotope_alpha* alpha = isotope_alpha_store(name, true);
        std::string expression;
        // The named expression may be left out without an error. named_expression then stays
        // unset, and both the consistency check and the listing skip it.
        if (next_word(line, pos, expression) != word_empty) {
            alpha->named_expression = expression;
        }
    }
}

}  // namespace vorlian
