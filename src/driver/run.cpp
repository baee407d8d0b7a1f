// The console program: start-up, the banner and the files; the engine reads the database and
// runs the simulations.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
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

// What the first data line of the input file says about the database.
struct database_keyword {
    std::optional<std::string> name;  // the name after DATABASE; none without a name
    bool missing_name = false;        // DATABASE was given without a name
    input_position where;             // the DATABASE line, for the missing-name warning
};

// Reads the first data line of the input file; a DATABASE keyword there names the database.
database_keyword database_from_keyword(const std::string& input_name) {
    start_input_file(input_file, input_name);
    const int cls = read_input_line(input_file);
    database_keyword found;
    if (cls == line_keyword && next_keyword == keyword_database) {
        std::size_t pos = 0;
        std::string word;
        next_word(line, pos, word);
        std::string rest = line.substr(pos);
        if (trim_white_space(rest) == word_empty) {
            found.missing_name = true;
            found.where = current_input;
        } else {
            found.name = rest;
        }
    }
    line.clear();
    line_save.clear();
    next_keyword = -1;
    // Messages about opening the files that follow concern no line of the input.
    current_input = input_position{};
    return found;
}

// The input's name in messages: "-" is standard input.
std::string shown_input_name(const std::string& input_name) {
    return input_name == "-" ? "standard input" : input_name;
}

bool file_exists(const std::string& name) {
    FILE* const f = std::fopen(name.c_str(), "r");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

// The file a DATABASE keyword names: a relative name is looked up in the current folder and,
// when no such file is there, in the input file's folder, so that an input runs the same from
// its own folder and from anywhere else.
std::string locate_keyword_database(const std::string& name, const std::string& input_name) {
    if (name.empty() || name[0] == '/' || file_exists(name)) {
        return name;
    }
    const std::size_t slash = input_name.find_last_of('/');
    if (slash == std::string::npos || input_name == "-") {
        return name;
    }
    const std::string beside_input = input_name.substr(0, slash + 1) + name;
    return file_exists(beside_input) ? beside_input : name;
}

// Standard input copied into a temporary file, which can be read twice (the DATABASE
// look-ahead, then the run). Null when no temporary file can be made.
FILE* copy_standard_input() {
    FILE* const copy = std::tmpfile();
    if (copy == nullptr) {
        return nullptr;
    }
    char buffer[1 << 14];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        if (std::fwrite(buffer, 1, count, copy) != count) {
            std::fclose(copy);
            return nullptr;
        }
    }
    std::rewind(copy);
    return copy;
}

// Names and opens the input, output, log and database files; `input_name` and
// `database_name` receive the names used. The name "-" is standard input for the input and
// standard output for the output. No file the run writes may be the input or the database:
// such a name is refused before the file is touched.
void open_files(const int argc, char** argv, std::string& input_name, std::string& database_name) {
    clear_kept_files();
    if (argc >= 2) {
        input_name = argv[1];
    }
    if (input_name == "-") {
        input_file = copy_standard_input();
        if (input_file == nullptr) {
            report_error("Can't read standard input.", true);
        }
    } else {
        input_file = open_named_file("Name of input file?", input_name, "r", argc >= 2);
    }
    std::fprintf(screen, "Input file: %s\n\n", input_name.c_str());
    keep_from_writing(input_file, input_name, "input");

    // The database is known before the output is opened, so that an output name that is the
    // database is refused before it truncates the database.
    const database_keyword keyword = database_from_keyword(shown_input_name(input_name));
    if (input_name == "-") {
        std::rewind(input_file);
    } else {
        std::fclose(input_file);
        input_file = std::fopen(input_name.c_str(), "r");
    }
    input_stream = nullptr;

    database_name = find_default_database();
    if (keyword.name) {
        database_name = locate_keyword_database(*keyword.name, input_name);
    } else if (argc >= 4) {
        database_name = argv[3];
    }
    keep_from_writing(nullptr, database_name, "database");

    std::string output_name = input_name == "-" ? "-" : default_output_name(input_name);
    if (argc >= 3) {
        output_name = argv[2];
    }
    if (output_name == "-") {
        output_file = stdout;
    } else {
        output_file = open_named_file("Name of output file?", output_name, "w", argc >= 2);
    }
    output_file_name = output_name == "-" ? "standard output" : output_name;
    // Buffered, and flushed at every heading, message and checkpoint (the end of every
    // simulation, initial calculation, reaction step and shift) and when the run stops, so
    // the file holds every completed step while costing a write per step, not per number.
    // setvbuf must come before any output on the stream. The buffer is given: without one
    // the library would use the file system's block size (4 KiB), five writes per result.
    static char output_buffer[1 << 16];
    std::setvbuf(output_file, output_buffer, _IOFBF, sizeof output_buffer);
    std::fprintf(screen, "Output file: %s\n\n", output_name.c_str());

    if (const char* const role = kept_file_role("vorlian.log")) {
        report_error(
            format_message("File vorlian.log is the %s file of this run; it is not overwritten.",
                           role),
            true);
    }
    log_file = std::fopen("vorlian.log", "w");
    if (log_file == nullptr) {
        report_error("Can't open log file, vorlian.log.", true);
    }

    if (keyword.missing_name) {
        current_input = keyword.where;
        report_warning("DATABASE file name is missing; default database will be used.");
        current_input = input_position{};
    }
    if (input_file == nullptr) {
        report_error("Can't reopen input file.", true);
    }
    if (argc >= 4 && keyword.name) {
        report_warning(
            "Database file from DATABASE keyword is used; command line argument ignored.");
    }
    database_file = open_named_file("Name of database file?", database_name, "r", argc >= 2);
    // A database named at the prompt may be the output just created: reading it would read
    // the run's own output without end.
    struct stat database_info {};
    struct stat output_info {};
    if (fstat(fileno(database_file), &database_info) == 0 &&
        fstat(fileno(output_file), &output_info) == 0 &&
        database_info.st_dev == output_info.st_dev && database_info.st_ino == output_info.st_ino) {
        report_error(format_message("File %s is the output file of this run; it cannot be "
                                    "read as the database.",
                                    database_name.c_str()),
                     true);
    }
    keep_from_writing(database_file, database_name, "database");
    std::fprintf(screen, "Database file: %s\n\n", database_name.c_str());

    std::fprintf(output_file, "   Input file: %s\n", input_name.c_str());
    std::fprintf(output_file, "  Output file: %s\n", output_name.c_str());
    std::fprintf(output_file, "Database file: %s\n\n", database_name.c_str());
}

// The text of --help.
void print_usage() {
    std::printf(
        "Usage: vorlian [input [output [database [console]]]]\n"
        "       vorlian --help | --version\n"
        "\n"
        "  input     the input file; - reads standard input. Asked for when not given.\n"
        "  output    the output file; - writes standard output (the console stays on standard\n"
        "            error). Default: the input's name up to its first '.', plus .out.\n"
        "  database  the thermodynamic database. Default: the DATABASE keyword on the first\n"
        "            line of the input (a relative name is looked up in the current folder,\n"
        "            then in the input's folder), else $VORLIAN_DATABASE, else vorlian.dat in\n"
        "            the current folder, beside the program or in its share/vorlian folder.\n"
        "  console   a file for what would go to standard error.\n"
        "\n"
        "Environment: VORLIAN_DATABASE names the default database.\n"
        "The log file vorlian.log is written in the current folder.\n"
        "Exit code: 0 after a complete run, 1 after an error that stops it.\n"
        "Manual: man vorlian, and the docs folder of the sources (docs/README.md).\n");
}

// The text of --version: the version and the database a run without arguments would use.
void print_version() {
    std::printf("vorlian 2.8\n");
    const std::string database = find_default_database();
    std::printf("Database: %s%s\n", database.c_str(), file_exists(database) ? "" : " (not found)");
}

}  // namespace

int run_program(const int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        print_usage();
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "--version") {
        print_version();
        return 0;
    }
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
            exit_code = run_input_stream(*e, input, shown_input_name(input_name), streams).status;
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
    close_all_files();
    // Output that did not reach its file is a failed run, whatever the calculations did.
    return write_error_count > 0 ? 1 : exit_code;
}

}  // namespace vorlian
