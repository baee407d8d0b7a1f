// The chemistry keywords of BASIC: argument parsing and dispatch of the chemistry functions,
// the statements SAVE, PUT and PUNCH, GET and EXISTS, the rate context (M, M0, PARM, TIME), and
// the functions that read the chemical state of the last calculation.
#include <algorithm>
#include <string>
#include <vector>

#include "basic/internal.h"
#include "driver/driver.h"
#include "output/output.h"
#include "support/support.h"

namespace vorlian {

double basic_save_value = 0.0;
double rate_m = 0.0;
double rate_m0 = 0.0;
double rate_time = 0.0;
std::vector<double> rate_parameters;
std::vector<put_value> put_values;

namespace {

// PUT keys are ordered by their number of subscripts, then by the subscripts in turn.
bool key_less(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

std::vector<put_value>::iterator find_put_position(const std::vector<int>& key) {
    return std::lower_bound(
        put_values.begin(), put_values.end(), key,
        [](const put_value& entry, const std::vector<int>& k) { return key_less(entry.key, k); });
}

// Reads "(i1, i2, ...)" with zero or more integer expressions; false after an error.
bool read_key_list(std::vector<int>& key) {
    key.clear();
    if (!require_token(tok_lparen)) {
        return false;
    }
    if (peek_kind() == tok_rparen) {
        ++basic_state.pos;
        return true;
    }
    for (;;) {
        key.push_back(eval_integer());
        if (basic_state.escaping) {
            return false;
        }
        if (peek_kind() == tok_comma) {
            ++basic_state.pos;
            continue;
        }
        return require_token(tok_rparen);
    }
}

// Reads "(name [, name])" with string factors; `second_given` tells whether the second came.
bool read_two_names(std::string& first, std::string& second, bool& second_given) {
    second_given = false;
    if (!require_token(tok_lparen)) {
        return false;
    }
    first = eval_string_factor();
    if (basic_state.escaping) {
        return false;
    }
    if (peek_kind() == tok_comma) {
        ++basic_state.pos;
        second = eval_string_factor();
        if (basic_state.escaping) {
            return false;
        }
        second_given = true;
    }
    return require_token(tok_rparen);
}

double name_function(const int kind, const std::string& name) {
    switch (kind) {
        case tok_act:
            return basic_act(name);
        case tok_la:
            return basic_la(name);
        case tok_lm:
            return basic_lm(name);
        case tok_mol:
            return basic_mol(name);
        case tok_lk_species:
            return basic_lk_species(name);
        case tok_lk_named:
            return basic_lk_named(name);
        case tok_lk_phase:
            return basic_lk_phase(name);
        case tok_si:
            return basic_si(name);
        case tok_sr:
            return basic_sr(name);
        case tok_tot:
            return basic_tot(name);
        case tok_equi:
            return basic_equi(name);
        case tok_gas:
            return basic_gas(name);
        case tok_kin:
            return basic_kin(name);
        case tok_s_s:
            return basic_s_s(name);
        case tok_misc1:
            return basic_misc1(name);
        default:
            return basic_misc2(name);
    }
}

double two_name_function(const int kind, const std::string& first, const std::string* second) {
    switch (kind) {
        case tok_sum_species:
            return basic_sum_species(first, second);
        case tok_sum_gas:
            return basic_sum_gas(first, second);
        case tok_sum_s_s:
            return basic_sum_s_s(first, second);
        case tok_surf:
            return basic_surf(first, second);
        default:
            return basic_edl(first, second);
    }
}

}  // namespace

double eval_chemistry_function(const int kind) {
    switch (kind) {
        case tok_act:
        case tok_la:
        case tok_lm:
        case tok_mol:
        case tok_lk_species:
        case tok_lk_named:
        case tok_lk_phase:
        case tok_si:
        case tok_sr:
        case tok_tot:
        case tok_equi:
        case tok_gas:
        case tok_kin:
        case tok_s_s:
        case tok_misc1:
        case tok_misc2: {
            const std::string name = eval_string_factor();
            return basic_state.escaping ? 0.0 : name_function(kind, name);
        }
        case tok_calc_value: {
            if (!require_token(tok_lparen)) {
                return 0.0;
            }
            const std::string name = eval_string_factor();
            if (basic_state.escaping || !require_token(tok_rparen)) {
                return 0.0;
            }
            return basic_calc_value(name);
        }
        case tok_sum_species:
        case tok_sum_gas:
        case tok_sum_s_s:
        case tok_surf:
        case tok_edl: {
            std::string first;
            std::string second;
            bool second_given = false;
            if (!read_two_names(first, second, second_given)) {
                return 0.0;
            }
            return two_name_function(kind, first, second_given ? &second : nullptr);
        }
        case tok_parm: {
            const int i = round_to_int(eval_number_factor());
            if (basic_state.escaping) {
                return 0.0;
            }
            if (i < 1 || static_cast<std::size_t>(i) > rate_parameters.size()) {
                basic_error("Parameter subscript out of range.");
                return 0.0;
            }
            return rate_parameters[static_cast<std::size_t>(i) - 1];
        }
        case tok_get:
        case tok_exists: {
            std::vector<int> key;
            if (!read_key_list(key)) {
                return 0.0;
            }
            const auto it = find_put_position(key);
            const bool found = it != put_values.end() && it->key == key;
            if (kind == tok_exists) {
                return found ? 1.0 : 0.0;
            }
            return found ? it->value : 0.0;
        }
        case tok_m:
            return rate_m;
        case tok_m0:
            return rate_m0;
        case tok_time:
            return rate_time;
        case tok_mu:
            return basic_mu();
        case tok_alk:
            return basic_alk();
        case tok_charge_balance:
            return basic_charge_balance();
        case tok_percent_error:
            return basic_percent_error();
        case tok_tc:
            return basic_tc();
        case tok_tk:
            return basic_tk();
        case tok_rxn:
            return basic_rxn();
        case tok_sim_time:
            return basic_sim_time();
        case tok_total_time:
            return basic_total_time();
        case tok_step_no:
            return basic_step_no();
        case tok_cell_no:
            return basic_cell_no();
        case tok_dist:
            return basic_dist();
        case tok_sim_no:
            return basic_sim_no();
        default:
            basic_error("Syntax error");
            return 0.0;
    }
}

void statement_save() {
    for (;;) {
        const basic_value v = eval_expression();
        if (basic_state.escaping) {
            return;
        }
        if (v.is_string) {
            basic_error("Syntax error");
            return;
        }
        basic_save_value = v.number;
        if (peek_kind() != tok_comma) {
            return;
        }
        ++basic_state.pos;
    }
}

void statement_put() {
    if (!require_token(tok_lparen)) {
        return;
    }
    const double value = eval_number();
    if (basic_state.escaping) {
        return;
    }
    std::vector<int> key;
    while (peek_kind() == tok_comma) {
        ++basic_state.pos;
        key.push_back(eval_integer());
        if (basic_state.escaping) {
            return;
        }
    }
    if (!require_token(tok_rparen)) {
        return;
    }
    const auto it = find_put_position(key);
    if (it != put_values.end() && it->key == key) {
        it->value = value;
        return;
    }
    put_value entry;
    entry.key = std::move(key);
    entry.value = value;
    put_values.insert(it, std::move(entry));
}

void statement_punch() {
    const bool high = high_precision_on();
    for (;;) {
        const basic_value v = eval_expression();
        if (basic_state.escaping) {
            return;
        }
        const std::string cell = v.is_string
                                     ? format_message(high ? "%20.20s" : "%12.12s", v.text.c_str())
                                     : format_message(high ? "%20.12e" : "%12.4e", v.number);
        // The row writer adds the tab and counts the column.
        punch_user_cell(cell);
        if (peek_kind() != tok_comma) {
            return;
        }
        ++basic_state.pos;
    }
}

// The functions below read the chemical state of the last calculation. Until they are
// connected to the stores and the solver they return the neutral value each gives for a name
// that is not in the model.

double basic_act(const std::string& /*species_name*/) {
    return 1e-99;
}

double basic_la(const std::string& /*species_name*/) {
    return -99.99;
}

double basic_lm(const std::string& /*species_name*/) {
    return -99.99;
}

double basic_mol(const std::string& /*species_name*/) {
    return 1e-99;
}

double basic_lk_species(const std::string& /*species_name*/) {
    return -999.99;
}

double basic_lk_named(const std::string& /*logk_name*/) {
    return -999.99;
}

double basic_lk_phase(const std::string& /*phase_name*/) {
    return -999.99;
}

double basic_si(const std::string& /*phase_name*/) {
    return -99.99;
}

double basic_sr(const std::string& /*phase_name*/) {
    return 0.0;
}

double basic_tot(const std::string& /*element_name*/) {
    return 0.0;
}

double basic_equi(const std::string& /*phase_name*/) {
    return 0.0;
}

double basic_gas(const std::string& /*phase_name*/) {
    return 0.0;
}

double basic_kin(const std::string& /*rate_name*/) {
    return 0.0;
}

double basic_s_s(const std::string& /*component_name*/) {
    return 0.0;
}

double basic_misc1(const std::string& /*s_s_name*/) {
    return 0.0;
}

double basic_misc2(const std::string& /*s_s_name*/) {
    return 0.0;
}

double basic_calc_value(const std::string& /*name*/) {
    return -9999.999;
}

double basic_sum_species(const std::string& /*species_template*/, const std::string* /*element*/) {
    return 0.0;
}

double basic_sum_gas(const std::string& /*gas_template*/, const std::string* /*element*/) {
    return 0.0;
}

double basic_sum_s_s(const std::string& /*s_s_name*/, const std::string* /*element*/) {
    return 0.0;
}

double basic_surf(const std::string& /*element*/, const std::string* /*surface_name*/) {
    return 0.0;
}

double basic_edl(const std::string& /*quantity*/, const std::string* /*surface_name*/) {
    return 0.0;
}

double basic_mu() {
    return 0.0;
}

double basic_alk() {
    return 0.0;
}

double basic_charge_balance() {
    return 0.0;
}

double basic_percent_error() {
    return 0.0;
}

double basic_tc() {
    return 0.0;
}

double basic_tk() {
    // This dialect adds 273.16, not 273.15.
    return basic_tc() + 273.16;
}

double basic_rxn() {
    return 0.0;
}

double basic_sim_time() {
    return 0.0;
}

double basic_total_time() {
    return 0.0;
}

double basic_step_no() {
    return 0.0;
}

double basic_cell_no() {
    return 0.0;
}

double basic_dist() {
    return 0.0;
}

double basic_sim_no() {
    return simulation_number;
}

}  // namespace vorlian
