// data0_convert: writes the default database from an LLNL data0 file.
//
// Usage: data0_convert data0_file licence_file output_file
// Prints the counts and the largest round-trip error of the fitted log K expressions.
#include <cstdio>
#include <string>

#include "data0/data0.h"

// Runs the conversion as a single pass: both inputs are read into memory, the data0 text is
// parsed, the result and the licence become a model, and the model is rendered to one string. A
// failed step prints to stderr and returns 1. The output is opened only after all of these
// succeed, so rejected input leaves an existing database untouched.
int main(int argc, char** argv) {
    // argc includes the program name, so three arguments give 4.
    if (argc != 4) {
        std::fprintf(stderr, "usage: data0_convert data0_file licence_file output_file\n");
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
    vorlian::data0_set data;
    std::string message;
    if (!vorlian::read_data0(text, data, message)) {
        std::fprintf(stderr, "ERROR: %s: %s\n", argv[1], message.c_str());
        return 1;
    }
    vorlian::database_model model;
    if (!vorlian::convert_data0(data, licence, model, message)) {
        std::fprintf(stderr, "ERROR: %s: %s\n", argv[1], message.c_str());
        return 1;
    }
    const std::string database = vorlian::write_database(model);
    // Binary mode keeps each '\n' as one byte on Windows too; opening truncates an existing file.
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "ERROR: cannot write %s\n", argv[3]);
        return 1;
    }
    const bool written = std::fwrite(database.data(), 1, database.size(), out) == database.size();
    // fclose flushes buffered data, so a full disk may show only here. It stands first in the
    // condition so that the stream is closed even after a short write.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "ERROR: writing %s failed\n", argv[3]);
        return 1;
    }
    const vorlian::conversion_counts& n = model.counts;
    std::printf(
        "%s: %d elements, %d master species lines, %d aqueous species, %d phases, "
        "%d exchange species, %d surface species\n",
        argv[3], n.elements, n.masters, n.species, n.phases, n.exchange_species, n.surface_species);
    std::printf("largest round-trip error of log K: %.4f (%s)\n", model.worst_round_trip,
                model.worst_round_trip_entry.c_str());
    return 0;
}
