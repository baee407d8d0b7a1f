// The engine: loading a database once, repeated runs equal to console runs, the selected-output
// table in memory, errors as a status, and one engine per process.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "engine/engine.h"

namespace vorlian {
namespace {

// Runs the test body in a new empty folder, so that files written (or not) can be seen.
class in_scratch_folder : public ::testing::Test {
protected:
    void SetUp() override {
        char scratch[] = "/tmp/vorlian_engine_XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        folder = scratch;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
    std::filesystem::path folder;
    std::filesystem::path previous;
};

engine_handle new_engine() {
    std::string error;
    engine_handle e = create_engine(error);
    EXPECT_NE(e, nullptr) << error;
    return e;
}

// The column of that heading; -1 when absent.
int column(const selected_table& t, const std::string& heading) {
    for (std::size_t c = 0; c < t.headings.size(); ++c) {
        if (t.headings[c] == heading) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

double number_at(const selected_table& t, const std::size_t row, const std::string& heading) {
    const int c = column(t, heading);
    if (c < 0 || row >= t.rows.size()) {
        ADD_FAILURE() << "no cell " << heading << " in row " << row;
        return NAN;
    }
    const selected_value& v = t.rows[row][static_cast<std::size_t>(c)];
    EXPECT_EQ(v.kind, selected_number) << heading;
    return v.number;
}

// Sodium chloride water at a given pH: the analysis fixes pH and the totals, so the table
// must give them back whatever the speciation finds.
const char* const nacl_input =
    "SOLUTION 1\n"
    "    units mmol/kgw\n"
    "    pH 7.25\n"
    "    Na 10\n"
    "    Cl 10\n"
    "SELECTED_OUTPUT\n"
    "    -totals Na Cl\n"
    "    -water true\n"
    "END\n";

using EngineRun = in_scratch_folder;

TEST_F(EngineRun, SelectedOutputWithoutFileFillsTheTableAndWritesNoFile) {
    const engine_handle e = new_engine();
    const run_result loaded = load_database_file(*e, source_path("tests/data/test.dat"));
    ASSERT_EQ(loaded.status, engine_complete) << loaded.output;
    EXPECT_NE(loaded.output.find("Reading data base."), std::string::npos);

    const run_result r = run_input_text(*e, nacl_input);
    ASSERT_EQ(r.status, engine_complete) << r.output;
    EXPECT_FALSE(exists("selected.out"));
    EXPECT_FALSE(exists("vorlian.log"));
    const selected_table& t = r.selected;
    const std::vector<std::string> expected = {"sim", "state", "soln",     "dist_x", "time", "step",
                                               "pH",  "pe",    "mass_H2O", "Na",     "Cl"};
    EXPECT_EQ(t.headings, expected);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][1].kind, selected_text);
    EXPECT_EQ(t.rows[0][1].text, "i_soln");
    // Given in the analysis: the numbers come back unrounded (the file has 5 digits).
    expect_close(7.25, number_at(t, 0, "pH"), 1e-12);
    expect_close(1.0, number_at(t, 0, "mass_H2O"), 1e-12);
    // Totals after speciation meet the analysis within the mass-balance convergence tolerance.
    expect_close(0.010, number_at(t, 0, "Na"), 1e-8);
    expect_close(0.010, number_at(t, 0, "Cl"), 1e-8);
    expect_close(1.0, number_at(t, 0, "sim"), 0.0);
    EXPECT_NE(r.output.find("Reading input data for simulation 1."), std::string::npos);
    EXPECT_NE(r.output.find("End of run."), std::string::npos);
}

TEST_F(EngineRun, SelectedOutputFileIsWrittenWhenTheInputNamesOne) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    std::string input = nacl_input;
    input.insert(input.find("    -totals"), "    -file mine.sel\n");
    const run_result r = run_input_text(*e, input);
    ASSERT_EQ(r.status, engine_complete) << r.output;
    EXPECT_EQ(r.selected.rows.size(), 1u);
    const std::string file = read_file((folder / "mine.sel").string());
    EXPECT_EQ(file.substr(0, 13), "         sim\t");
    EXPECT_EQ(count_of(file, "\n"), 2);
    EXPECT_FALSE(exists("selected.out"));
}

// Heading lines of later SELECTED_OUTPUT blocks map onto the table's columns by name; new
// names add columns, cells a row does not have are missing, PUNCH texts are texts, and PUNCH
// items beyond the headings get positional columns.
TEST_F(EngineRun, TableColumnsFollowEveryHeadingLine) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const run_result r = run_input_text(*e,
                                        "SOLUTION 1\n    pH 6.5\n"
                                        "SELECTED_OUTPUT\n    -reset false\n    -ph true\nEND\n"
                                        "SOLUTION 2\n    pH 7.5\n"
                                        "SELECTED_OUTPUT\n    -reset false\n    -ph true\n"
                                        "    -totals Na Na\n"
                                        "USER_PUNCH\n    -headings label\n"
                                        "    10 PUNCH \"two\", 2.5\nEND\n");
    ASSERT_EQ(r.status, engine_complete) << r.output;
    const selected_table& t = r.selected;
    const std::vector<std::string> expected = {"pH", "Na", "Na", "label", "column_5"};
    EXPECT_EQ(t.headings, expected);
    ASSERT_EQ(t.rows.size(), 2u);
    expect_close(6.5, t.rows[0][0].number, 1e-12);
    for (std::size_t c = 1; c < t.headings.size(); ++c) {
        EXPECT_EQ(t.rows[0][c].kind, selected_missing) << c;
    }
    expect_close(7.5, t.rows[1][0].number, 1e-12);
    EXPECT_EQ(t.rows[1][1].kind, selected_number);
    EXPECT_EQ(t.rows[1][2].kind, selected_number);
    EXPECT_EQ(t.rows[1][3].kind, selected_text);
    EXPECT_EQ(t.rows[1][3].text, "two");
    EXPECT_EQ(t.rows[1][4].kind, selected_number);
    EXPECT_DOUBLE_EQ(t.rows[1][4].number, 2.5);
}

TEST_F(EngineRun, InputFilesAndTheDatabaseLine) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const run_result missing = run_input_file(*e, "no/such/input.dat");
    EXPECT_EQ(missing.status, engine_stopped);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].text, "Can't open file, no/such/input.dat.");
    // A DATABASE line on top is accepted: the engine keeps the database it loaded.
    const std::string path = write_temp_file(std::string("DATABASE other.dat\n") + nacl_input);
    const run_result r = run_input_file(*e, path);
    EXPECT_EQ(r.status, engine_complete) << r.output;
    EXPECT_EQ(r.selected.rows.size(), 1u);
}

// The log file is written only when the input turns it on.
TEST_F(EngineRun, LogFileOnlyWhenTheInputAsksForIt) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const std::string warned = "SOLUTION 1\n    pH 7\n    Xx 1\nEND\n";
    ASSERT_EQ(run_input_text(*e, warned).status, engine_complete);
    EXPECT_FALSE(exists("vorlian.log"));
    ASSERT_EQ(run_input_text(*e, "KNOBS\n    -logfile true\n" + warned).status, engine_complete);
    EXPECT_NE(read_file((folder / "vorlian.log").string()).find("WARNING: Could not find element"),
              std::string::npos);
}

TEST_F(EngineRun, RunningTwiceGivesTheSameResults) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const run_result first = run_input_text(*e, nacl_input);
    // A different calculation between the two must leave nothing behind.
    const run_result other = run_input_text(
        *e, "SOLUTION 5\n  pH 3\n  Ca 2\n  Cl 4\nEQUILIBRIUM_PHASES 5\n  Calcite 0 1\nEND\n");
    ASSERT_EQ(other.status, engine_complete) << other.output;
    const run_result second = run_input_text(*e, nacl_input);
    EXPECT_EQ(first.output, second.output);
    ASSERT_EQ(first.selected.rows.size(), second.selected.rows.size());
    for (std::size_t c = 0; c < first.selected.headings.size(); ++c) {
        EXPECT_EQ(first.selected.rows[0][c].number, second.selected.rows[0][c].number)
            << first.selected.headings[c];
    }
}

TEST_F(EngineRun, DatabaseDataRedefinedByAnInputLastOnlyForThatRun) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const run_result plain = run_input_text(*e, nacl_input);
    // A new aqueous complex takes sodium and chloride into NaCl (log K 5 makes it dominant).
    const std::string with_complex =
        std::string("SOLUTION_SPECIES\nNa+ + Cl- = NaCl\n    log_k 5.0\n") + nacl_input;
    const run_result changed = run_input_text(*e, with_complex);
    ASSERT_EQ(changed.status, engine_complete) << changed.output;
    EXPECT_NE(changed.output, plain.output);
    const run_result again = run_input_text(*e, nacl_input);
    EXPECT_EQ(again.output, plain.output);
}

// An element an input adds to the database is gone in the next run.
TEST_F(EngineRun, ElementAddedByAnInputIsGoneInTheNextRun) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const std::string solution = "SOLUTION 1\n    pH 7\n    Xx 1\nEND\n";
    const auto warned_about_xx = [](const run_result& r) {
        for (const engine_message& m : r.warnings) {
            if (m.text.find("Could not find element in database, Xx.") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(warned_about_xx(run_input_text(*e, solution)));
    const run_result defined =
        run_input_text(*e,
                       "SOLUTION_MASTER_SPECIES\nXx    Xx+    0.0    Xx    50.0\n"
                       "SOLUTION_SPECIES\nXx+ = Xx+\n    log_k 0.0\n" +
                           solution);
    ASSERT_EQ(defined.status, engine_complete) << defined.output;
    EXPECT_FALSE(warned_about_xx(defined));
    EXPECT_TRUE(warned_about_xx(run_input_text(*e, solution)));
}

// The consistency pass skips the database part while no database block was read since it
// last ran; a block read in a later simulation of the same run must take effect there.
TEST_F(EngineRun, DatabaseBlockInALaterSimulationTakesEffect) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const std::string solution = "SOLUTION 1\n    units mmol/kgw\n    pH 7\n    Na 10\n    Cl 10\n";
    const run_result r = run_input_text(
        *e, solution + "SELECTED_OUTPUT\n    -molalities Na+\nEND\n" +
                "SOLUTION_SPECIES\nNa+ + Cl- = NaCl\n    log_k 5.0\nEND\n" + solution + "END\n");
    ASSERT_EQ(r.status, engine_complete) << r.output;
    ASSERT_EQ(r.selected.rows.size(), 2u);
    // Without the complex nearly all sodium is Na+; with K = 1e5 for Na+ + Cl- = NaCl the
    // free ions satisfy m(Na+) m(Cl-) g^2 = m(NaCl) / 1e5, about 0.01 / 1e5: m(Na+) near 3e-4.
    const double free_before = number_at(r.selected, 0, "m_Na+");
    const double free_after = number_at(r.selected, 1, "m_Na+");
    expect_close(0.01, free_before, 0.05);
    EXPECT_LT(free_after, 1e-3);
    EXPECT_GT(free_after, 1e-4);
}

// The Pitzer parameters are database data too: they stay loaded across runs, and every run
// equals a console run.
TEST_F(EngineRun, PitzerDatabaseRunsEqualConsoleRuns) {
    const std::string database = source_path("database/vorlian_pitzer.dat");
    if (!std::filesystem::exists(database)) {
        GTEST_SKIP() << "no Pitzer database in this tree";
    }
    const std::string input =
        "SOLUTION 1\n    units mol/kgw\n    pH 7\n    Na 6\n    Cl 6\n"
        "SELECTED_OUTPUT\n    -activities H2O\nEND\n";
    const program_run console = run_vorlian(input, read_file(database));
    ASSERT_EQ(console.exit_code, 0) << console.screen;
    const std::string names =
        "   Input file: input\n  Output file: output\nDatabase file: db.dat\n\n";
    const engine_handle e = new_engine();
    const run_result load = load_database_file(*e, database);
    ASSERT_EQ(load.status, engine_complete);
    double first = NAN;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const run_result r = run_input_text(*e, input);
        EXPECT_EQ(names + load.output + r.output, console.output);
        ASSERT_EQ(r.selected.rows.size(), 1u);
        // Water activity of 6 mol/kg NaCl at 25 C: 0.7598 (Robinson and Stokes), log10
        // -0.1193; 0.002 in log allows for the fit of the parameters.
        const double la_water = number_at(r.selected, 0, "la_H2O");
        expect_close(-0.1193, la_water, 0.0, 0.002);
        // Later runs start from the same state as the first, so they give its very number.
        if (run == 0) {
            first = la_water;
        }
        EXPECT_EQ(la_water, first);
    }
}

TEST_F(EngineRun, StoppingErrorIsAStatusAndTheEngineGoesOn) {
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const run_result bad = run_input_text(*e, "SOLUTION 1\n  pH seven\nEND\n");
    EXPECT_EQ(bad.status, engine_stopped);
    ASSERT_FALSE(bad.errors.empty());
    ASSERT_EQ(bad.errors.size(), 2u);
    EXPECT_EQ(bad.errors[0].text, "Concentration data error for pH in solution input.");
    EXPECT_EQ(bad.errors[0].file, "<input>");
    EXPECT_EQ(bad.errors[0].line, 2);
    EXPECT_NE(bad.errors[0].location.find("pH seven"), std::string::npos);
    EXPECT_EQ(bad.errors[1].text, "Calculations terminating due to input errors.");
    // The first is about line 2 of the input text, the second about the simulation as a whole.
    EXPECT_EQ(bad.errors[0].file, "<input>");
    EXPECT_EQ(bad.errors[0].line, 2);
    EXPECT_EQ(bad.errors[1].line, 0);
    EXPECT_NE(bad.output.find("Stopping."), std::string::npos);
    const run_result good = run_input_text(*e, nacl_input);
    EXPECT_EQ(good.status, engine_complete) << good.output;
    EXPECT_TRUE(good.errors.empty());
    EXPECT_EQ(good.selected.rows.size(), 1u);
}

// A run whose output cannot be written fails; the failure belongs to that run only, so the
// next run, with files that can be written, succeeds.
TEST_F(EngineRun, AFailedWriteFailsOnlyItsOwnRun) {
    // /dev/full accepts the open and fails every write with ENOSPC.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not available here";
    }
    const engine_handle e = new_engine();
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    std::string full_selected = nacl_input;
    full_selected.insert(full_selected.find("    -totals"), "    -file /dev/full\n");
    struct full_case {
        const char* what;
        bool full_output;   // the output stream is /dev/full
        std::string input;  // the run's input
    };
    const full_case cases[] = {
        {"output file", true, nacl_input},
        {"selected-output file", false, full_selected},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.what);
        engine_streams streams;
        FILE* const full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        if (c.full_output) {
            streams.output = full;
        }
        FILE* const input = std::fopen("in.dat", "w+");
        ASSERT_NE(input, nullptr);
        std::fputs(c.input.c_str(), input);
        std::rewind(input);
        const run_result bad = run_input_stream(*e, input, "in.dat", streams);
        std::fclose(input);
        std::fclose(full);
        EXPECT_EQ(bad.status, engine_stopped) << bad.output;
        if (!c.full_output) {
            EXPECT_NE(bad.output.find("ERROR: Error writing file, /dev/full."), std::string::npos)
                << bad.output;
        }
        const run_result good = run_input_text(*e, nacl_input);
        EXPECT_EQ(good.status, engine_complete) << good.output;
        EXPECT_TRUE(good.errors.empty());
        EXPECT_EQ(good.selected.rows.size(), 1u);
    }
}

TEST_F(EngineRun, WithoutADatabaseRunsFailClearly) {
    const engine_handle e = new_engine();
    const run_result none = run_input_text(*e, nacl_input);
    EXPECT_EQ(none.status, engine_stopped);
    ASSERT_EQ(none.errors.size(), 1u);
    const run_result missing = load_database_file(*e, "no/such/database.dat");
    EXPECT_EQ(missing.status, engine_stopped);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].text, "Can't open file, no/such/database.dat.");
    const run_result broken = load_database_text(*e, "SOLUTION_SPECIES\nH+ = H+\n  log_k xyz\n");
    EXPECT_EQ(broken.status, engine_stopped);
    EXPECT_EQ(run_input_text(*e, nacl_input).status, engine_stopped);
    // A good load makes the engine usable again.
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    EXPECT_EQ(run_input_text(*e, nacl_input).status, engine_complete);
}

// A caller running untrusted input lowers the largest count a run may ask for; every run
// gets that limit again, and the limit never rises above the program's own.
TEST_F(EngineRun, CountLimitBoundsEveryRun) {
    std::string error;
    engine_options options;
    options.count_limit = 5;
    const engine_handle e = create_engine(error, options);
    ASSERT_NE(e, nullptr) << error;
    ASSERT_EQ(load_database_file(*e, source_path("tests/data/test.dat")).status, engine_complete);
    const std::string column = "SOLUTION 0-4\nEND\nTRANSPORT\n  -cells 6\n  -shifts 1\nEND\n";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const run_result r = run_input_text(*e, column);
        EXPECT_EQ(r.status, engine_stopped);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0].text,
                  "TRANSPORT -cells: 6 is out of range; expected an integer from 0 to 5.");
    }
    const run_result fits =
        run_input_text(*e, "SOLUTION 0\nSOLUTION 1-5\nEND\nTRANSPORT\n  -cells 5\nEND\n");
    EXPECT_EQ(fits.status, engine_complete) << fits.output;
}

TEST(EngineCount, ASecondEngineIsRefusedWhileTheFirstLives) {
    std::string error;
    engine_handle first = create_engine(error);
    ASSERT_NE(first, nullptr);
    const engine_handle second = create_engine(error);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(error.find("one engine"), std::string::npos) << error;
    first.reset();
    const engine_handle third = create_engine(error);
    EXPECT_NE(third, nullptr) << error;
}

// Every example through one engine per database, in two orders, gives what the console
// program writes for it (after the console's three file-name lines).
TEST_F(EngineRun, ExamplesInSequenceEqualConsoleRuns) {
    struct example {
        std::string name;      // file name in examples/
        std::string database;  // database path
        std::string input;     // the example as run (its DATABASE line made a comment)
        std::string console;   // console output without the file-name lines
    };
    std::vector<example> examples;
    for (const auto& entry : std::filesystem::directory_iterator(source_path("examples"))) {
        if (entry.path().extension() != ".dat") {
            continue;
        }
        example ex;
        ex.name = entry.path().filename().string();
        std::string text = read_file(entry.path().string());
        // An example names a database other than the default with a DATABASE keyword on its
        // first line, relative to its folder. Both runs here are given the database
        // themselves, so the line becomes a comment (keeping the line numbers).
        const std::string mark = "DATABASE ";
        ex.database = source_path("database/vorlian.dat");
        if (text.rfind(mark, 0) == 0) {
            const std::string db = text.substr(mark.size(), text.find('\n') - mark.size());
            ex.database = source_path("examples/" + db);
            text = "#" + text.substr(text.find('\n'));
        }
        ex.input = text;
        const program_run run = run_vorlian(text, read_file(ex.database));
        ASSERT_EQ(run.exit_code, 0) << ex.name;
        const std::string names =
            "   Input file: input\n  Output file: output\nDatabase file: db.dat\n\n";
        ASSERT_EQ(run.output.rfind(names, 0), 0u) << ex.name;
        ex.console = run.output.substr(names.size());
        examples.push_back(ex);
    }
    ASSERT_GE(examples.size(), 10u);
    std::sort(examples.begin(), examples.end(),
              [](const example& a, const example& b) { return a.database < b.database; });
    for (const bool reversed : {false, true}) {
        std::vector<example> order = examples;
        if (reversed) {
            std::stable_sort(order.begin(), order.end(), [](const example& a, const example& b) {
                return a.database < b.database;
            });
            std::reverse(order.begin(), order.end());
        }
        const engine_handle e = new_engine();
        std::string loaded_database;
        std::string database_output;
        for (const example& ex : order) {
            SCOPED_TRACE(ex.name + (reversed ? " (reversed order)" : ""));
            if (ex.database != loaded_database) {
                const run_result load = load_database_text(*e, read_file(ex.database), ex.database);
                ASSERT_EQ(load.status, engine_complete);
                loaded_database = ex.database;
                database_output = load.output;
            }
            const run_result r = run_input_text(*e, ex.input, ex.name);
            EXPECT_EQ(r.status, engine_complete);
            EXPECT_TRUE(database_output + r.output == ex.console)
                << "engine output differs from the console's";
        }
    }
}

}  // namespace
}  // namespace vorlian
