#include "ui/diagnostics/PlotAxes.h"

#include <QCategoryAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarnel {

namespace {

/// About this many ticks on an axis.
constexpr int kTicks = 6;

/// The round step (1, 2 or 5 times a power of ten) that cuts `span` into
/// about kTicks - 1 parts.
double RoundStep(double span) {
  const double raw = span / (kTicks - 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double mantissa = raw / power;
  return (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
}

/// The label of a tick k * step: significant digits enough for the step's
/// place (at least three), zero as "0".
QString TickLabel(long long k, double step, double largest) {
  if (k == 0) return QStringLiteral("0");
  const int digits =
      std::clamp(static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(step))) + 1, 3, 17);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(k) * step);
  return QString::fromLatin1(buf);
}

/// Sets the axis to min..max with the ticks of `step` from k0 to k1.
void SetTicks(QCategoryAxis* axis, double min, double max, double step, long long k0, long long k1) {
  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  axis->setStartValue(min);
  const double largest = std::max(std::fabs(min), std::fabs(max));
  for (long long k = k0; k <= k1; ++k) {
    // The axis takes a label once and an end beyond the previous one only:
    // a tick a double cannot tell from its neighbour is left out.
    const double value = static_cast<double>(k) * step;
    axis->append(TickLabel(k, step, largest), std::clamp(value, min, max));
  }
  axis->setRange(min, max);
}

/// A span that can be cut into steps: a single value (or values closer than
/// a double tells apart) is widened by a tenth of itself, zero to -1..1, and
/// a span below 1e-9 to 1e-9; no values, or a span beyond a double, give -1..1.
void Widen(double& low, double& high) {
  if (!(low <= high) || !std::isfinite(high - low)) {
    low = -1, high = 1;
    return;
  }
  const double largest = std::max(std::fabs(low), std::fabs(high));
  if (!(high - low > 1e-12 * largest)) {
    const double pad = largest > 0 ? 0.1 * largest : 1;
    low -= pad, high += pad;
  }
  // Qt draws no ticks on a range narrower than this.
  constexpr double kNarrowest = 1e-9;
  if (high - low < kNarrowest) {
    const double pad = (kNarrowest - (high - low)) / 2;
    low -= pad, high += pad;
  }
}

}  // namespace

QCategoryAxis* NewPlotAxis(const QString& title) {
  auto* axis = new QCategoryAxis;
  axis->setTitleText(title);
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  return axis;
}

void CoverRange(QCategoryAxis* axis, double low, double high) {
  Widen(low, high);
  const double pad = 0.05 * (high - low);
  low -= pad, high += pad;
  const double step = RoundStep(high - low);
  const long long k0 = static_cast<long long>(std::floor(low / step));
  const long long k1 = static_cast<long long>(std::ceil(high / step));
  SetTicks(axis, static_cast<double>(k0) * step, static_cast<double>(k1) * step, step, k0, k1);
}

void SpanRange(QCategoryAxis* axis, double low, double high) {
  Widen(low, high);
  const double step = RoundStep(high - low);
  // Ticks within the range; a tick a rounding away outside it counts.
  const double slack = 1e-9 * step;
  const long long k0 = static_cast<long long>(std::ceil((low - slack) / step));
  const long long k1 = static_cast<long long>(std::floor((high + slack) / step));
  SetTicks(axis, low, high, step, k0, k1);
}

}  // namespace quarnel
