// Tests of the control blocks TITLE (COMMENT), KNOBS (DEBUG) and PRINT, read through the
// simulation reader as the program reads them.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"

namespace vorlian {
namespace {

// Reads `text` as one simulation; output and screen go to `out`.
void read_text(const std::string& text) {
    use_input_text(text);
    // One call reads one simulation, up to END or the end of the text. A text that holds two
    // simulations needs a second read_simulation, as SettingsLastAcrossSimulations shows.
    read_simulation();
}

// Every PRINT setting, in declaration order, for comparing whole sets of switches.
std::vector<double> all_switches(const print_switches& p) {
    std::vector<double> values;
    // The list is kept by hand. A switch added to print_switches must be added here too, or the
    // whole-set comparisons below will not notice when it changes. A failed comparison shows
    // positions, not names: index 0 is gas_phase, 21 is warnings and 24 is isotope_alphas.
    for (const int flag : {p.gas_phase,
                           p.pp_assemblage,
                           p.surface,
                           p.exchange,
                           p.totals,
                           p.eh,
                           p.species,
                           p.saturation_indices,
                           p.reaction,
                           p.mix,
                           p.use,
                           p.punch,
                           p.status,
                           p.inverse,
                           p.kinetics,
                           p.dump,
                           p.user_print,
                           p.s_s_assemblage,
                           p.headings,
                           p.user_graph,
                           p.echo_input,
                           p.warnings,
                           p.initial_isotopes,
                           p.isotope_ratios,
                           p.isotope_alphas}) {
        values.push_back(flag);
    }
    // censor is a double and cannot join the int list, so it goes last, at index 25. It is also
    // why the vector holds doubles; the int values convert exactly, so comparing with == is sound.
    values.push_back(p.censor);
    return values;
}

using TitleBlock = fresh_state;

TEST_F(TitleBlock, JoinsLinesAndKeepsTheBlankAfterTheKeyword) {
    struct title_case {
        const char* text;
        const char* title;
    };
    // The rest of the keyword line is the first title line, unless it is blank. " Column
    // experiment" and "  with a second line" are joined by a newline with their leading blanks
    // kept, while "TITLE   " adds nothing. A '#' comment is cut off but the blank before it stays,
    // giving " x ". Lines that start with '-' or a digit are plain title text here.
    const title_case cases[] = {
        {"TITLE\nfirst line\nsecond line\nEND\n", "first line\nsecond line"},
        {"TITLE Column experiment\nEND\n", " Column experiment"},
        {"TITLE Column experiment\n  with a second line\n",
         " Column experiment\n  with a second line"},
        {"TITLE\nEND\n", ""},
        {"TITLE   \nEND\n", ""},
        {"COMMENT just a note\n", " just a note"},
        {"title x # comment\n-not an option\n  1 2 3 # more\n", " x \n-not an option\n  1 2 3 "},
        {"TITLE\n\n  \nonly line\n\nEND\n", "only line"},  // blank lines never reach the title
        {"TITLE a;b;c\n", " a\nb\nc"},                     // ';' splits into lines
    };
    for (const title_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture is set up once per test, not once per row, so each row resets the state
        // itself. Otherwise a title or error count left by the row before could make this one pass
        // or fail.
        init_all();
        capture_output out;
        read_text(c.text);
        // "TITLE" with no text must give an empty title, not a missing one. The assertion also
        // stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(title.has_value());
        EXPECT_EQ(c.title, *title);
        EXPECT_EQ(0, input_error_count);
    }
}

TEST_F(TitleBlock, ALaterTitleReplacesTheEarlierOne) {
    capture_output out;
    // Both blocks belong to one simulation. Joining them would give " first\n second"; the
    // expected " second" shows that the later block starts afresh.
    read_text("TITLE first\nTITLE second\nEND\n");
    EXPECT_EQ(" second", *title);
}

using KnobsBlock = fresh_state;

TEST_F(KnobsBlock, DefaultsAreTheDocumentedValues) {
    // The tables below rely on these defaults: a row whose value is refused expects 100
    // iterations, a step size of 100, a pe step size of 10 or a convergence tolerance of 1e-8.
    EXPECT_EQ(100, itmax);
    EXPECT_DOUBLE_EQ(1e-15, ineq_tol);
    EXPECT_DOUBLE_EQ(100.0, step_size);
    EXPECT_DOUBLE_EQ(10.0, pe_step_size);
    EXPECT_DOUBLE_EQ(1.0, pp_scale);
    EXPECT_DOUBLE_EQ(1e-8, convergence_tolerance);
    // One sum covers eight on/off settings, each expected to be 0. A failure tells that something
    // is on, but not which.
    EXPECT_EQ(0, diagonal_scale + debug_model + debug_prep + debug_set + debug_inverse +
                     pr_logfile + debug_diffuse_layer + delay_mass_water);
}

TEST_F(KnobsBlock, OptionsAndAbbreviationsSetTheirSettings) {
    struct int_case {
        const char* option;
        int* setting;
        int expected;
    };
    // Each row keeps the address of a global setting, so the check after the read sees the current
    // value even though init_all has reset it in between. Where a short form fits several options,
    // the first in the engine's list wins, so reordering that list can change what "-i", "-d" or
    // "-l" means.
    const int_case int_cases[] = {
        {"-iterations 250", &itmax, 250},
        {"-iter 40", &itmax, 40},  // as the dump file writes it
        {"-i 7", &itmax, 7},
        {"-iterations abc", &itmax, 100},  // unchanged, no message
        {"-diagonal_scale", &diagonal_scale, 1},
        {"-diag true", &diagonal_scale, 1},
        {"-d", &diagonal_scale, 1},   // -d is -diagonal_scale, the first in the list
        {"-debug", &debug_model, 1},  // -debug is -debug_model
        {"-debug_model false", &debug_model, 0},
        {"-debug_prep", &debug_prep, 1},
        {"-debug_set T", &debug_set, 1},
        {"-debug_inverse", &debug_inverse, 1},
        {"-l", &pr_logfile, 1},  // -l is -logfile
        {"-log_file true", &pr_logfile, 1},
        {"-logfile false", &pr_logfile, 0},
        {"-debug_diffuse_layer", &debug_diffuse_layer, 1},
        {"-delay_mass_water yes", &delay_mass_water, 1},
    };
    for (const int_case& c : int_cases) {
        SCOPED_TRACE(c.option);
        init_all();
        capture_output out;
        read_text(std::string("KNOBS\n") + c.option + "\nEND\n");
        EXPECT_EQ(c.expected, *c.setting);
        EXPECT_EQ(0, input_error_count);
        // A value that is not a number, as in "-iterations abc", is passed over silently: it
        // neither counts as an input error nor writes to the screen.
        EXPECT_EQ("", out.screen_text());
    }

    struct double_case {
        const char* option;
        double* setting;
        double expected;
    };
    // 1e999 is beyond the largest double, about 1.8e308, so it is treated like "inf" and the
    // default 1e-8 stays.
    const double_case double_cases[] = {
        {"-tolerance 1e-12", &ineq_tol, 1e-12},
        {"-tol 1e-14", &ineq_tol, 1e-14},
        {"-step_size 10", &step_size, 10.0},
        {"-step 5", &step_size, 5.0},
        {"-pe_step_size 2", &pe_step_size, 2.0},
        {"-pe_s 3", &pe_step_size, 3.0},
        {"-scale_pure_phases 0.5", &pp_scale, 0.5},
        {"-convergence_tolerance 1e-10", &convergence_tolerance, 1e-10},
        {"-c 1e-9", &convergence_tolerance, 1e-9},
        {"-step_size none", &step_size, 100.0},
        // A value that is no finite number leaves the default, like a missing one: a NaN
        // tolerance would make every convergence test false, an infinite step size none.
        {"-step_size nan", &step_size, 100.0},
        {"-pe_step_size inf", &pe_step_size, 10.0},
        {"-convergence_tolerance 1e999", &convergence_tolerance, 1e-8},
    };
    for (const double_case& c : double_cases) {
        SCOPED_TRACE(c.option);
        init_all();
        capture_output out;
        // These rows use DEBUG where the integer rows use KNOBS, so both spellings of the keyword
        // are exercised.
        read_text(std::string("DEBUG\n") + c.option + "\nEND\n");
        // The comparison allows a few units in the last place, relative to the value. A fixed
        // margin such as 1e-9 could not tell a tolerance of 1e-12 from the default 1e-15.
        EXPECT_DOUBLE_EQ(c.expected, *c.setting);
        EXPECT_EQ(0, input_error_count);
    }
}

// The statement budget of BASIC programs: large by default, so that only an endless loop
// meets it; set (or lifted with 0) in KNOBS, and never from a number that does not fit.
TEST_F(KnobsBlock, BasicStatementsSetsTheBudgetOfEveryBasicCall) {
    EXPECT_EQ(100000000, basic_max_statements);
    {
        // The inner block ends this capture before the next one starts, so the message search at
        // the end sees only the output of the out-of-range read. There is no init_all in between,
        // so the settings carry over from read to read: 100000000, then 5000, then 0.
        capture_output out;
        read_text("KNOBS\n-basic_statements 5000\nEND\n");
        EXPECT_EQ(5000, basic_max_statements);
        read_text("KNOBS\n-basic 0\nEND\n");
        EXPECT_EQ(0, basic_max_statements);
        EXPECT_EQ(0, input_error_count);
    }
    capture_output out;
    read_text("KNOBS\n-basic_statements 99999999999\nEND\n");
    // 99999999999 is above 2147483647 and is refused, so the 0 from the read before stays. The
    // budget is neither cut to the largest int nor put back to its default.
    EXPECT_EQ(0, basic_max_statements);
    EXPECT_EQ(1, input_error_count);
    EXPECT_NE(std::string::npos,
              out.text().find("ERROR: KNOBS -basic_statements:  99999999999 is out of range; "
                              "expected an integer from 0 to 2147483647."))
        << out.text();
}

TEST_F(KnobsBlock, UnknownOptionGivesFourErrorLinesAndTwoCounts) {
    capture_output out;
    read_text("KNOBS\n-bogus 3\nEND\n");
    // The count goes up once per report, not once per ERROR line. The unknown option is reported
    // first as such and then as unknown input of the block, and each report prints a message line
    // and the offending line.
    EXPECT_EQ(2, input_error_count);
    EXPECT_EQ(
        "\tKNOBS\n\t-bogus 3\nERROR: Unknown option.\nERROR: -bogus 3\n"
        "ERROR: Unknown input in KNOBS keyword.\nERROR: -bogus 3\n\tEND\n",
        without_locations(out.text()));
}

TEST_F(KnobsBlock, DataLineIsAnError) {
    capture_output out;
    read_text("KNOBS\n  iterations 5\n 200\nEND\n");
    // "iterations" written in full on a data line is the option; "200" is not.
    EXPECT_EQ(5, itmax);
    // A data line gets only the block's own report, so it counts once where an unknown option
    // counts twice.
    EXPECT_EQ(1, input_error_count);
    EXPECT_NE(std::string::npos,
              without_locations(out.text())
                  .find("ERROR: Unknown input in KNOBS keyword.\nERROR:  200\n"));
}

TEST_F(KnobsBlock, SettingsLastAcrossSimulations) {
    capture_output out;
    // The text is set once and read twice, so read_text does not fit here. The second simulation
    // has no KNOBS block, so the 30 can only come from the first.
    use_input_text("KNOBS\n-iterations 30\nEND\nTITLE next\nEND\n");
    read_simulation();
    read_simulation();
    EXPECT_EQ(30, itmax);
}

using PrintBlock = fresh_state;

TEST_F(PrintBlock, EverySwitchAndAbbreviation) {
    struct switch_case {
        const char* option;
        int print_switches::*field;
    };
    // Member pointers are used instead of plain addresses because each row is applied to two
    // objects: the live settings pr and the local set of expected values.
    const switch_case cases[] = {
        {"-gas_phase", &print_switches::gas_phase},
        {"-pure_phase", &print_switches::pp_assemblage},
        {"-equilibrium_phases", &print_switches::pp_assemblage},
        {"-equilibria", &print_switches::pp_assemblage},
        {"-equilibrium", &print_switches::pp_assemblage},
        {"-pure", &print_switches::pp_assemblage},
        {"-s", &print_switches::surface},  // -s is -surface, before -species
        {"-surface", &print_switches::surface},
        {"-e", &print_switches::exchange},  // -e is -exchange, before -eh
        {"-totals", &print_switches::totals},
        {"-eh", &print_switches::eh},
        {"-species", &print_switches::species},
        {"-saturation_indices", &print_switches::saturation_indices},
        {"-si", &print_switches::saturation_indices},
        {"-reaction", &print_switches::reaction},
        {"-mix", &print_switches::mix},
        {"-use", &print_switches::use},
        {"-other", &print_switches::use},
        {"-selected_output", &print_switches::punch},
        {"-status", &print_switches::status},
        {"-inverse", &print_switches::inverse},
        {"-inverse_modeling", &print_switches::inverse},
        {"-kinetics", &print_switches::kinetics},
        {"-dump", &print_switches::dump},
        {"-user_print", &print_switches::user_print},
        {"-user_pr", &print_switches::user_print},
        {"-solid_solution", &print_switches::s_s_assemblage},
        {"-solid_solutions", &print_switches::s_s_assemblage},
        {"-headings", &print_switches::headings},
        {"-heading", &print_switches::headings},
        {"-user_graph", &print_switches::user_graph},
        {"-echo_input", &print_switches::echo_input},
        {"-initial_isotopes", &print_switches::initial_isotopes},
        {"-isotope_ratios", &print_switches::isotope_ratios},
        {"-isotope_alphas", &print_switches::isotope_alphas},
    };
    for (const switch_case& c : cases) {
        SCOPED_TRACE(c.option);
        init_all();
        capture_output out;
        read_text(std::string("PRINT\n") + c.option + " false\nEND\n");
        EXPECT_EQ(0, pr.*c.field);
        EXPECT_EQ(0, input_error_count);
        // Every other switch keeps its default.
        print_switches expected;
        expected.*c.field = 0;
        // This also catches an abbreviation that lands on the wrong switch. If "-s" meant
        // -species, surface would still be 1 and species 0, and the two lists would differ at both
        // places.
        EXPECT_EQ(all_switches(expected), all_switches(pr));
        // The option alone switches it back on.
        read_text(std::string("PRINT\n") + c.option + "\nEND\n");
        // No init_all comes before this second read, so the switch was still 0 and the option
        // without a value must have turned it on.
        EXPECT_EQ(1, pr.*c.field);
    }
}

TEST_F(PrintBlock, WarningsLimit) {
    struct warnings_case {
        const char* option;
        int expected;
    };
    // This setting holds a number, not an on/off value. A missing or unreadable number ends as -1
    // without an input error, which keeps it apart from an explicit limit of 0.
    const warnings_case cases[] = {
        {"-warnings 2", 2},    {"-warning 0", 0}, {"-w 5", 5},
        {"-warnings abc", -1}, {"-warnings", -1},
    };
    for (const warnings_case& c : cases) {
        SCOPED_TRACE(c.option);
        init_all();
        capture_output out;
        read_text(std::string("PRINT\n") + c.option + "\nEND\n");
        EXPECT_EQ(c.expected, pr.warnings);
        EXPECT_EQ(0, input_error_count);
    }
}

TEST_F(PrintBlock, CensorSpecies) {
    struct censor_case {
        const char* option;
        double start;
        double expected;
    };
    const censor_case cases[] = {
        {"-censor_species 0.01", 0.0, 0.01},
        {"-censor_species", 0.5, 0.0},      // no value sets it to 0
        {"-censor_species abc", 0.5, 0.5},  // not a number: unchanged
        {"-c 1e-3", 0.0, 1e-3},
    };
    for (const censor_case& c : cases) {
        SCOPED_TRACE(c.option);
        init_all();
        capture_output out;
        // This has to follow init_all, which resets the settings. Starting from 0.5 separates two
        // cases: a missing value gives 0, while "abc" leaves 0.5.
        pr.censor = c.start;
        read_text(std::string("PRINT\n") + c.option + "\nEND\n");
        EXPECT_DOUBLE_EQ(c.expected, pr.censor);
    }
}

TEST_F(PrintBlock, ResetSetsTheResultSwitchesOnly) {
    capture_output out;
    // Both values are moved off their defaults first, so that a -reset that touched them would
    // show up.
    pr.warnings = 4;
    pr.censor = 0.1;
    read_text("PRINT\n-reset false\nEND\n");
    // The set starts from the defaults, and the 20 switches that -reset governs are cleared by
    // name. A new switch under -reset has to be added here as well as in all_switches.
    print_switches expected;
    expected.gas_phase = expected.pp_assemblage = expected.surface = expected.exchange = 0;
    expected.totals = expected.eh = expected.species = expected.saturation_indices = 0;
    expected.reaction = expected.mix = expected.use = expected.inverse = expected.kinetics = 0;
    expected.user_print = expected.s_s_assemblage = expected.headings = 0;
    expected.echo_input = 0;
    expected.initial_isotopes = expected.isotope_ratios = expected.isotope_alphas = 0;
    // Status line, selected output, dump file, user graph, warnings limit and censor value
    // are not touched by -reset.
    expected.warnings = 4;
    expected.censor = 0.1;
    EXPECT_EQ(all_switches(expected), all_switches(pr));
    // The list comparison already covers these four; checking them one by one names the field when
    // one fails.
    EXPECT_EQ(1, pr.status);
    EXPECT_EQ(1, pr.punch);
    EXPECT_EQ(1, pr.dump);
    EXPECT_EQ(1, pr.user_graph);

    // -reset alone switches them all on again; the limit and censor value stay.
    read_text("PRINT\n-reset\nEND\n");
    // The switches are still 0 from the first read, so matching a default set, which has them on,
    // shows that -reset did the work.
    print_switches all_on;
    all_on.warnings = 4;
    all_on.censor = 0.1;
    EXPECT_EQ(all_switches(all_on), all_switches(pr));
}

TEST_F(PrintBlock, OptionsApplyInTheOrderWritten) {
    capture_output out;
    // The order matters: with -species first, the later -reset false would turn it off again.
    read_text("PRINT\n-reset false\n-species true\nEND\n");
    EXPECT_EQ(1, pr.species);
    EXPECT_EQ(0, pr.totals);
    EXPECT_EQ(0, pr.saturation_indices);
    EXPECT_EQ(0, pr.headings);
    EXPECT_EQ(1, pr.status);
}

TEST_F(PrintBlock, EchoInputFalseStopsTheEchoAfterItsOwnLine) {
    capture_output out;
    read_text("PRINT\n-echo_input false\n-species false\nTITLE quiet\nEND\n");
    EXPECT_EQ("\tPRINT\n\techo_input false\n", out.text());
    // Only the echo stops, not the reading: -species false comes after the echo was turned off and
    // still takes effect.
    EXPECT_EQ(0, pr.species);
}

TEST_F(PrintBlock, WholeOptionNameOnADataLineIsTheOption) {
    capture_output out;
    // Without the dash a line counts as an option only if its first word is a full option name, so
    // "species" works here while "verbose" in the next test is an error.
    read_text("PRINT\n  species false\nEND\n");
    EXPECT_EQ(0, pr.species);
    EXPECT_EQ(0, input_error_count);
}

TEST_F(PrintBlock, UnknownInputIsAnError) {
    capture_output out;
    // "-speciation" begins like "-species" but is not a shortened form of it, so it matches no
    // option and the species switch is not meant.
    read_text("PRINT\n-speciation true\n  verbose\nEND\n");
    EXPECT_EQ(3, input_error_count);  // two for the unknown option, one for the data line
    // Each line is echoed before its own errors, and reading goes on after them: the data line and
    // END are still handled.
    EXPECT_EQ(
        "\tPRINT\n\t-speciation true\nERROR: Unknown option.\nERROR: -speciation true\n"
        "ERROR: Unknown input in PRINT keyword.\nERROR: -speciation true\n"
        "\t  verbose\nERROR: Unknown input in PRINT keyword.\nERROR:   verbose\n\tEND\n",
        without_locations(out.text()));
}

}  // namespace
}  // namespace vorlian
