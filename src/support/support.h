// String helpers, the word scanner and the two numeric helpers every other folder uses.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vorlian {

// Classes of a word returned by next_word. 2 means "empty" here as in the line classes.
enum word_class : int {
    word_empty = 2,   // nothing left on the line
    word_upper = 4,   // starts with an upper-case letter or '['
    word_lower = 5,   // starts with a lower-case letter
    word_number = 6,  // starts with a digit, '.' or '-'
    word_other = 7,   // any other first character
};

// Composes a message in printf style; the compiler checks the arguments.
[[gnu::format(printf, 1, 2)]] std::string format_message(const char* format, ...);

// True for blank, tab, line feed, vertical tab, form feed and carriage return.
bool is_white_space(char c);

// Skips white space at `pos`, copies the following word (up to white space, ';' or the end)
// into `word` and leaves `pos` on the character that ended it. Returns the word's class;
// an empty remainder gives an empty word and word_empty.
int next_word(const std::string& text, std::size_t& pos, std::string& word);

// Replaces the first occurrence of `find` in `text`; false when `find` does not occur.
bool replace_first(const std::string& find, const std::string& replacement, std::string& text);

// Deletes every white-space character of `text`.
void remove_white_space(std::string& text);

// Removes leading and trailing white space. Returns word_empty, leaving the text as it was,
// when the text is all white space; otherwise 1.
int trim_white_space(std::string& text);

// Lower-case copy (through unsigned char, so bytes above 127 are safe).
std::string str_tolower(std::string text);

// Converts `text` to lower case in place.
void to_lower(std::string& text);

// Compares case-insensitively: 0 when equal, -1 when the first differing lower-case character
// of `a` is smaller (or `a` is a proper prefix of `b`), 1 otherwise.
int compare_nocase(const std::string& a, const std::string& b);

// As compare_nocase, but only `a` is lowered; `b` must already be lower case.
int compare_nocase_first(const std::string& a, const std::string& b);

// True when |a - b| <= tolerance.
bool equal_within(double a, double b, double tolerance);

// 10^x for -40 <= x <= 3; 0 below -40 and 1000 above 3, so activities taken from wild
// iterates cannot overflow.
double exp10_clipped(double x);

// Reads one real or integer from the start of `text` as sscanf "%lf" or "%d" would; false
// when nothing could be read. read_double also refuses values that are not finite ("nan",
// "inf", 1e999), and read_int integers outside the int range (which sscanf would wrap);
// then `value` is unchanged.
bool read_double(const std::string& text, double& value);
bool read_int(const std::string& text, int& value);

// Outcomes of read_int_within.
enum int_read : int {
    int_read_ok = 0,            // an integer within the bounds was read
    int_read_none = 1,          // `text` does not start with an integer
    int_read_out_of_range = 2,  // an integer was there but lies outside the bounds
};

// Reads the integer at the start of `text` (leading white space, an optional sign, digits;
// what follows is not looked at) and checks that it lies in [min, max]. Any number of digits
// is accepted and never wraps: 99999999999999999999 is out of range, not some other
// number. `value` is set only on int_read_ok; `used`, when not null, receives the number of
// characters the integer took (0 for int_read_none).
int_read read_int_within(const std::string& text, int min, int max, int& value,
                         std::size_t* used = nullptr);

// Output lines built without printf. Each append_* adds to `line` exactly the characters
// std::printf would write for the format named, so a result line can be composed in one
// reused string and written at once; the numbers are converted with std::to_chars, which is
// exact and several times faster than the printf family. A negative width left-justifies,
// as the '-' flag does.

// "%*.*e": the value in scientific notation with `precision` digits after the point.
void append_e(std::string& line, double value, int width, int precision);

// "%*.*f": the value in fixed notation with `precision` digits after the point.
void append_f(std::string& line, double value, int width, int precision);

// "%*.*g": the value with `precision` significant digits, trailing zeros removed (%g is
// precision 6).
void append_g(std::string& line, double value, int width, int precision = 6);

// "%*d".
void append_d(std::string& line, long long value, int width);

// "%*s"; a negative width gives "%-*s".
void append_s(std::string& line, std::string_view text, int width = 0);

// Writes `line` to `stream` in one call; nothing when the stream is null.
void write_line(FILE* stream, const std::string& line);

// Edit distance (insertions, deletions, substitutions) between `a` and `b`, ignoring case.
std::size_t edit_distance_nocase(const std::string& a, const std::string& b);

// The names of `candidates` that `word` may be a mistyping of, ignoring case, closest first,
// at most `count`: names that begin with the word (of 3 characters or more), and names within
// an edit distance of 1 for words up to 4 characters, 2 up to 8, 3 beyond. A candidate equal
// to the word is not listed.
std::vector<std::string> closest_names(const std::string& word,
                                       const std::vector<std::string>& candidates,
                                       std::size_t count = 3);

// "did you mean A, B or C?" for closest_names; empty when there is none.
std::string did_you_mean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace vorlian
