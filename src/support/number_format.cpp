// Output lines built with std::to_chars: the number and text conversions of the printf
// formats used in result listings, byte for byte.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "support/support.h"

namespace vorlian {

namespace {

// Room for the longest conversion used: fixed notation of the largest double (309 digits)
// with a precision of up to 100 digits, a sign and a point.
constexpr std::size_t max_chars = 512;

// Pads `text` to |width| with blanks: on the left (right-justified) for a positive width, on
// the right for a negative one, as printf does; text longer than the width is never cut.
void append_padded(std::string& line, const std::string_view text, const int width) {
    const std::size_t field = static_cast<std::size_t>(width < 0 ? -width : width);
    const std::size_t pad = text.size() < field ? field - text.size() : 0;
    if (width > 0) {
        line.append(pad, ' ');
    }
    line.append(text);
    if (width < 0) {
        line.append(pad, ' ');
    }
}

// Powers of ten that doubles hold exactly.
constexpr double exact_power_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |value| * 10^k with at most two roundings; |k| <= 44.
double scaled_by_power_of_ten(const double value, const int k) {
    if (k >= 0) {
        return k <= 22 ? value * exact_power_of_ten[k]
                       : value * exact_power_of_ten[22] * exact_power_of_ten[k - 22];
    }
    return -k <= 22 ? value / exact_power_of_ten[-k]
                    : value / exact_power_of_ten[22] / exact_power_of_ten[-k - 22];
}

// The integer nearest to `scaled`, a value within a few roundings (relative 2^-51) of the
// exact product it stands for. False when the exact product could lie on the other side of a
// half-way point than `scaled` does: that case (ties among them) goes to the exact
// conversion, which rounds the binary value itself half to even as printf does.
bool nearest_integer(const double scaled, std::uint64_t& n) {
    // `scaled` is below 2^53 and not negative: truncation is the floor, and exact.
    const std::uint64_t whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);  // exact
    if (std::fabs(fraction - 0.5) <= scaled * 0x1p-47) {
        return false;
    }
    n = whole + (fraction > 0.5 ? 1 : 0);
    return true;
}

// Writes the decimal digits of `n`, at least `min_digits` of them, ending at `end`; returns
// where they begin.
char* write_digits(char* end, std::uint64_t n, const int min_digits) {
    static constexpr char pairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
        "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
        "888990919293949596979899";
    char* const stop = end - min_digits;
    while (n >= 100) {
        const std::size_t two = static_cast<std::size_t>(n % 100) * 2;
        n /= 100;
        *--end = pairs[two + 1];
        *--end = pairs[two];
    }
    if (n >= 10) {
        *--end = pairs[n * 2 + 1];
        *--end = pairs[n * 2];
    } else {
        *--end = static_cast<char>('0' + n);
    }
    while (end > stop) {
        *--end = '0';
    }
    return end;
}

// "%.*f" and "%.*e" of finite values of ordinary size, by integer arithmetic: the value
// scaled by a power of ten and rounded to an integer, whose digits are the printed ones. The
// product carries rounding errors far below the half unit that decides the last digit, so the
// result is the exact one; near a half-way point and outside the sizes handled, false is
// returned and the exact conversion does the work. Several times faster than printf or the
// precision forms of std::to_chars.
bool append_scaled(std::string& line, const double value, const int width,
                   const std::chars_format format, const int precision) {
    const double magnitude = std::fabs(value);
    if (precision < 0 || precision > 14) {
        return false;
    }
    char text[48];
    char* const end = text + sizeof text;
    char* begin = end;
    std::uint64_t n = 0;
    if (format == std::chars_format::fixed) {
        // The integer stays below 2^53 so that it and its half-way points are exact doubles.
        if (!(magnitude < 1e15 / exact_power_of_ten[precision]) ||
            !nearest_integer(magnitude * exact_power_of_ten[precision], n)) {
            return false;
        }
        if (precision > 0) {
            // The places (with their leading zeros), the point, then the whole part.
            const auto unit = static_cast<std::uint64_t>(exact_power_of_ten[precision]);
            begin = write_digits(end, n % unit, precision);
            *--begin = '.';
            begin = write_digits(begin, n / unit, 1);
        } else {
            begin = write_digits(end, n, 1);
        }
    } else {
        if (!(magnitude >= 1e-30 && magnitude < 1e30)) {
            return false;  // also zero, infinities and NaN
        }
        // The power of ten of the first digit, from the binary exponent (the bits of a normal
        // double, floor(log2)); one too low at most.
        const int binary_exponent =
            static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
        const double estimate = binary_exponent * 0.30102999566398120;
        int exponent = static_cast<int>(estimate);
        if (exponent > estimate) {
            --exponent;  // truncation went up for a negative estimate
        }
        const double upper = exact_power_of_ten[precision + 1];
        double scaled = scaled_by_power_of_ten(magnitude, precision - exponent);
        if (scaled >= upper) {
            ++exponent;
            scaled = scaled_by_power_of_ten(magnitude, precision - exponent);
        }
        if (!nearest_integer(scaled, n)) {
            return false;
        }
        if (static_cast<double>(n) >= upper) {
            // Rounded up to the next power of ten: 9.9996e-03 is 1.000e-02.
            n /= 10;
            ++exponent;
        }
        const int shown = exponent < 0 ? -exponent : exponent;
        begin = write_digits(end, static_cast<std::uint64_t>(shown), 2);
        *--begin = exponent < 0 ? '-' : '+';
        *--begin = 'e';
        char* const mantissa_end = begin;
        begin = write_digits(mantissa_end, n, precision + 1);
        if (precision > 0) {
            begin[-1] = begin[0];
            begin[0] = '.';
            --begin;
        }
    }
    if (std::signbit(value)) {
        *--begin = '-';
    }
    if (width > 0 && width <= 40) {
        // Right-justified: the blanks go in front, in the same buffer, and the field is
        // appended at once.
        const char* const field_start = end - width;
        while (begin > field_start) {
            *--begin = ' ';
        }
        line.append(begin, static_cast<std::size_t>(end - begin));
        return true;
    }
    append_padded(line, std::string_view(begin, static_cast<std::size_t>(end - begin)), width);
    return true;
}

void append_number(std::string& line, const double value, const int width,
                   const std::chars_format format, const int precision) {
    if (format != std::chars_format::general &&
        append_scaled(line, value, width, format, precision)) {
        return;
    }
    char buffer[max_chars];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (r.ec != std::errc{}) {
        // Out of room (a precision beyond any format in use): printf does the work.
        const char conversion = format == std::chars_format::scientific ? 'e'
                                : format == std::chars_format::fixed    ? 'f'
                                                                        : 'g';
        const char pattern[] = {'%', '*', '.', '*', conversion, '\0'};
        std::string text(
            static_cast<std::size_t>(std::snprintf(nullptr, 0, pattern, width, precision, value)),
            '\0');
        std::snprintf(text.data(), text.size() + 1, pattern, width, precision, value);
        line += text;
        return;
    }
    append_padded(line, std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), width);
}

}  // namespace

void append_e(std::string& line, const double value, const int width, const int precision) {
    append_number(line, value, width, std::chars_format::scientific, precision);
}

void append_f(std::string& line, const double value, const int width, const int precision) {
    append_number(line, value, width, std::chars_format::fixed, precision);
}

void append_g(std::string& line, const double value, const int width, const int precision) {
    // printf takes a precision of 0 for %g as 1.
    append_number(line, value, width, std::chars_format::general, precision == 0 ? 1 : precision);
}

void append_d(std::string& line, const long long value, const int width) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    append_padded(line, std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), width);
}

void append_s(std::string& line, const std::string_view text, const int width) {
    append_padded(line, text, width);
}

void write_line(FILE* stream, const std::string& line) {
    if (stream != nullptr) {
        std::fwrite(line.data(), 1, line.size(), stream);
    }
}

}  // namespace vorlian
