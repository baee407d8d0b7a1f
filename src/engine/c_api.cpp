// The C interface of vorlian_c.h over the engine: one record per engine holding the last
// result and the texts handed out.
#include <string>

#include "engine/engine.h"
#include "engine/vorlian_c.h"

// Puts a C interface over the engine, with one record per engine that owns both the engine and
// everything handed to the caller. Each load or run goes through `keep`, which replaces the stored
// result and rebuilds the message texts; the query functions then read from that record without
// running anything. Pointers they return for an engine therefore hold only until its next load or
// run, or its destruction. Creation comes first, and a failed one is explained by asking for the
// last error with a null engine.
struct vorlian_engine {
    vorlian::engine_handle engine;  // the engine itself
    vorlian::run_result last;       // result of the last load or run
    std::string errors;             // ERROR messages of `last`, one per line
    std::string warnings;           // WARNING messages of `last`, one per line
};

namespace vorlian {
namespace {

// Stands outside the record because a failed creation leaves no record to hold it; a successful
// creation clears it.
std::string create_error;  // why the last vorlian_create failed

// "file:line: text", or the parts that are known.
std::string message_lines(const std::vector<engine_message>& messages) {
    std::string text;
    for (const engine_message& m : messages) {
        if (!m.file.empty()) {
            text += m.file + ":";
            if (m.line > 0) {
                text += std::to_string(m.line) + ":";
            }
            text += " ";
        }
        text += m.text;
        text += "\n";
    }
    return text;
}

// The texts are built from the stored result after the move, since `result` is no longer usable by
// then.
int keep(vorlian_engine* e, run_result result) {
    e->last = std::move(result);
    e->errors = message_lines(e->last.errors);
    e->warnings = message_lines(e->last.warnings);
    return e->last.status;
}

const selected_value* cell_at(const vorlian_engine* e, const int row, const int column) {
    if (e == nullptr || row < 0 || column < 0) {
        return nullptr;
    }
    const selected_table& t = e->last.selected;
    if (static_cast<std::size_t>(row) >= t.rows.size() ||
        static_cast<std::size_t>(column) >= t.headings.size()) {
        return nullptr;
    }
    // Checking the column against the headings is enough, because the engine widens earlier rows
    // whenever columns are added.
    return &t.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

}  // namespace
}  // namespace vorlian

extern "C" {

vorlian_engine* vorlian_create(void) {
    vorlian::engine_handle handle = vorlian::create_engine(vorlian::create_error);
    if (handle == nullptr) {
        return nullptr;
    }
    auto owned = std::make_unique<vorlian_engine>();
    owned->engine = std::move(handle);
    // Ownership passes to the caller here, to be given back through vorlian_destroy.
    return owned.release();
}

int vorlian_load_database(vorlian_engine* engine, const char* path) {
    // A null argument returns before `keep`, so the previous result and its messages stay as they
    // were.
    if (engine == nullptr || path == nullptr) {
        return 1;
    }
    return vorlian::keep(engine, vorlian::load_database_file(*engine->engine, path));
}

int vorlian_load_database_string(vorlian_engine* engine, const char* text) {
    if (engine == nullptr || text == nullptr) {
        return 1;
    }
    return vorlian::keep(engine, vorlian::load_database_text(*engine->engine, text));
}

int vorlian_run_string(vorlian_engine* engine, const char* input) {
    if (engine == nullptr || input == nullptr) {
        return 1;
    }
    return vorlian::keep(engine, vorlian::run_input_text(*engine->engine, input));
}

int vorlian_run_file(vorlian_engine* engine, const char* path) {
    if (engine == nullptr || path == nullptr) {
        return 1;
    }
    return vorlian::keep(engine, vorlian::run_input_file(*engine->engine, path));
}

int vorlian_row_count(const vorlian_engine* engine) {
    return engine == nullptr ? 0 : static_cast<int>(engine->last.selected.rows.size());
}

int vorlian_column_count(const vorlian_engine* engine) {
    return engine == nullptr ? 0 : static_cast<int>(engine->last.selected.headings.size());
}

const char* vorlian_heading(const vorlian_engine* engine, const int column) {
    if (engine == nullptr || column < 0 ||
        static_cast<std::size_t>(column) >= engine->last.selected.headings.size()) {
        return nullptr;
    }
    return engine->last.selected.headings[static_cast<std::size_t>(column)].c_str();
}

// Both outputs are optional. A text cell sets the number to 0.0 and a number cell sets the text to
// "", so the returned kind tells which one counts.
int vorlian_value(const vorlian_engine* engine, const int row, const int column, double* number,
                  const char** text) {
    const vorlian::selected_value* cell = vorlian::cell_at(engine, row, column);
    if (number != nullptr) {
        *number = cell != nullptr && cell->kind == vorlian::selected_number ? cell->number : 0.0;
    }
    if (text != nullptr) {
        *text = cell != nullptr && cell->kind == vorlian::selected_text ? cell->text.c_str() : "";
    }
    return cell == nullptr ? VORLIAN_OUT_OF_RANGE : cell->kind;
}

const char* vorlian_last_error(const vorlian_engine* engine) {
    return engine == nullptr ? vorlian::create_error.c_str() : engine->errors.c_str();
}

const char* vorlian_warnings(const vorlian_engine* engine) {
    return engine == nullptr ? "" : engine->warnings.c_str();
}

const char* vorlian_output(const vorlian_engine* engine) {
    return engine == nullptr ? "" : engine->last.output.c_str();
}

void vorlian_destroy(vorlian_engine* engine) {
    // Deleting the record also destroys its engine, which frees the process's single engine slot
    // for another vorlian_create. Null is accepted and does nothing.
    const std::unique_ptr<vorlian_engine> owned(engine);
}

}  // extern "C"
