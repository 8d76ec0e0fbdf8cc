/*
 * Turns the texts or numbers of a diagnostics request into typed values, or into a refusal naming
 * the first field that fails. Counts pass through ReadCount, which parses, and CheckCount, which
 * compares with the range from CountRange; Refusal attaches that same range for the caller's
 * message. The functions that read a whole request gather everything in locals and write the
 * caller's object last, so a refused request leaves it as it was.
 */
#include "session/DiagnosticRequests.h"

#include <cmath>

#include "model/NumberText.h"
#include "numerics/GaussLegendre.h"

namespace quarnel {

namespace {

TRequestRefusal Refusal(TRequestField field, TRequestFault fault, const TRequestLimits& limits = {}) {
  TRequestRefusal refusal;
  refusal.Field = field;
  refusal.Fault = fault;
  refusal.Range = CountRange(field, limits);
  return refusal;
}

}  // namespace

TCountRange CountRange(TRequestField field, const TRequestLimits& limits) {
  switch (field) {
    case TRequestField::ProfileCount: return {2, kMaxProfilePoints};
    case TRequestField::FluxSections: return {2, kMaxFluxSections};
    case TRequestField::FluxOrder: return {1, kMaxGaussLegendreOrder};
    case TRequestField::WallCount: return {1, limits.MaxWallCount};
    case TRequestField::ConvergenceLevels: return {1, kMaxConvergenceLevels};
    case TRequestField::GridCounts: return {2, kMaxVtiCount};
    case TRequestField::ProfileEnds:
    case TRequestField::GridBox: break;
  }
  // A field that is not a count gets the range 0 to 0, which means nothing for it; a refusal of
  // such a field carries it all the same.
  return {};
}

std::optional<TRequestRefusal> CheckCount(TRequestField field, long long value, const TRequestLimits& limits) {
  const TCountRange range = CountRange(field, limits);
  if (value < range.Low || value > range.High) return Refusal(field, TRequestFault::OutOfRange, limits);
  return std::nullopt;
}

std::optional<TRequestRefusal> ReadCount(TRequestField field, const std::string& text, int& value,
                                         const TRequestLimits& limits) {
  Integer n = 0;
  if (!TryTextToInteger(text, n)) return Refusal(field, TRequestFault::Unreadable, limits);
  // The range is checked on the wide integer, before the cast, so a number too large for an int is
  // refused and not cut to one that might pass. On a refusal value keeps what it had.
  if (std::optional<TRequestRefusal> refusal = CheckCount(field, n, limits)) return refusal;
  value = static_cast<int>(n);
  return std::nullopt;
}

std::optional<TRequestRefusal> CheckProfileEnds(T3dPoint from, T3dPoint to, const TRequestLimits& limits) {
  const Extended a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
  for (int i = 0; i < 3; ++i) {
    // Two finite ends can still lie too far apart for their difference to be finite, so each
    // coordinate's difference is tested as well. Ends that coincide pass, their differences being
    // zero.
    bool finite = std::isfinite(a[i]) && std::isfinite(b[i]) && (!limits.LengthFinite || std::isfinite(b[i] - a[i]));
    // The plot's own precision: the ends and the spacing as doubles.
    if (limits.EndsFiniteAsDouble)
      finite = finite && std::isfinite(static_cast<double>(a[i])) && std::isfinite(static_cast<double>(b[i])) &&
               (!limits.LengthFinite || std::isfinite(static_cast<double>(b[i] - a[i])));
    if (!finite) return Refusal(TRequestField::ProfileEnds, TRequestFault::NotFinite);
  }
  return std::nullopt;
}

std::optional<TRequestRefusal> ReadProfileRequest(const std::array<std::string, 6>& ends, const std::string& count,
                                                  TDiagnosticRequest& request, const TRequestLimits& limits) {
  Extended c[6];
  for (int i = 0; i < 6; ++i)
    if (!TryTextToExtended(ends[i], c[i])) return Refusal(TRequestField::ProfileEnds, TRequestFault::Unreadable);
  int points = 0;
  if (std::optional<TRequestRefusal> refusal = ReadCount(TRequestField::ProfileCount, count, points, limits))
    return refusal;
  const T3dPoint from = Point3d(c[0], c[1], c[2]), to = Point3d(c[3], c[4], c[5]);
  if (std::optional<TRequestRefusal> refusal = CheckProfileEnds(from, to, limits)) return refusal;
  // Starting from a fresh request drops whatever an earlier one left in the fields a profile does
  // not set.
  request = TDiagnosticRequest{};
  request.Kind = TDiagnosticKind::Profile;
  request.From = from;
  request.To = to;
  request.Count = points;
  return std::nullopt;
}

std::optional<TRequestRefusal> ReadFluxRequest(TDiagnosticKind kind, const std::string& sections,
                                               const std::string& order, TDiagnosticRequest& request) {
  // Both counts are checked against the default limits; kind is taken over as given.
  int count = 0, rule = 0;
  if (std::optional<TRequestRefusal> refusal = ReadCount(TRequestField::FluxSections, sections, count)) return refusal;
  if (std::optional<TRequestRefusal> refusal = ReadCount(TRequestField::FluxOrder, order, rule)) return refusal;
  request = TDiagnosticRequest{};
  request.Kind = kind;
  request.Count = count;
  request.Order = rule;
  return std::nullopt;
}

std::optional<TRequestRefusal> ReadGrid(const std::array<std::string, 3>& counts, const std::array<std::string, 6>* box,
                                        TVtiGrid& grid) {
  // Works on a copy, which also supplies the present box when none is given; that box is then
  // validated together with the new counts.
  TVtiGrid read = grid;
  for (int a = 0; a < 3; ++a)
    if (std::optional<TRequestRefusal> refusal = ReadCount(TRequestField::GridCounts, counts[a], read.Counts[a]))
      return refusal;
  if (box)
    for (int k = 0; k < 6; ++k)
      if (!TryTextToExtended((*box)[k], read.Box[k])) return Refusal(TRequestField::GridBox, TRequestFault::Unreadable);
  if (!ValidVtiGrid(read)) {
    // Counts in range whose product is too large, or an empty or unbounded box.
    const double points = 1.0 * read.Counts[0] * read.Counts[1] * read.Counts[2];
    // Too many points is blamed on the counts even if the box is bad too; any other failure is put
    // down to the box. The range sent with GridCounts is that of a single count, which each of the
    // three has already met, so Invalid is what tells this case from OutOfRange.
    return Refusal(points > kMaxVtiPoints ? TRequestField::GridCounts : TRequestField::GridBox, TRequestFault::Invalid);
  }
  grid = read;
  return std::nullopt;
}

}  // namespace quarnel
