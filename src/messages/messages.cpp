// The message channels: errors, warnings, headings in the output file and the status line;
// the run-wide counters and the streams of the run.
#include "messages/messages.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>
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
int status_first = 0;
int status_last = 0;
int status_terminal = -1;
double status_interval = 0.1;
volatile std::sig_atomic_t stop_signal = 0;
input_position current_input;
int calculation_step = reading_step;
std::string checked_entity;
int status_cell = 0;
int reported_error_count = 0;
std::string next_message_detail;
std::string output_file_name;
int write_error_count = 0;
void (*message_hook)(bool error, const std::string& text) = nullptr;

namespace {

std::vector<FILE**> extra_files;  // streams of other folders closed at the end of the run

using status_clock = std::chrono::steady_clock;

// What the status line would show now, recorded at every call of show_status and composed
// into text only when a line is written.
struct status_record {
    int state = initializing;  // program_state of the call
    int simulation = 0;        // simulation_number of the call
    int number = 0;            // status_number of the call
    int count = 0;             // inverse models found
    bool kinetics = false;     // status_kinetics of the call
    bool has_text = false;     // the caller gave the whole text
    std::string text;          // that text
    int first = 0;             // status_first of the call: the loop's first step
    int last = 0;              // status_last of the call: its last step, 0 = no loop
};

status_record latest;                 // the last state recorded
bool latest_written = true;           // `latest` is on the screen
status_clock::time_point last_write;  // when a status line was last written
status_clock::time_point loop_start;  // when start_status_loop began the running loop
bool written_once = false;            // `last_write` holds a time
std::string status_text;              // the line being written; reused
std::size_t shown_width = 0;          // characters of the line on the screen
int spinner_count = 0;                // advection spinner position, kept across lines

void reset_status_line() {
    latest = status_record{};
    latest_written = true;
    written_once = false;
    shown_width = 0;
    spinner_count = 0;
}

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
    status_first = 0;
    status_last = 0;
    status_terminal = -1;
    status_interval = 0.1;
    current_input = input_position{};
    calculation_step = reading_step;
    status_cell = 0;
    checked_entity.clear();
    reported_error_count = 0;
    write_error_count = 0;
    next_message_detail.clear();
    message_hook = nullptr;
    reset_status_line();
}

namespace {

// The calculation a message comes from, by the step the driver runs and the entity number the
// step shows in its status line.
std::string calculation_location() {
    const char* entity = nullptr;
    switch (calculation_step) {
        case initial_solution:
            entity = "initial solution";
            break;
        case initial_exchange:
            entity = "initial exchange";
            break;
        case initial_surface:
            entity = "initial surface";
            break;
        case initial_gas_phase:
            entity = "initial gas phase";
            break;
        case batch_reaction:
            entity = status_number == 0 ? "batch reaction"
                     : status_kinetics  ? "kinetic step"
                                        : "reaction step";
            break;
        case inverse:
            entity = "inverse modeling";
            break;
        case advection:
            entity = "advection shift";
            break;
        case transport:
            entity = "transport shift";
            break;
        default:
            break;
    }
    if (simulation_number == 0) {
        return "in the database";
    }
    std::string where = format_message("in simulation %d", simulation_number);
    if (calculation_step == checking_step && !checked_entity.empty()) {
        return where + ", " + checked_entity;
    }
    if (entity != nullptr) {
        where += format_message(", %s", entity);
        if (status_number > 0) {
            where += format_message(" %d", status_number);
        }
        if ((calculation_step == advection || calculation_step == transport) && status_cell > 0) {
            where += format_message(", cell %d", status_cell);
        }
    }
    return where;
}

// Writes one message line and its location line to `stream`.
void write_message(FILE* stream, const char* lead, const char* kind, const std::string& text,
                   const std::string& location) {
    std::fprintf(stream, "%s%s: %s\n", lead, kind, text.c_str());
    if (!location.empty()) {
        std::fprintf(stream, "\t%s\n", location.c_str());
    }
    if (!next_message_detail.empty()) {
        std::fprintf(stream, "\t%s\n", next_message_detail.c_str());
    }
    std::fflush(stream);
}

// A message that only repeats the line being read, as the second line of an input error.
bool repeats_the_line(const std::string& text) {
    return calculation_step == reading_step && current_input.line_number > 0 &&
           text == current_input.text;
}

}  // namespace

std::string message_location(const std::string& text) {
    if (calculation_step != reading_step) {
        return calculation_location();
    }
    const input_position& at = current_input;
    if (at.at_end) {
        return at.file_name.empty() ? std::string() : "at the end of " + at.file_name;
    }
    if (at.line_number <= 0 || repeats_the_line(text)) {
        return {};
    }
    if (at.file_name.empty()) {
        return format_message("at line %d: %s", at.line_number, at.text.c_str());
    }
    return format_message("at line %d of %s: %s", at.line_number, at.file_name.c_str(),
                          at.text.c_str());
}

void report_error(const std::string& text, const bool stop) {
    if (!repeats_the_line(text)) {
        ++reported_error_count;
    }
    const std::string location = message_location(text);
    if (screen != nullptr) {
        write_message(screen, status_line_open ? "\n" : "", "ERROR", text, location);
    }
    if (output_file != nullptr) {
        write_message(output_file, "", "ERROR", text, location);
    }
    if (message_hook != nullptr) {
        message_hook(true, text);
    }
    next_message_detail.clear();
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
    const std::string location = message_location(text);
    if (pr_logfile && log_file != nullptr) {
        write_message(log_file, "", "WARNING", text, location);
    }
    if ((program_state == transport && !transport_warnings) ||
        (program_state == advection && !advection_warnings)) {
        next_message_detail.clear();  // the detail belongs to this warning alone
        return;
    }
    ++warning_count;
    if (pr.warnings >= 0 && warning_count > pr.warnings) {
        next_message_detail.clear();
        return;
    }
    if (screen != nullptr) {
        write_message(screen, status_line_open ? "\n" : "", "WARNING", text, location);
    }
    if (output_file != nullptr) {
        write_message(output_file, "", "WARNING", text, location);
    }
    if (message_hook != nullptr) {
        message_hook(false, text);
    }
    next_message_detail.clear();
}

void report_message_counts() {
    if (screen == nullptr || (warning_count == 0 && reported_error_count == 0)) {
        return;
    }
    std::string counts;
    if (warning_count > 0) {
        counts = format_message("%d warning%s", warning_count, warning_count == 1 ? "" : "s");
    }
    if (reported_error_count > 0) {
        counts += format_message("%s%d error%s", counts.empty() ? "" : ", ", reported_error_count,
                                 reported_error_count == 1 ? "" : "s");
    }
    std::fprintf(screen, "Messages: %s.\n", counts.c_str());
    std::fflush(screen);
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
        // A heading starts a new part of the results: what came before is complete.
        std::fflush(output_file);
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

// True when the console is a terminal; asked once per run (or set by a test).
bool console_is_terminal() {
    if (status_terminal < 0) {
        status_terminal = screen != nullptr && isatty(fileno(screen)) ? 1 : 0;
    }
    return status_terminal == 1;
}

// Columns of the terminal, 80 when it does not say.
std::size_t terminal_width() {
    winsize size{};
    if (screen != nullptr && ioctl(fileno(screen), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// "12s", "3m05s" or "1h02m".
std::string duration_text(const double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    if (s < 60) {
        return format_message("%lds", s);
    }
    if (s < 3600) {
        return format_message("%ldm%02lds", s / 60, s % 60);
    }
    return format_message("%ldh%02ldm", s / 3600, (s % 3600) / 60);
}

// "step k of n" and, once the loop has run a few seconds, the time left, estimated from the
// time the steps done so far took. Empty outside a loop with a known end.
std::string progress_text(const status_record& r) {
    if (r.last <= 0 || r.last < r.first || r.number < r.first) {
        return "";
    }
    std::string text = format_message("%d of %d", r.number, r.last);
    const double elapsed = std::chrono::duration<double>(status_clock::now() - loop_start).count();
    const double done = r.number - r.first;
    const double total = r.last - r.first + 1;
    if (elapsed > 3.0 && done > 0) {
        text += ", " + duration_text(elapsed * (total - done) / done) + " left";
    }
    return text;
}

// The status line of a record: the fixed fields (or the caller's text) with the position and
// the time left in what would otherwise be blank.
void compose_status(const status_record& r) {
    if (r.has_text) {
        // Transport writes its own lines; the simulation and the shift position go first so
        // that a narrow terminal cuts the less useful end.
        status_text = format_message("Simulation %d.", r.simulation);
        const std::string progress = progress_text(r);
        if (!progress.empty()) {
            status_text += " Shift " + progress + ".";
        }
        status_text += ' ';
        status_text += r.text;
        return;
    }
    std::string message = " ";
    char spinner = ' ';
    switch (r.state) {
        case initial_solution:
            message = format_message("Initial solution %d.", r.number);
            break;
        case initial_exchange:
            message = format_message("Initial exchange %d.", r.number);
            break;
        case initial_surface:
            message = format_message("Initial surface %d.", r.number);
            break;
        case batch_reaction:
            message =
                format_message(r.kinetics ? "Kinetic step %d." : "Reaction step %d.", r.number);
            break;
        case inverse:
            message = format_message("Inverse %d. Models = %d.", r.number, r.count);
            break;
        case advection:
            message = format_message("Advection, shift %d.", r.number);
            ++spinner_count;
            spinner = spinner_count == 1 ? '/' : spinner_count == 2 ? '-' : '\\';
            if (spinner_count >= 3) {
                spinner_count = 0;
            }
            break;
        default:
            break;
    }
    // With kinetics the spinner column is given up to the wider blank field.
    const std::string simulation = format_message("Simulation %d.", r.simulation);
    status_text.clear();
    append_s(status_text, simulation, -15);
    append_s(status_text, message, -27);
    if (!r.kinetics) {
        status_text += spinner;
    }
    if (r.state == batch_reaction || r.state == advection) {
        const std::string progress = progress_text(r);
        if (!progress.empty()) {
            status_text += " (" + progress + ")";
        }
    }
}

// Writes the line of `latest` over the one on the screen: a carriage return, the line padded
// over the previous one and cut to the terminal's width, in one write.
void write_status_line() {
    compose_status(latest);
    const std::size_t width = terminal_width() - 1;
    std::string out = "\r";
    std::string line = status_text;
    line.resize(std::max<std::size_t>(std::max<std::size_t>(line.size(), 79), shown_width), ' ');
    if (line.size() > width) {
        line.resize(width);
    }
    out += line;
    shown_width = line.size();
    std::fwrite(out.data(), 1, out.size(), screen);
    std::fflush(screen);
    status_line_open = true;
    latest_written = true;
    last_write = status_clock::now();
    written_once = true;
}

void record_stop_signal(const int signal_number) {
    stop_signal = signal_number;
}

}  // namespace

void show_status(const int count, const char* text) {
    if (!pr.status || screen == nullptr) {
        return;
    }
    if (program_state == initializing) {
        if (console_is_terminal()) {
            std::fprintf(screen, "\n%-80s", "Initializing...");
            std::fflush(screen);
            status_line_open = true;
            shown_width = 80;
        }
        return;
    }
    if (text == nullptr && program_state == transport) {
        return;  // transport writes its own lines
    }
    latest.state = program_state;
    latest.simulation = simulation_number;
    latest.number = status_number;
    latest.count = count;
    latest.kinetics = status_kinetics;
    latest.has_text = text != nullptr;
    latest.first = status_first;
    latest.last = status_last;
    if (text != nullptr) {
        latest.text = text;
    }
    latest_written = false;
    if (!console_is_terminal()) {
        return;
    }
    // At most one line per interval: a console that scrolls or a slow terminal must not
    // cost more than the calculation it shows.
    if (written_once &&
        std::chrono::duration<double>(status_clock::now() - last_write).count() < status_interval) {
        return;
    }
    write_status_line();
}

void start_status_loop(const int first, const int last) {
    status_first = first;
    status_last = last;
    loop_start = status_clock::now();
}

void finish_status_line() {
    if (!pr.status || screen == nullptr) {
        return;
    }
    if (console_is_terminal()) {
        if (!latest_written) {
            write_status_line();
        }
        std::fprintf(screen, "\n%-79s\n", "Done.");
    } else {
        std::fprintf(screen, "Done.\n");
    }
    std::fflush(screen);
}

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = record_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void output_checkpoint() {
    stop_if_unwritable(output_file, output_file_name.empty() ? "output" : output_file_name);
    if (stop_signal != 0) {
        const int received = stop_signal;
        stop_signal = 0;
        report_error(format_message("Run stopped by signal %d (%s); the output holds every "
                                    "step completed.",
                                    received, received == SIGINT ? "SIGINT" : "SIGTERM"),
                     true);
    }
}

}  // namespace vorlian
