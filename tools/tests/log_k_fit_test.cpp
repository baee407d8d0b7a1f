// Tests of the fit of the analytical expression for log K to a temperature grid.
#include <cmath>
#include <limits>

#include "gtest/gtest.h"

#include "data0/data0.h"

namespace vorlian {
namespace {

const log_k_grid data0_temperatures = {0.01, 25.0, 60.0, 100.0, 150.0, 200.0, 250.0, 300.0};
const double nan = std::numeric_limits<double>::quiet_NaN();

log_k_grid grid_of(const std::array<double, 5>& a) {
    log_k_grid grid{};
    for (std::size_t i = 0; i < grid_size; ++i) {
        grid[i] = evaluate_fit(a, data0_temperatures[i] + 273.15);
    }
    return grid;
}

TEST(FitLogK, RecoversAFiveTermExpression) {
    // A grid made from a known expression is reproduced at every point: the fit is exact
    // apart from rounding, since the expression lies in the space of the fit.
    const std::array<double, 5> a = {-350.0, -0.06, 18000.0, 130.0, -1.1e6};
    log_k_fit fit;
    ASSERT_TRUE(fit_log_k(grid_of(a), data0_temperatures, fit));
    EXPECT_EQ(5, fit.term_count);
    EXPECT_LT(fit.worst_error, 1e-8);
    for (const double t : {280.0, 350.0, 500.0}) {
        EXPECT_NEAR(evaluate_fit(a, t), evaluate_fit(fit.a, t), 1e-7) << t;
    }
}

TEST(FitLogK, HoldsThe25CValueExactly) {
    // Scattered values around a van't Hoff line: least squares alone would miss the 25 C
    // point; the constraint keeps it to rounding.
    log_k_grid grid = grid_of({2.0, 0.0, -1500.0, 0.0, 0.0});
    const double scatter[grid_size] = {0.04, -0.03, 0.05, -0.06, 0.02, 0.03, -0.05, 0.04};
    for (std::size_t i = 0; i < grid_size; ++i) {
        grid[i] += scatter[i];
    }
    log_k_fit fit;
    ASSERT_TRUE(fit_log_k(grid, data0_temperatures, fit));
    EXPECT_LT(fit.error_25, 1e-10);
    EXPECT_NEAR(grid[1], evaluate_fit(fit.a, 298.15), 1e-10);
    EXPECT_DOUBLE_EQ(grid[1], fit.log_k_25);
}

TEST(FitLogK, UsesFewerTermsForPartialGrids) {
    struct partial_case {
        const char* what;
        log_k_grid grid;
        int terms;
    };
    const log_k_grid full = grid_of({-5.0, 0.0, 2000.0, 1.0, 0.0});
    const partial_case cases[] = {
        {"six points", {full[0], full[1], full[2], full[3], full[4], full[5], nan, nan}, 5},
        {"five points", {full[0], full[1], full[2], full[3], full[4], nan, nan, nan}, 4},
        {"four points", {full[0], full[1], full[2], full[3], nan, nan, nan, nan}, 3},
        {"two points", {nan, full[1], full[2], nan, nan, nan, nan, nan}, 2},
        {"25 C only", {nan, full[1], nan, nan, nan, nan, nan, nan}, 1},
        {"constant", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 1},
    };
    for (const partial_case& c : cases) {
        SCOPED_TRACE(c.what);
        log_k_fit fit;
        ASSERT_TRUE(fit_log_k(c.grid, data0_temperatures, fit));
        EXPECT_EQ(c.terms, fit.term_count);
        // The grid comes from A1 + A3/T + A4 log10 T, which three or more terms contain; two
        // points determine A1 + A3/T exactly.
        EXPECT_LT(fit.worst_error, 1e-8);
        for (std::size_t i = 0; i < grid_size; ++i) {
            if (is_missing(c.grid[i])) {
                continue;
            }
            EXPECT_NEAR(c.grid[i], evaluate_fit(fit.a, data0_temperatures[i] + 273.15), 1e-8);
        }
    }
}

TEST(FitLogK, FailsWithoutA25CValue) {
    log_k_fit fit;
    EXPECT_FALSE(fit_log_k({1.0, nan, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, data0_temperatures, fit));
    EXPECT_FALSE(fit_log_k({1.0, 500.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, data0_temperatures, fit));
}

TEST(FitLogK, MinimisesTheLargestErrorOfAnUnfittableGrid) {
    // A kink no five-term expression follows: the fit must be the minimax one, which by the
    // alternation theorem levels the error on n + 1 = 5 of the 7 free points, with signs that
    // alternate in temperature order once the sign of (T - 298.15) is taken out (the free
    // terms vanish at 25 C).
    log_k_grid grid = grid_of({-5.0, 0.0, 2000.0, 1.0, 0.0});
    grid[6] += 0.4;
    log_k_fit fit;
    ASSERT_TRUE(fit_log_k(grid, data0_temperatures, fit));
    ASSERT_GT(fit.worst_error, 0.03);
    int levelled = 0;
    double last_sign = 0.0;
    bool alternates = true;
    for (std::size_t i = 0; i < grid_size; ++i) {
        if (i == 1) {
            continue;
        }
        const double r = evaluate_fit(fit.a, data0_temperatures[i] + 273.15) - grid[i];
        if (std::fabs(std::fabs(r) - fit.worst_error) < 1e-9) {
            const double sign = (r > 0.0 ? 1.0 : -1.0) * (i == 0 ? -1.0 : 1.0);
            alternates = alternates && sign != last_sign;
            last_sign = sign;
            ++levelled;
        }
    }
    EXPECT_GE(levelled, 5);
    EXPECT_TRUE(alternates);
    // The expression the grid was made from misses it by exactly 0.4, at one point; the
    // levelled fit does better.
    EXPECT_LT(fit.worst_error, 0.4);
}

}  // namespace
}  // namespace vorlian
