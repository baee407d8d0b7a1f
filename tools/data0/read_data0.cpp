// Reader of LLNL data0 files: miscellaneous parameters, hard-core diameters, atomic weights
// and the species, solids and gases with their reactions and log K grids.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "data0/data0.h"
#include "support/support.h"

namespace vorlian {

// Cuts at line feeds and drops carriage returns wherever they stand, so "a\r\n\r\nb" gives "a", ""
// and "b". Empty lines are kept on purpose: an index into the result plus one is the line number
// in the file, which line_message and data0_entry rely on.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else if (c != '\r') {
            current.push_back(c);
        }
    }
    // Text after the last line feed still counts as a line; a file that ends with a line feed gets
    // no extra empty line.
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

// Takes words from next_word until it reports word_empty, so a blank line yields an empty vector.
// The callers use the number of words to check the shape of a line.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    std::string word;
    while (next_word(text, pos, word) != word_empty) {
        words.push_back(word);
    }
    return words;
}

// Succeeds if strtod uses up the whole word and sets no range error: "1.5" passes, "1.5x" and
// "1e999" do not. On failure `value` may already be overwritten, so callers must test the result
// before using it.
bool to_double(const std::string& word, double& value) {
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(word.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0';
}

bool starts_with(const std::string& text, const std::string& prefix) {
    // compare clips the length to what `text` holds, so a text shorter than the prefix gives false
    // and does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool is_separator(const std::string& line) {
    return starts_with(line, "+--");
}

// The parameter is a copy because trim_white_space works in place; the caller's line stays as it
// was.
std::string trimmed(std::string text) {
    trim_white_space(text);
    return text;
}

std::string line_message(std::size_t index, const std::string& problem) {
    return format_message("data0 line %zu: %s", index + 1, problem.c_str());
}

namespace {

// data0 writes 500.0000 where a grid temperature has no data.
constexpr double no_data_value = 500.0;

struct line_cursor {
    std::vector<std::string> lines;  // the file split at line feeds, carriage returns removed
    std::size_t next = 0;            // index of the next line to read
};

// Reads `count` numbers from the lines after `index`; they may spread over several lines.
bool read_numbers(const std::vector<std::string>& lines, std::size_t& index, std::size_t count,
                  double* values, std::string& message) {
    // `index` moves on while reading, so the heading is remembered for the message about too few
    // numbers. On success `index` stands on the last line of numbers, and the caller's own loop
    // increment then steps past it.
    const std::size_t header = index;
    std::size_t got = 0;
    while (got < count) {
        ++index;
        // A separator, a comment line or the end of the file before `count` numbers means the
        // block is too short. Without this stop the reader would take numbers from the next block.
        // Blank lines hold no words and are passed over.
        if (index >= lines.size() || is_separator(lines[index]) ||
            lines[index].compare(0, 1, "*") == 0) {
            message = line_message(header, format_message("expected %zu numbers after \"%s\"",
                                                          count, trimmed(lines[header]).c_str()));
            return false;
        }
        for (const std::string& word : split_words(lines[index])) {
            double value = 0.0;
            // Testing `got` before the store keeps writes inside the caller's array of `count`
            // values. A surplus word on the last line is therefore refused: with count 8, two
            // lines of four numbers pass, but four and five do not.
            if (got >= count || !to_double(word, value)) {
                message =
                    line_message(index, format_message("\"%s\" is not a number", word.c_str()));
                return false;
            }
            values[got++] = value;
        }
    }
    return true;
}

// Looks for known headings in the block and lets read_numbers take the values below them, which
// also advances `i`. Lines with other headings are ignored. The order of the headings does not
// matter, since the flags record which ones were met.
bool read_misc_parameters(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
                          data0_set& data, std::string& message) {
    bool have_temperatures = false;
    bool have_a = false;
    bool have_b = false;
    bool have_bdot = false;
    bool have_co2 = false;
    bool have_eh = false;
    for (std::size_t i = begin; i < end; ++i) {
        const std::string text = trimmed(lines[i]);
        bool ok = true;
        if (starts_with(text, "Temperature limits")) {
            double limits[2] = {0.0, 0.0};
            ok = read_numbers(lines, i, 2, limits, message);
            data.temperature_min = limits[0];
            data.temperature_max = limits[1];
        } else if (text == "temperatures") {
            ok = read_numbers(lines, i, grid_size, data.temperatures.data(), message);
            have_temperatures = true;
        } else if (starts_with(text, "debye huckel a")) {
            ok = read_numbers(lines, i, grid_size, data.dh_a.data(), message);
            have_a = true;
        } else if (starts_with(text, "debye huckel b")) {
            ok = read_numbers(lines, i, grid_size, data.dh_b.data(), message);
            have_b = true;
        } else if (text == "bdot") {
            ok = read_numbers(lines, i, grid_size, data.bdot.data(), message);
            have_bdot = true;
        } else if (starts_with(text, "cco2")) {
            ok = read_numbers(lines, i, data.co2_coefs.size(), data.co2_coefs.data(), message);
            have_co2 = true;
        } else if (starts_with(text, "log k for eh reaction")) {
            ok = read_numbers(lines, i, grid_size, data.eh_log_k.data(), message);
            have_eh = true;
        }
        if (!ok) {
            return false;
        }
    }
    // The temperature limits have no flag and may be absent; the six other parameter sets are
    // required. The message names the first line of the block because a missing heading has no
    // line of its own.
    if (!(have_temperatures && have_a && have_b && have_bdot && have_co2 && have_eh)) {
        message = line_message(begin,
                               "the miscellaneous parameters lack the temperatures, "
                               "Debye-Hueckel A, B, bdot, CO2 coefficients or the log "
                               "K of the eh reaction");
        return false;
    }
    // The marker for no data becomes NaN, so that it cannot enter later arithmetic as a real log K
    // of 500. This is done for the eh grid alone; A, B and bdot stay as read.
    for (double& value : data.eh_log_k) {
        if (is_missing(value)) {
            value = std::numeric_limits<double>::quiet_NaN();
        }
    }
    return true;
}

bool read_diameters(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
                    data0_set& data, std::string& message) {
    for (std::size_t i = begin; i < end; ++i) {
        // Comments are recognised by an asterisk in the first column, without trimming, here and
        // in read_elements.
        if (lines[i].empty() || lines[i][0] == '*') {
            continue;
        }
        const std::vector<std::string> words = split_words(lines[i]);
        double diameter = 0.0;
        double flag = 0.0;
        if (words.size() != 3 || !to_double(words[1], diameter) || !to_double(words[2], flag)) {
            message = line_message(i, "expected a species name, a diameter and a flag");
            return false;
        }
        // The flag is parsed as a floating-point number and then cut to an integer, so "-1" and
        // "-1.0" both give -1. If a species is listed twice, the later line replaces the earlier
        // one.
        data.diameters[words[0]] = data0_diameter{diameter, static_cast<int>(flag)};
    }
    return true;
}

bool read_elements(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
                   data0_set& data, std::string& message) {
    for (std::size_t i = begin; i < end; ++i) {
        if (lines[i].empty() || lines[i][0] == '*') {
            continue;
        }
        const std::vector<std::string> words = split_words(lines[i]);
        double weight = 0.0;
        // A weight of zero or below is refused along with unreadable ones.
        if (words.size() != 2 || !to_double(words[1], weight) || weight <= 0.0) {
            message = line_message(i, "expected an element symbol and its atomic weight");
            return false;
        }
        data.atomic_weights[words[0]] = weight;
    }
    return true;
}

// Reads coefficient-name pairs from the lines after `index` up to a line starting with '*'.
bool read_pairs(const std::vector<std::string>& lines, std::size_t& index, std::size_t end,
                std::vector<term>& pairs, std::string& message) {
    // Looking one line ahead leaves the closing '*' line unread. This matters in read_entry, where
    // the line after a reaction may be the "logK grid" heading, which itself starts with '*' and
    // must still be seen by the loop.
    while (index + 1 < end && lines[index + 1].compare(0, 1, "*") != 0) {
        ++index;
        const std::vector<std::string> words = split_words(lines[index]);
        // A pair may not be split across two lines: each line must hold an even number of words. A
        // blank line has none and passes.
        if (words.size() % 2 != 0) {
            message = line_message(index, "expected pairs of a coefficient and a name");
            return false;
        }
        for (std::size_t w = 0; w < words.size(); w += 2) {
            double coef = 0.0;
            if (!to_double(words[w], coef)) {
                message = line_message(
                    index, format_message("\"%s\" is not a coefficient", words[w].c_str()));
                return false;
            }
            // The file puts the coefficient first and `term` puts the name first, so the two words
            // are swapped here.
            pairs.push_back(term{words[w + 1], coef});
        }
    }
    return true;
}

// Reads one entry whose name line is `begin`; `end` is the next separator line.
bool read_entry(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
                int section, data0_set& data, std::string& message) {
    data0_entry entry;
    const std::vector<std::string> name_words = split_words(lines[begin]);
    if (name_words.empty() || name_words.size() > 2) {
        message = line_message(begin, "expected a species name and an optional formula");
        return false;
    }
    entry.name = name_words[0];
    if (name_words.size() == 2) {
        entry.formula = name_words[1];
    }
    entry.section = section;
    entry.line_number = static_cast<int>(begin + 1);
    bool have_charge = false;
    bool have_composition = false;
    bool have_grid = false;
    double self_coef = 1.0;  // moles of the entry in its reaction as written
    for (std::size_t i = begin + 1; i < end; ++i) {
        const std::string& text = lines[i];
        if (text.empty()) {
            continue;
        }
        // Comment lines are skipped, except the heading of the log K grid, which is written as a
        // comment but announces data.
        if (text[0] == '*' && text.find("logK grid") == std::string::npos) {
            continue;
        }
        if (text.find("charge") != std::string::npos && text.find('=') != std::string::npos) {
            if (!to_double(trimmed(text.substr(text.find('=') + 1)), entry.charge)) {
                message = line_message(i, "unreadable charge");
                return false;
            }
            have_charge = true;
        } else if (text.find("element(s):") != std::string::npos) {
            if (!read_pairs(lines, i, end, entry.composition, message)) {
                return false;
            }
            have_composition = true;
        } else if (text.find("species in") != std::string::npos &&
                   text.find("reaction") != std::string::npos) {
            std::vector<term> pairs;
            // read_pairs advances `i` to the last line of the reaction, so the line of the first
            // pair is saved beforehand for the message below.
            const std::size_t first_pair = i + 1;
            if (!read_pairs(lines, i, end, pairs, message)) {
                return false;
            }
            // The entry itself comes first with a negative coefficient, usually -1; the rest
            // is its reaction.
            if (pairs.empty() || pairs[0].name != entry.name || pairs[0].coef >= 0.0) {
                message = line_message(first_pair,
                                       format_message("the reaction of %s does not start "
                                                      "with %s and a negative coefficient",
                                                      entry.name.c_str(), entry.name.c_str()));
                return false;
            }
            // The entry's own term is dropped and the others keep their signs. For example, -1
            // Calcite, -1 H+, 1 Ca++, 1 HCO3- leaves H+ at -1 and Ca++ and HCO3- at 1, with
            // self_coef 1.
            entry.reaction.assign(pairs.begin() + 1, pairs.end());
            entry.has_reaction = true;
            self_coef = -pairs[0].coef;
        } else if (text.find("logK grid") != std::string::npos) {
            if (!read_numbers(lines, i, grid_size, entry.log_k.data(), message)) {
                return false;
            }
            // This must come before the division by self_coef further down: 500 divided by 3 would
            // no longer be recognised as missing, whereas NaN stays NaN.
            for (double& value : entry.log_k) {
                if (is_missing(value)) {
                    value = std::numeric_limits<double>::quiet_NaN();
                }
            }
            have_grid = true;
        }
    }
    // Solids, liquids and gases are neutral and have no charge line.
    if ((section <= section_aqueous && !have_charge) || !have_composition) {
        message = line_message(begin, format_message("entry %s lacks its charge or its "
                                                     "elements",
                                                     entry.name.c_str()));
        return false;
    }
    // Reaction and grid must come together, since log K has no meaning without the reaction it
    // belongs to.
    if (entry.has_reaction != have_grid) {
        message = line_message(begin, format_message("entry %s has a reaction without a log K "
                                                     "grid or a grid without a reaction",
                                                     entry.name.c_str()));
        return false;
    }
    if (!entry.has_reaction) {
        // A species without a reaction stands for itself, which corresponds to a log K of 0 at all
        // grid temperatures.
        entry.log_k.fill(0.0);
    } else if (self_coef != 1.0) {
        // A few reactions are written for several moles of the entry (3 2-Butanone(aq) = ...);
        // scale them to one mole.
        for (term& t : entry.reaction) {
            t.coef /= self_coef;
        }
        // Log K scales with the reaction: if 3 moles of an entry have a log K of 6, one mole has
        // 2, and a coefficient of 6 becomes 2 as well.
        for (double& value : entry.log_k) {
            value /= self_coef;
        }
    }
    // The entry is stored after all checks have passed, so a malformed one does not reach
    // `data.entries`.
    data.entries.push_back(entry);
    return true;
}

// Titles must match exactly, including case. Others give section_none, and read_data0 then passes
// over their blocks unless it handles the title by name. read_entry compares the codes by order,
// demanding a charge line up to section_aqueous, so the order of the constants matters.
int section_code(const std::string& title) {
    if (title == "basis species") {
        return section_basis;
    }
    if (title == "auxiliary basis species") {
        return section_auxiliary;
    }
    if (title == "aqueous species") {
        return section_aqueous;
    }
    if (title == "solids") {
        return section_solids;
    }
    if (title == "liquids") {
        return section_liquids;
    }
    if (title == "gases") {
        return section_gases;
    }
    return section_none;
}

}  // namespace

// NaN counts as missing too, so the test works both before and after the marker is replaced. The
// tolerance accepts 500.0000 but not 499.9999.
bool is_missing(double value) {
    return std::isnan(value) || std::fabs(value - no_data_value) < 1e-6;
}

bool read_data0(const std::string& text, data0_set& data, std::string& message) {
    // Results of an earlier call are cleared first. When the function returns false, `data` may
    // hold the part read before the error and should not be used.
    data = data0_set{};
    const std::vector<std::string> lines = split_lines(text);
    if (lines.empty() || trimmed(lines[0]).empty()) {
        message = "data0 line 1: the file is empty or has no title";
        return false;
    }
    data.title = trimmed(lines[0]);
    // Blocks are delimited by separator lines "+----". A section header is a block of one
    // line between two separators; entries are the blocks that follow it.
    std::vector<std::size_t> separators;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_separator(lines[i])) {
            separators.push_back(i);
        }
    }
    std::string section_title;
    int section = section_none;
    bool have_misc = false;
    bool have_elements = false;
    for (std::size_t s = 0; s + 1 <= separators.size(); ++s) {
        const std::size_t begin = separators[s] + 1;
        // The last block has no closing separator and runs to the end of the file.
        const std::size_t end = s + 1 < separators.size() ? separators[s + 1] : lines.size();
        if (begin >= end) {
            continue;
        }
        const std::string first = trimmed(lines[begin]);
        // A title needs a separator on both sides, so a single line after the last separator is
        // not taken for one. The title stays in force over the following blocks until the next
        // one-line block replaces it.
        if (end == begin + 1 && s + 1 < separators.size()) {
            // One-line block: the title of the section whose contents follow.
            section_title = first;
            section = section_code(first);
            continue;
        }
        bool ok = true;
        // These three sections are chosen by title because section_code has no code for them; the
        // species sections go by code and hold one entry per block.
        if (section_title == "Miscellaneous parameters") {
            ok = read_misc_parameters(lines, begin, end, data, message);
            have_misc = ok;
        } else if (section_title == "bdot parameters") {
            ok = read_diameters(lines, begin, end, data, message);
        } else if (section_title == "elements") {
            ok = read_elements(lines, begin, end, data, message);
            have_elements = ok;
        } else if (section != section_none) {
            // A block that opens with a blank or comment line is no entry, because read_entry
            // expects the name on the first line.
            if (first.empty() || first[0] == '*') {
                continue;
            }
            ok = read_entry(lines, begin, end, section, data, message);
        }
        if (!ok) {
            return false;
        }
    }
    // The "bdot parameters" section is not required here; a file without it is accepted with no
    // diameters.
    if (!have_misc || !have_elements || data.entries.empty()) {
        message =
            "data0: the file lacks the miscellaneous parameters, the elements or the "
            "species sections";
        return false;
    }
    return true;
}

// Binary mode hands over the bytes unchanged, and split_lines deals with carriage returns later.
// False means the file could not be opened; an empty file gives true and an empty text, which
// read_data0 then refuses.
bool read_text_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

}  // namespace vorlian
