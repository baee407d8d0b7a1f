// Similar names: edit distance and the "did you mean" suggestions for mistyped names.
#include <algorithm>
#include <string>
#include <vector>

#include "support/support.h"

namespace vorlian {

// Ranks candidate names by how few single-character insertions, deletions and substitutions
// separate them from a typed word, ignoring case. closest_names applies this distance to each
// candidate, drops those too far off and returns the nearest first; did_you_mean joins that list
// into a question. No state is kept between calls, and an empty word or no near candidate gives an
// empty result.
std::size_t edit_distance_nocase(const std::string& a, const std::string& b) {
    const std::string x = str_tolower(a);
    const std::string y = str_tolower(b);
    // One row of the dynamic-programming table at a time.
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            // Still the previous row's value; it must be saved before row[j] is overwritten,
            // because the next column needs it as its diagonal.
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (x[i - 1] == y[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[y.size()];
}

std::vector<std::string> closest_names(const std::string& word,
                                       const std::vector<std::string>& candidates,
                                       const std::size_t count) {
    if (word.empty()) {
        return {};
    }
    // Longer words may differ more. Swapped letters cost two edits, so "denisty" (7 characters, 2
    // allowed) still finds "density".
    const std::size_t allowed = word.size() <= 4 ? 1 : word.size() <= 8 ? 2 : 3;
    const std::string lowered = str_tolower(word);
    struct scored {
        std::size_t distance;  // 0 for a name that begins with the word
        std::string name;
    };
    std::vector<scored> found;
    for (const std::string& name : candidates) {
        const std::string lower_name = str_tolower(name);
        if (lower_name == lowered) {
            continue;
        }
        std::size_t distance = edit_distance_nocase(word, name);
        // A beginning of three or more characters ranks first whatever the length: "dens" is 3
        // edits from "density", over its limit of 1, yet scores 0.
        if (word.size() >= 3 && lower_name.compare(0, lowered.size(), lowered) == 0) {
            distance = 0;
        } else if (distance > allowed) {
            continue;
        }
        // Names differing only in case count as one; the first spelling is kept.
        const bool listed = std::any_of(found.begin(), found.end(), [&](const scored& s) {
            return str_tolower(s.name) == lower_name;
        });
        if (!listed) {
            found.push_back(scored{distance, name});
        }
    }
    // Equal distances keep candidate order, and sorting precedes the cut to count so the nearest
    // survive.
    std::stable_sort(found.begin(), found.end(),
                     [](const scored& a, const scored& b) { return a.distance < b.distance; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < found.size() && i < count; ++i) {
        names.push_back(found[i].name);
    }
    return names;
}

std::string did_you_mean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::vector<std::string> names = closest_names(word, candidates);
    if (names.empty()) {
        return {};
    }
    std::string text = "did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // Three names read "a, b or c".
            text += i + 1 == names.size() ? " or " : ", ";
        }
        text += names[i];
    }
    return text + "?";
}

}  // namespace vorlian
