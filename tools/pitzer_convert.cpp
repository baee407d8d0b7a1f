// pitzer_convert: writes the Pitzer database from the LLNL data0 file of the
// Harvie-Moller-Weare model.
//
// Usage: pitzer_convert data0_file licence_file output_file
#include <cstdio>
#include <string>

#include "data0/pitzer_data.h"

// Holds everything in memory: both inputs are read, the data0 text is parsed and the database text
// is built before the output is opened, so a failed conversion leaves an existing output file
// untouched. Each failure is reported on stderr and returns 1.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pitzer_convert data0_file licence_file output_file\n");
        return 1;
    }
    std::string text;
    std::string licence;
    if (!vorlian::read_text_file(argv[1], text)) {
        std::fprintf(stderr, "ERROR: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!vorlian::read_text_file(argv[2], licence)) {
        std::fprintf(stderr, "ERROR: cannot read %s\n", argv[2]);
        return 1;
    }
    vorlian::pitzer_data0_set data;
    std::string message;
    std::string database;
    // The writer is skipped when the reader fails, so message comes from the step that failed.
    if (!vorlian::read_pitzer_data0(text, data, message) ||
        !vorlian::write_pitzer_database(data, licence, database, message)) {
        std::fprintf(stderr, "ERROR: %s: %s\n", argv[1], message.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "ERROR: cannot write %s\n", argv[3]);
        return 1;
    }
    const bool written = std::fwrite(database.data(), 1, database.size(), out) == database.size();
    // fclose stands first so that the file is closed even after a short write; buffered bytes may
    // also fail only at this flush.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "ERROR: writing %s failed\n", argv[3]);
        return 1;
    }
    std::printf("%s: %zu single-salt and %zu mixture entries converted\n", argv[3],
                data.salts.size(), data.mixtures.size());
    return 0;
}
