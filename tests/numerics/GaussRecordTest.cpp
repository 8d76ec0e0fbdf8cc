// The recorded elimination replayed on a right-hand side against GaussSolve
// on the whole augmented matrix: the same result, the same x, the same
// eliminated matrix, bit for bit, also when the system is singular.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "numerics/GaussRecord.h"
#include "tests/support/BitCompare.h"

using namespace quarnel;

namespace {

// Runs GaussSolve on a copy of M and the recorded path on M's coefficients
// with the same right-hand side, and compares everything the caller sees.
void ExpectSameAsGaussSolve(const TFloatMatr& M, const TGaussRecord& rec, const TFloatArray& xBefore) {
  const std::size_t n = M.size();
  TFloatMatr full = M;
  TFloatArray xFull = xBefore;
  const std::int16_t resultFull = GaussSolve(static_cast<Integer>(n), full, xFull);

  TFloatArray rhs(n), xFast = xBefore;
  for (std::size_t i = 0; i < n; ++i) rhs[i] = M[i][n];
  const std::int16_t resultFast = GaussReplay(rec, rhs, xFast);
  EXPECT_EQ(resultFast, resultFull);
  EXPECT_TRUE(Same(xFast, xFull));
  TFloatMatr eliminated = rec.rows;
  for (std::size_t i = 0; i < n; ++i) eliminated[i].push_back(rhs[i]);
  EXPECT_TRUE(Same(eliminated, full));
}

TFloatMatr RandomSystem(std::mt19937_64& engine, std::size_t n, Extended scale) {
  std::uniform_real_distribution<Extended> u(-1, 1);
  TFloatMatr M(n, TFloatArray(n + 1));
  for (TFloatArray& row : M)
    for (Extended& v : row) v = u(engine) * scale;
  // Some exact zeros and equal magnitudes make the pivot ties and
  // "already zero" rows that the elimination must still update.
  if (n > 3) {
    M[1][0] = 0;
    M[2][0] = -M[0][0];
  }
  return M;
}

TEST(GaussRecord, ReplayEqualsGaussSolveOnManySystemsAndRightHandSides) {
  std::mt19937_64 engine(4242);
  std::uniform_real_distribution<Extended> u(-1, 1);
  for (std::size_t n : {1u, 2u, 3u, 7u, 20u, 61u}) {
    for (Extended scale : {1.0L, 1e-6L, 1e5L}) {
      TFloatMatr M = RandomSystem(engine, n, scale);
      TGaussRecord rec;
      GaussRecordElimination(static_cast<Integer>(n), M, rec);
      for (int r = 0; r < 3; ++r) {  // one elimination, several right-hand sides
        for (TFloatArray& row : M) row[n] = u(engine);
        ExpectSameAsGaussSolve(M, rec, TFloatArray(n, 0.5L));
      }
    }
  }
}

TEST(GaussRecord, SingularAndTinyPivotsFailWhereGaussSolveFails) {
  const TFloatMatr cases[] = {
      {{1, 2, 3}, {2, 4, 6}},                      // rows exchanged, then a zero pivot
      {{0, 1, 2}, {1, 1, 3}},                      // regular after an exchange
      {{1, 5, 1}, {-1, 5, 1}},                     // equal magnitudes: no exchange
      {{2e-10L, 1}},                               // just above the threshold
      {{5e-11L, 1}},                               // below it
      {{1e-11L, 2e-11L, 1}, {3e-11L, 1e-11L, 1}},  // regular, but every pivot tiny
      {{1, 2, 3, 1}, {0, 0, 0, 1}, {4, 5, 6, 1}},  // fails at step 1 after step 0
  };
  for (const TFloatMatr& M : cases) {
    TGaussRecord rec;
    GaussRecordElimination(static_cast<Integer>(M.size()), M, rec);
    ExpectSameAsGaussSolve(M, rec, TFloatArray(M.size(), 7));
  }
  TGaussRecord empty;
  GaussRecordElimination(0, TFloatMatr{}, empty);
  TFloatArray rhs, x;
  EXPECT_EQ(GaussReplay(empty, rhs, x), 0);
}

TEST(GaussRecord, RowsSpreadOverThreadsGiveTheSameRecord) {
  std::mt19937_64 engine(99);
  const std::size_t n = 200;
  const TFloatMatr M = RandomSystem(engine, n, 1);
  TGaussRecord serial, threaded;
  GaussRecordElimination(static_cast<Integer>(n), M, serial);
  // A crude parallel-for: split the rows over two threads.
  const TParallelFor twoThreads = [](std::size_t count, const std::function<void(std::size_t)>& body) {
    std::thread other([&] {
      for (std::size_t i = 0; i < count; i += 2) body(i);
    });
    for (std::size_t i = 1; i < count; i += 2) body(i);
    other.join();
  };
  GaussRecordElimination(static_cast<Integer>(n), M, threaded, twoThreads);
  EXPECT_EQ(threaded.steps, serial.steps);
  EXPECT_EQ(threaded.pivots, serial.pivots);
  EXPECT_TRUE(Same(threaded.factors, serial.factors));
  EXPECT_TRUE(Same(threaded.rows, serial.rows));
  ExpectSameAsGaussSolve(M, threaded, TFloatArray(n, 0));
}

}  // namespace
