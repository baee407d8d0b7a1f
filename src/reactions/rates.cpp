// Kinetic rates: the RATES block, which stores one BASIC program per rate name, and the
// evaluation of those programs for the reactants of a kinetic set.
#include <memory>
#include <string>
#include <vector>

#include "basic/basic.h"
#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {

std::vector<std::unique_ptr<rate>> rates;

namespace {

// The value the SAVE register holds before a rate program runs; a program that leaves it
// there has not saved its moles.
constexpr double not_saved = -99999999.0;

enum rates_option : int {
    rates_start = 0,
    rates_end = 1,
};

void rates_input_error(const std::string& text) {
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

}  // namespace

rate* rate_search(const std::string& name) {
    for (const std::unique_ptr<rate>& r : rates) {
        if (compare_nocase(r->name, name) == 0) {
            return r.get();
        }
    }
    return nullptr;
}

int read_rates_block() {
    static const std::vector<std::string> options = {"start", "end"};
    rate* current = nullptr;    // the rate whose program lines are being read
    bool program_open = false;  // the next ordinary line is a program line, not a rate name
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
            case rates_start:
                program_open = true;
                break;
            case rates_end:
                program_open = false;
                break;
            case option_none: {
                if (program_open) {
                    if (current == nullptr) {
                        rates_input_error("No rate name has been defined.");
                        break;
                    }
                    current->commands += ';';
                    current->commands += line;
                    break;
                }
                std::string name;
                pos = 0;
                next_word(line, pos, name);
                current = rate_search(name);
                if (current != nullptr) {
                    // A redefinition: the old translation goes with the old text.
                    basic_discard(current->program);
                } else {
                    rates.push_back(std::make_unique<rate>());
                    current = rates.back().get();
                }
                current->name = name;
                current->commands.clear();
                current->new_def = true;
                program_open = true;
                break;
            }
            default:
                rates_input_error("Unknown input in RATES keyword.");
                break;
        }
    }
}

void evaluate_rates(kinetics& k, const double time) {
    for (kinetic_reactant& r : k.reactants) {
        rate* const program = rate_search(r.rate_name);
        if (program == nullptr) {
            std::vector<std::string> names;
            for (const std::unique_ptr<rate>& known : rates) {
                names.push_back(known->name);
            }
            next_message_detail = did_you_mean(r.rate_name, names);
            report_error(format_message("Rate not found for %s", r.rate_name.c_str()), true);
            return;
        }
        rate_m = r.m;
        rate_m0 = r.m0;
        rate_parameters = r.numeric_parameters;
        rate_time = time;
        basic_save_value = not_saved;
        const std::string fatal =
            format_message("Fatal Basic error in rate %s.", r.rate_name.c_str());
        if (program->new_def) {
            if (basic_prepare(program->commands, program->program) != basic_ok) {
                report_error(fatal, true);
            }
            program->new_def = false;
        }
        if (basic_execute("run", program->program) != basic_ok) {
            report_error(fatal, true);
        }
        if (basic_save_value == not_saved) {
            report_error(
                format_message("Moles of reaction not SAVE'd for %s.", r.rate_name.c_str()), true);
        }
        r.moles += basic_save_value;
    }
}

}  // namespace vorlian
