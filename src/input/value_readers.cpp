// The small readers shared by all blocks: true/false values, number lists and ranges, log K,
// reaction enthalpy with units, analytical-expression terms and the number range of a
// numbered block's keyword line.
#include <cctype>
#include <cstdio>
#include <limits>

#include "input/input.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Turns the words of an input line into flags, numbers, lists and ranges for the block readers.
// The number-list readers move a caller-held position forward and put it back ahead of the first
// word they cannot use, so the caller can go on from there. Bad input is reported and added to the
// shared input_error_count, and the result then keeps a default, drops the item or comes back as
// false. This limit caps how many numbers one written range may span, both in range lists and on
// keyword lines.
int input_count_limit = max_input_count;

namespace {

// Reports an error and then the raw line, and counts one input error.
void error_with_line(const char* text) {
    report_error(text);
    // The line shown is the shared line_save, not the text being parsed, so the report fits only
    // while the caller is working on the current input line.
    report_error(line_save);
    ++input_error_count;
}

}  // namespace

// Returns the default only when no word is left. Otherwise the first letter decides, and anything
// not starting with f or F counts as true, so "no" and "0" both read as true.
bool read_true_false(const std::string& text, std::size_t& pos, const bool default_value) {
    std::string word;
    if (next_word(text, pos, word) == word_empty) {
        return default_value;
    }
    return !(word[0] == 'F' || word[0] == 'f');
}

// For callers that need just one flag: reads from the start of the text and discards the position.
bool read_true_false(const std::string& text, const bool default_value) {
    std::size_t pos = 0;
    return read_true_false(text, pos, default_value);
}

// Stops without an error at the first word that is not a number. From "1 2.5 abc" it returns 1 and
// 2.5 and leaves the position ahead of "abc"; whether that word is acceptable is for the caller to
// decide.
std::vector<double> read_real_list(const std::string& text, std::size_t& pos) {
    std::vector<double> values;
    for (;;) {
        const std::size_t before = pos;
        std::string word;
        if (next_word(text, pos, word) == word_empty) {
            pos = before;
            return values;
        }
        double value = 0.0;
        if (!read_double(word, value)) {
            pos = before;
            return values;
        }
        values.push_back(value);
    }
}

// Reports only a number outside min to max. A word that is not an integer comes back as
// int_read_none without a message, because the list readers take that as the end of their list.
int_read read_bounded_int(const std::string& word, const int min, const int max, const char* what,
                          int& value) {
    const int_read status = read_int_within(word, min, max, value);
    if (status == int_read_out_of_range) {
        error_with_line(format_message("%s: %s is out of range; expected an integer from %d to %d.",
                                       what, word.c_str(), min, max)
                            .c_str());
    }
    return status;
}

// An out-of-range integer is reported and skipped, while a word that is no integer ends the list.
// With `positive` set, a value below 1 is reported yet still stored, so callers may receive it and
// must rely on the error count.
std::vector<int> read_int_list(const std::string& text, std::size_t& pos, const bool positive) {
    std::vector<int> values;
    for (;;) {
        const std::size_t before = pos;
        std::string word;
        if (next_word(text, pos, word) == word_empty) {
            pos = before;
            return values;
        }
        int value = 0;
        const int_read status = read_bounded_int(word, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max(), "Integer", value);
        if (status == int_read_none) {
            pos = before;
            return values;
        }
        if (status == int_read_out_of_range) {
            continue;
        }
        values.push_back(value);
        if (positive && value < 1) {
            error_with_line("Expected an integer greater than zero.");
        }
    }
}

// Expands ranges in place: "2 4-6" appends 2, 4, 5 and 6 to whatever `list` already holds. A bad
// word makes the result false but does not stop the reading, so later words are still checked and
// added.
bool read_int_range_list(const std::string& text, std::size_t& pos, const bool positive,
                         std::vector<int>& list) {
    constexpr int int_min = std::numeric_limits<int>::min();
    constexpr int int_max = std::numeric_limits<int>::max();
    bool ok = true;
    for (;;) {
        const std::size_t before = pos;
        std::string word;
        if (next_word(text, pos, word) == word_empty) {
            pos = before;
            return ok;
        }
        int first = 0;
        const int_read status = read_bounded_int(word, int_min, int_max, "Integer", first);
        if (status == int_read_none) {
            pos = before;
            return ok;
        }
        if (status == int_read_out_of_range) {
            ok = false;
            continue;
        }
        // The first number is kept and checked as in a plain integer list.
        list.push_back(first);
        if (positive && first < 1) {
            error_with_line("Expected an integer greater than zero.");
            ok = false;
        }
        // Any '-' makes the word a range n-m: it becomes a blank and two integers must
        // follow, so a lone negative number is not a range and is reported.
        std::string range = word;
        // Only the first '-' is replaced, so a second one stays as the sign of the upper number:
        // "2--5" gives n = 2 and m = -5 and is turned down by the m < n test below.
        if (!replace_first("-", " ", range)) {
            continue;
        }
        int n = 0;
        int m = 0;
        std::size_t used = 0;
        // `used` receives where the first number ended, so the second is read from the remainder.
        // It is tried only if the first succeeded, since otherwise `used` could not be relied on.
        const int_read first_read = read_int_within(range, int_min, int_max, n, &used);
        const int_read second_read = first_read == int_read_ok
                                         ? read_int_within(range.substr(used), int_min, int_max, m)
                                         : int_read_none;
        if (first_read == int_read_out_of_range || second_read == int_read_out_of_range) {
            error_with_line(
                format_message("Integer range %s is out of range.", word.c_str()).c_str());
            ok = false;
            continue;
        }
        if (second_read != int_read_ok) {
            error_with_line("Expected an integer range n-m.");
            ok = false;
            continue;
        }
        if (m < n) {
            error_with_line("Expected an integer range n-m, with n <= m.");
            ok = false;
            continue;
        }
        // The lower end was already checked as `first`. With `positive`, "0-5" is reported there,
        // passes here because m is 5, and still lists 1 to 5, though the result stays false.
        if (positive && m < 1) {
            error_with_line("Expected an integer greater than zero.");
            ok = false;
            continue;
        }
        // Every number of the range is listed, so its length is bounded like any count.
        if (static_cast<long long>(m) - n >= input_count_limit) {
            error_with_line(format_message("Integer range %s has more than %d numbers.",
                                           word.c_str(), input_count_limit)
                                .c_str());
            ok = false;
            continue;
        }
        for (int i = n + 1; i <= m; ++i) {
            list.push_back(i);
        }
    }
}

// Looks only at the first letter, in either case. Unlike the number lists, a word that is neither
// true nor false is an error; it ends the list, and the values read before it are returned.
std::vector<bool> read_true_false_list(const std::string& text, std::size_t& pos) {
    std::vector<bool> values;
    for (;;) {
        std::string word;
        if (next_word(text, pos, word) == word_empty) {
            return values;
        }
        to_lower(word);
        if (word[0] == 't') {
            values.push_back(true);
        } else if (word[0] == 'f') {
            values.push_back(false);
        } else {
            error_with_line("Expected TRUE or FALSE.");
            return values;
        }
    }
}

// The text is taken by value because an optional "=" is blanked out before the number is read.
bool read_log_k_value(std::string text, double& value) {
    replace_first("=", " ", text);
    if (!read_double(text, value)) {
        report_error("Expecting log k.");
        ++input_error_count;
        return false;
    }
    return true;
}

// Leaves `value` in kilojoules whatever unit was written, and `units` records the unit the user
// chose. "10 kcal" becomes 41.84 with units 0.
bool read_delta_h_value(std::string text, double& value, int& units) {
    replace_first("=", " ", text);
    std::size_t pos = 0;
    std::string word;
    next_word(text, pos, word);
    if (!read_double(word, value)) {
        report_error("Expecting numeric value for delta H.");
        ++input_error_count;
        return false;
    }
    std::string unit;
    // A missing unit, or a next word that does not start with a letter, means the number is
    // already in kilojoules.
    if (next_word(text, pos, unit) == word_empty ||
        !std::isalpha(static_cast<unsigned char>(unit[0]))) {
        units = 2;
        return true;
    }
    to_lower(unit);
    const bool kilo = unit[0] == 'k';
    const bool calories = unit.find('c') != std::string::npos;
    // Without a leading k the number is in joules or calories and is first scaled to thousands;
    // calories are then converted to joules. "-5000 cal" becomes -5 and then -20.92.
    if (!kilo) {
        value *= 0.001;
    }
    if (calories) {
        value *= 4.184;
    }
    // The codes are 0 for kcal, 1 for cal, 2 for kJ and 3 for J.
    units = kilo ? (calories ? 0 : 2) : (calories ? 1 : 3);
    return true;
}

// `coefficients` must have room for five values. All are zeroed first, so terms that are not
// given, or that follow a word that is not a number, stay 0.
bool read_analytic_terms(const std::string& text, double* coefficients) {
    for (int i = 0; i < 5; ++i) {
        coefficients[i] = 0.0;
    }
    const int read =
        std::sscanf(text.c_str(), "%lf%lf%lf%lf%lf", &coefficients[0], &coefficients[1],
                    &coefficients[2], &coefficients[3], &coefficients[4]);
    // sscanf returns a negative value for empty text and 0 when the first word is not a number;
    // both are caught here.
    if (read < 1) {
        report_error("Expecting numeric values for analytical expression.");
        ++input_error_count;
        return false;
    }
    return true;
}

// "SOLUTION 3-5 Sea water" yields 3, 5 and "Sea water"; without a number both ends are 1. After a
// reported error they also stay 1, and the description is still filled in.
bool read_number_range(const std::string& text, int& user_number, int& user_number_end,
                       std::string& description) {
    // The index is checked before the table is used; the name serves only the messages below.
    const char* const keyword = next_keyword >= 0 && next_keyword < keyword_count
                                    ? keyword_names[next_keyword].c_str()
                                    : "keyword";
    std::size_t pos = 0;
    std::string word;
    next_word(text, pos, word);
    const std::size_t after_keyword = pos;
    bool ok = true;
    user_number = 1;
    user_number_end = 1;
    if (next_word(text, pos, word) == word_number) {
        // Entity numbers are never negative; a range lists every number it spans, so its
        // length is bounded like any count.
        constexpr int int_max = std::numeric_limits<int>::max();
        int first = 1;
        int last = 1;
        int_read first_read = int_read_none;
        // Starts as ok so that a single number, which has no second part to read, passes the tests
        // below.
        int_read last_read = int_read_ok;
        if (word.find('-') != std::string::npos) {
            std::string range = word;
            replace_first("-", " ", range);
            std::size_t used = 0;
            first_read = read_int_within(range, 0, int_max, first, &used);
            last_read = first_read == int_read_ok
                            ? read_int_within(range.substr(used), 0, int_max, last)
                            : int_read_none;
        } else {
            first_read = read_int_within(word, 0, int_max, first);
            last = first;
        }
        if (first_read == int_read_out_of_range || last_read == int_read_out_of_range) {
            report_error(format_message(
                "Number %s for %s is out of range; expected an integer from 0 to %d.", word.c_str(),
                keyword, int_max));
            ++input_error_count;
            ok = false;
        } else if (word.find('-') != std::string::npos && last_read != int_read_ok) {
            report_error(format_message("Reading number range for %s.", keyword));
            ++input_error_count;
            ok = false;
        } else if (first_read == int_read_ok) {
            // The span is one less than the count, so with a limit of 10, "1-10" (difference 9) is
            // accepted and "1-11" is refused.
            if (static_cast<long long>(last) - first >= input_count_limit) {
                report_error(format_message("Number range %s for %s has more than %d numbers.",
                                            word.c_str(), keyword, input_count_limit));
                ++input_error_count;
                ok = false;
            } else {
                user_number = first;
                user_number_end = last;
            }
        }
    } else {
        // The word was not a number, so it belongs to the description and the position returns to
        // just after the keyword.
        pos = after_keyword;
    }
    std::size_t start = pos;
    while (start < text.size() && is_white_space(text[start])) {
        ++start;
    }
    description = text.substr(start);
    return ok;
}

}  // namespace vorlian
