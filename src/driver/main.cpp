// The vorlian executable: input file, output file, database file and console file, by position.
#include "driver/driver.h"

int main(int argc, char** argv) {
    return vorlian::run_program(argc, argv);
}
