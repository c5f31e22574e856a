#pragma once

#include <vector>

namespace planecut {

// A small dense linear-algebra kit for the surface fit: matrices are arrays of row arrays
// (row i is Matrix[i]), with one variant on floats and one on doubles. Counts are passed
// explicitly, as the fit works on leading blocks of larger buffers; a count that does not fit
// the arrays is a caller's bug and is reported as one line with the result left unchanged.
using FloatMatrix = std::vector<std::vector<float>>;
using DoubleMatrix = std::vector<std::vector<double>>;

// Out = op(A) * op(B), op transposing when its flag is set: (0,0) A*B, (1,0) At*B, (0,1) A*Bt,
// (1,1) At*Bt. A is rowsA x colsA, B is rowsB x colsB; Out is resized to the product's shape.
// Every entry starts at 0 and is accumulated term by term, in order, in the element type.
void matMul(int rowsA, int colsA, const FloatMatrix& A, int rowsB, int colsB, const FloatMatrix& B,
            FloatMatrix& Out, int transA, int transB);
void matMulD(int rowsA, int colsA, const DoubleMatrix& A, int rowsB, int colsB,
             const DoubleMatrix& B, DoubleMatrix& Out, int transA, int transB);

// y = A*x (transpose 0, n == cols) or y = At*x (transpose 1, n == rows); y is resized. The sums
// are those of matMul with x as a one-row matrix.
void matVec(int rows, int cols, const FloatMatrix& A, int n, const std::vector<float>& x,
            std::vector<float>& y, int transpose);
void matVecD(int rows, int cols, const DoubleMatrix& A, int n, const std::vector<double>& x,
             std::vector<double>& y, int transpose);

// c = a + b (add 1) or a - b (add 0), element by element over n entries; c is resized.
void vecAddSub(int n, const std::vector<double>& a, const std::vector<double>& b,
               std::vector<double>& c, int add);
// Dot product of the first n entries, summed in double.
double vecDot(int n, const std::vector<double>& a, const std::vector<double>& b);
// b = x*a (multiply 1) or a/x (multiply 0); b is resized.
void vecScale(int n, const std::vector<double>& a, double x, std::vector<double>& b, int multiply);
// |b - A*x|^2 for the n x n matrix A.
double residualSq(int n, const DoubleMatrix& A, const std::vector<double>& b,
                  const std::vector<double>& x);

// ---- solvers of A*x = b, A n x n; x holds the start value and receives the solution ----
// Each returns false, with x unchanged and one line saying why, when it cannot give a solution.

// Gaussian elimination with partial pivoting by row choice, then "Error: %g". A pivot column
// whose largest candidate is below 1e-9 prints "Gaussian elimination: coefficient matrix is
// singular."; elimination goes on unless that column is entirely zero.
bool gaussSolve(int n, const DoubleMatrix& A, const std::vector<double>& b, std::vector<double>& x);
// Jacobi iteration x = D^-1 b - D^-1 R x while |b - A x|^2 > 1e-6, printing "Error: %g" before
// each step, for at most kJacobiMaxSteps steps. Needs a non-zero diagonal.
constexpr int kJacobiMaxSteps = 10000;
bool jacobiSolve(int n, const DoubleMatrix& A, const std::vector<double>& b,
                 std::vector<double>& x);
// Exactly kSteepestDescentSteps steps of steepest descent ("Error: %g" before each), stopping
// early only when the residual becomes exactly zero.
constexpr int kSteepestDescentSteps = 10000;
bool steepestDescentSolve(int n, const DoubleMatrix& A, const std::vector<double>& b,
                          std::vector<double>& x);
// Exactly kConjugateGradientSteps conjugate-gradient steps warm-started from x (the residual
// recomputed from scratch after each), stopping early only at an exactly zero residual; then
// "Residue: %g" with r.r.
constexpr int kConjugateGradientSteps = 5;
bool conjugateGradientSolve(int n, const DoubleMatrix& A, const std::vector<double>& b,
                            std::vector<double>& x);

// Solves M*x = b in double precision with method 0 (Gauss), 1 (Jacobi), 2 (steepest descent)
// or 3 (conjugate gradients) and copies the result back into the floats of x.
bool solveLinear(int n, const FloatMatrix& M, const std::vector<float>& b, std::vector<float>& x,
                 int method);

}  // namespace planecut
