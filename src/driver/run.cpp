// The console program: start-up, the banner and the files; the engine reads the database and
// runs the simulations.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "engine/engine.h"
#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

namespace {

// The banner, drawn with the box glyphs of the old console code page written as UTF-8.
void print_banner() {
    const char* const full_block = "\u2588";
    const char* const upper_half = "\u2580";
    const char* const lower_half = "\u2584";
    const char* const double_bar = "\u2551";
    const char* const inner[] = {
        "",
        "              * VORLIAN-2.8 *               ",
        "",
        "      A hydrogeochemical transport model    ",
        "",
        "                     by                     ",
        "         by the VORLIAN developers          ",
        "",
        "               April 15, 2003               ",
    };
    const std::string indent(14, ' ');
    std::string top = indent + full_block;
    std::string bottom = indent + full_block;
    for (int i = 0; i < 44; ++i) {
        top += upper_half;
        bottom += lower_half;
    }
    top += full_block;
    bottom += full_block;
    std::fprintf(screen, "%s\n", top.c_str());
    for (const char* text : inner) {
        std::string middle = text;
        middle.resize(44, ' ');
        std::fprintf(screen, "%s%s%s%s\n", indent.c_str(), double_bar, middle.c_str(), double_bar);
    }
    std::fprintf(screen, "%s\n\n", bottom.c_str());
    std::fflush(screen);
}

// Reads the first data line of the input file; a DATABASE keyword there names the database.
std::optional<std::string> database_from_keyword(const std::string& input_name) {
    start_input_file(input_file, input_name);
    const int cls = read_input_line(input_file);
    std::optional<std::string> name;
    if (cls == line_keyword && next_keyword == keyword_database) {
        std::size_t pos = 0;
        std::string word;
        next_word(line, pos, word);
        std::string rest = line.substr(pos);
        if (trim_white_space(rest) == word_empty) {
            report_warning("DATABASE file name is missing; default database will be used.");
        } else {
            name = rest;
        }
    }
    line.clear();
    line_save.clear();
    next_keyword = -1;
    // Messages about opening the files that follow concern no line of the input.
    current_input = input_position{};
    return name;
}

// Names and opens the input, output, log and database files; `input_name` and
// `database_name` receive the names used.
void open_files(const int argc, char** argv, std::string& input_name, std::string& database_name) {
    if (argc >= 2) {
        input_name = argv[1];
    }
    input_file = open_named_file("Name of input file?", input_name, "r", argc >= 2);
    std::fprintf(screen, "Input file: %s\n\n", input_name.c_str());

    std::string output_name = default_output_name(input_name);
    if (argc >= 3) {
        output_name = argv[2];
    }
    output_file = open_named_file("Name of output file?", output_name, "w", argc >= 2);
    // Buffered, and flushed at every heading, message and checkpoint (the end of every
    // simulation, initial calculation, reaction step and shift) and when the run stops, so
    // the file holds every completed step while costing a write per step, not per number.
    // setvbuf must come before any output on the stream.
    std::setvbuf(output_file, nullptr, _IOFBF, 1 << 16);
    std::fprintf(screen, "Output file: %s\n\n", output_name.c_str());

    log_file = std::fopen("vorlian.log", "w");
    if (log_file == nullptr) {
        report_error("Can't open log file, vorlian.log.", true);
    }

    const std::optional<std::string> keyword_name = database_from_keyword(input_name);
    std::fclose(input_file);
    input_file = std::fopen(input_name.c_str(), "r");
    input_stream = nullptr;
    if (input_file == nullptr) {
        report_error("Can't reopen input file.", true);
    }

    database_name = find_default_database();
    if (keyword_name) {
        database_name = *keyword_name;
    }
    if (argc >= 4) {
        if (keyword_name) {
            report_warning(
                "Database file from DATABASE keyword is used; command line argument ignored.");
        } else {
            database_name = argv[3];
        }
    }
    database_file = open_named_file("Name of database file?", database_name, "r", argc >= 2);
    std::fprintf(screen, "Database file: %s\n\n", database_name.c_str());

    std::fprintf(output_file, "   Input file: %s\n", input_name.c_str());
    std::fprintf(output_file, "  Output file: %s\n", output_name.c_str());
    std::fprintf(output_file, "Database file: %s\n\n", database_name.c_str());
}

}  // namespace

int run_program(const int argc, char** argv) {
    screen = stderr;
    if (argc >= 5) {
        FILE* const console = std::fopen(argv[4], "w");
        if (console == nullptr) {
            std::fprintf(stderr, "ERROR: Can't open console output file, %s.\n", argv[4]);
            return 1;
        }
        screen = console;
    }
    FILE* const console = screen;
    engine_options options;
    options.console = console;
    options.default_selected_file = true;
    std::string refused;
    const engine_handle e = create_engine(refused, options);
    catch_stop_signals();
    int exit_code = 0;
    try {
        print_banner();
        std::string input_name;
        std::string database_name;
        open_files(argc, argv, input_name, database_name);
        // The engine reads from the streams opened here and writes into this output file.
        FILE* const output = output_file;
        engine_streams streams;
        streams.output = output;
        FILE* const database = database_file;
        database_file = nullptr;
        exit_code = load_database_stream(*e, database, database_name, streams).status;
        std::fclose(database);
        if (exit_code == engine_complete) {
            FILE* const input = input_file;
            exit_code = run_input_stream(*e, input, input_name, streams).status;
            std::fclose(input);
        }
        output_file = output;
    } catch (const stop_run&) {
        exit_code = 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(screen, "ERROR: NULL pointer returned from malloc or realloc.\n");
        std::fprintf(screen, "ERROR: Program terminating.\nStopping.\n");
        if (output_file != nullptr) {
            std::fprintf(output_file, "ERROR: NULL pointer returned from malloc or realloc.\n");
            std::fprintf(output_file, "ERROR: Program terminating.\nStopping.\n");
        }
        exit_code = 1;
    } catch (const std::exception& e) {
        // The engine turns library failures of a run into messages itself; one that escapes
        // from opening the files still ends with a message and a failing exit code, not an
        // abort.
        const std::string text =
            format_message("Program terminating: internal error, %s.", e.what());
        std::fprintf(screen, "ERROR: %s\nStopping.\n", text.c_str());
        if (output_file != nullptr) {
            std::fprintf(output_file, "ERROR: %s\nStopping.\n", text.c_str());
        }
        exit_code = 1;
    }
    screen = console;
    report_message_counts();
    close_all_files();
    return exit_code;
}

}  // namespace vorlian
