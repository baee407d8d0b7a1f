// Helpers shared by the files of the engine folder.
#pragma once

namespace vorlian {

// The steps of one simulation, in the order the loop runs them.
void run_consistency_pass();
void run_initial_calculations();
void run_batch_reactions();
void run_inverse_modeling();
void run_advection();
void run_transport();

// Reads the input stream simulation by simulation and runs each one, from the heading
// "Reading input data for simulation 1." to "End of run." (and "End of Run." on the
// console). Stops the run (stop_run) on a stopping error.
void run_simulation_loop();

}  // namespace vorlian
