// Calculation drivers and reactants: the entities in use and the save requests, the batch
// reaction blocks (MIX, REACTION, REACTION_TEMPERATURE, USE, SAVE) and the drivers.
#pragma once

#include <string>

namespace vorlian {

struct solution;
struct pp_assemblage;
struct mix;
struct irreversible_reaction;
struct exchange;
struct kinetics;
struct surface;
struct temperature;
struct gas_phase;
struct s_s_assemblage;

// Which entity of one kind the next calculation uses.
template <typename T>
struct use_entry {
    bool in = false;     // the kind is in use
    int n_user = 0;      // user number of the entity
    int index = -1;      // table index found by find_entities_in_use
    T* ptr = nullptr;    // the record found; null until found
};

// The entities in use; cleared when reading of a simulation begins.
struct use_record {
    use_entry<struct solution> solution;
    use_entry<struct pp_assemblage> pp_assemblage;
    use_entry<struct mix> mix;
    use_entry<struct irreversible_reaction> irrev;
    use_entry<struct exchange> exchange;
    use_entry<struct kinetics> kinetics;
    use_entry<struct surface> surface;
    use_entry<struct temperature> temperature;
    use_entry<struct gas_phase> gas_phase;
    use_entry<struct s_s_assemblage> s_s_assemblage;
};

// A request to store a result under a range of numbers.
struct save_entry {
    bool in = false;  // store this kind
    int n_user = 0;   // first number
    int n_user_end = 0;  // last number
};

// Which results are stored after a batch reaction; cleared with `use` (except kinetics).
struct save_record {
    save_entry solution;
    save_entry mix;
    save_entry irrev;
    save_entry pp_assemblage;
    save_entry exchange;
    save_entry kinetics;
    save_entry surface;
    save_entry gas_phase;
    save_entry s_s_assemblage;
};

// Global state
extern use_record use;    // entities in use; cleared per simulation
extern save_record save;  // save requests; cleared per simulation (kinetics kept)
extern int reaction_step;     // current batch step, 1-based; 0 outside batch reactions
extern int total_step_count;  // number of batch steps of the current batch reaction
extern double step_amount;    // moles of the irreversible reaction added in this step
extern double kinetic_time;   // kinetic time of the step, s
extern double cumulative_start_time;  // start time of the step (BASIC time functions), s
extern double current_simulation_time;  // current simulation time, s

// Block readers.
int read_mix_block();
int read_reaction_block();
int read_reaction_temperature_block();
int read_use_block();
int read_save_block();
int read_equilibrium_phases_block();
int read_exchange_block();

// Consistency steps: bind pure phases to the database and expand their ranges; resolve the
// exchangers tied to pure phases or kinetic reactants. Problems are counted input errors.
void complete_pp_assemblages();
void complete_exchangers();

// Speciates every solution defined in the simulation (newly_defined), in number order, and
// stores the speciated solution under its number and every further number of its range.
// With `print`, writes the headings. A solution that fails to converge is printed and then
// stops the run with "Model failed to converge for initial solution.". Returns 1.
int calculate_initial_solutions(bool print);

// Stores the solution of the current calculation under `n_user` (replacing any solution of
// that number): the model's intensive values, totals of every master species above 1e-25
// in moles, and the log activities of the masters in the model.
solution& store_solution_from_model(int n_user, const std::string& description);

// Marks the first entity of a kind defined in a simulation as the one in use, unless the kind
// is already selected.
template <typename T>
void use_if_unset(use_entry<T>& entry, const int number) {
    if (!entry.in) {
        entry.in = true;
        entry.n_user = number;
    }
}

// Clears `use` and `save` (the kinetics save entry excepted).
void reset_use_and_save();

// Sets every global of the reactions folder to its start value and enters its readers.
void init_reactions();

}  // namespace vorlian
