// Tests of the numbered entity tables: store, search, copy, duplicate, range expansion,
// delete and sort, for all ten entity types, and the copy rules of each type.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "messages/messages.h"

namespace vorlian {

namespace {

// The operations of one entity type, so that the typed tests below run for every table.
// `generated` is the description a copy gets in simulation 7 (empty: the source's is kept).
#define VORLIAN_ENTITY_OPS(ops_name, T, table_name, not_found_text, generated_text, stops_run) \
    struct ops_name {                                                                          \
        using type = T;                                                                        \
        static std::vector<std::unique_ptr<T>>& table() { return table_name; }                 \
        static T* bsearch(int n, int& i, bool p) { return T##_bsearch(n, i, p); }              \
        static T* search(int n, int& i, bool p) { return T##_search(n, i, p); }                \
        static T& store(int n) { return T##_store(n); }                                        \
        static bool duplicate(int a, int b) { return T##_duplicate(a, b); }                    \
        static bool remove(int n) { return T##_delete(n); }                                    \
        static void sort() { T##_sort(); }                                                     \
        static constexpr const char* not_found = not_found_text;                               \
        static constexpr const char* generated = generated_text;                               \
        static constexpr bool stops = stops_run;                                               \
    }

// Nine of the ten tables answer a duplicate of a missing number with false; solutions instead
// raise stop_run, which is what the last argument records. The not-found and generated texts are
// written out per type because their wording can't be derived from the type name by one rule.
VORLIAN_ENTITY_OPS(solution_ops, solution, solutions, "Solution 9 not found.", "", true);
VORLIAN_ENTITY_OPS(exchange_ops, exchange, exchangers, "Exchange 9 not found.",
                   "Exchanger defined in simulation 7.", false);
VORLIAN_ENTITY_OPS(surface_ops, surface, surfaces, "Surface 9 not found.",
                   "Surface defined in simulation 7.", false);
VORLIAN_ENTITY_OPS(pp_assemblage_ops, pp_assemblage, pp_assemblages, "Pp_Assemblage 9 not found.",
                   "Pp_Assemblage defined in simulation 7.", false);
// The two texts of this type use different words: a miss says Gas_Phase while a generated
// description says only Gas. Building both from one shared label would break the comparisons.
VORLIAN_ENTITY_OPS(gas_phase_ops, gas_phase, gas_phases, "Gas_Phase 9 not found.",
                   "Gas defined in simulation 7.", false);
VORLIAN_ENTITY_OPS(s_s_assemblage_ops, s_s_assemblage, s_s_assemblages,
                   "S_S_Assemblage 9 not found.", "S_S_Assemblage defined in simulation 7.", false);
VORLIAN_ENTITY_OPS(kinetics_ops, kinetics, kinetics_sets, "Kinetics 9 not found.",
                   "Kinetics defined in simulation 7.", false);
VORLIAN_ENTITY_OPS(mix_ops, mix, mixes, "Mix 9 not found.", "Mix defined in simulation 7.", false);
// This text has a space where the type name has an underscore, whereas the Pp_Assemblage,
// Gas_Phase and S_S_Assemblage texts keep theirs.
VORLIAN_ENTITY_OPS(irreversible_reaction_ops, irreversible_reaction, irreversible_reactions,
                   "Irreversible reaction 9 not found.",
                   "Irreversible reaction defined in simulation 7.", false);
VORLIAN_ENTITY_OPS(temperature_ops, temperature, reaction_temperatures, "Temperature 9 not found.",
                   "Temperature defined in simulation 7.", false);

#undef VORLIAN_ENTITY_OPS

// Lists the user numbers in stored order without sorting or searching first, so a comparison with
// a literal list checks the order of the table as well as its contents.
template <typename Ops>
std::vector<int> table_numbers() {
    std::vector<int> numbers;
    for (const auto& rec : Ops::table()) {
        numbers.push_back(rec->user_number);
    }
    return numbers;
}

// Fixes the simulation number at 7 because generated descriptions contain it. The number is set
// after the base SetUp, so nothing the base does can overwrite it.
template <typename Ops>
class EntityTable : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        simulation_number = 7;
    }
};

using entity_types = ::testing::Types<solution_ops, exchange_ops, surface_ops, pp_assemblage_ops,
                                      gas_phase_ops, s_s_assemblage_ops, kinetics_ops, mix_ops,
                                      irreversible_reaction_ops, temperature_ops>;
// The eight typed tests below are compiled once per operations struct, giving 80 test instances. A
// type left out of this list would silently lose all of its table tests.
TYPED_TEST_SUITE(EntityTable, entity_types);

// Storing a new number appends it at the end, and storing a number already present resets that
// record. The description and the end number are changed first so that the reset to "" and 4 can
// be seen.
TYPED_TEST(EntityTable, StoreAppendsAndRedefinesInPlace) {
    using Ops = TypeParam;
    typename Ops::type& first = Ops::store(4);
    first.description = "first definition";
    first.user_number_end = 6;
    Ops::store(2);
    // A redefinition of number 4 reuses the record, back at its defaults.
    typename Ops::type& again = Ops::store(4);
    // Equal addresses show that `first` is still a valid reference after the redefinition, which
    // matters to callers that hold on to a stored record.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ("", again.description);
    EXPECT_EQ(4, again.user_number_end);
    // Readers do not sort.
    EXPECT_EQ((std::vector<int>{4, 2}), table_numbers<Ops>());
}

// Both lookups return the record and also write its position to `index`; a miss returns null and
// overwrites the index with entity_not_found.
TYPED_TEST(EntityTable, SearchesFindByNumberAndReportMissesOnlyWhenAsked) {
    using Ops = TypeParam;
    Ops::store(5);
    Ops::store(1);  // unsorted on purpose: readers leave tables this way
    capture_output out;
    int index = 0;
    ASSERT_NE(nullptr, Ops::search(1, index, false));
    // With the table stored as {5, 1}, number 1 sits at position 1. The literal position can be
    // expected here because the plain search leaves the order alone.
    EXPECT_EQ(1, index);
    // The binary search must not miss a record because the table is not yet sorted.
    ASSERT_NE(nullptr, Ops::bsearch(1, index, false));
    // The position is checked by looking it up in the table, not against a literal, so the test
    // holds whether or not the binary search reorders the table before it looks.
    EXPECT_EQ(1, Ops::table()[static_cast<std::size_t>(index)]->user_number);

    // The silent misses come before the reporting one, so the capture must still be empty when it
    // is read for the first time.
    EXPECT_EQ(nullptr, Ops::search(9, index, false));
    EXPECT_EQ(entity_not_found, index);
    EXPECT_EQ(nullptr, Ops::bsearch(9, index, false));
    EXPECT_EQ(entity_not_found, index);
    EXPECT_EQ("", out.text());
    EXPECT_EQ(nullptr, Ops::search(9, index, true));
    EXPECT_NE(std::string::npos, out.text().find(std::string("ERROR: ") + Ops::not_found));
    EXPECT_EQ(0, input_error_count);  // a search that reports does not count
}

// The source is returned untouched, even for types whose copies get a generated description. An
// exchanger sent through the normal copy path would read "Exchanger defined in simulation 7." here
// instead of "original".
TYPED_TEST(EntityTable, DuplicateOntoItselfChangesNothing) {
    using Ops = TypeParam;
    Ops::store(3).description = "original";
    EXPECT_TRUE(Ops::duplicate(3, 3));
    ASSERT_EQ(1u, Ops::table().size());
    EXPECT_EQ("original", Ops::table()[0]->description);
}

// Starting from {1, 5}, the three copies cover the three places an insertion can go: 3 in the
// middle, 7 at the end and 0 at the front.
TYPED_TEST(EntityTable, DuplicateAppendsKeepingNumberOrder) {
    using Ops = TypeParam;
    Ops::store(1).description = "one";
    Ops::store(5);
    // The raw addresses are taken before any insertion, so that the lookups further down can prove
    // the same objects are still in the table.
    const auto* const one = Ops::table()[0].get();
    const auto* const five = Ops::table()[1].get();

    EXPECT_TRUE(Ops::duplicate(1, 3));
    EXPECT_EQ((std::vector<int>{1, 3, 5}), table_numbers<Ops>());
    EXPECT_TRUE(Ops::duplicate(1, 7));
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7}), table_numbers<Ops>());
    EXPECT_TRUE(Ops::duplicate(5, 0));
    EXPECT_EQ((std::vector<int>{0, 1, 3, 5, 7}), table_numbers<Ops>());

    // Records never move: insertions and sorting reorder pointers only.
    int index = 0;
    EXPECT_EQ(one, Ops::bsearch(1, index, false));
    EXPECT_EQ(five, Ops::bsearch(5, index, false));

    const auto* const copy = Ops::bsearch(3, index, false);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3, copy->user_number_end);
    // Dereferencing the text reads its first character, which is the terminating zero for an empty
    // string. Solutions therefore expect the source's "one", and the other types their generated
    // text.
    EXPECT_EQ(std::string(*Ops::generated ? Ops::generated : "one"), copy->description);
}

TYPED_TEST(EntityTable, DuplicateOntoExistingNumberReplacesInPlace) {
    using Ops = TypeParam;
    Ops::store(1).description = "source";
    Ops::store(2).description = "old contents";
    Ops::store(4);
    // The address of the old target is remembered so the test can tell an overwrite in place from
    // a removal followed by an insertion, which would leave the same numbers in the table.
    const auto* const two = Ops::table()[1].get();
    EXPECT_TRUE(Ops::duplicate(1, 2));
    EXPECT_EQ((std::vector<int>{1, 2, 4}), table_numbers<Ops>());
    EXPECT_EQ(two, Ops::table()[1].get());
    // Reading through the pointer taken before the copy shows that code already holding record 2
    // sees the new contents.
    EXPECT_EQ(std::string(*Ops::generated ? Ops::generated : "source"), two->description);
    EXPECT_EQ(2, two->user_number);
    // The number fields belong to the target: both are 2, not the 1 of the source, although the
    // rest of the record was overwritten.
    EXPECT_EQ(2, two->user_number_end);
}

// A failed duplicate must report the source number, count one input error and leave the table as
// it was.
TYPED_TEST(EntityTable, DuplicateOfMissingNumberIsAnError) {
    using Ops = TypeParam;
    Ops::store(1);
    capture_output out;
    // Both branches compile for each type and the flag picks one at run time. The checks after it
    // are shared, so the message and the count have to be produced before stop_run is thrown.
    if (Ops::stops) {
        EXPECT_THROW(Ops::duplicate(9, 2), stop_run);
    } else {
        EXPECT_FALSE(Ops::duplicate(9, 2));
    }
    EXPECT_NE(std::string::npos, out.text().find(std::string("ERROR: ") + Ops::not_found));
    // The count comes from the duplicate operation, since a reporting search alone leaves it at 0.
    EXPECT_EQ(1, input_error_count);
    // Number 2 must not appear as an empty record when there was nothing to copy into it.
    EXPECT_EQ(1u, Ops::table().size());
}

// The second removal of number 2 returns false, so the result tells whether a record was there.
// Taking out the middle record must also leave its neighbours in order.
TYPED_TEST(EntityTable, DeleteRemovesOnlyThatNumber) {
    using Ops = TypeParam;
    Ops::store(1);
    Ops::store(2);
    Ops::store(3);
    EXPECT_TRUE(Ops::remove(2));
    EXPECT_FALSE(Ops::remove(2));
    EXPECT_EQ((std::vector<int>{1, 3}), table_numbers<Ops>());
}

// The negative number and the zero check that the order is by signed value: {8, -2, 3, 0} becomes
// {-2, 0, 3, 8}.
TYPED_TEST(EntityTable, SortOrdersByNumber) {
    using Ops = TypeParam;
    for (const int n : {8, -2, 3, 0}) {
        Ops::store(n);
    }
    Ops::sort();
    EXPECT_EQ((std::vector<int>{-2, 0, 3, 8}), table_numbers<Ops>());
}

analysis_entry named_entry(const char* name, const double value) {
    analysis_entry e;
    e.name = name;
    e.value = value;
    return e;
}

isotope_entry carbon_13(const double ratio) {
    isotope_entry iso;
    iso.isotope_number = 13.0;
    iso.element_name = "C";
    iso.ratio = ratio;
    return iso;
}

// Does the same setup as the typed fixture, for tests that touch fields found in only some of the
// types. The reaction range test depends on the 7 through its generated descriptions.
class Entities : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        simulation_number = 7;
    }
};

// A new solution already holds one redox couple, pe, at position 0. Tests that add couples must
// therefore count from position 1.
TEST_F(Entities, NewSolutionHasTheDocumentedDefaults) {
    const solution& s = solution_store(1);
    EXPECT_TRUE(s.newly_defined);
    EXPECT_DOUBLE_EQ(25.0, s.temp_c);
    EXPECT_DOUBLE_EQ(7.0, s.ph);
    EXPECT_DOUBLE_EQ(4.0, s.pe);
    EXPECT_DOUBLE_EQ(1e-7, s.ionic_strength);
    EXPECT_DOUBLE_EQ(1.0, s.density);
    EXPECT_DOUBLE_EQ(1.0, s.mass_water);
    EXPECT_EQ("mMol/kgw", s.units);
    ASSERT_EQ(1u, s.redox_couples.size());
    EXPECT_EQ("pe", s.redox_couples[0].name);
    EXPECT_EQ(0, s.default_redox);
}

// Changes the copy in several of its lists and then reads the original again. If the two shared
// list storage, the edits would show up in solution 1.
TEST_F(Entities, SolutionCopyIsIndependentOfItsOriginal) {
    solution& original = solution_store(1);
    original.description = "river water";
    original.analyses.push_back(named_entry("Ca", 1.5));
    original.isotopes.push_back(carbon_13(-12.0));
    original.redox_couples.push_back(redox_couple{"Fe(2)/Fe(3)", {}});
    ASSERT_TRUE(solution_duplicate(1, 2));
    int index = 0;
    solution* const copy = solution_bsearch(2, index);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("river water", copy->description);  // solutions keep their description

    copy->analyses[0].value = 99.0;
    // Growing the copy's list is a separate check from editing an entry: the original must still
    // have one analysis, not two.
    copy->analyses.push_back(named_entry("Na", 2.0));
    copy->isotopes[0].ratio = 5.0;
    // Position 1 is the couple pushed above, because pe occupies position 0.
    copy->redox_couples[1].name = "changed";
    solution* const again = solution_bsearch(1, index);
    ASSERT_EQ(1u, again->analyses.size());
    EXPECT_DOUBLE_EQ(1.5, again->analyses[0].value);
    EXPECT_DOUBLE_EQ(-12.0, again->isotopes[0].ratio);
    EXPECT_EQ("Fe(2)/Fe(3)", again->redox_couples[1].name);
}

// The count is -4 while the list holds one value, so a copy that took its list length from the
// magnitude of the count would read past the end. Count and list must be carried over separately.
TEST_F(Entities, KineticsCopyKeepsStepListsAndParameters) {
    kinetics& k = kinetics_store(1);
    k.step_count = -4;
    k.steps = {100.0};  // four equal parts of 100 s: the list holds the one total
    kinetic_reactant r;
    r.rate_name = "Calcite";
    r.formula = {name_coefficient{"CaCO3", 1.0}};
    r.numeric_parameters = {1.0, 2.0};
    r.string_parameters = {"a"};
    k.reactants.push_back(r);
    ASSERT_TRUE(kinetics_duplicate(1, 2));
    int index = 0;
    kinetics* const copy = kinetics_bsearch(2, index);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(-4, copy->step_count);
    EXPECT_EQ((std::vector<double>{100.0}), copy->steps);
    ASSERT_EQ(1u, copy->reactants.size());
    // The reactants contain lists of their own, so independence is tested one level down: the
    // original keeps 2 parameters and a coefficient of 1.0.
    copy->reactants[0].numeric_parameters.push_back(3.0);
    copy->reactants[0].formula[0].coef = 2.0;
    const kinetics* const original = kinetics_bsearch(1, index);
    EXPECT_EQ(2u, original->reactants[0].numeric_parameters.size());
    EXPECT_DOUBLE_EQ(1.0, original->reactants[0].formula[0].coef);
}

// As with kinetics, the count and the list length differ on purpose: two stored temperatures go
// with a count of -3, and both must reach the copy unchanged.
TEST_F(Entities, TemperatureCopyKeepsBothEndsOfAnIncrementList) {
    temperature& t = temperature_store(1);
    t.temperatures = {25.0, 75.0};
    t.temperature_count = -3;
    ASSERT_TRUE(temperature_duplicate(1, 2));
    int index = 0;
    const temperature* const copy = temperature_bsearch(2, index);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ((std::vector<double>{25.0, 75.0}), copy->temperatures);
    EXPECT_EQ(-3, copy->temperature_count);
}

// The components are copied, but the request to equilibrate with solution 4 is not: the copy gets
// false and the marker -2.
TEST_F(Entities, ExchangeCopyDropsTheEquilibrationRequest) {
    exchange& ex = exchange_store(1);
    ex.equilibrate_with_solution = true;
    ex.equilibrium_solution = 4;
    exchange_component comp;
    comp.formula = "CaX2";
    comp.moles = 0.5;
    ex.components.push_back(comp);
    ASSERT_TRUE(exchange_duplicate(1, 2));
    int index = 0;
    const exchange* const copy = exchange_bsearch(2, index);
    ASSERT_NE(nullptr, copy);
    EXPECT_FALSE(copy->equilibrate_with_solution);
    // The marker value depends on the type: exchangers use -2 here and surfaces use -10 in the
    // next test, so the two can't share a constant.
    EXPECT_EQ(-2, copy->equilibrium_solution);
    ASSERT_EQ(1u, copy->components.size());
    EXPECT_EQ("CaX2", copy->components[0].formula);
    // The original keeps its request.
    EXPECT_TRUE(exchange_bsearch(1, index)->equilibrate_with_solution);
}

TEST_F(Entities, SurfaceCopyResetsEquilibrationAndDiffuseLayerFactors) {
    struct surface_case {
        const char* what;
        bool electrostatic;
        std::size_t charges_copied;
    };
    const surface_case cases[] = {
        {"electrostatic surface keeps its charge records", true, 1},
        {"surface without electrostatics has none in the copy", false, 0},
    };
    for (const surface_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture resets state between tests, not between passes of this loop. Without this
        // call the second case would start with surface 2 left over from the first.
        init_entities();
        surface& s = surface_store(1);
        s.electrostatic = c.electrostatic;
        s.equilibrate_with_solution = true;
        s.equilibrium_solution = 3;
        surface_charge charge;
        charge.name = "Hfo";
        charge.specific_area = 600.0;
        charge.grams = 1.0;
        // Two entries are supplied so that an empty list in the copy can only mean that the
        // factors were dropped.
        charge.g_entries = {g_entry{0.0, 0.0, 0.0, 0.0}, g_entry{2.0, 0.3, -0.1, 0.0}};
        // The charge is added in both cases, so the zero count expected in the second comes from
        // the electrostatic flag and not from a source without charges.
        s.charges.push_back(charge);
        ASSERT_TRUE(surface_duplicate(1, 2));
        int index = 0;
        const surface* const copy = surface_bsearch(2, index);
        ASSERT_NE(nullptr, copy);
        EXPECT_FALSE(copy->equilibrate_with_solution);
        EXPECT_EQ(-10, copy->equilibrium_solution);
        ASSERT_EQ(c.charges_copied, copy->charges.size());
        // In the second case this loop has no passes; the size check before it is what covers that
        // case.
        for (const surface_charge& copied : copy->charges) {
            EXPECT_TRUE(copied.g_entries.empty());
            EXPECT_DOUBLE_EQ(600.0, copied.specific_area);
        }
        // The source keeps its factors.
        EXPECT_EQ(2u, surface_bsearch(1, index)->charges[0].g_entries.size());
    }
}

// The flag is set to true on all three sources, so a false in a copy shows that copying cleared it
// and not that it was never set.
TEST_F(Entities, GasPhaseAndSolidSolutionCopiesAreNotNewlyDefined) {
    gas_phase_store(1).newly_defined = true;
    s_s_assemblage_store(1).newly_defined = true;
    exchange_store(1).newly_defined = true;
    ASSERT_TRUE(gas_phase_duplicate(1, 2));
    ASSERT_TRUE(s_s_assemblage_duplicate(1, 2));
    ASSERT_TRUE(exchange_duplicate(1, 2));
    int index = 0;
    EXPECT_FALSE(gas_phase_bsearch(2, index)->newly_defined);
    EXPECT_FALSE(s_s_assemblage_bsearch(2, index)->newly_defined);
    // Exchangers keep the flag: a copy of a definition still has to be processed.
    EXPECT_TRUE(exchange_bsearch(2, index)->newly_defined);
}

// Expanding 1 to 3 keeps record 1 and adds copies numbered 2 and 3 with the same reactants and
// steps.
TEST_F(Entities, ReactionRangeBecomesOneRecordPerNumber) {
    irreversible_reaction& r = irreversible_reaction_store(1);
    r.user_number_end = 3;
    r.description = "acid";
    r.reactants = {name_coefficient{"HCl", 1.0}};
    r.steps = {0.1, 0.2};
    r.step_count = 2;
    // The argument is a reference to a record inside the table being extended. That works because
    // insertions move pointers and leave the records where they are.
    ASSERT_TRUE(irreversible_reaction_expand_range(r));
    ASSERT_EQ(3u, irreversible_reactions.size());
    // Record 1 is the definition itself and keeps "acid"; just the two copies get the generated
    // text.
    const char* const descriptions[] = {"acid", "Irreversible reaction defined in simulation 7.",
                                        "Irreversible reaction defined in simulation 7."};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        int index = 0;
        const irreversible_reaction* const rec = irreversible_reaction_bsearch(n, index);
        ASSERT_NE(nullptr, rec);
        // Record 1 is included here, so its end must shrink from 3 to 1. Otherwise a second
        // expansion would treat it as a range again.
        EXPECT_EQ(n, rec->user_number_end);
        EXPECT_EQ(descriptions[n - 1], rec->description);
        ASSERT_EQ(1u, rec->reactants.size());
        EXPECT_EQ("HCl", rec->reactants[0].name);
        EXPECT_EQ((std::vector<double>{0.1, 0.2}), rec->steps);
    }
}

// The table starts as {5, 2}, so the source sits after a higher number when the copy numbered 3 is
// made. A lookup that assumed sorted order could miss number 2 and count an error.
TEST_F(Entities, RangeExpansionWorksInTablesFilledOutOfOrder) {
    // Blocks may define a higher number first; the range must still expand.
    irreversible_reaction_store(5);
    irreversible_reaction& r = irreversible_reaction_store(2);
    r.user_number_end = 3;
    ASSERT_TRUE(irreversible_reaction_expand_range(r));
    EXPECT_EQ(0, input_error_count);
    for (const int n : {2, 3, 5}) {
        int index = 0;
        EXPECT_NE(nullptr, irreversible_reaction_bsearch(n, index)) << n;
    }
}

// Solutions go through their own expansion function, so the range 3 to 5 is tested apart from
// reactions, including that the analyses reach the copies.
TEST_F(Entities, SolutionRangeExpandsToThreeSolutions) {
    solution& s = solution_store(3);
    s.user_number_end = 5;
    s.analyses.push_back(named_entry("Ca", 1.0));
    ASSERT_TRUE(solution_expand_range(s));
    ASSERT_EQ(3u, solutions.size());
    for (int n = 3; n <= 5; ++n) {
        int index = 0;
        const solution* const rec = solution_bsearch(n, index);
        ASSERT_NE(nullptr, rec) << n;
        EXPECT_EQ(n, rec->user_number_end);
        ASSERT_EQ(1u, rec->analyses.size());
        EXPECT_EQ("Ca", rec->analyses[0].name);
    }
}

// Fills all ten tables first, so a table forgotten by init_entities stays non-empty and fails its
// check. A new entity type needs a line in both halves of this test.
TEST_F(Entities, InitEntitiesEmptiesEveryTable) {
    solution_store(1);
    exchange_store(1);
    surface_store(1);
    pp_assemblage_store(1);
    gas_phase_store(1);
    s_s_assemblage_store(1);
    kinetics_store(1);
    mix_store(1);
    irreversible_reaction_store(1);
    temperature_store(1);
    init_entities();
    EXPECT_TRUE(solutions.empty());
    EXPECT_TRUE(exchangers.empty());
    EXPECT_TRUE(surfaces.empty());
    EXPECT_TRUE(pp_assemblages.empty());
    EXPECT_TRUE(gas_phases.empty());
    EXPECT_TRUE(s_s_assemblages.empty());
    EXPECT_TRUE(kinetics_sets.empty());
    EXPECT_TRUE(mixes.empty());
    EXPECT_TRUE(irreversible_reactions.empty());
    EXPECT_TRUE(reaction_temperatures.empty());
}

}  // namespace

}  // namespace vorlian
