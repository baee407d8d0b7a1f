// Equilibrium solver: the unknowns and equations of the current chemical system, activity
// coefficients and log K at temperature, the Newton-Raphson iteration with its constrained
// linear step, initial guesses and their revision, and the solution totals.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "solver/cl1.h"

namespace vorlian {

// Kinds of unknown (the `kind` of an `unknown`); the numbers are part of the program.
// The pure-phase kind is spelt pure_phase_unknown because `pure_phase` names the record.
enum unknown_kind : int {
    mass_balance = 10,          // element or valence-state total; iterates a master log activity
    alkalinity = 11,            // alkalinity line; iterates the alkalinity master
    charge_balance = 12,        // charge constraint, or "pH" of reaction calculations
    phase_boundary = 13,        // a solution line held at a saturation index
    ionic_strength = 14,        // "Mu"; iterates the ionic strength itself
    water_activity = 15,        // "A(H2O)"; iterates log activity of water
    hydrogen_mass = 16,         // "Hydrogen" of reaction calculations; iterates pe
    oxygen_mass = 17,           // "Oxygen" of reaction calculations; iterates the water mass
    pure_phase_unknown = 18,    // a component of the pure-phase assemblage; its moles
    exchanger = 19,             // an exchange master species
    surface_sites = 20,         // a surface site master species
    surface_potential = 21,     // the potential of an electrostatic surface ("..._CB")
    gas_total = 23,             // "gas moles" of a fixed-pressure gas phase
    solid_solution_total = 24,  // a solid-solution component; its moles
};

// One unknown of the equilibrium problem with its equation. Its `index` is its row and
// column in the Newton matrix. A new unknown has every field zero or empty.
struct unknown {
    int kind = 0;                        // an unknown_kind
    std::string name;                    // printed in messages and used for lookups
    int index = 0;                       // position in `unknowns`
    double amount = 0.0;                 // total moles to match, moles of a phase, target charge
    double ln_amount = 0.0;              // natural log of amount (gas total, solid solutions)
    double residual_sum = 0.0;           // accumulated by the sum lists
    double calculated_total = 0.0;       // total from the species (guess revision, solution totals)
    double transfer_change = 0.0;        // change of a balance total by phase transfers this step
    std::vector<master*> masters;        // masters carried; entry 0 is the iterated one
    struct phase* phase = nullptr;       // phase boundary, pure phase, solid-solution component
    double target_si = 0.0;              // target saturation index (phase boundary, pure phase)
    analysis_entry* analysis = nullptr;  // input line of a solution unknown
    struct pure_phase* pure_phase = nullptr;                  // pure-phase component
    struct exchange_component* exchange_component = nullptr;  // exchanger of the unknown
    struct surface_component* surface_component = nullptr;    // surface sites of the unknown
    surface_charge* charge_record = nullptr;  // charge record of a surface-potential unknown
    gas_phase* gas = nullptr;                 // gas phase of the gas-total unknown
    s_s* solid_solution = nullptr;            // solid solution of a component unknown
    s_s_component* solid_solution_component = nullptr;  // the component itself
    int component_index = 0;                // index of that component in its solid solution
    unknown* potential = nullptr;           // surface sites: their potential unknown
    unknown* proportional_phase = nullptr;  // surface sites tied to a pure-phase unknown
    double proportional_amount = 0.0;       // potential: phase moles times proportion
    bool dissolve_only = false;             // pure phase that may only dissolve
};

// One entry of the species list used for printing and for the master totals.
struct species_list_entry {
    struct master* master = nullptr;    // master species of the element or valence state
    struct species* species = nullptr;  // species that holds it
    double coef = 0.0;                  // moles of the master's element per mole of the species
    int print_rank = 0;  // rank of the listing name among those of the list; set and used by
                         // sort_species_list_for_print
};

// What record_model remembers of a reaction-type model, for model_unchanged.
struct saved_model_record {
    bool valid = false;                     // a model has been recorded
    double temperature = 0.0;               // degrees Celsius
    std::vector<const phase*> gases;        // gas-phase component phases, in order
    std::vector<const phase*> s_s_phases;   // solid-solution component phases, in order
    std::vector<std::string> s_s_names;     // solid-solution names, in order
    std::vector<const phase*> pure_phases;  // pure-phase phases, in order
    std::vector<bool> pure_dissolve_only;   // their dissolve-only flags
    std::vector<double> pure_si;            // their target saturation indices
};

// Hooks through which the solver calls steps owned by other folders. Each is null until the
// owning folder's init function sets it; a null hook means the step is not available yet
// (the solver then skips it as stated at each hook).
struct solver_hooks {
    // Explicit diffuse layer: first g values (called by surface_model).
    void (*initial_diffuse_layer_g)() = nullptr;
    // Explicit diffuse layer: integrated g values; true when they have converged. Without a
    // hook surface_model treats the layer as converged after the first solution.
    bool (*calc_all_g)() = nullptr;
    // Solid-solution parameters at a temperature (kelvin); called by update_log_k.
    void (*solid_solution_parameters)(double tk, s_s& ss, bool print) = nullptr;
    // CALCULATE_VALUES definitions, evaluated at the end of compute_solution_totals.
    void (*calculate_values)() = nullptr;
    // Isotope ratio of a minor-isotope solution line (initial solution setup).
    void (*store_isotope_ratio)(const analysis_entry& entry, master& isotope) = nullptr;
};

// Global state
// The model: built by setup_model, freed by release_model or the next setup. All empty or
// null at start and after release_model.
extern std::vector<std::unique_ptr<unknown>> unknowns;  // the unknowns in row order
extern unknown* first_unknown;                          // unknowns[0], or null
extern unknown* alkalinity_unknown;                     // the alkalinity line
extern unknown* carbon_unknown;                         // the line named "c" or "c(4)"
extern unknown* ph_unknown;                             // the "h(1)" line or the reaction-mode "pH"
extern unknown* pe_unknown;                             // the "e" line or "Hydrogen"
extern unknown* charge_balance_unknown;                 // the charge-balance unknown
extern unknown* mu_unknown;                             // "Mu"
extern unknown* ah2o_unknown;                           // "A(H2O)"
extern unknown* mass_hydrogen_unknown;                  // "Hydrogen"
extern unknown* mass_oxygen_unknown;                    // "Oxygen"
extern unknown* first_phase_boundary;                   // first phase-boundary unknown
extern unknown* first_pure_phase;                       // first pure-phase unknown
extern unknown* first_surface;                          // first surface-sites unknown
extern unknown* gas_unknown;                            // "gas moles"
extern unknown* first_s_s_unknown;                      // first solid-solution unknown
extern std::vector<species*> model_species;             // species in the model, database order
extern std::vector<species_list_entry> species_list;    // printing and master totals
extern std::vector<redox_couple> working_redox_couples;  // couples of the solution in use;
                                                         // masters point into it
// Working arrays, sized once per model: the Newton matrix (row i, column j at
// i * (n + 1) + j, column n the residual), the step and the residual vector.
extern std::vector<double> newton_matrix;
extern std::vector<double> step_vector;
extern std::vector<double> residuals;
// Working values of a calculation.
extern double mu_x;                 // ionic strength, mol/kgw; 0 at start
extern double mass_water_aq;        // mass of water of the aqueous phase, kg; 1 at start
extern double mass_water_surfaces;  // water in explicit diffuse layers, kg; 0
extern double mass_water_bulk;      // mass_water_aq plus mass_water_surfaces, kg; 1
extern double calc_tc;              // temperature, degrees Celsius; 25
extern double calc_tk;              // temperature, kelvin; 298.15
extern double dh_a;                 // Debye-Hueckel A at calc_tc; set by the activity step
extern double dh_b;                 // Debye-Hueckel B at calc_tc, per angstrom; set likewise
extern int iterations;              // Newton iteration count; -1 from `set` until solve_model
extern std::string calculation_description;  // description of the solution in use
extern bool explicit_diffuse_layer;    // the surface in use has an explicit diffuse layer; off
extern bool force_new_model;           // the next setup must rebuild the model; true at start and
                                       // per simulation
extern bool same_model;                // the current model was reused; false
extern bool same_temperature;          // temperature unchanged since the last model; false
extern bool remove_unstable_phases;    // set by report_unconverged; false
extern bool iteration_stopped;         // the last solve_model ended unsuccessfully; false
extern bool water_switch;              // mass of water held fixed (delay_mass_water); false
extern bool gas_present;               // fixed-pressure gas phase present; false
extern double pp_column_scale;         // column scale of pure phases and solid solutions; 1
extern double min_column_value;        // columns below this are scaled up in ineq; 1e-10
extern saved_model_record last_model;  // the recorded model; reset per simulation
extern solver_hooks hooks;             // steps of other folders; all null at start (kept by init)
// Solution-wide results of compute_solution_totals (valid until the next calculation).
extern double solution_ph;                // -log activity of H+
extern double solution_pe;                // -log activity of e-
extern double solution_ah2o;              // activity of water
extern double solution_density;           // 1.0
extern double solution_charge_balance;    // sum of moles times charge, eq
extern double solution_total_ions;        // sum of |moles times charge|, eq
extern double solution_total_alkalinity;  // sum of moles times alkalinity, eq
extern double solution_total_carbon;      // sum of moles times carbon atoms
extern double solution_total_carbonate;   // sum of moles times carbonate coefficient
extern double solution_total_h;           // sum of moles times hydrogen atoms
extern double solution_total_o;           // sum of moles times oxygen atoms

// ---- Model setup (unknowns.cpp)

// Builds or refreshes the unknowns and equations of the current calculation from the
// entities in `use` and `program_state`. Initial calculations always rebuild; reaction-type
// calculations reuse the previous model when model_unchanged says so. Stops the run (through
// report_error) when no solution is in use, on counted input errors and on redox-couple
// failures. Returns true. Pointers into the previous model become invalid.
bool setup_model();

// Whether a reaction-type calculation may reuse the previous model (temperature, master
// totals, gas, solid-solution and pure-phase components as recorded). Clears
// force_new_model; with a changed temperature only clears same_temperature.
bool model_unchanged();

// Records the items model_unchanged compares (called at the end of the equation build of a
// reaction-type calculation).
void record_model();

// For each mass-balance unknown with several masters, makes the master with the largest
// log activity (by more than 10 over the current one) the iterated one. Returns true when
// any basis changed; the caller must then call rebuild_equations.
bool change_basis();

// Frees the model: unknowns, special slots, sum lists, species lists and working arrays.
void release_model();

// ---- Species, reactions and equation sums (model.cpp)

// Decides the species and phases in the model, rewrites their reactions and compiles every
// equation into the sum lists. Counts input errors; stops only on rewriting failures.
void build_equations();

// After change_basis: resets the working reactions, rewrites the other masters of every
// mass balance relative to its new first master, prepares the redox couples again and
// rebuilds the lists; then recomputes log K. Stops on counted input errors.
void rebuild_equations();

// Sorts species_list into its print order: H+ entries first, then by element name of the
// master, then by decreasing log molality.
void sort_species_list_for_print();

// ---- Activity coefficients and log K (activity.cpp)

// Debye-Hueckel A and B at calc_tc (into dh_a, dh_b), then log_gamma and dg of every species
// in the model at ionic strength `mu` (mol/kgw). At mu = 0 the derivative terms use their
// value at a tiny ionic strength (they grow as 1/sqrt(mu)). Returns true.
bool compute_activity_coefficients(double mu);

// log10 K of the seven log K numbers `logk` (log K at 25 C, delta H kJ/mol, five analytical
// coefficients) at `tk` kelvin, by van't Hoff and the analytical expression.
double log_k_at(const logk_values& logk, double tk);

// log10 K of a log K table at `tc` degrees Celsius: the polynomial in T through every value of
// the part that holds tc (the first such part), or of the nearest part outside them all, as the
// data's own program interpolates the two parts of the data0 grid (a cubic through 0.01, 25,
// 60 and 100 C; a quartic through 100 to 300 C). A part of one value is a constant.
double log_k_table_at(const log_k_table& table, double tc);

// log_k_at of `logk` plus the tables, each times its coefficient.
double log_k_at(const logk_values& logk, const std::vector<log_k_table_term>& tables, double tk);

// log_k_at of a reaction with its tables.
double reaction_log_k_at(const reaction& r, double tk);

// log_k_t of every species and phase in the model at `tc` degrees Celsius, unless the model
// and the temperature are both unchanged; solid-solution parameters when the temperature
// moved by more than 0.01 K.
void update_log_k(double tc);

// ---- b-dot model with the LLNL temperature tables (llnl.cpp)
// Kept in one block: the activity step calls compute_llnl_terms once per call, after dh_a
// and dh_b, and llnl_activity for every species of codes 7 and 8 and exchange code 7.

// The LLNL activity parameters at the calculation temperature and ionic strength.
struct llnl_terms {
    bool defined = false;        // complete per-temperature tables: dh_a, dh_b, bdot are set
    bool co2_defined = false;    // the tables and the five CO2 coefficients: co2_* are set
    double dh_a = 0.0;           // Debye-Hueckel A interpolated at calc_tc, (kg/mol)^0.5
    double dh_b = 0.0;           // Debye-Hueckel B interpolated, per angstrom (kg/mol)^0.5
    double bdot = 0.0;           // b-dot interpolated, kg/mol
    double mu = 0.0;             // ionic strength of the terms, mol/kgw
    double r = 0.0;              // sqrt(mu) (0 for mu <= 0)
    double c_llnl = 0.0;         // -dh_a / (2 sqrt(mu)), sqrt(mu) floored as for Debye-Hueckel
    double co2_log_gamma = 0.0;  // log10 activity coefficient of CO2
    double co2_dln_gamma = 0.0;  // d(ln gamma)/d(mu) of CO2, kg/mol
};

// Global state (LLNL model)
extern llnl_terms llnl_now;  // terms of the last compute_llnl_terms; all zero/false at start

// Fills llnl_now for ionic strength `mu` (mol/kgw) at calc_tc and calc_tk: A, B and b-dot
// interpolated linearly in temperature between the two table rows around calc_tc (a table
// temperature takes its own row), and the CO2 terms from the five coefficients. Without
// complete tables (none read, or lists of unequal length) only mu and r are set. With
// tables, a calc_tc below the first or above the last table temperature stops the run with
// "Temperature out of range of LLNL_AQUEOUS_MODEL parameters".
void compute_llnl_terms(double mu);

// log_gamma and dg of species `s` by the LLNL models from llnl_now: the CO2 model when its
// activity_model is 8; otherwise the b-dot equation with z2 (charge squared, or equivalents
// squared for an exchange species) and its hard-core diameter gamma_a, plus `offset` (the
// log equivalent fraction of an exchange species, else 0). A neutral species of code 7 gets
// 0. Stops the run with "LLNL_AQUEOUS_MODEL_PARAMETERS not defined." when the model's data
// are missing. compute_llnl_terms must have been called for the current mu and temperature.
void llnl_activity(species& s, double z2, double offset);

// ---- Pitzer activity model (pitzer.cpp)
// On when a PITZER_PARAMETERS block has been read (pitzer_defined): every aqueous species
// of the model then takes its activity coefficient from the Pitzer equations, and the
// activity of water follows from the osmotic coefficient. Exchange and surface species keep
// their own conventions.

// Global state (Pitzer model)
extern double pitzer_osmotic;            // osmotic coefficient of the last evaluation; 1 at start
extern double pitzer_ln_water_activity;  // ln a(H2O) = -phi M(H2O) sum m of it; 0 at start
extern double pitzer_dphi_dmu;           // d(phi)/d(I) with molality ratios kept, kg/mol; 0

// log_gamma and dg of every aqueous species of the model (types aq and H+) by the Pitzer
// equations at the molalities of their current moles and mass_water_aq (during the iteration,
// at the molalities the last Newton step aimed at), with the parameters of PITZER_PARAMETERS
// at calc_tk; sets pitzer_osmotic, pitzer_ln_water_activity and pitzer_dphi_dmu. dg is moles
// times d(ln gamma)/d(I) for all molalities changed in proportion. The first call after a
// model rebuild checks the activity models and stops the run when b-dot data are mixed in
// (check_activity_model_mix); a temperature outside -temperature_range stops it too. Uses dh_a
// when -aphi is absent, so compute_activity_coefficients calls it last.
void pitzer_activity_coefficients();

// Stops the run when Pitzer parameters are defined together with b-dot data
// (LLNL_AQUEOUS_MODEL_PARAMETERS tables, or species of the model with -llnl_gamma or
// -co2_llnl_gamma): one activity model applies to a whole database.
void check_activity_model_mix();

// The osmotic coefficient of the solution of the last calculation: the Pitzer value with the
// Pitzer model; otherwise the one implied by the activity of water,
// phi = -ln a(H2O) / (M(H2O) sum m), 1 when the solution has no solutes.
double osmotic_coefficient();

// Drops the Pitzer terms built for the previous model; build_equations calls it.
void pitzer_forget_model();

// Harvie's Chebyshev approximation of the integral J(x) of the electrostatic mixing terms
// and its derivative dJ/dx; J = J' = 0 for x <= 0.
void pitzer_j(double x, double& j, double& j_prime);

// The unsymmetrical mixing terms of two ions of charges `zi`, `zj` (same sign) at ionic
// strength `ionic` (mol/kg) with Debye-Hueckel `aphi`: E-theta and its derivative with
// respect to the ionic strength. Both 0 for equal charges or I near 0.
void pitzer_e_theta(double zi, double zj, double aphi, double ionic, double& e_theta,
                    double& e_theta_prime);

// ---- Newton-Raphson iteration (newton.cpp)

// Solves the current model. Returns true on convergence; false when the iteration limit
// was exceeded, the water mass fell below 1e-10 kg or an equation is not satisfied (the
// caller then calls report_unconverged and may retry).
bool solve_model();

// Reports every equation that is not satisfied at the last residuals (errors; log-file
// lines for undersaturated phases, which set remove_unstable_phases). When the iteration
// ended unsuccessfully (iteration_stopped) the heading "The program has failed to
// converge..." is written first. Returns true when every equation is satisfied.
bool report_unconverged();

// Species molalities and moles from the master activities by mass action; gas components
// and solid-solution fractions. Returns false when an aqueous species exceeds 30 mol,
// `allow_overflow` is false and the iteration has started.
bool compute_molalities(bool allow_overflow);

// Residuals of all equations into `residuals` and the last matrix column. Returns 2 when all
// have converged, 1 otherwise.
int compute_residuals();

// Zeroes every residual_sum and calculated_total and applies the sum lists.
void evaluate_sums();

// Fills the coefficient columns of the Newton matrix from the lists.
void assemble_newton_matrix();

// Limits the step in step_vector and applies it to the unknowns.
void limit_and_apply_step();

// Sets gas_present and the presence flag of each solid solution in use.
void decide_gas_and_s_s_presence();

// ---- The inequality step (ineq.cpp)

// Turns the Newton system into the constrained L1 problem and solves it with cl1; writes
// step_vector. `mode` 1 applies the sign restrictions on fitted rows, 0 does not. Returns 1
// (cl1 optimal or iteration limit), 0 (infeasible), 2 (rounding errors).
int ineq(int mode);

// ---- Initial guesses and totals (guesses.cpp)

// Loads the starting values of the solution in use; with `from_scratch` makes first guesses
// of the master activities; then revise_guesses. Returns true.
bool set(bool from_scratch);

// First log activities of the masters of all unknowns and a first ionic strength.
bool guess_master_activities();

// Fixed-point correction of the master activities until the totals are near their targets
// (at most 20 passes). Returns true.
bool revise_guesses();

// Solution-wide results, master totals and element totals from the species amounts.
bool compute_solution_totals();

// The calculation sequence with an explicit diffuse layer: Newton iterations repeated until
// the layer composition is consistent. Returns false when the Newton iteration failed;
// stops the run when the layer does not converge.
bool surface_model();

// Water in the explicit diffuse layers (mass_water of each potential unknown's charge
// record) and the bulk water. Returns true.
bool diffuse_layer_water();

// ---- Set-up

// Sets every global of the solver to its start value and registers the per-simulation
// reset of the recorded model. Call after init_input.
void init_solver();

}  // namespace vorlian
