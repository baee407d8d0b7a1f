// Writers that put numbered entities back into the input language: the blocks of the dump
// file and of the failure file "error.inp".
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "chemistry/chemistry.h"
#include "input/input.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "solver/solver.h"
#include "support/support.h"
#include "transport/transport.h"

namespace vorlian {

FILE* dump_file = nullptr;

namespace {

// Moles per unit of a step amount written in `units` ("Mol", "mMol", "uMol", "nMol").
double mole_factor(const std::string& units) {
    if (units.empty()) {
        return 1.0;
    }
    switch (units[0]) {
        case 'm':
            return 1e-3;
        case 'u':
            return 1e-6;
        case 'n':
            return 1e-9;
        default:
            return 1.0;
    }
}

// A number of the dump in the block's fixed C format, or with -dump_full_precision the
// shortest decimal that reads back as the same double, after a space (the fixed formats keep
// five or six digits, which a restarted run carries on as a relative error of about 1e-6).
std::string dump_real(const char* format, const double value) {
    char text[64];
    if (!dump_full_precision) {
        std::snprintf(text, sizeof text, format, value);
        return text;
    }
    text[0] = ' ';
    const std::to_chars_result written = std::to_chars(text + 1, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace

void init_transport() {
    dump_file = nullptr;
    count_cells = 1;
    count_shifts = 1;
    ishift = 1;
    timest = 0.0;
    bcon_first = boundary_flux;
    bcon_last = boundary_flux;
    diffc = 3e-10;
    tempr = 2.0;
    heat_diffc = -0.1;
    stag_data = stagnant_zones{};
    correct_disp = false;
    print_modulus = 1;
    punch_modulus = 1;
    dump_in = false;
    dump_file_name = "vorlian.dmp";
    dump_modulus = 0;
    transport_start = 1;
    transport_initial_time = 0.0;
    dump_full_precision = false;
    run_total_time = 0.0;
    simul_tr = 0;
    old_cells = 0;
    cell_data.assign(3, transport_cell{});
    count_ad_cells = 0;
    count_ad_shifts = 0;
    advection_time_step = 0.0;
    advection_time_step_defined = false;
    print_ad_modulus = 1;
    punch_ad_modulus = 1;
    advection_initial_time = 0.0;
    advection_cells.clear();
    keyword_readers[keyword_advection] = read_advection_block;
    keyword_readers[keyword_transport] = read_transport_block;
}

namespace {

// One selected-output list as its option and names.
template <typename T>
void dump_punch_list(const char* option, const std::vector<T>& list) {
    if (list.empty()) {
        return;
    }
    std::fprintf(dump_file, "%s", option);
    for (const auto& entry : list) {
        if constexpr (std::is_same_v<T, std::string>) {
            std::fprintf(dump_file, "  %s", entry.c_str());
        } else {
            std::fprintf(dump_file, "  %s", entry.name.c_str());
        }
    }
    std::fprintf(dump_file, "\n");
}

// Per-cell values of the column, 8 to a line after the first 9.
void dump_cell_values(const char* option, double transport_cell::*field) {
    std::fprintf(dump_file, "%s", option);
    for (int j = 1; j <= count_cells; ++j) {
        std::fprintf(dump_file, "%s",
                     dump_real("%12.3e", cell_data[static_cast<std::size_t>(j)].*field).c_str());
        if (j == count_cells || (j >= 9 && (j - 9) % 8 == 0)) {
            std::fprintf(dump_file, "\n");
        }
    }
}

// The flagged cells, 20 numbers to a line.
void dump_cell_flags(const char* option, bool transport_cell::*flag) {
    std::fprintf(dump_file, "%s", option);
    int written = 0;
    for (int j = 1; j <= count_cells; ++j) {
        if (!(cell_data[static_cast<std::size_t>(j)].*flag)) {
            continue;
        }
        std::fprintf(dump_file, "  %d", j);
        if (++written % 20 == 0) {
            std::fprintf(dump_file, "\n");
        }
    }
    if (written == 0 || written % 20 != 0) {
        std::fprintf(dump_file, "\n");
    }
}

// A BASIC program held as its lines, each preceded by ';', between -start and -end, one
// program line to a line.
void dump_program(const std::string& commands) {
    std::fprintf(dump_file, "-start\n");
    std::size_t from = 0;
    while (from <= commands.size()) {
        std::size_t to = commands.find(';', from);
        if (to == std::string::npos) {
            to = commands.size();
        }
        const std::string text = commands.substr(from, to - from);
        if (!text.empty()) {
            std::fprintf(dump_file, "%s\n", text.c_str());
        }
        from = to + 1;
    }
    std::fprintf(dump_file, "-end\n");
}

// The RATES block of every rate program.
void dump_rates() {
    if (rates.empty()) {
        return;
    }
    std::fprintf(dump_file, "RATES\n");
    for (const std::unique_ptr<rate>& r : rates) {
        std::fprintf(dump_file, "%s\n", r->name.c_str());
        dump_program(r->commands);
    }
}

// The USER_PUNCH block with its headings, so that a restart writes the same user columns.
void dump_user_punch() {
    if (user_punch_text().empty() && user_punch_headings.empty()) {
        return;
    }
    std::fprintf(dump_file, "USER_PUNCH\n");
    if (!user_punch_headings.empty()) {
        std::fprintf(dump_file, "-headings");
        for (const std::string& heading : user_punch_headings) {
            std::fprintf(dump_file, " %s", heading.c_str());
        }
        std::fprintf(dump_file, "\n");
    }
    if (!user_punch_text().empty()) {
        dump_program(user_punch_text());
    }
}

// The USER_PRINT block, so that a restart prints the user's lines as well.
void dump_user_print() {
    if (user_print_text().empty()) {
        return;
    }
    std::fprintf(dump_file, "USER_PRINT\n");
    dump_program(user_print_text());
}

// The solver settings of the run. The convergence tolerance decides how closely every
// calculation keeps the element totals, so a restart that recalculated the cells with
// another one would drift from the run it continues.
void dump_knobs() {
    std::fprintf(dump_file, "KNOBS\n");
    std::fprintf(dump_file, "\t-iter%15d\n", itmax);
    std::fprintf(dump_file, "\t-tol %15.3e\n", ineq_tol);
    std::fprintf(dump_file, "\t-step%15.3e\n", step_size);
    std::fprintf(dump_file, "\t-pe_s%15.3e\n", pe_step_size);
    std::fprintf(dump_file, "\t-diag      %s", diagonal_scale ? "true\n" : "false\n");
    std::fprintf(dump_file, "\t-convergence_tolerance %s\n",
                 dump_real("%15.3e", convergence_tolerance).c_str());
}

// The SELECTED_OUTPUT block: the identifier columns as chosen, then the lists.
void dump_selected_output() {
    std::fprintf(dump_file, "SELECTED_OUTPUT\n");
    std::fprintf(dump_file, "\t-file  %-15s\n", "sel_o$$$.prn");
    std::fprintf(dump_file, "\t-reset false\n");
    const struct {
        const char* option;
        bool on;
    } flags[] = {
        {"simulation", punch.sim},
        {"state", punch.state},
        {"solution", punch.soln},
        {"distance", punch.dist},
        {"time", punch.time},
        {"step", punch.step},
        {"ph", punch.ph},
        {"pe", punch.pe},
        {"reaction", punch.rxn},
        {"temperature", punch.temp},
        {"alkalinity", punch.alk},
        {"ionic_strength", punch.mu},
        {"water", punch.water},
        {"charge_balance", punch.charge_balance},
        {"percent_error", punch.percent_error},
    };
    for (const auto& f : flags) {
        if (f.on) {
            std::fprintf(dump_file, "\t-%s true\n", f.option);
        }
    }
    std::fprintf(dump_file, "\t-high_precision %s\n", punch.high_precision ? "true" : "false");
    std::fprintf(dump_file, "\t-inverse_modeling %s\n", punch.inverse ? "true" : "false");
    std::fprintf(dump_file, "\t-user_punch %s\n", punch.user_punch ? "true" : "false");
    dump_punch_list("\t-tot ", punch.totals);
    dump_punch_list("\t-mol ", punch.molalities);
    dump_punch_list("\t-act ", punch.activities);
    dump_punch_list("\t-equ ", punch.pure_phases);
    dump_punch_list("\t-si ", punch.si);
    dump_punch_list("\t-gas ", punch.gases);
    dump_punch_list("\t-solid_solutions ", punch.s_s);
    dump_punch_list("\t-kin ", punch.kinetics);
    dump_punch_list("\t-isotopes ", punch.isotopes);
    dump_punch_list("\t-calculate_values ", punch.calculate_values);
    dump_user_punch();
}

}  // namespace

void dump_transport_state(const int shift, const std::vector<mix>& user_mixes) {
    if (!dump_in || dump_file == nullptr) {
        return;
    }
    // The file holds the last dump only. Each dump is written whole under a temporary name
    // beside it and then renamed over it, so a run killed while dumping leaves the last good
    // dump in place, never half of a new one.
    FILE* const kept = dump_file;
    const std::string temporary = dump_file_name + ".tmp";
    dump_file = std::fopen(temporary.c_str(), "w");
    if (dump_file == nullptr) {
        dump_file = kept;
        report_warning(format_message("Can't open file, %s. The dump of shift %d is not written.",
                                      temporary.c_str(), shift));
        return;
    }
    std::fprintf(dump_file, "# Dumpfile\n# Transport simulation %d.  Shift %d.\n#\n", simul_tr,
                 shift);
    // The settings come first as well, so that the cells are recalculated with them.
    dump_knobs();
    dump_rates();
    const int last = (std::max(stag_data.count_stag, 0) + 1) * count_cells + 1;
    for (int c = 0; c <= last; ++c) {
        dump_reaction(c, c);
        dump_kinetics(c, c);
        std::fprintf(dump_file, "END\n");
        dump_solution(c, c);
        dump_pp_assemblage(c, c);
        dump_exchange(c, c);
        dump_surface(c, c);
        dump_gas_phase(c, c);
        dump_s_s_assemblage(c, c);
        std::fprintf(dump_file, "END\n");
    }
    // The exchange of several stagnant layers follows the user's mixes of the cells.
    for (const mix& m : user_mixes) {
        std::fprintf(dump_file, "MIX %d\n", m.user_number);
        for (const mix_component& c : m.components) {
            std::fprintf(dump_file, "\t%d\t%s\n", c.equilibrium_solution,
                         dump_real("%13.5e", c.fraction).c_str());
        }
    }
    if (!user_mixes.empty()) {
        std::fprintf(dump_file, "END\n");
    }
    dump_knobs();
    dump_selected_output();
    dump_user_print();
    std::fprintf(dump_file, "TRANSPORT\n");
    std::fprintf(dump_file, "\t-cells %6d\n", count_cells);
    std::fprintf(dump_file, "\t-shifts%6d%6d\n", count_shifts, ishift);
    std::fprintf(dump_file, "\t-output_frequency %6d\n", print_modulus);
    std::fprintf(dump_file, "\t-selected_output_frequency %6d\n", punch_modulus);
    std::fprintf(dump_file, "\t-bcon  %6d%6d\n", bcon_first, bcon_last);
    std::fprintf(dump_file, "\t-timest %s\n", dump_real("%13.5e", timest).c_str());
    std::fprintf(dump_file, "\t-diffc  %s\n", dump_real("%13.5e", diffc).c_str());
    std::fprintf(dump_file, "\t-tempr  %s\n", dump_real("%13.5e", tempr).c_str());
    std::fprintf(dump_file, "\t-thermal_diffusion %s %s\n", dump_real("%13.5e", tempr).c_str(),
                 dump_real("%13.5e", heat_diffc).c_str());
    if (stag_data.count_stag > 0) {
        std::fprintf(dump_file, "\t-stagnant %d %s %s %s\n", stag_data.count_stag,
                     dump_real("%13.5e", stag_data.exch_f).c_str(),
                     dump_real("%13.5e", stag_data.th_m).c_str(),
                     dump_real("%13.5e", stag_data.th_im).c_str());
    }
    std::fprintf(dump_file, "\t-correct_disp %s\n", correct_disp ? "True" : "False");
    dump_cell_values("\t-length\n", &transport_cell::length);
    dump_cell_values("\t-disp\n", &transport_cell::disp);
    dump_cell_flags("\t-punch_cells", &transport_cell::punch);
    dump_cell_flags("\t-print_cells", &transport_cell::print);
    // The start of the column, exact, so that the restarted shifts keep their times.
    std::fprintf(dump_file, "\t-initial_time %.17g\n", transport_initial_time);
    if (dump_full_precision) {
        std::fprintf(dump_file, "\t-dump_full_precision true\n");
    }
    std::fprintf(dump_file, "\t-dump            $$$.dmp\n");
    std::fprintf(dump_file, "\t-dump_frequency  %d\n", dump_modulus);
    std::fprintf(dump_file, "\t-dump_restart    %d\n", shift + 1);
    std::fprintf(dump_file, "END\n");
    const bool written = std::ferror(dump_file) == 0;
    const bool closed = std::fclose(dump_file) == 0;
    dump_file = kept;
    if (!written || !closed || std::rename(temporary.c_str(), dump_file_name.c_str()) != 0) {
        std::remove(temporary.c_str());
        ++write_error_count;
        report_error(
            format_message("Could not write the dump of shift %d to %s; the previous dump is kept.",
                           shift, dump_file_name.c_str()));
    }
}

void dump_solution(const int n, const int label) {
    int index = 0;
    const solution* sol = solution_bsearch(n, index);
    if (sol == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "SOLUTION %d\n", label);
    std::fprintf(dump_file, "\tunits  mol/kgw\n");
    std::fprintf(dump_file, "\ttemp  %s\n", dump_real("%5.1f", sol->temp_c).c_str());
    std::fprintf(dump_file, "\tpH    %s\n", dump_real("%9.5f", sol->ph).c_str());
    std::fprintf(dump_file, "\tpe    %s\n", dump_real("%9.5f", sol->pe).c_str());
    std::fprintf(dump_file, "\twater %s\n", dump_real("%9.5f", sol->mass_water).c_str());
    // A calculated solution holds element totals in moles; the block gives molalities.
    const double water = sol->mass_water > 0.0 ? sol->mass_water : 1.0;
    for (const analysis_entry& entry : sol->analyses) {
        std::fprintf(dump_file, "\t%-6s", entry.name.c_str());
        std::fprintf(dump_file, " %s\n", dump_real("%13.5e", entry.moles / water).c_str());
    }
}

void dump_mix(const int n, const int label) {
    int index = 0;
    const mix* m = mix_bsearch(n, index);
    if (m == nullptr || dump_file == nullptr) {
        return;
    }
    for (const mix_component& c : m->components) {
        dump_solution(c.equilibrium_solution, c.equilibrium_solution);
    }
    std::fprintf(dump_file, "MIX %d\n", label);
    for (const mix_component& c : m->components) {
        std::fprintf(dump_file, "\t%d\t%s\n", c.equilibrium_solution,
                     dump_real("%13.5e", c.fraction).c_str());
    }
}

void dump_reaction(const int n, const int label) {
    int index = 0;
    const irreversible_reaction* r = irreversible_reaction_bsearch(n, index);
    if (r == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "REACTION %d\n", label);
    for (const name_coefficient& reactant : r->reactants) {
        std::fprintf(dump_file, "\t%-15s%s\n", reactant.name.c_str(),
                     dump_real("%15.6e", reactant.coef).c_str());
    }
    // The block is written without units: amounts go out in moles so that reading it back
    // adds the same amounts.
    const double factor = mole_factor(r->units);
    if (r->step_count < 0 && !r->steps.empty()) {
        std::fprintf(dump_file, "\t%s in %d step",
                     dump_real("%15.6e", r->steps[0] * factor).c_str(), -r->step_count);
    } else {
        for (const double amount : r->steps) {
            std::fprintf(dump_file, "%s", dump_real("%15.6e", amount * factor).c_str());
        }
    }
    std::fprintf(dump_file, "\n");
}

void dump_kinetics(const int n, const int label) {
    int index = 0;
    const kinetics* k = kinetics_bsearch(n, index);
    if (k == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "KINETICS  %d\n", label);
    for (const kinetic_reactant& r : k->reactants) {
        std::fprintf(dump_file, "%-15s\n", r.rate_name.c_str());
        std::fprintf(dump_file, "\t-formula ");
        for (const name_coefficient& f : r.formula) {
            std::fprintf(dump_file, "   %s  %s", f.name.c_str(),
                         dump_real("%12.3e", f.coef).c_str());
        }
        std::fprintf(dump_file, "\n");
        std::fprintf(dump_file, "\t-m   %s\n", dump_real("%15.6e", r.m).c_str());
        std::fprintf(dump_file, "\t-m0  %s\n", dump_real("%15.6e", r.m0).c_str());
        std::fprintf(dump_file, "\t-tol %s\n", dump_real("%15.2e", r.tol).c_str());
        // Numbers and words are kept in two lists, each in its order: the line gives both.
        if (!r.numeric_parameters.empty() || !r.string_parameters.empty()) {
            std::fprintf(dump_file, "\t-parm");
            for (const double p : r.numeric_parameters) {
                std::fprintf(dump_file, "%s", dump_real("%15.6e", p).c_str());
            }
            for (const std::string& word : r.string_parameters) {
                std::fprintf(dump_file, " %s", word.c_str());
            }
            std::fprintf(dump_file, "\n");
        }
    }
    // The time steps, in seconds as held. A block read without -steps holds the reader's
    // single step of 1 s, which reading the dump without -steps gives back as well: the dump
    // then says no more than the user did.
    const bool reader_default = k->step_count == 1 && k->steps.size() == 1 && k->steps[0] == 1.0;
    if (!k->steps.empty() && !reader_default) {
        std::fprintf(dump_file, "\t-steps");
        if (k->step_count < 0) {
            std::fprintf(dump_file, "%s in %d steps", dump_real("%15.6e", k->steps[0]).c_str(),
                         -k->step_count);
        } else {
            for (const double step : k->steps) {
                std::fprintf(dump_file, "%s", dump_real("%15.6e", step).c_str());
            }
        }
        std::fprintf(dump_file, "\n");
    }
    std::fprintf(dump_file, "\t-step_divide   %s\n", dump_real("%15.6e", k->step_divide).c_str());
}

void dump_pp_assemblage(const int n, const int label) {
    int index = 0;
    const pp_assemblage* pp = pp_assemblage_bsearch(n, index);
    if (pp == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "EQUILIBRIUM_PHASES %d\n", label);
    for (const pure_phase& p : pp->phases) {
        std::fprintf(dump_file, "\t%-15s%s", p.name.c_str(), dump_real("%15.6e", p.si).c_str());
        if (p.alternative_formula) {
            std::fprintf(dump_file, "\t%-15s%s", p.alternative_formula->c_str(),
                         dump_real("%15.6e", p.moles).c_str());
        } else {
            std::fprintf(dump_file, "%s", dump_real("%15.6e", p.moles).c_str());
        }
        // Without the word the phase would be read back as one that may also precipitate.
        if (p.dissolve_only) {
            std::fprintf(dump_file, "\tdissolve_only");
        }
        std::fprintf(dump_file, "\n");
    }
}

void dump_exchange(const int n, const int label) {
    int index = 0;
    const exchange* ex = exchange_bsearch(n, index);
    if (ex == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "EXCHANGE %d\n", label);
    for (const exchange_component& comp : ex->components) {
        if (comp.tied_phase) {
            std::fprintf(dump_file, "\t%-15s", comp.formula.c_str());
            std::fprintf(dump_file, "\t%-15s%s\n", comp.tied_phase->c_str(),
                         dump_real("%15.6e", comp.sites_per_reactant).c_str());
            continue;
        }
        // Each element of the amount present becomes an exchanger line of its own: read back,
        // the lines add the same element totals to the system.
        for (const elt_list_entry& e : comp.totals) {
            std::fprintf(dump_file, "\t%-15s", e.element->name.c_str());
            std::fprintf(dump_file, "%s", dump_real("%15.6e", e.coef).c_str());
            if (comp.rate_name) {
                std::fprintf(dump_file, "\t%-15s%s", comp.rate_name->c_str(),
                             dump_real("%15.6e", comp.sites_per_reactant).c_str());
            }
            std::fprintf(dump_file, "\n");
        }
    }
    std::fprintf(dump_file, "\t-equil  %d\n", label);
}

void dump_surface(const int n, const int label) {
    int index = 0;
    const surface* surf = surface_bsearch(n, index);
    if (surf == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "SURFACE %d\n", label);
    for (const surface_component& comp : surf->components) {
        if (comp.master == nullptr || comp.master->master_type != type_surf) {
            continue;
        }
        std::fprintf(dump_file, "\t%-13s", comp.formula.c_str());
        if (comp.tied_phase) {
            std::fprintf(dump_file, "\t%-13s  equi  %s", comp.tied_phase->c_str(),
                         dump_real("%13.5e", comp.sites_per_reactant).c_str());
        } else if (comp.rate_name) {
            std::fprintf(dump_file, "\t%-13s  kine  %s", comp.rate_name->c_str(),
                         dump_real("%13.5e", comp.sites_per_reactant).c_str());
        } else {
            std::fprintf(dump_file, "\t%s", dump_real("%13.5e", comp.moles).c_str());
        }
        const bool has_charge =
            comp.charge >= 0 && comp.charge < static_cast<int>(surf->charges.size());
        if (surf->electrostatic && has_charge) {
            const surface_charge& c = surf->charges[static_cast<std::size_t>(comp.charge)];
            std::fprintf(dump_file, " %s", dump_real("%13.5e", c.specific_area).c_str());
            std::fprintf(dump_file, " %s\n", dump_real("%13.5e", c.grams).c_str());
        } else {
            std::fprintf(dump_file, "\n");
        }
    }
    if (surf->diffuse_layer) {
        std::fprintf(dump_file, "\t-diffuse\t%s\n", dump_real("%13.5e", surf->thickness).c_str());
    } else if (!surf->electrostatic) {
        std::fprintf(dump_file, "\t-no_edl\n");
    }
    std::fprintf(dump_file, "\t-equil  %d\n", label);
}

void dump_gas_phase(const int n, const int label) {
    int index = 0;
    const gas_phase* gas = gas_phase_bsearch(n, index);
    if (gas == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "GAS_PHASE  %d\n", label);
    if (gas->gas_phase_type == gas_fixed_volume) {
        std::fprintf(dump_file, "\t-fixed_volume\n");
    }
    std::fprintf(dump_file, "\t-pressure%s\n", dump_real("%15.6e", gas->total_pressure).c_str());
    std::fprintf(dump_file, "\t-volume%s\n", dump_real("%15.6e", gas->volume).c_str());
    // The block reads the temperature in degrees Celsius and each gas's partial pressure in
    // atm; the record holds kelvin and the model the log10 of the pressure.
    std::fprintf(dump_file, "\t-temperature%s\n",
                 dump_real("%15.6e", gas->temperature - 273.15).c_str());
    // Each gas's partial pressure from the moles of this gas phase, p V = n R T, which the
    // block turns back into the same moles.
    for (const gas_component& c : gas->components) {
        const double p =
            gas->volume > 0.0 ? c.moles * 0.0820597 * gas->temperature / gas->volume : 0.0;
        std::fprintf(dump_file, "\t%-15s%s\n", c.name.c_str(), dump_real("%15.6e", p).c_str());
    }
}

namespace {

// The excess-energy parameters of a nonideal solid solution, in the form they were given,
// with the temperature they refer to.
void dump_s_s_parameters(const s_s& ss) {
    const struct {
        int form;
        const char* option;
        int count;
    } forms[] = {
        {s_s_guggenheim, "-gugg_nondimensional", 2},
        {s_s_activity_coefficients, "-activity_coefficients", 4},
        {s_s_distribution_coefficients, "-distribution_coefficients", 4},
        {s_s_miscibility_gap, "-miscibility_gap", 2},
        {s_s_spinodal_gap, "-spinodal_gap", 2},
        {s_s_critical_point, "-critical_point", 2},
        {s_s_alyotropic_point, "-alyotropic_point", 2},
        {s_s_guggenheim_kj, "-gugg_kj", 2},
        {s_s_thompson, "-thompson", 2},
        {s_s_margules, "-margules", 2},
    };
    const bool ideal =
        ss.parameter_form == s_s_guggenheim && ss.parameters[0] == 0.0 && ss.parameters[1] == 0.0;
    if (ideal) {
        return;
    }
    for (const auto& f : forms) {
        if (f.form != ss.parameter_form) {
            continue;
        }
        std::fprintf(dump_file, "\t\t-tempk %.17g\n", ss.parameter_temperature);
        std::fprintf(dump_file, "\t\t%s", f.option);
        for (int i = 0; i < f.count; ++i) {
            std::fprintf(dump_file, " %.17g", ss.parameters[static_cast<std::size_t>(i)]);
        }
        std::fprintf(dump_file, "\n");
    }
}

}  // namespace

void dump_s_s_assemblage(const int n, const int label) {
    int index = 0;
    const s_s_assemblage* a = s_s_assemblage_bsearch(n, index);
    if (a == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "SOLID_SOLUTIONS  %d\n", label);
    for (const s_s& ss : a->solid_solutions) {
        std::fprintf(dump_file, "\t%-15s\n", ss.name.c_str());
        for (const s_s_component& c : ss.components) {
            std::fprintf(dump_file, "\t\t-comp\t%-15s%s\n", c.name.c_str(),
                         dump_real("%15.6e", c.moles).c_str());
        }
        dump_s_s_parameters(ss);
    }
}

}  // namespace vorlian
