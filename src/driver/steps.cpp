// The calculation steps of one simulation. Each step calls the folder that owns it; a step
// whose calculations are not part of the program yet does nothing.
#include <climits>
#include <unistd.h>

#include "chemistry/chemistry.h"
#include "driver/driver.h"
#include "driver/internal.h"
#include "inverse/inverse.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "transport/transport.h"

namespace vorlian {

void run_consistency_pass() {
    consistency_pass();
    write_selected_output_headings();
}

void run_initial_calculations() {
    // The initial calculations point `use` at each entity they calculate; the batch
    // reaction that follows needs the user's selections.
    const use_record user_use = use;
    calculate_initial_solutions(true);
    use = user_use;
    calculate_initial_exchange(true);
    calculate_initial_surfaces(true);
    calculate_initial_gas_phases(true);
}

void run_batch_reactions() {
    calculate_batch_reactions();
}

void run_inverse_modeling() {
    calculate_inverse_models();
}

void run_advection() {
    calculate_advection();
}

void run_transport() {
    calculate_transport();
}

std::string installed_database_name() {
    const std::string plain = "vorlian.dat";
    if (FILE* here = std::fopen(plain.c_str(), "r")) {
        std::fclose(here);
        return plain;
    }
    // Look beside the executable, where the build puts the default database.
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length > 0) {
        std::string beside(path, static_cast<std::size_t>(length));
        const std::size_t slash = beside.find_last_of('/');
        beside = beside.substr(0, slash + 1) + plain;
        if (FILE* there = std::fopen(beside.c_str(), "r")) {
            std::fclose(there);
            return beside;
        }
    }
    return plain;
}

}  // namespace vorlian
