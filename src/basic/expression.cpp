// The BASIC expression evaluator: operators by precedence, operands, variables and array
// elements, and the built-in numeric and string functions.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "basic/internal.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Counts one level of operand nesting for as long as it lives, so that a line of thousands of
// parentheses or signs ends in a BASIC error instead of exhausting the machine stack.
struct depth_guard {
    // Both recursive entry points, eval_power and eval_factor, create a guard before calling
    // too_deep, so the depth tested already includes the current call. The destructor undoes the
    // count on early returns as well, which keeps the depth balanced after an error.
    depth_guard() { ++basic_state.depth; }
    ~depth_guard() { --basic_state.depth; }
    // A copied guard would run the destructor twice for a single increment and leave the depth too
    // low.
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;
};

// A pair of parentheses costs two levels, one in eval_power and one in eval_factor. Starting from
// depth 0, a number inside 199 pairs reaches depth 400 and passes; with one more pair the
// innermost eval_power sees 401 and reports the error. Long chains such as 1 + 1 + 1 are handled
// by loops and add no depth.
bool too_deep() {
    if (basic_state.depth > max_expression_depth) {
        basic_error("Expression nested too deeply");
        return true;
    }
    return false;
}

basic_value number_value(const double x) {
    basic_value v;
    v.number = x;
    return v;
}

basic_value string_value(std::string text) {
    basic_value v;
    v.is_string = true;
    v.text = std::move(text);
    return v;
}

void type_mismatch() {
    basic_error("Type mismatch error");
}

// Linear index of the element named by the subscripts at the cursor (just after the variable
// token), auto-dimensioning an undimensioned variable. For a reference without subscripts,
// `scalar` is set. False after an error.
bool element_index(basic_variable* var, std::size_t& index, bool& scalar) {
    scalar = false;
    index = 0;
    // A plain name is accepted while the variable has no dimensions. Once it is an array, the bare
    // name is an error, so the caller is not handed the scalar slot of an array.
    if (peek_kind() != tok_lparen) {
        if (var->dimension_count > 0) {
            basic_error("Bad subscript");
            return false;
        }
        scalar = true;
        return true;
    }
    ++basic_state.pos;
    int subscripts[4] = {0, 0, 0, 0};
    int count = 0;
    for (;;) {
        // A subscript is a full expression and may itself refer to this variable. In A(A(1)) the
        // inner reference dimensions A first, which is why the dimension count is looked at after
        // all subscripts have been read.
        const int k = eval_integer();
        if (basic_state.escaping) {
            return false;
        }
        // The test comes before the store, so a fifth subscript ends in an error instead of being
        // written past the four-element buffer.
        if (count == 4) {
            basic_error("Bad subscript");
            return false;
        }
        subscripts[count++] = k;
        if (peek_kind() == tok_comma) {
            ++basic_state.pos;
            continue;
        }
        if (!require_token(tok_rparen)) {
            return false;
        }
        break;
    }
    // Dimensioning happens before the range check, so a first use such as A(20) reports an error
    // but still leaves A dimensioned with 11 elements. Two subscripts give 11 * 11 = 121 elements,
    // four give 14641.
    if (var->dimension_count == 0) {
        // A first subscripted use dimensions the array with 11 elements (0 .. 10) each.
        std::size_t total = 1;
        var->dimension_count = count;
        for (int d = 0; d < count; ++d) {
            var->dimensions[d] = 11;
            total *= 11;
        }
        if (var->is_string) {
            var->strings.assign(total, std::string());
        } else {
            var->numbers.assign(total, 0.0);
        }
    }
    if (count != var->dimension_count) {
        basic_error("Syntax error");
        return false;
    }
    for (int d = 0; d < count; ++d) {
        // INT_MIN, which round_to_int returns for NaN and overflow, is negative and therefore
        // fails here too.
        if (subscripts[d] < 0 || subscripts[d] >= var->dimensions[d]) {
            basic_error("Bad subscript");
            return false;
        }
        // Row-major order, with the last subscript varying fastest. For dimensions 11 and 11,
        // element (2, 3) goes from 0 to 0 * 11 + 2 = 2, then to 2 * 11 + 3 = 25.
        index = index * static_cast<std::size_t>(var->dimensions[d]) +
                static_cast<std::size_t>(subscripts[d]);
    }
    return true;
}

// Applies a one-argument numeric function to its factor argument.
basic_value numeric_function(const int kind) {
    // The argument is a single factor, so SQRT 9 + 7 is 3 + 7, and SQRT 9 ^ 2 squares the root. It
    // is read before the switch for all kinds, PEEK included, because the cursor has to move past
    // it.
    const double x = eval_number_factor();
    if (basic_state.escaping) {
        return {};
    }
    switch (kind) {
        case tok_sqr:
            return number_value(x * x);
        case tok_sqrt:
            return number_value(std::sqrt(x));
        case tok_sin:
            return number_value(std::sin(x));
        case tok_cos:
            return number_value(std::cos(x));
        case tok_tan:
            return number_value(std::sin(x) / std::cos(x));
        case tok_arctan:
            return number_value(std::atan(x));
        case tok_log:
            return number_value(std::log(x));
        case tok_log10:
            return number_value(std::log10(x));
        case tok_exp:
            return number_value(std::exp(x));
        case tok_abs:
            return number_value(std::fabs(x));
        case tok_sgn:
            // NaN fails both comparisons and gives 0.
            return number_value(x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0));
        case tok_str:
            return string_value(format_basic_number(x));
        case tok_chr: {
            const int code = round_to_int(x);
            // The low eight bits choose the character, so codes wrap modulo 256: 321 gives the
            // same byte as 65, and -56 the same as 200.
            return string_value(std::string(1, static_cast<char>(code & 0xFF)));
        }
        case tok_peek:
            // Programs get no view of the program's memory: PEEK reads nothing and gives 0.
            return number_value(0.0);
        default:
            return number_value(0.0);
    }
}

// VAL(s): s is tokenized as a line and its first expression evaluated.
basic_value val_function() {
    const std::string text = eval_string_factor();
    if (basic_state.escaping) {
        return {};
    }
    // Tokenizing enters names not yet known into the current program, so VAL can create variables
    // as well as read them.
    const std::vector<basic_token> tokens = tokenize_line(text, *basic_state.program);
    if (tokens.empty()) {
        return number_value(0.0);
    }
    const std::vector<basic_token>* const saved_tokens = basic_state.tokens;
    const std::size_t saved_pos = basic_state.pos;
    // The evaluator reads through the shared cursor, so it is pointed at the local token list for
    // the nested evaluation. The depth count is not reset, which keeps nested VAL calls under the
    // same limit.
    basic_state.tokens = &tokens;
    basic_state.pos = 0;
    // Tokens left after the first expression are ignored. The value is passed on unchecked, so
    // text holding a quoted string yields a string.
    basic_value v = eval_expression();
    // The restore comes before any look at the escape flag, because `tokens` is destroyed on
    // return and the shared pointer would otherwise dangle after an error.
    basic_state.tokens = saved_tokens;
    basic_state.pos = saved_pos;
    return v;
}

// MID$(s, i [, n]): n characters of s from position i (1-based).
basic_value mid_function() {
    if (!require_token(tok_lparen)) {
        return {};
    }
    const std::string s = eval_string();
    if (basic_state.escaping || !require_token(tok_comma)) {
        return {};
    }
    int start = eval_integer();
    if (basic_state.escaping) {
        return {};
    }
    // The marker -1 can't be confused with a count from the program, since a negative one is set
    // to 0 below and yields an empty string.
    long long count = -1;  // -1: the rest of the string
    if (peek_kind() == tok_comma) {
        ++basic_state.pos;
        count = eval_integer();
        if (basic_state.escaping) {
            return {};
        }
        if (count < 0) {
            count = 0;
        }
    }
    if (!require_token(tok_rparen)) {
        return {};
    }
    // Positions below 1 are moved to 1 without shortening the count. This also keeps the
    // subtraction below from wrapping to a huge unsigned value.
    if (start < 1) {
        start = 1;
    }
    const std::size_t first = static_cast<std::size_t>(start) - 1;
    if (first >= s.size()) {
        return string_value(std::string());
    }
    const std::size_t remaining = s.size() - first;
    // The count is cut to what is left of the string. For "HELLO" from position 2, four characters
    // remain: a count of 3 gives "ELL", a count of 10 gives "ELLO". The sign is tested first so
    // that -1 is not cast to an unsigned number.
    const std::size_t n = (count < 0 || static_cast<std::size_t>(count) > remaining)
                              ? remaining
                              : static_cast<std::size_t>(count);
    return string_value(s.substr(first, n));
}

basic_value eval_power();

// Multiplication, division and MOD share one level and group from the left: 12 / 2 * 3 is 6 * 3 =
// 18. As in the other levels, the value returned while an escape is in progress has no meaning, so
// callers test the flag before using it.
basic_value eval_term() {
    basic_value left = eval_power();
    if (basic_state.escaping) {
        return left;
    }
    for (;;) {
        const int op = peek_kind();
        if (op != tok_times && op != tok_divide && op != tok_mod) {
            return left;
        }
        ++basic_state.pos;
        const basic_value right = eval_power();
        if (basic_state.escaping) {
            return left;
        }
        if (left.is_string || right.is_string) {
            type_mismatch();
            return left;
        }
        const double a = left.number;
        const double b = right.number;
        if (op == tok_times) {
            left.number = a * b;
        } else if (op == tok_divide) {
            if (b == 0.0) {
                // Not an escape: the program goes on with 0.
                report_error("Zero divide in Basic. Value set to zero.");
                left.number = 0.0;
            } else {
                left.number = a / b;
            }
        } else if (a == 0.0) {
            left.number = 0.0;
        } else {
            // The 1e-14 lifts values that are a multiple of b in decimal but fall just short
            // of it in binary (0.3 MOD 0.1) onto the multiple, so they give about 0, not b.
            const double sign = a > 0.0 ? 1.0 : -1.0;
            // The remainder takes the sign of the left operand, and the sign of b has no effect:
            // -7 MOD 3 is about -1, as is -7 MOD -3.
            left.number = sign * std::fmod(std::fabs(a) + 1e-14, b);
        }
    }
}

basic_value eval_sum() {
    basic_value left = eval_term();
    if (basic_state.escaping) {
        return left;
    }
    for (;;) {
        const int op = peek_kind();
        if (op != tok_plus && op != tok_minus) {
            return left;
        }
        ++basic_state.pos;
        basic_value right = eval_term();
        if (basic_state.escaping) {
            return left;
        }
        // Plus takes two numbers or two strings, minus takes numbers alone.
        if (left.is_string != right.is_string || (op == tok_minus && left.is_string)) {
            type_mismatch();
            return left;
        }
        if (left.is_string) {
            // The length is tested before appending, so the oversized string is not built: two
            // strings of 600000 characters are refused at 1200000.
            if (!check_string_length(left.text.size() + right.text.size())) {
                return left;
            }
            left.text += right.text;
        } else if (op == tok_plus) {
            left.number += right.number;
        } else {
            left.number -= right.number;
        }
    }
}

// Comparisons chain from the left on their 1 or 0 result. 3 > 2 > 1 becomes 1 > 1, which is 0, and
// comparing that result with a string is a type mismatch.
basic_value eval_relation() {
    basic_value left = eval_sum();
    if (basic_state.escaping) {
        return left;
    }
    for (;;) {
        const int op = peek_kind();
        if (op != tok_eq && op != tok_ne && op != tok_lt && op != tok_gt && op != tok_le &&
            op != tok_ge) {
            return left;
        }
        ++basic_state.pos;
        const basic_value right = eval_sum();
        if (basic_state.escaping) {
            return left;
        }
        if (left.is_string != right.is_string) {
            type_mismatch();
            return left;
        }
        // Strings compare byte by byte as unsigned characters, as std::string does.
        const int order = left.is_string ? left.text.compare(right.text) : 0;
        const double a = left.number;
        const double b = right.number;
        bool result = false;
        switch (op) {
            case tok_eq:
                result = left.is_string ? order == 0 : a == b;
                break;
            case tok_ne:
                result = left.is_string ? order != 0 : a != b;
                break;
            case tok_lt:
                result = left.is_string ? order < 0 : a < b;
                break;
            case tok_gt:
                result = left.is_string ? order > 0 : a > b;
                break;
            case tok_le:
                result = left.is_string ? order <= 0 : a <= b;
                break;
            default:
                result = left.is_string ? order >= 0 : a >= b;
                break;
        }
        left = number_value(result ? 1.0 : 0.0);
    }
}

basic_value eval_and() {
    basic_value left = eval_relation();
    if (basic_state.escaping) {
        return left;
    }
    while (peek_kind() == tok_and) {
        ++basic_state.pos;
        const basic_value right = eval_relation();
        if (basic_state.escaping) {
            return left;
        }
        if (left.is_string || right.is_string) {
            type_mismatch();
            return left;
        }
        // The operation is bitwise on truncated integers: 6 AND 3 is 2, and 0.9 AND 1 is 0. There
        // is no short circuit, since the right operand has to be parsed to move the cursor past
        // it.
        left.number = truncate_to_int(left.number) & truncate_to_int(right.number);
    }
    return left;
}

// OR and XOR have equal precedence and group from the left, so 1 OR 1 XOR 1 is (1 OR 1) XOR 1 = 0.
basic_value eval_or() {
    basic_value left = eval_and();
    if (basic_state.escaping) {
        return left;
    }
    for (;;) {
        const int op = peek_kind();
        if (op != tok_or && op != tok_xor) {
            return left;
        }
        ++basic_state.pos;
        const basic_value right = eval_and();
        if (basic_state.escaping) {
            return left;
        }
        if (left.is_string || right.is_string) {
            type_mismatch();
            return left;
        }
        const int a = truncate_to_int(left.number);
        const int b = truncate_to_int(right.number);
        left.number = op == tok_or ? (a | b) : (a ^ b);
    }
}

// a ^ b, right-associative; the left operand must be a number before the right one is read.
basic_value eval_power() {
    const depth_guard guard;
    if (too_deep()) {
        return {};
    }
    basic_value left = eval_factor();
    if (basic_state.escaping || peek_kind() != tok_power) {
        return left;
    }
    if (left.is_string) {
        type_mismatch();
        return left;
    }
    ++basic_state.pos;
    // Recursing for the right operand makes the grouping right-associative: in 2 ^ 3 ^ 2 this call
    // returns 9. A sign in the exponent is consumed by eval_factor, so 2 ^ -1 needs no
    // parentheses.
    const basic_value right = eval_power();
    if (basic_state.escaping) {
        return left;
    }
    if (right.is_string) {
        type_mismatch();
        return left;
    }
    const double a = left.number;
    const double b = right.number;
    if (a > 0.0 && std::floor(b) == b) {
        // An integral power is computed exactly where the result is representable, so
        // 3 ^ 2 equals 9 and 2 ^ 3 ^ 2 equals 512 in comparisons.
        left.number = std::pow(a, b);
    } else if (a > 0.0) {
        left.number = std::exp(b * std::log(a));
    } else if (a == 0.0) {
        // Zero to any power, 0 ^ 0 and negative powers included, is 0 in this dialect.
        left.number = 0.0;
    } else if (std::floor(b) == b) {
        // The power is taken of the positive magnitude and the sign follows from whether b is odd:
        // -2 to the 3rd gives 8, then -8. Testing fmod against 0 instead of 1 also covers negative
        // odd powers, where fmod(-3, 2) is -1.
        const double magnitude = std::pow(-a, b);
        left.number = std::fmod(b, 2.0) != 0.0 ? -magnitude : magnitude;
    } else {
        // A negative base with a fractional power has no real value.
        left.number = std::nan("");
    }
    return left;
}

}  // namespace

void basic_error(const std::string& message) {
    // Further errors met while unwinding are dropped, so the first message and its escape code
    // stand.
    if (basic_state.escaping) {
        return;
    }
    report_error(message);
    basic_escape(basic_error_escape);
}

void basic_escape(const int code) {
    // No exception is thrown. The flag is all that stops evaluation, so code that calls an
    // evaluator has to test it and return.
    basic_state.escaping = true;
    basic_state.escape_code = code;
}

int peek_kind() {
    if (basic_state.tokens == nullptr || basic_state.pos >= basic_state.tokens->size()) {
        // The value -1 lies below all token kinds, which start at 0, so it matches no operator and
        // ends the operator loops by itself.
        return -1;
    }
    return (*basic_state.tokens)[basic_state.pos].kind;
}

bool at_statement_end() {
    const int kind = peek_kind();
    return kind < 0 || kind == tok_colon || kind == tok_else;
}

bool require_token(const int kind) {
    // On a mismatch the cursor stays on the unexpected token.
    if (peek_kind() != kind) {
        basic_error("Syntax error");
        return false;
    }
    ++basic_state.pos;
    return true;
}

bool check_string_length(const std::size_t length) {
    if (length > max_string_length) {
        basic_error(
            format_message("String too long (more than %zu characters)", max_string_length));
        return false;
    }
    return true;
}

int round_to_int(const double x) {
    const double r = std::floor(x + 0.5);
    // The comparison is written negated because NaN fails both tests and so lands in this branch
    // too. The cast below would be undefined for a value outside the int range. In range, 2.5
    // becomes 3 and -2.5 becomes -2.
    if (!(r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX))) {
        return INT_MIN;
    }
    return static_cast<int>(r);
}

int truncate_to_int(const double x) {
    // Unlike round_to_int, this drops the fraction: -2.9 gives -2 here and -3 there.
    const double r = std::trunc(x);
    if (!(r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX))) {
        return INT_MIN;
    }
    return static_cast<int>(r);
}

// Entry to the precedence levels, from loosest to tightest: OR and XOR, AND, comparisons, plus and
// minus, times, divide and MOD, power, then the factor. Parentheses, subscripts and VAL come back
// in here.
basic_value eval_expression() {
    return eval_or();
}

double eval_number() {
    const basic_value v = eval_expression();
    if (basic_state.escaping) {
        // Zero is also an ordinary result, so the caller can recognize a failure by the escape
        // flag alone.
        return 0.0;
    }
    if (v.is_string) {
        type_mismatch();
        return 0.0;
    }
    return v.number;
}

std::string eval_string() {
    basic_value v = eval_expression();
    if (basic_state.escaping) {
        return std::string();
    }
    if (!v.is_string) {
        type_mismatch();
        return std::string();
    }
    // A member of a local variable is not moved implicitly on return, so the explicit move avoids
    // copying a possibly long text.
    return std::move(v.text);
}

int eval_integer() {
    const double x = eval_number();
    return basic_state.escaping ? 0 : round_to_int(x);
}

// Reads one operand and leaves following operators to the caller, which makes functions and signs
// bind tighter than any binary operator.
double eval_number_factor() {
    const basic_value v = eval_factor();
    if (basic_state.escaping) {
        return 0.0;
    }
    if (v.is_string) {
        type_mismatch();
        return 0.0;
    }
    return v.number;
}

std::string eval_string_factor() {
    basic_value v = eval_factor();
    if (basic_state.escaping) {
        return std::string();
    }
    if (!v.is_string) {
        type_mismatch();
        return std::string();
    }
    return std::move(v.text);
}

double* numeric_reference(basic_variable* var) {
    std::size_t index = 0;
    bool scalar = false;
    if (!element_index(var, index, scalar)) {
        return nullptr;
    }
    // The pointer leads into the variable itself, so it can be written through as well as read.
    // The variable's type is not tested here: the caller picks this function or string_reference
    // by `is_string`, because an array fills the matching storage alone.
    return scalar ? &var->value : &var->numbers[index];
}

std::string* string_reference(basic_variable* var) {
    std::size_t index = 0;
    bool scalar = false;
    if (!element_index(var, index, scalar)) {
        return nullptr;
    }
    return scalar ? &var->text : &var->strings[index];
}

basic_value eval_factor() {
    const depth_guard guard;
    if (too_deep()) {
        return {};
    }
    const int kind = peek_kind();
    if (kind < 0) {
        basic_error("Syntax error");
        return {};
    }
    const basic_token& token = (*basic_state.tokens)[basic_state.pos];
    // The cursor moves past the token before the switch, so recursive calls and argument parsers
    // start at what follows it.
    ++basic_state.pos;
    switch (kind) {
        case tok_number:
            return number_value(token.number);
        case tok_string:
            return string_value(token.text);
        case tok_variable: {
            basic_variable* const var = token.variable;
            if (var->is_string) {
                const std::string* const ref = string_reference(var);
                // The text is copied into the result, so joining strings in an expression leaves
                // the variable unchanged.
                return ref == nullptr ? basic_value{} : string_value(*ref);
            }
            const double* const ref = numeric_reference(var);
            return ref == nullptr ? basic_value{} : number_value(*ref);
        }
        case tok_lparen: {
            basic_value v = eval_expression();
            if (basic_state.escaping || !require_token(tok_rparen)) {
                return {};
            }
            return v;
        }
        case tok_plus:
        case tok_minus: {
            // The sign belongs to the operand that follows, so -2 ^ 2 is 4.
            const double x = eval_number_factor();
            return number_value(kind == tok_minus ? -x : x);
        }
        case tok_not: {
            const double x = eval_number_factor();
            // Bitwise complement of the truncated integer: NOT 0 is -1 and NOT 1 is -2.
            return number_value(~truncate_to_int(x));
        }
        case tok_sqr:
        case tok_sqrt:
        case tok_sin:
        case tok_cos:
        case tok_tan:
        case tok_arctan:
        case tok_log:
        case tok_log10:
        case tok_exp:
        case tok_abs:
        case tok_sgn:
        case tok_str:
        case tok_chr:
        case tok_peek:
            return numeric_function(kind);
        case tok_val:
            return val_function();
        case tok_asc: {
            const std::string s = eval_string_factor();
            // The first character as a signed byte: characters above 127 are negative.
            return number_value(s.empty() ? 0.0 : static_cast<signed char>(s[0]));
        }
        case tok_len: {
            const std::string s = eval_string_factor();
            return number_value(static_cast<double>(s.size()));
        }
        case tok_mid:
            return mid_function();
        default:
            break;
    }
    // This relies on the enum order: the chemistry functions form one block from tok_act up to
    // tok_kind_count, so a kind added inside it is routed here without a case of its own.
    // Statement keywords and stray characters lie below the block and end in the syntax error.
    if (kind >= tok_act && kind < tok_kind_count) {
        return number_value(eval_chemistry_function(kind));
    }
    basic_error("Syntax error");
    return {};
}

}  // namespace vorlian
