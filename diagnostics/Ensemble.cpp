/*
 * Turns monitor CSV text from several runs into statistics per column and back into CSV text. The
 * header is split into names and each row into optional numbers, where an empty field stays
 * distinct from NaN. EnsembleFigures then works down the columns over all rows, and the two CSV
 * writers print its result, treating column 0 as the step. Rows must therefore keep the header's
 * column order from parsing to printing. RealisationOffset and ForEachRealisation serve the runs
 * that come before.
 */
#include "diagnostics/Ensemble.h"

#include <cmath>
#include <limits>

#include "model/NumberText.h"
#include "runtime/WorkerPool.h"

namespace quarnel {

namespace {

// The list starts with one empty field, so an empty line gives one field and "a,,b" gives three,
// the middle one empty. Reading ends at the first line break, which keeps it out of the last name
// or number.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == '\n' || c == '\r') break;
    if (c == ',')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

}  // namespace

long RealisationOffset(std::size_t index, int ulps) {
  // With ulps = 1, index 3 gives k = 2 and offset +2, and index 4 gives k = 2 and offset -2; index
  // 0 gives k = 0, the unperturbed run.
  const long k = static_cast<long>((index + 1) / 2);
  return (index % 2 == 1 ? k : -k) * ulps;
}

void ForEachRealisation(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count >= static_cast<std::size_t>(WorkerThreadCount()))
    ParallelFor(count, work);
  else
    for (std::size_t j = 0; j < count; ++j) work(j);
}

std::vector<std::string> MonitorColumns(const std::string& header) { return Fields(header); }

TMonitorValues MonitorRowValues(const std::string& row) {
  TMonitorValues values;
  for (const std::string& field : Fields(row)) {
    Extended v = 0;
    if (field.empty())
      values.emplace_back();
    else if (field == "nan")
      values.emplace_back(std::numeric_limits<Extended>::quiet_NaN());
    else if (field == "inf" || field == "-inf")
      values.emplace_back(field[0] == '-' ? -std::numeric_limits<Extended>::infinity()
                                          : std::numeric_limits<Extended>::infinity());
    else if (TryTextToExtended(field, v))
      values.emplace_back(v);
    else
      values.emplace_back(std::numeric_limits<Extended>::quiet_NaN());
  }
  return values;
}

std::vector<std::optional<TEnsembleFigures>> EnsembleFigures(const std::vector<TMonitorValues>& rows) {
  std::vector<std::optional<TEnsembleFigures>> figures;
  if (rows.empty()) return figures;
  // The first row sets the number of columns; a later row that is shorter counts as empty in the
  // columns it lacks.
  const std::size_t columns = rows[0].size();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  const Extended count = static_cast<Extended>(rows.size());
  for (std::size_t c = 0; c < columns; ++c) {
    std::size_t present = 0;
    bool number = true;
    for (const TMonitorValues& row : rows) {
      if (c < row.size() && row[c]) {
        ++present;
        if (std::isnan(*row[c])) number = false;
      }
    }
    if (present == 0) {
      figures.emplace_back();
      continue;
    }
    // This check must come before the loops below, which read *row[c] from every row without
    // testing it.
    if (present != rows.size() || !number) {
      figures.push_back(TEnsembleFigures{nan, nan, nan, nan});
      continue;
    }
    TEnsembleFigures f;
    Extended sum = 0;
    f.Min = f.Max = *rows[0][c];
    for (const TMonitorValues& row : rows) {
      const Extended v = *row[c];
      sum = sum + v;
      if (v < f.Min) f.Min = v;
      if (v > f.Max) f.Max = v;
    }
    if (rows.size() == 1) {
      // One realisation has a mean but no spread: NaN says it cannot be judged.
      f.Mean = f.Min;
      f.Spread = nan;
    } else if (f.Min == f.Max) {
      // Realisations that agree: the sum over the count may round off the
      // common value by a unit in the last place, which would show as a spread.
      f.Mean = f.Min;
      f.Spread = 0;
    } else {
      f.Mean = sum / count;
      Extended squares = 0;
      for (const TMonitorValues& row : rows) {
        const Extended d = *row[c] - f.Mean;
        squares = squares + d * d;
      }
      // For the values 1, 2 and 3 the mean is 2, the squares sum to 2, and the spread is sqrt(2 /
      // 2) = 1. The one-row case was taken above, so count - 1 is at least 1.
      f.Spread = std::sqrt(squares / (count - 1));
    }
    figures.push_back(f);
  }
  return figures;
}

std::string EnsembleCsvHeader(const std::vector<std::string>& columns) {
  std::string s = "step,realisations";
  for (std::size_t c = 1; c < columns.size(); ++c)
    for (const char* figure : {"_mean", "_spread", "_min", "_max"}) s += "," + columns[c] + figure;
  return s + "\n";
}

std::string EnsembleCsvRow(const std::vector<std::optional<TEnsembleFigures>>& figures, std::size_t realisations) {
  // All rows belong to one step, so column 0 has equal minimum and maximum and its Mean is the
  // step itself, unrounded.
  std::string s = figures.empty() || !figures[0] ? std::string() : ShortestRoundTrip(figures[0]->Mean);
  s += "," + std::to_string(realisations);
  for (std::size_t c = 1; c < figures.size(); ++c) {
    if (!figures[c]) {
      // Four empty fields, each with its leading comma, keep the later columns under their names.
      s += ",,,,";
      continue;
    }
    const TEnsembleFigures& f = *figures[c];
    s += "," + ShortestRoundTrip(f.Mean) + "," + ShortestRoundTrip(f.Spread) + "," + ShortestRoundTrip(f.Min) + "," +
         ShortestRoundTrip(f.Max);
  }
  return s + "\n";
}

}  // namespace quarnel
