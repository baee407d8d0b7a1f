// Helpers shared by the files of the reactions folder.
#pragma once

#include <string>

#include "chemistry/chemistry.h"

namespace vorlian {

// Whether the mixing fractions of `m` add up to zero (within rounding of their magnitudes):
// such a mixture has no defined intensive properties (temperature, pH, ...), which are
// fraction-weighted averages. A mixture without components also counts.
bool mix_fractions_sum_to_zero(const mix& m);

// The elements of a chemical formula (as get_elts_in_species reads it) times `coef`, sorted
// and combined. Returns false after the parser has reported a problem; `list` then holds
// what was read. Uses work_elt_list.
bool formula_to_elements(const std::string& formula, double coef, elt_list& list);

// Stores `record` under number `n` in its table: an existing record of that number is
// assigned in place (the table order and pointers into the record's lists of equal length
// stay valid), otherwise the record is appended and the table sorted.
void store_pp_assemblage_as(const pp_assemblage& record, int n);
void store_exchange_as(const exchange& record, int n);
void store_surface_as(const surface& record, int n);
void store_gas_phase_as(const gas_phase& record, int n);
void store_s_s_assemblage_as(const s_s_assemblage& record, int n);

}  // namespace vorlian
