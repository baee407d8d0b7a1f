// Kinetic reactants: the KINETICS block, the elements of the kinetic reaction, the rates and
// their Jacobian at a recomputed equilibrium, the stiff extrapolation integrator
// (semi-implicit midpoint rule with polynomial extrapolation) and the kinetic reaction step.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "basic/basic.h"
#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

stiff_integrator_state stiff_state;

namespace {

// ---- The KINETICS block

enum kinetics_option : int {
    kin_tol = 0,
    kin_m = 1,
    kin_m0 = 2,
    kin_parms = 3,
    kin_formula = 4,
    kin_steps = 5,
    kin_step_divide = 6,
    kin_parameters = 7,
    kin_runge_kutta = 8,
    kin_runge_kutta_dash = 9,
    kin_rk = 10,
    kin_bad_step_max = 11,
};

// Reports an input error; messages that do not end the line are followed by the input line.
void kinetics_input_error(const std::string& text) {
    report_error(text);
    if (text.empty() || text.back() != '\n') {
        report_error(line_save);
    }
    ++input_error_count;
}

bool word_to_double(const std::string& word, double& value) {
    char extra = 0;
    return !word.empty() && std::sscanf(word.c_str(), "%lf%c", &value, &extra) == 1;
}

bool starts_a_name(const std::string& word) {
    const unsigned char c = static_cast<unsigned char>(word.empty() ? ' ' : word[0]);
    return std::isalpha(c) || c == '(' || c == '[';
}

// Reads the one number that follows an option; false when there is none.
bool read_option_value(const std::size_t pos, double& value) {
    std::size_t at = pos;
    std::string word;
    next_word(line, at, word);
    return std::sscanf(word.c_str(), "%lf", &value) == 1;
}

// The -steps option: times appended to the list, or one total time followed by "in n".
void read_kinetic_steps(kinetics& k, std::size_t pos, bool& equal_increments) {
    std::string word;
    while (next_word(line, pos, word) != word_empty) {
        double time = 0.0;
        if (!word_to_double(word, time)) {
            break;
        }
        k.steps.push_back(time);
        word.clear();
    }
    if (word.empty()) {
        return;
    }
    // Any word after the times asks for equal increments of a single total time.
    if (k.steps.size() != 1) {
        kinetics_input_error(
            "To define equal time increments, only one total time should be defined.");
        return;
    }
    int count = 0;
    bool found = false;
    while (next_word(line, pos, word) != word_empty) {
        if (read_int(word, count)) {
            found = true;
            break;
        }
    }
    if (!found || count < 1) {
        kinetics_input_error(
            "Expecting positive number for number of equal time increments for kinetics.");
        return;
    }
    if (count > input_count_limit) {
        kinetics_input_error(format_message("Number of equal time increments, %d, is more than %d.",
                                            count, input_count_limit));
        return;
    }
    k.step_count = -count;
    equal_increments = true;
}

// The -formula option: names (phases or formulas), each optionally followed by its
// stoichiometric coefficient.
void read_kinetic_formula(kinetic_reactant& r, std::size_t pos) {
    std::string word;
    while (next_word(line, pos, word) != word_empty) {
        if (starts_a_name(word)) {
            r.formula.push_back({word, 1.0});
            continue;
        }
        double coef = 0.0;
        if (r.formula.empty() || !word_to_double(word, coef)) {
            kinetics_input_error("Reading relative coefficient of reactant.");
            return;
        }
        r.formula.back().coef = coef;
    }
}

// Defaults at the end of the block: the rate name as formula, one step of 1 s, and the
// amounts m and m0 completed from each other.
void complete_kinetics_input(kinetics& k, const bool equal_increments) {
    for (kinetic_reactant& r : k.reactants) {
        if (r.formula.empty()) {
            r.formula.push_back({r.rate_name, 1.0});
        }
        if (r.m0 < 0.0) {
            r.m0 = r.m >= 0.0 ? r.m : 1.0;
        }
        if (r.m < 0.0) {
            r.m = r.m0;
        }
        r.initial_moles = r.m;
    }
    if (k.steps.empty()) {
        k.steps.push_back(1.0);
        k.step_count = 1;
    } else if (!equal_increments) {
        k.step_count = static_cast<int>(k.steps.size());
    }
}

// ---- Equilibrium of the cell with the kinetic reaction

// What one integration works on.
struct kinetic_system {
    int n = -2;                   // number of the working entities
    double interval = 0.0;        // length of the time interval, s
    kinetics* k = nullptr;        // the reactants integrated (record numbered n)
    std::vector<double> start_m;  // each reactant's m at the start of the step, moles
};

// One calculation of the cell with the kinetic reaction of the reactants' current `moles`
// and the irreversible reaction times `step_fraction`. A single attempt; should it fail to
// converge, the retry wrapper takes over from the same amounts rather than letting rates be
// evaluated at an unconverged state. Amounts that make an element total negative stop the
// run, unless `trial`: the integrator's trial states may overshoot (a rate that precipitates
// more than the water holds over a step too long), and then false tells it to shorten the
// step; no warning is written for them.
bool equilibrate_with_kinetics(const kinetic_system& sys, const bool use_mix,
                               const double step_fraction, const bool trial) {
    set_working_set(sys.n, use_mix, true);
    kinetics_totals(*sys.k, sys.start_m);
    if (!assemble_step(step_fraction, !trial)) {
        if (trial) {
            return false;
        }
        report_error("Negative concentration in system. Stopping calculation.", true);
    }
    bool converged = false;
    if (explicit_diffuse_layer) {
        converged = surface_model();
    } else {
        setup_model();
        update_log_k(use.solution.ptr != nullptr ? use.solution.ptr->temp_c : calc_tc);
        set(false);
        converged = solve_model();
    }
    if (!converged) {
        if (run_calculation(sys.n, use_mix, true, step_fraction) == 3) {
            report_error("Negative concentration in system. Stopping calculation.", true);
        }
        return true;
    }
    compute_solution_totals();
    return true;
}

// Puts the integration variables (moles reacted) into the reactants.
void set_reacted(const kinetic_system& sys, const std::vector<double>& y) {
    for (std::size_t i = 0; i < sys.k->reactants.size(); ++i) {
        kinetic_reactant& r = sys.k->reactants[i];
        r.moles = y[i];
        r.m = sys.start_m[i] - y[i];
    }
}

// Rates of every reactant, mol/s, at the present equilibrium state: the programs run with
// TIME = 1 s, so what they save is moles per second.
void rates_now(const kinetic_system& sys, std::vector<double>& dydt) {
    for (kinetic_reactant& r : sys.k->reactants) {
        r.moles = 0.0;
    }
    evaluate_rates(*sys.k, 1.0);
    for (std::size_t i = 0; i < sys.k->reactants.size(); ++i) {
        dydt[i] = sys.k->reactants[i].moles;
    }
}

// Derivatives dy/dt at time t of the interval for moles reacted y. Returns false, with
// `dydt` unchanged, when y would make an element total negative.
bool derivatives(const kinetic_system& sys, const double t, const std::vector<double>& y,
                 std::vector<double>& dydt) {
    set_reacted(sys, y);
    if (!equilibrate_with_kinetics(sys, false, t / sys.interval, true)) {
        return false;
    }
    rates_now(sys, dydt);
    return true;
}

// Whether moles reacted y at time t leave every element total of the cell non-negative;
// assembles the system without solving it.
bool feasible(const kinetic_system& sys, const double t, const std::vector<double>& y) {
    set_reacted(sys, y);
    set_working_set(sys.n, false, true);
    kinetics_totals(*sys.k, sys.start_m);
    return assemble_step(t / sys.interval, false);
}

// Jacobian of the rates by forward differences, each reactant's moles incremented by ten
// times its tolerance; the rates are taken as independent of time. Returns false when y or
// an incremented state makes an element total negative.
bool jacobian(const kinetic_system& sys, const double t, const std::vector<double>& y,
              std::vector<double>& dfdt, std::vector<std::vector<double>>& dfdy) {
    const std::size_t count = y.size();
    std::vector<double> base(count, 0.0);
    std::vector<double> shifted(count, 0.0);
    if (!derivatives(sys, t, y, base)) {
        return false;
    }
    std::fill(dfdt.begin(), dfdt.end(), 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        set_reacted(sys, y);
        kinetic_reactant& r = sys.k->reactants[i];
        // A tolerance of zero would make the difference quotient 0/0.
        const double d = r.tol > 0.0 ? 10.0 * r.tol : 1e-7;
        r.moles += d;
        if (!equilibrate_with_kinetics(sys, false, t / sys.interval, true)) {
            set_reacted(sys, y);
            return false;
        }
        r.m -= d;
        rates_now(sys, shifted);
        for (std::size_t j = 0; j < count; ++j) {
            dfdy[j][i] = (shifted[j] - base[j]) / d;
        }
    }
    set_reacted(sys, y);
    return true;
}

// ---- The stiff extrapolation integrator

// The kinetic set being integrated, named in the message of a failed integration.
const kinetic_system* integrating_system = nullptr;

// Stops the run after the stiff integrator cannot go on. `problem` says what failed; the
// message names the simulation, the step or shift, the kinetic set and its rates so that the
// user can find the rate expressions involved, and goes to the console and the output file.
[[noreturn]] void integrator_error(const std::string& problem) {
    std::string where;
    if (program_state == transport || program_state == advection) {
        where = format_message("shift %d, cell %d", status_number,
                               integrating_system != nullptr ? integrating_system->n : 0);
    } else {
        where = format_message("reaction step %d", reaction_step);
    }
    std::string rates;
    if (integrating_system != nullptr && integrating_system->k != nullptr) {
        for (const kinetic_reactant& r : integrating_system->k->reactants) {
            rates += (rates.empty() ? "" : ", ") + r.rate_name;
        }
    }
    // The run stops here, so the pointer to the set on the caller's stack is cleared.
    integrating_system = nullptr;
    report_error(format_message("Kinetics integration failed: %s. Simulation %d, %s; rates: %s.",
                                problem.c_str(), simulation_number, where.c_str(),
                                rates.empty() ? "none" : rates.c_str()),
                 true);
    // report_error with stop does not return.
    throw stop_run{};
}

using matrix = std::vector<std::vector<double>>;

// LU decomposition in place with implicit partial pivoting (rows scaled by their largest
// element when the pivot is chosen); `pivots` receives the row interchanges.
void lu_decompose(matrix& a, std::vector<std::size_t>& pivots) {
    const std::size_t n = a.size();
    std::vector<double> row_scale(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            big = std::max(big, std::fabs(a[i][j]));
        }
        if (big == 0.0) {
            integrator_error(
                "singular matrix (a row of the linearised rate equations is all zeros)");
        }
        row_scale[i] = 1.0 / big;
    }
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < i; ++k) {
                sum -= a[i][k] * a[k][j];
            }
            a[i][j] = sum;
        }
        double big = 0.0;
        std::size_t imax = j;
        for (std::size_t i = j; i < n; ++i) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < j; ++k) {
                sum -= a[i][k] * a[k][j];
            }
            a[i][j] = sum;
            const double merit = row_scale[i] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                imax = i;
            }
        }
        if (imax != j) {
            std::swap(a[imax], a[j]);
            row_scale[imax] = row_scale[j];
        }
        pivots[j] = imax;
        // A zero pivot is replaced by a tiny one so that the back substitution stays finite.
        if (a[j][j] == 0.0) {
            a[j][j] = 1e-20;
        }
        for (std::size_t i = j + 1; i < n; ++i) {
            a[i][j] /= a[j][j];
        }
    }
}

// Solves LU x = b in place of b after lu_decompose.
void lu_solve(const matrix& a, const std::vector<std::size_t>& pivots, std::vector<double>& b) {
    const std::size_t n = a.size();
    bool nonzero_seen = false;
    std::size_t first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t ip = pivots[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (nonzero_seen) {
            for (std::size_t j = first; j < i; ++j) {
                sum -= a[i][j] * b[j];
            }
        } else if (sum != 0.0) {
            nonzero_seen = true;
            first = i;
        }
        b[i] = sum;
    }
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t j = i + 1; j < n; ++j) {
            sum -= a[i][j] * b[j];
        }
        b[i] = sum / a[i][i];
    }
}

// Constants of the extrapolation method.
constexpr int max_columns = 7;  // columns of extrapolation (stages - 1)
// Substeps of the midpoint rule per stage, 1-based (entry 0 unused).
constexpr std::array<int, max_columns + 2> substeps = {0, 2, 6, 10, 14, 22, 34, 50, 70};
constexpr double safety1 = 0.25;             // safety factor on the accuracy of the order window
constexpr double safety2 = 0.7;              // safety factor on the step reduction
constexpr double max_reduction = 1e-5;       // smallest factor a step may be reduced by
constexpr double min_reduction = 0.7;        // a reduced step is at most this times the old
constexpr double tiny_error = 1e-30;         // floor of the error estimate
constexpr double max_scale = 0.1;            // smallest error factor used for the next step
constexpr double overshoot_reduction = 0.5;  // step factor after negative element totals

// Semi-implicit midpoint rule over `total` from `x0` with `steps` substeps: the linear
// systems (I - h J) dy = rhs are solved with one LU decomposition. Returns false when a
// substep reaches a state with a negative element total (the step is too long).
bool semi_implicit_midpoint(const kinetic_system& sys, const std::vector<double>& y0,
                            const std::vector<double>& dydx, const std::vector<double>& dfdx,
                            const matrix& dfdy, const double x0, const double total,
                            const int steps, std::vector<double>& yout) {
    const std::size_t n = y0.size();
    const double h = total / steps;
    matrix a(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            a[i][j] = -h * dfdy[i][j];
        }
        a[i][i] += 1.0;
    }
    std::vector<std::size_t> pivots(n, 0);
    lu_decompose(a, pivots);
    std::vector<double> del(n, 0.0);
    std::vector<double> ytemp(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        yout[i] = h * (dydx[i] + h * dfdx[i]);
    }
    lu_solve(a, pivots, yout);
    for (std::size_t i = 0; i < n; ++i) {
        del[i] = yout[i];
        ytemp[i] = y0[i] + del[i];
    }
    double x = x0 + h;
    if (!derivatives(sys, x, ytemp, yout)) {
        return false;
    }
    for (int step = 2; step <= steps; ++step) {
        for (std::size_t i = 0; i < n; ++i) {
            yout[i] = h * yout[i] - del[i];
        }
        lu_solve(a, pivots, yout);
        for (std::size_t i = 0; i < n; ++i) {
            del[i] += 2.0 * yout[i];
            ytemp[i] += del[i];
        }
        x += h;
        if (!derivatives(sys, x, ytemp, yout)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        yout[i] = h * yout[i] - del[i];
    }
    lu_solve(a, pivots, yout);
    for (std::size_t i = 0; i < n; ++i) {
        yout[i] += ytemp[i];
    }
    return true;
}

// Polynomial extrapolation to zero substep size: the tableau of earlier stages of this step.
struct extrapolation_tableau {
    std::vector<double> x;               // squared substep sizes of the stages, 1-based
    std::vector<std::vector<double>> d;  // differences, [variable][stage], 1-based stages
};

// Adds stage `stage` (1-based) with squared substep `xest` and result `yest`; `yz` receives
// the extrapolated values and `dy` the error estimate (the last correction).
void extrapolate(extrapolation_tableau& tab, const int stage, const double xest,
                 const std::vector<double>& yest, std::vector<double>& yz,
                 std::vector<double>& dy) {
    const std::size_t n = yest.size();
    tab.x[static_cast<std::size_t>(stage)] = xest;
    for (std::size_t j = 0; j < n; ++j) {
        dy[j] = yest[j];
        yz[j] = yest[j];
    }
    if (stage == 1) {
        for (std::size_t j = 0; j < n; ++j) {
            tab.d[j][1] = yest[j];
        }
        return;
    }
    std::vector<double> c(yest);
    for (int k1 = 1; k1 < stage; ++k1) {
        const double xk = tab.x[static_cast<std::size_t>(stage - k1)];
        const double delta = 1.0 / (xk - xest);
        const double f1 = xest * delta;
        const double f2 = xk * delta;
        for (std::size_t j = 0; j < n; ++j) {
            const double q = tab.d[j][static_cast<std::size_t>(k1)];
            tab.d[j][static_cast<std::size_t>(k1)] = dy[j];
            const double diff = c[j] - q;
            dy[j] = f1 * diff;
            c[j] = f2 * diff;
            yz[j] += dy[j];
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        tab.d[j][static_cast<std::size_t>(stage)] = dy[j];
    }
}

// Stops the run when no step is short enough to keep the element totals of the cell
// non-negative: the rates take away more of an element than the cell holds.
[[noreturn]] void stop_at_negative_totals() {
    integrating_system = nullptr;
    report_error("Negative concentration in system. Stopping calculation.", true);
    // report_error with stop does not return.
    throw stop_run{};
}

// One step of the extrapolation method from `x` with trial size `htry`, accuracy `eps`
// (absolute: every variable has scale 1). On return `y` and `x` are advanced, `hdid` is the
// step made and `hnext` the size proposed for the next one. Returns true when the step had
// to be shortened because a trial reached negative element totals.
bool stiff_step(const kinetic_system& sys, std::vector<double>& y, const std::vector<double>& dydx,
                double& x, const double htry, const double eps, double& hdid, double& hnext) {
    stiff_integrator_state& st = stiff_state;
    const int nv = static_cast<int>(y.size());
    const std::size_t n = y.size();
    // Work per stage, 1-based: a[k] is the cost in derivative evaluations up to stage k.
    std::array<double, max_columns + 2> a{};
    if (eps != st.previous_accuracy || nv != st.previous_count) {
        hnext = -1e29;
        st.previous_end = -1e29;
        const double eps1 = safety1 * eps;
        a[1] = substeps[1] + 1;
        for (int k = 1; k <= max_columns; ++k) {
            a[static_cast<std::size_t>(k + 1)] =
                a[static_cast<std::size_t>(k)] + substeps[static_cast<std::size_t>(k + 1)];
        }
        st.alpha.assign(max_columns + 2, std::vector<double>(max_columns + 2, 0.0));
        for (int iq = 2; iq <= max_columns; ++iq) {
            for (int k = 1; k < iq; ++k) {
                const double exponent =
                    (a[static_cast<std::size_t>(k + 1)] - a[static_cast<std::size_t>(iq + 1)]) /
                    ((a[static_cast<std::size_t>(iq + 1)] - a[1] + 1.0) * (2 * k + 1));
                st.alpha[static_cast<std::size_t>(k)][static_cast<std::size_t>(iq)] =
                    std::pow(eps1, exponent);
            }
        }
        st.previous_accuracy = eps;
        st.previous_count = nv;
        // The Jacobian costs nv evaluations more in the first stage.
        a[1] += nv;
        for (int k = 1; k <= max_columns; ++k) {
            a[static_cast<std::size_t>(k + 1)] =
                a[static_cast<std::size_t>(k)] + substeps[static_cast<std::size_t>(k + 1)];
        }
        int kopt = 2;
        for (; kopt < max_columns; ++kopt) {
            if (a[static_cast<std::size_t>(kopt + 1)] >
                a[static_cast<std::size_t>(kopt)] *
                    st.alpha[static_cast<std::size_t>(kopt - 1)][static_cast<std::size_t>(kopt)]) {
                break;
            }
        }
        st.max_column = kopt;
        st.work.assign(a.begin(), a.end());
    } else {
        std::copy(st.work.begin(), st.work.end(), a.begin());
    }
    const auto alf = [](const int k, const int q) {
        return st.alpha[static_cast<std::size_t>(k)][static_cast<std::size_t>(q)];
    };
    const auto at = [](const int k) { return static_cast<std::size_t>(k); };

    double h = htry;
    const std::vector<double> ysav(y);
    std::vector<double> dfdx(n, 0.0);
    matrix dfdy(n, std::vector<double>(n, 0.0));
    // y is the end of an accepted step, whose totals were checked.
    if (!jacobian(sys, x, y, dfdx, dfdy)) {
        integrator_error("negative element totals at the start of a time step");
    }
    if (x != st.previous_end || h != hnext) {
        st.first = true;
        st.optimal_column = st.max_column;
    }
    const int kmax = st.max_column;
    int& kopt = st.optimal_column;
    std::array<double, max_columns + 2> err{};
    std::vector<double> yseq(n, 0.0);
    std::vector<double> yerr(n, 0.0);
    extrapolation_tableau tab;
    tab.x.assign(max_columns + 2, 0.0);
    tab.d.assign(n, std::vector<double>(max_columns + 2, 0.0));
    bool reduced = false;
    double xnew = x;
    int k = 0;
    int km = 0;
    bool overshoot = false;  // the last trial rejected reached negative element totals
    bool shortened = false;  // some trial of this step did
    for (;;) {
        bool accepted = false;
        double red = 1.0;
        double errmax = tiny_error;
        overshoot = false;
        for (k = 1; k <= kmax; ++k) {
            xnew = x + h;
            if (xnew == x) {
                if (overshoot) {
                    stop_at_negative_totals();
                }
                integrator_error(
                    "the time step became too small to advance the time (step size underflow)");
            }
            // A rate that drives the water towards saturation overshoots on a step much longer
            // than its relaxation time and may precipitate more than the water holds; such a
            // trial is rejected and the step shortened, as for a too large error.
            if (!semi_implicit_midpoint(sys, ysav, dydx, dfdx, dfdy, x, h, substeps[at(k)], yseq)) {
                red = overshoot_reduction;
                overshoot = true;
                break;
            }
            const double xest = (h / substeps[at(k)]) * (h / substeps[at(k)]);
            extrapolate(tab, k, xest, yseq, y, yerr);
            if (k != 1) {
                errmax = tiny_error;
                for (std::size_t i = 0; i < n; ++i) {
                    errmax = std::max(errmax, std::fabs(yerr[i]));
                }
                errmax /= eps;
                km = k - 1;
                err[at(km)] = std::pow(errmax / safety1, 1.0 / (2 * km + 1));
            }
            if (k != 1 && (k >= kopt - 1 || st.first)) {
                if (errmax < 1.0) {
                    // The extrapolated amounts themselves must be a possible state.
                    accepted = feasible(sys, xnew, y);
                    if (!accepted) {
                        red = overshoot_reduction;
                        overshoot = true;
                    }
                    break;
                }
                if (k == kmax || k == kopt + 1) {
                    red = safety2 / err[at(km)];
                    break;
                }
                if (k == kopt && alf(kopt - 1, kopt) < err[at(km)]) {
                    red = 1.0 / err[at(km)];
                    break;
                }
                if (kopt == kmax && alf(km, kmax - 1) < err[at(km)]) {
                    red = alf(km, kmax - 1) * safety2 / err[at(km)];
                    break;
                }
                if (alf(km, kopt) < err[at(km)]) {
                    red = alf(km, kopt - 1) / err[at(km)];
                    break;
                }
            }
        }
        if (accepted) {
            break;
        }
        shortened = shortened || overshoot;
        red = std::min(red, min_reduction);
        red = std::max(red, max_reduction);
        h *= red;
        reduced = true;
    }
    x = xnew;
    hdid = h;
    st.first = false;
    st.previous_end = xnew;
    // The order of least work per unit step decides the next step size.
    double wrkmin = 1e35;
    double scale = 1.0;
    for (int kk = 1; kk <= km; ++kk) {
        const double fact = std::max(err[at(kk)], max_scale);
        const double work = fact * a[at(kk + 1)];
        if (work < wrkmin) {
            scale = fact;
            wrkmin = work;
            kopt = kk + 1;
        }
    }
    hnext = h / scale;
    if (kopt >= k && kopt != kmax && !reduced) {
        const double fact = std::max(scale / alf(kopt - 1, kopt), max_scale);
        if (a[at(kopt + 1)] * fact <= wrkmin) {
            hnext = h / fact;
            ++kopt;
        }
    }
    return shortened;
}

// Integrates the moles reacted from 0 to the interval, starting from y = 0.
std::vector<double> integrate(const kinetic_system& sys) {
    constexpr int max_steps = 10000;
    constexpr int max_shortened_steps = 50;  // 2^-50 of an amount is its rounding error
    const std::size_t n = sys.k->reactants.size();
    std::vector<double> y(n, 0.0);
    std::vector<double> dydx(n, 0.0);
    const double x1 = 0.0;
    const double x2 = sys.interval;
    const double eps = sys.k->reactants.front().tol;
    double x = x1;
    double h = (x2 - x1) / sys.k->step_divide;
    double hnext = 0.0;
    // Steps in a row shortened by negative totals. A rate that approaches saturation needs
    // a few, until the Jacobian holds it back; one that takes away an element the cell has
    // run out of halves what is left at every step and never gets through the interval.
    int shortened_in_a_row = 0;
    for (int step = 1; step <= max_steps; ++step) {
        // The start state and the end of every accepted step have non-negative totals.
        if (!derivatives(sys, x, y, dydx)) {
            integrator_error("negative element totals at the start of a time step");
        }
        bool last = false;
        if ((x + h - x2) * (x + h - x1) > 0.0) {
            h = x2 - x;
            last = true;
        }
        double hdid = 0.0;
        if (!stiff_step(sys, y, dydx, x, h, eps, hdid, hnext)) {
            shortened_in_a_row = 0;
        } else if (++shortened_in_a_row > max_shortened_steps) {
            stop_at_negative_totals();
        }
        // The shortened last step ends exactly at the end of the interval.
        if (last && hdid == h) {
            x = x2;
        }
        current_simulation_time = cumulative_start_time + x;
        set_reacted(sys, y);
        if ((x - x2) * (x2 - x1) >= 0.0) {
            return y;
        }
        if (std::fabs(hnext) <= 0.0) {
            integrator_error("the next time step is zero (step size too small)");
        }
        h = hnext;
    }
    integrator_error(format_message("more than %d time steps in one interval", max_steps));
}

// Moles of the pure phases, gas components and solid-solution components of the working set,
// kept across the step so that the results come only from the final calculation.
struct reactant_amounts {
    std::vector<double> pure_phases;  // moles per phase
    std::vector<double> gases;        // moles per gas component
    std::vector<double> s_s;          // moles per solid-solution component
};

reactant_amounts remember_amounts(const int n) {
    reactant_amounts saved;
    int index = 0;
    if (use.pp_assemblage.in) {
        if (const pp_assemblage* pp = pp_assemblage_bsearch(n, index)) {
            for (const pure_phase& p : pp->phases) {
                saved.pure_phases.push_back(p.moles);
            }
        }
    }
    if (use.gas_phase.in) {
        if (const gas_phase* g = gas_phase_bsearch(n, index)) {
            for (const gas_component& c : g->components) {
                saved.gases.push_back(c.moles);
            }
        }
    }
    if (use.s_s_assemblage.in) {
        if (const s_s_assemblage* a = s_s_assemblage_bsearch(n, index)) {
            for (const s_s& ss : a->solid_solutions) {
                for (const s_s_component& c : ss.components) {
                    saved.s_s.push_back(c.moles);
                }
            }
        }
    }
    return saved;
}

void restore_amounts(const int n, const reactant_amounts& saved) {
    int index = 0;
    if (use.pp_assemblage.in) {
        if (pp_assemblage* pp = pp_assemblage_bsearch(n, index)) {
            for (std::size_t i = 0; i < pp->phases.size() && i < saved.pure_phases.size(); ++i) {
                pp->phases[i].moles = saved.pure_phases[i];
            }
        }
    }
    if (use.gas_phase.in) {
        if (gas_phase* g = gas_phase_bsearch(n, index)) {
            for (std::size_t i = 0; i < g->components.size() && i < saved.gases.size(); ++i) {
                g->components[i].moles = saved.gases[i];
            }
        }
    }
    if (use.s_s_assemblage.in) {
        if (s_s_assemblage* a = s_s_assemblage_bsearch(n, index)) {
            std::size_t i = 0;
            for (s_s& ss : a->solid_solutions) {
                for (s_s_component& c : ss.components) {
                    if (i < saved.s_s.size()) {
                        c.moles = saved.s_s[i];
                    }
                    ++i;
                }
            }
        }
    }
}

}  // namespace

int read_kinetics_block() {
    static const std::vector<std::string> options = {
        "tol",         "m",          "m0",          "parms",       "formula", "steps",
        "step_divide", "parameters", "runge_kutta", "runge-kutta", "rk",      "bad_step_max"};
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    kinetics& k = kinetics_store(n_user);
    k.user_number_end = n_user_end;
    k.description = description;
    use_if_unset(use.kinetics, n_user);
    bool equal_increments = false;
    int cls = line_keyword;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword) {
            cls = line_keyword;
            break;
        }
        if (opt == option_end_of_file) {
            cls = line_end_of_file;
            break;
        }
        // Options of the current reactant need one.
        const bool reactant_option = opt == kin_tol || opt == kin_m || opt == kin_m0 ||
                                     opt == kin_parms || opt == kin_parameters ||
                                     opt == kin_formula;
        if (reactant_option && k.reactants.empty()) {
            kinetics_input_error("No rate name has been defined.");
            continue;
        }
        kinetic_reactant* r = k.reactants.empty() ? nullptr : &k.reactants.back();
        double value = 0.0;
        switch (opt) {
            case kin_tol:
                if (!read_option_value(pos, value)) {
                    kinetics_input_error("Expecting numerical value for tolerance.");
                } else if (value <= 0.0) {
                    // The tolerance is the accuracy of the integration and the size of the
                    // Jacobian increment: it must be positive.
                    kinetics_input_error(
                        format_message("Tolerance of kinetic reactant %s must be positive, %g.",
                                       r->rate_name.c_str(), value));
                } else {
                    r->tol = value;
                }
                break;
            case kin_m:
                if (!read_option_value(pos, value)) {
                    kinetics_input_error("Expecting numerical value for moles of reactant.");
                } else {
                    r->m = value;
                }
                break;
            case kin_m0:
                if (!read_option_value(pos, value)) {
                    kinetics_input_error(
                        "Expecting numerical value for initial moles of reactant.");
                } else {
                    r->m0 = value;
                }
                break;
            case kin_parms:
            case kin_parameters: {
                std::string word;
                while (next_word(line, pos, word) != word_empty) {
                    if (word_to_double(word, value)) {
                        r->numeric_parameters.push_back(value);
                    } else {
                        r->string_parameters.push_back(word);
                    }
                }
                break;
            }
            case kin_formula:
                read_kinetic_formula(*r, pos);
                break;
            case kin_steps:
                read_kinetic_steps(k, pos, equal_increments);
                break;
            case kin_step_divide:
                if (!read_option_value(pos, value)) {
                    kinetics_input_error("Expecting numerical value for step_divide.");
                } else if (value <= 0.0) {
                    // The first trial step is the interval divided by it.
                    kinetics_input_error(
                        format_message("step_divide must be positive, %g.", value));
                } else {
                    k.step_divide = value;
                }
                break;
            case kin_runge_kutta:
            case kin_runge_kutta_dash:
            case kin_rk:
                if (!read_option_value(pos, value)) {
                    kinetics_input_error("Expecting order for Runge-Kutta method.");
                } else {
                    k.rk_order = static_cast<int>(value);
                }
                break;
            case kin_bad_step_max:
                if (!read_option_value(pos, value)) {
                    kinetics_input_error("Expecting maximal bad steps number.");
                } else {
                    k.bad_step_max = static_cast<int>(value);
                }
                break;
            case option_none: {
                // A reactant: its rate name, the first word of the line.
                std::string name;
                pos = 0;
                next_word(line, pos, name);
                kinetic_reactant reactant;
                reactant.rate_name = name;
                k.reactants.push_back(reactant);
                break;
            }
            default:
                // get_option has reported the option; the block names itself as well.
                kinetics_input_error("Unknown input in KINETICS keyword.");
                break;
        }
    }
    complete_kinetics_input(k, equal_increments);
    return cls;
}

void kinetics_totals(kinetics& k, const std::vector<double>& start_m) {
    k.totals.clear();
    work_elt_list.clear();
    const exchange* ex = use.exchange.ptr;
    const surface* surf = use.surface.ptr;
    for (std::size_t i = 0; i < k.reactants.size(); ++i) {
        kinetic_reactant& r = k.reactants[i];
        // A reactant cannot dissolve more than it had at the start of the step.
        const double start = i < start_m.size() ? start_m[i] : r.initial_moles;
        if (r.moles > start) {
            r.moles = start;
        }
        if (r.moles == 0.0) {
            continue;
        }
        const phase* ph = r.formula.size() == 1 ? phase_find(r.formula[0].name) : nullptr;
        if (ph != nullptr) {
            elt_list_add_scaled(ph->composition, r.moles * r.formula[0].coef);
        } else {
            for (const name_coefficient& f : r.formula) {
                std::size_t pos = 0;
                paren_depth = 0;
                if (!get_elts_in_species(f.name, pos, r.moles * f.coef)) {
                    report_error(
                        format_message("Formula of kinetic reactant %s can not be read, %s.",
                                       r.rate_name.c_str(), f.name.c_str()),
                        true);
                }
            }
        }
        // Sites on the reacting solid go with it.
        if (ex != nullptr && ex->tied_to_kinetics) {
            for (const exchange_component& c : ex->components) {
                if (c.rate_name && compare_nocase(*c.rate_name, r.rate_name) == 0) {
                    elt_list_add_scaled(c.formula_elements, -r.moles * c.sites_per_reactant);
                }
            }
        }
        if (surf != nullptr && surf->tied_to_kinetics) {
            for (const surface_component& c : surf->components) {
                if (!c.rate_name || compare_nocase(*c.rate_name, r.rate_name) != 0) {
                    continue;
                }
                // Sites of a reactant that is all but gone are not taken away any further.
                if (r.m * c.sites_per_reactant * 0.9 < 1e-23) {
                    continue;
                }
                std::size_t pos = 0;
                paren_depth = 0;
                get_elts_in_species(c.formula, pos, -r.moles * c.sites_per_reactant);
            }
        }
    }
    if (!work_elt_list.empty()) {
        k.totals = elt_list_from_work();
    }
}

int run_kinetic_step(const int n, const double time_step, const bool use_mix) {
    status_kinetics = true;
    int index = 0;
    kinetic_system sys;
    sys.n = n;
    sys.interval = time_step;
    sys.k = kinetics_bsearch(n, index);
    if (sys.k == nullptr) {
        report_error(format_message("KINETICS %d not found.", n), true);
    }
    for (kinetic_reactant& r : sys.k->reactants) {
        sys.start_m.push_back(r.m);
        r.moles = 0.0;
    }
    const reactant_amounts saved = remember_amounts(n);

    // The start state: the cell equilibrated without kinetics and without the irreversible
    // reaction, stored as the working copies that every later calculation starts from.
    if (run_calculation(n, use_mix, false, 0.0) == 3) {
        report_error("Negative concentration in system. Stopping calculation.", true);
    }
    // The calculation without kinetics left no kinetics in the working set; store_results
    // would then copy the user's definition over the working reactants.
    use.kinetics.ptr = sys.k;
    store_results();

    if (!sys.k->reactants.empty()) {
        integrating_system = &sys;
        const std::vector<double> y = integrate(sys);
        integrating_system = nullptr;
        set_reacted(sys, y);
    }
    // The final state: the kinetic reaction of the whole interval and the whole irreversible
    // reaction. The totals limit the moles to what each reactant had.
    equilibrate_with_kinetics(sys, false, 1.0, false);
    for (std::size_t i = 0; i < sys.k->reactants.size(); ++i) {
        kinetic_reactant& r = sys.k->reactants[i];
        r.m = sys.start_m[i] - r.moles;
    }
    restore_amounts(n, saved);
    status_kinetics = false;
    return 1;
}

void init_kinetics() {
    for (std::unique_ptr<rate>& r : rates) {
        basic_discard(r->program);
    }
    rates.clear();
    stiff_state = stiff_integrator_state{};
    keyword_readers[keyword_rates] = read_rates_block;
    keyword_readers[keyword_kinetics] = read_kinetics_block;
    kinetic_reaction_step = run_kinetic_step;
}

}  // namespace vorlian
