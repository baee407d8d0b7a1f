// Writers that put numbered entities back into the input language: the blocks of the dump
// file and of the failure file "error.inp".
#include <cmath>
#include <cstdio>

#include "chemistry/chemistry.h"
#include "solver/solver.h"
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

// log10 of the partial pressure of a gas in the current model: -log K plus the log
// activities of its dissolved species.
double gas_log_pressure(const phase* p) {
    if (p == nullptr || !p->in_model || p->model_reaction.token.empty()) {
        return -99.99;
    }
    double lp = -p->log_k_t;
    for (std::size_t i = 1; i < p->model_reaction.token.size(); ++i) {
        const reaction_token& t = p->model_reaction.token[i];
        lp += t.coef * t.species->log_act;
    }
    return lp;
}

}  // namespace

void init_transport() {
    dump_file = nullptr;
}

void dump_solution(const int n, const int label) {
    int index = 0;
    const solution* sol = solution_bsearch(n, index);
    if (sol == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "SOLUTION %d\n", label);
    std::fprintf(dump_file, "\tunits  mol/kgw\n");
    std::fprintf(dump_file, "\ttemp  %5.1f\n", sol->temp_c);
    std::fprintf(dump_file, "\tpH    %9.5f\n", sol->ph);
    std::fprintf(dump_file, "\tpe    %9.5f\n", sol->pe);
    std::fprintf(dump_file, "\twater %9.5f\n", sol->mass_water);
    // A calculated solution holds element totals in moles; the block gives molalities.
    const double water = sol->mass_water > 0.0 ? sol->mass_water : 1.0;
    for (const analysis_entry& entry : sol->analyses) {
        std::fprintf(dump_file, "\t%-6s", entry.name.c_str());
        std::fprintf(dump_file, " %13.5e\n", entry.moles / water);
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
        std::fprintf(dump_file, "\t%d\t%13.5e\n", c.equilibrium_solution, c.fraction);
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
        std::fprintf(dump_file, "\t%-15s%15.6e\n", reactant.name.c_str(), reactant.coef);
    }
    // The block is written without units: amounts go out in moles so that reading it back
    // adds the same amounts.
    const double factor = mole_factor(r->units);
    if (r->step_count < 0 && !r->steps.empty()) {
        std::fprintf(dump_file, "\t%15.6e in %d step", r->steps[0] * factor, -r->step_count);
    } else {
        for (const double amount : r->steps) {
            std::fprintf(dump_file, "%15.6e", amount * factor);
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
            std::fprintf(dump_file, "   %s  %12.3e", f.name.c_str(), f.coef);
        }
        std::fprintf(dump_file, "\n");
        std::fprintf(dump_file, "\t-m   %15.6e\n", r.m);
        std::fprintf(dump_file, "\t-m0  %15.6e\n", r.m0);
        std::fprintf(dump_file, "\t-tol %15.2e\n", r.tol);
        if (!r.numeric_parameters.empty()) {
            std::fprintf(dump_file, "\t-parm");
            for (const double p : r.numeric_parameters) {
                std::fprintf(dump_file, "%15.6e", p);
            }
            std::fprintf(dump_file, "\n");
        }
    }
    std::fprintf(dump_file, "\t-step_divide   %15.6e\n", k->step_divide);
}

void dump_pp_assemblage(const int n, const int label) {
    int index = 0;
    const pp_assemblage* pp = pp_assemblage_bsearch(n, index);
    if (pp == nullptr || dump_file == nullptr) {
        return;
    }
    std::fprintf(dump_file, "EQUILIBRIUM_PHASES %d\n", label);
    for (const pure_phase& p : pp->phases) {
        std::fprintf(dump_file, "\t%-15s%15.6e", p.name.c_str(), p.si);
        if (p.alternative_formula) {
            std::fprintf(dump_file, "\t%-15s%15.6e", p.alternative_formula->c_str(), p.moles);
        } else {
            std::fprintf(dump_file, "%15.6e", p.moles);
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
            std::fprintf(dump_file, "\t%-15s%15.6e\n", comp.tied_phase->c_str(),
                         comp.sites_per_reactant);
            continue;
        }
        // Each element of the amount present becomes an exchanger line of its own: read back,
        // the lines add the same element totals to the system.
        for (const elt_list_entry& e : comp.totals) {
            std::fprintf(dump_file, "\t%-15s", e.element->name.c_str());
            std::fprintf(dump_file, "%15.6e", e.coef);
            if (comp.rate_name) {
                std::fprintf(dump_file, "\t%-15s%15.6e", comp.rate_name->c_str(),
                             comp.sites_per_reactant);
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
            std::fprintf(dump_file, "\t%-13s  equi  %13.5e", comp.tied_phase->c_str(),
                         comp.sites_per_reactant);
        } else if (comp.rate_name) {
            std::fprintf(dump_file, "\t%-13s  kine  %13.5e", comp.rate_name->c_str(),
                         comp.sites_per_reactant);
        } else {
            std::fprintf(dump_file, "\t%13.5e", comp.moles);
        }
        const bool has_charge =
            comp.charge >= 0 && comp.charge < static_cast<int>(surf->charges.size());
        if (surf->electrostatic && has_charge) {
            const surface_charge& c = surf->charges[static_cast<std::size_t>(comp.charge)];
            std::fprintf(dump_file, " %13.5e", c.specific_area);
            std::fprintf(dump_file, " %13.5e\n", c.grams);
        } else {
            std::fprintf(dump_file, "\n");
        }
    }
    if (surf->diffuse_layer) {
        std::fprintf(dump_file, "\t-diffuse\t%13.5e\n", surf->thickness);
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
    std::fprintf(dump_file, "\t-pressure%15.6e\n", gas->total_pressure);
    std::fprintf(dump_file, "\t-volume%15.6e\n", gas->volume);
    // The block reads the temperature in degrees Celsius and each gas's partial pressure in
    // atm; the record holds kelvin and the model the log10 of the pressure.
    std::fprintf(dump_file, "\t-temperature%15.6e\n", gas->temperature - 273.15);
    for (const gas_component& c : gas->components) {
        const double log_p = gas_log_pressure(c.phase);
        const double p = log_p > -99.0 ? std::pow(10.0, log_p) : 0.0;
        std::fprintf(dump_file, "\t%-15s%15.6e\n", c.name.c_str(), p);
    }
}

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
            std::fprintf(dump_file, "\t\t-comp\t%-15s%15.6e\n", c.name.c_str(), c.moles);
        }
    }
}

}  // namespace vorlian
