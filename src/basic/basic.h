// The embedded BASIC interpreter: stored programs, the entry points through which rates,
// USER_PRINT, USER_PUNCH and calculated values are translated and run, and the run-time
// values (SAVE register, rate context, PUT table) that programs share with their owners.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlian {

struct basic_variable;

// One token of a stored line. `kind` is one of the token kinds of basic/internal.h.
struct basic_token {
    int kind = 0;                        // token kind (keyword, number, string, ...)
    double number = 0.0;                 // value of a number token
    std::string text;                    // string literal; for REM the rest of the line
    basic_variable* variable = nullptr;  // variable of a variable token; owned by the program
    char character = '\0';               // the character of a stray-character token
};

// One numbered line of a program.
struct program_line {
    int number = 0;                   // line number, > 0; unique within the program
    std::vector<basic_token> tokens;  // the tokenized statements of the line
    int renumber = 0;                 // scratch: new number while RENUM works
};

// A program variable: a scalar, or an array of up to four dimensions.
struct basic_variable {
    std::string name;                              // identifier, lower case, at most 20 characters
    bool is_string = false;                        // the name ends in '$'
    int dimension_count = 0;                       // 0 for a scalar or a not yet dimensioned array
    std::array<int, 4> dimensions = {0, 0, 0, 0};  // elements per dimension (0 .. size-1)
    std::vector<double> numbers;                   // numeric array elements, row-major
    std::vector<std::string> strings;              // string array elements, row-major
    double value = 0.0;                            // scalar numeric value
    std::string text;                              // scalar string value; empty when never assigned
};

// Kinds of control frames.
enum control_frame_kind : int {
    frame_for = 0,
    frame_while = 1,
    frame_gosub = 2,
};

// One frame of the control stack (FOR, WHILE or GOSUB).
struct control_frame {
    int kind = frame_for;                // a control_frame_kind
    program_line* home_line = nullptr;   // line to resume in; nullptr: the immediate line
    std::size_t home_token = 0;          // token index in that line where execution resumes
    basic_variable* variable = nullptr;  // FOR: the control variable
    double limit = 0.0;                  // FOR: the final value
    double step = 1.0;                   // FOR: the increment
};

// A translated program: what an owner (rate, USER_PRINT, USER_PUNCH, calculated value) keeps
// between basic_prepare and basic_discard. It may be moved but not copied; the lines and
// variables never move, so token references stay valid.
struct basic_program {
    std::vector<std::unique_ptr<program_line>> lines;                 // sorted by ascending number
    std::vector<std::unique_ptr<basic_variable>> variables;           // in order of creation
    std::unordered_map<std::string, basic_variable*> variable_index;  // name -> variable
    std::vector<control_frame> stack;                                 // control stack, top at back
};

// One entry of the table written by PUT and read by GET and EXISTS.
struct put_value {
    std::vector<int> key;  // the subscripts given to PUT
    double value = 0.0;    // the stored number
};

// Global state
extern double basic_save_value;              // set by SAVE; owners preset -99999999 before a run; 0
extern double rate_m;                        // M: current moles of the kinetic reactant; 0
extern double rate_m0;                       // M0: initial moles of the kinetic reactant; 0
extern double rate_time;                     // TIME: length of the kinetic time interval, s; 0
extern std::vector<double> rate_parameters;  // PARM(1..n): the reactant's parameters; empty
extern std::vector<put_value> put_values;    // PUT table, sorted by key (size, then values);
                                             // emptied by init_basic only, kept for the run
extern long long basic_max_statements;       // statements one execution may run before it is
                                             // stopped as runaway; 0 = no limit; KNOBS
                                             // -basic_statements; default_basic_statements

// The start value of basic_max_statements: a rate or output program runs far fewer statements
// per call, so only an endless loop reaches it (in a few seconds).
constexpr long long default_basic_statements = 100000000;

// Escape codes returned by the entry points.
enum basic_escape_code : int {
    basic_ok = 0,             // no error
    basic_error_escape = 42,  // a BASIC error; its message has been reported
    basic_stop_escape = -20,  // STOP was executed ("Break" reported)
    basic_io_escape = -10,    // a file of LOAD, MERGE or RUN could not be read
};

// Sets the globals of the interpreter to their start values (the PUT table is emptied, the SAVE
// register and the rate context zeroed) and builds the keyword table. Called by init_all.
void init_basic();

// Builds the table of BASIC keywords. Stops the run with "Hash table error in basic commands
// initialization." should a spelling be entered twice (a programming error).
void basic_keywords_init();

// Empties the keyword table at the end of the run.
void basic_keywords_free();

// Translates a program text whose lines are separated by ';' or newlines: numbered lines are
// stored in `program` (which is emptied first), unnumbered lines are executed at once.
// Returns 0 on success, otherwise the escape code of the last failure (its message has been
// reported through report_error). The owner then reports its own fatal message.
int basic_prepare(const std::string& text, basic_program& program);

// Processes the command text against `program` exactly like a program text; owners pass "run",
// which executes the stored program from its first line with fresh variables. PRINT output
// goes to output_file, PUNCH output to the selected-output row (punch_user_cell). Returns 0 on
// success or the escape code (42 error, -20 STOP, -10 file failure); the messages have been
// reported. INPUT stops the whole run (throws stop_run).
int basic_execute(const std::string& command, basic_program& program);

// The three entry points share one interpreter state: they are not re-entrant, so nothing a
// program calls (chemistry functions, the PUNCH row writer) may start another BASIC program.
// A rate owner sets rate_m, rate_m0, rate_time and rate_parameters, and presets
// basic_save_value to -99999999, before it executes its program.

// Frees the lines and variables of `program` (the command text "new; quit"). Owners call it
// before replacing a program by a new definition and when the owner itself is freed.
void basic_discard(basic_program& program);

}  // namespace vorlian
