// The data0 converter: reads an LLNL data0 thermodynamic data file and writes the default
// database in the input language (database/vorlian.dat).
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vorlian {

// Number of temperatures of a data0 log K grid (0.01, 25, 60, 100, 150, 200, 250, 300 C).
constexpr std::size_t grid_size = 8;

// Temperature at which the data0 grid changes from 1.0132 bar to the pressure of water
// saturation, degrees C; a grid temperature of both parts (0.01 to 100 C, 100 to 300 C).
constexpr double grid_part_boundary = 100.0;

// log10 K on the data0 temperature grid; a NaN marks a temperature without data (500 in data0).
using log_k_grid = std::array<double, grid_size>;

// One species with its coefficient in a reaction or composition.
struct term {
    std::string name;   // species, element or master species name
    double coef = 0.0;  // stoichiometric coefficient or number of atoms
};

// A linear combination of species, kept sorted by name so that output is deterministic.
using linear_sum = std::map<std::string, double>;

// Sections of a data0 file that hold species, minerals and gases.
enum data0_section : int {
    section_none = 0,       // before the first species section
    section_basis = 1,      // strict basis species (no reaction)
    section_auxiliary = 2,  // auxiliary basis species
    section_aqueous = 3,    // other aqueous species
    section_solids = 4,     // minerals and other solids
    section_liquids = 5,    // liquids
    section_gases = 6,      // gases
};

// One species, mineral or gas of a data0 file.
struct data0_entry {
    std::string name;               // name as written in data0, e.g. "CO2(aq)", "Calcite"
    std::string formula;            // second word of the name line, "" when absent
    int section = section_none;     // data0_section holding the entry
    int line_number = 0;            // line of the name in the file, for messages
    double charge = 0.0;            // charge number
    std::vector<term> composition;  // element symbol and atoms per formula unit
    std::vector<term> reaction;     // the other species of its reaction for one mole of the
                                    // entry (which has -1); coef > 0 for products, < 0 for
                                    // reactants
    bool has_reaction = false;      // false for strict basis species
    log_k_grid log_k{};             // log K of that reaction on the grid, NaN = no data
};

// Hard-core diameter of an aqueous species from the "bdot parameters" section.
struct data0_diameter {
    double diameter = 0.0;  // azer0, angstrom
    int flag = 0;           // -1 marks CO2(aq), O2(aq), H2(aq) for the CO2 (Drummond) model
};

// Everything the converter takes from a data0 file.
struct data0_set {
    std::string title;                  // first line, e.g. "data0.com.V8.R6"
    double temperature_min = 0.0;       // lower temperature limit, degrees C
    double temperature_max = 0.0;       // upper temperature limit, degrees C
    log_k_grid temperatures{};          // grid temperatures, degrees C
    log_k_grid dh_a{};                  // Debye-Hueckel A on the grid
    log_k_grid dh_b{};                  // Debye-Hueckel B on the grid, 1/(angstrom sqrt(molal))
    log_k_grid bdot{};                  // b-dot on the grid
    std::array<double, 5> co2_coefs{};  // Drummond (1981) CO2 activity coefficients c0..c4
    log_k_grid eh_log_k{};              // log K of 2 H2O = O2(g) + 4 H+ + 4 e-
    std::map<std::string, data0_diameter> diameters;  // data0 species name -> diameter
    std::map<std::string, double> atomic_weights;     // element symbol -> g/mol
    std::vector<data0_entry> entries;                 // in file order
};

// Parses the text of a data0 file into `data`. Returns false on the first malformed line;
// `message` then names the line number and the problem.
bool read_data0(const std::string& text, data0_set& data, std::string& message);

// ---- Text of data0 files (read_data0.cpp), shared by the readers of the data0 sections.

// The lines of `text`, split at line feeds, with carriage returns removed.
std::vector<std::string> split_lines(const std::string& text);

// The white-space separated words of `text`.
std::vector<std::string> split_words(const std::string& text);

// Reads the whole of `word` as a real; false when it is not one.
bool to_double(const std::string& word, double& value);

bool starts_with(const std::string& text, const std::string& prefix);

// True for a data0 block separator line ("+----").
bool is_separator(const std::string& line);

// `text` without leading and trailing white space.
std::string trimmed(std::string text);

// "data0 line N: problem" for the line at index `index`.
std::string line_message(std::size_t index, const std::string& problem);

// True when `value` marks a grid temperature without data.
bool is_missing(double value);

// ---- Names and formulas -------------------------------------------------------------------

// Rewrites a data0 aqueous species name into a formula the input language parses:
// a trailing "(aq)" is removed and charge suffixes become "+n"/"-n" ("Fe+++" -> "Fe+3",
// "Al13O4(OH)24(7+)" -> "Al13O4(OH)24+7", "Na+" stays). A few species whose data0 name is not
// their formula get their formula (Methane(aq) -> CH4, As(OH)3(aq) -> H3AsO3).
std::string species_formula_from_data0(const std::string& name);

// Element composition of a formula by the rules of the input language: an element is an
// upper-case letter followed by lower-case letters; counts follow elements and parenthesised
// groups; ':' multiplies the rest of the formula (CaSO4:2H2O). A charge suffix is read into
// `charge` ("Fe+3", "SO4-2", "Na+"). Returns false (with `message`) when the text is not a
// formula, e.g. "CO2(aq)".
bool parse_formula(const std::string& formula, linear_sum& composition, double& charge,
                   std::string& message);

// True when `formula` parses to exactly `composition` and `charge` (within 1e-9).
bool formula_matches(const std::string& formula, const std::vector<term>& composition,
                     double charge);

// Builds a formula from an element composition in the given order ("Ba", 1, "C", 1, "O", 3
// gives "BaCO3"), for minerals whose data0 name and formula cannot be parsed.
std::string formula_from_composition(const std::vector<term>& composition);

// Formats a number with at most `digits` significant digits and no trailing zeros, as
// coefficients are written in equations ("2", "0.5", "1.7335").
std::string format_number(double value, int digits);

// Formats a coefficient of the analytical expression with 12 significant digits: rounding
// the coefficients to 6 digits would move log K by up to 0.05, because the terms cancel.
std::string format_coefficient(double value);

// Formats log K at 25 C, rounded to 6 decimals (data0 values have 4; sums with the quarter
// and half coefficients of redox reactions have up to 6).
std::string format_log_k(double value);

// ---- Analytical expression ------------------------------------------------------------------

// The analytical expression log K = A1 + A2 T + A3/T + A4 log10(T) + A5/T^2 (T in kelvin)
// fitted to a grid.
struct log_k_fit {
    int term_count = 0;         // number of terms used (1 = log K at 25 C only)
    std::array<double, 5> a{};  // A1..A5; unused terms are 0
    double log_k_25 = 0.0;      // grid value at 25 C
    double worst_error = 0.0;   // largest |expression - grid| over the grid points with data
    double error_25 = 0.0;      // |expression - grid| at 25 C
};

// Number of grid values with data.
int count_points(const log_k_grid& grid);

// Fits the analytical expression to `grid` at `temperatures_c` (degrees C). The 25 C point is
// a constraint, so the expression reproduces it to rounding; the other points are fitted by
// least squares, and where that leaves a point more than 0.001 from its value, by the discrete
// minimax (Chebyshev) fit, which minimises the largest difference. Five terms for
// six or more points; fewer terms for partial grids (A1 A2 A3 A4 for five points, A1 A3 A4
// for three or four, A1 A3 for two); a grid with only the 25 C value, or a constant one, gives
// term_count 1. Returns false when the 25 C value is missing.
bool fit_log_k(const log_k_grid& grid, const log_k_grid& temperatures_c, log_k_fit& fit);

// log K of the expression at `temperature_k`.
double evaluate_fit(const std::array<double, 5>& a, double temperature_k);

// ---- The database -------------------------------------------------------------------------

// Kinds of activity-coefficient options written for a species.
enum gamma_kind : int {
    gamma_none = 0,  // no option (H2O, e-, surface species, exchange master)
    gamma_llnl = 1,  // -llnl_gamma with the hard-core diameter
    gamma_co2 = 2,   // -co2_llnl_gamma (CO2, O2, H2)
};

// One SOLUTION_MASTER_SPECIES line.
struct database_master {
    std::string element;       // element or valence state, "Fe", "Fe(3)", "Alkalinity"
    std::string species;       // master species, "Fe+3"
    double alk = 0.0;          // alkalinity of one mole of the master species, eq/mol
    std::string gfw_formula;   // formula whose weight converts mass units, "Fe", "HCO3"
    double element_gfw = 0.0;  // gram formula weight of the element (primary lines), g/mol
    bool primary = false;      // element name without valence: the fifth column is written
    std::string data0_name;    // the data0 species behind the master species, "Fe+++"
    bool added = false;        // a valence state added by the converter for a species whose
                               // reaction would otherwise need electrons (listed in the header)
};

// One species of SOLUTION_SPECIES, EXCHANGE_SPECIES or SURFACE_SPECIES, or one phase.
struct database_entry {
    std::string name;                   // species name, or phase name
    std::string formula;                // phases: formula written first in the equation
    std::vector<term> terms;            // the other species of the reaction; species (association
                                        // form): coef > 0 before '=', < 0 after the species;
                                        // phases (dissolution form): coef > 0 after '=', < 0 before
    log_k_grid log_k{};                 // log K of the reaction as written, on the grid
    log_k_fit fit;                      // the expression written with -analytical_expression
    bool fixed_expression = false;      // the expression is a published one, not a fit
    bool table = false;                 // the grid is written with -log_k_table instead of the
                                        // expression, which misses it by more than 0.001
    bool has_range = false;             // -temperature_range is written: the grid has gaps
    double range_low = 0.0;             // lowest temperature of the data, degrees C
    double range_high = 0.0;            // highest temperature of the data, degrees C
    int gamma = gamma_none;             // gamma_kind
    double gamma_a = 0.0;               // hard-core diameter for -llnl_gamma, angstrom
    std::vector<std::string> comments;  // comment lines written above the entry
    std::string source;                 // data0 name, or "" for entries not from data0
};

// Counts reported by the converter.
struct conversion_counts {
    int elements = 0;               // primary master lines (elements, with Alkalinity and E)
    int masters = 0;                // all SOLUTION_MASTER_SPECIES lines
    int species = 0;                // SOLUTION_SPECIES entries
    int phases = 0;                 // PHASES entries
    int exchange_species = 0;       // EXCHANGE_SPECIES entries
    int surface_species = 0;        // SURFACE_SPECIES entries
    int default_diameters = 0;      // species without a data0 diameter, given 4.0 angstrom
    int dropped_no_25c = 0;         // entries of kept elements without a 25 C value
    int dropped_organic = 0;        // organic entries (and cyanide, thiocyanate, CO(aq))
    int dropped_elemental_gas = 0;  // gases made of one element other than O2, H2, N2
    int tables = 0;                 // entries written with their grid (-log_k_table)
    int expressions = 0;            // entries written with -analytical_expression
    int ranges = 0;                 // entries written with -temperature_range
};

// The converted database, ready to be written.
struct database_model {
    std::string source_title;                   // title of the data0 file
    std::string licence;                        // licence text of the data, written in the header
    log_k_grid temperatures{};                  // grid temperatures used for the fits, degrees C
    log_k_grid llnl_temperatures{};             // temperatures written in the LLNL block
    log_k_grid dh_a{};                          // Debye-Hueckel A
    log_k_grid dh_b{};                          // Debye-Hueckel B
    log_k_grid bdot{};                          // b-dot
    std::array<double, 5> co2_coefs{};          // CO2 coefficients
    double temperature_min = 0.0;               // degrees C
    double temperature_max = 0.0;               // degrees C
    std::vector<database_master> masters;       // SOLUTION_MASTER_SPECIES in order
    std::vector<database_entry> species;        // SOLUTION_SPECIES in order
    std::vector<database_entry> phases;         // PHASES in order
    std::vector<std::string> exchange_masters;  // "X  X-" lines
    std::vector<database_entry> exchange_species;  // EXCHANGE_SPECIES in order
    std::vector<std::string> surface_masters;      // "Hfo_s Hfo_sOH" lines
    std::vector<database_entry> surface_species;   // SURFACE_SPECIES in order
    std::vector<std::string> kept_differences;     // header lines: values left as in data0
    std::vector<std::string> dropped_surface;      // surface and exchange reactions left out
    conversion_counts counts;                      // summary
    double worst_round_trip = 0.0;                 // largest |expression - grid| over all entries
    std::string worst_round_trip_entry;            // the entry where it occurs
};

// Builds the database from the parsed data0 set and the licence text of the data: master species,
// species, phases, exchange and surface data, with all names rewritten, reactions in master
// species, corrections applied and log K fitted. Returns false (with `message`) when the data do
// not hold what the database needs (a master species, a balanced reaction, a unique name).
bool convert_data0(const data0_set& data, const std::string& licence, database_model& model,
                   std::string& message);

// The text of vorlian.dat for `model`.
std::string write_database(const database_model& model);

// Reads a whole file into `text`; false when it cannot be opened.
bool read_text_file(const std::string& path, std::string& text);

}  // namespace vorlian
