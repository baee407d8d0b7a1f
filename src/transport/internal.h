// Helpers shared by the column drivers of the transport folder.
#pragma once

namespace vorlian {

// Whether a solution of number `n` exists.
bool solution_exists(int n);

// Whether kinetics of number `n` exist.
bool kinetics_exist(int n);

// Points `use` at the entities numbered `cell` that exist (the solution always, the mix
// `cell` with `with_mix`, the reaction temperature only with `with_temperature`) and `save`
// at `cell` for each of them, so store_results writes the results back into the cell.
void select_cell(int cell, bool with_mix, bool with_temperature);

// One reaction calculation of `cell` (select_cell first) with `kinetic_time` s of kinetic
// reaction; the results are in the model and in the kinetic reactants, not yet stored.
void react_cell(int cell, double kinetic_time, bool with_mix);

}  // namespace vorlian
