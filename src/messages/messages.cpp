// The message channels: errors, warnings, headings in the output file and the status line;
// the run-wide counters and the streams of the run.
#include "messages/messages.h"

#include <cstdio>
#include <vector>

#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

FILE* screen = nullptr;
FILE* output_file = nullptr;
FILE* log_file = nullptr;
FILE* input_file = nullptr;
FILE* database_file = nullptr;
FILE* input_stream = nullptr;
int simulation_number = 0;
int program_state = initializing;
int input_error_count = 0;
int parse_error_count = 0;
int warning_count = 0;
bool status_line_open = false;
int status_number = 0;
int transport_step = 0;
bool status_kinetics = false;
void (*message_hook)(bool error, const std::string& text) = nullptr;

namespace {
std::vector<FILE**> extra_files;  // streams of other folders closed at the end of the run
}  // namespace

void init_messages() {
    simulation_number = 0;
    program_state = initializing;
    input_error_count = 0;
    parse_error_count = 0;
    warning_count = 0;
    status_line_open = false;
    status_number = 0;
    status_kinetics = false;
    transport_step = 0;
    message_hook = nullptr;
}

void close_at_end(FILE** stream) {
    for (FILE** known : extra_files) {
        if (known == stream) {
            return;
        }
    }
    extra_files.push_back(stream);
}

void close_all_files() {
    for (FILE** extra : extra_files) {
        if (*extra != nullptr) {
            std::fclose(*extra);
            *extra = nullptr;
        }
    }
    FILE** const streams[] = {&input_file, &database_file, &output_file, &log_file};
    for (FILE** stream : streams) {
        if (*stream != nullptr) {
            std::fclose(*stream);
            *stream = nullptr;
        }
    }
    input_stream = nullptr;
    if (screen != nullptr && screen != stderr) {
        std::fclose(screen);
    }
    screen = stderr;
}

void report_error(const std::string& text, const bool stop) {
    if (screen != nullptr) {
        std::fprintf(screen, "%sERROR: %s\n", status_line_open ? "\n" : "", text.c_str());
        std::fflush(screen);
    }
    if (output_file != nullptr) {
        std::fprintf(output_file, "ERROR: %s\n", text.c_str());
        std::fflush(output_file);
    }
    if (message_hook != nullptr) {
        message_hook(true, text);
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
        throw stop_run{};
    }
}

void report_warning(const std::string& text) {
    if (pr_logfile && log_file != nullptr) {
        std::fprintf(log_file, "WARNING: %s\n", text.c_str());
        std::fflush(log_file);
    }
    if ((program_state == transport && !transport_warnings) ||
        (program_state == advection && !advection_warnings)) {
        return;
    }
    ++warning_count;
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
    if (message_hook != nullptr) {
        message_hook(false, text);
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
            spinner = spinner_count == 1 ? '/' : spinner_count == 2 ? '-' : '\\';
            if (spinner_count >= 3) {
                spinner_count = 0;
            }
            break;
        }
        case transport:
            return;
        default:
            break;
    }
    erase_status_line();
    // With kinetics the spinner column is given up to the wider blank field.
    if (status_kinetics) {
        std::fprintf(screen, "%-15s%-27s%37s", simulation.c_str(), message.c_str(), " ");
    } else {
        std::fprintf(screen, "%-15s%-27s%c%36s", simulation.c_str(), message.c_str(), spinner, " ");
    }
    std::fflush(screen);
}

}  // namespace vorlian
