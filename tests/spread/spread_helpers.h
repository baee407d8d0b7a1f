// Helpers of the SOLUTION_SPREAD tests: reading a simulation from text, finding solutions and
// comparing the input definitions of two solutions field by field.
#pragma once

#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"

namespace vorlian {

// What reading one simulation wrote.
struct spread_read {
    std::string output;  // the output file: echo and ERROR/WARNING lines
    std::string screen;  // the console
};

// Reads one simulation from `text` with the output captured.
spread_read read_input(const std::string& text);

// Reads tests/data/test.dat as the driver reads a database. True when it was read without
// errors.
bool load_test_database();

// The solution numbered `n`, or null.
const solution* find_solution(int n);

// Expects `actual` to be the same input definition as `expected`: numbers, description,
// settings, redox couples, every analysis entry (compared in name order, as the consistency
// pass orders them, with each entry's redox couple compared by name) and every isotope ratio.
void expect_same_definition(const solution& expected, const solution& actual);

// Number of times `part` occurs in `text`.
int occurrences(const std::string& text, const std::string& part);

}  // namespace vorlian
