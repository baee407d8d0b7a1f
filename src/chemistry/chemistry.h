// Chemical data model: formulas and reactions, the thermodynamic stores, the numbered
// reactant entities and the consistency pass.
#pragma once

#include "chemistry/entities.h"
#include "chemistry/thermo.h"

// ==== Consistency pass (chemistry/consistency.cpp) ====

namespace vorlian {

// Points of the consistency pass at which the completion steps of other folders run, in the
// order of the pass. Each entity kind completes its own records (binds phase and rate names,
// computes tied amounts, expands number ranges) at its point.
enum completion_slot : int {
    completion_isotope_masters = 0,    // minor-isotope master species (after the phases)
    completion_inverse = 1,            // INVERSE_MODELING definitions
    completion_gas_phases = 2,         // gas phases: bind gases, moles from pressures
    completion_pp_assemblages = 3,     // pure-phase assemblages: bind phases, element lists
    completion_s_s_assemblages = 4,    // solid solutions: bind components, parameters
    completion_exchange_phases = 5,    // exchangers tied to pure phases
    completion_exchange_kinetics = 6,  // exchangers tied to kinetic reactants
    completion_surface_phases = 7,     // surfaces tied to pure phases
    completion_surface_kinetics = 8,   // surfaces tied to kinetic reactants
    completion_solution_isotopes = 9,  // isotope ratios of solutions
    completion_isotope_ratios = 10,    // ISOTOPE_RATIOS definitions
    completion_isotope_alphas = 11,    // ISOTOPE_ALPHAS definitions
};

// One completion step registered by another folder.
struct completion_step {
    int slot = completion_isotope_masters;  // a completion_slot: when in the pass it runs
    void (*run)() = nullptr;                // the step; reports and counts its own errors
};

// Global state
// Completion steps of the entity kinds, in registration order. Folders add theirs with
// add_entity_completion_step from their init function; registration is idempotent, so the
// list is never emptied (not even by init_all) and holds each step once.
extern std::vector<completion_step> entity_completion_steps;
extern double kg_per_mole_water;  // kg per mole of water, gfw of H2O / 1000; set by every
                                  // consistency pass; 0.018015 at start
// What the thermodynamic part of the last consistency pass (sorting the stores, species and
// phase reactions) saw when it ran without any message. That part depends on the stores
// alone, so the next pass skips it while no database block was read and no store grew. The
// engine keeps this record with the stores between runs.
struct thermo_pass_record {
    bool valid = false;         // a pass ran that part without a message
    long database_blocks = 0;   // database_blocks_read() then
    std::size_t sizes[5] = {};  // sizes of the element, species, master, phase, logk tables
};
extern thermo_pass_record last_thermo_pass;  // invalid at start and after init_consistency

// Sets kg_per_mole_water and the record of the last thermodynamic pass to their start values.
void init_consistency();

// Registers `run` to be called by every consistency pass at `slot` (a completion_slot), after
// the steps already registered for that slot. A step registered before is not added again.
void add_entity_completion_step(int slot, void (*run)());

// Makes the model calculation-ready after the input of a simulation has been read: sorts the
// tables, checks and completes species, master species, phases and elements, rewrites every
// reaction in terms of master species, runs the completion steps of the entity kinds, expands
// reaction, kinetics and temperature ranges, writes the selected-output headings, completes
// and renumbers new solutions and checks the species the model needs (H2O, H+, e-, H2, O2).
// Returns true. Stops the run (stop_run) when a species has no composition or reaction, when
// there is no or more than one hydrogen-ion species, and at the end when any input or parse
// error has been counted, in this pass or while reading.
bool consistency_pass();

// The end of reading: when input_error_count or parse_error_count is positive, writes
// "Calculations terminating due to input errors.\n" to log_file and stops the run with that
// message. Otherwise does nothing.
void stop_if_input_errors();

// Copies the log K data of a species or phase into the reaction: an analytical expression,
// when any of its five terms is non-zero, replaces log K and delta H (both become 0);
// otherwise log K and delta H are taken and the five terms are 0.
void select_log_k(const logk_values& log_k_data, reaction& r);

// A log K table (-log_k_table), when given, replaces the log K, delta H and analytical
// expression that select_log_k put into `r`: the values become 0 and the table is the one
// table of `r`. Without a table `r` keeps no tables. Named expressions are added afterwards.
void select_log_k_table(const std::shared_ptr<const log_k_table>& table, reaction& r);

// Adds the named expressions of `list` (coefficient times their log K data) to the reaction:
// the analytical terms of an expression that has them, else its log K and delta H. A missing
// name is an input error ("Could not find named temperature expression, %s\n") and ends the
// list there: returns false with the later entries not added.
bool add_named_log_k(reaction& r, const std::vector<name_coef>& list);

// Loads the species' stored reaction into work_reaction (names, charges, species,
// coefficients) for a balance check; the log K data are not touched.
void load_species_reaction(const species& s);

// Loads a phase's reaction into work_reaction for a balance check: token 0 is the phase
// formula with the charge written in it, the others the species names with their charges; no
// species references are set.
void load_phase_reaction(const phase& p);

// Substitutes species reactions into work_reaction until tokens 1 and after are all master
// species (primary or secondary), at most 20 substitutions, and combines it. Returns false
// when the reaction could not be reduced: the error is reported and parse_error_count
// increased. Species' reactions must have their log K selected first.
bool rewrite_to_secondary();

// As rewrite_to_secondary, down to primary master species only.
bool rewrite_to_primary();

// Alkalinity of a reaction in terms of master species: the sum of coefficient times the
// alkalinity of each token's master species (secondary first), tokens 1 and after, eq/mol. A
// token that is no master species is an input error; the sum so far is returned.
double reaction_alkalinity(const reaction& r);

// Atoms of the element of a master species in the master species' formula (Fe for Fe(3));
// 0 when its composition does not hold the element.
double master_element_coef(const master& m);

// The species part of the pass: log K selection, balance checks, master species links and
// numbers, primary and secondary reactions, alkalinity, element links and the checks of
// valence states and -mole_balance compositions. Errors are counted; stops the run after the
// first loop when a species has no composition or no reaction.
void consistency_species();

// The phase part of the pass: balance checks, log K selection and the dissolution reactions
// in terms of master species. Errors are counted.
void consistency_phases();

// Finds the surface master species of every surface component and sorts the components by it
// when no input error has been counted. An element without master species is warned about
// and counted as an input error.
void consistency_surface_masters();

// Range expansion of irreversible reactions, kinetics and reaction temperatures: every
// record standing for a range of numbers becomes one record per number.
void expand_reaction_ranges();

// Completes the newly defined solutions: sorts their analyses and isotope ratios, zeroes
// entries without master species (warning, not counted) and gives the solutions read
// without a number (negative number) the next free numbers, above every solution and the
// SAVE solution range; a USE of solution -1 follows the first. Sorts the solution table.
void consistency_solutions();

// Checks that H2O, H+ (or H3O+, which then becomes the hydrogen-ion species), e-, H2 and O2
// are defined with their master species. Missing species are counted input errors; no or two
// hydrogen-ion species stop the run.
void consistency_final_checks();

}  // namespace vorlian
