// The Pitzer activity model of concentrated solutions, in the form of Harvie, Moller and
// Weare (1984): a Debye-Hueckel term with A-phi and b = 1.2, cation-anion terms beta0,
// beta1, beta2 (with alpha1, alpha2) and C-phi, mixing terms theta and psi with the
// unsymmetrical electrostatic terms E-theta and E-theta', neutral-species terms lambda and
// zeta; activity coefficients of every aqueous species, the osmotic coefficient and the
// activity of water.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "solver/internal.h"
#include "support/support.h"

namespace vorlian {

double pitzer_osmotic = 1.0;
double pitzer_ln_water_activity = 0.0;
double pitzer_dphi_dmu = 0.0;

namespace {

// The Debye-Hueckel constant b of the model, (kg/mol)^0.5.
constexpr double pitzer_b = 1.2;
// Relative change of all molalities by which the derivative of ln gamma with respect to the
// ionic strength is taken: small enough for a derivative, large enough against rounding.
constexpr double derivative_scale = 1e-5;
// Below this ionic strength, mol/kgw, the terms in 1/I (B', E-theta) are taken as 0: they
// vanish with the molalities they multiply.
constexpr double tiny_ionic_strength = 1e-12;
// Molalities above this are clipped while the iteration still explores: no brine holds more,
// and the exponentials of the model stay finite.
constexpr double molality_ceiling = 100.0;
// Largest change of log10 gamma of a species in one iteration (a factor of two).
constexpr double max_log_gamma_change = 0.30103;

// A cation-anion pair with parameters.
struct pair_term {
    int c = 0;             // cation, index into model_ions
    int a = 0;             // anion
    pitzer_terms beta0{};  // temperature functions; all zero when not given
    pitzer_terms beta1{};
    pitzer_terms beta2{};
    pitzer_terms cphi{};
    double alpha1 = 2.0;   // exponent factor of beta1, (kg/mol)^0.5
    double alpha2 = 12.0;  // exponent factor of beta2, (kg/mol)^0.5
    // Values at the calculation temperature.
    double b0 = 0.0;     // beta0
    double b1 = 0.0;     // beta1
    double b2 = 0.0;     // beta2
    double c_mix = 0.0;  // C = C-phi / (2 sqrt|z_c z_a|)
};

// Two ions of the same sign: theta and the electrostatic mixing term.
struct like_term {
    int i = 0;
    int j = 0;
    pitzer_terms theta{};         // temperature function; zero when not given
    double value = 0.0;           // theta at the calculation temperature
    bool unlike_charges = false;  // |z_i| != |z_j|: E-theta applies
};

// Three species of psi (two like ions and one of the other sign) or zeta (neutral, cation,
// anion), or two of lambda (k unused).
struct multi_term {
    int i = 0;
    int j = 0;
    int k = 0;
    pitzer_terms terms{};  // temperature function
    double value = 0.0;    // at the calculation temperature
};

// The Pitzer model of the current model's aqueous species.
struct pitzer_system {
    std::vector<species*> ions;  // aqueous species in the model (H2O and e- excluded)
    std::vector<double> z;       // charges
    std::vector<double> m;       // molalities of the current evaluation
    std::vector<double> ln_gamma;
    std::vector<double> ln_gamma_probe;  // at the molalities times (1 + derivative_scale)
    std::vector<double> m_probe;         // those molalities
    std::vector<double> d_ln_gamma;      // d(ln gamma)/d(I) of the last evaluation, kg/mol
    double last_mu = 0.0;                // mu_x at the last evaluation, mol/kg
    std::vector<pair_term> pairs;
    std::vector<like_term> likes;
    std::vector<multi_term> psis;
    std::vector<multi_term> lambdas;
    std::vector<multi_term> zetas;
    double aphi = 0.0;            // A-phi at the calculation temperature
    double temperature_k = -1.0;  // temperature of the values; -1 = not evaluated
    bool built = false;           // built for the current model
};

pitzer_system sys;

double value_at(const pitzer_terms& a, const double tk) {
    return a[0] + a[1] * tk + a[2] / tk + a[3] * std::log10(tk) + a[4] / (tk * tk);
}

// g(x) = 2 (1 - (1 + x) e^-x) / x^2 and g'(x) = -2 (1 - (1 + x + x^2/2) e^-x) / x^2, the
// ionic-strength functions of beta1 and beta2.
double g_function(const double x) {
    if (x < 1e-8) {
        return 1.0 - 2.0 * x / 3.0;
    }
    return 2.0 * (1.0 - (1.0 + x) * std::exp(-x)) / (x * x);
}
double g_prime(const double x) {
    if (x < 1e-8) {
        return -0.5 + 2.0 * x / 3.0;
    }
    return -2.0 * (1.0 - (1.0 + x + 0.5 * x * x) * std::exp(-x)) / (x * x);
}

// Chebyshev coefficients of Harvie's approximation of the integral J(x) of the
// unsymmetrical mixing terms: the first set for x <= 1, the second for x > 1.
constexpr std::array<double, 21> j_small = {
    1.925154014814667,  -0.060076477753119, -0.029779077456514, -0.007299499690937,
    0.000388260636404,  0.000636874599598,  0.000036583601823,  -0.000045036975204,
    -0.000004537895710, 0.000002937706971,  0.000000396566462,  -0.000000202099617,
    -0.000000025267769, 0.000000013522610,  0.000000001229405,  -0.000000000821969,
    -0.000000000050847, 0.000000000046333,  0.000000000001943,  -0.000000000002563,
    -0.000000000010991,
};
constexpr std::array<double, 21> j_large = {
    0.628023320520852,  0.462762985338493,  0.150044637187895,  -0.028796057604906,
    -0.036552745910311, -0.001668087945272, 0.006519840398744,  0.001130378079086,
    -0.000887171310131, -0.000242107641309, 0.000087294451594,  0.000034682122751,
    -0.000004583768938, -0.000003548684306, -0.000000250453880, 0.000000216991779,
    0.000000080779570,  0.000000004558555,  -0.000000006944757, -0.000000002849257,
    0.000000000237816,
};

}  // namespace

void pitzer_j(const double x, double& j, double& j_prime) {
    if (x <= 0.0) {
        j = 0.0;
        j_prime = 0.0;
        return;
    }
    const std::array<double, 21>* a = &j_small;
    double z = 0.0;
    double dz = 0.0;
    if (x <= 1.0) {
        z = 4.0 * std::pow(x, 0.2) - 2.0;
        dz = 0.8 * std::pow(x, -0.8);
    } else {
        a = &j_large;
        z = 40.0 / 9.0 * std::pow(x, -0.1) - 22.0 / 9.0;
        dz = -4.0 / 9.0 * std::pow(x, -1.1);
    }
    // Clenshaw recurrences of the series and of its derivative in z.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double d0 = 0.0, d1 = 0.0, d2 = 0.0;
    for (int k = 20; k >= 0; --k) {
        b2 = b1;
        b1 = b0;
        d2 = d1;
        d1 = d0;
        b0 = z * b1 - b2 + (*a)[static_cast<std::size_t>(k)];
        d0 = b1 + z * d1 - d2;
    }
    j = 0.25 * x - 1.0 + 0.5 * (b0 - b2);
    j_prime = 0.25 + 0.5 * dz * (d0 - d2);
}

void pitzer_e_theta(const double zi, const double zj, const double aphi, const double ionic,
                    double& e_theta, double& e_theta_prime) {
    e_theta = 0.0;
    e_theta_prime = 0.0;
    if (ionic <= tiny_ionic_strength || zi == zj) {
        return;
    }
    const double r = std::sqrt(ionic);
    const double xij = 6.0 * zi * zj * aphi * r;
    const double xii = 6.0 * zi * zi * aphi * r;
    const double xjj = 6.0 * zj * zj * aphi * r;
    double jij = 0.0, jpij = 0.0, jii = 0.0, jpii = 0.0, jjj = 0.0, jpjj = 0.0;
    pitzer_j(xij, jij, jpij);
    pitzer_j(xii, jii, jpii);
    pitzer_j(xjj, jjj, jpjj);
    const double zz = zi * zj;
    e_theta = zz / (4.0 * ionic) * (jij - 0.5 * jii - 0.5 * jjj);
    e_theta_prime = -e_theta / ionic +
                    zz / (8.0 * ionic * ionic) * (xij * jpij - 0.5 * xii * jpii - 0.5 * xjj * jpjj);
}

namespace {

int sign_of(const double z) {
    if (z > 1e-9) {
        return 1;
    }
    return z < -1e-9 ? -1 : 0;
}

// Builds the index lists of the Pitzer terms for the aqueous species of the model.
void build_system() {
    sys = pitzer_system{};
    sys.built = true;
    std::unordered_map<std::string, int> index;
    for (species* s : model_species) {
        if (s->species_type != type_aq && s->species_type != type_hplus) {
            continue;
        }
        index.emplace(s->name, static_cast<int>(sys.ions.size()));
        sys.ions.push_back(s);
        sys.z.push_back(s->charge);
    }
    const std::size_t n = sys.ions.size();
    sys.m.assign(n, 0.0);
    sys.ln_gamma.assign(n, 0.0);
    sys.ln_gamma_probe.assign(n, 0.0);
    sys.m_probe.assign(n, 0.0);
    sys.d_ln_gamma.assign(n, 0.0);
    auto find = [&index](const std::string& name) {
        const auto it = index.find(name);
        return it == index.end() ? -1 : it->second;
    };
    // Cation-anion pairs: one record per pair that has any parameter.
    std::unordered_map<long long, std::size_t> pair_of;
    auto pair_record = [&](const int c, const int a) -> pair_term& {
        const long long key = static_cast<long long>(c) * static_cast<long long>(n) + a;
        const auto [it, added] = pair_of.try_emplace(key, sys.pairs.size());
        if (added) {
            pair_term p;
            p.c = c;
            p.a = a;
            // 2-2 and higher electrolytes have their beta1 decay at 1.4, others at 2.0.
            if (std::fabs(sys.z[static_cast<std::size_t>(c)]) >= 2.0 &&
                std::fabs(sys.z[static_cast<std::size_t>(a)]) >= 2.0) {
                p.alpha1 = 1.4;
            }
            sys.pairs.push_back(p);
        }
        return sys.pairs[it->second];
    };
    std::unordered_map<long long, std::size_t> like_of;
    for (const pitzer_parameter& p : pitzer_parameters) {
        std::array<int, 3> k = {-1, -1, -1};
        bool present = true;
        for (std::size_t i = 0; i < p.species.size() && i < k.size(); ++i) {
            k[i] = find(p.species[i]);
            present = present && k[i] >= 0;
        }
        if (!present) {
            continue;
        }
        switch (p.kind) {
            case pitzer_beta0:
                pair_record(k[0], k[1]).beta0 = p.terms;
                break;
            case pitzer_beta1:
                pair_record(k[0], k[1]).beta1 = p.terms;
                break;
            case pitzer_beta2:
                pair_record(k[0], k[1]).beta2 = p.terms;
                break;
            case pitzer_cphi:
                pair_record(k[0], k[1]).cphi = p.terms;
                break;
            case pitzer_alpha: {
                pair_term& t = pair_record(k[0], k[1]);
                t.alpha1 = p.terms[0];
                t.alpha2 = p.terms[1];
                break;
            }
            case pitzer_theta: {
                const long long key =
                    static_cast<long long>(std::min(k[0], k[1])) * static_cast<long long>(n) +
                    std::max(k[0], k[1]);
                like_of.try_emplace(key, sys.likes.size());
                like_term t;
                t.i = std::min(k[0], k[1]);
                t.j = std::max(k[0], k[1]);
                t.theta = p.terms;
                sys.likes.push_back(t);
                break;
            }
            case pitzer_psi:
                sys.psis.push_back({k[0], k[1], k[2], p.terms, 0.0});
                break;
            case pitzer_lambda:
                sys.lambdas.push_back({k[0], k[1], 0, p.terms, 0.0});
                break;
            case pitzer_zeta:
                sys.zetas.push_back({k[0], k[1], k[2], p.terms, 0.0});
                break;
            default:
                break;
        }
    }
    // Every other pair of ions of one sign and different charge still has E-theta.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const int si = sign_of(sys.z[i]);
            if (si == 0 || si != sign_of(sys.z[j]) || sys.z[i] == sys.z[j]) {
                continue;
            }
            const long long key =
                static_cast<long long>(i) * static_cast<long long>(n) + static_cast<long long>(j);
            if (like_of.count(key) == 0) {
                like_term t;
                t.i = static_cast<int>(i);
                t.j = static_cast<int>(j);
                sys.likes.push_back(t);
            }
        }
    }
    for (like_term& t : sys.likes) {
        t.unlike_charges =
            sys.z[static_cast<std::size_t>(t.i)] != sys.z[static_cast<std::size_t>(t.j)];
    }
    std::sort(sys.likes.begin(), sys.likes.end(), [](const like_term& a, const like_term& b) {
        const double za = sys.z[static_cast<std::size_t>(a.i)];
        const double zb = sys.z[static_cast<std::size_t>(b.i)];
        if (za != zb) {
            return za < zb;
        }
        return sys.z[static_cast<std::size_t>(a.j)] < sys.z[static_cast<std::size_t>(b.j)];
    });
}

// Parameter values at calc_tk.
void evaluate_parameters() {
    const double tk = calc_tk;
    sys.temperature_k = tk;
    // Without -aphi, A-phi is the Debye-Hueckel A of log10 gamma converted to ln and to the
    // osmotic form: A-phi = A ln(10) / 3.
    sys.aphi = pitzer_aphi_given ? value_at(pitzer_aphi, tk) : dh_a * ln10 / 3.0;
    for (pair_term& p : sys.pairs) {
        p.b0 = value_at(p.beta0, tk);
        p.b1 = value_at(p.beta1, tk);
        p.b2 = value_at(p.beta2, tk);
        const double zz =
            std::fabs(sys.z[static_cast<std::size_t>(p.c)] * sys.z[static_cast<std::size_t>(p.a)]);
        p.c_mix = value_at(p.cphi, tk) / (2.0 * std::sqrt(zz));
    }
    for (like_term& t : sys.likes) {
        t.value = value_at(t.theta, tk);
    }
    for (std::vector<multi_term>* list : {&sys.psis, &sys.lambdas, &sys.zetas}) {
        for (multi_term& t : *list) {
            t.value = value_at(t.terms, tk);
        }
    }
}

// ln gamma of every species of the system at molalities `m` into `ln_gamma`; returns the
// osmotic coefficient.
double evaluate(const std::vector<double>& m, std::vector<double>& ln_gamma) {
    const std::size_t n = m.size();
    double ionic = 0.0;
    double z_sum = 0.0;  // Z = sum m |z|
    double m_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ionic += 0.5 * m[i] * sys.z[i] * sys.z[i];
        z_sum += m[i] * std::fabs(sys.z[i]);
        m_sum += m[i];
        ln_gamma[i] = 0.0;
    }
    const double r = std::sqrt(ionic);
    const double aphi = sys.aphi;
    // F and the osmotic sum (phi - 1) sum m / 2, built term by term.
    double f = -aphi * (r / (1.0 + pitzer_b * r) + 2.0 / pitzer_b * std::log(1.0 + pitzer_b * r));
    double osmotic = -aphi * ionic * r / (1.0 + pitzer_b * r);
    double ca_c_sum = 0.0;  // sum over pairs of m_c m_a C
    const bool finite_i = ionic > tiny_ionic_strength;
    for (const pair_term& p : sys.pairs) {
        const std::size_t c = static_cast<std::size_t>(p.c);
        const std::size_t a = static_cast<std::size_t>(p.a);
        const double x1 = p.alpha1 * r;
        const double x2 = p.alpha2 * r;
        const double b_phi = p.b0 + p.b1 * std::exp(-x1) + p.b2 * std::exp(-x2);
        const double b = p.b0 + p.b1 * g_function(x1) + p.b2 * g_function(x2);
        const double b_prime = finite_i ? (p.b1 * g_prime(x1) + p.b2 * g_prime(x2)) / ionic : 0.0;
        const double mm = m[c] * m[a];
        f += mm * b_prime;
        ln_gamma[c] += m[a] * (2.0 * b + z_sum * p.c_mix);
        ln_gamma[a] += m[c] * (2.0 * b + z_sum * p.c_mix);
        ca_c_sum += mm * p.c_mix;
        osmotic += mm * (b_phi + z_sum * p.c_mix);
    }
    // E-theta depends on the two charges and I only: the last pair of charges is reused, and
    // the list is sorted so that pairs of equal charges follow each other.
    double last_zi = 0.0;
    double last_zj = 0.0;
    double last_e_theta = 0.0;
    double last_e_theta_prime = 0.0;
    for (const like_term& t : sys.likes) {
        const std::size_t i = static_cast<std::size_t>(t.i);
        const std::size_t j = static_cast<std::size_t>(t.j);
        double e_theta = 0.0;
        double e_theta_prime = 0.0;
        if (t.unlike_charges && pitzer_e_theta_on) {
            if (sys.z[i] != last_zi || sys.z[j] != last_zj) {
                last_zi = sys.z[i];
                last_zj = sys.z[j];
                pitzer_e_theta(last_zi, last_zj, aphi, ionic, last_e_theta, last_e_theta_prime);
            }
            e_theta = last_e_theta;
            e_theta_prime = last_e_theta_prime;
        }
        const double mm = m[i] * m[j];
        f += mm * e_theta_prime;
        ln_gamma[i] += 2.0 * m[j] * (t.value + e_theta);
        ln_gamma[j] += 2.0 * m[i] * (t.value + e_theta);
        osmotic += mm * (t.value + e_theta + ionic * e_theta_prime);
    }
    for (const multi_term& t : sys.psis) {
        const std::size_t i = static_cast<std::size_t>(t.i);
        const std::size_t j = static_cast<std::size_t>(t.j);
        const std::size_t k = static_cast<std::size_t>(t.k);
        ln_gamma[i] += m[j] * m[k] * t.value;
        ln_gamma[j] += m[i] * m[k] * t.value;
        ln_gamma[k] += m[i] * m[j] * t.value;
        osmotic += m[i] * m[j] * m[k] * t.value;
    }
    for (const multi_term& t : sys.lambdas) {
        const std::size_t nn = static_cast<std::size_t>(t.i);
        const std::size_t i = static_cast<std::size_t>(t.j);
        if (nn == i) {
            // A neutral species with itself: excess free energy lambda m^2.
            ln_gamma[nn] += 2.0 * m[nn] * t.value;
            osmotic += 0.5 * m[nn] * m[nn] * t.value;
            continue;
        }
        ln_gamma[nn] += 2.0 * m[i] * t.value;
        ln_gamma[i] += 2.0 * m[nn] * t.value;
        osmotic += m[nn] * m[i] * t.value;
    }
    for (const multi_term& t : sys.zetas) {
        const std::size_t nn = static_cast<std::size_t>(t.i);
        const std::size_t c = static_cast<std::size_t>(t.j);
        const std::size_t a = static_cast<std::size_t>(t.k);
        ln_gamma[nn] += m[c] * m[a] * t.value;
        ln_gamma[c] += m[nn] * m[a] * t.value;
        ln_gamma[a] += m[nn] * m[c] * t.value;
        osmotic += m[nn] * m[c] * m[a] * t.value;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (sys.z[i] != 0.0) {
            ln_gamma[i] += sys.z[i] * sys.z[i] * f + std::fabs(sys.z[i]) * ca_c_sum;
        }
    }
    return m_sum > 0.0 ? 1.0 + 2.0 * osmotic / m_sum : 1.0;
}

}  // namespace

void check_activity_model_mix() {
    if (!pitzer_defined) {
        return;
    }
    bool b_dot = !llnl_temperatures.empty();
    for (const species* s : model_species) {
        b_dot = b_dot || s->activity_model == activity_model_llnl ||
                s->activity_model == activity_model_co2_llnl;
    }
    if (b_dot) {
        report_error(
            "The Pitzer activity model (PITZER_PARAMETERS) cannot be used together with the "
            "b-dot model (LLNL_AQUEOUS_MODEL_PARAMETERS or -llnl_gamma); one activity model "
            "applies to all aqueous species of a database.",
            true);
    }
}

void pitzer_activity_coefficients() {
    if (!sys.built) {
        check_activity_model_mix();
        build_system();
    }
    if (sys.temperature_k != calc_tk) {
        // A tolerance of 0.01 C lets a temperature written as 25 pass a range of 25 to 25.
        if (pitzer_range_given && (!(calc_tc >= pitzer_temperature_min - 0.01) ||
                                   !(calc_tc <= pitzer_temperature_max + 0.01))) {
            report_error(format_message("Temperature %g C is outside the range of the "
                                        "PITZER_PARAMETERS data, %g to %g C.",
                                        calc_tc, pitzer_temperature_min, pitzer_temperature_max),
                         true);
        }
        evaluate_parameters();
    }
    const std::size_t n = sys.ions.size();
    const double kg = mass_water_aq > 0.0 ? mass_water_aq : 1.0;
    double m_sum = 0.0;
    double ionic = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double m = sys.ions[i]->moles / kg;
        if (!(m > 0.0)) {
            m = 0.0;
        }
        sys.m[i] = std::min(m, molality_ceiling);
        m_sum += sys.m[i];
        ionic += 0.5 * sys.m[i] * sys.z[i] * sys.z[i];
    }
    // During the iteration the moles are those of the step before, while the Newton step has
    // just moved the master activities and the ionic strength. The molalities are therefore
    // those the step aimed at: mass action from the new activities with the activity
    // coefficients the Newton matrix assumed, the previous ones moved along their derivative
    // by the change of mu_x. Otherwise a brine's gammas, which follow the molalities of the
    // counter-ions almost one to one, would trail the step and the iteration would circle
    // instead of converging.
    if (iterations > 0) {
        const double d_mu = mu_x - sys.last_mu;
        for (std::size_t i = 0; i < n; ++i) {
            const species& s = *sys.ions[i];
            double log_m = s.log_k_t - s.log_gamma;
            const reaction& r = s.model_reaction;
            for (std::size_t k = 1; k < r.token.size(); ++k) {
                log_m += r.token[k].coef * r.token[k].species->log_act;
            }
            sys.m_probe[i] = exp10_clipped(log_m);
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Never more than a factor of 10 in one prediction.
            const double e = std::clamp(-sys.d_ln_gamma[i] * d_mu, -ln10, ln10);
            sys.m[i] = std::min(sys.m_probe[i] * std::exp(e), molality_ceiling);
        }
        // Far from the solution the exponentials of mass action move the ions apart, and the
        // predicted composition may carry a large net charge, for which single-ion gammas have
        // no meaning. Cations and anions are scaled towards each other until the charges
        // balance; at the solution the composition is neutral and nothing changes.
        double cations = 0.0;
        double anions = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (sys.z[i] > 0.0) {
                cations += sys.m[i] * sys.z[i];
            } else {
                anions -= sys.m[i] * sys.z[i];
            }
        }
        if (cations > 0.0 && anions > 0.0) {
            const double cation_scale = std::sqrt(anions / cations);
            for (std::size_t i = 0; i < n; ++i) {
                if (sys.z[i] > 0.0) {
                    sys.m[i] = std::min(sys.m[i] * cation_scale, molality_ceiling);
                } else if (sys.z[i] < 0.0) {
                    sys.m[i] = std::min(sys.m[i] / cation_scale, molality_ceiling);
                }
            }
        }
        m_sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            m_sum += sys.m[i];
        }
    }
    ionic = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ionic += 0.5 * sys.m[i] * sys.z[i] * sys.z[i];
    }
    // The Newton matrix takes each gamma as a function of the ionic strength unknown mu_x
    // (below), so the gammas it gets must be that function: the predicted composition sets
    // the proportions of the ions, and its molalities are scaled to the ionic strength of
    // mu_x. Without this the gammas of a prediction that overshot (in a brine of MgCl2 a
    // step in the activities may predict four times the molality) came from an ionic
    // strength the step had not taken: the activity coefficients and the osmotic coefficient
    // jumped by orders of magnitude, the water activity with them, and the iteration
    // circled. mu_x itself moves by a limited step, and its equation brings it to the ionic
    // strength of the solution; there the scale is 1.
    if (iterations > 0 && ionic > 0.0 && mu_x > 0.0) {
        const double scale = mu_x / ionic;
        m_sum = 0.0;
        ionic = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            sys.m[i] = std::min(sys.m[i] * scale, molality_ceiling);
            m_sum += sys.m[i];
            ionic += 0.5 * sys.m[i] * sys.z[i] * sys.z[i];
        }
    }
    const double phi = evaluate(sys.m, sys.ln_gamma);
    // The Newton matrix takes each ln gamma as a function of the ionic strength: the change
    // when all molalities grow in proportion, as concentrating or diluting a solution moves
    // them. Changes of the composition at one ionic strength are left to the prediction
    // above: single-ion gammas of a composition that is not electroneutral have no meaning,
    // and derivatives along such changes (the cation up, the anion down) mislead the
    // iteration.
    for (std::size_t i = 0; i < n; ++i) {
        sys.m_probe[i] = sys.m[i] * (1.0 + derivative_scale);
    }
    const double phi_probe = evaluate(sys.m_probe, sys.ln_gamma_probe);
    const double d_ionic = derivative_scale * ionic;
    for (std::size_t i = 0; i < n; ++i) {
        species& s = *sys.ions[i];
        sys.d_ln_gamma[i] =
            d_ionic > 0.0 ? (sys.ln_gamma_probe[i] - sys.ln_gamma[i]) / d_ionic : 0.0;
        double log_gamma = sys.ln_gamma[i] / ln10;
        // Under-relaxation: far from the solution the molalities may be far from balanced and
        // the gammas computed from them far off; a gamma moves by at most a factor of two per
        // iteration. Near the solution the changes are much smaller and pass unchanged.
        if (iterations > 0) {
            log_gamma = std::clamp(log_gamma, s.log_gamma - max_log_gamma_change,
                                   s.log_gamma + max_log_gamma_change);
        }
        s.log_gamma = log_gamma;
        s.dg = s.moles * sys.d_ln_gamma[i];
    }
    sys.last_mu = mu_x;
    pitzer_dphi_dmu = d_ionic > 0.0 ? (phi_probe - phi) / d_ionic : 0.0;
    pitzer_osmotic = phi;
    // ln a(H2O) = -phi M(H2O) sum m.
    pitzer_ln_water_activity = -phi * kg_per_mole_water * m_sum;
}

double osmotic_coefficient() {
    if (pitzer_defined) {
        return pitzer_osmotic;
    }
    double m_sum = 0.0;
    for (const species* s : model_species) {
        if (s->species_type == type_aq || s->species_type == type_hplus) {
            m_sum += s->moles;
        }
    }
    if (!(m_sum > 0.0) || mass_water_aq <= 0.0 || water_species == nullptr) {
        return 1.0;
    }
    return -ln10 * water_species->log_act / (kg_per_mole_water * m_sum / mass_water_aq);
}

void pitzer_forget_model() {
    sys = pitzer_system{};
}

}  // namespace vorlian
