// Program driver: start-up, file naming and opening, and the simulation loop. The message
// channels and run-wide counters it uses live in messages/, the run settings in settings/.
#pragma once

#include <cstdio>
#include <string>

namespace vorlian {

// Opens the file for `prompt`: `name` holds the default on entry and the name used on return.
// With `batch`, the default is tried without asking. A file that cannot be opened leads to the
// prompt; when standard input has ended, the failure becomes a stopping error. For writing, a
// name that is a file the run reads (kept_file_role) is refused in the same way, before the
// file is touched.
FILE* open_named_file(const char* prompt, std::string& name, const char* mode, bool batch);

// The default output file name for an input file name: the file part up to its first '.',
// plus ".out"; a directory part is kept as it is.
std::string default_output_name(const std::string& input_name);

// Runs the whole program as main does, with argv-style arguments; returns the exit code.
int run_program(int argc, char** argv);

// Sets every global of every folder to its start value, in a fixed order; used at start-up
// and by every test fixture.
// With `keep_stores`, the thermodynamic stores (everything init_chemistry_stores empties)
// keep what the database put there and only their working buffers start afresh: the
// engine's reset between runs.
void init_all(bool keep_stores = false);

}  // namespace vorlian
