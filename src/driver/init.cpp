// Start values of every global, folder by folder, in a fixed order.
#include "basic/basic.h"
#include "chemistry/chemistry.h"
#include "driver/driver.h"
#include "input/input.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "solver/solver.h"

namespace vorlian {

void init_all() {
    init_driver();
    init_input();
    init_chemistry_stores();
    init_entities();
    init_consistency();
    init_output();
    init_reactions();
    init_solver();
    init_basic();
}

}  // namespace vorlian
