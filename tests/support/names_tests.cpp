// Tests of the similar-name search behind the "did you mean" suggestions.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "support/support.h"

namespace vorlian {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutionsIgnoringCase) {
    struct distance_case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    // "kitten" becomes "sitting" in three edits: k to s, e to i, and an added g.
    const distance_case cases[] = {
        {"", "", 0},
        {"abc", "", 3},
        {"Calcite", "calcite", 0},
        {"Calcit", "Calcite", 1},
        {"mgl", "mg/l", 1},
        {"kitten", "sitting", 3},
    };
    for (const distance_case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.distance, edit_distance_nocase(c.a, c.b));
        // Swapping the texts turns each insertion into a deletion, so the count must stay the
        // same: "abc" and "" are 3 apart either way.
        EXPECT_EQ(c.distance, edit_distance_nocase(c.b, c.a));
    }
}

TEST(ClosestNames, AtMostThreeClosestFirstIgnoringCase) {
    const std::vector<std::string> phases = {"Calcite",   "Aragonite", "Dolomite", "Gypsum",
                                             "Anhydrite", "Halite",    "CO2(g)"};
    struct names_case {
        const char* word;
        std::vector<std::string> expected;
    };
    // "CALCITE" equals a listed name once case is ignored, so that name is left out; "Halite" is
    // two edits away, c to h and the second c dropped.
    const names_case cases[] = {
        {"calcit", {"Calcite"}},
        {"CALCITE", {"Halite"}},  // the name itself is not listed, its neighbour is
        {"Gyp", {"Gypsum"}},      // the start of a name
        {"Xyz", {}},
        {"co2(G)", {}},  // equal ignoring case
        {"Dolomit", {"Dolomite"}},
    };
    for (const names_case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.expected, closest_names(c.word, phases));
    }
    const std::vector<std::string> many = {"temp", "temperature", "tempo", "tempe", "temps"};
    // All five names start with "tem", so the limit of three does the cutting; only the count is
    // checked, not which names stay.
    EXPECT_EQ(3u, closest_names("tem", many).size());
    EXPECT_EQ("did you mean -temp?", did_you_mean("-tmp", {"-temp", "-units", "-density"}));
    // "Na" is one substitution away and "X" one deletion, while "Cl" would need both letters
    // replaced.
    EXPECT_EQ("did you mean Na or X?", did_you_mean("Nx", {"Na", "X", "Cl"}));
    EXPECT_EQ("", did_you_mean("Qq", {"Na", "Cl"}));
}

}  // namespace
}  // namespace vorlian
