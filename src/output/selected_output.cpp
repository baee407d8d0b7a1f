// The selected-output file: the SELECTED_OUTPUT block, the heading line and the rows.
#include <cctype>
#include <cstdio>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "output/internal.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

// Filled in by the block reader and used by the heading and row writers. The entries of its lists
// also hold the record pointers that the heading writer looks up, so the rows depend on a heading
// pass having run.
selected_output_settings punch;
// A null hook is skipped. File and hooks are tested separately for each cell, so either can take
// the output without the other.
selected_output_hooks punch_hooks;
// While true, a block that ends with no file open opens "selected.out"; when false, the output can
// go to the hooks alone.
bool punch_default_file = true;
std::vector<std::string> user_punch_headings;
// PUNCH cells written so far in the current row; compared with the number of headings to detect
// surplus cells.
int user_punch_column = 0;
void (*user_punch_row)() = nullptr;

namespace {

bool warned_punch_headings = false;  // the USER_PUNCH headings warning is given once a run

// Opens the named file for the selected output, closing the one open before.
bool open_punch_file(const std::string& name) {
    // The old file is closed first and its pointer cleared, so after either failure below
    // punch.file is null and the end of the block falls back on the default name, if that is
    // allowed.
    if (punch.file != nullptr) {
        std::fclose(punch.file);
        punch.file = nullptr;
    }
    // This test has to come before fopen, because mode "w" empties an existing file as soon as it
    // is opened.
    if (const char* const read_role = kept_file_role(name)) {
        report_error(format_message("File %s is the %s file of this run; it is not overwritten.",
                                    name.c_str(), read_role));
        ++input_error_count;
        return false;
    }
    punch.file = std::fopen(name.c_str(), "w");
    if (punch.file == nullptr) {
        report_error(format_message("Can't open file, %s.", name.c_str()));
        ++input_error_count;
        return false;
    }
    punch.file_name = name;
    // The addresses of the two fields are handed over, not their values. They stay valid because
    // punch lives at namespace scope and init_output assigns into it instead of replacing the
    // object.
    close_at_end(&punch.file, &punch.file_name);
    return true;
}

// Words of the rest of the line from `pos`.
std::vector<std::string> words_from(const std::string& text, std::size_t pos) {
    std::vector<std::string> words;
    std::string word;
    // `pos` is a copy, so the caller's position does not move. A line with nothing left gives an
    // empty list, which adds no names.
    while (next_word(text, pos, word) != word_empty) {
        words.push_back(word);
    }
    return words;
}

// Names such as "[13C]" pass in both modes, but "(CO2)2" passes only with allow_paren. The cast is
// needed because std::isupper is undefined for negative char values. An empty name yields the
// terminating null character and fails the test.
bool starts_upper(const std::string& name, const bool allow_paren) {
    const unsigned char c = static_cast<unsigned char>(name[0]);
    return std::isupper(c) || c == '[' || (allow_paren && c == '(');
}

// A null `warning` turns the check of the first letter off. A rejected name costs a warning and is
// skipped, while the rest of the line is still taken: "Ca na Mg" adds Ca and Mg. Repeated names
// are kept and get a column each. The record stays null until the headings are written.
template <typename T>
void add_names(std::vector<punch_entry<T>>& list, const std::vector<std::string>& names,
               const char* warning, const bool allow_paren) {
    for (const std::string& name : names) {
        if (warning != nullptr && !starts_upper(name, allow_paren)) {
            report_warning(warning);
            continue;
        }
        list.push_back({name, nullptr});
    }
}

// The counterpart of add_names for lists that hold no record pointer: their names are searched for
// again in each row. Where the check is on, a leading parenthesis is not accepted.
void add_plain_names(std::vector<std::string>& list, const std::vector<std::string>& names,
                     const char* warning) {
    for (const std::string& name : names) {
        if (warning != nullptr && !starts_upper(name, false)) {
            report_warning(warning);
            continue;
        }
        list.push_back(name);
    }
}

}  // namespace

// Reads lines until the next keyword or the end of the input and returns which of the two ended
// the block. The true/false settings are not reset at the start, so a later block keeps those it
// does not mention.
int read_selected_output_block() {
    // The position of a name is the case number in the switch below, so an entry added in the
    // middle shifts the cases after it. Alternative spellings have numbers of their own and share
    // a case: "molalities" is 2 and "mol" is 3.
    static const std::vector<std::string> options = {
        "file",                 // 0
        "totals",               // 1
        "molalities",           // 2
        "mol",                  // 3
        "activities",           // 4
        "equilibrium_phases",   // 5
        "pure_phases",          // 6
        "equilibria",           // 7
        "equilibrium",          // 8
        "pure",                 // 9
        "saturation_indices",   // 10
        "si",                   // 11
        "gases",                // 12
        "kinetic_reactants",    // 13
        "kinetics",             // 14
        "kin",                  // 15
        "solid_solutions",      // 16
        "isotopes",             // 17
        "calculate_values",     // 18
        "inverse_modeling",     // 19
        "inverse",              // 20
        "reset",                // 21
        "simulation",           // 22
        "sim",                  // 23
        "state",                // 24
        "solution",             // 25
        "soln",                 // 26
        "distance",             // 27
        "dist",                 // 28
        "time",                 // 29
        "step",                 // 30
        "reaction",             // 31
        "rxn",                  // 32
        "temperature",          // 33
        "temp",                 // 34
        "ph",                   // 35
        "pe",                   // 36
        "alkalinity",           // 37
        "alk",                  // 38
        "ionic_strength",       // 39
        "mu",                   // 40
        "water",                // 41
        "charge_balance",       // 42
        "percent_error",        // 43
        "high_precision",       // 44
        "user_punch",           // 45
        "selected_output",      // 46
        "selected_out",         // 47
        "osmotic_coefficient",  // 48
    };
    static const char* const element_warning =
        "Expected element name to begin with upper case letter.";
    static const char* const species_warning =
        "Expected species name to begin with upper case letter.";
    punch.defined = true;
    // The lists are about to change, so the next row has to be preceded by a new heading line.
    // That pass also fills in the null records of the new entries.
    punch.headings_pending = true;
    punch.totals.clear();
    punch.molalities.clear();
    punch.activities.clear();
    punch.pure_phases.clear();
    punch.si.clear();
    punch.gases.clear();
    punch.kinetics.clear();
    punch.s_s.clear();
    // With no option seen yet, a data line keeps option_none and ends up in the error branch of
    // the switch.
    int previous = option_none;
    int result = line_keyword;
    for (;;) {
        std::size_t pos = 0;
        int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            result = opt == option_keyword ? line_keyword : line_end_of_file;
            break;
        }
        if (opt == option_none) {
            // A line without an option continues the list of the previous option.
            opt = previous;
            // The whole line is data here, so reading starts at its first character: after
            // "-totals Ca", a line "Na K" adds Na and K to the totals.
            pos = 0;
        } else {
            // An unrecognised option is remembered too, so the data lines under it are reported as
            // errors instead of joining the list of an earlier option.
            previous = opt;
        }
        // Captures by reference, so it starts at the position that the option search left in
        // `pos`.
        const auto flag = [&](bool& setting) { setting = read_true_false(line, pos, true); };
        switch (opt) {
            case 0: {
                // The rest of the line is the name, not just its first word, so a file name may
                // contain blanks.
                std::string name = line.substr(pos);
                trim_white_space(name);
                open_punch_file(name);
                break;
            }
            case 1:
                add_names(punch.totals, words_from(line, pos), element_warning, false);
                break;
            case 2:
            case 3:
                add_names(punch.molalities, words_from(line, pos), species_warning, true);
                break;
            case 4:
                add_names(punch.activities, words_from(line, pos), species_warning, true);
                break;
            case 5:
            case 6:
            case 7:
            case 8:
            case 9:
                // Phase names are taken as they are, without the check of the first letter that
                // elements and species get.
                add_names(punch.pure_phases, words_from(line, pos), nullptr, false);
                break;
            case 10:
            case 11:
                add_names(punch.si, words_from(line, pos), nullptr, false);
                break;
            case 12:
                add_names(punch.gases, words_from(line, pos), nullptr, false);
                break;
            case 13:
            case 14:
            case 15:
                add_plain_names(punch.kinetics, words_from(line, pos), nullptr);
                break;
            case 16:
                add_plain_names(punch.s_s, words_from(line, pos), nullptr);
                break;
            case 17:
                add_plain_names(punch.isotopes, words_from(line, pos), element_warning);
                break;
            case 18:
                add_plain_names(punch.calculate_values, words_from(line, pos), nullptr);
                break;
            case 19:
            case 20:
                flag(punch.inverse);
                break;
            // Switches fifteen general columns together and leaves the lists, osmotic, inverse,
            // user_punch and high_precision alone. Order matters: "-reset false" followed by "-ph
            // true" leaves pH on, while the reverse order turns it off again.
            case 21: {
                const bool v = read_true_false(line, pos, true);
                punch.sim = punch.state = punch.soln = punch.dist = punch.time = v;
                punch.step = punch.ph = punch.pe = punch.rxn = punch.temp = v;
                punch.alk = punch.mu = punch.water = punch.charge_balance = v;
                punch.percent_error = v;
                break;
            }
            case 22:
            case 23:
                flag(punch.sim);
                break;
            case 24:
                flag(punch.state);
                break;
            case 25:
            case 26:
                flag(punch.soln);
                break;
            case 27:
            case 28:
                flag(punch.dist);
                break;
            case 29:
                flag(punch.time);
                break;
            case 30:
                flag(punch.step);
                break;
            case 31:
            case 32:
                flag(punch.rxn);
                break;
            case 33:
            case 34:
                flag(punch.temp);
                break;
            case 35:
                flag(punch.ph);
                break;
            case 36:
                flag(punch.pe);
                break;
            case 37:
            case 38:
                flag(punch.alk);
                break;
            case 39:
            case 40:
                flag(punch.mu);
                break;
            case 41:
                flag(punch.water);
                break;
            case 42:
                flag(punch.charge_balance);
                break;
            case 43:
                flag(punch.percent_error);
                break;
            case 44:
                flag(punch.high_precision);
                // The tolerance is only ever tightened here: 1e-8 becomes 1e-12, but 1e-13 stays.
                // Switching high precision off later does not bring the earlier value back.
                if (punch.high_precision && convergence_tolerance > 1e-12) {
                    convergence_tolerance = 1e-12;
                }
                break;
            case 45:
                flag(punch.user_punch);
                break;
            case 48:
                flag(punch.osmotic);
                break;
            case 46:
            case 47: {
                // Goes through a local bool because `flag` needs a bool to refer to. With pr.punch
                // at 0 both the headings and the rows are skipped, but the file stays open and the
                // headings stay pending.
                bool on = true;
                flag(on);
                pr.punch = on ? 1 : 0;
                break;
            }
            default:
                // A data line before any option, or an option not in the list.
                if (opt == option_none || opt == option_unrecognised) {
                    report_error("Unknown input in SELECTED_OUTPUT keyword.");
                    ++input_error_count;
                    report_error(line_save);
                }
                break;
        }
    }
    // A file left open by an earlier block counts as well: a second block without "file" goes on
    // writing to it, with new headings.
    if (punch.file == nullptr && punch_default_file) {
        open_punch_file("selected.out");
    }
    return result;
}

void init_output() {
    // The file must be closed before the settings are replaced below, because that assignment
    // overwrites the pointer to it.
    if (punch.file != nullptr) {
        std::fclose(punch.file);
    }
    punch = selected_output_settings{};
    punch_hooks = selected_output_hooks{};
    punch_default_file = true;
    pr_all = 1;
    print_hooks = output_print_hooks{};
    user_punch_headings.clear();
    user_punch_column = 0;
    warned_punch_headings = false;
    // Four keywords lead to the same reader, so a block behaves alike under each of them.
    keyword_readers[keyword_selected_output] = read_selected_output_block;
    keyword_readers[keyword_select_output] = read_selected_output_block;
    keyword_readers[keyword_selected_out] = read_selected_output_block;
    keyword_readers[keyword_select_out] = read_selected_output_block;
}

}  // namespace vorlian

namespace vorlian {

namespace {

// The widths fit the exponent formats used for numbers: "-1.2346e-05" takes 11 of 12 characters
// and "-1.234567890123e-05" takes 19 of 20. It is a minimum width, so longer headings are not cut
// but push the line out.
int cell_width() {
    return punch.high_precision ? 20 : 12;
}

}  // namespace

// The end_line hook stands for the whole table here: without a file, a caller that sets only the
// number or text hook gets no rows.
bool punch_output_open() {
    return punch.file != nullptr || punch_hooks.end_line != nullptr;
}

// The file gets the text padded to the cell width, the hook gets it bare.
void punch_heading_cell(const std::string& text) {
    if (punch.file != nullptr) {
        std::fprintf(punch.file, "%*s\t", cell_width(), text.c_str());
    }
    if (punch_hooks.heading != nullptr) {
        punch_hooks.heading(text);
    }
}

// The hook is told whether headings or values were completed; in the file the two kinds of line
// end alike. The flush makes the line visible to other readers while the run goes on.
void punch_end_line(const bool heading_line) {
    if (punch.file != nullptr) {
        std::fprintf(punch.file, "\n");
        std::fflush(punch.file);
    }
    if (punch_hooks.end_line != nullptr) {
        punch_hooks.end_line(heading_line);
    }
}

// Prints straight to the file and not into `row`. Called while a row is being composed, its cell
// would land in the file ahead of that row.
void punch_number_cell(const double value) {
    if (punch.file != nullptr) {
        std::fprintf(punch.file, punch.high_precision ? "%20.12e\t" : "%12.4e\t", value);
    }
    if (punch_hooks.number != nullptr) {
        punch_hooks.number(value);
    }
}

// Does two jobs in one pass: it writes the column names and looks up the record behind each listed
// name. It runs once per block, until headings_pending is set again. A name that is not found
// brings a warning but keeps its column, so headings and rows still line up.
void write_selected_output_headings() {
    if (!punch.defined || !pr.punch || !punch.headings_pending) {
        return;
    }
    // The order here must match the order of the tests in write_selected_output_row; a column
    // added in one place needs its cell at the same position in the other.
    const struct {
        bool on;
        const char* name;
    } identifiers[] = {
        {punch.sim, "sim"},
        {punch.state, "state"},
        {punch.soln, "soln"},
        {punch.dist, "dist_x"},
        {punch.time, "time"},
        {punch.step, "step"},
        {punch.ph, "pH"},
        {punch.pe, "pe"},
        {punch.rxn, "reaction"},
        {punch.temp, "temp"},
        {punch.alk, "Alk"},
        {punch.mu, "mu"},
        {punch.water, "mass_H2O"},
        {punch.charge_balance, "charge"},
        {punch.percent_error, "pct_err"},
        {punch.osmotic, "osmotic"},
    };
    for (const auto& id : identifiers) {
        if (id.on) {
            punch_heading_cell(id.name);
        }
    }
    for (auto& entry : punch.totals) {
        punch_heading_cell(entry.name);
        // The search happens now and not while the block is read, so the definition may come later
        // in the input than the block. A null record gives 0 in the rows.
        entry.record = master_find(entry.name);
        if (entry.record == nullptr) {
            report_warning(format_message("Did not find master species, %s.", entry.name.c_str()));
        }
    }
    // Shared by two lists whose columns differ in prefix: Ca+2 gives "m_Ca+2" for the molality and
    // "la_Ca+2" for the log activity. For a species not found the rows show 0 and -999.999
    // respectively.
    const auto species_columns = [](std::vector<punch_entry<species>>& list, const char* prefix) {
        for (auto& entry : list) {
            punch_heading_cell(prefix + entry.name);
            entry.record = species_find(entry.name);
            if (entry.record == nullptr) {
                report_warning(format_message("Did not find species, %s.", entry.name.c_str()));
            }
        }
    };
    species_columns(punch.molalities, "m_");
    species_columns(punch.activities, "la_");
    const auto find_phase = [](punch_entry<phase>& entry) {
        entry.record = phase_find(entry.name);
        if (entry.record == nullptr) {
            report_warning(format_message("Did not find phase, %s.", entry.name.c_str()));
        }
    };
    // Each phase takes two columns, its amount and its change: Calcite gives "Calcite" and
    // "d_Calcite". The row writer emits two cells per entry even when the phase is not found.
    for (auto& entry : punch.pure_phases) {
        punch_heading_cell(entry.name);
        punch_heading_cell("d_" + entry.name);
        find_phase(entry);
    }
    for (auto& entry : punch.si) {
        punch_heading_cell("si_" + entry.name);
        find_phase(entry);
    }
    // These three columns belong to the gas phase as a whole and appear once, before the single
    // gases. gas_cells fills them in the same order.
    if (!punch.gases.empty()) {
        punch_heading_cell("pressure");
        punch_heading_cell("total mol");
        punch_heading_cell("volume");
    }
    for (auto& entry : punch.gases) {
        punch_heading_cell("g_" + entry.name);
        find_phase(entry);
    }
    for (const std::string& name : punch.kinetics) {
        punch_heading_cell("k_" + name);
        punch_heading_cell("dk_" + name);
    }
    for (const std::string& name : punch.s_s) {
        punch_heading_cell("s_" + name);
    }
    for (const std::string& name : punch.isotopes) {
        punch_heading_cell("I_" + name);
        // Only a warning: the column stays and the row writer still asks for a value under this
        // name.
        if (!isotope_ratio_defined(name)) {
            report_warning(
                format_message("Did not find isotope_ratio definition for %s in -isotopes of "
                               "SELECTED_OUTPUT.\n%s must be defined in ISOTOPE_RATIO data block.",
                               name.c_str(), name.c_str()));
        }
    }
    for (const std::string& name : punch.calculate_values) {
        punch_heading_cell("V_" + name);
        if (!calculate_value_defined(name)) {
            report_warning(format_message(
                "Did not find calculate_values definition for %s in -calculate_values of "
                "SELECTED_OUTPUT.\n%s must be defined in CALCULATE_VALUES data block.",
                name.c_str(), name.c_str()));
        }
    }
    if (punch.user_punch) {
        for (const std::string& heading : user_punch_headings) {
            punch_heading_cell(heading);
        }
    }
    punch_end_line(true);
    // Cleared last; the next block sets it again. Until then the looked-up records are reused for
    // each row.
    punch.headings_pending = false;
}

namespace {

// The row being composed: cells are collected here and the row is written and flushed in one
// piece at its end, so the file only ever holds whole rows.
std::string row;
bool composing_row = false;  // a row is being composed; PUNCH cells then go into it

// A PUNCH text as the table keeps it: without the padding of its fixed-width file cell.
std::string trimmed_cell(const std::string& text) {
    // A text of blanks only has to return early, since substr throws when started at npos. For "
    // 12.5 " the first non-blank is at 2 and the last at 5, so 5 - 2 + 1 = 4 characters are kept.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// `text` is the formatted cell for the file. A non-null `number` marks a numeric cell, and the
// table then receives the value itself instead of the text.
void punch_user_cell(const std::string& text, const double* number) {
    // The column is tested before it is advanced: with two headings the third call sees column 2
    // and warns. A row with fewer cells than headings gives no warning.
    if (user_punch_column >= static_cast<int>(user_punch_headings.size()) &&
        !warned_punch_headings) {
        warned_punch_headings = true;
        report_warning("USER_PUNCH: Headings count doesn't match number of calls to PUNCH.\n");
    }
    // During a row the cell joins the buffer, which keeps it behind the fixed columns; outside a
    // row it goes directly to the file.
    if (composing_row) {
        row += text;
        row += '\t';
    } else if (punch.file != nullptr) {
        std::fprintf(punch.file, "%s\t", text.c_str());
    }
    // Exactly one kind of hook is tried. A numeric cell without a number hook is not passed on as
    // text.
    if (number != nullptr && punch_hooks.number != nullptr) {
        punch_hooks.number(*number);
    } else if (number == nullptr && punch_hooks.text != nullptr) {
        punch_hooks.text(trimmed_cell(text));
    }
    ++user_punch_column;
}

}  // namespace vorlian

namespace vorlian {

bool isotope_ratio_defined(const std::string& name) {
    return isotope_ratio_search(name) != nullptr;
}

bool calculate_value_defined(const std::string& name) {
    return calculate_value_search(name) != nullptr;
}

}  // namespace vorlian

namespace vorlian {

namespace {

// Cell formats of a row: normal or high precision. Each cell is also handed, unrounded, to
// the engine's table. "%*d\t" with the cell width.
void number_hook(const double value) {
    if (punch_hooks.number != nullptr) {
        punch_hooks.number(value);
    }
}

// The table takes doubles only, so a count or the marker -99 arrives there as a floating-point
// value.
void cell_int(const int value) {
    number_hook(value);
    append_d(row, value, cell_width());
    row += '\t';
}

// "%12.4e\t", or "%20.12e\t" with high precision.
void cell_e(const double value) {
    number_hook(value);
    if (punch.high_precision) {
        append_e(row, value, 20, 12);
    } else {
        append_e(row, value, 12, 4);
    }
    row += '\t';
}

// "%12g\t", or "%20.12e\t" with high precision.
void cell_g(const double value) {
    number_hook(value);
    if (punch.high_precision) {
        append_e(row, value, 20, 12);
    } else {
        append_g(row, value, 12);
    }
    row += '\t';
}

// "%12.3f\t" (temperature) or "%12.4f\t" (saturation index) with `precision`, or "%20.12e\t"
// with high precision.
void cell_fixed(const double value, const int precision) {
    number_hook(value);
    if (punch.high_precision) {
        append_e(row, value, 20, 12);
    } else {
        append_f(row, value, 12, precision);
    }
    row += '\t';
}

// "%*g\t" with the cell width.
void cell_time(const double value) {
    // Only the width follows the precision setting. The "%g" form keeps six significant digits, so
    // 1234567 is shown as 1.23457e+06.
    number_hook(value);
    append_g(row, value, cell_width());
    row += '\t';
}

// "%*s\t" with the cell width.
void cell_text(const char* text) {
    if (punch_hooks.text != nullptr) {
        punch_hooks.text(text);
    }
    append_s(row, text, cell_width());
    row += '\t';
}

// program_state is the index, so the names must follow the order of the state constants, and
// transport must not exceed 8, the last index. A value out of range falls back to "init".
const char* state_name() {
    static const char* const names[] = {"init",  "i_soln",  "i_exch", "i_surf", "i_gas",
                                        "react", "inverse", "advect", "transp"};
    if (program_state >= 0 && program_state <= transport) {
        return names[program_state];
    }
    return "init";
}

bool in_batch_like_state() {
    return program_state == batch_reaction || program_state == inverse ||
           program_state == advection || program_state == transport;
}

// Moles per kg of water of a master species; an element name sums its valence states.
double master_molality(const master* m) {
    // Covers a name that was not found as well as a system without water, which would otherwise
    // divide by zero.
    if (m == nullptr || mass_water_aq <= 0.0) {
        return 0.0;
    }
    const double total = m->is_primary ? m->element_total : m->total;
    return total / mass_water_aq;
}

// Total pressure (atm), total moles and volume (L) of the gas phase in use.
void gas_cells() {
    const gas_phase* gp = use.gas_phase.in ? use.gas_phase.ptr : nullptr;
    // Three zeros are still written, because the heading line has three columns here whether or
    // not a gas phase is in use.
    if (gp == nullptr || gas_unknown == nullptr) {
        cell_e(0.0);
        cell_e(0.0);
        cell_e(0.0);
        return;
    }
    gas_phase& g = *use.gas_phase.ptr;
    // At fixed pressure the total amount is an unknown of the solver, so it is copied into the gas
    // phase before use. This changes the gas phase itself, not a copy.
    if (g.gas_phase_type == gas_fixed_pressure) {
        g.total_moles = gas_unknown->amount;
    }
    // Ideal gas law, V = nRT/P, with R in L atm/(mol K): 1 mol at 298.15 K and 1 atm gives about
    // 24.47 L. A pressure of zero gives volume 0 and avoids the division.
    const double volume =
        g.total_pressure > 0.0 ? 0.0820597 * calc_tk * g.total_moles / g.total_pressure : 0.0;
    cell_e(g.total_pressure);
    cell_e(g.total_moles);
    cell_e(volume);
}

// Moles of a gas in the gas phase in use; 0 when it is not one of its components.
double gas_moles(const phase* p) {
    const gas_phase* gp = use.gas_phase.in ? use.gas_phase.ptr : nullptr;
    if (p == nullptr || gp == nullptr) {
        return 0.0;
    }
    // Components are matched by the address of their phase record, not by name, so the record
    // found for the heading must be the same object. Amounts up to 1e-25 are shown as 0.
    for (const gas_component& c : gp->components) {
        if (c.phase == p) {
            return p->working_amount > 1e-25 ? p->working_amount : 0.0;
        }
    }
    return 0.0;
}

// The kinetics record of the row: the cell's own during advection and transport, the
// working copy -2 of a batch reaction otherwise; none in the other calculations, even when a
// KINETICS block of the simulation is in use, so that a row of an initial solution never
// shows the reactants an earlier simulation left in -2.
const kinetics* kinetics_for_row() {
    if (!use.kinetics.in || !kinetics_react_in_state()) {
        return nullptr;
    }
    int index = 0;
    const int number =
        (program_state == advection || program_state == transport) ? use.kinetics.n_user : -2;
    return kinetics_bsearch(number, index);
}

// Ignores case and returns the first match, or null. The pointer refers into `k`, so it is good
// only while that record's reactant list is unchanged.
const kinetic_reactant* find_kinetic_reactant(const kinetics& k, const std::string& name) {
    for (const kinetic_reactant& r : k.reactants) {
        if (compare_nocase(r.rate_name, name) == 0) {
            return &r;
        }
    }
    return nullptr;
}

// Moles of a solid-solution component of the assemblage in use; 0 when its solid solution
// is not present.
double solid_solution_component_moles(const std::string& name) {
    const s_s_assemblage* a = use.s_s_assemblage.in ? use.s_s_assemblage.ptr : nullptr;
    if (a == nullptr) {
        return 0.0;
    }
    for (const s_s& ss : a->solid_solutions) {
        for (const s_s_component& c : ss.components) {
            if (compare_nocase(c.name, name) == 0) {
                // The first component with the name ends the search, even if its solid solution is
                // not present; a later one of the same name is not considered.
                return ss.present ? c.moles : 0.0;
            }
        }
    }
    return 0.0;
}

}  // namespace

// Composes one row in the column order of the headings. Each enabled column must add its cells on
// every path, so a value that does not apply is filled with -99, 0 or -999.999; leaving one out
// would shift the cells after it under the wrong headings.
void write_selected_output_row() {
    if (!punch.defined || !pr.punch || !punch_output_open()) {
        return;
    }
    // Besides the heading line this supplies the records used below, so it has to happen before
    // any listed name is evaluated.
    if (punch.headings_pending) {
        write_selected_output_headings();
    }
    row.clear();
    // Must be set back before the function ends, or later PUNCH cells would go into a stale
    // buffer. Keep early returns out of the code between the two assignments.
    composing_row = true;
    if (punch.sim) {
        cell_int(program_state == transport ? simul_tr : simulation_number);
    }
    if (punch.state) {
        cell_text(state_name());
    }
    if (punch.soln) {
        // Tested first because the range test below, by the order of states in state_name, takes
        // in advection and transport too; there the cell number is wanted, not that of a mix.
        if (program_state == transport || program_state == advection) {
            cell_int(use.solution.n_user);
        } else if (program_state >= batch_reaction && use.mix.in) {
            cell_int(use.mix.n_user);
        } else {
            cell_int(use.solution.n_user);
        }
    }
    if (punch.dist) {
        if (program_state == advection) {
            cell_int(use.solution.n_user);
        } else if (program_state == transport) {
            cell_time(transport_cell_midpoint(use.solution.n_user));
        } else {
            cell_int(-99);
        }
    }
    if (punch.time) {
        if (program_state == batch_reaction) {
            // Times keep the plain "%g" form, only widened, also with high precision.
            cell_time(incremental_reactions && use.kinetics.in ? current_simulation_time
                                                               : kinetic_time);
        } else if (program_state == transport ||
                   (program_state == advection && advection_time_step_defined)) {
            cell_time(current_simulation_time + column_initial_time());
        } else if (program_state == advection) {
            // Advection without a time step has no clock, so the step count stands in for the
            // time.
            cell_int(transport_step);
        } else {
            cell_int(-99);
        }
    }
    if (punch.step) {
        if (program_state == batch_reaction) {
            cell_int(reaction_step);
        } else if (program_state == advection || program_state == transport) {
            cell_int(transport_step);
        } else {
            cell_int(-99);
        }
    }
    if (punch.ph) {
        // pH is the negative log activity of H+: a log_act of -7 is written as 7.
        cell_g(hplus_species != nullptr ? -hplus_species->log_act : 0.0);
    }
    if (punch.pe) {
        cell_g(electron_species != nullptr ? -electron_species->log_act : 0.0);
    }
    if (punch.rxn) {
        if (in_batch_like_state() && use.irrev.in) {
            cell_e(step_amount);
        } else {
            cell_int(-99);
        }
    }
    if (punch.temp) {
        cell_fixed(calc_tc, 3);
    }
    if (punch.alk) {
        cell_g(mass_water_aq > 0.0 ? solution_total_alkalinity / mass_water_aq : 0.0);
    }
    if (punch.mu) {
        cell_g(mu_x);
    }
    if (punch.water) {
        cell_g(mass_water_aq);
    }
    if (punch.charge_balance) {
        cell_g(solution_charge_balance);
    }
    if (punch.percent_error) {
        // No ions (pure water): the imbalance is 0 per cent, not 0/0.
        cell_g(solution_total_ions > 0.0 ? 100.0 * solution_charge_balance / solution_total_ions
                                         : 0.0);
    }
    if (punch.osmotic) {
        cell_g(osmotic_coefficient());
    }
    for (const auto& entry : punch.totals) {
        cell_e(master_molality(entry.record));
    }
    for (const auto& entry : punch.molalities) {
        const species* s = entry.record;
        cell_e(s != nullptr && s->in_model && mass_water_aq > 0.0 ? s->moles / mass_water_aq : 0.0);
    }
    for (const auto& entry : punch.activities) {
        const species* s = entry.record;
        // Marks a species that is absent or not in the model. Zero would not do, since a log
        // activity of 0 means an activity of 1.
        double la = -999.999;
        if (s != nullptr && s->in_model) {
            // Water and the electron have no molality of their own (their log molality is a
            // placeholder until printing): their log activity is the iterated one.
            la = (s == water_species || s == electron_species) ? s->log_act
                                                               : s->log_molal + s->log_gamma;
        }
        cell_e(la);
    }
    for (const auto& entry : punch.pure_phases) {
        double amount = 0.0;
        double delta = 0.0;
        for (const auto& u : unknowns) {
            // The last condition keeps a name that was not found from matching an unknown whose
            // phase is also null. A phase that is not among the unknowns leaves both cells at 0.
            if (u->kind == pure_phase_unknown && u->phase == entry.record && entry.record) {
                amount = u->amount;
                const pure_phase* pp = u->pure_phase;
                if (pp != nullptr) {
                    // In transport the change is counted from the initial moles: 9.5 left of 10
                    // gives -0.5, so a negative value means dissolution.
                    delta = program_state == transport ? amount - pp->initial_moles
                                                       : amount - pp->moles - pp->delta;
                }
                break;
            }
        }
        cell_e(amount);
        cell_e(delta);
    }
    for (const auto& entry : punch.si) {
        const phase* p = entry.record;
        double si = -999.999;
        if (p != nullptr && p->in_model && !p->model_reaction.token.empty()) {
            double iap = 0.0;
            // Token 0 is left out of the sum. Two further tokens with coefficient 1 and log
            // activities -4 and -5 give an iap of -9; with log_k_t at -8.5 the index is -0.5,
            // which is undersaturated.
            for (std::size_t i = 1; i < p->model_reaction.token.size(); ++i) {
                iap +=
                    p->model_reaction.token[i].coef * p->model_reaction.token[i].species->log_act;
            }
            si = iap - p->log_k_t;
        }
        cell_fixed(si, 4);
    }
    // Must be the same condition as in the heading writer, or three cells would appear without
    // headings.
    if (!punch.gases.empty()) {
        gas_cells();
    }
    for (const auto& entry : punch.gases) {
        cell_e(gas_moles(entry.record));
    }
    const kinetics* kin = kinetics_for_row();
    for (const std::string& name : punch.kinetics) {
        const kinetic_reactant* r = kin != nullptr ? find_kinetic_reactant(*kin, name) : nullptr;
        if (r == nullptr) {
            cell_e(0.0);
            cell_e(0.0);
        } else {
            cell_e(r->m);
            // In transport this is the amount used up since the start, so 1.0 initially and 0.8
            // left gives 0.2. The sign is opposite to that of the "d_" columns of pure phases,
            // where a loss is negative.
            cell_e(program_state == transport ? r->initial_moles - r->m : r->moles);
        }
    }
    for (const std::string& name : punch.s_s) {
        cell_e(solid_solution_component_moles(name));
    }
    for (const std::string& name : punch.isotopes) {
        cell_e(isotope_ratio_output(name));
    }
    for (const std::string& name : punch.calculate_values) {
        cell_e(calculate_value_output(name));
    }
    // Restarts the count for this row; without it the second row would already look like a
    // mismatch with the headings.
    user_punch_column = 0;
    if (punch.user_punch && user_punch_row != nullptr) {
        // Its cells come back through punch_user_cell, which appends them to `row` while
        // composing_row is still true.
        user_punch_row();
    }
    composing_row = false;
    // With only the table in use there is no file, and the composed text is dropped; the hooks
    // have already received the cells one by one.
    if (punch.file != nullptr) {
        row += '\n';
        write_line(punch.file, row);
        std::fflush(punch.file);
    }
    // The hook is called directly because punch_end_line would write a second newline to the file.
    if (punch_hooks.end_line != nullptr) {
        punch_hooks.end_line(false);
    }
}

}  // namespace vorlian
