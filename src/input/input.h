// Input reading: the logical-line reader, the keyword table and dispatch, option matching,
// the shared value readers, and the control blocks TITLE, KNOBS and PRINT, which fill the run
// settings of settings/settings.h.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "support/support.h"

namespace vorlian {

// Classes of a logical line.
enum line_class : int {
    line_end_of_file = -1,
    line_data = 1,
    line_empty = 2,
    line_keyword = 3,
    line_option = 8,
};

// Results of get_option besides an option's index (0 or more).
enum option_result : int {
    option_end_of_file = -1,
    option_keyword = -2,
    option_unrecognised = -3,
    option_none = -4,
};

// Indices of the keyword table.
enum keyword_index : int {
    keyword_eof = 0,
    keyword_end = 1,
    keyword_solution_species = 2,
    keyword_solution_master_species = 3,
    keyword_solution = 4,
    keyword_phases = 5,
    keyword_pure_phases = 6,
    keyword_reaction = 7,
    keyword_mix = 8,
    keyword_use = 9,
    keyword_save = 10,
    keyword_exchange_species = 11,
    keyword_exchange_master_species = 12,
    keyword_exchange = 13,
    keyword_surface_species = 14,
    keyword_surface_master_species = 15,
    keyword_surface = 16,
    keyword_reaction_temperature = 17,
    keyword_inverse_modeling = 18,
    keyword_gas_phase = 19,
    keyword_transport = 20,
    keyword_debug = 21,
    keyword_selected_output = 22,
    keyword_select_output = 23,
    keyword_knobs = 24,
    keyword_print = 25,
    keyword_equilibrium_phases = 26,
    keyword_equilibria = 27,
    keyword_equilibrium = 28,
    keyword_pure = 29,
    keyword_title = 30,
    keyword_comment = 31,
    keyword_advection = 32,
    keyword_kinetics = 33,
    keyword_incremental_reactions = 34,
    keyword_incremental = 35,
    keyword_rates = 36,
    keyword_solution_s = 37,
    keyword_user_print = 38,
    keyword_user_punch = 39,
    keyword_solid_solutions = 40,
    keyword_solid_solution = 41,
    keyword_solution_spread = 42,
    keyword_spread_solution = 43,
    keyword_selected_out = 44,
    keyword_select_out = 45,
    keyword_user_graph = 46,
    keyword_llnl_aqueous_model_parameters = 47,
    keyword_llnl_aqueous_model = 48,
    keyword_database = 49,
    keyword_named_analytical_expression = 50,
    keyword_named_analytical_expressions = 51,
    keyword_named_expressions = 52,
    keyword_named_log_k = 53,
    keyword_isotopes = 54,
    keyword_calculate_values = 55,
    keyword_isotope_ratios = 56,
    keyword_isotope_alphas = 57,
    keyword_pitzer_parameters = 58,
    keyword_count = 59,
};

// A block reader is called with the keyword line in the buffers and returns after it has read
// the line that ends the block (a keyword line or the end of the input); it returns that
// line's class.
using keyword_reader = int (*)();

// Global state
extern std::string line;       // current logical line cut at its first '#'; kept between reads
extern std::string line_save;  // the same logical line exactly as read, comment included
extern int next_keyword;       // keyword index of the last keyword line; -1 after others; 0 at eof
extern int last_line_class;    // class of the most recent line read
extern bool database_allowed;  // DATABASE may still be given; true at start, cleared for good
extern bool reading_database;  // the database file is being read
extern std::vector<std::string> keyword_names;  // the 58 keyword names, lower case, by index
extern const char* const keyword_table_names[keyword_count];  // the same, as constant text
extern keyword_reader keyword_readers[keyword_count];  // reader per keyword; null = skip block
extern int keyword_blocks_read[keyword_count];         // blocks read per keyword since init_input
                                                       // (database and input); zeros at start
// The largest count the input may ask for (cells, shifts, repeats, steps, numbers in a range):
// far beyond any real column, small enough that memory and time stay bounded. The fuzz
// harness lowers it; init_input sets it to max_input_count.
extern int input_count_limit;

// Whether a keyword's block holds thermodynamic data (the database blocks: species, master
// species, phases, named expressions, the b-dot model tables) or only marks the structure
// (END, the end of the file, DATABASE). Every other block fills state of one run.
bool is_database_keyword(int index);

// Number of database blocks (is_database_keyword, not counting END and the end of the file)
// read since init_input.
long database_blocks_read();

// Makes `stream` the input_stream and starts counting its physical lines from 1;
// `file_name` names it in the location lines of messages (current_input).
void start_input_file(FILE* stream, const std::string& file_name);

// Reads logical lines from `stream` until one holds more than white space and comment; fills
// `line` and `line_save`, keeps current_input (the line's first physical line and its text)
// and classifies it. At the end of the stream returns line_end_of_file
// and sets next_keyword to 0. A read error is a stopping error.
int read_input_line(FILE* stream);

// The line reader of every block: reads from input_stream, echoes into the output file as the
// PRINT -echo_input switch says, and enforces whether end of file and keyword lines may end
// the block here (`context` names the block in messages). Returns the line class.
int read_data_line(const char* context, bool allow_eof, bool allow_keyword, bool echo);

// Reads the next line of a block and matches an option line against `options` (lower-case
// names without the dash, matched by prefix in list order). Returns the option's index, or
// option_end_of_file, option_keyword, option_unrecognised (reported and counted) or
// option_none (a data line; its first word equals no entry). `next_char` receives the position
// in `line` where the caller goes on parsing.
int get_option(const std::vector<std::string>& options, std::size_t& next_char);

// Reads the data blocks of one simulation, up to END or the end of the input. Returns -1 when
// the input ends before any keyword, else 1. Resets the per-simulation state first.
int read_simulation();

// Called at the start of read_simulation to reset the state of other folders (USE and SAVE,
// the last model, ...). Folders append their reset functions here from their init functions.
extern std::vector<void (*)()> simulation_resets;

// Index of a keyword name (any case), or -1.
int keyword_lookup(const std::string& word);

// Shared value readers. Input errors are reported and counted in input_error_count.

// The next word of `text` from `pos`: none gives `default_value`, a word beginning with 'F' or
// 'f' gives false, any other word true.
bool read_true_false(const std::string& text, std::size_t& pos, bool default_value);
bool read_true_false(const std::string& text, bool default_value);

// Reads words as reals until the text ends or a word is not a number; `pos` is left before
// that word.
std::vector<double> read_real_list(const std::string& text, std::size_t& pos);

// The start value of input_count_limit.
constexpr int max_input_count = 10000000;

// Reads the integer at the start of `word` and checks it lies in [min, max]. Out of range is
// an input error naming `what` (an option such as "-cells", with its block) and the bounds,
// followed by the input line; input_error_count is increased. Returns what read_int_within
// returned; `value` is set only on int_read_ok. A word that is no integer reports nothing.
int_read read_bounded_int(const std::string& word, int min, int max, const char* what, int& value);

// Reads words as integers until the text ends or a word is not an integer. With `positive`,
// values below 1 are kept but reported.
std::vector<int> read_int_list(const std::string& text, std::size_t& pos, bool positive);

// As read_int_list, and a word n-m appends n, n+1, ..., m; appends to `list`. Returns false
// when an error was reported.
bool read_int_range_list(const std::string& text, std::size_t& pos, bool positive,
                         std::vector<int>& list);

// Each word must begin with 't' or 'f'; otherwise "Expected TRUE or FALSE." and reading stops.
std::vector<bool> read_true_false_list(const std::string& text, std::size_t& pos);

// log K after an optional '='. Returns false ("Expecting log k.") when no number is read.
bool read_log_k_value(std::string text, double& value);

// Reaction enthalpy after an optional '=', with an optional unit word; stored in kJ/mol.
// `units` receives 0 kcal, 1 cal, 2 kJ, 3 J.
bool read_delta_h_value(std::string text, double& value, int& units);

// Up to five analytical-expression coefficients; missing ones are 0.
bool read_analytic_terms(const std::string& text, double* coefficients);

// Parses a numbered block's keyword line: "KEYWORD n-m description". Without a number both
// numbers are 1 and the description starts after the keyword.
bool read_number_range(const std::string& text, int& user_number, int& user_number_end,
                       std::string& description);

// The control blocks.
int read_title_block();
int read_knobs_block();
int read_print_block();
int read_incremental_reactions_block();

// Sets every global of the input folder to its start value and builds the keyword table.
// Block readers of other folders are entered in keyword_readers here.
void init_input();

}  // namespace vorlian
