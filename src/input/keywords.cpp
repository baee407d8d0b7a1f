// The keyword table, the block dispatch and the reading of one simulation.
#include <unordered_map>

#include "input/input.h"
#include "input/internal.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

// Turns the input text into a sequence of blocks and hands each one to the reader entered for its
// keyword. Control passes between blocks through next_keyword: the line reader sets it, a block
// reader stops with the following keyword line already in the buffers, and the dispatch loop takes
// its next step from that value. init_input must run first, since it builds the name index and the
// reader table. After that, each read_simulation call handles one simulation, ending at END or the
// end of the input.
std::vector<std::string> keyword_names;
keyword_reader keyword_readers[keyword_count] = {};
// Raised before dispatch, so blocks that are skipped for want of a reader are counted too.
int keyword_blocks_read[keyword_count] = {};
std::vector<void (*)()> simulation_resets;

namespace {

std::unordered_map<std::string, int> keyword_map;  // lower-case name -> index
bool warned_user_graph = false;  // the USER_GRAPH warning has been given in this run

// Reads and discards the lines of a block that has no reader, up to the next keyword.
int skip_block() {
    for (;;) {
        const int cls = read_data_line("keyword", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            return cls;
        }
    }
}

// Lines where a keyword was expected: each one is warned about and skipped.
void skip_unknown_input() {
    for (;;) {
        // The warning comes before the read because the offending line is already in the buffers
        // on entry.
        report_warning("Unknown input, no keyword has been specified.");
        const int cls = read_data_line("keyword", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            return;
        }
    }
}

}  // namespace

// The dispatch loop does not use this; it only classifies. Alternative spellings need their own
// case, because each has its own index.
bool is_database_keyword(const int index) {
    switch (index) {
        case keyword_eof:
        case keyword_end:
        case keyword_database:
        case keyword_solution_species:
        case keyword_solution_master_species:
        case keyword_phases:
        case keyword_exchange_species:
        case keyword_exchange_master_species:
        case keyword_surface_species:
        case keyword_surface_master_species:
        case keyword_llnl_aqueous_model_parameters:
        case keyword_llnl_aqueous_model:
        case keyword_named_analytical_expression:
        case keyword_named_analytical_expressions:
        case keyword_named_expressions:
        case keyword_named_log_k:
        case keyword_pitzer_parameters:
            return true;
        default:
            return false;
    }
}

// Alternative spellings are counted under separate indices and summed here. DATABASE passes the
// test but adds nothing, as the dispatch loop handles it before the counter.
long database_blocks_read() {
    long count = 0;
    for (int i = 0; i < keyword_count; ++i) {
        if (is_database_keyword(i) && i != keyword_end && i != keyword_eof) {
            count += keyword_blocks_read[i];
        }
    }
    return count;
}

// The index holds lower-case names, so the word is lowered first: "End" and "END" both give 1.
// Before init_input the index is empty and the result is -1.
int keyword_lookup(const std::string& word) {
    const auto found = keyword_map.find(str_tolower(word));
    return found == keyword_map.end() ? -1 : found->second;
}

int read_incremental_reactions_block() {
    std::size_t pos = 0;
    std::string word;
    // Steps over the keyword itself so that the switch is read from the word after it. The keyword
    // alone means true; "INCREMENTAL_REACTIONS false" gives false.
    next_word(line, pos, word);
    incremental_reactions = read_true_false(line, pos, true);
    for (;;) {
        const int cls = read_data_line("incremental_reactions", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            return cls;
        }
        // The block is a single line, so each further line before the next keyword, option lines
        // included, counts as an input error.
        report_error(format_message("Unknown input: %s", line.c_str()));
        ++input_error_count;
    }
}

namespace {

// The blocks of one simulation; read_simulation's result.
int read_simulation_blocks() {
    // Errors are counted per simulation, so the counters are cleared before any line is read.
    input_error_count = 0;
    parse_error_count = 0;
    advection_requested = false;
    transport_requested = false;
    title.reset();
    for (void (*reset)() : simulation_resets) {
        reset();
    }

    // Text before the first keyword is warned about and skipped.
    for (;;) {
        // Leaves the keyword line in the buffers and its index in next_keyword, where the loop
        // below picks it up.
        const int cls = read_data_line("keyword", true, true, true);
        if (cls == line_end_of_file) {
            return -1;
        }
        if (cls == line_keyword) {
            break;
        }
        report_warning("Unknown input, no keyword has been specified.");
    }

    for (;;) {
        const int index = next_keyword;
        // Any keyword but DATABASE, even END, closes the chance to name a database. Plain text
        // (-1) does not, nor do keywords met while the database file itself is being read.
        if (index >= 0 && index != keyword_database && !reading_database) {
            database_allowed = false;
        }
        if (index == keyword_eof || index == keyword_end) {
            return 1;
        }
        // Reached, for example, when the line after DATABASE is data: next_keyword is then -1.
        if (index < 0) {
            skip_unknown_input();
            continue;
        }
        if (index == keyword_database) {
            if (!reading_database) {
                if (!database_allowed) {
                    report_error("DATABASE must be the first keyword in the input file.");
                    ++input_error_count;
                } else {
                    std::size_t pos = 0;
                    std::string word;
                    next_word(line, pos, word);
                    // The whole rest of the line is the name, so it may contain blanks. Here it is
                    // only checked for being present.
                    std::string name = line.substr(pos);
                    if (trim_white_space(name) == word_empty) {
                        report_error("DATABASE file name is missing.");
                        ++input_error_count;
                    }
                }
                database_allowed = false;
            }
            // Moves next_keyword on; without this read the loop would meet the same DATABASE line
            // forever.
            read_data_line("database", true, true, true);
            continue;
        }
        ++keyword_blocks_read[index];
        if (index == keyword_user_graph && !warned_user_graph) {
            // Graphs are not drawn by this program; say so once instead of skipping silently.
            warned_user_graph = true;
            report_warning("USER_GRAPH is not calculated by this program; its blocks are skipped.");
        }
        // USER_GRAPH is skipped even if a reader has been entered for it.
        if (index == keyword_user_graph || keyword_readers[index] == nullptr) {
            skip_block();
            continue;
        }
        // The returned class is not needed, as next_keyword already tells what ended the block. A
        // reader that returned without reading on would be called again for the same keyword.
        keyword_readers[index]();
    }
}

}  // namespace

int read_simulation() {
    calculation_step = reading_step;
    // The reading is a separate function so that each of its returns passes through the change of
    // step below.
    const int result = read_simulation_blocks();
    // What is reported from here on concerns the blocks as a whole, not the last line read.
    calculation_step = checking_step;
    return result;
}

// Must run before other folders append to simulation_resets, because it empties that list and
// would drop their entries.
void init_input() {
    line.clear();
    line_save.clear();
    next_keyword = -1;
    last_line_class = line_empty;
    database_allowed = true;
    reading_database = false;
    input_count_limit = max_input_count;
    simulation_resets.clear();
    keyword_names.assign(keyword_table_names, keyword_table_names + keyword_count);
    warned_user_graph = false;
    // The name index holds constant entries: built once, it never differs (the engine
    // resets everything before each run).
    if (keyword_map.size() != static_cast<std::size_t>(keyword_count)) {
        keyword_map.clear();
        for (int i = 0; i < keyword_count; ++i) {
            // Should a name occur twice, the first index is kept; the size would then stay below
            // keyword_count and the index would be rebuilt on each call.
            keyword_map.try_emplace(keyword_table_names[i], i);
        }
    }
    for (int& count : keyword_blocks_read) {
        count = 0;
    }
    // Cleared first so that no reader from an earlier run survives for a keyword not assigned
    // below.
    for (keyword_reader& reader : keyword_readers) {
        reader = nullptr;
    }
    // Readers of the blocks; an entry left null has its block skipped.
    keyword_readers[keyword_title] = read_title_block;
    keyword_readers[keyword_comment] = read_title_block;
    keyword_readers[keyword_knobs] = read_knobs_block;
    keyword_readers[keyword_debug] = read_knobs_block;
    keyword_readers[keyword_print] = read_print_block;
    keyword_readers[keyword_incremental_reactions] = read_incremental_reactions_block;
    keyword_readers[keyword_incremental] = read_incremental_reactions_block;
    keyword_readers[keyword_solution_species] = read_solution_species_block;
    keyword_readers[keyword_solution_master_species] = read_solution_master_species_block;
    keyword_readers[keyword_phases] = read_phases_block;
    keyword_readers[keyword_solution] = read_solution_block;  // sorts the solutions itself
    keyword_readers[keyword_exchange_species] = read_exchange_species_block;
    keyword_readers[keyword_exchange_master_species] = read_exchange_master_species_block;
    keyword_readers[keyword_surface_species] = read_surface_species_block;
    keyword_readers[keyword_surface_master_species] = read_surface_master_species_block;
    // The four spellings share one reader but keep separate block counts.
    keyword_readers[keyword_named_analytical_expression] = read_named_expressions_block;
    keyword_readers[keyword_named_analytical_expressions] = read_named_expressions_block;
    keyword_readers[keyword_named_expressions] = read_named_expressions_block;
    keyword_readers[keyword_named_log_k] = read_named_expressions_block;
    keyword_readers[keyword_llnl_aqueous_model_parameters] = read_llnl_aqueous_model_block;
    keyword_readers[keyword_llnl_aqueous_model] = read_llnl_aqueous_model_block;
    keyword_readers[keyword_pitzer_parameters] = read_pitzer_parameters_block;
}

}  // namespace vorlian
