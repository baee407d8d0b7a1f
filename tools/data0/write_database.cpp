// Writer of the converted database in the input language, with its explanatory header.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data0/data0.h"
#include "support/support.h"

namespace vorlian {

namespace {

void add_line(std::string& text, const std::string& line) {
    text += line;
    text += '\n';
}

void add_comment(std::string& text, const std::string& line) {
    std::string comment = line.empty() ? "#" : "# " + line;
    while (comment.back() == ' ') {
        comment.pop_back();
    }
    add_line(text, comment);
}

std::string coefficient_prefix(double coef) {
    const double magnitude = std::fabs(coef);
    if (std::fabs(magnitude - 1.0) < 1e-12) {
        return "";
    }
    return format_number(magnitude, 10);
}

std::string join_side(const std::vector<std::string>& parts) {
    std::string side;
    for (const std::string& part : parts) {
        if (!side.empty()) {
            side += " + ";
        }
        side += part;
    }
    return side;
}

// "Ca+2 + CO3-2 = CaCO3" for a species, "CaCO3 = Ca+2 + CO3-2" for a phase.
std::string equation_text(const database_entry& entry, bool phase) {
    std::vector<std::string> left;
    std::vector<std::string> right;
    if (phase) {
        left.push_back(entry.formula);
    }
    for (const term& t : entry.terms) {
        const std::string part = coefficient_prefix(t.coef) + t.name;
        // Species: positive terms are reactants. Phases: positive terms are products.
        if ((t.coef > 0.0) != phase) {
            left.push_back(part);
        } else {
            right.push_back(part);
        }
    }
    if (!phase) {
        right.insert(right.begin(), entry.name);
    }
    if (left.empty()) {
        left.push_back(entry.name);  // a master species: the identity reaction
    }
    return join_side(left) + " = " + join_side(right);
}

void add_entry(std::string& text, const database_model& model, const database_entry& entry,
               bool phase) {
    for (const std::string& comment : entry.comments) {
        add_comment(text, comment);
    }
    if (phase) {
        add_line(text, entry.name);
    }
    add_line(text, (phase ? "    " : "") + equation_text(entry, phase));
    add_line(text, "    -log_k " + format_log_k(entry.fit.log_k_25));
    if (entry.table) {
        // One part for 0.01 to 100 C, one for 100 to 300 C, each interpolated on its own.
        for (const bool upper : {false, true}) {
            std::string line = "    -log_k_table";
            for (std::size_t i = 0; i < grid_size; ++i) {
                const double t = model.temperatures[i];
                if (!is_missing(entry.log_k[i]) &&
                    (upper ? t >= grid_part_boundary : t <= grid_part_boundary)) {
                    line += " " + format_number(t, 6) + " " + format_log_k(entry.log_k[i]);
                }
            }
            if (line.size() > std::string("    -log_k_table").size()) {
                add_line(text, line);
            }
        }
    } else if (entry.fit.term_count > 1) {
        std::string line = "    -analytical_expression";
        for (const double a : entry.fit.a) {
            line += ' ';
            line += format_coefficient(a);
        }
        add_line(text, line);
    }
    if (entry.has_range) {
        add_line(text, "    -temperature_range " + format_number(entry.range_low, 6) + " " +
                           format_number(entry.range_high, 6));
    }
    if (entry.gamma == gamma_llnl) {
        add_line(text, "    -llnl_gamma " + format_number(entry.gamma_a, 6));
    } else if (entry.gamma == gamma_co2) {
        add_line(text, "    -co2_llnl_gamma");
    }
}

std::string grid_line(const log_k_grid& values, const char* format) {
    std::string line;
    for (const double v : values) {
        line += format_message(format, v);
    }
    return line;
}

// The paragraph on the valence states the converter adds, with the species of each.
void add_valence_states(std::string& text, const database_model& model) {
    const std::vector<std::string> lines = {
        "VALENCE STATES ADDED",
        "  data0 writes some aqueous species from a basis species of another valence and",
        "  electrons (azide from nitrate, thiosulfate from sulfate). A species that no master",
        "  species below writes without electrons is the master species of a valence state of",
        "  its own, named by the average oxidation number of its element (H +1, O -2), rounded",
        "  to four decimals: S(2) thiosulfate, S(4) sulfite, N(-0.3333) azide. Species of the",
        "  same oxidation number and the complexes are written in it. A valence state entered",
        "  in SOLUTION (N(5)) so counts its own species only, and an element entered without",
        "  valence (N) counts all of its states, linked by the pe. An element that had one",
        "  master species also gets the valence state of that species (Cl(-1) for Cl-), as every",
        "  redox element needs. Phases stay written in the other master species: a mineral",
        "  whose reaction needs electrons takes them from the redox couple of the water it",
        "  meets. The states added, each with the other species of its oxidation number:",
    };
    for (const std::string& line : lines) {
        add_comment(text, line);
    }
    std::vector<std::string> primary_species;
    for (const database_master& m : model.masters) {
        if (m.primary) {
            primary_species.push_back(m.species);
        }
    }
    for (const database_master& m : model.masters) {
        if (!m.added) {
            continue;
        }
        std::string line = format_message("    %-12s %s", m.element.c_str(), m.species.c_str());
        if (std::find(primary_species.begin(), primary_species.end(), m.species) !=
            primary_species.end()) {
            add_comment(text, line + " (the primary master species)");
            continue;
        }
        for (const database_entry& e : model.species) {
            bool same_state = !e.terms.empty() && e.name != m.species;
            bool names_master = false;
            for (const term& t : e.terms) {
                names_master = names_master || t.name == m.species;
                same_state =
                    same_state && (t.name == m.species || t.name == "H+" || t.name == "H2O");
            }
            if (same_state && names_master) {
                line += ", " + e.name;
            }
        }
        add_comment(text, line);
    }
    add_comment(text, "");
}

void add_header(std::string& text, const database_model& model) {
    const conversion_counts& n = model.counts;
    const std::vector<std::string> lines = {
        "vorlian.dat: the default thermodynamic database of VORLIAN.",
        "",
        "Generated by tools/data0_convert from database/source/" + model.source_title +
            "; do not edit it by",
        "hand. Change the converter or its tables, then regenerate it with the build target",
        "regenerate_database; a test checks that the committed file is what the converter writes.",
        "",
        "SOURCES",
        "  " + model.source_title +
            ", the LLNL \"composite\" data file (GEMBOCHS.V2, 1996) of EQ3/6",
        "    V8.0a: aqueous species, minerals and gases with log K on 0.01-300 C, the hard-core",
        "    diameters, the Debye-Hueckel and b-dot tables. Wolery, T. J., and USDOE, EQ3/6 A",
        "    Software Package for Geochemical Modeling, December 13, 2010,",
        "    doi:10.11578/dc.20210416.44. Lawrence Livermore National Laboratory; BSD 3-Clause",
        "    licence, reproduced at the end of this header.",
        "  data0.ymp.R5 (Wolery and Jove Colon 2007, ANL-WIS-GS-000003 REV 01): Hydroxylapatite.",
        "  Witherite: measured solubility of synthetic witherite (Geochimica et Cosmochimica Acta",
        "    1986). Mackinawite: published solubility study of synthetic mackinawite.",
        "  Cation exchange: Gaines-Thomas selectivity coefficients relative to Na+, the usual",
        "    central values of the soil and groundwater literature compiled in standard",
        "    geochemistry textbooks.",
        "  Hydrous ferric oxide: Dzombak, D.A. and Morel, F.M.M. (1990) Surface Complexation",
        "    Modeling: Hydrous Ferric Oxide. Wiley, New York. Intrinsic constants at 25 C for the",
        "    diffuse double layer model; 600 m2/g, 0.005 mol strong and 0.2 mol weak sites per",
        "    mol Fe, 89 g/mol Fe(OH)3.",
        "",
        format_message("TEMPERATURE RANGE: %g to %g C. The data0 grid is 0.01, 25, 60 and 100 C at "
                       "1.0132 bar and",
                       model.temperature_min, model.temperature_max),
        "  150, 200, 250 and 300 C at the pressure of water saturation. The b-dot tables end",
        "  there, so a calculation outside the range stops.",
        "  The grid has two parts, 0.01 to 100 C at 1.0132 bar and 100 to 300 C at the",
        "  saturation pressure, which the data's own program interpolates each on its own.",
        "  An entry takes part in each part where it has at least one value, so that one with",
        "  data at 25 C alone (Fe(OH)3, NaSO4-, the Al-F complexes, most trace-metal",
        format_message(
            "  complexes: %d entries) holds from 0 to 100 C and is left out above 100 C,",
            n.ranges),
        "  while one whose data end at 200 C (MgSO4) holds to 300 C. These entries carry",
        "  -temperature_range low high (degrees C); the model leaves an entry out at a",
        "  temperature outside its range and says so once per calculation in the log file,",
        "  and a phase left out is not in the saturation-index list. Entries without the",
        "  option hold at every temperature, as do the exchange and surface constants, which",
        "  are given at 25 C and used at all temperatures.",
        "",
        "ACTIVITY MODEL: the b-dot equation of the data, log gamma = -A z^2 sqrt(I)/(1 + a B",
        "  sqrt(I)) + bdot I, with A, B and bdot interpolated in the LLNL_AQUEOUS_MODEL_PARAMETERS",
        "  table and a the hard-core diameter of each species from the data0 bdot table",
        n.default_diameters == 0
            ? std::string("  (-llnl_gamma; every species kept has one). Neutral species have "
                          "gamma 1,")
            : format_message("  (-llnl_gamma; %d species without one have 4.0 angstrom). "
                             "Neutral species have gamma 1,",
                             n.default_diameters),
        "  except CO2, O2 and H2, which take the Drummond (1981) CO2 expression",
        "  (-co2_llnl_gamma).",
        "  Exchange species use the b-dot equation with the diameter of their cation.",
        "",
        "LOG K: every entry has -log_k at 25 C for readers. An entry with data at other",
        "  temperatures has either -analytical_expression A1 A2 A3 A4 A5, log K = A1 + A2 T +",
        "  A3/T + A4 log10(T) + A5/T^2 (T in kelvin), or its grid, -log_k_table T1 logK1 T2",
        "  logK2 ... (degrees C); either then defines log K at all temperatures in place of",
        "  -log_k. The expression is fitted by least squares to the data0 grid of the reaction",
        "  as written, with the 25 C value held exactly (five terms for six or more grid",
        "  values, fewer for partial grids), or by the minimax fit where least squares misses a",
        "  grid value by more than 0.001. It is written only where it reproduces every grid",
        "  value within 0.001, the precision to which log K is quoted:",
        format_message("  %d entries. The other %d with data at more than one grid temperature "
                       "are",
                       n.expressions, n.tables),
        "  written with their grid, in two -log_k_table lines: 0.01 to 100 C and 100 to 300 C.",
        "  log K at a temperature is the polynomial in T through every value of the part that",
        "  holds it (a cubic through 0.01, 25, 60 and 100 C, a quartic through 100 to 300 C),",
        "  or of the nearer part beyond them (values to 200 C: the quadratic through 100, 150",
        "  and 200 C), as the data's own program interpolates the grid; with it the reference",
        "  speciation at 250 C (henleyph) is reproduced to five digits. A misfit of 0.006 in the",
        "  log K of Quartz alone moves its pH by 0.016, which is why expressions that miss by up",
        "  to 0.01, or 0.2 (Antigorite), are not used.",
        format_message("  The largest difference of a written expression from its grid is %.4f "
                       "(%s).",
                       model.worst_round_trip, model.worst_round_trip_entry.c_str()),
        "",
        format_message("CONTENTS: %d elements (with E and Alkalinity), %d master species "
                       "lines,",
                       n.elements, n.masters),
        format_message("  %d aqueous species, %d phases, %d exchange species, %d surface species.",
                       n.species, n.phases, n.exchange_species, n.surface_species),
        "",
        "EDITS TO THE DATA",
        "  1. The LLNL table starts at 0.0 C instead of 0.01 C, so that a calculation at 0 C lies",
        "     inside it; the fits use the true grid temperature 0.01 C.",
        "  2. Names are rewritten as formulas the input language parses: \"(aq)\" removed, charge",
        "     suffixes as +n/-n (Fe+++ is Fe+3, Al13O4(OH)24(7+) is Al13O4(OH)24+7);",
        "     Methane(aq) is CH4 and As(OH)3(aq) is H3AsO3. Gases data0 names by words take",
        "     their formula (Nitrogen is N2(g)). Minerals keep their data0 names, except that",
        "     one reading as a keyword of the language gets \"(s)\" (USe is USe(s), and its",
        "     formula is written SeU).",
        "  3. Reactions are rewritten in the master species below. O2(g) in the redox reactions",
        "     of data0 is replaced through its eh reaction 2 H2O = O2(g) + 4 H+ + 4 e-, so redox",
        "     reactions are written with e-. data0 defines Methane(aq) through Ethane(aq) and",
        "     Acetic_acid(aq); that chain is reduced to carbonate before the organic species are",
        "     dropped. Gases dissolve into the aqueous species of the same formula.",
        "  4. Master species are chosen as users of this language write them, but always as a",
        "     data0 species with data at all grid temperatures, because every species written in",
        "     a master inherits the gaps of its grid: AsO4-3 and H2AsO3- (H3AsO4 and H3AsO3 have",
        "     no values at 250 and 300 C); SiO2 (data0 has no H4SiO4).",
        "  5. Alkalinity of the master species counts the protons taken up at the titration end",
        "     point near pH 4.5, relative to H2CO3, H2PO4-, H2AsO4-, H3AsO3, H2S, HSeO3- and",
        "     HCrO4-; metal cations count 0. Alkalinity is in equivalents of Ca0.5(CO3)0.5.",
        format_message("  6. Dropped: %d organic entries (with CO(aq), cyanide and thiocyanate "
                       "species, whose",
                       n.dropped_organic),
        "     carbon valences have no master species), the liquids, the solid solutions,",
        format_message("     %d gases made of one element other than O2, H2 and N2, %d entries "
                       "without",
                       n.dropped_elemental_gas, n.dropped_no_25c),
        "     a 25 C value, and everything that contains an element without a master species",
        "     below.",
        "  7. Corrections, each commented at its entry: Witherite (25 C value from the literature,",
        "     grid shifted as an error in the free energy of formation), Hydroxylapatite (grid",
        "     of data0.ymp.R5), Mackinawite (added, published expression).",
        "  8. Values kept as in " + model.source_title +
            " although data0.ymp.R5 gives a value more than",
        "     0.3 different at 25 C for the same reaction:",
    };
    for (const std::string& line : lines) {
        add_comment(text, line);
    }
    for (const std::string& line : model.kept_differences) {
        add_comment(text, "       " + line);
    }
    const std::vector<std::string> more = {
        "     data0.ymp.R5 also revises the key data of aluminium, manganese and chromium and",
        "     many complexes, which shifts a few hundred other values by more than 0.3; all of",
        "     them are kept as in " + model.source_title + ".",
        "  9. The surface-complexation constants are tied to the aqueous species in which they",
        "     are written (PO4-3, AsO4-3, H3AsO3, H2SiO4-2, ...). Where the aqueous constants of",
        "     this database differ from those the authors used, the combined log K differs",
        "     slightly. Reactions of elements the database does not hold are left out:",
    };
    for (const std::string& line : more) {
        add_comment(text, line);
    }
    for (const std::string& line : model.dropped_surface) {
        add_comment(text, "       " + line);
    }
    add_comment(text, "");
    add_valence_states(text, model);
    add_comment(text, "LICENCE of the data of " + model.source_title + " and data0.ymp.R5:");
    add_comment(text, "");
    std::size_t start = 0;
    while (start < model.licence.size()) {
        std::size_t end = model.licence.find('\n', start);
        if (end == std::string::npos) {
            end = model.licence.size();
        }
        std::string line = model.licence.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        add_comment(text, "  " + line);
        start = end + 1;
    }
    add_line(text, "");
}

}  // namespace

std::string write_database(const database_model& model) {
    std::string text;
    add_header(text, model);

    add_line(text, "LLNL_AQUEOUS_MODEL_PARAMETERS");
    add_line(text, "-temperatures");
    add_line(text, grid_line(model.llnl_temperatures, "%10.4f"));
    add_comment(text, "Debye-Hueckel A, kg^0.5 mol^-0.5");
    add_line(text, "-debye_huckel_a");
    add_line(text, grid_line(model.dh_a, "%10.4f"));
    add_comment(text, "Debye-Hueckel B, kg^0.5 mol^-0.5 angstrom^-1");
    add_line(text, "-debye_huckel_b");
    add_line(text, grid_line(model.dh_b, "%10.4f"));
    add_line(text, "-bdot");
    add_line(text, grid_line(model.bdot, "%10.4f"));
    add_comment(text, "Drummond (1981) CO2 activity coefficient, c0 c1 c2 c3 c4");
    add_line(text, "-co2_coefs");
    std::string co2;
    for (const double c : model.co2_coefs) {
        co2 += "  " + format_number(c, 8);
    }
    add_line(text, co2);
    add_line(text, "");

    add_line(text, "SOLUTION_MASTER_SPECIES");
    add_comment(text, "element     species      alk  gfw_formula     element_gfw");
    for (const database_master& m : model.masters) {
        std::string line = format_message("%-11s %-12s %4.1f  %-15s", m.element.c_str(),
                                          m.species.c_str(), m.alk, m.gfw_formula.c_str());
        if (m.element == "E") {
            line += " 0.0";
        } else if (m.primary) {
            line += " " + format_number(m.element_gfw, 10);
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        add_line(text, line);
    }
    add_line(text, "");

    add_line(text, "SOLUTION_SPECIES");
    for (const database_entry& e : model.species) {
        add_entry(text, model, e, false);
    }
    add_line(text, "");

    add_line(text, "PHASES");
    for (const database_entry& e : model.phases) {
        add_entry(text, model, e, true);
    }
    add_line(text, "");

    add_line(text, "EXCHANGE_MASTER_SPECIES");
    for (const std::string& line : model.exchange_masters) {
        add_line(text, "    " + line);
    }
    add_line(text, "EXCHANGE_SPECIES");
    for (const database_entry& e : model.exchange_species) {
        add_entry(text, model, e, false);
    }
    add_line(text, "");

    add_line(text, "SURFACE_MASTER_SPECIES");
    for (const std::string& line : model.surface_masters) {
        add_line(text, "    " + line);
    }
    add_line(text, "SURFACE_SPECIES");
    for (const database_entry& e : model.surface_species) {
        add_entry(text, model, e, false);
    }
    add_line(text, "");
    add_line(text, "END");
    return text;
}

}  // namespace vorlian
