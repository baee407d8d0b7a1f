// Speciation speed: a seawater-like analysis speciated many times in one process, after the
// database and the input have been read once, with the b-dot model of the default database and
// with the Pitzer model of the Pitzer database. Reports speciations per second and Newton
// iterations per speciation.
//
//   build/bench/speciation_bench [--benchmark_min_time=2]
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

#include "chemistry/chemistry.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "seawater.h"
#include "solver/solver.h"

namespace {

using namespace vorlian;

const std::string seawater_input =
    std::string("SOLUTION 1 seawater\n") + seawater_analysis + "END\n";

// Reads `path` as the database and `input` as one simulation, then runs the consistency pass.
bool load(const std::string& database_path, const std::string& input) {
    init_all();
    screen = std::fopen("/dev/null", "w");
    output_file = std::fopen("/dev/null", "w");
    database_file = std::fopen(database_path.c_str(), "r");
    if (database_file == nullptr) {
        return false;
    }
    input_stream = database_file;
    reading_database = true;
    read_simulation();
    reading_database = false;
    std::fclose(database_file);
    database_file = nullptr;
    input_file = std::tmpfile();
    std::fputs(input.c_str(), input_file);
    std::rewind(input_file);
    input_stream = input_file;
    simulation_number = 1;
    read_simulation();
    consistency_pass();
    return input_error_count == 0;
}

// Speciates the seawater repeatedly on the database `relative` (to the source folder), or on
// `fallback` when that file is missing.
void speciate_on(benchmark::State& state, const char* relative, const char* fallback) {
    std::string database = std::string(VORLIAN_SOURCE_DIR) + relative;
    if (FILE* f = std::fopen(database.c_str(), "r")) {
        std::fclose(f);
    } else {
        database = std::string(VORLIAN_SOURCE_DIR) + fallback;
    }
    try {
        if (!load(database, seawater_input)) {
            state.SkipWithError("input errors while loading");
            return;
        }
    } catch (const stop_run&) {
        state.SkipWithError("the run stopped while loading");
        return;
    }
    state.SetLabel(database.substr(database.find_last_of('/') + 1));
    int index = 0;
    solution* sol = solution_bsearch(1, index);
    if (sol == nullptr) {
        state.SkipWithError("no solution 1");
        return;
    }
    const solution original = *sol;
    pr_all = 0;
    long long total_iterations = 0;
    long long speciations = 0;
    for (auto _ : state) {
        *sol = original;
        use.solution.in = true;
        use.solution.n_user = 1;
        use.solution.ptr = sol;
        program_state = initial_solution;
        try {
            setup_model();
            update_log_k(sol->temp_c);
            set(true);
            if (!solve_model()) {
                state.SkipWithError("no convergence");
                break;
            }
            compute_solution_totals();
        } catch (const stop_run&) {
            state.SkipWithError("the run stopped");
            break;
        }
        total_iterations += iterations;
        ++speciations;
        release_model();
    }
    state.counters["speciations_per_s"] =
        benchmark::Counter(static_cast<double>(speciations), benchmark::Counter::kIsRate);
    state.counters["newton_iterations"] =
        speciations > 0 ? static_cast<double>(total_iterations) / speciations : 0.0;
}

// The default database: the b-dot activity model.
void speciate_seawater(benchmark::State& state) {
    speciate_on(state, "/database/vorlian.dat", "/tests/data/test.dat");
}

// The same analysis with the Pitzer model of database/vorlian_pitzer.dat: the ratio of the
// two times in one run is the cost of the Pitzer equations (and of their iterations).
void speciate_seawater_pitzer(benchmark::State& state) {
    speciate_on(state, "/database/vorlian_pitzer.dat", "/database/vorlian_pitzer.dat");
}

BENCHMARK(speciate_seawater)->Unit(benchmark::kMicrosecond);
BENCHMARK(speciate_seawater_pitzer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
