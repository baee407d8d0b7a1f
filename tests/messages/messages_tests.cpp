// Tests of the message channels: errors, warnings and the warnings limit, headings, the
// centred heading and the status line.
#include <csignal>
#include <cstdio>
#include <string>

#include "gtest/gtest.h"

#include "common/common.h"
#include "driver/driver.h"
#include "messages/messages.h"
#include "settings/settings.h"

namespace vorlian {
namespace {

using Messages = fresh_state;

// The prefix and the line end come from report_error itself. The count stays 0, so a caller that
// wants the message counted as an input error has to raise input_error_count on its own.
TEST_F(Messages, ReportErrorWritesBothStreamsAndCountsNothing) {
    capture_output out;
    report_error("Unknown option.");
    EXPECT_EQ("ERROR: Unknown option.\n", out.text());
    EXPECT_EQ("ERROR: Unknown option.\n", out.screen_text());
    EXPECT_EQ(0, input_error_count);
}

// An open status line leaves the cursor at its end, so the screen copy starts with a line break.
// The output file holds no status line and gets the bare message.
TEST_F(Messages, ReportErrorBreaksAnOpenStatusLineOnTheScreenOnly) {
    capture_output out;
    status_line_open = true;
    report_error("x");
    EXPECT_EQ("ERROR: x\n", out.text());
    EXPECT_EQ("\nERROR: x\n", out.screen_text());
}

// Both streams must hold the message and "Stopping." by the time stop_run is thrown, because the
// texts are compared after the exception was caught.
TEST_F(Messages, StoppingErrorWritesStoppingAndThrows) {
    capture_output out;
    EXPECT_THROW(report_error("Can't reopen input file.", true), stop_run);
    EXPECT_EQ("ERROR: Can't reopen input file.\nStopping.\n", out.text());
    EXPECT_EQ("ERROR: Can't reopen input file.\nStopping.\n", out.screen_text());
}

// Null streams are allowed: the message is dropped without a crash, but a stopping error still
// throws, so control never returns to the caller.
TEST_F(Messages, ReportErrorWithoutStreamsIsHarmless) {
    screen = nullptr;
    output_file = nullptr;
    report_error("nowhere to go");
    EXPECT_THROW(report_error("still nowhere", true), stop_run);
}

TEST_F(Messages, WarningsLimitCountsEveryWarning) {
    capture_output out;
    // With a limit of 2 the third warning is counted but written to neither stream: the count is 3
    // and two lines are shown. Warnings also leave the input error count alone.
    pr.warnings = 2;
    report_warning("one");
    report_warning("two");
    report_warning("three");
    EXPECT_EQ(3, warning_count);
    EXPECT_EQ("WARNING: one\nWARNING: two\n", out.text());
    EXPECT_EQ("WARNING: one\nWARNING: two\n", out.screen_text());
    EXPECT_EQ(0, input_error_count);
}

// The limit applies to the output file and the screen only. At limit 0 both warnings still go to
// the log, which makes the log the complete record.
TEST_F(Messages, ZeroWarningsLimitStillFeedsTheLogFile) {
    capture_output out;
    FILE* log = std::tmpfile();
    ASSERT_NE(nullptr, log);
    log_file = log;
    pr_logfile = 1;
    pr.warnings = 0;
    report_warning("quiet one");
    report_warning("quiet two");
    EXPECT_EQ("", out.text());
    EXPECT_EQ("", out.screen_text());
    // The same stream was just written, and C requires a flush or a repositioning before it is
    // read. Rewinding does both and starts at the first byte.
    std::rewind(log);
    char buffer[200] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof(buffer) - 1, log);
    EXPECT_EQ("WARNING: quiet one\nWARNING: quiet two\n", std::string(buffer, got));
    std::fclose(log);
    log_file = nullptr;
}

// Only the switch that belongs to the current program_state counts. In transport with
// transport_warnings off, the warning is silenced although advection_warnings is on; a batch
// reaction shows it with both switches off.
TEST_F(Messages, TransportAndAdvectionWarningSwitches) {
    struct silence_case {
        int state;
        bool transport_on;
        bool advection_on;
        bool shown;
    };
    const silence_case cases[] = {
        {transport, false, true, false},      {transport, true, false, true},
        {advection, true, false, false},      {advection, false, true, true},
        {batch_reaction, false, false, true},
    };
    for (const silence_case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each shown case expects a count of exactly 1, so the count has to start again for each
        // case. Without the reset the second shown case would find 2.
        init_all();
        capture_output out;
        program_state = c.state;
        transport_warnings = c.transport_on;
        advection_warnings = c.advection_on;
        report_warning("cell warning");
        EXPECT_EQ(c.shown ? "WARNING: cell warning\n" : "", out.text());
        // A silenced warning does not use up the limit either.
        EXPECT_EQ(c.shown ? 1 : 0, warning_count);
    }
}

// The frame is as long as the text: 11 dashes for the 11 characters of "End of run.". A blank line
// follows either form, and with pr.headings at 0 even a framed heading adds nothing.
TEST_F(Messages, HeadingsFramedAndUnframed) {
    capture_output out;
    print_heading("End of run.", true);
    print_heading("Plain", false);
    EXPECT_EQ("-----------\nEnd of run.\n-----------\n\nPlain\n\n", out.text());
    pr.headings = 0;
    print_heading("Hidden", true);
    EXPECT_EQ("-----------\nEnd of run.\n-----------\n\nPlain\n\n", out.text());
}

TEST_F(Messages, HeadingsReachTheLogFileWhileItIsOn) {
    capture_output out;
    FILE* log = std::tmpfile();
    log_file = log;
    pr_logfile = 1;
    print_heading("Reading data base.", true);
    std::fflush(log);
    // The position after writing equals the number of bytes in the log, so this checks that the
    // log received as much text as the output file, without comparing the characters.
    EXPECT_EQ(std::ftell(log), static_cast<long>(out.text().size()));
    std::fclose(log);
    log_file = nullptr;
}

TEST_F(Messages, CentredHeadingIs79Characters) {
    struct centre_case {
        std::string text;
        std::string expected;
    };
    const centre_case cases[] = {
        // (79 - 5) / 2 = 37 dashes on the left, the remaining 37 on the right.
        {"Title", std::string(37, '-') + "Title" + std::string(37, '-')},
        // (79 - 6) / 2 = 36 on the left (rounded down), 37 on the right.
        {"Titles", std::string(36, '-') + "Titles" + std::string(37, '-')},
        {"", std::string(79, '-')},
        {std::string(79, 'x'), std::string(79, 'x')},
        {std::string(120, 'y'), std::string(79, 'y')},  // cut, no dashes
    };
    for (const centre_case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each case starts with empty text. The second print below is then
        // expected as a second copy of the same line, although headings are switched off by then.
        capture_output out;
        print_centered_heading(c.text);
        EXPECT_EQ(c.expected + "\n\n", out.text());
        // Independent of -headings.
        pr.headings = 0;
        print_centered_heading(c.text);
        EXPECT_EQ(c.expected + "\n\n" + c.expected + "\n\n", out.text());
        pr.headings = 1;
    }
}

// The status line of one composed message, without the carriage return that rewrites it.
std::string status_fields(const std::string& simulation, const std::string& message,
                          const char spinner) {
    // The columns add up to 79: 15 for the simulation, 27 for the message, 1 for the spinner and
    // 36 blanks. resize pads a short field and cuts a long one, so "Simulation 1." with its 13
    // characters gets two blanks.
    std::string text = simulation;
    text.resize(15, ' ');
    std::string field = message;
    field.resize(27, ' ');
    text += field;
    text += spinner;
    text += std::string(36, ' ');
    return text;
}

// A status-line test on a console taken for a terminal, every update written at once.
class StatusLine : public fresh_state {
protected:
    void SetUp() override {
        // The base class prepares the state first; the two status settings come after it so that
        // they are the ones in force when the test body starts.
        fresh_state::SetUp();
        status_terminal = 1;
        status_interval = 0.0;
    }
};

TEST_F(StatusLine, StatesAreRewrittenInPlaceWithOneCarriageReturn) {
    struct status_case {
        int state;
        int number;
        bool kinetics;
        int count;
        std::string message;
    };
    // The count passed to show_status appears only in the inverse message, as "Models = 12.". The
    // gas phase case expects a blank message field, yet the line is still written with its
    // simulation number.
    const status_case cases[] = {
        {initial_solution, 3, false, 0, "Initial solution 3."},
        {initial_exchange, 2, false, 0, "Initial exchange 2."},
        {initial_surface, 1, false, 0, "Initial surface 1."},
        {initial_gas_phase, 4, false, 0, " "},
        {batch_reaction, 7, false, 0, "Reaction step 7."},
        {inverse, 1, false, 12, "Inverse 1. Models = 12."},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.message);
        init_all();
        // The settings of the fixture are made again after init_all, so that each case runs as a
        // terminal with no waiting time.
        status_terminal = 1;
        status_interval = 0.0;
        capture_output out;
        simulation_number = 2;
        program_state = c.state;
        status_number = c.number;
        status_kinetics = c.kinetics;
        show_status(c.count);
        const std::string line = status_fields("Simulation 2.", c.message, ' ');
        EXPECT_EQ(79u, line.size());
        EXPECT_EQ("\r" + line, out.screen_text());
        EXPECT_TRUE(status_line_open);
        // Nothing has changed since the first call, but the line is written again: with an
        // interval of 0 repeated states are not filtered out.
        show_status(c.count);
        EXPECT_EQ("\r" + line + "\r" + line, out.screen_text());
        EXPECT_EQ("", out.text());
    }
}

TEST_F(StatusLine, WithKineticsHasNoSpinnerColumn) {
    capture_output out;
    simulation_number = 1;
    program_state = batch_reaction;
    status_number = 5;
    status_kinetics = true;
    show_status(0);
    std::string expected = "Simulation 1.";
    expected.resize(15, ' ');
    std::string message = "Kinetic step 5.";
    message.resize(27, ' ');
    // The 37 blanks take the place of the spinner and the 36 blanks after it, so the width stays
    // 15 + 27 + 37 = 79.
    expected += message + std::string(37, ' ');
    EXPECT_EQ("\r" + expected, out.screen_text());
}

TEST_F(StatusLine, AdvectionSpinnerCycles) {
    capture_output out;
    simulation_number = 1;
    program_state = advection;
    status_number = 9;
    std::string expected;
    // The cycle has three characters and moves on with each call, even though the shift number
    // stays 9; the fourth call is back at the slash.
    const char spins[] = {'/', '-', '\\', '/', '-'};
    for (int i = 0; i < 5; ++i) {
        show_status(0);
        expected += "\r" + status_fields("Simulation 1.", "Advection, shift 9.", spins[i]);
    }
    EXPECT_EQ(expected, out.screen_text());
}

TEST_F(StatusLine, ShowsTheStepOfTheLoopInTheBlankField) {
    capture_output out;
    simulation_number = 1;
    program_state = batch_reaction;
    // The second argument is the total shown after "of", and the step comes from status_number at
    // the time of the call. The text ends at column 15 + 27 + 12 = 54 and is padded to 79.
    start_status_loop(1, 500);
    status_number = 7;
    show_status(0);
    std::string expected = "Simulation 1.";
    expected.resize(15, ' ');
    std::string message = "Reaction step 7.";
    message.resize(27, ' ');
    expected += message + "  (7 of 500)";
    expected.resize(79, ' ');
    EXPECT_EQ("\r" + expected, out.screen_text());
}

TEST_F(StatusLine, InitializingTransportTextAndOff) {
    capture_output out;
    // The first text opens a new line instead of returning the carriage, and its 15 characters are
    // padded to 80 columns.
    show_status(0);
    std::string expected = "\nInitializing..." + std::string(80 - 15, ' ');
    EXPECT_EQ(expected, out.screen_text());
    EXPECT_TRUE(status_line_open);

    program_state = transport;
    show_status(0);
    EXPECT_EQ(expected, out.screen_text());  // transport writes its own lines

    // The transport text follows the simulation and the shift; the line covers the 80
    // columns of the previous one.
    simulation_number = 3;
    start_status_loop(1, 40);
    status_number = 2;
    show_status(0, "Transport step   2. Cell   5. (Max. iter   4)");
    // This text has 74 characters, so resize adds 5 blanks here.
    std::string line = "Simulation 3. Shift 2 of 40. Transport step   2. Cell   5. (Max. iter   4)";
    line.resize(79, ' ');  // cut at the width of a terminal that does not tell its own
    expected += "\r" + line;
    EXPECT_EQ(expected, out.screen_text());

    // Switching the status off silences all three calls below, including finish_status_line, even
    // though a status line is still open from before.
    pr.status = 0;
    program_state = batch_reaction;
    show_status(0);
    show_status(0, "hidden");
    finish_status_line();
    EXPECT_EQ(expected, out.screen_text());
}

// The first state is written at once and the next 49 fall within the hour, so they are held back.
// finish_status_line then writes the latest one, step 50, before "Done.", which is padded to 79
// columns.
TEST_F(StatusLine, AtMostOneLinePerIntervalAndTheLastStateIsShownAtTheEnd) {
    status_interval = 3600.0;
    capture_output out;
    simulation_number = 1;
    program_state = batch_reaction;
    for (int step = 1; step <= 50; ++step) {
        status_number = step;
        show_status(0);
    }
    const std::string first = "\r" + status_fields("Simulation 1.", "Reaction step 1.", ' ');
    EXPECT_EQ(first, out.screen_text());
    finish_status_line();
    const std::string last = "\r" + status_fields("Simulation 1.", "Reaction step 50.", ' ');
    EXPECT_EQ(first + last + "\nDone." + std::string(74, ' ') + "\n", out.screen_text());
}

// Without a terminal show_status neither writes nor opens a line. The warning therefore needs no
// line break before it, and "Done." comes without padding.
TEST_F(StatusLine, WithoutATerminalOnlyTheFinalLineIsWritten) {
    status_terminal = 0;
    capture_output out;
    show_status(0);
    simulation_number = 1;
    program_state = transport;
    for (int step = 1; step <= 20; ++step) {
        status_number = step;
        show_status(0, "Transport step");
    }
    EXPECT_EQ("", out.screen_text());
    EXPECT_FALSE(status_line_open);
    report_warning("w");
    EXPECT_EQ("WARNING: w\n", out.screen_text());
    finish_status_line();
    EXPECT_EQ("WARNING: w\nDone.\n", out.screen_text());
}

TEST_F(Messages, HeadingsAndCheckpointsReachTheFileAtOnce) {
    // A buffered output file, as the program opens it, read back through a second stream.
    const std::string path = write_temp_file("");
    FILE* const buffered = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, buffered);
    // The 65536-byte buffer is far larger than the text of this test, so only a flush can bring
    // the text to the file. setvbuf has to be called before the first write to the stream.
    std::setvbuf(buffered, nullptr, _IOFBF, 1 << 16);
    FILE* const saved = output_file;
    output_file = buffered;
    std::fprintf(output_file, "results\n");
    // The empty file shows that the text is still in the buffer; otherwise the checks below would
    // pass without any flush.
    EXPECT_EQ("", read_file(path));
    print_heading("Reaction step 1.", false);
    EXPECT_EQ("results\nReaction step 1.\n\n", read_file(path));
    std::fprintf(output_file, "more\n");
    output_checkpoint();
    EXPECT_EQ("results\nReaction step 1.\n\nmore\n", read_file(path));
    std::fprintf(output_file, "and a warning\n");
    report_warning("w");
    EXPECT_EQ("results\nReaction step 1.\n\nmore\nand a warning\nWARNING: w\n", read_file(path));
    // The old stream is put back before the close, so output_file never points to a closed stream.
    output_file = saved;
    std::fclose(buffered);
    std::remove(path.c_str());
}

TEST_F(Messages, ASignalStopsTheRunAtTheNextCheckpoint) {
    capture_output out;
    catch_stop_signals();
    // raise returns only after the handler has run, so stop_signal can be checked on the next
    // line.
    std::raise(SIGTERM);  // the handler only records it
    EXPECT_EQ(SIGTERM, stop_signal);
    EXPECT_EQ("", out.text());
    // The checkpoint turns the recorded signal into a stopping error and clears it, so a later
    // checkpoint does not stop for the same signal.
    EXPECT_THROW(output_checkpoint(), stop_run);
    EXPECT_EQ(0, stop_signal);
    const std::string text = out.text();
    EXPECT_NE(std::string::npos, text.find("ERROR: Run stopped by signal 15 (SIGTERM)")) << text;
    // "Stopping." and its line end are 10 characters. The size is tested first because the
    // subtraction would wrap around on a shorter text.
    EXPECT_TRUE(text.size() >= 10 && text.substr(text.size() - 10) == "Stopping.\n") << text;
    // The handler was reset by the first signal: nothing is left installed.
    struct sigaction current {};
    // A null new action only asks for the current one and changes nothing.
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(SIG_DFL, current.sa_handler);
}

}  // namespace
}  // namespace vorlian
