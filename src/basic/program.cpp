// The BASIC line store, the program-management commands (LIST, DEL, RENUM, NEW, LOAD, MERGE,
// RUN) and the entry points that translate, run and discard programs.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "basic/internal.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Keeps a BASIC program as lines sorted by number and drives what is done to it, from storing text
// to starting a run. process_text cuts incoming text into pieces: a piece with a line number goes
// to store_line, and one without is run at once through run_statements. The commands read their
// operands at the cursor in basic_state and edit the very lines that this cursor, the control
// stack and the READ position may point into, so such references are dropped when lines are freed.
// basic_state.program is set while process_text works and is null again afterwards.
interpreter_state basic_state;
// Statement budget of one immediate command. run_statements treats 0 or less as no limit, and
// init_basic replaces this 0 with the default.
long long basic_max_statements = 0;

namespace {

// One range of line numbers of LIST or DEL.
struct line_range {
    // Both ends are inclusive, so the defaults cover the whole program.
    int first = 0;       // lowest line number
    int last = INT_MAX;  // highest line number
};

std::vector<std::unique_ptr<program_line>>::iterator line_position(const int number) {
    std::vector<std::unique_ptr<program_line>>& lines = basic_state.program->lines;
    return std::lower_bound(
        lines.begin(), lines.end(), number,
        [](const std::unique_ptr<program_line>& line, const int n) { return line->number < n; });
}

// Removes every reference the interpreter holds to lines that are about to be freed: the
// executing line ends execution (with the stack and READ position), a frame or READ position
// in a removed line is dropped so that nothing can resume in freed memory.
void forget_lines(const std::vector<const program_line*>& removed) {
    if (removed.empty()) {
        return;
    }
    const auto gone = [&removed](const program_line* line) {
        return line != nullptr && std::find(removed.begin(), removed.end(), line) != removed.end();
    };
    std::vector<control_frame>& stack = basic_state.program->stack;
    bool stack_hit = false;
    for (const control_frame& frame : stack) {
        stack_hit = stack_hit || gone(frame.home_line);
    }
    // The stop flag makes run_statements leave before it looks at the cursor again, which is why
    // the token pointer may be null from here on.
    if (gone(basic_state.line)) {
        basic_state.stop_flag = true;
        basic_state.line = nullptr;
        basic_state.tokens = nullptr;
        stack_hit = true;
        basic_state.read_line = nullptr;
    }
    // A single lost frame empties the whole stack, because the frames around it no longer describe
    // a complete nesting.
    if (stack_hit) {
        stack.clear();
    }
    if (gone(basic_state.read_line)) {
        basic_state.read_line = nullptr;
        basic_state.read_token = 0;
    }
}

// Parses "first[-[last]]" or "-last" at the cursor.
bool parse_range(line_range& range) {
    // The reset supplies the open ends: "100" gives 100 to 100, "100-" gives 100 to INT_MAX,
    // "100-200" gives both ends and "-200" gives 0 to 200.
    range = line_range{};
    if (peek_kind() == tok_number) {
        range.first = round_to_int((*basic_state.tokens)[basic_state.pos].number);
        ++basic_state.pos;
        if (peek_kind() != tok_minus) {
            range.last = range.first;
            return true;
        }
        ++basic_state.pos;
        if (peek_kind() == tok_number) {
            range.last = round_to_int((*basic_state.tokens)[basic_state.pos].number);
            ++basic_state.pos;
        }
        return true;
    }
    if (peek_kind() == tok_minus) {
        ++basic_state.pos;
        if (peek_kind() != tok_number) {
            basic_error("Syntax error");
            return false;
        }
        range.last = round_to_int((*basic_state.tokens)[basic_state.pos].number);
        ++basic_state.pos;
        return true;
    }
    basic_error("Syntax error");
    return false;
}

// Parses the comma-separated ranges of LIST or DEL; none given gives an empty list.
bool parse_ranges(std::vector<line_range>& ranges) {
    ranges.clear();
    while (!at_statement_end()) {
        line_range range;
        if (!parse_range(range)) {
            return false;
        }
        ranges.push_back(range);
        // Tokens left over after a range stay at the cursor, where run_statements reports them as
        // extra information.
        if (peek_kind() != tok_comma) {
            break;
        }
        ++basic_state.pos;
    }
    return true;
}

// Removes tabs and surrounding white space and takes the leading digits as the line number.
// Returns false when the number does not fit a line number; `number` is 0 when there is none.
bool prepare_line(const std::string& raw, int& number, std::string& rest) {
    std::string text = raw;
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_white_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_white_space(text[end - 1])) {
        --end;
    }
    // The value is capped at INT_MAX as soon as it exceeds it, so the next multiplication by ten
    // cannot overflow the long long however many digits follow. The text "  10 PRINT A" gives
    // number 10 and the rest " PRINT A".
    long long value = 0;
    bool fits = true;
    std::size_t i = begin;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            fits = false;
            value = INT_MAX;
        }
        ++i;
    }
    number = static_cast<int>(value);
    rest = text.substr(i, end - i);
    return fits;
}

// Reads "name.TEXT" into the program (after NEW unless merging). Only reads: nothing in the
// dialect writes a file. False, with the I/O escape (result 10), when it cannot be opened.
bool load_file(const std::string& name, const bool merge) {
    const std::string file_name = name + ".TEXT";
    // The file is opened before the program is cleared, so a LOAD that fails here leaves the
    // current program as it was.
    FILE* const file = std::fopen(file_name.c_str(), "r");
    if (file == nullptr) {
        basic_state.io_result = 10;
        basic_escape(basic_io_escape);
        return false;
    }
    // clear_program also sets the stop flag, so a LOAD inside a running program ends that run. A
    // MERGE lets it go on unless the executing line itself is replaced.
    if (!merge) {
        clear_program();
    }
    std::string raw;
    bool more = true;
    while (more) {
        raw.clear();
        int c = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
            raw += static_cast<char>(c);
        }
        more = c != EOF;
        // A last line without a newline is still stored, while the end of file right after a final
        // newline does not count as one more, empty line.
        if (!more && raw.empty()) {
            break;
        }
        int number = 0;
        std::string rest;
        // A bad line is reported and skipped, and reading goes on. Number 0 is bad here because a
        // file holds stored lines and no immediate commands; blank lines fall under this too.
        if (!prepare_line(raw, number, rest) || number == 0) {
            std::printf("Bad line in file\n");
            continue;
        }
        store_line(number, tokenize_line(rest, *basic_state.program));
    }
    std::fclose(file);
    return true;
}

// Translates or runs a program or command text against `program`.
int process_text(const std::string& text, basic_program& program) {
    // Flags and the escape code of an earlier text do not carry over. Lines and variables do,
    // because they live in `program`.
    basic_state = interpreter_state{};
    basic_state.program = &program;
    std::size_t cursor = 0;
    while (!basic_state.exit_flag) {
        std::string raw;
        // Once the text is used up, a made-up "bye" command sets the exit flag and so ends the
        // loop.
        if (cursor >= text.size()) {
            raw = "bye";
        } else {
            const std::size_t separator = text.find_first_of(";\n", cursor);
            const std::size_t end = separator == std::string::npos ? text.size() : separator;
            raw = text.substr(cursor, end - cursor);
            cursor = separator == std::string::npos ? text.size() : separator + 1;
        }
        int number = 0;
        std::string rest;
        if (!prepare_line(raw, number, rest)) {
            report_error(format_message("Line number too large: %s", raw.c_str()));
            basic_state.escape_code = basic_error_escape;
            continue;
        }
        std::vector<basic_token> tokens = tokenize_line(rest, program);
        if (number != 0) {
            store_line(number, std::move(tokens));
            continue;
        }
        // An immediate command.
        basic_state.immediate = &tokens;
        // A null line marks immediate execution: run_statements then stops at the end of these
        // tokens instead of looking for a following line, and a jump to a null line comes back to
        // them.
        basic_state.line = nullptr;
        basic_state.tokens = &tokens;
        basic_state.pos = 0;
        basic_state.stop_flag = false;
        basic_state.escaping = false;
        // The budget starts afresh for each immediate command, so a RUN gets all of it whatever
        // came before.
        basic_state.statement_count = 0;
        run_statements();
        // Frames that would resume in this line cannot outlive it.
        std::erase_if(program.stack,
                      [](const control_frame& frame) { return frame.home_line == nullptr; });
        // The tokens are local to this pass of the loop, so the pointers to them must go before it
        // ends.
        basic_state.immediate = nullptr;
        basic_state.tokens = nullptr;
        basic_state.line = nullptr;
    }
    // Frames left by a program that ended inside a loop or subroutine are not resumed.
    program.stack.clear();
    // This loop does not clear the escape code between commands, so a failure early in the text
    // can still be returned after later commands succeed.
    const int code = basic_state.escape_code;
    basic_state.program = nullptr;
    return code;
}

}  // namespace

// Puts the shared globals into their starting state and then sets up the keywords. Programs belong
// to the callers and are not touched.
void init_basic() {
    basic_state = interpreter_state{};
    basic_max_statements = default_basic_statements;
    basic_save_value = 0.0;
    rate_m = 0.0;
    rate_m0 = 0.0;
    rate_time = 0.0;
    rate_parameters.clear();
    put_values.clear();
    basic_keywords_init();
}

// Takes the binary search result and accepts it on an exact match, so a gap in the numbering gives
// null. The pointer stays valid while other lines are added or removed, because the vector holds
// each line through a unique_ptr.
program_line* find_line(const int number) {
    const auto it = line_position(number);
    if (it == basic_state.program->lines.end() || (*it)->number != number) {
        return nullptr;
    }
    return it->get();
}

program_line* next_line(const program_line* line) {
    std::vector<std::unique_ptr<program_line>>& lines = basic_state.program->lines;
    const auto it = std::upper_bound(
        lines.begin(), lines.end(), line->number,
        [](const int n, const std::unique_ptr<program_line>& l) { return n < l->number; });
    return it == lines.end() ? nullptr : it->get();
}

program_line* first_line() {
    const std::vector<std::unique_ptr<program_line>>& lines = basic_state.program->lines;
    return lines.empty() ? nullptr : lines.front().get();
}

// Replaces, inserts or deletes a line: an old line of that number goes first, and an empty token
// list puts nothing in its place. References are dropped before the erase frees the line, and the
// position returned by erase is where the new line keeps the order.
void store_line(const int number, std::vector<basic_token> tokens) {
    std::vector<std::unique_ptr<program_line>>& lines = basic_state.program->lines;
    auto it = line_position(number);
    if (it != lines.end() && (*it)->number == number) {
        forget_lines({it->get()});
        it = lines.erase(it);
    }
    if (!tokens.empty()) {
        auto line = std::make_unique<program_line>();
        line->number = number;
        line->tokens = std::move(tokens);
        lines.insert(it, std::move(line));
    }
    // Saved positions are dropped on any edit, even when the number was not in use before, so
    // loops, subroutines and READ start over.
    basic_state.program->stack.clear();
    basic_state.read_line = nullptr;
    basic_state.read_token = 0;
}

// Frees lines and variables while a statement may still be executing from them. The cursor is
// therefore cleared and the stop flag set first, and a caller must not parse further operands
// afterwards.
void clear_program() {
    basic_program& program = *basic_state.program;
    basic_state.stop_flag = true;
    basic_state.line = nullptr;
    basic_state.tokens = nullptr;
    basic_state.read_line = nullptr;
    basic_state.read_token = 0;
    program.stack.clear();
    program.lines.clear();
    program.variable_index.clear();
    program.variables.clear();
}

// Resets values but keeps the variable objects, since the tokens of stored lines point at them. A
// dimension count of 0 allows the program to DIM its arrays again.
void reset_variables() {
    for (const std::unique_ptr<basic_variable>& var : basic_state.program->variables) {
        var->dimension_count = 0;
        for (int& size : var->dimensions) {
            size = 0;
        }
        // Swapping with an empty temporary gives the array memory back, whereas clear() would keep
        // the capacity.
        std::vector<double>().swap(var->numbers);
        std::vector<std::string>().swap(var->strings);
        var->value = 0.0;
        var->text.clear();
    }
    basic_state.program->stack.clear();
    basic_state.read_line = nullptr;
    basic_state.read_token = 0;
}

void statement_list() {
    std::vector<line_range> ranges;
    if (!parse_ranges(ranges)) {
        return;
    }
    if (ranges.empty()) {
        ranges.push_back(line_range{});
    }
    if (output_file == nullptr) {
        return;
    }
    for (const line_range& range : ranges) {
        for (const std::unique_ptr<program_line>& line : basic_state.program->lines) {
            if (line->number < range.first || line->number > range.last) {
                continue;
            }
            std::fprintf(output_file, "%ld %s\n", static_cast<long>(line->number),
                         list_tokens(line->tokens).c_str());
        }
    }
}

void statement_del() {
    std::vector<line_range> ranges;
    if (!parse_ranges(ranges)) {
        return;
    }
    // DEL insists on a range, so a bare DEL cannot wipe the program as a bare LIST shows it all.
    if (ranges.empty()) {
        basic_error("Syntax error");
        return;
    }
    std::vector<std::unique_ptr<program_line>>& lines = basic_state.program->lines;
    std::vector<const program_line*> removed;
    for (const std::unique_ptr<program_line>& line : lines) {
        for (const line_range& range : ranges) {
            if (line->number >= range.first && line->number <= range.last) {
                removed.push_back(line.get());
                // One matching range is enough; going on would enter the line twice when ranges
                // overlap.
                break;
            }
        }
    }
    forget_lines(removed);
    std::erase_if(lines, [&removed](const std::unique_ptr<program_line>& line) {
        return std::find(removed.begin(), removed.end(), line.get()) != removed.end();
    });
}

void statement_renum() {
    int start = 10;
    int step = 10;
    if (!at_statement_end()) {
        start = eval_integer();
        if (basic_state.escaping) {
            return;
        }
        if (peek_kind() == tok_comma) {
            ++basic_state.pos;
            step = eval_integer();
            if (basic_state.escaping) {
                return;
            }
        }
    }
    std::vector<std::unique_ptr<program_line>>& lines = basic_state.program->lines;
    // The new numbers must stay positive, ascending and within the range of line numbers.
    const long long last =
        static_cast<long long>(start) +
        static_cast<long long>(step) * static_cast<long long>(lines.empty() ? 0 : lines.size() - 1);
    // Checking the highest number is enough, as the others lie between it and start. Three lines
    // from 10 in steps of 10 end at 10 + 10 * 2 = 30.
    if (start < 1 || step < 1 || last > INT_MAX) {
        basic_error("Bad RENUM start or step");
        return;
    }
    long long number = start;
    for (const std::unique_ptr<program_line>& line : lines) {
        line->renumber = static_cast<int>(number);
        number += step;
    }
    // Rewrite the line-number operands while the lines still carry their old numbers.
    for (const std::unique_ptr<program_line>& line : lines) {
        std::vector<basic_token>& tokens = line->tokens;
        for (std::size_t j = 0; j < tokens.size(); ++j) {
            switch (tokens[j].kind) {
                case tok_goto:
                case tok_gosub:
                case tok_restore:
                case tok_list:
                case tok_run:
                case tok_del:
                case tok_then:
                case tok_else:
                    break;
                default:
                    continue;
            }
            std::size_t k = j + 1;
            // Follows a comma-separated list of numbers, so that the targets of ON ... GOTO are
            // rewritten one by one.
            while (k < tokens.size() && tokens[k].kind == tok_number) {
                const int old = round_to_int(tokens[k].number);
                const program_line* const target = find_line(old);
                if (target != nullptr) {
                    tokens[k].number = target->renumber;
                } else {
                    // The operand keeps its old number. The message names the line by its new
                    // number, under which it will be listed afterwards.
                    std::printf("Undefined line %ld in line %ld\n", static_cast<long>(old),
                                static_cast<long>(line->renumber));
                }
                if (k + 2 < tokens.size() && tokens[k + 1].kind == tok_comma) {
                    k += 2;
                } else {
                    break;
                }
            }
        }
    }
    for (const std::unique_ptr<program_line>& line : lines) {
        line->number = line->renumber;
    }
}

void statement_new() {
    clear_program();
}

void statement_load(const bool merge) {
    const std::string name = eval_string();
    if (basic_state.escaping) {
        return;
    }
    load_file(name, merge);
}

void statement_run() {
    program_line* start = first_line();
    if (!at_statement_end()) {
        const basic_value operand = eval_expression();
        if (basic_state.escaping) {
            return;
        }
        if (operand.is_string) {
            bool has_number = false;
            int number = 0;
            if (peek_kind() == tok_comma) {
                ++basic_state.pos;
                // The line number is evaluated before the file is loaded, because loading clears
                // the variables and the token pointer it is read through.
                number = eval_integer();
                if (basic_state.escaping) {
                    return;
                }
                has_number = true;
            }
            if (!load_file(operand.text, false)) {
                return;
            }
            start = has_number ? find_line(number) : first_line();
        } else {
            start = find_line(round_to_int(operand.number));
        }
        if (start == nullptr) {
            basic_error("Undefined line");
            return;
        }
    }
    reset_variables();
    // Reached with a null start by a bare RUN of an empty program, which simply ends.
    if (start == nullptr) {
        basic_state.stop_flag = true;
        return;
    }
    // Loading a file has set the stop flag, so it is cleared here or the run would end before its
    // first statement.
    basic_state.stop_flag = false;
    jump_to(start, 0);
}

// Starts from an empty program, so lines and variables of an earlier use are gone before the text
// is processed.
int basic_prepare(const std::string& text, basic_program& program) {
    program = basic_program{};
    return process_text(text, program);
}

// Works on the program as it stands, so commands see the lines and variables left by earlier
// calls.
int basic_execute(const std::string& command, basic_program& program) {
    return process_text(command, program);
}

void basic_discard(basic_program& program) {
    process_text("new; quit", program);
}

}  // namespace vorlian
