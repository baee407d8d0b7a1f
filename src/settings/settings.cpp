// The run settings and their start values.
#include "settings/settings.h"

namespace vorlian {

// Holds the single program-wide copy of the run settings and puts it back to its start values on
// request. Each numeric or boolean default stands twice, in its definition and in a reset
// function, so both must change together.
print_switches pr;
int itmax = 100;
double ineq_tol = 1e-15;
double step_size = 100.0;
double pe_step_size = 10.0;
double pp_scale = 1.0;
int diagonal_scale = 0;
int debug_model = 0;
int debug_prep = 0;
int debug_set = 0;
int debug_inverse = 0;
int pr_logfile = 0;
int debug_diffuse_layer = 0;
int delay_mass_water = 0;
double convergence_tolerance = 1e-8;
std::optional<std::string> title;
bool advection_requested = false;
bool transport_requested = false;
bool advection_warnings = true;
bool transport_warnings = true;
bool incremental_reactions = false;

void init_controls() {
    // A fresh object takes its values from the member initializers in the header, so warnings
    // returns to -1 and a new switch needs no line here.
    pr = print_switches{};
    itmax = 100;
    ineq_tol = 1e-15;
    step_size = 100.0;
    pe_step_size = 10.0;
    pp_scale = 1.0;
    diagonal_scale = 0;
    debug_model = 0;
    debug_prep = 0;
    debug_set = 0;
    debug_inverse = 0;
    pr_logfile = 0;
    debug_diffuse_layer = 0;
    delay_mass_water = 0;
    convergence_tolerance = 1e-8;
}

void init_settings() {
    init_controls();
    // Leaves the optional without a value, which differs from holding an empty string.
    title.reset();
    advection_requested = false;
    transport_requested = false;
    advection_warnings = true;
    transport_warnings = true;
    incremental_reactions = false;
}

}  // namespace vorlian
