// Random and truncated BASIC program texts: whatever a user writes, translating, listing,
// renumbering and running it must end with a result code, never a crash or a hang.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "basic/basic.h"
#include "common/common.h"
#include "messages/messages.h"

namespace vorlian {

namespace {

// Feeds generated BASIC texts to the interpreter and accepts any documented result code, since the
// texts have no predictable output. Three generators supply random word sequences, damaged seed
// programs and raw bytes; a second test walks through every prefix of the seeds. Each text gets
// its own basic_program, which is prepared, executed and discarded. Both tests first lower
// basic_max_statements and point the global output_file and screen at a sink, and they reset the
// two streams before closing it.
class BasicFuzz : public fresh_state {};

// Words the generator strings together: every statement and function of the dialect, the
// operators, and a few variables, numbers and strings.
const char* const vocabulary[] = {
    "LET",   "PRINT",   "?",           "GOTO", "IF",         "THEN",   "ELSE",   "END",    "STOP",
    "FOR",   "TO",      "STEP",        "NEXT", "WHILE",      "WEND",   "GOSUB",  "RETURN", "READ",
    "DATA",  "RESTORE", "GOTOXY",      "ON",   "DIM",        "POKE",   "REM",    "LIST",   "RUN",
    "NEW",   "DEL",     "RENUM",       "BYE",  "QUIT",       "SAVE",   "PUT",    "PUNCH",  "LOAD",
    "MERGE", "AND",     "OR",          "XOR",  "NOT",        "MOD",    "SQR",    "SQRT",   "SIN",
    "COS",   "TAN",     "ARCTAN",      "LOG",  "LOG10",      "EXP",    "ABS",    "SGN",    "STR$",
    "VAL",   "CHR$",    "ASC",         "LEN",  "MID$",       "PEEK",   "ACT",    "LA",     "LM",
    "MOL",   "SI",      "SR",          "TOT",  "GET",        "EXISTS", "PARM",   "M",      "M0",
    "TIME",  "TK",      "SUM_SPECIES", "EDL",  "CALC_VALUE", "MU",     "SIM_NO", "+",      "-",
    "*",     "/",       "^",           "(",    ")",          "[",      "]",      ",",      ":",
    "=",     "<",       ">",           "<=",   ">=",         "<>",     "a",      "b",      "i",
    "j",     "x",       "a$",          "b$",   "s$",         "a(",     "b$(",    "0",      "1",
    "2",     "3",       "10",          "20",   "30",         "-1",     "0.5",    "1e300",  "1e-300",
    ".",     "1d2",     "\"abc\"",     "\"\"", "'q'",        "\"",     "'",      "@",      "#",
    "~",     "\\",      "{",           "}",
};

// Complete little programs whose prefixes and mutations the fuzzer also runs.
const char* const seeds[] = {
    "10 FOR i = 1 TO 3: PRINT i: NEXT i",
    "10 i = 0;20 WHILE i < 3;30 i = i + 1;40 WEND;50 PRINT i",
    "10 GOSUB 100;20 PRINT \"back\";30 END;100 PRINT \"sub\";110 RETURN",
    "10 DATA 1, 2: DATA \"s\";20 READ a, b, s$: RESTORE: READ c",
    "10 DIM a(3, 3): FOR i = 0 TO 3: a(i, i) = i: NEXT i: PRINT a(2, 2)",
    "10 IF 0 THEN IF 1 THEN PRINT \"a\" ELSE PRINT \"b\" ELSE PRINT \"c\"",
    "10 k = 2: ON k GOSUB 100, 200: END;100 RETURN;200 PRINT MID$(\"abc\", 2, 1): RETURN",
    "10 x = VAL(\"1 + 2\") * SQR(2) ^ 2 MOD 3: PUT(x, 1): SAVE GET(1)",
    "10 a$ = \"x\";20 a$ = a$ + a$: IF LEN(a$) < 64 THEN 20;30 PRINT LEN(a$)",
    "10 FOR i = 5 TO 1: FOR j = 1 TO 2: NEXT j: NEXT i: RENUM 5, 5: LIST",
};

std::string random_program(std::mt19937& rng) {
    std::uniform_int_distribution<int> line_count(1, 6);
    std::uniform_int_distribution<int> token_count(0, 12);
    // The distribution includes its upper bound, hence the minus one.
    std::uniform_int_distribution<std::size_t> word(0, std::size(vocabulary) - 1);
    // Multiplied by ten below, this gives line numbers 0 to 600. Repeated numbers replace earlier
    // lines, and 0 is not stored but executed at once.
    std::uniform_int_distribution<int> line_number(0, 60);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text;
    const int lines = line_count(rng);
    for (int l = 0; l < lines; ++l) {
        if (l > 0) {
            // Both characters separate program lines, so both splitting paths are used.
            text += percent(rng) < 80 ? ";" : "\n";
        }
        // Mostly numbered lines; some immediate commands.
        if (percent(rng) < 85) {
            text += std::to_string(line_number(rng) * 10) + " ";
        }
        // With no tokens a numbered line is a bare number, which deletes that line if it is
        // stored.
        const int tokens = token_count(rng);
        for (int t = 0; t < tokens; ++t) {
            text += vocabulary[word(rng)];
            // Leaving out the blank in about 30 percent of cases joins neighbours: PRINT and x
            // become PRINTx, which the tokenizer has to split or take as one word.
            text += percent(rng) < 70 ? " " : "";
        }
    }
    return text;
}

std::string random_bytes(std::mt19937& rng) {
    // The length counts only the bytes after the prefix, and 0 leaves just the line number.
    std::uniform_int_distribution<int> length(0, 60);
    // Starting at 1 keeps NUL out of the text. The type is int because the standard does not allow
    // character types in this distribution.
    std::uniform_int_distribution<int> byte(1, 255);
    // The number makes the first line a stored one, so its bytes go through storing, listing and
    // running. A semicolon or newline among them starts another line.
    std::string text = "10 ";
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        // Where char is signed, bytes above 127 become negative, a range the tokenizer must also
        // cope with.
        text += static_cast<char>(byte(rng));
    }
    return text;
}

std::string mutated_seed(std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> which(0, std::size(seeds) - 1);
    std::string text = seeds[which(rng)];
    std::uniform_int_distribution<int> mode(0, 2);
    // The upper bound is the length itself, so truncation may keep the whole seed and insertion
    // may append at its end.
    std::uniform_int_distribution<std::size_t> position(0, text.size());
    switch (mode(rng)) {
        case 0:
            text.resize(position(rng));  // truncated
            break;
        case 1: {
            const std::size_t at = position(rng);
            std::uniform_int_distribution<std::size_t> word(0, std::size(vocabulary) - 1);
            // The blanks keep the inserted word from merging with its neighbours.
            text.insert(at, std::string(" ") + vocabulary[word(rng)] + " ");
            break;
        }
        default: {
            const std::size_t at = position(rng);
            // A position equal to the length names no character; the seed is then used unchanged.
            if (at < text.size()) {
                text.erase(at, 1);
            }
            break;
        }
    }
    return text;
}

// Any other value counts as a failure, so a new escape code has to be added here.
bool is_escape_code(const int code) {
    return code == basic_ok || code == basic_error_escape || code == basic_stop_escape ||
           code == basic_io_escape;
}

TEST_F(BasicFuzz, RandomProgramsNeverCrashOrHang) {
    // Every execution is cut off after a few thousand statements: random texts loop endlessly.
    basic_max_statements = 3000;
    FILE* const sink = std::fopen("/dev/null", "w");
    // Checked before the globals are changed, because a failed assertion leaves the test at once.
    ASSERT_NE(nullptr, sink);
    output_file = sink;
    screen = sink;
    testing::internal::CaptureStdout();  // RENUM and MERGE report on standard output
    // The fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20240611u);
    std::uniform_int_distribution<int> kind(0, 9);
    // The order matters: the program is run, renumbered to 5, 10, 15 and so on, run again, then
    // cut by deleting 20 to 40. The last run meets references and loops whose other half may be
    // gone.
    const char* const commands[] = {"run", "list", "renum 5, 5", "run", "del 20-40", "run"};
    int programs = 0;
    for (int n = 0; n < 3000; ++n) {
        const int k = kind(rng);
        // Of the ten equally likely kinds, six give random words, two a mutated seed and two raw
        // bytes.
        const std::string text =
            k < 6 ? random_program(rng) : (k < 8 ? mutated_seed(rng) : random_bytes(rng));
        SCOPED_TRACE(text);
        basic_program program;
        try {
            EXPECT_TRUE(is_escape_code(basic_prepare(text, program)));
            for (const char* command : commands) {
                EXPECT_TRUE(is_escape_code(basic_execute(command, program)));
            }
        } catch (const stop_run&) {
            // Only INPUT stops the run, and it is not in the vocabulary.
            ADD_FAILURE() << "unexpected stop";
        }
        // Placed after the try block so that the program is released even when a stop was thrown.
        basic_discard(program);
        EXPECT_TRUE(program.lines.empty());
        ++programs;
    }
    testing::internal::GetCapturedStdout();
    // The globals are reset before fclose, so nothing can write through a closed stream.
    output_file = nullptr;
    screen = nullptr;
    std::fclose(sink);
    EXPECT_EQ(3000, programs);
}

TEST_F(BasicFuzz, EveryPrefixOfTheSeedsIsSafe) {
    basic_max_statements = 3000;
    FILE* const sink = std::fopen("/dev/null", "w");
    ASSERT_NE(nullptr, sink);
    output_file = sink;
    screen = sink;
    testing::internal::CaptureStdout();
    for (const char* seed : seeds) {
        const std::string full = seed;
        // The bound is inclusive: the walk starts with the empty text and ends with the complete
        // seed. In between, lines are cut inside words, strings and numbers, as in "20 WHI".
        for (std::size_t length = 0; length <= full.size(); ++length) {
            const std::string text = full.substr(0, length);
            SCOPED_TRACE(text);
            basic_program program;
            EXPECT_TRUE(is_escape_code(basic_prepare(text, program)));
            // The program may be empty here, for example after the prefix "1", which is a line
            // number with nothing to store.
            EXPECT_TRUE(is_escape_code(basic_execute("run", program)));
            basic_discard(program);
        }
    }
    testing::internal::GetCapturedStdout();
    output_file = nullptr;
    screen = nullptr;
    std::fclose(sink);
}

}  // namespace

}  // namespace vorlian
