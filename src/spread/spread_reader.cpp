// The SOLUTION_SPREAD block: its options, the heading and units lines, and the solution that
// each row of the table defines, cell by cell, with the grammar of the SOLUTION block.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "spread/spread.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Option lines of the block, and the first fourteen words a column heading is matched with.
enum spread_option : int {
    opt_temp = 0,
    opt_temperature = 1,
    opt_dens = 2,
    opt_density = 3,
    opt_units = 4,
    opt_redox = 5,
    opt_ph = 6,
    opt_pe = 7,
    opt_unit = 8,
    opt_isotope = 9,
    opt_water = 10,
    opt_isotope_uncertainty = 11,
    opt_uncertainty = 12,
    opt_uncertainties = 13,
    // Column headings only.
    opt_description = 14,
    opt_desc = 15,
    opt_descriptor = 16,
};

// In this order, so that -u means units and -iso means isotope.
const std::vector<std::string> spread_options = {
    "temp",        "temperature",   "dens",  "density",
    "units",       "redox",         "ph",    "pe",
    "unit",        "isotope",       "water", "isotope_uncertainty",
    "uncertainty", "uncertainties",
};

const std::vector<std::string> column_options = {
    "temp",        "temperature",   "dens",        "density",
    "units",       "redox",         "ph",          "pe",
    "unit",        "isotope",       "water",       "isotope_uncertainty",
    "uncertainty", "uncertainties", "description", "desc",
    "descriptor",
};

// Column match results besides an index of column_options.
constexpr int column_plain = -1;    // no option: an element, an isotope or an ignored column
constexpr int column_unknown = -2;  // a dashed heading that is no option (reported)

// The state of one block: its defaults and the heading and units lines read so far.
struct spread_block {
    spread_defaults defaults;           // defaults of the rows that follow
    std::optional<spread_row> heading;  // the column names, cleaned; none until read
    std::optional<spread_row> units;    // the units line; none when the table has none
    bool units_checked = false;         // the first data line after the heading was seen
};

bool is_column(const std::string& name, const char* word) {
    return compare_nocase(name, word) == 0;
}

// Columns that are not read as a line of their own: the solution number and the
// uncertainties, which belong to the isotope column before them.
bool is_bookkeeping_column(const std::string& name) {
    return is_column(name, "number") || is_column(name, "uncertainty") ||
           is_column(name, "uncertainties") || is_column(name, "isotope_uncertainty");
}

bool is_uncertainty_column(const std::string& name) {
    return is_column(name, "uncertainty") || is_column(name, "isotope_uncertainty") ||
           is_column(name, "uncertainties");
}

// The words of a line as a person typing an option separates them: by blanks. A tab belongs
// to its word, so that a heading line "pH<tab>Ca" is one word and no pH option. White space
// around a word (a carriage return at the line end) is not part of it.
std::vector<std::string> blank_separated_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text.find(' ', start);
        std::string word =
            text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (trim_white_space(word) != word_empty) {
            words.push_back(word);
        }
        if (blank == std::string::npos) {
            return words;
        }
        start = blank + 1;
    }
}

// A word that is a number from its first to its last character.
bool is_entire_number(const std::string& word) {
    if (word.empty()) {
        return false;
    }
    const unsigned char first = static_cast<unsigned char>(word[0]);
    if (!std::isdigit(first) && first != '-' && first != '+' && first != '.') {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' && std::isfinite(value);
}

// Whether a data line that begins with the option word `opt` (without a dash) has the shape
// of that option rather than of a table line: options are typed with blanks between their
// words, table lines have tabs between their cells.
bool has_option_shape(const int opt, const std::string& text) {
    const std::vector<std::string> words = blank_separated_words(text);
    switch (opt) {
        case opt_temp:
        case opt_temperature:
        case opt_dens:
        case opt_density:
        case opt_water:
            return words.size() == 2 && is_entire_number(words[1]);
        case opt_units:
        case opt_unit:
        case opt_redox:
            return words.size() == 2;
        case opt_ph:
        case opt_pe:
            return words.size() >= 2 && words.size() <= 4 && is_entire_number(words[1]);
        case opt_isotope:
            return split_spread_row(text).fields.size() < 5;
        case opt_isotope_uncertainty:
        case opt_uncertainty:
        case opt_uncertainties:
            return split_spread_row(text).fields.size() < 4;
        default:
            return false;
    }
}

spread_isotope& default_isotope(spread_defaults& defaults, const std::string& name) {
    for (spread_isotope& iso : defaults.isotopes) {
        if (iso.name == name) {
            return iso;
        }
    }
    defaults.isotopes.push_back(spread_isotope{name, 0.0, value_not_given});
    return defaults.isotopes.back();
}

const spread_isotope* find_default_isotope(const spread_defaults& defaults,
                                           const std::string& name) {
    for (const spread_isotope& iso : defaults.isotopes) {
        if (iso.name == name) {
            return &iso;
        }
    }
    return nullptr;
}

void input_error_text(const std::string& text) {
    report_error(text);
    ++input_error_count;
}

// The mass of water of an option line or a water column: the next word of `text` at `pos`.
// `required` says a missing word is an error (the block option); otherwise it means 1 kg.
// Returns false after an input error.
bool read_mass_water(const std::string& text, std::size_t pos, const bool required,
                     double& mass_water) {
    std::string word;
    if (next_word(text, pos, word) == word_empty) {
        if (required) {
            input_error_text("Expected numeric value for mass of water in solution.");
            return false;
        }
        mass_water = 1.0;
        return true;
    }
    double value = 0.0;
    if (!read_double(word, value)) {
        input_error_text("Expected numeric value for mass of water in solution.");
        return false;
    }
    if (!(value > 0.0)) {
        // Every amount of the solution is scaled by its water; zero or less has no meaning.
        input_error_text(
            format_message("Mass of water in solution must be greater than zero, %g.", value));
        return false;
    }
    mass_water = value;
    return true;
}

// -ph and -pe: only a number can be a default; a constraint belongs to one solution.
void read_default_ph_pe(const std::size_t next_char, const bool is_ph, double& value) {
    std::size_t pos = next_char;
    std::string word;
    if (next_word(line, pos, word) == word_empty) {
        return;
    }
    double number = 0.0;
    if (std::sscanf(word.c_str(), "%lf ", &number) == 1) {
        value = number;
    }
    if (next_word(line, pos, word) != word_empty) {
        report_warning(is_ph ? "Not possible to use phase name or saturation index in definition "
                               "of default pH in SOLUTION_SPREAD."
                             : "Not possible to use phase name or saturation index in definition "
                               "of default pe in SOLUTION_SPREAD.");
    }
}

// -isotope name ratio [uncertainty]: a default ratio and, when given, its uncertainty.
void read_default_isotope(spread_defaults& defaults, std::size_t pos) {
    std::string name;
    if (next_word(line, pos, name) != word_number) {
        input_error_text("Expected isotope name to begin with an isotopic number.");
        return;
    }
    std::string word;
    double ratio = 0.0;
    next_word(line, pos, word);
    if (!read_double(word, ratio)) {
        input_error_text("Expected numeric value for default isotope ratio.");
        return;
    }
    double uncertainty = 0.0;
    const bool has_uncertainty = next_word(line, pos, word) != word_empty;
    if (has_uncertainty && !read_double(word, uncertainty)) {
        input_error_text("Expected numeric value for uncertainty in isotope ratio.");
        return;
    }
    spread_isotope& iso = default_isotope(defaults, name);
    iso.ratio = ratio;
    if (has_uncertainty) {
        iso.uncertainty = uncertainty;
    }
}

// -uncertainty name [uncertainty]: the default uncertainty of an isotope; without a number
// the isotope has none.
void read_default_uncertainty(spread_defaults& defaults, std::size_t pos) {
    std::string name;
    if (next_word(line, pos, name) != word_number) {
        input_error_text("Expected isotope name to begin with an isotopic number.");
        return;
    }
    std::string word;
    double uncertainty = value_not_given;
    if (next_word(line, pos, word) != word_empty && !read_double(word, uncertainty)) {
        input_error_text("Expected numeric value for uncertainty in isotope ratio.");
        return;
    }
    default_isotope(defaults, name).uncertainty = uncertainty;
}

// An option line of the block; `next_char` is the position in `line` after the option word.
void read_spread_option(spread_defaults& defaults, const int opt, const std::size_t next_char) {
    std::size_t pos = next_char;
    std::string word;
    double value = 0.0;
    switch (opt) {
        case opt_temp:
        case opt_temperature:
            if (std::sscanf(line.c_str() + next_char, "%lf ", &value) == 1) {
                defaults.temp_c = value;
            }
            break;
        case opt_dens:
        case opt_density:
            if (std::sscanf(line.c_str() + next_char, "%lf ", &value) == 1) {
                defaults.density = value;
            }
            break;
        case opt_units:
        case opt_unit:
            if (next_word(line, pos, word) != word_empty) {
                if (normalize_units(word, false, false, defaults.units, true)) {
                    defaults.units = word;
                } else {
                    ++input_error_count;
                }
            }
            break;
        case opt_redox:
            if (next_word(line, pos, word) != word_empty) {
                if (parse_redox_couple(word)) {
                    defaults.redox = word;
                } else {
                    ++input_error_count;
                }
            }
            break;
        case opt_ph:
            read_default_ph_pe(next_char, true, defaults.ph);
            break;
        case opt_pe:
            read_default_ph_pe(next_char, false, defaults.pe);
            break;
        case opt_isotope:
            read_default_isotope(defaults, next_char);
            break;
        case opt_isotope_uncertainty:
        case opt_uncertainty:
        case opt_uncertainties:
            read_default_uncertainty(defaults, next_char);
            break;
        case opt_water:
            read_mass_water(line, next_char, true, defaults.mass_water);
            break;
        default:
            break;
    }
}

// The option a column heading names: without a dash the whole word must be an option name
// (in any case); with a dash any prefix of one, the first in list order. An unknown dashed
// heading is reported with the cell's text and the row.
int match_column_option(const std::string& word, const std::string& text) {
    if (!word.empty() && word[0] == '-') {
        const std::string typed = str_tolower(word.substr(1));
        for (std::size_t i = 0; i < column_options.size(); ++i) {
            if (column_options[i].compare(0, typed.size(), typed) == 0) {
                return static_cast<int>(i);
            }
        }
        input_error_text("Unknown option.");
        report_error(text);
        input_error_text("Unknown input in SOLUTION keyword.");
        report_error(line_save);
        return column_unknown;
    }
    const std::string lowered = str_tolower(word);
    for (std::size_t i = 0; i < column_options.size(); ++i) {
        if (column_options[i] == lowered) {
            return static_cast<int>(i);
        }
    }
    return column_plain;
}

// A pH or pe cell: its value is the solution's pH or pe; only with a constraint (charge
// balance or a phase, e.g. from the units line) does it stay in the analyses, as H(1) or E.
void read_ph_pe_cell(solution& sol, const std::string& text, const bool is_ph) {
    analysis_entry entry;
    if (!read_analysis_line(sol, entry, text)) {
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

// An isotope given as "13C -12.5 [uncertainty]" in a column named isotope, as in a SOLUTION
// block. Returns false when the element name is missing: the rest of the row is not read.
bool read_isotope_cell(solution& sol, const std::string& text, std::size_t pos) {
    std::string word;
    if (next_word(text, pos, word) != word_number ||
        !std::isdigit(static_cast<unsigned char>(word[0]))) {
        input_error_text("Expected isotope name to begin with an isotopic number.");
        return true;
    }
    isotope_entry iso;
    char* end = nullptr;
    iso.isotope_number = std::strtod(word.c_str(), &end);
    iso.element_name = end;
    if (iso.element_name.empty() ||
        !std::isupper(static_cast<unsigned char>(iso.element_name[0]))) {
        input_error_text("Expecting element name.");
        report_error(line_save);
        return false;
    }
    next_word(text, pos, word);
    if (!read_double(word, iso.ratio)) {
        input_error_text("Expected numeric value for isotope ratio.");
        return true;
    }
    if (next_word(text, pos, word) == word_empty) {
        iso.ratio_uncertainty = value_not_given;
    } else if (!read_double(word, iso.ratio_uncertainty)) {
        input_error_text("Expected numeric value for uncertainty in isotope ratio.");
        return true;
    }
    sol.isotopes.push_back(iso);
    return true;
}

// A column whose heading is an isotope name (13C, 34S(6)): the cell is the ratio. The
// uncertainty is the number in the next column when that is an uncertainty column, else the
// block's default for the isotope, else none. Returns false when the heading has no element
// name: the rest of the row is not read.
bool read_isotope_column(solution& sol, const spread_block& block, const spread_row& row,
                         const std::size_t column) {
    const std::vector<spread_field>& names = block.heading->fields;
    const std::string& heading = names[column].text;
    isotope_entry iso;
    char* end = nullptr;
    iso.isotope_number = std::strtod(heading.c_str(), &end);
    iso.element_name = end;
    if (iso.element_name.empty() ||
        !std::isupper(static_cast<unsigned char>(iso.element_name[0]))) {
        input_error_text("Expecting element name.");
        report_error(line_save);
        return false;
    }
    if (!read_double(row.fields[column].text, iso.ratio)) {
        input_error_text("Expected numeric value for isotope ratio.");
        return true;
    }
    const std::size_t next = column + 1;
    if (next < names.size() && is_uncertainty_column(names[next].text) &&
        next < row.fields.size() && row.fields[next].kind == field_number) {
        iso.ratio_uncertainty = row.fields[next].value;
    } else if (const spread_isotope* const known = find_default_isotope(block.defaults, heading)) {
        iso.ratio_uncertainty = known->uncertainty;
    } else {
        iso.ratio_uncertainty = value_not_given;
    }
    sol.isotopes.push_back(iso);
    return true;
}

// The solution of one row: its number, the block defaults, then one SOLUTION line per
// non-empty cell, and the end-of-block rules of a SOLUTION block.
void define_solution(const spread_block& block, const spread_row& row) {
    const std::vector<spread_field>& names = block.heading->fields;

    // Number, range and description from the number column.
    bool numbered = false;
    int number = -1;
    int number_end = -1;
    std::string description;
    for (std::size_t j = 0; j < names.size(); ++j) {
        if (!is_column(names[j].text, "number")) {
            continue;
        }
        if (j < row.fields.size() && row.fields[j].kind != field_empty) {
            if (row.fields[j].kind == field_string) {
                input_error_text(format_message(
                    "Expected solution number or number range in 'number' column, found:  %s.",
                    row.fields[j].text.c_str()));
            } else {
                numbered = read_number_range("solution_s " + row.fields[j].text, number, number_end,
                                             description);
            }
        }
        break;
    }

    solution* sol = nullptr;
    if (numbered) {
        sol = &solution_store(number);
    } else {
        // Every row without a number is a solution of its own; the consistency pass gives
        // each the next free number. (Storing them all under -1 would keep only the last.)
        solutions.push_back(std::make_unique<solution>());
        sol = solutions.back().get();
        number = -1;
        number_end = -1;
        description.clear();
    }
    sol->user_number = number;
    sol->user_number_end = number_end;
    sol->description = description;
    sol->temp_c = block.defaults.temp_c;
    sol->density = block.defaults.density;
    sol->ph = block.defaults.ph;
    sol->pe = block.defaults.pe;
    sol->units = block.defaults.units;
    sol->mass_water = block.defaults.mass_water;
    sol->default_redox = solution_redox_index(*sol, block.defaults.redox);
    // The first solution defined in a simulation is the one a batch reaction uses.
    use_if_unset(use.solution, number);

    for (std::size_t j = 0; j < names.size(); ++j) {
        const std::string& heading = names[j].text;
        if (heading.empty() || is_bookkeeping_column(heading) || j >= row.fields.size() ||
            row.fields[j].kind == field_empty) {
            continue;
        }
        // The cell as a line of a SOLUTION block: heading, value and the column's unit.
        std::string text = heading + " " + row.fields[j].text;
        if (block.units && j < block.units->fields.size() &&
            block.units->fields[j].kind != field_empty) {
            text += " " + block.units->fields[j].text;
        }
        std::size_t pos = 0;
        std::string word;
        const int word_kind = next_word(text, pos, word);
        const int opt = match_column_option(word, text);
        std::string rest;
        double value = 0.0;
        bool go_on = true;
        switch (opt) {
            case column_unknown:
                break;
            case opt_temp:
            case opt_temperature:
                next_word(text, pos, rest);
                if (read_double(rest, value)) {
                    sol->temp_c = value;
                }
                break;
            case opt_dens:
            case opt_density:
                next_word(text, pos, rest);
                if (read_double(rest, value)) {
                    sol->density = value;
                }
                break;
            case opt_units:
            case opt_unit:
                if (next_word(text, pos, rest) != word_empty) {
                    if (normalize_units(rest, false, false, sol->units, true)) {
                        sol->units = rest;
                    } else {
                        ++input_error_count;
                    }
                }
                break;
            case opt_redox:
                if (next_word(text, pos, rest) != word_empty) {
                    if (parse_redox_couple(rest)) {
                        sol->default_redox = solution_redox_index(*sol, rest);
                    } else {
                        ++input_error_count;
                    }
                }
                break;
            case opt_ph:
                read_ph_pe_cell(*sol, text, true);
                break;
            case opt_pe:
                read_ph_pe_cell(*sol, text, false);
                break;
            case opt_isotope:
                go_on = read_isotope_cell(*sol, text, pos);
                break;
            case opt_water:
                read_mass_water(text, pos, false, sol->mass_water);
                break;
            case opt_description:
            case opt_desc:
            case opt_descriptor:
                rest = text.substr(pos);
                trim_white_space(rest);
                sol->description = rest;
                break;
            default: {
                if (word_kind == word_number) {
                    go_on = read_isotope_column(*sol, block, row, j);
                    break;
                }
                // Columns such as sample names or dates, written in lower case, stay in the
                // table without being read.
                if (word_kind == word_lower) {
                    break;
                }
                analysis_entry entry;
                if (read_analysis_line(*sol, entry, text)) {
                    sol->analyses.push_back(entry);
                } else {
                    ++input_error_count;
                }
                break;
            }
        }
        if (!go_on) {
            break;
        }
    }

    std::stable_sort(sol->analyses.begin(), sol->analyses.end(),
                     [](const analysis_entry& a, const analysis_entry& b) {
                         return compare_nocase(a.name, b.name) < 0;
                     });
    finish_solution_analyses(*sol);
    std::stable_sort(sol->isotopes.begin(), sol->isotopes.end(),
                     [](const isotope_entry& a, const isotope_entry& b) {
                         const int order = compare_nocase(a.element_name, b.element_name);
                         if (order != 0) {
                             return order < 0;
                         }
                         return a.isotope_number < b.isotope_number;
                     });
}

}  // namespace

int read_solution_spread_block() {
    spread_block block;
    block.defaults.isotopes = default_spread_isotopes();
    int result = line_end_of_file;
    for (;;) {
        std::size_t next_char = 0;
        int opt = get_option(spread_options, next_char);
        if (opt == option_end_of_file) {
            result = line_end_of_file;
            break;
        }
        if (opt == option_keyword) {
            result = line_keyword;
            break;
        }
        // An option word without its dash is an option only when the line is shaped like one;
        // otherwise it is the first cell of a table line (a heading "pH<tab>Ca ...", or a
        // row whose first cell is the word pe).
        if (opt >= 0 && last_line_class != line_option && !has_option_shape(opt, line)) {
            opt = option_none;
        }
        if (opt == option_unrecognised) {
            report_error("Unknown input in SOLUTION keyword.");
            report_error(line_save);
            ++input_error_count;
            continue;
        }
        if (opt >= 0) {
            read_spread_option(block.defaults, opt, next_char);
            continue;
        }

        spread_row row = split_spread_row(line);
        if (!block.heading) {
            for (spread_field& field : row.fields) {
                field.text = spread_column_name(field.text);
            }
            block.heading = row;
            continue;
        }
        if (!block.units_checked) {
            block.units_checked = true;
            if (row.number_count == 0) {
                block.units = row;
                continue;
            }
        }
        define_solution(block, row);
    }
    // The table is kept in number order after every block that defines solutions; the sort
    // is stable, so rows without a number keep their order for the numbering that follows.
    solution_sort();
    return result;
}

void init_spread() {
    keyword_readers[keyword_solution_spread] = read_solution_spread_block;
    keyword_readers[keyword_spread_solution] = read_solution_spread_block;
    keyword_readers[keyword_solution_s] = read_solution_spread_block;
}

}  // namespace vorlian
