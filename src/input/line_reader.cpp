// The logical-line reader: ';' splits lines, '#' starts a comment, a trailing '\' continues
// a line; lines are classified as keyword, option or data lines.
#include <cctype>
#include <cstdio>

#include "input/input.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

std::string line;
std::string line_save;
int next_keyword = -1;
int last_line_class = line_empty;
bool database_allowed = true;
bool reading_database = false;

namespace {

// One character read ahead of the logical line after a backslash that did not continue it.
FILE* pending_stream = nullptr;
int pending_char = EOF;
bool have_pending = false;

// Physical lines of `counted_stream` ended so far; the next character is on line
// lines_ended + 1. A different stream starts the count again.
FILE* counted_stream = nullptr;
int lines_ended = 0;

int get_char(FILE* stream) {
    if (have_pending && pending_stream == stream) {
        have_pending = false;
        return pending_char;
    }
    have_pending = false;
    // Only the reader uses its stream, from one thread: the unlocked read saves the stream
    // lock on every character, a good part of the cost of reading a short input.
    const int c = getc_unlocked(stream);
    if (c == '\n') {
        ++lines_ended;
    }
    if (c == EOF && std::ferror(stream)) {
        report_error("Reading input file.");
        report_error("fgetc returned an error.", true);
    }
    return c;
}

void push_back_char(FILE* stream, const int c) {
    pending_stream = stream;
    pending_char = c;
    have_pending = true;
}

// Reads one logical line into line_save. Returns false at the end of the stream when nothing
// was read.
bool read_logical_line(FILE* stream, int& first_line) {
    line_save.clear();
    if (stream != counted_stream) {
        counted_stream = stream;
        lines_ended = 0;
    }
    first_line = lines_ended + 1;
    bool any = false;
    for (;;) {
        int c = get_char(stream);
        if (c == EOF) {
            return any;
        }
        any = true;
        if (c == '\n' || c == ';') {
            return true;
        }
        if (c == '#') {
            // The comment runs to the line end; a ';' inside it does not split the line.
            line_save.push_back('#');
            for (;;) {
                c = get_char(stream);
                if (c == EOF || c == '\n') {
                    return true;
                }
                line_save.push_back(static_cast<char>(c));
            }
        }
        if (c == '\\') {
            // A backslash, optional white space and a line feed join the next physical line;
            // the white space stays. Anything else keeps the backslash as a character.
            std::string blanks;
            int d = get_char(stream);
            while (d != EOF && d != '\n' && is_white_space(static_cast<char>(d))) {
                blanks.push_back(static_cast<char>(d));
                d = get_char(stream);
            }
            if (d == '\n') {
                line_save += blanks;
                continue;
            }
            line_save.push_back('\\');
            line_save += blanks;
            if (d != EOF) {
                push_back_char(stream, d);
            }
            continue;
        }
        line_save.push_back(static_cast<char>(c));
    }
}

// A data line of the input whose first word looks like a keyword written wrongly (within a
// small edit distance of one, or the start of one) is warned about: it is read as data of the
// block it stands in, which is rarely what was meant.
void warn_if_resembles_keyword(const int cls) {
    if (cls != line_data || reading_database) {
        return;
    }
    std::size_t pos = 0;
    std::string word;
    next_word(line, pos, word);
    if (word.size() < 4) {
        return;
    }
    for (const char c : word) {
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
            return;
        }
    }
    const std::string lowered = str_tolower(word);
    const std::size_t allowed = word.size() <= 8 ? 1 : 2;
    for (int i = keyword_end + 1; i < keyword_count; ++i) {
        const std::string name = keyword_table_names[i];
        const bool begins = word.size() >= 5 && name.compare(0, lowered.size(), lowered) == 0;
        if (begins || edit_distance_nocase(lowered, name) <= allowed) {
            std::string upper = name;
            for (char& c : upper) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            report_warning(format_message(
                "%s is not a keyword, but resembles %s; the line is read as data of the block. "
                "Keywords are written in full.",
                word.c_str(), upper.c_str()));
            return;
        }
    }
}

}  // namespace

void start_input_file(FILE* stream, const std::string& file_name) {
    input_stream = stream;
    counted_stream = stream;
    lines_ended = 0;
    have_pending = false;
    current_input = input_position{};
    current_input.file_name = file_name;
}

int read_input_line(FILE* stream) {
    for (;;) {
        int first_line = 0;
        if (stream == nullptr || !read_logical_line(stream, first_line)) {
            line.clear();
            line_save.clear();
            next_keyword = keyword_eof;
            last_line_class = line_end_of_file;
            current_input.at_end = stream != nullptr;
            current_input.line_number = 0;
            current_input.text.clear();
            return line_end_of_file;
        }
        const std::size_t hash = line_save.find('#');
        line = hash == std::string::npos ? line_save : line_save.substr(0, hash);
        std::size_t pos = 0;
        std::string word;
        if (next_word(line, pos, word) == word_empty) {
            continue;
        }
        current_input.line_number = first_line;
        current_input.text = line_save;
        current_input.at_end = false;
        next_keyword = -1;
        const int index = keyword_lookup(word);
        if (index >= 0) {
            next_keyword = index;
            return line_keyword;
        }
        if (word.size() > 1 && word[0] == '-' &&
            std::isalpha(static_cast<unsigned char>(word[1]))) {
            return line_option;
        }
        return line_data;
    }
}

int read_data_line(const char* context, const bool allow_eof, const bool allow_keyword, bool echo) {
    if (reading_database) {
        echo = false;
    }
    const int cls = read_input_line(input_stream);
    if (pr.echo_input && output_file != nullptr) {
        if ((echo && cls != line_end_of_file) || cls == line_keyword) {
            std::fprintf(output_file, "\t%s\n", line_save.c_str());
        }
    }
    if (echo) {
        warn_if_resembles_keyword(cls);
    }
    if (cls == line_end_of_file && !allow_eof) {
        report_error(
            format_message("Unexpected eof while reading %s\nExecution terminated.\n", context),
            true);
    }
    if (cls == line_keyword && !allow_keyword) {
        report_error(
            format_message("Expected data for %s, but got a keyword ending data block.", context));
        ++input_error_count;
    }
    last_line_class = cls;
    return cls;
}

int get_option(const std::vector<std::string>& options, std::size_t& next_char) {
    const int cls = read_data_line("get_option", true, true, false);
    if (cls == line_end_of_file) {
        next_char = 0;
        return option_end_of_file;
    }
    if (cls == line_keyword) {
        next_char = 0;
        return option_keyword;
    }
    std::size_t pos = 0;
    std::string word;
    next_word(line, pos, word);
    const bool echo_allowed = !reading_database && output_file != nullptr;
    if (cls == line_option) {
        const std::string typed = str_tolower(word.substr(1));
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i].compare(0, typed.size(), typed) == 0) {
                // Show the full option name where the abbreviation stood, without the dash.
                replace_first(word, options[i], line_save);
                replace_first(word, options[i], line);
                next_char = line.find(options[i]) + options[i].size();
                if (pr.echo_input && echo_allowed) {
                    std::fprintf(output_file, "\t%s\n", line_save.c_str());
                }
                return static_cast<int>(i);
            }
        }
        if (echo_allowed) {
            std::fprintf(output_file, "\t%s\n", line_save.c_str());
        }
        std::vector<std::string> dashed;
        for (const std::string& name : options) {
            dashed.push_back("-" + name);
        }
        next_message_detail = did_you_mean(word, dashed);
        report_error("Unknown option.");
        report_error(line_save);
        ++input_error_count;
        next_char = 0;
        return option_unrecognised;
    }
    if (pr.echo_input && echo_allowed) {
        std::fprintf(output_file, "\t%s\n", line_save.c_str());
    }
    const std::string lowered = str_tolower(word);
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == lowered) {
            next_char = pos;
            return static_cast<int>(i);
        }
    }
    // An option of the block written without its dash is no mistake.
    warn_if_resembles_keyword(cls);
    next_char = 0;
    return option_none;
}

}  // namespace vorlian
