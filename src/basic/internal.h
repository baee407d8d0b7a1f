// Interpreter internals shared by the files of basic/: token kinds, the interpreter state, the
// evaluator's building blocks and the chemistry functions the evaluator calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "basic/basic.h"

namespace vorlian {

// Token kinds. The keyword kinds are listed in the order of the keyword table.
enum basic_token_kind : int {
    // values and punctuation
    tok_number = 0,
    tok_string,
    tok_variable,
    tok_stray,
    tok_plus,
    tok_minus,
    tok_times,
    tok_divide,
    tok_power,
    tok_lparen,
    tok_rparen,
    tok_comma,
    tok_semicolon,
    tok_colon,
    tok_eq,
    tok_lt,
    tok_gt,
    tok_le,
    tok_ge,
    tok_ne,
    // operators written as words
    tok_and,
    tok_or,
    tok_xor,
    tok_not,
    tok_mod,
    // numeric and string functions
    tok_sqr,
    tok_sqrt,
    tok_sin,
    tok_cos,
    tok_tan,
    tok_arctan,
    tok_log,
    tok_log10,
    tok_exp,
    tok_abs,
    tok_sgn,
    tok_str,
    tok_val,
    tok_chr,
    tok_asc,
    tok_len,
    tok_mid,
    tok_peek,
    // statements
    tok_rem,
    tok_let,
    tok_print,
    tok_input,
    tok_goto,
    tok_if,
    tok_end,
    tok_stop,
    tok_for,
    tok_next,
    tok_while,
    tok_wend,
    tok_gosub,
    tok_return,
    tok_read,
    tok_data,
    tok_restore,
    tok_gotoxy,
    tok_on,
    tok_dim,
    tok_poke,
    // program management
    tok_list,
    tok_run,
    tok_new,
    tok_load,
    tok_merge,
    tok_del,
    tok_renum,
    tok_bye,
    // words inside statements
    tok_then,
    tok_else,
    tok_to,
    tok_step,
    // chemistry statements
    tok_save,
    tok_put,
    tok_punch,
    // chemistry functions
    tok_act,
    tok_alk,
    tok_calc_value,
    tok_cell_no,
    tok_charge_balance,
    tok_dist,
    tok_edl,
    tok_equi,
    tok_exists,
    tok_gas,
    tok_get,
    tok_kin,
    tok_la,
    tok_lk_named,
    tok_lk_phase,
    tok_lk_species,
    tok_lm,
    tok_m,
    tok_m0,
    tok_misc1,
    tok_misc2,
    tok_mol,
    tok_mu,
    tok_osmotic,
    tok_parm,
    tok_percent_error,
    tok_rxn,
    tok_s_s,
    tok_si,
    tok_sim_no,
    tok_sim_time,
    tok_sr,
    tok_step_no,
    tok_sum_gas,
    tok_sum_species,
    tok_sum_s_s,
    tok_surf,
    tok_tc,
    tok_time,
    tok_tk,
    tok_tot,
    tok_total_time,
    tok_kind_count,  // number of kinds; not a token
};

// Limits that keep a user's program from exhausting the stack or the memory. Each is far
// beyond what a rate or output program needs; reaching one is a BASIC error.
constexpr int max_expression_depth = 400;           // nested operands (parentheses, signs, ^)
constexpr std::size_t max_control_frames = 100000;  // active FOR, WHILE and GOSUB frames
constexpr double max_array_elements = 1000000.0;    // elements of one array
constexpr std::size_t max_string_length = 1000000;  // characters of one string value
constexpr int max_identifier_length = 20;           // characters of a name that count

// A value of an expression: a number or a string.
struct basic_value {
    bool is_string = false;  // true: `text` holds the value
    double number = 0.0;     // numeric value
    std::string text;        // string value
};

// The interpreter state. There is one: only one program is translated or executed at a time.
struct interpreter_state {
    basic_program* program = nullptr;                     // the current program
    const std::vector<basic_token>* immediate = nullptr;  // tokens of the immediate line
    program_line* line = nullptr;                         // line being executed; nullptr: immediate
    const std::vector<basic_token>* tokens = nullptr;     // token list being read
    std::size_t pos = 0;                                  // next token in `tokens`
    bool goto_flag = false;                               // the statement transferred control
    bool else_flag = false;                               // IF left the position on a statement
    bool stop_flag = false;                               // execution ends (END, NEW, errors)
    bool exit_flag = false;                               // BYE: processing of the text ends
    program_line* read_line = nullptr;                    // READ position: line; nullptr = unset
    std::size_t read_token = 0;                           // READ position: token in that line
    bool escaping = false;                                // an escape is unwinding
    int escape_code = 0;                                  // code of the last escape; 0 = none
    int io_result = 0;                                    // I/O result of an I/O escape
    int depth = 0;                                        // current expression nesting
    long long statement_count = 0;                        // statements run in this execution
};

// Global state
extern interpreter_state basic_state;  // the interpreter; reset at each entry point

// ---- keyword table, tokenizer and listing (tokenizer.cpp)

// Keyword kind of a lower-case identifier, or -1 when it is no keyword.
int keyword_kind(const std::string& lower_name);

// Tokenizes one prepared line (line number removed). Variables are looked up in, and new ones
// entered into, `program`. Never fails: unknown characters become stray-character tokens.
std::vector<basic_token> tokenize_line(const std::string& text, basic_program& program);

// The listing of a token list as LIST writes it (without line number and newline).
std::string list_tokens(const std::vector<basic_token>& tokens);

// The PRINT form of a number: "%12g" when integral, else "%12.4e" (wider with high precision).
std::string format_basic_number(double x);

// True while SELECTED_OUTPUT -high_precision is in effect.
bool high_precision_on();

// ---- line store and program management (program.cpp)

// The stored line with the given number, or nullptr.
program_line* find_line(int number);

// The stored line after `line`, or nullptr at the end.
program_line* next_line(const program_line* line);

// The first stored line, or nullptr for an empty program.
program_line* first_line();

// Stores a prepared, tokenized line under `number`: replaces a line of the same number, or
// deletes it when `tokens` is empty. Empties the control stack and resets the READ position;
// ends execution when the executing line was replaced.
void store_line(int number, std::vector<basic_token> tokens);

// Program-management statements; the cursor is just after the keyword.
void statement_list();
void statement_del();
void statement_renum();
void statement_new();
void statement_load(bool merge);
void statement_run();

// Frees every line and variable of the current program, empties the stack, ends execution.
void clear_program();

// Resets all variables (arrays and strings freed, numbers 0), the stack and the READ position.
void reset_variables();

// ---- expression evaluation (expression.cpp)

// Reports `message` as a BASIC error and starts the escape with code 42.
void basic_error(const std::string& message);

// Starts an escape with the given code without reporting (STOP, I/O failures).
void basic_escape(int code);

// Kind of the token at the cursor, or -1 at the end of the token list.
int peek_kind();

// True when the cursor is at the end of a statement (end of list, ':' or ELSE).
bool at_statement_end();

// Consumes the token of `kind`, else reports "Syntax error"; false after an error.
bool require_token(int kind);

// Evaluators. After an error `basic_state.escaping` is set and the result is meaningless.
basic_value eval_expression();
double eval_number();       // "Type mismatch error" for a string
std::string eval_string();  // "Type mismatch error" for a number
int eval_integer();         // numeric, rounded half up to a 32-bit integer
basic_value eval_factor();
double eval_number_factor();
std::string eval_string_factor();

// Rounds half up (floor(x + 0.5)) to a 32-bit integer; NaN and values outside the range give
// INT_MIN, so they fail every range check instead of wrapping.
int round_to_int(double x);

// Truncates toward zero to a 32-bit integer, with the same rule for NaN and overflow.
int truncate_to_int(double x);

// Parses a variable reference at the cursor (with subscripts for an array element) and
// returns the number or string it designates; nullptr after an error.
double* numeric_reference(basic_variable* var);
std::string* string_reference(basic_variable* var);

// Checks the length of a string result; reports "String too long" and returns false beyond
// max_string_length.
bool check_string_length(std::size_t length);

// ---- statements (statements.cpp)

// Runs statements from the current position (basic_state.line, tokens, pos) until execution
// stops. Reports escapes as the statement loop's handler does.
void run_statements();

// Moves the cursor to `token` of `line` (nullptr: the immediate line) and marks a transfer.
void jump_to(program_line* line, std::size_t token);

// Advances the cursor to the end of the current statement.
void skip_statement();

// ---- chemistry functions and statements (chemistry.cpp)

// SAVE, PUT and PUNCH; the cursor is just after the keyword.
void statement_save();
void statement_put();
void statement_punch();

// Evaluates a chemistry function whose keyword has just been consumed (kind `kind`), parsing
// its arguments in the form that function takes.
double eval_chemistry_function(int kind);

// Values of the chemistry functions, read from the state of the last calculation. Unknown
// names give the neutral values of each function.
double basic_act(const std::string& species_name);
double basic_la(const std::string& species_name);
double basic_lm(const std::string& species_name);
double basic_mol(const std::string& species_name);
double basic_lk_species(const std::string& species_name);
double basic_lk_named(const std::string& logk_name);
double basic_lk_phase(const std::string& phase_name);
double basic_si(const std::string& phase_name);
double basic_sr(const std::string& phase_name);
double basic_tot(const std::string& element_name);
double basic_equi(const std::string& phase_name);
double basic_gas(const std::string& phase_name);
double basic_kin(const std::string& rate_name);
double basic_s_s(const std::string& component_name);
double basic_misc1(const std::string& s_s_name);
double basic_misc2(const std::string& s_s_name);
double basic_calc_value(const std::string& name);
// `element` is nullptr when the optional second argument is absent.
double basic_sum_species(const std::string& species_template, const std::string* element);
double basic_sum_gas(const std::string& gas_template, const std::string* element);
double basic_sum_s_s(const std::string& s_s_name, const std::string* element);
double basic_surf(const std::string& element, const std::string* surface_name);
double basic_edl(const std::string& quantity, const std::string* surface_name);
double basic_mu();
// OSMOTIC: the osmotic coefficient of the solution (the Pitzer value with the Pitzer model).
double basic_osmotic();
double basic_alk();
double basic_charge_balance();
double basic_percent_error();
double basic_tc();
double basic_tk();
double basic_rxn();
double basic_sim_time();
double basic_total_time();
double basic_step_no();
double basic_cell_no();
double basic_dist();
double basic_sim_no();

}  // namespace vorlian
