// The BASIC statement loop and the statements: assignment, PRINT, branches, loops,
// subroutines, DATA/READ/RESTORE, DIM, and the escape handler of the statement loop.
#include <cstdio>
#include <string>

#include "basic/internal.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Executes BASIC statements one at a time from the token list under the cursor in basic_state.
// run_statements finds the next statement, moving to the following line when one is used up, and
// execute_statement steps over its keyword and calls the handler. Handlers read operands at the
// cursor and transfer control with jump_to, while loops and subroutines keep their return points
// as frames on the program's stack. After evaluating an operand a handler checks
// basic_state.escaping and returns early on failure; run_statements then reports the position once
// its loop has ended.
const basic_token& current_token() {
    return (*basic_state.tokens)[basic_state.pos];
}

// Pushes a control frame; an unbounded stack (GOSUB without RETURN in a loop) ends in a BASIC
// error before it can exhaust the memory.
bool push_frame(const control_frame& frame) {
    // The test comes before the push, so the stack holds at most max_control_frames entries. On
    // false the error is already raised and the caller must not jump.
    if (basic_state.program->stack.size() >= max_control_frames) {
        basic_error(format_message("Too many active GOSUB, FOR and WHILE levels (more than %zu)",
                                   max_control_frames));
        return false;
    }
    basic_state.program->stack.push_back(frame);
    return true;
}

// Writes text to the output file; PRINT output is discarded while no output file is open.
void write_output(const std::string& text) {
    if (output_file != nullptr && !text.empty()) {
        std::fwrite(text.data(), 1, text.size(), output_file);
    }
}

// Transfers to the line of that number, or reports "Undefined line".
bool goto_line(const int number) {
    // The line is looked up before the cursor moves, so an undefined target is reported against
    // the line that holds the statement.
    program_line* const target = find_line(number);
    if (target == nullptr) {
        basic_error("Undefined line");
        return false;
    }
    jump_to(target, 0);
    return true;
}

// Requires the end of the statement before a transfer of control.
bool require_statement_end() {
    // run_statements skips its own check for leftover tokens after a jump, so statements that jump
    // have to make it themselves, before the cursor leaves the line.
    if (!at_statement_end()) {
        basic_error("Extra information on line");
        return false;
    }
    return true;
}

void statement_let() {
    if (peek_kind() != tok_variable) {
        basic_error("Syntax error");
        return;
    }
    // The cursor must be on the variable itself, both after LET and for an assignment without the
    // keyword.
    basic_variable* const var = current_token().variable;
    ++basic_state.pos;
    if (var->is_string) {
        // The target, with its subscript if it has one, is resolved before the right-hand side is
        // evaluated. The store waits until that evaluation has succeeded, so a failing expression
        // leaves the old value in place.
        std::string* const ref = string_reference(var);
        if (ref == nullptr || !require_token(tok_eq)) {
            return;
        }
        std::string value = eval_string();
        if (!basic_state.escaping) {
            *ref = std::move(value);
        }
        return;
    }
    double* const ref = numeric_reference(var);
    if (ref == nullptr || !require_token(tok_eq)) {
        return;
    }
    const double value = eval_number();
    if (!basic_state.escaping) {
        *ref = value;
    }
}

void statement_print() {
    // Holds whether the last thing seen asks for a line end. A separator clears it and a value
    // sets it again, so PRINT "A","B"; writes "A B " and stays on the line, while a bare PRINT
    // writes just a newline.
    bool newline = true;
    while (!at_statement_end()) {
        const int kind = peek_kind();
        if (kind == tok_comma || kind == tok_semicolon) {
            ++basic_state.pos;
            newline = false;
            continue;
        }
        const basic_value v = eval_expression();
        if (basic_state.escaping) {
            return;
        }
        write_output((v.is_string ? v.text : format_basic_number(v.number)) + " ");
        newline = true;
        const int next = peek_kind();
        // A value with no separator behind it ends the list; whatever follows is left for
        // run_statements to reject.
        if (next != tok_comma && next != tok_semicolon) {
            break;
        }
    }
    if (newline) {
        write_output("\n");
    }
}

void statement_goto() {
    // The target is a full expression, so GOTO can compute its line number.
    const int number = eval_integer();
    if (basic_state.escaping || !require_statement_end()) {
        return;
    }
    goto_line(number);
}

void statement_if() {
    const double condition = eval_number();
    if (basic_state.escaping || !require_token(tok_then)) {
        return;
    }
    if (condition == 0.0) {
        // Skip to just after the ELSE that belongs to this IF; ELSEs of IFs nested in the
        // skipped part are passed over.
        int depth = 0;
        while (basic_state.pos < basic_state.tokens->size()) {
            const int kind = current_token().kind;
            ++basic_state.pos;
            if (kind == tok_if) {
                ++depth;
            } else if (kind == tok_else) {
                if (depth == 0) {
                    break;
                }
                --depth;
            }
        }
    }
    // Serves both branches: the cursor is just after THEN or just after ELSE, and a number there
    // is short for GOTO.
    if (peek_kind() == tok_number) {
        goto_line(round_to_int(current_token().number));
        return;
    }
    // The cursor is at the start of another statement, or at the end of the line. The flag keeps
    // run_statements from demanding a separator there.
    basic_state.else_flag = true;
}

// Skips the NEXT statement at `pos` of `tokens` (just after the NEXT keyword) to its end.
std::size_t end_of_statement(const std::vector<basic_token>& tokens, std::size_t pos) {
    // Stops on the separator and not behind it, so execution resumes as it would after an ordinary
    // statement.
    while (pos < tokens.size() && tokens[pos].kind != tok_colon && tokens[pos].kind != tok_else) {
        ++pos;
    }
    return pos;
}

// Moves past the NEXT that closes a FOR loop that is not entered; the scan counts loops of the
// same variable and of other variables separately.
void skip_for_loop(const basic_variable* var) {
    program_line* line = basic_state.line;
    const std::vector<basic_token>* tokens = basic_state.tokens;
    std::size_t pos = basic_state.pos;
    int same = 0;
    int general = 0;
    for (;;) {
        if (pos >= tokens->size()) {
            // A null line means the loop was typed as an immediate command, so the search ends
            // with its tokens instead of entering the stored program.
            line = line == nullptr ? nullptr : next_line(line);
            if (line == nullptr) {
                basic_error("FOR without NEXT");
                return;
            }
            tokens = &line->tokens;
            pos = 0;
            continue;
        }
        const int kind = (*tokens)[pos].kind;
        ++pos;
        if (kind != tok_for && kind != tok_next) {
            continue;
        }
        // A NEXT without a variable counts as general, so it closes either an inner loop of
        // another variable or, with none open, the skipped loop itself.
        const bool same_variable = pos < tokens->size() && (*tokens)[pos].kind == tok_variable &&
                                   (*tokens)[pos].variable == var;
        const int change = kind == tok_for ? 1 : -1;
        if (same_variable) {
            same += change;
        } else {
            general += change;
        }
        if (same < 0 || general < 0) {
            jump_to(line, end_of_statement(*tokens, pos));
            return;
        }
    }
}

void statement_for() {
    if (peek_kind() != tok_variable) {
        basic_error("Syntax error");
        return;
    }
    basic_variable* const var = current_token().variable;
    ++basic_state.pos;
    if (var->is_string) {
        basic_error("Syntax error");
        return;
    }
    // The loop variable must be a plain number, since NEXT adds the step to the variable's single
    // value and not to an array element.
    if (var->dimension_count > 0) {
        basic_error("Bad subscript");
        return;
    }
    if (!require_token(tok_eq)) {
        return;
    }
    const double first = eval_number();
    if (basic_state.escaping || !require_token(tok_to)) {
        return;
    }
    const double limit = eval_number();
    if (basic_state.escaping) {
        return;
    }
    double step = 1.0;
    if (peek_kind() == tok_step) {
        ++basic_state.pos;
        step = eval_number();
        if (basic_state.escaping) {
            return;
        }
    }
    // The variable takes its first value even when the body is skipped. With step 0 both tests
    // apply, so such a loop is entered just when first equals limit.
    var->value = first;
    if ((step >= 0.0 && first > limit) || (step <= 0.0 && first < limit)) {
        skip_for_loop(var);
        return;
    }
    control_frame frame;
    frame.kind = frame_for;
    frame.home_line = basic_state.line;
    // The cursor is past the whole header, so NEXT resumes at the body and the limit and step are
    // not evaluated again.
    frame.home_token = basic_state.pos;
    frame.variable = var;
    frame.limit = limit;
    frame.step = step;
    push_frame(frame);
}

void statement_next() {
    const basic_variable* var = nullptr;
    if (!at_statement_end()) {
        if (peek_kind() != tok_variable) {
            basic_error("Syntax error");
            return;
        }
        var = current_token().variable;
        ++basic_state.pos;
    }
    std::vector<control_frame>& stack = basic_state.program->stack;
    // Unwinds to the wanted FOR and drops inner loops that were left early; without a variable the
    // innermost FOR matches. A GOSUB frame is a barrier: a subroutine cannot continue a loop of
    // its caller.
    for (;;) {
        if (stack.empty() || stack.back().kind == frame_gosub) {
            basic_error("NEXT without FOR");
            return;
        }
        if (stack.back().kind == frame_for && (var == nullptr || stack.back().variable == var)) {
            break;
        }
        stack.pop_back();
    }
    const control_frame frame = stack.back();
    frame.variable->value += frame.step;
    const double value = frame.variable->value;
    if ((frame.step >= 0.0 && value > frame.limit) || (frame.step <= 0.0 && value < frame.limit)) {
        stack.pop_back();
        return;
    }
    jump_to(frame.home_line, frame.home_token);
}

// Finds the WEND that closes the loop whose body starts at the cursor and moves past it.
void skip_while_loop() {
    program_line* line = basic_state.line;
    const std::vector<basic_token>* tokens = basic_state.tokens;
    std::size_t pos = basic_state.pos;
    // Counts the inner WHILEs still open; the WEND that takes it to -1 belongs to the skipped
    // loop.
    int count = 0;
    for (;;) {
        if (pos >= tokens->size()) {
            line = line == nullptr ? nullptr : next_line(line);
            if (line == nullptr) {
                basic_error("WHILE without WEND");
                return;
            }
            tokens = &line->tokens;
            pos = 0;
            continue;
        }
        const int kind = (*tokens)[pos].kind;
        ++pos;
        if (kind == tok_while) {
            ++count;
        } else if (kind == tok_wend) {
            --count;
            if (count < 0) {
                // statement_while has pushed its frame before calling this, so it is the top one
                // and has to go with the loop.
                basic_state.program->stack.pop_back();
                jump_to(line, end_of_statement(*tokens, pos));
                return;
            }
        }
    }
}

void statement_while() {
    control_frame frame;
    frame.kind = frame_while;
    frame.home_line = basic_state.line;
    // This position is before the condition, unlike that of FOR, because WEND comes back to
    // evaluate the condition again.
    frame.home_token = basic_state.pos;
    if (!push_frame(frame)) {
        return;
    }
    // A WHILE without a condition enters its body unconditionally and leaves the decision to WEND.
    if (at_statement_end()) {
        return;
    }
    const double condition = eval_number();
    if (!basic_state.escaping && condition == 0.0) {
        skip_while_loop();
    }
}

void statement_wend() {
    bool ends = false;
    if (!at_statement_end()) {
        const double condition = eval_number();
        if (basic_state.escaping) {
            return;
        }
        // A condition on WEND ends the loop when it is 0; any other value passes the decision on
        // to the WHILE.
        ends = condition == 0.0;
    }
    std::vector<control_frame>& stack = basic_state.program->stack;
    // Loops opened inside the body and left early are discarded here, but the search does not
    // cross a GOSUB frame.
    for (;;) {
        if (stack.empty() || stack.back().kind == frame_gosub) {
            basic_error("WEND without WHILE");
            return;
        }
        if (stack.back().kind == frame_while) {
            break;
        }
        stack.pop_back();
    }
    if (ends) {
        stack.pop_back();
        return;
    }
    // Back to the WHILE: its condition, if any, decides whether the body runs again.
    program_line* const wend_line = basic_state.line;
    const std::vector<basic_token>* const wend_tokens = basic_state.tokens;
    const std::size_t wend_pos = basic_state.pos;
    const control_frame frame = stack.back();
    // The cursor really moves to the WHILE, so an error in its condition is reported with the line
    // of the WHILE.
    jump_to(frame.home_line, frame.home_token);
    if (at_statement_end()) {
        return;
    }
    const double condition = eval_number();
    // When the condition holds, the cursor is already just past it, at the body, and the frame
    // stays for the next WEND.
    if (basic_state.escaping || condition != 0.0) {
        return;
    }
    stack.pop_back();
    // The loop is over, so the cursor returns to just after the WEND. Clearing the flag that
    // jump_to set makes run_statements check the rest of the WEND statement again.
    basic_state.line = wend_line;
    basic_state.tokens = wend_tokens;
    basic_state.pos = wend_pos;
    basic_state.goto_flag = false;
}

void statement_gosub() {
    const int number = eval_integer();
    if (basic_state.escaping || !require_statement_end()) {
        return;
    }
    // The target is looked up before the push, so an undefined line leaves no frame behind.
    program_line* const target = find_line(number);
    if (target == nullptr) {
        basic_error("Undefined line");
        return;
    }
    control_frame frame;
    frame.kind = frame_gosub;
    frame.home_line = basic_state.line;
    // The cursor is at the end of the GOSUB statement, which is where RETURN continues, even if
    // more statements follow on the same line.
    frame.home_token = basic_state.pos;
    if (push_frame(frame)) {
        jump_to(target, 0);
    }
}

void statement_return() {
    std::vector<control_frame>& stack = basic_state.program->stack;
    // Loops still open inside the subroutine end with it; their frames lie above the GOSUB frame
    // and are dropped.
    while (!stack.empty() && stack.back().kind != frame_gosub) {
        stack.pop_back();
    }
    if (stack.empty()) {
        basic_error("RETURN without GOSUB");
        return;
    }
    // The frame is copied because the pop destroys the original.
    const control_frame frame = stack.back();
    stack.pop_back();
    jump_to(frame.home_line, frame.home_token);
}

// Moves the READ position to the next DATA item; false when there is none.
bool find_data_item() {
    program_line* line = basic_state.read_line;
    std::size_t pos = basic_state.read_token;
    if (line == nullptr) {
        line = first_line();
        // After an item the position rests just behind it, so a comma there means another item in
        // the same DATA statement. For DATA 1,2 the DATA token is 0, the items are at 1 and 3, and
        // reading the first leaves the position at the comma at 2.
        pos = 0;
    } else if (pos < line->tokens.size() && line->tokens[pos].kind == tok_comma) {
        basic_state.read_token = pos + 1;
        return true;
    }
    while (line != nullptr) {
        const std::vector<basic_token>& tokens = line->tokens;
        while (pos < tokens.size()) {
            const int kind = tokens[pos].kind;
            ++pos;
            // A DATA keyword with nothing behind it offers no item and is passed over.
            if (kind == tok_data && pos < tokens.size() && tokens[pos].kind != tok_colon &&
                tokens[pos].kind != tok_else) {
                basic_state.read_line = line;
                basic_state.read_token = pos;
                return true;
            }
        }
        line = next_line(line);
        pos = 0;
    }
    // The READ position has not been moved, so a further READ starts its search from the same
    // place.
    return false;
}

// Evaluates the DATA item at the READ position and advances the position past it.
basic_value read_data_item(const bool want_string) {
    const std::vector<basic_token>* const saved_tokens = basic_state.tokens;
    const std::size_t saved_pos = basic_state.pos;
    // Borrows the cursor so the normal expression code can parse the item, then puts it back, also
    // after an error. basic_state.line is left alone, so a bad item is reported with the line of
    // the READ.
    basic_state.tokens = &basic_state.read_line->tokens;
    basic_state.pos = basic_state.read_token;
    basic_value v;
    if (want_string) {
        v.is_string = true;
        v.text = eval_string();
    } else {
        v.number = eval_number();
    }
    basic_state.read_token = basic_state.pos;
    basic_state.tokens = saved_tokens;
    basic_state.pos = saved_pos;
    return v;
}

void statement_read() {
    for (;;) {
        if (peek_kind() != tok_variable) {
            basic_error("Syntax error");
            return;
        }
        basic_variable* const var = current_token().variable;
        ++basic_state.pos;
        std::string* const text_ref = var->is_string ? string_reference(var) : nullptr;
        double* const number_ref = var->is_string ? nullptr : numeric_reference(var);
        if (basic_state.escaping) {
            return;
        }
        if (!find_data_item()) {
            basic_error("Out of Data");
            // Variables earlier in the list keep the values already read when the data runs out.
            return;
        }
        basic_value v = read_data_item(var->is_string);
        if (basic_state.escaping) {
            return;
        }
        if (var->is_string) {
            *text_ref = std::move(v.text);
        } else {
            *number_ref = v.number;
        }
        if (peek_kind() != tok_comma) {
            return;
        }
        ++basic_state.pos;
    }
}

void statement_restore() {
    if (at_statement_end()) {
        // A null position makes the next READ search from the first line.
        basic_state.read_line = nullptr;
        basic_state.read_token = 0;
        return;
    }
    const int number = eval_integer();
    if (basic_state.escaping) {
        return;
    }
    program_line* const target = find_line(number);
    if (target == nullptr) {
        basic_error("Undefined line");
        return;
    }
    // The line need not contain DATA: the search goes on through the lines after it.
    basic_state.read_line = target;
    basic_state.read_token = 0;
}

// Evaluates two integer operands separated by a comma (GOTOXY, POKE).
void two_integers() {
    // The results are dropped; the evaluation remains so that malformed operands still raise their
    // errors.
    eval_integer();
    if (basic_state.escaping || !require_token(tok_comma)) {
        return;
    }
    eval_integer();
}

void statement_on() {
    const int k = eval_integer();
    if (basic_state.escaping) {
        return;
    }
    const int kind = peek_kind();
    if (kind != tok_goto && kind != tok_gosub) {
        basic_error("Syntax error");
        return;
    }
    ++basic_state.pos;
    // A selector below 1 is no error: execution goes on after the statement, as it does when k
    // exceeds the number of entries.
    if (k < 1) {
        skip_statement();
        return;
    }
    // The entries before the k-th are passed over; they must be literal line numbers.
    for (int i = 1; i < k; ++i) {
        if (at_statement_end()) {
            return;
        }
        if (peek_kind() != tok_number) {
            basic_error("Syntax error");
            return;
        }
        ++basic_state.pos;
        if (peek_kind() == tok_comma) {
            ++basic_state.pos;
        } else if (at_statement_end()) {
            return;
        } else {
            basic_error("Syntax error");
            return;
        }
    }
    if (at_statement_end()) {
        return;
    }
    const int number = eval_integer();
    if (basic_state.escaping) {
        return;
    }
    // Passes the remaining entries before the frame is built; otherwise RETURN would resume in the
    // middle of the list.
    skip_statement();
    program_line* const target = find_line(number);
    if (target == nullptr) {
        basic_error("Undefined line");
        return;
    }
    if (kind == tok_gosub) {
        control_frame frame;
        frame.kind = frame_gosub;
        frame.home_line = basic_state.line;
        frame.home_token = basic_state.pos;
        if (!push_frame(frame)) {
            return;
        }
    }
    jump_to(target, 0);
}

void statement_dim() {
    for (;;) {
        if (peek_kind() != tok_variable) {
            basic_error("Syntax error");
            return;
        }
        basic_variable* const var = current_token().variable;
        ++basic_state.pos;
        if (var->dimension_count > 0) {
            basic_error("Array already dimensioned");
            return;
        }
        if (!require_token(tok_lparen)) {
            return;
        }
        int sizes[4] = {0, 0, 0, 0};
        int count = 0;
        // The running product is a double, so it cannot wrap around, and it is compared with the
        // limit after each factor.
        double total = 1.0;
        for (;;) {
            const int e = eval_integer();
            if (basic_state.escaping) {
                return;
            }
            // Subscripts start at 0, so A(10) has 11 elements and A(2,3) has 3 * 4 = 12. The wider
            // type lets 1 be added even to INT_MAX.
            const long long size = static_cast<long long>(e) + 1;
            // Rejects a fifth subscript before it could be written past the end of sizes.
            if (count == 4 || size < 1) {
                basic_error("Bad subscript");
                return;
            }
            total *= static_cast<double>(size);
            if (total > max_array_elements) {
                basic_error(format_message("Array too large (more than %.0f elements)",
                                           max_array_elements));
                return;
            }
            sizes[count++] = static_cast<int>(size);
            if (peek_kind() == tok_comma) {
                ++basic_state.pos;
                continue;
            }
            if (!require_token(tok_rparen)) {
                return;
            }
            break;
        }
        // The variable changes once its whole subscript list has been accepted, so a faulty DIM
        // leaves it undimensioned. Unused dimensions stay 0.
        var->dimension_count = count;
        for (int d = 0; d < 4; ++d) {
            var->dimensions[d] = sizes[d];
        }
        const std::size_t elements = static_cast<std::size_t>(total);
        if (var->is_string) {
            var->strings.assign(elements, std::string());
        } else {
            var->numbers.assign(elements, 0.0);
        }
        if (peek_kind() != tok_comma) {
            return;
        }
        ++basic_state.pos;
    }
}

void execute_statement() {
    const int kind = peek_kind();
    // Handlers start with the cursor behind the keyword. run_statements has already made sure that
    // there is a token here.
    ++basic_state.pos;
    switch (kind) {
        case tok_rem:
            break;
        case tok_let:
            statement_let();
            break;
        case tok_variable:
            // The variable is an operand and not a keyword, so the step forward is taken back for
            // statement_let.
            --basic_state.pos;
            statement_let();
            break;
        case tok_print:
            statement_print();
            break;
        case tok_input:
            report_error("Basic command INPUT is not a legal command in VORLIAN.", true);
            break;
        case tok_goto:
            statement_goto();
            break;
        case tok_if:
            statement_if();
            break;
        case tok_end:
            // Ends the current run but not process_text, which goes on with the next command of
            // its text.
            basic_state.stop_flag = true;
            break;
        case tok_stop:
            basic_escape(basic_stop_escape);
            break;
        case tok_for:
            statement_for();
            break;
        case tok_next:
            statement_next();
            break;
        case tok_while:
            statement_while();
            break;
        case tok_wend:
            statement_wend();
            break;
        case tok_gosub:
            statement_gosub();
            break;
        case tok_return:
            statement_return();
            break;
        case tok_read:
            statement_read();
            break;
        case tok_data:
            // DATA does nothing when execution reaches it; its items are read through the separate
            // READ position.
            skip_statement();
            break;
        case tok_restore:
            statement_restore();
            break;
        case tok_gotoxy:
            two_integers();
            break;
        case tok_on:
            statement_on();
            break;
        case tok_dim:
            statement_dim();
            break;
        case tok_poke:
            // Programs get no access to the program's memory: POKE evaluates its operands and
            // is otherwise ignored.
            two_integers();
            break;
        case tok_list:
            statement_list();
            break;
        case tok_run:
            statement_run();
            break;
        case tok_new:
            statement_new();
            break;
        case tok_load:
            statement_load(false);
            break;
        case tok_merge:
            statement_load(true);
            break;
        case tok_del:
            statement_del();
            break;
        case tok_renum:
            statement_renum();
            break;
        case tok_bye:
            // Two loops have to end: the stop flag ends run_statements and the exit flag ends
            // process_text.
            basic_state.exit_flag = true;
            basic_state.stop_flag = true;
            break;
        case tok_else:
            // Reached after the THEN part ran: the ELSE part is skipped.
            basic_state.pos = basic_state.tokens->size();
            break;
        case tok_save:
            statement_save();
            break;
        case tok_put:
            statement_put();
            break;
        case tok_punch:
            statement_punch();
            break;
        default:
            basic_error("Illegal command");
            break;
    }
}

// The handler of the statement loop: reports a STOP or file failure, then where it happened.
void report_escape() {
    if (basic_state.escape_code == basic_stop_escape) {
        report_error("Break");
    } else if (basic_state.escape_code == basic_io_escape) {
        report_error(format_message("I/O Error %d", basic_state.io_result));
    }
    // An immediate command has no line number to report.
    if (basic_state.line != nullptr) {
        report_error(format_message(" in line %ld", static_cast<long>(basic_state.line->number)));
    }
    // The failure counts as handled, but escape_code is kept because process_text returns it.
    basic_state.escaping = false;
}

}  // namespace

// Moves the cursor and raises the flag by which run_statements knows the position is new. A null
// line selects the immediate command's tokens, so loops typed without a line number can also jump
// back.
void jump_to(program_line* line, const std::size_t token) {
    basic_state.line = line;
    basic_state.tokens = line != nullptr ? &line->tokens : basic_state.immediate;
    basic_state.pos = token;
    basic_state.goto_flag = true;
}

void skip_statement() {
    // Stops on the separator itself, which run_statements then handles.
    while (!at_statement_end()) {
        ++basic_state.pos;
    }
}

void run_statements() {
    while (!basic_state.stop_flag && !basic_state.escaping) {
        while (peek_kind() == tok_colon) {
            ++basic_state.pos;
        }
        if (peek_kind() < 0) {
            // An immediate command ends with its own tokens, while a stored line leads on to the
            // next higher number and the program ends after the last.
            if (basic_state.line == nullptr) {
                break;
            }
            program_line* const next = next_line(basic_state.line);
            if (next == nullptr) {
                break;
            }
            basic_state.line = next;
            basic_state.tokens = &next->tokens;
            basic_state.pos = 0;
            continue;
        }
        // The count goes up before the comparison, so a budget of 3 lets three statements run and
        // stops at the fourth. With no limit set nothing is counted.
        if (basic_max_statements > 0 && ++basic_state.statement_count > basic_max_statements) {
            basic_error(
                format_message("Program stopped after %lld statements", basic_max_statements));
            break;
        }
        // Both flags describe just the statement about to run, so leftovers of the previous one
        // must go.
        basic_state.goto_flag = false;
        basic_state.else_flag = false;
        execute_statement();
        // This test has to come before the cursor is used again, since statements such as NEW and
        // DEL can stop the run and leave the token pointer null.
        if (basic_state.escaping || basic_state.stop_flag) {
            break;
        }
        if (basic_state.goto_flag) {
            continue;
        }
        // A finished statement must be followed by a separator or the end of the line. Jumps are
        // exempt because the cursor is elsewhere, and IF because its branch follows directly.
        if (!basic_state.else_flag && !at_statement_end()) {
            basic_error("Extra information on line");
            break;
        }
    }
    // The errors raised in this loop, like those from the handlers, are reported here, while
    // basic_state.line still names the failing line.
    if (basic_state.escaping) {
        report_escape();
    }
}

}  // namespace vorlian
