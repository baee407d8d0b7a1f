// Isotopes and calculated values: the minor isotopes declared by ISOTOPES, the named values
// computed by BASIC programs (CALCULATE_VALUES), the ones named as isotope ratios
// (ISOTOPE_RATIOS) or fractionation factors (ISOTOPE_ALPHAS), the expansion of the isotope
// ratios of solutions to one entry per valence state, the moles of each isotope of an initial
// solution, and the listings of isotopes, ratios and alphas.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/basic.h"

namespace vorlian {

struct analysis_entry;
struct element;
struct master;
struct solution;

// Marks a calculated value, isotope ratio or alpha that has not been evaluated.
constexpr double undefined_value = -9999.999;

// One isotope of an element: the major isotope is the element itself, a minor isotope is a
// bracketed master species such as [13C].
struct master_isotope {
    std::string name;                   // element (major) or minor-isotope master name
    struct master* master = nullptr;    // master species of the same name (minor only)
    struct element* element = nullptr;  // element of the major isotope
    std::string units;                  // permil, pct, pmc, tu or pci/l (any case)
    double standard_ratio = 0.0;        // isotope ratio of the standard
    double composition = 0.0;           // composition of the current solution, in `units`
    double moles = 0.0;                 // moles of this isotope in the current solution
    bool is_minor = false;              // a minor isotope (not the element itself)
};

// A named value computed by a BASIC program after every calculation.
struct calculate_value {
    std::string name;                // name as written
    double value = undefined_value;  // result of the last evaluation
    std::string program_text;        // program lines, each preceded by ';'
    bool newly_defined = true;       // the program must be translated before it runs
    bool is_calculated = false;      // `value` belongs to the current calculation
    basic_program program;           // the translated program
};

// A calculated value that is the ratio of a minor isotope to its major isotope.
struct isotope_ratio {
    std::string name;                         // name of the calculated value
    std::string isotope;                      // the minor isotope (a master_isotope name)
    double ratio = undefined_value;           // the calculated ratio
    double ratio_in_units = undefined_value;  // the ratio in the isotope's units
};

// A calculated value that is an isotope fractionation factor.
struct isotope_alpha {
    std::string name;                             // name of the calculated value
    std::optional<std::string> named_expression;  // log K expression of the same alpha
    double value = undefined_value;               // the calculated alpha
};

// Global state
// Definitions are kept for the whole run; all empty at start (init_isotopes).
extern std::vector<std::unique_ptr<master_isotope>> master_isotope_table;      // in input order
extern std::unordered_map<std::string, master_isotope*> master_isotope_map;    // exact name
extern std::vector<std::unique_ptr<calculate_value>> calculate_value_table;    // in input order
extern std::unordered_map<std::string, calculate_value*> calculate_value_map;  // lower case
extern std::vector<std::unique_ptr<isotope_ratio>> isotope_ratio_table;        // in input order
extern std::unordered_map<std::string, isotope_ratio*> isotope_ratio_map;      // lower case
extern std::vector<std::unique_ptr<isotope_alpha>> isotope_alpha_table;        // in input order
extern std::unordered_map<std::string, isotope_alpha*> isotope_alpha_map;      // lower case
// Some minor isotope of the current initial solution has positive moles; set by
// calculate_isotope_moles, cleared by calculations that are not initial solutions; false.
extern bool minor_isotopes_present;

// Empties the tables, clears minor_isotopes_present, enters the four block readers in
// keyword_readers, registers the consistency steps and sets the solver and print hooks.
// Call after init_input, init_consistency, init_output and init_solver.
void init_isotopes();

// ---- Block readers (isotopes/isotope_input.cpp). Each returns the class of the line that
// ended the block; input errors are reported with the line and counted.

// ISOTOPES: element lines, -isotope name units standard_ratio, -total_is_major (obsolete).
int read_isotopes_block();
// CALCULATE_VALUES: a name line, then program lines; -start and -end.
int read_calculate_values_block();
// ISOTOPE_RATIOS: lines "name isotope".
int read_isotope_ratios_block();
// ISOTOPE_ALPHAS: lines "name [named_expression]".
int read_isotope_alphas_block();

// ---- Stores and finders. A store returns the record of `name`: a new one when absent; the
// existing one, unchanged when `replace` is false, reset in place (name as written) when it is
// true. A calculated value that is reset loses its program. Never null.
master_isotope* master_isotope_store(const std::string& name, bool replace);
calculate_value* calculate_value_store(const std::string& name, bool replace);
isotope_ratio* isotope_ratio_store(const std::string& name, bool replace);
isotope_alpha* isotope_alpha_store(const std::string& name, bool replace);

// Finders: the record of `name` (exact for isotopes, any case for the others), or null.
master_isotope* master_isotope_search(const std::string& name);
calculate_value* calculate_value_search(const std::string& name);
isotope_ratio* isotope_ratio_search(const std::string& name);
isotope_alpha* isotope_alpha_search(const std::string& name);

// ---- Consistency steps (isotopes/isotope_steps.cpp); each reports and counts its errors.

// Binds every minor isotope to the master species of its name and marks that master species
// as an isotope ("Did not find master species for isotope, %s").
void consistency_isotope_masters();
// Replaces the isotope ratios of every newly defined solution by one entry per valence state
// of each element (an element's ratio applies to all its valence states), sorted by element
// name ignoring case, then by isotope number.
void consistency_solution_isotopes();
// Checks that each isotope ratio names an isotope with a master species and is a calculated
// value.
void consistency_isotope_ratios();
// Checks that each alpha is a calculated value and that its named expression exists.
void consistency_isotope_alphas();

// ---- Calculations.

// The initial-solution setup stores the composition of a minor-isotope analysis line here.
void store_isotope_ratio(const analysis_entry& entry, master& isotope);

// Moles of every isotope of the solution from the isotopic compositions and the element totals
// of the current (converged) model: major moles m and minor moles from m (permil), from the
// element total (pct, pmc) or from the moles of water (tu, pci/l), iterated until they add up
// to the element total. Minor isotope moles become the totals of their master species and
// of the solution's lines of that name. Sets minor_isotopes_present. Warns when an element
// with isotopes has no moles; unknown units are counted input errors; no convergence within
// KNOBS -iterations stops the run.
void calculate_isotope_moles(solution& sol);

// Fills the `total` of each expanded isotope entry of a solution just stored from the model:
// the current total of its valence-state master species, except that H(1) takes the moles of
// hydrogen of the water (2 x mass of water / kg per mole of water) and O(-2) the moles of
// oxygen of the water. Entries without master species keep their total. To be called when a
// calculated solution is stored.
void store_isotope_totals(solution& sol);

// A ratio `x` of `isotope` in the isotope's units: permil (x/R_std - 1) * 1000, pct and pmc
// x/R_std * 100, tu and pci/l x/R_std. Other units stop the run.
double convert_isotope(const master_isotope& isotope, double x);

// Runs every calculated value's program in order of definition and takes the value of its
// SAVE; then the isotope ratios and alphas take their values. A BASIC failure or a program
// without SAVE stops the run.
void calculate_values();

// The hook called at the end of every solution-totals step: isotope moles of an initial
// solution, then calculate_values.
void isotopes_after_totals();

// The value of a calculated value for the BASIC function CALC_VALUE. An unknown name or a
// value not yet calculated in this round is a counted error and gives -9999.999.
double calc_value_lookup(const std::string& name);

// Values for the selected-output columns I_ (the ratio in the isotope's units) and V_;
// -9999.999 when undefined or not calculated.
double isotope_ratio_output(const std::string& name);
double calculate_value_output(const std::string& name);

// ---- Listings (print_hooks.isotopes). Each returns 1 and prints nothing unless its PRINT
// switch and the all-results switch are on.
int print_initial_isotopes();
int print_isotope_ratios();
int print_isotope_alphas();
// The three in order.
int print_isotopes();

}  // namespace vorlian
