// The electrostatic mixing functions of the Pitzer model: Harvie's Chebyshev approximation of
// J(x) against the defining integral, and E-theta and its derivative.
#include <cmath>
#include <cstdio>

#include "gtest/gtest.h"

#include "common/common.h"
#include "solver/solver.h"

namespace vorlian {
namespace {

// J(x) = (1/x) integral_0^inf (1 + q + q^2/2 - e^q) y^2 dy with q = -(x/y) e^-y (Pitzer
// 1975), by Simpson's rule on [0, 60]; the integrand is smooth and vanishes fast beyond.
double j_integral(const double x) {
    const int n = 60000;
    const double upper = 60.0;
    const double h = upper / n;
    auto f = [x](const double y) {
        if (y <= 0.0) {
            // The limit at y = 0: only the q^2 y^2 / 2 term survives, x^2 / 2.
            return 0.5 * x * x;
        }
        const double q = -(x / y) * std::exp(-y);
        return (1.0 + q + 0.5 * q * q - std::exp(q)) * y * y;
    };
    double sum = f(0.0) + f(upper);
    for (int i = 1; i < n; ++i) {
        sum += (i % 2 == 1 ? 4.0 : 2.0) * f(i * h);
    }
    return sum * h / 3.0 / x;
}

TEST(PitzerJ, ChebyshevFormMatchesTheDefiningIntegral) {
    // x spans the values met from dilute water (x ~ 6 z z' A-phi sqrt(I)) to saturated
    // brines of divalent ions, on both sides of the switch between the two series at 1.
    for (const double x : {0.01, 0.1, 0.5, 0.99, 1.01, 2.0, 5.0, 10.0, 30.0, 80.0}) {
        SCOPED_TRACE(x);
        double j = 0.0;
        double j_prime = 0.0;
        pitzer_j(x, j, j_prime);
        // The series is accurate to better than 1e-9; the quadrature resolves the integrand's
        // structure near y ~ x to a few 1e-10 at the smallest x.
        expect_close(j_integral(x), j, 1e-6, 1e-9);
        // The derivative against a central difference of the integral.
        const double h = 1e-4 * x;
        const double slope = (j_integral(x + h) - j_integral(x - h)) / (2.0 * h);
        expect_close(slope, j_prime, 1e-5, 1e-9);
    }
}

TEST(PitzerETheta, ZeroForEqualChargesAndDerivativeConsistent) {
    double e_theta = 1.0;
    double e_theta_prime = 1.0;
    // Ions of equal charge have no unsymmetrical term.
    pitzer_e_theta(1.0, 1.0, 0.392, 1.0, e_theta, e_theta_prime);
    EXPECT_EQ(0.0, e_theta);
    EXPECT_EQ(0.0, e_theta_prime);
    // Na+ and Mg+2, or Cl- and SO4-2, which give the same product of charges: the term is
    // negative (the mixing of unlike charges is favoured by the electrostatics).
    pitzer_e_theta(1.0, 2.0, 0.392, 1.0, e_theta, e_theta_prime);
    const double at_one = e_theta;
    EXPECT_LT(at_one, 0.0);
    pitzer_e_theta(-1.0, -2.0, 0.392, 1.0, e_theta, e_theta_prime);
    EXPECT_DOUBLE_EQ(at_one, e_theta);
    // E-theta' is the derivative of E-theta in I.
    const double i = 0.7;
    const double d = 1e-6;
    double up = 0.0;
    double down = 0.0;
    double unused = 0.0;
    pitzer_e_theta(1.0, 2.0, 0.392, i + d, up, unused);
    pitzer_e_theta(1.0, 2.0, 0.392, i - d, down, unused);
    pitzer_e_theta(1.0, 2.0, 0.392, i, e_theta, e_theta_prime);
    expect_close((up - down) / (2.0 * d), e_theta_prime, 1e-5);
}

}  // namespace
}  // namespace vorlian
