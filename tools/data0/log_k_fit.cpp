// Least-squares fit of the five-term analytical expression for log K to a data0 grid.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data0/data0.h"

namespace vorlian {

namespace {

constexpr double kelvin_offset = 273.15;

// The largest difference from a grid value that the round trip accepts; beyond it the fit
// minimises the largest difference instead of the sum of squares.
constexpr double fit_tolerance = 0.001;

// Value of term k of the expression at temperature t (kelvin): 1, T, 1/T, log10 T, 1/T^2.
double basis_value(int k, double t) {
    switch (k) {
        case 0:
            return 1.0;
        case 1:
            return t;
        case 2:
            return 1.0 / t;
        case 3:
            return std::log10(t);
        default:
            return 1.0 / (t * t);
    }
}

// Terms used for a grid with `points` values. With two points only the van't Hoff form
// A1 + A3/T is determined; three and four points add log10 T (a constant heat capacity of
// reaction), five points add T; six or more use all five terms.
std::vector<int> terms_for_points(int points) {
    if (points >= 6) {
        return {0, 1, 2, 3, 4};
    }
    if (points == 5) {
        return {0, 1, 2, 3};
    }
    if (points >= 3) {
        return {0, 2, 3};
    }
    if (points == 2) {
        return {0, 2};
    }
    return {0};
}

// Solves the least-squares problem min |A x - b| for an m x n matrix A (m >= n, stored by
// columns) by Householder QR. The columns are scaled to unit length first, because T, 1/T,
// log10 T and 1/T^2 differ by many orders of magnitude over 273-573 K.
bool least_squares(std::vector<std::vector<double>> columns, std::vector<double> b,
                   std::vector<double>& x) {
    const std::size_t n = columns.size();
    const std::size_t m = b.size();
    std::vector<double> scale(n, 1.0);
    for (std::size_t j = 0; j < n; ++j) {
        double norm = 0.0;
        for (const double v : columns[j]) {
            norm += v * v;
        }
        norm = std::sqrt(norm);
        if (norm == 0.0) {
            return false;
        }
        scale[j] = norm;
        for (double& v : columns[j]) {
            v /= norm;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        double norm = 0.0;
        for (std::size_t i = k; i < m; ++i) {
            norm += columns[k][i] * columns[k][i];
        }
        norm = std::sqrt(norm);
        if (norm < 1e-14) {
            return false;
        }
        const double alpha = columns[k][k] > 0.0 ? -norm : norm;
        std::vector<double> v(m, 0.0);
        for (std::size_t i = k; i < m; ++i) {
            v[i] = columns[k][i];
        }
        v[k] -= alpha;
        double vv = 0.0;
        for (std::size_t i = k; i < m; ++i) {
            vv += v[i] * v[i];
        }
        // Reflect the remaining columns and the right-hand side.
        for (std::size_t j = k; j < n; ++j) {
            double dot = 0.0;
            for (std::size_t i = k; i < m; ++i) {
                dot += v[i] * columns[j][i];
            }
            for (std::size_t i = k; i < m; ++i) {
                columns[j][i] -= 2.0 * dot / vv * v[i];
            }
        }
        double dot = 0.0;
        for (std::size_t i = k; i < m; ++i) {
            dot += v[i] * b[i];
        }
        for (std::size_t i = k; i < m; ++i) {
            b[i] -= 2.0 * dot / vv * v[i];
        }
    }
    x.assign(n, 0.0);
    for (std::size_t kk = n; kk-- > 0;) {
        double sum = b[kk];
        for (std::size_t j = kk + 1; j < n; ++j) {
            sum -= columns[j][kk] * x[j];
        }
        x[kk] = sum / columns[kk][kk];
    }
    for (std::size_t j = 0; j < n; ++j) {
        x[j] /= scale[j];
    }
    return true;
}

}  // namespace

int count_points(const log_k_grid& grid) {
    int points = 0;
    for (const double v : grid) {
        if (!is_missing(v)) {
            ++points;
        }
    }
    return points;
}

double evaluate_fit(const std::array<double, 5>& a, double temperature_k) {
    const double t = temperature_k;
    return a[0] + a[1] * t + a[2] / t + a[3] * std::log10(t) + a[4] / (t * t);
}

namespace {

// The points of a fit other than the 25 C constraint: x = the term differences from their
// 25 C values, y = log K(T) - log K(25 C).
struct fit_points {
    std::vector<std::vector<double>> x;  // per point, one value per free term
    std::vector<double> y;               // per point
    std::vector<bool> below_25;          // per point: its temperature is below 25 C
};

fit_points collect_points(const log_k_grid& grid, const log_k_grid& temperatures_c,
                          std::size_t index_25, const std::vector<int>& terms) {
    fit_points points;
    const double t25 = temperatures_c[index_25] + kelvin_offset;
    for (std::size_t i = 0; i < grid_size; ++i) {
        if (i == index_25 || is_missing(grid[i])) {
            continue;
        }
        const double t = temperatures_c[i] + kelvin_offset;
        std::vector<double> row;
        for (std::size_t c = 1; c < terms.size(); ++c) {
            row.push_back(basis_value(terms[c], t) - basis_value(terms[c], t25));
        }
        points.x.push_back(row);
        points.y.push_back(grid[i] - grid[index_25]);
        points.below_25.push_back(temperatures_c[i] < temperatures_c[index_25]);
    }
    return points;
}

// The coefficients A1..A5 from the free-term solution `x`: A1 restores the 25 C value.
std::array<double, 5> coefficients(const std::vector<int>& terms, const std::vector<double>& x,
                                   double y25, double t25) {
    std::array<double, 5> a = {0.0, 0.0, 0.0, 0.0, 0.0};
    double a1 = y25;
    for (std::size_t c = 1; c < terms.size(); ++c) {
        a[static_cast<std::size_t>(terms[c])] = x[c - 1];
        a1 -= x[c - 1] * basis_value(terms[c], t25);
    }
    a[0] = a1;
    return a;
}

// Solves the square system m x = b by Gaussian elimination with partial pivoting after
// scaling each column to unit largest magnitude; false when it is singular.
bool solve_square(std::vector<std::vector<double>> m, std::vector<double> b,
                  std::vector<double>& x) {
    const std::size_t n = b.size();
    std::vector<double> scale(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            scale[j] = std::max(scale[j], std::fabs(m[i][j]));
        }
        if (scale[j] == 0.0) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            m[i][j] /= scale[j];
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(m[i][k]) > std::fabs(m[pivot][k])) {
                pivot = i;
            }
        }
        if (std::fabs(m[pivot][k]) < 1e-14) {
            return false;
        }
        std::swap(m[k], m[pivot]);
        std::swap(b[k], b[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = m[i][k] / m[k][k];
            for (std::size_t j = k; j < n; ++j) {
                m[i][j] -= f * m[k][j];
            }
            b[i] -= f * b[k];
        }
    }
    x.assign(n, 0.0);
    for (std::size_t k = n; k-- > 0;) {
        double sum = b[k];
        for (std::size_t j = k + 1; j < n; ++j) {
            sum -= m[k][j] * x[j];
        }
        x[k] = sum / m[k][k];
    }
    for (std::size_t j = 0; j < n; ++j) {
        x[j] /= scale[j];
    }
    return true;
}

// Least-squares solution for the free terms.
bool least_squares_fit(const fit_points& points, std::vector<double>& x) {
    const std::size_t n = points.x.front().size();
    std::vector<std::vector<double>> columns(n);
    for (const std::vector<double>& row : points.x) {
        for (std::size_t c = 0; c < n; ++c) {
            columns[c].push_back(row[c]);
        }
    }
    return least_squares(columns, points.y, x);
}

// The fit with the smallest largest error (discrete Chebyshev approximation). For n free
// terms the best fit on m > n points equioscillates on a reference of n + 1 points, and its
// largest error is the largest, over all (n + 1)-point references, of the levelled error h
// that the reference alone allows (de la Vallee Poussin). With at most 7 points there are at
// most 35 references, so all are solved: on each, sum_c x_c g_c(T_i) + s_i h = y_i.
// The free terms all vanish at 25 C, g_c(T) = (T - T25) q_c(T), and the q_c form a Haar
// system; so the residual alternates in temperature order once divided by (T - T25), and
// the signs are s_i = (-1)^i sign(T_i - T25).
bool minimax_fit(const fit_points& points, std::vector<double>& x) {
    const std::size_t m = points.y.size();
    const std::size_t n = points.x.front().size();
    if (m <= n) {
        return false;
    }
    // Reference points in temperature order (the grid is ascending), chosen by a bit mask.
    double best_level = -1.0;
    bool found = false;
    for (unsigned mask = 0; mask < (1u << m); ++mask) {
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < m; ++i) {
            if ((mask >> i) & 1u) {
                chosen.push_back(i);
            }
        }
        if (chosen.size() != n + 1) {
            continue;
        }
        std::vector<std::vector<double>> matrix;
        std::vector<double> rhs;
        for (std::size_t r = 0; r < chosen.size(); ++r) {
            std::vector<double> row = points.x[chosen[r]];
            const double alternation = r % 2 == 0 ? 1.0 : -1.0;
            row.push_back(points.below_25[chosen[r]] ? -alternation : alternation);
            matrix.push_back(row);
            rhs.push_back(points.y[chosen[r]]);
        }
        std::vector<double> solution;
        if (!solve_square(matrix, rhs, solution)) {
            continue;
        }
        const double level = std::fabs(solution.back());
        if (level > best_level) {
            best_level = level;
            x.assign(solution.begin(), solution.end() - 1);
            found = true;
        }
    }
    return found;
}

double largest_error(const log_k_grid& grid, const log_k_grid& temperatures_c,
                     const std::array<double, 5>& a, log_k_grid& residuals) {
    double worst = 0.0;
    for (std::size_t i = 0; i < grid_size; ++i) {
        residuals[i] = 0.0;
        if (is_missing(grid[i])) {
            continue;
        }
        residuals[i] = evaluate_fit(a, temperatures_c[i] + kelvin_offset) - grid[i];
        worst = std::max(worst, std::fabs(residuals[i]));
    }
    return worst;
}

}  // namespace

bool fit_log_k(const log_k_grid& grid, const log_k_grid& temperatures_c, log_k_fit& fit) {
    fit = log_k_fit{};
    std::size_t index_25 = grid_size;
    for (std::size_t i = 0; i < grid_size; ++i) {
        if (std::fabs(temperatures_c[i] - 25.0) < 1e-9) {
            index_25 = i;
        }
    }
    if (index_25 == grid_size || is_missing(grid[index_25])) {
        return false;
    }
    const double y25 = grid[index_25];
    const double t25 = temperatures_c[index_25] + kelvin_offset;
    fit.log_k_25 = y25;
    bool constant = true;
    for (const double v : grid) {
        if (!is_missing(v) && v != y25) {
            constant = false;
        }
    }
    std::vector<int> terms = constant ? std::vector<int>{0} : terms_for_points(count_points(grid));
    fit.a = {y25, 0.0, 0.0, 0.0, 0.0};
    log_k_grid residuals{};
    if (terms.size() > 1) {
        const fit_points points = collect_points(grid, temperatures_c, index_25, terms);
        std::vector<double> x;
        if (!least_squares_fit(points, x)) {
            terms = {0};
        } else {
            fit.a = coefficients(terms, x, y25, t25);
            // Where least squares leaves a point further than the round-trip tolerance from
            // its grid value, take the fit that minimises the largest difference instead.
            if (largest_error(grid, temperatures_c, fit.a, residuals) > fit_tolerance &&
                minimax_fit(points, x)) {
                const std::array<double, 5> a = coefficients(terms, x, y25, t25);
                if (largest_error(grid, temperatures_c, a, residuals) <
                    largest_error(grid, temperatures_c, fit.a, residuals)) {
                    fit.a = a;
                }
            }
        }
    }
    fit.term_count = static_cast<int>(terms.size());
    fit.worst_error = largest_error(grid, temperatures_c, fit.a, residuals);
    fit.error_25 = std::fabs(residuals[index_25]);
    return true;
}

}  // namespace vorlian
