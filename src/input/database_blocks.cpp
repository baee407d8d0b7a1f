// Readers of the thermodynamic data blocks: SOLUTION_MASTER_SPECIES, SOLUTION_SPECIES, PHASES,
// EXCHANGE_MASTER_SPECIES, EXCHANGE_SPECIES, SURFACE_MASTER_SPECIES, SURFACE_SPECIES,
// NAMED_EXPRESSIONS and LLNL_AQUEOUS_MODEL_PARAMETERS. They fill the stores of the chemistry
// folder; derived fields are completed by the consistency pass.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "input/internal.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Charges closer than this to zero make a neutral species.
constexpr double neutral_tolerance = 1e-9;
// Largest n accepted in an n*v repeat of an LLNL number list.
constexpr int max_llnl_repeat = 100000;

bool starts_upper_or_bracket(const std::string& word) {
    return !word.empty() &&
           (std::isupper(static_cast<unsigned char>(word[0])) != 0 || word[0] == '[');
}

// Reports an error followed by the raw line, as the block readers do for a bad line.
void error_with_line(const std::string& text) {
    report_error(text);
    report_error(line_save);
}

// The log K fields an option of the common set changes: those of a species, a phase or a
// named expression. Named expressions have no add_logk list and no balance flag.
struct log_k_target {
    logk_values* log_k_data = nullptr;
    int* delta_h_units = nullptr;
    std::vector<name_coef>* add_logk = nullptr;
    bool* check_balance = nullptr;
    std::shared_ptr<const log_k_table>* table = nullptr;
    temperature_range* range = nullptr;
};

// Positions of the common log K options in every species and phase option list.
enum common_option : int {
    opt_no_check = 0,
    opt_check = 1,
    opt_log_k = 2,
    opt_logk = 3,
    opt_delta_h = 4,
    opt_deltah = 5,
    opt_analytical_expression = 6,
    opt_a_e = 7,
    opt_ae = 8,
    opt_add_logk = 9,
    opt_add_log_k = 10,
    opt_add_constant = 11,
    opt_temperature_range = 12,
    opt_log_k_table = 13,
    common_option_count = 14,
};

// The common set, in matching order; block-specific options follow these in each list.
const std::vector<std::string> common_options = {
    "no_check",
    "check",
    "log_k",
    "logk",
    "delta_h",
    "deltah",
    "analytical_expression",
    "a_e",
    "ae",
    "add_logk",
    "add_log_k",
    "add_constant",
    "temperature_range",
    "log_k_table",
};

std::vector<std::string> with_common_options(const std::vector<std::string>& own) {
    std::vector<std::string> options = common_options;
    options.insert(options.end(), own.begin(), own.end());
    return options;
}

// The numbers of `text` until the first word that is not one; false (with `bad` the word)
// when such a word is found.
bool read_number_list(const std::string& text, std::vector<double>& values, std::string& bad) {
    values.clear();
    std::size_t p = 0;
    std::string word;
    while (next_word(text, p, word) != word_empty) {
        double value = 0.0;
        if (!read_double(word, value)) {
            bad = word;
            return false;
        }
        values.push_back(value);
    }
    return true;
}

// -temperature_range low high, degrees C: the temperatures the entry's data cover.
void read_temperature_range(const std::string& text, temperature_range& range) {
    std::vector<double> values;
    std::string bad;
    if (!read_number_list(text, values, bad) || values.size() != 2 || values[0] > values[1]) {
        report_error(
            "Expected the lowest and the highest temperature of the data, in degrees C, "
            "for -temperature_range.");
        ++input_error_count;
        return;
    }
    range = temperature_range{true, values[0], values[1]};
}

// -log_k_table t1 logK1 t2 logK2 ...: one part of the table, log K at ascending temperatures
// (degrees C). Each occurrence adds a part to the table of the entry.
void read_log_k_table(const std::string& text, std::shared_ptr<const log_k_table>& table) {
    std::vector<double> values;
    std::string bad;
    const bool numbers = read_number_list(text, values, bad);
    log_k_table_part part;
    for (std::size_t i = 0; numbers && i + 1 < values.size(); i += 2) {
        part.temperature_c.push_back(values[i]);
        part.log_k.push_back(values[i + 1]);
    }
    bool ascending = true;
    for (std::size_t i = 1; i < part.temperature_c.size(); ++i) {
        ascending = ascending && part.temperature_c[i] > part.temperature_c[i - 1];
    }
    if (!numbers || values.empty() || values.size() % 2 != 0 || !ascending) {
        report_error(
            "Expected pairs of temperature (degrees C, ascending) and log K for -log_k_table.");
        ++input_error_count;
        return;
    }
    log_k_table extended = table != nullptr ? *table : log_k_table{};
    extended.parts.push_back(std::move(part));
    table = std::make_shared<const log_k_table>(std::move(extended));
}

// Applies option `opt` of the common set, whose values start at `pos` of `line`.
void apply_common_option(const int opt, const std::size_t pos, const log_k_target& target) {
    const std::string rest = pos < line.size() ? line.substr(pos) : std::string();
    switch (opt) {
        case opt_no_check:
            *target.check_balance = false;
            break;
        case opt_check:
            *target.check_balance = true;
            break;
        case opt_log_k:
        case opt_logk:
            read_log_k_value(rest, (*target.log_k_data)[logk_25]);
            break;
        case opt_delta_h:
        case opt_deltah:
            read_delta_h_value(rest, (*target.log_k_data)[logk_delta_h], *target.delta_h_units);
            break;
        case opt_analytical_expression:
        case opt_a_e:
        case opt_ae:
            read_analytic_terms(rest, target.log_k_data->data() + logk_a1);
            break;
        case opt_add_logk:
        case opt_add_log_k: {
            std::size_t p = 0;
            name_coef entry;
            if (next_word(rest, p, entry.name) == word_empty) {
                report_error("Expected the name of a NAMED_EXPRESSION.");
                ++input_error_count;
                break;
            }
            std::string number;
            next_word(rest, p, number);
            double coef = 1.0;
            if (read_double(number, coef)) {
                entry.coef = coef;
            }
            target.add_logk->push_back(entry);
            break;
        }
        case opt_add_constant: {
            std::size_t p = 0;
            std::string number;
            next_word(rest, p, number);
            double value = 0.0;
            if (!read_double(number, value)) {
                report_error("Expected the constant to add for log_K definition.");
                ++input_error_count;
                break;
            }
            target.add_logk->push_back(name_coef{"XconstantX", value});
            break;
        }
        case opt_temperature_range:
            read_temperature_range(rest, *target.range);
            break;
        case opt_log_k_table:
            read_log_k_table(rest, *target.table);
            break;
        default:
            break;
    }
}

log_k_target target_of(species* s) {
    return log_k_target{&s->log_k_data,    &s->delta_h_units,    &s->add_logk,
                        &s->check_balance, &s->log_k_table_data, &s->data_range};
}

log_k_target target_of(phase* p) {
    return log_k_target{&p->log_k_data,    &p->delta_h_units,    &p->add_logk,
                        &p->check_balance, &p->log_k_table_data, &p->data_range};
}

// Counts an input error for a failed parse whose message did not count one itself.
void count_if_uncounted(const int errors_before) {
    if (input_error_count == errors_before) {
        ++input_error_count;
    }
}

// -mole_balance formula: the formula written with valence states, for the mass balances.
void read_mole_balance(species* s, const std::size_t pos) {
    std::size_t p = pos;
    std::string formula;
    if (next_word(line, p, formula) == word_empty) {
        report_error(
            format_message("Expected a formula for the mole balance of %s.", s->name.c_str()));
        ++input_error_count;
        return;
    }
    const int errors_before = input_error_count;
    work_elt_list.clear();
    paren_depth = 0;
    std::size_t fp = 0;
    if (!get_secondary_in_species(formula, fp, 1.0)) {
        count_if_uncounted(errors_before);
        return;
    }
    s->mole_balance = formula;
    s->balance_composition = elt_list_from_work();
}

// Parses `line` as a species equation (association form) and stores it: the defined species is
// (re)defined, the others are found or created as placeholders. Returns the species, or null
// after "Parsing equation." and a counted parse error.
species* store_species_equation() {
    elt_list composition;
    if (!parse_reaction_equation(line, composition, true)) {
        ++parse_error_count;
        error_with_line("Parsing equation.");
        return nullptr;
    }
    work_token& first = work_reaction.token.front();
    species* const s = species_store(first.name, first.z, true);
    first.species = s;
    for (std::size_t i = 1; i < work_reaction.token.size(); ++i) {
        work_token& token = work_reaction.token[i];
        token.species = species_store(token.name, token.z, false);
    }
    s->carbon_atoms = elt_list_coef(composition, "C");
    s->hydrogen_atoms = elt_list_coef(composition, "H");
    s->oxygen_atoms = elt_list_coef(composition, "O");
    s->composition = std::move(composition);
    // The log K values read with the options stay in log_k_data; the consistency pass moves
    // them into the reaction.
    work_reaction.logk.fill(0.0);
    work_reaction_store(s->reaction);
    return s;
}

// Sites occupied by an exchange or surface species: the coefficient of the last reactant that
// is an exchange (or surface) species.
double site_coefficient(const species* s, const int site_type) {
    double coef = 0.0;
    for (std::size_t i = 1; i < s->reaction.token.size(); ++i) {
        const reaction_token& token = s->reaction.token[i];
        if (token.species != nullptr && token.species->species_type == site_type) {
            coef = token.coef;
        }
    }
    return coef;
}

// Reads the value of -offset and adds it to log K; a missing value stops the run.
void read_offset(species* s, const std::size_t pos) {
    std::string word;
    std::size_t p = pos;
    next_word(line, p, word);
    double offset = 0.0;
    if (!read_double(word, offset)) {
        ++input_error_count;
        report_error("No offset for log K given", true);
    }
    s->log_k_data[logk_25] += offset;
}

// Handles option_unrecognised: get_option has reported "Unknown option."; the block adds its
// own message and the line.
void unknown_block_input(const char* block_message) {
    error_with_line(block_message);
    ++input_error_count;
}

// The message for an option given before any equation or name line.
void no_current_record(const std::vector<std::string>& options, const int opt) {
    report_error(format_message("No reaction defined before option, %s.",
                                options[static_cast<std::size_t>(opt)].c_str()));
    ++input_error_count;
}

// One line of a master-species block after checking: what it defines.
struct master_line {
    std::string element_name;  // element or valence name, "(+" written as "("
    std::string species_word;  // the master species as written
};

// Reads and checks the element and master-species words of a master-species line. Reports and
// counts a parse error and returns false when either is malformed. `surface` selects the rule
// and message of SURFACE_MASTER_SPECIES.
bool read_master_names(std::size_t& pos, master_line& result, const bool surface) {
    if (!starts_upper_or_bracket(result.element_name)) {
        ++parse_error_count;
        error_with_line("Reading element for master species.");
        return false;
    }
    replace_first("(+", "(", result.element_name);
    next_word(line, pos, result.species_word);
    const bool good = starts_upper_or_bracket(result.species_word) ||
                      (!surface && compare_nocase(result.species_word, "e-") == 0);
    if (!good) {
        ++parse_error_count;
        error_with_line(surface ? "Reading surface master species name."
                                : "Reading master species name.");
        return false;
    }
    return true;
}

// The species named by a master-species line: the species of that name, or a placeholder
// made from the word with its charge written canonically. Null (reported and counted as a
// parse error) when the word is not a species name.
species* master_line_species(const std::string& word) {
    species* s = species_find(word);
    if (s != nullptr) {
        return s;
    }
    std::size_t pos = 0;
    std::string name;
    double charge = 0.0;
    if (!get_token(word, pos, name, charge)) {
        ++parse_error_count;
        error_with_line("Reading master species name.");
        return nullptr;
    }
    return species_store(name, charge, false);
}

// Reads one line of LLNL number lists: words are reals or n*v (n copies of v). Appends to
// `list`; returns false at the first word that is neither.
bool read_llnl_numbers(const std::string& text, std::size_t pos, std::vector<double>& list) {
    std::string word;
    while (next_word(text, pos, word) != word_empty) {
        const std::size_t star = word.find('*');
        if (star != std::string::npos) {
            int repeat = 0;
            double value = 0.0;
            std::size_t used = 0;
            // A repeat count beyond any table length is a typing error, not a request for
            // millions of entries.
            if (read_int_within(word, 0, max_llnl_repeat, repeat, &used) != int_read_ok ||
                used != star || !read_double(word.substr(star + 1), value)) {
                return false;
            }
            for (int i = 0; i < repeat; ++i) {
                list.push_back(value);
            }
            continue;
        }
        double value = 0.0;
        if (!read_double(word, value)) {
            return false;
        }
        list.push_back(value);
    }
    return true;
}

// The checks at the end of an LLNL_AQUEOUS_MODEL_PARAMETERS block.
void check_llnl_tables() {
    const std::size_t n = llnl_temperatures.size();
    if (n == 0 || llnl_adh.size() != n || llnl_bdh.size() != n || llnl_bdot.size() != n) {
        report_error(
            "Must define equal number (>0) of temperatures, dh_a, dh_b, and bdot parameters\n"
            "in LLNL_AQUEOUS_MODEL");
        ++input_error_count;
    }
    if (llnl_co2_coefs.size() != 5) {
        report_error("Must define 5 CO2 activity coefficient parameters in LLNL_AQUEOUS_MODEL");
        ++input_error_count;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (llnl_temperatures[i] < llnl_temperatures[i - 1]) {
            report_error("Temperatures must be in ascending order in LLNL_AQUEOUS_MODEL");
            ++input_error_count;
        }
    }
}

// Options of the species blocks beyond the common set, by block.
const std::vector<std::string> solution_species_options =
    with_common_options({"gamma", "mb", "mass_balance", "mole_balance", "llnl_gamma",
                         "co2_llnl_gamma", "activity_water"});
const std::vector<std::string> exchange_species_options = with_common_options(
    {"mb", "mass_balance", "mole_balance", "gamma", "davies", "offset", "llnl_gamma"});
const std::vector<std::string> surface_species_options =
    with_common_options({"mb", "mass_balance", "mole_balance", "offset"});

// Sets the fields that follow from the block and the name after an equation of
// SOLUTION_SPECIES (type_aq), EXCHANGE_SPECIES (type_ex) or SURFACE_SPECIES (type_surf).
void complete_species(species* s, const int type) {
    s->gamma_a = 0.0;
    s->gamma_b = 0.0;
    if (type == type_ex) {
        s->species_type = type_ex;
        s->activity_model = activity_model_exchange;
        s->exchange_activity_model = activity_model_ideal;
        s->equivalents = site_coefficient(s, type_ex);
        // Every exchange species also stands as a phase of the same name.
        phase* const p = phase_store(s->name);
        p->check_balance = false;
        p->formula = s->name;
        p->phase_type = type_ex;
        p->composition = s->composition;
        p->reaction = s->reaction;
        return;
    }
    if (type == type_surf) {
        s->species_type = type_surf;
        s->activity_model = activity_model_surface;
        const double sites = site_coefficient(s, type_surf);
        s->equivalents = sites == 0.0 ? 1.0 : sites;
        return;
    }
    if (std::fabs(s->charge) <= neutral_tolerance) {
        s->gamma_b = 0.1;
        s->activity_model = activity_model_b_mu;
    } else {
        s->activity_model = activity_model_davies;
    }
    const std::string& name = s->name;
    s->species_type = type_aq;
    if (name == "H+") {
        s->species_type = type_hplus;
        hplus_species = s;
    } else if (name == "H3O+") {
        s->species_type = type_hplus;
        h3oplus_species = s;
    } else if (name == "e-") {
        s->species_type = type_emin;
        s->activity_model = activity_model_ideal;
        electron_species = s;
    } else if (name == "H2O") {
        s->species_type = type_h2o;
        s->activity_model = activity_model_ideal;
        water_species = s;
    } else if (name.find("(s)") != std::string::npos) {
        s->species_type = type_solid;
    } else if (name == "H2") {
        h2_species = s;
    } else if (name == "O2") {
        o2_species = s;
    }
}

// Applies a block-specific option `option` (its full name) to species `s`; its values start
// at `pos` of `line`.
void apply_species_option(species* s, const int type, const std::string& option,
                          const std::size_t pos) {
    const char* const rest = line.c_str() + std::min(pos, line.size());
    if (option == "gamma") {
        const int read = std::sscanf(rest, "%lf%lf", &s->gamma_a, &s->gamma_b);
        if (read < 2) {
            report_warning("Expecting 2 activity-coefficient parameters, a and b.");
        }
        if (type == type_ex) {
            s->exchange_activity_model = activity_model_dh;
            // Both parameters zero select the Davies form.
            if (s->gamma_a == 0.0 && s->gamma_b == 0.0) {
                s->gamma_b = 99.9;
                s->exchange_activity_model = activity_model_davies;
            }
        } else {
            s->activity_model = activity_model_dh;
        }
    } else if (option == "mb" || option == "mass_balance" || option == "mole_balance") {
        read_mole_balance(s, pos);
    } else if (option == "llnl_gamma") {
        if (type == type_ex) {
            s->exchange_activity_model = activity_model_llnl;
        } else {
            s->activity_model = activity_model_llnl;
        }
        if (std::sscanf(rest, "%lf", &s->gamma_a) < 1) {
            report_warning("Expecting activity-coefficient parameter, a.");
        }
    } else if (option == "co2_llnl_gamma") {
        s->activity_model = activity_model_co2_llnl;
    } else if (option == "activity_water") {
        s->activity_model = activity_model_water;
    } else if (option == "davies") {
        s->gamma_a = 0.0;
        s->gamma_b = 99.9;
        s->exchange_activity_model = activity_model_davies;
    } else if (option == "offset") {
        read_offset(s, pos);
    }
}

// Shared loop of SOLUTION_SPECIES, EXCHANGE_SPECIES and SURFACE_SPECIES; `type` is the
// species type the block defines (type_aq for SOLUTION_SPECIES).
int read_species_block(const int type) {
    const std::vector<std::string>& options = type == type_ex     ? exchange_species_options
                                              : type == type_surf ? surface_species_options
                                                                  : solution_species_options;
    const char* const unknown_message =
        type == type_ex     ? "Unknown input in EXCHANGE_SPECIES keyword."
        : type == type_surf ? "Unknown input in SURFACE_SPECIES keyword."
                            : "Unknown input in SPECIES keyword.";
    species* current = nullptr;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        if (opt == option_unrecognised) {
            unknown_block_input(unknown_message);
            continue;
        }
        if (opt == option_none) {
            current = store_species_equation();
            if (current != nullptr) {
                complete_species(current, type);
            }
            continue;
        }
        if (current == nullptr) {
            no_current_record(options, opt);
            continue;
        }
        if (opt < common_option_count) {
            apply_common_option(opt, pos, target_of(current));
        } else {
            apply_species_option(current, type, options[static_cast<std::size_t>(opt)], pos);
        }
    }
}

// Shared loop of EXCHANGE_MASTER_SPECIES and SURFACE_MASTER_SPECIES.
int read_site_master_block(const int type) {
    const std::vector<std::string> no_options;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(no_options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        if (opt != option_none) {
            continue;
        }
        master_line names;
        next_word(line, pos, names.element_name);
        if (!read_master_names(pos, names, type == type_surf)) {
            continue;
        }
        species* const s = master_line_species(names.species_word);
        if (s == nullptr) {
            continue;
        }
        master* const m = master_define(names.element_name);
        m->master_type = type;
        m->is_primary = true;
        m->species = s;
        if (type == type_ex) {
            if (names.element_name != "E") {
                m->element->gfw = 0.0;
            }
            continue;
        }

        // Every surface has one potential master species: the site name up to its first '_'
        // followed by "_psi" (Hfo_w and Hfo_s share Hfo_psi).
        const std::string psi_name =
            names.element_name.substr(0, names.element_name.find('_')) + "_psi";
        int index = -999;
        if (master_find_exact(psi_name, index) != nullptr) {
            continue;
        }
        species* psi = species_find(psi_name);
        if (psi == nullptr) {
            psi = species_store(psi_name, 0.0, false);
        }
        psi->composition = elt_list{elt_list_entry{element_store(psi_name), 1.0}};
        psi->species_type = type_surf_psi;
        psi->reaction = reaction{};
        psi->balance_checked = false;
        psi->reaction.token = {reaction_token{psi, -1.0}, reaction_token{psi, 1.0}};
        master* const pm = master_define(psi_name);
        pm->master_type = type_surf_psi;
        pm->is_primary = true;
        pm->species = psi;
    }
}

}  // namespace

int read_solution_species_block() {
    return read_species_block(type_aq);
}

int read_exchange_species_block() {
    return read_species_block(type_ex);
}

int read_surface_species_block() {
    return read_species_block(type_surf);
}

int read_solution_master_species_block() {
    const std::vector<std::string> no_options;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(no_options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        if (opt != option_none) {
            continue;
        }
        // The whole line is checked before anything is stored, so that a mistyped line leaves
        // an earlier definition of the element in place.
        master_line names;
        next_word(line, pos, names.element_name);
        if (!read_master_names(pos, names, false)) {
            continue;
        }
        const char* const element_text = names.element_name.c_str();
        std::string word;
        next_word(line, pos, word);
        double alk = 0.0;
        if (std::sscanf(word.c_str(), "%lf ", &alk) != 1) {
            report_error(format_message(
                "Expected alkalinity for master species, %s, in master species input.",
                element_text));
            ++input_error_count;
            continue;
        }
        next_word(line, pos, word);
        double gfw = 0.0;
        std::optional<std::string> gfw_formula;
        if (std::sscanf(word.c_str(), "%lf", &gfw) != 1) {
            if (!word.empty() && std::isupper(static_cast<unsigned char>(word[0])) != 0) {
                gfw = 0.0;
                gfw_formula = word;
            } else {
                report_error(format_message(
                    "Expected gram formula weight for master species, %s, in master species input.",
                    element_text));
                ++input_error_count;
                continue;
            }
        }
        const bool primary = names.element_name.find('(') == std::string::npos;
        double element_gfw = 0.0;
        const bool element_weight = primary && names.element_name != "E";
        if (element_weight) {
            next_word(line, pos, word);
            if (std::sscanf(word.c_str(), "%lf", &element_gfw) != 1) {
                report_error(
                    format_message("Expected gram formula weight for element, %s.", element_text));
                ++input_error_count;
                continue;
            }
        }
        species* const s = master_line_species(names.species_word);
        if (s == nullptr) {
            continue;
        }

        master* const m = master_define(names.element_name);
        m->master_type = type_aq;
        m->species = s;
        m->alk = alk;
        m->gfw = gfw;
        m->gfw_source_formula = gfw_formula;
        m->is_primary = primary;
        if (element_weight) {
            m->element->gfw = element_gfw;
        }
    }
}

int read_exchange_master_species_block() {
    return read_site_master_block(type_ex);
}

int read_surface_master_species_block() {
    return read_site_master_block(type_surf);
}

int read_phases_block() {
    const std::vector<std::string> options = common_options;
    phase* current = nullptr;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        if (opt == option_unrecognised) {
            unknown_block_input("Unknown input in PHASES keyword.");
            continue;
        }
        if (opt >= 0) {
            // Options before the first phase are ignored without a message.
            if (current != nullptr) {
                apply_common_option(opt, pos, target_of(current));
            }
            continue;
        }

        // A name line, then the equation line.
        current = nullptr;
        std::string name;
        next_word(line, pos, name);
        const int cls = read_data_line("Phase equation", true, true, true);
        if (cls == line_keyword || cls == line_end_of_file) {
            return cls;
        }
        elt_list composition;
        if (!parse_reaction_equation(line, composition, false)) {
            ++parse_error_count;
            error_with_line("Parsing equation.");
            continue;
        }
        phase* const p = phase_store(name);
        p->formula = work_reaction.token.front().name;
        for (std::size_t i = 1; i < work_reaction.token.size(); ++i) {
            work_token& token = work_reaction.token[i];
            token.species = species_store(token.name, token.z, false);
        }
        // Token 0 stands for the phase itself; it carries the first product species so that
        // every token refers to a species.
        work_reaction.token.front().species = work_reaction.token[1].species;
        p->composition = std::move(composition);
        work_reaction.logk.fill(0.0);
        work_reaction_store(p->reaction);
        p->phase_type = type_solid;
        current = p;
    }
}

int read_named_expressions_block() {
    enum option : int {
        opt_log_k = 0,
        opt_logk,
        opt_delta_h,
        opt_deltah,
        opt_analytical_expression,
        opt_a_e,
        opt_ae,
        opt_ln_alpha1000,
    };
    const std::vector<std::string> options = {
        "log_k", "logk", "delta_h", "deltah", "analytical_expression", "a_e", "ae", "ln_alpha1000",
    };
    logk* current = nullptr;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        if (opt == option_unrecognised) {
            unknown_block_input("Unknown input in SPECIES keyword.");
            continue;
        }
        if (opt == option_none) {
            std::string name;
            next_word(line, pos, name);
            current = logk_store(name, true);
            continue;
        }
        if (current == nullptr) {
            no_current_record(options, opt);
            continue;
        }
        const std::string rest = pos < line.size() ? line.substr(pos) : std::string();
        switch (opt) {
            case opt_log_k:
            case opt_logk:
                read_log_k_value(rest, current->log_k_data[logk_25]);
                break;
            case opt_delta_h:
            case opt_deltah:
                read_delta_h_value(rest, current->log_k_data[logk_delta_h], current->delta_h_units);
                break;
            case opt_analytical_expression:
            case opt_a_e:
            case opt_ae:
                read_analytic_terms(rest, current->log_k_data.data() + logk_a1);
                break;
            case opt_ln_alpha1000: {
                bool defined = false;
                for (int i = logk_a1; i <= logk_a5; ++i) {
                    defined = defined || current->log_k_data[i] != 0.0;
                }
                if (defined) {
                    for (int i = logk_a1; i <= logk_a5; ++i) {
                        current->log_k_data[i] = 0.0;
                    }
                    report_warning(format_message(
                        "Analytical expression previously defined for %s in NAMED_EXPRESSIONS\n"
                        "Analytical expression will be overwritten.",
                        current->name.c_str()));
                }
                read_analytic_terms(rest, current->log_k_data.data() + logk_a1);
                // 1000 ln(alpha) = 1000 ln(10) log10(alpha).
                for (int i = logk_a1; i <= logk_a5; ++i) {
                    current->log_k_data[i] /= 1000.0 * std::log(10.0);
                }
                break;
            }
            default:
                break;
        }
    }
}

int read_llnl_aqueous_model_block() {
    const std::vector<std::string> options = {
        "temperatures",   "temperature", "temp", "adh",   "debye_huckel_a", "dh_a",      "bdh",
        "debye_huckel_b", "dh_b",        "bdot", "b_dot", "c_co2",          "co2_coefs",
    };
    std::vector<double>* const lists[] = {
        &llnl_temperatures, &llnl_temperatures, &llnl_temperatures, &llnl_adh, &llnl_adh,
        &llnl_adh,          &llnl_bdh,          &llnl_bdh,          &llnl_bdh, &llnl_bdot,
        &llnl_bdot,         &llnl_co2_coefs,    &llnl_co2_coefs,
    };
    // The list the following data lines continue; none after a bad word or unknown input.
    std::vector<double>* current = nullptr;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            check_llnl_tables();
            return opt == option_keyword ? line_keyword : line_end_of_file;
        }
        if (opt == option_unrecognised || (opt == option_none && current == nullptr)) {
            current = nullptr;
            unknown_block_input("Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.");
            continue;
        }
        if (opt >= 0) {
            current = lists[opt];
            current->clear();
        }
        if (!read_llnl_numbers(line, pos, *current)) {
            current = nullptr;
            unknown_block_input("Unknown input in LLNL_AQUEOUS_MODEL_PARAMETERS keyword.");
        }
    }
}

}  // namespace vorlian
