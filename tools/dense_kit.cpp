/*
 * Dense matrix products and four solvers of A*x = b, working on the leading n x n block of arrays
 * that may be larger. The products check their counts first, build the result in a fresh array and
 * move it into the output, so a refused call leaves the output alone. The solvers are built from
 * these products and the small vector helpers and take x both as start value and as result.
 * solveLinear widens a float system to double, runs one solver on the copies and narrows the
 * result back. The functions share no state.
 */
#include "tools/dense_kit.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace planecut {

namespace {

template <typename T>
using Matrix = std::vector<std::vector<T>>;

// Accepts arrays larger than the counts, since callers may pass a leading block of a bigger
// buffer. Negative counts are refused here, so code behind this test may cast the counts to
// std::size_t.
template <typename T>
bool holds(const Matrix<T>& M, int rows, int cols) {
  if (rows < 0 || cols < 0 || M.size() < static_cast<std::size_t>(rows)) return false;
  for (int i = 0; i < rows; ++i)
    if (M[static_cast<std::size_t>(i)].size() < static_cast<std::size_t>(cols)) return false;
  return true;
}

template <typename T>
bool holds(const std::vector<T>& v, int n) {
  return n >= 0 && v.size() >= static_cast<std::size_t>(n);
}

// The body behind matMul and matMulD; name only labels the message. Neither operand is ever
// transposed in memory: the flags just change which index walks the rows.
template <typename T>
void multiply(const char* name, int rowsA, int colsA, const Matrix<T>& A, int rowsB, int colsB,
              const Matrix<T>& B, Matrix<T>& Out, int transA, int transB) {
  // For example, a 2 x 3 A with transA set and a 2 x 4 B without transB give outRows 3, inner 2
  // and outCols 4.
  const int outRows = transA ? colsA : rowsA;
  const int inner = transA ? rowsA : colsA;
  const int outCols = transB ? rowsB : colsB;
  // This must come before the allocation below, because a negative count cast to std::size_t would
  // ask for a huge array.
  if (inner != (transB ? colsB : rowsB) || !holds(A, rowsA, colsA) || !holds(B, rowsB, colsB)) {
    std::printf("%s: a %d x %d and a %d x %d matrix do not multiply with flags (%d, %d).\n", name,
                rowsA, colsA, rowsB, colsB, transA, transB);
    return;
  }
  // A separate result lets Out be one of the operands.
  Matrix<T> result(static_cast<std::size_t>(outRows),
                   std::vector<T>(static_cast<std::size_t>(outCols), T(0)));
  for (int i = 0; i < outRows; ++i) {
    T* out = result[static_cast<std::size_t>(i)].data();
    if (!transB) {
      // Row i of Out gathers a(i,k) * row k of B; each entry still sums its terms in k order.
      for (int k = 0; k < inner; ++k) {
        const T a = transA ? A[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]
                           : A[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        const T* b = B[static_cast<std::size_t>(k)].data();
        for (int j = 0; j < outCols; ++j) out[j] += a * b[j];
      }
    } else {
      // Row j of B is column j of op(B), so each entry is a plain dot product along one contiguous
      // row of B.
      for (int j = 0; j < outCols; ++j) {
        const T* b = B[static_cast<std::size_t>(j)].data();
        T s = T(0);
        for (int k = 0; k < inner; ++k) {
          const T a = transA ? A[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]
                             : A[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
          s += a * b[k];
        }
        out[j] = s;
      }
    }
  }
  // Out is replaced as a whole, so its former size does not matter and it ends with exactly the
  // product's shape.
  Out = std::move(result);
}

// The products of matMul with x as a one-row matrix, without copying x into one.
template <typename T>
void multiplyVector(const char* name, int rows, int cols, const Matrix<T>& A, int n,
                    const std::vector<T>& x, std::vector<T>& y, int transpose) {
  if (n != (transpose ? rows : cols) || !holds(A, rows, cols) || !holds(x, n)) {
    std::printf("%s: a %d x %d matrix and a vector of %d do not multiply with flag %d.\n", name,
                rows, cols, n, transpose);
    return;
  }
  std::vector<T> result(static_cast<std::size_t>(transpose ? cols : rows), T(0));
  if (!transpose) {
    for (int i = 0; i < rows; ++i) {
      const T* a = A[static_cast<std::size_t>(i)].data();
      T s = T(0);
      for (int k = 0; k < cols; ++k) s += x[static_cast<std::size_t>(k)] * a[k];
      result[static_cast<std::size_t>(i)] = s;
    }
  } else {
    // The transposed product adds up rows of A scaled by x instead of walking down columns. With
    // rows (1,2) and (3,4) and x = (5,6), result goes from (0,0) to (5,10) and then to (23,34).
    for (int k = 0; k < rows; ++k) {
      const T xk = x[static_cast<std::size_t>(k)];
      const T* a = A[static_cast<std::size_t>(k)].data();
      for (int j = 0; j < cols; ++j) result[static_cast<std::size_t>(j)] += xk * a[j];
    }
  }
  y = std::move(result);
}

using Vec = std::vector<double>;

// r.r rounded to single precision, as the descent methods take their numerators.
double roundedDot(int n, const Vec& r) { return static_cast<float>(vecDot(n, r, r)); }

// Prints the squared length of the residual, not its root. Each call costs a full product A*x,
// which adds to the work of any loop that calls it per step.
void printError(int n, const DoubleMatrix& A, const Vec& b, const Vec& x) {
  std::printf("Error: %g\n", residualSq(n, A, b, x));
}

// x is checked like the inputs because the solvers read or write its first n entries without
// making room for them.
bool shapesFit(const char* name, int n, const DoubleMatrix& A, const Vec& b, const Vec& x) {
  if (holds(A, n, n) && holds(b, n) && holds(x, n)) return true;
  std::printf("%s: the system does not have %d unknowns.\n", name, n);
  return false;
}

}  // namespace

void matMul(int rowsA, int colsA, const FloatMatrix& A, int rowsB, int colsB, const FloatMatrix& B,
            FloatMatrix& Out, int transA, int transB) {
  multiply("matMul", rowsA, colsA, A, rowsB, colsB, B, Out, transA, transB);
}

void matMulD(int rowsA, int colsA, const DoubleMatrix& A, int rowsB, int colsB,
             const DoubleMatrix& B, DoubleMatrix& Out, int transA, int transB) {
  multiply("matMulD", rowsA, colsA, A, rowsB, colsB, B, Out, transA, transB);
}

void matVec(int rows, int cols, const FloatMatrix& A, int n, const std::vector<float>& x,
            std::vector<float>& y, int transpose) {
  multiplyVector("matVec", rows, cols, A, n, x, y, transpose);
}

void matVecD(int rows, int cols, const DoubleMatrix& A, int n, const std::vector<double>& x,
             std::vector<double>& y, int transpose) {
  multiplyVector("matVecD", rows, cols, A, n, x, y, transpose);
}

// c may be a or b itself, as the solvers use it to update x and r in place: entry i is read before
// it is written. Both inputs must already hold n entries, and c ends with exactly n.
void vecAddSub(int n, const Vec& a, const Vec& b, Vec& c, int add) {
  c.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = add ? a[i] + b[i] : a[i] - b[i];
}

double vecDot(int n, const Vec& a, const Vec& b) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)];
  return s;
}

void vecScale(int n, const Vec& a, double x, Vec& b, int multiply) {
  b.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = multiply ? x * a[i] : a[i] / x;
}

// Works from A, b and x alone, so it measures the true error of x even where a solver carries its
// own running residual.
double residualSq(int n, const DoubleMatrix& A, const Vec& b, const Vec& x) {
  Vec ax, r;
  matVecD(n, n, A, n, x, ax, 0);
  vecAddSub(n, b, ax, r, 0);
  return vecDot(n, r, r);
}

// Forward elimination on copies, then back substitution. x is first written after the last
// possible failure, which keeps it unchanged when false is returned.
bool gaussSolve(int n, const DoubleMatrix& A, const Vec& b, Vec& x) {
  if (!shapesFit("Gaussian elimination", n, A, b, x)) return false;
  // The elimination overwrites its matrix and right side, while the closing error line needs the
  // caller's A and b intact.
  DoubleMatrix a(A.begin(), A.begin() + n);
  Vec rhs(b.begin(), b.begin() + n);
  // pivot[i]: the row chosen for column i; rows are never swapped, only marked.
  std::vector<int> pivot(static_cast<std::size_t>(n), -1);
  std::vector<char> chosen(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    int p = -1;
    double largest = -1.0;
    // Looks for the largest absolute entry of column i among the rows not yet used. The p < 0 test
    // takes the first free row whatever its value, so p is a valid row even if that entry is NaN;
    // the negated test further down then stops on it.
    for (int j = 0; j < n; ++j) {
      if (chosen[static_cast<std::size_t>(j)]) continue;
      const double m = std::fabs(a[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]);
      if (p < 0 || m > largest) {
        p = j;
        largest = m;
      }
    }
    if (largest < 1e-9) std::printf("Gaussian elimination: coefficient matrix is singular.\n");
    // A column without a single non-zero candidate would turn every unknown into 0/0.
    if (!(largest > 0.0)) {
      std::printf("Gaussian elimination: column %d has no non-zero pivot; no solution.\n", i);
      return false;
    }
    pivot[static_cast<std::size_t>(i)] = p;
    chosen[static_cast<std::size_t>(p)] = 1;
    const Vec& prow = a[static_cast<std::size_t>(p)];
    // Only free rows are reduced, so row and prow are never the same row. Columns left of i are
    // already eliminated in the free rows, which is why k can start at i.
    for (int j = 0; j < n; ++j) {
      if (chosen[static_cast<std::size_t>(j)]) continue;
      Vec& row = a[static_cast<std::size_t>(j)];
      const double f = row[static_cast<std::size_t>(i)] / prow[static_cast<std::size_t>(i)];
      for (int k = i; k < n; ++k)
        row[static_cast<std::size_t>(k)] -= f * prow[static_cast<std::size_t>(k)];
      rhs[static_cast<std::size_t>(j)] -= f * rhs[static_cast<std::size_t>(p)];
    }
  }
  // Unknowns come out last to first, each from the row that was pivot for its column. With rows
  // (1,2) and (4,2) and b = (5,8), row 1 is pivot for column 0 and row 0 becomes (0,1.5) with
  // right side 3; then x1 = 3/1.5 = 2 and x0 = (8 - 2*2)/4 = 1.
  for (int i = n - 1; i >= 0; --i) {
    const auto p = static_cast<std::size_t>(pivot[static_cast<std::size_t>(i)]);
    double s = rhs[p];
    for (int k = i + 1; k < n; ++k)
      s -= a[p][static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(k)];
    x[static_cast<std::size_t>(i)] = s / a[p][static_cast<std::size_t>(i)];
  }
  printError(n, A, b, x);
  return true;
}

// Precomputes J and e once so that each step is a single product and a subtraction, plus one more
// product to measure the error.
bool jacobiSolve(int n, const DoubleMatrix& A, const Vec& b, Vec& x) {
  if (!shapesFit("Jacobi iteration", n, A, b, x)) return false;
  for (int i = 0; i < n; ++i) {
    if (A[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] == 0.0) {
      std::printf("Jacobi iteration: row %d has a zero on the diagonal; no solution.\n", i);
      return false;
    }
  }
  // J = D^-1 R and e = D^-1 b, with R the matrix without its diagonal. D^-1 is diagonal, so each
  // row of J is a row of R scaled by the inverted diagonal entry, as the full product gives it.
  DoubleMatrix J(static_cast<std::size_t>(n), Vec(static_cast<std::size_t>(n), 0.0));
  Vec e(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < J.size(); ++i) {
    const double inv = 1.0 / A[i][i];
    for (std::size_t j = 0; j < J.size(); ++j) J[i][j] = j == i ? 0.0 : inv * A[i][j];
    e[i] = inv * b[i];
  }
  // Kept so that a diverged run can give the caller back the start value.
  const Vec start(x.begin(), x.begin() + n);
  const double startError = residualSq(n, A, b, x);
  Vec jx;
  int steps = 0;
  double error = startError;
  // Jacobi iteration diverges unless the spectral radius of J is below 1; the bound and the
  // finiteness test end it on such matrices instead of looping for ever or returning NaNs.
  while (error > 1e-6 && std::isfinite(error) && steps < kJacobiMaxSteps) {
    std::printf("Error: %g\n", error);
    matVecD(n, n, J, n, x, jx, 0);
    // jx was computed in full from the old x before x is overwritten, so every unknown is updated
    // from the same previous iterate.
    vecAddSub(n, e, jx, x, 0);
    error = residualSq(n, A, b, x);
    ++steps;
  }
  // A NaN error makes every comparison false and so ends the loop too; the finiteness test is what
  // turns that case into a failure. A start value that already meets the bound gets here with zero
  // steps and succeeds.
  if (error > 1e-6 || !std::isfinite(error)) {
    std::printf("Jacobi iteration did not converge in %d steps (error %g).\n", steps, error);
    // The negated comparison also catches NaN. If the start error was 4, a last error of 9 or NaN
    // restores the start, while 0.5 keeps the improved x although the call still returns false.
    if (!(error <= startError)) std::copy(start.begin(), start.end(), x.begin());
    return false;
  }
  return true;
}

// Moves x along the residual r by the step length that minimises the error in that direction when
// A is symmetric positive definite. True means that the steps were carried out, not that the
// residual fell below some tolerance.
bool steepestDescentSolve(int n, const DoubleMatrix& A, const Vec& b, Vec& x) {
  if (!shapesFit("Steepest descent", n, A, b, x)) return false;
  Vec r, q, step;
  matVecD(n, n, A, n, x, q, 0);
  vecAddSub(n, b, q, r, 0);
  for (int s = 0; s < kSteepestDescentSteps; ++s) {
    printError(n, A, b, x);
    matVecD(n, n, A, n, r, q, 0);
    const double rq = vecDot(n, r, q);
    // Zero only at an exactly zero residual (for a positive definite A): x is exact, and the
    // next alpha would be 0/0.
    if (rq == 0.0) break;
    const double alpha = roundedDot(n, r) / rq;
    vecScale(n, r, alpha, step, 1);
    vecAddSub(n, x, step, x, 1);
    // q still holds A*r, so subtracting alpha*q gives the residual of the new x without another
    // product. This must follow the x update, which needs the old r.
    vecScale(n, q, alpha, step, 1);
    vecAddSub(n, r, step, r, 0);
  }
  return true;
}

// Each direction p is the new residual plus a share of the previous direction. As in steepest
// descent, a true result says nothing about how small the remaining residual is.
bool conjugateGradientSolve(int n, const DoubleMatrix& A, const Vec& b, Vec& x) {
  if (!shapesFit("Conjugate gradients", n, A, b, x)) return false;
  Vec r, p, q, step, rOld;
  matVecD(n, n, A, n, x, q, 0);
  vecAddSub(n, b, q, r, 0);
  p = r;
  for (int s = 0; s < kConjugateGradientSteps; ++s) {
    matVecD(n, n, A, n, p, q, 0);
    const double pq = vecDot(n, p, q);
    // p is zero once the residual is exactly zero: x is exact, and alpha would be 0/0.
    if (pq == 0.0) break;
    const double alpha = roundedDot(n, r) / pq;
    vecScale(n, p, alpha, step, 1);
    vecAddSub(n, x, step, x, 1);
    // Keeps the old residual for beta without copying it. What r holds after the swap is stale and
    // is overwritten two lines later.
    rOld.swap(r);
    matVecD(n, n, A, n, x, q, 0);
    vecAddSub(n, b, q, r, 0);
    const double oldSq = vecDot(n, rOld, rOld);
    // A beta of 0 drops the old direction, so the next step would start again along the plain
    // residual.
    const double beta = oldSq == 0.0 ? 0.0 : roundedDot(n, r) / oldSq;
    vecScale(n, p, beta, step, 1);
    vecAddSub(n, r, step, p, 1);
  }
  std::printf("Residue: %g\n", vecDot(n, r, r));
  return true;
}

bool solveLinear(int n, const FloatMatrix& M, const std::vector<float>& b, std::vector<float>& x,
                 int method) {
  // Checked first so that the default branch of the switch below can stand for method 3 alone.
  if (method < 0 || method > 3) {
    std::printf("Unknown solver method %d.\n", method);
    return false;
  }
  if (!holds(M, n, n) || !holds(b, n) || !holds(x, n)) {
    std::printf("solveLinear: the system does not have %d unknowns.\n", n);
    return false;
  }
  // The copies have exactly n rows and columns, whatever the size of the caller's buffers, and
  // entries of x beyond n are left alone at the end.
  const auto size = static_cast<std::size_t>(n);
  DoubleMatrix a(size, Vec(size));
  Vec bd(size), xd(size);
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j) a[i][j] = M[i][j];
    bd[i] = b[i];
    xd[i] = x[i];
  }
  bool solved = false;
  switch (method) {
    case 0:
      solved = gaussSolve(n, a, bd, xd);
      break;
    case 1:
      solved = jacobiSolve(n, a, bd, xd);
      break;
    case 2:
      solved = steepestDescentSolve(n, a, bd, xd);
      break;
    default:
      solved = conjugateGradientSolve(n, a, bd, xd);
      break;
  }
  // A failed solver has left xd as it was, except an unconverged Jacobi run whose last iterate
  // is no worse than the start.
  for (std::size_t i = 0; i < size; ++i) x[i] = static_cast<float>(xd[i]);
  return solved;
}

}  // namespace planecut
