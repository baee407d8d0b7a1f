// Thermodynamic records and their stores: elements, species, master species, phases and named
// log K expressions; element lists and reactions; formula and equation parsing; the working
// element list and the working reaction used to build and combine reactions.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlian {

struct element;
struct master;
struct species;
struct phase;
struct unknown;

// Longest species name, charge text, coefficient or number accepted by the formula parser.
constexpr std::size_t max_length = 200;

// Layout of the seven log K numbers of a reaction (and of `log_k_data`).
enum logk_index : int {
    logk_25 = 0,       // log K at 25 degrees Celsius
    logk_delta_h = 1,  // reaction enthalpy, kJ/mol
    logk_a1 = 2,       // analytical expression: constant term
    logk_a2 = 3,       //   times T (kelvin)
    logk_a3 = 4,       //   over T
    logk_a4 = 5,       //   times log10 T
    logk_a5 = 6,       //   over T squared
    logk_count = 7,
};

using logk_values = std::array<double, logk_count>;

// Type codes shared by `species_type`, `master_type` and `phase_type`.
enum thermo_type : int {
    type_aq = 0,        // aqueous species
    type_hplus = 1,     // H+ or H3O+
    type_h2o = 2,       // water
    type_emin = 3,      // the electron, e-
    type_solid = 4,     // a species whose name contains "(s)"; phases defined in PHASES
    type_ex = 5,        // exchange species or master; phase copies of exchange species
    type_surf = 6,      // surface species or master
    type_surf_psi = 7,  // surface potential species or master (name ending in "_psi")
};

// Activity-model codes of a species (`activity_model`); the exchange codes
// (`exchange_activity_model`) use 1, 2 and 7 with the same meaning, anything else meaning
// the equivalent fraction alone.
enum activity_model_code : int {
    activity_model_b_mu = 0,         // log gamma = b mu (neutral species)
    activity_model_davies = 1,       // Davies equation
    activity_model_dh = 2,           // extended Debye-Hueckel with a and b
    activity_model_ideal = 3,        // log gamma = 0
    activity_model_exchange = 4,     // exchange species: see the exchange code
    activity_model_ideal_other = 5,  // log gamma = 0
    activity_model_surface = 6,      // surface species: site fraction
    activity_model_llnl = 7,         // b-dot model with temperature tables
    activity_model_co2_llnl = 8,     // CO2 model with temperature tables
    activity_model_water = 9,        // water
};

// Kinds of Pitzer interaction parameters (`pitzer_parameter::kind`), each with the number of
// species it joins.
enum pitzer_kind : int {
    pitzer_beta0 = 0,   // cation-anion, beta(0)
    pitzer_beta1 = 1,   // cation-anion, beta(1)
    pitzer_beta2 = 2,   // cation-anion, beta(2)
    pitzer_cphi = 3,    // cation-anion, C-phi
    pitzer_alpha = 4,   // cation-anion, alpha1 and alpha2 of beta(1) and beta(2)
    pitzer_theta = 5,   // two cations or two anions, theta
    pitzer_psi = 6,     // two cations and an anion, or two anions and a cation, psi
    pitzer_lambda = 7,  // neutral species with an ion or a neutral species, lambda
    pitzer_zeta = 8,    // neutral species, cation and anion, zeta
    pitzer_kind_count = 9,
};

// Five-term temperature function of a Pitzer parameter, the form of the log K expression:
// p(T) = a1 + a2 T + a3 / T + a4 log10(T) + a5 / T^2, T in kelvin. A parameter given as one
// number has a1 only.
using pitzer_terms = std::array<double, 5>;

// One line of PITZER_PARAMETERS.
struct pitzer_parameter {
    int kind = pitzer_beta0;           // a pitzer_kind
    std::vector<std::string> species;  // species names with canonical charge, "Ca+2", "CO2"
    pitzer_terms terms{};              // temperature function; for alpha: alpha1, alpha2, 0...
};

// Units in which an enthalpy was written (`delta_h_units`); the value is stored in kJ/mol.
enum delta_h_unit : int {
    delta_h_kcal = 0,
    delta_h_cal = 1,
    delta_h_kjoules = 2,
    delta_h_joules = 3,
};

// One entry of an element composition.
struct elt_list_entry {
    struct element* element = nullptr;  // the element (a store record)
    double coef = 0.0;                  // number of atoms; may be fractional or negative
};

// An element composition: sorted by element name (byte order), each element once, when built
// by elt_list_from_work. An empty list means "not tabulated".
using elt_list = std::vector<elt_list_entry>;

// One species of a stored reaction.
struct reaction_token {
    struct species* species = nullptr;  // the species (a store record)
    double coef = 0.0;                  // stoichiometric coefficient
};

// One part of a log K table: log K at ascending temperatures, through which one polynomial in
// the temperature runs (one -log_k_table option).
struct log_k_table_part {
    std::vector<double> temperature_c;  // ascending, degrees Celsius
    std::vector<double> log_k;          // log10 K at each temperature
};

// log K of a reaction given on tables of temperatures (-log_k_table), for data that no
// analytical expression follows. Each part is interpolated on its own, as the data0 grid is in
// its two parts (0.01 to 100 C at 1 bar, 100 to 300 C at the saturation pressure).
struct log_k_table {
    std::vector<log_k_table_part> parts;  // in the order given, usually ascending
};

// A log K table in the log K of a reaction, with the factor the reaction was added with.
struct log_k_table_term {
    std::shared_ptr<const log_k_table> table;  // shared by every reaction built from it
    double coef = 1.0;                         // factor of the table's log K
};

// The temperatures inside which the data of a species or phase hold (-temperature_range).
// Outside them the entry is left out of the model.
struct temperature_range {
    bool given = false;   // false: the entry holds at every temperature
    double low_c = 0.0;   // lowest temperature, degrees Celsius
    double high_c = 0.0;  // highest temperature, degrees Celsius
};

// Slack on the ends of a temperature range, degrees C: the ranges are written with a few
// digits, the temperature of a calculation may come from a sum of steps.
constexpr double temperature_range_slack = 1e-6;

// True when `tc` (degrees C) lies inside the range, or no range is given.
inline bool inside_range(const temperature_range& r, const double tc) {
    return !r.given ||
           (tc >= r.low_c - temperature_range_slack && tc <= r.high_c + temperature_range_slack);
}

// A stored reaction. Token 0 is the species or phase the reaction defines, with coefficient -1;
// the other tokens are what it is made from, sorted by name when read from an equation.
// An empty token list means "no reaction defined".
struct reaction {
    logk_values logk{};                    // log K at 25 C, delta H (kJ/mol), five analytical terms
    std::vector<log_k_table_term> tables;  // log K tables added to logk (usually none)
    std::vector<reaction_token> token;     // token 0 = the defined entity
};

// A named expression added to the log K data of a species or phase (-add_logk, -add_constant).
struct name_coef {
    std::string name;   // name of the named expression (lower case after the consistency pass)
    double coef = 1.0;  // multiplier of its log K data
};

// Diffuse-layer amounts of one species for one charge record of the surface in use.
struct species_diff_layer {
    int charge_index = 0;             // index of the charge record in the surface in use
    int g_index = 0;                  // index of the g entry of the species' charge in that record
    double g_moles = 0.0;             // excess moles of the species in this diffuse layer
    double g_moles_derivative = 0.0;  // derivative of g_moles for the surface-potential column
    double dx_moles = 0.0;            // derivative term with respect to the potential unknown
    double dh2o_moles = 0.0;          // derivative term with respect to the mass of water
    double dphase_moles = 0.0;        // derivative term with respect to a related pure phase
};

// An element, a valence state such as Fe(3), or a bracketed isotope name such as [13C].
struct element {
    std::string name;                  // element or valence-state name, compared exactly
    struct master* master = nullptr;   // master species of this name (consistency pass)
    struct master* primary = nullptr;  // primary master species of the element part of the name
    double gfw = 0.0;                  // gram formula weight, g/mol; 0 until given
};

// A master species: the species whose activity stands for an element or valence state.
struct master {
    int in_model = 0;            // 0 not in the model, 1 in the model, 2 rewritten through another
    int number = 0;              // position in the sorted master table (consistency pass)
    bool saved_model = false;    // had a positive total in the last recorded model
    int master_type = type_aq;   // type_aq, type_ex, type_surf or type_surf_psi
    bool is_primary = false;     // primary master species of an element (name without valence)
    double element_coef = 0.0;   // atoms of the element in the master species' formula
    double total = 0.0;          // moles of the element or valence state in the calculation
    double element_total = 0.0;  // primary masters: sum of the totals of all masters of the element
    struct element* element = nullptr;  // the element of the same name
    double alk = 0.0;  // alkalinity contribution of one mole of the master species, eq
    double gfw = 0.0;  // gram formula weight for mass concentrations, g/mol
    std::optional<std::string> gfw_source_formula;  // formula from which gfw is computed
    struct unknown* unknown = nullptr;       // unknown of the current model carrying it, or none
    struct species* species = nullptr;       // the species that is the master species
    struct reaction primary_reaction;        // reaction in terms of primary master species
    struct reaction working_reaction;        // the form used by the current model
    struct reaction redox_reaction;          // valence-state combination used by the model setup
    const struct reaction* redox = nullptr;  // redox-couple reaction used when in_model is 2
                                             // (owned by the solver's working couple list)
    // Minor isotope data.
    bool is_isotope = false;                 // the master species is a minor isotope
    double isotope_value = 0.0;              // isotope ratio assigned while expanding solutions
    double isotope_value_uncertainty = 0.0;  // its uncertainty
    bool ratio_set = false;                  // isotope_value has been assigned
};

// An aqueous, exchange or surface species.
struct species {
    std::string name;                           // name with canonical charge (Ca+2, SO4-2, Na+)
    std::optional<std::string> mole_balance;    // formula given with -mole_balance
    struct master* primary_master = nullptr;    // set when it is an element's primary master
    struct master* secondary_master = nullptr;  // set when it is a valence state's master
    double gfw = 0.0;                           // gram formula weight, g/mol
    double charge = 0.0;                        // charge number
    double equivalents = 0.0;     // exchange/surface sites occupied by one mole of the species
    double alk = 0.0;             // alkalinity of one mole, eq (consistency pass)
    double carbon_atoms = 0.0;    // atoms of C in the composition
    double carbonate_coef = 0.0;  // coefficient of the carbonate master in secondary_reaction
    double hydrogen_atoms = 0.0;  // atoms of H (or H+ coefficient of the -mole_balance formula)
    double oxygen_atoms = 0.0;    // atoms of O (or H2O coefficient of the -mole_balance formula)
    double gamma_a = 0.0;         // ion-size parameter a, angstrom
    double gamma_b = 0.0;         // parameter b of the extended Debye-Hueckel equation
    logk_values log_k_data{};     // log K data as read (log K, delta H kJ/mol, analytical terms)
    std::shared_ptr<const log_k_table> log_k_table_data;  // -log_k_table; replaces log_k_data
    temperature_range data_range;              // -temperature_range; not given = everywhere
    int delta_h_units = delta_h_kjoules;       // unit in which delta H was written
    std::vector<name_coef> add_logk;           // named expressions added to the log K data
    int species_type = type_aq;                // a thermo_type code
    int activity_model = activity_model_b_mu;  // an activity_model_code
    int exchange_activity_model = activity_model_ideal;  // exchange species only
    elt_list composition;                         // elements of the formula; empty = not tabulated
    std::optional<elt_list> balance_composition;  // valence-state composition of -mole_balance
    bool check_balance = true;                    // the consistency pass tests the equation
    bool balance_checked = false;        // a consistency pass found the equation balanced; the
                                         // check depends only on the record, so it is not repeated
    struct reaction reaction;            // defining reaction as read; token 0 is this species
    struct reaction secondary_reaction;  // in terms of secondary master species
    struct reaction model_reaction;      // rewritten to species in the current model
    // Working values of a calculation.
    bool in_model = false;           // part of the current model
    double log_act = 0.0;            // log10 activity
    double log_molal = 0.0;          // log10 molality
    double log_gamma = 0.0;          // log10 activity coefficient
    double log_k_t = 0.0;            // log10 K of model_reaction at the calculation temperature
    double moles = 0.0;              // moles in the solution (or on the exchanger or surface)
    double dg = 0.0;                 // moles times d(ln gamma)/d(ionic strength)
    double amount_with_layer = 0.0;  // moles including the diffuse-layer excess
    double amount_with_layer_derivative = 0.0;  // its derivative for the ionic-strength column
    double dh2o_moles = 0.0;  // sum of the diffuse-layer water derivatives over charge records
    std::vector<species_diff_layer> diffuse_layer;  // one entry per charge record in use
};

// A mineral or gas (phase_type 4), or the phase copy of an exchange species (phase_type 5).
struct phase {
    std::string name;          // name as written; found ignoring case
    std::string formula;       // first species of its equation (token 0 as written)
    logk_values log_k_data{};  // log K data as read
    std::shared_ptr<const log_k_table> log_k_table_data;  // -log_k_table; replaces log_k_data
    temperature_range data_range;         // -temperature_range; not given = everywhere
    int delta_h_units = delta_h_kjoules;  // unit in which delta H was written
    std::vector<name_coef> add_logk;      // named expressions added to the log K data
    int phase_type = type_solid;          // type_solid or type_ex
    elt_list composition;                 // elements of the formula
    bool check_balance = true;            // the consistency pass tests the equation
    bool balance_checked = false;         // found balanced by a consistency pass (see species)
    struct reaction reaction;  // dissolution; token 0 stands for the phase (coef -1) and holds
                               // the species of token 1 so that it is never empty
    struct reaction secondary_reaction;  // in terms of secondary master species
    struct reaction model_reaction;      // rewritten to species in the current model
    // Working values of a calculation.
    bool in_model = false;           // part of the current model
    double log_k_t = 0.0;            // log10 K at the calculation temperature
    double working_amount = 0.0;     // moles as a gas component or solid-solution component
    double mole_fraction = 0.0;      // mole fraction in a fixed-pressure gas phase
    double log_mole_fraction = 0.0;  // solid solutions: log10 mole fraction of the component
    double log_lambda = 0.0;         // solid solutions: log10 activity coefficient
    double d_own = 0.0;              // solid solutions: derivative with respect to its own moles
    double d_other = 0.0;            // solid solutions: derivative with respect to the other moles
    // Solver working values (added by the equilibrium solver).
    double partial_pressure = 0.0;  // gas component: partial pressure at the iterate, atm
};

// A named log K expression (NAMED_EXPRESSIONS); XconstantX adds a constant to log K.
struct logk {
    std::string name;                     // lower-case name
    logk_values log_k_data{};             // log K at 25 C, delta H kJ/mol, analytical terms
    int delta_h_units = delta_h_kjoules;  // unit in which delta H was written
};

// One token of the working reaction: species known by name, with their charge.
struct work_token {
    std::string name;                   // species name (or phase formula for token 0)
    double z = 0.0;                     // charge
    struct species* species = nullptr;  // the species once known
    double coef = 0.0;                  // coefficient (negative for token 0 of an equation)
};

// The working reaction in which equations are parsed and reactions combined.
struct work_reaction_buffer {
    logk_values logk{};                    // log K data carried along while reactions are added
    std::vector<log_k_table_term> tables;  // log K tables carried along likewise
    std::vector<work_token> token;         // token 0 is the entity being defined
};

// Global state
// Stores: the tables own the records (never moved; sorting reorders pointers only); the maps
// find them by name. All empty at start; XconstantX is entered by init_chemistry_stores.
extern std::vector<std::unique_ptr<element>> element_table;    // sorted by name in consistency
extern std::unordered_map<std::string, element*> element_map;  // exact name -> element
extern std::vector<std::unique_ptr<species>> species_table;    // sorted by name in consistency
extern std::unordered_map<std::string, species*> species_map;  // exact name -> species
extern std::vector<std::unique_ptr<master>> master_table;      // sorted by element name, no case
extern std::unordered_map<std::string, master*> master_map;    // lower-case element name -> master
extern std::vector<std::unique_ptr<phase>> phase_table;        // sorted by name ignoring case
extern std::unordered_map<std::string, phase*> phase_map;      // lower-case name -> phase
extern std::vector<std::unique_ptr<logk>> logk_table;          // named expressions, in input order
extern std::unordered_map<std::string, logk*> logk_map;        // lower-case name -> expression
// Master species taken out of the table by master_remove; kept alive so that no pointer held
// anywhere dangles. Empty at start.
extern std::vector<std::unique_ptr<master>> retired_masters;
// Special species: set by SOLUTION_SPECIES when defined; null at start.
extern species* hplus_species;      // H+
extern species* h3oplus_species;    // H3O+
extern species* electron_species;   // e-
extern species* water_species;      // H2O
extern species* h2_species;         // H2
extern species* o2_species;         // O2
extern species* carbonate_species;  // master species of element C (consistency pass)
// LLNL_AQUEOUS_MODEL_PARAMETERS tables (b-dot activity model); empty until the block is read.
extern std::vector<double> llnl_temperatures;  // table temperatures, degrees Celsius, ascending
extern std::vector<double> llnl_adh;           // Debye-Hueckel A per temperature
extern std::vector<double> llnl_bdh;           // Debye-Hueckel B per temperature
extern std::vector<double> llnl_bdot;          // b-dot per temperature
extern std::vector<double> llnl_co2_coefs;     // the five coefficients of the CO2 model
// PITZER_PARAMETERS (Pitzer activity model); empty, and the model off, until the block is read.
extern std::vector<pitzer_parameter> pitzer_parameters;  // in input order; a later line for the
                                                         // same kind and species replaces one
extern pitzer_terms pitzer_aphi;       // Debye-Hueckel A-phi of the osmotic coefficient
extern bool pitzer_aphi_given;         // -aphi was read; else A-phi follows from the solver's A
extern bool pitzer_defined;            // a PITZER_PARAMETERS block has been read: aqueous species
                                       // take Pitzer activity coefficients
extern bool pitzer_e_theta_on;         // the electrostatic mixing terms are used; true at start
extern bool pitzer_range_given;        // -temperature_range was read
extern double pitzer_temperature_min;  // lowest temperature of the parameters, degrees C; 0
extern double pitzer_temperature_max;  // highest temperature of the parameters, degrees C; 0
// Working buffers of the formula parser and of reaction building; empty at start.
extern elt_list work_elt_list;              // elements appended by get_elts_in_species
extern int paren_depth;                     // parenthesis depth of the formula being parsed; 0
extern work_reaction_buffer work_reaction;  // the working reaction

// Empties every store and the LLNL tables, clears the special species and working buffers, and
// enters the named expression XconstantX with log K 1.0. Every pointer into the stores becomes
// invalid.
void init_chemistry_stores();

// Empties the working buffers of the formula parser and of reaction building only.
void init_chemistry_work();

// Sets the working values of every species, phase and master species (activities, moles,
// model membership, totals, the links into the solver's model) to their start values, as a
// database load leaves them; what the consistency pass derives from the data stays. The
// engine calls it between runs, so that no calculation starts from the last one's values.
void clear_working_values();

// ---- Formula text. Each function takes a cursor `pos` into `text` and advances it.

// Reads one species name with its charge at `pos`: the name part up to '+', '-', '=' or the
// end (a '[' copies up to its ']'), then the charge text. `name` receives the name part with
// the canonical charge (Ca++ gives Ca+2), `charge` the charge number and `length` the length
// of the text consumed. In an equation the sign that starts the next term is left at `pos`
// (Fe+2+2e- gives Fe+2 and leaves +2e-). Returns false after reporting the problem.
bool get_token(const std::string& text, std::size_t& pos, std::string& name, double& charge,
               std::size_t& length);
bool get_token(const std::string& text, std::size_t& pos, std::string& name, double& charge);

// Converts a charge text (+, ++, -2, +2.5, ...) to its number and rewrites the text in
// canonical form: "" for 0, "+"/"-" for +-1, "%+d" for other integers; a non-integer charge
// keeps its text. Returns false (reported) when the text is not a charge.
bool charge_from_string(std::string& text, double& charge);

// Reads the coefficient in front of a species in an equation; 1 when none is written,
// +-1 for a bare sign. Returns false (reported) on an illegal construct.
bool get_coef(const std::string& text, std::size_t& pos, double& coef);

// Reads the count after an element or group (digits and one '.'); 1 when there is none.
// Returns false after an input error has been reported and counted.
bool get_num(const std::string& text, std::size_t& pos, double& value);

// Reads one element name: one character (or a bracketed name) followed by lower-case letters
// and '_'. Returns false when the text is empty (reported) or a bracket is not closed
// (reported and counted as an input error).
bool get_elt(const std::string& text, std::size_t& pos, std::string& name);

// As get_elt, and a following valence in parentheses becomes part of the name: Fe(+3) gives
// Fe(3). Errors are reported and counted as input errors.
bool get_secondary(const std::string& text, std::size_t& pos, std::string& name);

// Appends the elements of the formula at `pos`, each count multiplied by `coef`, to
// work_elt_list, with groups in parentheses and hydrate parts after ':'. Elements are created
// in the element store as met. Stops at '+', '-' or the end. Returns false after reporting
// (some errors are counted as input errors, see the messages); set paren_depth to 0 first.
bool get_elts_in_species(const std::string& text, std::size_t& pos, double coef);

// As get_elts_in_species with valence-qualified element names (Fe(3) is an element).
bool get_secondary_in_species(const std::string& text, std::size_t& pos, double coef);

// Gram formula weight of a formula, g/mol, from the element weights. Returns false when the
// formula does not parse or an element has no positive weight (the caller reports it).
// Clears and uses work_elt_list.
bool formula_gfw(const std::string& formula, double& gfw);

// Parses an equation into work_reaction (white space ignored). With `association` the first
// species after '=' is defined (species: reactants = species); otherwise the first species
// before '=' (phases: phase = products). Token 0 is the defined species; the other tokens are
// sorted by name. `composition` receives the elements of the defined species. Returns false
// after reporting the problem (not counted: the caller counts a parse error).
bool parse_reaction_equation(const std::string& equation, elt_list& composition, bool association);

// Checks work_reaction: token 0 has coefficient -1, charge balances and every element but the
// electron balances. Reports each failure; returns true only when all hold. Uses work_elt_list.
bool check_equation_balance(bool association);

// Validates a redox couple Element(valence)/Element(valence) and rewrites it in place with the
// smaller valence text first (Fe(+3)/Fe(+2) gives Fe(2)/Fe(3)); "pe" in any case becomes "pe".
// Returns false after reporting; only a missing parenthesis is counted (parse_error_count).
bool parse_redox_couple(std::string& text);

// ---- Element lists.

// Appends each entry of `list` to work_elt_list with its coefficient times `factor`.
void elt_list_add_scaled(const elt_list& list, double factor);

// Merges adjacent entries of the same element in (sorted) work_elt_list. An empty list is a
// failure, written to the output file.
bool elt_list_combine();

// Sorts and combines work_elt_list (when not empty) and returns a copy of it.
elt_list elt_list_from_work();

// Sorts work_elt_list by element name, byte order.
void elt_list_sort();

// Coefficient of the element of this exact name in `list`; 0 when absent.
double elt_list_coef(const elt_list& list, const std::string& element_name);

// ---- Reactions.

// True when the reaction has been defined (has tokens).
inline bool has_reaction(const reaction& r) {
    return !r.token.empty();
}

// Coefficient of the species of this name among tokens 1 and after; 0 when absent.
double reaction_coef(const reaction& r, const std::string& species_name);

// ---- The working reaction.

// Empties work_reaction and zeroes its log K data.
void work_reaction_clear();

// Appends `r` scaled by `factor`. Into an empty working reaction the log K data are copied
// unscaled; otherwise factor times each value is added. With `combine`, equal species are
// merged afterwards (work_reaction_combine).
void work_reaction_add(const reaction& r, double factor, bool combine = false);

// Appends `tables`, each with its coefficient times `factor`, to `target`.
void add_log_k_tables(std::vector<log_k_table_term>& target,
                      const std::vector<log_k_table_term>& tables, double factor);

// Sorts tokens 1 and after by name and merges tokens of the same species; a merged token whose
// coefficient is within 1e-5 of zero is dropped.
void work_reaction_combine();

// Copies work_reaction's log K data and its tokens' species and coefficients into `r`.
void work_reaction_store(reaction& r);

// Coefficient of the first token at or after index `first` whose species has this name; 0
// when there is none.
double work_reaction_coef(const std::string& name, std::size_t first);

// Negates the seven log K values of work_reaction.
void work_reaction_negate_logk();

// Sorts tokens 1 and after by name, byte order; token 0 stays.
void work_reaction_sort();

// Makes the token of the named species token 0 and scales the reaction so that it has
// coefficient -1. Returns false when the species is absent: an input error is reported and
// counted and the tokens are listed in the output file.
bool work_reaction_make_first(const std::string& name);

// Multiplies the log K data and every coefficient by `factor`.
void work_reaction_scale(double factor);

// Writes the working reaction to the output file (diagnostic listing).
void work_reaction_print();

// ---- Stores.

// The element of this exact name, created (gfw 0, no masters) when absent. Never null.
element* element_store(const std::string& name);

// The species of this exact name. Absent: a new record. Present and `replace`: the record is
// reset to its defaults in place (pointers to it stay valid and see the new definition).
// Present and not `replace`: returned unchanged. A new or reset record gets `name` and
// `charge`. Never null.
species* species_store(const std::string& name, double charge, bool replace);

// The species of this exact name, or null.
species* species_find(const std::string& name);

// The phase of this name (ignoring case), reset in place when present (a phase is always
// redefined) with `name` set as written; a new record when absent. Never null.
phase* phase_store(const std::string& name);

// The phase of this name ignoring case, or null. `index` receives its position in
// phase_table (-1 when absent). With `report`, a missing phase is reported as an error (not
// counted). Works whether or not the table has been sorted.
phase* phase_find(const std::string& name, int& index, bool report);
phase* phase_find(const std::string& name);

// The named expression of this name; `name` is converted to lower case in place. Absent: a
// new record. Present and `replace`: reset in place. Never null.
logk* logk_store(std::string& name, bool replace);

// The named expression of this name, or null; `name` is converted to lower case in place.
logk* logk_find(std::string& name);

// Makes a master species for this element or valence name (exact), ready to be filled: an
// existing master of exactly this name is reset in place and moved to the end of the table
// (so references to it stay valid); otherwise a new record is appended. Species that named
// the old definition as their master lose that reference. Call only with a fully checked
// input line. Never null.
master* master_define(const std::string& element_name);

// Takes the master species of exactly this element name out of the table and the index, and
// clears every reference to it in elements and species. The record itself is retired, not
// freed. Returns false when there is none.
bool master_remove(const std::string& element_name);

// The master species of this element or valence name, ignoring case, or null. Finds masters
// whether or not the table has been sorted.
master* master_find(const std::string& element_name);

// Names for "did you mean" suggestions: the element and valence-state names of the master
// species, the phase names and the named-expression names, as stored.
std::vector<std::string> master_names();
std::vector<std::string> phase_names();
std::vector<std::string> logk_names();

// The primary master species of the element part of `name` (Fe for Fe(3)), or null after the
// input error "Could not find primary master species for %s." (counted).
master* master_find_primary(const std::string& name);

// The master species of exactly this element name (byte comparison) and its position in
// master_table, or null with index -999.
master* master_find_exact(const std::string& element_name, int& index);

// Sorts the element and species tables by name (byte order), the master table by element name
// and the phase table by name (both ignoring case). Records do not move.
void sort_thermo_tables();

}  // namespace vorlian
