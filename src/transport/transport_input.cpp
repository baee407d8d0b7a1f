// The ADVECTION and TRANSPORT blocks: column parameters, cell lengths and dispersivities, the
// cells to print and to write to selected output, and the dump file settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

int count_cells = 1;
int count_shifts = 1;
int ishift = 1;
double timest = 0.0;
int bcon_first = boundary_flux;
int bcon_last = boundary_flux;
double diffc = 3e-10;
double tempr = 2.0;
// A negative value is the mark for "not given": step 8 of read_transport_block tests for it and
// puts diffc in its place, so heat then spreads with the same coefficient as the solutes.
double heat_diffc = -0.1;
stagnant_zones stag_data;
bool correct_disp = false;
int print_modulus = 1;
int punch_modulus = 1;
bool dump_in = false;
std::string dump_file_name = "vorlian.dmp";
int dump_modulus = 0;
int transport_start = 1;
double transport_initial_time = 0.0;
double run_total_time = 0.0;
bool dump_full_precision = false;
int simul_tr = 0;
// Zero makes the first TRANSPORT block count as a column that has grown, since its cell number is
// at least 1. That block therefore gets default lengths and dispersivities, with their warnings,
// unless it gives the lists itself.
int old_cells = 0;
std::vector<transport_cell> cell_data;

int count_ad_cells = 0;
int count_ad_shifts = 0;
double advection_time_step = 0.0;
// read_advection_block sets this on a successful read and does not clear it, so a time step given
// in one block still holds in later blocks that leave -time_step out.
bool advection_time_step_defined = false;
int print_ad_modulus = 1;
int punch_ad_modulus = 1;
double advection_initial_time = 0.0;
std::vector<advection_cell> advection_cells;

namespace {

// An input error followed by the line it was found in.
void input_error(const std::string& text) {
    // Counts the error and returns, so the block readers go on with the next option and one pass
    // over the input can report several mistakes.
    ++input_error_count;
    report_error(text);
    report_error(line_save);
}

// The widest bounds an int can have. Options that pass them accept any integer from the user and
// correct it later, for instance by raising a frequency below 1 to 1.
constexpr int int_min = std::numeric_limits<int>::min();
constexpr int int_max = std::numeric_limits<int>::max();

// Reads one integer word at `pos` for the option `what` and checks it lies in [min, max].
// int_read_none (pos unchanged, nothing reported) when the next word is not an integer;
// int_read_out_of_range after an input error naming `what` and the bounds.
int read_integer(const std::string& text, std::size_t& pos, const int min, const int max,
                 const char* what, int& value) {
    // The position is saved so that a failed read can put it back; the caller may then look at the
    // same word again in another way.
    const std::size_t before = pos;
    std::string word;
    if (next_word(text, pos, word) == word_empty) {
        pos = before;
        return int_read_none;
    }
    // A word of digits too long for an int is still an integer word, only out of range.
    std::size_t used = 0;
    int any = 0;
    // This first pass uses the full int range and just decides whether the word is an integer at
    // all. Comparing `used` with the word's length rejects words that merely begin with digits:
    // "10x" has three characters, of which at most two can be taken as the number.
    if (read_int_within(word, int_min, int_max, any, &used) == int_read_none ||
        used != word.size()) {
        pos = before;
        return int_read_none;
    }
    // The second pass applies the caller's own bounds and reports a violation. The word counts as
    // consumed even then, so the caller reads on behind it and needs a message of its own just for
    // int_read_none.
    return read_bounded_int(word, min, max, what, value);
}

// Reads one real word at `pos`; false (pos unchanged) when the next word is not a number.
bool read_real(const std::string& text, std::size_t& pos, double& value) {
    const std::size_t before = pos;
    std::string word;
    if (next_word(text, pos, word) == word_empty) {
        pos = before;
        return false;
    }
    // strtod stops at the first character it cannot use. An `end` still at the start of the word
    // means that no number was found, and an `end` before the terminator means that text follows
    // the number, as in "1.5m"; both are refused.
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // No column quantity can be infinite or undefined ("inf", "nan", 1e999).
    if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) {
        pos = before;
        return false;
    }
    // The caller's variable is written on success alone, so after a faulty option the parameter
    // keeps the value it had before.
    value = v;
    return true;
}

// Reads a list of reals where a word count*value stands for `count` copies of `value`.
// Returns false at the first word that is neither.
bool read_repeated_reals(const std::string& text, std::size_t& pos, std::vector<double>& list) {
    // Values are appended to what `list` already holds, which lets a continuation line extend the
    // list of the line before. When a bad word ends the read, the values ahead of it stay in the
    // list.
    std::string word;
    while (next_word(text, pos, word) != word_empty) {
        // The word is split at its first star: "3*0.5 2" adds 0.5, 0.5, 0.5 and 2. A second star,
        // as in "2*3*4", lands in the value text and makes the word invalid, because strtod stops
        // there.
        const std::size_t star = word.find('*');
        char* end = nullptr;
        if (star == std::string::npos) {
            const double v = std::strtod(word.c_str(), &end);
            if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) {
                return false;
            }
            // The test comes before the value is added, so the list can reach input_count_limit
            // but not pass it.
            if (static_cast<long long>(list.size()) >= input_count_limit) {
                input_error(format_message("More than %d values.", input_count_limit));
                return false;
            }
            list.push_back(v);
            continue;
        }
        const std::string count_text = word.substr(0, star);
        const std::string value_text = word.substr(star + 1);
        std::size_t used = 0;
        int count = 0;
        // A count must be at least 1, so "0*2" is out of range and not an empty repetition. The
        // upper bound is left at int_max because the real limit depends on how long the list
        // already is.
        const int_read status = read_int_within(count_text, 1, int_max, count, &used);
        if (status == int_read_none || used != count_text.size()) {
            return false;
        }
        // Every copy becomes a cell value, so the list is bounded like the number of cells.
        if (status == int_read_out_of_range ||
            static_cast<long long>(list.size()) + count > input_count_limit) {
            input_error(format_message("Repeat count %s makes more than %d values.",
                                       count_text.c_str(), input_count_limit));
            return false;
        }
        const double v = std::strtod(value_text.c_str(), &end);
        if (value_text.empty() || end == value_text.c_str() || *end != '\0' || !std::isfinite(v)) {
            return false;
        }
        list.insert(list.end(), static_cast<std::size_t>(count), v);
    }
    return true;
}

// One boundary condition word: an integer 1 to 3 or constant/closed/flux; missing is flux.
void read_boundary(const std::string& text, std::size_t& pos, int& condition) {
    // The TRANSPORT reader calls this twice on the same line, first for cell 1 and then for the
    // last cell. With "-bcond constant" the first call stores constant, and the second finds no
    // word and stores flux, even if an earlier block had set something else there.
    std::string word;
    if (next_word(text, pos, word) == word_empty) {
        condition = boundary_flux;
        return;
    }
    char* end = nullptr;
    // A number too large for a long comes back from strtol as the largest long, which still fails
    // the 1 to 3 test. A word such as "2.5" leaves text behind the number and goes on to the name
    // comparison, where it is refused.
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() && *end == '\0') {
        if (v < 1 || v > 3) {
            input_error(
                "Expected boundary condition to be 'constant' (1), 'closed' (2) , or "
                "'flux' (3).");
            // After an error the condition keeps its former value.
            return;
        }
        condition = static_cast<int>(v);
        return;
    }
    const std::string lower = str_tolower(word);
    // Two letters are needed here because "constant" and "closed" share the first one; a lone "c"
    // matches neither and is an error. For flux a single "f" is enough.
    if (lower.rfind("co", 0) == 0) {
        condition = boundary_constant;
    } else if (lower.rfind("cl", 0) == 0) {
        condition = boundary_closed;
    } else if (lower.rfind("f", 0) == 0) {
        condition = boundary_flux;
    } else {
        input_error("Expected boundary condition to be 'constant', 'closed', or 'flux'.");
    }
}

// Sets the print or punch flags of `count` cells from a list of cell numbers (or all cells
// without a list); out-of-range numbers warn. `flag` selects the field of a cell.
template <typename Cell>
void set_cell_flags(std::vector<Cell>& cells, const int offset, const int count,
                    const std::vector<int>& list, bool Cell::*flag, const char* what) {
    // The flags are cleared first and then set for the listed cells, so a list that is given but
    // empty leaves them off for the whole range. `offset` is the index of cell 1: 0 for the
    // ADVECTION vector, which starts with cell 1, and 1 for the TRANSPORT column, where index 0
    // comes before the first mobile cell.
    for (int i = 0; i < count; ++i) {
        cells[static_cast<std::size_t>(i + offset)].*flag = false;
    }
    for (const int c : list) {
        // The number is checked against the mobile cells and not the size of the vector. In a
        // TRANSPORT column the vector also holds the record after the last mobile cell and the
        // stagnant cells, and a request for one of those numbers must not reach them.
        if (c < 1 || c > count) {
            report_warning(format_message(
                "Cell number for %s is out of range, %d. Request ignored.", what, c));
            continue;
        }
        cells[static_cast<std::size_t>(c - 1 + offset)].*flag = true;
    }
}

// Serves the first TRANSPORT block when it gives no cell list. Later blocks without a list skip it
// and keep the flags they find.
template <typename Cell>
void set_all_flags(std::vector<Cell>& cells, const int offset, const int count, bool Cell::*flag) {
    for (int i = 0; i < count; ++i) {
        cells[static_cast<std::size_t>(i + offset)].*flag = true;
    }
}

// Extends a list of per-cell values to `n` entries (the last value repeated), with the
// warnings of lengths and dispersivities.
void fill_cell_values(std::vector<double>& values, const int n, const double missing,
                      const char* none_warning, const char* few_warning) {
    // An empty list here means that the option was given without usable numbers, or that reading
    // failed at its first word; the default then fills the column under a warning.
    if (values.empty()) {
        report_warning(none_warning);
        values.assign(static_cast<std::size_t>(n), missing);
        return;
    }
    // With n = 4 and the values 1 and 2 the list becomes 1, 2, 2, 2. A list longer than n does not
    // occur, because the reader has already raised the number of cells to the length of the longer
    // list.
    if (static_cast<int>(values.size()) < n) {
        report_warning(format_message(few_warning, static_cast<int>(values.size()), n));
        values.resize(static_cast<std::size_t>(n), values.back());
    }
}

}  // namespace

double column_time_step() {
    if (program_state == transport) {
        return timest;
    }
    if (program_state == advection) {
        // The flag decides here, not the stored number, so a run without -time_step gets zero.
        return advection_time_step_defined ? advection_time_step : 0.0;
    }
    return 0.0;
}

double column_initial_time() {
    if (program_state == transport) {
        return transport_initial_time;
    }
    if (program_state == advection) {
        return advection_initial_time;
    }
    return 0.0;
}

double transport_cell_midpoint(const int cell) {
    // The lower bound is tested on the int, before the cast to an unsigned type would turn a
    // negative number into a huge one. Until a TRANSPORT block has been read cell_data is empty,
    // and any number gives 0.
    if (cell < 0 || static_cast<std::size_t>(cell) >= cell_data.size()) {
        return 0.0;
    }
    return cell_data[static_cast<std::size_t>(cell)].mid_cell_x;
}

// Reads line by line until a keyword or the end of input, storing plain numbers at once but
// collecting cell lists locally. The flags are built after the loop because -cells may come after
// the lists that refer to it. Counts, frequencies and the warning switch start anew in each block,
// while the time step and the run's clock carry over.
int read_advection_block() {
    // The enumerators must stand in the same order as the strings below, since get_option answers
    // with a position in that list. A new option has to be added at the same place in both;
    // different spellings of one option share a case in the switch.
    enum {
        opt_cells,
        opt_shifts,
        opt_print,
        opt_selected_output,
        opt_punch,
        opt_print_cells,
        opt_selected_cells,
        opt_time_step,
        opt_timest,
        opt_output,
        opt_output_frequency,
        opt_selected_output_frequency,
        opt_punch_cells,
        opt_print_frequency,
        opt_punch_frequency,
        opt_initial_time,
        opt_warning,
        opt_warnings
    };
    static const std::vector<std::string> options = {"cells",
                                                     "shifts",
                                                     "print",
                                                     "selected_output",
                                                     "punch",
                                                     "print_cells",
                                                     "selected_cells",
                                                     "time_step",
                                                     "timest",
                                                     "output",
                                                     "output_frequency",
                                                     "selected_output_frequency",
                                                     "punch_cells",
                                                     "print_frequency",
                                                     "punch_frequency",
                                                     "initial_time",
                                                     "warning",
                                                     "warnings"};
    advection_requested = true;
    count_ad_cells = 0;
    count_ad_shifts = 0;
    print_ad_modulus = 1;
    punch_ad_modulus = 1;
    advection_warnings = true;
    std::vector<int> print_list;
    std::vector<int> punch_list;
    bool print_given = false;
    bool punch_given = false;
    // It holds one fixed representative of the list's spellings, or -1 when the last option takes
    // no further lines.
    int list_option = -1;  // the cell list a continuation line extends
    int result = line_end_of_file;
    for (;;) {
        std::size_t pos = 0;
        int opt = get_option(options, pos);
        if (opt == option_keyword) {
            result = line_keyword;
            break;
        }
        if (opt == option_end_of_file) {
            result = line_end_of_file;
            break;
        }
        // A line without an option name is treated as more input for the open list, and reading
        // starts at its first character because there is no option word to skip. With no list open
        // the value stays option_none and ends in the default case as unknown input.
        if (opt == option_none && list_option >= 0) {
            opt = list_option;
            pos = 0;
        }
        switch (opt) {
            case opt_cells:
                // Just int_read_none gets a message here, because read_integer has already
                // reported a number outside the bounds. A second message would count the same
                // mistake twice.
                if (read_integer(line, pos, 0, input_count_limit, "ADVECTION -cells",
                                 count_ad_cells) == int_read_none) {
                    input_error("Expected the number of cells for advection.");
                }
                list_option = -1;
                break;
            case opt_shifts:
                if (read_integer(line, pos, 0, input_count_limit, "ADVECTION -shifts",
                                 count_ad_shifts) == int_read_none) {
                    input_error("Expected the number of shifts for advection.");
                }
                list_option = -1;
                break;
            case opt_time_step:
            case opt_timest:
                // The flag is raised only after a good read. A faulty line leaves both the former
                // time step and its flag as they were.
                if (read_real(line, pos, advection_time_step)) {
                    advection_time_step_defined = true;
                } else {
                    input_error("Expected time_step for advection.");
                }
                list_option = -1;
                break;
            case opt_print:
            case opt_print_cells:
                print_given = true;
                read_int_range_list(line, pos, false, print_list);
                // Both spellings store the same representative, so a following line without an
                // option name takes this case again, whichever spelling opened the list.
                list_option = opt_print_cells;
                break;
            case opt_punch:
            case opt_punch_cells:
            case opt_selected_cells:
                punch_given = true;
                read_int_range_list(line, pos, false, punch_list);
                list_option = opt_punch_cells;
                break;
            case opt_output:
            case opt_output_frequency:
            case opt_print_frequency:
                // Any integer is accepted here, even zero or a negative one, because the value is
                // raised to at least 1 after the loop.
                if (read_integer(line, pos, int_min, int_max, "ADVECTION -print_frequency",
                                 print_ad_modulus) == int_read_none) {
                    input_error("Expected print frequency for advection.");
                }
                list_option = -1;
                break;
            case opt_selected_output:
            case opt_selected_output_frequency:
            case opt_punch_frequency:
                if (read_integer(line, pos, int_min, int_max,
                                 "ADVECTION -selected_output_frequency",
                                 punch_ad_modulus) == int_read_none) {
                    input_error("Expected selected_output frequency for advection.");
                }
                list_option = -1;
                break;
            case opt_initial_time:
                // This moves the clock of the run itself and not advection_initial_time, so the
                // new time applies to whatever column calculation starts next.
                if (!read_real(line, pos, run_total_time)) {
                    input_error("Expected initial_time for advection.");
                }
                list_option = -1;
                break;
            case opt_warning:
            case opt_warnings:
                advection_warnings = read_true_false(line, pos, true);
                list_option = -1;
                break;
            default:
                input_error("Unknown input in ADVECTION keyword.");
                list_option = -1;
                break;
        }
    }
    // The flags of cells 1..n.
    const int n = std::max(count_ad_cells, 0);
    // Rebuilding the vector switches both flags on for every cell. A block without cell lists
    // therefore prints and writes all its cells, whatever an earlier block had selected.
    advection_cells.assign(static_cast<std::size_t>(n), advection_cell{});
    if (punch_given) {
        set_cell_flags(advection_cells, 0, n, punch_list, &advection_cell::punch, "punch");
    }
    if (print_given) {
        set_cell_flags(advection_cells, 0, n, print_list, &advection_cell::print, "print");
    }
    // A frequency below 1 would divide by zero; every shift is meant.
    print_ad_modulus = std::max(print_ad_modulus, 1);
    punch_ad_modulus = std::max(punch_ad_modulus, 1);
    return result;
}

// Unlike the ADVECTION reader, this one keeps most parameters of the previous block and changes
// what the new block names. The loop gathers lengths, dispersivities and cell lists locally; the
// numbered steps after it then settle the number of cells, resize cell_data and fill it. That
// order matters, because a long list can still raise the number of cells and the flags need the
// final column.
int read_transport_block() {
    // As in the ADVECTION reader, the order must match the strings below one for one.
    enum {
        opt_cells,
        opt_shifts,
        opt_print,
        opt_selected_output,
        opt_bcond,
        opt_timest,
        opt_diffc,
        opt_tempr,
        opt_length,
        opt_lengths,
        opt_disp,
        opt_dispersivity,
        opt_dispersivities,
        opt_direction,
        opt_stagnant,
        opt_bc,
        opt_boundary_conditions,
        opt_time_step,
        opt_temp_retardation_factor,
        opt_temperature_retardation_factor,
        opt_thermal_diffusion,
        opt_flow_direction,
        opt_flow,
        opt_punch,
        opt_punch_cells,
        opt_selected_cells,
        opt_print_cells,
        opt_diffusion_coefficient,
        opt_output,
        opt_output_frequency,
        opt_selected_output_frequency,
        opt_punch_frequency,
        opt_print_frequency,
        opt_dump,
        opt_dump_frequency,
        opt_dump_restart,
        opt_correct_disp,
        opt_initial_time,
        opt_warning,
        opt_warnings,
        opt_dump_full_precision
    };
    static const std::vector<std::string> options = {"cells",
                                                     "shifts",
                                                     "print",
                                                     "selected_output",
                                                     "bcond",
                                                     "timest",
                                                     "diffc",
                                                     "tempr",
                                                     "length",
                                                     "lengths",
                                                     "disp",
                                                     "dispersivity",
                                                     "dispersivities",
                                                     "direction",
                                                     "stagnant",
                                                     "bc",
                                                     "boundary_conditions",
                                                     "time_step",
                                                     "temp_retardation_factor",
                                                     "temperature_retardation_factor",
                                                     "thermal_diffusion",
                                                     "flow_direction",
                                                     "flow",
                                                     "punch",
                                                     "punch_cells",
                                                     "selected_cells",
                                                     "print_cells",
                                                     "diffusion_coefficient",
                                                     "output",
                                                     "output_frequency",
                                                     "selected_output_frequency",
                                                     "punch_frequency",
                                                     "print_frequency",
                                                     "dump",
                                                     "dump_frequency",
                                                     "dump_restart",
                                                     "correct_disp",
                                                     "initial_time",
                                                     "warning",
                                                     "warnings",
                                                     "dump_full_precision"};
    transport_requested = true;
    // Counted before anything is read, so a block with errors counts too. The value 1 marks the
    // first block, which starts the flags and correct_disp from their defaults.
    ++simul_tr;
    if (simul_tr == 1) {
        correct_disp = false;
    }
    std::vector<double> lengths;
    std::vector<double> disps;
    std::vector<int> print_list;
    std::vector<int> punch_list;
    bool print_given = false;
    bool punch_given = false;
    // Starts from the present column, so a block without -cells keeps its number of cells.
    int cells_read = count_cells;
    // Kept apart from the lists themselves, since an option given without numbers leaves its list
    // empty but must still be treated as given: it fills in the default instead of keeping the old
    // column.
    bool lengths_given = false;
    bool disps_given = false;
    int list_option = -1;
    int result = line_end_of_file;
    for (;;) {
        std::size_t pos = 0;
        int opt = get_option(options, pos);
        if (opt == option_keyword) {
            result = line_keyword;
            break;
        }
        if (opt == option_end_of_file) {
            result = line_end_of_file;
            break;
        }
        if (opt == option_none && list_option >= 0) {
            opt = list_option;
            pos = 0;
        }
        // Taken after a continuation line has been turned into its list option, so a second and
        // third line without an option name still find the list open.
        const int this_list = opt;
        switch (opt) {
            case opt_cells:
                if (read_integer(line, pos, 0, input_count_limit, "TRANSPORT -cells", cells_read) ==
                    int_read_none) {
                    input_error("Expected the number of cells for transport.");
                }
                break;
            case opt_shifts: {
                if (read_integer(line, pos, 0, input_count_limit, "TRANSPORT -shifts",
                                 count_shifts) == int_read_none) {
                    // A missing count is no error here: one shift is assumed, and the direction is
                    // not looked for.
                    report_warning("Expected the number of shifts. One shift is assumed.");
                    count_shifts = 1;
                    break;
                }
                // The direction is optional, so the next word is looked up with a copy of the
                // position and `pos` still stands before it for the real read. "-shifts 20 -1"
                // gives 20 shifts with backward flow; without a second number the direction stays
                // as it was.
                std::string word;
                std::size_t after = pos;
                if (next_word(line, after, word) != word_empty) {
                    int direction = 1;
                    // The full int range is passed on purpose: a direction of 5 should bring the
                    // warning below and forward flow, not an input error from read_integer.
                    if (read_integer(line, pos, int_min, int_max, "TRANSPORT -shifts direction",
                                     direction) == int_read_ok &&
                        direction >= -1 && direction <= 1) {
                        ishift = direction;
                    } else {
                        report_warning(
                            "Expected shift direction, -1, 0, 1. Use -direction "
                            "instead.");
                        ishift = 1;
                    }
                }
                break;
            }
            case opt_timest:
            case opt_time_step:
                if (!read_real(line, pos, timest)) {
                    input_error("Expected time_step for transport.");
                }
                break;
            case opt_direction:
            case opt_flow_direction:
            case opt_flow: {
                std::string word;
                // When the word is missing the string stays empty, matches none of the beginnings
                // below and ends in the input error. The direction is then left unchanged.
                next_word(line, pos, word);
                const std::string lower = str_tolower(word);
                if (lower.rfind("f", 0) == 0) {
                    ishift = 1;
                } else if (lower.rfind("b", 0) == 0) {
                    ishift = -1;
                } else if (lower.rfind("d", 0) == 0 || lower.rfind("n", 0) == 0) {
                    ishift = 0;
                } else {
                    input_error(
                        "Expected flow direction to be 'forward', 'back', or "
                        "'no_flow'.");
                }
                break;
            }
            case opt_bcond:
            case opt_bc:
            case opt_boundary_conditions:
                read_boundary(line, pos, bcon_first);
                read_boundary(line, pos, bcon_last);
                break;
            case opt_diffc:
            case opt_diffusion_coefficient:
                if (!read_real(line, pos, diffc)) {
                    input_error("Expected diffusion coefficient for transport.");
                }
                break;
            case opt_tempr:
            case opt_temp_retardation_factor:
            case opt_temperature_retardation_factor:
            // These spellings share one case that takes up to two numbers, the factor and then the
            // thermal diffusion coefficient. "-thermal_diffusion 3 1e-6" sets tempr to 3 and
            // heat_diffc to 1e-6.
            case opt_thermal_diffusion: {
                double factor = 0.0;
                if (!read_real(line, pos, factor)) {
                    input_error("Expected temperature retardation factor.");
                    break;
                }
                if (factor < 1.0) {
                    report_warning(
                        "Temperature retardation factor < 1 is not possible.\n"
                        "Temperature retardation factor = 1 assumed.");
                    factor = 1.0;
                }
                tempr = factor;
                double thermal = 0.0;
                // The coefficient is optional: if it is absent or not a number, heat_diffc keeps
                // its value without a message.
                if (read_real(line, pos, thermal)) {
                    heat_diffc = thermal;
                }
                break;
            }
            case opt_length:
            case opt_lengths:
                // The list is emptied unless the line before already belonged to it. "-lengths 1
                // 1" followed by a line "2" thus gives 1, 1, 2, while a -lengths that comes after
                // some other option starts over.
                if (list_option != opt_lengths) {
                    lengths.clear();
                }
                lengths_given = true;
                if (!read_repeated_reals(line, pos, lengths)) {
                    input_error("Reading lengths in TRANPORT keyword.\n");
                }
                break;
            case opt_disp:
            case opt_dispersivity:
            case opt_dispersivities:
                // The same rule as for lengths: lines that follow one another add up, and a later
                // separate option replaces the list.
                if (list_option != opt_dispersivities) {
                    disps.clear();
                }
                disps_given = true;
                if (!read_repeated_reals(line, pos, disps)) {
                    input_error("Reading dispersivities in TRANPORT keyword.\n");
                }
                break;
            case opt_stagnant: {
                // The numbers go into a copy, and stag_data is replaced once the whole line has
                // been read. An error in the third number therefore does not leave a half-changed
                // set of stagnant parameters.
                stagnant_zones z = stag_data;
                const int layers_read = read_integer(line, pos, 0, input_count_limit,
                                                     "TRANSPORT -stagnant", z.count_stag);
                if (layers_read == int_read_none) {
                    input_error("Expecting number of stagnant layers.");
                }
                if (layers_read != int_read_ok) {
                    break;
                }
                std::string word;
                std::size_t after = pos;
                // Each of the three further numbers is optional, so the word is looked up before
                // it is read: no word keeps the former value, and a word that is not a number is
                // an error. "-stagnant 1 1e-5" sets the layers and the exchange factor and keeps
                // both porosities.
                if (next_word(line, after, word) != word_empty && !read_real(line, pos, z.exch_f)) {
                    input_error("Expecting exchange factor for stagnant layers.");
                    break;
                }
                after = pos;
                if (next_word(line, after, word) != word_empty && !read_real(line, pos, z.th_m)) {
                    input_error("Expecting porosity in the mobile zone.");
                    break;
                }
                after = pos;
                if (next_word(line, after, word) != word_empty && !read_real(line, pos, z.th_im)) {
                    input_error("Expecting porosity in the immobile zone.");
                    break;
                }
                stag_data = z;
                break;
            }
            case opt_print:
            case opt_print_cells:
                print_given = true;
                read_int_range_list(line, pos, false, print_list);
                break;
            case opt_punch:
            case opt_punch_cells:
            case opt_selected_cells:
                punch_given = true;
                read_int_range_list(line, pos, false, punch_list);
                break;
            case opt_output:
            case opt_output_frequency:
            case opt_print_frequency:
                if (read_integer(line, pos, int_min, int_max, "TRANSPORT -print_frequency",
                                 print_modulus) == int_read_none) {
                    input_error("Expected print frequency for transport.");
                }
                break;
            case opt_selected_output:
            case opt_selected_output_frequency:
            case opt_punch_frequency:
                if (read_integer(line, pos, int_min, int_max,
                                 "TRANSPORT -selected_output_frequency",
                                 punch_modulus) == int_read_none) {
                    input_error("Expected selected_output frequency for transport.");
                }
                break;
            case opt_dump: {
                dump_in = true;
                std::string word;
                // Without a name the default is put back, even if an earlier block had named
                // another file.
                dump_file_name =
                    next_word(line, pos, word) != word_empty ? word : std::string("vorlian.dmp");
                break;
            }
            // Giving a frequency or a restart shift is enough to switch dumping on; -dump itself
            // is needed just to name the file.
            case opt_dump_frequency:
                dump_in = true;
                if (read_integer(line, pos, int_min, int_max, "TRANSPORT -dump_frequency",
                                 dump_modulus) == int_read_none) {
                    report_warning("Expected integer value for dump_frequency.");
                    // Zero stands for "not chosen" and makes step 5 derive the frequency from the
                    // number of shifts.
                    dump_modulus = 0;
                }
                break;
            case opt_dump_restart:
                dump_in = true;
                if (read_integer(line, pos, int_min, int_max, "TRANSPORT -dump_restart",
                                 transport_start) == int_read_none) {
                    report_warning(
                        "Expected shift number to start calculations, 1 will be "
                        "used.");
                    transport_start = 1;
                }
                break;
            case opt_correct_disp:
                correct_disp = read_true_false(line, pos, true);
                break;
            case opt_dump_full_precision:
                dump_full_precision = read_true_false(line, pos, true);
                break;
            case opt_initial_time:
                if (!read_real(line, pos, run_total_time)) {
                    input_error("Expected initial_time for transport.");
                }
                break;
            case opt_warning:
            case opt_warnings:
                transport_warnings = read_true_false(line, pos, true);
                break;
            default:
                input_error("Unknown input in TRANSPORT keyword.");
                break;
        }
        // Only the list options continue on the next ordinary line.
        switch (this_list) {
            case opt_print:
            case opt_print_cells:
                list_option = opt_print_cells;
                break;
            case opt_punch:
            case opt_punch_cells:
            case opt_selected_cells:
                list_option = opt_punch_cells;
                break;
            case opt_length:
            case opt_lengths:
                list_option = opt_lengths;
                break;
            case opt_disp:
            case opt_dispersivity:
            case opt_dispersivities:
                list_option = opt_dispersivities;
                break;
            // Any other line closes the open list, including one that was not understood; a line
            // without an option name after it is then unknown input.
            default:
                list_option = -1;
                break;
        }
    }

    // A cell of no length, or a negative one, makes every mixing factor infinite or not a
    // number; a negative dispersivity would unmix.
    if (std::any_of(lengths.begin(), lengths.end(), [](const double v) { return !(v > 0.0); })) {
        ++input_error_count;
        report_error("Cell lengths must be greater than zero.");
    }
    // Zero is allowed here, unlike for lengths: it stands for a cell without dispersion and is
    // also the default.
    if (std::any_of(disps.begin(), disps.end(), [](const double v) { return !(v >= 0.0); })) {
        ++input_error_count;
        report_error("Dispersivities must not be negative.");
    }
    // 1. The number of cells: the largest of -cells and the lists.
    int n = std::max(cells_read, 1);
    if (static_cast<int>(lengths.size()) > n) {
        n = static_cast<int>(lengths.size());
        report_warning(
            format_message("Number of cells is increased to number of 'lengths' %d.", n));
    }
    if (static_cast<int>(disps.size()) > n) {
        n = static_cast<int>(disps.size());
        report_warning(
            format_message("Number of cells is increased to number of dispersivities %d.", n));
    }
    const int previous = old_cells;
    count_cells = n;
    int layers = std::max(stag_data.count_stag, 0);
    // Each stagnant layer adds a cell beside every mobile cell; the whole column is bounded
    // like the number of cells.
    if ((static_cast<long long>(layers) + 1) * n > input_count_limit) {
        input_error(format_message(
            "Cells with stagnant layers, %lld, are more than %d: fewer -cells or -stagnant.",
            (static_cast<long long>(layers) + 1) * n, input_count_limit));
        layers = 0;
        stag_data.count_stag = 0;
    }
    // The two extra records are index 0 and the one after the last mobile cell. With n = 3 and 2
    // layers there are 11: index 0, mobile cells 1 to 3, the record 4, the first layer at 5 to 7
    // and the second at 8 to 10.
    const std::size_t records = static_cast<std::size_t>((layers + 1) * n + 2);
    // The copy is needed because assign wipes the vector. Records go back by index, so what this
    // block does not set, such as a cell's temperature, survives; a shorter column loses the
    // records at its end.
    std::vector<transport_cell> old = cell_data;
    cell_data.assign(records, transport_cell{});
    for (std::size_t i = 0; i < old.size() && i < records; ++i) {
        cell_data[i] = old[i];
    }
    // 2. Lengths and dispersivities; a later block keeps the column it does not redefine.
    if (lengths_given) {
        fill_cell_values(lengths, n, 1.0, "No cell-lengths were read; length = 1 m assumed.",
                         "Cell-lengths were read for %d cells. Last value is used till cell %d.");
    } else if (n > previous) {
        report_warning("No cell-lengths were read; length = 1 m assumed.");
        lengths.assign(static_cast<std::size_t>(n), 1.0);
    }
    if (!lengths.empty()) {
        for (int j = 1; j <= n; ++j) {
            cell_data[static_cast<std::size_t>(j)].length =
                lengths[static_cast<std::size_t>(j - 1)];
        }
    }
    if (disps_given) {
        fill_cell_values(disps, n, 0.0, "No dispersivities were read; disp = 0 assumed.",
                         "Dispersivities were read for %d cells. Last value is used till cell %d.");
    } else if (n > previous) {
        report_warning("No dispersivities were read; disp = 0 assumed.");
        disps.assign(static_cast<std::size_t>(n), 0.0);
    }
    if (!disps.empty()) {
        for (int j = 1; j <= n; ++j) {
            cell_data[static_cast<std::size_t>(j)].disp = disps[static_cast<std::size_t>(j - 1)];
        }
    }
    // The distance between neighbouring midpoints is half of one cell plus half of the next.
    // Lengths of 1, 3 and 2 m give midpoints at 0.5, 2.5 and 5.0 m. This has to follow the filling
    // of the lengths, and it runs for kept lengths too.
    double x = 0.0;
    for (int j = 1; j <= n; ++j) {
        transport_cell& c = cell_data[static_cast<std::size_t>(j)];
        // For the first cell the length before it counts as zero. The record at index 0 has a
        // length of its own, 1 m by default, which would otherwise push the whole column away from
        // the inlet.
        const double before = j == 1 ? 0.0 : cell_data[static_cast<std::size_t>(j - 1)].length;
        x += (before + c.length) / 2.0;
        c.mid_cell_x = x;
    }
    cell_data[static_cast<std::size_t>(n + 1)].mid_cell_x =
        cell_data[static_cast<std::size_t>(n)].mid_cell_x +
        cell_data[static_cast<std::size_t>(n)].length;
    // 3. Stagnant cells lie beside their mobile cells.
    for (int i = 1; i <= layers; ++i) {
        for (int j = 1; j <= n; ++j) {
            transport_cell& s = cell_data[static_cast<std::size_t>(i * n + j + 1)];
            s.mid_cell_x = cell_data[static_cast<std::size_t>(j)].mid_cell_x;
            s.length = cell_data[static_cast<std::size_t>(j)].length;
        }
    }
    // 4. The cells to print and to write to selected output.
    if (print_given) {
        set_cell_flags(cell_data, 1, n, print_list, &transport_cell::print, "print");
    } else if (simul_tr == 1) {
        set_all_flags(cell_data, 1, n, &transport_cell::print);
    }
    if (punch_given) {
        set_cell_flags(cell_data, 1, n, punch_list, &transport_cell::punch, "punch");
    } else if (simul_tr == 1) {
        set_all_flags(cell_data, 1, n, &transport_cell::punch);
    }
    // Stagnant cells follow the flags of their mobile cells.
    for (int i = 1; i <= layers; ++i) {
        for (int j = 1; j <= n; ++j) {
            transport_cell& s = cell_data[static_cast<std::size_t>(i * n + j + 1)];
            s.print = cell_data[static_cast<std::size_t>(j)].print;
            s.punch = cell_data[static_cast<std::size_t>(j)].punch;
        }
    }
    print_modulus = std::max(print_modulus, 1);
    punch_modulus = std::max(punch_modulus, 1);
    // 5. Dump frequency and the first shift.
    if (dump_in) {
        if (dump_modulus == 0) {
            report_warning("Expected dump_modulus. Value of 'shifts/2' will be used.");
            // Integer division, held to at least 1: 25 shifts give a dump every 12, and a single
            // shift gives 1 instead of 0.
            dump_modulus = std::max(count_shifts / 2, 1);
        }
        if (dump_modulus < 0) {
            dump_modulus = 1;
        }
        // A dump taken at the last shift restarts after it: nothing is left to run.
        if (transport_start > count_shifts + 1) {
            ++input_error_count;
            report_error(format_message(
                "Starting shift for transport, %d, is greater than number of shifts, %d.",
                transport_start, count_shifts));
        }
    }
    // 6. Water cannot flow through a closed end.
    if (ishift != 0 && (bcon_first == boundary_closed || bcon_last == boundary_closed)) {
        report_warning(
            "Boundary condition = 'closed' not possible with advective transport.\n"
            "\t Boundary condition = 'flux' assumed.");
        if (bcon_first == boundary_closed) {
            bcon_first = boundary_flux;
        }
        if (bcon_last == boundary_closed) {
            bcon_last = boundary_flux;
        }
    }
    // 7.
    if (simul_tr > 1 && !lengths_given && !disps_given) {
        print_heading("Column data retained from former run", false);
    }
    // 8. Thermal diffusion.
    if (heat_diffc < 0.0) {
        heat_diffc = diffc;
    } else if (stag_data.count_stag == 1) {
        if (stag_data.exch_f > 0.0) {
            if (diffc <= 0.0 && heat_diffc > 0.0) {
                ++input_error_count;
                report_error(
                    "Must enter diffusion coefficient (-diffc) when modeling thermal "
                    "diffusion.");
            } else if (heat_diffc > diffc) {
                report_warning(format_message(
                    "Thermal diffusion is calculated assuming exchange factor was for\n\t "
                    "effective (non-thermal) diffusion coefficient = %e.",
                    diffc));
            }
        } else if (heat_diffc > diffc) {
            ++input_error_count;
            report_error(
                "Must enter value for mobile/stagnant exchange factor when modeling "
                "thermal diffusion.");
        }
    } else if (stag_data.count_stag > 1 && heat_diffc > diffc) {
        ++input_error_count;
        report_error(
            "Only one stagant layer permitted (-stag) when modeling thermal "
            "diffusion.");
    }
    // Stored after the comparisons with `previous`, so the next block can tell whether its column
    // has grown.
    old_cells = n;
    // 9. The dump file.
    if (dump_in) {
        // A stream left by an earlier block is closed before the name is opened again, otherwise
        // it would be lost with its buffered output. The pointer is cleared at once because the
        // entity writers take null to mean that no stream is open, and both error branches below
        // leave it null.
        if (dump_file != nullptr) {
            std::fclose(dump_file);
            dump_file = nullptr;
        }
        // Must be asked before fopen, since opening with "w" empties an existing file at once. A
        // non-null answer names the part the file plays in this run and goes into the message.
        const char* const read_role = kept_file_role(dump_file_name);
        if (read_role != nullptr) {
            ++input_error_count;
            report_error(
                format_message("File %s is the %s file of this run; it is not overwritten.",
                               dump_file_name.c_str(), read_role));
        } else if ((dump_file = std::fopen(dump_file_name.c_str(), "w")) == nullptr) {
            ++input_error_count;
            report_error(format_message("Can't open file, %s.", dump_file_name.c_str()));
        } else {
            // The addresses of the two globals are handed over, not their present values; being
            // globals, they stay valid after this function returns.
            close_at_end(&dump_file, &dump_file_name);
        }
    }
    return result;
}

}  // namespace vorlian
