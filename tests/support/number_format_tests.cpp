// Tests of the output-line builders: every number conversion used in result listings, the
// selected output and the dump file gives exactly the characters of the printf format it
// replaces, over a million values per format, special values and rounding ties included.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "support/support.h"

namespace vorlian {
namespace {

// One printf conversion and the builder that replaces it.
struct number_format {
    const char* printf_format;  // the printf format, one conversion
    char conversion;            // 'e', 'f' or 'g'
    int width;                  // field width; negative left-justifies
    int precision;              // digits after the point (e, f) or significant digits (g)
};

std::string with_printf(const number_format& f, const double value) {
    char buffer[600];
    std::snprintf(buffer, sizeof buffer, f.printf_format, value);
    return buffer;
}

std::string with_builder(const number_format& f, const double value) {
    std::string line;
    if (f.conversion == 'e') {
        append_e(line, value, f.width, f.precision);
    } else if (f.conversion == 'f') {
        append_f(line, value, f.width, f.precision);
    } else {
        append_g(line, value, f.width, f.precision);
    }
    return line;
}

// Values printf and a hand-made converter are most likely to disagree on: zeros of both
// signs, infinities, NaNs of both signs, the extremes of the range, subnormals, and numbers
// that lie exactly half-way between two printed results (binary fractions such as 0.125 or
// 2.5, which round to even), in every decade the formats meet.
std::vector<double> special_values() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v = {0.0,
                             -0.0,
                             inf,
                             -inf,
                             nan,
                             -nan,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             -DBL_MIN,
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             DBL_MIN / 3.0,
                             1.0,
                             -1.0,
                             0.5,
                             9.9995,
                             9.99949999,
                             99999.5,
                             999999.5,
                             1e-5,
                             1e-4,
                             0.0001,
                             123456.0,
                             1234567.0,
                             -99.99,
                             -999.999,
                             -9999.999};
    for (int k = -30; k <= 30; ++k) {
        for (const double m : {0.125, 0.375, 0.625, 0.875, 1.5, 2.5, 1.0625, 1.03125, 9.5}) {
            v.push_back(std::ldexp(m, k));
            v.push_back(-std::ldexp(m, k));
            v.push_back(m * std::pow(10.0, k));
        }
    }
    return v;
}

// A million values: a quarter random bit patterns (every exponent, subnormals, NaN payloads;
// only a few for %f, whose huge values print hundreds of digits), a quarter spread evenly
// over the logarithm from 1e-30 to 1e30 with either sign, a quarter exact binary ties
// n / 2^k, a quarter short decimals and their nearest neighbours.
std::vector<double> random_values(const char conversion, const unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> log_spread(-30.0, 30.0);
    std::uniform_int_distribution<int> tie_shift(1, 24);
    std::uniform_int_distribution<std::int64_t> tie_numerator(-100000000, 100000000);
    std::vector<double> values = special_values();
    const int count = 1000000;
    values.reserve(values.size() + count);
    for (int i = 0; i < count; ++i) {
        const int kind = i % 4;
        double x = 0.0;
        if (kind == 0) {
            const std::uint64_t bits = gen();
            std::memcpy(&x, &bits, sizeof x);
            if (conversion == 'f' && (i % 300) != 0 && std::isfinite(x)) {
                // Keep the exponent moderate for all but one in a hundred of these.
                int exponent = 0;
                x = std::ldexp(std::frexp(x, &exponent), static_cast<int>(bits % 140) - 70);
            }
        } else if (kind == 1) {
            x = std::pow(10.0, log_spread(gen)) * ((gen() & 1) ? -1.0 : 1.0);
        } else if (kind == 2) {
            x = std::ldexp(static_cast<double>(tie_numerator(gen)), -tie_shift(gen));
        } else {
            // Short decimals, half-way ones among them (0.1235), and their neighbours a unit
            // in the last place or two away, whose exact values fall just either side.
            x = static_cast<double>(tie_numerator(gen) % 2000000) /
                std::pow(10.0, static_cast<double>(tie_shift(gen) % 9));
            const std::uint64_t away = gen() % 5;
            for (std::uint64_t k = 0; k < away / 2 + (away % 2); ++k) {
                x = std::nextafter(x, away % 2 ? 1e300 : -1e300);
            }
        }
        values.push_back(x);
    }
    return values;
}

class NumberFormat : public testing::TestWithParam<number_format> {};

TEST_P(NumberFormat, MatchesPrintfOnAMillionValues) {
    const number_format f = GetParam();
    const std::vector<double> values = random_values(f.conversion, 12345u + f.precision);
    int failures = 0;
    for (const double x : values) {
        const std::string expected = with_printf(f, x);
        const std::string actual = with_builder(f, x);
        if (expected != actual && ++failures <= 10) {
            ADD_FAILURE() << f.printf_format << " of " << std::hexfloat << x << ": printf \""
                          << expected << "\", builder \"" << actual << "\"";
        }
    }
    EXPECT_EQ(failures, 0);
}

// Every number conversion the listings, the selected output and the dump file write.
const number_format formats[] = {
    {"%12.3e", 'e', 12, 3},   {"%11.3e", 'e', 11, 3},   {"%12.4e", 'e', 12, 4},
    {"%20.12e", 'e', 20, 12}, {"%13.5e", 'e', 13, 5},   {"%15.6e", 'e', 15, 6},
    {"%10.2e", 'e', 10, 2},   {"%10.3f", 'f', 10, 3},   {"%7.2f", 'f', 7, 2},
    {"%8.2f", 'f', 8, 2},     {"%12.4f", 'f', 12, 4},   {"%12.3f", 'f', 12, 3},
    {"%9.5f", 'f', 9, 5},     {"%5.1f", 'f', 5, 1},     {"%12g", 'g', 12, 6},
    {"%g", 'g', 0, 6},        {"%-12.3e", 'e', -12, 3}, {"%.0f", 'f', 0, 0},
    {"%.0e", 'e', 0, 0},      {"%.0g", 'g', 0, 0},
};

INSTANTIATE_TEST_SUITE_P(EveryFormatInUse, NumberFormat, testing::ValuesIn(formats),
                         [](const testing::TestParamInfo<number_format>& info) {
                             std::string name;
                             for (const char* c = info.param.printf_format; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c
                                         : *c == '-'                                  ? 'L'
                                                                                      : '_';
                             }
                             return name;
                         });

TEST(AppendText, PadsLikePrintfAndNeverCuts) {
    struct text_case {
        const char* printf_format;
        int width;
        const char* text;
    };
    const text_case cases[] = {
        {"%-15s", -15, "Calcite"}, {"%15s", 15, "Calcite"}, {"%-3s", -3, "Ca(HCO3)+"},
        {"%12s", 12, ""},          {"%s", 0, "plain"},      {"%-15s", -15, "exactly_fifteen"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.printf_format);
        char expected[64];
        std::snprintf(expected, sizeof expected, c.printf_format, c.text);
        std::string actual;
        append_s(actual, c.text, c.width);
        EXPECT_EQ(actual, expected);
    }
}

TEST(AppendInteger, PadsLikePrintf) {
    const long long values[] = {0, -99, 7, 123456789012LL, -2147483648LL, 2147483647};
    for (const long long v : values) {
        for (const int width : {0, 6, 12, 20, -12}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%*lld", width, v);
            std::string actual;
            append_d(actual, v, width);
            EXPECT_EQ(actual, expected) << v << " width " << width;
        }
    }
}

TEST(AppendNumber, AppendsToWhatIsThere) {
    std::string line = "\tCa";
    append_e(line, 1.0e-3, 12, 3);
    append_f(line, -2.5, 10, 3);
    EXPECT_EQ(line, "\tCa   1.000e-03    -2.500");
}

}  // namespace
}  // namespace vorlian
