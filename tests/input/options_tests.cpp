// Tests of option matching: abbreviations in list order, the rewriting of the typed word into
// the full option name, the continuation position, data-line options and the echo rules.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "driver/driver.h"
#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"

namespace vorlian {
namespace {

// An option list that begins like those of the species blocks.
const std::vector<std::string> species_options = {"log_k", "delta_h", "analytical_expression",
                                                  "gamma", "mass_balance"};

using GetOption = fresh_state;

TEST_F(GetOption, MatchesOptionLinesByPrefixInListOrder) {
    struct option_case {
        const char* text;
        int result;
        const char* line_after;  // `line` after the call
        const char* rest;        // line.substr(next_char)
    };
    const option_case cases[] = {
        {"-l 3.0", 0, "log_k 3.0", " 3.0"},
        {"-log_k -2.5", 0, "log_k -2.5", " -2.5"},
        {"  -L 3.0", 0, "  log_k 3.0", " 3.0"},  // any capitalisation, leading blanks kept
        {"-d 5 kcal", 1, "delta_h 5 kcal", " 5 kcal"},
        {"-delta_H 5", 1, "delta_h 5", " 5"},
        {"-a 1 2 3", 2, "analytical_expression 1 2 3", " 1 2 3"},
        {"-g 4.0 0.1", 3, "gamma 4.0 0.1", " 4.0 0.1"},
        {"-m\tCa", 4, "mass_balance\tCa", "\tCa"},
        {"-gamma", 3, "gamma", ""},
        {"-l 3 # -l is log_k", 0, "log_k 3 ", " 3 "},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_output out;
        use_input_text(std::string(c.text) + "\n");
        std::size_t next_char = 999;
        EXPECT_EQ(c.result, get_option(species_options, next_char));
        EXPECT_EQ(c.line_after, line);
        ASSERT_LE(next_char, line.size());
        EXPECT_EQ(c.rest, line.substr(next_char));
        EXPECT_EQ(0, input_error_count);
    }
}

TEST_F(GetOption, EchoShowsTheFullNameWithoutTheDash) {
    capture_output out;
    use_input_text("-l 3.0 # was -l\n");
    std::size_t next_char = 0;
    EXPECT_EQ(0, get_option(species_options, next_char));
    // Only the first occurrence of the typed word is rewritten, in the raw line too.
    EXPECT_EQ("log_k 3.0 # was -l", line_save);
    EXPECT_EQ("\tlog_k 3.0 # was -l\n", out.text());
}

TEST_F(GetOption, LongerOrUnknownWordsAreUnrecognised) {
    const char* const texts[] = {"-log_kk 3", "-x", "-gammas 4", "-deltah 3"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        init_all();
        capture_output out;
        pr.echo_input = 0;  // the bad line is echoed all the same
        use_input_text(std::string(text) + "\n");
        std::size_t next_char = 999;
        EXPECT_EQ(option_unrecognised, get_option(species_options, next_char));
        EXPECT_EQ(0u, next_char);
        EXPECT_EQ(1, input_error_count);
        EXPECT_EQ("\t" + std::string(text) + "\nERROR: Unknown option.\nERROR: " + text + "\n",
                  without_locations(out.text()));
    }
}

TEST_F(GetOption, DataLinesMatchOnlyWholeNames) {
    struct data_case {
        const char* text;
        int result;
        const char* rest;
    };
    const data_case cases[] = {
        {"log_k 3.0", 0, " 3.0"},
        {"  GAMMA 4 0", 3, " 4 0"},
        {"gam 4 0", option_none, "gam 4 0"},  // no abbreviation on a data line
        {"Ca+2 = Ca+2", option_none, "Ca+2 = Ca+2"},
        {"-1.5 2", option_none, "-1.5 2"},  // a negative number is data
        {"- 4", option_none, "- 4"},        // a lone dash is data, matching nothing
        {"-", option_none, "-"},
    };
    for (const data_case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_output out;
        use_input_text(std::string(c.text) + "\n");
        std::size_t next_char = 999;
        EXPECT_EQ(c.result, get_option(species_options, next_char));
        EXPECT_EQ(c.rest, line.substr(next_char));
        EXPECT_EQ(0, input_error_count);
        EXPECT_EQ("\t" + std::string(c.text) + "\n", out.text());
    }
}

TEST_F(GetOption, KeywordAndEndOfFileEndTheBlock) {
    capture_output out;
    use_input_text("PHASES\n");
    std::size_t next_char = 5;
    EXPECT_EQ(option_keyword, get_option(species_options, next_char));
    EXPECT_EQ(keyword_phases, next_keyword);
    EXPECT_EQ(option_end_of_file, get_option(species_options, next_char));
    EXPECT_EQ(keyword_eof, next_keyword);
    EXPECT_EQ("\tPHASES\n", out.text());
}

TEST_F(GetOption, EchoInputOffSilencesMatchedOptionsAndData) {
    capture_output out;
    pr.echo_input = 0;
    use_input_text("-l 3\nCa 1\n");
    std::size_t next_char = 0;
    EXPECT_EQ(0, get_option(species_options, next_char));
    EXPECT_EQ(option_none, get_option(species_options, next_char));
    EXPECT_EQ("", out.text());
}

TEST_F(GetOption, NothingIsEchoedWhileTheDatabaseIsRead) {
    capture_output out;
    reading_database = true;
    use_input_text("-l 3\n-bad 1\nCa 1\n");
    std::size_t next_char = 0;
    EXPECT_EQ(0, get_option(species_options, next_char));
    EXPECT_EQ(option_unrecognised, get_option(species_options, next_char));
    EXPECT_EQ(option_none, get_option(species_options, next_char));
    // The unknown option is still reported and counted.
    EXPECT_EQ("ERROR: Unknown option.\nERROR: -bad 1\n", without_locations(out.text()));
    EXPECT_EQ(1, input_error_count);
}

TEST_F(GetOption, FirstEntryInListOrderWins) {
    // Both entries begin with "s"; the earlier one is chosen, and so is it for "-s".
    const std::vector<std::string> options = {"surface", "species", "saturation_indices"};
    struct order_case {
        const char* text;
        int result;
    };
    const order_case cases[] = {{"-s", 0}, {"-sp", 1}, {"-sa", 2}, {"-su", 0}, {"-surfaces", -3}};
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_output out;
        use_input_text(std::string(c.text) + "\n");
        std::size_t next_char = 0;
        EXPECT_EQ(c.result, get_option(options, next_char));
    }
}

TEST_F(GetOption, RewritesIntoNamesOfAnyLength) {
    const std::vector<std::string> options = {std::string(3000, 'o') + "_name"};
    capture_output out;
    use_input_text("-o 1 2\n");
    std::size_t next_char = 0;
    EXPECT_EQ(0, get_option(options, next_char));
    EXPECT_EQ(options[0] + " 1 2", line);
    EXPECT_EQ(" 1 2", line.substr(next_char));
}

}  // namespace
}  // namespace vorlian
