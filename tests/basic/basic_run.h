// Helpers for the BASIC tests: translate and run a program text with captured output.
#pragma once

#include <string>

#include "basic/basic.h"

namespace vorlian {

// What one translation and run of a program produced.
struct basic_run {
    int prepare_status = 0;  // escape code of basic_prepare
    int run_status = 0;      // escape code of basic_execute("run")
    std::string output;      // everything written to output_file (PRINT, LIST and errors)
    std::string screen;      // everything written to the screen (errors and warnings)
};

// Translates `text` into `program`, then executes `command` (normally "run") against it,
// capturing output_file and the screen.
basic_run run_basic(const std::string& text, basic_program& program,
                    const std::string& command = "run");

// As run_basic with a program that is discarded afterwards.
basic_run run_basic(const std::string& text, const std::string& command = "run");

// The PRINT form of an integral number: "%12g" followed by the separating blank.
std::string printed(long value);

}  // namespace vorlian
