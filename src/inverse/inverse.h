// Inverse modeling: the INVERSE_MODELING definitions, the linear mass-balance problem built
// from them, the search for models (sets of phases and solutions that explain the final
// solution within the uncertainties) and the printed and punched results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "solver/cl1.h"

namespace vorlian {

struct master;
struct phase;

// One element or valence state to balance.
struct inverse_balance {
    std::string name;                   // as read, "(+" replaced by "("; empty in the full list
    struct master* master = nullptr;    // master species of the balance
    std::vector<double> uncertainties;  // per solution: > 0 relative, < 0 absolute (mol), 0 fixed
};

// An isotope ratio of a phase.
struct inverse_phase_isotope {
    double isotope_number = 0.0;       // mass number, e.g. 13
    std::string element_name;          // element, e.g. C
    double ratio = 0.0;                // isotopic composition of the element in the phase
    double ratio_uncertainty = 0.0;    // its uncertainty
    struct master* master = nullptr;   // the element's primary master species
    struct master* primary = nullptr;  // the same
    double coef = 0.0;                 // atoms of the element in the phase's formula
};

// A phase that may react.
struct inverse_phase {
    std::string name;               // name as written
    struct phase* phase = nullptr;  // the phase (consistency step)
    int direction = 0;              // 0 both ways, +1 dissolve only, -1 precipitate only
    bool forced = false;            // always added when ranges are calculated
    std::vector<inverse_phase_isotope> isotopes;  // sorted by element (no case), then number
};

// An isotope to balance, one per element.
struct inverse_isotope {
    double isotope_number = 0.0;  // mass number
    std::string element_name;     // element without valence, e.g. C
};

// Uncertainties of one isotope ratio, per solution.
struct isotope_uncertainty {
    std::string name;                   // name as written after the number, e.g. C or C(4)
    double isotope_number = 0.0;        // mass number
    std::vector<double> uncertainties;  // per solution in order; may be shorter or empty
};

// One INVERSE_MODELING definition.
struct inverse {
    int user_number = 1;                       // number of the definition
    std::string description;                   // title from the keyword line
    bool newly_defined = true;                 // defined in this simulation and not yet calculated
    bool minimal = false;                      // search for minimal models only (-minimal)
    bool range = false;                        // compute the range of every transfer (-range)
    double range_limit = 1000.0;               // magnitude of the target of a range calculation
    double tolerance = 1e-10;                  // tolerance of the linear-programming solver
    std::vector<double> uncertainties{0.05};   // default relative uncertainty, per solution
    std::vector<double> ph_uncertainty{0.05};  // pH uncertainty, pH units, per solution
    double uncertainty_water = 0.0;            // uncertainty of the moles of water
    bool mineral_water = true;                 // water of phase reactions enters the water balance
    bool has_carbon = false;                   // C(4) is among the balances (consistency step)
    std::vector<inverse_balance> balances;     // as read, then the full list
    std::vector<int> solutions;                // solution numbers; the last is the final solution
    std::vector<bool> force_solutions;         // per solution: always added in range calculations
    std::vector<inverse_phase> phases;         // phases that may react
    int redox_count = 0;                       // valence-state balances needing a redox column
    std::vector<inverse_isotope> isotopes;     // isotopes to balance
    std::vector<isotope_uncertainty> isotope_uncertainties;  // isotope-ratio uncertainties
    std::vector<double> dalk_dph;  // per solution: d(alkalinity)/d(pH), eq per pH unit
    std::vector<double> dalk_dc;   // per solution: d(alkalinity)/d(C(4)), eq/mol
};

// An isotope unknown of a calculation: one valence state of an isotope to balance (or the
// element itself when it has no valence states). Its epsilon adjusts the ratio of that
// valence state in each solution.
struct isotope_unknown {
    double isotope_number = 0.0;       // mass number
    std::string element_name;          // valence-state name, e.g. C(4), or the element
    struct master* master = nullptr;   // the valence-state (or element) master species
    struct master* primary = nullptr;  // the element's primary master species
};

// The linear problem of one definition. Columns: solution fractions, phase transfers, redox
// transfers, balance epsilons, pH epsilons, the water epsilon, isotope-ratio epsilons of the
// solutions and of the phases; rows: objective rows (one per weighted epsilon), equalities
// (mass balances, water, final fraction, charge, alkalinity, isotope balances), inequalities
// (uncertainty bounds). Each row has `max_col` entries, the right-hand side at
// index `count_unknowns`.
struct inverse_problem {
    int col_phases = 0;                 // first phase column
    int col_redox = 0;                  // first redox column
    int col_epsilon = 0;                // first balance-epsilon column
    int col_ph = 0;                     // first pH-epsilon column
    int col_water = 0;                  // water-epsilon column
    int col_isotopes = 0;               // first isotope-epsilon column, col_isotopes + k U + u
    int col_phase_isotopes = 0;         // first phase-isotope column, + j I + i
    int count_unknowns = 0;             // number of unknowns; the right-hand side column
    int max_col = 0;                    // entries per row
    int row_mb = 0;                     // first mass-balance row = number of objective rows
    int row_fract = 0;                  // water row; the final-fraction row follows
    int row_charge = 0;                 // first charge row
    int row_carbon = 0;                 // first alkalinity-relation row
    int row_isotopes = 0;               // first isotope row
    int row_epsilon = 0;                // first inequality row
    int row_isotope_bounds = 0;         // first bound of an isotope epsilon (after water's)
    int count_rows = 0;                 // rows built
    double toler = 1e-10;               // solver tolerance
    std::vector<double> array;          // count_rows x max_col, row-major
    std::vector<std::string> col_name;  // per column
    std::vector<std::string> row_name;  // per row
    std::vector<double> delta;          // per column: +1 >= 0, -1 <= 0, 0 free
    std::vector<double> solution;       // last solution vector, per column
    std::vector<double> range_min;      // per column, minimum of the last range calculation
    std::vector<double> range_max;      // per column, maximum
    double error = 0.0;                 // sum of weighted residuals of the last cl1 call
    cl1_work work;                      // cl1 storage kept for the whole search
    std::vector<isotope_unknown> isotope_unknowns;  // U unknowns of the calculation
};

// Global state
extern std::vector<std::unique_ptr<struct inverse>>
    inverse_list;                       // definitions in order; empty at start
extern inverse_problem inv_problem;     // problem of the definition in use; reset per definition
extern struct inverse* inverse_in_use;  // definition being calculated; null outside the calculation
extern int cl1_calls;                   // cl1 calls of the current definition; 0 at start
extern double sum_delta_over_u;         // sum of |delta| / uncertainty of the last printed model; 0
extern double max_fractional_error;     // largest |delta / input| of the last printed model; 0
extern int inverse_models_found;        // models found so far in the current definition; 0

// Reads an INVERSE_MODELING block with the keyword line current. A definition of the same
// number is replaced. Input errors are reported and counted; reading goes on. Returns the
// class of the line that ended the block.
int read_inverse_block();

// The definition of this number and its index in inverse_list (-1 when absent), or null.
struct inverse* inverse_find(int user_number, int& index);

// Removes the definition at `index` of inverse_list; pointers to it become invalid.
void inverse_remove(int index);

// Appends a definition with its defaults and returns it.
struct inverse& inverse_append();

// Consistency step of every newly defined definition: extends the per-solution lists,
// resolves balances and phases, and replaces the balances with the full list of elements and
// valence states to balance (sets has_carbon and redox_count). Returns false when input
// errors have been counted (reported and counted here or earlier); later definitions are then
// not processed. Runs at completion_inverse of the consistency pass.
bool inverse_consistency_step();

// Runs inverse modeling for every newly defined definition, in list order: builds the
// problem, writes the selected-output headings, searches the models and prints them, and
// clears newly_defined. Can stop the run (missing solutions, a solution that cannot be
// balanced alone, iteration limit). Returns 1. The driver's inverse step calls it.
int calculate_inverse_models();

// Builds inv_problem for `inv` (program state inverse). Speciates the perturbed copies
// -5 .. -2 of each solution for the alkalinity derivatives. Stops the run when a solution is
// missing or a phase or valence state has a reaction species without master species.
void setup_inverse(struct inverse& inv);

// Fills dalk_dph and dalk_dc of `inv` from perturbed copies of each solution (numbers -5 to
// -2, left in the solution store). Stops the run when a solution is missing.
void compute_alkalinity_derivatives(struct inverse& inv);

// The isotope unknowns of `inv` into inv_problem.isotope_unknowns: one per valence state of
// each isotope to balance, or one for the element without valence states. Input errors
// (element unknown, a valence state given) are reported and counted.
void build_isotope_unknowns(const struct inverse& inv);

// Checks the isotope data of the solutions and phases of `inv` and sets the effective
// uncertainty of every isotope entry of its solutions (given per solution, the entry's own,
// or the default of the isotope with a warning). Missing data are reported and counted.
void check_isotope_data(const struct inverse& inv);

// Solves inv_problem reduced to the phases and solutions of `mask` (bit j: phase j, bit P+k:
// solution k). Leaves the solution, expanded to all columns, in inv_problem.solution and the
// weighted residual sum in inv_problem.error; counts the call. Returns true when cl1 found an
// optimal solution. Reaching the iteration limit stops the run.
bool solve_with_set(const struct inverse& inv, std::uint32_t mask);

// Whether the vector `x` (one value per column) satisfies every equality within toler and
// every inequality within toler. Reports the failure (not counted) when not.
bool check_solution(const std::vector<double>& x);

// Whether every solution can be charge balanced on its own within its uncertainties; each
// failure is reported ("Not possible to balance solution %d with input uncertainties.").
bool check_solutions_alone(const struct inverse& inv);

// Removes phases and initial solutions from `mask` one by one (phases first) while the
// problem stays feasible; the final solution stays. Leaves the minimal model's solution in
// inv_problem.solution. Returns the minimal mask.
std::uint32_t find_minimal_model(const struct inverse& inv, std::uint32_t mask);

// The model search of one definition: per-solution check, the search over the subsets of
// initial solutions and phases, printing of each model and the summary. Stops the run when a
// solution cannot be balanced alone.
void search_models(const struct inverse& inv);

// Fills inv_problem.range_min and range_max for the fractions and transfers of model `mask`
// (with forced phases and solutions added). The model's solution vector is kept.
void compute_ranges(const struct inverse& inv, std::uint32_t mask);

// Prints the model whose solution is in inv_problem.solution (PRINT -inverse and the
// all-results switch on) and sets sum_delta_over_u and max_fractional_error.
void print_model(const struct inverse& inv);

// The inverse columns of the selected output: heading line and one row per model. Nothing
// is written unless selected output is defined, its punch switch and -inverse_modeling are on.
void write_inverse_headings(const struct inverse& inv);
void write_inverse_row(const struct inverse& inv);

// Lists the equality and inequality rows that inv_problem.solution violates.
void post_mortem();

// Sets every global of the inverse folder to its start value and registers the block reader
// and the consistency step. Call after init_input.
void init_inverse();

}  // namespace vorlian
