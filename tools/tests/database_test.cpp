// Tests of the default database written from the committed data0 file: redox constants,
// round trip of the fitted expressions, balance, names, corrections, masters, exchange and
// surface data.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "data0/data0.h"
#include "data0/internal.h"

namespace vorlian {
namespace {

constexpr double kelvin = 273.15;

// Path of a file of the source tree.
std::string source_path(const std::string& relative) {
    return std::string(VORLIAN_SOURCE_DIR) + "/" + relative;
}

struct converted_database {
    data0_set data;        // the data0 file as read
    database_model model;  // the conversion
    std::string text;      // the database as written
    std::string message;   // failure message
    bool ok = false;       // conversion succeeded
};

converted_database convert_committed_source() {
    converted_database c;
    std::string source;
    std::string licence;
    if (!read_text_file(source_path("database/source/data0.com.V8.R6"), source) ||
        !read_text_file(source_path("database/source/LICENSE"), licence)) {
        c.message = "cannot read database/source";
        return c;
    }
    c.ok =
        read_data0(source, c.data, c.message) && convert_data0(c.data, licence, c.model, c.message);
    if (c.ok) {
        c.text = write_database(c.model);
    }
    return c;
}

// The conversion is done once per test process.
const converted_database& converted() {
    static const converted_database c = convert_committed_source();
    return c;
}

const data0_entry& data0(const std::string& name) {
    for (const data0_entry& e : converted().data.entries) {
        if (e.name == name) {
            return e;
        }
    }
    static const data0_entry none;
    ADD_FAILURE() << name << " is not in the data0 file";
    return none;
}

// An entry as read back from the written text.
struct written_entry {
    std::string block;                // keyword of the block
    std::string name;                 // species defined, or phase name
    std::string equation;             // the equation line, trimmed
    double log_k = 0.0;               // -log_k
    bool has_expression = false;      // -analytical_expression given
    std::array<double, 5> a{};        // its coefficients
    std::vector<double> table_t;      // -log_k_table temperatures, degrees C
    std::vector<double> table_log_k;  // -log_k_table values
    bool has_range = false;           // -temperature_range given
    double range_low = 0.0;           // its values, degrees C
    double range_high = 0.0;
    std::string gamma;                  // "llnl", "co2" or ""
    double gamma_a = 0.0;               // -llnl_gamma value
    std::vector<std::string> comments;  // comment lines just above the entry
};

std::string trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(" \t", start);
        words.push_back(text.substr(start, end - start));
        pos = end == std::string::npos ? text.size() : end;
    }
    return words;
}

// A small reader of the written database: enough of the input language to get every
// equation with its options.
std::map<std::string, written_entry> read_written(const std::string& text) {
    std::map<std::string, written_entry> entries;
    std::string block;
    written_entry* current = nullptr;
    std::string pending_phase;
    std::vector<std::string> comments;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] == '#') {
            comments.push_back(line);
            continue;
        }
        const std::vector<std::string> words = words_of(line);
        static const std::set<std::string> keywords = {"LLNL_AQUEOUS_MODEL_PARAMETERS",
                                                       "SOLUTION_MASTER_SPECIES",
                                                       "SOLUTION_SPECIES",
                                                       "PHASES",
                                                       "EXCHANGE_MASTER_SPECIES",
                                                       "EXCHANGE_SPECIES",
                                                       "SURFACE_MASTER_SPECIES",
                                                       "SURFACE_SPECIES",
                                                       "END"};
        if (keywords.count(words[0]) != 0) {
            block = words[0];
            current = nullptr;
            comments.clear();
            continue;
        }
        if (words[0][0] == '-' && words[0].size() > 1 && std::isalpha(words[0][1]) != 0) {
            if (current == nullptr) {
                continue;
            }
            if (words[0] == "-log_k") {
                current->log_k = std::strtod(words.at(1).c_str(), nullptr);
            } else if (words[0] == "-analytical_expression") {
                current->has_expression = true;
                for (std::size_t k = 0; k < 5; ++k) {
                    current->a[k] = std::strtod(words.at(k + 1).c_str(), nullptr);
                }
            } else if (words[0] == "-log_k_table") {
                for (std::size_t k = 1; k + 1 < words.size(); k += 2) {
                    current->table_t.push_back(std::strtod(words[k].c_str(), nullptr));
                    current->table_log_k.push_back(std::strtod(words[k + 1].c_str(), nullptr));
                }
            } else if (words[0] == "-temperature_range") {
                current->has_range = true;
                current->range_low = std::strtod(words.at(1).c_str(), nullptr);
                current->range_high = std::strtod(words.at(2).c_str(), nullptr);
            } else if (words[0] == "-llnl_gamma") {
                current->gamma = "llnl";
                current->gamma_a = std::strtod(words.at(1).c_str(), nullptr);
            } else if (words[0] == "-co2_llnl_gamma") {
                current->gamma = "co2";
            }
            continue;
        }
        if (line.find('=') == std::string::npos) {
            if (block == "PHASES") {
                pending_phase = words[0];
            }
            continue;
        }
        written_entry entry;
        entry.block = block;
        entry.equation = line;
        entry.comments = comments;
        comments.clear();
        if (block == "PHASES") {
            entry.name = pending_phase;
        } else if (block.find("_SPECIES") != std::string::npos) {
            entry.name = words_of(line.substr(line.find('=') + 1)).at(0);
        } else {
            continue;
        }
        current = &(entries[block + " " + entry.name] = entry);
    }
    return entries;
}

const std::map<std::string, written_entry>& written() {
    static const std::map<std::string, written_entry> entries = read_written(converted().text);
    return entries;
}

const written_entry* find_written(const std::string& block, const std::string& name) {
    const auto found = written().find(block + " " + name);
    return found == written().end() ? nullptr : &found->second;
}

// log K of a written entry at a temperature, as the program computes it; an entry written with
// its grid is read at the grid temperatures only.
double written_log_k(const written_entry& e, double temperature_c) {
    if (!e.table_t.empty()) {
        for (std::size_t i = 0; i < e.table_t.size(); ++i) {
            if (std::fabs(e.table_t[i] - temperature_c) < 1e-9) {
                return e.table_log_k[i];
            }
        }
        ADD_FAILURE() << e.name << " has no table value at " << temperature_c << " C";
        return NAN;
    }
    if (!e.has_expression) {
        return e.log_k;
    }
    const double t = temperature_c + kelvin;
    return e.a[0] + e.a[1] * t + e.a[2] / t + e.a[3] * std::log10(t) + e.a[4] / (t * t);
}

class DefaultDatabase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(converted().ok) << converted().message; }
};

// A grid built by hand from data0 grids: sum of factor * grid of the named entry, plus
// factor_eh * the eh reaction 2 H2O = O2(g) + 4 H+ + 4 e-.
struct recipe_part {
    const char* data0_name;  // "" for the eh reaction
    double factor;
};

log_k_grid combine(const std::vector<recipe_part>& parts) {
    log_k_grid grid{};
    for (const recipe_part& p : parts) {
        const log_k_grid& source = std::string(p.data0_name).empty() ? converted().data.eh_log_k
                                                                     : data0(p.data0_name).log_k;
        for (std::size_t i = 0; i < grid_size; ++i) {
            grid[i] += p.factor * source[i];
        }
    }
    return grid;
}

TEST_F(DefaultDatabase, WritesRedoxHalfReactionsWithTheirConstants) {
    struct redox_case {
        const char* species;
        const char* equation;
        double log_k_25;                  // the expected value at 25 C, 3 decimals
        std::vector<recipe_part> recipe;  // the same reaction from data0 grids
    };
    const redox_case cases[] = {
        // Fe+3 + 0.5 H2O = Fe+2 + H+ + 0.25 O2(g) reversed, plus a quarter of the eh
        // reaction: 7.7654 - 83.1049/4 = -13.0108.
        {"Fe+3", "Fe+2 = Fe+3 + e-", -13.011, {{"Fe+++", -1.0}, {"", 0.25}}},
        // The eh reaction with O2(g) = O2(aq): -83.1049 - 2.8983 = -86.0032.
        {"O2", "2H2O = O2 + 4H+ + 4e-", -86.003, {{"", 1.0}, {"O2(aq)", -1.0}}},
        // HS- + 2 O2(g) = H+ + SO4-2 reversed, plus twice O2(g) + 4 H+ + 4 e- = 2 H2O:
        // -132.5203 + 2 * 83.1049 = 33.6895.
        {"HS-", "SO4-2 + 9H+ + 8e- = HS- + 4H2O", 33.690, {{"HS-", -1.0}, {"", -2.0}}},
    };
    for (const redox_case& c : cases) {
        SCOPED_TRACE(c.species);
        const written_entry* e = find_written("SOLUTION_SPECIES", c.species);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.equation, e->equation);
        // The constants are quoted to three decimals (33.6895 rounds to 33.690).
        EXPECT_NEAR(c.log_k_25, written_log_k(*e, 25.0), 5e-4 + 1e-9);
        const log_k_grid expected = combine(c.recipe);
        for (std::size_t i = 0; i < grid_size; ++i) {
            const double tc = converted().data.temperatures[i];
            // The round-trip tolerances: 1e-4 at 25 C, 0.03 elsewhere.
            EXPECT_NEAR(expected[i], written_log_k(*e, tc), i == 1 ? 1e-4 : 0.03) << tc;
        }
    }
}

TEST_F(DefaultDatabase, RewritesReactionsInMasterSpecies) {
    struct rewrite_case {
        const char* block;
        const char* name;
        const char* equation;
        std::vector<recipe_part> recipe;  // log K of the equation from data0 grids
    };
    const rewrite_case cases[] = {
        // CaCO3 + H+ = Ca+2 + HCO3- minus CO3-2 + H+ = HCO3-.
        {"PHASES", "Calcite", "CaCO3 = Ca+2 + CO3-2", {{"Calcite", 1.0}, {"CO3--", -1.0}}},
        // Both dissolve to H+ + HCO3- with a water.
        {"PHASES", "CO2(g)", "CO2 = CO2", {{"CO2(g)", 1.0}, {"CO2(aq)", -1.0}}},
        {"PHASES", "Gypsum", "CaSO4:2H2O = Ca+2 + SO4-2 + 2H2O", {{"Gypsum", 1.0}}},
        {"SOLUTION_SPECIES", "NH3", "NH4+ = NH3 + H+", {{"NH4+", 1.0}}},
        {"SOLUTION_SPECIES", "OH-", "H2O = OH- + H+", {{"OH-", -1.0}}},
        {"SOLUTION_SPECIES", "CO2", "CO3-2 + 2H+ = CO2 + H2O", {{"CO3--", 1.0}, {"CO2(aq)", -1.0}}},
        {"SOLUTION_SPECIES", "FeCl+2", "Cl- + Fe+3 = FeCl+2", {{"FeCl++", -1.0}}},
        // Species of the added valence states, written in their master species as data0
        // writes them (the reverse of the data0 dissociation).
        {"SOLUTION_SPECIES", "HSO3-", "SO3-2 + H+ = HSO3-", {{"HSO3-", -1.0}}},
        {"SOLUTION_SPECIES", "HN3", "N3- + H+ = HN3", {{"HN3(aq)", -1.0}}},
        {"SOLUTION_SPECIES", "S5O6-2", "2.5S2O3-2 + 3H+ = S5O6-2 + 1.5H2O", {{"S5O6--", -1.0}}},
        {"SOLUTION_SPECIES", "CdN3+", "Cd+2 + N3- = CdN3+", {{"CdN3+", -1.0}}},
        {"SOLUTION_SPECIES", "ZnClO4+", "ClO4- + Zn+2 = ZnClO4+", {{"ZnClO4+", -1.0}}},
    };
    for (const rewrite_case& c : cases) {
        SCOPED_TRACE(c.name);
        const written_entry* e = find_written(c.block, c.name);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.equation, e->equation);
        const log_k_grid expected = combine(c.recipe);
        for (std::size_t i = 0; i < grid_size; ++i) {
            const double tc = converted().data.temperatures[i];
            if (!is_missing(expected[i])) {
                EXPECT_NEAR(expected[i], written_log_k(*e, tc), i == 1 ? 1e-4 : 0.03) << tc;
            }
        }
    }
}

// The average oxidation number of the element other than H and O in a formula, with H +1 and
// O -2 (of O in a formula of H and O only), worked out from the formula itself.
double oxidation_number_of(const std::string& formula, std::string& element) {
    linear_sum composition;
    double charge = 0.0;
    std::string message;
    EXPECT_TRUE(parse_formula(formula, composition, charge, message)) << message;
    double sum = charge;
    double atoms = 0.0;
    element = "O";
    for (const auto& [name, count] : composition) {
        if (name == "H") {
            sum -= count;
        } else if (name == "O") {
            sum += 2.0 * count;
        } else {
            element = name;
            atoms = count;
        }
    }
    if (atoms == 0.0) {
        return (charge - composition["H"]) / composition["O"];
    }
    return sum / atoms;
}

TEST_F(DefaultDatabase, GivesEverySpeciesWithElectronsAValenceStateOfItsOwn) {
    const database_model& model = converted().model;
    std::map<std::string, const database_master*> state_of;  // master species -> line
    std::set<std::string> elements;
    for (const database_master& m : model.masters) {
        EXPECT_TRUE(elements.insert(m.element).second) << m.element << " twice";
        if (m.element.find('(') != std::string::npos) {
            state_of[m.species] = &m;
        }
    }
    // Every aqueous species whose reaction holds electrons is the master species of a valence
    // state (then its reaction is that of the state against the primary master species).
    int with_electrons = 0;
    for (const database_entry& e : model.species) {
        for (const term& t : e.terms) {
            if (t.name == "e-") {
                ++with_electrons;
                EXPECT_EQ(1u, state_of.count(e.name)) << e.name << " has e- but no valence state";
            }
        }
    }
    // The 20 valence states of the fixed table whose species is not a primary master (H(0),
    // O(0), Fe(3), HS-, NO2-, ...) and the 30 added ones other than Cl(-1), Br(-1), P(5),
    // B(3) and Pb(2); the 57 species that needed a state share them by oxidation number.
    EXPECT_EQ(50, with_electrons);
    // Each added state is named by the oxidation number of its master species.
    int added = 0;
    for (const database_master& m : model.masters) {
        if (!m.added) {
            continue;
        }
        ++added;
        SCOPED_TRACE(m.element);
        std::string element;
        const double value = oxidation_number_of(m.species, element);
        EXPECT_EQ(element, m.element.substr(0, m.element.find('(')));
        EXPECT_NEAR(value, std::strtod(m.element.c_str() + element.size() + 1, nullptr), 5e-5);
        EXPECT_NE(std::string::npos, converted().text.find("#     " + m.element + " "))
            << "not listed in the header";
    }
    EXPECT_EQ(35, added);
    // Minerals keep the fixed masters: MnO2 dissolves to Mn+2 with electrons, not to Mn+2 and
    // MnO4-2; a gas dissolves into the aqueous species of its formula.
    EXPECT_EQ("MnO2 + 4H+ + 2e- = Mn+2 + 2H2O", find_written("PHASES", "Pyrolusite")->equation);
    EXPECT_EQ("SO2 = SO2", find_written("PHASES", "SO2(g)")->equation);
}

// Every written entry gives log K within 0.001 of its data0 grid at every grid temperature with
// data (0.01 is the requirement; the converter writes the grid itself wherever its expression
// misses by more than 0.001), and an entry written with its grid lists exactly those values,
// in two parts.
TEST_F(DefaultDatabase, EveryEntryReproducesItsGrid) {
    const database_model& model = converted().model;
    double worst = 0.0;
    int tables = 0;
    for (const auto* list : {&model.species, &model.phases}) {
        for (const database_entry& entry : *list) {
            const std::string block = list == &model.species ? "SOLUTION_SPECIES" : "PHASES";
            const written_entry* e = find_written(block, entry.name);
            ASSERT_NE(nullptr, e) << entry.name;
            SCOPED_TRACE(entry.name);
            std::size_t points = 0;
            for (std::size_t i = 0; i < grid_size; ++i) {
                if (is_missing(entry.log_k[i])) {
                    continue;
                }
                ++points;
                const double tc = model.temperatures[i];
                const double r = std::fabs(written_log_k(*e, tc) - entry.log_k[i]);
                // 25 C is held by the fit and the table; 1e-4 is the round-trip requirement.
                EXPECT_LE(r, i == 1 ? 1e-4 : 1e-3 + 1e-9) << tc;
                if (e->table_t.empty()) {
                    worst = std::max(worst, r);
                }
            }
            if (!e->table_t.empty()) {
                ++tables;
                // Two parts, 0.01 to 100 C and 100 to 300 C, which both hold the 100 C value.
                const bool both_parts =
                    !is_missing(entry.log_k[3]) &&
                    (!is_missing(entry.log_k[2]) || !is_missing(entry.log_k[1]));
                EXPECT_EQ(points + (both_parts ? 1 : 0), e->table_t.size());
                EXPECT_FALSE(e->has_expression);
            }
        }
    }
    RecordProperty("worst_expression_round_trip", std::to_string(worst));
    RecordProperty("entries_with_tables", std::to_string(tables));
    EXPECT_EQ(model.counts.tables, tables);
    EXPECT_NEAR(model.worst_round_trip, worst, 1e-9);
    // The entry that no expression could follow: Antigorite missed by 0.20.
    EXPECT_FALSE(find_written("PHASES", "Antigorite")->table_t.empty());
}

// Entries with data in one part of the grid only (0.01 to 100 C, or 100 to 300 C) carry that
// part as their temperature range; the others hold everywhere.
TEST_F(DefaultDatabase, WritesTheTemperatureRangeOfPartialGrids) {
    struct range_case {
        const char* block;
        const char* name;
        bool has_range;
        double low;   // degrees C
        double high;  // degrees C
    };
    const range_case cases[] = {
        // data0 values at 25 C only.
        {"SOLUTION_SPECIES", "Fe(OH)3", true, 0.0, 100.0},
        {"SOLUTION_SPECIES", "NaSO4-", true, 0.0, 100.0},
        {"SOLUTION_SPECIES", "AlF2+", true, 0.0, 100.0},
        {"SOLUTION_SPECIES", "Al13O4(OH)24+7", true, 0.0, 100.0},
        {"PHASES", "Manganite", true, 0.0, 100.0},
        // Values from 0.01 to 200 C reach into the upper part: no range.
        {"SOLUTION_SPECIES", "MgSO4", false, 0.0, 0.0},
        {"PHASES", "Tridymite", false, 0.0, 0.0},
        // Complete grids.
        {"SOLUTION_SPECIES", "CO2", false, 0.0, 0.0},
        {"PHASES", "Calcite", false, 0.0, 0.0},
        // Master species hold everywhere, and so do the published exchange and surface
        // constants, given at 25 C.
        {"SOLUTION_SPECIES", "Fe+3", false, 0.0, 0.0},
        {"EXCHANGE_SPECIES", "CaX2", false, 0.0, 0.0},
        {"SURFACE_SPECIES", "Hfo_wOH2+", false, 0.0, 0.0},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        const written_entry* e = find_written(c.block, c.name);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.has_range, e->has_range);
        if (c.has_range) {
            EXPECT_DOUBLE_EQ(c.low, e->range_low);
            EXPECT_DOUBLE_EQ(c.high, e->range_high);
        }
    }
    EXPECT_EQ(381, converted().model.counts.ranges);
}

// Composition and charge of a species name; e- has charge -1 and no elements.
void add_species(const std::string& term_text, double side, linear_sum& sum, double& charge) {
    std::size_t digits = 0;
    while (digits < term_text.size() &&
           (std::isdigit(static_cast<unsigned char>(term_text[digits])) != 0 ||
            term_text[digits] == '.')) {
        ++digits;
    }
    const double coef =
        digits == 0 ? 1.0 : std::strtod(term_text.substr(0, digits).c_str(), nullptr);
    const std::string name = term_text.substr(digits);
    if (name == "e-") {
        charge -= side * coef;
        return;
    }
    linear_sum composition;
    double z = 0.0;
    std::string message;
    ASSERT_TRUE(parse_formula(name, composition, z, message)) << message;
    for (const auto& [element, count] : composition) {
        sum[element] += side * coef * count;
    }
    charge += side * coef * z;
}

TEST_F(DefaultDatabase, EveryEquationBalances) {
    int checked = 0;
    for (const auto& [key, e] : written()) {
        SCOPED_TRACE(key);
        linear_sum sum;
        double charge = 0.0;
        double side = 1.0;
        for (const std::string& word : words_of(e.equation)) {
            if (word == "+") {
                continue;
            }
            if (word == "=") {
                side = -1.0;
                continue;
            }
            add_species(word, side, sum, charge);
        }
        for (const auto& [element, count] : sum) {
            // The reader of the database accepts 1e-9.
            EXPECT_NEAR(0.0, count, 1e-9) << element;
        }
        EXPECT_NEAR(0.0, charge, 1e-9);
        ++checked;
    }
    const conversion_counts& n = converted().model.counts;
    EXPECT_EQ(n.species + n.phases + n.exchange_species + n.surface_species, checked);
}

TEST_F(DefaultDatabase, KeepsInorganicSpeciesUnderFormulaNames) {
    for (const char* name :
         {"CO2", "HCO3-", "CO3-2", "CH4", "H3AsO3", "Al13O4(OH)24+7", "(UO2)3(CO3)6-6", "NH3",
          "CaCO3", "OH-", "H2S", "B(OH)3", "PO4-3", "H2SiO4-2", "S2O3-2"}) {
        EXPECT_NE(nullptr, find_written("SOLUTION_SPECIES", name)) << name;
    }
    // data0 names, organic species (with cyanide, thiocyanate and CO), and the methane chain.
    for (const char* name : {"CO2(aq)", "Fe+++", "Acetate", "CH3COO-", "Urea", "CO(NH2)2", "CN-",
                             "SCN-", "CO", "C2H6", "Ethane", "HCN"}) {
        EXPECT_EQ(nullptr, find_written("SOLUTION_SPECIES", name)) << name;
    }
    for (const auto& [key, e] : written()) {
        EXPECT_EQ(std::string::npos, e.name.find("(aq)")) << key;
        if (e.block != "SOLUTION_SPECIES") {
            continue;
        }
        // Every aqueous species has the b-dot option except H2O and e-; the neutral gases
        // take the CO2 expression.
        const bool special = e.name == "H2O" || e.name == "e-";
        EXPECT_EQ(special, e.gamma.empty()) << key;
        const bool co2_like = e.name == "CO2" || e.name == "O2" || e.name == "H2";
        EXPECT_EQ(co2_like, e.gamma == "co2") << key;
    }
    // Diameters from the data0 bdot table: Ca++ 6.0, CO3-- 4.5 angstrom.
    EXPECT_DOUBLE_EQ(6.0, find_written("SOLUTION_SPECIES", "Ca+2")->gamma_a);
    EXPECT_DOUBLE_EQ(4.5, find_written("SOLUTION_SPECIES", "CO3-2")->gamma_a);
}

TEST_F(DefaultDatabase, KeepsMineralsAndGasesUnderData0Names) {
    struct gas_case {
        const char* name;
        const char* equation;
    };
    const gas_case gases[] = {
        {"CO2(g)", "CO2 = CO2"}, {"O2(g)", "O2 = O2"},    {"H2(g)", "H2 = H2"},
        {"N2(g)", "N2 = N2"},    {"CH4(g)", "CH4 = CH4"}, {"H2S(g)", "H2S = H2S"},
        {"H2O(g)", "H2O = H2O"},
    };
    for (const gas_case& g : gases) {
        const written_entry* e = find_written("PHASES", g.name);
        ASSERT_NE(nullptr, e) << g.name;
        EXPECT_EQ(g.equation, e->equation);
    }
    for (const char* name : {"Calcite", "Gypsum", "Quartz", "Goethite", "Pyrite", "Magnetite",
                             "Kaolinite", "Gibbsite", "Manganite", "Rhodochrosite"}) {
        EXPECT_NE(nullptr, find_written("PHASES", name)) << name;
    }
    // Elemental gases, organic gases, liquids and data0's word names of gases are left out.
    for (const char* name :
         {"Ca(g)", "Cl2(g)", "Chlorine", "Nitrogen", "C2H4(g)", "Quicksilver", "Bromine"}) {
        EXPECT_EQ(nullptr, find_written("PHASES", name)) << name;
    }
    // Manganite has a 25 C value only: -log_k alone.
    EXPECT_FALSE(find_written("PHASES", "Manganite")->has_expression);
    EXPECT_DOUBLE_EQ(data0("Manganite").log_k[1], find_written("PHASES", "Manganite")->log_k);
}

TEST_F(DefaultDatabase, NoDataLineReadsAsAKeyword) {
    // A line whose first word is a keyword in any case starts a new block: USe, a uranium
    // selenide, would read as USE and end the PHASES block.
    const std::vector<std::string>& keywords = language_keywords();
    const std::string& text = converted().text;
    std::size_t start = 0;
    int block_lines = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        const std::vector<std::string> words = words_of(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        std::string lower = words[0];
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (std::find(keywords.begin(), keywords.end(), lower) == keywords.end()) {
            continue;
        }
        // Only the block keywords themselves, written in capitals at the start of a line.
        EXPECT_EQ(line, words[0]);
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) {
            return std::isupper(static_cast<unsigned char>(ch)) != 0 || ch == '_';
        })) << line;
        ++block_lines;
    }
    // LLNL_AQUEOUS_MODEL_PARAMETERS, two SOLUTION blocks, PHASES, two EXCHANGE and two
    // SURFACE blocks, END.
    EXPECT_EQ(9, block_lines);
    const written_entry* selenide = find_written("PHASES", "USe(s)");
    ASSERT_NE(nullptr, selenide);
    EXPECT_EQ("SeU", selenide->equation.substr(0, 3));
}

TEST_F(DefaultDatabase, AppliesTheCorrections) {
    // Witherite: -8.562 at 25 C, the data0 grid moved by the difference times 298.15/T.
    const double data0_25 = data0("Witherite").log_k[1] - data0("CO3--").log_k[1];
    const double data0_100 = data0("Witherite").log_k[3] - data0("CO3--").log_k[3];
    const written_entry* witherite = find_written("PHASES", "Witherite");
    ASSERT_NE(nullptr, witherite);
    EXPECT_EQ("BaCO3 = Ba+2 + CO3-2", witherite->equation);
    EXPECT_NEAR(-8.562, written_log_k(*witherite, 25.0), 1e-4);
    EXPECT_NEAR(data0_100 + (-8.562 - data0_25) * 298.15 / 373.15, written_log_k(*witherite, 100.0),
                0.03);
    EXPECT_FALSE(witherite->comments.empty());

    // Mackinawite: log K = -6.347 + 2848.779/T, written as given.
    const written_entry* mackinawite = find_written("PHASES", "Mackinawite");
    ASSERT_NE(nullptr, mackinawite);
    EXPECT_EQ("FeS + 2H+ = Fe+2 + H2S", mackinawite->equation);
    EXPECT_NEAR(-6.347 + 2848.779 / 298.15, written_log_k(*mackinawite, 25.0), 1e-9);
    EXPECT_NEAR(-6.347 + 2848.779 / 373.15, written_log_k(*mackinawite, 100.0), 1e-9);

    // Hydroxylapatite: the data0.ymp.R5 grid of Ca5(OH)(PO4)3 + 4H+ = 5Ca+2 + 3HPO4-2 + H2O
    // (-8.4110 at 25 C, -15.3187 at 100 C), written with PO4-3: minus 3 log K of
    // PO4-3 + H+ = HPO4-2.
    // The grid is checked here; how closely the expression follows it, with the others.
    const written_entry* apatite = find_written("PHASES", "Hydroxylapatite");
    ASSERT_NE(nullptr, apatite);
    EXPECT_NEAR(-8.4110 - 3.0 * data0("PO4---").log_k[1], written_log_k(*apatite, 25.0), 1e-4);
    const auto entry =
        std::find_if(converted().model.phases.begin(), converted().model.phases.end(),
                     [](const database_entry& e) { return e.name == "Hydroxylapatite"; });
    ASSERT_NE(converted().model.phases.end(), entry);
    EXPECT_NEAR(-15.3187 - 3.0 * data0("PO4---").log_k[3], entry->log_k[3], 1e-9);
    EXPECT_FALSE(apatite->comments.empty());
}

TEST_F(DefaultDatabase, WritesMasterSpeciesModelAndNotices) {
    struct master_case {
        const char* element;
        const char* species;
        double alk;
        const char* gfw_formula;
    };
    const master_case cases[] = {
        {"C", "CO3-2", 2.0, "HCO3"},
        {"C(4)", "CO3-2", 2.0, "HCO3"},
        {"C(-4)", "CH4", 0.0, "CH4"},
        {"N(-3)", "NH4+", 0.0, "N"},
        {"N(5)", "NO3-", 0.0, "N"},
        {"S(-2)", "HS-", 1.0, "S"},
        {"Fe(3)", "Fe+3", 0.0, "Fe"},
        {"O(0)", "O2", 0.0, "O"},
        {"H(0)", "H2", 0.0, "H"},
        {"Alkalinity", "CO3-2", 1.0, "Ca0.5(CO3)0.5"},
        {"P", "PO4-3", 2.0, "P"},
        {"Si", "SiO2", 0.0, "SiO2"},
        // Added valence states; alk counts the protons taken up to the form dominant at
        // pH 4.5: HN3 (pKa 4.70 in data0), HSO3- (pKa 7.2), HClO (pKa 7.5); HS2O3- has
        // pKa 1 or so.
        {"N(-0.3333)", "N3-", 1.0, "N"},
        {"S(2)", "S2O3-2", 0.0, "S"},
        {"S(4)", "SO3-2", 1.0, "S"},
        {"S(2.5)", "S4O6-2", 0.0, "S"},
        {"S(-0.6667)", "S3-2", 0.0, "S"},
        {"Cr(5)", "CrO4-3", 0.0, "Cr"},
        {"Mn(6)", "MnO4-2", 0.0, "Mn"},
        {"Mn(7)", "MnO4-", 0.0, "Mn"},
        {"Cl(1)", "ClO-", 1.0, "Cl"},
        {"Cl(7)", "ClO4-", 0.0, "Cl"},
        {"Pb(4)", "Pb+4", 0.0, "Pb"},
        // The states of primary master species that had none, as their primary lines.
        {"Cl(-1)", "Cl-", 0.0, "Cl"},
        {"P(5)", "PO4-3", 2.0, "P"},
        {"Pb(2)", "Pb+2", 0.0, "Pb"},
    };
    const database_model& model = converted().model;
    for (const master_case& c : cases) {
        SCOPED_TRACE(c.element);
        const auto found =
            std::find_if(model.masters.begin(), model.masters.end(),
                         [&](const database_master& m) { return m.element == c.element; });
        ASSERT_NE(model.masters.end(), found);
        EXPECT_EQ(c.species, found->species);
        EXPECT_DOUBLE_EQ(c.alk, found->alk);
        EXPECT_EQ(c.gfw_formula, found->gfw_formula);
    }
    // Ca0.5(CO3)0.5 = (40.078 + 12.011 + 3 * 15.9994) / 2 with the data0 atomic weights.
    const auto alkalinity =
        std::find_if(model.masters.begin(), model.masters.end(),
                     [](const database_master& m) { return m.element == "Alkalinity"; });
    EXPECT_NEAR(50.0436, alkalinity->element_gfw, 1e-9);
    const std::string& text = converted().text;
    // The LLNL table starts at 0 C so that 0 C lies inside it.
    EXPECT_NE(std::string::npos,
              text.find("LLNL_AQUEOUS_MODEL_PARAMETERS\n-temperatures\n    0.0000   25.0000"));
    EXPECT_NE(std::string::npos, text.find("-debye_huckel_a\n    0.4939    0.5114"));
    EXPECT_NE(std::string::npos, text.find("-co2_coefs\n  -1.0312  0.0012806  255.9  0.4445  "
                                           "-0.001606"));
    for (const char* notice : {"Lawrence Livermore National Laboratory", "BSD 3-Clause",
                               "Redistribution and use in source and binary forms",
                               "doi:10.11578/dc.20210416.44", "Dzombak", "data0.ymp.R5"}) {
        EXPECT_NE(std::string::npos, text.find(notice)) << notice;
    }
}

TEST_F(DefaultDatabase, WritesExchangeAndSurfaceSpecies) {
    const database_model& model = converted().model;
    // 19 published exchange reactions less Rb+ and Cs+; 54 surface reactions less the two of
    // Ag+: the database holds neither element.
    EXPECT_EQ(17u, model.exchange_species.size());
    EXPECT_EQ(52u, model.surface_species.size());
    EXPECT_EQ(4u, model.dropped_surface.size());
    const written_entry* cax2 = find_written("EXCHANGE_SPECIES", "CaX2");
    ASSERT_NE(nullptr, cax2);
    EXPECT_EQ("Ca+2 + 2X- = CaX2", cax2->equation);
    EXPECT_DOUBLE_EQ(0.8, cax2->log_k);
    // The b-dot treatment of exchange species uses the cation's diameter (6.0 for Ca++).
    EXPECT_EQ("llnl", cax2->gamma);
    EXPECT_DOUBLE_EQ(6.0, cax2->gamma_a);
    EXPECT_EQ(nullptr, find_written("EXCHANGE_SPECIES", "RbX"));
    EXPECT_EQ("X- = X-", find_written("EXCHANGE_SPECIES", "X-")->equation);
    const written_entry* arsenite = find_written("SURFACE_SPECIES", "Hfo_wH2AsO3");
    ASSERT_NE(nullptr, arsenite);
    EXPECT_EQ("Hfo_wOH + H3AsO3 = Hfo_wH2AsO3 + H2O", arsenite->equation);
    EXPECT_DOUBLE_EQ(5.41, arsenite->log_k);
    EXPECT_TRUE(arsenite->gamma.empty());
    EXPECT_EQ(nullptr, find_written("SURFACE_SPECIES", "Hfo_sOAg"));
    EXPECT_NE(std::string::npos, converted().text.find("SURFACE_MASTER_SPECIES\n    Hfo_s  "
                                                       "Hfo_sOH\n    Hfo_w  Hfo_wOH\n"));
}

TEST_F(DefaultDatabase, IsTheSameEveryTime) {
    const converted_database again = convert_committed_source();
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_TRUE(again.text == converted().text);
}

// Conversion of altered copies of the data0 file.
std::string altered_source(const std::string& find, const std::string& replace,
                           std::size_t after = 0) {
    std::string text;
    EXPECT_TRUE(read_text_file(source_path("database/source/data0.com.V8.R6"), text));
    const std::size_t at = text.find(find, after);
    EXPECT_NE(std::string::npos, at) << find;
    if (at != std::string::npos) {
        text.replace(at, find.size(), replace);
    }
    return text;
}

TEST(ConvertData0, ReportsWhatTheDatabaseLacks) {
    struct bad_case {
        const char* what;
        std::string text;
        const char* message;
    };
    std::string base;
    ASSERT_TRUE(read_text_file(source_path("database/source/data0.com.V8.R6"), base));
    const std::size_t cacl = base.find("\nCaCl+\n");
    ASSERT_NE(std::string::npos, cacl);
    // NO2- renamed in its name line and its own reaction.
    std::string renamed_no2 = altered_source("\nNO2-\n", "\nNO2x-\n");
    const std::size_t own = renamed_no2.find("-1.0000  NO2-  ", renamed_no2.find("\nNO2x-\n"));
    ASSERT_NE(std::string::npos, own);
    renamed_no2.replace(own, 15, "-1.0000  NO2x- ");
    const bad_case cases[] = {
        {"a master species missing", renamed_no2,
         "the master species NO2- of N(3) is not in the data0 file"},
        {"a name that does not match the composition",
         altered_source("      1.0000 Ca             1.0000 Cl",
                        "      1.0000 Ca             2.0000 Cl", cacl),
         "the name CaCl+ (written CaCl+) does not match its composition and charge"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        data0_set data;
        database_model model;
        std::string message;
        ASSERT_TRUE(read_data0(c.text, data, message)) << message;
        EXPECT_FALSE(convert_data0(data, "", model, message));
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    }
}

}  // namespace
}  // namespace vorlian
