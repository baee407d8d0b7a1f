// The message channels every folder reports through (errors, warnings, headings, the status
// line), the run-wide counters they keep, and the streams of the run: the console, the output
// and log files, and the stream the line reader is reading. This folder sits below every
// other one but support/ and settings/, so reporting never needs the driver.
#pragma once

#include <csignal>
#include <cstdio>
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

// Where the line being read comes from. The line reader keeps it current; while input is read
// (calculation_step is reading_step), every error and warning is followed by the line
// "\tat line N of FILE: TEXT" built from it.
struct input_position {
    std::string file_name;  // database or input file as named at start-up; empty when not known
    int line_number = 0;    // physical line on which the current logical line starts; 0 = none
    std::string text;       // that logical line as written (before option names are expanded)
    bool at_end = false;    // the reader has met the end of the file
};

// calculation_step while a database or input file is read rather than calculated.
constexpr int reading_step = -1;
// calculation_step while the blocks just read are checked and linked (before any calculation).
constexpr int checking_step = -2;

// Global state
extern FILE* screen;         // console stream: stderr or the fourth argument; set at start-up
extern FILE* output_file;    // main output file, buffered and flushed at every checkpoint (see
                             // output_checkpoint); null until opened
extern FILE* log_file;       // "vorlian.log"; written while KNOBS -logfile is on; null until opened
extern FILE* input_file;     // the user's input file; null until opened
extern FILE* database_file;  // the database, open only while it is read; else null
extern FILE* input_stream;   // the stream the line reader reads; database then input file
extern int simulation_number;   // 0 while the database is read, then 1, 2, ...; only increases
extern int program_state;       // a program_state_code; initializing at start-up, never reset
extern int input_error_count;   // input errors counted by readers; reset per simulation
extern int parse_error_count;   // reaction-equation parse errors; reset with input_error_count
extern int warning_count;       // calls of report_warning since start; never reset
extern bool status_line_open;   // a status line has been written; messages then start with "\n"
extern int status_number;       // number shown in the status message (solution, step, shift); 0
extern int transport_step;      // current transport step (shift) number; 0
extern bool status_kinetics;    // kinetics take part in the current calculation; false
extern int status_first;        // first step of the running loop (shift, reaction step); 0
extern int status_last;         // last step of the running loop; 0 = no loop with a known end
extern int status_terminal;     // the console is a terminal: -1 ask the system (start), 0 no, 1 yes
extern double status_interval;  // least time between two status lines written, s; 0.1
extern volatile std::sig_atomic_t stop_signal;  // SIGINT or SIGTERM received; 0 = none (start).
                                                // Set only by the signal handler
extern input_position current_input;  // position of the line reader; cleared by init_messages
extern int calculation_step;        // reading_step, checking_step or the program_state_code of the
                                    // calculation the driver is running; reading_step at start
extern std::string checked_entity;  // entity the checks before the calculations are looking at
                                    // ("solution 3"), named in their messages; empty = none
extern int status_cell;             // cell being reacted by advection or transport; 0 = none
extern std::string next_message_detail;  // a line written after the next error or warning and
                                         // its location ("did you mean ..."); cleared once
                                         // that message is reported; empty at start
extern std::string output_file_name;     // output_file as named at start-up; empty when none
extern int write_error_count;     // files whose writing, flushing or closing failed; the run then
                                  // ends with exit code 1; 0 at start and after init_messages
extern int reported_error_count;  // errors reported since start (a second line that only
                                  // repeats the input line is not counted); never reset
// Receiver of every error and warning as it is written to the output file (the engine keeps
// them with their input lines: current_input and message_location tell where a message
// comes from while the hook runs); null at start and after init_messages.
extern void (*message_hook)(bool error, const std::string& text);

// Writes "ERROR: text" to the screen (after a line break when a status line is open) and to
// the output file, each followed by the location line of message_location (when there is
// one). Counts reported_error_count only: callers of input errors increase input_error_count.
// Calls message_hook. With `stop`, also writes "Stopping." to both and throws stop_run.
void report_error(const std::string& text, bool stop = false);

// Writes "WARNING: text" to the log file while -logfile is on, then, unless silenced by the
// transport/advection -warnings switches or by the PRINT -warnings limit, to the screen and the
// output file; each copy is followed by the location line. Increases warning_count; calls
// message_hook for a warning that is shown. Never stops the run.
void report_warning(const std::string& text);

// Where a message reported now comes from, without the leading tab: while input is read
// "at line N of FILE: TEXT" ("at line N: TEXT" without a file name, "at the end of FILE" after
// the last line); during a calculation "in simulation N, reaction step M" and the like. Empty
// when nothing is known, and for a message whose text is the line itself (the message
// before it has already said where).
std::string message_location(const std::string& text);

// Writes "Messages: N warnings, M errors." on the screen when any were reported in the run
// (a kind that did not occur is left out).
void report_message_counts();

// Writes a heading to the output file (and the log file while -logfile is on), framed by
// dash lines when `framed`. Does nothing while PRINT -headings is off.
void print_heading(const std::string& text, bool framed);

// Writes `text` centred in a 79-character line of dashes, then an empty line, to the output file.
void print_centered_heading(const std::string& text);

// Rewrites the one-line progress display on the screen. `count` is the number of inverse
// models found so far; `text`, when given, replaces the composed line. No-op while PRINT
// -status is off. On a terminal the line is rewritten in place ("\r", one write) at most once
// per status_interval; it also shows the position in a loop begun with start_status_loop and,
// on runs of more than a few seconds, the time left. When the console is not a terminal
// nothing is written until finish_status_line.
void show_status(int count, const char* text = nullptr);

// Marks the start of a loop over steps `first` to `last` (transport or advection shifts,
// reaction steps): status lines show "k of n" and estimate the time left from here on.
// `last` 0 ends the loop.
void start_status_loop(int first, int last);

// The end of the status line: the last state reached (if it was not written yet), then
// "Done." on a line of its own. Without a terminal only the final line is written.
void finish_status_line();

// Installs handlers for SIGINT and SIGTERM that only record the signal in stop_signal; the
// run then stops at its next checkpoint. A second signal of the same kind ends the program
// at once (the handler is reset after the first).
void catch_stop_signals();

// A checkpoint of the run, at the end of every simulation, initial calculation, reaction
// step and transport or advection shift: writes what the output file has buffered (a failed
// write stops the run, see stop_if_unwritable). When
// SIGINT or SIGTERM has arrived, stops the run with an error (the output then holds every
// step completed), which throws stop_run.
void output_checkpoint();

// Registers a stream owned by another folder (selected output, dump file) so that the end
// of the run closes it; the pointer is cleared when it is closed. `name`, when given, names
// the file in the error of a failed write and must live as long as the registration.
void close_at_end(FILE** stream, const std::string* name = nullptr);

// Closes the streams registered with close_at_end (selected output, dump file), each checked
// as by close_written_file.
void close_registered_files();

// Closes every file the run opened (selected output, dump, output, log, input, screen). A file
// written with an error is reported as by close_written_file; the message counts are written
// on the screen (report_message_counts) before the screen is closed.
void close_all_files();

// Remembers a file the run reads (the input or the database, `role` names it in messages):
// no file the run writes may be the same file. `stream` may be null when the file is known
// only by `name` (it need not exist).
void keep_from_writing(FILE* stream, const std::string& name, const char* role);

// Forgets the files remembered by keep_from_writing.
void clear_kept_files();

// The role of the remembered file that `name` is (the same device and inode, or the same
// resolved path), or null when it is none of them.
const char* kept_file_role(const std::string& name);

// Flushes `stream` and reports a write that failed (its error flag) or a flush that failed as
// the error "Error writing file, NAME." (not stopping); increases write_error_count then.
// Returns false on failure. A stream already reported is not reported again.
bool check_written_file(FILE* stream, const std::string& name);

// Flushes `stream`; a write or flush that failed stops the run with the error "Error writing
// file, NAME." and increases write_error_count (a run whose output is lost must not go on).
void stop_if_unwritable(FILE* stream, const std::string& name);

// As check_written_file, then closes the stream (a failed close is the same error) and sets
// it to null. Returns false on failure.
bool close_written_file(FILE*& stream, const std::string& name);

// Sets the counters and the status-line state to their start values; the streams are left
// as they are (start-up opens them, close_all_files closes them).
void init_messages();

}  // namespace vorlian
