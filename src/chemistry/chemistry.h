// Chemical data model: formulas and reactions, the thermodynamic stores, the numbered
// reactant entities and the consistency pass.
#pragma once

#include "chemistry/entities.h"
#include "chemistry/thermo.h"
