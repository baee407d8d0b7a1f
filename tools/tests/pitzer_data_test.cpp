// Tests of the Pitzer converter on the committed HMW data file: what it reads from the
// single-salt and mixture sections, and the data it refuses.
#include "data0/pitzer_data.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorlian {
namespace {

std::string hmw_text() {
    std::string text;
    EXPECT_TRUE(
        read_text_file(std::string(VORLIAN_SOURCE_DIR) + "/database/source/data0.hmw.V8.R6", text));
    return text;
}

// Replaces the first `from` after `anchor` in `text` by `to`.
std::string edited(std::string text, const std::string& anchor, const std::string& from,
                   const std::string& to) {
    const std::size_t at = text.find(from, text.find(anchor));
    EXPECT_NE(std::string::npos, at);
    return text.replace(at, from.size(), to);
}

TEST(PitzerData, ReadsTheHmwSections) {
    pitzer_data0_set data;
    std::string message;
    ASSERT_TRUE(read_pitzer_data0(hmw_text(), data, message)) << message;
    // The file has 47 single-salt blocks and 180 mixture blocks, E-theta on, A-phi 0.3920 at
    // 25 C (the second grid value).
    EXPECT_EQ(47u, data.salts.size());
    EXPECT_EQ(180u, data.mixtures.size());
    EXPECT_TRUE(data.e_theta);
    EXPECT_DOUBLE_EQ(0.392, data.aphi[1]);
    bool found = false;
    for (const data0_salt& s : data.salts) {
        if (s.species[0] == "Na+" && s.species[1] == "Cl-") {
            found = true;
            // Harvie, Moller and Weare (1984), NaCl: 0.0765, 0.2664, C-phi 0.00127.
            EXPECT_DOUBLE_EQ(0.0765, s.beta0);
            EXPECT_DOUBLE_EQ(0.2664, s.beta1);
            EXPECT_DOUBLE_EQ(0.00127, s.cphi);
            EXPECT_DOUBLE_EQ(2.0, s.alpha1);
        }
    }
    EXPECT_TRUE(found);
    std::string database;
    ASSERT_TRUE(write_pitzer_database(data, "licence text", database, message)) << message;
    EXPECT_NE(std::string::npos, database.find("PITZER_PARAMETERS"));
    EXPECT_NE(std::string::npos, database.find("Na+        Cl-        0.0765"));
    EXPECT_NE(std::string::npos, database.find("#   licence text"));
}

TEST(PitzerData, RefusesWhatTheDatabaseWouldLose) {
    struct refused_case {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string text = hmw_text();
    const std::vector<refused_case> cases = {
        {"temperature derivative",
         edited(text, "Na+                       Cl-", "db0/dt =  0.000E+00",
                "db0/dt =  1.000E-03"),
         "temperature derivative db0/dt is not zero"},
        {"theta of one pair differing between mixtures",
         edited(text, "Ca++                      H+                        Cl-", "theta =  0.09200",
                "theta =  0.09300"),
         "theta of Ca+2 H+ differs"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        pitzer_data0_set data;
        std::string message;
        std::string database;
        const bool ok = read_pitzer_data0(c.text, data, message) &&
                        write_pitzer_database(data, "", database, message);
        EXPECT_FALSE(ok);
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    }
}

}  // namespace
}  // namespace vorlian
