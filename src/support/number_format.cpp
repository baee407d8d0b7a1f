// Output lines built with std::to_chars: the number and text conversions of the printf
// formats used in result listings, byte for byte.
#include <charconv>
#include <cstdio>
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

void append_number(std::string& line, const double value, const int width,
                   const std::chars_format format, const int precision) {
    char buffer[max_chars];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (r.ec != std::errc{}) {
        // Out of room (a precision beyond any format in use): printf does the work.
        const char spec = format == std::chars_format::scientific ? 'e'
                          : format == std::chars_format::fixed    ? 'f'
                                                                  : 'g';
        const char pattern[] = {'%', '*', '.', '*', spec, '\0'};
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
