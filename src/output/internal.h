// Helpers shared by the files of the output folder.
#pragma once

#include "messages/messages.h"

namespace vorlian {

// True in the calculations where kinetic reactants react: batch-reaction steps and the cells
// of advection and transport. Initial solutions, exchangers, surfaces and gas phases and
// inverse models have no reactants of their own; the working kinetics -2 may then still hold
// the reactants an earlier simulation's batch reaction left.
inline bool kinetics_react_in_state() {
    return program_state == batch_reaction || program_state == advection ||
           program_state == transport;
}

}  // namespace vorlian
