// Spreadsheet solution input: the SOLUTION_SPREAD block (also SPREAD_SOLUTION and
// SOLUTION_S), which defines many solutions at once from a tab-separated table pasted from a
// spreadsheet: a heading line of column names, an optional line of units and one line per
// solution, with options that set the defaults of the rows that follow.
#pragma once

#include <string>
#include <vector>

#include "chemistry/entities.h"

namespace vorlian {

// Kinds of a field of a tab-separated line, from its first character.
enum spread_field_kind : int {
    field_empty = 0,   // nothing between the tabs
    field_string = 1,  // begins with a letter
    field_number = 2,  // begins with a digit, '-' or '.'
    field_other = 3,   // begins with any other character
};

// One cell of a tab-separated line.
struct spread_field {
    std::string text;                // the cell without leading and trailing white space
    int kind = field_empty;          // a spread_field_kind
    double value = value_not_given;  // strtod of the text for a number field; else the marker
};

// A tab-separated line split into its cells.
struct spread_row {
    std::vector<spread_field> fields;  // one per tab-separated cell, in column order
    int empty_count = 0;               // fields of kind field_empty
    int string_count = 0;              // fields of kind field_string
    int number_count = 0;              // fields of kind field_number
};

// A default isotope ratio of a SOLUTION_SPREAD block. Only the uncertainty is used: it is the
// uncertainty of an isotope column that has no uncertainty column of its own.
struct spread_isotope {
    std::string name;                      // isotope name as written, e.g. 13C or 34S(-2)
    double ratio = 0.0;                    // default ratio (stored, not used)
    double uncertainty = value_not_given;  // default uncertainty; the marker = none
};

// The defaults of the solutions of one SOLUTION_SPREAD block, reset at the start of each block
// and changed by its option lines.
struct spread_defaults {
    double temp_c = 25.0;                  // temperature, degrees Celsius
    double density = 1.0;                  // density, kg/L
    std::string units = "mMol/kgw";        // concentration units, normalised
    std::string redox = "pe";              // default redox couple, canonical form
    double ph = 7.0;                       // pH
    double pe = 4.0;                       // pe
    double mass_water = 1.0;               // mass of water, kg
    std::vector<spread_isotope> isotopes;  // default isotope ratios and uncertainties
};

// Splits `text` (a line cut at its comment) at its tab characters into fields, trims the
// white space around each field and classifies it: a letter first gives a string field, a
// digit, '-' or '.' a number field (value by strtod), nothing an empty field, anything else a
// field of no kind. A line without tabs is one field. Counts the kinds.
spread_row split_spread_row(const std::string& text);

// A column name as the block uses it: every blank removed and every ',' made '_'
// ("Sample id" gives Sampleid, "1,2-DCE" gives 1_2-DCE).
std::string spread_column_name(const std::string& heading);

// The built-in default isotope list that every block starts from: 13C, 13C(4), 13C(-4), 34S,
// 34S(6), 34S(-2), 2H, 18O and 87Sr with their ratios and uncertainties.
std::vector<spread_isotope> default_spread_isotopes();

// Reads a SOLUTION_SPREAD block; the keyword line is in `line`. Option lines set the block's
// defaults; the first other line is the heading; the first data line after it is the units
// line when none of its cells is a number; every other data line defines one solution, read
// cell by cell as the lines of a SOLUTION block. A row's solution replaces one of the same
// number in its slot or is appended; a row without a number is appended with number -1 (the
// consistency pass numbers it). The first solution of a simulation becomes the one in use.
// Input errors are reported and counted in input_error_count; reading goes on. The solution
// table is sorted by number at the end. Returns the class of the line that ended the block
// (line_keyword or line_end_of_file).
int read_solution_spread_block();

// Enters read_solution_spread_block in the keyword table for SOLUTION_SPREAD, SPREAD_SOLUTION
// and SOLUTION_S. Must follow init_input, which empties the table.
void init_spread();

}  // namespace vorlian
