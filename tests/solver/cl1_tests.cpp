// Tests of the constrained L1 solver: small problems solved by hand, the calling contract
// (strides, work storage, limits, bad numbers), and seeded random problems checked against
// an exhaustive search over the vertices of the problem.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "common/common.h"
#include "solver/cl1.h"

namespace vorlian {
namespace {

using row_list = std::vector<std::vector<double>>;

// An L1 problem in readable form; every row is its n coefficients followed by its
// right-hand side.
struct l1_problem {
    int n = 0;                  // number of unknowns
    row_list fit;               // rows fitted in the L1 sense
    row_list equal;             // rows that must hold exactly
    row_list less;              // rows whose left side must not exceed the right-hand side
    std::vector<int> x_sign;    // per unknown: 1 requires >= 0, -1 <= 0, 0 free; empty: free
    std::vector<int> res_sign;  // per fitted row, the same for rhs - row x; empty: free
};

struct l1_answer {
    int kode = -1;            // cl1 result
    int iter = 0;             // pivots made
    double error = 0.0;       // sum of absolute fitted residuals
    std::vector<double> x;    // solution
    std::vector<double> res;  // residuals of all rows
};

int row_count(const l1_problem& p) {
    return static_cast<int>(p.fit.size() + p.equal.size() + p.less.size());
}

// Packs the problem into the array layout cl1 expects, with `extra_columns` unused columns
// beyond the n + 2 required (as the inverse-model search does with its wider rows).
std::vector<double> pack(const l1_problem& p, const int extra_columns) {
    const int stride = p.n + 2 + extra_columns;
    std::vector<double> q(static_cast<std::size_t>((row_count(p) + 2) * stride), 0.0);
    int i = 0;
    for (const row_list* rows : {&p.fit, &p.equal, &p.less}) {
        for (const std::vector<double>& r : *rows) {
            for (int j = 0; j <= p.n; ++j) {
                q[static_cast<std::size_t>(i * stride + j)] = r[static_cast<std::size_t>(j)];
            }
            ++i;
        }
    }
    return q;
}

l1_answer solve(const l1_problem& p, const int kode = 1, const double toler = 1e-10,
                const int iter_limit = 500, const int extra_columns = 0,
                cl1_work* const work = nullptr) {
    std::vector<double> q = pack(p, extra_columns);
    l1_answer a;
    a.x.assign(static_cast<std::size_t>(p.n), 0.0);
    a.res.assign(static_cast<std::size_t>(row_count(p)), 0.0);
    for (std::size_t j = 0; j < p.x_sign.size(); ++j) {
        a.x[j] = p.x_sign[j];
    }
    for (std::size_t i = 0; i < p.res_sign.size(); ++i) {
        a.res[i] = p.res_sign[i];
    }
    a.iter = iter_limit;
    a.kode = cl1(static_cast<int>(p.fit.size()), static_cast<int>(p.equal.size()),
                 static_cast<int>(p.less.size()), p.n, p.n + 2 + extra_columns, q, kode, toler,
                 a.iter, a.x, a.res, a.error, work);
    return a;
}

double row_times(const std::vector<double>& r, const std::vector<double>& x) {
    double s = 0.0;
    for (std::size_t j = 0; j < x.size(); ++j) {
        s += r[j] * x[j];
    }
    return s;
}

// Size of the terms of row r at x, the scale of the rounding in its residual.
double row_scale(const std::vector<double>& r, const std::vector<double>& x) {
    double s = 1.0 + std::fabs(r[x.size()]);
    for (std::size_t j = 0; j < x.size(); ++j) {
        s += std::fabs(r[j] * x[j]);
    }
    return s;
}

double fit_error(const l1_problem& p, const std::vector<double>& x) {
    double e = 0.0;
    for (const std::vector<double>& r : p.fit) {
        e += std::fabs(r[static_cast<std::size_t>(p.n)] - row_times(r, x));
    }
    return e;
}

// True when x satisfies every equality, inequality and sign restriction of p, each within
// `tol` times the size of the terms involved.
bool satisfies(const l1_problem& p, const std::vector<double>& x, const double tol) {
    const std::size_t n = static_cast<std::size_t>(p.n);
    for (const std::vector<double>& r : p.equal) {
        if (std::fabs(r[n] - row_times(r, x)) > tol * row_scale(r, x)) {
            return false;
        }
    }
    for (const std::vector<double>& r : p.less) {
        if (row_times(r, x) - r[n] > tol * row_scale(r, x)) {
            return false;
        }
    }
    for (std::size_t j = 0; j < p.x_sign.size(); ++j) {
        if (p.x_sign[j] * x[j] < -tol * (1.0 + std::fabs(x[j]))) {
            return false;
        }
    }
    for (std::size_t i = 0; i < p.res_sign.size(); ++i) {
        const std::vector<double>& r = p.fit[i];
        if (p.res_sign[i] * (r[n] - row_times(r, x)) < -tol * row_scale(r, x)) {
            return false;
        }
    }
    return true;
}

// Checks an optimal answer: the constraints hold, the residuals returned are those of the
// solution returned, and the error is the sum of the absolute fitted residuals.
void expect_consistent(const l1_problem& p, const l1_answer& a) {
    // The solution is a basic solution of a few O(1) numbers after at most a few dozen
    // eliminations; rounding stays many orders below 1e-9 of the terms.
    const double tol = 1e-9;
    EXPECT_TRUE(satisfies(p, a.x, tol)) << "a constraint is violated";
    int i = 0;
    for (const row_list* rows : {&p.fit, &p.equal, &p.less}) {
        for (const std::vector<double>& r : *rows) {
            const double expected = r[static_cast<std::size_t>(p.n)] - row_times(r, a.x);
            EXPECT_LE(std::fabs(expected - a.res[static_cast<std::size_t>(i)]),
                      tol * row_scale(r, a.x))
                << "residual of row " << i;
            ++i;
        }
    }
    expect_close(fit_error(p, a.x), a.error, tol, tol);
}

std::string describe(const l1_problem& p) {
    std::ostringstream text;
    text.precision(17);
    text << "n=" << p.n;
    const char* names[] = {"fit", "equal", "less"};
    int g = 0;
    for (const row_list* rows : {&p.fit, &p.equal, &p.less}) {
        for (const std::vector<double>& r : *rows) {
            text << "\n  " << names[g] << ":";
            for (const double v : r) {
                text << " " << v;
            }
        }
        ++g;
    }
    text << "\n  x_sign:";
    for (const int s : p.x_sign) {
        text << " " << s;
    }
    text << "\n  res_sign:";
    for (const int s : p.res_sign) {
        text << " " << s;
    }
    return text.str();
}

// ---------------------------------------------------------------------------------------
// Problems solved by hand.

const double no_value = std::numeric_limits<double>::quiet_NaN();

struct hand_case {
    const char* name;       // what the case shows
    l1_problem problem;     // the problem
    int kode;               // expected result
    double error;           // expected minimum (optimal cases)
    std::vector<double> x;  // expected unique solution; empty when not unique or not optimal
};

const std::vector<hand_case>& hand_cases() {
    static const std::vector<hand_case> cases = {
        // x = (1, 2) satisfies all three rows.
        {"exact fit of a consistent system",
         {2, {{1, 1, 3}, {1, -1, -1}, {2, 1, 4}}, {}, {}, {}, {}},
         cl1_optimal,
         0.0,
         {1, 2}},
        // The L1 estimate of a constant is the median: 7; |1-7|+|2-7|+0+|10-7|+|11-7| = 18.
        {"median of five values",
         {1, {{1, 1}, {1, 2}, {1, 7}, {1, 10}, {1, 11}}, {}, {}, {}, {}},
         cl1_optimal,
         18.0,
         {7}},
        // Four points on y = t and an outlier (4, 20): the L1 line ignores the outlier and
        // leaves the residual 16; any line through the outlier costs more (e.g. 24 through
        // (0,0) and (4,20)).
        {"L1 line through an outlier",
         {2, {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 4, 20}}, {}, {}, {}, {}},
         cl1_optimal,
         16.0,
         {0, 1}},
        // The median of {-3, -2, 1} is -2; with x >= 0 the best is x = 0: 3 + 2 + 1.
        {"unknown restricted to be non-negative",
         {1, {{1, -3}, {1, -2}, {1, 1}}, {}, {}, {1}, {}},
         cl1_optimal,
         6.0,
         {0}},
        // The median of {1, 2, 7} is 2; with x <= 0 the best is x = 0: 1 + 2 + 7.
        {"unknown restricted to be non-positive",
         {1, {{1, 1}, {1, 2}, {1, 7}}, {}, {}, {-1}, {}},
         cl1_optimal,
         10.0,
         {0}},
        // 1 - c >= 0 forces c <= 1; the sum falls towards the median, so c = 1:
        // 0 + 1 + 6 + 9 + 10.
        {"fitted residual restricted to be non-negative",
         {1, {{1, 1}, {1, 2}, {1, 7}, {1, 10}, {1, 11}}, {}, {}, {}, {1, 0, 0, 0, 0}},
         cl1_optimal,
         26.0,
         {1}},
        // 11 - c <= 0 forces c >= 11: 10 + 9 + 4 + 1 + 0.
        {"fitted residual restricted to be non-positive",
         {1, {{1, 1}, {1, 2}, {1, 7}, {1, 10}, {1, 11}}, {}, {}, {}, {0, 0, 0, 0, -1}},
         cl1_optimal,
         24.0,
         {11}},
        // c <= 5: the slope of the sum left of the median is negative, so c = 5:
        // 4 + 3 + 2 + 5 + 6.
        {"upper bound by an inequality",
         {1, {{1, 1}, {1, 2}, {1, 7}, {1, 10}, {1, 11}}, {}, {{1, 5}}, {}, {}},
         cl1_optimal,
         20.0,
         {5}},
        // -c <= -8, i.e. c >= 8, right of the median: c = 8: 7 + 6 + 1 + 2 + 3.
        {"lower bound by an inequality",
         {1, {{1, 1}, {1, 2}, {1, 7}, {1, 10}, {1, 11}}, {}, {{-1, -8}}, {}, {}},
         cl1_optimal,
         19.0,
         {8}},
        // x1 + x2 = 2 leaves |1 - x1| + 3 |1 + x1| (x2 = 2 - x1, the row x2 = 3 counted with
        // weights 1 and 2): least at x1 = -1, where it is 2.
        {"equality constraint shifts the fit",
         {2, {{1, 0, 1}, {0, 1, 3}, {0, 2, 6}}, {{1, 1, 2}}, {}, {}, {}},
         cl1_optimal,
         2.0,
         {-1, 3}},
        // No fitted rows: the equalities alone decide, as for a Newton step without phases.
        // x = (1, 1, 2): 2+1 = 3, 1+3+2 = 6, 1+8 = 9.
        {"equalities only",
         {3, {}, {{2, 1, 0, 3}, {1, 3, 1, 6}, {0, 1, 4, 9}}, {}, {}, {}},
         cl1_optimal,
         0.0,
         {1, 1, 2}},
        // The same equality given twice (a dependent row): minimise |x1| + 2 |x2| on
        // x1 + x2 = 2, reached at (2, 0) with 2.
        {"repeated equality",
         {2, {{1, 0, 0}, {0, 2, 0}}, {{1, 1, 2}, {1, 1, 2}}, {}, {}, {}},
         cl1_optimal,
         2.0,
         {2, 0}},
        // A phase that would need to dissolve 5 to reach equilibrium (fitted row x2 = 5, its
        // residual kept non-negative: no supersaturation), whose dissolved amount x1 enters
        // the solution (x2 - x1 = 0), but of which only 2 are present (x1 <= 2).
        {"dissolution limited by the moles present",
         {2, {{0, 1, 5}}, {{-1, 1, 0}}, {{1, 0, 2}}, {}, {1}},
         cl1_optimal,
         3.0,
         {2, 2}},
        // Inequalities only; x = 0 is feasible and nothing is fitted.
        {"feasibility only", {1, {}, {}, {{1, 1}, {-1, 0}}, {}, {}}, cl1_optimal, 0.0, {0}},
        // A fitted row without coefficients contributes its right-hand side.
        {"all-zero fitted row", {1, {{0, -3}, {1, 4}}, {}, {}, {}, {}}, cl1_optimal, 3.0, {4}},
        // No rows at all.
        {"empty problem", {2, {}, {}, {}, {}, {}}, cl1_optimal, 0.0, {0, 0}},
        // x <= 1 and x >= 2.
        {"contradicting inequalities",
         {1, {{1, 0}}, {}, {{1, 1}, {-1, -2}}, {}, {}},
         cl1_infeasible,
         no_value,
         {}},
        // x1 + x2 = 1 and x1 + x2 = 2.
        {"inconsistent equalities",
         {2, {{1, 0, 0}}, {{1, 1, 1}, {1, 1, 2}}, {}, {}, {}},
         cl1_infeasible,
         no_value,
         {}},
        // x = -1 with x >= 0.
        {"equality against a sign restriction",
         {1, {}, {{1, -1}}, {}, {1}, {}},
         cl1_infeasible,
         no_value,
         {}},
        // 5 - c >= 0 (restricted residual) with c >= 6.
        {"residual restriction against an inequality",
         {1, {{1, 5}}, {}, {{-1, -6}}, {}, {1}},
         cl1_infeasible,
         no_value,
         {}},
    };
    return cases;
}

TEST(Cl1, SolvesProblemsKnownByHand) {
    for (const hand_case& c : hand_cases()) {
        SCOPED_TRACE(c.name);
        const l1_answer a = solve(c.problem);
        ASSERT_EQ(c.kode, a.kode);
        if (c.kode != cl1_optimal) {
            continue;
        }
        // Hand values are exact small numbers; the solver reaches them in a few pivots.
        expect_close(c.error, a.error, 1e-12, 1e-12);
        ASSERT_EQ(c.x.size(), a.x.size());
        for (std::size_t j = 0; j < c.x.size(); ++j) {
            expect_close(c.x[j], a.x[j], 1e-12, 1e-12);
        }
        expect_consistent(c.problem, a);
        EXPECT_LE(a.iter, 500);
    }
}

TEST(Cl1, EvenCountGivesAPointOfTheMedianInterval) {
    // Any c in [1, 3] minimises |1 - c| + |3 - c| = 2.
    const l1_problem p = {1, {{1, 1}, {1, 3}}, {}, {}, {}, {}};
    const l1_answer a = solve(p);
    ASSERT_EQ(cl1_optimal, a.kode);
    expect_close(2.0, a.error, 1e-12, 1e-12);  // exact small numbers
    EXPECT_GE(a.x[0], 1.0 - 1e-12);
    EXPECT_LE(a.x[0], 3.0 + 1e-12);
}

TEST(Cl1, StepsOverBreakPointsInOnePivot) {
    // From c = 0 the objective falls as c grows until the median; the ratio test passes the
    // break points at 1 and 2 without stopping, so one exchange reaches c = 7.
    const l1_problem p = {1, {{1, 1}, {1, 2}, {1, 7}, {1, 10}, {1, 11}}, {}, {}, {}, {}};
    const l1_answer a = solve(p);
    ASSERT_EQ(cl1_optimal, a.kode);
    EXPECT_EQ(1, a.iter);
}

TEST(Cl1, KodeZeroIgnoresSignFlags) {
    // The flags would force x >= 0 and the first residual >= 0, but kode 0 leaves all free:
    // the median of {-3, -2, 1}.
    const l1_problem p = {1, {{1, -3}, {1, -2}, {1, 1}}, {}, {}, {1}, {1, 0, 0}};
    const l1_answer a = solve(p, 0);
    ASSERT_EQ(cl1_optimal, a.kode);
    expect_close(-2.0, a.x[0], 1e-12, 1e-12);  // exact small numbers
    expect_close(4.0, a.error, 1e-12, 1e-12);
}

TEST(Cl1, SignFlagsNeedOnlyTheirSign) {
    // Any positive or negative number sets a restriction, not only +-1: x >= 0 from 0.25
    // (median -2 of {-3, -2, 1} cut to 0, error 3 + 2 + 1) and, in a second problem, the
    // residual 7 - c <= 0 from -3.5 (c >= 7 instead of the median 2 of {1, 2, 7}: 6 + 5).
    std::vector<double> q = {1, -3, 0, 1, -2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<double> x = {0.25};
    std::vector<double> res(3, 0.0);
    int iter = 100;
    double error = 0.0;
    ASSERT_EQ(cl1_optimal, cl1(3, 0, 0, 1, 3, q, 1, 1e-10, iter, x, res, error));
    EXPECT_DOUBLE_EQ(0.0, x[0]);
    EXPECT_DOUBLE_EQ(6.0, error);

    q = {1, 1, 0, 1, 2, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0};
    x = {0.0};
    res = {0.0, 0.0, -3.5};
    iter = 100;
    ASSERT_EQ(cl1_optimal, cl1(3, 0, 0, 1, 3, q, 1, 1e-10, iter, x, res, error));
    EXPECT_DOUBLE_EQ(7.0, x[0]);
    EXPECT_DOUBLE_EQ(11.0, error);
    EXPECT_LE(res[2], 0.0);
}

TEST(Cl1, IterationLimitGivesKodeThree) {
    // The median needs one exchange (see above); none are allowed here.
    const l1_problem p = {1, {{1, 1}, {1, 2}, {1, 7}, {1, 10}, {1, 11}}, {}, {}, {}, {}};
    const l1_answer a = solve(p, 1, 1e-10, 0);
    EXPECT_EQ(cl1_iteration_limit, a.kode);
    EXPECT_EQ(0, a.iter);
    // The last iterate is the start, x = 0, whose residuals are the values themselves.
    EXPECT_DOUBLE_EQ(0.0, a.x[0]);
    EXPECT_DOUBLE_EQ(31.0, a.error);
}

TEST(Cl1, NonFiniteNumbersGiveKodeTwo) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        l1_problem problem;
    } cases[] = {
        {"NaN coefficient", {2, {{1, std::nan(""), 1}, {0, 1, 2}}, {}, {}, {}, {}}},
        {"infinite right-hand side", {1, {{1, 1}}, {{1, inf}}, {}, {}, {}}},
        {"infinite inequality", {1, {{1, 1}}, {}, {{-inf, 0}}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const l1_answer a = solve(c.problem);
        EXPECT_EQ(cl1_rounding_error, a.kode);
        for (const double v : a.x) {
            EXPECT_EQ(0.0, v);
        }
        EXPECT_EQ(0.0, a.error);
    }
}

TEST(Cl1, WideRowsAndSharedWorkGiveTheSameAnswer) {
    // The inverse-model search passes rows wider than n + 2 and may share one work record
    // among problems of different sizes; neither may change a result or touch the padding.
    cl1_work work;
    for (const hand_case& c : hand_cases()) {
        SCOPED_TRACE(c.name);
        const l1_answer plain = solve(c.problem);
        const l1_answer shared = solve(c.problem, 1, 1e-10, 500, 0, &work);
        const int extra = 3;
        const l1_problem& p = c.problem;
        const int stride = p.n + 2 + extra;
        std::vector<double> q = pack(p, extra);
        const double marker = 12345.0;
        for (int i = 0; i < row_count(p) + 2; ++i) {
            for (int j = p.n + 2; j < stride; ++j) {
                q[static_cast<std::size_t>(i * stride + j)] = marker;
            }
        }
        l1_answer wide;
        wide.x.assign(static_cast<std::size_t>(p.n), 0.0);
        wide.res.assign(static_cast<std::size_t>(row_count(p)), 0.0);
        for (std::size_t j = 0; j < p.x_sign.size(); ++j) {
            wide.x[j] = p.x_sign[j];
        }
        for (std::size_t i = 0; i < p.res_sign.size(); ++i) {
            wide.res[i] = p.res_sign[i];
        }
        wide.iter = 500;
        wide.kode = cl1(static_cast<int>(p.fit.size()), static_cast<int>(p.equal.size()),
                        static_cast<int>(p.less.size()), p.n, stride, q, 1, 1e-10, wide.iter,
                        wide.x, wide.res, wide.error, &work);
        for (const l1_answer* other : {&shared, static_cast<const l1_answer*>(&wide)}) {
            EXPECT_EQ(plain.kode, other->kode);
            EXPECT_EQ(plain.iter, other->iter);
            EXPECT_EQ(plain.error, other->error);
            EXPECT_EQ(plain.x, other->x);
            EXPECT_EQ(plain.res, other->res);
        }
        for (int i = 0; i < row_count(p) + 2; ++i) {
            for (int j = p.n + 2; j < stride; ++j) {
                EXPECT_EQ(marker, q[static_cast<std::size_t>(i * stride + j)]);
            }
        }
    }
}

// The reduced problem of an inverse model that mixes three waters (water 3 is 30 % of
// water 1 and 70 % of water 2 in Na and Cl, no phases): 6 fitted rows (the weighted Na and
// Cl epsilons of the three waters), 10 equalities (Na, Cl, water, final fraction, three
// charge and three alkalinity rows) and 12 bounds |epsilon| <= u x fraction, in 12
// unknowns (three fractions, six epsilons, three pH epsilons); right-hand side last. The
// Na and Cl totals of each speciated water differ in the eleventh digit, so the equalities
// agree only to about 1e-12, far inside the tolerance 1e-10, and phase 1 ends with an
// equality residual basic at about 1e-12. Driving it out of the basis at the start of
// phase 2 by an exchange without a ratio test, on a pivot of 3.6e-10, moves the fractions
// by 1e-12 / 3.6e-10 = 2.9e-3 and gave an "optimum" with f1 = 0.0066 and an epsilon of
// 2.8e-3 against its bound of 5e-5. Taking that residual as exactly zero instead keeps the
// bounds but pins the fractions where phase 1 left them (f1 = 0.34, error 0.004), since the
// Na and Cl rows together then fix f1 through their eleventh digits; the optimum within
// the tolerance is the mixture itself.
TEST(Cl1, InverseMixingProblemKeepsItsBounds) {
    constexpr int k = 6;
    constexpr int l = 10;
    constexpr int m = 12;
    constexpr int n = 12;
    constexpr int stride = n + 2;
    const std::vector<double> rows = {
        0,
        0,
        0,
        1.9531249969285776,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        19.531249999993808,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        5.278716215983574,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        1.953124997536978,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        19.531249999994237,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        5.278716216012993,
        0,
        0,
        0,
        0,
        0.010000000015725683,
        0.001000000000000317,
        -0.0037000000001630646,
        1,
        1,
        -1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0.010000000012610671,
        0.001000000000000295,
        -0.003700000000142445,
        0,
        0,
        0,
        1,
        1,
        -1,
        0,
        0,
        0,
        0,
        55.55555555555555,
        55.55555555555555,
        -55.55555555555555,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        -1,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -1,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -1,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        5.0884221880352e-07,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        4.778933851359567e-07,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        4.917824161111817e-07,
        0,
        -0.0005000000007862841,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -0.0005000000007862841,
        0,
        0,
        -1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -0.0005000000006305336,
        0,
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        -0.0005000000006305336,
        0,
        0,
        0,
        0,
        0,
        -1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -5.000000000001585e-05,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -5.000000000001585e-05,
        0,
        0,
        -1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -5.000000000001475e-05,
        0,
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        -5.000000000001475e-05,
        0,
        0,
        0,
        0,
        0,
        -1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -0.00018500000000815325,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -0.00018500000000815325,
        0,
        0,
        -1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        -0.00018500000000712226,
        0,
        0,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        -0.00018500000000712226,
        0,
        0,
        0,
        0,
        0,
        -1,
        0,
        0,
        0,
        0,
    };
    std::vector<double> q(static_cast<std::size_t>((k + l + m + 2) * stride), 0.0);
    for (int r = 0; r < k + l + m; ++r) {
        for (int c = 0; c <= n; ++c) {
            q[static_cast<std::size_t>(r * stride + c)] =
                rows[static_cast<std::size_t>(r * (n + 1) + c)];
        }
    }
    std::vector<double> x(n, 0.0);
    x[0] = 1.0;  // the fractions of the initial waters may not be negative
    x[1] = 1.0;
    std::vector<double> res(k + l + m, 0.0);
    int iter = 1000;
    double error = 0.0;
    const int kode = cl1(k, l, m, n, stride, q, 1, 1e-10, iter, x, res, error);
    ASSERT_EQ(cl1_optimal, kode);
    // Every equality and bound must hold to the solver tolerance 1e-10 (the terms are at
    // most 0.06, so rounding is far below it).
    for (int r = k; r < k + l + m; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        double sum = 0.0;
        for (int c = 0; c < n; ++c) {
            sum += rows[static_cast<std::size_t>(r * (n + 1) + c)] * x[static_cast<std::size_t>(c)];
        }
        const double rhs = rows[static_cast<std::size_t>(r * (n + 1) + n)];
        if (r < k + l) {
            EXPECT_NEAR(rhs, sum, 1e-10);
        } else {
            EXPECT_LE(sum, rhs + 1e-10);
        }
    }
    EXPECT_GE(x[0], 0.0);
    EXPECT_GE(x[1], 0.0);
    // The Na balance 0.01 f1 + 0.001 (1 - f1) = 0.0037 gives f1 = 0.3, f2 = 0.7, f3 = 1;
    // the totals' disagreement of about 1e-11 in 0.01 shifts f1 by far less than 1e-6, and
    // the epsilons that absorb it (about 1e-12, weights up to 20) keep the error below 1e-9.
    EXPECT_NEAR(0.3, x[0], 1e-6);
    EXPECT_NEAR(0.7, x[1], 1e-6);
    EXPECT_NEAR(1.0, x[2], 1e-12);
    EXPECT_LE(error, 1e-9);
}

// ---------------------------------------------------------------------------------------
// Random problems against an exhaustive vertex search.
//
// The objective is linear on every cell of the arrangement of the hyperplanes
// row_i x = rhs_i (all rows) and x_j = 0 (all unknowns). The unit normals make every cell
// pointed, so a minimum over the feasible set, which exists because the objective is
// bounded below by 0, is reached at a vertex: a point where n of these hyperplanes with
// independent normals meet. Trying every such point, keeping the feasible ones and taking
// the least objective gives the optimum; no feasible vertex means no feasible point.

struct vertex_search {
    bool feasible = false;  // some vertex satisfies all constraints
    double best = 0.0;      // least objective over the feasible vertices
};

// Solves the n x n system m y = b (row-major, destroyed) by elimination with partial
// pivoting; false when a pivot is negligible next to the largest entry.
bool solve_square(std::vector<double>& m, std::vector<double>& b, const int n,
                  std::vector<double>& y) {
    double biggest = 0.0;
    for (const double v : m) {
        biggest = std::max(biggest, std::fabs(v));
    }
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(m[static_cast<std::size_t>(r * n + c)]) >
                std::fabs(m[static_cast<std::size_t>(p * n + c)])) {
                p = r;
            }
        }
        if (std::fabs(m[static_cast<std::size_t>(p * n + c)]) <= 1e-10 * biggest) {
            return false;
        }
        if (p != c) {
            for (int j = 0; j < n; ++j) {
                std::swap(m[static_cast<std::size_t>(p * n + j)],
                          m[static_cast<std::size_t>(c * n + j)]);
            }
            std::swap(b[static_cast<std::size_t>(p)], b[static_cast<std::size_t>(c)]);
        }
        for (int r = c + 1; r < n; ++r) {
            const double f =
                m[static_cast<std::size_t>(r * n + c)] / m[static_cast<std::size_t>(c * n + c)];
            for (int j = c; j < n; ++j) {
                m[static_cast<std::size_t>(r * n + j)] -=
                    f * m[static_cast<std::size_t>(c * n + j)];
            }
            b[static_cast<std::size_t>(r)] -= f * b[static_cast<std::size_t>(c)];
        }
    }
    y.assign(static_cast<std::size_t>(n), 0.0);
    for (int r = n - 1; r >= 0; --r) {
        double s = b[static_cast<std::size_t>(r)];
        for (int j = r + 1; j < n; ++j) {
            s -= m[static_cast<std::size_t>(r * n + j)] * y[static_cast<std::size_t>(j)];
        }
        y[static_cast<std::size_t>(r)] = s / m[static_cast<std::size_t>(r * n + r)];
    }
    return true;
}

vertex_search search_vertices(const l1_problem& p) {
    const int n = p.n;
    row_list planes;
    for (const row_list* rows : {&p.fit, &p.equal, &p.less}) {
        planes.insert(planes.end(), rows->begin(), rows->end());
    }
    for (int j = 0; j < n; ++j) {
        std::vector<double> unit(static_cast<std::size_t>(n + 1), 0.0);
        unit[static_cast<std::size_t>(j)] = 1.0;
        planes.push_back(unit);
    }
    const int h = static_cast<int>(planes.size());
    vertex_search result;
    std::vector<int> pick(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        pick[static_cast<std::size_t>(j)] = j;
    }
    std::vector<double> m;
    std::vector<double> b;
    std::vector<double> y;
    for (;;) {
        m.assign(static_cast<std::size_t>(n * n), 0.0);
        b.assign(static_cast<std::size_t>(n), 0.0);
        for (int r = 0; r < n; ++r) {
            const std::vector<double>& plane = planes[static_cast<std::size_t>(pick[r])];
            for (int j = 0; j < n; ++j) {
                m[static_cast<std::size_t>(r * n + j)] = plane[static_cast<std::size_t>(j)];
            }
            b[static_cast<std::size_t>(r)] = plane[static_cast<std::size_t>(n)];
        }
        // Vertices are exact rational points; 1e-9 of the terms separates "on the boundary"
        // from "outside" for data of a few digits.
        if (solve_square(m, b, n, y) && satisfies(p, y, 1e-9)) {
            const double e = fit_error(p, y);
            if (!result.feasible || e < result.best) {
                result.best = e;
            }
            result.feasible = true;
        }
        // Next n-combination of the h hyperplanes in lexicographic order.
        int r = n - 1;
        while (r >= 0 && pick[static_cast<std::size_t>(r)] == h - n + r) {
            --r;
        }
        if (r < 0) {
            break;
        }
        ++pick[static_cast<std::size_t>(r)];
        for (int j = r + 1; j < n; ++j) {
            pick[static_cast<std::size_t>(j)] = pick[static_cast<std::size_t>(j - 1)] + 1;
        }
    }
    return result;
}

// Kinds of random problems.
enum random_style : int {
    style_integer = 0,     // small integers: many ties and degenerate vertices
    style_real = 1,        // real numbers of a few digits
    style_degenerate = 2,  // integers with repeated, zero and dependent rows, empty columns
    style_slab = 3,        // a pair of opposite inequalities: a slab, a hyperplane or nothing
    style_count = 4,
};

struct random_source {
    std::mt19937 gen;
    int integer(const int lo, const int hi) {
        return lo + static_cast<int>(gen() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    double real(const double lo, const double hi) {
        // Rounded to 1/1024 so that the data have a few exact binary digits.
        const double u = static_cast<double>(gen()) / 4294967296.0;
        return std::round((lo + (hi - lo) * u) * 1024.0) / 1024.0;
    }
};

// A row of n coefficients and a right-hand side, integers or reals by `style`.
std::vector<double> random_row(random_source& rnd, const int n, const int style) {
    std::vector<double> r(static_cast<std::size_t>(n + 1));
    for (int j = 0; j < n; ++j) {
        r[static_cast<std::size_t>(j)] =
            style == style_real ? rnd.real(-1.0, 1.0) : rnd.integer(-3, 3);
    }
    r[static_cast<std::size_t>(n)] = style == style_real ? rnd.real(-2.0, 2.0) : rnd.integer(-5, 5);
    return r;
}

l1_problem random_problem(random_source& rnd, const int style) {
    l1_problem p;
    p.n = rnd.integer(1, 5);
    const int k = rnd.integer(0, 5);
    // Mostly fewer equalities than unknowns; now and then one more (usually infeasible).
    const int l = rnd.integer(0, 5) == 0 ? std::min(p.n + 1, 3) : rnd.integer(0, std::min(p.n, 2));
    const int m = rnd.integer(0, 4);
    // Most constraints are built to hold at an anchor point, so that more problems are
    // feasible than not; the other rows are random.
    std::vector<double> anchor(static_cast<std::size_t>(p.n));
    for (double& v : anchor) {
        v = style == style_real ? rnd.real(-1.0, 1.0) : rnd.integer(-2, 2);
    }
    // The degenerate style empties one column; the anchor's value there is then immaterial.
    const std::size_t empty = static_cast<std::size_t>(rnd.integer(0, p.n - 1));
    if (style == style_degenerate) {
        anchor[empty] = 0.0;
    }
    for (int i = 0; i < k; ++i) {
        p.fit.push_back(random_row(rnd, p.n, style));
    }
    for (int i = 0; i < l; ++i) {
        std::vector<double> r = random_row(rnd, p.n, style);
        if (rnd.integer(0, 9) != 0) {
            r.back() = row_times(r, anchor);
        }
        p.equal.push_back(r);
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> r = random_row(rnd, p.n, style);
        if (rnd.integer(0, 9) != 0) {
            // A slack of -1 leaves the anchor outside: the problem may still be feasible.
            r.back() = row_times(r, anchor) + rnd.integer(-1, 4);
        }
        p.less.push_back(r);
    }
    if (style == style_degenerate) {
        // Repeat a row, add a zero row, add the sum of two rows, empty a column.
        row_list* groups[] = {&p.fit, &p.equal, &p.less};
        for (int t = 0; t < 3; ++t) {
            row_list& g = *groups[rnd.integer(0, 2)];
            if (g.empty()) {
                continue;
            }
            const std::vector<double> a =
                g[static_cast<std::size_t>(rnd.integer(0, static_cast<int>(g.size()) - 1))];
            const std::vector<double> b =
                g[static_cast<std::size_t>(rnd.integer(0, static_cast<int>(g.size()) - 1))];
            switch (rnd.integer(0, 2)) {
                case 0:
                    g.push_back(a);
                    break;
                case 1: {
                    std::vector<double> zero(a.size(), 0.0);
                    zero.back() = &g == &p.equal ? 0.0 : static_cast<double>(rnd.integer(-1, 3));
                    g.push_back(zero);
                    break;
                }
                default: {
                    std::vector<double> sum(a.size());
                    for (std::size_t j = 0; j < a.size(); ++j) {
                        sum[j] = a[j] + b[j];
                    }
                    g.push_back(sum);
                    break;
                }
            }
        }
        for (row_list* g : groups) {
            for (std::vector<double>& r : *g) {
                r[empty] = 0.0;
            }
        }
    }
    if (style == style_slab) {
        // e x <= f and -e x <= -(f + gap): gap 1 is empty, 0 a hyperplane, -1 a slab; the
        // hyperplane and the slab pass through the anchor.
        std::vector<double> e = random_row(rnd, p.n, style_integer);
        const int gap = rnd.integer(-1, 1);
        e.back() = row_times(e, anchor) + (gap == -1 ? rnd.integer(0, 1) : 0);
        std::vector<double> opposite(e.size());
        for (std::size_t j = 0; j < e.size(); ++j) {
            opposite[j] = -e[j];
        }
        opposite.back() = -(e.back() + gap);
        p.less.push_back(e);
        p.less.push_back(opposite);
    }
    // A third of the unknowns get a sign restriction, mostly the anchor's sign.
    for (int j = 0; j < p.n; ++j) {
        int s = 0;
        if (rnd.integer(0, 2) == 0) {
            const double a = anchor[static_cast<std::size_t>(j)];
            s = a > 0.0 ? 1 : (a < 0.0 ? -1 : 2 * rnd.integer(0, 1) - 1);
            if (rnd.integer(0, 7) == 0) {
                s = -s;
            }
        }
        p.x_sign.push_back(s);
    }
    for (std::size_t i = 0; i < p.fit.size(); ++i) {
        const int s = rnd.integer(0, 7);
        p.res_sign.push_back(s == 0 ? 1 : (s == 1 ? -1 : 0));
    }
    return p;
}

struct random_tally {
    int optimal = 0;        // problems solved to the vertex optimum
    int infeasible = 0;     // problems the search and cl1 both found infeasible
    int rounding_only = 0;  // problems that ended with kode 1 or 2 by rounding alone
};

bool has_sign_flags(const l1_problem& p) {
    return std::any_of(p.x_sign.begin(), p.x_sign.end(), [](int s) { return s != 0; }) ||
           std::any_of(p.res_sign.begin(), p.res_sign.end(), [](int s) { return s != 0; });
}

// Checks the answer `a` to problem `p` against the vertex search and counts its outcome
// in `tally`. With `rounding_may_fail`, see run_random_problems.
void check_against_vertices(const l1_problem& p, const l1_answer& a, const bool rounding_may_fail,
                            random_tally& tally) {
    const vertex_search best = search_vertices(p);
    if (rounding_may_fail && a.kode == cl1_rounding_error) {
        ++tally.rounding_only;
        return;
    }
    if (!best.feasible) {
        EXPECT_EQ(cl1_infeasible, a.kode);
        ++tally.infeasible;
        return;
    }
    if (rounding_may_fail && a.kode == cl1_infeasible) {
        // 1e-13 of the terms is some 500 units of their last digit.
        EXPECT_TRUE(satisfies(p, a.x, 1e-13));
        ++tally.rounding_only;
        return;
    }
    EXPECT_EQ(cl1_optimal, a.kode);
    if (a.kode != cl1_optimal) {
        return;
    }
    ++tally.optimal;
    // Both values are sums of a few residuals of data with a few binary digits: 1e-9
    // relative, with an absolute floor of 1e-9 for a zero optimum, is far above the
    // rounding of either.
    expect_close(best.best, a.error, 1e-9, 1e-9);
    expect_consistent(p, a);
}

// Solves `count` seeded random problems with tolerance `toler` and checks each against the
// vertex search. With `rounding_may_fail` the tolerance is as small as the rounding of the
// data itself, so the solver can no longer tell rounding from a real infeasibility or a
// real pivot: a feasible problem may then end with kode 1 (the infeasibility left is
// rounding, so the point returned must satisfy every constraint to rounding) or kode 2,
// and an infeasible one with kode 2. Neither may ever claim an optimum that is not one.
random_tally run_random_problems(const std::uint32_t seed, const int count, const double toler,
                                 const bool rounding_may_fail) {
    random_source rnd{std::mt19937(seed)};
    random_tally tally;
    for (int c = 0; c < count; ++c) {
        const int style = c % style_count;
        const l1_problem p = random_problem(rnd, style);
        const std::string trace =
            "problem " + std::to_string(c) + " style " + std::to_string(style) + "\n" + describe(p);
        SCOPED_TRACE(trace);
        // Problems without any sign flag are also solved with kode 0, which must agree.
        const l1_answer a = solve(p, has_sign_flags(p) ? 1 : (c % 2), toler, 1000);
        check_against_vertices(p, a, rounding_may_fail, tally);
    }
    return tally;
}

TEST(Cl1Random, AgreesWithVertexSearch) {
    // 1e-10 is about the two-thirds power of the double precision, the tolerance the
    // method's authors advise, and what inverse modeling uses by default.
    const random_tally t = run_random_problems(20240611u, 1000, 1e-10, false);
    // The generator must exercise both outcomes for the comparison to mean anything.
    EXPECT_GE(t.optimal, 500);
    EXPECT_GE(t.infeasible, 200);
    RecordProperty("optimal", t.optimal);
    RecordProperty("infeasible", t.infeasible);
}

TEST(Cl1Random, AgreesWithVertexSearchAtTheNewtonTolerance) {
    // The equilibrium iteration runs the solver with the default tolerance 1e-15.
    const random_tally t = run_random_problems(977u, 300, 1e-15, true);
    EXPECT_GE(t.optimal, 150);
    // In long runs about one problem in 70 ends by rounding at this tolerance.
    EXPECT_LE(t.rounding_only, 15);
    RecordProperty("optimal", t.optimal);
    RecordProperty("infeasible", t.infeasible);
    RecordProperty("ended_by_rounding", t.rounding_only);
}

// Problems of the random generator on which the solver, at the tolerance 1e-15, once
// returned kode 0 at a point that violates a constraint, each found in a long run of the
// generator. At this tolerance a marginal cost or a pivot of rounding noise (1e-15 next to
// entries of order 1) can be taken for a real one, and the exchange on it spoils the
// tableau; the solver must then end with kode 1 or 2, never with an optimum that is not
// one.
struct spoilt_case {
    const char* name;    // what went wrong
    l1_problem problem;  // the problem
};

TEST(Cl1, RoundingNoiseNeverGivesAFalseOptimum) {
    const std::vector<spoilt_case> cases = {
        // 0 x <= -1 can never hold. A pivot of 1.3e-15 drove the phase-1 objective, as
        // updated pivot by pivot, to -4.3; phase 2 started with the locked part of that
        // row basic at 1 and x4 = 3e15.
        {"infeasible zero row, phase-1 objective spoilt",
         {5,
          {},
          {{-3, -2, 0, 0, 3, 10}, {2, 0, 0, 0, 0, -4}, {-3, -3, 0, 0, -1, 12}},
          {{-2, 1, 0, -3, 2, 4}, {0, -3, 0, 0, -3, 10}, {-2, 1, 0, -3, 2, 4}, {0, 0, 0, 0, 0, -1}},
          {-1, 0, 0, 1, 0},
          {}}},
        // Dependent equalities (the third is twice the first); a noise pivot in phase 2
        // left the restricted residual of the third fitted row at +2/3.
        {"dependent equalities, fitted residual sign",
         {5,
          {{0, 3, 0, -3, 0, 1}, {2, -2, -1, 3, 0, 2}, {2, -2, -1, 3, 0, 2}},
          {{0, -3, 3, -1, 0, 3}, {0, -3, 3, -1, 0, 3}, {0, -6, 6, -2, 0, 6}},
          {},
          {-1, 0, 0, -1, 0},
          {0, 0, -1}}},
        // A slab between two opposite rows; a noise pivot pushed a point out of it.
        {"slab of opposite inequalities",
         {5,
          {{2, 0, 3, 1, 3, -5}, {2, 2, 0, 3, 3, 0}},
          {{-1, 0, 3, 1, -3, 3}},
          {{-3, 2, -2, 1, 3, 7}, {3, 0, 1, 0, 1, -10}, {-3, 0, -1, 0, -1, 10}},
          {-1, 0, 0, 1, -1},
          {0, 1}}},
        // Five equalities in four used columns, two of them dependent.
        {"dependent equalities, repeated bound",
         {5,
          {{-3, -2, -2, 0, 3, 3}, {1, -1, 2, 0, -2, 5}},
          {{0, 3, 2, 0, -1, 3},
           {-2, 0, -1, 0, -1, -6},
           {2, 3, -3, 0, 2, 1},
           {4, 6, -6, 0, 4, 2},
           {4, 9, -4, 0, 3, 5}},
          {{-3, 0, 0, 0, 3, -7}, {0, 0, 1, 0, 2, 1}, {-3, 0, 0, 0, 3, -7}},
          {1, 1, 1, 0, 0},
          {0, 0}}},
    };
    for (const spoilt_case& c : cases) {
        SCOPED_TRACE(c.name);
        const l1_answer a = solve(c.problem, 1, 1e-15, 1000);
        random_tally tally;
        check_against_vertices(c.problem, a, true, tally);
    }
}

// Solves `count` seeded random problems at the tolerance 1e-15 and checks only what must
// hold whatever rounding does: an answer called optimal satisfies every constraint and
// its residuals and error are those of its point. Returns the number of problems that
// ended with kode 2.
int check_optima_at_the_newton_tolerance(const std::uint32_t seed, const int count) {
    random_source rnd{std::mt19937(seed)};
    int rounding = 0;
    for (int c = 0; c < count; ++c) {
        const l1_problem p = random_problem(rnd, c % style_count);
        const l1_answer a = solve(p, has_sign_flags(p) ? 1 : (c % 2), 1e-15, 1000);
        if (a.kode == cl1_rounding_error) {
            ++rounding;
        }
        if (a.kode != cl1_optimal) {
            continue;
        }
        // The test stops at the first wrong answer: one problem is enough to find the
        // fault, and its description is long.
        if (!satisfies(p, a.x, 1e-9)) {
            ADD_FAILURE() << "seed " << seed << " problem " << c << ": kode 0 at a point that"
                          << " violates a constraint\n"
                          << describe(p);
            break;
        }
    }
    return rounding;
}

TEST(Cl1Random, OptimaAtTheNewtonToleranceMeetTheConstraints) {
    // A pivot on rounding noise spoils about 1 problem in 100,000 of this generator at
    // 1e-15; this seed had 4 such problems within its first 200,000 (the first at 246).
    // A Release build solves them in well under a second.
    const int count = 200000;
    const int rounding = check_optima_at_the_newton_tolerance(20240611u, count);
    // The check must catch spoilt answers, not turn sound ones into failures: kode 2 stays
    // as rare as the rounding that causes it (about 0.3 %).
    EXPECT_LE(rounding, count / 100);
    RecordProperty("ended_by_rounding", rounding);
}

// The long run: 5 million problems over five seeds, some 40 spoilt ones. Some 15 s.
TEST(Cl1Random, DISABLED_OptimaAtTheNewtonToleranceMeetTheConstraintsLongRun) {
    const int count = 1000000;
    for (const std::uint32_t seed : {977u, 1u, 2u, 5u, 6u}) {
        const int rounding = check_optima_at_the_newton_tolerance(seed, count);
        EXPECT_LE(rounding, count / 100);
    }
}

}  // namespace
}  // namespace vorlian
