// Engine speed: what a run through the engine costs beside the chemistry it does. A seawater
// analysis is speciated (a) by the solver alone, on a model set up once, as the speciation
// benchmark does; (b) through the engine with a selected-output table and no printed output,
// input text in and table out, as a Monte Carlo or a coupled flow code calls it; (c) the same
// with the full printed output; (d) a batch of 50 speciations in one engine run. Prints the
// time per speciation and the ratios to (a), from one process on this machine.
//
//   build/bench/engine_bench [--database database/vorlian.dat] [--seconds 1]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chemistry/chemistry.h"
#include "engine/engine.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"

namespace {

using namespace vorlian;

// Major ions of seawater (mmol/kgw), pH 8.22.
const char* const seawater_solution =
    "    units mmol/kgw\n"
    "    temp 25\n"
    "    pH 8.22\n"
    "    pe 8.45\n"
    "    Ca 10.7\n"
    "    Mg 55.1\n"
    "    Na 485.0\n"
    "    K 10.6\n"
    "    Cl 566.0 charge\n"
    "    S(6) 29.3\n"
    "    Alkalinity 2.4\n";

const char* const selected_block =
    "SELECTED_OUTPUT\n"
    "    -reset false\n"
    "    -ionic_strength true\n"
    "    -saturation_indices Calcite Dolomite Gypsum\n";

// Seconds per call of `work`, the best of five rounds of at least `seconds` / 5 each.
double seconds_per_call(const std::function<bool()>& work, const double seconds) {
    using clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        long calls = 0;
        const clock::time_point start = clock::now();
        double elapsed = 0.0;
        while (elapsed < seconds / 5.0) {
            if (!work()) {
                return -1.0;
            }
            ++calls;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        }
        best = std::min(best, elapsed / static_cast<double>(calls));
    }
    return best;
}

// The solver alone on solution 1 as the last engine run left it: model set-up, log K at the
// temperature, initial guesses, Newton iterations and the solution totals.
bool speciate_once(const solution& original) {
    int index = 0;
    solution* const sol = solution_bsearch(1, index);
    if (sol == nullptr) {
        return false;
    }
    *sol = original;
    use.solution.in = true;
    use.solution.n_user = 1;
    use.solution.ptr = sol;
    program_state = initial_solution;
    setup_model();
    update_log_k(sol->temp_c);
    set(true);
    const bool converged = solve_model();
    compute_solution_totals();
    release_model();
    return converged;
}

}  // namespace

int main(int argc, char** argv) {
    std::string database = std::string(VORLIAN_SOURCE_DIR) + "/database/vorlian.dat";
    double seconds = 1.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--database") == 0) {
            database = argv[i + 1];
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        }
    }
    std::string error;
    const engine_handle e = create_engine(error);
    if (e == nullptr || load_database_file(*e, database).status != engine_complete) {
        std::fprintf(stderr, "cannot load %s %s\n", database.c_str(), error.c_str());
        return 1;
    }
    const std::string quiet = std::string("PRINT\n    -reset false\n") + selected_block +
                              "SOLUTION 1 seawater\n" + seawater_solution + "END\n";
    const std::string printed =
        std::string(selected_block) + "SOLUTION 1 seawater\n" + seawater_solution + "END\n";
    std::string batch = std::string("PRINT\n    -reset false\n") + selected_block;
    for (int n = 1; n <= 50; ++n) {
        batch += "SOLUTION " + std::to_string(n) + "\n" + seawater_solution;
    }
    batch += "END\n";

    const auto run_ok = [&e](const std::string& input, const std::size_t rows) {
        const run_result r = run_input_text(*e, input);
        return r.status == engine_complete && r.selected.rows.size() == rows;
    };
    const double api = seconds_per_call([&] { return run_ok(quiet, 1); }, seconds);
    const double api_printed = seconds_per_call([&] { return run_ok(printed, 1); }, seconds);
    const double api_batch = seconds_per_call([&] { return run_ok(batch, 50); }, seconds) / 50.0;

    // The chemistry alone, as the speciation benchmark does it: the analysis read and the
    // consistency pass run once on the loaded database, then only the solver, each time
    // from the analysis as read.
    FILE* const input = std::tmpfile();
    FILE* const sink = std::fopen("/dev/null", "w");
    if (input == nullptr || sink == nullptr) {
        return 1;
    }
    std::fputs(("SOLUTION 1 seawater\n" + std::string(seawater_solution) + "END\n").c_str(), input);
    std::rewind(input);
    screen = nullptr;
    output_file = sink;
    input_stream = input;
    simulation_number = 1;
    read_simulation();
    consistency_pass();
    int index = 0;
    const solution* const read = solution_bsearch(1, index);
    if (read == nullptr || input_error_count > 0) {
        return 1;
    }
    pr_all = 0;
    const solution original = *read;
    const double chemistry = seconds_per_call([&] { return speciate_once(original); }, seconds);
    if (chemistry <= 0.0 || api <= 0.0 || api_printed <= 0.0 || api_batch <= 0.0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("Seawater speciation, %s\n", database.c_str());
    std::printf("%-58s %9s %7s\n", "", "us each", "ratio");
    const struct {
        const char* what;
        double seconds;
    } rows[] = {
        {"solver alone (model set up, iterate, totals)", chemistry},
        {"engine run: input text, table, no printed output", api},
        {"engine run with the printed output", api_printed},
        {"engine run of 50 solutions, per solution", api_batch},
    };
    for (const auto& row : rows) {
        std::printf("%-58s %9.1f %7.2f\n", row.what, row.seconds * 1e6, row.seconds / chemistry);
    }
    return 0;
}
