// Where the default database is found: the environment, the current folder, beside the
// program and in the data folder of the installed tree, in folders named by the caller (the
// Python module's own) and in the data folder the build was configured to install to.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "engine/engine.h"

#ifndef VORLIAN_DATA_FROM_BIN
#define VORLIAN_DATA_FROM_BIN "../share/vorlian"  // data folder relative to the program's folder
#endif

namespace vorlian {

namespace {

bool readable(const std::string& path) {
    FILE* const f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

// The folder of the running program, with its trailing '/'; empty when unknown.
std::string program_folder() {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) {
        return "";
    }
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.find_last_of('/') + 1);
}

}  // namespace

std::string installed_database_name(const std::vector<std::string>& extra_folders) {
    const std::string plain = "vorlian.dat";
    if (readable(plain)) {
        return plain;
    }
    std::vector<std::string> folders;
    // Beside the executable, where the build puts the default database.
    // Then the data folder of an installed copy (bin/../share/vorlian), found from the
    // program's folder so that an installed tree works wherever it was moved.
    const std::string beside = program_folder();
    if (!beside.empty()) {
        folders.push_back(beside);
        folders.push_back(beside + VORLIAN_DATA_FROM_BIN + "/");
    }
    for (const std::string& folder : extra_folders) {
        folders.push_back(folder.empty() || folder.back() == '/' ? folder : folder + "/");
    }
#ifdef VORLIAN_DATA_DIR
    folders.push_back(std::string(VORLIAN_DATA_DIR) + "/");
#endif
    for (const std::string& folder : folders) {
        if (!folder.empty() && readable(folder + plain)) {
            return folder + plain;
        }
    }
    return plain;
}

std::string find_default_database(const std::vector<std::string>& extra_folders) {
    const char* const from_environment = std::getenv("VORLIAN_DATABASE");
    if (from_environment != nullptr) {
        return from_environment;
    }
    return installed_database_name(extra_folders);
}

}  // namespace vorlian
