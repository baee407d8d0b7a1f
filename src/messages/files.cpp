// The files of the run: closing them at the end, checking that what was written reached the
// file, and refusing to write over a file the run reads.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

namespace {

// A stream of another folder closed at the end of the run, with the name of its file.
struct registered_file {
    FILE** stream = nullptr;            // where the folder keeps the stream
    const std::string* name = nullptr;  // the file's name; null = unknown
};

// A file the run reads, by identity and by resolved path.
struct kept_file {
    bool have_identity = false;  // device and inode are known
    dev_t device = 0;            // device of the file
    ino_t inode = 0;             // inode of the file
    std::string resolved;        // absolute path with links resolved; empty when unknown
    const char* role = "";       // "input" or "database"
};

std::vector<registered_file> extra_files;  // streams of other folders closed at the end
std::vector<kept_file> kept_files;         // files no output may overwrite
std::vector<FILE*> reported_streams;       // streams whose write failure was reported

std::string resolved_path(const std::string& name) {
    char buffer[PATH_MAX + 1] = {};
    if (name.empty() || realpath(name.c_str(), buffer) == nullptr) {
        return {};
    }
    return buffer;
}

bool already_reported(FILE* stream) {
    for (FILE* known : reported_streams) {
        if (known == stream) {
            return true;
        }
    }
    return false;
}

void report_write_failure(FILE* stream, const std::string& name) {
    if (already_reported(stream)) {
        return;
    }
    reported_streams.push_back(stream);
    ++write_error_count;
    report_error(format_message("Error writing file, %s.", name.c_str()));
}

}  // namespace

void close_at_end(FILE** stream, const std::string* name) {
    for (registered_file& known : extra_files) {
        if (known.stream == stream) {
            if (name != nullptr) {
                known.name = name;
            }
            return;
        }
    }
    extra_files.push_back(registered_file{stream, name});
}

void keep_from_writing(FILE* stream, const std::string& name, const char* role) {
    kept_file kept;
    kept.role = role;
    struct stat info {};
    if ((stream != nullptr && fstat(fileno(stream), &info) == 0) ||
        (stream == nullptr && stat(name.c_str(), &info) == 0)) {
        kept.have_identity = true;
        kept.device = info.st_dev;
        kept.inode = info.st_ino;
    }
    kept.resolved = resolved_path(name);
    kept_files.push_back(kept);
}

void clear_kept_files() {
    kept_files.clear();
}

const char* kept_file_role(const std::string& name) {
    struct stat info {};
    const bool exists = stat(name.c_str(), &info) == 0;
    const std::string resolved = resolved_path(name);
    for (const kept_file& kept : kept_files) {
        if (exists && kept.have_identity && kept.device == info.st_dev &&
            kept.inode == info.st_ino) {
            return kept.role;
        }
        if (!resolved.empty() && resolved == kept.resolved) {
            return kept.role;
        }
    }
    return nullptr;
}

bool check_written_file(FILE* stream, const std::string& name) {
    if (stream == nullptr) {
        return true;
    }
    const bool flushed = std::fflush(stream) == 0;
    if (!flushed || std::ferror(stream) != 0) {
        report_write_failure(stream, name);
        return false;
    }
    return true;
}

void stop_if_unwritable(FILE* stream, const std::string& name) {
    if (stream == nullptr || (std::fflush(stream) == 0 && std::ferror(stream) == 0)) {
        return;
    }
    reported_streams.push_back(stream);
    ++write_error_count;
    report_error(format_message("Error writing file, %s.", name.c_str()), true);
}

bool close_written_file(FILE*& stream, const std::string& name) {
    if (stream == nullptr) {
        return true;
    }
    FILE* const closing = stream;
    const bool written = check_written_file(closing, name);
    // A closed stream's address may be reused by the next file opened: forget it now.
    const bool reported = already_reported(closing);
    std::erase(reported_streams, closing);
    stream = nullptr;
    const bool closed = std::fclose(closing) == 0;
    if (!closed && written && !reported) {
        ++write_error_count;
        report_error(format_message("Error writing file, %s.", name.c_str()));
    }
    return written && closed;
}

void close_registered_files() {
    for (registered_file& extra : extra_files) {
        if (*extra.stream != nullptr) {
            close_written_file(*extra.stream, extra.name != nullptr ? *extra.name : "");
        }
    }
}

void close_all_files() {
    close_registered_files();
    if (output_file != nullptr) {
        // Its own failure is reported on the screen only.
        FILE* closing = output_file;
        output_file = nullptr;
        close_written_file(closing, output_file_name);
    }
    close_written_file(log_file, "vorlian.log");
    reported_streams.clear();
    report_message_counts();
    FILE** const streams[] = {&input_file, &database_file};
    for (FILE** stream : streams) {
        if (*stream != nullptr) {
            std::fclose(*stream);
            *stream = nullptr;
        }
    }
    input_stream = nullptr;
    if (screen != nullptr && screen != stderr) {
        std::fclose(screen);
    }
    screen = stderr;
}

}  // namespace vorlian
