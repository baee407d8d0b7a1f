// Helpers shared by the files of the driver folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vorlian {

// The database used when neither the DATABASE keyword nor the command line names one:
// VORLIAN_DATABASE, else the database installed beside the program.
std::string default_database_name();

// "vorlian.dat" beside the executable when it exists there, else plain "vorlian.dat".
std::string installed_database_name();

// The steps of one simulation, in the order the loop runs them.
void run_consistency_pass();
void run_initial_calculations();
void run_batch_reactions();
void run_inverse_modeling();
void run_advection();
void run_transport();

}  // namespace vorlian
