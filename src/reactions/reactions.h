// Calculation drivers and reactants: the entities in use and the save requests, the batch
// reaction blocks (MIX, REACTION, REACTION_TEMPERATURE, USE, SAVE) and the drivers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "basic/basic.h"

namespace vorlian {

struct solution;
struct pp_assemblage;
struct mix;
struct irreversible_reaction;
struct exchange;
struct kinetics;
struct surface;
struct temperature;
struct gas_phase;
struct s_s_assemblage;

// Which entity of one kind the next calculation uses.
template <typename T>
struct use_entry {
    bool in = false;   // the kind is in use
    int n_user = 0;    // user number of the entity
    int index = -1;    // table index found by find_entities_in_use
    T* ptr = nullptr;  // the record found; null until found
};

// The entities in use; cleared when reading of a simulation begins.
struct use_record {
    use_entry<struct solution> solution;
    use_entry<struct pp_assemblage> pp_assemblage;
    use_entry<struct mix> mix;
    use_entry<struct irreversible_reaction> irrev;
    use_entry<struct exchange> exchange;
    use_entry<struct kinetics> kinetics;
    use_entry<struct surface> surface;
    use_entry<struct temperature> temperature;
    use_entry<struct gas_phase> gas_phase;
    use_entry<struct s_s_assemblage> s_s_assemblage;
};

// A request to store a result under a range of numbers.
struct save_entry {
    bool in = false;     // store this kind
    int n_user = 0;      // first number
    int n_user_end = 0;  // last number
};

// Which results are stored after a batch reaction; cleared with `use` (except kinetics).
struct save_record {
    save_entry solution;
    save_entry mix;
    save_entry irrev;
    save_entry pp_assemblage;
    save_entry exchange;
    save_entry kinetics;
    save_entry surface;
    save_entry gas_phase;
    save_entry s_s_assemblage;
};

// Global state
// The kinetic reaction step, set by the kinetics integrator when it is part of the program;
// null until then (run_reaction_step then calculates without kinetic reactants).
extern int (*kinetic_reaction_step)(int n, double time_step, bool use_mix);
extern use_record use;                  // entities in use; cleared per simulation
extern save_record save;                // save requests; cleared per simulation (kinetics kept)
extern int reaction_step;               // current batch step, 1-based; 0 outside batch reactions
extern int total_step_count;            // number of batch steps of the current batch reaction
extern double step_amount;              // moles of the irreversible reaction added in this step
extern double kinetic_time;             // kinetic time of the step, s
extern double cumulative_start_time;    // start time of the step (BASIC time functions), s
extern double current_simulation_time;  // current simulation time, s
extern bool temperature_forced;         // the next calculations use forced_temp_c; false
extern double forced_temp_c;            // cell temperature set by transport, degrees C; 25

// Block readers.
int read_mix_block();
int read_reaction_block();
int read_reaction_temperature_block();
int read_use_block();
int read_save_block();
int read_equilibrium_phases_block();
int read_exchange_block();

// Consistency step of the pure-phase assemblages (every assemblage, every simulation):
// binds each phase name to the phase store ("Phase not found in data base, %s."), replaces an
// alternative formula that names a phase by that phase's formula and checks its elements,
// builds the assemblage's element list and expands number ranges. Problems are counted input
// errors. Registered at completion_pp_assemblages.
void complete_pp_assemblages();

// Consistency steps of the exchangers tied to a pure phase (completion_exchange_phases) or
// to a kinetic reactant (completion_exchange_kinetics) of the same number, for every newly
// defined exchange with a number >= 0: finds the exchange master species of each tied
// exchanger and sets its element totals to the formula times the phase moles (or the
// reactant's m) times sites_per_reactant. Problems are counted input errors.
void complete_exchangers_tied_to_phases();
void complete_exchangers_tied_to_kinetics();

// Speciates every solution defined in the simulation (newly_defined), in number order, and
// stores the speciated solution under its number and every further number of its range.
// With `print`, writes the headings. A solution that fails to converge is printed and then
// stops the run with "Model failed to converge for initial solution.". Returns 1.
int calculate_initial_solutions(bool print);

// Stores the solution of the current calculation under `n_user` (replacing any solution of
// that number): the model's intensive values, totals of every master species above 1e-25
// in moles, and the log activities of the masters in the model.
solution& store_solution_from_model(int n_user, const std::string& description);

// ---- Batch reactions (batch.cpp)

// Looks up every entity whose `use` flag is set (by number) and stores the record and its
// table index in `use`. In the initial-calculation states it only clears the references and
// returns false. Otherwise returns whether there is a batch reaction to run: false when no
// reactant other than a solution is in use, or when neither a solution nor a mix is. A
// missing entity stops the run ("Solution %d not found.", "Mixture %d not found.", ...).
bool find_entities_in_use();

// Duplicates every entity in use to number `n` (the working copies) and points `save` at `n`
// for the solution (always) and for each other kind in use; save requests of kinds not in
// use are cleared. Call after find_entities_in_use.
void copy_entities_in_use(int n);

// Makes the entities numbered `n` the working set of one calculation: the mix `n` when
// `use_mix` and a mix is in use, else the solution `n`; the pure phases, reaction, exchange,
// surface, temperature, gas phase and solid solutions `n` of each kind in use; kinetics `n`
// only with `use_kinetics`. A missing entity stops the run ("MIX %d not found.", ...).
void set_working_set(int n, bool use_mix, bool use_kinetics);

// Moles of the irreversible reaction added in batch step `step` (1-based), with the units
// applied (mMol 1e-3, uMol 1e-6, nMol 1e-9): a list of steps repeats its last entry; n equal
// increments add total / n per step when `incremental` (0 after the n-th step) and
// step x total / n from the start otherwise (the total after the n-th step).
double reaction_step_amount(const irreversible_reaction& r, int step, bool incremental);

// Temperature of batch step `step`, degrees Celsius: a list repeats its last entry; n equal
// increments run linearly from the first to the second temperature in n steps and stay at
// the second; without values 25.
double reaction_step_temperature(const temperature& t, int step);

// Kinetic time interval of batch step `step`, s, by the rule of reaction_step_amount.
double kinetics_step_time(const kinetics& k, int step, bool incremental);

// Assembles the chemical system of one calculation from the working set (set_working_set):
// the solution or the weighted mix, the irreversible reaction times `step_fraction`, the
// kinetic reaction, exchangers, surfaces, gases, the step temperature, and the dissolution
// of pure phases and solid solutions whose elements are absent. The element totals go into
// the masters' `total`, starting log activities into the master species, and the system is
// stored as solution -1 (exchange -1 and surface -1 hold the assembled sites); the working
// set then refers to them. Returns false when an element total is negative below -1e-25,
// with a warning for each such element if `warn_negative` (the kinetic integrator tries
// states that may overshoot and rejects them quietly). A mix whose fractions sum to zero, or
// that has no solution, stops the run.
bool assemble_step(double step_fraction, bool warn_negative);

// Stores the results of the current calculation as `save` requests: solution, pure phases,
// exchange, surface, gas phase, solid solutions and kinetics, each under the first number of
// its range and duplicated to the others. Needs compute_solution_totals first.
void store_results();

// Sets the starting amounts of the current calculation for the entities numbered `n`: pure
// phases (initial_moles = moles, not below 0), gas components, kinetic reactants
// (initial_moles = m) and solid-solution components.
void reset_initial_moles(int n);

// Stores the exchange composition of the current model under number `n` (replacing a record
// of that number): one exchanger per exchange unknown with its master's log activity, the
// element totals and charge summed over its exchange species; "Exchange assemblage after
// simulation %d.", not newly defined, no -equilibrate.
void store_exchange_from_model(int n);

// One reaction step of the batch driver, transport or advection on the entities numbered
// `n`: with kinetics in use and a positive `time_step` (s) the kinetic integration (when
// available), otherwise one calculation through run_calculation. Negative element totals
// stop the run ("Negative concentration in system. Stopping calculation."). Returns 1.
int run_reaction_step(int n, double time_step, bool use_mix, double step_fraction);

// Runs all batch-reaction steps of the simulation (program state batch_reaction), printing
// each step, writing selected-output rows and storing the results as SAVE asked. Does
// nothing when find_entities_in_use finds no batch reaction.
void calculate_batch_reactions();

// ---- Convergence retries (retry.cpp)

// One equilibrium calculation on the entities numbered `n` with up to eight retries under
// changed convergence parameters, each retry starting from the pure-phase, solid-solution
// and kinetic amounts of the first attempt. Returns 1 when converged, 3 when the step
// assembly found negative totals. When every attempt fails, writes the reactants to
// "error.inp", prints all results and stops the run with "Numerical method failed on all
// combinations of convergence parameters". The KNOBS parameters are restored afterwards.
int run_calculation(int n, bool use_mix, bool use_kinetics, double step_fraction);

// ---- Initial exchange (initial_exchange.cpp)

// Brings every newly defined exchange with -equilibrate to equilibrium with its solution
// (program state initial_exchange), prints its composition, stores it and expands its number
// range; exchangers without -equilibrate only have their ranges expanded. With `print`,
// writes the headings. A missing solution or a failed convergence stops the run. The `use`
// selections are kept as they were. Returns 1.
int calculate_initial_exchange(bool print);

// Marks the first entity of a kind defined in a simulation as the one in use, unless the kind
// is already selected.
template <typename T>
void use_if_unset(use_entry<T>& entry, const int number) {
    if (!entry.in) {
        entry.in = true;
        entry.n_user = number;
    }
}

// Clears `use` and `save` (the kinetics save entry excepted).
void reset_use_and_save();

// Sets every global of the reactions folder to its start value and enters its readers.
void init_reactions();

// ---- Kinetics and rates (kinetics.cpp, rates.cpp)

// One RATES entry: a rate name and the BASIC program that computes its rate.
struct rate {
    std::string name;       // rate name; found ignoring case
    std::string commands;   // program lines, each preceded by ';'
    bool new_def = true;    // the text changed since it was last translated
    basic_program program;  // the translated program; valid while new_def is false
};

// State of the stiff integrator kept from one call of a step to the next.
struct stiff_integrator_state {
    double previous_end = -1e29;             // end point of the last accepted step
    double previous_accuracy = -1.0;         // accuracy of the last call; -1 forces a set-up
    int previous_count = -1;                 // number of variables of the last call
    int max_column = 0;                      // extrapolation columns in use (set-up)
    int optimal_column = 0;                  // column at which convergence is expected
    bool first = true;                       // the step size is new: test every column
    std::vector<double> work;                // work per stage, derivative evaluations
    std::vector<std::vector<double>> alpha;  // order-window factors, [k][q], 1-based
};

// Global state
extern std::vector<std::unique_ptr<rate>> rates;  // RATES entries in order of definition;
                                                  // emptied by init_kinetics only
extern stiff_integrator_state stiff_state;        // integrator memory; reset by init_kinetics

// Reads a RATES block: a line naming a rate empties any rate of that name (or appends a new
// one) and the following lines are its program, up to -end. Program lines before a rate name
// ("No rate name has been defined.") and unknown options ("Unknown input in RATES keyword.")
// are counted input errors. Returns the class of the line that ended the block.
int read_rates_block();

// Reads a KINETICS block into the kinetics of the keyword line's number (refilled when it
// exists): reactants with -formula, -m, -m0, -parms and -tol, and the set's -steps (a list of
// times in s, or one total time and "in n" equal increments), -step_divide, -runge_kutta and
// -bad_step_max. Problems are counted input errors naming the line. Fills the defaults at
// the end of the block and marks the kinetics as in use when none is yet. Returns the class
// of the line that ended the block.
int read_kinetics_block();

// The rate of that name (case-insensitive), or null.
rate* rate_search(const std::string& name);

// Runs the rate program of every reactant of `k` with M, M0, PARM and TIME (`time`, s) set
// from the reactant, and adds the value each program SAVEs to the reactant's `moles`. A rate
// that is missing ("Rate not found for %s"), fails to translate or run ("Fatal Basic error in
// rate %s.") or never SAVEs ("Moles of reaction not SAVE'd for %s.") stops the run.
void evaluate_rates(kinetics& k, double time);

// Builds `k.totals`, the elements of the kinetic reaction: the sum over reactants of `moles`
// times the formula (a phase's formula when the single entry names a phase), less the exchange
// and surface sites in use that are tied to the reactants. `moles` is first limited to
// `start_m` (the reactant's amount at the start of the step, one per reactant). A formula that
// does not parse stops the run.
void kinetics_totals(kinetics& k, const std::vector<double>& start_m);

// The kinetic reaction step on the entities numbered `n` over `time_step` s (> 0), the
// kinetic_reaction_step hook of run_reaction_step: equilibrates the start state (stored as
// the working copies), integrates the moles reacted of every reactant over the interval with
// the stiff extrapolation method, and makes the final calculation with the kinetic reaction
// and the whole irreversible reaction. Afterwards each reactant's `moles` is the amount it
// reacted and `m` what is left. Integrator and rate failures stop the run. Returns 1.
int run_kinetic_step(int n, double time_step, bool use_mix);

// Sets the globals of the kinetics to their start values, enters the RATES and KINETICS
// readers and the kinetic_reaction_step hook. Call after init_input and init_reactions.
void init_kinetics();

// ==== Surfaces and the explicit diffuse layer (surface.cpp, diffuse_layer.cpp,
// initial_surface.cpp) ====

struct species;
struct surface_charge;

// Reader of the SURFACE block: site lines "formula moles [area [grams]]" or "formula name
// [equilibrium_phase|kinetics] proportion [area [grams]]", with -equilibrate n,
// -diffuse_layer [thickness m], -no_edl and -only_counter_ions. Each surface name (the site
// formula's first element up to '_') gets one charge record. Problems are reported and
// counted as input errors; at the end of the block a charged surface without area x grams and
// -diffuse_layer together with -no_edl are errors. Returns the class of the line that ended
// the block.
int read_surface();

// Consistency steps of the newly defined surfaces with a number >= 0: sites tied to a pure
// phase of the pure-phase assemblage of the same number (completion_surface_phases; it also
// binds every charge record to its potential master species "name_psi"), and sites tied to a
// kinetic reactant of the kinetics of the same number (completion_surface_kinetics). Each
// tied component gets the site totals of the amount of its phase or reactant times
// sites_per_reactant, its charge record that amount as grams, and its stoichiometry is
// checked against the phase or reactant. Problems are counted input errors.
void consistency_surfaces_with_phases();
void consistency_surfaces_with_kinetics();

// Brings every newly defined surface with -equilibrate to equilibrium with its solution
// (program state initial_surface) through run_calculation, prints its composition, writes a
// selected-output row, stores it under its number (with the element totals of its diffuse
// layers) and expands its number range; surfaces without -equilibrate only have their ranges
// expanded. With `print`, writes the headings. A missing solution or a calculation that fails
// on every retry stops the run. The `use` selections are kept as they were. Returns 1.
int calculate_initial_surfaces(bool print);

// First excess factors g of the ions of every charge number next to each charged surface of
// the model (the initial_diffuse_layer_g hook of surface_model): entries already present keep
// their values; new ones get the symmetric-electrolyte estimate. Points every aqueous
// species' diffuse-layer amounts at its entry. Writes the entries with
// KNOBS -debug_diffuse_layer.
void initial_diffuse_layer_g();

// Integrates the excess factors g (and their derivatives with respect to ln of the potential
// species' activity) of every charge number for each charged surface of the model from the
// current potential and species amounts (the calc_all_g hook of surface_model). Returns true
// when no g moved by more than KNOBS -convergence_tolerance (relative for |g| >= 1). Stops the
// run when the solution is not charge balanced enough for a real layer ("Solutions must be
// charge balanced, ...") or the integration does not converge.
bool calc_all_g();

// The integrand of the diffuse-layer excess of one charge record, with what the integration
// needs. prepare (inside calc_all_g) fills it from the model; tests may build one directly.
struct diffuse_layer_integrand {
    double z = 0.0;                     // charge number of the ions whose excess is integrated
    std::vector<double> entry_charges;  // distinct charge numbers of the ions
    std::vector<double> entry_work;     // x^charge - 1 of each, at the last abscissa
    std::vector<const species*> ions;   // charged aqueous species and H+ (their moles are read)
    std::vector<int> ion_entries;       // index into entry_charges of each ion's charge
    double mass_water = 1.0;            // mass of bulk water, kg
    double scale = 0.0;                 // area x layer_alpha / F: integral to excess factor
    double tolerance = 1e-9;            // relative tolerance of the integration
    int iterations = 0;                 // refinements used by the last qromb_midpnt
};

// (x^z - 1) / sqrt(mass_water x sum x^2), sum = sum over the ions of moles (x^charge - 1):
// the integrand of the excess of ions of charge f.z at x = exp(-F psi / RT). 0 at x = 1
// (within 100 x tolerance). A negative sum stops the run ("Negative sum in g_function, ...",
// then "Solutions must be charge balanced, charge imbalance is %e").
double g_function(diffuse_layer_integrand& f, double x);

// Romberg integration of g_function from x1 to x2 on the open interval (extended midpoint
// rule, polynomial extrapolation to zero step), times f.scale and negated when x2 < 1.
// Stops the run after 19 refinements without convergence ("Too many iterations integrating
// diffuse layer.").
double qromb_midpnt(diffuse_layer_integrand& f, double x1, double x2);

// Element totals of the diffuse layer of the surface in use whose charge record has the name
// of `record` (moles, water included) into record.diffuse_layer_totals; `record` may be that
// record or a copy of it. A name not among the surface in use's records stops the run ("In
// sum_diffuse_layer, component not found, %s."). Returns true.
bool sum_diffuse_layer(struct surface_charge& record);

// The water and element totals of the diffuse layer of `record`, a charge record of a
// potential unknown of the model; another record stops the run ("In print_diffuse_layer:
// component not found, %s."). Returns 1.
int print_diffuse_layer(const struct surface_charge& record);

// The "Surface composition" block (PRINT -surface, a surface in use): charge, sigma and
// potential of each charged surface, its area, its diffuse layer, and the species of every
// site type. Also sets water's log molality to its log activity. Returns 1.
int print_surface_composition();

// Enters the SURFACE reader, the two diffuse-layer hooks of the solver, the surface print
// block and the two consistency steps. Call after init_input and init_reactions.
void init_surfaces();

// ==== Gas phase and solid solutions (gas_phase.cpp, initial_gas_phase.cpp,
// solid_solutions.cpp) ====

struct s_s;

// Reads a GAS_PHASE block: options -pressure (atm), -volume (L), -temperature (degrees
// Celsius, kept in kelvin), -fixed_pressure, -fixed_volume and -equilibrate n; every other line
// is a gas with an optional partial pressure (atm; none leaves value_not_given). The gases are
// sorted by name at the end; the first gas phase of a simulation becomes the one in use.
// Errors are counted input errors followed by the line. Returns the class of the line that
// ended the block.
int read_gas_phase_block();

// Consistency step of the newly defined gas phases (completion_gas_phases): binds each gas to
// the phase store and turns partial pressures into moles, p V / (R T). A gas phase to be
// equilibrated with a solution keeps newly_defined for calculate_initial_gas_phases; the
// ranges of the others are expanded. Problems are counted input errors.
void complete_gas_phases();

// For every newly defined gas phase with -equilibrate (program state initial_gas_phase):
// speciates its solution alone, gives each gas the partial pressure the solution implies and
// the moles that pressure puts into the gas phase's volume (R = 0.0820597 L atm/(mol K)),
// prints the gas phase, stores it under its number and writes a selected-output row; then
// expands the ranges of all newly defined gas phases. With `print`, writes the headings. A
// failed convergence stops the run ("Model failed to converge for initial gas phase
// calculation."). The `use` selections are kept as they were. Returns 1.
int calculate_initial_gas_phases(bool print);

// Reads a SOLID_SOLUTIONS block: a data line starts a solid solution named by its first
// word; -comp (or -component), -comp1 and -comp2 give end members with optional moles; the
// parameter options (-gugg_nondimensional or -parms, -gugg_kJ, -activity_coefficients
// g1 g2 x1 x2, -distribution_coefficients d1 d2 x1 x2, -miscibility_gap, -spinodal_gap,
// -critical_point x Tc, -alyotropic_point x logSigmaPi, -Thompson Wg2 Wg1, -Margules alpha2
// alpha3) set the parameter form; -temp/-tempc (degrees Celsius) and -tempk (kelvin) their
// temperature. Mole fractions are those of component 2; a coefficient of component 1 holds at
// the first fraction, one of component 2 at the second. A solid solution with a nonzero first
// or second parameter must have exactly two end members. Errors are counted input errors; a
// missing temperature is a warning (298.15 K is used). Returns the class of the line that
// ended the block.
int read_solid_solutions_block();

// Consistency step of the newly defined solid-solution assemblages
// (completion_s_s_assemblages): binds each end member to the phase store, requires its moles
// (amounts not above 0 become 1e-25), converts the parameters of every binary solid solution
// with solid_solution_parameters (printing its description) and expands number ranges.
// Problems are counted input errors.
void complete_s_s_assemblages();

// The Guggenheim a0 and a1 of binary solid solution `ss` at `tk` kelvin, with a0_kj, a1_kj,
// and the miscibility gap (has_gap, gap_low, gap_high); parameter_temperature becomes `tk`.
// With `print` (the definition, at the temperature of the parameters) the parameters are
// converted from their form and the "Description of Solid Solution" block is written with the
// critical point, the spinodal and miscibility gaps and the eutectic or alyotropic point; a
// form that cannot be converted is reported as a counted input error. Without it (another
// calculation temperature) the excess free energy in kJ/mol is kept and a0 = a0_kj / (R tk).
// Does nothing unless `ss` has two end members. Set as hooks.solid_solution_parameters.
void solid_solution_parameters(double tk, s_s& ss, bool print);

// The "Solid solutions" block (PRINT -solid_solutions, an assemblage in use): per solid
// solution its total moles and per end member its moles, the change over the calculation
// and its mole fraction; the split into the two gap-edge solids when the composition lies in
// the miscibility gap. Set as print_hooks.solid_solutions. Returns 1.
int print_solid_solution_composition();

// Enters the GAS_PHASE and SOLID_SOLUTIONS readers, their consistency steps, the
// solid-solution parameter hook of the solver and the solid-solution print block. Call after
// init_input, init_output and init_reactions.
void init_gas_and_solid_solutions();

}  // namespace vorlian
