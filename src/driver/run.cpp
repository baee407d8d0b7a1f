// Start-up, the banner, the simulation loop and the end of the run.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "chemistry/chemistry.h"
#include "driver/driver.h"
#include "driver/internal.h"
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
std::optional<std::string> database_from_keyword() {
    input_stream = input_file;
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
    return name;
}

void open_files(const int argc, char** argv) {
    std::string input_name;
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
    // Unbuffered from the first write on, so that everything written so far is in the file
    // whenever the run stops; setvbuf must come before any output on the stream.
    std::setvbuf(output_file, nullptr, _IONBF, 0);
    std::fprintf(screen, "Output file: %s\n\n", output_name.c_str());

    log_file = std::fopen("vorlian.log", "w");
    if (log_file == nullptr) {
        report_error("Can't open log file, vorlian.log.", true);
    }

    const std::optional<std::string> keyword_name = database_from_keyword();
    std::fclose(input_file);
    input_file = std::fopen(input_name.c_str(), "r");
    input_stream = nullptr;
    if (input_file == nullptr) {
        report_error("Can't reopen input file.", true);
    }

    std::string database_name = default_database_name();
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

void run_simulations() {
    simulation_number = 0;
    print_heading("Reading data base.", true);
    input_stream = database_file;
    reading_database = true;
    read_simulation();
    reading_database = false;
    std::fclose(database_file);
    database_file = nullptr;
    // A database read with errors would give results from half-read data: stop here.
    stop_if_input_errors();
    show_status(0);

    input_stream = input_file;
    simulation_number = 1;
    print_heading(format_message("Reading input data for simulation %d.", simulation_number), true);
    while (read_simulation() != -1) {
        if (title && pr.headings) {
            print_heading("TITLE", true);
            std::fprintf(output_file, "%s\n\n", title->c_str());
        }
        run_consistency_pass();
        run_initial_calculations();
        run_batch_reactions();
        run_inverse_modeling();
        if (advection_requested) {
            print_heading("Beginning of advection calculations.", true);
            run_advection();
        }
        if (transport_requested) {
            print_heading("Beginning of transport calculations.", true);
            run_transport();
        }
        print_heading("End of simulation.", true);
        ++simulation_number;
        print_heading(format_message("Reading input data for simulation %d.", simulation_number),
                      true);
    }
    if (pr.status) {
        show_status(0, "\nDone.");
        std::fprintf(screen, "\n");
    }
    print_heading("End of run.", true);
    std::fprintf(screen, "\nEnd of Run.\n");
}

}  // namespace

std::string default_database_name() {
    const char* const from_environment = std::getenv("VORLIAN_DATABASE");
    if (from_environment != nullptr) {
        return from_environment;
    }
    return installed_database_name();
}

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
    int exit_code = 0;
    try {
        print_banner();
        init_all();
        open_files(argc, argv);
        run_simulations();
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
    }
    close_all_files();
    return exit_code;
}

}  // namespace vorlian
