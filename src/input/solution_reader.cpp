// The SOLUTION data block: temperature, pH, pe, density, water mass, default units and redox
// couple, isotope ratios and one concentration line per element or valence state.
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "input/internal.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {

namespace {

enum solution_option : int {
    solution_temp = 0,
    solution_temperature = 1,
    solution_dens = 2,
    solution_density = 3,
    solution_units = 4,
    solution_redox = 5,
    solution_ph = 6,
    solution_pe = 7,
    solution_unit = 8,
    solution_isotope = 9,
    solution_water = 10,
};

// In this order, so that -p means ph and -u means units.
const std::vector<std::string> solution_options = {
    "temp", "temperature", "dens", "density", "units", "redox",
    "ph",   "pe",          "unit", "isotope", "water",
};

// The number in the next word of `line` at `pos`, if there is a word and it reads as one.
bool next_number(std::size_t& pos, double& value, bool& has_word) {
    std::string word;
    has_word = next_word(line, pos, word) != word_empty;
    return has_word && read_double(word, value);
}

// An isotope ratio: "13C -12.5 [uncertainty]". Returns false when the element name is
// missing, after which the rest of the block is skipped; other errors are counted and the
// line is dropped.
bool read_isotope_line(solution& sol, std::size_t pos) {
    std::string word;
    next_word(line, pos, word);
    if (word.empty() || word[0] < '0' || word[0] > '9') {
        report_error("Expected isotope name to begin with an isotopic number.");
        ++input_error_count;
        return true;
    }
    isotope_entry iso;
    char* end = nullptr;
    iso.isotope_number = std::strtod(word.c_str(), &end);
    const std::string element_name = end;
    if (element_name.empty() || !(std::isupper(static_cast<unsigned char>(element_name[0])))) {
        report_error("Expecting element name.");
        report_error(line_save);
        ++input_error_count;
        return false;
    }
    iso.element_name = element_name;
    // Valence states are named without the plus sign (Fe(2)), however the user writes them.
    replace_first("(+", "(", iso.element_name);
    bool has_word = false;
    if (!next_number(pos, iso.ratio, has_word)) {
        report_error("Expected numeric value for isotope ratio.");
        ++input_error_count;
        return true;
    }
    if (!next_number(pos, iso.ratio_uncertainty, has_word)) {
        if (has_word) {
            report_error("Expected numeric value for uncertainty in isotope ratio.");
            ++input_error_count;
            return true;
        }
        iso.ratio_uncertainty = value_not_given;
    }
    sol.isotopes.push_back(iso);
    return true;
}

// A -pH or -pe line. The value sets the solution's pH or pe; only when the line also names a
// constraint (charge balance or a phase) does it stay in the analyses, as H(1) or E.
void read_ph_pe_line(solution& sol, const bool is_ph) {
    analysis_entry entry;
    if (!read_analysis_line(sol, entry, line)) {
        ++input_error_count;
        return;
    }
    if (is_ph) {
        sol.ph = entry.value;
    } else {
        sol.pe = entry.value;
    }
    if (!entry.constraint.empty()) {
        entry.name = is_ph ? "H(1)" : "E";
        sol.analyses.push_back(entry);
    }
}

}  // namespace

// Reads a SOLUTION data block: the keyword line in `line` gives the number or range and the
// description; option and concentration lines follow up to the next keyword or the end of the
// input. The solution replaces one with the same number in its slot or is appended, and the
// solution table is sorted afterwards. Input errors are reported and counted. Returns the class
// of the line that ended the block.
int read_solution_block() {
    int number = 1;
    int number_end = 1;
    std::string description;
    read_number_range(line, number, number_end, description);

    solution& sol = solution_store(number);
    sol.user_number_end = number_end;
    sol.description = description;
    // The first solution defined in a simulation is the one a batch reaction uses.
    use_if_unset(use.solution, number);

    bool skip_rest = false;
    int result = line_end_of_file;
    while (!skip_rest) {
        std::size_t next_char = 0;
        const int opt = get_option(solution_options, next_char);
        if (opt == option_end_of_file) {
            result = line_end_of_file;
            break;
        }
        if (opt == option_keyword) {
            result = line_keyword;
            break;
        }
        bool has_word = false;
        double value = 0.0;
        std::string word;
        switch (opt) {
            case option_unrecognised:
                report_error("Unknown input in SOLUTION keyword.");
                report_error(line_save);
                ++input_error_count;
                break;
            case solution_temp:
            case solution_temperature:
                sol.temp_c = next_number(next_char, value, has_word) ? value : 25.0;
                if (!(sol.temp_c > -273.15)) {
                    // At or below absolute zero the log K expressions divide by zero or
                    // take the logarithm of a negative temperature.
                    report_error(format_message(
                        "Temperature must be above absolute zero, -273.15 C, %g.", sol.temp_c));
                    report_error(line_save);
                    ++input_error_count;
                    sol.temp_c = 25.0;
                }
                break;
            case solution_dens:
            case solution_density:
                if (next_number(next_char, value, has_word)) {
                    sol.density = value;
                }
                break;
            case solution_units:
            case solution_unit:
                if (next_word(line, next_char, word) != word_empty) {
                    if (normalize_units(word, false, false, sol.units, true)) {
                        sol.units = word;
                    } else {
                        ++input_error_count;
                    }
                }
                break;
            case solution_redox:
                if (next_word(line, next_char, word) != word_empty) {
                    if (parse_redox_couple(word)) {
                        sol.default_redox = solution_redox_index(sol, word);
                    } else {
                        ++input_error_count;
                    }
                }
                break;
            case solution_ph:
                read_ph_pe_line(sol, true);
                break;
            case solution_pe:
                read_ph_pe_line(sol, false);
                break;
            case solution_isotope:
                skip_rest = !read_isotope_line(sol, next_char);
                break;
            case solution_water:
                if (!next_number(next_char, value, has_word)) {
                    if (has_word) {
                        report_error("Expected numeric value for mass of water in solution.");
                        ++input_error_count;
                    } else {
                        sol.mass_water = 1.0;
                    }
                } else if (!(value > 0.0)) {
                    // Every amount is scaled by the water mass; zero or less has no meaning.
                    report_error(format_message(
                        "Mass of water in solution must be greater than zero, %g.", value));
                    ++input_error_count;
                } else {
                    sol.mass_water = value;
                }
                break;
            case option_none:
            default: {
                std::size_t pos = 0;
                next_word(line, pos, word);
                if (!word.empty() && word[0] >= '0' && word[0] <= '9') {
                    skip_rest = !read_isotope_line(sol, 0);
                    break;
                }
                analysis_entry entry;
                if (read_analysis_line(sol, entry, line)) {
                    warn_if_constraint_dropped(entry);
                    sol.analyses.push_back(entry);
                } else {
                    ++input_error_count;
                }
                break;
            }
        }
    }

    if (skip_rest) {
        // After an isotope line without element the block is abandoned: its remaining lines
        // are read (and echoed) but not interpreted.
        for (;;) {
            const int cls = read_data_line("solution", true, true, true);
            if (cls == line_keyword || cls == line_end_of_file) {
                result = cls;
                break;
            }
        }
    }
    finish_solution_analyses(sol);
    // The table is kept in number order after every SOLUTION block.
    solution_sort();
    return result;
}

}  // namespace vorlian
