// GAS_PHASE: a mixture of ideal gases at a fixed total pressure or in a fixed volume, given by
// partial pressures or to be equilibrated with a solution; the step that binds the gases to
// the database and turns partial pressures into moles; and the set-up of the gas-phase and
// solid-solution parts of the program (readers, completion steps, hooks).
#include <algorithm>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "solver/solver.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Ideal-gas constant, L atm / (mol K); moles of a gas = p V / (R T).
constexpr double gas_constant = 0.0820597;

// A GAS_PHASE error: the message, then the input line, counted.
void gas_input_error(const std::string& text) {
    report_error(text);
    report_error(line_save);
    ++input_error_count;
}

// Reads the number after an option into `value`. A missing or non-numeric value is an
// input error naming the quantity; `value` is then unchanged.
bool read_option_value(const std::size_t pos, const char* quantity, double& value) {
    std::size_t at = pos;
    std::string word;
    if (next_word(line, at, word) == word_empty || !read_double(word, value)) {
        gas_input_error(format_message("Expected %s of gas phase.", quantity));
        return false;
    }
    return true;
}

}  // namespace

int read_gas_phase_block() {
    // Matched by prefix in this order, so -temp means temperature and -equil equilibrate.
    static const std::vector<std::string> options = {
        "pressure",     "volume",      "temp",        "temperature", "fixed_pressure",
        "fixed_volume", "equilibrium", "equilibrate", "equil",
    };
    int n_user = 1;
    int n_user_end = 1;
    std::string description;
    read_number_range(line, n_user, n_user_end, description);
    gas_phase& gas = gas_phase_store(n_user);
    gas.user_number_end = n_user_end;
    gas.description = description;
    gas.newly_defined = true;
    use_if_unset(use.gas_phase, n_user);
    int cls = line_keyword;
    for (;;) {
        std::size_t pos = 0;
        const int opt = get_option(options, pos);
        if (opt == option_keyword || opt == option_end_of_file) {
            cls = opt == option_keyword ? line_keyword : line_end_of_file;
            break;
        }
        double value = 0.0;
        switch (opt) {
            case 0:  // -pressure, atm
                if (read_option_value(pos, "total pressure", value)) {
                    if (value <= 0.0) {
                        gas_input_error("Total pressure of gas phase must be positive.");
                    } else {
                        gas.total_pressure = value;
                    }
                }
                continue;
            case 1:  // -volume, L
                if (read_option_value(pos, "volume", value)) {
                    if (value <= 0.0) {
                        gas_input_error("Volume of gas phase must be positive.");
                    } else {
                        gas.volume = value;
                    }
                }
                continue;
            case 2:
            case 3:  // -temperature, entered in degrees Celsius, kept in kelvin
                if (read_option_value(pos, "temperature", value)) {
                    // The ideal-gas law divides by the absolute temperature.
                    if (value + 273.15 <= 0.0) {
                        gas_input_error("Temperature of gas phase must be above -273.15 C.");
                    } else {
                        gas.temperature = value + 273.15;
                    }
                }
                continue;
            case 4:
                gas.gas_phase_type = gas_fixed_pressure;
                continue;
            case 5:
                gas.gas_phase_type = gas_fixed_volume;
                continue;
            case 6:
            case 7:
            case 8: {  // -equilibrate: the first number on the line is the solution
                std::string word;
                bool found = false;
                while (next_word(line, pos, word) != word_empty) {
                    if (read_int(word, gas.equilibrium_solution)) {
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    gas_input_error(
                        "Expected a solution number with which to equilibrate gas phase.");
                    continue;
                }
                gas.equilibrate_with_solution = true;
                gas.newly_defined = true;
                continue;
            }
            case option_unrecognised:
                // get_option has reported the option itself.
                gas_input_error("Unknown input in GAS_PHASE keyword.");
                continue;
            default:
                break;
        }
        // A gas: its name and optionally its partial pressure in atm.
        std::size_t at = 0;
        gas_component comp;
        next_word(line, at, comp.name);
        std::string word;
        if (next_word(line, at, word) != word_empty) {
            if (!read_double(word, comp.pressure_read)) {
                gas_input_error("Expected partial pressure of gas in gas phase.");
                continue;
            }
        }
        gas.components.push_back(comp);
    }
    std::stable_sort(
        gas.components.begin(), gas.components.end(),
        [](const gas_component& a, const gas_component& b) { return a.name < b.name; });
    return cls;
}

void complete_gas_phases() {
    // Range expansion adds records: walk by number, not by pointer.
    std::vector<int> numbers;
    for (const auto& gas : gas_phases) {
        if (gas->newly_defined) {
            numbers.push_back(gas->user_number);
        }
    }
    for (const int number : numbers) {
        int index = 0;
        gas_phase* gas = gas_phase_bsearch(number, index);
        if (gas == nullptr || !gas->newly_defined) {
            continue;
        }
        gas->newly_defined = false;
        const bool fixed_pressure = gas->gas_phase_type == gas_fixed_pressure;
        double total_moles = 0.0;
        for (gas_component& comp : gas->components) {
            comp.phase = phase_find(comp.name);
            if (comp.phase == nullptr) {
                report_error(
                    format_message("Gas not found in PHASES data base, %s.", comp.name.c_str()));
                ++input_error_count;
                continue;
            }
            if (fixed_pressure) {
                // The composition of a fixed-pressure phase follows from its partial pressures;
                // equilibration would make its total pressure a result instead.
                if (gas->equilibrate_with_solution) {
                    report_error(format_message(
                        "Gas phase %d: can not use '-equilibrium' option with fixed pressure gas "
                        "phase.",
                        gas->user_number));
                    ++input_error_count;
                }
                if (comp.pressure_read == value_not_given) {
                    report_error(format_message(
                        "Gas phase %d: partial pressure of gas component %s not defined.",
                        gas->user_number, comp.name.c_str()));
                    ++input_error_count;
                    continue;
                }
            } else {
                if (gas->equilibrate_with_solution) {
                    // Moles come from the initial gas-phase calculation.
                    continue;
                }
                if (comp.pressure_read == value_not_given) {
                    report_error(
                        format_message("Gas phase %d: moles of gas component %s not defined.",
                                       gas->user_number, comp.name.c_str()));
                    ++input_error_count;
                    continue;
                }
            }
            comp.moles = comp.pressure_read * gas->volume / (gas_constant * gas->temperature);
            comp.initial_moles = comp.moles;
            total_moles += comp.moles;
        }
        if (gas->equilibrate_with_solution) {
            // The initial gas-phase calculation computes it and expands its range.
            gas->newly_defined = true;
            continue;
        }
        gas->total_moles = total_moles;
        if (gas->user_number_end > gas->user_number) {
            gas_phase_expand_range(*gas);
        }
    }
}

void init_gas_and_solid_solutions() {
    keyword_readers[keyword_gas_phase] = read_gas_phase_block;
    keyword_readers[keyword_solid_solutions] = read_solid_solutions_block;
    keyword_readers[keyword_solid_solution] = read_solid_solutions_block;
    add_entity_completion_step(completion_gas_phases, complete_gas_phases);
    add_entity_completion_step(completion_s_s_assemblages, complete_s_s_assemblages);
    hooks.solid_solution_parameters = solid_solution_parameters;
    print_hooks.solid_solutions = print_solid_solution_composition;
}

}  // namespace vorlian
