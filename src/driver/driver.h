// Program driver: the message channels, headings, status line, file naming and the
// simulation loop. This header also holds the run-wide counters every reader uses.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace vorlian {

// Thrown by report_error with the stop flag after "Stopping." has been written; only main
// catches it, closes the files and returns exit code 1.
struct stop_run {};

// What the program is doing; read by the status line and by report_warning.
enum program_state_code : int {
    initializing = 0,
    initial_solution = 1,
    initial_exchange = 2,
    initial_surface = 3,
    initial_gas_phase = 4,
    batch_reaction = 5,
    inverse = 6,
    advection = 7,
    transport = 8,
};

// Global state
extern FILE* screen;         // console stream: stderr or the fourth argument; set at start-up
extern FILE* output_file;    // main output file, unbuffered; null until opened
extern FILE* log_file;       // "vorlian.log"; written while KNOBS -logfile is on; null until opened
extern FILE* input_file;     // the user's input file; null until opened
extern FILE* database_file;  // the database, open only while it is read; else null
extern FILE* input_stream;   // the stream the line reader reads; database then input file
extern int simulation_number;  // 0 while the database is read, then 1, 2, ...; only increases
extern int program_state;      // a program_state_code; initializing at start-up, never reset
extern int input_error_count;  // input errors counted by readers; reset per simulation
extern int parse_error_count;  // reaction-equation parse errors; reset with input_error_count
extern int warning_count;      // calls of report_warning since start; never reset
extern bool status_line_open;  // a status line has been written; messages then start with "\n"
extern std::optional<std::string>
    title;                        // TITLE text of the current simulation; reset per simulation
extern bool advection_requested;  // ADVECTION read in this simulation; reset per simulation
extern bool transport_requested;  // TRANSPORT read in this simulation; reset per simulation
extern bool advection_warnings;   // ADVECTION -warnings; true
extern bool transport_warnings;   // TRANSPORT -warnings; true
extern int status_number;         // number shown in the status message (solution, step, shift); 0
extern int transport_step;        // current transport step (shift) number; 0
extern bool status_kinetics;      // kinetics take part in the current calculation; false

// Writes "ERROR: text" to the screen (after a line break when a status line is open) and to
// the output file. Counts nothing: callers of input errors increase input_error_count.
// With `stop`, also writes "Stopping." to both and throws stop_run.
void report_error(const std::string& text, bool stop = false);

// Writes "WARNING: text" to the log file while -logfile is on, then, unless silenced by the
// transport/advection -warnings switches or by the PRINT -warnings limit, to the screen and the
// output file. Increases warning_count. Never stops the run.
void report_warning(const std::string& text);

// Writes a heading to the output file (and the log file while -logfile is on), framed by
// dash lines when `framed`. Does nothing while PRINT -headings is off.
void print_heading(const std::string& text, bool framed);

// Writes `text` centred in a 79-character line of dashes, then an empty line, to the output file.
void print_centered_heading(const std::string& text);

// Rewrites the one-line progress display on the screen. `count` is the number of inverse
// models found so far; `text`, when given, replaces the composed line. No-op while PRINT
// -status is off.
void show_status(int count, const char* text = nullptr);

// Opens the file for `prompt`: `name` holds the default on entry and the name used on return.
// With `batch`, the default is tried without asking. A file that cannot be opened leads to the
// prompt; when standard input has ended, the failure becomes a stopping error.
FILE* open_named_file(const char* prompt, std::string& name, const char* mode, bool batch);

// The default output file name for an input file name: the file part up to its first '.',
// plus ".out"; a directory part is kept as it is.
std::string default_output_name(const std::string& input_name);

// Runs the whole program as main does, with argv-style arguments; returns the exit code.
int run_program(int argc, char** argv);

// Sets every global of the driver to its start value.
void init_driver();

// Sets every global of every folder to its start value, in a fixed order; used at start-up
// and by every test fixture.
void init_all();

// Registers a stream owned by another folder (selected output, dump file) so that the end
// of the run closes it; the pointer is cleared when it is closed.
void close_at_end(FILE** stream);

// Closes every file the run opened (output, log, input, selected output, dump, screen).
void close_all_files();

}  // namespace vorlian
