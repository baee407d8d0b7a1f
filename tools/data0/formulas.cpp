// Species names and formulas: rewriting data0 names into formulas of the input language,
// and parsing formulas into element compositions by the language's rules.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data0/data0.h"
#include "support/support.h"

namespace vorlian {

namespace {

// data0 species whose name is not their formula.
struct renamed_species {
    const char* data0_name;  // name in data0
    const char* formula;     // formula in the database
};

// Names are compared whole and before any suffix is stripped, so a key must carry its "(aq)". The
// formula is returned as it stands here and gets no charge rewriting, so it must already be in the
// form the input language parses.
constexpr renamed_species renamed[] = {
    {"Methane(aq)", "CH4"},
    // Arsenious acid: the hydroxide formula of data0 written as the acid, the name the
    // published surface-complexation reactions use.
    {"As(OH)3(aq)", "H3AsO3"},
};

// The length test comes first because the sizes are unsigned: for a text shorter than the suffix
// the subtraction would wrap around.
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The cast is needed here and in the next two helpers, because the character functions are
// undefined for negative values, which a plain char can hold.
bool is_upper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}

bool is_lower(char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The number after an element or a group: digits with at most one '.'; 1 when there is none.
double read_count(const std::string& text, std::size_t& pos) {
    // `pos` moves just past the number and stays put when there is none. A second '.' ends the
    // number, so "2.5.1" yields 2.5 and leaves ".1" for the caller to reject.
    const std::size_t start = pos;
    bool point = false;
    while (pos < text.size() && (is_digit(text[pos]) || (text[pos] == '.' && !point))) {
        if (text[pos] == '.') {
            point = true;
        }
        ++pos;
    }
    if (pos == start) {
        return 1.0;
    }
    return std::strtod(text.substr(start, pos - start).c_str(), nullptr);
}

// Adds the elements from `pos` up to the end of the formula part, or up to the ')' closing a
// group, each multiplied by `factor`.
bool add_elements(const std::string& text, std::size_t& pos, double factor, int& depth,
                  linear_sum& composition, std::string& message) {
    // `pos` and `depth` are shared by the nested calls. Reaching the end of the text inside an
    // open group still returns true; the caller finds the missing ')' from a depth that is not
    // back at 0.
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ')') {
            --depth;
            if (depth < 0) {
                message = "too many right parentheses";
                return false;
            }
            // Step past the ')' so that the calling level finds the group's multiplier at `pos`.
            ++pos;
            return true;
        }
        if (is_upper(c)) {
            std::string element(1, c);
            ++pos;
            while (pos < text.size() && (is_lower(text[pos]) || text[pos] == '_')) {
                element.push_back(text[pos++]);
            }
            // Counts are added, not assigned, because an element can occur more than once: in
            // CaSO4:2H2O the oxygen is 4 from the first part plus 2 * 1 from the water, 6 in all.
            composition[element] += factor * read_count(text, pos);
        } else if (c == '(') {
            ++depth;
            ++pos;
            // The group is summed on its own with factor 1, since its multiplier is known only
            // after the ')'. For Al13O4(OH)24 the group holds O 1 and H 1, which become 24 each,
            // and O ends at 4 + 24 = 28.
            linear_sum group;
            if (!add_elements(text, pos, 1.0, depth, group, message)) {
                return false;
            }
            const double multiplier = read_count(text, pos);
            for (const auto& [element, count] : group) {
                composition[element] += factor * multiplier * count;
            }
        } else if (c == ':') {
            ++pos;
            const double multiplier = read_count(text, pos);
            if (!add_elements(text, pos, factor * multiplier, depth, composition, message)) {
                return false;
            }
        } else {
            message = format_message("unexpected character '%c'", c);
            return false;
        }
    }
    return true;
}

// Reads a charge text such as "+", "--", "+3", "-2" into `charge`.
bool read_charge(const std::string& text, double& charge) {
    if (text.empty()) {
        charge = 0.0;
        return true;
    }
    const char sign = text[0];
    if (sign != '+' && sign != '-') {
        return false;
    }
    // A run of one sign counts its length, so "--" is -2. This also handles a lone "+" or "-", in
    // which strtol would find no number.
    if (text.find_first_not_of(sign) == std::string::npos) {
        charge = (sign == '+' ? 1.0 : -1.0) * static_cast<double>(text.size());
        return true;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be consumed; "+3x" or a mixed "+-" is refused.
    if (end == nullptr || *end != '\0') {
        return false;
    }
    charge = static_cast<double>(value);
    return true;
}

}  // namespace

std::string species_formula_from_data0(const std::string& name) {
    for (const renamed_species& r : renamed) {
        if (name == r.data0_name) {
            return r.formula;
        }
    }
    std::string base = name;
    // "(aq)" goes first so that the charge tests below see the real end of the name.
    if (ends_with(base, "(aq)")) {
        base.erase(base.size() - 4);
    }
    // Charge written as "(7+)" or "(5-)".
    if (base.size() >= 4 && base.back() == ')') {
        const std::size_t open = base.rfind('(');
        const std::string inside = base.substr(open + 1, base.size() - open - 2);
        // The sign must be the first character that is not a digit and also the last one, which
        // keeps groups such as "(OH)" out. "(7+)" gives the inside "7+", and sign and digits are
        // swapped to "+7".
        if (inside.size() >= 2 && (inside.back() == '+' || inside.back() == '-') &&
            inside.find_first_not_of("0123456789", 0) == inside.size() - 1) {
            return base.substr(0, open) + inside.back() + inside.substr(0, inside.size() - 1);
        }
    }
    // Charge written as a run of signs: "Fe+++" is Fe+3, "Na+" stays.
    std::size_t signs = 0;
    // The bound is tested before the indexing, so a name made of signs alone, or an empty one,
    // stops the loop in time.
    while (signs < base.size() &&
           (base[base.size() - 1 - signs] == '+' || base[base.size() - 1 - signs] == '-') &&
           base[base.size() - 1 - signs] == base.back()) {
        ++signs;
    }
    if (signs > 1) {
        const char sign = base.back();
        return base.substr(0, base.size() - signs) + sign + std::to_string(signs);
    }
    return base;
}

bool parse_formula(const std::string& formula, linear_sum& composition, double& charge,
                   std::string& message) {
    composition.clear();
    charge = 0.0;
    if (formula.empty()) {
        message = "empty formula";
        return false;
    }
    // Everything from the first sign on is charge text, so a sign cannot occur within the element
    // part. Without a sign the body is the whole formula and the charge is 0.
    const std::size_t sign = formula.find_first_of("+-");
    const std::string body = formula.substr(0, sign);
    const std::string charge_text = sign == std::string::npos ? "" : formula.substr(sign);
    if (!read_charge(charge_text, charge)) {
        message =
            format_message("unreadable charge \"%s\" in %s", charge_text.c_str(), formula.c_str());
        return false;
    }
    std::size_t pos = 0;
    int depth = 0;
    std::string problem;
    // For "Ca(OH" the elements read without a problem but depth stays 1, hence the separate test
    // and the fallback text. On failure `composition` may hold the elements read so far.
    if (!add_elements(body, pos, 1.0, depth, composition, problem) || depth != 0 ||
        pos != body.size()) {
        message = format_message("%s is not a formula (%s)", formula.c_str(),
                                 problem.empty() ? "unbalanced parentheses" : problem.c_str());
        return false;
    }
    return true;
}

bool formula_matches(const std::string& formula, const std::vector<term>& composition,
                     double charge) {
    linear_sum parsed;
    double parsed_charge = 0.0;
    std::string message;
    if (!parse_formula(formula, parsed, parsed_charge, message)) {
        return false;
    }
    if (std::fabs(parsed_charge - charge) > 1e-9) {
        return false;
    }
    linear_sum expected;
    for (const term& t : composition) {
        // Repeated terms of one element are summed before the comparison, as the parser does.
        expected[t.name] += t.coef;
    }
    for (const auto& [element, count] : expected) {
        const auto found = parsed.find(element);
        if (found == parsed.end() || std::fabs(found->second - count) > 1e-9) {
            return false;
        }
    }
    // The loop above cannot see elements that only the formula has; this one refuses them unless
    // their count is zero.
    for (const auto& [element, count] : parsed) {
        if (expected.find(element) == expected.end() && std::fabs(count) > 1e-9) {
            return false;
        }
    }
    return true;
}

std::string formula_from_composition(const std::vector<term>& composition) {
    std::string formula;
    for (const term& t : composition) {
        formula += t.name;
        // A count of 1 is left out because read_count takes a missing number as 1. No charge is
        // written.
        if (std::fabs(t.coef - 1.0) > 1e-12) {
            formula += format_number(t.coef, 10);
        }
    }
    return formula;
}

std::string format_number(double value, int digits) {
    if (value == 0.0) {
        return "0";  // also turns -0 into 0
    }
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*g", digits, value);
    std::string text = buffer;
    // %g switches to an exponent for values below 0.0001 or too large for `digits`: 0.00001 comes
    // out as "1e-05" and is rewritten as "0.00001". read_count would also stop at an 'e'.
    if (text.find('e') != std::string::npos) {
        // Equation coefficients must not use exponents; write the fixed form instead.
        std::snprintf(buffer, sizeof(buffer), "%.12f", value);
        text = buffer;
        // The fixed form has a decimal point, which stops this loop, so zeros of the integer part
        // survive.
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

std::string format_coefficient(double value) {
    if (value == 0.0) {
        return "0";
    }
    // Unlike format_number, this may give an exponent, which keeps all 12 digits of very small
    // coefficients.
    return format_message("%.12g", value);
}

std::string format_log_k(double value) {
    // Rounding is by decimals, not significant digits: 1.23456789 becomes 1.234568. A tiny
    // negative value such as -0.0000004 rounds to -0, which format_number writes as "0".
    const double rounded = std::round(value * 1e6) / 1e6;
    return format_number(rounded, 12);
}

}  // namespace vorlian
