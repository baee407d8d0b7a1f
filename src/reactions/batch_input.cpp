// The blocks that choose and define the reactants of a batch reaction: MIX, REACTION,
// REACTION_TEMPERATURE, USE and SAVE, and the `use` and `save` records they fill.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "reactions/internal.h"
#include "reactions/reactions.h"
#include "support/support.h"

namespace vorlian {

// The readers below share these two records: a definition block passes its number to use_if_unset
// for its slot in use, while USE and SAVE overwrite the slot they name. reset_use_and_save clears
// both, apart from the kinetics entry of save.
use_record use;
save_record save;
// The starting values of these variables are repeated in init_reactions, so a changed default has
// to be changed in both places.
int reaction_step = 0;
int total_step_count = 0;
double step_amount = 0.0;
double kinetic_time = 0.0;
double cumulative_start_time = 0.0;
double current_simulation_time = 0.0;
bool temperature_forced = false;
double forced_temp_c = 25.0;

namespace {

// Reports an input error followed by the offending line.
void input_error(const std::string& text) {
    // The message and the echoed line are two reports but add one to the error count.
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

bool is_number_word(const std::string& word) {
    double value = 0.0;
    char extra = 0;
    // The %c catches anything left after the number, so 0.5 converts one item and passes, while
    // 0.5x converts two and abc none. The isfinite test turns away words such as nan and inf,
    // which sscanf would read as numbers.
    return std::sscanf(word.c_str(), "%lf%c", &value, &extra) == 1 && std::isfinite(value);
}

// Skips words up to the first integer and reads it; false when there is none.
bool read_increment_count(const std::string& text, std::size_t pos, int& count) {
    std::string word;
    // pos is a copy, so the caller's own position does not move. In "in 5 steps" the first word is
    // passed over and 5 is returned.
    while (next_word(text, pos, word) != word_empty) {
        if (read_int(word, count)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Kinetics is copied out first because assigning a fresh record wipes every entry of save.
// init_reactions clears that entry as well.
void reset_use_and_save() {
    use = use_record{};
    const save_entry kinetics_save = save.kinetics;
    save = save_record{};
    save.kinetics = kinetics_save;
}

// Returns the class of the line that ended the block, as the other readers here do. A line enters
// the mixture only when both its number and its fraction can be read, so "3 0.25" adds {3, 0.25}
// and a faulty line adds nothing.
int read_mix_block() {
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    mix& m = mix_store(n_user);
    m.user_number_end = n_user_end;
    m.description = description;
    use_if_unset(use.mix, n_user);
    for (;;) {
        const int cls = read_data_line("mix", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            // These checks wait for the end of the block, when the component list is complete. The
            // sum is tested only for a list that has entries, so an empty block gets just the
            // first message.
            if (m.components.empty()) {
                input_error(
                    "Must define at least one solution number and mixing fraction for MIX input.");
            } else if (mix_fractions_sum_to_zero(m)) {
                // The intensive values of a mixture are fraction-weighted averages.
                report_error(format_message("Mixing fractions of MIX %d sum to zero.", n_user));
                // Counted here because this branch calls report_error directly and does not echo
                // an input line.
                ++input_error_count;
            }
            return cls;
        }
        std::size_t pos = 0;
        std::string word;
        next_word(line, pos, word);
        int number = 0;
        if (!read_int(word, number)) {
            input_error("Expected a solution number in mix input.");
            continue;
        }
        next_word(line, pos, word);
        double fraction = 0.0;
        if (!read_double(word, fraction)) {
            input_error("Expected a mixing fraction.");
            continue;
        }
        // Entries are appended without looking for the same solution number earlier in the list,
        // and words after the fraction are ignored.
        m.components.push_back({number, fraction});
    }
}

// Lines of two kinds may be mixed in any order, and the first character of a line decides which it
// is. Reactants and step amounts both accumulate over all lines of the block. At the end
// step_count is negative for equal increments and positive for a plain list of amounts.
int read_reaction_block() {
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    irreversible_reaction& r = irreversible_reaction_store(n_user);
    r.user_number_end = n_user_end;
    r.description = description;
    use_if_unset(use.irrev, n_user);
    bool any_step_line = false;
    int cls = line_keyword;
    for (;;) {
        cls = read_data_line("reaction", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            break;
        }
        std::size_t pos = 0;
        std::string word;
        next_word(line, pos, word);
        // The cast is needed because isalpha is undefined for negative char values.
        const unsigned char first = static_cast<unsigned char>(word[0]);
        if (std::isalpha(first) || first == '(' || first == '[') {
            // Reactant lines: names, each optionally followed by its relative coefficient.
            pos = 0;
            while (next_word(line, pos, word) != word_empty) {
                const unsigned char c = static_cast<unsigned char>(word[0]);
                if (std::isalpha(c) || c == '(' || c == '[') {
                    // The coefficient starts at 1 and is replaced if a number follows: "NaCl HCl
                    // 2" stores NaCl with 1 and HCl with 2.
                    r.reactants.push_back({word, 1.0});
                    continue;
                }
                double coef = 0.0;
                if (r.reactants.empty() || !read_double(word, coef)) {
                    input_error("Reading relative coefficient of reactant.");
                    // The rest of the line is dropped, but reactants already read from it stay in
                    // the list.
                    break;
                }
                r.reactants.back().coef = coef;
            }
            continue;
        }
        // A step line: amounts, then optional units and an optional count of equal increments.
        any_step_line = true;
        pos = 0;
        // Marks the end of the last word consumed as an amount or unit. The count is later
        // searched from here, because pos has already moved past the word that stopped the loop.
        std::size_t before = pos;
        while (next_word(line, pos, word) != word_empty) {
            if (!is_number_word(word)) {
                break;
            }
            double amount = 0.0;
            std::sscanf(word.c_str(), "%lf", &amount);
            r.steps.push_back(amount);
            before = pos;
        }
        // A word left over is the one that was not a number. An empty one means the line held only
        // amounts, so there are no units or increments to read.
        if (word.empty()) {
            continue;
        }
        bool equal_increments = false;
        // The unit is given a per-litre ending for normalize_units, which is then taken off again,
        // so mmol is passed as mmol/l.
        std::string units = word + "/l";
        if (normalize_units(units, false, false, "", false)) {
            replace_first("/l", "", units);
            if (units.find("Mol") == std::string::npos) {
                // The amounts of this line were stored before the unit was looked at and remain in
                // steps.
                input_error(format_message("Units of steps not in moles, %s.", word.c_str()));
                continue;
            }
            r.units = units;
            before = pos;
            std::string more;
            // Looks ahead with a separate position just to learn whether anything follows the
            // units. The count itself is read from before.
            std::size_t look = pos;
            equal_increments = next_word(line, look, more) != word_empty;
        } else {
            // A word that is no unit must begin the increment phrase, as in "1.0 in 5 steps",
            // where before still points just after 1.0.
            equal_increments = true;
        }
        if (!equal_increments) {
            continue;
        }
        // The size covers the whole block, so an amount given on an earlier line also counts
        // against the limit of one.
        if (r.steps.size() != 1) {
            input_error(
                "To define equal increments, only one reaction increment should be defined.");
            continue;
        }
        int count = 0;
        if (!read_increment_count(line, before, count) || count < 1) {
            input_error("Expecting positive number for number of equal increments to add.");
            continue;
        }
        if (count > input_count_limit) {
            input_error(format_message("Number of equal increments, %d, is more than %d.", count,
                                       input_count_limit));
            continue;
        }
        // The minus sign marks equal increments: "1.0 in 5 steps" leaves steps with the single
        // value 1.0 and step_count at -5. Code that uses step_count must test its sign before
        // treating it as the length of steps.
        r.step_count = -count;
    }
    if (!any_step_line || r.steps.empty()) {
        if (r.steps.empty()) {
            // A block that gives no amounts gets one step of 1.0, so steps is not empty on return.
            r.steps.push_back(1.0);
        }
    }
    // Zero means no increment count was accepted, so the amounts are taken one by one: "0.1 0.2
    // 0.3" gives 3.
    if (r.step_count == 0) {
        r.step_count = static_cast<int>(r.steps.size());
    }
    return cls;
}

// Follows the sign convention of read_reaction_block, but increments here need two temperatures,
// the ends of the range, instead of one amount.
int read_reaction_temperature_block() {
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    temperature& t = temperature_store(n_user);
    t.user_number_end = n_user_end;
    t.description = description;
    // The increment check below counts the entries of this list, so it has to start out empty.
    t.temperatures.clear();
    use_if_unset(use.temperature, n_user);
    int cls = line_keyword;
    for (;;) {
        cls = read_data_line("reaction_temperature", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            break;
        }
        std::size_t pos = 0;
        std::string word;
        std::size_t before = 0;
        bool increments = false;
        while (next_word(line, pos, word) != word_empty) {
            if (!is_number_word(word)) {
                increments = true;
                break;
            }
            double value = 0.0;
            std::sscanf(word.c_str(), "%lf", &value);
            if (!(value > -273.15)) {
                // At or below absolute zero the log K expressions divide by zero or take the
                // logarithm of a negative temperature.
                input_error(format_message(
                    "Temperature must be above absolute zero, -273.15 C, %g.", value));
                value = 25.0;
            }
            t.temperatures.push_back(value);
            // Moves only past accepted temperatures, so the search for the count starts at the
            // word that ended them.
            before = pos;
        }
        if (!increments) {
            continue;
        }
        if (t.temperatures.size() != 2) {
            input_error("To define equal increments, exactly two temperatures should be defined.");
            continue;
        }
        int count = 0;
        if (!read_increment_count(line, before, count) || count < 1) {
            input_error("Expecting positive number for calculation of temperature increments.");
            continue;
        }
        // "10 50 in 5 steps" keeps the two temperatures and stores -5.
        t.temperature_count = -count;
    }
    // Without any temperatures the block stands for a single one of 25 C.
    if (t.temperatures.empty()) {
        t.temperatures.push_back(25.0);
    }
    // No increment count was accepted, so each listed temperature is one entry: "15 25 35" gives
    // 3.
    if (t.temperature_count == 0) {
        t.temperature_count = static_cast<int>(t.temperatures.size());
    }
    return cls;
}

namespace {

// Kinds that USE and SAVE may name, by the keyword that names them.
enum entity_kind : int {
    kind_none = -1,
    kind_solution,
    kind_mix,
    kind_kinetics,
    kind_reaction,
    kind_reaction_temperature,
    kind_pp_assemblage,
    kind_exchange,
    kind_surface,
    kind_gas_phase,
    kind_s_s_assemblage,
};

// Several keywords can name one kind, so callers need not know the spellings. Keywords that name
// no reactant also give kind_none, as the default covers them.
int entity_kind_of(const std::string& word) {
    const int index = keyword_lookup(word);
    switch (index) {
        case keyword_solution:
            return kind_solution;
        case keyword_mix:
            return kind_mix;
        case keyword_kinetics:
            return kind_kinetics;
        case keyword_reaction:
            return kind_reaction;
        case keyword_reaction_temperature:
            return kind_reaction_temperature;
        case keyword_equilibrium_phases:
        case keyword_pure_phases:
        case keyword_equilibria:
        case keyword_equilibrium:
        case keyword_pure:
            return kind_pp_assemblage;
        case keyword_exchange:
            return kind_exchange;
        case keyword_surface:
            return kind_surface;
        case keyword_gas_phase:
            return kind_gas_phase;
        case keyword_solid_solutions:
        case keyword_solid_solution:
            return kind_s_s_assemblage;
        default:
            return kind_none;
    }
}

// Replaces the slot whatever it held before. The pointer and index are cleared so that nothing
// found for an earlier number remains beside the new one.
template <typename T>
void set_use(use_entry<T>& entry, const bool on, const int number) {
    entry.in = on;
    entry.n_user = number;
    entry.ptr = nullptr;
    entry.index = -1;
}

// Reads the rest of a USE or SAVE block: every further line is unexpected.
int finish_one_line_block(const char* context) {
    // Each extra line is a counted error, yet reading goes on to the next keyword or the end of
    // input, so the caller receives the same kind of result as from the longer blocks.
    for (;;) {
        const int cls = read_data_line(context, true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            return cls;
        }
        input_error(format_message("Unknown input: %s", line.c_str()));
    }
}

}  // namespace

int read_use_block() {
    std::size_t pos = 0;
    std::string word;
    next_word(line, pos, word);  // USE
    next_word(line, pos, word);
    const int kind = entity_kind_of(word);
    // The use record is left as it was, but the remaining lines of the block still have to be
    // consumed.
    if (kind == kind_none) {
        input_error(
            "Expecting keyword solution, mix, kinetics, reaction, reaction_temperature, "
            "equilibrium_phases, exchange, surface, gas_phase, or solid_solutions.");
        return finish_one_line_block("use");
    }
    const std::string kind_word = word;
    bool on = true;
    // Stays 1 if no number is given, and also for "USE solution none", where only the on flag
    // changes.
    int number = 1;
    bool found = false;
    std::string token;
    // The first number, or a word beginning with n (none) that switches the kind off.
    while (!found && next_word(line, pos, token) != word_empty) {
        const unsigned char c0 = static_cast<unsigned char>(token[0]);
        // The second character is needed to tell a negative number from a lone dash. Words that
        // fit neither test are skipped.
        const unsigned char c1 = token.size() > 1 ? static_cast<unsigned char>(token[1]) : 0;
        if (c0 == 'N' || c0 == 'n') {
            on = false;
            found = true;
        } else if (std::isdigit(c0) || (c0 == '-' && std::isdigit(c1))) {
            found = true;
            // Zero is accepted. On failure found is already set, so the search stops, and the kind
            // is switched off as well as the error being counted.
            if (!read_int(token, number) || number < 0) {
                input_error("Number must be a positive integer.");
                // The search starts at the second character so that a leading minus sign is not
                // taken for the dash of a range.
                on = false;
            } else if (token.find('-', 1) != std::string::npos) {
                report_warning(
                    format_message("USE does not accept a range of numbers, %s.", token.c_str()));
                report_warning(
                    format_message("Only %s %d will be used in the batch-reaction calculation.",
                                   kind_word.c_str(), number));
                report_warning("NOTE--USE is not needed for ADVECTION and TRANSPORT calculations.");
            }
        }
    }
    if (!found) {
        report_warning("No number given, 1 assumed.");
    }
    // The slots are instances of a template with different types, so each needs its own call,
    // where SAVE can use one pointer. kind_none has already returned above.
    switch (kind) {
        case kind_solution:
            set_use(use.solution, on, number);
            break;
        case kind_mix:
            set_use(use.mix, on, number);
            break;
        case kind_kinetics:
            set_use(use.kinetics, on, number);
            break;
        case kind_reaction:
            set_use(use.irrev, on, number);
            break;
        case kind_reaction_temperature:
            set_use(use.temperature, on, number);
            break;
        case kind_pp_assemblage:
            set_use(use.pp_assemblage, on, number);
            break;
        case kind_exchange:
            set_use(use.exchange, on, number);
            break;
        case kind_surface:
            set_use(use.surface, on, number);
            break;
        case kind_gas_phase:
            set_use(use.gas_phase, on, number);
            break;
        case kind_s_s_assemblage:
            set_use(use.s_s_assemblage, on, number);
            break;
        default:
            break;
    }
    return finish_one_line_block("use");
}

int read_save_block() {
    std::size_t pos = 0;
    std::string word;
    next_word(line, pos, word);  // SAVE
    next_word(line, pos, word);
    const int kind = entity_kind_of(word);
    // Kinds with no case below leave this null, which leads to the error and keeps the save record
    // unchanged.
    save_entry* entry = nullptr;
    switch (kind) {
        case kind_solution:
            entry = &save.solution;
            break;
        case kind_pp_assemblage:
            entry = &save.pp_assemblage;
            break;
        case kind_exchange:
            entry = &save.exchange;
            break;
        case kind_surface:
            entry = &save.surface;
            break;
        case kind_gas_phase:
            entry = &save.gas_phase;
            break;
        case kind_s_s_assemblage:
            entry = &save.s_s_assemblage;
            break;
        default:
            break;
    }
    if (entry == nullptr) {
        input_error(
            "Expecting keyword solution, equilibrium_phases, exchange, surface, kinetics, "
            "gas_phase, or solid_solutions.");
        return finish_one_line_block("save");
    }
    int first = 1;
    int last = 1;
    bool found = false;
    std::string token;
    // Goes on until a token yields a number. A token such as -x passes the first test but cannot
    // be read, so the search continues with the next word.
    while (next_word(line, pos, token) != word_empty) {
        if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token[0])) ||
                               (token[0] == '-' && token.size() > 1))) {
            continue;
        }
        std::string range = token;
        // Turns 3-7 into "3 7", so that the first read stops at the space and used tells where the
        // second number begins. Starting at the second character keeps the sign of -3.
        if (range.size() > 1) {
            const std::size_t dash = range.find('-', 1);
            if (dash != std::string::npos) {
                range[dash] = ' ';
            }
        }
        // Entity numbers fit an int; a longer number is an error, never a wrapped one.
        std::size_t used = 0;
        const int_read first_read = read_int_within(range, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max(), first, &used);
        if (first_read == int_read_out_of_range) {
            input_error(format_message("Number %s is out of range.", token.c_str()));
            // The numbers fall back to 1, and found is set so that the missing-number warning does
            // not follow this error.
            first = last = 1;
            found = true;
            break;
        }
        if (first_read == int_read_ok) {
            found = true;
            if (read_int(range.substr(used), last)) {
                break;
            }
            // A single number is a range of one, so 5 is saved as 5 to 5.
            last = first;
            break;
        }
    }
    if (!found) {
        report_warning("No number given, 1 assumed.");
        first = last = 1;
    } else if (first < 0) {
        input_error("Number must be a positive integer.");
    } else if (static_cast<long long>(last) - first >= input_count_limit) {
        // Each number of the range receives a copy.
        input_error(format_message("Number range %d-%d has more than %d numbers.", first, last,
                                   input_count_limit));
        // Cuts the range to one number after the error has been counted.
        last = first;
    }
    // Reached after number errors too, so a faulty SAVE still marks its entry; the error count is
    // what records the failure.
    entry->in = true;
    entry->n_user = first;
    entry->n_user_end = last;
    return finish_one_line_block("save");
}

// Clears everything, including the kinetics entry that reset_use_and_save keeps. The reader table
// is overwritten by index, but push_back adds another reset on every call.
void init_reactions() {
    use = use_record{};
    save = save_record{};
    reaction_step = 0;
    total_step_count = 0;
    step_amount = 0.0;
    kinetic_time = 0.0;
    cumulative_start_time = 0.0;
    current_simulation_time = 0.0;
    temperature_forced = false;
    forced_temp_c = 25.0;
    keyword_readers[keyword_mix] = read_mix_block;
    keyword_readers[keyword_reaction] = read_reaction_block;
    keyword_readers[keyword_reaction_temperature] = read_reaction_temperature_block;
    keyword_readers[keyword_use] = read_use_block;
    keyword_readers[keyword_save] = read_save_block;
    // These are the same five keywords that entity_kind_of maps to kind_pp_assemblage, so a new
    // spelling has to be added in both places.
    for (const int k : {keyword_equilibrium_phases, keyword_pure_phases, keyword_equilibria,
                        keyword_equilibrium, keyword_pure}) {
        keyword_readers[k] = read_equilibrium_phases_block;
    }
    keyword_readers[keyword_exchange] = read_exchange_block;
    simulation_resets.push_back(reset_use_and_save);
    add_entity_completion_step(completion_pp_assemblages, complete_pp_assemblages);
    add_entity_completion_step(completion_exchange_phases, complete_exchangers_tied_to_phases);
    add_entity_completion_step(completion_exchange_kinetics, complete_exchangers_tied_to_kinetics);
}

}  // namespace vorlian
