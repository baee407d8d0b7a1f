// Formula text: species names and charges, coefficients, element names and counts, element
// compositions of formulas, gram formula weights, and the working element list.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chemistry/thermo.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Each reader takes text and a position, moves the position past what it consumed and returns
// false on failure, so calls chain along one string. For an equation term, get_coef runs first and
// get_token then takes the name and charge. For a composition, elements_in_formula walks the
// formula recursively through the element-name readers and get_num, appending to work_elt_list.
// That list and paren_depth are shared state which the walk never resets: callers zero the depth
// before each formula and clear the list unless they want several formulas to accumulate. Entries
// must be sorted before elt_list_combine, and elt_list_from_work does both.
elt_list work_elt_list;
// Number of groups open in the current walk, shared by all recursion levels. A failed walk can
// leave it nonzero, so it must be set to 0 before the next formula starts.
int paren_depth = 0;

namespace {

// The cast in these four helpers matters: the cctype functions are undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
bool is_upper(const char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
bool is_lower(const char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0;
}
bool is_alpha(const char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(const char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool is_paren_or_bracket(const char c) {
    return c == '(' || c == ')' || c == '[' || c == ']';
}

// The remainder of `text` from `pos` (empty past the end), for messages.
std::string rest_of(const std::string& text, const std::size_t pos) {
    return pos < text.size() ? text.substr(pos) : std::string();
}

// Multiplies the entries of work_elt_list from `first` on by `factor`: the count after a
// parenthesised group or in front of a hydrate part applies to everything inside it.
void scale_work_entries(const std::size_t first, const double factor) {
    for (std::size_t i = first; i < work_elt_list.size(); ++i) {
        work_elt_list[i].coef *= factor;
    }
}

// Element-name reader shared by get_elt and get_secondary; `bracket_message` is the text of the
// unclosed-bracket error, `count_empty` whether an empty text counts as an input error.
bool read_element_name(const std::string& text, std::size_t& pos, std::string& name,
                       const char* bracket_message, const bool count_empty) {
    name.clear();
    if (pos >= text.size()) {
        report_error("Empty string in get_elt.  Expected an element name.");
        if (count_empty) {
            ++input_error_count;
        }
        return false;
    }
    // The brackets stay part of the name, so [13C] and C are different elements.
    if (text[pos] == '[') {
        const std::size_t close = text.find(']', pos);
        if (close == std::string::npos) {
            name = text.substr(pos);
            pos = text.size();
            report_error(bracket_message);
            ++input_error_count;
            return false;
        }
        name = text.substr(pos, close - pos + 1);
        pos = close + 1;
    } else {
        name.push_back(text[pos]);
        ++pos;
    }
    // Lower-case letters and underscores extend the name, so Fe is read whole while CO stops after
    // C. This also runs after a bracket. For e- the minus stops the loop and the name is just e.
    while (pos < text.size() && (is_lower(text[pos]) || text[pos] == '_')) {
        name.push_back(text[pos]);
        ++pos;
    }
    return true;
}

// The formula walk of get_elts_in_species and get_secondary_in_species; `secondary` selects
// valence-qualified element names. Recursion handles groups in parentheses (ended by ')') and
// the part after a hydrate separator ':' (ended like the whole formula).
bool elements_in_formula(const std::string& text, std::size_t& pos, const double coef,
                         const bool secondary) {
    // Each pass consumes one item. An element appends an entry, while a group or hydrate part
    // recurses and then scales the entries that its recursion appended.
    for (;;) {
        // A sign starts the charge, which holds no elements, so Ca+2 ends the walk after Ca with
        // pos left on the plus. An open group at this point, as in Ca(OH, is an error.
        if (pos >= text.size() || text[pos] == '+' || text[pos] == '-') {
            if (paren_depth != 0) {
                report_error("Unbalanced parentheses.");
                ++input_error_count;
                return false;
            }
            return true;
        }
        const char c = text[pos];
        // Returns to the level that met the matching '(', which then reads the count behind the
        // parenthesis. A depth below zero means no group was open.
        if (c == ')') {
            --paren_depth;
            if (paren_depth < 0) {
                report_error("Too many right parentheses.");
                return false;
            }
            ++pos;
            return true;
        }
        // Lower-case e is accepted only directly before a minus, as the electron e-. Any other
        // lower-case letter here falls through to the unexpected-character error.
        if (is_upper(c) || c == '[' ||
            (c == 'e' && pos + 1 < text.size() && text[pos + 1] == '-')) {
            std::string name;
            const bool ok = secondary ? get_secondary(text, pos, name) : get_elt(text, pos, name);
            if (!ok) {
                return false;
            }
            element* const elt = element_store(name);
            double count = 1.0;
            if (!get_num(text, pos, count)) {
                return false;
            }
            // Repeated elements get separate entries here; merging them is left to
            // elt_list_combine.
            work_elt_list.push_back(elt_list_entry{elt, count * coef});
            continue;
        }
        if (c == '(') {
            if (pos + 1 < text.size() && text[pos + 1] == ')') {
                report_warning("Empty parentheses.");
            }
            ++paren_depth;
            ++pos;
            // Taken before the recursion so that the count reaches only this group. In Ca(OH)2 the
            // Ca entry is at index 0 and first is 1, so O and H become 2 while Ca stays 1. Nested
            // groups are scaled once per level, so their counts multiply.
            const std::size_t first = work_elt_list.size();
            if (!elements_in_formula(text, pos, coef, secondary)) {
                return false;
            }
            double count = 1.0;
            if (!get_num(text, pos, count)) {
                return false;
            }
            scale_work_entries(first, count);
            continue;
        }
        // Here the count comes before the part it scales, so it is read first and applied after
        // the recursion. CaSO4:2H2O adds H 2 and O 1 for the water, then doubles them to 4 and 2.
        if (c == ':') {
            ++pos;
            double count = 1.0;
            if (!get_num(text, pos, count)) {
                return false;
            }
            const std::size_t first = work_elt_list.size();
            if (!elements_in_formula(text, pos, coef, secondary)) {
                return false;
            }
            scale_work_entries(first, count);
            continue;
        }
        if (secondary) {
            report_error(format_message(
                "Parsing error in get_secondary_in_species, unexpected character, %c.", c));
        } else {
            report_error(format_message(
                "Parsing error in get_elts_in_species, unexpected character, %c.", c));
        }
        ++input_error_count;
        return false;
    }
}

}  // namespace

// Converts a charge and rewrites text to one standard spelling, so that differently written
// charges give the same species name: ++ and +2.0 both become +2, +1 becomes +, and +0 becomes
// empty. Empty text means charge 0.
bool charge_from_string(std::string& text, double& charge) {
    charge = 0.0;
    if (text.empty()) {
        return true;
    }
    const char sign = text[0];
    if (sign != '+' && sign != '-') {
        report_error(format_message("Character string for charge does not start with + or -,\t%s.",
                                    text.c_str()));
        return false;
    }
    long value = 0;
    if (std::all_of(text.begin(), text.end(), [sign](const char c) { return c == sign; })) {
        // "++" is +2, "---" is -3.
        value = static_cast<long>(text.size());
        if (sign == '-') {
            value = -value;
        }
    } else {
        const char* const start = text.c_str();
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so a leftover ERANGE would reject a
        // valid charge.
        errno = 0;
        value = std::strtol(start, &end, 10);
        const bool bad_integer = end == start || errno == ERANGE;
        const char* const text_end = start + text.size();
        const bool all_zeros =
            *end == '.' && std::all_of(static_cast<const char*>(end) + 1, text_end,
                                       [](const char c) { return c == '0'; });
        if (bad_integer || (*end != '\0' && *end != '.')) {
            report_error(format_message("Error in character string for charge, %s.", text.c_str()));
            return false;
        }
        // A point followed only by zeros, or by nothing, is still an integer and takes the
        // standard spelling below. Only something like +0.5 goes through strtod.
        if (*end == '.' && !all_zeros) {
            // A fractional charge keeps the text as written.
            char* real_end = nullptr;
            errno = 0;
            const double real = std::strtod(start, &real_end);
            if (real_end != start + text.size() || errno == ERANGE) {
                report_error(
                    format_message("Error in character string for charge, %s.", text.c_str()));
                return false;
            }
            charge = real;
            return true;
        }
    }
    charge = static_cast<double>(value);
    // A neutral species carries no charge suffix, so its name matches the one written without a
    // charge.
    if (value == 0) {
        text.clear();
    } else if (value == 1) {
        text = "+";
    } else if (value == -1) {
        text = "-";
    } else {
        text = format_message("%+ld", value);
    }
    return true;
}

// Reads a species name and charge from pos. The name and length are set only on success, but pos
// may have moved on failure. A leading coefficient must already be consumed, because digits would
// otherwise be taken into the name.
bool get_token(const std::string& text, std::size_t& pos, std::string& name, double& charge,
               std::size_t& length) {
    const std::size_t start = pos;
    std::string part;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '+' || c == '-' || c == '=') {
            break;
        }
        if (c == '[') {
            // Signs inside brackets belong to the name, as in an isotope name.
            const std::size_t close = text.find(']', pos);
            if (close == std::string::npos) {
                part += text.substr(pos);
                pos = text.size();
                report_error(
                    format_message("No final bracket \"]\" for element name, %s.", part.c_str()));
                return false;
            }
            part.append(text, pos, close - pos + 1);
            pos = close + 1;
            continue;
        }
        part.push_back(c);
        ++pos;
    }
    // Happens when pos starts on a sign or '=' or at the end of the text, so there is nothing to
    // name.
    if (part.empty()) {
        report_error(
            format_message("NULL string detected in get_token, %s.", rest_of(text, start).c_str()));
        return false;
    }
    if (part.size() > max_length) {
        if (output_file != nullptr) {
            std::fprintf(output_file, "Species name greater than MAX_LENGTH (%d) characters.\n%s\n",
                         static_cast<int>(max_length), part.c_str());
        }
        return false;
    }
    if (pos >= text.size() || text[pos] == '=') {
        charge = 0.0;
        name = part;
        length = part.size();
        return true;
    }

    // The charge text runs from the sign up to a letter, parenthesis, bracket, '=' or the end.
    const std::size_t charge_start = pos;
    std::string charge_text;
    while (pos < text.size()) {
        const char c = text[pos];
        if (is_alpha(c) || is_paren_or_bracket(c) || c == '=') {
            break;
        }
        charge_text.push_back(c);
        ++pos;
        if (charge_text.size() > max_length) {
            report_error("The charge on a species has exceeded MAX_LENGTH characters.");
            return false;
        }
    }
    if (pos < text.size() && text[pos] != '=') {
        // Stopped at the next species: its sign (the last one collected) starts the next term,
        // so Ca+2+CO3-2 gives Ca+2 and leaves +CO3-2.
        const std::size_t last_sign = charge_text.find_last_of("+-");
        // The collected text starts with the sign that ended the name, so the search always finds
        // one. If it is the only sign, as in Ca+CO3-2, the charge text becomes empty: Ca is
        // neutral and the plus is left for the next term.
        charge_text.resize(last_sign);
        pos = charge_start + last_sign;
    }
    // Measured before charge_from_string rewrites the text, so length counts the characters as
    // written: Ca++ gives the name Ca+2 but length 4, and Na+1 gives Na+ with length 4.
    const std::size_t written_length = charge_text.size();
    if (!charge_from_string(charge_text, charge)) {
        return false;
    }
    name = part + charge_text;
    length = part.size() + written_length;
    return true;
}

bool get_token(const std::string& text, std::size_t& pos, std::string& name, double& charge) {
    std::size_t length = 0;
    return get_token(text, pos, name, charge, length);
}

// Reads the coefficient before a species, with 1 when none is written. It accepts no exponent,
// because e begins the electron: 2e- gives 2 and leaves e-. The end of the text is an error, since
// a term must follow.
bool get_coef(const std::string& text, std::size_t& pos, double& coef) {
    coef = 1.0;
    const char c = pos < text.size() ? text[pos] : '\0';
    if (is_alpha(c) || is_paren_or_bracket(c)) {
        return true;
    }
    // A bare sign in front of a species stands for plus or minus one; only the sign is consumed.
    if ((c == '+' || c == '-') && pos + 1 < text.size() &&
        (is_alpha(text[pos + 1]) || is_paren_or_bracket(text[pos + 1]))) {
        coef = c == '+' ? 1.0 : -1.0;
        ++pos;
        return true;
    }
    if (!(is_digit(c) || c == '+' || c == '-' || c == '.')) {
        report_error(format_message("Illegal equation construct detected in get_coef.\n\t%s.",
                                    rest_of(text, pos).c_str()));
        return false;
    }
    std::string number;
    while (pos < text.size() &&
           (is_digit(text[pos]) || text[pos] == '+' || text[pos] == '-' || text[pos] == '.')) {
        number.push_back(text[pos]);
        ++pos;
        if (number.size() > max_length) {
            report_error("Coefficient has more than MAX_LENGTH characters.");
            return false;
        }
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(number.c_str(), &end);
    // The end check rejects runs such as 2-3, where strtod stops early. ERANGE counts only for
    // large values, so overflow fails while underflow is accepted as a value near zero.
    if (end != number.c_str() + number.size() || (errno == ERANGE && std::fabs(value) > 1.0)) {
        report_error(
            format_message("Error converting coefficient in get_coef, %s.", number.c_str()));
        return false;
    }
    coef = value;
    return true;
}

// Reads an optional unsigned count. Without a digit or point at pos it succeeds with 1 and
// consumes nothing, which is why H2O gets one O.
bool get_num(const std::string& text, std::size_t& pos, double& value) {
    value = 1.0;
    if (pos >= text.size() || !(is_digit(text[pos]) || text[pos] == '.')) {
        return true;
    }
    std::string number;
    bool have_point = false;
    while (pos < text.size() && (is_digit(text[pos]) || text[pos] == '.')) {
        if (text[pos] == '.') {
            // A second point ends the number and stays in the text: 1.5.2 yields 1.5 and leaves
            // .2.
            if (have_point) {
                break;
            }
            have_point = true;
        }
        number.push_back(text[pos]);
        ++pos;
        if (number.size() > max_length) {
            report_error("Number was greater than MAX_LENGTH characters.");
            ++input_error_count;
            return false;
        }
    }
    char* end = nullptr;
    errno = 0;
    const double converted = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || (errno == ERANGE && converted > 1.0)) {
        report_error(format_message("Converting number in get_num, %s.", number.c_str()));
        ++input_error_count;
        return false;
    }
    value = converted;
    return true;
}

bool get_elt(const std::string& text, std::size_t& pos, std::string& name) {
    return read_element_name(text, pos, name, "No ending bracket (]) for element name", false);
}

// Like get_elt, but keeps a valence with the element, so that Fe(+2) and Fe(+3) become separate
// names.
bool get_secondary(const std::string& text, std::size_t& pos, std::string& name) {
    if (!read_element_name(text, pos, name, "Did not find ending bracket (])", true)) {
        return false;
    }
    if (pos >= text.size() || text[pos] != '(') {
        return true;
    }
    // A valence in parentheses, Fe(+3) or S(-2), becomes part of the name; anything else in
    // the parentheses is a group of the formula and is left for the caller.
    std::string valence = "(";
    std::size_t p = pos + 1;
    while (p < text.size()) {
        const char c = text[p];
        // The plus is skipped rather than stored, so Fe(+3) and Fe(3) both give Fe(3), while S(-2)
        // keeps its minus.
        if (is_digit(c) || c == '-' || c == '.') {
            valence.push_back(c);
        } else if (c != '+') {
            break;
        }
        ++p;
    }
    // Only here does pos move past the parentheses. In Ca(OH)2 the scan stops at O, so pos still
    // points at '(' and the walk treats it as a group.
    if (p < text.size() && text[p] == ')') {
        name += valence + ")";
        pos = p + 1;
    }
    return true;
}

bool get_elts_in_species(const std::string& text, std::size_t& pos, const double coef) {
    return elements_in_formula(text, pos, coef, false);
}

bool get_secondary_in_species(const std::string& text, std::size_t& pos, const double coef) {
    return elements_in_formula(text, pos, coef, true);
}

// Overwrites work_elt_list and leaves the formula's uncombined entries there. On a false result
// gfw may hold a partial sum and must not be used.
bool formula_gfw(const std::string& formula, double& gfw) {
    gfw = 0.0;
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t pos = 0;
    if (!get_elts_in_species(formula, pos, 1.0)) {
        return false;
    }
    // A formula without any element has no weight; refusing it keeps callers from dividing
    // by a zero weight.
    bool ok = !work_elt_list.empty();
    for (const elt_list_entry& entry : work_elt_list) {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // weights.
        if (!(entry.element->gfw > 0.0)) {
            ok = false;
        }
        gfw += entry.coef * entry.element->gfw;
    }
    return ok;
}

// Appends without merging. The argument must not be work_elt_list itself, since appending would
// invalidate the iteration.
void elt_list_add_scaled(const elt_list& list, const double factor) {
    for (const elt_list_entry& entry : list) {
        work_elt_list.push_back(elt_list_entry{entry.element, entry.coef * factor});
    }
}

// Brings entries of the same element next to each other, which elt_list_combine depends on.
void elt_list_sort() {
    std::stable_sort(work_elt_list.begin(), work_elt_list.end(),
                     [](const elt_list_entry& a, const elt_list_entry& b) {
                         return a.element->name < b.element->name;
                     });
}

// Merges neighbours in place, comparing element pointers rather than names. Sorted entries H 1, H
// 2, O 3 become H 3, O 3. An empty list is refused, because the final resize would otherwise
// create an entry.
bool elt_list_combine() {
    if (work_elt_list.empty()) {
        if (output_file != nullptr) {
            std::fprintf(output_file, "elt_list_combine: How did this happen?\n");
        }
        return false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 1; i < work_elt_list.size(); ++i) {
        if (work_elt_list[i].element == work_elt_list[kept].element) {
            // Entries that sum to zero stay in the list.
            work_elt_list[kept].coef += work_elt_list[i].coef;
        } else {
            ++kept;
            work_elt_list[kept] = work_elt_list[i];
        }
    }
    work_elt_list.resize(kept + 1);
    return true;
}

// Sorts and merges the working list itself, then returns a copy that later parsing does not
// affect. An empty list is returned as it is, without the message from elt_list_combine.
elt_list elt_list_from_work() {
    if (!work_elt_list.empty()) {
        elt_list_sort();
        elt_list_combine();
    }
    return work_elt_list;
}

// Returns the first match only, so the list should be combined beforehand. Zero can mean either an
// absent element or one whose entries cancelled.
double elt_list_coef(const elt_list& list, const std::string& element_name) {
    for (const elt_list_entry& entry : list) {
        if (entry.element != nullptr && entry.element->name == element_name) {
            return entry.coef;
        }
    }
    return 0.0;
}

}  // namespace vorlian
