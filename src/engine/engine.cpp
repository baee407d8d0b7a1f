// The engine: loading the database, running input simulation by simulation, the reset to the
// state after the load between runs, and the capture of output, messages and the
// selected-output table in memory.
#include "engine/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "chemistry/chemistry.h"
#include "driver/driver.h"
#include "engine/internal.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

struct engine {
    engine_options options;        // console and selected-output file behaviour
    bool loaded = false;           // the last database load succeeded
    bool changed = false;          // a load or run changed the state since it was last reset
    bool runs_since_load = false;  // a run has used the loaded state
    bool reload_each_run = false;  // the database holds more than thermodynamic data blocks
    std::string database_name;     // name of the loaded database
    std::string database_text;     // its text, read again when a run redefined database data
    std::string database_output;   // output of the load, for the record
    // State right after the load, put back by the reset before each run.
    int warnings_after_load = 0;                 // warning_count
    bool status_line_after_load = false;         // status_line_open
    int blocks_after_load[keyword_count] = {};   // keyword_blocks_read
    std::size_t store_sizes_after_load[6] = {};  // sizes of the six store tables
    std::string line_after_load;                 // line
    std::string line_save_after_load;            // line_save
    int next_keyword_after_load = 0;             // next_keyword
    int last_line_class_after_load = 0;          // last_line_class
    // Capture of the load or run in progress.
    run_result* result = nullptr;        // where messages and the table go; null between calls
    std::string reading;                 // name of the file being read, for message locations
    std::vector<std::string> headings;   // heading cells of the heading line being written
    std::vector<std::size_t> column_of;  // table column of each cell position of the row
    std::vector<selected_value> cells;   // cells of the row being written
};

namespace {

engine* live_engine = nullptr;  // the one engine of the process, or null

void store_sizes(std::size_t (&sizes)[6]) {
    sizes[0] = element_table.size();
    sizes[1] = species_table.size();
    sizes[2] = master_table.size();
    sizes[3] = phase_table.size();
    sizes[4] = logk_table.size();
    sizes[5] = retired_masters.size();
}

// ---- Capture: messages and the selected-output table go to the call in progress.

void capture_message(const bool error, const std::string& text) {
    if (live_engine == nullptr || live_engine->result == nullptr) {
        return;
    }
    engine_message message;
    message.text = text;
    // While a line is being read the message is about that line, in the database or the input.
    const bool at_line = calculation_step == reading_step && current_input.line_number > 0;
    message.file = at_line && !current_input.file_name.empty() ? current_input.file_name
                                                               : live_engine->reading;
    message.line = at_line ? current_input.line_number : 0;
    message.location = message_location(text);
    (error ? live_engine->result->errors : live_engine->result->warnings).push_back(message);
}

void capture_heading(const std::string& name) {
    live_engine->headings.push_back(name);
}

void capture_number(const double value) {
    selected_value cell;
    cell.kind = selected_number;
    cell.number = value;
    live_engine->cells.push_back(cell);
}

void capture_text(const std::string& value) {
    selected_value cell;
    cell.kind = selected_text;
    cell.text = value;
    live_engine->cells.push_back(cell);
}

// The end of a heading line maps its positions to table columns: a name already in the table
// (the k-th time it stands in this line, the k-th column of that name) keeps its column, new
// names become new columns at the right.
void end_heading_line(engine& e) {
    selected_table& table = e.result->selected;
    e.column_of.clear();
    for (std::size_t i = 0; i < e.headings.size(); ++i) {
        std::size_t earlier = 0;
        for (std::size_t j = 0; j < i; ++j) {
            earlier += e.headings[j] == e.headings[i] ? 1 : 0;
        }
        std::size_t column = table.headings.size();
        std::size_t seen = 0;
        for (std::size_t c = 0; c < table.headings.size(); ++c) {
            if (table.headings[c] == e.headings[i] && seen++ == earlier) {
                column = c;
                break;
            }
        }
        if (column == table.headings.size()) {
            table.headings.push_back(e.headings[i]);
        }
        e.column_of.push_back(column);
    }
    e.headings.clear();
}

// A row takes its cells to the columns of the last heading line; cells beyond the headings
// (PUNCH items without a heading) get columns named by their position.
void end_row(engine& e) {
    selected_table& table = e.result->selected;
    for (std::size_t i = e.column_of.size(); i < e.cells.size(); ++i) {
        table.headings.push_back(format_message("column_%zu", i + 1));
        e.column_of.push_back(table.headings.size() - 1);
    }
    std::vector<selected_value> row(table.headings.size());
    for (std::size_t i = 0; i < e.cells.size(); ++i) {
        row[e.column_of[i]] = std::move(e.cells[i]);
    }
    e.cells.clear();
    table.rows.push_back(std::move(row));
}

void capture_end_line(const bool heading_line) {
    engine& e = *live_engine;
    if (e.result == nullptr) {
        return;
    }
    const std::size_t columns = e.result->selected.headings.size();
    if (heading_line) {
        end_heading_line(e);
    } else {
        end_row(e);
    }
    // Earlier rows widen to the columns added.
    if (e.result->selected.headings.size() != columns) {
        for (std::vector<selected_value>& row : e.result->selected.rows) {
            row.resize(e.result->selected.headings.size());
        }
    }
}

// Connects the hooks of the message and selected-output services to this call; the resets
// of init_all clear them, so every call connects them again.
void connect_capture(engine& e, run_result& result, const std::string& reading) {
    e.result = &result;
    e.reading = reading;
    e.headings.clear();
    e.column_of.clear();
    e.cells.clear();
    message_hook = capture_message;
    punch_hooks.heading = capture_heading;
    punch_hooks.number = capture_number;
    punch_hooks.text = capture_text;
    punch_hooks.end_line = capture_end_line;
    punch_default_file = e.options.default_selected_file;
    screen = e.options.console;
}

void disconnect_capture(engine& e) {
    e.result = nullptr;
    message_hook = nullptr;
    punch_hooks = selected_output_hooks{};
}

// ---- Memory streams.

// An output stream kept in memory; take() closes it and returns what was written. The C
// library writes `buffer` and `size` through their addresses, so the record must not move
// while the stream is open.
struct memory_stream {
    char* buffer = nullptr;  // owned by the C library until take()
    std::size_t size = 0;    // bytes written
    FILE* stream = nullptr;  // null until opened
};

void open_memory_stream(memory_stream& m) {
    m.stream = open_memstream(&m.buffer, &m.size);
    if (m.stream == nullptr) {
        throw std::bad_alloc();
    }
}

std::string take(memory_stream& m) {
    std::fclose(m.stream);
    m.stream = nullptr;
    std::string text(m.buffer != nullptr ? m.buffer : "", m.size);
    // open_memstream hands over a buffer of the C library, which only free releases.
    std::free(m.buffer);
    m.buffer = nullptr;
    return text;
}

// A stream that reads `text` (which must outlive it).
FILE* open_text_stream(const std::string& text) {
    FILE* const stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (stream == nullptr) {
        throw std::bad_alloc();
    }
    return stream;
}

// The whole of a stream; false when reading failed.
bool read_all(FILE* stream, std::string& text) {
    text.clear();
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        text.append(chunk, got);
    }
    return std::ferror(stream) == 0;
}

// Adds an ERROR of a failure that ended the call (it reached the streams without going
// through report_error) to the result in progress.
void record_failure(const std::string& text) {
    if (live_engine != nullptr && live_engine->result != nullptr) {
        engine_message message;
        message.text = text;
        message.file = live_engine->reading;
        live_engine->result->errors.push_back(message);
    }
}

void allocation_failure_lines() {
    record_failure("NULL pointer returned from malloc or realloc.");
    record_failure("Program terminating.");
    const char* const lines =
        "ERROR: NULL pointer returned from malloc or realloc.\nERROR: Program terminating.\n"
        "Stopping.\n";
    if (screen != nullptr) {
        std::fputs(lines, screen);
    }
    if (output_file != nullptr) {
        std::fputs(lines, output_file);
    }
}

// Any other library failure (a length beyond what a container can hold, ...) is a fault of
// this program, never an input the user could have known to avoid; the run still ends with
// a message in both streams, like a stopping error.
void library_failure_lines(const std::exception& failure) {
    record_failure(format_message("Program terminating: internal error, %s.", failure.what()));
    const std::string text = format_message(
        "ERROR: Program terminating: internal error, %s.\nStopping.\n", failure.what());
    if (screen != nullptr) {
        std::fputs(text.c_str(), screen);
    }
    if (output_file != nullptr) {
        std::fputs(text.c_str(), output_file);
    }
}

// ---- The reset between runs.

// Puts back what the load left in the driver and the line reader.
void restore_after_load(const engine& e) {
    warning_count = e.warnings_after_load;
    status_line_open = e.status_line_after_load;
    for (int i = 0; i < keyword_count; ++i) {
        keyword_blocks_read[i] = e.blocks_after_load[i];
    }
    line = e.line_after_load;
    line_save = e.line_save_after_load;
    next_keyword = e.next_keyword_after_load;
    last_line_class = e.last_line_class_after_load;
}

// Whether a run changed data of the stores: a database block in the input, or records that
// the input added (an element first met in a formula).
bool stores_changed(const engine& e) {
    for (int i = 0; i < keyword_count; ++i) {
        if (is_database_keyword(i) && keyword_blocks_read[i] != e.blocks_after_load[i]) {
            return true;
        }
    }
    std::size_t sizes[6] = {};
    store_sizes(sizes);
    for (int i = 0; i < 6; ++i) {
        if (sizes[i] != e.store_sizes_after_load[i]) {
            return true;
        }
    }
    return false;
}

// Every global back to its start value except the thermodynamic stores, which the database
// filled. The stores' working values (activities, models, rewritten reactions) are set afresh
// by every consistency pass and model setup, as for the second simulation of a console run.
void reset_keeping_stores() {
    const thermo_pass_record thermo_pass = last_thermo_pass;
    init_all(true);
    clear_working_values();
    last_thermo_pass = thermo_pass;
}

// Reads the database text into fresh stores, writing to `output`. Returns the status.
int read_database(engine& e, const std::string& text, FILE* output) {
    FILE* const saved_output = output_file;
    output_file = output;
    FILE* const stream = open_text_stream(text);
    int status = engine_complete;
    try {
        simulation_number = 0;
        print_heading("Reading data base.", true);
        start_input_file(stream, e.database_name);
        database_file = stream;
        reading_database = true;
        read_simulation();
        reading_database = false;
        // A database read with errors would give results from half-read data: stop here.
        stop_if_input_errors();
        show_status(0);
    } catch (const stop_run&) {
        status = engine_stopped;
    } catch (const std::bad_alloc&) {
        allocation_failure_lines();
        status = engine_stopped;
    } catch (const std::exception& failure) {
        library_failure_lines(failure);
        status = engine_stopped;
    }
    reading_database = false;
    std::fclose(stream);
    database_file = nullptr;
    input_stream = nullptr;
    output_file = saved_output;

    e.reload_each_run = false;
    for (int i = 0; i < keyword_count; ++i) {
        e.blocks_after_load[i] = keyword_blocks_read[i];
        if (!is_database_keyword(i) && keyword_blocks_read[i] > 0) {
            e.reload_each_run = true;
        }
    }
    e.warnings_after_load = warning_count;
    e.status_line_after_load = status_line_open;
    store_sizes(e.store_sizes_after_load);
    e.line_after_load = line;
    e.line_save_after_load = line_save;
    e.next_keyword_after_load = next_keyword;
    e.last_line_class_after_load = last_line_class;
    return status;
}

// Brings the state back to where the load left it, before a run.
void reset_for_run(engine& e) {
    if (!e.runs_since_load) {
        return;
    }
    if (e.reload_each_run || stores_changed(e)) {
        init_all();
        screen = nullptr;  // the messages of the load were reported with the load
        memory_stream discard;
        open_memory_stream(discard);
        read_database(e, e.database_text, discard.stream);
        take(discard);
    } else {
        reset_keeping_stores();
        restore_after_load(e);
    }
}

// Closes the files a run opened (selected output, dump file) and forgets the streams the
// engine lent to it; the caller's own streams stay open.
void close_run_files(FILE* const own_log) {
    // Closed while the console and the output are still there, so that a write that failed
    // is reported in both.
    close_registered_files();
    output_file = nullptr;
    input_file = nullptr;
    input_stream = nullptr;
    if (log_file != own_log) {
        log_file = nullptr;
    }
}

run_result failed(const std::string& text) {
    run_result result;
    result.status = engine_stopped;
    engine_message message;
    message.text = text;
    result.errors.push_back(message);
    result.output = "ERROR: " + text + "\n";
    return result;
}

}  // namespace

void engine_deleter::operator()(engine* e) const {
    if (e == nullptr) {
        return;
    }
    if (live_engine == e) {
        live_engine = nullptr;
        message_hook = nullptr;
        punch_hooks = selected_output_hooks{};
    }
    const std::unique_ptr<engine> owned(e);
}

engine_handle create_engine(std::string& error, const engine_options& options) {
    if (live_engine != nullptr) {
        error =
            "Another engine is alive in this process; the program's tables are global, so only "
            "one engine can exist at a time. Destroy it first, or use one process per engine.";
        return nullptr;
    }
    engine_handle e(std::make_unique<engine>().release());
    e->options = options;
    live_engine = e.get();
    init_all();
    screen = options.console;
    error.clear();
    return e;
}

run_result load_database_stream(engine& e, FILE* stream, const std::string& name,
                                const engine_streams& streams) {
    run_result result;
    std::string text;
    if (stream == nullptr || !read_all(stream, text)) {
        return failed(format_message("Can't open file, %s.", name.c_str()));
    }
    if (e.changed) {
        init_all();
    }
    e.changed = true;
    e.runs_since_load = false;
    e.database_name = name;
    e.database_text = std::move(text);
    connect_capture(e, result, name);
    memory_stream memory;
    FILE* output = streams.output;
    if (output == nullptr) {
        open_memory_stream(memory);
        output = memory.stream;
    }
    result.status = read_database(e, e.database_text, output);
    disconnect_capture(e);
    if (memory.stream != nullptr) {
        result.output = take(memory);
    }
    e.loaded = result.status == engine_complete;
    e.database_output = result.output;
    return result;
}

run_result load_database_file(engine& e, const std::string& path) {
    FILE* const stream = std::fopen(path.c_str(), "r");
    if (stream == nullptr) {
        e.loaded = false;
        return failed(format_message("Can't open file, %s.", path.c_str()));
    }
    run_result result = load_database_stream(e, stream, path);
    std::fclose(stream);
    return result;
}

run_result load_database_text(engine& e, const std::string& text, const std::string& name) {
    FILE* const stream = open_text_stream(text);
    run_result result = load_database_stream(e, stream, name);
    std::fclose(stream);
    return result;
}

run_result run_input_stream(engine& e, FILE* stream, const std::string& name,
                            const engine_streams& streams) {
    if (!e.loaded) {
        return failed("No database is loaded; load one before running input.");
    }
    if (stream == nullptr) {
        return failed(format_message("Can't open file, %s.", name.c_str()));
    }
    run_result result;
    reset_for_run(e);
    e.runs_since_load = true;
    e.changed = true;
    connect_capture(e, result, name);

    memory_stream memory;
    FILE* const output = streams.output;
    output_file = output;
    if (output == nullptr) {
        open_memory_stream(memory);
        output_file = memory.stream;
    }
    // The log file: the console's own, or one kept in memory that becomes "vorlian.log"
    // only when KNOBS -logfile wrote into it.
    FILE* const own_log = log_file;
    memory_stream log_memory;
    if (log_file == nullptr) {
        open_memory_stream(log_memory);
        log_file = log_memory.stream;
    }
    input_file = stream;
    start_input_file(stream, name);
    if (e.options.count_limit > 0) {
        input_count_limit = std::min(e.options.count_limit, max_input_count);
    }
    try {
        run_simulation_loop();
    } catch (const stop_run&) {
        result.status = engine_stopped;
    } catch (const std::bad_alloc&) {
        allocation_failure_lines();
        result.status = engine_stopped;
    } catch (const std::exception& failure) {
        library_failure_lines(failure);
        result.status = engine_stopped;
    }
    disconnect_capture(e);
    close_run_files(own_log);
    // Output that did not reach its file (a full disk) is a failed run, as for the console.
    if (write_error_count > 0) {
        result.status = engine_stopped;
    }
    if (memory.stream != nullptr) {
        result.output = take(memory);
    }
    if (log_memory.stream != nullptr) {
        const std::string log_text = take(log_memory);
        if (!log_text.empty()) {
            if (FILE* const f = std::fopen("vorlian.log", "w")) {
                std::fwrite(log_text.data(), 1, log_text.size(), f);
                std::fclose(f);
            }
        }
    }
    return result;
}

run_result run_input_text(engine& e, const std::string& text, const std::string& name) {
    FILE* const stream = open_text_stream(text);
    run_result result = run_input_stream(e, stream, name);
    std::fclose(stream);
    return result;
}

run_result run_input_file(engine& e, const std::string& path) {
    FILE* const stream = std::fopen(path.c_str(), "r");
    if (stream == nullptr) {
        return failed(format_message("Can't open file, %s.", path.c_str()));
    }
    run_result result = run_input_stream(e, stream, path);
    std::fclose(stream);
    return result;
}

const std::string& engine_database_name(const engine& e) {
    return e.database_name;
}

}  // namespace vorlian
