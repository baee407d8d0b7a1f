// The b-dot activity model with temperature tables: Debye-Hueckel A, B and b-dot interpolated
// in temperature from the LLNL_AQUEOUS_MODEL_PARAMETERS tables, the b-dot equation with the
// hard-core diameter of a species, and the activity coefficient of dissolved CO2 as a
// function of ionic strength and temperature.
#include <cmath>

#include "messages/messages.h"
#include "solver/internal.h"
#include "support/support.h"

namespace vorlian {

llnl_terms llnl_now;

namespace {

// The four per-temperature tables are usable only when they have one entry per temperature.
// A block with lists of unequal length is an input error, but errors found while the
// database is read do not stop the run, so the activity step may still meet such tables;
// it treats them as absent instead of reading past the end of a shorter list.
bool llnl_tables_complete() {
    const std::size_t n = llnl_temperatures.size();
    return n > 0 && llnl_adh.size() == n && llnl_bdh.size() == n && llnl_bdot.size() == n;
}

// Number of coefficients of the CO2 activity model.
constexpr std::size_t co2_coef_count = 5;

}  // namespace

void compute_llnl_terms(const double mu) {
    llnl_now = llnl_terms{};
    llnl_now.mu = mu;
    llnl_now.r = std::sqrt(mu > 0.0 ? mu : 0.0);
    if (!llnl_tables_complete()) {
        return;
    }
    const std::vector<double>& t = llnl_temperatures;
    // Written as a negated range test so that a temperature that is not a number also stops
    // instead of selecting no table row.
    if (!(calc_tc >= t.front() && calc_tc <= t.back())) {
        // Extrapolating the tables would give activity coefficients with no basis at all.
        report_error(
            format_message("Temperature %g C is outside the database's temperature "
                           "tables, %g to %g C.",
                           calc_tc, t.front(), t.back()));
        report_error("Temperature out of range of LLNL_AQUEOUS_MODEL parameters", true);
    }
    // i2 is the first table temperature at or above calc_tc; i1 is the same row when the
    // temperature is a table point, otherwise the row before. Then t[i1] < calc_tc <= t[i2]
    // whenever i1 != i2, so the interval is never of zero width, even for equal neighbours.
    std::size_t i2 = 0;
    while (i2 + 1 < t.size() && t[i2] < calc_tc) {
        ++i2;
    }
    const std::size_t i1 = (t[i2] == calc_tc || i2 == 0) ? i2 : i2 - 1;
    const double x = i1 == i2 ? 1.0 : (calc_tc - t[i1]) / (t[i2] - t[i1]);
    llnl_now.dh_a = (1.0 - x) * llnl_adh[i1] + x * llnl_adh[i2];
    llnl_now.dh_b = (1.0 - x) * llnl_bdh[i1] + x * llnl_bdh[i2];
    llnl_now.bdot = (1.0 - x) * llnl_bdot[i1] + x * llnl_bdot[i2];
    // d(log gamma)/d(mu) of the Debye-Hueckel term contains 1 / sqrt(mu); the same floor as
    // the other models keeps it finite at zero ionic strength.
    llnl_now.c_llnl = -llnl_now.dh_a / (2.0 * derivative_sqrt_mu(mu));
    llnl_now.defined = true;

    if (llnl_co2_coefs.size() != co2_coef_count) {
        return;
    }
    // Activity coefficient of neutral CO2 in salt solutions:
    // ln gamma = (c0 + c1 T + c2 / T) mu - (c3 + c4 T) mu / (1 + mu), T in kelvin.
    const std::vector<double>& c = llnl_co2_coefs;
    const double p = c[0] + c[1] * calc_tk + c[2] / calc_tk;
    const double q = c[3] + c[4] * calc_tk;
    llnl_now.co2_log_gamma = (p * mu - q * mu / (1.0 + mu)) / ln10;
    llnl_now.co2_dln_gamma = p - q / ((1.0 + mu) * (1.0 + mu));
    llnl_now.co2_defined = true;
}

void llnl_activity(species& s, const double z2, const double offset) {
    if (s.activity_model == activity_model_co2_llnl) {
        if (!llnl_now.co2_defined) {
            report_error("LLNL_AQUEOUS_MODEL_PARAMETERS not defined.", true);
        }
        s.log_gamma = llnl_now.co2_log_gamma;
        s.dg = llnl_now.co2_dln_gamma * s.moles;
        return;
    }
    if (!llnl_now.defined) {
        report_error("LLNL_AQUEOUS_MODEL_PARAMETERS not defined.", true);
    }
    // A neutral aqueous species has no b-dot term of its own in this model.
    if (s.activity_model == activity_model_llnl && s.charge == 0.0) {
        s.log_gamma = 0.0;
        s.dg = 0.0;
        return;
    }
    // b-dot equation: log gamma = -A z^2 sqrt(mu) / (1 + a B sqrt(mu)) + bdot mu, with a the
    // hard-core diameter of the species in angstrom.
    const double r = llnl_now.r;
    const double denominator = 1.0 + s.gamma_a * llnl_now.dh_b * r;
    s.log_gamma = offset + llnl_now.bdot * llnl_now.mu - llnl_now.dh_a * z2 * r / denominator;
    s.dg = (llnl_now.bdot + z2 * llnl_now.c_llnl / (denominator * denominator)) * s.moles * ln10;
}

}  // namespace vorlian
