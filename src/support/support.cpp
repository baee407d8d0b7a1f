// String helpers, the word scanner and the numeric helpers.
#include "support/support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

namespace vorlian {

std::string format_message(const char* format, ...) {
    // Most messages and descriptions are short: one pass into a buffer on the stack, and a
    // second pass straight into the string only for a longer text.
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char buffer[256];
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0 && static_cast<std::size_t>(needed) < sizeof buffer) {
        text.assign(buffer, static_cast<std::size_t>(needed));
    } else if (needed > 0) {
        text.resize(static_cast<std::size_t>(needed));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

bool is_white_space(const char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int next_word(const std::string& text, std::size_t& pos, std::string& word) {
    word.clear();
    while (pos < text.size() && is_white_space(text[pos])) {
        ++pos;
    }
    if (pos >= text.size()) {
        return word_empty;
    }
    const unsigned char first = static_cast<unsigned char>(text[pos]);
    int cls = word_other;
    if (std::isupper(first) || first == '[') {
        cls = word_upper;
    } else if (std::islower(first)) {
        cls = word_lower;
    } else if (std::isdigit(first) || first == '.' || first == '-') {
        cls = word_number;
    } else if (first == ';') {
        // A ';' at the cursor ends the text for word purposes: nothing is copied.
        return word_empty;
    }
    while (pos < text.size() && !is_white_space(text[pos]) && text[pos] != ';') {
        word.push_back(text[pos]);
        ++pos;
    }
    return cls;
}

bool replace_first(const std::string& find, const std::string& replacement, std::string& text) {
    const std::size_t at = text.find(find);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, find.size(), replacement);
    return true;
}

void remove_white_space(std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (!is_white_space(c)) {
            kept.push_back(c);
        }
    }
    text = kept;
}

int trim_white_space(std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && is_white_space(text[first])) {
        ++first;
    }
    if (first == text.size()) {
        return word_empty;
    }
    std::size_t last = text.size();
    while (last > first && is_white_space(text[last - 1])) {
        --last;
    }
    text = text.substr(first, last - first);
    return 1;
}

std::string str_tolower(std::string text) {
    to_lower(text);
    return text;
}

void to_lower(std::string& text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

namespace {

int compare_lowered(const std::string& a, const std::string& b, const bool lower_b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = lower_b ? std::tolower(static_cast<unsigned char>(b[i]))
                               : static_cast<unsigned char>(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int compare_nocase(const std::string& a, const std::string& b) {
    return compare_lowered(a, b, true);
}

int compare_nocase_first(const std::string& a, const std::string& b) {
    return compare_lowered(a, b, false);
}

bool equal_within(const double a, const double b, const double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

double exp10_clipped(const double x) {
    // ln 10 formed once as ln 2 * log2 10, as the clipped power always has been.
    static const double ln_10 = std::log(2.0) * std::log2(10.0);
    if (x < -40.0) {
        return 0.0;
    }
    if (x > 3.0) {
        return 1000.0;
    }
    return std::exp(x * ln_10);
}

bool read_double(const std::string& text, double& value) {
    // "nan", "inf" and overflowing exponents such as 1e999 read as numbers with sscanf, but
    // no quantity of the input can be infinite or undefined: a caller that took one would
    // carry it into the equations and print garbage, so such a word is not a number here.
    double read = 0.0;
    if (std::sscanf(text.c_str(), "%lf", &read) != 1 || !std::isfinite(read)) {
        return false;
    }
    value = read;
    return true;
}

bool read_int(const std::string& text, int& value) {
    return read_int_within(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                           value) == int_read_ok;
}

int_read read_int_within(const std::string& text, const int min, const int max, int& value,
                         std::size_t* const used) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t digits_start = pos;
    // Magnitudes beyond 10^12 are far outside any int; stop accumulating there so that a
    // long run of digits cannot overflow the accumulator.
    constexpr long long saturated = 1000000000000LL;
    long long magnitude = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        if (magnitude < saturated) {
            magnitude = magnitude * 10 + (text[pos] - '0');
        }
        ++pos;
    }
    if (pos == digits_start) {
        if (used != nullptr) {
            *used = 0;
        }
        return int_read_none;
    }
    if (used != nullptr) {
        *used = pos;
    }
    const long long read = negative ? -magnitude : magnitude;
    if (read < min || read > max) {
        return int_read_out_of_range;
    }
    value = static_cast<int>(read);
    return int_read_ok;
}

}  // namespace vorlian
