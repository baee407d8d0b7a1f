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
#include "seawater.h"
#include "settings/settings.h"
#include "solver/solver.h"

namespace {

using namespace vorlian;

const char* const selected_block =
    "SELECTED_OUTPUT\n"
    "    -reset false\n"
    "    -ionic_strength true\n"
    "    -saturation_indices Calcite Dolomite Gypsum\n";

// One kind of work being timed, with the best time per call over the rounds so far.
struct timed_work {
    std::function<bool()> work;  // one call; false when it failed
    double best = 1e30;          // seconds per call in the fastest round
};

// Times the kinds in turn, round after round (twenty rounds sharing `seconds` per kind), so
// that a machine whose load changes affects them alike; each keeps its fastest round.
// `before_each` runs untimed before every round of a kind. Returns false when a call failed.
bool time_in_turn(std::vector<timed_work>& kinds, const double seconds,
                  const std::function<void(std::size_t)>& before_each) {
    using clock = std::chrono::steady_clock;
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            before_each(k);
            long calls = 0;
            const clock::time_point start = clock::now();
            double elapsed = 0.0;
            while (elapsed < seconds / rounds) {
                if (!kinds[k].work()) {
                    return false;
                }
                ++calls;
                elapsed = std::chrono::duration<double>(clock::now() - start).count();
            }
            kinds[k].best = std::min(kinds[k].best, elapsed / static_cast<double>(calls));
        }
    }
    return true;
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
                              "SOLUTION 1 seawater\n" + seawater_analysis + "END\n";
    const std::string printed =
        std::string(selected_block) + "SOLUTION 1 seawater\n" + seawater_analysis + "END\n";
    std::string batch = std::string("PRINT\n    -reset false\n") + selected_block;
    for (int n = 1; n <= 50; ++n) {
        batch += "SOLUTION " + std::to_string(n) + "\n" + seawater_analysis;
    }
    batch += "END\n";

    const auto run_ok = [&e](const std::string& input, const std::size_t rows) {
        const run_result r = run_input_text(*e, input);
        return r.status == engine_complete && r.selected.rows.size() == rows;
    };
    if (!run_ok(quiet, 1)) {
        return 1;
    }

    // The chemistry alone, as the speciation benchmark does it: the analysis read and the
    // consistency pass run once on the loaded database, then only the solver, each time
    // from the analysis as read.
    FILE* const input = std::tmpfile();
    FILE* const sink = std::fopen("/dev/null", "w");
    if (input == nullptr || sink == nullptr) {
        return 1;
    }
    std::fputs(("SOLUTION 1 seawater\n" + std::string(seawater_analysis) + "END\n").c_str(), input);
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
    const solution original = *read;

    std::vector<timed_work> kinds = {
        {[&] { return speciate_once(original); }},
        {[&] { return run_ok(quiet, 1); }},
        {[&] { return run_ok(printed, 1); }},
        {[&] { return run_ok(batch, 50); }},
    };
    // Before the solver's rounds, a quiet run leaves solution 1 and the model as the
    // solver alone needs them (the engine resets everything at its next run anyway).
    const auto prepare = [&](const std::size_t kind) {
        if (kind == 0) {
            run_ok(quiet, 1);
            pr_all = 0;
        }
    };
    if (!time_in_turn(kinds, seconds, prepare)) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double chemistry = kinds[0].best;
    const double api = kinds[1].best;
    const double api_printed = kinds[2].best;
    const double api_batch = kinds[3].best / 50.0;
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
