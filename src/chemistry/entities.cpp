// The tables of numbered reactant entities and their operations: find by number, store for a
// reader, copy under a new number, duplicate, expand number ranges, delete and sort.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "chemistry/chemistry.h"
#include "messages/messages.h"
#include "support/support.h"

namespace vorlian {

// Keeps ten global tables of numbered records, each a vector of owning pointers, and runs their
// operations through shared templates. The functions at the end only choose the table, the copy
// rule and the not-found message. Records live on the heap, so a pointer to one survives growth
// and sorting of its table, but not deletion of the record or init_entities. An index goes stale
// as soon as the table is sorted or an earlier record is erased. Storing appends without sorting,
// while duplicating and range expansion sort when an appended number is below the previous last
// one.
std::vector<std::unique_ptr<solution>> solutions;
std::vector<std::unique_ptr<exchange>> exchangers;
std::vector<std::unique_ptr<surface>> surfaces;
std::vector<std::unique_ptr<pp_assemblage>> pp_assemblages;
std::vector<std::unique_ptr<gas_phase>> gas_phases;
std::vector<std::unique_ptr<s_s_assemblage>> s_s_assemblages;
std::vector<std::unique_ptr<kinetics>> kinetics_sets;
std::vector<std::unique_ptr<mix>> mixes;
std::vector<std::unique_ptr<irreversible_reaction>> irreversible_reactions;
std::vector<std::unique_ptr<temperature>> reaction_temperatures;

// Clearing a vector of unique_ptr destroys the records too, so every pointer or reference obtained
// from a table earlier is dangling after this call.
void init_entities() {
    solutions.clear();
    exchangers.clear();
    surfaces.clear();
    pp_assemblages.clear();
    gas_phases.clear();
    s_s_assemblages.clear();
    kinetics_sets.clear();
    mixes.clear();
    irreversible_reactions.clear();
    reaction_temperatures.clear();
}

namespace {

// The operations are the same for all ten tables; these helpers hold them once. Each type
// supplies its copy rule and its not-found message.

template <typename T>
using entity_table = std::vector<std::unique_ptr<T>>;

// Scans from the front, so when a number occurs twice the record stored nearer the front wins. The
// returned pointer is non-owning; the table keeps the record.
template <typename T>
T* search_number(const entity_table<T>& table, const int n, int& index) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i]->user_number == n) {
            index = static_cast<int>(i);
            return table[i].get();
        }
    }
    // A miss overwrites whatever the caller had in `index`, so the value must not be used as a
    // position unless the returned pointer is non-null.
    index = entity_not_found;
    return nullptr;
}

// Binary search by number. The readers append without sorting and some tables (reactions,
// temperatures) are never sorted as a whole, so a miss is confirmed by a linear scan: a record
// that exists is always found, and a hit in a sorted table still costs only log n.
template <typename T>
T* bsearch_number(const entity_table<T>& table, const int n, int& index) {
    // Yields the first record whose number is not below n. With numbers 1, 3, 5, asking for 3
    // gives position 1, asking for 4 gives position 2 (the record 5), and asking for 6 gives
    // end().
    const auto it = std::lower_bound(
        table.begin(), table.end(), n,
        [](const std::unique_ptr<T>& rec, const int number) { return rec->user_number < number; });
    // The end test must come first, since end() cannot be dereferenced. The equality test is
    // needed because bisection stops at the next larger number when n is absent.
    if (it != table.end() && (*it)->user_number == n) {
        index = static_cast<int>(it - table.begin());
        return it->get();
    }
    // The scan also sets `index`, to the position found or to entity_not_found, so both paths
    // leave it in the same state. A true miss therefore costs a pass over the whole table.
    return search_number(table, n, index);
}

// Returns a blank record numbered n for the caller to fill. An existing record is reset at its old
// address and position, so pointers already held to it now see the emptied contents.
template <typename T>
T& store_number(entity_table<T>& table, const int n) {
    int index = 0;
    // By bisection: a result stored per transport cell must not scan the whole table.
    T* rec = bsearch_number(table, n, index);
    // Assigning a fresh T drops all fields of the earlier definition, so nothing from it leaks
    // into the new one.
    if (rec != nullptr) {
        *rec = T{};
    } else {
        // The new record goes to the end whatever its number: storing 3 in a table of 1, 5 leaves
        // 1, 5, 3 until the table is sorted.
        table.push_back(std::make_unique<T>());
        rec = table.back().get();
    }
    // Set after the reset, which would have wiped them. Equal start and end mean a range of one
    // number; a caller that wants a range raises the end and then expands it.
    rec->user_number = n;
    rec->user_number_end = n;
    return *rec;
}

// Only the owning pointers change places. References to records remain valid, but positions
// returned by earlier searches may now name other records.
template <typename T>
void sort_table(entity_table<T>& table) {
    const auto by_number = [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
        return a->user_number < b->user_number;
    };
    // Readers sort after every block; a table already in order (the usual case) costs one
    // pass instead of a sort with its buffer.
    if (std::is_sorted(table.begin(), table.end(), by_number)) {
        return;
    }
    // Stability keeps records with equal numbers in their previous relative order, so a search
    // from the front finds the same one before and after sorting.
    std::stable_sort(table.begin(), table.end(), by_number);
}

// Removes the first record with this number and destroys it. Later records move down one position,
// which keeps the order; a second record with the same number would remain. A missing number gives
// false and no message.
template <typename T>
bool delete_number(entity_table<T>& table, const int n) {
    int index = 0;
    if (search_number(table, n, index) == nullptr) {
        return false;
    }
    table.erase(table.begin() + index);
    return true;
}

// Duplicate (old, new): replace in place when `new_number` exists, else append a copy and
// re-sort when it does not belong at the end. A missing source is an error; `stop` makes it a
// stopping one.
template <typename T>
bool duplicate_number(entity_table<T>& table, const int old_number, const int new_number,
                      void (*copy)(const T&, T&, int), std::string (*not_found)(int),
                      const bool stop) {
    // Decided before any lookup, so duplicating 7 onto 7 returns true without a message even if
    // there is no record 7.
    if (old_number == new_number) {
        return true;
    }
    int index = 0;
    // `index` is only a required output here; both lookups in this function work through the
    // returned pointers.
    const T* source = bsearch_number(table, old_number, index);
    if (source == nullptr) {
        // The error is counted before it is reported, so the count already includes it if
        // reporting does not return.
        ++input_error_count;
        report_error(not_found(old_number), stop);
        return false;
    }
    T* target = bsearch_number(table, new_number, index);
    // Replacing in place leaves the number at that position unchanged, so the table's order is not
    // affected and no sort is needed.
    if (target != nullptr) {
        copy(*source, *target, new_number);
        return true;
    }
    // Records never move, so `source` stays valid while the table grows.
    const int last_number = table.back()->user_number;
    // `last_number` had to be read before this append, because afterwards back() is the new, still
    // unnumbered record. The table cannot be empty here, since `source` was found in it.
    table.push_back(std::make_unique<T>());
    copy(*source, *table.back(), new_number);
    // In a sorted table 1, 3, 8, a new 5 is below 8 and triggers the sort, while a new 9 already
    // stands in the right place. Equality cannot occur, as `new_number` was just found to be
    // absent.
    if (new_number < last_number) {
        sort_table(table);
    }
    return true;
}

// Range expansion: the record keeps its own number and copies go to every further number,
// replacing records of those numbers in place. The numbers present are indexed once and the
// table is sorted at most once, so a range of k numbers costs time proportional to k plus the
// table's size (copying one number at a time would search and re-sort for each).
template <typename T>
bool expand_range(entity_table<T>& table, T& rec, void (*copy)(const T&, T&, int)) {
    // Both bounds are read before the record is reduced to its own number. For example, expanding
    // 2-5 in a table of 2, 4, 9 appends 3, overwrites 4 and appends 5, giving 2, 4, 9, 3, 5, which
    // one sort turns into 2, 3, 4, 5, 9.
    const int first = rec.user_number;
    const int last = rec.user_number_end;
    // Collapsing the range first makes a second call on the same record a no-op. It also happens
    // for a reversed range: 5-3 becomes plain 5 with no copies.
    rec.user_number_end = first;
    if (last <= first) {
        return true;
    }
    std::unordered_map<int, T*> present;
    for (const std::unique_ptr<T>& r : table) {
        // try_emplace keeps the first record seen for a number, so with duplicates the one
        // replaced is the same one a search from the front would find.
        present.try_emplace(r->user_number, r.get());
    }
    // `rec` must be an element of `table`; that is what guarantees a last record to read here.
    const int last_number_before = table.back()->user_number;
    bool appended_before_last = false;
    // long long so that a range ending at INT_MAX cannot overflow the loop counter.
    for (long long n = static_cast<long long>(first) + 1; n <= last; ++n) {
        // The cast cannot lose anything, because n never exceeds `last`, which is itself an int.
        const int number = static_cast<int>(n);
        const auto it = present.find(number);
        if (it != present.end()) {
            copy(rec, *it->second, number);
            continue;
        }
        // Records never move, so `rec` stays valid while the table grows.
        table.push_back(std::make_unique<T>());
        // The new record need not be entered in `present`, since the loop visits each number only
        // once.
        copy(rec, *table.back(), number);
        // Appended numbers rise among themselves, so only a number below the old last one can
        // break the order. In the example 3 < 9 sets the flag; with an old last number of 2 it
        // would stay false.
        appended_before_last = appended_before_last || number < last_number_before;
    }
    if (appended_before_last) {
        sort_table(table);
    }
    return true;
}

// Passes the search result through unchanged, so a lookup can be wrapped in a single expression.
// Unlike duplicate_number it does not raise input_error_count.
template <typename T>
T* report_missing(T* rec, const bool print, const int n, std::string (*not_found)(int)) {
    if (rec == nullptr && print) {
        report_error(not_found(n));
    }
    return rec;
}

// Not-found messages of the ten types.
std::string solution_not_found(const int n) {
    // These builders are handed over as function pointers, so the text is formatted only when a
    // lookup has actually failed.
    return format_message("Solution %d not found.", n);
}
std::string exchange_not_found(const int n) {
    return format_message("Exchange %d not found.", n);
}
std::string surface_not_found(const int n) {
    return format_message("Surface %d not found.", n);
}
std::string pp_assemblage_not_found(const int n) {
    return format_message("Pp_Assemblage %d not found.", n);
}
std::string gas_phase_not_found(const int n) {
    return format_message("Gas_Phase %d not found.", n);
}
std::string s_s_assemblage_not_found(const int n) {
    return format_message("S_S_Assemblage %d not found.", n);
}
std::string kinetics_not_found(const int n) {
    return format_message("Kinetics %d not found.", n);
}
std::string mix_not_found(const int n) {
    return format_message("Mix %d not found.", n);
}
std::string irreversible_reaction_not_found(const int n) {
    return format_message("Irreversible reaction %d not found.", n);
}
std::string temperature_not_found(const int n) {
    return format_message("Temperature %d not found.", n);
}

// Common first step of the ten copy rules. The numbers are set after the assignment because it
// brings the source's range along: a source 1-4 copied to 7 ends as 7-7. Copying a record onto
// itself only renumbers it.
template <typename T>
void take_over(const T& source, T& target, const int n) {
    if (&source != &target) {
        target = source;
    }
    target.user_number = n;
    target.user_number_end = n;
}

}  // namespace

// ---- Copy rules

void solution_copy(const solution& source, solution& target, const int n) {
    // The one copy rule that leaves the description as it was in the source; the other nine write
    // a new one.
    take_over(source, target, n);
}

// Whatever solution the source was to be equilibrated with, the copy starts with that request
// switched off.
void exchange_copy(const exchange& source, exchange& target, const int n) {
    take_over(source, target, n);
    target.description = format_message("Exchanger defined in simulation %d.", simulation_number);
    target.equilibrate_with_solution = false;
    target.equilibrium_solution = -2;
}

// Starts as a full copy and then drops the calculation-dependent parts of the target; the source
// is left as it was unless both are the same record.
void surface_copy(const surface& source, surface& target, const int n) {
    take_over(source, target, n);
    target.description = format_message("Surface defined in simulation %d.", simulation_number);
    target.equilibrate_with_solution = false;
    target.equilibrium_solution = -10;
    // Charge records only mean something with an electrostatic term; the g lists belong to the
    // model of the last calculation and are rebuilt for the copy when it is used.
    if (!source.electrostatic) {
        target.charges.clear();
    }
    for (surface_charge& charge : target.charges) {
        charge.g_entries.clear();
    }
}

void pp_assemblage_copy(const pp_assemblage& source, pp_assemblage& target, const int n) {
    take_over(source, target, n);
    target.description =
        format_message("Pp_Assemblage defined in simulation %d.", simulation_number);
}

// The copy is not marked as newly defined even when the source still is, so a copied gas phase
// differs from its source in that flag.
void gas_phase_copy(const gas_phase& source, gas_phase& target, const int n) {
    take_over(source, target, n);
    target.description = format_message("Gas defined in simulation %d.", simulation_number);
    target.newly_defined = false;
}

void s_s_assemblage_copy(const s_s_assemblage& source, s_s_assemblage& target, const int n) {
    take_over(source, target, n);
    target.description =
        format_message("S_S_Assemblage defined in simulation %d.", simulation_number);
    // Cleared after take_over, which would otherwise carry the source's flag into the copy.
    target.newly_defined = false;
}

void kinetics_copy(const kinetics& source, kinetics& target, const int n) {
    take_over(source, target, n);
    target.description = format_message("Kinetics defined in simulation %d.", simulation_number);
}

// Of the operations below, only mix_duplicate uses this rule, since mixes have no range expansion
// among them.
void mix_copy(const mix& source, mix& target, const int n) {
    take_over(source, target, n);
    target.description = format_message("Mix defined in simulation %d.", simulation_number);
}

void irreversible_reaction_copy(const irreversible_reaction& source, irreversible_reaction& target,
                                const int n) {
    take_over(source, target, n);
    target.description =
        format_message("Irreversible reaction defined in simulation %d.", simulation_number);
}

void temperature_copy(const temperature& source, temperature& target, const int n) {
    take_over(source, target, n);
    target.description = format_message("Temperature defined in simulation %d.", simulation_number);
}

// ---- Per-type operations

solution* solution_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(solutions, n, index), print, n, solution_not_found);
}
// Always scans from the front, so its cost grows with the position; solution_bsearch returns
// sooner on a sorted table.
solution* solution_search(const int n, int& index, const bool print) {
    return report_missing(search_number(solutions, n, index), print, n, solution_not_found);
}
solution& solution_store(const int n) {
    return store_number(solutions, n);
}
// The only duplicate operation that passes true for `stop`: a missing source solution is a
// stopping error, while for the other nine types it is reported as a non-stopping one.
bool solution_duplicate(const int old_number, const int new_number) {
    return duplicate_number(solutions, old_number, new_number, solution_copy, solution_not_found,
                            true);
}
// `rec` must be a record of `solutions`, not a local copy. The numbers made from it all carry its
// description.
bool solution_expand_range(solution& rec) {
    return expand_range(solutions, rec, solution_copy);
}
bool solution_delete(const int n) {
    return delete_number(solutions, n);
}
void solution_sort() {
    sort_table(solutions);
}

exchange* exchange_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(exchangers, n, index), print, n, exchange_not_found);
}
exchange* exchange_search(const int n, int& index, const bool print) {
    return report_missing(search_number(exchangers, n, index), print, n, exchange_not_found);
}
exchange& exchange_store(const int n) {
    return store_number(exchangers, n);
}
// A missing source exchanger counts as an input error, and the caller learns of it from the false
// result.
bool exchange_duplicate(const int old_number, const int new_number) {
    return duplicate_number(exchangers, old_number, new_number, exchange_copy, exchange_not_found,
                            false);
}
// Only the copies lose the equilibration request; `rec` keeps its own, so expand 1-3 and just
// number 1 still refers to its solution.
bool exchange_expand_range(exchange& rec) {
    return expand_range(exchangers, rec, exchange_copy);
}
bool exchange_delete(const int n) {
    return delete_number(exchangers, n);
}
void exchange_sort() {
    sort_table(exchangers);
}

surface* surface_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(surfaces, n, index), print, n, surface_not_found);
}
surface* surface_search(const int n, int& index, const bool print) {
    return report_missing(search_number(surfaces, n, index), print, n, surface_not_found);
}
surface& surface_store(const int n) {
    return store_number(surfaces, n);
}
bool surface_duplicate(const int old_number, const int new_number) {
    return duplicate_number(surfaces, old_number, new_number, surface_copy, surface_not_found,
                            false);
}
// The copies lose their g lists, and their charges when there is no electrostatic term, while
// `rec` itself keeps both.
bool surface_expand_range(surface& rec) {
    return expand_range(surfaces, rec, surface_copy);
}
bool surface_delete(const int n) {
    return delete_number(surfaces, n);
}
void surface_sort() {
    sort_table(surfaces);
}

pp_assemblage* pp_assemblage_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(pp_assemblages, n, index), print, n,
                          pp_assemblage_not_found);
}
pp_assemblage* pp_assemblage_search(const int n, int& index, const bool print) {
    return report_missing(search_number(pp_assemblages, n, index), print, n,
                          pp_assemblage_not_found);
}
// A caller storing numbers out of order should call pp_assemblage_sort afterwards, or later
// lookups may fall back to the linear scan.
pp_assemblage& pp_assemblage_store(const int n) {
    return store_number(pp_assemblages, n);
}
bool pp_assemblage_duplicate(const int old_number, const int new_number) {
    return duplicate_number(pp_assemblages, old_number, new_number, pp_assemblage_copy,
                            pp_assemblage_not_found, false);
}
bool pp_assemblage_expand_range(pp_assemblage& rec) {
    return expand_range(pp_assemblages, rec, pp_assemblage_copy);
}
bool pp_assemblage_delete(const int n) {
    return delete_number(pp_assemblages, n);
}
void pp_assemblage_sort() {
    sort_table(pp_assemblages);
}

gas_phase* gas_phase_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(gas_phases, n, index), print, n, gas_phase_not_found);
}
gas_phase* gas_phase_search(const int n, int& index, const bool print) {
    return report_missing(search_number(gas_phases, n, index), print, n, gas_phase_not_found);
}
gas_phase& gas_phase_store(const int n) {
    return store_number(gas_phases, n);
}
bool gas_phase_duplicate(const int old_number, const int new_number) {
    return duplicate_number(gas_phases, old_number, new_number, gas_phase_copy, gas_phase_not_found,
                            false);
}
// `rec` keeps its newly_defined flag as it stands; the copies made for the further numbers have it
// false.
bool gas_phase_expand_range(gas_phase& rec) {
    return expand_range(gas_phases, rec, gas_phase_copy);
}
bool gas_phase_delete(const int n) {
    return delete_number(gas_phases, n);
}
void gas_phase_sort() {
    sort_table(gas_phases);
}

s_s_assemblage* s_s_assemblage_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(s_s_assemblages, n, index), print, n,
                          s_s_assemblage_not_found);
}
s_s_assemblage* s_s_assemblage_search(const int n, int& index, const bool print) {
    return report_missing(search_number(s_s_assemblages, n, index), print, n,
                          s_s_assemblage_not_found);
}
s_s_assemblage& s_s_assemblage_store(const int n) {
    return store_number(s_s_assemblages, n);
}
bool s_s_assemblage_duplicate(const int old_number, const int new_number) {
    return duplicate_number(s_s_assemblages, old_number, new_number, s_s_assemblage_copy,
                            s_s_assemblage_not_found, false);
}
// As with gas phases, the first number may stay marked as newly defined while the copies are not.
bool s_s_assemblage_expand_range(s_s_assemblage& rec) {
    return expand_range(s_s_assemblages, rec, s_s_assemblage_copy);
}
bool s_s_assemblage_delete(const int n) {
    return delete_number(s_s_assemblages, n);
}
void s_s_assemblage_sort() {
    sort_table(s_s_assemblages);
}

kinetics* kinetics_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(kinetics_sets, n, index), print, n, kinetics_not_found);
}
kinetics* kinetics_search(const int n, int& index, const bool print) {
    return report_missing(search_number(kinetics_sets, n, index), print, n, kinetics_not_found);
}
kinetics& kinetics_store(const int n) {
    return store_number(kinetics_sets, n);
}
bool kinetics_duplicate(const int old_number, const int new_number) {
    return duplicate_number(kinetics_sets, old_number, new_number, kinetics_copy,
                            kinetics_not_found, false);
}
// The description of `rec` is untouched, whereas each copy's text names the current simulation.
bool kinetics_expand_range(kinetics& rec) {
    return expand_range(kinetics_sets, rec, kinetics_copy);
}
bool kinetics_delete(const int n) {
    return delete_number(kinetics_sets, n);
}
void kinetics_sort() {
    sort_table(kinetics_sets);
}

mix* mix_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(mixes, n, index), print, n, mix_not_found);
}
mix* mix_search(const int n, int& index, const bool print) {
    return report_missing(search_number(mixes, n, index), print, n, mix_not_found);
}
// Returns a reference into the table, valid until this mix is deleted or the tables are cleared,
// even if further mixes are stored meanwhile.
mix& mix_store(const int n) {
    return store_number(mixes, n);
}
bool mix_duplicate(const int old_number, const int new_number) {
    return duplicate_number(mixes, old_number, new_number, mix_copy, mix_not_found, false);
}
bool mix_delete(const int n) {
    return delete_number(mixes, n);
}
void mix_sort() {
    sort_table(mixes);
}

irreversible_reaction* irreversible_reaction_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(irreversible_reactions, n, index), print, n,
                          irreversible_reaction_not_found);
}
irreversible_reaction* irreversible_reaction_search(const int n, int& index, const bool print) {
    return report_missing(search_number(irreversible_reactions, n, index), print, n,
                          irreversible_reaction_not_found);
}
irreversible_reaction& irreversible_reaction_store(const int n) {
    return store_number(irreversible_reactions, n);
}
bool irreversible_reaction_duplicate(const int old_number, const int new_number) {
    return duplicate_number(irreversible_reactions, old_number, new_number,
                            irreversible_reaction_copy, irreversible_reaction_not_found, false);
}
// If one of the copies lands below the old last number, the whole reaction table is sorted,
// including records that were out of order before.
bool irreversible_reaction_expand_range(irreversible_reaction& rec) {
    return expand_range(irreversible_reactions, rec, irreversible_reaction_copy);
}
bool irreversible_reaction_delete(const int n) {
    return delete_number(irreversible_reactions, n);
}
void irreversible_reaction_sort() {
    sort_table(irreversible_reactions);
}

temperature* temperature_bsearch(const int n, int& index, const bool print) {
    return report_missing(bsearch_number(reaction_temperatures, n, index), print, n,
                          temperature_not_found);
}
temperature* temperature_search(const int n, int& index, const bool print) {
    return report_missing(search_number(reaction_temperatures, n, index), print, n,
                          temperature_not_found);
}
temperature& temperature_store(const int n) {
    return store_number(reaction_temperatures, n);
}
bool temperature_duplicate(const int old_number, const int new_number) {
    return duplicate_number(reaction_temperatures, old_number, new_number, temperature_copy,
                            temperature_not_found, false);
}
// May reorder the whole table, so an index obtained from temperature_search beforehand must be
// looked up again, while `rec` itself stays valid.
bool temperature_expand_range(temperature& rec) {
    return expand_range(reaction_temperatures, rec, temperature_copy);
}
// Any pointer to the deleted record is invalid afterwards, and the indexes of the records behind
// it drop by one.
bool temperature_delete(const int n) {
    return delete_number(reaction_temperatures, n);
}
void temperature_sort() {
    sort_table(reaction_temperatures);
}

}  // namespace vorlian
