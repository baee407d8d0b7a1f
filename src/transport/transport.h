// Transport: the ADVECTION and TRANSPORT blocks with their column parameters, the two column
// drivers, and the dump file with the writers that put numbered entities back into the input
// language (also used for the failure file "error.inp").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The default argument of dump_transport_state builds a vector of mix records, which needs
// the complete type (clang insists).
#include "chemistry/chemistry.h"

namespace vorlian {

// One cell of the TRANSPORT column, indexed by cell number: 1..n mobile cells, n + 1 the
// record after the last mobile cell (its distance is the column's end), stagnant cell of
// layer i for mobile cell j at i * n + j + 1.
struct transport_cell {
    double length = 1.0;      // cell length, m
    double mid_cell_x = 0.0;  // distance of the cell's midpoint from the inlet, m
    double disp = 0.0;        // dispersivity, m
    double temp = 25.0;       // temperature at the start of the shift, degrees Celsius
    bool punch = true;        // write selected-output rows for this cell
    bool print = true;        // print the results of this cell
};

// Stagnant (immobile) zones exchanging with the mobile cells by first-order mixing.
struct stagnant_zones {
    int count_stag = 0;   // number of stagnant layers
    double exch_f = 0.0;  // exchange factor, 1/s
    double th_m = 0.0;    // porosity of the mobile zone
    double th_im = 0.0;   // porosity of the immobile zone
};

// Boundary conditions of the column ends.
enum boundary_condition : int {
    boundary_constant = 1,
    boundary_closed = 2,
    boundary_flux = 3,
};

// Print and selected-output switches of one ADVECTION cell.
struct advection_cell {
    bool print = true;  // print the results of this cell
    bool punch = true;  // write selected-output rows for this cell
};

// Global state
extern FILE* dump_file;  // stream the entity writers write to; null when none is open. Null
                         // at start; the transport dump and the failure file set it.

// TRANSPORT parameters: start values at program start, kept from block to block.
extern int count_cells;                        // number of mobile cells n; 1
extern int count_shifts;                       // number of shifts; 1
extern int ishift;                             // flow direction: 1 forward, -1 back, 0 none; 1
extern double timest;                          // time step of one shift, s; 0
extern int bcon_first;                         // boundary condition at cell 1; flux
extern int bcon_last;                          // boundary condition at cell n; flux
extern double diffc;                           // molecular diffusion coefficient, m2/s; 3e-10
extern double tempr;                           // temperature retardation factor; 2
extern double heat_diffc;                      // thermal diffusion coefficient, m2/s; -0.1 unset
extern stagnant_zones stag_data;               // stagnant layers; none
extern bool correct_disp;                      // correct dispersion at flux boundaries; false
extern int print_modulus;                      // print every this many shifts; 1
extern int punch_modulus;                      // selected output every this many shifts; 1
extern bool dump_in;                           // write the dump file; false
extern std::string dump_file_name;             // "vorlian.dmp"
extern int dump_modulus;                       // dump every this many shifts; 0
extern bool dump_full_precision;               // dump numbers that read back exactly; false
extern int transport_start;                    // first shift (-dump_restart); 1
extern double transport_initial_time;          // time at the start of the column, s; 0
extern int simul_tr;                           // TRANSPORT blocks read in the run; 0
extern int old_cells;                          // cells of the previous TRANSPORT block; 0
extern std::vector<transport_cell> cell_data;  // column by cell number (see transport_cell)

// ADVECTION parameters.
extern int count_ad_cells;                           // number of cells; 0
extern int count_ad_shifts;                          // number of shifts; 0
extern double advection_time_step;                   // time step, s; 0 (kept between blocks)
extern bool advection_time_step_defined;             // -time_step was given; false
extern int print_ad_modulus;                         // print every this many shifts; 1
extern int punch_ad_modulus;                         // selected output every this many shifts; 1
extern double advection_initial_time;                // time at the start of the column, s; 0
extern std::vector<advection_cell> advection_cells;  // flags of cells 1..n at index 0..n-1

// The clock of the run, s: the time its ADVECTION and TRANSPORT calculations have reached.
// Each column calculation starts at it and leaves it at its own end, its start plus the
// shifts times the time step, so a column continued by a later simulation goes on in time.
// -initial_time in either block sets it. 0 at start.
extern double run_total_time;

// The time step of the column calculation now running: the TRANSPORT time step in transport,
// the ADVECTION time step (0 when none was given) in advection, else 0.
double column_time_step();

// The time at the start of the column calculation now running (TRANSPORT or ADVECTION): the
// run's clock when it started. 0 in other states.
double column_initial_time();

// Distance of the midpoint of transport cell `cell` (mobile or stagnant) from the inlet, m;
// 0 for a number outside the column.
double transport_cell_midpoint(int cell);

// Block readers of ADVECTION and TRANSPORT; each returns the class of the line that ended the
// block. Problems are counted input errors naming the line.
int read_advection_block();
int read_transport_block();

// Runs the shifts of the ADVECTION column (program state advection). Missing solutions or
// kinetics without a time step stop the run after their messages.
void calculate_advection();

// Runs the TRANSPORT column (program state transport): equilibrates the cells, then shifts,
// mixes for dispersion and diffusion, exchanges with stagnant cells and writes the dump file.
// Missing solutions stop the run.
void calculate_transport();

// Writes the whole column after shift `shift` to the dump file as input: the RATES, every
// boundary, mobile and stagnant cell's entities, the user's MIX records of the stagnant
// cells (`user_mixes`, for several layers), KNOBS, SELECTED_OUTPUT with its column choices
// and a TRANSPORT block that restarts at the next shift. The file is emptied first, so it
// holds the last dump only. Does nothing unless dumping is on and the dump stream is open.
void dump_transport_state(int shift, const std::vector<mix>& user_mixes = {});

// Entity writers. Each writes the input block that defines the entity of number `n` to
// dump_file, numbered `label` (the keyword line and a -equil reference), and writes nothing
// when there is no such entity or no open stream. Working copies carry negative numbers,
// which the input language cannot read, so the failure file writes them under the user's
// numbers. Numbers use the fixed C formats of the dump file, so the output reads back as
// input.

// SOLUTION n in mol/kgw: temperature, pH, pe, mass of water and the element totals of a
// calculated solution divided by its mass of water.
void dump_solution(int n, int label);

// The SOLUTION blocks of every solution of MIX n (under their own numbers), then the MIX
// block itself.
void dump_mix(int n, int label);

// REACTION n: the reactants with their coefficients and the steps in moles (amounts given in
// mmol, umol or nmol are converted, since the block is written without units).
void dump_reaction(int n, int label);

// KINETICS n: every reactant with -formula, -m, -m0, -tol, -parm, then -step_divide.
void dump_kinetics(int n, int label);

// EQUILIBRIUM_PHASES n: name, target saturation index, alternative formula, moles, and
// "dissolve_only" for phases that may only dissolve.
void dump_pp_assemblage(int n, int label);

// EXCHANGE n: exchangers tied to a phase by formula, phase and proportion; others by the
// elements of their present amounts (tied kinetic reactant and proportion appended); then
// "-equil label".
void dump_exchange(int n, int label);

// SURFACE n: site formulas with moles (or tie and proportion), areas and grams of
// electrostatic surfaces, the diffuse-layer or no-electrostatics switch, then "-equil label".
void dump_surface(int n, int label);

// GAS_PHASE n: the fixed-volume switch, pressure, volume, temperature (degrees Celsius) and
// per gas its partial pressure in the current model, atm (0 for a gas not in the model).
void dump_gas_phase(int n, int label);

// SOLID_SOLUTIONS n: every solid solution with its components' moles.
void dump_s_s_assemblage(int n, int label);

// Sets the globals of the transport folder to their start values.
void init_transport();

}  // namespace vorlian
