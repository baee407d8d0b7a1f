// Helpers shared by the solver's files: the compiled equation lists, reaction arithmetic on
// stored reactions, and small numeric constants.
#pragma once

#include <cmath>
#include <cstdio>
#include <vector>

#include "solver/solver.h"

namespace vorlian {

// ln 10.
constexpr double ln10 = 2.302585092994046;

// A list coefficient this close to 1 is stored without multiplication, this close to 0 not
// at all.
constexpr double unit_coef_tolerance = 1e-9;

// Terms of the compiled equations. Every pointer refers to a live field (a species' moles,
// a phase's log K, an unknown's residual_sum, a Newton matrix cell); the containers they
// point into are sized before the lists are built and never reallocate while they exist.
struct sum_term_1 {
    const double* source = nullptr;  // value added
    double* target = nullptr;        // accumulator
};
struct sum_term_2 {
    const double* source = nullptr;  // value added, times coef
    double* target = nullptr;        // accumulator
    double coef = 0.0;
};
struct constant_term {
    double* target = nullptr;  // matrix cell
    double coef = 0.0;         // value added
};
struct delta_term {
    const double* source = nullptr;  // step of a phase unknown
    double* target = nullptr;        // transfer_change of a balance unknown
    double coef = 0.0;
};

// The compiled lists of the current model.
struct equation_lists {
    std::vector<sum_term_1> sum1;         // residual sums, coefficient 1
    std::vector<sum_term_2> sum2;         // residual sums, other coefficients
    std::vector<constant_term> constant;  // constant matrix entries
    std::vector<sum_term_1> jacob1;       // matrix products, coefficient 1
    std::vector<sum_term_2> jacob2;       // matrix products, other coefficients
    std::vector<delta_term> delta;        // mole transfers of phases
};

// Global state (solver-internal)
extern equation_lists lists;            // empty at start and after release_model
extern bool model_built;                // a model exists (setup_model ran since the last release)
extern cl1_work cl1_storage;            // working storage of cl1, kept between calls
extern std::vector<double> ineq_array;  // problem array of ineq, sized per model
extern std::vector<double> ineq_x;      // solution vector of ineq
extern std::vector<double> ineq_res;    // residual vector of ineq
extern std::vector<int> ineq_row_unknown;         // unknown index per problem row
extern std::vector<double> ineq_scale;            // column scale factors
extern std::vector<unsigned char> ineq_left_out;  // per unknown: pure phase without a row
extern int ineq_iterations;
// Stream of the iteration listing (-debug_model): the output file, or the log file once the
// listing was switched on near the iteration limit; null outside solve_model (then the
// output file is used).
extern FILE* debug_stream;  // cl1 iteration count of the last call

// Adds `factor` times `r` to `target`: log K values and tokens (token 0 of `r` is added as
// an ordinary token). An empty target takes token 0 of `r` as its own token 0.
void reaction_add(reaction& target, const reaction& r, double factor);

// Merges tokens 1 and after that name the same species, keeping the order of first
// appearance; merged tokens within 1e-5 of zero are dropped.
void reaction_combine(reaction& r);

// The coefficient of species `s` among tokens 1 and after (summed); 0 when absent.
double reaction_species_coef(const reaction& r, const species* s);

// Rewrites `r` so that it holds only species whose masters are in the model (rule R).
// With `electrons`, e- from rewritten masters is replaced through their redox couple.
// Returns false when 20 passes did not finish.
bool rewrite_to_model(reaction& r, bool electrons);

// Expresses master `b` through master `a` of the same element: b's working reaction becomes
// b's primary reaction plus (-coef_b/coef_a) a's primary reaction, so that the element's
// primary species cancels. Reports and counts an input error on failure.
bool combine_valence_states(master& b, const master& a);

// Makes the redox couples of the working list ready and rewritten to the model. Stops the
// run on failure.
void prepare_redox_couples();

// Whether the calculation is a reaction-type one (batch, inverse, advection, transport).
bool reaction_type_calculation();

// Whether species `s` takes part in the model (every token after the first is a master in
// the model).
bool species_in_model(const reaction& r);

// The temperature of the model being set up, degrees C: that of the solution in use (calc_tc
// is set from it only after the setup). Species and phases whose -temperature_range does not
// hold it are left out of the model.
double model_temperature();

// The unknown that carries species `t` in a matrix column: t's secondary master if it is in
// the model (1), else its primary master; null when neither has an unknown.
unknown* unknown_of_token(const species* t);

// The unknown of the element master `m` for mass balances: a master rewritten through
// another (in_model 2) is carried by the unknown that lists it.
unknown* unknown_of_master(const master* m);

// Derivative-safe square root of the ionic strength used by the derivative terms.
double derivative_sqrt_mu(double mu);

// Computes mole fractions, activity coefficients and derivatives of the solid solutions in
// use.
void solid_solution_activities();

// Decides whether each solid solution in use is present.
void solid_solution_presence();

// compute_solution_totals without the calculated values: the passes of revise_guesses need
// the totals, while the calculated values are wanted once per calculation.
void compute_totals_of_species();

// Amounts of every aqueous species in the explicit diffuse layers.
void diffuse_layer_amounts();

}  // namespace vorlian
