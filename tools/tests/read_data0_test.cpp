// Tests of the data0 reader on small files written in the data0 layout.
#include <algorithm>
#include <cmath>
#include <string>

#include "gtest/gtest.h"

#include "data0/data0.h"

namespace vorlian {
namespace {

// Assembles a small but complete data0 text from string pieces, passes it to read_data0 and checks
// the filled data0_set or the error message. species_file joins the parameter block, the
// diameters, the elements and two basis species with the aqueous entries a test supplies. The
// malformed-input test edits the valid text by searching for exact substrings, so a change of
// spacing or numbers in the pieces must be carried over to its table. Entries are checked by
// index, which makes the order of the species in the text matter too.
const char* const separator =
    "+--------------------------------------------------------------------\n";

std::string section(const std::string& title) {
    return std::string(separator) + title + "\n" + separator;
}

// Each grid holds eight values in two rows of four, in the order of the temperatures, so index 1
// is 25 C and index 4 starts the second row. The CO2 coefficients are laid out differently, as
// rows of two, two and one.
std::string misc_parameters() {
    return section("Miscellaneous parameters") +
           "Temperature limits (degC)\n"
           "         0.0000  300.0000\n"
           "temperatures\n"
           "         0.0100   25.0000   60.0000  100.0000\n"
           "       150.0000  200.0000  250.0000  300.0000\n"
           "debye huckel a (adh)\n"
           "         0.4939    0.5114    0.5465    0.5995\n"
           "         0.6855    0.7994    0.9593    1.2180\n"
           "debye huckel b (bdh)\n"
           "         0.3253    0.3288    0.3346    0.3421\n"
           "         0.3525    0.3639    0.3766    0.3925\n"
           "bdot\n"
           "         0.0394    0.0410    0.0438    0.0460\n"
           "         0.0470    0.0470    0.0340    0.0000\n"
           "cco2   (coefficients for the Drummond (1981) polynomial)\n"
           "        -1.0312              0.0012806\n"
           "          255.9                 0.4445\n"
           "      -0.001606\n"
           "log k for eh reaction\n"
           "       -91.0448  -83.1049  -74.0534  -65.8641\n"
           "       -57.8929  -51.6848  -46.7256  -42.6828\n";
}

// The argument goes in verbatim right after the section title and must end with a newline, or the
// separator of the next section would join its last line. H2O and Ca++ come first as basis
// species, so the first supplied entry lands at index 2 of data.entries.
std::string species_file(const std::string& aqueous_entries) {
    return "data0.test\n"
           "a header line\n" +
           misc_parameters() + section("bdot parameters") +
           "*  species name                 azer0  neutral ion type\n"
           "Ca++                            6.0000     0\n"
           "CO2(aq)                         3.0000    -1\n" +
           section("elements") +
           "O         15.99940\n"
           "H          1.00794\n"
           "Ca        40.07800\n" +
           section("basis species") +
           "H2O\n"
           "     charge  =   0.0\n"
           "****\n"
           "     2 element(s):\n"
           "      2.0000 H              1.0000 O\n"
           "****\n" +
           separator +
           "Ca++\n"
           "     charge  =   2.0\n"
           "****\n"
           "     1 element(s):\n"
           "      1.0000 Ca\n"
           "****\n" +
           section("aqueous species") + aqueous_entries + section("references") + "stop.\n";
}

// The reaction lists the entry itself first, with a negative coefficient, and the other species
// after it. The 500.0000 values sit at indices 3, 5, 6 and 7, so there is a gap inside the grid as
// well as at its end.
const char* const calcium_hydroxide =
    "CaOH+\n"
    "*    comment line\n"
    "     charge  =   1.0\n"
    "****\n"
    "     3 element(s):\n"
    "      1.0000 Ca             1.0000 H              1.0000 O\n"
    "****\n"
    "     4 species in aqueous dissociation reaction:\n"
    "    -1.0000  CaOH+                       -1.0000  H+\n"
    "     1.0000  Ca++                         1.0000  H2O\n"
    "*\n"
    "**** logK grid [0-25-60-100C @1.0132bar; 150-200-250-300C @Psat-H2O]:\n"
    "        13.8000   12.8500   11.7000  500.0000\n"
    "        10.0000  500.0000  500.0000  500.0000\n"
    "*\n";

TEST(ReadData0, ReadsParametersDiametersAndEntries) {
    data0_set data;
    std::string message;
    ASSERT_TRUE(read_data0(species_file(calcium_hydroxide), data, message)) << message;
    EXPECT_EQ("data0.test", data.title);
    EXPECT_DOUBLE_EQ(300.0, data.temperature_max);
    EXPECT_DOUBLE_EQ(0.01, data.temperatures[0]);
    EXPECT_DOUBLE_EQ(1.2180, data.dh_a[7]);
    EXPECT_DOUBLE_EQ(0.3288, data.dh_b[1]);
    EXPECT_DOUBLE_EQ(0.0410, data.bdot[1]);
    // Index 4 is the lone number on the third row, which shows that reading goes on past the rows
    // of two.
    EXPECT_DOUBLE_EQ(-0.001606, data.co2_coefs[4]);
    EXPECT_DOUBLE_EQ(-83.1049, data.eh_log_k[1]);
    EXPECT_DOUBLE_EQ(6.0, data.diameters.at("Ca++").diameter);
    EXPECT_EQ(-1, data.diameters.at("CO2(aq)").flag);
    EXPECT_DOUBLE_EQ(40.078, data.atomic_weights.at("Ca"));
    ASSERT_EQ(3u, data.entries.size());
    const data0_entry& h2o = data.entries[0];
    EXPECT_EQ(section_basis, h2o.section);
    EXPECT_FALSE(h2o.has_reaction);
    const data0_entry& caoh = data.entries[2];
    EXPECT_EQ(section_aqueous, caoh.section);
    EXPECT_DOUBLE_EQ(1.0, caoh.charge);
    ASSERT_EQ(3u, caoh.composition.size());
    EXPECT_EQ("Ca", caoh.composition[0].name);
    ASSERT_EQ(3u, caoh.reaction.size());  // the entry itself is not kept in its reaction
    // The text lists H+ second; it moves to index 0 because the leading CaOH+ is dropped.
    EXPECT_EQ("H+", caoh.reaction[0].name);
    EXPECT_DOUBLE_EQ(-1.0, caoh.reaction[0].coef);
    EXPECT_DOUBLE_EQ(12.85, caoh.log_k[1]);
    // 500.0000 marks a temperature without data.
    EXPECT_TRUE(std::isnan(caoh.log_k[3]));
    EXPECT_TRUE(is_missing(caoh.log_k[5]));
    // The first value of the second row keeps index 4 although index 3 has no data: a gap must not
    // shift later values to another temperature.
    EXPECT_DOUBLE_EQ(10.0, caoh.log_k[4]);
}

TEST(ReadData0, ScalesReactionsWrittenForSeveralMoles) {
    // 2 Ca2(OH)2+2 -> ... with log K 10 is, per mole, half the coefficients and log K 5.
    const std::string dimer =
        "Ca2(OH)2++\n"
        "     charge  =   2.0\n"
        "****\n"
        "     3 element(s):\n"
        "      2.0000 Ca             2.0000 H              2.0000 O\n"
        "****\n"
        "     4 species in aqueous dissociation reaction:\n"
        "    -2.0000  Ca2(OH)2++                  -4.0000  H+\n"
        "     4.0000  Ca++                         4.0000  H2O\n"
        "*\n"
        "**** logK grid [0-25-60-100C @1.0132bar; 150-200-250-300C @Psat-H2O]:\n"
        "        10.0000   10.0000   10.0000   10.0000\n"
        "        10.0000   10.0000   10.0000   10.0000\n";
    // Unlike the CaOH+ sample, this entry has no closing "*" line, so its grid is followed
    // directly by the separator of the next section.
    data0_set data;
    std::string message;
    ASSERT_TRUE(read_data0(species_file(dimer), data, message)) << message;
    const data0_entry& entry = data.entries.back();
    // The leading coefficient -2 sets the divisor 2: H+ goes from -4 to -2, Ca++ from 4 to 2 and
    // log K from 10 to 5. Coefficients and log K have to be scaled together, or the constant would
    // belong to a different reaction.
    EXPECT_DOUBLE_EQ(-2.0, entry.reaction[0].coef);
    EXPECT_DOUBLE_EQ(2.0, entry.reaction[1].coef);
    EXPECT_DOUBLE_EQ(5.0, entry.log_k[1]);
}

TEST(ReadData0, ReportsTheLineOfMalformedInput) {
    struct bad_case {
        const char* what;
        // Only the first occurrence is replaced, so the text must be specific enough to hit the
        // intended place. "charge  =   1.0" works because the basis species before CaOH+ have
        // charges 0.0 and 2.0.
        std::string find;     // text of the valid file to replace
        std::string replace;  // replacement
        // Looked up in the edited text, again by first occurrence. For a grid cut short it is the
        // grid heading, and for a missing charge the name line of the entry.
        std::string line_of;  // text on the line the message must name ("" for none)
        const char* message;  // expected part of the message
    };
    // Values such as 5x0.0000 and -1.0O00, with a letter O, begin like valid numbers. A conversion
    // that stopped at the first bad character would accept 5 and -1.0, so these rows require the
    // whole word to be numeric.
    const bad_case cases[] = {
        {"a grid value that is not a number", "        10.0000  500.0000",
         "        10.0000  5x0.0000", "5x0.0000", "\"5x0.0000\" is not a number"},
        {"a grid cut short", "        10.0000  500.0000  500.0000  500.0000\n", "",
         "**** logK grid", "expected 8 numbers"},
        {"a reaction coefficient that is not a number", "    -1.0000  CaOH+ ",
         "    -1.0O00  CaOH+ ", "-1.0O00", "\"-1.0O00\" is not a coefficient"},
        {"a reaction that does not start with the entry", "    -1.0000  CaOH+ ",
         "    -1.0000  CaOH2 ", "CaOH2", "the reaction of CaOH+ does not start with CaOH+"},
        {"an odd number of words in a reaction",
         "     1.0000  Ca++                         1.0000  H2O",
         "     1.0000  Ca++                         1.0000", "1.0000  Ca++",
         "expected pairs of a coefficient and a name"},
        {"an aqueous species without a charge", "     charge  =   1.0\n", "", "CaOH+\n",
         "entry CaOH+ lacks its charge or its elements"},
        {"an atomic weight that is not a number", "Ca        40.07800", "Ca        forty", "forty",
         "expected an element symbol and its atomic weight"},
        {"no eh reaction", "log k for eh reaction", "log k for nothing", "",
         "lack the temperatures, Debye-Hueckel A, B, bdot, CO2 coefficients or the log K of "
         "the eh reaction"},
    };
    const std::string valid = species_file(calcium_hydroxide);
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case keeps the edits from adding up, so each failure has a single
        // cause.
        std::string text = valid;
        const std::size_t at = text.find(c.find);
        // Stops the test when a row no longer matches the sample text; replace would otherwise
        // throw on npos.
        ASSERT_NE(std::string::npos, at);
        text.replace(at, c.find.size(), c.replace);
        data0_set data;
        std::string message;
        EXPECT_FALSE(read_data0(text, data, message));
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
        if (!c.line_of.empty()) {
            // The line number counted here from the text itself.
            const std::size_t mark = text.find(c.line_of);
            ASSERT_NE(std::string::npos, mark);
            const long line = 1 + std::count(text.begin(), text.begin() + mark, '\n');
            const std::string prefix = "data0 line " + std::to_string(line) + ": ";
            EXPECT_EQ(prefix, message.substr(0, prefix.size())) << message;
        }
    }
}

TEST(ReadData0, RejectsAnEmptyFile) {
    data0_set data;
    std::string message;
    EXPECT_FALSE(read_data0("", data, message));
    EXPECT_EQ("data0 line 1: the file is empty or has no title", message);
    // A title alone gets past the first check and fails on the parameters instead. message still
    // holds the earlier text at this point, so finding the new words shows that this call wrote
    // its own.
    EXPECT_FALSE(read_data0("title only\n", data, message));
    EXPECT_NE(std::string::npos, message.find("lacks the miscellaneous parameters")) << message;
}

}  // namespace
}  // namespace vorlian
