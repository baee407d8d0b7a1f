// Activity coefficients of the species in the model (Davies, extended Debye-Hueckel, ideal,
// exchange and surface site fractions) with the derivative terms of the ionic-strength
// column, and log K at the calculation temperature.
#include <algorithm>
#include <cmath>

#include "reactions/reactions.h"
#include "solver/internal.h"
#include "support/support.h"

namespace vorlian {

double dh_a = 0.0;
double dh_b = 0.0;

namespace {

// The derivatives of the Davies and Debye-Hueckel terms with respect to the ionic strength
// contain 1 / sqrt(mu), which is unbounded at mu = 0 (pure water before the first
// iteration, or a stored ionic strength of 0). Below this ionic strength, mol/kgw, they are
// evaluated at it: a finite slope far steeper than any the iteration meets, so the Newton
// matrix stays finite and the iteration moves mu away from 0 at once.
constexpr double derivative_mu_floor = 1e-20;

// Activity-model parameters shared by all species at one ionic strength.
struct activity_terms {
    double mu = 0.0;        // ionic strength
    double r = 0.0;         // sqrt(mu)
    double c_davies = 0.0;  // Davies derivative factor
    double c_dh = 0.0;      // Debye-Hueckel derivative factor
};

void davies(species& s, const double z2, const activity_terms& t, const double offset) {
    s.log_gamma = offset - dh_a * z2 * (t.r / (1.0 + t.r) - 0.3 * t.mu);
    s.dg = s.moles * z2 * t.c_davies;
}

void debye_hueckel(species& s, const double z2, const activity_terms& t, const double offset) {
    const double denominator = 1.0 + s.gamma_a * dh_b * t.r;
    s.log_gamma = offset + t.mu * s.gamma_b - dh_a * z2 * t.r / denominator;
    s.dg = (s.gamma_b + z2 * t.c_dh / (denominator * denominator)) * s.moles * ln10;
}

// The site total of the exchanger or surface of a sorbed species: the moles of the unknown
// carrying the first exchange (or surface) master species of its model reaction.
double site_total(const species& s, const int master_type) {
    const reaction& r = s.model_reaction;
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        const species* t = r.token[i].species;
        const master* m = t->primary_master;
        if (m != nullptr && m->master_type == master_type) {
            return m->unknown != nullptr ? m->unknown->amount : 0.0;
        }
    }
    return 0.0;
}

}  // namespace

double derivative_sqrt_mu(const double mu) {
    return std::sqrt(mu > derivative_mu_floor ? mu : derivative_mu_floor);
}

bool compute_activity_coefficients(const double mu) {
    // Debye-Hueckel A and B from the density and dielectric constant of water.
    const double s1 = 374.11 - calc_tc;
    const double s2 = std::pow(s1, 1.0 / 3.0);
    const double rho =
        (1.0 + 0.1342489 * s2 - 0.003946263 * s1) /
        (3.1975 - 0.3151548 * s2 - 0.001203374 * s1 + 7.48908e-13 * (s1 * s1 * s1 * s1));
    double eps = 0.0;
    if (calc_tk < 373.15) {
        eps = 2727.586 + 0.6224107 * calc_tk - 466.9151 * std::log(calc_tk) - 52000.87 / calc_tk;
    } else {
        eps = 5321.0 / calc_tk + 233.76 - 0.9297 * calc_tk + 0.001417 * calc_tk * calc_tk -
              8.292e-7 * calc_tk * calc_tk * calc_tk;
    }
    const double q = std::sqrt(eps * calc_tk);
    dh_a = 1824827.7 * std::sqrt(rho) / (q * q * q);
    dh_b = 50.2905 * std::sqrt(rho) / q;
    compute_llnl_terms(mu);

    activity_terms t;
    t.mu = mu;
    t.r = std::sqrt(mu > 0.0 ? mu : 0.0);
    const double rd = derivative_sqrt_mu(mu);
    t.c_davies = -dh_a * ln10 * (1.0 / (2.0 * rd * (1.0 + rd) * (1.0 + rd)) - 0.3);
    t.c_dh = -dh_a / (2.0 * rd);

    for (species* s : model_species) {
        // The Pitzer model sets the aqueous species below; their previous activity
        // coefficients are its starting point.
        if (pitzer_defined && (s->species_type == type_aq || s->species_type == type_hplus)) {
            continue;
        }
        const double z2 = s->charge * s->charge;
        switch (s->activity_model) {
            case activity_model_b_mu:
                s->log_gamma = mu * s->gamma_b;
                s->dg = s->moles * s->gamma_b * ln10;
                break;
            case activity_model_davies:
                davies(*s, z2, t, 0.0);
                break;
            case activity_model_dh:
                debye_hueckel(*s, z2, t, 0.0);
                break;
            case activity_model_llnl:
            case activity_model_co2_llnl:
                llnl_activity(*s, z2, 0.0);
                break;
            case activity_model_exchange: {
                if (s->primary_master != nullptr && s->primary_master->master_type == type_ex) {
                    s->log_gamma = 0.0;
                    s->dg = 0.0;
                    break;
                }
                const double total = site_total(*s, type_ex);
                if (total <= 0.0) {
                    s->log_gamma = 0.0;
                    s->dg = 0.0;
                    break;
                }
                const double e = s->equivalents;
                const double fraction = std::log10(std::fabs(e) / total);
                const double e2 = e * e;
                switch (s->exchange_activity_model) {
                    case activity_model_davies:
                        davies(*s, e2, t, fraction);
                        break;
                    case activity_model_dh:
                        debye_hueckel(*s, e2, t, fraction);
                        break;
                    case activity_model_llnl:
                        llnl_activity(*s, e2, fraction);
                        break;
                    default:
                        s->log_gamma = fraction;
                        s->dg = 0.0;
                        break;
                }
                break;
            }
            case activity_model_surface: {
                const double total = site_total(*s, type_surf);
                s->log_gamma = total > 0.0 ? std::log10(s->equivalents / total) : 0.0;
                s->dg = 0.0;
                break;
            }
            case activity_model_water:
                s->log_gamma =
                    water_species != nullptr
                        ? std::log10(std::pow(10.0, water_species->log_act) * kg_per_mole_water)
                        : 0.0;
                s->dg = 0.0;
                break;
            default:
                s->log_gamma = 0.0;
                s->dg = 0.0;
                break;
        }
    }
    if (pitzer_defined) {
        pitzer_activity_coefficients();
    }
    return true;
}

double log_k_at(const logk_values& logk, const double tk) {
    return logk[logk_25] - logk[logk_delta_h] * (298.15 - tk) / (ln10 * 2.479027805 * tk) +
           logk[logk_a1] + logk[logk_a2] * tk + logk[logk_a3] / tk +
           logk[logk_a4] * std::log10(tk) + logk[logk_a5] / (tk * tk);
}

double log_k_table_at(const log_k_table& table, const double tc) {
    // The part that holds tc; outside every part, the nearest one.
    const log_k_table_part* chosen = nullptr;
    double distance = 0.0;
    for (const log_k_table_part& part : table.parts) {
        const std::size_t n = std::min(part.temperature_c.size(), part.log_k.size());
        if (n == 0) {
            continue;
        }
        const double low = part.temperature_c[0];
        const double high = part.temperature_c[n - 1];
        const double d = tc < low ? low - tc : (tc > high ? tc - high : 0.0);
        if (chosen == nullptr || d < distance) {
            chosen = &part;
            distance = d;
        }
        if (d == 0.0) {
            break;
        }
    }
    if (chosen == nullptr) {
        return 0.0;
    }
    // The polynomial in T through every value of the part (Lagrange form).
    const std::vector<double>& t = chosen->temperature_c;
    const std::size_t n = std::min(t.size(), chosen->log_k.size());
    double value = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        double term = chosen->log_k[j];
        for (std::size_t k = 0; k < n; ++k) {
            if (k != j) {
                term *= (tc - t[k]) / (t[j] - t[k]);
            }
        }
        value += term;
    }
    return value;
}

double log_k_at(const logk_values& logk, const std::vector<log_k_table_term>& tables,
                const double tk) {
    double value = log_k_at(logk, tk);
    for (const log_k_table_term& term : tables) {
        if (term.table != nullptr) {
            value += term.coef * log_k_table_at(*term.table, tk - 273.15);
        }
    }
    return value;
}

double reaction_log_k_at(const reaction& r, const double tk) {
    return log_k_at(r.logk, r.tables, tk);
}

void update_log_k(const double tc) {
    if (same_model && same_temperature) {
        return;
    }
    const double tk = tc + 273.15;
    for (species* s : model_species) {
        s->log_k_t = reaction_log_k_at(s->model_reaction, tk);
    }
    for (const std::unique_ptr<phase>& p : phase_table) {
        if (p->in_model) {
            p->log_k_t = reaction_log_k_at(p->model_reaction, tk);
        }
    }
    if (use.s_s_assemblage.ptr != nullptr) {
        for (s_s& ss : use.s_s_assemblage.ptr->solid_solutions) {
            if (std::fabs(ss.parameter_temperature - tk) > 0.01 &&
                hooks.solid_solution_parameters != nullptr) {
                hooks.solid_solution_parameters(tk, ss, false);
            }
        }
    }
    same_temperature = true;
    last_model.temperature = tc;
}

}  // namespace vorlian
