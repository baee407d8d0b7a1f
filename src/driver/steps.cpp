// The calculation steps of one simulation. Each step calls the folder that owns it; a step
// whose calculations are not part of the program yet does nothing.
#include <climits>
#include <unistd.h>

#include "chemistry/chemistry.h"
#include "driver/driver.h"
#include "driver/internal.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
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

#ifndef VORLIAN_DATA_FROM_BIN
#define VORLIAN_DATA_FROM_BIN "../share/vorlian"  // data folder relative to the program's folder
#endif

std::string installed_database_name() {
    const std::string plain = "vorlian.dat";
    if (FILE* here = std::fopen(plain.c_str(), "r")) {
        std::fclose(here);
        return plain;
    }
    // Look beside the executable, where the build puts the default database, then in the
    // data folder of an installed copy (bin/../share/vorlian), found from the executable's
    // folder so that an installed tree works wherever it was installed.
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length > 0) {
        std::string folder(path, static_cast<std::size_t>(length));
        folder = folder.substr(0, folder.find_last_of('/') + 1);
        for (const std::string& candidate :
             {folder + plain, folder + VORLIAN_DATA_FROM_BIN + "/" + plain}) {
            if (FILE* there = std::fopen(candidate.c_str(), "r")) {
                std::fclose(there);
                return candidate;
            }
        }
    }
    return plain;
}

}  // namespace vorlian
