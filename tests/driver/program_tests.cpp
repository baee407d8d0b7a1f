// Whole-program tests of the driver: the built executable runs in a scratch folder with
// chosen arguments, standard input and environment, under a time limit, and its output
// file, console and exit code are checked.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "support/support.h"

// Starts the built executable as a child process and compares what it leaves behind with expected
// text. The Program fixture gives a test its own folder holding the spine database as db.dat; the
// test adds its input and calls run_input or run_program_in. That function builds the environment
// and arguments, forks, polls until the child ends or the limit passes, and returns the captured
// streams and exit code as a child_run. Expected files are assembled from framed, file_names and
// database_part, so a layout change is made there once. A search result of 0 means that the text
// starts with the pattern.
extern char** environ;

namespace vorlian {
namespace {

// Result of one child process. Besides the program's own codes, exit_code can be 126 when the
// child could not enter its folder or open its streams, and 127 when the executable could not be
// started. The two text fields are filled even after a timeout, with whatever had been written by
// then.
struct child_run {
    int exit_code = -1;       // exit status; -1 when killed or not started
    bool timed_out = false;   // the time limit was reached and the program was killed
    std::string stdout_text;  // standard output: the prompts
    std::string stderr_text;  // standard error: banner, status line, messages
};

// A fresh scratch folder for one run.
std::string make_scratch() {
    char pattern[] = "/tmp/vorlian_driver_XXXXXX";
    // mkdtemp fills in the X characters of the local array and returns a pointer to it, so the
    // name is copied into a string before the function returns. An empty string reports failure,
    // which SetUp turns into a failed assertion.
    const char* dir = mkdtemp(pattern);
    return dir == nullptr ? std::string() : std::string(dir);
}

void write_file(const std::string& path, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a child process can open it. An existing file is truncated.
    std::ofstream(path, std::ios::binary) << text;
}

bool file_exists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links and accepts directories: a folder counts as existing, a link to
    // a missing target does not.
    return stat(path.c_str(), &info) == 0;
}

// Runs the program in `dir` with `args`; `stdin_text` is all that standard input will ever
// hold (it ends after it). VORLIAN_DATABASE is removed from the environment unless given in
// `env`. The program is killed after `timeout_seconds`.
child_run run_program_in(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& stdin_text = "",
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         const double timeout_seconds = 20.0) {
    child_run result;
    // The captured streams lie in the run's own folder under dot names. A second run in the same
    // folder replaces them, so a test that needs both results relies on the copies in child_run.
    const std::string out_path = dir + "/.stdout";
    const std::string err_path = dir + "/.stderr";
    const std::string in_path = dir + "/.stdin";
    // Standard input is a regular file, so reading past its text gives end of file at once. A
    // program that keeps asking for names therefore spins into the time limit instead of blocking
    // on a terminal.
    write_file(in_path, stdin_text);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        // 17 is the length of "VORLIAN_DATABASE=" with the equals sign, so a longer variable name
        // that merely begins the same way is kept. Dropping the inherited value makes the default
        // database independent of the shell that runs the tests.
        if (std::strncmp(*e, "VORLIAN_DATABASE=", 17) != 0) {
            env_strings.emplace_back(*e);
        }
    }
    for (const auto& [name, value] : env) {
        env_strings.push_back(name + "=" + value);
    }
    // The pointers refer to the characters inside env_strings, which must not change or go out of
    // scope until execve has used them. The null pointer at the end marks the end of the list.
    std::vector<char*> envp;
    for (std::string& e : env_strings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string binary = VORLIAN_BINARY;
    // By convention the first argument is the program itself; the caller's arguments follow it.
    // These lists are built before the fork because the child must not allocate memory.
    std::vector<std::string> arg_strings = {binary};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_strings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        // No child exists here, so the result goes back with its start values: exit code -1 and
        // empty texts.
        return result;
    }
    if (pid == 0) {
        // In the child only async-signal-safe calls until exec.
        if (chdir(dir.c_str()) != 0) {
            // _exit skips exit handlers and stream flushing. The child holds copies of the test
            // program's buffers, and a normal exit could write them a second time.
            _exit(126);
        }
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) {
            _exit(126);
        }
        // Descriptors 0, 1 and 2 become the three files and survive execve, so the program uses
        // them as its standard streams.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(binary.c_str(), argv.data(), envp.data());
        // Reached when execve fails, since a successful call does not return.
        _exit(127);
    }
    // The steady clock does not jump when the system time is changed, so the limit measures
    // elapsed time. The double duration permits fractions of a second.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the child is still running, which lets the loop
        // look at the deadline between polls.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The blocking wait collects the killed child, so no zombie process remains and its
            // output files are final before they are read.
            waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A child ended by a signal has no exit status, so exit_code keeps -1. A crash therefore fails
    // a check for 0 or 1 without further code.
    if (!result.timed_out && WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    result.stdout_text = read_file(out_path);
    result.stderr_text = read_file(err_path);
    return result;
}

std::string spine_database() {
    return read_file(source_path("tests/data/spine.dat"));
}

// A heading as the output file shows it: the text framed by dash lines, then an empty line.
std::string framed(const std::string& text) {
    // The dash line is as long as the text: framed("TITLE") gives five dashes, TITLE, five dashes
    // and an empty line.
    const std::string dashes(text.size(), '-');
    return dashes + "\n" + text + "\n" + dashes + "\n\n";
}

// The output file's opening lines for the three names.
std::string file_names(const std::string& input, const std::string& output,
                       const std::string& database) {
    return "   Input file: " + input + "\n  Output file: " + output +
           "\nDatabase file: " + database + "\n\n";
}

// The database part of every output file: its heading and its echoed keyword lines.
std::string database_part() {
    // The lines must match the keyword lines in tests/data/spine.dat in order; a keyword added to
    // that file has to be added here too, or the exact comparisons of whole output files fail.
    return framed("Reading data base.") + "\tSOLUTION_MASTER_SPECIES\n\tSOLUTION_SPECIES\n";
}

bool ends_with(const std::string& text, const std::string& end) {
    // The size test comes first because the unsigned subtraction in the next line would wrap
    // around for a text shorter than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// Owns a scratch folder for the length of one test. SetUp creates it with db.dat inside and
// TearDown deletes it, so tests can use the same file names without meeting each other's files.
// Names passed to the program are relative, because the child changes into this folder first.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch();
        // A failed assertion in SetUp keeps the test body from running, so no test works with
        // paths built on an empty folder name.
        ASSERT_FALSE(dir.empty());
        write_file(dir + "/db.dat", spine_database());
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp; without this check the command would be given
        // an empty path.
        if (!dir.empty()) {
            const std::string command = "rm -rf '" + dir + "'";
            EXPECT_EQ(0, std::system(command.c_str()));
        }
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string file(const std::string& name) const { return read_file(path(name)); }
    // Writes `input` as in.dat and runs "vorlian in.dat out.txt db.dat".
    child_run run_input(const std::string& input) {
        write_file(path("in.dat"), input);
        return run_program_in(dir, {"in.dat", "out.txt", "db.dat"});
    }
    std::string dir;
};

TEST_F(Program, TwoSimulationsGiveTheDocumentedOutput) {
    const child_run run = run_input(
        "TITLE Spine check\n"
        "    two simulations\n"
        "PRINT\n"
        "    -warnings 5\n"
        "END\n"
        "TITLE Second\n"
        "END\n");
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    // The whole file is compared, so order and blank lines count too. An option is echoed without
    // its leading dash, as in "warnings 5", while a title line keeps its indentation. The third
    // "Reading input data" heading belongs to the attempt that meets the end of the input: two
    // simulations give three such headings, and the last is followed directly by "End of run.".
    const std::string expected =
        file_names("in.dat", "out.txt", "db.dat") + database_part() +
        framed("Reading input data for simulation 1.") +
        "\tTITLE Spine check\n\t    two simulations\n\tPRINT\n\t    warnings 5\n\tEND\n" +
        framed("TITLE") + " Spine check\n    two simulations\n\n" + framed("End of simulation.") +
        framed("Reading input data for simulation 2.") + "\tTITLE Second\n\tEND\n" +
        framed("TITLE") + " Second\n\n" + framed("End of simulation.") +
        framed("Reading input data for simulation 3.") + framed("End of run.");
    EXPECT_EQ(expected, file("out.txt"));
    // Nothing is asked when the names are given.
    EXPECT_EQ("", run.stdout_text);
    // The console: banner, the three names, and, as standard error is a file here and not
    // a terminal, only the final line of the status line, then the closing line.
    EXPECT_NE(std::string::npos, run.stderr_text.find("* VORLIAN-2.8 *"));
    EXPECT_NE(std::string::npos, run.stderr_text.find("by the VORLIAN developers"));
    EXPECT_TRUE(ends_with(run.stderr_text,
                          "Input file: in.dat\n\nOutput file: out.txt\n\n"
                          "Database file: db.dat\n\nDone.\n\nEnd of Run.\n"))
        << run.stderr_text;
    // This text must not reach a standard error that is a file; of the status line just its final
    // "Done." may remain.
    EXPECT_EQ(std::string::npos, run.stderr_text.find("Initializing..."));
    EXPECT_EQ(std::string::npos, run.stderr_text.find("ERROR"));
}

TEST_F(Program, BannerIsDrawnInUtf8BoxGlyphs) {
    const child_run run = run_input("TITLE t\n");
    EXPECT_EQ(0, run.exit_code);
    // The frame is 14 blanks, a corner glyph, 44 half blocks and another corner. Text lines have
    // 14 blanks and a side glyph on the left, and their text is padded with blanks to the same 44
    // columns, so a version or date of another length needs new padding.
    std::string top = std::string(14, ' ') + "\u2588";
    std::string bottom = top;
    for (int i = 0; i < 44; ++i) {
        top += "\u2580";
        bottom += "\u2584";
    }
    top += "\u2588\n";
    bottom += "\u2588\n\n";
    const std::string side = "\u2551";
    const std::string expected = top + std::string(14, ' ') + side + std::string(44, ' ') + side +
                                 "\n" + std::string(14, ' ') + side +
                                 "              * VORLIAN-2.8 *               " + side + "\n";
    // Position 0 requires the banner to be the first thing on the console.
    EXPECT_EQ(0u, run.stderr_text.find(expected));
    EXPECT_NE(std::string::npos,
              run.stderr_text.find(std::string(14, ' ') + side +
                                   "               April 15, 2003               " + side + "\n" +
                                   bottom));
    // Eleven lines, then the empty line.
    const std::string banner =
        run.stderr_text.substr(0, run.stderr_text.find(bottom) + bottom.size());
    EXPECT_EQ(12, count_of(banner, "\n"));
}

TEST_F(Program, InputWithoutKeywordsRunsNoSimulation) {
    const child_run run = run_input("just some text\n");
    EXPECT_EQ(0, run.exit_code);
    // A line before any keyword is echoed and draws a warning with its location. "End of
    // simulation." is absent: the run goes straight from the first reading to its end, still with
    // exit code 0.
    EXPECT_EQ(file_names("in.dat", "out.txt", "db.dat") + database_part() +
                  framed("Reading input data for simulation 1.") + "\tjust some text\n" +
                  "WARNING: Unknown input, no keyword has been specified.\n" +
                  "\tat line 1 of in.dat: just some text\n" + framed("End of run."),
              file("out.txt"));
}

TEST_F(Program, UnknownKnobsOptionStopsTheRun) {
    const child_run run = run_input("KNOBS\n    -bogus 3\nEND\nTITLE never read\nEND\n");
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(1, run.exit_code);
    // The rest of the simulation is still read after the error, as the echoed END shows, and the
    // run then stops before the next TITLE. The offending line is reported twice, once as an
    // unknown option and once as unknown input of the keyword.
    const std::string expected =
        file_names("in.dat", "out.txt", "db.dat") + database_part() +
        framed("Reading input data for simulation 1.") + "\tKNOBS\n\t    -bogus 3\n" +
        "ERROR: Unknown option.\n\tat line 2 of in.dat:     -bogus 3\nERROR:     -bogus 3\n"
        "ERROR: Unknown input in KNOBS keyword.\n\tat line 2 of in.dat:     -bogus 3\n"
        "ERROR:     -bogus 3\n\tEND\n"
        "ERROR: Calculations terminating due to input errors.\n\tin simulation 1\nStopping.\n";
    EXPECT_EQ(expected, file("out.txt"));
    EXPECT_NE(std::string::npos,
              run.stderr_text.find("ERROR: Calculations terminating due to input errors.\n"
                                   "\tin simulation 1\nStopping.\n"));
    // Five output lines start with "ERROR:", but the count is 3: the two that merely repeat the
    // input line are not counted as errors of their own.
    EXPECT_TRUE(ends_with(run.stderr_text, "Messages: 3 errors.\n")) << run.stderr_text;
    EXPECT_NE(std::string::npos,
              file("vorlian.log").find("Calculations terminating due to input errors.\n"));
}

TEST_F(Program, WarningsLimitShowsOnlyTheFirstWarnings) {
    // Three stray lines against a limit of 2: the output file and the console each show two
    // warnings. KNOBS and PRINT end with the first simulation, so both settings are in force
    // before the stray lines are read.
    const child_run run = run_input(
        "PRINT\n-warnings 2\nKNOBS\n-logfile\nEND\n"
        "stray one\nstray two\nstray three\nTITLE t\nEND\n");
    EXPECT_EQ(0, run.exit_code);
    const std::string warning = "WARNING: Unknown input, no keyword has been specified.\n";
    EXPECT_EQ(2, count_of(file("out.txt"), warning));
    EXPECT_EQ(2, count_of(run.stderr_text, warning));
    // With the log file on, every warning still reaches it.
    EXPECT_EQ(3, count_of(file("vorlian.log"), warning));
}

TEST_F(Program, EchoInputFalseStopsTheEcho) {
    const child_run run =
        run_input("PRINT\n-echo_input false\nTITLE quiet\nEND\nTITLE second\nEND\n");
    EXPECT_EQ(0, run.exit_code);
    // The line that switches the echo off is itself still echoed, and so is the database part
    // before it. The following TITLE and END lines are missing, while headings and titles still
    // appear.
    EXPECT_EQ(file_names("in.dat", "out.txt", "db.dat") + database_part() +
                  framed("Reading input data for simulation 1.") + "\tPRINT\n\techo_input false\n" +
                  framed("TITLE") + " quiet\n\n" + framed("End of simulation.") +
                  framed("Reading input data for simulation 2.") + framed("TITLE") + " second\n\n" +
                  framed("End of simulation.") + framed("Reading input data for simulation 3.") +
                  framed("End of run."),
              file("out.txt"));
}

TEST_F(Program, HeadingsFalseHidesHeadingsAndTitles) {
    const child_run run =
        run_input("PRINT\n-headings false\nTITLE hidden\nEND\nTITLE also hidden\nEND\n");
    EXPECT_EQ(0, run.exit_code);
    // The heading of simulation 1 was written before the option was read, so it stays. After that
    // just the echoed input remains: no title blocks, no heading for a later simulation and no
    // "End of run.".
    EXPECT_EQ(file_names("in.dat", "out.txt", "db.dat") + database_part() +
                  framed("Reading input data for simulation 1.") +
                  "\tPRINT\n\theadings false\n\tTITLE hidden\n\tEND\n"
                  "\tTITLE also hidden\n\tEND\n",
              file("out.txt"));
}

TEST_F(Program, DatabaseErrorsStopTheRunAfterTheDatabase) {
    write_file(path("bad.dat"), spine_database() + "PRINT\n-no_such_switch\n");
    write_file(path("in.dat"), "TITLE t\nEND\n");
    const child_run run = run_program_in(dir, {"in.dat", "out.txt", "bad.dat"});
    EXPECT_EQ(1, run.exit_code);
    const std::string out = file("out.txt");
    const int line_number = count_of(spine_database(), "\n") + 2;
    EXPECT_NE(std::string::npos,
              out.find(format_message("ERROR: Unknown option.\n\tat line %d of bad.dat: "
                                      "-no_such_switch\nERROR: -no_such_switch\n",
                                      line_number)))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("ERROR: Calculations terminating due to input errors.\n\tin the "
                       "database\nStopping.\n"));
    // The run must stop between the database and the first simulation, so that heading must not
    // appear.
    EXPECT_EQ(std::string::npos, out.find("Reading input data for simulation 1."));
}

TEST_F(Program, AnythingAfterEndInTheDatabaseIsNeverRead) {
    // The same option that stops the run in the previous test stands after END here, so exit code
    // 0 shows that the reader stopped at END.
    write_file(path("end.dat"), spine_database() + "END\nPRINT\n-no_such_switch\n");
    write_file(path("in.dat"), "TITLE t\nEND\n");
    const child_run run = run_program_in(dir, {"in.dat", "out.txt", "end.dat"});
    EXPECT_EQ(0, run.exit_code) << file("out.txt");
    EXPECT_EQ(std::string::npos, file("out.txt").find("ERROR"));
}

TEST_F(Program, OneArgumentNamesTheOutputAndTakesTheDatabaseFromTheEnvironment) {
    write_file(path("x.in"), "TITLE one argument\nEND\n");
    // With a single argument the output name comes from the input name, x.in to x.out, and the
    // database name from the variable passed here.
    const child_run run = run_program_in(dir, {"x.in"}, "", {{"VORLIAN_DATABASE", "db.dat"}});
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    EXPECT_EQ("", run.stdout_text);  // nothing asked
    ASSERT_TRUE(file_exists(path("x.out")));
    EXPECT_EQ(0u, file("x.out").find(file_names("x.in", "x.out", "db.dat")));
}

TEST_F(Program, OneArgumentWithoutTheEnvironmentUsesVorlianDat) {
    // run_program_in removes an inherited VORLIAN_DATABASE, so neither an argument nor the
    // environment names a database and the file in the working folder is used.
    write_file(path("vorlian.dat"), spine_database());
    write_file(path("ex1"), "TITLE default database\nEND\n");
    const child_run run = run_program_in(dir, {"ex1"});
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    EXPECT_EQ(0u, file("ex1.out").find(file_names("ex1", "ex1.out", "vorlian.dat")));
}

// The README's first command: an example run with only input and output names, no
// VORLIAN_DATABASE and no vorlian.dat in the working folder. The program then takes the
// default database that the build puts beside the executable.
TEST_F(Program, WithoutDatabaseNameOrEnvironmentTheDatabaseBesideTheProgramIsRead) {
    const std::string binary = VORLIAN_BINARY;
    // Cuts the program path after its last slash: "/b/bin/vorlian" gives "/b/bin/vorlian.dat". For
    // a path without a slash npos + 1 wraps to 0 and the bare file name is left.
    const std::string beside = binary.substr(0, binary.find_last_of('/') + 1) + "vorlian.dat";
    ASSERT_TRUE(file_exists(beside)) << beside;
    // A vorlian.dat in the working folder would be used instead, as the previous test shows, and
    // this test would then say nothing about the file beside the program.
    ASSERT_FALSE(file_exists(path("vorlian.dat")));
    const std::string example = source_path("examples/ex7_seawater.dat");
    const child_run run = run_program_in(dir, {example, "ex7_seawater.out"});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    const std::string out = file("ex7_seawater.out");
    EXPECT_NE(std::string::npos, out.find("Database file: " + beside + "\n")) << out.substr(0, 300);
    EXPECT_EQ(std::string::npos, out.find("ERROR:"));
    EXPECT_NE(std::string::npos, out.find("Distribution of species"));
}

TEST_F(Program, OutputNameKeepsTheDirectoryPart) {
    ASSERT_EQ(0, mkdir(path("runs").c_str(), 0755));
    write_file(path("runs/ex1.dat"), "TITLE t\nEND\n");
    const child_run run =
        run_program_in(dir, {"./runs/ex1.dat"}, "", {{"VORLIAN_DATABASE", "db.dat"}});
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    // The derived name must replace the ending of the file name alone: "./runs/ex1.dat" becomes
    // "./runs/ex1.out", and the dot of "./" is not taken for the start of an ending.
    EXPECT_TRUE(file_exists(path("runs/ex1.out")));
}

TEST_F(Program, FileNamesOfAnyLength) {
    // Four folders of 100 characters make names far beyond the old 200-character limit.
    std::string folder;
    for (int i = 0; i < 4; ++i) {
        // Builds nested folders named with 100 times a, b, c and d, each created inside the
        // previous one. With three slashes the path has 403 characters, and "/case.v1.dat" brings
        // it to 415, while a single name stays at 100.
        folder += (i == 0 ? "" : "/") + std::string(100, static_cast<char>('a' + i));
        ASSERT_EQ(0, mkdir(path(folder).c_str(), 0755));
    }
    const std::string input = folder + "/case.v1.dat";
    write_file(path(input), "TITLE deep\nEND\n");
    const child_run run = run_program_in(dir, {input}, "", {{"VORLIAN_DATABASE", "db.dat"}});
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    // The output name is cut at the first dot of the file name, so "case.v1.dat" leads to
    // "case.out".
    EXPECT_EQ(0u,
              file(folder + "/case.out").find(file_names(input, folder + "/case.out", "db.dat")));

    // An answer of any length at the prompt is kept whole in the message.
    const std::string missing(1000, 'm');
    // A single name of 1000 characters is too long for the file system, so opening it fails.
    // Standard input holds no second answer, and the run stops with the message instead of asking
    // again.
    const child_run asked = run_program_in(dir, {}, missing + "\n", {}, 10.0);
    EXPECT_EQ(1, asked.exit_code);
    EXPECT_NE(std::string::npos,
              asked.stderr_text.find("ERROR: Can't open file, " + missing + ".\n\t" + missing +
                                     ": File name too long.\nStopping.\n"));
}

TEST_F(Program, NoArgumentsAskThreeQuestionsInOrder) {
    write_file(path("in.dat"), "TITLE asked\nEND\n");
    // Enter at the output and database prompts takes the defaults.
    const child_run run = run_program_in(dir, {}, "in.dat\n\n\n", {{"VORLIAN_DATABASE", "db.dat"}});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    EXPECT_EQ(
        "Name of input file?\n"
        "Name of output file?\nDefault: in.out\n"
        "Name of database file?\nDefault: db.dat\n",
        run.stdout_text);
    EXPECT_EQ(0u, file("in.out").find(file_names("in.dat", "in.out", "db.dat")));
}

TEST_F(Program, AnswersReplaceTheDefaults) {
    write_file(path("in.dat"), "TITLE asked\nEND\n");
    const child_run run =
        run_program_in(dir, {}, "in.dat\nmine.out\r\ndb.dat", {{"VORLIAN_DATABASE", "absent.dat"}});
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    EXPECT_EQ(
        "Name of input file?\n"
        "Name of output file?\nDefault: in.out\n"
        "Name of database file?\nDefault: absent.dat\n",
        run.stdout_text);
    EXPECT_EQ(0u, file("mine.out").find(file_names("in.dat", "mine.out", "db.dat")));
}

TEST_F(Program, MissingInputWithStandardInputAtItsEndStops) {
    const child_run run = run_program_in(dir, {"missing.in", "out.txt", "db.dat"}, "", {}, 10.0);
    ASSERT_FALSE(run.timed_out) << "the program kept asking for a file name";
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.stderr_text.find("ERROR: Can't open file, missing.in.\n"));
    EXPECT_TRUE(ends_with(run.stderr_text, "\nStopping.\nMessages: 1 error.\n")) << run.stderr_text;
    // The name is asked for once, with the failed name as the default. A repeated prompt would
    // mean that the end of standard input is not recognised.
    EXPECT_EQ("Name of input file?\nDefault: missing.in\n", run.stdout_text);
}

// A folder or a missing file given as the database is named with what is wrong with it on
// the line under the fixed "Can't open file" message; a folder must not be read as an empty
// file.
TEST_F(Program, AFolderOrMissingDatabaseIsNamedAsSuch) {
    write_file(path("in.dat"), "SOLUTION 1\nEND\n");
    ASSERT_EQ(0, mkdir(path("folder").c_str(), 0700));
    struct name_case {
        const char* database;
        const char* message;
    };
    const name_case cases[] = {
        {"folder", "ERROR: Can't open file, folder.\n\tfolder is a directory, not a file.\n"},
        {"nothing.dat",
         "ERROR: Can't open file, nothing.dat.\n\tnothing.dat: No such file or directory.\n"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.database);
        const child_run run = run_program_in(dir, {"in.dat", "out.txt", c.database}, "", {}, 10.0);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(1, run.exit_code);
        EXPECT_NE(std::string::npos, run.stderr_text.find(c.message)) << run.stderr_text;
        EXPECT_NE(std::string::npos, file("out.txt").find(c.message));
        // The message has to come before any reading starts, so the console must not show a
        // "Reading" heading.
        EXPECT_EQ(std::string::npos, run.stderr_text.find("Reading")) << run.stderr_text;
    }
}

TEST_F(Program, NoArgumentsAndNoAnswersStop) {
    const child_run run = run_program_in(dir, {}, "", {}, 10.0);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(1, run.exit_code);
    // No name has been given yet, so the prompt has no "Default:" line, unlike the prompt after a
    // missing file named on the command line.
    EXPECT_EQ("Name of input file?\n", run.stdout_text);
    EXPECT_NE(std::string::npos, run.stderr_text.find("ERROR: Can't open file, ."));
}

TEST_F(Program, AskingAgainAfterAWrongAnswerKeepsTheDefault) {
    write_file(path("in.dat"), "TITLE t\nEND\n");
    // The second answer names a folder that does not exist, and standard input ends there. The
    // input name and the failed output name are the only two answers.
    const child_run run = run_program_in(dir, {}, "in.dat\nno/such/dir/a.out\n",
                                         {{"VORLIAN_DATABASE", "db.dat"}}, 10.0);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(1, run.exit_code);
    // The output question appears twice with the same default, in.out; the failed name does not
    // replace it.
    EXPECT_EQ(
        "Name of input file?\n"
        "Name of output file?\nDefault: in.out\n"
        "Name of output file?\nDefault: in.out\n",
        run.stdout_text);
    EXPECT_NE(std::string::npos,
              run.stderr_text.find("\nERROR: Error opening file, no/such/dir/a.out.\n"));
    // Standard input ended at the second prompt: the failure becomes the stopping error.
    EXPECT_NE(std::string::npos,
              run.stderr_text.find("ERROR: Error opening file, no/such/dir/a.out.\n"
                                   "\tno/such/dir/a.out: No such file or directory.\n"
                                   "Stopping.\n"));
}

TEST_F(Program, UnwritableOutputNameLeadsToThePrompt) {
    write_file(path("in.dat"), "TITLE t\nEND\n");
    const child_run run =
        run_program_in(dir, {"in.dat", "no/such/dir/out.txt", "db.dat"}, "good.out\n");
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    EXPECT_NE(std::string::npos,
              run.stderr_text.find("\nERROR: Error opening file, no/such/dir/out.txt.\n"));
    // Here the default is the failed name from the command line. The one answer replaces it, and
    // the database given as the third argument is not asked for again.
    EXPECT_EQ("Name of output file?\nDefault: no/such/dir/out.txt\n", run.stdout_text);
    EXPECT_EQ(0u, file("good.out").find(file_names("in.dat", "good.out", "db.dat")));
}

TEST_F(Program, MissingDatabaseStopsWithTheMessageInTheOutputFile) {
    write_file(path("in.dat"), "TITLE t\nEND\n");
    const child_run run = run_program_in(dir, {"in.dat", "out.txt", "nodb.dat"}, "", {}, 10.0);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("Name of database file?\nDefault: nodb.dat\n", run.stdout_text);
    // The output file was already open, so it receives the error too. The comparison is exact: the
    // three file names and the database heading must not have been written yet.
    EXPECT_EQ(
        "ERROR: Can't open file, nodb.dat.\n\tnodb.dat: No such file or directory.\n"
        "Stopping.\n",
        file("out.txt"));
}

TEST_F(Program, DatabaseKeywordOverridesTheCommandLine) {
    write_file(path("other.dat"), spine_database());
    write_file(path("in.dat"), "DATABASE other.dat\nTITLE t\nEND\n");
    // ignored.dat does not exist, so a run that tried to open it would not end with exit code 0.
    // The keyword must be read before the database is opened.
    const child_run run = run_program_in(dir, {"in.dat", "out.txt", "ignored.dat"});
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    const std::string out = file("out.txt");
    // The warning stands before the file names, and the names already show the database from the
    // keyword.
    EXPECT_EQ(0u, out.find("WARNING: Database file from DATABASE keyword is used; command line "
                           "argument ignored.\n" +
                           file_names("in.dat", "out.txt", "other.dat")));
    EXPECT_NE(std::string::npos, out.find("\tDATABASE other.dat\n"));
    EXPECT_EQ(std::string::npos, out.find("ERROR"));
}

TEST_F(Program, DatabaseKeywordWithoutNameUsesTheDefault) {
    write_file(path("in.dat"), "DATABASE\nTITLE t\nEND\n");
    const child_run run = run_program_in(dir, {"in.dat"}, "", {{"VORLIAN_DATABASE", "db.dat"}});
    const std::string out = file("in.out");
    // The missing name is reported twice. The early look at the first line gives a warning and
    // falls back to db.dat, then the regular reading of simulation 1 treats the same line as an
    // error, which makes the exit code 1.
    EXPECT_EQ(0u, out.find("WARNING: DATABASE file name is missing; default database will be "
                           "used.\n\tat line 1 of in.dat: DATABASE\n" +
                           file_names("in.dat", "in.out", "db.dat")));
    // The keyword line itself is an input error of the first simulation.
    EXPECT_NE(std::string::npos, out.find("ERROR: DATABASE file name is missing.\n"));
    EXPECT_EQ(1, run.exit_code);
}

TEST_F(Program, FourthArgumentReceivesTheConsole) {
    write_file(path("in.dat"), "TITLE t\nEND\n");
    const child_run run = run_program_in(dir, {"in.dat", "out.txt", "db.dat", "console.txt"});
    EXPECT_EQ(0, run.exit_code);
    // Standard error must stay empty: the banner and the closing line go to the file named by the
    // fourth argument.
    EXPECT_EQ("", run.stderr_text);
    const std::string console = file("console.txt");
    EXPECT_NE(std::string::npos, console.find("* VORLIAN-2.8 *"));
    EXPECT_NE(std::string::npos, console.find("\nEnd of Run.\n"));
}

TEST_F(Program, FourthArgumentThatCannotBeCreatedStops) {
    write_file(path("in.dat"), "TITLE t\nEND\n");
    const child_run run =
        run_program_in(dir, {"in.dat", "out.txt", "db.dat", "no/such/dir/console.txt"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.stderr_text.find("no/such/dir/console.txt"));
    // The console file is opened before the output file, so a failure there must leave no out.txt
    // behind.
    EXPECT_FALSE(file_exists(path("out.txt")));
}

TEST_F(Program, AFolderAsInputIsAStoppingErrorBeforeAnythingIsRead) {
    // A directory opens for reading on this system; reading it would fail later with a
    // message about fgetc that names neither the file nor the problem.
    ASSERT_EQ(0, mkdir(path("folder").c_str(), 0755));
    const child_run run = run_program_in(dir, {"folder", "out.txt", "db.dat"}, "", {}, 10.0);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.stderr_text.find("ERROR: Can't open file, folder.\n"
                                                      "\tfolder is a directory, not a file.\n"))
        << run.stderr_text;
    // The input is checked before the output is created, so a wrong input name does not leave an
    // empty output file.
    EXPECT_FALSE(file_exists(path("out.txt")));
}

// Random bytes, keyword soup and very long lines: every run ends by itself with exit code 0
// or 1, never a crash or a hang.
// Words that sscanf reads as NaN or an infinity, and temperatures at or below absolute
// zero, once went through to the equations: the run failed to converge with "nan" in every
// column of the species listing. They are input errors now, and the run stops before any
// calculation.
TEST_F(Program, NonFiniteNumbersAndImpossibleTemperaturesAreInputErrors) {
    struct bad_case {
        const char* input;    // the SOLUTION block
        const char* message;  // the error it must give
    };
    // "1e999" lies beyond the largest double, about 1.8e308, and converts to infinity, so it must
    // be refused like "nan" and "-inf". The -300 of the last case is an ordinary number, but lies
    // below -273.15.
    const bad_case cases[] = {
        {"SOLUTION 1\n    pH nan\nEND\n",
         "ERROR: Concentration data error for pH in solution input."},
        {"SOLUTION 1\n    pe -inf\nEND\n",
         "ERROR: Concentration data error for pe in solution input."},
        {"SOLUTION 1\n    pH 1e999\nEND\n",
         "ERROR: Concentration data error for pH in solution input."},
        {"SOLUTION 1\n    temp -300\nEND\n",
         "ERROR: Temperature must be above absolute zero, -273.15 C, -300."},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.input);
        const child_run run = run_input(c.input);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(1, run.exit_code) << run.stderr_text;
        EXPECT_NE(std::string::npos, run.stderr_text.find(c.message)) << run.stderr_text;
        EXPECT_NE(std::string::npos,
                  run.stderr_text.find("ERROR: Calculations terminating due to input errors."))
            << run.stderr_text;
        // The solver's message must not appear, which shows that the run stopped before the
        // equations were tried.
        EXPECT_EQ(std::string::npos, run.stderr_text.find("converge")) << run.stderr_text;
    }
}

TEST_F(Program, MalformedInputNeverCrashesOrHangs) {
    // The standard fixes the numbers this generator gives for a seed. Taking remainders directly,
    // instead of using the library's distributions, keeps the cases the same with another standard
    // library.
    std::mt19937 random(20031104u);  // fixed seed: the same cases every run
    const std::vector<std::string> pieces = {"TITLE",
                                             "KNOBS",
                                             "PRINT",
                                             "END",
                                             "DATABASE",
                                             "COMMENT",
                                             "INCREMENTAL_REACTIONS",
                                             "USER_GRAPH",
                                             "DEBUG",
                                             "eof",
                                             "-warnings",
                                             "-reset",
                                             "-censor_species",
                                             "-iterations",
                                             "-echo_input",
                                             "-headings",
                                             "-l",
                                             "-",
                                             "--",
                                             "-1.5",
                                             "1-3",
                                             "1e999",
                                             "nan",
                                             "=",
                                             ";",
                                             "#",
                                             "\\",
                                             "\\\n",
                                             "\n",
                                             "\r\n",
                                             " ",
                                             "\t",
                                             "true",
                                             "f",
                                             "0",
                                             "-5",
                                             "99999999999"};
    std::vector<std::string> cases;
    for (int i = 0; i < 150; ++i) {
        std::string text;
        // The first group holds 0 to 119 random bytes per case, null bytes and line ends included,
        // so an empty file can occur as well.
        const int length = static_cast<int>(random() % 120);
        for (int j = 0; j < length; ++j) {
            text.push_back(static_cast<char>(random() % 256));
        }
        cases.push_back(text);
    }
    for (int i = 0; i < 150; ++i) {
        std::string text;
        const int count = static_cast<int>(random() % 40);
        for (int j = 0; j < count; ++j) {
            // The second group strings together 0 to 39 pieces, with a blank after about one in
            // three. Pieces often run together, as in "TITLEKNOBS", and because some pieces are
            // line ends, options also land at the start of a line.
            text += pieces[random() % pieces.size()];
            if (random() % 3 == 0) {
                text.push_back(' ');
            }
        }
        cases.push_back(text);
    }
    cases.push_back("TITLE " + std::string(300000, 'x') + "\n");
    cases.push_back("PRINT\n-" + std::string(100000, 'w') + "\n");
    cases.push_back(std::string(100000, '\\'));
    cases.push_back(std::string(50000, ';') + "TITLE t" + std::string(50000, '#'));
    cases.push_back("KNOBS\n-iterations " + std::string(100000, '9') + "\n");
    // The length 11 must be given because the text starts with null characters: without it the
    // string would end before its first character. It counts three nulls, TITLE, a null, x and the
    // newline.
    cases.push_back(std::string("\0\0\0TITLE\0x\n", 11));

    int index = 0;
    for (const std::string& text : cases) {
        // The number identifies the case in a failure: 0 to 149 are random bytes, 150 to 299
        // joined pieces, and 300 to 305 the six written out above.
        SCOPED_TRACE(index++);
        write_file(path("in.dat"), text);
        const child_run run = run_program_in(dir, {"in.dat", "out.txt", "db.dat"}, "", {}, 20.0);
        ASSERT_FALSE(run.timed_out);
        // This also rejects -1 for a run ended by a signal, and 126 or 127 for one that never
        // started.
        ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 1)
            << "exit code " << run.exit_code << "\n"
            << run.stderr_text;
        // A sanitizer build reports memory faults with exit code 1: look for its report.
        ASSERT_EQ(std::string::npos, run.stderr_text.find("Sanitizer")) << run.stderr_text;
        ASSERT_EQ(std::string::npos, run.stderr_text.find("runtime error:")) << run.stderr_text;
    }
}

// ---- Files the run must never destroy, and writes that fail ----

TEST_F(Program, FilesTheRunReadsAreNeverOverwritten) {
    const std::string input = "TITLE t\nSOLUTION 1\nEND\n";
    // One attempt to write over a file that the run reads. `kept` can differ from the name in
    // `args`, because several cases reach the file by another path or a link.
    struct guard_case {
        const char* what;
        std::vector<std::string> args;
        std::string input;    // in.dat
        const char* kept;     // the file that must keep its text
        const char* message;  // on the console
    };
    const std::string selected = "SELECTED_OUTPUT\n    -file in.dat\n" + input;
    // The cases cover the same name, another spelling of the path, a hard and a symbolic link, a
    // database known just from the DATABASE keyword, the fixed log file name, and a name given
    // inside the input. Comparing names as text would miss the path and link cases, so the program
    // has to compare the files themselves.
    const guard_case cases[] = {
        {"output named as the input",
         {"in.dat", "in.dat", "db.dat"},
         input,
         "in.dat",
         "File in.dat is the input file of this run; it is not overwritten."},
        {"output named as the database",
         {"in.dat", "db.dat", "db.dat"},
         input,
         "db.dat",
         "File db.dat is the database file of this run; it is not overwritten."},
        {"another path to the input",
         {"in.dat", "./sub/../in.dat", "db.dat"},
         input,
         "in.dat",
         "is the input file of this run; it is not overwritten."},
        {"a hard link to the database",
         {"in.dat", "hard.out", "db.dat"},
         input,
         "db.dat",
         "File hard.out is the database file of this run; it is not overwritten."},
        {"a symbolic link to the input",
         {"in.dat", "soft.out", "db.dat"},
         input,
         "in.dat",
         "File soft.out is the input file of this run; it is not overwritten."},
        {"database named by the DATABASE keyword",
         {"in.dat", "db.dat"},
         "DATABASE db.dat\n" + input,
         "db.dat",
         "File db.dat is the database file of this run; it is not overwritten."},
        {"the log file is the input",
         {"vorlian.log", "out.txt", "db.dat"},
         input,
         "vorlian.log",
         "File vorlian.log is the input file of this run; it is not overwritten."},
        {"selected output named as the input",
         {"in.dat", "out.txt", "db.dat"},
         selected,
         "in.dat",
         "File in.dat is the input file of this run; it is not overwritten."},
    };
    // The folder must exist for "./sub/../in.dat" to resolve.
    ASSERT_EQ(0, mkdir(path("sub").c_str(), 0755));
    ASSERT_EQ(0, link(path("db.dat").c_str(), path("hard.out").c_str()));
    // The target is relative to the folder of the link. in.dat does not exist yet; the loop writes
    // it before the program runs.
    ASSERT_EQ(0, symlink("in.dat", path("soft.out").c_str()));
    for (const guard_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input_name = c.args[0];
        write_file(path(input_name), c.input);
        // Taken after the input is written and before the run, so the comparison below shows any
        // change the program made, including truncation to nothing.
        const std::string before = file(c.kept);
        const child_run run = run_program_in(dir, c.args, "", {}, 10.0);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(1, run.exit_code);
        EXPECT_EQ(before, file(c.kept));
        EXPECT_NE(std::string::npos, run.stderr_text.find(c.message)) << run.stderr_text;
    }
}

TEST_F(Program, AFileThatCannotBeWrittenFailsTheRun) {
    // /dev/full accepts the open and fails every write with ENOSPC.
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not available here";
    }
    const std::string solution = "SOLUTION 1\n    pH 7\nEND\n";
    struct full_case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        const char* message;
    };
    const full_case cases[] = {
        {"output file",
         {"in.dat", "/dev/full", "db.dat"},
         solution,
         "ERROR: Error writing file, /dev/full.\n"},
        {"selected output",
         {"in.dat", "out.txt", "db.dat"},
         "SELECTED_OUTPUT\n    -file /dev/full\n" + solution,
         "ERROR: Error writing file, /dev/full.\n"},
        {"log file",
         {"in.dat", "out.txt", "db.dat"},
         "KNOBS\n    -logfile\n" + solution,
         "ERROR: Error writing file, vorlian.log.\n"},
    };
    // The log file has a fixed name that no argument can change, so a link under that name directs
    // its writes to the full device. It stays in place for all three cases, while just the last
    // one switches the log on.
    ASSERT_EQ(0, symlink("/dev/full", path("vorlian.log").c_str()));
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path("in.dat"), c.input);
        const child_run run = run_program_in(dir, c.args, "", {}, 10.0);
        ASSERT_FALSE(run.timed_out);
        // The calculation itself is ordinary; the exit code has to come from the failed write.
        EXPECT_EQ(1, run.exit_code) << run.stderr_text;
        EXPECT_NE(std::string::npos, run.stderr_text.find(c.message)) << run.stderr_text;
    }
}

// ---- Help, version, standard streams, the DATABASE keyword's folder ----

TEST_F(Program, HelpAndVersionAnswerAndExitZero) {
    const child_run help = run_program_in(dir, {"--help"});
    EXPECT_EQ(0, help.exit_code);
    EXPECT_EQ(0u, help.stdout_text.find("Usage: vorlian [input [output [database [console]]]]"));
    for (const char* part : {"VORLIAN_DATABASE", "vorlian.dat", "man vorlian", "standard input"}) {
        EXPECT_NE(std::string::npos, help.stdout_text.find(part)) << part;
    }
    // "--help" must not be taken for an input name, from which an output name "--help.out" would
    // be derived.
    EXPECT_FALSE(file_exists(path("--help.out")));
    const child_run version =
        run_program_in(dir, {"--version"}, "", {{"VORLIAN_DATABASE", "db.dat"}});
    EXPECT_EQ(0, version.exit_code);
    // The comparison is exact, so the version answer consists of two lines. The database shown is
    // the one a run without a database argument would take, here from the environment.
    EXPECT_EQ("vorlian 2.8\nDatabase: db.dat\n", version.stdout_text);
    const child_run missing =
        run_program_in(dir, {"--version"}, "", {{"VORLIAN_DATABASE", "none.dat"}});
    // A missing database is noted in the text, and the question about the version is still
    // answered.
    EXPECT_EQ("vorlian 2.8\nDatabase: none.dat (not found)\n", missing.stdout_text);
}

TEST_F(Program, DashReadsStandardInputAndWritesStandardOutput) {
    const child_run run =
        run_program_in(dir, {"-", "-"}, "DATABASE db.dat\nstray\nTITLE from a pipe\nEND\n");
    EXPECT_EQ(0, run.exit_code) << run.stderr_text;
    EXPECT_EQ(0u, run.stdout_text.find(file_names("-", "-", "db.dat")));
    EXPECT_NE(std::string::npos, run.stdout_text.find(" from a pipe\n"));
    EXPECT_NE(std::string::npos, run.stdout_text.find("\tat line 2 of standard input: stray\n"));
    // The console stays on standard error.
    EXPECT_EQ(std::string::npos, run.stderr_text.find("Reading input data"));
    EXPECT_NE(std::string::npos, run.stderr_text.find("End of Run."));
    // Neither the dash nor a name derived from it may turn up as a file.
    EXPECT_FALSE(file_exists(path("-")));
    EXPECT_FALSE(file_exists(path("-.out")));
}

TEST_F(Program, DatabaseKeywordNameIsFoundBesideTheInput) {
    ASSERT_EQ(0, mkdir(path("runs").c_str(), 0755));
    write_file(path("runs/own.dat"), spine_database());
    write_file(path("runs/in.dat"), "DATABASE own.dat\nTITLE t\nEND\n");
    // From the folder above, the name is not in the current folder but beside the input.
    const child_run above = run_program_in(dir, {"runs/in.dat", "above.out"});
    EXPECT_EQ(0, above.exit_code) << above.stderr_text;
    EXPECT_EQ(0u, file("above.out").find(file_names("runs/in.dat", "above.out", "runs/own.dat")));
    // From the input's own folder it is found in the current folder, as written.
    const child_run inside = run_program_in(path("runs"), {"in.dat", "inside.out"});
    EXPECT_EQ(0, inside.exit_code) << inside.stderr_text;
    EXPECT_EQ(0u, file("runs/inside.out").find(file_names("in.dat", "inside.out", "own.dat")));
    // A file of that name in the current folder comes first.
    write_file(path("own.dat"), spine_database());
    // Now both folders hold an own.dat. The header must show the plain name, which means that the
    // current folder is tried before the folder of the input.
    const child_run here = run_program_in(dir, {"runs/in.dat", "here.out"});
    EXPECT_EQ(0u, file("here.out").find(file_names("runs/in.dat", "here.out", "own.dat")));
}

}  // namespace
}  // namespace vorlian
