// The inverse problem of one definition: mixing fractions, phase and redox transfers and
// the adjustments (epsilons) of every datum, with mass, water, charge and alkalinity
// balances as equalities and the uncertainties as bounds; and the driver of the calculation.
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "chemistry/chemistry.h"
#include "inverse/inverse.h"
#include "messages/messages.h"
#include "output/output.h"
#include "reactions/reactions.h"
#include "settings/settings.h"
#include "support/support.h"

namespace vorlian {

namespace {

// Weight of an epsilon in the objective, per unit of its uncertainty; 1024 undoes it.
constexpr double objective_weight = 0.0009765625;

// Row-major access with max_col as the stride, so it is meaningful only once setup_inverse has set
// max_col and sized the array. With max_col 19, row 2 and column 3 give element 41. No range is
// checked here: row and col must lie within the sizes chosen in setup_inverse.
double& cell(const int row, const int col) {
    return inv_problem
        .array[static_cast<std::size_t>(row) * static_cast<std::size_t>(inv_problem.max_col) +
               static_cast<std::size_t>(col)];
}

// Zeroes the column in every row built so far.
void zero_column(const int col) {
    // The loop ends at count_rows, so a coefficient written into a row before new_row has claimed
    // it would survive. The calls in setup_inverse come after the balance rows have been claimed.
    // A column cleared this way drops out of the balances, and its adjustment can no longer alter
    // any of them.
    for (int r = 0; r < inv_problem.count_rows; ++r) {
        cell(r, col) = 0.0;
    }
}

// Claims the next row and returns its index; only the name is written, because the array was
// zeroed when it was sized. Rows are therefore numbered purely by the order of the calls, and
// setup_inverse relies on that order to match the row offsets it computes beforehand.
int new_row(const std::string& name) {
    const int r = inv_problem.count_rows++;
    inv_problem.row_name[static_cast<std::size_t>(r)] = name;
    return r;
}

// Loads the element totals of `sol` into the master species' totals; the alkalinity
// master gets the solution's total alkalinity.
void load_solution_totals(const solution& sol, master* alkalinity) {
    // Clearing comes first because the master table is shared by all solutions: an element absent
    // from this one would otherwise keep the total of the solution loaded before it.
    for (const auto& m : master_table) {
        m->total = 0.0;
    }
    for (const analysis_entry& a : sol.analyses) {
        if (master* m = master_find(a.name)) {
            m->total = a.moles;
        }
    }
    // Set after the loop, so that it replaces whatever an alkalinity entry among the analyses may
    // have put there.
    if (alkalinity != nullptr) {
        alkalinity->total = sol.total_alkalinity;
    }
}

// The master species of a reaction token for the balance rows: a valence state first.
master* token_master(const reaction_token& t) {
    // The result can be null in two ways, a token without a species or a species with neither kind
    // of master. The callers in setup_inverse report both as an error.
    if (t.species == nullptr) {
        return nullptr;
    }
    return t.species->secondary_master != nullptr ? t.species->secondary_master
                                                  : t.species->primary_master;
}

// Row of the master species of a reaction token, -1 to skip it. H+ is not balanced; water
// goes to the water row when the phases' water counts.
int token_row(const struct inverse& inv, const master* m,
              const std::unordered_map<const master*, int>& master_row) {
    // H+ and water are recognised by their species and handled before the map lookup, so a balance
    // on either would not be reached through this function. Any other master without a balance
    // also gives -1, and the callers then leave its coefficient out.
    if (m->species == hplus_species) {
        return -1;
    }
    if (m->species == water_species) {
        return inv.mineral_water ? inv_problem.row_fract : -1;
    }
    const auto found = master_row.find(m);
    return found != master_row.end() ? found->second : -1;
}

// Matches on the first three letters of the element name and returns the first hit in table order,
// or null when there is none. Callers compare masters with this pointer, and a null result turns
// off the alkalinity handling.
master* find_alkalinity_master() {
    for (const auto& m : master_table) {
        if (m->element != nullptr && m->element->name.compare(0, 3, "Alk") == 0) {
            return m.get();
        }
    }
    return nullptr;
}

}  // namespace

// Estimates, for each solution, how total alkalinity responds to pH and to C(4), by central
// differences. Copies of the solution are shifted up and down by the stated uncertainty, speciated
// again, and their alkalinities subtracted. The results go into dalk_dph and dalk_dc, which
// setup_inverse later uses as coefficients of the dAlk rows. A derivative stays zero when its
// uncertainty is zero. The temporary copies take the numbers -5 to -2 and are overwritten from one
// solution to the next.
void compute_alkalinity_derivatives(struct inverse& inv) {
    const std::size_t s_count = inv.solutions.size();
    inv.dalk_dph.assign(s_count, 0.0);
    inv.dalk_dc.assign(s_count, 0.0);
    const master* carbon =
        carbonate_species != nullptr ? carbonate_species->secondary_master : nullptr;
    // Stays -1 when C(4) has no balance; there is then no uncertainty to take a carbon step from,
    // and dalk_dc remains zero.
    int carbon_balance = -1;
    for (std::size_t i = 0; i < inv.balances.size(); ++i) {
        if (carbon != nullptr && inv.balances[i].master == carbon) {
            carbon_balance = static_cast<int>(i);
        }
    }
    for (std::size_t k = 0; k < s_count; ++k) {
        int index = 0;
        const solution* sol = solution_bsearch(inv.solutions[k], index);
        if (sol == nullptr) {
            report_error(
                format_message("Solution %d for inverse modeling not found.", inv.solutions[k]),
                true);
        }
        double carbon_moles = 0.0;
        for (const analysis_entry& a : sol->analyses) {
            if (carbon != nullptr && a.name == carbon->element->name) {
                carbon_moles = a.moles;
            }
        }
        double dc = 0.0;
        if (carbon_balance >= 0) {
            const double u =
                inv.balances[static_cast<std::size_t>(carbon_balance)].uncertainties[k];
            // The sign of an uncertainty selects its meaning: negative is an absolute amount,
            // positive a fraction of the concentration. With u = 0.05 and 0.002 mol of carbon in 1
            // kg of water the step is 0.0001; with u = -0.0003 it is 0.0003.
            if (u < 0.0) {
                dc = -u;
            } else if (u > 0.0) {
                dc = u * (carbon_moles / sol->mass_water);
            }
        }
        const double dph = inv.ph_uncertainty[k];
        struct perturbation {
            int number;       // temporary solution number
            double ph_shift;  // added to pH
            double c_shift;   // added to the C(4) molality
        };
        // The pH pair is made even if dph is zero, in which case both copies are equal and the
        // guard before the division leaves the derivative at zero. The carbon pair is added only
        // for a non-zero step.
        std::vector<perturbation> copies = {{-5, dph, 0.0}, {-4, -dph, 0.0}};
        if (dc != 0.0) {
            copies.push_back({-3, 0.0, dc});
            copies.push_back({-2, 0.0, -dc});
        }
        // From here on the work goes by number: each copy is looked up again after
        // solution_duplicate, so no solution pointer is held across a call that adds to the
        // solutions.
        const int source_number = sol->user_number;
        for (const perturbation& p : copies) {
            solution_duplicate(source_number, p.number);
            int copy_index = 0;
            solution* copy = solution_bsearch(p.number, copy_index);
            // The copy has to be speciated anew, since its stored alkalinity still belongs to the
            // unshifted source. Its number range is cut down to the single temporary number.
            copy->newly_defined = true;
            copy->user_number_end = p.number;
            copy->ph += p.ph_shift;
            copy->units = "Mol/kgw";
            std::vector<analysis_entry> entries;
            for (analysis_entry a : copy->analyses) {
                // Alkalinity follows from the carbon and pH; giving it as well would
                // over-determine the speciation.
                if (a.name.compare(0, 3, "Alk") == 0) {
                    continue;
                }
                // The stored moles are turned into a molality to agree with the unit set on the
                // copy: 0.002 mol in 0.5 kg of water becomes 0.004. The carbon shift is a molality
                // too, so it can be added directly afterwards.
                a.value = a.moles / copy->mass_water;
                a.units = "Mol/kgw";
                if (carbon != nullptr && a.name == carbon->element->name) {
                    a.value += p.c_shift;
                }
                entries.push_back(a);
            }
            copy->analyses = entries;
        }
        // Printing is switched off around the speciation, because the perturbed copies are only a
        // means to the derivatives and their results do not belong in the output.
        const int saved_pr_all = pr_all;
        pr_all = 0;
        calculate_initial_solutions(false);
        pr_all = saved_pr_all;
        const auto alkalinity_of = [](const int n) {
            int i = 0;
            const solution* s = solution_bsearch(n, i);
            return s != nullptr ? s->total_alkalinity : 0.0;
        };
        // The two copies lie 2 x dph apart, hence the divisor. With dph = 0.05 and alkalinities of
        // 0.00212 and 0.00208 the slope is 0.00004 / 0.1 = 0.0004 per pH unit.
        if (dph != 0.0) {
            inv.dalk_dph[k] = (alkalinity_of(-5) - alkalinity_of(-4)) / (2.0 * dph);
        }
        // The guard does more than avoid a division by zero: without a carbon step, numbers -3 and
        // -2 were not written for this solution and may still hold the copies of an earlier one.
        if (dc != 0.0) {
            inv.dalk_dc[k] = (alkalinity_of(-3) - alkalinity_of(-2)) / (2.0 * dc);
        }
        if (debug_inverse) {
            std::fprintf(output_file, "dAlk/dph = %e\tdAlk/dC = %e\n", inv.dalk_dph[k],
                         inv.dalk_dc[k]);
        }
    }
}

// Fills the shared inv_problem with the matrix for one definition. Columns are the unknowns,
// followed by the right-hand side at count_unknowns; rows are the objective, then the equalities,
// then the inequalities. The order is strict: derivatives and isotope unknowns first, because they
// supply coefficients and sizes, then the offsets, then the rows in the order of those offsets. An
// adjustment is already multiplied by its solution's mixing fraction, which keeps balances and
// bounds linear. Adding a kind of row or column means changing the offsets, max_row and the order
// of the new_row calls together.
void setup_inverse(struct inverse& inv) {
    inverse_problem& p = inv_problem;
    p.toler = inv.tolerance;
    {
        // Status and punch output are silenced while the perturbed solutions are calculated, and
        // restored to the caller's settings afterwards.
        const int saved_status = pr.status;
        const int saved_punch = pr.punch;
        pr.status = 0;
        pr.punch = 0;
        compute_alkalinity_derivatives(inv);
        pr.status = saved_status;
        pr.punch = saved_punch;
    }
    // Set again after the derivatives, since the initial-solution calculation they run is a
    // different kind of calculation and may leave another state behind.
    program_state = inverse;
    // The list lives in the shared problem, so it is emptied even when this definition has no
    // isotopes; a leftover would enlarge u_count and add columns that do not belong here.
    p.isotope_unknowns.clear();
    if (!inv.isotopes.empty()) {
        build_isotope_unknowns(inv);
        if (input_error_count > 0) {
            report_error("Stopping because of input errors.", true);
        }
        check_isotope_data(inv);
        if (input_error_count > 0) {
            report_error("Stopping because of input errors.", true);
        }
    }
    const int s_count = static_cast<int>(inv.solutions.size());
    const int e_count = static_cast<int>(inv.balances.size());
    const int p_count = static_cast<int>(inv.phases.size());
    const int r_count = inv.redox_count;
    const int u_count = static_cast<int>(p.isotope_unknowns.size());
    const int i_count = static_cast<int>(inv.isotopes.size());
    // Columns run: solutions, phases, redox transfers, balance epsilons, pH epsilons, water,
    // solution isotopes, phase isotopes. With 2 solutions, 3 phases, 1 redox transfer, 4 balances
    // and no isotopes, col_phases is 2, col_redox 5, col_epsilon 6, col_ph 14, col_water 16 and
    // count_unknowns 17. That last index is the right-hand side, and max_col is 19.
    p.col_phases = s_count;
    p.col_redox = s_count + p_count;
    p.col_epsilon = p.col_redox + r_count;
    p.col_ph = p.col_epsilon + e_count * s_count;
    p.col_water = p.col_ph + s_count;
    p.col_isotopes = p.col_water + 1;
    p.col_phase_isotopes = p.col_isotopes + u_count * s_count;
    p.count_unknowns = p.col_phase_isotopes + p_count * i_count;
    p.max_col = p.count_unknowns + 2;
    // One objective row per epsilon column, so row_mb equals count_unknowns - col_epsilon: in the
    // example above (0 + 4 + 1) x 2 + 0 + 1 = 11 = 17 - 6. This is why the objective row of an
    // adjustment is found as its column minus col_epsilon.
    p.row_mb = (u_count + e_count + 1) * s_count + p_count * i_count + 1;
    p.row_fract = p.row_mb + e_count;
    p.row_charge = p.row_fract + 2;
    p.row_carbon = p.row_charge + s_count;
    p.row_isotopes = p.row_carbon + s_count;
    p.row_epsilon = p.row_isotopes + i_count;
    // Upper limit on the rows, counting two bounds for every adjustment. The example gives 7 + 4 +
    // 17 x 2 = 45, while at most 43 rows are built: 11 objective, 10 equality and 22 bound rows.
    // Adjustments without bounds leave more of it unused.
    const int max_row =
        (3 * p_count + 1) * i_count + 7 + e_count + (3 * (e_count + u_count) + 5) * s_count;
    // Assigning zeros both sizes the matrix and wipes the previous problem, so the code below
    // needs to write only the non-zero coefficients. It also lets coefficients be stored in rows
    // that new_row has not claimed yet.
    p.array.assign(static_cast<std::size_t>(max_row) * static_cast<std::size_t>(p.max_col), 0.0);
    p.col_name.assign(static_cast<std::size_t>(p.max_col), std::string());
    p.row_name.assign(static_cast<std::size_t>(max_row), std::string());
    p.delta.assign(static_cast<std::size_t>(p.max_col), 0.0);
    p.solution.assign(static_cast<std::size_t>(p.max_col), 0.0);
    p.range_min.assign(static_cast<std::size_t>(p.max_col), 0.0);
    p.range_max.assign(static_cast<std::size_t>(p.max_col), 0.0);
    p.error = 0.0;
    p.count_rows = 0;
    // The objective rows are claimed first and given a placeholder name; their weights come with
    // the bounds, their full names near the end.
    for (int r = 0; r < p.row_mb; ++r) {
        new_row("optimize");
    }
    std::unordered_map<const master*, int> master_row;
    const auto row_of = [&](const master* m) {
        const auto found = master_row.find(m);
        return found != master_row.end() ? found->second : -1;
    };
    master* alkalinity = find_alkalinity_master();
    const master* electron =
        electron_species != nullptr ? electron_species->primary_master : nullptr;
    int alk_balance = -1;
    int carbon_balance = -1;
    // Exactly row_mb rows exist at this point, so balance i lands on row_mb + i. The map holds the
    // same row for lookups by master, and the two must agree.
    for (int i = 0; i < e_count; ++i) {
        const master* m = inv.balances[static_cast<std::size_t>(i)].master;
        master_row[m] = p.row_mb + i;
        new_row(m->element->name);
        if (m == alkalinity) {
            alk_balance = i;
        }
        if (m->element->name == "C(4)") {
            carbon_balance = i;
        }
    }
    const int alk_row = alk_balance >= 0 ? p.row_mb + alk_balance : -1;
    const auto eps_col = [&](const int i, const int k) { return p.col_epsilon + i * s_count + k; };
    // Charge per mole of a balanced element. Alkalinity counts as -1 per equivalent, and the other
    // masters have their own alkalinity added back so that it is not counted twice: a master of
    // charge -2 and alk 2 contributes 0, one of charge 2 and alk 0 contributes 2. The electron
    // carries none.
    const auto master_charge = [&](const master* m) {
        if (m == electron) {
            return 0.0;
        }
        if (m == alkalinity) {
            return -1.0;
        }
        return (m->species != nullptr ? m->species->charge : 0.0) + m->alk;
    };
    // Solution columns: the totals of the initial solutions count positive, the final one
    // negative, so that each balance row reads "initial mixture + reactions - final = 0".
    for (int k = 0; k < s_count; ++k) {
        int index = 0;
        const solution* sol = solution_bsearch(inv.solutions[static_cast<std::size_t>(k)], index);
        if (sol == nullptr) {
            report_error(format_message("Solution number %d not found.",
                                        inv.solutions[static_cast<std::size_t>(k)]),
                         true);
        }
        p.col_name[static_cast<std::size_t>(k)] = format_message("soln %d", k);
        // Must come before the loop over the masters below, which reads this solution's amounts
        // from their totals.
        load_solution_totals(*sol, alkalinity);
        for (const analysis_entry& a : sol->analyses) {
            const master* m = master_find(a.name);
            if (m != nullptr && m != alkalinity && row_of(m) < 0) {
                report_warning(format_message(
                    "%s is included in solution %d, but is not included as a mass-balance "
                    "constraint.",
                    a.name.c_str(), sol->user_number));
            }
        }
        const double sign = k < s_count - 1 ? 1.0 : -1.0;
        double charge = 0.0;
        for (const auto& m : master_table) {
            const int row = row_of(m.get());
            if (row < 0) {
                continue;
            }
            cell(row, k) = m.get() == electron ? 0.0 : sign * m->total;
            // Charge is summed without the sign used in the balance row, as each charge row
            // concerns one solution alone and does not set the initial ones against the final one.
            charge += master_charge(m.get()) * m->total;
        }
        // An imbalance below the tolerance is taken as zero, so that rounding noise does not have
        // to be cancelled by adjustments.
        if (std::fabs(charge) < p.toler) {
            charge = 0.0;
        }
        // Row row_charge + k is claimed only further down; until then the entry waits in the
        // zeroed matrix, and new_row leaves it untouched.
        cell(p.row_charge + k, k) = charge;
    }
    // Phase columns: moles of each master species released by dissolving one mole.
    for (int j = 0; j < p_count; ++j) {
        const inverse_phase& ip = inv.phases[static_cast<std::size_t>(j)];
        const int col = p.col_phases + j;
        p.col_name[static_cast<std::size_t>(col)] = ip.phase->name;
        // The secondary reaction is preferred because its tokens resolve to valence states such as
        // C(4), which are what the balances may be written for.
        const reaction& rxn = has_reaction(ip.phase->secondary_reaction)
                                  ? ip.phase->secondary_reaction
                                  : ip.phase->reaction;
        // Starts at 1: the leading token is left out, whereas the redox loop further down takes it
        // in.
        for (std::size_t t = 1; t < rxn.token.size(); ++t) {
            const master* m = token_master(rxn.token[t]);
            if (m == nullptr) {
                report_error(format_message("Setup_inverse, reaction for phase, %s.",
                                            ip.phase->name.c_str()),
                             true);
            }
            const int row = token_row(inv, m, master_row);
            if (row < 0) {
                continue;
            }
            // Converts moles of the master species into moles of the element: a species holding 2
            // atoms with token coefficient 1 counts 2. A coefficient that is zero or negative is
            // replaced by 1.
            const double coef = m->element_coef > 0.0 ? m->element_coef : 1.0;
            cell(row, col) = rxn.token[t].coef * coef;
        }
        if (alk_row >= 0) {
            // Alkalinity comes from the whole reaction and not from a token, hence the separate
            // assignment after the token loop.
            cell(alk_row, col) = reaction_alkalinity(rxn);
        }
    }
    // Redox columns: the conversion of one valence state into the element's primary species.
    int redox_col = p.col_redox;
    for (int i = 0; i < e_count; ++i) {
        const master* mb = inv.balances[static_cast<std::size_t>(i)].master;
        // Only balances on a valence state other than the primary one get a redox column; a
        // primary master species is what the others are converted into.
        if (mb->species == nullptr || mb->species->primary_master != nullptr) {
            continue;
        }
        // The number of redox columns was fixed by redox_count when the offsets were computed.
        // Going past it would write into the balance epsilons.
        if (redox_col >= p.col_epsilon) {
            break;
        }
        p.col_name[static_cast<std::size_t>(redox_col)] = mb->element->name;
        const double e = mb->element_coef > 0.0 ? mb->element_coef : 1.0;
        const reaction& rxn = mb->primary_reaction;
        for (std::size_t t = 0; t < rxn.token.size(); ++t) {
            const master* m = token_master(rxn.token[t]);
            if (m == nullptr) {
                report_error(
                    format_message(
                        "Subroutine setup_inverse, element not found, %s.",
                        rxn.token[t].species != nullptr ? rxn.token[t].species->name.c_str() : "?"),
                    true);
            }
            const int row = token_row(inv, m, master_row);
            if (row < 0) {
                continue;
            }
            // Token 0, the valence state itself, keeps its coefficient; the others are divided by
            // the element coefficient so that the column refers to one mole of element. With e =
            // 2, a token coefficient of 3 becomes 1.5.
            cell(row, redox_col) = t == 0 ? rxn.token[t].coef : rxn.token[t].coef / e;
        }
        if (alk_row >= 0) {
            // The alkalinity held by the converted species is taken off that of the reaction,
            // leaving the change caused by the conversion, again per mole of element.
            cell(alk_row, redox_col) = (reaction_alkalinity(rxn) - mb->species->alk) / e;
        }
        ++redox_col;
    }
    // Balance epsilons.
    for (int i = 0; i < e_count; ++i) {
        const master* m = inv.balances[static_cast<std::size_t>(i)].master;
        for (int k = 0; k < s_count; ++k) {
            const int col = eps_col(i, k);
            // The sign follows the solution's own column, so that the balance works on "total +
            // epsilon" for the initial and the final solutions alike. The electron row stays free
            // of adjustments.
            cell(p.row_mb + i, col) = m == electron ? 0.0 : (k < s_count - 1 ? 1.0 : -1.0);
            p.col_name[static_cast<std::size_t>(col)] =
                format_message("%s %d", m->element->name.c_str(), k);
        }
    }
    for (int k = 0; k < s_count; ++k) {
        p.col_name[static_cast<std::size_t>(p.col_ph + k)] = format_message("ph %d", k);
    }
    p.col_name[static_cast<std::size_t>(p.col_water)] = "water";
    // Grouped by solution first and unknown second, the reverse of eps_col, which is grouped by
    // balance first. Mixing up the two orders would attach coefficients to the wrong adjustment.
    const auto iso_col = [&](const int k, const int u) { return p.col_isotopes + k * u_count + u; };
    const auto phase_iso_col = [&](const int j, const int i) {
        return p.col_phase_isotopes + j * i_count + i;
    };
    for (int k = 0; k < s_count; ++k) {
        for (int u = 0; u < u_count; ++u) {
            const isotope_unknown& iu = p.isotope_unknowns[static_cast<std::size_t>(u)];
            p.col_name[static_cast<std::size_t>(iso_col(k, u))] = format_message(
                "%d%s %d", static_cast<int>(iu.isotope_number), iu.element_name.c_str(), k);
        }
    }
    for (int j = 0; j < p_count; ++j) {
        for (int i = 0; i < i_count; ++i) {
            const inverse_isotope& iso = inv.isotopes[static_cast<std::size_t>(i)];
            p.col_name[static_cast<std::size_t>(phase_iso_col(j, i))] = format_message(
                "%d%s %s", static_cast<int>(iso.isotope_number), iso.element_name.c_str(),
                inv.phases[static_cast<std::size_t>(j)].phase->name.c_str());
        }
    }
    // Water: moles of water of each solution, plus the water the phases release.
    new_row("H2O");
    for (int k = 0; k < s_count; ++k) {
        int index = 0;
        const solution* sol = solution_bsearch(inv.solutions[static_cast<std::size_t>(k)], index);
        // Kilograms are converted to moles because the phase columns give their water in moles: 1
        // kg is about 55.5 mol.
        const double moles = sol->mass_water / kg_per_mole_water;
        cell(p.row_fract, k) = k < s_count - 1 ? moles : -moles;
    }
    // Without a water uncertainty the column keeps its zeros, so the water balance cannot be
    // relaxed.
    if (inv.uncertainty_water > 0.0) {
        cell(p.row_fract, p.col_water) = 1.0;
    }
    // Fixes the fraction of the final solution at 1, which sets the scale of the whole model: the
    // other fractions and the transfers are amounts per unit of final solution.
    const int final_row = new_row("fract, final");
    cell(final_row, s_count - 1) = 1.0;
    cell(final_row, p.count_unknowns) = 1.0;
    // Charge: the adjustments must keep every solution's charge balance.
    for (int k = 0; k < s_count; ++k) {
        const int row = new_row(format_message("%s %d", "charge", k));
        for (int i = 0; i < e_count; ++i) {
            cell(row, eps_col(i, k)) =
                master_charge(inv.balances[static_cast<std::size_t>(i)].master);
        }
    }
    // Alkalinity follows the adjustments of pH and carbon.
    for (int k = 0; k < s_count; ++k) {
        const int row = new_row(format_message("%s %d", "dAlk", k));
        const double dph = inv.dalk_dph[static_cast<std::size_t>(k)];
        const double dc = inv.dalk_dc[static_cast<std::size_t>(k)];
        // The row reads dph x eps(pH) + dc x eps(C) - eps(Alk) = 0. With dph = 0.0004 and no
        // carbon change, raising pH by 0.02 raises alkalinity by 0.000008. If both derivatives are
        // zero the row stays empty but is still claimed, so that the isotope rows begin at
        // row_isotopes.
        if (dph != 0.0 || dc != 0.0) {
            cell(row, p.col_ph + k) = dph;
            if (alk_balance >= 0) {
                cell(row, eps_col(alk_balance, k)) = -1.0;
            }
            if (carbon_balance >= 0) {
                cell(row, eps_col(carbon_balance, k)) = dc;
            }
        }
    }
    // Isotope balances: the moles times the ratio (per mil, per cent, ...) of every solution
    // and phase add up, to first order in the adjustments of the moles and of the ratios.
    for (int i = 0; i < i_count; ++i) {
        const inverse_isotope& iso = inv.isotopes[static_cast<std::size_t>(i)];
        // Claimed before the element is checked, so a faulty isotope still occupies its row.
        // Errors are counted and the loop goes on, so that several can be reported before the stop
        // after it.
        const int row = new_row(
            format_message("%d%s", static_cast<int>(iso.isotope_number), iso.element_name.c_str()));
        master* primary = master_find_primary(iso.element_name);
        if (primary == nullptr) {
            report_error(format_message("In isotope calculation: element not defined: %s.",
                                        iso.element_name.c_str()));
            ++input_error_count;
            continue;
        }
        if (!primary->is_primary) {
            report_error(format_message(
                "Isotope mass-balance may only be used for total element concentrations.\n"
                "Secondary species not allowed: %s.",
                iso.element_name.c_str()));
            ++input_error_count;
            continue;
        }
        const bool water_element = primary->element != nullptr &&
                                   (primary->element->name == "H" || primary->element->name == "O");
        for (int k = 0; k < s_count; ++k) {
            int index = 0;
            const solution* sol =
                solution_bsearch(inv.solutions[static_cast<std::size_t>(k)], index);
            const double sign = k < s_count - 1 ? 1.0 : -1.0;
            for (const isotope_entry& e : sol->isotopes) {
                if (e.primary != primary || e.isotope_number != iso.isotope_number) {
                    continue;
                }
                // Accumulates, because one element may have entries for several valence states.
                // For 0.002 mol at a ratio of -10 the term is -0.02, the coefficient of the
                // amount's epsilon is -10 and that of the ratio's epsilon is 0.002; in the final
                // solution the signs are reversed. The product of the two epsilons is dropped.
                cell(row, k) += sign * e.total * e.ratio;
                if (!water_element) {
                    const int b = row_of(e.master);
                    if (b >= 0) {
                        // Subtracting row_mb turns the row found through the map back into the
                        // balance index that eps_col expects.
                        cell(row, eps_col(b - p.row_mb, k)) += sign * e.ratio;
                    }
                }
                for (int u = 0; u < u_count; ++u) {
                    const isotope_unknown& iu = p.isotope_unknowns[static_cast<std::size_t>(u)];
                    if (iu.master == e.master && iu.isotope_number == iso.isotope_number) {
                        cell(row, iso_col(k, u)) += sign * e.total;
                    }
                }
            }
        }
        for (int j = 0; j < p_count; ++j) {
            for (const inverse_phase_isotope& pi :
                 inv.phases[static_cast<std::size_t>(j)].isotopes) {
                if (pi.primary == primary && pi.isotope_number == iso.isotope_number) {
                    // The transfer brings coef x ratio; the phase's ratio adjustment enters with
                    // coef alone, because that unknown is already multiplied by the transfer. The
                    // first matching entry of the phase is used.
                    cell(row, p.col_phases + j) = pi.coef * pi.ratio;
                    cell(row, phase_iso_col(j, i)) = pi.coef;
                    break;
                }
            }
        }
    }
    if (input_error_count > 0) {
        report_error("Stopping because of input errors.", true);
    }
    // Uncertainty bounds: |epsilon| <= uncertainty x fraction.
    for (int k = 0; k < s_count; ++k) {
        for (int i = 0; i < e_count; ++i) {
            const inverse_balance& b = inv.balances[static_cast<std::size_t>(i)];
            if (b.master == electron) {
                continue;
            }
            const int col = eps_col(i, k);
            const double u = b.uncertainties[static_cast<std::size_t>(k)];
            // Read back from the balance row, where the total of the final solution is negative;
            // hence the absolute values below.
            const double total = cell(p.row_mb + i, k);
            const double f = u > 0.0 ? std::fabs(u * total) : -u;
            // A bound of zero or below the tolerance makes the datum exact: its adjustment is
            // removed from the balance, charge and alkalinity rows, and it gets neither a weight
            // nor bounds.
            if (f < p.toler || f == 0.0) {
                zero_column(col);
                continue;
            }
            const std::string& name = b.master->element->name;
            // Dividing by the bound makes adjustments of different size comparable: one that
            // equals f costs 0.0009765625, whatever the element.
            cell(col - p.col_epsilon, col) = objective_weight / f;
            const int plus = new_row(format_message("%s %s", name.c_str(), "eps+"));
            cell(plus, col) = 1.0;
            // Reads epsilon - f x fraction <= 0. With u = 0.05 and a total of 0.002, f is 0.0001,
            // and a fraction of 0.4 allows at most 0.00004.
            cell(plus, k) = -f;
            if (total == 0.0) {
                // Nothing can be taken from a total of zero, so the adjustment is restricted to
                // positive values through delta, and the lower bound is not needed. This happens
                // only with an absolute uncertainty, as a relative one gives f = 0.
                p.delta[static_cast<std::size_t>(col)] = 1.0;
                continue;
            }
            double f2 = f;
            double c = 1.0;
            // After the test above, only f equal to the tolerance gets here. The factor 10
            // multiplies the whole row and so leaves the limit itself unchanged.
            if (f <= p.toler) {
                f2 = p.toler;
                c = 10.0;
            }
            // A concentration cannot be decreased below zero; alkalinity may change sign.
            if (f2 > std::fabs(total) && name.compare(0, 10, "Alkalinity") != 0) {
                // For a total of 0.001 and f = 0.0015 the decrease is limited to 0.001 plus the
                // tolerance, while the increase may still reach 0.0015.
                f2 = std::fabs(total) + p.toler;
            }
            const int minus = new_row(format_message("%s %s", name.c_str(), "eps-"));
            cell(minus, col) = -c;
            cell(minus, k) = -f2 * c;
        }
    }
    if (inv.has_carbon) {
        for (int k = 0; k < s_count; ++k) {
            const double u = inv.ph_uncertainty[static_cast<std::size_t>(k)];
            const int col = p.col_ph + k;
            if (u <= 0.0) {
                // A pH fixed exactly: its epsilon must stay zero.
                zero_column(col);
                continue;
            }
            // With u = 0.05 and a fraction of 0.4, the two rows below keep the pH epsilon between
            // -0.02 and 0.02. Since it is scaled by the fraction, the change in pH itself is at
            // most 0.05.
            cell(col - p.col_epsilon, col) = objective_weight / u;
            const int plus = new_row(format_message("%s %s", "pH", "eps+"));
            cell(plus, col) = 1.0;
            cell(plus, k) = -u;
            const int minus = new_row(format_message("%s %s", "pH", "eps-"));
            cell(minus, col) = -1.0;
            cell(minus, k) = -u;
        }
    }
    if (inv.uncertainty_water > 0.0) {
        const int plus = new_row(format_message("%s %s", "water", "eps+"));
        cell(plus, p.col_water) = 1.0;
        // The limit stands on the right-hand side as a constant, because the water term belongs to
        // the balance as a whole and not to the fraction of one solution.
        cell(plus, p.count_unknowns) = inv.uncertainty_water;
        const int minus = new_row(format_message("%s %s", "water", "eps-"));
        cell(minus, p.col_water) = -1.0;
        cell(minus, p.count_unknowns) = inv.uncertainty_water;
    }
    // Isotope ratios of the solutions: |epsilon| <= uncertainty x fraction.
    p.row_isotope_bounds = p.count_rows;
    for (int k = 0; k < s_count && u_count > 0; ++k) {
        int index = 0;
        const solution* sol = solution_bsearch(inv.solutions[static_cast<std::size_t>(k)], index);
        for (int u = 0; u < u_count; ++u) {
            const isotope_unknown& iu = p.isotope_unknowns[static_cast<std::size_t>(u)];
            const isotope_entry* entry = nullptr;
            for (const isotope_entry& e : sol->isotopes) {
                if (e.master == iu.master && e.isotope_number == iu.isotope_number) {
                    entry = &e;
                    break;
                }
            }
            // Written as a negated comparison so that a NaN is turned away along with zero and
            // negative values.
            if (entry == nullptr || !(entry->effective_uncertainty > 0.0)) {
                continue;
            }
            const double x = entry->effective_uncertainty;
            const int col = iso_col(k, u);
            cell(col - p.col_epsilon, col) = objective_weight / x;
            const std::string name = format_message("%d%s", static_cast<int>(iu.isotope_number),
                                                    iu.element_name.c_str());
            const int plus = new_row(format_message("%s %s", name.c_str(), "eps+"));
            cell(plus, col) = 1.0;
            cell(plus, k) = -x;
            const int minus = new_row(format_message("%s %s", name.c_str(), "eps-"));
            cell(minus, col) = -1.0;
            cell(minus, k) = -x;
        }
    }
    // Isotope ratios of the phases: the adjustment is bounded by the uncertainty times the
    // phase's transfer, which needs the transfer's sign to be known.
    for (int j = 0; j < p_count && i_count > 0; ++j) {
        const inverse_phase& ip = inv.phases[static_cast<std::size_t>(j)];
        for (const inverse_phase_isotope& pi : ip.isotopes) {
            int i = -1;
            for (int n = 0; n < i_count; ++n) {
                const inverse_isotope& iso = inv.isotopes[static_cast<std::size_t>(n)];
                if (iso.element_name == pi.element_name &&
                    iso.isotope_number == pi.isotope_number) {
                    i = n;
                }
            }
            if (i < 0) {
                break;
            }
            const int col = phase_iso_col(j, i);
            const double x = pi.ratio_uncertainty;
            if (x == 0.0) {
                zero_column(col);
                continue;
            }
            cell(col - p.col_epsilon, col) = objective_weight / x;
            // The bound is x times the size of the transfer, and an absolute value is not linear.
            // Only a known direction lets it be written as plus or minus the transfer.
            if (ip.direction == 0) {
                report_error(format_message(
                    "In isotope calculations, all phases containing isotopes must be "
                    "constrained.\nPhase %s is not constrained.\n",
                    ip.phase->name.c_str()));
                ++input_error_count;
                continue;
            }
            // Makes s_phase x transfer negative or zero in both directions, so the two rows read
            // |epsilon| <= x times the size of the transfer. For a transfer of -0.003 and x = 2,
            // s_phase is 1 and the rows give epsilon <= 0.006 and epsilon >= -0.006.
            const double s_phase = ip.direction < 0 ? 1.0 : -1.0;
            const int pos = new_row(format_message("%s %s", ip.phase->name.c_str(), "iso pos"));
            cell(pos, p.col_phases + j) = s_phase * x;
            cell(pos, col) = s_phase;
            const int neg = new_row(format_message("%s %s", ip.phase->name.c_str(), "iso neg"));
            cell(neg, p.col_phases + j) = s_phase * x;
            cell(neg, col) = -s_phase;
        }
    }
    if (input_error_count > 0) {
        report_error("Stopping because of input errors.", true);
    }
    // Objective row names.
    for (int i = 0; i < e_count; ++i) {
        for (int k = 0; k < s_count; ++k) {
            p.row_name[static_cast<std::size_t>(i * s_count + k)] = format_message(
                "%s %s %d", "optimize",
                inv.balances[static_cast<std::size_t>(i)].master->element->name.c_str(),
                inv.solutions[static_cast<std::size_t>(k)]);
        }
    }
    for (int k = 0; k < s_count; ++k) {
        p.row_name[static_cast<std::size_t>(p.col_ph + k - p.col_epsilon)] = format_message(
            "%s %s %d", "optimize", "pH", inv.solutions[static_cast<std::size_t>(k)]);
    }
    p.row_name[static_cast<std::size_t>(p.col_water - p.col_epsilon)] =
        format_message("%s %s", "optimize", "water");
    for (int k = 0; k < s_count; ++k) {
        for (int u = 0; u < u_count; ++u) {
            const isotope_unknown& iu = p.isotope_unknowns[static_cast<std::size_t>(u)];
            p.row_name[static_cast<std::size_t>(iso_col(k, u) - p.col_epsilon)] =
                format_message("%s %d%s %d", "optimize", static_cast<int>(iu.isotope_number),
                               iu.element_name.c_str(), inv.solutions[static_cast<std::size_t>(k)]);
        }
    }
    for (int j = 0; j < p_count; ++j) {
        for (int i = 0; i < i_count; ++i) {
            const inverse_isotope& iso = inv.isotopes[static_cast<std::size_t>(i)];
            p.row_name[static_cast<std::size_t>(phase_iso_col(j, i) - p.col_epsilon)] =
                format_message("%s %s %d%s", "optimize",
                               inv.phases[static_cast<std::size_t>(j)].phase->name.c_str(),
                               static_cast<int>(iso.isotope_number), iso.element_name.c_str());
        }
    }
    // delta holds the sign an unknown is bound to: -1 for a phase with negative direction, 1 for
    // positive, 0 for either. The initial solutions get 1 because a negative mixing fraction has
    // no meaning; the final one is already fixed by its own row.
    for (int j = 0; j < p_count; ++j) {
        const int direction = inv.phases[static_cast<std::size_t>(j)].direction;
        p.delta[static_cast<std::size_t>(p.col_phases + j)] = direction < 0   ? -1.0
                                                              : direction > 0 ? 1.0
                                                                              : 0.0;
    }
    for (int k = 0; k < s_count - 1; ++k) {
        p.delta[static_cast<std::size_t>(k)] = 1.0;
    }
    if (debug_inverse) {
        for (int c = 0; c < p.count_unknowns; ++c) {
            std::fprintf(output_file, "%d\t%s\n", c,
                         p.col_name[static_cast<std::size_t>(c)].c_str());
        }
        for (int r = 0; r < p.count_rows; ++r) {
            std::fprintf(output_file, "%d\t%s\n", r,
                         p.row_name[static_cast<std::size_t>(r)].c_str());
            // Runs up to and including count_unknowns so that the right-hand side is printed too,
            // eight values to a line.
            for (int c = 0; c <= p.count_unknowns; ++c) {
                std::fprintf(output_file, "%11.2e", cell(r, c));
                if ((c + 1) % 8 == 0 || c == p.count_unknowns) {
                    std::fprintf(output_file, "\n");
                }
            }
        }
        std::fprintf(output_file, "row_mb %d\n", p.row_mb);
        std::fprintf(output_file, "row_fract %d\n", p.row_fract);
        std::fprintf(output_file, "row_charge %d\n", p.row_charge);
        std::fprintf(output_file, "row_carbon %d\n", p.row_carbon);
        std::fprintf(output_file, "row_isotopes %d\n", p.row_isotopes);
        std::fprintf(output_file, "row_epsilon %d\n", p.row_epsilon);
        std::fprintf(output_file, "col_phases %d\n", p.col_phases);
        std::fprintf(output_file, "col_redox %d\n", p.col_redox);
        std::fprintf(output_file, "col_epsilon %d\n", p.col_epsilon);
        std::fprintf(output_file, "col_ph %d\n", p.col_ph);
        std::fprintf(output_file, "col_water %d\n", p.col_water);
        std::fprintf(output_file, "col_isotopes %d\n", p.col_isotopes);
        std::fprintf(output_file, "col_phase_isotopes %d\n", p.col_phase_isotopes);
        std::fprintf(output_file, "count_unknowns %d\n", p.count_unknowns);
    }
}

// Works through the definitions still marked as new: set up the problem, write the headings,
// search the models. The headings and the search follow setup_inverse, which fills the shared
// inv_problem. The mark is cleared afterwards, so a later call passes over definitions already
// done. The return value is 1 in every case, including when there was nothing to calculate.
int calculate_inverse_models() {
    program_state = inverse;
    bool first = true;
    for (std::size_t n = 0; n < inverse_list.size(); ++n) {
        struct inverse* inv = inverse_list[n].get();
        if (!inv->newly_defined) {
            continue;
        }
        inverse_in_use = inv;
        status_number = inv->user_number;
        // The heading waits for the first definition that is really new, so nothing is printed
        // when there is none.
        if (first) {
            print_heading("Beginning of inverse modeling calculations.", true);
            show_status(0);
            first = false;
        }
        // Both counters are global and count per definition, so they start again from zero here.
        cl1_calls = 0;
        inverse_models_found = 0;
        // The sum counts: 30 phases with 2 solutions pass, 31 with 2 are refused. A refused
        // definition is also marked as done, so it is not reported again, and the loop goes on
        // with the next one.
        if (inv->phases.size() + inv->solutions.size() > 32) {
            report_error(
                format_message("Inverse modeling %d: at most 32 phases and solutions "
                               "together can be searched.",
                               inv->user_number));
            inv->newly_defined = false;
            continue;
        }
        setup_inverse(*inv);
        // The speciation of the perturbed solutions changed the number on the status line.
        status_number = inv->user_number;
        write_inverse_headings(*inv);
        search_models(*inv);
        // The isotope unknowns belong to this definition alone and are dropped once its search is
        // over.
        inv_problem.isotope_unknowns.clear();
        inv->newly_defined = false;
    }
    inverse_in_use = nullptr;
    return 1;
}

}  // namespace vorlian
