// Start values of every global, folder by folder, in a fixed order.
#include "basic/basic.h"
#include "chemistry/chemistry.h"
#include "driver/driver.h"
#include "input/input.h"
#include "inverse/inverse.h"
#include "isotopes/isotopes.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "spread/spread.h"
#include "transport/transport.h"

namespace vorlian {

// Resets the program's global state by calling the folders' init functions one after another, with
// no state of its own. The flag changes a single step, the chemistry one; all the other calls run
// either way, so settings, messages and input start afresh even when the stores are kept.
void init_all(const bool keep_stores) {
    init_settings();
    init_messages();
    init_input();
    init_spread();
    if (keep_stores) {
        init_chemistry_work();
    } else {
        init_chemistry_stores();
    }
    init_entities();
    init_consistency();
    init_output();
    init_user_programs();
    init_reactions();
    init_gas_and_solid_solutions();
    init_surfaces();
    init_kinetics();
    init_solver();
    init_basic();
    init_transport();
    init_inverse();
    init_isotopes();
}

}  // namespace vorlian
