// Helpers shared by the files of the input folder: the block readers that the keyword table
// of keywords.cpp dispatches to.
#pragma once

namespace vorlian {

// Readers of the thermodynamic data blocks (database_blocks.cpp). Each is called with its
// keyword line in the line buffers and returns the class of the line that ended the block.
int read_solution_species_block();
int read_exchange_species_block();
int read_surface_species_block();
int read_solution_master_species_block();
int read_exchange_master_species_block();
int read_surface_master_species_block();
int read_phases_block();
int read_named_expressions_block();
int read_llnl_aqueous_model_block();

// Reader of PITZER_PARAMETERS (pitzer_block.cpp); turns the Pitzer activity model on.
int read_pitzer_parameters_block();

// Reader of SOLUTION (solution_reader.cpp); sorts the solution table when it is done.
int read_solution_block();

}  // namespace vorlian
