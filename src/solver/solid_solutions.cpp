// Solid solutions in the iteration: mole fractions, activity coefficients (ideal, or the
// binary Guggenheim model) with the derivatives the Newton matrix needs, and the test of
// whether a solid solution is present.
#include <cmath>

#include "reactions/reactions.h"
#include "solver/internal.h"

namespace vorlian {

namespace {

// Copies a component's working values to its phase, where the equations read them.
void copy_to_phase(const s_s_component& c) {
    // A component without a phase has no equations to feed, so it is skipped here, though its
    // moles still count towards the total.
    if (c.phase == nullptr) {
        return;
    }
    c.phase->log_mole_fraction = c.log_mole_fraction;
    c.phase->log_lambda = c.log_lambda;
    c.phase->d_own = c.d_own;
    c.phase->d_other = c.d_other;
}

// log10 of the ion activity product of a component's phase (its model reaction after token
// 0), or log10(1e-99) when the phase is not in the model.
double log_iap(const phase* p) {
    // The finite floor of -99 lets callers raise 10 to the result and still get a positive number:
    // with neither end-member in the model, the two products sum to 2e-99 and can still be a
    // divisor.
    if (p == nullptr || !p->in_model || p->model_reaction.token.empty()) {
        return -99.0;
    }
    double sum = 0.0;
    const reaction& r = p->model_reaction;
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        sum += r.token[i].coef * r.token[i].species->log_act;
    }
    return sum;
}

// ln of the Guggenheim activity coefficients of components 1 and 2 at mole fraction xb of
// component 2.
double ln_lambda_1(const s_s& ss, const double xb) {
    // The result is 0 at xb = 0, so pure component 1 has an activity coefficient of 1; at xb = 1
    // it is a0 + a1.
    return xb * xb * (ss.a0 - ss.a1 * (3.0 - 4.0 * xb));
}
double ln_lambda_2(const s_s& ss, const double xb) {
    const double xc = 1.0 - xb;
    return xc * xc * (ss.a0 + ss.a1 * (4.0 * xb - 1.0));
}

// Needs exactly two components and a current total_moles. Component 2 sets the composition
// variable xb.
void binary_activities(s_s& ss) {
    s_s_component& c1 = ss.components[0];
    s_s_component& c2 = ss.components[1];
    const double n1 = c1.moles;
    const double n2 = c2.moles;
    const double total = ss.total_moles;
    const double xb = n2 / total;
    const double xc = n1 / total;
    // Inside the miscibility gap the composition is pinned to the lower edge, whatever the moles
    // are. With a gap of 0.2 to 0.8 and xb = 0.5, the fractions become 0.8 and 0.2. A composition
    // exactly on an edge takes the ordinary path below.
    if (ss.has_gap && ss.gap_low < xb && xb < ss.gap_high) {
        const double low = ss.gap_low;
        c1.mole_fraction = 1.0 - low;
        c2.mole_fraction = low;
        c1.log_mole_fraction = std::log10(c1.mole_fraction);
        c2.log_mole_fraction = std::log10(c2.mole_fraction);
        c1.log_lambda = low * low * (ss.a0 - ss.a1 * (3.0 - 4.0 * low)) / ln10;
        c2.log_lambda = (1.0 - low) * (1.0 - low) * (ss.a0 + ss.a1 * (4.0 * low - 1.0)) / ln10;
        // Moving moles within the gap leaves the pinned composition unchanged, so the activities
        // have no slope with respect to either mole number.
        c1.d_own = c1.d_other = c2.d_own = c2.d_other = 0.0;
        copy_to_phase(c1);
        copy_to_phase(c2);
        return;
    }
    c1.mole_fraction = xc;
    c2.mole_fraction = xb;
    c1.log_mole_fraction = std::log10(xc);
    c2.log_mole_fraction = std::log10(xb);
    c1.log_lambda = ln_lambda_1(ss, xb) / ln10;
    c2.log_lambda = ln_lambda_2(ss, xb) / ln10;
    // d ln(lambda)/d xb, and the chain rule with d xb/d n1 = -xb/N, d xb/d n2 = xc/N.
    const double dl1 = 2.0 * ss.a0 * xb - ss.a1 * (6.0 * xb - 12.0 * xb * xb);
    const double dl2 = -2.0 * xc * (ss.a0 + ss.a1 * (4.0 * xb - 1.0)) + xc * xc * 4.0 * ss.a1;
    // Each derivative is the negative of d ln(x * lambda)/dn. These stay in natural logs, while
    // log_lambda is in log10.
    c1.d_own = -(1.0 / n1 - 1.0 / total - dl1 * xb / total);
    c1.d_other = -(-1.0 / total + dl1 * xc / total);
    c2.d_own = -(1.0 / n2 - 1.0 / total + dl2 * xc / total);
    c2.d_other = -(-1.0 / total - dl2 * xb / total);
    copy_to_phase(c1);
    copy_to_phase(c2);
}

// Uses the mole fractions the caller has already stored; only lambda and the derivatives are set
// here.
void ideal_activities(s_s& ss) {
    ss.inverse_total = 1.0 / ss.total_moles;
    for (s_s_component& c : ss.components) {
        const double others = ss.total_moles - c.moles;
        c.log_lambda = 0.0;
        // This is -(1/n - 1/N), the binary form with lambda constant. For n = 1 and N = 4 it gives
        // -0.75, and d_other is 0.25.
        c.d_own = -others / (ss.total_moles * c.moles);
        c.d_other = ss.inverse_total;
        copy_to_phase(c);
    }
}

// The solid composition of a binary solid solution in equilibrium with the solution: the
// root in (0, 1) of the stoichiometric-saturation function.
double binary_root(const s_s& ss, const double f1, const double f2, const double k1,
                   const double k2) {
    auto func = [&](double xb) {
        if (xb == 0.0) {
            xb = 1e-20;
        }
        double xc = 1.0 - xb;
        if (xc == 0.0) {
            xc = 1e-20;
        }
        const double l1 = std::exp(ln_lambda_1(ss, xb));
        const double l2 = std::exp(ln_lambda_2(ss, xb));
        const double r = k1 * l1 / (k2 * l2);
        // At equilibrium the first product equals xc and the second xb, so the sum minus 1
        // vanishes. For xb = 0.5 and r = 3, f1 = 0.75 and f2 = 0.25 give 0.5 + 0.5 - 1 = 0.
        return f1 * (xc + xb / r) + f2 * (xb + xc * r) - 1.0;
    };
    double x0 = 0.0;
    double y0 = func(x0);
    double x1 = 0.0;
    bool bracket = false;
    // Steps of 0.1 look for the first sign change, so if there are several roots the one in the
    // lowest such interval is used.
    for (int i = 1; i <= 9; ++i) {
        x1 = 0.1 * i;
        const double y1 = func(x1);
        if (y0 * y1 <= 0.0) {
            bracket = true;
            break;
        }
        x0 = x1;
        y0 = y1;
    }
    if (!bracket) {
        // Without a bracket the composition falls back to pure component 1.
        return 0.0;
    }
    double low = x0;
    double high = x1;
    double y_low = y0;
    double mid = 0.5 * (low + high);
    for (int i = 0; i < 100; ++i) {
        mid = 0.5 * (low + high);
        const double y = func(mid);
        // The starting width of 0.1 falls below this tolerance on the 24th pass, well inside the
        // limit of 100.
        if (y == 0.0 || 0.5 * (high - low) < 1e-8) {
            break;
        }
        if (y_low * y < 0.0) {
            high = mid;
        } else {
            low = mid;
            y_low = y;
        }
    }
    return mid;
}

}  // namespace

// Refreshes totals, fractions, activity coefficients and derivatives from the current moles, so it
// has to run again whenever the moles change.
void solid_solution_activities() {
    s_s_assemblage* assemblage = use.s_s_assemblage.ptr;
    if (assemblage == nullptr) {
        return;
    }
    for (s_s& ss : assemblage->solid_solutions) {
        if (ss.components.empty()) {
            continue;
        }
        double total = 0.0;
        for (s_s_component& c : ss.components) {
            if (c.moles < 0.0) {
                // A step can drive moles negative, which log10 cannot take. The tiny positive
                // value is stored back in the component and enters the total.
                c.moles = 1e-25;
            }
            total += c.moles;
        }
        ss.total_moles = total;
        for (s_s_component& c : ss.components) {
            c.mole_fraction = c.moles / total;
            c.log_mole_fraction = std::log10(c.mole_fraction);
            if (c.phase != nullptr) {
                c.phase->log_mole_fraction = c.log_mole_fraction;
            }
        }
        // A nonzero Guggenheim parameter matters only for two components; larger mixtures are
        // treated as ideal. The presence test makes the same split.
        if ((ss.a0 != 0.0 || ss.a1 != 0.0) && ss.components.size() == 2) {
            binary_activities(ss);
        } else {
            ideal_activities(ss);
        }
    }
}

void solid_solution_presence() {
    s_s_assemblage* assemblage = use.s_s_assemblage.ptr;
    if (assemblage == nullptr) {
        return;
    }
    for (s_s& ss : assemblage->solid_solutions) {
        double moles = 0.0;
        for (const s_s_component& c : ss.components) {
            moles += c.moles;
        }
        // An amount above this threshold settles the matter; the saturation tests below are for
        // solids that are absent or nearly so.
        if (moles > 1e-13) {
            ss.present = true;
            continue;
        }
        if ((ss.a0 == 0.0 && ss.a1 == 0.0) || ss.components.size() != 2) {
            double sum = 0.0;
            for (const s_s_component& c : ss.components) {
                if (c.phase != nullptr && c.phase->in_model) {
                    // Adds up IAP/K, the mole fraction each component would have in an ideal
                    // solid. Two components at -0.3 give about 0.501 each, and the sum of 1.002
                    // means the solid can form although neither pure phase is saturated.
                    sum += std::pow(10.0, log_iap(c.phase) - c.phase->log_k_t);
                }
            }
            ss.present = sum > 1.0;
            continue;
        }
        const phase* p1 = ss.components[0].phase;
        const phase* p2 = ss.components[1].phase;
        const double iap1 = std::pow(10.0, log_iap(p1));
        const double iap2 = std::pow(10.0, log_iap(p2));
        const double k1 = std::pow(10.0, p1 != nullptr ? p1->log_k_t : 0.0);
        const double k2 = std::pow(10.0, p2 != nullptr ? p2->log_k_t : 0.0);
        const double sigma_pi = iap1 + iap2;
        // The root finder takes each product as a fraction of the total, so the two fractions sum
        // to 1.
        const double xb = binary_root(ss, iap1 / sigma_pi, iap2 / sigma_pi, k1, k2);
        const double xc = 1.0 - xb;
        const double l1 = std::exp(ln_lambda_1(ss, xb));
        const double l2 = std::exp(ln_lambda_2(ss, xb));
        // The right side is the total activity product at which a solid of composition xb is in
        // equilibrium. When the root finder returned 0, l1 is 1 and the test reduces to sigma_pi >
        // k1.
        ss.present = sigma_pi > xc * l1 * k1 + xb * l2 * k2;
    }
}

}  // namespace vorlian
