// Helpers for the BASIC tests.
#include "basic_run.h"

#include "common/common.h"
#include "support/support.h"

namespace vorlian {

basic_run run_basic(const std::string& text, basic_program& program, const std::string& command) {
    const capture_output capture;
    basic_run result;
    result.prepare_status = basic_prepare(text, program);
    result.run_status = basic_execute(command, program);
    result.output = capture.text();
    result.screen = capture.screen_text();
    return result;
}

basic_run run_basic(const std::string& text, const std::string& command) {
    basic_program program;
    basic_run result = run_basic(text, program, command);
    basic_discard(program);
    return result;
}

std::string printed(const long value) {
    // Eleven-wide right-aligned digits of "%12g" for the integers used in the tests.
    return format_message("%12ld ", value);
}

}  // namespace vorlian
