// The control blocks: TITLE (COMMENT), KNOBS (DEBUG) and PRINT, and the settings they change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "basic/basic.h"
#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

// Parses three keyword blocks, each reader working through the shared global `line` until the next
// keyword or the end of the input, and returning which of the two ended it. The title reader
// gathers free text into `title`. The KNOBS and PRINT readers have get_option turn each line into
// an index into their option table and switch on that index to change one global setting. Nothing
// here puts a setting back when a block ends, so a value stays in force until other code or a
// later block changes it.
int read_title_block() {
    std::size_t pos = 0;
    std::string word;
    next_word(line, pos, word);
    // The title keeps the white space that follows the keyword.
    std::string rest = line.substr(pos);
    // The trim works on a copy, so testing for a blank remainder leaves the spacing of `rest` as
    // it was typed.
    std::string trimmed = rest;
    // Assigning here drops a title read earlier, even when the keyword stands alone, and
    // guarantees that `title` holds a string before the loop dereferences it.
    title = trim_white_space(trimmed) == word_empty ? std::string() : rest;
    for (;;) {
        const int cls = read_data_line("title", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            return cls;
        }
        // The separator goes before a line, and only when there is text already. A bare TITLE
        // followed by the lines "A" and "B" gives "A\nB", with no newline at either end.
        if (!title->empty()) {
            title->push_back('\n');
        }
        *title += line;
    }
}

namespace {

// Reads one integer from the rest of the line; unchanged when there is none.
void read_int_setting(const std::size_t pos, int& setting) {
    int value = 0;
    // The position is clamped because substr throws when it starts beyond the end of the string;
    // at the end it gives an empty text instead. Reading into a local keeps a failed read from
    // touching the setting.
    if (read_int(line.substr(std::min(pos, line.size())), value)) {
        setting = value;
    }
}

// A tolerance or step size that is not finite ("nan", 1e999) would stall or blow up every
// iteration, so it leaves the setting as it was, like a missing value.
void read_double_setting(const std::size_t pos, double& setting) {
    double value = 0.0;
    // sscanf stops at the first character that cannot belong to the number, so text after the
    // value is ignored: "1e-8 abc" sets 1e-8.
    if (std::sscanf(line.c_str() + pos, "%lf", &value) == 1 && std::isfinite(value)) {
        setting = value;
    }
}

// Stores exactly 0 or 1, whatever the setting held before. `pos` is a copy, so the caller's
// position does not move.
void read_flag(std::size_t pos, int& setting) {
    setting = read_true_false(line, pos, true) ? 1 : 0;
}

}  // namespace

// Handles one option per line. A bad line is reported and counted, then reading goes on, so one
// pass shows all the unknown options of the block. Settings from earlier lines stay changed even
// when a later line is in error.
int read_knobs_block() {
    // The case labels below are positions in this list: "iterations" is 0 and "basic_statements"
    // is 15. An entry inserted in the middle would shift all those after it to the wrong setting,
    // so add new names at the end or renumber the cases.
    static const std::vector<std::string> options = {
        "iterations",          "tolerance",         "step_size",
        "pe_step_size",        "scale_pure_phases", "diagonal_scale",
        "debug_model",         "debug_prep",        "debug_set",
        "debug_inverse",       "logfile",           "log_file",
        "debug_diffuse_layer", "delay_mass_water",  "convergence_tolerance",
        "basic_statements"};
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        switch (opt) {
            case option_keyword:
                return line_keyword;
            case option_end_of_file:
                return line_end_of_file;
            case option_none:
            case option_unrecognised:
                report_error("Unknown input in KNOBS keyword.");
                report_error(line_save);
                ++input_error_count;
                break;
            case 0:
                read_int_setting(pos, itmax);
                break;
            case 1:
                // This is a different variable from the one -convergence_tolerance sets in case
                // 14; changing one leaves the other alone.
                read_double_setting(pos, ineq_tol);
                break;
            case 2:
                read_double_setting(pos, step_size);
                break;
            case 3:
                read_double_setting(pos, pe_step_size);
                break;
            case 4:
                // Takes a number, although the neighbouring -diagonal_scale is a switch. A word
                // such as "true" is not a number and leaves the value unchanged.
                read_double_setting(pos, pp_scale);
                break;
            case 5:
                read_flag(pos, diagonal_scale);
                break;
            case 6:
                read_flag(pos, debug_model);
                break;
            case 7:
                read_flag(pos, debug_prep);
                break;
            case 8:
                read_flag(pos, debug_set);
                break;
            case 9:
                read_flag(pos, debug_inverse);
                break;
            case 10:
            // Both spellings, "logfile" and "log_file", share one switch.
            case 11:
                read_flag(pos, pr_logfile);
                break;
            case 12:
                read_flag(pos, debug_diffuse_layer);
                break;
            case 13:
                read_flag(pos, delay_mass_water);
                break;
            case 14:
                read_double_setting(pos, convergence_tolerance);
                break;
            case 15: {
                // Statements one call of a BASIC program (a rate, USER_PUNCH, ...) may run;
                // 0 lifts the limit.
                int statements = 0;
                // The value goes into a local first, and the limit changes only on int_read_ok;
                // any other result keeps the limit in force. The accepted range runs from 0 to the
                // largest int.
                if (read_bounded_int(line.substr(std::min(pos, line.size())), 0,
                                     std::numeric_limits<int>::max(), "KNOBS -basic_statements",
                                     statements) == int_read_ok) {
                    basic_max_statements = statements;
                }
                break;
            }
            default:
                break;
        }
    }
}

// Works line by line as read_knobs_block does, so the order of options matters: "-reset false"
// followed by "-species true" leaves species on, while the reverse order turns it off again.
int read_print_block() {
    // Positions here must match the case labels, 0 for "reset" up to 37 for "censor_species".
    // Synonyms have entries of their own and meet again in stacked cases, not always next to each
    // other: "pure_phase" is 2, but its companions are 14 to 17.
    static const std::vector<std::string> options = {"reset",
                                                     "gas_phase",
                                                     "pure_phase",
                                                     "surface",
                                                     "exchange",
                                                     "totals",
                                                     "eh",
                                                     "species",
                                                     "saturation_indices",
                                                     "si",
                                                     "reaction",
                                                     "mix",
                                                     "use",
                                                     "selected_output",
                                                     "equilibrium_phases",
                                                     "equilibria",
                                                     "equilibrium",
                                                     "pure",
                                                     "other",
                                                     "status",
                                                     "inverse",
                                                     "kinetics",
                                                     "dump",
                                                     "user_print",
                                                     "user_pr",
                                                     "solid_solution",
                                                     "solid_solutions",
                                                     "inverse_modeling",
                                                     "headings",
                                                     "heading",
                                                     "user_graph",
                                                     "echo_input",
                                                     "warning",
                                                     "warnings",
                                                     "initial_isotopes",
                                                     "isotope_ratios",
                                                     "isotope_alphas",
                                                     "censor_species"};
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        switch (opt) {
            case option_keyword:
                return line_keyword;
            case option_end_of_file:
                return line_end_of_file;
            case option_none:
            case option_unrecognised:
                report_error("Unknown input in PRINT keyword.");
                report_error(line_save);
                ++input_error_count;
                break;
            case 0: {
                // -reset sets every switch of the results; status, selected output, dump,
                // user graph, the warnings limit and the censor value keep their values.
                const int v = read_true_false(line, pos, true) ? 1 : 0;
                // The value is the flag given, so "-reset true" switches this whole group on just
                // as "-reset false" switches it off.
                pr.gas_phase = pr.pp_assemblage = pr.surface = pr.exchange = v;
                pr.totals = pr.eh = pr.species = pr.saturation_indices = v;
                pr.reaction = pr.mix = pr.use = pr.inverse = pr.kinetics = v;
                pr.user_print = pr.s_s_assemblage = pr.headings = pr.echo_input = v;
                pr.initial_isotopes = pr.isotope_ratios = pr.isotope_alphas = v;
                break;
            }
            case 1:
                read_flag(pos, pr.gas_phase);
                break;
            case 2:
            case 14:
            case 15:
            case 16:
            case 17:
                read_flag(pos, pr.pp_assemblage);
                break;
            case 3:
                read_flag(pos, pr.surface);
                break;
            case 4:
                read_flag(pos, pr.exchange);
                break;
            case 5:
                read_flag(pos, pr.totals);
                break;
            case 6:
                read_flag(pos, pr.eh);
                break;
            case 7:
                read_flag(pos, pr.species);
                break;
            case 8:
            case 9:
                read_flag(pos, pr.saturation_indices);
                break;
            case 10:
                read_flag(pos, pr.reaction);
                break;
            case 11:
                read_flag(pos, pr.mix);
                break;
            case 12:
            case 18:
                // "use" and "other" control the same switch, so the later of the two lines wins.
                read_flag(pos, pr.use);
                break;
            case 13:
                read_flag(pos, pr.punch);
                break;
            case 19:
                read_flag(pos, pr.status);
                break;
            case 20:
            case 27:
                // Reached by "inverse" (20) and "inverse_modeling" (27), which stand apart in the
                // table.
                read_flag(pos, pr.inverse);
                break;
            case 21:
                read_flag(pos, pr.kinetics);
                break;
            case 22:
                read_flag(pos, pr.dump);
                break;
            case 23:
            case 24:
                read_flag(pos, pr.user_print);
                break;
            case 25:
            case 26:
                read_flag(pos, pr.s_s_assemblage);
                break;
            case 28:
            case 29:
                // Besides its other uses, run_simulation_loop tests this switch after reading a
                // simulation and before printing the title, so turning it off also hides the TITLE
                // text in the output.
                read_flag(pos, pr.headings);
                break;
            case 30:
                read_flag(pos, pr.user_graph);
                break;
            case 31:
                read_flag(pos, pr.echo_input);
                break;
            case 32:
            case 33:
                // A count rather than a switch: "-warnings 20" stores 20, and the option without a
                // number keeps the present limit.
                read_int_setting(pos, pr.warnings);
                break;
            case 34:
                read_flag(pos, pr.initial_isotopes);
                break;
            case 35:
                read_flag(pos, pr.isotope_ratios);
                break;
            case 36:
                read_flag(pos, pr.isotope_alphas);
                break;
            case 37: {
                std::string word;
                if (next_word(line, pos, word) == word_empty) {
                    // Unlike the other numeric options, this one changes its value when nothing
                    // follows it: a bare -censor_species sets 0.0.
                    pr.censor = 0.0;
                } else {
                    read_double(word, pr.censor);
                }
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace vorlian
