// Output: the printed result blocks and the selected-output file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vorlian {

struct master;
struct species;
struct phase;
struct kinetics;

// One name of a selected-output list with the record it names, resolved when the headings
// are written (null when the name is unknown).
template <typename T>
struct punch_entry {
    std::string name;     // name as written in the block
    T* record = nullptr;  // resolved record; null = unknown
};

// The selected-output settings: one set for the whole run.
struct selected_output_settings {
    bool defined = false;           // a SELECTED_OUTPUT block has been read
    bool headings_pending = false;  // the heading line must be written before the next row
    std::string file_name;          // name of the open file
    FILE* file = nullptr;           // the open file; null = none
    // Identifier columns.
    bool sim = true;
    bool state = true;
    bool soln = true;
    bool dist = true;
    bool time = true;
    bool step = true;
    bool ph = true;
    bool pe = true;
    bool rxn = false;
    bool temp = false;
    bool alk = false;
    bool mu = false;
    bool water = false;
    bool charge_balance = false;
    bool percent_error = false;
    bool osmotic = false;                          // -osmotic_coefficient: column "osmotic"
    bool high_precision = false;                   // 20-wide cells with 12 digits
    bool inverse = true;                           // inverse-modeling columns
    bool user_punch = true;                        // USER_PUNCH columns
    std::vector<punch_entry<master>> totals;       // -totals: element or valence names
    std::vector<punch_entry<species>> molalities;  // -molalities: species
    std::vector<punch_entry<species>> activities;  // -activities: species
    std::vector<punch_entry<phase>> pure_phases;   // -equilibrium_phases: phases
    std::vector<punch_entry<phase>> si;            // -saturation_indices: phases
    std::vector<punch_entry<phase>> gases;         // -gases: gas phases
    std::vector<std::string> kinetics;             // -kinetic_reactants: rate names
    std::vector<std::string> s_s;                  // -solid_solutions: component names
    std::vector<std::string> isotopes;             // -isotopes: isotope-ratio names
    std::vector<std::string> calculate_values;     // -calculate_values: names
};

// Result blocks printed by other folders, called by print_results in their place in the
// sequence; a null entry prints nothing.
struct output_print_hooks {
    int (*user_print)() = nullptr;           // the USER_PRINT program
    int (*solid_solutions)() = nullptr;      // "Solid solutions" block
    int (*surface_composition)() = nullptr;  // "Surface composition" block
    int (*isotopes)() = nullptr;             // initial isotopes, isotope ratios and alphas
};

// Receivers of the selected output besides the file: the engine keeps the table in memory
// with the values unrounded. A null member receives nothing.
struct selected_output_hooks {
    void (*heading)(const std::string& name) = nullptr;  // one heading cell
    void (*number)(double value) = nullptr;              // one number cell of a row
    void (*text)(const std::string& value) = nullptr;    // one text cell of a row
    void (*end_line)(bool heading_line) = nullptr;       // the end of the heading line or of a row
};

// Global state
extern int pr_all;  // all-results switch: no result is printed while 0; 1 at start
extern output_print_hooks print_hooks;     // set by the folders that print those blocks
extern selected_output_settings punch;     // defaults at start; persists across simulations
extern selected_output_hooks punch_hooks;  // all null at start; set by the engine
extern bool punch_default_file;  // a block without -file opens "selected.out"; true at start,
                                 // cleared by the engine, whose table takes those rows
extern std::vector<std::string> user_punch_headings;  // -headings of USER_PUNCH; empty at start
extern int user_punch_column;
extern void (*user_punch_row)();  // runs the USER_PUNCH program for a row; null = none  // PUNCH
                                  // items written in the current row; 0 at the row start

// Reads a SELECTED_OUTPUT block (and its synonyms). Returns the class of the line that ended
// it. Opens "selected.out" at the end when no file is open.
int read_selected_output_block();

// Writes the heading line when selected output is defined, the punch switch is on and a new
// block asked for headings; resolves the list names, warning about unknown ones.
void write_selected_output_headings();

// Writes one row of the current calculation result.
void write_selected_output_row();

// Writes the results of the current calculation to the output file, block by block, as the
// PRINT switches say. Returns 1. Sorts the species list into print order first.
int print_results();

// The single blocks (each returns 1; nothing is printed while its switch is off).
int print_entities_in_use();
int print_mixture();
int print_irreversible_reaction();
// "Kinetics": the kinetic reactants of a reaction step (working copy -2, or the cell's in
// advection and transport) with the moles changed in the step and those left.
int print_kinetic_reactants();
// "Gas phase": the gas phase in use with its total pressure, volume and, per gas, log P, P
// and the moles before and after. Also sets the total moles and volume of a fixed-pressure
// phase and zeroes the partial pressure of gases whose phase is not in the model.
int print_gas_composition();
int print_phase_assemblage();
int print_exchange_composition();
int print_solution_composition();
int print_redox_couples();
int print_species_distribution();
int print_saturation_table();

// Time of kinetics `k` summed over batch steps 1 to `step` with incremental reactions, s:
// a list of times repeats its last entry; n equal parts of one time give step x time / n,
// at most the time; 0 without times.
double incremented_kinetic_time(const kinetics& k, int step);

// Whether selected-output lines go anywhere: a file is open or the engine keeps the table.
bool punch_output_open();

// Write one heading cell, one number cell in the e-format of the rows (width 12, or 20 with
// high precision), and the end of a heading line or row, to the file and the hooks. Used by
// the writers of columns owned by other folders (inverse modeling).
void punch_heading_cell(const std::string& text);
void punch_number_cell(double value);
void punch_end_line(bool heading_line);

// Writes one USER_PUNCH cell (called by the BASIC PUNCH statement) and advances the column.
// `text` is the cell as formatted for the file; `number` is the unrounded value of a number
// (null for a string), which the engine's table keeps.
void punch_user_cell(const std::string& text, const double* number);

// Whether an isotope ratio or a calculated value of that name is defined (false until those
// definitions are part of the program).
bool isotope_ratio_defined(const std::string& name);
bool calculate_value_defined(const std::string& name);

// Sets every global of the output folder to its start value.
void init_output();

// ---- USER_PUNCH and USER_PRINT (output/user_programs.cpp)

// Read the USER_PUNCH and USER_PRINT blocks: options -start and -end (and -headings for
// USER_PUNCH, whose block empties the heading list first); every other line is a program
// line. The first program line of the block, or after -start or -end, replaces the stored
// program. Unknown options are counted input errors. Return the class of the line that
// ended the block.
int read_user_punch_block();
int read_user_print_block();

// The lines of the USER_PUNCH program, each preceded by ';' (as written in the block); empty
// when there is none.
const std::string& user_punch_text();

// The lines of the USER_PRINT program, as user_punch_text gives those of USER_PUNCH.
const std::string& user_print_text();

// Runs the USER_PUNCH program for the current selected-output row (the user_punch_row hook);
// its PUNCH items become the row's user columns. Translates a new definition first. Nothing
// happens without a program. A BASIC failure stops the run ("Fatal Basic error in
// USER_PUNCH.").
void run_user_punch();

// Runs the USER_PRINT program under the heading "User print" and ends it with an empty line
// (the print_hooks.user_print hook), when the PRINT -user_print switch is on and a program
// exists. The kinetics in use are looked up for the program and restored afterwards. A BASIC
// failure stops the run ("Fatal Basic error in USER_PRINT."). Returns 1.
int run_user_print();

// Forgets both programs, enters the two block readers in keyword_readers and sets the
// user_punch_row and print_hooks.user_print hooks. Call after init_input and init_output.
void init_user_programs();

}  // namespace vorlian
