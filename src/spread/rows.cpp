// The cells of a SOLUTION_SPREAD table: splitting a line at its tabs, the kinds of the cells,
// the clean-up of column names and the built-in default isotope list.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "spread/spread.h"
#include "support/support.h"

namespace vorlian {

namespace {

// The white space a spreadsheet leaves around a cell, including the carriage return of a
// file saved with DOS line ends.
std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && is_white_space(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && is_white_space(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

spread_field make_field(const std::string& cell) {
    spread_field field;
    field.text = trimmed(cell);
    if (field.text.empty()) {
        field.kind = field_empty;
        return field;
    }
    const unsigned char first = static_cast<unsigned char>(field.text[0]);
    if (std::isalpha(first)) {
        field.kind = field_string;
    } else if (std::isdigit(first) || first == '-' || first == '.') {
        field.kind = field_number;
        field.value = std::strtod(field.text.c_str(), nullptr);
    } else {
        field.kind = field_other;
    }
    return field;
}

}  // namespace

spread_row split_spread_row(const std::string& text) {
    spread_row row;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        const std::string cell =
            text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        row.fields.push_back(make_field(cell));
        switch (row.fields.back().kind) {
            case field_empty:
                ++row.empty_count;
                break;
            case field_string:
                ++row.string_count;
                break;
            case field_number:
                ++row.number_count;
                break;
            default:
                break;
        }
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    return row;
}

std::string spread_column_name(const std::string& heading) {
    std::string name;
    for (const char c : heading) {
        if (c == ' ') {
            continue;
        }
        // A comma cannot stand in a name of the input language; 1,2-DCE becomes 1_2-DCE.
        name.push_back(c == ',' ? '_' : c);
    }
    return name;
}

std::vector<spread_isotope> default_spread_isotopes() {
    // Typical ratios of natural waters (permil for C, S, H and O; the 87Sr/86Sr ratio) with
    // the uncertainty that an analysis of each usually carries.
    return {
        {"13C", -10.0, 1.0}, {"13C(4)", -10.0, 1.0}, {"13C(-4)", -50.0, 5.0},
        {"34S", 10.0, 1.0},  {"34S(6)", 10.0, 1.0},  {"34S(-2)", -30.0, 5.0},
        {"2H", -28.0, 1.0},  {"18O", -5.0, 0.1},     {"87Sr", 0.71, 0.01},
    };
}

}  // namespace vorlian
