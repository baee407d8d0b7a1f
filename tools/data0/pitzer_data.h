// The Pitzer database converter: reads the LLNL data0 file of the Harvie-Moller-Weare model
// (data0.hmw) and writes database/vorlian_pitzer.dat in the input language, with a
// PITZER_PARAMETERS block.
#pragma once

#include <string>
#include <vector>

#include "data0/data0.h"

namespace vorlian {

// One single-salt block of a data0 Pitzer file: a cation-anion pair, or an ion (or neutral)
// with a neutral species.
struct data0_salt {
    std::string species[2];  // data0 names, "Na+", "Cl-", "CO2(aq)"
    double charge[2] = {0.0, 0.0};
    double beta0 = 0.0;
    double beta1 = 0.0;
    double beta2 = 0.0;
    double alpha1 = 0.0;
    double alpha2 = 0.0;
    double cphi = 0.0;
    int line_number = 0;  // line of the species names, for messages
};

// One mixture block: two ions of one sign and an ion of the other, theta of the first two and
// psi of all three.
struct data0_mixture {
    std::string species[3];  // data0 names
    double theta = 0.0;
    double psi = 0.0;
    int line_number = 0;
};

// Everything the Pitzer converter takes from a data0 Pitzer file.
struct pitzer_data0_set {
    data0_set base;                       // species, solids, gases, elements, eh reaction
    log_k_grid aphi{};                    // Debye-Hueckel A-phi on the grid
    std::vector<data0_salt> salts;        // in file order
    std::vector<data0_mixture> mixtures;  // in file order
    bool e_theta = false;                 // "E-theta flag = on"
};

// Parses a data0 Pitzer file. The species sections are read by read_data0. Returns false on
// the first malformed line, with `message` naming it; temperature derivatives of the
// parameters that are not zero are refused too (the database would lose them).
bool read_pitzer_data0(const std::string& text, pitzer_data0_set& data, std::string& message);

// The text of vorlian_pitzer.dat for `data`, with `licence` in its header. Returns false
// (with `message`) when the data do not make a database: a reaction in species without a
// master species, a parameter of a species the data do not hold, theta values that differ
// between the mixtures of one pair.
bool write_pitzer_database(const pitzer_data0_set& data, const std::string& licence,
                           std::string& database, std::string& message);

}  // namespace vorlian
