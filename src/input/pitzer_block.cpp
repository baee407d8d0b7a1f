// Reader of the PITZER_PARAMETERS data block: the interaction parameters of the Pitzer
// activity model (beta0, beta1, beta2, C-phi and alpha of cation-anion pairs, theta and psi
// of ion mixtures, lambda and zeta of neutral species) and the Debye-Hueckel A-phi.
#include <algorithm>
#include <cmath>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "input/internal.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Charges closer than this to zero make a neutral species.
constexpr double neutral_charge = 1e-9;

// Options in prefix-matching order; the parameter kinds follow the order of pitzer_kind,
// then -aphi.
const std::vector<std::string> pitzer_options = {
    "beta0",
    "beta1",
    "beta2",
    "cphi",
    "alpha",
    "theta",
    "psi",
    "lambda",
    "zeta",
    "aphi",
    "e_theta",
    "no_e_theta",
    "temperature_range",
};
constexpr int option_aphi = pitzer_kind_count;
constexpr int option_e_theta = pitzer_kind_count + 1;
constexpr int option_no_e_theta = pitzer_kind_count + 2;
constexpr int option_temperature_range = pitzer_kind_count + 3;

// Number of species named on a line of each kind.
int species_count(const int kind) {
    return kind == pitzer_psi || kind == pitzer_zeta ? 3 : 2;
}

int sign_of(const double charge) {
    if (charge > neutral_charge) {
        return 1;
    }
    return charge < -neutral_charge ? -1 : 0;
}

// Reports a bad line of the block (message, then the line) as an input error.
void bad_pitzer_line(const std::string& text) {
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

// Puts the species of a line in the order the model reads them and checks their charges:
// pairs and mixtures cation(s) first, like-charged pairs in name order; lambda and zeta the
// neutral species first, zeta then cation, anion. Returns false with `problem` set when the
// charges do not fit the kind.
bool order_species(const int kind, std::vector<std::string>& names, std::vector<double>& z,
                   std::string& problem) {
    std::vector<std::size_t> idx(names.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
        idx[i] = i;
    }
    // Cations first, then neutral species, then anions; names break ties, so that a pair
    // written in either order is one parameter.
    auto rank = [&z](const std::size_t i) { return -sign_of(z[i]); };
    std::sort(idx.begin(), idx.end(), [&](const std::size_t a, const std::size_t b) {
        if (rank(a) != rank(b)) {
            return rank(a) < rank(b);
        }
        return names[a] < names[b];
    });
    if (kind == pitzer_lambda || kind == pitzer_zeta) {
        // The neutral species leads.
        std::stable_partition(idx.begin(), idx.end(),
                              [&z](const std::size_t i) { return sign_of(z[i]) == 0; });
    }
    std::vector<std::string> n2;
    std::vector<double> z2;
    for (const std::size_t i : idx) {
        n2.push_back(names[i]);
        z2.push_back(z[i]);
    }
    names = n2;
    z = z2;
    const int s0 = sign_of(z[0]);
    const int s1 = sign_of(z[1]);
    switch (kind) {
        case pitzer_beta0:
        case pitzer_beta1:
        case pitzer_beta2:
        case pitzer_cphi:
        case pitzer_alpha:
            if (!(s0 == 1 && s1 == -1)) {
                problem = "needs a cation and an anion";
                return false;
            }
            return true;
        case pitzer_theta:
            if (s0 == 0 || s0 != s1 || names[0] == names[1]) {
                problem = "needs two different cations or two different anions";
                return false;
            }
            return true;
        case pitzer_psi: {
            const int s2 = sign_of(z[2]);
            const bool two_cations = s0 == 1 && s1 == 1 && s2 == -1 && names[0] != names[1];
            const bool two_anions = s0 == 1 && s1 == -1 && s2 == -1 && names[1] != names[2];
            if (!two_cations && !two_anions) {
                problem =
                    "needs two different cations and an anion, or two different anions "
                    "and a cation";
                return false;
            }
            return true;
        }
        case pitzer_lambda:
            if (s0 != 0) {
                problem = "needs a neutral species first";
                return false;
            }
            return true;
        case pitzer_zeta:
            if (!(s0 == 0 && s1 == 1 && sign_of(z[2]) == -1)) {
                problem = "needs a neutral species, a cation and an anion";
                return false;
            }
            return true;
        default:
            return false;
    }
}

// Reads up to five numbers from `pos` into `terms`; returns how many were read, -1 when a
// word is not a number or more than five are given.
int read_terms(const std::string& text, std::size_t& pos, pitzer_terms& terms) {
    terms = pitzer_terms{};
    std::string word;
    int n = 0;
    while (next_word(text, pos, word) != word_empty) {
        double value = 0.0;
        if (n == static_cast<int>(terms.size()) || !read_double(word, value)) {
            return -1;
        }
        terms[static_cast<std::size_t>(n++)] = value;
    }
    return n;
}

// Reads one parameter line of kind `kind` starting at `pos`; stores it, replacing an earlier
// line of the same kind and species.
void read_parameter_line(const int kind, std::size_t pos) {
    const char* option = pitzer_options[static_cast<std::size_t>(kind)].c_str();
    const int count = species_count(kind);
    pitzer_parameter p;
    p.kind = kind;
    std::vector<double> z;
    for (int i = 0; i < count; ++i) {
        std::string word;
        if (next_word(line, pos, word) == word_empty) {
            bad_pitzer_line(format_message(
                "Expected %d species names and a value for -%s in PITZER_PARAMETERS.", count,
                option));
            return;
        }
        std::size_t wpos = 0;
        std::string name;
        double charge = 0.0;
        if (!get_token(word, wpos, name, charge) || wpos != word.size()) {
            bad_pitzer_line(
                format_message("Expected a species name for -%s in PITZER_PARAMETERS, found %s.",
                               option, word.c_str()));
            return;
        }
        p.species.push_back(name);
        z.push_back(charge);
    }
    std::string problem;
    if (!order_species(kind, p.species, z, problem)) {
        bad_pitzer_line(format_message("-%s in PITZER_PARAMETERS %s.", option, problem.c_str()));
        return;
    }
    const int n = read_terms(line, pos, p.terms);
    if (kind == pitzer_alpha ? n != 2 : n < 1) {
        bad_pitzer_line(format_message(
            kind == pitzer_alpha
                ? "Expected alpha1 and alpha2 after the species of -%s in PITZER_PARAMETERS."
                : "Expected one to five numbers after the species of -%s in "
                  "PITZER_PARAMETERS.",
            option));
        return;
    }
    for (pitzer_parameter& old : pitzer_parameters) {
        if (old.kind == p.kind && old.species == p.species) {
            old = p;
            return;
        }
    }
    pitzer_parameters.push_back(p);
}

}  // namespace

int read_pitzer_parameters_block() {
    pitzer_defined = true;
    // The parameter kind that the following data lines continue; none until an option.
    int current = -1;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(pitzer_options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        if (opt == option_unrecognised) {
            current = -1;
            continue;
        }
        if (opt == option_e_theta || opt == option_no_e_theta) {
            pitzer_e_theta_on = opt == option_e_theta;
            current = -1;
            continue;
        }
        if (opt == option_temperature_range) {
            pitzer_terms range{};
            if (read_terms(line, pos, range) != 2 || range[1] < range[0]) {
                bad_pitzer_line(
                    "Expected the lowest and highest temperature (C) for -temperature_range in "
                    "PITZER_PARAMETERS.");
            } else {
                pitzer_range_given = true;
                pitzer_temperature_min = range[0];
                pitzer_temperature_max = range[1];
            }
            current = -1;
            continue;
        }
        if (opt == option_aphi) {
            pitzer_terms terms{};
            if (read_terms(line, pos, terms) < 1) {
                bad_pitzer_line("Expected one to five numbers for -aphi in PITZER_PARAMETERS.");
                continue;
            }
            pitzer_aphi = terms;
            pitzer_aphi_given = true;
            current = -1;
            continue;
        }
        if (opt >= 0) {
            current = opt;
            // Values may follow the option word on its own line.
            std::size_t probe = pos;
            std::string word;
            if (next_word(line, probe, word) != word_empty) {
                read_parameter_line(current, pos);
            }
            continue;
        }
        if (current < 0) {
            bad_pitzer_line("Unknown input in PITZER_PARAMETERS keyword.");
            continue;
        }
        read_parameter_line(current, pos);
    }
}

}  // namespace vorlian
