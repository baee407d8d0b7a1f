// Run settings: the PRINT switches, the KNOBS iteration limits and tolerances, and what the
// current simulation asks for (its TITLE, ADVECTION, TRANSPORT). The control blocks of the
// input folder fill them; the solver, the output and the message channels read them.
#pragma once

#include <optional>
#include <string>

namespace vorlian {

// PRINT switches (1 = on). Names follow the PRINT options.
struct print_switches {
    int gas_phase = 1;           // "Gas phase" section
    int pp_assemblage = 1;       // "Phase assemblage" section
    int surface = 1;             // "Surface composition" section
    int exchange = 1;            // "Exchange composition" section
    int totals = 1;              // "Solution composition" section
    int eh = 1;                  // "Redox couples" section
    int species = 1;             // "Distribution of species" section
    int saturation_indices = 1;  // "Saturation indices" section
    int reaction = 1;            // stored only
    int mix = 1;                 // stored only
    int use = 1;                 // "Using ..." lines and reaction/mixture descriptions
    int punch = 1;               // selected-output rows (-selected_output)
    int status = 1;              // status line on the screen
    int inverse = 1;             // inverse-modeling results
    int kinetics = 1;            // "Kinetics" section
    int dump = 1;                // dump file
    int user_print = 1;          // USER_PRINT output
    int s_s_assemblage = 1;      // "Solid solutions" section
    int headings = 1;            // print_heading and the title
    int user_graph = 1;          // stored only
    int echo_input = 1;          // echo of input lines
    int warnings = -1;           // warnings shown; -1 = no limit
    int initial_isotopes = 1;    // isotope listing of solutions
    int isotope_ratios = 1;      // "Isotope Ratios" listing
    int isotope_alphas = 1;      // "Isotope Alphas" listing
    double censor = 0.0;         // censor factor of the species distribution
};

// Global state
extern print_switches pr;  // PRINT settings; defaults at start, kept across simulations
// KNOBS settings; defaults at start, kept across simulations (retries change some briefly).
extern int itmax;                     // -iterations: iteration limit; 100
extern double ineq_tol;               // -tolerance: linear-programming tolerance; 1e-15
extern double step_size;              // -step_size: largest factor of change per iteration; 100
extern double pe_step_size;           // -pe_step_size: the same for the electron; 10
extern double pp_scale;               // -scale_pure_phases: factor on pure-phase rows; 1
extern int diagonal_scale;            // -diagonal_scale flag; 0
extern int debug_model;               // -debug_model flag; 0
extern int debug_prep;                // -debug_prep flag; 0
extern int debug_set;                 // -debug_set flag; 0
extern int debug_inverse;             // -debug_inverse flag; 0
extern int pr_logfile;                // -logfile flag: write the log file; 0
extern int debug_diffuse_layer;       // -debug_diffuse_layer flag; 0
extern int delay_mass_water;          // -delay_mass_water flag; 0
extern double convergence_tolerance;  // -convergence_tolerance; 1e-8
// What the current simulation asks for; INCREMENTAL_REACTIONS lasts for the run.
extern std::optional<std::string>
    title;                          // TITLE text of the current simulation; reset per simulation
extern bool advection_requested;    // ADVECTION read in this simulation; reset per simulation
extern bool transport_requested;    // TRANSPORT read in this simulation; reset per simulation
extern bool advection_warnings;     // ADVECTION -warnings; true
extern bool transport_warnings;     // TRANSPORT -warnings; true
extern bool incremental_reactions;  // INCREMENTAL_REACTIONS switch; false at start

// Sets the KNOBS and PRINT settings to their defaults.
void init_controls();

// Sets every run setting to its start value (the KNOBS and PRINT defaults included).
void init_settings();

}  // namespace vorlian
