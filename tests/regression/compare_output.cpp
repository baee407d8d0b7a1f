// Compares a program output file with its expected copy: the text between numbers must match
// exactly (trailing white space aside) and numbers may differ within what printing rounds.
//
//   compare_output [--exact] [--ignore REGEX]... expected actual
//
// Two numbers pass when they differ by at most 1.1 units of the last printed digit of the
// expected number, or by a relative 1e-6, or by an absolute 1e-12. Tab-separated files are
// compared cell by cell with the same rule. Lines of either file matching an --ignore pattern
// are dropped before comparing. With --exact the bytes must match.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_all(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split_lines(const std::string& text,
                                     const std::vector<std::regex>& ignore) {
    std::vector<std::string> lines;
    std::string current;
    std::istringstream in(text);
    while (std::getline(in, current)) {
        while (!current.empty() &&
               (current.back() == ' ' || current.back() == '\t' || current.back() == '\r')) {
            current.pop_back();
        }
        bool skip = false;
        for (const std::regex& pattern : ignore) {
            if (std::regex_search(current, pattern)) {
                skip = true;
                break;
            }
        }
        if (!skip) {
            lines.push_back(current);
        }
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// A line cut into alternating text and number pieces.
struct piece {
    bool number = false;
    std::string text;
    std::size_t column = 0;
};

const std::regex number_pattern(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");

std::vector<piece> cut(const std::string& line) {
    std::vector<piece> pieces;
    std::size_t last = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number_pattern);
         it != std::sregex_iterator(); ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position());
        // A sign glued to a preceding letter or ')' belongs to a name such as Ca+2.
        std::string found = it->str();
        std::size_t start = at;
        if ((found[0] == '+' || found[0] == '-') && at > 0 &&
            (std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == ')')) {
            ++start;
            found = found.substr(1);
        }
        // Digits inside a word (Fe2O3, C(4)) are part of the word's text.
        if (start > 0 && std::isalpha(static_cast<unsigned char>(line[start - 1]))) {
            continue;
        }
        pieces.push_back({false, line.substr(last, start - last), last});
        pieces.push_back({true, found, start});
        last = start + found.size();
    }
    pieces.push_back({false, line.substr(last), last});
    return pieces;
}

// One unit of the last printed digit of a number as written.
double last_digit_unit(const std::string& text) {
    std::string mantissa = text;
    int exponent = 0;
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string::npos) {
        mantissa = text.substr(0, e);
        exponent = std::atoi(text.c_str() + e + 1);
    }
    const std::size_t dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    return std::pow(10.0, exponent - decimals);
}

bool numbers_agree(const std::string& expected, const std::string& actual, double& error) {
    const double a = std::strtod(expected.c_str(), nullptr);
    const double b = std::strtod(actual.c_str(), nullptr);
    error = std::fabs(a - b);
    return error <= 1.1 * last_digit_unit(expected) || error <= 1e-6 * std::fabs(a) ||
           error <= 1e-12;
}

bool compare_lines(const std::string& file, const std::size_t number, const std::string& expected,
                   const std::string& actual) {
    const std::vector<piece> want = cut(expected);
    const std::vector<piece> got = cut(actual);
    if (want.size() != got.size()) {
        std::printf("%s:%zu: lines differ\n  expected: %s\n  actual:   %s\n", file.c_str(), number,
                    expected.c_str(), actual.c_str());
        return false;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (!want[i].number) {
            if (want[i].text != got[i].text) {
                std::printf("%s:%zu:%zu: text differs\n  expected: %s\n  actual:   %s\n",
                            file.c_str(), number, want[i].column + 1, expected.c_str(),
                            actual.c_str());
                return false;
            }
            continue;
        }
        double error = 0.0;
        if (!numbers_agree(want[i].text, got[i].text, error)) {
            std::printf("%s:%zu:%zu: expected %s, actual %s, error %g\n", file.c_str(), number,
                        want[i].column + 1, want[i].text.c_str(), got[i].text.c_str(), error);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool exact = false;
    std::vector<std::regex> ignore;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--exact") {
            exact = true;
        } else if (arg == "--ignore" && i + 1 < argc) {
            ignore.emplace_back(argv[++i]);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr,
                     "usage: compare_output [--exact] [--ignore REGEX]... expected actual\n");
        return 2;
    }
    bool ok_expected = false;
    bool ok_actual = false;
    const std::string expected = read_all(files[0], ok_expected);
    const std::string actual = read_all(files[1], ok_actual);
    if (!ok_expected || !ok_actual) {
        std::printf("cannot read %s\n", ok_expected ? files[1].c_str() : files[0].c_str());
        return 1;
    }
    if (exact) {
        if (expected != actual) {
            std::printf("%s: bytes differ from %s\n", files[1].c_str(), files[0].c_str());
            return 1;
        }
        return 0;
    }
    const std::vector<std::string> want = split_lines(expected, ignore);
    const std::vector<std::string> got = split_lines(actual, ignore);
    bool ok = true;
    int failures = 0;
    const std::size_t n = std::max(want.size(), got.size());
    for (std::size_t i = 0; i < n && failures < 10; ++i) {
        const std::string& w = i < want.size() ? want[i] : std::string();
        const std::string& g = i < got.size() ? got[i] : std::string();
        if (!compare_lines(files[1], i + 1, w, g)) {
            ok = false;
            ++failures;
        }
    }
    if (want.size() != got.size()) {
        std::printf("%s: %zu lines, expected %zu\n", files[1].c_str(), got.size(), want.size());
        ok = false;
    }
    return ok ? 0 : 1;
}
