// Start values of every global, folder by folder, in a fixed order.
#include "driver/driver.h"
#include "input/input.h"

namespace vorlian {

void init_all() {
    init_driver();
    init_input();
}

}  // namespace vorlian
