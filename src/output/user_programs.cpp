// The user's output programs: the USER_PUNCH and USER_PRINT blocks, which hold BASIC programs,
// and the runners that execute them for each selected-output row and each printed result.
#include <cstdio>
#include <string>
#include <vector>

#include "basic/basic.h"
#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/internal.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

namespace {

// A program defined in the input: its text and the translation kept between runs.
struct user_program {
    std::string name;             // name of the routine, set when a definition is read
    std::string text;             // the program lines, each preceded by ';'; empty = no program
    bool new_definition = false;  // the text changed since it was last translated
    basic_program program;        // the translated program; valid while new_definition is false
};

user_program user_punch_program;  // USER_PUNCH; no program at start
user_program user_print_program;  // USER_PRINT; no program at start

// Option indices of the two readers.
enum user_program_option : int {
    option_start = 0,
    option_end = 1,
    option_heading = 2,
    option_headings = 3,
};

int read_user_program_block(user_program& owner, const char* routine_name, const bool punch) {
    static const std::vector<std::string> punch_options = {"start", "end", "heading", "headings"};
    static const std::vector<std::string> print_options = {"start", "end"};
    const std::vector<std::string>& options = punch ? punch_options : print_options;
    if (punch) {
        user_punch_headings.clear();
    }
    // A program line after the keyword, -start or -end begins a new definition.
    bool new_program = true;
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
            case option_start:
            case option_end:
                new_program = true;
                break;
            case option_heading:
            case option_headings: {
                std::string word;
                while (next_word(line, pos, word) != word_empty) {
                    user_punch_headings.push_back(word);
                }
                break;
            }
            case option_none:
                if (new_program) {
                    basic_discard(owner.program);
                    owner.text.clear();
                    owner.new_definition = true;
                    owner.name = routine_name;
                    new_program = false;
                }
                owner.text += ';';
                owner.text += line;
                break;
            default:
                // get_option has reported the unknown option; the block names it as well.
                report_error("Unknown input in RATES keyword.");
                ++input_error_count;
                report_error(line_save);
                break;
        }
    }
}

// Translates a new definition, then runs the program. A failure of either stops the run
// with `fatal_message`.
void run_user_program(user_program& owner, const char* fatal_message) {
    if (owner.new_definition) {
        owner.new_definition = false;
        if (basic_prepare(owner.text, owner.program) != 0) {
            report_error(fatal_message, true);
        }
    }
    if (basic_execute("run", owner.program) != 0) {
        report_error(fatal_message, true);
    }
}

}  // namespace

int read_user_punch_block() {
    return read_user_program_block(user_punch_program, "user defined Basic punch routine", true);
}

int read_user_print_block() {
    return read_user_program_block(user_print_program, "user defined Basic print routine", false);
}

const std::string& user_punch_text() {
    return user_punch_program.text;
}

const std::string& user_print_text() {
    return user_print_program.text;
}

void run_user_punch() {
    if (user_punch_program.text.empty()) {
        return;
    }
    run_user_program(user_punch_program, "Fatal Basic error in USER_PUNCH.");
}

int run_user_print() {
    if (!pr.user_print || !pr_all || user_print_program.text.empty()) {
        return 1;
    }
    // KIN and the kinetic functions read the reactant set of this result: the cell's own set
    // in transport and advection, the working copy -2 in batch reactions; other calculations
    // keep the record in `use`.
    kinetics* const saved_kinetics = use.kinetics.ptr;
    if (use.kinetics.in && kinetics_react_in_state()) {
        const int n =
            program_state == advection || program_state == transport ? use.kinetics.n_user : -2;
        int index = 0;
        kinetics* const found = kinetics_bsearch(n, index, false);
        if (found != nullptr) {
            use.kinetics.ptr = found;
        }
    }
    print_centered_heading("User print");
    run_user_program(user_print_program, "Fatal Basic error in USER_PRINT.");
    if (output_file != nullptr) {
        std::fprintf(output_file, "\n");
    }
    use.kinetics.ptr = saved_kinetics;
    return 1;
}

void init_user_programs() {
    user_punch_program = user_program{};
    user_print_program = user_program{};
    keyword_readers[keyword_user_punch] = read_user_punch_block;
    keyword_readers[keyword_user_print] = read_user_print_block;
    user_punch_row = run_user_punch;
    print_hooks.user_print = run_user_print;
}

}  // namespace vorlian
