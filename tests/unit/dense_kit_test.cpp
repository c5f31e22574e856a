#include "tools/dense_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace planecut {
namespace {

// Output of a call, with stdout captured around it.
template <typename F>
std::string captured(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(DenseKit, MatMulTransposeFlags) {
  const FloatMatrix A = {{1, 2, 3}, {4, 5, 6}};      // 2 x 3
  const FloatMatrix B32 = {{1, 0}, {0, 1}, {1, 1}};  // 3 x 2
  const FloatMatrix B23 = {{1, 0, 1}, {0, 1, 1}};    // 2 x 3
  const FloatMatrix B22 = {{1, 2}, {3, 4}};          // 2 x 2
  struct Case {
    const char* name;
    int rowsB, colsB;
    const FloatMatrix* B;
    int tA, tB;
    FloatMatrix expected;
  };
  const Case cases[] = {
      {"A*B", 3, 2, &B32, 0, 0, {{4, 5}, {10, 11}}},
      {"At*B", 2, 2, &B22, 1, 0, {{13, 18}, {17, 24}, {21, 30}}},
      {"A*Bt", 2, 3, &B23, 0, 1, {{4, 5}, {10, 11}}},
      {"At*Bt", 2, 2, &B22, 1, 1, {{9, 19}, {12, 26}, {15, 33}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatMatrix out;
    matMul(2, 3, A, c.rowsB, c.colsB, *c.B, out, c.tA, c.tB);
    EXPECT_EQ(out, c.expected);
  }
  // The double variant and an output that is also an operand.
  DoubleMatrix D = {{1, 2}, {3, 4}};
  matMulD(2, 2, D, 2, 2, D, D, 0, 0);
  EXPECT_EQ(D, (DoubleMatrix{{7, 10}, {15, 22}}));
}

TEST(DenseKit, MatMulRejectsShapesThatDoNotMultiply) {
  const FloatMatrix A = {{1, 2, 3}, {4, 5, 6}};
  FloatMatrix out = {{42}};
  const std::string text = captured([&] { matMul(2, 3, A, 2, 3, A, out, 0, 0); });
  EXPECT_NE(text.find("do not multiply"), std::string::npos);
  EXPECT_EQ(out, (FloatMatrix{{42}}));
}

TEST(DenseKit, VectorOperations) {
  const FloatMatrix A = {{1, 2, 3}, {4, 5, 6}};
  std::vector<float> y;
  matVec(2, 3, A, 3, {1, 1, 1}, y, 0);
  EXPECT_EQ(y, (std::vector<float>{6, 15}));
  matVec(2, 3, A, 2, {1, -1}, y, 1);
  EXPECT_EQ(y, (std::vector<float>{-3, -3, -3}));

  std::vector<double> c;
  vecAddSub(3, {1, 2, 3}, {1, 1, 1}, c, 1);
  EXPECT_EQ(c, (std::vector<double>{2, 3, 4}));
  vecAddSub(3, {1, 2, 3}, {1, 1, 1}, c, 0);
  EXPECT_EQ(c, (std::vector<double>{0, 1, 2}));
  vecScale(2, {2, 4}, 2.0, c, 1);
  EXPECT_EQ(c, (std::vector<double>{4, 8}));
  vecScale(2, {2, 4}, 2.0, c, 0);
  EXPECT_EQ(c, (std::vector<double>{1, 2}));
  EXPECT_EQ(vecDot(3, {1, 2, 3}, {4, 5, 6}), 32.0);
  EXPECT_EQ(residualSq(2, {{1, 0}, {0, 1}}, {3, 4}, {0, 0}), 25.0);
}

// A symmetric, diagonally dominant system with the solution (1, 2, 3): every method reaches it.
TEST(DenseKit, EveryMethodSolvesASmallSystem) {
  const FloatMatrix M = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
  const std::vector<float> b = {6, 10, 8};
  for (int method = 0; method < 4; ++method) {
    SCOPED_TRACE(method);
    std::vector<float> x = {0, 0, 0};
    bool solved = false;
    const std::string text = captured([&] { solved = solveLinear(3, M, b, x, method); });
    EXPECT_TRUE(solved);
    EXPECT_NEAR(x[0], 1.0f, 1e-3);
    EXPECT_NEAR(x[1], 2.0f, 1e-3);
    EXPECT_NEAR(x[2], 3.0f, 1e-3);
    EXPECT_NE(text.find(method == 3 ? "Residue: " : "Error: "), std::string::npos);
  }
}

TEST(DenseKit, GaussChoosesPivotRows) {
  // A zero in the first diagonal place needs the second row as the first pivot.
  const DoubleMatrix A = {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}};
  const std::vector<double> b = {7, 6, 4};  // solution (1, 2, 3)
  std::vector<double> x(3, 0.0);
  const std::string text = captured([&] { EXPECT_TRUE(gaussSolve(3, A, b, x)); });
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  EXPECT_DOUBLE_EQ(x[1], 2.0);
  EXPECT_DOUBLE_EQ(x[2], 3.0);
  EXPECT_EQ(text, "Error: 0\n");
}

TEST(DenseKit, GaussReportsSingularMatrices) {
  // Nearly singular: the message, and elimination goes on.
  std::vector<double> x = {0, 0};
  std::string text = captured([&] { gaussSolve(2, {{1, 0}, {0, 1e-12}}, {1, 1e-12}, x); });
  EXPECT_NE(text.find("Gaussian elimination: coefficient matrix is singular.\n"),
            std::string::npos);
  EXPECT_NEAR(x[1], 1.0, 1e-9);

  // A dependent row leaves a zero column: the message, no 0/0, x unchanged.
  x = {5, 6};
  bool solved = true;
  text = captured([&] { solved = gaussSolve(2, {{1, 2}, {2, 4}}, {1, 2}, x); });
  EXPECT_FALSE(solved);
  EXPECT_NE(text.find("coefficient matrix is singular"), std::string::npos);
  EXPECT_NE(text.find("no solution"), std::string::npos);
  EXPECT_EQ(x, (std::vector<double>{5, 6}));
}

TEST(DenseKit, JacobiStopsOnMatricesItCannotSolve) {
  // Spectral radius of J is 2: the iteration diverges; it ends and keeps the start value.
  std::vector<double> x = {0.5, 0.25};
  bool solved = true;
  std::string text = captured([&] { solved = jacobiSolve(2, {{1, 2}, {2, 1}}, {1, 1}, x); });
  EXPECT_FALSE(solved);
  EXPECT_NE(text.find("did not converge"), std::string::npos);
  EXPECT_EQ(x, (std::vector<double>{0.5, 0.25}));

  text = captured([&] { solved = jacobiSolve(2, {{0, 1}, {1, 1}}, {1, 1}, x); });
  EXPECT_FALSE(solved);
  EXPECT_NE(text.find("zero on the diagonal"), std::string::npos);
  EXPECT_EQ(x, (std::vector<double>{0.5, 0.25}));
}

// Started at the exact solution the residual is exactly zero: no 0/0, x stays exact.
TEST(DenseKit, DescentMethodsStopAtAZeroResidual) {
  const DoubleMatrix A = {{2, 0}, {0, 4}};
  const std::vector<double> b = {2, 8};
  std::vector<double> x = {1, 2};
  std::string text = captured([&] { EXPECT_TRUE(steepestDescentSolve(2, A, b, x)); });
  EXPECT_EQ(x, (std::vector<double>{1, 2}));
  EXPECT_EQ(text, "Error: 0\n");
  text = captured([&] { EXPECT_TRUE(conjugateGradientSolve(2, A, b, x)); });
  EXPECT_EQ(x, (std::vector<double>{1, 2}));
  EXPECT_EQ(text, "Residue: 0\n");
}

// Five steps are a warm start, not a solve: ten distinct eigenvalues need ten steps.
TEST(DenseKit, ConjugateGradientsTakeFiveSteps) {
  const int n = 10;
  DoubleMatrix A(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) A[i][i] = i + 1;
  const std::vector<double> b(n, 1.0);
  std::vector<double> x(n, 0.0);
  captured([&] { conjugateGradientSolve(n, A, b, x); });
  const double r = residualSq(n, A, b, x);
  EXPECT_GT(r, 1e-6);
  EXPECT_LT(r, 0.1);  // from 10 at the start
}

TEST(DenseKit, SolveLinearRejectsUnknownMethods) {
  std::vector<float> x = {7};
  const std::string text = captured([&] { EXPECT_FALSE(solveLinear(1, {{1}}, {1}, x, 4)); });
  EXPECT_EQ(text, "Unknown solver method 4.\n");
  EXPECT_EQ(x, (std::vector<float>{7}));
}

}  // namespace
}  // namespace planecut
