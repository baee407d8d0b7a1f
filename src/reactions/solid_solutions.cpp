// SOLID_SOLUTIONS: ideal solid solutions of any number of end members and binary nonideal
// ones with a Guggenheim excess free energy; the conversion of the parameter forms the block
// accepts into the Guggenheim a0 and a1, their temperature dependence, the spinodal, the
// miscibility gap, the critical, eutectic and alyotropic points; the step that binds the end
// members to the database; and the "Solid solutions" result block.
//
// With x the mole fraction of component 2 and xc = 1 - x, the excess free energy is
//     G_ex / RT = x xc (a0 + a1 (x - xc)),
// which gives the activity coefficients
//     ln lambda1 = x^2 (a0 - a1 (3 - 4 x)),   ln lambda2 = xc^2 (a0 + a1 (4 x - 1)).
// The excess free energy in kJ/mol (a0 RT, a1 RT) is taken as independent of temperature
// (a regular-solution model), so a0 and a1 themselves vary as 1/T.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Gas constant in kJ/(mol K): a0_kj = a0 R T.
constexpr double r_kj = 0.0083147;
constexpr double ln_ten = 2.302585092994046;

// Amount given to an end member defined with no or a negative amount, so that its log mole
// fraction stays finite.
constexpr double min_component_moles = 1e-25;

// Compositions are searched in the logit variable t = ln(x / (1 - x)); this range reaches
// mole fractions of about 1e-26 from either end member.
constexpr double t_limit = 60.0;

// Bisections stop when the bracket in t is this narrow (a relative precision of about 1e-13
// in x and in 1 - x).
constexpr double t_tolerance = 1e-13;
constexpr int max_bisections = 200;

// ---- Input

void s_s_input_error(const std::string& text) {
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

// Reads up to `count` numbers from `line` at `pos` into `values`; stops at the first word that
// is not a number. Returns how many were read; `non_number` tells whether a word that is
// not a number stopped the reading.
int read_parameter_list(std::size_t pos, const int count, std::array<double, 4>& values,
                        bool& non_number) {
    values = {0.0, 0.0, 0.0, 0.0};
    non_number = false;
    int read = 0;
    std::string word;
    while (read < count && next_word(line, pos, word) != word_empty) {
        if (!read_double(word, values[static_cast<std::size_t>(read)])) {
            values[static_cast<std::size_t>(read)] = 0.0;
            non_number = true;
            break;
        }
        ++read;
    }
    return read;
}

// One parameter option: its form, how many numbers it takes and the message when fewer are
// given (null: missing numbers are 0, only a word that is not a number is an error).
struct parameter_option {
    int form;             // an s_s_parameter_form
    int count;            // numbers to read
    const char* message;  // format with the assemblage number and solid-solution name
};

// Reads a component (name and optional moles) from `line` at `pos` into `comp`. Returns
// false after reporting the problem.
bool read_component(std::size_t pos, s_s_component& comp) {
    std::string word;
    if (next_word(line, pos, comp.name) == word_empty) {
        s_s_input_error("Expected the name of a solid-solution component.");
        return false;
    }
    if (next_word(line, pos, word) != word_empty) {
        if (!read_double(word, comp.moles)) {
            s_s_input_error("Expected moles of solid solution.");
            return false;
        }
    }
    return true;
}

// Whether the solid solution has nonideal parameters, as the end-of-block rule tests it.
bool nonideal_parameters(const s_s& ss) {
    return ss.parameters[0] != 0.0 || ss.parameters[1] != 0.0;
}

// ---- The Guggenheim model

// A mole fraction x of component 2 with its complement, each computed without cancellation.
struct composition {
    double x = 0.0;   // mole fraction of component 2
    double xc = 0.0;  // mole fraction of component 1
};

composition from_logit(const double t) {
    composition c;
    if (t >= 0.0) {
        const double e = std::exp(-t);
        c.x = 1.0 / (1.0 + e);
        c.xc = e / (1.0 + e);
    } else {
        const double e = std::exp(t);
        c.x = e / (1.0 + e);
        c.xc = 1.0 / (1.0 + e);
    }
    return c;
}

double logit(const double x) {
    return std::log(x / (1.0 - x));
}

double ln_lambda_1(const double a0, const double a1, const composition& c) {
    return c.x * c.x * (a0 - a1 * (3.0 - 4.0 * c.x));
}

double ln_lambda_2(const double a0, const double a1, const composition& c) {
    return c.xc * c.xc * (a0 + a1 * (4.0 * c.x - 1.0));
}

// Chemical potentials of the two components over RT, relative to the pure end members.
double mu_1(const double a0, const double a1, const composition& c) {
    return std::log(c.xc) + ln_lambda_1(a0, a1, c);
}

double mu_2(const double a0, const double a1, const composition& c) {
    return std::log(c.x) + ln_lambda_2(a0, a1, c);
}

// x xc times the second derivative of G_mix/RT is 1 - s(x) with
//     s(x) = x xc (2 a0 + a1 (12 x - 6));
// the solid solution is unstable (inside the spinodal) where s exceeds 1. Since s scales
// as 1/T, s(x) T is the spinodal temperature at composition x.
double spinodal_term(const double a0, const double a1, const composition& c) {
    return c.x * c.xc * (2.0 * a0 + a1 * (12.0 * c.x - 6.0));
}

// The largest value of s on (0, 1) and where it is taken: s vanishes at both ends, and its
// stationary points are the roots of 18 a1 x^2 - (18 a1 - 2 a0) x + 3 a1 - a0 = 0, whose
// discriminant 108 a1^2 + 4 a0^2 is never negative. False when s is identically 0 or has
// no maximum inside (0, 1).
bool spinodal_maximum(const double a0, const double a1, double& x_max, double& s_max) {
    std::vector<double> roots;
    if (a1 == 0.0) {
        if (a0 == 0.0) {
            return false;
        }
        roots.push_back(0.5);
    } else {
        const double qa = 18.0 * a1;
        const double qb = -(18.0 * a1 - 2.0 * a0);
        const double qc = 3.0 * a1 - a0;
        const double root = std::sqrt(qb * qb - 4.0 * qa * qc);
        // The form without cancellation for the root of smaller magnitude.
        const double q = -0.5 * (qb + (qb >= 0.0 ? root : -root));
        roots.push_back(q / qa);
        if (q != 0.0) {
            roots.push_back(qc / q);
        }
    }
    bool found = false;
    for (const double r : roots) {
        if (!(r > 0.0 && r < 1.0)) {
            continue;
        }
        const double s = spinodal_term(a0, a1, composition{r, 1.0 - r});
        if (!found || s > s_max) {
            found = true;
            x_max = r;
            s_max = s;
        }
    }
    return found;
}

// Bisection for a root of f on [t_low, t_high] in the logit variable; f(t_low) and f(t_high)
// must differ in sign (checked; false when they do not).
template <typename F>
bool bisect(F f, double t_low, double t_high, double& root) {
    double f_low = f(t_low);
    const double f_high = f(t_high);
    if (f_low == 0.0) {
        root = t_low;
        return true;
    }
    if (f_high == 0.0) {
        root = t_high;
        return true;
    }
    if ((f_low < 0.0) == (f_high < 0.0)) {
        return false;
    }
    for (int i = 0; i < max_bisections && t_high - t_low > t_tolerance; ++i) {
        const double mid = 0.5 * (t_low + t_high);
        const double f_mid = f(mid);
        if (f_mid == 0.0) {
            root = mid;
            return true;
        }
        if ((f_mid < 0.0) == (f_low < 0.0)) {
            t_low = mid;
            f_low = f_mid;
        } else {
            t_high = mid;
        }
    }
    root = 0.5 * (t_low + t_high);
    return true;
}

// The phase-diagram quantities of a binary Guggenheim solid solution at one temperature.
struct binary_analysis {
    bool critical = false;        // a critical point exists above 0 K
    double critical_x = 0.0;      // its mole fraction of component 2
    double critical_tk = 0.0;     // its temperature, kelvin
    bool spinodal = false;        // the temperature is below the critical temperature
    bool spinodal_found = false;  // both spinodal points were found
    double spinodal_low = 0.0;    // mole fractions of component 2 at the spinodal points
    double spinodal_high = 0.0;
    bool gap_found = false;  // the miscibility gap was found
    double gap_low = 0.0;    // mole fractions of component 2 at the gap edges
    double gap_high = 0.0;
};

// The miscibility gap: the two compositions p < q at which both components have equal
// chemical potentials (the common tangent of G_mix). Outside the spinodal mu_1 falls and
// mu_2 rises with x, so for each p below the spinodal the q above it with mu_1(q) = mu_1(p)
// is unique, and mu_2(q) - mu_2(p) changes sign exactly once as p runs up to the spinodal.
bool find_miscibility_gap(const double a0, const double a1, const double t_s1, const double t_s2,
                          double& p, double& q) {
    const auto mu1_at = [&](const double t) { return mu_1(a0, a1, from_logit(t)); };
    const auto mu2_at = [&](const double t) { return mu_2(a0, a1, from_logit(t)); };
    // mu_1 has its local maximum at the upper spinodal point; p must not fall below it.
    const double mu1_top = mu1_at(t_s2);
    double t_low = -t_limit;
    if (mu1_at(t_low) > mu1_top) {
        if (!bisect([&](const double t) { return mu1_at(t) - mu1_top; }, -t_limit, t_s1, t_low)) {
            return false;
        }
    }
    double t_q = 0.0;
    bool inner_failed = false;
    const auto partner = [&](const double t_p) {
        const double target = mu1_at(t_p);
        double root = t_s2;
        // At the lowest p the partner is the spinodal point itself; rounding may put the
        // target a hair above mu_1 there.
        if (target < mu1_top &&
            !bisect([&](const double t) { return mu1_at(t) - target; }, t_s2, t_limit, root)) {
            inner_failed = true;
        }
        t_q = root;
        return root;
    };
    const auto phi = [&](const double t_p) { return mu2_at(partner(t_p)) - mu2_at(t_p); };
    double t_p = 0.0;
    if (!bisect(phi, t_low, t_s1, t_p) || inner_failed) {
        return false;
    }
    partner(t_p);
    if (inner_failed) {
        return false;
    }
    p = from_logit(t_p).x;
    q = from_logit(t_q).x;
    return p < q;
}

binary_analysis analyse_binary(const double a0, const double a1, const double tk) {
    binary_analysis result;
    double x_max = 0.0;
    double s_max = 0.0;
    if (!spinodal_maximum(a0, a1, x_max, s_max) || s_max <= 0.0) {
        return result;
    }
    result.critical = true;
    result.critical_x = x_max;
    result.critical_tk = s_max * tk;
    if (s_max <= 1.0) {
        return result;
    }
    result.spinodal = true;
    const auto unstable = [&](const double t) {
        return spinodal_term(a0, a1, from_logit(t)) - 1.0;
    };
    const double t_max = logit(x_max);
    double t_s1 = 0.0;
    double t_s2 = 0.0;
    if (!bisect(unstable, -t_limit, t_max, t_s1) || !bisect(unstable, t_max, t_limit, t_s2)) {
        return result;
    }
    result.spinodal_found = true;
    result.spinodal_low = from_logit(t_s1).x;
    result.spinodal_high = from_logit(t_s2).x;
    result.gap_found = find_miscibility_gap(a0, a1, t_s1, t_s2, result.gap_low, result.gap_high);
    return result;
}

// Solves a0 * m[0] + a1 * m[1] = b0 and a0 * m[2] + a1 * m[3] = b1 by Cramer's rule. False
// when the equations do not determine a0 and a1 (determinant zero) or a value is not finite.
bool solve_pair(const std::array<double, 4>& m, const double b0, const double b1, double& a0,
                double& a1) {
    const double det = m[0] * m[3] - m[1] * m[2];
    const double scale = std::fabs(m[0] * m[3]) + std::fabs(m[1] * m[2]);
    if (!(std::fabs(det) > 1e-12 * scale) || !std::isfinite(b0) || !std::isfinite(b1)) {
        return false;
    }
    a0 = (b0 * m[3] - b1 * m[1]) / det;
    a1 = (m[0] * b1 - m[2] * b0) / det;
    return std::isfinite(a0) && std::isfinite(a1);
}

bool inside_open_unit(const double x) {
    return x > 0.0 && x < 1.0;
}

// log10 K of the dissolution of an end member at `tk`, in terms of master species so that
// the constants of two end members refer to the same aqueous species.
bool end_member_log_k(const phase* p, const double tk, double& log_k) {
    if (p == nullptr) {
        return false;
    }
    const reaction& r = p->secondary_reaction.token.empty() ? p->reaction : p->secondary_reaction;
    log_k = reaction_log_k_at(r, tk);
    return true;
}

// Converts the parameters as read into dimensionless a0 and a1 at `tk`. `have_k` says whether
// the log K of both end members are known (needed by the distribution-coefficient and
// alyotropic forms). Returns false with the message to report in `message` when the
// parameters do not determine a0 and a1; `message` stays empty when the constants are
// missing (their phases are reported elsewhere).
bool convert_parameters(const s_s& ss, const double tk, const bool have_k, const double log_k1,
                        const double log_k2, double& a0, double& a1, std::string& message) {
    const std::array<double, 4>& p = ss.parameters;
    const char* name = ss.name.c_str();
    const double rt = r_kj * tk;
    switch (ss.parameter_form) {
        case s_s_guggenheim:
            a0 = p[0];
            a1 = p[1];
            return true;
        case s_s_guggenheim_kj:
            a0 = p[0] / rt;
            a1 = p[1] / rt;
            return true;
        case s_s_activity_coefficients: {
            // p: lambda1 at x = p[2], lambda2 at x = p[3] (mole fractions of component 2):
            // ln lambda1 = x^2 a0 + x^2 (4x - 3) a1, ln lambda2 = xc^2 a0 + xc^2 (4x - 1) a1.
            const double x1 = p[2];
            const double xc2 = 1.0 - p[3];
            if (p[0] > 0.0 && p[1] > 0.0 && x1 >= 0.0 && x1 <= 1.0 && p[3] >= 0.0 && p[3] <= 1.0 &&
                solve_pair({x1 * x1, x1 * x1 * (4.0 * x1 - 3.0), xc2 * xc2,
                            xc2 * xc2 * (4.0 * p[3] - 1.0)},
                           std::log(p[0]), std::log(p[1]), a0, a1)) {
                return true;
            }
            message = format_message(
                "No solution possible for A0 and A1 calculation from two activity "
                "coefficients, %s.\n",
                name);
            return false;
        }
        case s_s_distribution_coefficients: {
            // The distribution coefficient of component 2 is (x / xc) / (a2,aq / a1,aq) =
            // K1 lambda1 / (K2 lambda2), that of component 1 its inverse; with
            // f(x) = ln lambda1 - ln lambda2 = a0 (2x - 1) + a1 (6x^2 - 6x + 1):
            // ln D1 = -ln(K1/K2) - f(p[2]) and ln D2 = ln(K1/K2) + f(p[3]).
            if (!have_k) {
                return false;
            }
            const double ln_ratio = ln_ten * (log_k1 - log_k2);
            const double x1 = p[2];
            const double x2 = p[3];
            if (p[0] > 0.0 && p[1] > 0.0 && x1 >= 0.0 && x1 <= 1.0 && x2 >= 0.0 && x2 <= 1.0 &&
                solve_pair({2.0 * x1 - 1.0, 6.0 * x1 * x1 - 6.0 * x1 + 1.0, 2.0 * x2 - 1.0,
                            6.0 * x2 * x2 - 6.0 * x2 + 1.0},
                           -std::log(p[0]) - ln_ratio, std::log(p[1]) - ln_ratio, a0, a1)) {
                return true;
            }
            message = format_message(
                "No solution possible for A0 and A1 calculation from two distribution "
                "coefficients, %s.\n",
                name);
            return false;
        }
        case s_s_miscibility_gap: {
            // Equal chemical potentials of both components at the two gap edges:
            // ln(1 - xp) + ln lambda1(xp) = ln(1 - xq) + ln lambda1(xq), and the same with
            // ln x and lambda2; both are linear in a0 and a1.
            const double xp = std::min(p[0], p[1]);
            const double xq = std::max(p[0], p[1]);
            const double cp = 1.0 - xp;
            const double cq = 1.0 - xq;
            if (inside_open_unit(xp) && inside_open_unit(xq) && xp < xq &&
                solve_pair(
                    {xp * xp - xq * xq, (4.0 * xp - 3.0) * xp * xp - (4.0 * xq - 3.0) * xq * xq,
                     cp * cp - cq * cq, cp * cp * (4.0 * xp - 1.0) - cq * cq * (4.0 * xq - 1.0)},
                    std::log(cq / cp), std::log(xq / xp), a0, a1)) {
                return true;
            }
            message = format_message(
                "No solution possible for A0 and A1 calculation from miscibility gap, %s.\n", name);
            return false;
        }
        case s_s_spinodal_gap: {
            // At each spinodal point 2 a0 + a1 (12 x - 6) = 1 / (x (1 - x)).
            const double x1 = p[0];
            const double x2 = p[1];
            if (inside_open_unit(x1) && inside_open_unit(x2) && x1 != x2 &&
                solve_pair({2.0, 12.0 * x1 - 6.0, 2.0, 12.0 * x2 - 6.0}, 1.0 / (x1 * (1.0 - x1)),
                           1.0 / (x2 * (1.0 - x2)), a0, a1)) {
                return true;
            }
            message = format_message(
                "No solution possible for A0 and A1 calculation from spinodal gap, %s.\n", name);
            return false;
        }
        case s_s_critical_point: {
            // At the critical point the second and third derivatives of G_mix vanish:
            // a1 = (2x - 1) / (12 x^2 xc^2), a0 = (6x - 6x^2 - 1) / (4 x^2 xc^2) at Tc; the
            // excess free energy in kJ/mol is the same at tk.
            const double x = p[0];
            const double tc = p[1];
            if (!inside_open_unit(x) || !(tc > 0.0)) {
                message = format_message(
                    "No solution possible for A0 and A1 calculation from critical point, %s.\n",
                    name);
                return false;
            }
            const double xc = 1.0 - x;
            const double d = x * x * xc * xc;
            a0 = (6.0 * x - 6.0 * x * x - 1.0) / (4.0 * d) * tc / tk;
            a1 = (2.0 * x - 1.0) / (12.0 * d) * tc / tk;
            return true;
        }
        case s_s_alyotropic_point: {
            // Solidus and solutus touch where K1 lambda1 = K2 lambda2 = Sigma Pi, which fixes
            // ln lambda1 and ln lambda2 at the alyotropic composition.
            if (!have_k) {
                return false;
            }
            const double x = p[0];
            const double xc = 1.0 - x;
            if (inside_open_unit(x) &&
                solve_pair({x * x, x * x * (4.0 * x - 3.0), xc * xc, xc * xc * (4.0 * x - 1.0)},
                           ln_ten * (p[1] - log_k1), ln_ten * (p[1] - log_k2), a0, a1)) {
                return true;
            }
            message = format_message(
                "No solution possible for A0 and A1 calculation from alyotropic point, %s.\n",
                name);
            return false;
        }
        case s_s_thompson:
            // G_ex = x1 x2 (Wg1 x2 + Wg2 x1) in kJ/mol, Wg1 = RT ln lambda1 at x2 = 1.
            a0 = (p[1] + p[0]) / (2.0 * rt);
            a1 = (p[1] - p[0]) / (2.0 * rt);
            return true;
        case s_s_margules:
            // ln lambda1 = alpha2 x2^2 + alpha3 x2^3.
            a1 = p[1] / 4.0;
            a0 = p[0] + 3.0 * p[1] / 4.0;
            return true;
        default:
            message = format_message("Unknown form of solid-solution parameters, %s.\n", name);
            return false;
    }
}

// The description written when a binary solid solution is defined.
void print_description(const s_s& ss, const double tk, const binary_analysis& b, const bool have_k,
                       const double log_k1, const double log_k2) {
    FILE* out = output_file;
    if (out == nullptr) {
        return;
    }
    print_heading(format_message("Description of Solid Solution %s", ss.name.c_str()), true);
    std::fprintf(out, "\t                              Temperature: %g kelvin\n", tk);
    std::fprintf(out, "\t                       A0 (dimensionless): %g\n", ss.a0);
    std::fprintf(out, "\t                       A1 (dimensionless): %g\n", ss.a1);
    std::fprintf(out, "\t                              A0 (kJ/mol): %g\n", ss.a0_kj);
    std::fprintf(out, "\t                              A1 (kJ/mol): %g\n\n", ss.a1_kj);
    if (b.critical) {
        std::fprintf(out, "\t    Critical mole-fraction of component 2: %g\n", b.critical_x);
        std::fprintf(out, "\t                     Critical temperature: %g kelvin\n",
                     b.critical_tk);
        std::fprintf(out,
                     "\n(The critical temperature calculation assumes that the Guggenheim "
                     "model\ndefined at %g kelvin is valid at the critical temperature.)\n\n\n",
                     tk);
    } else {
        std::fprintf(out, "No miscibility gap above 0 degrees kelvin.\n");
    }
    if (b.spinodal) {
        if (b.spinodal_found) {
            std::fprintf(out, "\t Spinodal-gap mole fractions, component 2: %g\t%g\n",
                         b.spinodal_low, b.spinodal_high);
        } else {
            std::fprintf(out, "Failed to find second spinodal point.\n");
        }
        if (b.gap_found) {
            std::fprintf(out, "\t   Miscibility-gap fractions, component 2: %g\t%g\n", b.gap_low,
                         b.gap_high);
        } else {
            std::fprintf(out, "Failed to find miscibility gap.\n");
        }
    }
    if (!have_k) {
        return;
    }
    const double k1 = std::pow(10.0, log_k1);
    const double k2 = std::pow(10.0, log_k2);
    if (b.gap_found) {
        // The solution in equilibrium with both gap-edge solids: the activities of the end
        // members are the same in both, IAP_i = K_i a_i.
        const composition c{b.gap_low, 1.0 - b.gap_low};
        const double iap1 = k1 * c.xc * std::exp(ln_lambda_1(ss.a0, ss.a1, c));
        const double iap2 = k2 * c.x * std::exp(ln_lambda_2(ss.a0, ss.a1, c));
        const double sigma_pi = iap1 + iap2;
        std::fprintf(out, "\n\t\t\tEutectic Point Calculations\n\n");
        std::fprintf(out, "\t     Solid mole fractions of component 2: %g\t%g\n", b.gap_low,
                     b.gap_high);
        std::fprintf(out, "\t                               Log Sum Pi: %g\n",
                     std::log10(sigma_pi));
        std::fprintf(out, "\t                    Log IAP (component 1): %g\n", std::log10(iap1));
        std::fprintf(out, "\t                    Log IAP (component 2): %g\n", std::log10(iap2));
        std::fprintf(out, "\t    Aqueous activity fraction, component 2: %g\n", iap2 / sigma_pi);
        std::fprintf(out, "\t       Aqueous activity ratio, component 2: %g\n", iap2 / iap1);
        return;
    }
    // Alyotropic point: ln(K1/K2) + a0 (2x - 1) + a1 (6x^2 - 6x + 1) = 0, where
    // K1 lambda1 = K2 lambda2 and the solid and aqueous compositions coincide.
    const double ln_ratio = ln_ten * (log_k1 - log_k2);
    std::vector<double> roots;
    if (ss.a1 != 0.0) {
        const double qa = 6.0 * ss.a1;
        const double qb = 2.0 * ss.a0 - 6.0 * ss.a1;
        const double qc = ss.a1 - ss.a0 + ln_ratio;
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0) {
            const double q = -0.5 * (qb + (qb >= 0.0 ? std::sqrt(disc) : -std::sqrt(disc)));
            roots.push_back(q / qa);
            if (q != 0.0) {
                roots.push_back(qc / q);
            }
        }
    } else if (ss.a0 != 0.0) {
        roots.push_back((ss.a0 - ln_ratio) / (2.0 * ss.a0));
    }
    std::sort(roots.begin(), roots.end());
    for (const double x : roots) {
        if (!inside_open_unit(x)) {
            continue;
        }
        const composition c{x, 1.0 - x};
        const double sigma_pi = k1 * std::exp(ln_lambda_1(ss.a0, ss.a1, c));
        std::fprintf(out, "\n\t\t\tAlyotropic Point\n\n");
        std::fprintf(out, "\t      Solid mole fraction of component 2: %g\n", x);
        std::fprintf(out, "\t                               Log Sum Pi: %g\n",
                     std::log10(sigma_pi));
        std::fprintf(out, "\t                    Log IAP (component 1): %g\n",
                     std::log10(c.xc * sigma_pi));
        std::fprintf(out, "\t                    Log IAP (component 2): %g\n",
                     std::log10(c.x * sigma_pi));
        std::fprintf(out, "\t    Aqueous activity fraction, component 2: %g\n", x);
        std::fprintf(out, "\t       Aqueous activity ratio, component 2: %g\n", x / (1.0 - x));
        return;
    }
}

}  // namespace

int read_solid_solutions_block() {
    // Matched by prefix in this order: -comp is -component, -t is -temp, -m is
    // -miscibility_gap.
    static const std::vector<std::string> options = {
        "component",
        "comp",
        "parms",
        "gugg_nondimensional",
        "gugg_kj",
        "activity_coefficients",
        "distribution_coefficients",
        "miscibility_gap",
        "spinodal_gap",
        "critical_point",
        "alyotropic_point",
        "temp",
        "tempk",
        "tempc",
        "thompson",
        "margules",
        "comp1",
        "comp2",
    };
    enum : int {
        opt_component = 0,
        opt_comp = 1,
        opt_parms = 2,
        opt_gugg_nondimensional = 3,
        opt_gugg_kj = 4,
        opt_activity_coefficients = 5,
        opt_distribution_coefficients = 6,
        opt_miscibility_gap = 7,
        opt_spinodal_gap = 8,
        opt_critical_point = 9,
        opt_alyotropic_point = 10,
        opt_temp = 11,
        opt_tempk = 12,
        opt_tempc = 13,
        opt_thompson = 14,
        opt_margules = 15,
        opt_comp1 = 16,
        opt_comp2 = 17,
    };
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    s_s_assemblage& assemblage = s_s_assemblage_store(n_user);
    assemblage.user_number_end = n_user_end;
    assemblage.description = description;
    assemblage.newly_defined = true;
    use_if_unset(use.s_s_assemblage, n_user);
    // Index of the solid solution the options apply to; the list grows, so no pointer.
    long current = -1;
    int cls = line_keyword;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            cls = opt == option_keyword ? line_keyword : line_end_of_file;
            break;
        }
        if (opt == option_unrecognised) {
            // get_option has reported the option itself.
            s_s_input_error("Unknown input in SOLID_SOLUTIONS keyword.");
            continue;
        }
        if (opt == option_none) {
            // A new solid solution, named by the first word.
            std::size_t at = 0;
            s_s ss;
            next_word(line, at, ss.name);
            assemblage.solid_solutions.push_back(ss);
            current = static_cast<long>(assemblage.solid_solutions.size()) - 1;
            continue;
        }
        if (current < 0) {
            s_s_input_error("Expected the name of a solid solution before its options.");
            continue;
        }
        s_s& ss = assemblage.solid_solutions[static_cast<std::size_t>(current)];
        const int number = assemblage.user_number;
        const char* name = ss.name.c_str();
        switch (opt) {
            case opt_component:
            case opt_comp: {
                s_s_component comp;
                if (read_component(pos, comp)) {
                    ss.components.push_back(comp);
                }
                continue;
            }
            case opt_comp1:
            case opt_comp2: {
                s_s_component comp;
                if (read_component(pos, comp)) {
                    if (ss.components.size() < 2) {
                        ss.components.resize(2);
                    }
                    ss.components[opt == opt_comp1 ? 0 : 1] = comp;
                }
                continue;
            }
            case opt_temp:
            case opt_tempc:
            case opt_tempk: {
                const bool kelvin = opt == opt_tempk;
                std::string word;
                double value = 0.0;
                if (next_word(line, pos, word) == word_empty || !read_double(word, value)) {
                    report_warning(format_message(
                        kelvin ? "Expected temperature (Kelvin) for parameters, assemblage %d, "
                                 "solid solution %s, using 298.15 K"
                               : "Expected temperature (Celcius) for parameters, assemblage %d, "
                                 "solid solution %s, using 25 C",
                        number, name));
                    ss.parameter_temperature = 298.15;
                    continue;
                }
                const double tk = kelvin ? value : value + 273.15;
                // The parameters are converted with RT; a temperature at or below absolute
                // zero has no meaning.
                if (!(tk > 0.0)) {
                    s_s_input_error(format_message(
                        "Temperature for parameters must be above 0 kelvin, assemblage %d, solid "
                        "solution %s.",
                        number, name));
                    continue;
                }
                ss.parameter_temperature = tk;
                continue;
            }
            default:
                break;
        }
        parameter_option param{s_s_guggenheim, 2, nullptr};
        switch (opt) {
            case opt_parms:
            case opt_gugg_nondimensional:
                break;
            case opt_gugg_kj:
                param = {s_s_guggenheim_kj, 2, nullptr};
                break;
            case opt_activity_coefficients:
                param = {s_s_activity_coefficients, 4,
                         "Expected 4 parameters to calculate a0 and a1 from two activity "
                         "coefficients, assemblage %d, solid solution %s"};
                break;
            case opt_distribution_coefficients:
                param = {s_s_distribution_coefficients, 4,
                         "Expected 4 parameters to calculate a0 and a1 from two distribution "
                         "coefficients, assemblage %d, solid solution %s"};
                break;
            case opt_miscibility_gap:
                param = {s_s_miscibility_gap, 2,
                         "Expected 2 miscibility gap fractions of component 2 to calculate a0 and "
                         "a1, assemblage %d, solid solution %s"};
                break;
            case opt_spinodal_gap:
                param = {s_s_spinodal_gap, 2,
                         "Expected 2 spinodal gap fractions of component 2 to calculate a0 and "
                         "a1, assemblage %d, solid solution %s"};
                break;
            case opt_critical_point:
                param = {s_s_critical_point, 2,
                         "Expected fraction of component 2 and critical temperature to "
                         "calculate a0 and a1, assemblage %d, solid solution %s"};
                break;
            case opt_alyotropic_point:
                param = {s_s_alyotropic_point, 2,
                         "Expected fraction of component 2 and sigma pi at alyotropic point to "
                         "calculate a0 and a1, assemblage %d, solid solution %s"};
                break;
            case opt_thompson:
                param = {s_s_thompson, 2,
                         "Expected Wg2 and Wg1 Thompson-Waldbaum parameters to calculate a0 and "
                         "a1, assemblage %d, solid solution %s"};
                break;
            case opt_margules:
                param = {s_s_margules, 2,
                         "Expected alpha2 and alpha3 Margules parameters to calculate a0 and a1, "
                         "assemblage %d, solid solution %s"};
                break;
            default:
                continue;
        }
        bool non_number = false;
        const int read = read_parameter_list(pos, param.count, ss.parameters, non_number);
        ss.parameter_form = param.form;
        if (param.message != nullptr && read < param.count) {
            s_s_input_error(format_message(param.message, number, name));
        } else if (param.message == nullptr && non_number) {
            // Guggenheim parameters not given count as 0; a word in their place is a mistake.
            s_s_input_error(format_message(
                "Expected Guggenheim parameters a0 and a1, assemblage %d, solid solution %s",
                number, name));
        }
    }
    for (s_s& ss : assemblage.solid_solutions) {
        // Slots made by -comp1 or -comp2 alone hold no component.
        ss.components.erase(std::remove_if(ss.components.begin(), ss.components.end(),
                                           [](const s_s_component& c) { return c.name.empty(); }),
                            ss.components.end());
        if (nonideal_parameters(ss) && ss.components.size() != 2) {
            report_error(format_message(
                "Solid solution, %s, is nonideal. Must define exactly two components (-comp1 and "
                "-comp2).",
                ss.name.c_str()));
            ++input_error_count;
        }
    }
    std::stable_sort(assemblage.solid_solutions.begin(), assemblage.solid_solutions.end(),
                     [](const s_s& a, const s_s& b) { return a.name < b.name; });
    return cls;
}

void solid_solution_parameters(const double tk, s_s& ss, const bool print) {
    if (ss.components.size() != 2) {
        return;
    }
    double log_k1 = 0.0;
    double log_k2 = 0.0;
    const bool have_k = end_member_log_k(ss.components[0].phase, tk, log_k1) &&
                        end_member_log_k(ss.components[1].phase, tk, log_k2);
    const double rt = r_kj * tk;
    if (print) {
        // The definition: the parameters as read hold at this temperature.
        double a0 = 0.0;
        double a1 = 0.0;
        std::string message;
        if (!convert_parameters(ss, tk, have_k, log_k1, log_k2, a0, a1, message)) {
            if (!message.empty()) {
                report_error(message);
                ++input_error_count;
            }
            return;
        }
        ss.a0 = a0;
        ss.a1 = a1;
        ss.a0_kj = a0 * rt;
        ss.a1_kj = a1 * rt;
    } else {
        // Another temperature: the excess free energy in kJ/mol stays as defined.
        ss.a0 = ss.a0_kj / rt;
        ss.a1 = ss.a1_kj / rt;
    }
    ss.parameter_temperature = tk;
    const binary_analysis b = analyse_binary(ss.a0, ss.a1, tk);
    ss.has_gap = b.gap_found;
    ss.gap_low = b.gap_found ? b.gap_low : 0.0;
    ss.gap_high = b.gap_found ? b.gap_high : 0.0;
    if (print) {
        print_description(ss, tk, b, have_k, log_k1, log_k2);
    }
}

void complete_s_s_assemblages() {
    // Range expansion adds records: walk by number, not by pointer.
    std::vector<int> numbers;
    for (const auto& a : s_s_assemblages) {
        if (a->newly_defined) {
            numbers.push_back(a->user_number);
        }
    }
    for (const int number : numbers) {
        int index = 0;
        s_s_assemblage* a = s_s_assemblage_bsearch(number, index);
        if (a == nullptr || !a->newly_defined) {
            continue;
        }
        a->newly_defined = false;
        // The iteration keeps an end member's mole fraction and activity coefficient with
        // its phase, so a phase can belong to one solid solution of an assemblage only.
        std::vector<const phase*> seen;
        for (s_s& ss : a->solid_solutions) {
            for (s_s_component& comp : ss.components) {
                comp.phase = phase_find(comp.name);
                if (comp.phase == nullptr) {
                    next_message_detail = did_you_mean(comp.name, phase_names());
                    report_error(format_message("Phase not found in data base, %s, assemblage %d.",
                                                comp.name.c_str(), a->user_number));
                    ++input_error_count;
                } else if (std::find(seen.begin(), seen.end(), comp.phase) != seen.end()) {
                    report_error(format_message(
                        "Phase %s is a component of more than one solid solution, assemblage %d.",
                        comp.phase->name.c_str(), a->user_number));
                    ++input_error_count;
                } else {
                    seen.push_back(comp.phase);
                }
                if (comp.moles == value_not_given) {
                    report_error(format_message(
                        "Moles of solid solution component not defined, %s, assemblage %d.",
                        comp.name.c_str(), a->user_number));
                    ++input_error_count;
                    continue;
                }
                if (comp.moles <= 0.0) {
                    comp.moles = min_component_moles;
                }
                comp.initial_moles = comp.moles;
            }
            // A form that needs the end members' log K is skipped when a phase is missing;
            // that error has been counted.
            if (ss.components.size() == 2) {
                solid_solution_parameters(ss.parameter_temperature, ss, true);
            }
        }
        if (a->user_number_end > a->user_number) {
            s_s_assemblage_expand_range(*a);
        }
    }
}

int print_solid_solution_composition() {
    if (!pr.s_s_assemblage || !pr_all || !use.s_s_assemblage.in ||
        use.s_s_assemblage.ptr == nullptr || output_file == nullptr) {
        return 1;
    }
    FILE* out = output_file;
    print_centered_heading("Solid solutions");
    std::fprintf(out, "\n");
    std::fprintf(out, "\t%-15s  %15s  %11s  %11s  %11s\n", "Solid solution", "Component", "Moles",
                 "Delta moles", "Mole fract");
    for (const s_s& ss : use.s_s_assemblage.ptr->solid_solutions) {
        double total = 0.0;
        for (const s_s_component& c : ss.components) {
            total += c.moles;
        }
        // The change over the calculation: the moles now against those at its start, before
        // any dissolution of the step assembly (which `delta` records and which is part of
        // the change).
        const auto delta_moles = [](const s_s_component& c) { return c.moles - c.initial_moles; };
        if (ss.present) {
            std::fprintf(out, "\t%-15s  %15s  %11.2e\n", ss.name.c_str(), "  ", total);
            for (const s_s_component& c : ss.components) {
                std::fprintf(out, "\t%15s  %15s  %11.2e  %11.2e  %11.2e\n", " ", c.name.c_str(),
                             c.moles, delta_moles(c), total > 0.0 ? c.moles / total : 0.0);
            }
            if (ss.has_gap && ss.components.size() == 2 && total > 0.0 && ss.gap_low > 0.0) {
                const double a = ss.components[0].moles;
                const double b = ss.components[1].moles;
                const double x = b / (a + b);
                const double p = ss.gap_low;
                const double q = ss.gap_high;
                if (p < x && x < q) {
                    // Split into the two gap-edge solids: with n_p, n_q their moles,
                    // b = p n_p + q n_q and a = (1 - p) n_p + (1 - q) n_q.
                    const double h = (p - 1.0) / p;
                    const double m = (a + b * h) / (q * h + 1.0 - q);
                    std::fprintf(out, "\n\t%15s  Solid solution is in miscibility gap\n", " ");
                    std::fprintf(out, "\t%15s  End members in pct of %s\n\n", " ",
                                 ss.components[1].name.c_str());
                    std::fprintf(out, "\t%15s  %11g pct  %11.2e\n", " ", p, (b - q * m) / p);
                    std::fprintf(out, "\t%15s  %11g pct  %11.2e\n", " ", q, m);
                }
            }
        } else {
            std::fprintf(out, "\t%-15s  %15s  %11.2e\n", ss.name.c_str(), "  ", 0.0);
            for (const s_s_component& c : ss.components) {
                std::fprintf(out, "\t%15s  %15s  %11.2e  %11.2e  %11.2e\n", " ", c.name.c_str(),
                             0.0, delta_moles(c), 0.0);
            }
        }
    }
    std::fprintf(out, "\n");
    return 1;
}

}  // namespace vorlian
