// Transport: the one-dimensional transport and advection drivers and the dump file. So far
// it holds the writers that put numbered entities back into the input language, used for
// the dump file and for the failure file "error.inp".
#pragma once

#include <cstdio>

namespace vorlian {

// Global state
extern FILE* dump_file;  // stream the entity writers write to; null when none is open. Null
                         // at start; the transport dump and the failure file set it.

// Entity writers. Each writes the input block that defines the entity of number `n` to
// dump_file, numbered `label` (the keyword line and a -equil reference), and writes nothing
// when there is no such entity or no open stream. Working copies carry negative numbers,
// which the input language cannot read, so the failure file writes them under the user's
// numbers. Numbers use the fixed C formats of the dump file, so the output reads back as
// input.

// SOLUTION n in mol/kgw: temperature, pH, pe, mass of water and the element totals of a
// calculated solution divided by its mass of water.
void dump_solution(int n, int label);

// The SOLUTION blocks of every solution of MIX n (under their own numbers), then the MIX
// block itself.
void dump_mix(int n, int label);

// REACTION n: the reactants with their coefficients and the steps in moles (amounts given in
// mmol, umol or nmol are converted, since the block is written without units).
void dump_reaction(int n, int label);

// KINETICS n: every reactant with -formula, -m, -m0, -tol, -parm, then -step_divide.
void dump_kinetics(int n, int label);

// EQUILIBRIUM_PHASES n: name, target saturation index, alternative formula, moles, and
// "dissolve_only" for phases that may only dissolve.
void dump_pp_assemblage(int n, int label);

// EXCHANGE n: exchangers tied to a phase by formula, phase and proportion; others by the
// elements of their present amounts (tied kinetic reactant and proportion appended); then
// "-equil label".
void dump_exchange(int n, int label);

// SURFACE n: site formulas with moles (or tie and proportion), areas and grams of
// electrostatic surfaces, the diffuse-layer or no-electrostatics switch, then "-equil label".
void dump_surface(int n, int label);

// GAS_PHASE n: the fixed-volume switch, pressure, volume, temperature (degrees Celsius) and
// per gas its partial pressure in the current model, atm (0 for a gas not in the model).
void dump_gas_phase(int n, int label);

// SOLID_SOLUTIONS n: every solid solution with its components' moles.
void dump_s_s_assemblage(int n, int label);

// Sets the globals of the transport folder to their start values.
void init_transport();

}  // namespace vorlian
