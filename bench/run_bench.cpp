// The speed command: runs the built program on generated inputs and prints, from one run on
// this machine, the rates of speciation, batch reaction steps and transport cell reactions,
// with printing and the status line on and off, and the peak resident memory of each run.
// Plain wall-clock timing of whole program runs (the best of several repeats), so the output
// file, the console and the bookkeeping are measured together with the chemistry.
//
//   build/bench/vorlian_bench [--program build/vorlian] [--database database/vorlian.dat]
//                             [--repeat 7] [--keep DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// What one program run cost.
struct run_cost {
    double seconds = 0.0;         // wall-clock time of the run, s
    double cpu_seconds = 0.0;     // processor time of the run (user and system), s
    long peak_rss_kb = 0;         // peak resident memory of the run, KiB
    long long console_bytes = 0;  // bytes the run wrote to standard error (a pipe)
    bool ok = false;              // the program exited with code 0
};

// Runs `program input output database` in `dir`, standard error to a pipe that is drained and
// counted, or to /dev/null. Returns the wall time, the peak memory and the console size.
run_cost run_once(const std::string& program, const std::string& dir, const std::string& input,
                  const std::string& database, const bool console_to_pipe) {
    run_cost cost;
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (console_to_pipe) {
        if (pipe(pipe_fds) != 0) {
            return cost;
        }
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const std::string output = input.substr(0, input.rfind('.')) + ".out";
    std::vector<std::string> args = {program, input, output, database};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (console_to_pipe) {
        close(pipe_fds[1]);
    }
    if (spawned != 0) {
        if (console_to_pipe) {
            close(pipe_fds[0]);
        }
        return cost;
    }
    if (console_to_pipe) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = read(pipe_fds[0], buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            cost.console_bytes += got;
        }
        close(pipe_fds[0]);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peak_rss_kb = usage.ru_maxrss;
    cost.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// One input to time and how.
struct bench_case {
    const char* input;     // input file in the scratch folder
    bool console_to_pipe;  // standard error to a pipe (else /dev/null)
    run_cost best;         // shortest wall and processor times, largest peak memory
};

// Runs every case `repeat` times, taking the cases in turn so that a change in the load of a
// shared machine falls on all of them alike (ratios of cases compare runs made close together),
// and keeps the best times of each.
void run_all(const std::string& program, const std::string& dir, const std::string& database,
             std::vector<bench_case>& cases, const int repeat) {
    for (int i = 0; i < repeat; ++i) {
        for (bench_case& c : cases) {
            const run_cost cost = run_once(program, dir, c.input, database, c.console_to_pipe);
            if (!cost.ok) {
                std::fprintf(stderr, "run of %s failed (see %s)\n", c.input, dir.c_str());
                std::exit(1);
            }
            if (i == 0) {
                c.best = cost;
            }
            c.best.seconds = std::min(c.best.seconds, cost.seconds);
            c.best.cpu_seconds = std::min(c.best.cpu_seconds, cost.cpu_seconds);
            c.best.peak_rss_kb = std::max(c.best.peak_rss_kb, cost.peak_rss_kb);
        }
    }
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string read_file(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        return text;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(f);
    return text;
}

// The lines of the seawater analysis of the example after its "SOLUTION 1" line, up to END.
std::string seawater_lines(const std::string& example) {
    const std::string text = read_file(example);
    const std::size_t start = text.find("\nSOLUTION 1");
    const std::size_t end = text.find("\nEND", start);
    if (start == std::string::npos || end == std::string::npos) {
        std::fprintf(stderr, "no SOLUTION 1 ... END in %s\n", example.c_str());
        std::exit(1);
    }
    const std::size_t body = text.find('\n', start + 1);
    return text.substr(body + 1, end - body);
}

// `count` separate SOLUTION blocks of seawater in one simulation; `prefix` goes first.
std::string seawater_batch(const std::string& lines, const int count, const std::string& prefix) {
    std::string text = prefix;
    for (int i = 1; i <= count; ++i) {
        text += "SOLUTION " + std::to_string(i) + " seawater\n" + lines;
    }
    return text + "END\n";
}

// Seawater brought to calcite equilibrium while CO2 is added in `steps` reaction steps.
std::string batch_input(const std::string& lines, const int steps) {
    return "SOLUTION 1 seawater\n" + lines +
           "EQUILIBRIUM_PHASES 1\n    Calcite 0 0.01\nREACTION 1\n    CO2 1.0\n    0.05 mol in " +
           std::to_string(steps) + " steps\nEND\n";
}

// A column of `cells` cells of a Na-K-Cl water on a cation exchanger, flushed by a CaCl2
// water for `shifts` shifts; the dispersivity gives one mixing run per shift, so every cell
// reacts twice per shift (after the advective shift and after the mixing run).
std::string column_input(const int cells, const int shifts, const bool status) {
    const std::string n = std::to_string(cells);
    const std::string s = std::to_string(shifts);
    return std::string(status ? "" : "PRINT\n    -status false\n") +
           "SOLUTION 0 CaCl2 water\n    units mmol/kgw\n    pH 7.0 charge\n    Ca 0.6\n"
           "    Cl 1.2\n"
           "SOLUTION 1-" +
           n +
           " Initial NaKCl water\n    units mmol/kgw\n    pH 7.0 charge\n    Na 1.0\n"
           "    K 0.2\n    Cl 1.2\n"
           "EXCHANGE 1-" +
           n + "\n    -equilibrate 1\n    X 0.0011\nEND\nTRANSPORT\n    -cells " + n +
           "\n    -shifts " + s + "\n    -time_step 720\n    -lengths " + n +
           "*0.08\n    -dispersivities " + n +
           "*0.002\n    -diffusion_coefficient 0\n    -boundary_conditions flux flux\n"
           "    -print_cells " +
           n + "\n    -print_frequency " + s + "\n    -punch_cells 1-" + n +
           "\n    -punch_frequency " + s +
           "\nSELECTED_OUTPUT\n    -file column.sel\n    -reset false\n    -step true\n"
           "    -totals Na K Ca Cl\nEND\n";
}

// Cell reactions of column_input: the initial equilibration of every cell, then two per cell
// and shift.
double column_cell_reactions(const int cells, const int shifts) {
    return static_cast<double>(cells) * (1.0 + 2.0 * shifts);
}

// One case: the rate by wall time and by processor time, both net of the start-up run.
void print_row(const char* what, const double count, const char* unit, const run_cost& c,
               const run_cost& startup) {
    const double wall = std::max(c.seconds - startup.seconds, 1e-9);
    const double cpu = std::max(c.cpu_seconds - startup.cpu_seconds, 1e-9);
    std::printf("%-44s %10.0f %10.0f %-17s %7.3f s %7.3f s %8ld KiB", what, count / wall,
                count / cpu, unit, c.seconds, c.cpu_seconds, c.peak_rss_kb);
    if (c.console_bytes > 0) {
        std::printf("  console %lld B", c.console_bytes);
    }
    std::printf("\n");
}

// A ratio of two net costs per unit, by wall time and by processor time.
void print_ratio(const char* what, const run_cost& a, const double a_units, const run_cost& b,
                 const double b_units, const run_cost& startup, const char* aim) {
    const double wall = (std::max(a.seconds - startup.seconds, 1e-9) / a_units) /
                        (std::max(b.seconds - startup.seconds, 1e-9) / b_units);
    const double cpu = (std::max(a.cpu_seconds - startup.cpu_seconds, 1e-9) / a_units) /
                       (std::max(b.cpu_seconds - startup.cpu_seconds, 1e-9) / b_units);
    std::printf("  %-48s %6.2f %6.2f  (aim %s)\n", what, wall, cpu, aim);
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = VORLIAN_BINARY;
    std::string database = std::string(VORLIAN_SOURCE_DIR) + "/database/vorlian.dat";
    std::string keep;
    int repeat = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--program") {
            program = argv[i + 1];
        } else if (option == "--database") {
            database = argv[i + 1];
        } else if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--keep") {
            keep = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 1;
        }
    }
    program = std::filesystem::absolute(program).string();
    database = std::filesystem::absolute(database).string();
    std::string dir = keep;
    if (dir.empty()) {
        char name[] = "/tmp/vorlian_bench_XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::fprintf(stderr, "cannot make a scratch folder\n");
            return 1;
        }
        dir = name;
    }
    std::filesystem::create_directories(dir);

    const std::string lines =
        seawater_lines(std::string(VORLIAN_SOURCE_DIR) + "/examples/ex7_seawater.dat");
    const int waters = 1000;
    const int steps = 500;
    write_file(dir + "/startup.dat", "PRINT\n    -status false\nEND\n");
    write_file(dir + "/sea_print.dat", seawater_batch(lines, waters, "PRINT\n    -status false\n"));
    write_file(dir + "/sea_quiet.dat", seawater_batch(lines, waters, "PRINT\n    -reset false\n"));
    write_file(dir + "/batch.dat", "PRINT\n    -status false\n" + batch_input(lines, steps));
    write_file(dir + "/column100_on.dat", column_input(100, 100, true));
    write_file(dir + "/column100_off.dat", column_input(100, 100, false));
    // The long column runs as many shifts as it has cells, so the exchange front crosses the
    // same share of it as of the short column and the chemistry per cell is alike: the
    // ratio of the costs per cell reaction then shows what grows with the number of cells.
    write_file(dir + "/column400_off.dat", column_input(400, 400, false));

    std::printf(
        "program  %s\ndatabase %s\nbest of %d rounds over all cases; rates are net of the start-up "
        "run,"
        " by wall time and by processor time (user + system; the fairer one on a busy"
        " machine)\n\n",
        program.c_str(), database.c_str(), repeat);
    std::vector<bench_case> cases = {
        {"startup.dat", false, {}},       {"sea_print.dat", false, {}},
        {"sea_quiet.dat", false, {}},     {"batch.dat", false, {}},
        {"column100_on.dat", true, {}},   {"column100_off.dat", false, {}},
        {"column400_off.dat", false, {}},
    };
    run_all(program, dir, database, cases, repeat);
    const run_cost& startup = cases[0].best;
    const run_cost& sea_print = cases[1].best;
    const run_cost& sea_quiet = cases[2].best;
    const run_cost& batch = cases[3].best;
    const run_cost& col_on = cases[4].best;
    const run_cost& col_off = cases[5].best;
    const run_cost& col400 = cases[6].best;

    std::printf("%-44s %10s %10s %-17s %9s %9s %12s\n", "case", "rate/wall", "rate/cpu", "", "wall",
                "cpu", "peak RSS");
    const run_cost none;
    print_row("start-up (database, empty input)", 1.0, "runs/s", startup, none);
    print_row("seawater x1000, default printing", waters, "speciations/s", sea_print, startup);
    print_row("seawater x1000, PRINT -reset false", waters, "speciations/s", sea_quiet, startup);
    print_row("batch: seawater + calcite + CO2, 500 steps", steps, "steps/s", batch, startup);
    const double reactions100 = column_cell_reactions(100, 100);
    const double reactions400 = column_cell_reactions(400, 400);
    print_row("column 100x100, status on (pipe)", reactions100, "cell-reactions/s", col_on,
              startup);
    print_row("column 100x100, status off", reactions100, "cell-reactions/s", col_off, startup);
    print_row("column 400x400, status off", reactions400, "cell-reactions/s", col400, startup);

    std::printf("\nratios of net costs                                  wall    cpu\n");
    print_ratio("seawater default printing / printing off", sea_print, 1.0, sea_quiet, 1.0, startup,
                "<= 1.5");
    print_ratio("column status on (pipe) / status off", col_on, 1.0, col_off, 1.0, startup,
                "<= 1.1");
    print_ratio("column per cell-reaction, 400 cells / 100 cells", col400, reactions400, col_off,
                reactions100, startup, "<= 1.2");
    if (keep.empty()) {
        std::filesystem::remove_all(dir);
    }
    return 0;
}
