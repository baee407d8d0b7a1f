// The BASIC keyword table, the tokenizer that turns one program line into tokens, and the
// listing that turns tokens back into text.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/internal.h"
#include "messages/messages.h"
#include "output/output.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Turns a line of BASIC text into tokens and writes tokens back as text, with one table of
// reserved words serving both directions. The table is loaded into a shared hash map, which has to
// be filled before a line is tokenized: with an empty map, reserved words would be taken for
// variables. Tokenizing also changes the program it is given, because an unknown name adds a
// variable there, and the token keeps a plain pointer to it. Listing works from the tokens alone,
// so spacing, letter case and number layout follow its own rules and not the typed line.
struct keyword_entry {
    const char* spelling;  // lower-case spelling matched against identifiers
    int kind;              // token kind
};

// Every reserved word of the dialect. QUIT is a synonym of BYE.
const keyword_entry keyword_entries[] = {
    {"and", tok_and},
    {"or", tok_or},
    {"xor", tok_xor},
    {"not", tok_not},
    {"mod", tok_mod},
    {"sqr", tok_sqr},
    {"sqrt", tok_sqrt},
    {"sin", tok_sin},
    {"cos", tok_cos},
    {"tan", tok_tan},
    {"arctan", tok_arctan},
    {"log", tok_log},
    {"log10", tok_log10},
    {"exp", tok_exp},
    {"abs", tok_abs},
    {"sgn", tok_sgn},
    {"str$", tok_str},
    {"val", tok_val},
    {"chr$", tok_chr},
    {"asc", tok_asc},
    {"len", tok_len},
    {"mid$", tok_mid},
    {"peek", tok_peek},
    {"rem", tok_rem},
    {"let", tok_let},
    {"print", tok_print},
    {"input", tok_input},
    {"goto", tok_goto},
    {"if", tok_if},
    {"end", tok_end},
    {"stop", tok_stop},
    {"for", tok_for},
    {"next", tok_next},
    {"while", tok_while},
    {"wend", tok_wend},
    {"gosub", tok_gosub},
    {"return", tok_return},
    {"read", tok_read},
    {"data", tok_data},
    {"restore", tok_restore},
    {"gotoxy", tok_gotoxy},
    {"on", tok_on},
    {"dim", tok_dim},
    {"poke", tok_poke},
    {"list", tok_list},
    {"run", tok_run},
    {"new", tok_new},
    {"load", tok_load},
    {"merge", tok_merge},
    {"del", tok_del},
    {"renum", tok_renum},
    {"bye", tok_bye},
    {"quit", tok_bye},
    {"then", tok_then},
    {"else", tok_else},
    {"to", tok_to},
    {"step", tok_step},
    {"save", tok_save},
    {"put", tok_put},
    {"punch", tok_punch},
    {"act", tok_act},
    {"alk", tok_alk},
    {"calc_value", tok_calc_value},
    {"cell_no", tok_cell_no},
    {"charge_balance", tok_charge_balance},
    {"dist", tok_dist},
    {"edl", tok_edl},
    {"equi", tok_equi},
    {"exists", tok_exists},
    {"gas", tok_gas},
    {"get", tok_get},
    {"kin", tok_kin},
    {"la", tok_la},
    {"lk_named", tok_lk_named},
    {"lk_phase", tok_lk_phase},
    {"lk_species", tok_lk_species},
    {"lm", tok_lm},
    {"m", tok_m},
    {"m0", tok_m0},
    {"misc1", tok_misc1},
    {"misc2", tok_misc2},
    {"mol", tok_mol},
    {"mu", tok_mu},
    {"osmotic", tok_osmotic},
    {"parm", tok_parm},
    {"percent_error", tok_percent_error},
    {"rxn", tok_rxn},
    {"s_s", tok_s_s},
    {"si", tok_si},
    {"sim_no", tok_sim_no},
    {"sim_time", tok_sim_time},
    {"sr", tok_sr},
    {"step_no", tok_step_no},
    {"sum_gas", tok_sum_gas},
    {"sum_species", tok_sum_species},
    {"sum_s_s", tok_sum_s_s},
    {"surf", tok_surf},
    {"tc", tok_tc},
    {"time", tok_time},
    {"tk", tok_tk},
    {"tot", tok_tot},
    {"total_time", tok_total_time},
};

// Spelling -> kind; built by basic_keywords_init.
std::unordered_map<std::string, int> keyword_table;

// Compares plain ASCII ranges, so the result does not depend on the locale and a negative char is
// simply not a letter.
bool is_letter(const char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(const char c) {
    return c >= '0' && c <= '9';
}

// Applies from the second character of a word on; tokenize_line asks for a letter first. Digits,
// '$' and '_' must be accepted here for reserved words such as log10, mid$ and sum_s_s to be read
// whole.
bool is_identifier_char(const char c) {
    return is_letter(c) || is_digit(c) || c == '$' || c == '_';
}

// The variable of that lower-case name, created (value 0 or empty, no dimensions) when new.
basic_variable* find_or_create_variable(const std::string& name, basic_program& program) {
    const auto found = program.variable_index.find(name);
    if (found != program.variable_index.end()) {
        return found->second;
    }
    // The program owns the variable through a unique_ptr, so its address stays the same when the
    // container grows. Tokens and variable_index hold that bare address and must not be used after
    // the variable is destroyed.
    program.variables.push_back(std::make_unique<basic_variable>());
    basic_variable* const var = program.variables.back().get();
    var->name = name;
    // The type is fixed by the last character of the name: a$ is a string variable, while a and
    // a$b are numeric.
    var->is_string = !name.empty() && name.back() == '$';
    program.variable_index.emplace(name, var);
    return var;
}

// Length of the number at `start` (digits, optional fraction, optional exponent with e, E, d or
// D and an optional sign), or 0 when no digit is there (a lone '.').
std::size_t scan_number(const std::string& text, const std::size_t start) {
    std::size_t i = start;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point are enough, so "5." has length 2 and ".5" also has length
    // 2.
    if (digits == 0) {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        // The exponent is looked at through a second index and accepted only if a digit follows.
        // In "10else" the e is left alone, giving length 2, and ELSE is still found as the next
        // word; "1e+" likewise gives length 1.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    return i - start;
}

// Tokens written as words get a blank between them in a listing.
bool is_word_token(const int kind) {
    switch (kind) {
        case tok_variable:
        case tok_number:
            return true;
        // The spellings of these operators and connectives already carry a blank on both sides, so
        // counting them as words would double the blanks.
        case tok_and:
        case tok_or:
        case tok_xor:
        case tok_mod:
        case tok_then:
        case tok_else:
        case tok_to:
        case tok_step:
            return false;
        default:
            // Depends on the order of the token enumeration: a kind placed before tok_and, or from
            // tok_kind_count on, gets no separating blank unless it has a case above.
            return kind >= tok_and && kind < tok_kind_count;
    }
}

// Listing spelling of a keyword or punctuation kind.
std::string kind_spelling(const int kind) {
    switch (kind) {
        case tok_plus:
            return "+";
        case tok_minus:
            return "-";
        case tok_times:
            return "*";
        case tok_divide:
            return "/";
        case tok_power:
            return "^";
        case tok_lparen:
            return "(";
        case tok_rparen:
            return ")";
        case tok_comma:
            return ",";
        case tok_semicolon:
            return ";";
        case tok_colon:
            return " : ";
        case tok_eq:
            return " = ";
        case tok_lt:
            return " < ";
        case tok_gt:
            return " > ";
        case tok_le:
            return " <= ";
        case tok_ge:
            return " >= ";
        case tok_ne:
            return " <> ";
        case tok_and:
            return " AND ";
        case tok_or:
            return " OR ";
        case tok_xor:
            return " XOR ";
        case tok_mod:
            return " MOD ";
        case tok_not:
            return "NOT ";
        case tok_then:
            return " THEN ";
        case tok_else:
            return " ELSE ";
        case tok_to:
            return " TO ";
        case tok_step:
            return " STEP ";
        // Keeps its lower-case tail in a listing; the general path below would give SUM_S_S.
        case tok_sum_s_s:
            return "SUM_s_s";
        default:
            break;
    }
    // The first entry with the kind wins. BYE stands before QUIT in the table and shares its kind,
    // so a line typed with QUIT is listed with BYE; swapping the two entries would change the
    // listing.
    for (const keyword_entry& entry : keyword_entries) {
        if (entry.kind == kind) {
            std::string upper = entry.spelling;
            for (char& c : upper) {
                // Only letters are shifted, so mid$ becomes MID$ and the digits of log10 are kept.
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
            return upper;
        }
    }
    return "?";
}

}  // namespace

void basic_keywords_init() {
    // The table is built from constant entries: once it is complete it never differs, and
    // the engine's reset between runs calls this every time.
    if (keyword_table.size() == std::size(keyword_entries)) {
        return;
    }
    keyword_table.clear();
    keyword_table.reserve(2 * std::size(keyword_entries));
    for (const keyword_entry& entry : keyword_entries) {
        // try_emplace leaves an existing spelling in place and reports false, so a spelling
        // entered twice in the table is an error. Two spellings for one kind are allowed.
        if (!keyword_table.try_emplace(entry.spelling, entry.kind).second) {
            report_error("Hash table error in basic commands initialization.", true);
        }
    }
}

// Leaves the map at size 0, which makes the next basic_keywords_init build it again. Until then
// keyword_kind answers -1 for any name.
void basic_keywords_free() {
    keyword_table.clear();
}

// The match is exact, so the caller must lower the case first. The result -1 means "not reserved",
// which requires real token kinds to be zero or above.
int keyword_kind(const std::string& lower_name) {
    const auto found = keyword_table.find(lower_name);
    return found == keyword_table.end() ? -1 : found->second;
}

// Reads from left to right and takes the longest word or number at each position. "X=1.5d2" gives
// the variable x, tok_eq and the number 150. A sign is a token of its own, so "-5" gives tok_minus
// and 5. Characters that fit nowhere are kept as tok_stray, and no error is raised here.
std::vector<basic_token> tokenize_line(const std::string& text, basic_program& program) {
    std::vector<basic_token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        basic_token token;
        if (c == '"' || c == '\'') {
            // A literal runs to the same quote or to the end of the line; no escapes.
            const std::size_t close = text.find(c, i + 1);
            const std::size_t end = close == std::string::npos ? text.size() : close;
            token.kind = tok_string;
            // With no closing quote, `end` is the text size and the rest of the line is taken. A
            // quote as the very last character gives an empty literal, since substr may start
            // exactly at the size.
            token.text = text.substr(i + 1, end - i - 1);
            i = close == std::string::npos ? text.size() : close + 1;
            tokens.push_back(std::move(token));
            continue;
        }
        if (is_letter(c)) {
            std::size_t end = i;
            while (end < text.size() && is_identifier_char(text[end])) {
                ++end;
            }
            // Only the kept part is looked up, but `i` moves past the whole word. Two long names
            // that agree in their first max_identifier_length characters therefore mean the same
            // variable.
            const std::size_t kept =
                std::min<std::size_t>(end - i, static_cast<std::size_t>(max_identifier_length));
            const std::string name = str_tolower(text.substr(i, kept));
            i = end;
            const int kind = keyword_kind(name);
            // The whole word must be rem: "remark" is read as a variable name. Tokenizing ends
            // here, so quotes and colons in the remark stay plain text.
            if (kind == tok_rem) {
                token.kind = tok_rem;
                // The remark is everything after the letters R, E, M of the original text.
                token.text = text.substr(i);
                tokens.push_back(std::move(token));
                break;
            }
            if (kind >= 0) {
                token.kind = kind;
            } else {
                token.kind = tok_variable;
                token.variable = find_or_create_variable(name, program);
            }
            tokens.push_back(std::move(token));
            continue;
        }
        if (is_digit(c) || c == '.') {
            const std::size_t length = scan_number(text, i);
            if (length > 0) {
                std::string digits = text.substr(i, length);
                // strtod does not know the d exponent of BASIC, so 1d3 is rewritten to 1e3 and
                // gives 1000.
                for (char& d : digits) {
                    if (d == 'd' || d == 'D') {
                        d = 'e';
                    }
                }
                token.kind = tok_number;
                token.number = std::strtod(digits.c_str(), nullptr);
                i += length;
                tokens.push_back(std::move(token));
                continue;
            }
        }
        // A lone '.' also arrives here and becomes a stray token. Stepping first guarantees
        // progress on any character and leaves text[i] as the following one, which the cases for
        // '<' and '>' inspect.
        ++i;
        switch (c) {
            case '(':
            // Square brackets become the same tokens as round ones, so A[1] is listed as A(1) in
            // its structure, with the variable in lower case.
            case '[':
                token.kind = tok_lparen;
                break;
            case ')':
            case ']':
                token.kind = tok_rparen;
                break;
            case '+':
                token.kind = tok_plus;
                break;
            case '-':
                token.kind = tok_minus;
                break;
            case '*':
                token.kind = tok_times;
                break;
            case '/':
                token.kind = tok_divide;
                break;
            case '^':
                token.kind = tok_power;
                break;
            case ',':
                token.kind = tok_comma;
                break;
            case ';':
                token.kind = tok_semicolon;
                break;
            case ':':
                token.kind = tok_colon;
                break;
            case '=':
                token.kind = tok_eq;
                break;
            case '?':
                token.kind = tok_print;
                break;
            case '<':
                // The two characters must be adjacent: "<=" is one token, while "< =" gives tok_lt
                // and then tok_eq.
                if (i < text.size() && text[i] == '=') {
                    token.kind = tok_le;
                    ++i;
                } else if (i < text.size() && text[i] == '>') {
                    token.kind = tok_ne;
                    ++i;
                } else {
                    token.kind = tok_lt;
                }
                break;
            case '>':
                if (i < text.size() && text[i] == '=') {
                    token.kind = tok_ge;
                    ++i;
                } else {
                    token.kind = tok_gt;
                }
                break;
            default:
                token.kind = tok_stray;
                token.character = c;
                break;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool high_precision_on() {
    return punch.high_precision;
}

// The widths pad on the left, so 5 comes out as eleven blanks and the digit, and the padding also
// shows in listings.
std::string format_basic_number(const double x) {
    const bool high = high_precision_on();
    // True for whole numbers, and for infinity as well; NaN compares unequal and takes the
    // exponent form. With %g a whole number keeps six significant digits, so 1234567 prints as
    // 1.23457e+06. In normal precision 0.5 prints as 5.0000e-01 after two blanks.
    if (std::ceil(x) == std::floor(x)) {
        return format_message(high ? "%19g" : "%12g", x);
    }
    return format_message(high ? "%20.12e" : "%12.4e", x);
}

std::string list_tokens(const std::vector<basic_token>& tokens) {
    std::string out;
    bool previous_word = false;
    for (const basic_token& token : tokens) {
        const bool word = is_word_token(token.kind);
        // A blank is added only between two neighbouring words. Punctuation resets the flag, so
        // two variables are listed as "a b", but "a,b" stays closed up.
        if (word && previous_word) {
            out += ' ';
        }
        switch (token.kind) {
            case tok_variable:
                // The stored name is lower case, so variables are listed that way whatever was
                // typed. A token without a variable adds nothing.
                out += token.variable != nullptr ? token.variable->name : std::string();
                break;
            case tok_number:
                out += format_basic_number(token.number);
                break;
            case tok_string:
                // The token does not record which quote was typed, so a literal in single quotes
                // is listed in double quotes.
                out += '"';
                out += token.text;
                out += '"';
                break;
            case tok_stray:
                // Braces make an unrecognised character stand out: a stray # is listed as {#}.
                out += '{';
                out += token.character;
                out += '}';
                break;
            case tok_rem:
                out += "REM";
                // The text still begins with the blank typed after REM, so no separator is added.
                out += token.text;
                break;
            default:
                out += kind_spelling(token.kind);
                break;
        }
        // NOT is spelled with its own trailing blank.
        previous_word = word && token.kind != tok_not;
    }
    return out;
}

}  // namespace vorlian
