// Numbered reactant entities: solutions with their analyses, exchangers, surfaces, pure-phase
// assemblages, gas phases, solid-solution assemblages, kinetic reactant sets, mixtures,
// irreversible reactions and reaction temperatures; their tables and the operations that find,
// store, copy, duplicate and sort them; and the meaning of the concentration units of an
// analysis (unit normalisation, the analysis-line grammar and the conversion to moles).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chemistry/thermo.h"

namespace vorlian {

// Marker for a value that was not given in the input (partial pressure of a gas component,
// moles of a solid-solution component, isotope-ratio uncertainty).
constexpr double value_not_given = -99999999.0;

// Index returned by the searches when no record has the number.
constexpr int entity_not_found = -999;

// A name (phase or chemical formula) with a stoichiometric coefficient: the reactants of an
// irreversible reaction and the formula of a kinetic reactant.
struct name_coefficient {
    std::string name;   // phase name or chemical formula as written
    double coef = 1.0;  // moles of it per mole of reaction
};

// ---- Solutions

// A redox couple of a solution: "pe" or two valence states of one element, Fe(2)/Fe(3).
struct redox_couple {
    std::string name;          // "pe" or the canonical couple, smaller valence text first
    struct reaction reaction;  // half-reaction written for e-; filled by the model setup
};

// One concentration line of a SOLUTION block (also a pH or pe constraint, and an element total
// of a calculated solution).
struct analysis_entry {
    std::string name;               // element or valence state(s) as entered: Ca, Fe(3),
                                    // "S(6) S(-2)", Alkalinity; "H(1)" for pH, "E" for pe
    double value = 0.0;             // the number as entered, in `units`
    double moles = 0.0;             // moles in the solution (concentrations_to_moles)
    std::string units;              // normalised unit of this line; empty = the solution's
    std::string constraint;         // "charge" or a phase name; empty when the total is fixed
    struct phase* phase = nullptr;  // the phase named by `constraint` (model setup)
    double target_si = 0.0;         // saturation index to be reached with that phase
    int redox_index = -1;           // index into redox_couples; -1 until the end of the block
    std::string as_formula;         // formula whose weight converts mass units ("as")
    double gfw = 0.0;               // gram formula weight given with "gfw", g/mol; 0 = none
    bool skip = false;              // the line does not become an unknown (model setup)
};

// The log activity of a master species kept with a calculated solution.
struct master_activity {
    std::string description;    // master species (element or valence-state) name
    double log_activity = 0.0;  // log10 activity
};

// An isotope ratio of a solution: first as read from an -isotope line, later expanded to one
// entry per valence state by the isotope consistency step.
struct isotope_entry {
    double isotope_number = 0.0;                 // mass number, e.g. 13
    std::string element_name;                    // element or valence state, e.g. C or C(4)
    double ratio = 0.0;                          // isotope ratio in the isotope's units
    double ratio_uncertainty = value_not_given;  // uncertainty of the ratio; marker = none
    // Set when the entries are expanded per valence state.
    std::string name;    // "%d%s" of number and element name, e.g. 13C(4)
    double total = 0.0;  // moles of the valence state; 0 until calculated
    double effective_uncertainty = value_not_given;  // uncertainty used by inverse modeling
    struct master* master = nullptr;                 // valence-state master species
    struct master* primary = nullptr;                // primary master species of the element
};

// An aqueous solution: an input definition (analyses in the given units) or, after a
// calculation, a calculated solution (analyses hold element totals in moles).
struct solution {
    bool newly_defined = true;       // defined by input; the initial calculation must process it
    int user_number = 1;             // the user's number
    int user_number_end = 1;         // last number of a range n-m; = user_number without a range
    std::string description;         // text after the number on the keyword line
    double temp_c = 25.0;            // temperature, degrees Celsius
    double ph = 7.0;                 // pH
    double pe = 4.0;                 // pe
    double ionic_strength = 1e-7;    // ionic strength, mol/kgw (starting value)
    double water_activity = 1.0;     // activity of water
    double density = 1.0;            // density, kg/L
    double total_h = 0.0;            // total hydrogen, moles (calculated solutions)
    double total_o = 0.0;            // total oxygen, moles (calculated solutions)
    double charge_balance = 0.0;     // charge imbalance, equivalents
    double mass_water = 1.0;         // mass of water, kg
    double total_alkalinity = 0.0;   // total alkalinity, equivalents (calculated solutions)
    double total_carbon = 0.0;       // total carbon, moles (calculated solutions)
    std::string units = "mMol/kgw";  // default concentration units (normalised)
    std::vector<redox_couple> redox_couples{redox_couple{"pe", {}}};  // entry 0 is "pe"
    int default_redox = 0;                 // index into redox_couples of the default couple
    std::vector<analysis_entry> analyses;  // concentration lines or element totals
    std::vector<master_activity> master_activities;  // log activities of a calculated solution
    std::vector<isotope_entry> isotopes;             // isotope ratios
};

// ---- Exchange

// One exchanger of an exchange assemblage.
struct exchange_component {
    std::string formula;              // exchanger formula as written, e.g. CaX2
    double formula_charge = 0.0;      // charge of the formula
    elt_list formula_elements;        // elements of the formula times the amount on the line
                                      // (per mole of sites for a tied exchanger)
    double moles = 0.0;               // moles of the formula given (1 for a tied exchanger)
    struct master* master = nullptr;  // exchange master species (consistency pass)
    elt_list totals;                  // elements of the amount present
    double log_activity = 0.0;        // log10 activity of the master species, last calculation
    double charge_balance = 0.0;      // charge of the exchanger, equivalents, last calculation
    std::optional<std::string> tied_phase;  // pure phase the amount is tied to
    double sites_per_reactant = 0.0;        // moles of sites per mole of the phase or reactant
    std::optional<std::string> rate_name;   // kinetic reactant the amount is tied to
};

// An exchange assemblage.
struct exchange {
    int user_number = 1;                     // the user's number
    int user_number_end = 1;                 // last number of a range; = user_number without one
    bool newly_defined = true;               // defined by input and still to be processed
    std::string description;                 // text after the number on the keyword line
    bool equilibrate_with_solution = false;  // composition from equilibrium with a solution
    int equilibrium_solution = 0;            // number of that solution
    std::vector<exchange_component> components;  // the exchangers
    bool tied_to_phases = false;                 // some exchanger is tied to a pure phase
    bool tied_to_kinetics = false;               // some exchanger is tied to a kinetic reactant
};

// ---- Surfaces

// Diffuse-layer excess factor of the ions of one charge number next to one surface.
struct g_entry {
    double charge = 0.0;    // charge number z of the ions
    double g = 0.0;         // excess moles per kg of bulk water factor of ions of charge z
    double dg = 0.0;        // derivative of g with respect to the potential's log activity
    double psi_to_z = 0.0;  // work value x^z - 1 of the integration
};

// A set of sites of one surface assemblage.
struct surface_component {
    std::string formula;              // site formula as written, e.g. Hfo_wOH
    double formula_charge = 0.0;      // charge of the formula
    double moles = 0.0;               // moles of sites given (1 for tied sites)
    struct master* master = nullptr;  // surface master species (consistency pass)
    double log_activity = 0.0;        // log10 activity of the master species, last calculation
    elt_list totals;                  // elements of the sites present
    int charge = 0;                   // index of the component's record in the surface's charges
    double charge_balance = 0.0;      // charge of the sites, equivalents (no electrostatics)
    std::optional<std::string> tied_phase;  // pure phase the sites are tied to
    double sites_per_reactant = 0.0;        // moles of sites per mole of the phase or reactant
    std::optional<std::string> rate_name;   // kinetic reactant the sites are tied to
};

// The charge record of one surface name (the part of the site formula before '_').
struct surface_charge {
    std::string name;                // surface name, e.g. Hfo
    double specific_area = 0.0;      // m2/g, or m2 per mole of the tied phase or reactant
    double grams = 0.0;              // grams of solid, or moles of the tied phase or reactant
    double charge_balance = 0.0;     // surface charge, equivalents
    double mass_water = 0.0;         // water in the explicit diffuse layer, kg
    elt_list diffuse_layer_totals;   // elements in the diffuse layer, moles
    std::vector<g_entry> g_entries;  // excess factors per charge number; entry 0 is charge 0
    struct master* potential_master = nullptr;  // surface potential master species
    double log_activity = 0.0;  // log10 activity of the potential master, last calculation
};

// A surface assemblage.
struct surface {
    int user_number = 1;                        // the user's number
    int user_number_end = 1;                    // last number of a range; = user_number without one
    bool newly_defined = true;                  // defined by input and still to be processed
    bool diffuse_layer = false;                 // explicit diffuse layer (-diffuse_layer)
    bool electrostatic = true;                  // electrostatic term; cleared by -no_edl
    bool only_counter_ions = false;             // only counter-ions in the diffuse layer
    double thickness = 1e-8;                    // diffuse-layer thickness, m
    std::string description;                    // text after the number on the keyword line
    bool equilibrate_with_solution = false;     // composition from equilibrium with a solution
    int equilibrium_solution = 0;               // number of that solution
    std::vector<surface_component> components;  // the site sets
    // One per surface name. A copy of a non-electrostatic surface has none, so a component's
    // `charge` index is valid only while `electrostatic` is set or the list is not empty.
    std::vector<surface_charge> charges;
    bool tied_to_phases = false;    // some sites are tied to a pure phase
    bool tied_to_kinetics = false;  // some sites are tied to a kinetic reactant
};

// ---- Pure phases

// One mineral or gas of a pure-phase assemblage.
struct pure_phase {
    struct phase* phase = nullptr;                   // the phase (consistency pass)
    std::string name;                                // phase name as written
    std::optional<std::string> alternative_formula;  // formula dissolved instead of the phase's
    double si = 0.0;                                 // target saturation index
    double moles = 10.0;         // moles present; after a calculation, the amount left
    double delta = 0.0;          // moles dissolved by the absent-element rule this step
    double initial_moles = 0.0;  // moles at the start of the current calculation
    bool dissolve_only = false;  // may dissolve but not grow above initial_moles
};

// A pure-phase (equilibrium-phase) assemblage.
struct pp_assemblage {
    int user_number = 1;             // the user's number
    int user_number_end = 1;         // last number of a range; = user_number without one
    std::string description;         // text after the number on the keyword line
    bool newly_defined = true;       // defined by input and still to be processed
    elt_list elements;               // elements of all phases and alternative formulas
    std::vector<pure_phase> phases;  // sorted by name
};

// ---- Gas phase

// Kinds of gas phase.
enum gas_phase_kind : int {
    gas_fixed_pressure = 1,  // total pressure fixed, volume follows
    gas_fixed_volume = 2,    // volume fixed, pressure follows
};

// One gas of a gas phase.
struct gas_component {
    struct phase* phase = nullptr;           // the gas (consistency pass)
    std::string name;                        // gas name as written
    double pressure_read = value_not_given;  // partial pressure as read, atm; marker = none
    double moles = 0.0;                      // moles of the gas
    double initial_moles = 0.0;              // moles at the start of the current calculation
};

// A gas phase.
struct gas_phase {
    int user_number = 1;                      // the user's number
    int user_number_end = 1;                  // last number of a range; = user_number without one
    std::string description;                  // text after the number on the keyword line
    bool newly_defined = true;                // defined by input and still to be processed
    bool equilibrate_with_solution = false;   // composition from equilibrium with a solution
    int equilibrium_solution = 0;             // number of that solution
    int gas_phase_type = gas_fixed_pressure;  // a gas_phase_kind
    double total_pressure = 1.0;              // total pressure, atm
    double total_moles = 0.0;                 // total moles of gas
    double volume = 1.0;                      // volume, L
    double temperature = 298.15;              // temperature, kelvin
    std::vector<gas_component> components;    // sorted by name
};

// ---- Solid solutions

// One component (end member) of a solid solution.
struct s_s_component {
    std::string name;                // phase name as written
    struct phase* phase = nullptr;   // the phase (consistency step)
    double moles = value_not_given;  // moles; the marker until a value is read
    double initial_moles = 0.0;      // moles at the start of the current calculation
    double delta = 0.0;              // moles transferred
    double mole_fraction = 0.0;      // mole fraction
    double log_mole_fraction = 0.0;  // log10 mole fraction
    double log_lambda = 0.0;         // log10 activity coefficient
    double d_other = 0.0;            // derivative term with respect to the other moles
    double d_own = 0.0;              // derivative term with respect to its own moles
};

// Forms in which the excess-free-energy parameters of a solid solution are given.
enum s_s_parameter_form : int {
    s_s_guggenheim = 0,                 // a0, a1 dimensionless (-parms, -gugg_nondimensional)
    s_s_activity_coefficients = 1,      // two activity coefficients and their mole fractions
    s_s_distribution_coefficients = 2,  // two distribution coefficients and mole fractions
    s_s_miscibility_gap = 3,            // mole fractions of component 2 at the gap edges
    s_s_spinodal_gap = 4,               // mole fractions of component 2 at the spinodal points
    s_s_critical_point = 5,             // critical mole fraction and critical temperature
    s_s_alyotropic_point = 6,           // mole fraction and log total solubility product
    s_s_guggenheim_kj = 7,              // a0, a1 in kJ/mol
    s_s_thompson = 8,                   // Wg2, Wg1 Thompson-Waldbaum parameters
    s_s_margules = 9,                   // alpha2, alpha3 Margules parameters
};

// A solid solution of an assemblage.
struct s_s {
    std::string name;                       // name of the solid solution
    std::vector<s_s_component> components;  // its end members
    double total_moles = 0.0;               // sum of component moles (iteration)
    double inverse_total = 0.0;             // 1 / total_moles
    double a0 = 0.0;                        // dimensionless Guggenheim parameter a0
    double a1 = 0.0;                        // dimensionless Guggenheim parameter a1
    double a0_kj = 0.0;                     // a0 in kJ/mol at parameter_temperature
    double a1_kj = 0.0;                     // a1 in kJ/mol at parameter_temperature
    bool has_gap = false;                   // a miscibility gap exists
    double gap_low = 0.0;                   // mole fraction of component 2 at the lower gap edge
    double gap_high = 0.0;                  // mole fraction of component 2 at the upper gap edge
    double parameter_temperature = 298.15;  // temperature of the parameters, kelvin
    int parameter_form = s_s_guggenheim;    // an s_s_parameter_form
    std::array<double, 4> parameters{};     // the parameters as read
    bool present = false;                   // the solid solution is present in the iteration
};

// A solid-solution assemblage.
struct s_s_assemblage {
    int user_number = 1;               // the user's number
    int user_number_end = 1;           // last number of a range; = user_number without one
    std::string description;           // text after the number on the keyword line
    bool newly_defined = true;         // defined by input and still to be processed
    std::vector<s_s> solid_solutions;  // sorted by name
};

// ---- Kinetics

// One kinetic reactant.
struct kinetic_reactant {
    std::string rate_name;                  // name of the RATES entry
    std::vector<name_coefficient> formula;  // phase or formulas with coefficients; the reader
                                            // puts (rate_name, 1) when none is given
    double tol = 1e-8;                      // integration tolerance
    double m = -1.0;                        // moles left; negative = not given (reader fills)
    double initial_moles = 0.0;             // m at the start of the current step
    double m0 = -1.0;                       // initial moles; negative = not given (reader fills)
    double moles = 0.0;                     // moles reacted in the current step
    std::vector<std::string> string_parameters;  // words given with -parms
    std::vector<double> numeric_parameters;      // numbers given with -parms, PARM(1)...
};

// A set of kinetic reactants with its time steps.
struct kinetics {
    int user_number = 1;                      // the user's number
    int user_number_end = 1;                  // last number of a range; = user_number without one
    std::string description;                  // text after the number on the keyword line
    std::vector<kinetic_reactant> reactants;  // the reactants
    int step_count = 0;                       // number of steps; -n = n equal parts of the one step
    std::vector<double> steps;                // time steps, s
    double step_divide = 1.0;                 // first trial step = time interval / step_divide
    std::string units = "sec";                // time units
    elt_list totals;                          // elements of the last step's reaction, moles
    int rk_order = 3;                         // Runge-Kutta order (stored only)
    int bad_step_max = 500;                   // maximal bad steps (stored only)
};

// ---- Mixtures

// One solution of a mixture.
struct mix_component {
    int equilibrium_solution = 0;  // number of the solution
    double fraction = 0.0;         // mixing fraction
};

// A mixture of solutions.
struct mix {
    int user_number = 1;                    // the user's number
    int user_number_end = 1;                // last number of a range; = user_number without one
    std::string description;                // text after the number on the keyword line
    std::vector<mix_component> components;  // the solutions mixed
};

// ---- Irreversible reactions

// An irreversible reaction added in steps.
struct irreversible_reaction {
    int user_number = 1;                      // the user's number
    int user_number_end = 1;                  // last number of a range; = user_number without one
    std::string description;                  // text after the number on the keyword line
    std::vector<name_coefficient> reactants;  // phases or formulas with coefficients
    elt_list elements;          // elements of the reaction per unit step (batch driver)
    std::vector<double> steps;  // step amounts in `units`
    std::string units = "Mol";  // "Mol", "mMol" or "uMol"
    int step_count = 0;         // number of steps; -n = n equal parts of the one step
};

// ---- Reaction temperatures

// Temperatures of the reaction steps.
struct temperature {
    int user_number = 1;               // the user's number
    int user_number_end = 1;           // last number of a range; = user_number without one
    std::string description;           // text after the number on the keyword line
    std::vector<double> temperatures;  // degrees Celsius; the reader puts 25 when none given
    int temperature_count = 0;  // number of values; -n = n steps from the first to the second
};

// Global state
// Each table owns its records, which never move; sorting reorders only the pointers, so a
// record pointer stays valid until init_entities (or a delete of that number). Tables start
// empty at program start and are emptied only by init_entities.
extern std::vector<std::unique_ptr<solution>> solutions;              // sorted by number
extern std::vector<std::unique_ptr<exchange>> exchangers;             // sorted in consistency
extern std::vector<std::unique_ptr<surface>> surfaces;                // sorted in consistency
extern std::vector<std::unique_ptr<pp_assemblage>> pp_assemblages;    // sorted in consistency
extern std::vector<std::unique_ptr<gas_phase>> gas_phases;            // sorted in consistency
extern std::vector<std::unique_ptr<s_s_assemblage>> s_s_assemblages;  // sorted in consistency
extern std::vector<std::unique_ptr<kinetics>> kinetics_sets;          // sorted in consistency
extern std::vector<std::unique_ptr<mix>> mixes;                       // sorted in consistency
extern std::vector<std::unique_ptr<irreversible_reaction>> irreversible_reactions;  // unsorted
extern std::vector<std::unique_ptr<temperature>> reaction_temperatures;             // unsorted

// Empties every entity table.
void init_entities();

// ---- Entity operations. Every type has the same family; `X` below stands for solution,
// exchange, surface, pp_assemblage, gas_phase, s_s_assemblage, kinetics, mix,
// irreversible_reaction and temperature.
//
// X* X_bsearch(n, index, print): binary search of the table for user number `n`.
//   Returns the record and its table index, or nullptr with index entity_not_found (-999);
//   with `print`, a miss reports the type's not-found message ("Solution %d not found.",
//   "Exchange %d not found.", ...) without stopping and without counting. A miss is checked
//   by a linear scan, so a table left unsorted by the readers still finds every record.
// X* X_search(n, index, print): the same by linear search, for tables that may be unsorted.
// X& X_store(n): the record the readers fill for number `n`: an existing record of that
//   number (binary search, linear on a miss) is reset to its defaults in place, otherwise a
//   new record is appended at the end (the table is not sorted). user_number and
//   user_number_end are n.
// void X_copy(source, target, n): makes `target` a copy of `source` under number n (both
//   user numbers become n); the type's generated description ("Exchanger defined in
//   simulation %d." with simulation_number; solutions keep the source's) and the type's
//   resets apply (exchange: no -equilibrate, equilibrium_solution -2; surface: no
//   -equilibrate, equilibrium_solution -10, diffuse-layer g lists emptied, charge records
//   dropped when not electrostatic; gas phase and solid solutions: newly_defined false).
//   Lists are copied; store pointers (species, phases, masters) are shared.
// bool X_duplicate(old_number, new_number): copies record old_number to new_number: in place
//   when new_number exists (order unchanged), otherwise appended, and the table is re-sorted
//   when the new number is below the last one. Same number: true, nothing changes. A missing
//   old number reports the not-found message and counts an input error (false); for
//   solutions it is a stopping error.
// bool X_expand_range(rec): turns a record standing for user_number..user_number_end into one
//   record per number: user_number_end becomes user_number and the record is copied to
//   each further number (in place where that number exists, else appended; the table is
//   sorted once when a new number lies below the last one), in time proportional to the
//   range plus the table. Returns true (the record is its own source). The record must be in
//   its table; `rec` stays valid. Mixes are never expanded and have none.
// bool X_delete(n): removes the record of number n from its table; false when there is none.
//   Every pointer to it (USE selections, working references) becomes invalid: the caller
//   must clear them.
// void X_sort(): sorts the table by user number, ascending.

solution* solution_bsearch(int n, int& index, bool print = false);
solution* solution_search(int n, int& index, bool print = false);
solution& solution_store(int n);
void solution_copy(const solution& source, solution& target, int n);
bool solution_duplicate(int old_number, int new_number);
bool solution_expand_range(solution& rec);
bool solution_delete(int n);
void solution_sort();

exchange* exchange_bsearch(int n, int& index, bool print = false);
exchange* exchange_search(int n, int& index, bool print = false);
exchange& exchange_store(int n);
void exchange_copy(const exchange& source, exchange& target, int n);
bool exchange_duplicate(int old_number, int new_number);
bool exchange_expand_range(exchange& rec);
bool exchange_delete(int n);
void exchange_sort();

surface* surface_bsearch(int n, int& index, bool print = false);
surface* surface_search(int n, int& index, bool print = false);
surface& surface_store(int n);
void surface_copy(const surface& source, surface& target, int n);
bool surface_duplicate(int old_number, int new_number);
bool surface_expand_range(surface& rec);
bool surface_delete(int n);
void surface_sort();

pp_assemblage* pp_assemblage_bsearch(int n, int& index, bool print = false);
pp_assemblage* pp_assemblage_search(int n, int& index, bool print = false);
pp_assemblage& pp_assemblage_store(int n);
void pp_assemblage_copy(const pp_assemblage& source, pp_assemblage& target, int n);
bool pp_assemblage_duplicate(int old_number, int new_number);
bool pp_assemblage_expand_range(pp_assemblage& rec);
bool pp_assemblage_delete(int n);
void pp_assemblage_sort();

gas_phase* gas_phase_bsearch(int n, int& index, bool print = false);
gas_phase* gas_phase_search(int n, int& index, bool print = false);
gas_phase& gas_phase_store(int n);
void gas_phase_copy(const gas_phase& source, gas_phase& target, int n);
bool gas_phase_duplicate(int old_number, int new_number);
bool gas_phase_expand_range(gas_phase& rec);
bool gas_phase_delete(int n);
void gas_phase_sort();

s_s_assemblage* s_s_assemblage_bsearch(int n, int& index, bool print = false);
s_s_assemblage* s_s_assemblage_search(int n, int& index, bool print = false);
s_s_assemblage& s_s_assemblage_store(int n);
void s_s_assemblage_copy(const s_s_assemblage& source, s_s_assemblage& target, int n);
bool s_s_assemblage_duplicate(int old_number, int new_number);
bool s_s_assemblage_expand_range(s_s_assemblage& rec);
bool s_s_assemblage_delete(int n);
void s_s_assemblage_sort();

kinetics* kinetics_bsearch(int n, int& index, bool print = false);
kinetics* kinetics_search(int n, int& index, bool print = false);
kinetics& kinetics_store(int n);
void kinetics_copy(const kinetics& source, kinetics& target, int n);
bool kinetics_duplicate(int old_number, int new_number);
bool kinetics_expand_range(kinetics& rec);
bool kinetics_delete(int n);
void kinetics_sort();

mix* mix_bsearch(int n, int& index, bool print = false);
mix* mix_search(int n, int& index, bool print = false);
mix& mix_store(int n);
void mix_copy(const mix& source, mix& target, int n);
bool mix_duplicate(int old_number, int new_number);
bool mix_delete(int n);
void mix_sort();

irreversible_reaction* irreversible_reaction_bsearch(int n, int& index, bool print = false);
irreversible_reaction* irreversible_reaction_search(int n, int& index, bool print = false);
irreversible_reaction& irreversible_reaction_store(int n);
void irreversible_reaction_copy(const irreversible_reaction& source, irreversible_reaction& target,
                                int n);
bool irreversible_reaction_duplicate(int old_number, int new_number);
bool irreversible_reaction_expand_range(irreversible_reaction& rec);
bool irreversible_reaction_delete(int n);
void irreversible_reaction_sort();

temperature* temperature_bsearch(int n, int& index, bool print = false);
temperature* temperature_search(int n, int& index, bool print = false);
temperature& temperature_store(int n);
void temperature_copy(const temperature& source, temperature& target, int n);
bool temperature_duplicate(int old_number, int new_number);
bool temperature_expand_range(temperature& rec);
bool temperature_delete(int n);
void temperature_sort();

// ---- Analyses: units, concentration lines and the conversion to moles

// Index of the redox couple `name` (canonical form, compared exactly) in the solution's
// redox_couples; a new couple is appended (its reaction is filled by the model setup).
int solution_redox_index(solution& sol, const std::string& name);

// Reduces a concentration unit written by the user to one of the 27 normalised units
// ("mMol/kgw", "mg/l", "meq/kgs", ...), in place: white space removed, lower case, word forms
// (milli, micro, grams, moles, liter, equivalents, ppm, ppb, ppt, kgh) abbreviated, and the text
// cut after "/l", "/kgs" or "/kgw". `alkalinity` says the entry is alkalinity. With `check`, the
// unit must also suit the entry and share the basis (/l, /kgs, /kgw) of `default_units`:
// alkalinity in moles becomes equivalents (warning "Alkalinity given in moles, assumed to be
// equivalents."), other entries may not be in equivalents. Returns false when the unit is
// unknown or unsuitable; messages (errors, not counted) are written only with `print`.
bool normalize_units(std::string& units, bool alkalinity, bool check,
                     const std::string& default_units, bool print);

// Parses one concentration line of a SOLUTION block into `entry` (reset first): the name
// (tokens that begin with an upper-case letter or '[', or pH/pe), the value, and optionally
// units, "as" formula or "gfw" weight, a redox couple (added to the solution's redox_couples
// when new) and "charge" or a phase name with a saturation index. `text` is the line cut at
// its comment; it is not changed. Returns false after reporting the problem as an error; the
// caller counts the input error. Also used by SOLUTION_SPREAD.
bool read_analysis_line(solution& sol, analysis_entry& entry, const std::string& text);

// Warns when a concentration line without amount (zero, or an element set to zero because the
// database lacks it) names a constraint, charge balance or a phase: such a line is left out of
// the calculation, and its constraint with it. Nothing for pH and pe lines.
void warn_if_constraint_dropped(const analysis_entry& entry);

// The end-of-block rules of an analysis: entries without units take the solution's `units`;
// others are checked against them with normalize_units (printing; each failure counts one
// input error); entries without a redox couple get the solution's default couple.
void finish_solution_analyses(solution& sol);

// Converts every analysis of `sol` to moles in the solution (`moles` of each entry), as the
// initial solution calculation needs: mass units through the gram formula weight ("gfw", the
// weight of the "as" formula, or the master species'), per-litre units through the density,
// per-kg-solution units through the mass of solutes, all scaled to `mass_water`. Equivalents
// stay equivalents. Entries named H(1) or E, entries with value <= 0 and entries without a gram
// formula weight get 0; minor-isotope entries are left untouched. Requires sorted master
// species (consistency pass). Problems are reported and counted as input errors; when the
// solutes would weigh 1 kg or more per kg of solution ("Mass of solutes in solution %d is %g
// g per kg of solution; the concentrations can not be converted to moles.") no moles are
// scaled and an input error is counted. Always returns true.
bool concentrations_to_moles(solution& sol);

}  // namespace vorlian
