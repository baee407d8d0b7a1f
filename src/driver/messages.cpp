// The message channels: errors, warnings, headings in the output file and the status line.
#include <cstdio>

#include "driver/driver.h"
#include "input/input.h"
#include "support/support.h"

namespace vorlian {

// Sends errors, warnings, headings and progress to up to three streams: screen, output_file and
// log_file, each skipped when null. Errors and warnings are flushed at once, while headings stay
// buffered. The screen also carries a status line that is redrawn in place with backspaces;
// status_line_open records that one has been drawn, so errors and warnings first move to a new
// line. A stopping error leaves by exception, after its text has been written.
void report_error(const std::string& text, const bool stop) {
    if (screen != nullptr) {
        std::fprintf(screen, "%sERROR: %s\n", status_line_open ? "\n" : "", text.c_str());
        std::fflush(screen);
    }
    if (output_file != nullptr) {
        std::fprintf(output_file, "ERROR: %s\n", text.c_str());
        std::fflush(output_file);
    }
    if (stop) {
        if (screen != nullptr) {
            std::fprintf(screen, "Stopping.\n");
            std::fflush(screen);
        }
        if (output_file != nullptr) {
            std::fprintf(output_file, "Stopping.\n");
            std::fflush(output_file);
        }
        // Control never returns to the caller when stop is set; open_named_file relies on this to
        // leave its prompt loop.
        throw stop_run{};
    }
}

void report_warning(const std::string& text) {
    // The log receives the warning before any filter below, so it also holds those kept from the
    // screen and the output file.
    if (pr_logfile && log_file != nullptr) {
        std::fprintf(log_file, "WARNING: %s\n", text.c_str());
        std::fflush(log_file);
    }
    // Warnings muted here return before the counter, so they use up none of the pr.warnings
    // allowance.
    if ((program_state == transport && !transport_warnings) ||
        (program_state == advection && !advection_warnings)) {
        return;
    }
    ++warning_count;
    // A negative limit means no limit, and 0 shows none. With a limit of 2, the third warning
    // raises the count to 3 and is dropped, though still counted.
    if (pr.warnings >= 0 && warning_count > pr.warnings) {
        return;
    }
    if (screen != nullptr) {
        std::fprintf(screen, "%sWARNING: %s\n", status_line_open ? "\n" : "", text.c_str());
        std::fflush(screen);
    }
    if (output_file != nullptr) {
        std::fprintf(output_file, "WARNING: %s\n", text.c_str());
        std::fflush(output_file);
    }
}

void print_heading(const std::string& text, const bool framed) {
    if (!pr.headings) {
        return;
    }
    std::string composed;
    if (framed) {
        const std::string dashes(text.size(), '-');
        composed = dashes + "\n" + text + "\n" + dashes + "\n\n";
    } else {
        composed = text + "\n\n";
    }
    if (output_file != nullptr) {
        std::fputs(composed.c_str(), output_file);
    }
    if (pr_logfile && log_file != nullptr) {
        std::fputs(composed.c_str(), log_file);
    }
}

void print_centered_heading(const std::string& text) {
    std::string centred;
    if (text.size() >= 79) {
        centred = text.substr(0, 79);
    } else {
        // An odd remainder goes to the right: 10 characters leave 69 dashes, 34 before the text
        // and 35 after it.
        const std::size_t left = (79 - text.size()) / 2;
        centred = std::string(left, '-') + text;
        centred += std::string(79 - centred.size(), '-');
    }
    if (output_file != nullptr) {
        std::fprintf(output_file, "%s\n\n", centred.c_str());
    }
}

namespace {

int spinner_count = 0;  // advection spinner position, kept across calls

// Moves the cursor back over the previous status line.
void erase_status_line() {
    // Writes to screen unchecked, so callers must have ruled out null first.
    const int count = status_line_open ? 160 : 80;
    status_line_open = true;
    for (int i = 0; i < count; ++i) {
        std::fputc('\b', screen);
    }
}

}  // namespace

void show_status(const int count, const char* text) {
    if (!pr.status || screen == nullptr) {
        return;
    }
    const std::string simulation = format_message("Simulation %d.", simulation_number);
    std::string message = " ";
    char spinner = ' ';
    // This state is tested before text, so a text passed while initializing is ignored.
    if (program_state == initializing) {
        std::fprintf(screen, "\n%-80s", "Initializing...");
        status_line_open = true;
        std::fflush(screen);
        return;
    }
    if (text != nullptr) {
        erase_status_line();
        std::fprintf(screen, "%-79s", text);
        std::fflush(screen);
        return;
    }
    switch (program_state) {
        case initial_solution:
            message = format_message("Initial solution %d.", status_number);
            break;
        case initial_exchange:
            message = format_message("Initial exchange %d.", status_number);
            break;
        case initial_surface:
            message = format_message("Initial surface %d.", status_number);
            break;
        case batch_reaction:
            message = format_message(status_kinetics ? "Kinetic step %d." : "Reaction step %d.",
                                     status_number);
            break;
        case inverse:
            message = format_message("Inverse %d. Models = %d.", status_number, count);
            break;
        case advection: {
            message = format_message("Advection, shift %d.", status_number);
            ++spinner_count;
            // Cycles through '/', '-' and '\', as the count returns to 0 after the third.
            spinner = spinner_count == 1 ? '/' : spinner_count == 2 ? '-' : '\\';
            if (spinner_count >= 3) {
                spinner_count = 0;
            }
            break;
        }
        case transport:
            // Returns before the erase, leaving the displayed line as it was; in this state only
            // an explicit text is shown.
            return;
        default:
            break;
    }
    erase_status_line();
    // With kinetics the spinner column is given up to the wider blank field.
    if (status_kinetics) {
        std::fprintf(screen, "%-15s%-27s%37s", simulation.c_str(), message.c_str(), " ");
    } else {
        // The widths add up to 79 (15 + 27 + 1 + 36), as in the kinetics form (15 + 27 + 37), so
        // the padding covers a previous line of that width.
        std::fprintf(screen, "%-15s%-27s%c%36s", simulation.c_str(), message.c_str(), spinner, " ");
    }
    std::fflush(screen);
}

}  // namespace vorlian
