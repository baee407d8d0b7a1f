// The explicit diffuse layer of a charged surface: the excess factors g of the ions of each
// charge number, first estimated and then integrated over the Gouy-Chapman charge
// distribution; the element totals of the layer and their listing.
//
// With x = exp(-F psi / RT) at a point of the layer (xd at the surface), the Poisson-Boltzmann
// equation gives the excess of ions of charge z per area of surface as
//     Gamma_z = c_z sqrt(eps eps0 R T / 2) / F  x  integral from 1 to xd of
//               (x^z - 1) / (x sqrt(sum_i c_i (x^z_i - 1))) dx,
// taken with the sign that makes counter-ions positive. In molal units and per mole of the
// ion in the bulk solution this is g_z = A alpha / F x the integral of g_function, with
// alpha = sqrt(1000 eps eps0 R T / 2) (layer_alpha) and A the surface area in m2.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

namespace {

// 1 / F and 2 / F, mol/C, with F = 96493.5 C/mol.
constexpr double inverse_faraday = 1.0363392352852783e-05;
constexpr double two_over_faraday = 2.0726784705705567e-05;
// layer_alpha^2 / T = eps eps0 R / 2 x 1000 L/m3 (eps = 78.5), so that layer_alpha x
// sqrt(molality) is sqrt(eps eps0 R T c / 2) with c in mol/m3.
constexpr double alpha_squared_per_kelvin = 2.8895203866499996e-06;
// Boundaries of the pieces of the integral below xd = 1: each piece spans at most a decade,
// where the integrand changes by orders of magnitude.
constexpr double decade_breaks[] = {0.1, 0.01, 0.001, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
// Largest number of refinements of the Romberg integration.
constexpr int max_refinements = 19;

bool debug_layer() {
    return debug_diffuse_layer != 0 && output_file != nullptr;
}

// Tolerance on charge numbers and of the integration: finer when the iteration must converge
// more tightly than the default 1e-8.
double g_tolerance() {
    return convergence_tolerance >= 1e-8 ? 1e-9 : 1e-10;
}

double layer_alpha() {
    return std::sqrt(alpha_squared_per_kelvin * calc_tk);
}

double log_activity_of_potential(const unknown& u) {
    return !u.masters.empty() && u.masters[0]->species != nullptr ? u.masters[0]->species->log_act
                                                                  : 0.0;
}

// Index of a potential unknown's charge record in the surface in use, or -1.
int record_index(const unknown& u) {
    const surface* surf = use.surface.ptr;
    if (surf == nullptr || u.charge_record == nullptr) {
        return -1;
    }
    for (std::size_t k = 0; k < surf->charges.size(); ++k) {
        if (&surf->charges[k] == u.charge_record) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

bool layer_species(const species& s) {
    return s.species_type == type_aq || s.species_type == type_hplus;
}

// The species' diffuse-layer amounts, one per charge record of the surface in use.
void size_layer_amounts(species& s) {
    const std::size_t records = use.surface.ptr != nullptr ? use.surface.ptr->charges.size() : 0;
    if (s.diffuse_layer.size() != records) {
        s.diffuse_layer.assign(records, species_diff_layer{});
    }
}

// The entry of charge `z` among the first `count` entries of `entries`, or -1.
int entry_of_charge(const std::vector<g_entry>& entries, const double z, const std::size_t count,
                    const double tolerance) {
    for (std::size_t i = 0; i < count && i < entries.size(); ++i) {
        if (equal_within(entries[i].charge, z, tolerance)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void print_g_entries(const std::vector<g_entry>& entries, const int k) {
    std::fprintf(output_file, "\nSurface component %d: charge,\tg,\tdg\n", k);
    for (const g_entry& e : entries) {
        std::fprintf(output_file, "\t%12f\t%12.4e\t%12.4e\n", e.charge, e.g, e.dg);
    }
}

// Extended midpoint rule on (a, b): the n-th call refines the running sum `s` by tripling
// the number of points (n = 1 is the single midpoint).
double midpoint_step(diffuse_layer_integrand& f, const double a, const double b, const int n,
                     double& s) {
    if (n == 1) {
        s = (b - a) * g_function(f, 0.5 * (a + b));
        return s;
    }
    long long points = 1;
    for (int i = 2; i < n; ++i) {
        points *= 3;
    }
    const double tnm = static_cast<double>(points);
    const double del = (b - a) / (3.0 * tnm);
    const double ddel = del + del;
    double x = a + 0.5 * del;
    double sum = 0.0;
    for (long long j = 0; j < points; ++j) {
        sum += g_function(f, x);
        x += ddel;
        sum += g_function(f, x);
        x += del;
    }
    s = (s + (b - a) * sum / tnm) / 3.0;
    return s;
}

// Neville's polynomial through the points (xa[i], ya[i]), i < n, evaluated at x; `dy`
// receives the last correction as an estimate of the error.
double polint(const double* xa, const double* ya, const int n, const double x, double& dy) {
    double c[5];
    double d[5];
    int ns = 0;
    double dif = std::fabs(x - xa[0]);
    for (int i = 0; i < n; ++i) {
        const double dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[i] = ya[i];
        d[i] = ya[i];
    }
    double y = ya[ns--];
    dy = 0.0;
    for (int m = 1; m < n; ++m) {
        for (int i = 0; i < n - m; ++i) {
            const double ho = xa[i] - x;
            const double hp = xa[i + m] - x;
            const double w = c[i + 1] - d[i];
            double den = ho - hp;
            if (den == 0.0) {
                report_error("In subroutine polint.", true);
            }
            den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        dy = 2 * (ns + 1) < (n - m) ? c[ns + 1] : d[ns--];
        y += dy;
    }
    return y;
}

// The ions of the model and the g entries of `record` for the integrand. Each charged ion
// refers to the entry of its charge number; neutral species have no part in the sums.
void prepare_integrand(diffuse_layer_integrand& f, const struct surface_charge& record) {
    f.tolerance = g_tolerance();
    f.entry_charges.clear();
    for (const g_entry& e : record.g_entries) {
        f.entry_charges.push_back(e.charge);
    }
    f.ions.clear();
    f.ion_entries.clear();
    for (const species* s : model_species) {
        if (!layer_species(*s) || equal_within(s->charge, 0.0, f.tolerance)) {
            continue;
        }
        int entry = -1;
        for (std::size_t i = 0; i < f.entry_charges.size(); ++i) {
            if (equal_within(f.entry_charges[i], s->charge, f.tolerance)) {
                entry = static_cast<int>(i);
                break;
            }
        }
        if (entry < 0) {
            f.entry_charges.push_back(s->charge);
            entry = static_cast<int>(f.entry_charges.size() - 1);
        }
        f.ions.push_back(s);
        f.ion_entries.push_back(entry);
    }
    f.entry_work.assign(f.entry_charges.size(), 0.0);
    f.mass_water = mass_water_aq;
    f.scale = record.specific_area * record.grams * layer_alpha() * inverse_faraday;
}

// The new g of ions of charge z next to the record being processed: the integral from 1 to
// xd in pieces of at most a decade below 0.1.
double integrate_g(diffuse_layer_integrand& f, const double xd) {
    double g = 0.0;
    double upper = 1.0;
    for (const double b : decade_breaks) {
        if (xd > b) {
            break;
        }
        g += qromb_midpnt(f, upper, b);
        upper = b;
    }
    g += qromb_midpnt(f, upper, xd);
    return g;
}

// Adds the elements of the diffuse layer of charge record `k` (of `record`) to `sum`: every
// aqueous species times its molality x (w + mass_water_aq x g), w the water of the layer.
void add_layer_species(elt_list& sum, const struct surface_charge& record, const int k) {
    for (const species* s : model_species) {
        if (!layer_species(*s)) {
            continue;
        }
        double g = 0.0;
        if (static_cast<int>(s->diffuse_layer.size()) > k) {
            const int entry = s->diffuse_layer[static_cast<std::size_t>(k)].g_index;
            if (entry >= 0 && entry < static_cast<int>(record.g_entries.size())) {
                g = record.g_entries[static_cast<std::size_t>(entry)].g;
            }
        }
        const double moles = exp10_clipped(s->log_molal) * (g * mass_water_aq + record.mass_water);
        for (const elt_list_entry& e : s->composition) {
            sum.push_back({e.element, e.coef * moles});
        }
    }
}

elt_list combined(const elt_list& list) {
    work_elt_list = list;
    if (work_elt_list.empty()) {
        return elt_list{};
    }
    return elt_list_from_work();
}

}  // namespace

double g_function(diffuse_layer_integrand& f, const double x) {
    if (equal_within(x, 1.0, 100.0 * f.tolerance)) {
        return 0.0;
    }
    for (std::size_t i = 0; i < f.entry_charges.size(); ++i) {
        f.entry_work[i] = std::pow(x, f.entry_charges[i]) - 1.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < f.ions.size(); ++i) {
        sum += f.ions[i]->moles * f.entry_work[static_cast<std::size_t>(f.ion_entries[i])];
    }
    if (sum < 0.0) {
        // Near x = 1 the sum is the charge imbalance times (x - 1): only an electrically
        // neutral solution has a real diffuse layer on both sides of zero potential.
        double running = 0.0;
        double charge = 0.0;
        for (std::size_t i = 0; i < f.ions.size(); ++i) {
            const species* s = f.ions[i];
            const double work = f.entry_work[static_cast<std::size_t>(f.ion_entries[i])];
            running += s->moles * work;
            charge += s->moles * s->charge;
            if (i == 0 && debug_layer()) {
                std::fprintf(output_file, "Species\tmoles\tX**z-1\tsum\tsum charge\n");
            }
            if (debug_layer()) {
                std::fprintf(output_file, "%s\t%e\t%e\t%e\t%e\n", s->name.c_str(), s->moles, work,
                             running, charge);
            }
        }
        report_error(format_message("Negative sum in g_function, %e\t%e.", sum, x));
        report_error(
            format_message("Solutions must be charge balanced, charge imbalance is %e\n", charge),
            true);
    }
    return (std::pow(x, f.z) - 1.0) / std::sqrt(f.mass_water * sum * x * x);
}

double qromb_midpnt(diffuse_layer_integrand& f, const double x1, const double x2) {
    double h[max_refinements + 2];
    double s[max_refinements + 2];
    double running = 0.0;
    s[0] = midpoint_step(f, x1, x2, 1, running);
    h[0] = 1.0;
    for (int j = 1; j <= max_refinements; ++j) {
        s[j] = midpoint_step(f, x1, x2, j + 1, running);
        h[j] = h[j - 1] / 9.0;
        bool done = false;
        double result = 0.0;
        if (std::fabs(s[j] - s[j - 1]) <= std::fabs(s[j]) * f.tolerance) {
            done = true;
            result = s[j];
        } else if (j >= 4) {
            // The midpoint rule's error is a series in h^2; extrapolate to h = 0.
            double error = 0.0;
            const double value = polint(&h[j - 4], &s[j - 4], 5, 0.0, error);
            if (std::fabs(error) <= f.tolerance * std::fabs(value) ||
                std::fabs(error) < f.tolerance) {
                done = true;
                result = value;
            }
        }
        if (done) {
            f.iterations = j;
            if (debug_layer()) {
                std::fprintf(output_file, "Iterations in qromb_midpnt: %d\n", j);
            }
            result *= f.scale;
            return x2 < 1.0 ? -result : result;
        }
    }
    report_error("\nToo many iterations integrating diffuse layer.\n", true);
    return 0.0;
}

void initial_diffuse_layer_g() {
    const surface* surf = use.surface.ptr;
    if (surf == nullptr) {
        return;
    }
    const double tolerance = g_tolerance();
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != surface_potential || u->charge_record == nullptr) {
            continue;
        }
        const int k = record_index(*u);
        if (k < 0) {
            continue;
        }
        struct surface_charge& c = *u->charge_record;
        if (c.g_entries.empty()) {
            c.g_entries.push_back(g_entry{});
        }
        const double xd = std::pow(10.0, -2.0 * log_activity_of_potential(*u));
        const double alpha = layer_alpha();
        for (species* s : model_species) {
            if (!layer_species(*s)) {
                continue;
            }
            int entry = entry_of_charge(c.g_entries, s->charge, c.g_entries.size(), tolerance);
            if (entry < 0) {
                // A symmetric-electrolyte estimate from the ionic strength; calc_all_g
                // replaces it by the integral once the potential is known.
                g_entry e;
                e.charge = s->charge;
                if (c.grams > 0.0) {
                    e.g = (std::pow(xd, s->charge / 2.0) - 1.0) * std::sqrt(mu_x) * c.grams *
                          c.specific_area * alpha * two_over_faraday;
                }
                e.dg = -s->charge;
                if (surf->only_counter_ions && e.g < 0.0) {
                    e.g = 0.0;
                    e.dg = 0.0;
                }
                c.g_entries.push_back(e);
                entry = static_cast<int>(c.g_entries.size() - 1);
            }
            size_layer_amounts(*s);
            species_diff_layer& dl = s->diffuse_layer[static_cast<std::size_t>(k)];
            dl.charge_index = k;
            dl.g_index = entry;
            dl.g_moles = 0.0;
            dl.g_moles_derivative = 0.0;
        }
        if (debug_layer()) {
            print_g_entries(c.g_entries, k);
        }
    }
}

bool calc_all_g() {
    const surface* surf = use.surface.ptr;
    if (surf == nullptr) {
        return true;
    }
    bool converged = true;
    const double tolerance = g_tolerance();
    diffuse_layer_integrand f;
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind != surface_potential || u->charge_record == nullptr) {
            continue;
        }
        const int k = record_index(*u);
        if (k < 0) {
            continue;
        }
        if (debug_layer()) {
            std::fprintf(output_file, "Calc_all_g, X[%d]\n", u->index);
        }
        struct surface_charge& c = *u->charge_record;
        if (c.g_entries.empty()) {
            c.g_entries.push_back(g_entry{});
        }
        c.g_entries[0] = g_entry{};
        const double la = log_activity_of_potential(*u);
        const double xd = std::pow(10.0, -2.0 * la);
        // Every charge number of the model has its entry (a new one starts from g = 0), so
        // that the integrand is complete before the first integral.
        for (species* s : model_species) {
            if (!layer_species(*s)) {
                continue;
            }
            size_layer_amounts(*s);
            int entry = entry_of_charge(c.g_entries, s->charge, c.g_entries.size(), tolerance);
            if (entry < 0) {
                g_entry e;
                e.charge = s->charge;
                c.g_entries.push_back(e);
                entry = static_cast<int>(c.g_entries.size() - 1);
            }
            species_diff_layer& dl = s->diffuse_layer[static_cast<std::size_t>(k)];
            dl.charge_index = k;
            dl.g_index = entry;
        }
        prepare_integrand(f, c);
        // Each charge number is integrated once, in the order its first species comes;
        // entry 0 (charge 0) has no excess.
        std::vector<bool> done(c.g_entries.size(), false);
        done[0] = true;
        for (const species* s : model_species) {
            if (!layer_species(*s)) {
                continue;
            }
            const int entry = s->diffuse_layer[static_cast<std::size_t>(k)].g_index;
            if (done[static_cast<std::size_t>(entry)]) {
                continue;
            }
            done[static_cast<std::size_t>(entry)] = true;
            g_entry& e = c.g_entries[static_cast<std::size_t>(entry)];
            const double z = e.charge;
            f.z = z;
            const bool counter_ion = (la > 0.0 && z < 0.0) || (la < 0.0 && z > 0.0);
            double new_g = 0.0;
            if (c.grams > 0.0 && (!surf->only_counter_ions || counter_ion)) {
                new_g = integrate_g(f, xd);
            }
            if (surf->only_counter_ions && new_g < 0.0) {
                new_g = 0.0;
            }
            const double old_g = e.g;
            const double difference = std::fabs(new_g - old_g);
            const bool changed = std::fabs(new_g) >= 1.0
                                     ? difference / std::fabs(new_g) > convergence_tolerance
                                     : difference > convergence_tolerance;
            if (changed) {
                converged = false;
                if (debug_layer()) {
                    std::fprintf(output_file, "\t%12f\t%12.4e\t%12.4e\t%12.4e\n", z, new_g, old_g,
                                 new_g - old_g);
                }
            }
            e.g = new_g;
            if (new_g != 0.0 && c.grams > 0.0) {
                // dg / d ln a of the potential species, with dxd / d ln a = -2 xd.
                double dg =
                    g_function(f, xd) * c.grams * c.specific_area * layer_alpha() * inverse_faraday;
                dg *= -2.0 / (std::pow(10.0, la) * std::pow(10.0, la));
                if (xd < 1.0) {
                    dg = -dg;
                }
                if (std::fabs(dg) < 1e-8) {
                    dg = 1000.0 * qromb_midpnt(f, 1.0, std::pow(10.0, -0.002));
                }
                e.dg = dg;
            } else {
                e.dg = 0.0;
            }
        }
        if (debug_layer()) {
            std::fprintf(output_file, "\nSurface component %d: charge,\tg,\tdg/dlny,\txd\n", k);
            for (const g_entry& e : c.g_entries) {
                std::fprintf(output_file, "\t%12f\t%12.4e\t%12.4e\t%12.4e\n", e.charge, e.g, e.dg,
                             xd);
            }
        }
    }
    return converged;
}

bool sum_diffuse_layer(struct surface_charge& record) {
    const surface* surf = use.surface.ptr;
    int k = -1;
    if (surf != nullptr) {
        for (std::size_t i = 0; i < surf->charges.size(); ++i) {
            if (surf->charges[i].name == record.name) {
                k = static_cast<int>(i);
                break;
            }
        }
    }
    if (k < 0) {
        report_error(
            format_message("In sum_diffuse_layer, component not found, %s.", record.name.c_str()),
            true);
    }
    const struct surface_charge& in_use = surf->charges[static_cast<std::size_t>(k)];
    elt_list sum;
    add_layer_species(sum, in_use, k);
    if (water_species != nullptr && kg_per_mole_water > 0.0) {
        for (const elt_list_entry& e : water_species->composition) {
            sum.push_back({e.element, e.coef * in_use.mass_water / kg_per_mole_water});
        }
    }
    record.diffuse_layer_totals = combined(sum);
    return true;
}

int print_diffuse_layer(const struct surface_charge& record) {
    int k = -1;
    for (const std::unique_ptr<unknown>& u : unknowns) {
        if (u->kind == surface_potential && u->charge_record == &record) {
            k = record_index(*u);
            break;
        }
    }
    if (k < 0) {
        report_error(
            format_message("In print_diffuse_layer: component not found, %s.", record.name.c_str()),
            true);
    }
    std::fprintf(output_file, "\tKg water in diffuse layer: %e\n", record.mass_water);
    elt_list sum;
    add_layer_species(sum, record, k);
    const elt_list totals = combined(sum);
    std::fprintf(output_file, "\n\tTotal moles in diffuse layer (excluding water)\n\n");
    std::fprintf(output_file, "\tElement       \t     Moles\n");
    for (const elt_list_entry& e : totals) {
        std::fprintf(output_file, "\t%-14s\t%12.4e\n",
                     e.element != nullptr ? e.element->name.c_str() : "?", e.coef);
    }
    return 1;
}

}  // namespace vorlian
