// Whole-program test of an interrupted run: SIGINT or SIGTERM while a long transport runs
// stops it at the end of the shift under way, with the output file, the selected output and
// the dump complete up to there.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"

extern char** environ;

namespace vorlian {
namespace {

// A column of pure water far too long to finish: one shift takes about a millisecond.
const char* const long_column =
    "SOLUTION 0\n"
    "SOLUTION 1-10\n"
    "SELECTED_OUTPUT\n"
    "    -file column.sel\n"
    "TRANSPORT\n"
    "    -cells 10\n"
    "    -shifts 10000000\n"
    "    -punch_frequency 1\n"
    "    -print_frequency 1000000\n"
    "    -dump column.dmp\n"
    "    -dump_frequency 3\n"
    "END\n";

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct interrupt_case {
    int signal_number;
    const char* name;
};

class InterruptedRun : public testing::TestWithParam<interrupt_case> {};

TEST_P(InterruptedRun, StopsAtTheNextShiftWithEverythingCompleteSoFar) {
    const interrupt_case c = GetParam();
    char pattern[] = "/tmp/vorlian_interrupt_XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(nullptr, dir);
    const std::string folder = dir;
    std::ofstream(folder + "/input") << long_column;
    std::ofstream(folder + "/db.dat") << read_file(source_path("tests/data/spine.dat"));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string console = folder + "/console";
    posix_spawn_file_actions_addopen(&actions, 2, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string binary = VORLIAN_BINARY;
    std::vector<std::string> args = {binary, "input", "output", "db.dat"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);

    // Wait until the run is well into its shifts (a few dumps written), then signal it.
    const auto started = std::chrono::steady_clock::now();
    const auto seconds_since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    while (count_of(read_file(folder + "/output"), "Transport step") < 10 && seconds_since() < 30) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, c.signal_number);
    const auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - signalled > std::chrono::seconds(20)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the run did not stop after " << c.name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of stopping";
    EXPECT_EQ(1, WEXITSTATUS(status));

    // The output file: the shifts up to the stop, then the error and "Stopping.".
    const std::string output = read_file(folder + "/output");
    const std::string message = std::string("ERROR: Run stopped by signal ") +
                                std::to_string(c.signal_number) + " (" + c.name + ")";
    EXPECT_NE(std::string::npos, output.find(message)) << output.substr(output.size() - 300);
    EXPECT_TRUE(ends_with(output, "Stopping.\n"));
    EXPECT_NE(std::string::npos, read_file(console).find(message));

    // The selected output holds whole rows: every line has the heading's number of cells.
    const std::string table = read_file(folder + "/column.sel");
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(ends_with(table, "\n"));
    const std::size_t first_end = table.find('\n');
    const int cells = count_of(table.substr(0, first_end), "\t");
    int rows = 0;
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = table.find('\n', start);
        ASSERT_NE(std::string::npos, end);
        EXPECT_EQ(cells, count_of(table.substr(start, end - start), "\t")) << "row " << rows;
        start = end + 1;
        ++rows;
    }
    EXPECT_GT(rows, 10);

    // The dump is a complete one, and no temporary file is left.
    const std::string dump = read_file(folder + "/column.dmp");
    EXPECT_EQ(0u, dump.find("# Dumpfile\n"));
    EXPECT_TRUE(ends_with(dump, "END\n")) << dump.substr(dump.size() > 200 ? dump.size() - 200 : 0);
    struct stat info {};
    EXPECT_NE(0, stat((folder + "/column.dmp.tmp").c_str(), &info));
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(SigintAndSigterm, InterruptedRun,
                         testing::Values(interrupt_case{SIGINT, "SIGINT"},
                                         interrupt_case{SIGTERM, "SIGTERM"}),
                         [](const testing::TestParamInfo<interrupt_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorlian
