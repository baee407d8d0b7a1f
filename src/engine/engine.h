// The engine: the program as a library. A database is loaded once; input texts or files are
// then run one after the other, each giving back its output text, its selected-output table,
// its errors and warnings with where they come from, and whether it ran to the end.
//
// One engine per process. The program keeps its tables and settings in globals, so only one
// engine can be alive at a time: create_engine refuses a second one while the first exists
// (it returns null and says why). Every call takes the engine it works on, so an engine that
// keeps its own state later needs no change of this interface; callers that want several
// engines today use several processes (one per worker of a cluster, see docs/engine.md).
// An engine is not to be used from two threads at once.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vorlian {

struct engine;  // opaque: the loaded database and what is needed to reset between runs

// Exit status of a run or a database load, as the console program's exit code.
enum engine_status : int {
    engine_complete = 0,  // ran to the end (warnings may have been given)
    engine_stopped = 1,   // a stopping error ended it: input errors, no convergence, ...
};

// One ERROR or WARNING message and the input line it was given at.
struct engine_message {
    std::string text;      // the message without its "ERROR: " or "WARNING: " prefix
    std::string file;      // input or database name ("<input>" for a text); empty when none
    int line = 0;          // line number in that file, from 1; 0 when no line was being read
    std::string location;  // the location line the output file shows after the message ("at
                           // line 2 of <input>: pH seven", "in simulation 1, initial solution
                           // 1"); empty when there is none
};

// Kind of a selected-output cell.
enum selected_kind : int {
    selected_missing = 0,  // the row has no such column (it was written under other headings)
    selected_number = 1,   // a number: `number`
    selected_text = 2,     // a text, such as the state column or a PUNCH of a string: `text`
};

// One cell of the selected-output table.
struct selected_value {
    int kind = selected_missing;  // a selected_kind
    double number = 0.0;          // the value, unrounded, when kind is selected_number
    std::string text;             // the text when kind is selected_text
};

// The selected-output table of a run: one column per heading, one row per result. A second
// SELECTED_OUTPUT block with other headings adds its new columns at the right; cells of rows
// written under other headings are selected_missing.
struct selected_table {
    std::vector<std::string> headings;              // column names as in the file's heading line
    std::vector<std::vector<selected_value>> rows;  // each row as wide as `headings`
};

// What a run (or a database load) gives back.
struct run_result {
    int status = engine_complete;          // an engine_status
    std::string output;                    // output file text; empty when streams took it
    std::vector<engine_message> errors;    // ERROR messages in order, stopping one last
    std::vector<engine_message> warnings;  // WARNING messages in order (also those over the
                                           // PRINT -warnings limit that were not printed)
    selected_table selected;               // rows of SELECTED_OUTPUT (with or without -file)
};

// How an engine writes beside its results.
struct engine_options {
    FILE* console = nullptr;  // receives what the console program writes to standard error
                              // (status line, errors, warnings); null = nothing
    bool default_selected_file = false;  // a SELECTED_OUTPUT block without -file writes
                                         // "selected.out" as the console does; false = the
                                         // table only, no file
    int count_limit = 0;  // above 0: the largest count a run's input may ask for (cells, shifts,
                          // steps, numbers of a range) instead of the program's
                          // max_input_count; a caller that runs untrusted input keeps each run
                          // small with it (the fuzz harness does)
};

// Streams owned by the caller for one load or run (the console program uses them); a null
// stream is kept in memory and returned in run_result. The log file is the console's open
// log_file when there is one; otherwise the run keeps it in memory and writes "vorlian.log"
// only when KNOBS -logfile wrote into it.
struct engine_streams {
    FILE* output = nullptr;  // output file
};

struct engine_deleter {
    void operator()(engine* e) const;
};
using engine_handle = std::unique_ptr<engine, engine_deleter>;

// Creates the engine with every table and setting at its start value. Returns null when
// another engine is alive in this process; `error` then says so.
engine_handle create_engine(std::string& error, const engine_options& options = {});

// Loads the database from a file, from a text (named `name` in messages), or from an open
// stream that the caller closes. Replaces a database loaded before. Its output (the "Reading
// data base." heading and any messages) is returned, and status engine_stopped when the
// database cannot be opened or has input errors; runs then fail until a load succeeds.
run_result load_database_file(engine& e, const std::string& path);
run_result load_database_text(engine& e, const std::string& text,
                              const std::string& name = "<database>");
run_result load_database_stream(engine& e, FILE* stream, const std::string& name,
                                const engine_streams& streams = {});

// Runs input written in the input language, simulation after simulation, as the console runs
// an input file after the database has been read: the result's output starts with "Reading
// input data for simulation 1." and ends with "End of run.". Every run starts from the state
// right after the database load, so running the same input twice gives the same results as
// two console runs. No file is written unless the input asks for one (SELECTED_OUTPUT -file,
// a dump file, KNOBS -logfile). A stopping error gives status engine_stopped, and so does a
// file of the run that could not be written (a full disk); the engine stays usable.
run_result run_input_text(engine& e, const std::string& text, const std::string& name = "<input>");
run_result run_input_file(engine& e, const std::string& path);
run_result run_input_stream(engine& e, FILE* stream, const std::string& name,
                            const engine_streams& streams = {});

// Name of the loaded database; empty before a load.
const std::string& engine_database_name(const engine& e);

// The default database: VORLIAN_DATABASE when set; else "vorlian.dat" in the current folder,
// beside the program, in each of `extra_folders` (the Python module passes its own folder)
// and in the installed data folder, the first that exists; else plain "vorlian.dat".
std::string find_default_database(const std::vector<std::string>& extra_folders = {});

// "vorlian.dat" found as find_default_database does, without looking at VORLIAN_DATABASE.
std::string installed_database_name(const std::vector<std::string>& extra_folders = {});

}  // namespace vorlian
