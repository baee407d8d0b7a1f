// libFuzzer target: each input runs whole through the engine (the reader, the consistency
// pass, initial calculations, batch reactions, inverse models, advection and transport) on
// the small teaching database. A crash, a sanitizer report, a leak or a run past the fuzzer's
// time limit is a fault; stopping with an ERROR is the expected end of most mutated inputs.
//
// Budgets keep each run short: counts (cells, shifts, steps, range lengths) are limited to 40
// through the engine's count_limit, and a KNOBS block put in front of every input limits the
// Newton iterations and the statements of each BASIC call. Inputs that set KNOBS themselves
// could lift those limits and are not run; DATABASE lines are not run either, since they would
// load another file.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine.h"

namespace {

// The one engine of the process, with the database loaded at the first input.
vorlian::engine& fuzz_engine() {
    static const vorlian::engine_handle e = [] {
        std::string error;
        vorlian::engine_options options;
        options.count_limit = 40;
        vorlian::engine_handle created = vorlian::create_engine(error, options);
        if (created == nullptr) {
            std::fprintf(stderr, "input_fuzzer: %s\n", error.c_str());
            std::abort();
        }
        const vorlian::run_result loaded =
            vorlian::load_database_file(*created, VORLIAN_FUZZ_DATABASE);
        if (loaded.status != vorlian::engine_complete) {
            std::fprintf(stderr, "input_fuzzer: cannot load %s\n", VORLIAN_FUZZ_DATABASE);
            std::abort();
        }
        return created;
    }();
    return *e;
}

// True when `text` holds `word` in any capitalisation.
bool holds_word(const std::string& text, const std::string& word) {
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                                [](const char a, const char b) {
                                    return std::tolower(static_cast<unsigned char>(a)) == b;
                                });
    return it != text.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, const std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (holds_word(text, "knobs") || holds_word(text, "debug") || holds_word(text, "database")) {
        return 0;
    }
    const std::string budgets = "KNOBS\n    -iterations 40\n    -basic_statements 20000\n";
    vorlian::run_input_text(fuzz_engine(), budgets + text);
    return 0;
}
