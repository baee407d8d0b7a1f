// The TRANSPORT column: advection by shifting the solutions one cell per shift, dispersion and
// diffusion by mixing each cell with its neighbours in several mixing runs per shift, and
// first-order exchange with stagnant cells.
//
// Every mixing calculation reads the solutions of the column as they were before the run
// started: the mixes refer to copies of the cells taken at the start of the run, so each
// cell can store its result under its own number at once (the kinetic integration of a cell
// works on that number as well).
#include "transport/transport.h"

#include <algorithm>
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
#include "transport/internal.h"

namespace vorlian {

namespace {

// Number of the copy of cell `c` taken at the start of a mixing run; far below the working
// numbers -1 and -2 and below anything the input language can name.
int snapshot_number(const int c) {
    return -1000000 - c;
}

// The column and its mixing parameters for one TRANSPORT calculation.
struct column {
    int n = 1;                    // mobile cells
    int layers = 0;               // stagnant layers
    int last_cell = 1;            // highest cell number in use
    std::vector<double> f;        // dispersion mixing factors f[0..n] per mixing run
    int runs = 0;                 // mixing runs per shift
    double mix_time = 0.0;        // time of one mixing run, s
    double kin_time = 0.0;        // kinetic time of one cell calculation, s
    bool stagnant = false;        // first-order exchange with one stagnant layer
    bool exchanges = false;       // stagnant exchange calculations follow each mixing step
    double m = 0.0;               // fraction of mobile water entering the stagnant cell
    double m_im = 0.0;            // fraction of stagnant water entering the mobile cell
    std::vector<mix> user_mixes;  // MIX records of the user for the cells (several layers)
    std::vector<int> snapshots;   // snapshot numbers in use, deleted at the end
    bool heat = false;            // temperatures differ: cells react at retarded temperatures
    std::vector<double> g;        // heat mixing factors g[0..n] of one heat mixing run
    int heat_runs = 0;            // heat mixing runs per mixing step; 0: no heat conduction
};

transport_cell& cell(const int c) {
    return cell_data[static_cast<std::size_t>(c)];
}

// Copies the solutions first..last to their snapshot numbers.
void snapshot(column& col, const int first, const int last) {
    for (int c = first; c <= last; ++c) {
        if (!solution_exists(c)) {
            continue;
        }
        const int copy = snapshot_number(c);
        if (!solution_exists(copy)) {
            col.snapshots.push_back(copy);
        }
        solution_duplicate(c, copy);
        // The printed mixtures name their parts by this description.
        int index = 0;
        if (solution* s = solution_bsearch(copy, index)) {
            s->description = format_message("Cell %d before this mixing run.", c);
        }
    }
}

// Makes MIX `number` the given components (solution numbers and fractions).
void set_mix(const int number, const std::vector<mix_component>& components) {
    int index = 0;
    const bool existed = mix_bsearch(number, index) != nullptr;
    mix& m = mix_store(number);
    m.description = format_message("Mixture of cell %d in transport.", number);
    m.components = components;
    if (!existed) {
        mix_sort();
    }
}

double temperature_of(const int n) {
    int index = 0;
    const solution* s = solution_bsearch(n, index);
    return s != nullptr ? s->temp_c : 25.0;
}

// Temperature of the water of a mixture: the fraction-weighted mean of its solutions'
// temperatures, as the mixture is assembled for the calculation.
double mixed_temperature(const std::vector<mix_component>& parts) {
    double sum = 0.0;
    double weighted = 0.0;
    for (const mix_component& p : parts) {
        sum += p.fraction;
        weighted += p.fraction * temperature_of(p.equilibrium_solution);
    }
    return sum != 0.0 ? weighted / sum : 25.0;
}

// Reacts cell `c` (its working set selected) whose water arrived, or was mixed, at
// `water_temp`. The solids of the cell hold heat: with a retardation factor R (the heat
// capacity of the cell over that of its water) the cell's temperature moves from its
// previous value by 1/R of the way to the water's, which conserves heat, and the cell's
// chemistry is calculated at that temperature.
void react_at_cell_temperature(const column& col, const int c, const double water_temp,
                               const double kinetic_time_step, const bool with_mix) {
    if (!col.heat) {
        react_cell(c, kinetic_time_step, with_mix);
        return;
    }
    transport_cell& data = cell(c);
    const double t = data.temp + (water_temp - data.temp) / tempr;
    temperature_forced = true;
    forced_temp_c = t;
    react_cell(c, kinetic_time_step, with_mix);
    temperature_forced = false;
    data.temp = t;
}

// Heat conduction beyond the molecular diffusion that the water mixing carries: the heat
// mixing runs of one mixing step, an explicit finite-difference step of the conduction
// equation on the cell temperatures with the boundary solutions' temperatures, written
// back to the cells and their solutions.
void heat_mixing(const column& col) {
    if (col.heat_runs <= 0) {
        return;
    }
    const int n = col.n;
    std::vector<double> t(static_cast<std::size_t>(n + 2), 0.0);
    t[0] = temperature_of(0);
    t[static_cast<std::size_t>(n + 1)] = temperature_of(n + 1);
    for (int j = 1; j <= n; ++j) {
        t[static_cast<std::size_t>(j)] = cell(j).temp;
    }
    std::vector<double> next = t;
    for (int run = 0; run < col.heat_runs; ++run) {
        for (int j = 1; j <= n; ++j) {
            const std::size_t i = static_cast<std::size_t>(j);
            const double before = col.g[i - 1];
            const double after = col.g[i];
            next[i] = (1.0 - before - after) * t[i] + after * t[i + 1] + before * t[i - 1];
        }
        t = next;
    }
    for (int j = 1; j <= n; ++j) {
        const double value = t[static_cast<std::size_t>(j)];
        cell(j).temp = value;
        int index = 0;
        if (solution* s = solution_bsearch(j, index)) {
            s->temp_c = value;
        }
    }
}

double water_of(const int n, const char* missing) {
    int index = 0;
    const solution* s = solution_bsearch(n, index);
    if (s == nullptr) {
        report_error(missing, true);
    }
    return s->mass_water;
}

// Prints and writes the selected-output row of `c` when this is its last calculation of the
// shift and the shift is one of the requested ones.
void output_cell(const int c, const bool last) {
    if (!last) {
        return;
    }
    const transport_cell& data = cell(c);
    if (data.punch && transport_step % punch_modulus == 0) {
        write_selected_output_row();
    }
    if (data.print && transport_step % print_modulus == 0) {
        print_results();
    }
}

void status(const int step, const int run, const int c) {
    if (!pr.status) {
        return;
    }
    // "Transport step %3d. Mixrun %3d. Cell %3d. (Max. iter %3d)", without the mixing run
    // in the advective step; composed without printf, as it is once per cell.
    static std::string text;
    text = "Transport step ";
    append_d(text, step, 3);
    if (run > 0) {
        text += ". Mixrun ";
        append_d(text, run, 3);
    }
    text += ". Cell ";
    append_d(text, c, 3);
    text += ". (Max. iter ";
    append_d(text, iterations, 3);
    text += ')';
    show_status(0, text.c_str());
}

// The exchange of every mobile cell with its stagnant cells, each calculated from the
// solutions before the exchange.
void stagnant_exchange(column& col, const bool last) {
    if (!col.exchanges) {
        return;
    }
    const int n = col.n;
    if (col.stagnant) {
        snapshot(col, 1, n);
        snapshot(col, n + 2, 2 * n + 1);
        for (int j = 1; j <= n; ++j) {
            const int s = n + j + 1;
            const double w_mobile =
                water_of(j, "Could not find mobile cell solution in TRANSPORT.");
            const double w_stag =
                water_of(s, "Could not find immobile cell solution in TRANSPORT.");
            // Fractions of water volumes; the mix adds moles, so the partner's amounts are
            // scaled by the ratio of the water masses.
            const std::vector<mix_component> to_mobile = {
                {snapshot_number(j), 1.0 - col.m_im},
                {snapshot_number(s), col.m_im * w_mobile / w_stag}};
            set_mix(j, to_mobile);
            select_cell(j, true, false);
            react_at_cell_temperature(col, j, mixed_temperature(to_mobile), 0.0, true);
            output_cell(j, last);
            store_results();
            const std::vector<mix_component> to_stagnant = {
                {snapshot_number(j), col.m * w_stag / w_mobile}, {snapshot_number(s), 1.0 - col.m}};
            set_mix(s, to_stagnant);
            select_cell(s, true, false);
            react_at_cell_temperature(col, s, mixed_temperature(to_stagnant), col.kin_time, true);
            output_cell(s, last);
            store_results();
        }
        return;
    }
    // Several layers: the user's MIX records of the cells, read from the solutions before
    // the exchange.
    if (col.user_mixes.empty()) {
        return;
    }
    snapshot(col, 1, col.last_cell);
    for (const mix& user : col.user_mixes) {
        std::vector<mix_component> parts = user.components;
        for (mix_component& p : parts) {
            if (p.equilibrium_solution >= 0 && p.equilibrium_solution <= col.last_cell) {
                p.equilibrium_solution = snapshot_number(p.equilibrium_solution);
            }
        }
        const int c = user.user_number;
        set_mix(c, parts);
        select_cell(c, true, false);
        react_at_cell_temperature(col, c, mixed_temperature(parts), c > n + 1 ? col.kin_time : 0.0,
                                  true);
        output_cell(c, last);
        store_results();
    }
}

// One dispersion mixing run of every mobile cell with its neighbours.
void mixing_run(column& col, const int shift, const int run, const bool last) {
    const int n = col.n;
    current_simulation_time = (shift - 1) * timest + (run - 1) * col.mix_time;
    cumulative_start_time = current_simulation_time;
    print_heading(format_message("Transport step %3d. Mixrun %3d.", shift, run), false);
    heat_mixing(col);
    snapshot(col, 0, n + 1);
    const bool outputs_here = last && !col.exchanges;
    for (int k = 1; k <= n; ++k) {
        const int j = ishift == -1 ? n + 1 - k : k;
        status(shift, run, j);
        const double before = col.f[static_cast<std::size_t>(j - 1)];
        const double after = col.f[static_cast<std::size_t>(j)];
        const std::vector<mix_component> parts = {{snapshot_number(j - 1), before},
                                                  {snapshot_number(j + 1), after},
                                                  {snapshot_number(j), 1.0 - before - after}};
        set_mix(j, parts);
        select_cell(j, true, false);
        cumulative_start_time = (shift - 1) * timest + (run - 1) * col.mix_time;
        react_at_cell_temperature(col, j, mixed_temperature(parts), col.kin_time, true);
        current_simulation_time = (shift - 1) * timest + run * col.mix_time;
        output_cell(j, outputs_here);
        store_results();
    }
    stagnant_exchange(col, last);
}

// The advective step: every solution moves one cell in the flow direction.
void advective_step(column& col, const int shift, const int runs_before, const bool last) {
    const int n = col.n;
    const double start = (shift - 1) * timest + runs_before * col.mix_time;
    cumulative_start_time = start;
    current_simulation_time = start;
    print_heading(format_message("Transport step %3d.", shift), false);
    const int outflow = ishift == 1 ? n : 1;
    const int inflow = ishift == 1 ? 1 : n;
    // The solution about to leave gets the first half of its kinetic time.
    if (n > 1 && kinetics_exist(outflow)) {
        select_cell(outflow, false, false);
        react_at_cell_temperature(col, outflow, temperature_of(outflow), col.kin_time / 2.0, false);
        store_results();
    }
    // Without dispersion runs the heat conduction of the shift comes here, on the cell
    // temperatures before the water moves on.
    if (col.runs == 0) {
        heat_mixing(col);
    }
    if (ishift == 1) {
        for (int k = n; k >= 1; --k) {
            solution_duplicate(k - 1, k);
        }
    } else {
        for (int k = 1; k <= n; ++k) {
            solution_duplicate(k + 1, k);
        }
    }
    const bool outputs_here = last && !col.exchanges;
    for (int k = 1; k <= n; ++k) {
        const int j = ishift == 1 ? k : n + 1 - k;
        status(shift, 0, j);
        select_cell(j, false, false);
        const double t = j == inflow ? col.kin_time / 2.0 : col.kin_time;
        cumulative_start_time = start;
        react_at_cell_temperature(col, j, temperature_of(j), t, false);
        current_simulation_time = start + col.kin_time;
        output_cell(j, outputs_here);
        store_results();
    }
    stagnant_exchange(col, last);
}

// Heat mixing factors and runs. The water mixing already conducts heat with the molecular
// diffusion coefficient; the heat mixing adds the rest of the thermal diffusion, in a
// medium whose heat capacity is the retardation factor times that of its water, spread
// over the mixing steps of a shift. `k` is the dispersion correction factor.
void heat_factors(column& col, const double k) {
    const int n = col.n;
    col.heat_runs = 0;
    col.g.assign(static_cast<std::size_t>(n + 1), 0.0);
    // Temperatures that differ by more than a degree start the conduction.
    const double t0 = temperature_of(0);
    bool differs = std::fabs(temperature_of(n + 1) - t0) > 1.0;
    for (int c = 1; c <= col.last_cell && !differs; ++c) {
        differs = solution_exists(c) && std::fabs(temperature_of(c) - t0) > 1.0;
    }
    if (!(heat_diffc > diffc) || n < 2 || !differs) {
        return;
    }
    const double d = (heat_diffc - diffc) * timest * k / (tempr * std::max(col.runs, 1));
    double largest = 0.0;
    for (int j = 1; j < n; ++j) {
        const double length = (cell(j).length + cell(j + 1).length) / 2.0;
        col.g[static_cast<std::size_t>(j)] = d / (length * length);
    }
    // A constant boundary lies half a cell from the midpoint of its cell.
    if (bcon_first == boundary_constant) {
        col.g[0] = 2.0 * d / (cell(1).length * cell(1).length);
    }
    if (bcon_last == boundary_constant) {
        col.g[static_cast<std::size_t>(n)] = 2.0 * d / (cell(n).length * cell(n).length);
    }
    for (const double g : col.g) {
        largest = std::max(largest, g);
    }
    col.heat_runs = static_cast<int>(std::floor(3.0 * largest)) + 1;
    for (double& g : col.g) {
        g /= col.heat_runs;
    }
}

// Dispersion mixing factors, the number of mixing runs and the time splitting.
void mixing_factors(column& col) {
    const int n = col.n;
    col.f.assign(static_cast<std::size_t>(n + 1), 0.0);
    double k = 1.0;
    if (correct_disp && ishift != 0) {
        if (bcon_first == boundary_flux) {
            k += 1.0 / n;
        }
        if (bcon_last == boundary_flux) {
            k += 1.0 / n;
        }
    }
    double largest = 0.0;
    for (int j = 1; j < n; ++j) {
        const double length = (cell(j).length + cell(j + 1).length) / 2.0;
        const double disp = ishift != 0 ? (cell(j).disp + cell(j + 1).disp) / 2.0 : 0.0;
        const double f = k * (disp + timest * diffc / length) / length;
        col.f[static_cast<std::size_t>(j)] = f;
        largest = std::max(largest, f);
    }
    // A constant boundary lies half a cell from the cell's midpoint: its factor is doubled.
    const auto boundary = [&](const int c, const std::size_t at) {
        const double disp = ishift != 0 ? cell(c).disp : 0.0;
        const double f = (disp + timest * diffc / cell(c).length) / cell(c).length;
        largest = std::max(largest, f);
        col.f[at] = 2.0 * f;
    };
    const bool constant = bcon_first == boundary_constant || bcon_last == boundary_constant;
    if (bcon_first == boundary_constant) {
        boundary(1, 0);
    }
    if (bcon_last == boundary_constant) {
        boundary(n, static_cast<std::size_t>(n));
    }
    if (largest <= 0.0) {
        col.runs = 0;
    } else {
        const double runs = std::floor((constant ? 4.5 : 3.0) * largest) + 1.0;
        // Zero lengths or extreme dispersivities, diffusion coefficients and time steps ask
        // for an endless number of mixes (or one that is not a number at all).
        if (!(runs <= input_count_limit)) {
            report_error(
                format_message("Dispersion and diffusion need %g mixing runs per shift, more "
                               "than %d: check -lengths, -dispersivities, -diffc and "
                               "-time_step.",
                               runs, input_count_limit),
                true);
        }
        col.runs = static_cast<int>(runs);
        if (ishift != 0 && constant) {
            col.runs = std::max(col.runs, 2);
        }
        for (double& f : col.f) {
            f /= col.runs;
        }
    }
    col.mix_time = col.runs < 2 ? timest : timest / col.runs;
    col.kin_time = ishift != 0 ? timest / (col.runs + 1) : col.mix_time;
    // One stagnant layer exchanging by a first-order law.
    col.stagnant = false;
    if (col.layers == 1 && stag_data.exch_f > 0.0 && stag_data.th_m > 0.0 &&
        stag_data.th_im > 0.0) {
        col.stagnant = true;
        const double b = stag_data.th_m / (stag_data.th_m + stag_data.th_im);
        col.m = b * (1.0 - std::exp(-col.mix_time * stag_data.exch_f / (b * stag_data.th_im)));
        col.m_im = col.m * stag_data.th_im / stag_data.th_m;
    }
    heat_factors(col, k);
}

}  // namespace

void calculate_transport() {
    program_state = transport;
    // The column's times count from the run's clock; a column restarted from a dump counts
    // its shifts from the start of the run the dump was taken from (its -initial_time).
    transport_initial_time = run_total_time;
    const use_record user_use = use;
    const save_record user_save = save;
    column col;
    col.n = count_cells;
    col.layers = std::max(stag_data.count_stag, 0);
    col.last_cell = (col.layers + 1) * col.n + 1;
    const int n = col.n;
    if (cell_data.size() < static_cast<std::size_t>(col.last_cell + 1)) {
        cell_data.resize(static_cast<std::size_t>(col.last_cell + 1));
    }

    // 1. The column's solutions and its boundary solutions.
    bool failed = false;
    for (int i = 1; i <= n; ++i) {
        if (!solution_exists(i)) {
            ++input_error_count;
            report_error(
                format_message("Solution %d is needed for transport, but is not defined.", i));
            failed = true;
        }
    }
    if (ishift == 1 && !solution_exists(0)) {
        ++input_error_count;
        report_error("Solution 0 is needed for transport, but is not defined.");
        failed = true;
    }
    if (ishift == -1 && !solution_exists(n + 1)) {
        ++input_error_count;
        report_error(
            format_message("Solution %d is needed for transport, but is not defined.", n + 1));
        failed = true;
    }
    if (failed) {
        report_error("Program terminating due to input errors.", true);
    }
    if (!solution_exists(0)) {
        solution_duplicate(1, 0);
    }
    if (!solution_exists(n + 1)) {
        solution_duplicate(n, n + 1);
    }

    // 2. Temperatures and the mixing parameters. The user's mixes of the cells are kept:
    // the mixing runs use the cells' numbers for their own mixes.
    std::vector<mix> saved_mixes;
    for (int c = 0; c <= col.last_cell; ++c) {
        int index = 0;
        if (const mix* m = mix_bsearch(c, index)) {
            saved_mixes.push_back(*m);
        }
    }
    if (col.layers > 1) {
        col.user_mixes = saved_mixes;
    }
    const double t0 = temperature_of(0);
    for (int c = 0; c <= col.last_cell; ++c) {
        int index = 0;
        if (const solution* s = solution_bsearch(c, index)) {
            cell(c).temp = s->temp_c;
            col.heat = col.heat || s->temp_c != t0;
        }
    }
    mixing_factors(col);
    // The last calculation of a cell in a shift, after which it is printed, is its stagnant
    // exchange when there is one.
    col.exchanges = col.layers > 0 && (col.stagnant || !col.user_mixes.empty());

    // 3. Every cell equilibrated with its reactants.
    transport_step = 0;
    current_simulation_time = 0.0;
    cumulative_start_time = 0.0;
    print_heading("Equilibrating initial solutions", false);
    for (int c = 1; c <= col.last_cell; ++c) {
        if (c == n + 1 || !solution_exists(c)) {
            continue;
        }
        status(0, 0, c);
        select_cell(c, false, false);
        reset_initial_moles(c);
        react_cell(c, 0.0, false);
        output_cell(c, true);
        store_results();
    }

    // 4. The shifts.
    const bool constant = bcon_first == boundary_constant || bcon_last == boundary_constant;
    const int runs_before = (ishift == 0 || constant) ? col.runs / 2 : 0;
    const int runs_after = col.runs - runs_before;
    const int phases = runs_before + (ishift != 0 ? 1 : 0) + runs_after;
    start_status_loop(std::max(transport_start, 1), count_shifts);
    for (int shift = std::max(transport_start, 1); shift <= count_shifts; ++shift) {
        transport_step = shift;
        status_number = shift;
        for (int c = 1; c <= col.last_cell; ++c) {
            if (c != n + 1) {
                select_cell(c, false, false);
                reset_initial_moles(c);
            }
        }
        int phase = 0;
        for (int run = 1; run <= runs_before; ++run) {
            mixing_run(col, shift, run, ++phase == phases);
        }
        if (ishift != 0) {
            advective_step(col, shift, runs_before, ++phase == phases);
        }
        for (int run = runs_before + 1; run <= col.runs; ++run) {
            mixing_run(col, shift, run, ++phase == phases);
        }
        if (dump_in && dump_modulus > 0 && shift % dump_modulus == 0) {
            dump_transport_state(shift, col.user_mixes);
        }
        output_checkpoint();
    }
    start_status_loop(0, 0);
    run_total_time = transport_initial_time + count_shifts * timest;

    // 5. The working records go; the user's mixes come back.
    for (const int copy : col.snapshots) {
        solution_delete(copy);
    }
    for (int c = 0; c <= col.last_cell; ++c) {
        mix_delete(c);
    }
    for (const mix& m : saved_mixes) {
        mix& restored = mix_store(m.user_number);
        restored = m;
    }
    mix_sort();
    release_model();
    // The selections come back without their records: the mixes they found were replaced.
    use = user_use;
    use.solution.ptr = nullptr;
    use.pp_assemblage.ptr = nullptr;
    use.mix.ptr = nullptr;
    use.irrev.ptr = nullptr;
    use.exchange.ptr = nullptr;
    use.kinetics.ptr = nullptr;
    use.surface.ptr = nullptr;
    use.temperature.ptr = nullptr;
    use.gas_phase.ptr = nullptr;
    use.s_s_assemblage.ptr = nullptr;
    save = user_save;
}

}  // namespace vorlian
