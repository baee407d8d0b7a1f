// Tests of the thermodynamic stores: find-or-create semantics, case rules, redefinition in
// place, master species replacement and removal, and sorting without moving records.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {
namespace {

// Exercises the global thermodynamic tables through their store, define, find, remove and sort
// calls, checking both the returned pointers and the table contents. The tests share those tables
// and the input error count, so they depend on the base fixture giving each one a fresh start:
// expected sizes and indexes are absolute. Most checks compare record addresses, because callers
// keep raw pointers while the tables grow, are redefined or are sorted. Lookup rules differ by
// table: elements and species match exactly, phases and masters ignore case, and named expressions
// are lowered first.
class StoresTest : public fresh_state {};

TEST_F(StoresTest, XconstantXIsPredefinedWithLogKOne) {
    // The lookup lowers its argument in place, so it needs a modifiable string rather than a
    // literal.
    std::string name = "XCONSTANTX";
    const logk* constant = logk_find(name);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ("xconstantx", constant->name);
    EXPECT_DOUBLE_EQ(1.0, constant->log_k_data[logk_25]);
    for (int i = logk_delta_h; i < logk_count; ++i) {
        EXPECT_DOUBLE_EQ(0.0, constant->log_k_data[i]);
    }
    // The predefined constant is the sole entry in a fresh table, and finding it adds nothing.
    EXPECT_EQ(1u, logk_table.size());
}

TEST_F(StoresTest, ElementsAreFoundByExactName) {
    element* const ca = element_store("Ca");
    EXPECT_EQ(ca, element_store("Ca"));
    // This lookup itself creates a second element, which is why the table size below is 2.
    EXPECT_NE(ca, element_store("CA"));
    EXPECT_EQ("Ca", ca->name);
    EXPECT_DOUBLE_EQ(0.0, ca->gfw);
    EXPECT_EQ(nullptr, ca->master);
    EXPECT_EQ(2u, element_table.size());
}

TEST_F(StoresTest, SpeciesStoreFindsCreatesAndRedefinesInPlace) {
    species* const placeholder = species_store("Ca+2", 2.0, false);
    EXPECT_FALSE(has_reaction(placeholder->reaction));
    EXPECT_TRUE(placeholder->composition.empty());
    // Nonzero values make a later reset visible; a new record already holds zeros.
    placeholder->log_k_data[logk_25] = 3.0;
    placeholder->gamma_a = 5.0;

    // Without replace the existing record comes back untouched.
    EXPECT_EQ(placeholder, species_store("Ca+2", 0.0, false));
    // The charge of 0.0 passed with the second call is ignored, so the stored 2.0 survives.
    EXPECT_DOUBLE_EQ(2.0, placeholder->charge);
    EXPECT_DOUBLE_EQ(3.0, placeholder->log_k_data[logk_25]);

    // With replace the same record is reset and refilled.
    species* const redefined = species_store("Ca+2", 2.0, true);
    EXPECT_EQ(placeholder, redefined);
    EXPECT_DOUBLE_EQ(0.0, redefined->log_k_data[logk_25]);
    EXPECT_DOUBLE_EQ(0.0, redefined->gamma_a);
    EXPECT_TRUE(redefined->check_balance);
    EXPECT_EQ("Ca+2", redefined->name);

    // Species names compare exactly.
    EXPECT_NE(placeholder, species_store("CA+2", 2.0, false));
    EXPECT_EQ(nullptr, species_find("ca+2"));
    EXPECT_EQ(placeholder, species_find("Ca+2"));
    // The two records are "Ca+2" and "CA+2"; the failed find for "ca+2" did not create a third.
    EXPECT_EQ(2u, species_table.size());
}

TEST_F(StoresTest, RecordsNeverMove) {
    species* const first = species_store("A", 0.0, true);
    phase* const calcite = phase_store("Calcite");
    master* const m = master_define("A");
    // Adding 2000 entries to each table makes its storage grow repeatedly. The tables own records
    // through pointers, so growth and sorting may move the pointers but must leave the addresses
    // taken above valid.
    for (int i = 0; i < 2000; ++i) {
        const std::string name = format_message("S%d", i);
        species_store(name, 0.0, true);
        phase_store(name);
        master_define(name);
    }
    sort_thermo_tables();
    EXPECT_EQ(first, species_find("A"));
    EXPECT_EQ("A", first->name);
    EXPECT_EQ(calcite, phase_find("CALCITE"));
    EXPECT_EQ(m, master_find("a"));
}

TEST_F(StoresTest, PhasesAreFoundIgnoringCaseAndAlwaysRedefined) {
    phase* const p = phase_store("Calcite");
    p->log_k_data[logk_25] = -8.5;
    p->check_balance = false;
    phase* const again = phase_store("CALCITE");
    EXPECT_EQ(p, again);
    // The record takes the spelling of the latest definition, even though the match ignored case.
    EXPECT_EQ("CALCITE", again->name);
    EXPECT_DOUBLE_EQ(0.0, again->log_k_data[logk_25]);
    EXPECT_TRUE(again->check_balance);
    EXPECT_EQ(1u, phase_table.size());

    phase_store("Aragonite");
    // The starting value 99 is not a valid result here, so reading 0 afterwards proves that the
    // find wrote the index.
    int index = 99;
    EXPECT_EQ(p, phase_find("calcite", index, false));
    EXPECT_EQ(0, index);
    // Found before and after sorting; the index follows the sorted table.
    sort_thermo_tables();
    EXPECT_EQ(p, phase_find("cAlCiTe", index, false));
    // "Aragonite" sorts ahead of "CALCITE", so the same record goes from index 0 to index 1. An
    // index saved before a sort must not be reused after it.
    EXPECT_EQ(1, index);
}

// A miss sets the index to -1, and the last argument only decides whether a message is written.
// The input error count stays 0 even when the message appears, so a caller that treats the miss as
// an error must count it itself.
TEST_F(StoresTest, MissingPhaseIsReportedOnRequestButNotCounted) {
    const capture_output capture;
    int index = 0;
    EXPECT_EQ(nullptr, phase_find("Dolomite", index, false));
    EXPECT_EQ(-1, index);
    EXPECT_EQ("", capture.text());
    EXPECT_EQ(nullptr, phase_find("Dolomite", index, true));
    EXPECT_EQ("ERROR: Could not find phase in list, Dolomite.\n", capture.text());
    EXPECT_EQ(0, input_error_count);
}

TEST_F(StoresTest, NamedExpressionsLowerTheCallersText) {
    std::string name = "Log_Alpha_13C";
    logk* const l = logk_store(name, false);
    EXPECT_EQ("log_alpha_13c", name);
    EXPECT_EQ("log_alpha_13c", l->name);
    l->log_k_data[logk_25] = 2.0;

    std::string other = "LOG_ALPHA_13C";
    EXPECT_EQ(l, logk_store(other, false));
    EXPECT_DOUBLE_EQ(2.0, l->log_k_data[logk_25]);
    // Passing true for replace resets the values but keeps the record, so pointers held elsewhere
    // see 0.0 instead of 2.0.
    EXPECT_EQ(l, logk_store(other, true));
    EXPECT_DOUBLE_EQ(0.0, l->log_k_data[logk_25]);

    std::string lookup = "Log_ALPHA_13c";
    EXPECT_EQ(l, logk_find(lookup));
    EXPECT_EQ("log_alpha_13c", lookup);
    std::string missing = "Nothing";
    EXPECT_EQ(nullptr, logk_find(missing));
}

TEST_F(StoresTest, MastersAreFoundIgnoringCaseBeforeAnySort) {
    master* const ca = master_define("Ca");
    master* const fe3 = master_define("Fe(3)");
    master* const b = master_define("B");
    EXPECT_EQ(ca, master_find("CA"));
    EXPECT_EQ(fe3, master_find("fe(3)"));
    EXPECT_EQ(b, master_find("b"));
    // The whole name has to match: "Fe" does not find "Fe(3)".
    EXPECT_EQ(nullptr, master_find("Fe"));
    int index = 0;
    EXPECT_EQ(fe3, master_find_exact("Fe(3)", index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(nullptr, master_find_exact("fe(3)", index));
    // The exact lookup signals a miss with -999, unlike the -1 used for phases.
    EXPECT_EQ(-999, index);

    sort_thermo_tables();
    ASSERT_EQ(3u, master_table.size());
    EXPECT_EQ(b, master_table[0].get());
    EXPECT_EQ(ca, master_table[1].get());
    EXPECT_EQ(fe3, master_table[2].get());
    EXPECT_EQ(ca, master_find("ca"));
}

TEST_F(StoresTest, RedefinedMasterKeepsItsRecordAndMovesToTheEnd) {
    species* const fe2 = species_store("Fe+2", 2.0, true);
    species* const fe3 = species_store("Fe+3", 3.0, true);
    master* const m = master_define("Fe");
    m->species = fe2;
    m->alk = 1.0;
    fe2->primary_master = m;
    m->element->master = m;
    // A second master puts "Fe" at index 0 of 2, so its move to the back on redefinition can be
    // seen. The size stays 2 because the entry is moved, not duplicated.
    master_define("Na");

    master* const again = master_define("Fe");
    again->species = fe3;
    EXPECT_EQ(m, again);
    EXPECT_DOUBLE_EQ(0.0, again->alk);
    EXPECT_EQ(m, master_table.back().get());
    EXPECT_EQ(2u, master_table.size());
    // The old master species no longer claims to be the master; the element still finds it.
    EXPECT_EQ(nullptr, fe2->primary_master);
    EXPECT_EQ(m, m->element->master);
    EXPECT_EQ(m, master_find("FE"));
}

TEST_F(StoresTest, RemovedMasterLeavesNoReferenceBehind) {
    species* const fe3 = species_store("Fe+3", 3.0, true);
    master* const m = master_define("Fe(3)");
    m->species = fe3;
    fe3->secondary_master = m;
    fe3->primary_master = m;
    element* const elt = m->element;
    elt->master = m;
    element* const fe = element_store("Fe");
    // The "Fe" element is a different record from the master's own "Fe(3)" element, so removal has
    // to clear links beyond the master's direct element.
    fe->primary = m;

    EXPECT_TRUE(master_remove("Fe(3)"));
    EXPECT_EQ(nullptr, master_find("Fe(3)"));
    int index = 0;
    EXPECT_EQ(nullptr, master_find_exact("Fe(3)", index));
    EXPECT_TRUE(master_table.empty());
    EXPECT_EQ(nullptr, elt->master);
    EXPECT_EQ(nullptr, fe->primary);
    EXPECT_EQ(nullptr, fe3->secondary_master);
    EXPECT_EQ(nullptr, fe3->primary_master);
    // The record stays readable for any other holder until the next consistency pass.
    EXPECT_EQ(fe3, m->species);
    // A second removal finds nothing and returns false.
    EXPECT_FALSE(master_remove("Fe(3)"));
}

TEST_F(StoresTest, RemovingOneOfTwoCaseVariantsKeepsTheOtherFindable) {
    master* const upper = master_define("FE");
    master* const mixed = master_define("Fe");
    // With two names that differ only in case, the one defined first wins. Removing it must expose
    // the other, so dropping everything filed under the lowered name "fe" would break the last
    // check.
    EXPECT_EQ(upper, master_find("fe"));
    EXPECT_TRUE(master_remove("FE"));
    EXPECT_EQ(mixed, master_find("fe"));
}

TEST_F(StoresTest, FindPrimaryMasterOfAValenceState) {
    master* const fe = master_define("Fe");
    // A valence state resolves to the master of its element: "Fe(3)" leads to "Fe", and a plain
    // "Fe" leads to itself.
    EXPECT_EQ(fe, master_find_primary("Fe(3)"));
    EXPECT_EQ(fe, master_find_primary("Fe"));
    const capture_output capture;
    EXPECT_EQ(nullptr, master_find_primary("Mn(2)"));
    EXPECT_EQ("ERROR: Could not find primary master species for Mn(2).\n", capture.text());
    // Unlike a missing phase, a missing primary master raises the input error count.
    EXPECT_EQ(1, input_error_count);
}

TEST_F(StoresTest, SortOrdersPointersOnly) {
    species* const b = species_store("b", 0.0, true);
    species* const a2 = species_store("Ca+2", 2.0, true);
    species* const a = species_store("Ca", 0.0, true);
    phase* const q = phase_store("quartz");
    phase* const c = phase_store("Calcite");
    element* const o = element_store("O");
    element* const ca = element_store("Ca");
    sort_thermo_tables();
    // Byte order: "Ca" < "Ca+2" < "b".
    EXPECT_EQ(a, species_table[0].get());
    EXPECT_EQ(a2, species_table[1].get());
    EXPECT_EQ(b, species_table[2].get());
    EXPECT_EQ(c, phase_table[0].get());
    EXPECT_EQ(q, phase_table[1].get());
    EXPECT_EQ(ca, element_table[0].get());
    EXPECT_EQ(o, element_table[1].get());
    // The record went from index 0 to index 2, yet lookup by name still reaches it.
    EXPECT_EQ(b, species_find("b"));
}

}  // namespace
}  // namespace vorlian
