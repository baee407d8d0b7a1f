// Reaction equations: parsing into the working reaction, the mass and charge balance check,
// redox couples, and the operations that build and combine reactions in the working reaction.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chemistry/thermo.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

work_reaction_buffer work_reaction;

namespace {

// Coefficients closer than this to the required value count as equal in balance checks.
constexpr double balance_tolerance = 1e-9;
// A merged token whose coefficient is this close to zero has cancelled out.
constexpr double cancel_tolerance = 1e-5;

bool allowed_in_equation(const char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           (c != '\0' && std::strchr("+-=().:_[]", c) != nullptr);
}

// Reads one term (coefficient and species) of an equation into a new working token, with the
// coefficient multiplied by `sign`.
bool read_equation_term(const std::string& equation, std::size_t& pos, const double sign) {
    double coef = 1.0;
    if (!get_coef(equation, pos, coef)) {
        return false;
    }
    work_token token;
    if (!get_token(equation, pos, token.name, token.z)) {
        return false;
    }
    token.coef = sign * coef;
    work_reaction.token.push_back(token);
    return true;
}

// The name a working token is known by for lookups: its species' name once the species is
// known, otherwise the name it was parsed with.
const std::string& token_species_name(const work_token& token) {
    return token.species != nullptr ? token.species->name : token.name;
}

// Reads the parenthesised valence at `pos` of a redox couple, keeping nested parentheses.
// `message` is the text reported when '/' or the end comes first.
bool read_couple_valence(const std::string& text, std::size_t& pos, std::string& valence,
                         const char* message, const std::string& couple) {
    valence.clear();
    int depth = 0;
    for (;;) {
        if (pos >= text.size() || text[pos] == '/') {
            report_error(format_message(message, couple.c_str()));
            return false;
        }
        const char c = text[pos];
        ++pos;
        valence.push_back(c);
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
            if (depth == 0) {
                return true;
            }
        }
    }
}

}  // namespace

double reaction_coef(const reaction& r, const std::string& species_name) {
    for (std::size_t i = 1; i < r.token.size(); ++i) {
        if (r.token[i].species != nullptr && r.token[i].species->name == species_name) {
            return r.token[i].coef;
        }
    }
    return 0.0;
}

bool parse_reaction_equation(const std::string& equation, elt_list& composition,
                             const bool association) {
    paren_depth = 0;
    std::string text = equation;
    remove_white_space(text);
    for (const char c : text) {
        if (!allowed_in_equation(c)) {
            report_error(format_message("Character is not allowed, %c (octal: %o).", c,
                                        static_cast<unsigned int>(static_cast<unsigned char>(c))));
            return false;
        }
    }

    work_reaction_clear();
    std::size_t pos = 0;
    // Left side. Species definitions are written reactants = species, so their left-side
    // coefficients stay positive; phases are written phase = products and are negated.
    const double left_sign = association ? 1.0 : -1.0;
    for (;;) {
        if (pos >= text.size()) {
            report_error(format_message("Equation has no equal sign.\n\t%s", text.c_str()));
            return false;
        }
        // An empty left side is passed to the term reader, which reports it.
        if (text[pos] == '=' && !work_reaction.token.empty()) {
            break;
        }
        if (!read_equation_term(text, pos, left_sign)) {
            return false;
        }
    }
    ++pos;

    if (association) {
        // The first species after '=' is the one defined: it becomes token 0 with -1.
        if (!read_equation_term(text, pos, -1.0)) {
            return false;
        }
        std::swap(work_reaction.token.front(), work_reaction.token.back());
    } else if (!read_equation_term(text, pos, 1.0)) {
        // A phase must dissolve into something: an empty right side is refused here.
        return false;
    }
    const double right_sign = association ? -1.0 : 1.0;
    while (pos < text.size()) {
        if (!read_equation_term(text, pos, right_sign)) {
            return false;
        }
    }
    work_reaction_sort();

    // Composition of the defined species; token 0 carries -1, hence the negation.
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t name_pos = 0;
    const work_token& first = work_reaction.token.front();
    if (!get_elts_in_species(first.name, name_pos, first.coef)) {
        return false;
    }
    composition = elt_list_from_work();
    for (elt_list_entry& entry : composition) {
        entry.coef = -entry.coef;
    }
    return true;
}

bool check_equation_balance(const bool association) {
    if (work_reaction.token.empty() ||
        std::fabs(work_reaction.token.front().coef + 1.0) > balance_tolerance) {
        if (association) {
            report_error("Coefficient of first species on rhs is not equal to 1.0.");
        } else {
            report_error("Coefficient of mineral (first on lhs) is not equal to 1.0.");
        }
        return false;
    }
    double charge_sum = 0.0;
    work_elt_list.clear();
    for (const work_token& token : work_reaction.token) {
        charge_sum += token.z * token.coef;
        paren_depth = 0;
        std::size_t pos = 0;
        if (!get_elts_in_species(token.name, pos, token.coef)) {
            return false;
        }
    }
    if (!work_elt_list.empty()) {
        elt_list_sort();
        elt_list_combine();
    }
    bool ok = true;
    if (std::fabs(charge_sum) > balance_tolerance) {
        report_error("Equation is not charge balanced.");
        ok = false;
    }
    for (const elt_list_entry& entry : work_elt_list) {
        // Electrons carry charge but are no element to be conserved.
        if (entry.element->name != "e" && std::fabs(entry.coef) > balance_tolerance) {
            report_error(format_message("Equation does not balance for element, %s.",
                                        entry.element->name.c_str()));
            ok = false;
        }
    }
    return ok;
}

bool parse_redox_couple(std::string& text) {
    if (compare_nocase(text, "pe") == 0) {
        text = "pe";
        return true;
    }
    const std::string couple = text;
    std::string t;
    for (const char c : text) {
        if (c != '+') {
            t.push_back(c);
        }
    }
    std::size_t pos = 0;
    std::string first_element;
    if (!get_elt(t, pos, first_element)) {
        return false;
    }
    if (pos >= t.size() || t[pos] != '(') {
        report_error(format_message(
            "Element name must be followed by parentheses in redox couple, %s.", couple.c_str()));
        ++parse_error_count;
        return false;
    }
    std::string first_valence;
    if (!read_couple_valence(t, pos, first_valence,
                             "End of line or  / encountered before end of parentheses, %s.",
                             couple)) {
        return false;
    }
    if (pos >= t.size() || t[pos] != '/') {
        report_error(format_message(
            " / must follow parentheses ending first half of redox couple, %s.", couple.c_str()));
        return false;
    }
    ++pos;
    std::string second_element;
    if (!get_elt(t, pos, second_element)) {
        return false;
    }
    if (second_element != first_element) {
        report_error(format_message(
            "Redox couple must be two redox states of the same element, %s.", couple.c_str()));
        return false;
    }
    if (pos >= t.size() || t[pos] != '(') {
        report_error(format_message(
            "Element name must be followed by parentheses in redox couple, %s.", couple.c_str()));
        ++parse_error_count;
        return false;
    }
    std::string second_valence;
    if (!read_couple_valence(t, pos, second_valence,
                             "End of line or / encountered before end of parentheses, %s.",
                             couple)) {
        return false;
    }
    if (first_valence == second_valence) {
        report_error(
            format_message("Both parts of redox couple are the same, %s.", couple.c_str()));
        return false;
    }
    if (first_valence < second_valence) {
        text = first_element + first_valence + "/" + second_element + second_valence;
    } else {
        text = second_element + second_valence + "/" + first_element + first_valence;
    }
    return true;
}

void work_reaction_clear() {
    work_reaction.logk.fill(0.0);
    work_reaction.tables.clear();
    work_reaction.token.clear();
}

void add_log_k_tables(std::vector<log_k_table_term>& target,
                      const std::vector<log_k_table_term>& tables, const double factor) {
    for (const log_k_table_term& t : tables) {
        target.push_back(log_k_table_term{t.table, factor * t.coef});
    }
}

void work_reaction_add(const reaction& r, const double factor, const bool combine) {
    if (work_reaction.token.empty()) {
        // As for the seven values, the tables of the first reaction are taken unscaled.
        work_reaction.logk = r.logk;
        work_reaction.tables = r.tables;
    } else {
        for (int i = 0; i < logk_count; ++i) {
            work_reaction.logk[i] += factor * r.logk[i];
        }
        add_log_k_tables(work_reaction.tables, r.tables, factor);
    }
    for (const reaction_token& rt : r.token) {
        work_token token;
        if (rt.species != nullptr) {
            token.name = rt.species->name;
            token.z = rt.species->charge;
        }
        token.species = rt.species;
        token.coef = factor * rt.coef;
        work_reaction.token.push_back(token);
    }
    if (combine) {
        work_reaction_combine();
    }
}

void work_reaction_sort() {
    if (work_reaction.token.size() < 2) {
        return;
    }
    std::stable_sort(work_reaction.token.begin() + 1, work_reaction.token.end(),
                     [](const work_token& a, const work_token& b) { return a.name < b.name; });
}

void work_reaction_combine() {
    work_reaction_sort();
    std::vector<work_token>& tokens = work_reaction.token;
    if (tokens.size() < 2) {
        return;
    }
    // `kept` is one past the last kept token; token 0 is never merged.
    std::size_t kept = 1;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (kept > 1 && tokens[i].species != nullptr &&
            tokens[i].species == tokens[kept - 1].species) {
            tokens[kept - 1].coef += tokens[i].coef;
            if (std::fabs(tokens[kept - 1].coef) < cancel_tolerance) {
                --kept;
            }
        } else {
            tokens[kept] = tokens[i];
            ++kept;
        }
    }
    tokens.resize(kept);
}

void work_reaction_store(reaction& r) {
    r.logk = work_reaction.logk;
    r.tables = work_reaction.tables;
    r.token.clear();
    r.token.reserve(work_reaction.token.size());
    for (const work_token& token : work_reaction.token) {
        r.token.push_back(reaction_token{token.species, token.coef});
    }
}

double work_reaction_coef(const std::string& name, const std::size_t first) {
    for (std::size_t i = first; i < work_reaction.token.size(); ++i) {
        if (token_species_name(work_reaction.token[i]) == name) {
            return work_reaction.token[i].coef;
        }
    }
    return 0.0;
}

void work_reaction_negate_logk() {
    for (double& value : work_reaction.logk) {
        value = -value;
    }
    for (log_k_table_term& t : work_reaction.tables) {
        t.coef = -t.coef;
    }
}

bool work_reaction_make_first(const std::string& name) {
    std::vector<work_token>& tokens = work_reaction.token;
    std::size_t found = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A token with a zero coefficient cannot be scaled to -1; it counts as absent.
        if (token_species_name(tokens[i]) == name && tokens[i].coef != 0.0) {
            found = i;
            break;
        }
    }
    if (found == tokens.size()) {
        report_error(format_message("Could not find token in equation, %s.", name.c_str()));
        ++input_error_count;
        if (output_file != nullptr) {
            for (const work_token& token : tokens) {
                std::fprintf(output_file, "%f\t%s\t", token.coef, token.name.c_str());
            }
            std::fprintf(output_file, "\n");
        }
        return false;
    }
    std::swap(tokens[0], tokens[found]);
    work_reaction_scale(-1.0 / tokens[0].coef);
    return true;
}

void work_reaction_scale(const double factor) {
    for (double& value : work_reaction.logk) {
        value *= factor;
    }
    for (log_k_table_term& t : work_reaction.tables) {
        t.coef *= factor;
    }
    for (work_token& token : work_reaction.token) {
        token.coef *= factor;
    }
}

void work_reaction_print() {
    if (output_file == nullptr) {
        return;
    }
    std::fprintf(output_file, "log k data:\n");
    for (const double value : work_reaction.logk) {
        std::fprintf(output_file, "\t%f", value);
    }
    std::fprintf(output_file, "\n");
    for (const work_token& token : work_reaction.token) {
        std::fprintf(output_file, "\t\t%s\t%.2f\n", token.name.c_str(), token.coef);
    }
    std::fprintf(output_file, "\n");
}

}  // namespace vorlian
