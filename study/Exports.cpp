#include "Exports.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "AtomicFile.h"
#include "NumberText.h"

namespace {

// A double in the shortest text that reads back to it, "." always (to_chars
// does not look at the locale); VTK reads its ASCII arrays as doubles.
std::string DoubleText(Extended value) {
  const double d = static_cast<double>(value);
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, result.ptr);
}

// Values of a DataArray, a few to a line.
class TArrayText {
 public:
  explicit TArrayText(int perLine) : perLine_(perLine) {}
  void Add(const std::string& value) {
    text_ += (count_ % perLine_ == 0) ? "\n          " : " ";
    text_ += value;
    ++count_;
  }
  std::string Done() const { return text_ + "\n        "; }

 private:
  int perLine_;
  long count_ = 0;
  std::string text_;
};

// tuples > 0 writes the NumberOfTuples that field data arrays need.
std::string DataArray(const std::string& type, const std::string& name, int components, const TArrayText& values,
                      long tuples = 0) {
  std::string s = "        <DataArray type=\"" + type + "\"";
  if (!name.empty()) s += " Name=\"" + name + "\"";
  if (tuples > 0) s += " NumberOfTuples=\"" + std::to_string(tuples) + "\"";
  if (components > 1) s += " NumberOfComponents=\"" + std::to_string(components) + "\"";
  return s + " format=\"ascii\">" + values.Done() + "</DataArray>\n";
}

std::string WithFailure(const std::string& what, const std::string& path, const std::optional<std::string>& reason) {
  return "Не удалось " + what + " «" + FileNameOf(path) + "»: " + *reason + ".";
}

}  // namespace

std::string VtpText(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines) {
  TArrayText points(3 * 2), vertConnectivity(12), vertOffsets(12), lineConnectivity(12), lineOffsets(12);
  TArrayText kinds(12), gammas(6), shedSteps(12);
  long pointCount = 0, vertCount = 0, lineCount = 0, lineIds = 0;

  auto addPoint = [&](T3dPoint p) {
    points.Add(DoubleText(p.x) + " " + DoubleText(p.y) + " " + DoubleText(p.z));
    return pointCount++;
  };
  auto cellData = [&](TVtpCellKind kind, Extended gamma, Integer shedStep) {
    kinds.Add(std::to_string(static_cast<int>(kind)));
    gammas.Add(DoubleText(gamma));
    shedSteps.Add(std::to_string(shedStep));
  };
  // A frame as a closed polyline: its corners once each, the first again at
  // the end of the cell.
  auto addFrame = [&](const TVortexFrame& frame, TVtpCellKind kind, Extended gamma) {
    const long first = pointCount;
    for (const TRib& rib : frame.Ribs) addPoint(rib.a);
    for (std::size_t k = 0; k < frame.Ribs.size(); ++k) lineConnectivity.Add(std::to_string(first + static_cast<long>(k)));
    lineConnectivity.Add(std::to_string(first));
    lineIds += static_cast<long>(frame.Ribs.size()) + 1;
    lineOffsets.Add(std::to_string(lineIds));
    ++lineCount;
    cellData(kind, gamma, kind == TVtpCellKind::FreeFrame ? frame.ShedStep : 0);
  };

  // Cells are ordered as VTK orders them: vertices first, then lines.
  for (const TCalcPoint& cp : model.CalcPoints) {
    vertConnectivity.Add(std::to_string(addPoint(cp.p)));
    vertOffsets.Add(std::to_string(++vertCount));
    cellData(TVtpCellKind::CalcPoint, 0, 0);
  }
  for (std::size_t i = 0; i < model.VortexFrames.size(); ++i) {
    const Integer index = static_cast<Integer>(i);
    const TVtpCellKind kind = index == model.RectCount - 1 ? TVtpCellKind::OutletFrame
                              : index < model.RectCount    ? TVtpCellKind::WallFrame
                                                           : TVtpCellKind::InflowFrame;
    addFrame(model.VortexFrames[i], kind, i < model.Gammas.size() ? model.Gammas[i] : Extended(0));
  }
  for (const TVortexFrame& frame : model.FreeVortexFrames) addFrame(frame, TVtpCellKind::FreeFrame, frame.Gamma);
  for (const std::vector<T3dPoint>& line : flowLines) {
    for (const T3dPoint& p : line) lineConnectivity.Add(std::to_string(addPoint(p)));
    lineIds += static_cast<long>(line.size());
    lineOffsets.Add(std::to_string(lineIds));
    ++lineCount;
    cellData(TVtpCellKind::Streamline, 0, 0);
  }

  TArrayText time(1), steps(1);
  time.Add(DoubleText(model.ModelTime));
  steps.Add(std::to_string(model.StepCount));
  std::string s =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
      "  <PolyData>\n"
      "    <FieldData>\n" +
      DataArray("Float64", "TimeValue", 1, time, 1) + DataArray("Int32", "StepCount", 1, steps, 1) +
      "    </FieldData>\n"
      "    <Piece NumberOfPoints=\"" +
      std::to_string(pointCount) + "\" NumberOfVerts=\"" + std::to_string(vertCount) + "\" NumberOfLines=\"" +
      std::to_string(lineCount) +
      "\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n"
      "      <Points>\n" +
      DataArray("Float64", "Points", 3, points) +
      "      </Points>\n"
      "      <Verts>\n" +
      DataArray("Int64", "connectivity", 1, vertConnectivity) + DataArray("Int64", "offsets", 1, vertOffsets) +
      "      </Verts>\n"
      "      <Lines>\n" +
      DataArray("Int64", "connectivity", 1, lineConnectivity) + DataArray("Int64", "offsets", 1, lineOffsets) +
      "      </Lines>\n"
      "      <CellData Scalars=\"Kind\">\n" +
      DataArray("Int32", "Kind", 1, kinds) + DataArray("Float64", "Gamma", 1, gammas) +
      DataArray("Int32", "ShedStep", 1, shedSteps) +
      "      </CellData>\n"
      "    </Piece>\n"
      "  </PolyData>\n"
      "</VTKFile>\n";
  return s;
}

std::optional<std::string> ExportVtp(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                     const std::string& path) {
  const std::optional<std::string> reason = WriteFileAtomically(path, VtpText(model, flowLines));
  if (reason) return WithFailure("записать файл для ParaView", path, reason);
  return std::nullopt;
}

// --- Series ----------------------------------------------------------------------

TVtpSeries::TVtpSeries(std::string folder, long every) : folder_(std::move(folder)), every_(every < 1 ? 1 : every) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  if (folder_.empty()) folder_ = ".";
}

std::string TVtpSeries::IndexPath() const { return folder_ + "/series.pvd"; }

std::string TVtpSeries::StepFileName(Integer stepCount) {
  char name[32];
  std::snprintf(name, sizeof name, "step_%06d.vtp", static_cast<int>(stepCount));
  return name;
}

// Keeps the entries an earlier run wrote to this folder's index for steps
// before firstStep, as this class writes them; anything else is left out.
void TVtpSeries::ReadEarlierEntries(Integer firstStep) {
  std::string text;
  if (ReadWholeFile(IndexPath(), 64u * 1024 * 1024, text)) return;
  // A line is taken only in the exact form IndexText writes it.
  static constexpr std::string_view kHead = "    <DataSet timestep=\"";
  static constexpr std::string_view kMiddle = "\" group=\"\" part=\"0\" file=\"step_";
  static constexpr std::string_view kTail = ".vtp\"/>";
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view rest(line);
    if (rest.substr(0, kHead.size()) != kHead) continue;
    rest.remove_prefix(kHead.size());
    const std::size_t quote = rest.find('"');
    if (quote == std::string_view::npos) continue;
    const std::string timeStep(rest.substr(0, quote));
    rest.remove_prefix(quote);
    if (rest.substr(0, kMiddle.size()) != kMiddle) continue;
    rest.remove_prefix(kMiddle.size());
    if (rest.size() <= kTail.size() || rest.substr(rest.size() - kTail.size()) != kTail) continue;
    const std::string_view digits = rest.substr(0, rest.size() - kTail.size());
    if (digits.size() < 6 || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const long long step = std::stoll(std::string(digits));
    if (step < firstStep && (entries_.empty() || step > entries_.back().Step))
      entries_.push_back({static_cast<Integer>(step), timeStep});
  }
}

std::string TVtpSeries::IndexText() const {
  std::string s =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
      "  <Collection>\n";
  for (const TEntry& e : entries_)
    s += "    <DataSet timestep=\"" + e.TimeStep + "\" group=\"\" part=\"0\" file=\"" + StepFileName(e.Step) + "\"/>\n";
  return s + "  </Collection>\n</VTKFile>\n";
}

std::optional<std::string> TVtpSeries::AfterStep(const TFlowModel& model,
                                                  const std::vector<std::vector<T3dPoint>>& flowLines) {
  if (model.StepCount % every_ != 0) return std::nullopt;
  if (!started_) {
    // The folder is made when missing; a failure shows in the write below.
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    ReadEarlierEntries(model.StepCount);
    started_ = true;
  }
  const std::string file = folder_ + "/" + StepFileName(model.StepCount);
  if (std::optional<std::string> failure = ExportVtp(model, flowLines, file)) return failure;
  // A run started anew (its steps counted from 1 again) replaces the later
  // entries of the one before.
  while (!entries_.empty() && entries_.back().Step >= model.StepCount) entries_.pop_back();
  entries_.push_back({model.StepCount, DoubleText(model.ModelTime)});
  const std::optional<std::string> reason = WriteFileAtomically(IndexPath(), IndexText());
  if (reason) return WithFailure("записать список шагов для ParaView", IndexPath(), reason);
  return std::nullopt;
}

// --- CSV -------------------------------------------------------------------------

std::string FlowLinesCsv(const std::vector<std::vector<T3dPoint>>& flowLines) {
  std::string s = "line,point,x,y,z\n";
  for (std::size_t i = 0; i < flowLines.size(); ++i)
    for (std::size_t k = 0; k < flowLines[i].size(); ++k) {
      const T3dPoint& p = flowLines[i][k];
      s += std::to_string(i) + "," + std::to_string(k) + "," + ShortestRoundTrip(p.x) + "," + ShortestRoundTrip(p.y) +
           "," + ShortestRoundTrip(p.z) + "\n";
    }
  return s;
}

std::string InflowReportCsv(const TFlowModel& model) {
  std::string s = "N,x,y,z,vx,vy,vz,frame,gamma\n";
  for (std::size_t i = 0; i < model.CalcPoints.size(); ++i) {
    const T3dPoint p = model.CalcPoints[i].p;
    const T3dVector V = model.VelocityAt(p);
    const Extended gamma = i < model.Gammas.size() ? model.Gammas[i] : Extended(0);
    s += std::to_string(i + 1) + "," + ShortestRoundTrip(p.x) + "," + ShortestRoundTrip(p.y) + "," +
         ShortestRoundTrip(p.z) + "," + ShortestRoundTrip(V.x) + "," + ShortestRoundTrip(V.y) + "," +
         ShortestRoundTrip(V.z) + "," + std::to_string(i) + "," + ShortestRoundTrip(gamma) + "\n";
  }
  return s;
}

std::vector<std::string> CsvExportPaths(const std::string& path) {
  std::string stem = path;
  const std::size_t slash = stem.find_last_of('/');
  const std::size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) stem.erase(dot);
  return {stem + "-streamlines.csv", stem + "-inflow.csv"};
}

std::optional<std::string> ExportCsv(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                     const std::string& path) {
  const std::vector<std::string> paths = CsvExportPaths(path);
  const std::string tables[2] = {FlowLinesCsv(flowLines), InflowReportCsv(model)};
  for (std::size_t i = 0; i < 2; ++i)
    if (const std::optional<std::string> reason = WriteFileAtomically(paths[i], tables[i]))
      return WithFailure("записать таблицу CSV", paths[i], reason);
  return std::nullopt;
}
