// Naming and opening the input, output, log and database files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "driver/driver.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Reads one line from standard input; false when standard input has ended.
bool read_console_line(std::string& text) {
    text.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return any;
}

// Why `name` could not be opened, for the line under the failure message; `error_number` is errno
// after the failed fopen. A directory opens as a stream on some systems, so it is told apart.
std::string open_failure_reason(const std::string& name, const int error_number) {
    struct stat info {};
    if (!name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return format_message("%s is a directory, not a file.", name.c_str());
    }
    if (error_number == 0) {
        return format_message("%s cannot be opened.", name.c_str());
    }
    return format_message("%s: %s.", name.c_str(), std::strerror(error_number));
}

}  // namespace

FILE* open_named_file(const char* prompt, std::string& name, const char* mode, bool batch) {
    const bool reading = std::strcmp(mode, "r") == 0;
    const char* const failure_format = reading ? "Can't open file, %s." : "Error opening file, %s.";
    // The text of the last failed attempt; it becomes the stopping error when nobody is left
    // to answer the prompt.
    std::string failure;
    for (;;) {
        // Every attempt starts from the same default; a name that failed does not replace it.
        std::string chosen = name;
        if (!batch) {
            std::fprintf(stdout, "%s\n", prompt);
            if (!name.empty()) {
                std::fprintf(stdout, "Default: %s\n", name.c_str());
            }
            std::fflush(stdout);
            std::string answer;
            if (!read_console_line(answer)) {
                // Standard input has ended (a pipe, no terminal): asking again would never end.
                if (failure.empty()) {
                    failure = format_message(failure_format, name.c_str());
                }
                report_error(failure, true);
            }
            if (!answer.empty()) {
                chosen = answer;
            }
        }
        // A file the run reads is never opened for writing: truncating it would destroy it.
        const char* const read_role = reading ? nullptr : kept_file_role(chosen);
        errno = 0;
        FILE* stream =
            chosen.empty() || read_role != nullptr ? nullptr : std::fopen(chosen.c_str(), mode);
        const int error_number = errno;
        // A directory opens for reading here but reads as an error later; it is refused now,
        // with its name.
        struct stat info {};
        if (stream != nullptr && ::fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::fclose(stream);
            stream = nullptr;
        }
        if (stream != nullptr) {
            name = chosen;
            return stream;
        }
        failure = read_role != nullptr
                      ? format_message("File %s is the %s file of this run; it is not overwritten.",
                                       chosen.c_str(), read_role)
                      : format_message(failure_format, chosen.c_str());
        // Why, on a line of its own under the message: a folder, a missing file, no
        // permission.
        if (read_role == nullptr) {
            failure += "\n\t" + open_failure_reason(chosen, error_number);
        }
        if (std::feof(stdin)) {
            report_error(failure, true);
        }
        if (screen != nullptr) {
            std::fprintf(screen, "\nERROR: %s\n", failure.c_str());
            std::fflush(screen);
        }
        batch = false;
    }
}

std::string default_output_name(const std::string& input_name) {
    // Only the file part takes the first-'.' rule: "./ex1.dat" gives "./ex1.out".
    const std::size_t slash = input_name.find_last_of('/');
    const std::size_t file_start = slash == std::string::npos ? 0 : slash + 1;
    std::string directory = input_name.substr(0, file_start);
    std::string file = input_name.substr(file_start);
    const std::size_t dot = file.find('.');
    if (dot != std::string::npos) {
        file[dot] = ' ';
    }
    std::size_t pos = 0;
    while (pos < file.size() && is_white_space(file[pos])) {
        ++pos;
    }
    std::size_t end = pos;
    while (end < file.size() && !is_white_space(file[end]) && file[end] != ';') {
        ++end;
    }
    return directory + file.substr(pos, end - pos) + ".out";
}

}  // namespace vorlian
