// Tables shared by the files of the converter: the master species, the published exchange and
// surface constants, and the corrections to data0 values.
#pragma once

#include <string>
#include <vector>

#include "data0/data0.h"

namespace vorlian {

// One SOLUTION_MASTER_SPECIES line to be written, with the data0 species behind it.
struct master_definition {
    const char* element;      // element or valence state, "Fe(3)"
    const char* data0_name;   // the data0 species that is the master species, "Fe+++"
    double alk;               // alkalinity of one mole, eq/mol
    const char* gfw_formula;  // formula whose weight converts mass units
};

// The master species, primary lines first for each element, in the order written.
const std::vector<master_definition>& master_definitions();

// Elements whose species, minerals and gases are kept.
const std::vector<std::string>& kept_elements();

// The keywords of the input language in lower case: a line whose first word is one of them,
// in any case, starts a data block, so no phase may be named like one.
const std::vector<std::string>& language_keywords();

// A published reaction with a constant log K at 25 C, written in the association form of
// the input language ("Hfo_wOH + H+ = Hfo_wOH2+").
struct published_reaction {
    const char* equation;  // the equation as written in the database
    double log_k;          // log K at 25 C
};

// Cation exchange, Gaines-Thomas convention, selectivities relative to Na+ (usual central
// values of the soil and groundwater literature).
const std::vector<published_reaction>& exchange_reactions();

// Hydrous ferric oxide, strong and weak sites (Dzombak and Morel 1990).
const std::vector<published_reaction>& surface_reactions();

// A phase whose data0 value is replaced, or which data0 lacks.
struct phase_correction {
    const char* name;      // phase name
    const char* equation;  // equation of a new phase, "" for a data0 phase
    double log_k_25;       // new log K at 25 C of the reaction as written in the database;
                           // NaN when a grid or an expression is given
    log_k_grid grid;       // new grid of the data0 reaction (NaN if not given)
    std::array<double, 5> expression;   // published analytical expression (all 0 if none)
    std::vector<std::string> comments;  // comment lines citing the source
};

const std::vector<phase_correction>& phase_corrections();

// A phase whose data0.ymp.R5 value differs from data0.com.V8.R6 by more than 0.3 at 25 C for
// the same reaction but is kept as in data0.com.V8.R6.
struct kept_difference {
    const char* name;     // phase name
    double ymp_log_k_25;  // data0.ymp.R5 log K at 25 C of the same data0 reaction
};

const std::vector<kept_difference>& kept_differences();

}  // namespace vorlian
