// The diagnostics requests' checker, on one table: good requests, each
// boundary of each range, and each refusal with the field, the fault and the
// range it names, under the common limits and the window's.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "session/DiagnosticRequests.h"

using namespace quarnel;

namespace {

// Which reading a row makes of its texts.
enum class TReading {
  Profile,             ///< six ends and a count, common limits
  ProfileWindow,       ///< the window's profile tab: ends and length finite as doubles
  ProfileConvergence,  ///< the window's convergence tab: ends finite as doubles
  Flux,                ///< sections and order
  CellFlux,
  Wall,        ///< a wall count, common limits
  WallWindow,  ///< a wall count under the window's cap
  Levels,      ///< convergence levels
  Grid,        ///< three counts, and six box texts when given
};

struct TExpected {
  TRequestField Field;
  TRequestFault Fault;
  long long Low = 0, High = 0;
};

struct TCase {
  TReading Reading;
  std::vector<std::string> Texts;
  std::optional<TExpected> Refusal;  ///< empty: the request is read
};

const TRequestLimits kWindow{.MaxWallCount = 200, .EndsFiniteAsDouble = true};
const TRequestLimits kConvergenceTab{.EndsFiniteAsDouble = true, .LengthFinite = false};

// The request of a row and what it reads (a count, an order).
std::optional<TRequestRefusal> Read(const TCase& c, TDiagnosticRequest& request, TVtiGrid& grid, int& count) {
  const std::vector<std::string>& t = c.Texts;
  switch (c.Reading) {
    case TReading::Profile:
    case TReading::ProfileWindow:
    case TReading::ProfileConvergence: {
      const TRequestLimits limits = c.Reading == TReading::Profile         ? TRequestLimits{}
                                    : c.Reading == TReading::ProfileWindow ? kWindow
                                                                           : kConvergenceTab;
      return ReadProfileRequest({t[0], t[1], t[2], t[3], t[4], t[5]}, t[6], request, limits);
    }
    case TReading::Flux: return ReadFluxRequest(TDiagnosticKind::Flux, t[0], t[1], request);
    case TReading::CellFlux: return ReadFluxRequest(TDiagnosticKind::CellFlux, t[0], t[1], request);
    case TReading::Wall: return ReadCount(TRequestField::WallCount, t[0], count);
    case TReading::WallWindow: return ReadCount(TRequestField::WallCount, t[0], count, kWindow);
    case TReading::Levels: return ReadCount(TRequestField::ConvergenceLevels, t[0], count);
    case TReading::Grid: {
      for (int k = 0; k < 6; ++k) grid.Box[k] = k % 2;
      const std::array<std::string, 6> box =
          t.size() == 9 ? std::array<std::string, 6>{t[3], t[4], t[5], t[6], t[7], t[8]} : std::array<std::string, 6>{};
      return ReadGrid({t[0], t[1], t[2]}, t.size() == 9 ? &box : nullptr, grid);
    }
  }
  return std::nullopt;
}

std::string Join(const std::vector<std::string>& texts) {
  std::string s;
  for (const std::string& t : texts) s += (s.empty() ? "" : ",") + t;
  return s;
}

TEST(DiagnosticRequests, ReadsGoodRequestsAndNamesEachRefusal) {
  using F = TRequestField;
  using R = TRequestFault;
  const std::vector<TCase> cases = {
      // Profiles: the count's range 2..100000, ends that read, a finite segment.
      {TReading::Profile, {"0", "0", "0", "1", "0", "0", "2"}, {}},
      {TReading::Profile, {"-0.5", "0.1", "0", "0.5", "-0.1", "0", "100000"}, {}},
      {TReading::Profile, {"0", "0", "0", "1", "0", "0", "1"}, TExpected{F::ProfileCount, R::OutOfRange, 2, 100000}},
      {TReading::Profile,
       {"0", "0", "0", "1", "0", "0", "100001"},
       TExpected{F::ProfileCount, R::OutOfRange, 2, 100000}},
      {TReading::Profile, {"0", "0", "0", "1", "0", "0", "5.0"}, TExpected{F::ProfileCount, R::Unreadable, 2, 100000}},
      {TReading::Profile, {"0", "0", "0", "1", "0", "abc", "5"}, TExpected{F::ProfileEnds, R::Unreadable}},
      {TReading::Profile, {"0", "0", "0", "1e99999", "0", "0", "5"}, TExpected{F::ProfileEnds, R::Unreadable}},
      // Unreadable ends are named before a count out of range.
      {TReading::Profile, {"x", "0", "0", "1", "0", "0", "1"}, TExpected{F::ProfileEnds, R::Unreadable}},
      {TReading::Profile, {"-1e4932", "0", "0", "1e4932", "0", "0", "5"}, TExpected{F::ProfileEnds, R::NotFinite}},
      // Beyond a double's range: fine in 80 bits, not for the window's plot.
      {TReading::Profile, {"0", "0", "0", "1e400", "0", "0", "5"}, {}},
      {TReading::ProfileWindow, {"0", "0", "0", "1e400", "0", "0", "5"}, TExpected{F::ProfileEnds, R::NotFinite}},
      {TReading::ProfileConvergence, {"0", "0", "0", "1e400", "0", "0", "5"}, TExpected{F::ProfileEnds, R::NotFinite}},
      // Ends finite as doubles whose distance is not: only the profile tab refuses.
      {TReading::Profile, {"-1e308", "0", "0", "1e308", "0", "0", "5"}, {}},
      {TReading::ProfileWindow, {"-1e308", "0", "0", "1e308", "0", "0", "5"}, TExpected{F::ProfileEnds, R::NotFinite}},
      {TReading::ProfileConvergence, {"-1e308", "0", "0", "1e308", "0", "0", "5"}, {}},

      // Fluxes: sections 2..10000, order 1..64; the sections are named first.
      {TReading::Flux, {"2", "1"}, {}},
      {TReading::Flux, {"10000", "64"}, {}},
      {TReading::CellFlux, {"9", "4"}, {}},
      {TReading::Flux, {"1", "4"}, TExpected{F::FluxSections, R::OutOfRange, 2, 10000}},
      {TReading::Flux, {"10001", "2"}, TExpected{F::FluxSections, R::OutOfRange, 2, 10000}},
      {TReading::CellFlux, {"x", "0"}, TExpected{F::FluxSections, R::Unreadable, 2, 10000}},
      {TReading::Flux, {"5", "0"}, TExpected{F::FluxOrder, R::OutOfRange, 1, 64}},
      {TReading::CellFlux, {"5", "65"}, TExpected{F::FluxOrder, R::OutOfRange, 1, 64}},
      {TReading::Flux, {"5", ""}, TExpected{F::FluxOrder, R::Unreadable, 1, 64}},

      // Wall counts: 1..1000, the window's 1..200.
      {TReading::Wall, {"1"}, {}},
      {TReading::Wall, {"1000"}, {}},
      {TReading::Wall, {"0"}, TExpected{F::WallCount, R::OutOfRange, 1, 1000}},
      {TReading::Wall, {"1001"}, TExpected{F::WallCount, R::OutOfRange, 1, 1000}},
      {TReading::WallWindow, {"200"}, {}},
      {TReading::WallWindow, {"201"}, TExpected{F::WallCount, R::OutOfRange, 1, 200}},
      {TReading::WallWindow, {"99999999999999999999"}, TExpected{F::WallCount, R::Unreadable, 1, 200}},

      // Convergence levels: 1..6.
      {TReading::Levels, {"1"}, {}},
      {TReading::Levels, {"6"}, {}},
      {TReading::Levels, {"0"}, TExpected{F::ConvergenceLevels, R::OutOfRange, 1, 6}},
      {TReading::Levels, {"7"}, TExpected{F::ConvergenceLevels, R::OutOfRange, 1, 6}},

      // Grids: counts 2..100000, at most 4000000 points, a box that reads
      // and is not empty.
      {TReading::Grid, {"2", "2", "2"}, {}},
      {TReading::Grid, {"100000", "2", "20"}, {}},
      {TReading::Grid, {"3", "3", "3", "-1", "1", "0", "0.5", "0", "0.25"}, {}},
      {TReading::Grid, {"1", "3", "3"}, TExpected{F::GridCounts, R::OutOfRange, 2, 100000}},
      {TReading::Grid, {"3", "3", "100001"}, TExpected{F::GridCounts, R::OutOfRange, 2, 100000}},
      {TReading::Grid, {"100000", "2", "21"}, TExpected{F::GridCounts, R::Invalid, 2, 100000}},
      {TReading::Grid, {"3", "3", "3", "0", "1", "0", "1", "0", "nan"}, TExpected{F::GridBox, R::Unreadable}},
      {TReading::Grid, {"3", "3", "3", "1", "0", "0", "1", "0", "1"}, TExpected{F::GridBox, R::Invalid}},
      {TReading::Grid, {"3", "3", "3", "0", "1", "0", "1", "0", "1e400"}, TExpected{F::GridBox, R::Invalid}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Reading)) + ": " + Join(c.Texts));
    TDiagnosticRequest request;
    TVtiGrid grid;
    int count = -1;
    const std::optional<TRequestRefusal> refusal = Read(c, request, grid, count);
    ASSERT_EQ(refusal.has_value(), c.Refusal.has_value());
    if (refusal) {
      EXPECT_EQ(refusal->Field, c.Refusal->Field);
      EXPECT_EQ(refusal->Fault, c.Refusal->Fault);
      EXPECT_EQ(refusal->Range.Low, c.Refusal->Low);
      EXPECT_EQ(refusal->Range.High, c.Refusal->High);
      continue;
    }
    // What was read, against the C library's reading of the same texts.
    auto number = [](const std::string& text) { return std::strtold(text.c_str(), nullptr); };
    switch (c.Reading) {
      case TReading::Profile:
      case TReading::ProfileWindow:
      case TReading::ProfileConvergence:
        EXPECT_EQ(request.Kind, TDiagnosticKind::Profile);
        EXPECT_EQ(request.From.x, number(c.Texts[0]));
        EXPECT_EQ(request.From.y, number(c.Texts[1]));
        EXPECT_EQ(request.To.x, number(c.Texts[3]));
        EXPECT_EQ(request.To.y, number(c.Texts[4]));
        EXPECT_EQ(request.Count, std::atoi(c.Texts[6].c_str()));
        break;
      case TReading::Flux:
      case TReading::CellFlux:
        EXPECT_EQ(request.Kind, c.Reading == TReading::Flux ? TDiagnosticKind::Flux : TDiagnosticKind::CellFlux);
        EXPECT_EQ(request.Count, std::atoi(c.Texts[0].c_str()));
        EXPECT_EQ(request.Order, std::atoi(c.Texts[1].c_str()));
        break;
      case TReading::Grid:
        for (int a = 0; a < 3; ++a) EXPECT_EQ(grid.Counts[a], std::atoi(c.Texts[a].c_str()));
        for (int k = 0; k < 6; ++k) EXPECT_EQ(grid.Box[k], c.Texts.size() == 9 ? number(c.Texts[3 + k]) : k % 2);
        break;
      default: EXPECT_EQ(count, std::atoi(c.Texts[0].c_str()));
    }
  }
}

// Counts given as numbers (the Python module's): the same ranges, and no
// wrap of a count beyond an int.
TEST(DiagnosticRequests, CountsGivenAsNumbers) {
  EXPECT_FALSE(CheckCount(TRequestField::ProfileCount, 2));
  EXPECT_TRUE(CheckCount(TRequestField::ProfileCount, 1));
  EXPECT_FALSE(CheckCount(TRequestField::WallCount, 1000));
  EXPECT_TRUE(CheckCount(TRequestField::WallCount, (1LL << 32) + 5));
  EXPECT_TRUE(CheckCount(TRequestField::FluxOrder, -(1LL << 40)));
  EXPECT_FALSE(CheckProfileEnds(Point3d(0, 0, 0), Point3d(1e400L, 0, 0)));
  EXPECT_TRUE(CheckProfileEnds(Point3d(0, 0, 0), Point3d(1e400L, 0, 0), TRequestLimits{.EndsFiniteAsDouble = true}));
}

}  // namespace
