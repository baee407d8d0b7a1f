// Helpers of the SOLUTION_SPREAD tests.
#include "spread_helpers.h"

#include <algorithm>

#include "input/input.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Any result of the read is dropped, so a caller learns of errors from the returned text or the
// global counters. The capture stays alive until both texts have been taken from it.
spread_read read_input(const std::string& text) {
    capture_output out;
    use_input_text(text);
    read_simulation();
    return {out.text(), out.screen_text()};
}

// The captured output is discarded, so a failed load shows only as false. `reading_database` is
// set just for the read and cleared before the result is judged, which leaves later reads as
// ordinary input.
bool load_test_database() {
    capture_output out;
    use_input_text(read_file(source_path("tests/data/test.dat")));
    reading_database = true;
    const int result = read_simulation();
    reading_database = false;
    return result == 1 && input_error_count == 0 && parse_error_count == 0;
}

const solution* find_solution(const int n) {
    int index = 0;
    return solution_search(n, index);
}

namespace {

// Sorts its own copy, so the solution being compared keeps its order. The sort is stable: entries
// whose names differ only in case, or not at all, stay in input order and are paired by position.
std::vector<analysis_entry> in_name_order(std::vector<analysis_entry> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const analysis_entry& a, const analysis_entry& b) {
                         return compare_nocase(a.name, b.name) < 0;
                     });
    return list;
}

// Isotope ratios in the order the consistency pass gives them: element, then mass number.
std::vector<isotope_entry> in_element_order(std::vector<isotope_entry> list) {
    std::stable_sort(list.begin(), list.end(), [](const isotope_entry& a, const isotope_entry& b) {
        // Mass number decides only within one element: S 34, C 14, C 13 becomes C 13, C 14, S 34.
        const int order = compare_nocase(a.element_name, b.element_name);
        return order != 0 ? order < 0 : a.isotope_number < b.isotope_number;
    });
    return list;
}

// Turns an index into a name, because the same couple may stand at different positions in two
// solutions. The range check comes before the cast, so -1 gives "<bad index -1>" instead of a huge
// subscript.
std::string couple_name(const solution& s, const int index) {
    if (index < 0 || index >= static_cast<int>(s.redox_couples.size())) {
        return "<bad index " + std::to_string(index) + ">";
    }
    return s.redox_couples[static_cast<std::size_t>(index)].name;
}

}  // namespace

void expect_same_definition(const solution& expected, const solution& actual) {
    SCOPED_TRACE("solution " + std::to_string(expected.user_number));
    EXPECT_EQ(expected.user_number, actual.user_number);
    EXPECT_EQ(expected.user_number_end, actual.user_number_end);
    EXPECT_EQ(expected.description, actual.description);
    EXPECT_EQ(expected.newly_defined, actual.newly_defined);
    EXPECT_DOUBLE_EQ(expected.temp_c, actual.temp_c);
    EXPECT_DOUBLE_EQ(expected.ph, actual.ph);
    EXPECT_DOUBLE_EQ(expected.pe, actual.pe);
    EXPECT_DOUBLE_EQ(expected.density, actual.density);
    EXPECT_DOUBLE_EQ(expected.mass_water, actual.mass_water);
    EXPECT_DOUBLE_EQ(expected.ionic_strength, actual.ionic_strength);
    EXPECT_DOUBLE_EQ(expected.water_activity, actual.water_activity);
    EXPECT_EQ(expected.units, actual.units);
    // A failed ASSERT leaves this function at once, which keeps the loop below from indexing past
    // the shorter list; the calling test goes on.
    ASSERT_EQ(expected.redox_couples.size(), actual.redox_couples.size());
    for (std::size_t i = 0; i < expected.redox_couples.size(); ++i) {
        EXPECT_EQ(expected.redox_couples[i].name, actual.redox_couples[i].name);
    }
    EXPECT_EQ(couple_name(expected, expected.default_redox),
              couple_name(actual, actual.default_redox));

    const std::vector<analysis_entry> a = in_name_order(expected.analyses);
    const std::vector<analysis_entry> b = in_name_order(actual.analyses);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name);
        // The match is exact here although the sort ignores case, so "ca" against "Ca" is paired
        // and then reported.
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_DOUBLE_EQ(a[i].value, b[i].value);
        EXPECT_EQ(a[i].units, b[i].units);
        EXPECT_EQ(a[i].constraint, b[i].constraint);
        EXPECT_DOUBLE_EQ(a[i].target_si, b[i].target_si);
        // Each index is looked up in its own solution's list.
        EXPECT_EQ(couple_name(expected, a[i].redox_index), couple_name(actual, b[i].redox_index));
        EXPECT_EQ(a[i].as_formula, b[i].as_formula);
        EXPECT_DOUBLE_EQ(a[i].gfw, b[i].gfw);
    }

    const std::vector<isotope_entry> p = in_element_order(expected.isotopes);
    const std::vector<isotope_entry> q = in_element_order(actual.isotopes);
    ASSERT_EQ(p.size(), q.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        const isotope_entry& x = p[i];
        const isotope_entry& y = q[i];
        SCOPED_TRACE(x.element_name);
        EXPECT_DOUBLE_EQ(x.isotope_number, y.isotope_number);
        EXPECT_EQ(x.element_name, y.element_name);
        EXPECT_DOUBLE_EQ(x.ratio, y.ratio);
        EXPECT_DOUBLE_EQ(x.ratio_uncertainty, y.ratio_uncertainty);
    }
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // Matches do not overlap: "aa" occurs once in "aaa". `part` needs at least one character,
    // since its length moves the search on.
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

}  // namespace vorlian
