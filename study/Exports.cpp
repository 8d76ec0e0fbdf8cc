#include "study/Exports.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "model/FieldFrames.h"
#include "model/NumberText.h"
#include "packaging/Version.h"
#include "runtime/AtomicFile.h"
#include "runtime/WorkerPool.h"
#include "study/ParaViewScript.h"
#include "study/StudyDescription.h"
#include "study/StudySettings.h"
#include "study/VariantsText.h"

namespace quarnel {

namespace {

// A double in the shortest text that reads back to it, "." always (to_chars
// does not look at the locale); VTK reads its ASCII arrays as doubles.
std::string DoubleText(Extended value) {
  const double d = static_cast<double>(value);
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  // The longest text a double needs here, such as -1.7976931348623157e+308, has 24 characters, so
  // to_chars cannot run out of room. It writes no terminating zero; result.ptr marks the end.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, result.ptr);
}

// Values of a DataArray, a few to a line.
class TArrayText {
 public:
  // perLine counts calls to Add, not numbers: a point added as one "x y z" text counts once. It
  // must not be 0, because Add divides by it.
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

// A one-string field data array. VTK's ASCII form of a string array is the
// bytes of each string as numbers, each string ended by a 0.
std::string StringField(const std::string& name, const std::string& value) {
  TArrayText bytes(20);
  for (const char c : value) bytes.Add(std::to_string(static_cast<unsigned char>(c)));
  bytes.Add("0");
  return DataArray("String", name, 1, bytes, 1);
}

// What every export says of the study beside the time and the step count:
// every setting under its study-file key as the setting's own text, the
// units and the program's version.
std::string StudyFields(const TFlowModel& model, const std::string& timeStep) {
  const TStudySettings settings = SettingsOf(model, timeStep);
  std::string s;
  for (const TSettingRow& row : StudySettingRows())
    if (RowWritten(row, settings)) s += StringField(row.Key, row.Write(settings));
  // The model variants in one field too, as every other output names them.
  const std::string variants = VariantsText(model.Variants);
  if (!variants.empty()) s += StringField("ModelVariants", variants);
  return s + StringField("Units", kExportUnits) + StringField("QuarnelVersion", kVersion);
}

// reason is dereferenced without a test, so call this only once it is known to hold a message.
TMessage WithFailure(TMessageId what, const std::string& path, const std::optional<TMessage>& reason) {
  return Message(TMessageId::CannotWrite, Message(what), FileNameOf(path), *reason);
}

}  // namespace

std::string VtpText(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                    const std::string& timeStep) {
  TArrayText points(3 * 2), vertConnectivity(12), vertOffsets(12), lineConnectivity(12), lineOffsets(12);
  TArrayText kinds(12), gammas(6), shedSteps(12);
  long pointCount = 0, vertCount = 0, lineCount = 0, lineIds = 0;

  // The velocity is sampled at the calc points and the streamline nodes; the
  // frames' corners, where it is not defined, carry 0 and HasVelocity 0.
  std::vector<T3dPoint> samples;
  std::vector<long> sampleIndex;
  auto addPoint = [&](T3dPoint p, bool sampled = false) {
    points.Add(DoubleText(p.x) + " " + DoubleText(p.y) + " " + DoubleText(p.z));
    if (sampled) {
      samples.push_back(p);
      sampleIndex.push_back(pointCount);
    }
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
    for (std::size_t k = 0; k < frame.Ribs.size(); ++k)
      lineConnectivity.Add(std::to_string(first + static_cast<long>(k)));
    lineConnectivity.Add(std::to_string(first));
    lineIds += static_cast<long>(frame.Ribs.size()) + 1;
    lineOffsets.Add(std::to_string(lineIds));
    ++lineCount;
    cellData(kind, gamma, kind == TVtpCellKind::FreeFrame ? frame.ShedStep : 0);
  };

  // Cells are ordered as VTK orders them: vertices first, then lines.
  for (const TCalcPoint& cp : model.CalcPoints) {
    vertConnectivity.Add(std::to_string(addPoint(cp.p, true)));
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
    for (const T3dPoint& p : line) lineConnectivity.Add(std::to_string(addPoint(p, true)));
    lineIds += static_cast<long>(line.size());
    lineOffsets.Add(std::to_string(lineIds));
    ++lineCount;
    cellData(TVtpCellKind::Streamline, 0, 0);
  }

  const std::vector<T3dVector> sampled = model.VelocitiesAt(samples);
  TArrayText velocity(3 * 2), speed(6), definedSpeed(6), has(12);
  for (long i = 0, next = 0; i < pointCount; ++i) {
    const bool given = next < static_cast<long>(sampleIndex.size()) && sampleIndex[next] == i;
    const T3dVector v = given ? sampled[next] : Vector3d(0, 0, 0);
    velocity.Add(DoubleText(v.x) + " " + DoubleText(v.y) + " " + DoubleText(v.z));
    speed.Add(DoubleText(VectorLength(v)));
    definedSpeed.Add(given ? DoubleText(VectorLength(v)) : std::string("nan"));
    has.Add(given ? "1" : "0");
    if (given) ++next;
  }

  TArrayText time(1), steps(1);
  time.Add(DoubleText(model.ModelTime));
  steps.Add(std::to_string(model.StepCount));
  // A study in the fast mode says so, with its tolerance and the largest
  // velocity error measured (-1: none yet).
  std::string fast;
  if (model.Fast.Enabled) {
    TArrayText on(1), tolerance(1), error(1);
    on.Add("1");
    tolerance.Add(DoubleText(model.Fast.Tolerance));
    error.Add(DoubleText(model.FastErrorMax));
    fast = DataArray("Int32", "FastMode", 1, on, 1) + DataArray("Float64", "FastTolerance", 1, tolerance, 1) +
           DataArray("Float64", "FastLargestError", 1, error, 1);
  }
  std::string s =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
      "  <PolyData>\n"
      "    <FieldData>\n" +
      DataArray("Float64", "TimeValue", 1, time, 1) + DataArray("Int32", "StepCount", 1, steps, 1) + fast +
      StudyFields(model, timeStep) +
      "    </FieldData>\n"
      "    <Piece NumberOfPoints=\"" +
      std::to_string(pointCount) + "\" NumberOfVerts=\"" + std::to_string(vertCount) + "\" NumberOfLines=\"" +
      std::to_string(lineCount) +
      "\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n"
      "      <Points>\n" +
      DataArray("Float64", "Points", 3, points) +
      "      </Points>\n"
      "      <PointData Vectors=\"Velocity\" Scalars=\"|V|\">\n" +
      DataArray("Float64", "Velocity", 3, velocity) + DataArray("Float64", "|V|", 1, speed) +
      DataArray("UInt8", "HasVelocity", 1, has) + DataArray("Float64", "Speed", 1, definedSpeed) +
      "      </PointData>\n"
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

std::optional<TMessage> ExportVtp(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                  const std::string& timeStep, const std::string& path) {
  const std::optional<TMessage> reason = WriteFileAtomically(path, VtpText(model, flowLines, timeStep));
  if (reason) return WithFailure(TMessageId::WhatParaViewFile, path, reason);
  return std::nullopt;
}

// --- Velocity on a grid -------------------------------------------------------------

TVtiGrid TubeAndWakeGrid(const TFlowModel& model, int nx, int ny, int nz) {
  const Extended L = model.TubeLength, halfH = model.TubeHeight / 2, halfW = model.TubeWidth / 2;
  TVtiGrid grid;
  grid.Counts[0] = nx;
  grid.Counts[1] = ny;
  grid.Counts[2] = nz;
  // Without a positive wake length the wake is taken as long as the tube. For L = 10, a wake of 4
  // gives x from -5 to 9, and a wake of 0 gives x from -5 to 15.
  const Extended wake = model.WakeLength > 0 ? model.WakeLength : L;
  const Extended box[6] = {-L / 2, L / 2 + wake, -halfH, halfH, -halfW, halfW};
  for (int k = 0; k < 6; ++k) grid.Box[k] = box[k];
  return grid;
}

bool ValidVtiGrid(const TVtiGrid& grid) {
  // The product is formed in double because three counts of 100000 make 1e15, which would overflow
  // an int.
  double points = 1;
  for (int a = 0; a < 3; ++a) {
    // Two points is the least an axis can have, since the spacing divides by the count minus one.
    if (grid.Counts[a] < 2 || grid.Counts[a] > kMaxVtiCount) return false;
    const double from = static_cast<double>(grid.Box[2 * a]), to = static_cast<double>(grid.Box[2 * a + 1]);
    // The ends are compared as doubles because the points are formed in double: two Extended
    // values that round to the same double leave no extent. The difference is tested as well, as
    // finite ends of -1e308 and 1e308 are still an infinite distance apart in double.
    if (!std::isfinite(from) || !std::isfinite(to) || !(to > from) || !std::isfinite(to - from)) return false;
    points *= grid.Counts[a];
  }
  return points <= kMaxVtiPoints;
}

std::vector<T3dPoint> VtiPoints(const TVtiGrid& grid) {
  double origin[3], spacing[3];
  for (int a = 0; a < 3; ++a) {
    origin[a] = static_cast<double>(grid.Box[2 * a]);
    // Expects a grid that ValidVtiGrid accepts; a count of 1 would divide by zero. Five points
    // from 0 to 8 have a spacing of 8 / 4 = 2 and lie at 0, 2, 4, 6 and 8.
    spacing[a] = (static_cast<double>(grid.Box[2 * a + 1]) - origin[a]) / (grid.Counts[a] - 1);
  }
  std::vector<T3dPoint> points;
  // The cast on the first count makes the whole product a size_t, so it is not multiplied as int.
  points.reserve(static_cast<std::size_t>(grid.Counts[0]) * grid.Counts[1] * grid.Counts[2]);
  // x fastest, as VTK orders the points of image data; each coordinate
  // formed in double as VTK forms it, so a reader sees the sampled points.
  for (int k = 0; k < grid.Counts[2]; ++k)
    for (int j = 0; j < grid.Counts[1]; ++j)
      for (int i = 0; i < grid.Counts[0]; ++i)
        points.push_back(Point3d(origin[0] + i * spacing[0], origin[1] + j * spacing[1], origin[2] + k * spacing[2]));
  return points;
}

std::string VtiText(const TFlowModel& model, const TVtiGrid& grid, const std::string& timeStep,
                    const TProgressCallback& progress) {
  const std::vector<T3dPoint> points = VtiPoints(grid);
  std::vector<T3dVector> v(points.size());
  if (!progress) {
    v = model.VelocitiesAt(points);
  } else {
    // In blocks, each point into its own slot as above, with the progress
    // told between them; the frames are prepared once for all of them.
    const TFieldFrames field = model.ExactField();
    constexpr std::size_t kBlock = 4096;
    for (std::size_t first = 0; first < points.size(); first += kBlock) {
      const std::size_t count = std::min(kBlock, points.size() - first);
      model.VelocitiesAt(field, std::span(points).subspan(first, count), std::span(v).subspan(first, count));
      if (!progress(static_cast<double>(first + count) / static_cast<double>(points.size()))) throw ECancelled();
    }
  }
  TArrayText velocity(3 * 2), speed(6);
  for (const T3dVector& p : v) {
    velocity.Add(DoubleText(p.x) + " " + DoubleText(p.y) + " " + DoubleText(p.z));
    speed.Add(DoubleText(VectorLength(p)));
  }
  // The grid carries no HasVelocity: Speed is |V| at every point, the same
  // name as in the .vtp so that one colouring serves both.
  std::string extent, origin, spacing;
  for (int a = 0; a < 3; ++a) {
    const double from = static_cast<double>(grid.Box[2 * a]);
    extent += std::string(a ? " " : "") + "0 " + std::to_string(grid.Counts[a] - 1);
    origin += std::string(a ? " " : "") + DoubleText(from);
    spacing += std::string(a ? " " : "") +
               DoubleText((static_cast<double>(grid.Box[2 * a + 1]) - from) / (grid.Counts[a] - 1));
  }
  TArrayText time(1), steps(1);
  time.Add(DoubleText(model.ModelTime));
  steps.Add(std::to_string(model.StepCount));
  return "<?xml version=\"1.0\"?>\n"
         "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
         "  <ImageData WholeExtent=\"" +
         extent + "\" Origin=\"" + origin + "\" Spacing=\"" + spacing +
         "\">\n"
         "    <FieldData>\n" +
         DataArray("Float64", "TimeValue", 1, time, 1) + DataArray("Int32", "StepCount", 1, steps, 1) +
         StudyFields(model, timeStep) +
         "    </FieldData>\n"
         "    <Piece Extent=\"" +
         extent +
         "\">\n"
         "      <PointData Vectors=\"Velocity\" Scalars=\"|V|\">\n" +
         DataArray("Float64", "Velocity", 3, velocity) + DataArray("Float64", "|V|", 1, speed) +
         DataArray("Float64", "Speed", 1, speed) +
         "      </PointData>\n"
         "      <CellData>\n"
         "      </CellData>\n"
         "    </Piece>\n"
         "  </ImageData>\n"
         "</VTKFile>\n";
}

std::optional<TMessage> ExportVti(const TFlowModel& model, const TVtiGrid& grid, const std::string& timeStep,
                                  const std::string& path, const TProgressCallback& progress) {
  const std::optional<TMessage> reason = WriteFileAtomically(path, VtiText(model, grid, timeStep, progress));
  if (reason) return WithFailure(TMessageId::WhatParaViewFile, path, reason);
  return std::nullopt;
}

// --- Series ----------------------------------------------------------------------

TVtpSeries::TVtpSeries(std::string folder, long every) : folder_(std::move(folder)), every_(every < 1 ? 1 : every) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  // Without this an empty folder name would turn the index path into "/series.pvd", in the root
  // folder.
  if (folder_.empty()) folder_ = ".";
}

std::string TVtpSeries::IndexPath() const { return folder_ + "/series.pvd"; }

std::string TVtpSeries::GridIndexPath() const { return folder_ + "/grid.pvd"; }

std::string TVtpSeries::StepFileName(Integer stepCount, const char* extension) {
  char name[32];
  // The width is a minimum: step 42 gives "step_000042.vtp", while 1234567 keeps its seven digits.
  // ReadEarlierEntries relies on this form.
  std::snprintf(name, sizeof name, "step_%06d%s", static_cast<int>(stepCount), extension);
  return name;
}

// Keeps the entries an earlier run wrote to this folder's index for steps
// before firstStep, as this class writes them; anything else is left out.
void TVtpSeries::ReadEarlierEntries(Integer firstStep, const std::string& indexPath, std::string_view extension,
                                    std::vector<TEntry>& entries) {
  std::string text;
  // A returned message means the index could not be read, as on a first run into a new folder.
  // That is no error here: entries stays as it is and the series starts without earlier steps.
  if (ReadWholeFile(indexPath, 64u * 1024 * 1024, text)) return;
  // A line is taken only in the exact form IndexText writes it.
  static constexpr std::string_view kHead = "    <DataSet timestep=\"";
  static constexpr std::string_view kMiddle = "\" group=\"\" part=\"0\" file=\"step_";
  const std::string tail = std::string(extension) + "\"/>";
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view rest(line);
    // substr shortens its result when the line is too short, so a short line simply compares
    // unequal and nothing is read past its end.
    if (rest.substr(0, kHead.size()) != kHead) continue;
    rest.remove_prefix(kHead.size());
    const std::size_t quote = rest.find('"');
    if (quote == std::string_view::npos) continue;
    // The time is kept as text and never parsed, so rewriting the index cannot change its digits.
    const std::string timeStep(rest.substr(0, quote));
    // The closing quote stays in rest, because kMiddle begins with it.
    rest.remove_prefix(quote);
    if (rest.substr(0, kMiddle.size()) != kMiddle) continue;
    rest.remove_prefix(kMiddle.size());
    if (rest.size() <= tail.size() || rest.substr(rest.size() - tail.size()) != tail) continue;
    const std::string_view digits = rest.substr(0, rest.size() - tail.size());
    // Six digits is the padding of StepFileName, and a limit of ten keeps stoll within range. With
    // the ".vtp" extension, a rest of 000042.vtp"/> leaves the digits 000042, which is step 42.
    if (digits.size() < 6 || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const long long step = std::stoll(std::string(digits));
    // Being below firstStep also guarantees that the step fits an Integer. Demanding a larger step
    // than the last one drops duplicates and keeps the list ascending, which AfterStep needs when
    // it removes entries from the back.
    if (step < firstStep && (entries.empty() || step > entries.back().Step))
      entries.push_back({static_cast<Integer>(step), timeStep});
  }
}

std::string TVtpSeries::IndexText(const std::vector<TEntry>& entries, const char* extension,
                                  const std::string& description) {
  std::string s =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
      "  <Collection>\n";
  for (const TEntry& e : entries)
    s += "    <DataSet timestep=\"" + e.TimeStep + "\" group=\"\" part=\"0\" file=\"" +
         StepFileName(e.Step, extension) + "\"/>\n";
  // The study as of the last step listed, as the CSV sidecars describe it:
  // one JSON object in an element of its own beside the collection, which
  // VTK's readers pass over.
  std::string json;
  for (const char c : description) {
    if (c == '&')
      json += "&amp;";
    else if (c == '<')
      json += "&lt;";
    else if (c == '>')
      json += "&gt;";
    else
      json += c;
  }
  return s + "  </Collection>\n  <StudyDescription type=\"application/json\">\n    " + json +
         "\n  </StudyDescription>\n</VTKFile>\n";
}

std::optional<TMessage> TVtpSeries::CheckWritable() {
  // An error from creating the folder is dropped, because the answer rests on the check of the
  // index path that follows.
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  const std::optional<TMessage> reason = CheckFileWritable(IndexPath());
  if (reason) return WithFailure(TMessageId::WhatParaViewSeries, IndexPath(), reason);
  return std::nullopt;
}

std::optional<TMessage> TVtpSeries::AfterStep(const TFlowModel& model,
                                              const std::vector<std::vector<T3dPoint>>& flowLines,
                                              const std::string& timeStep) {
  if (model.StepCount % every_ != 0) return std::nullopt;
  if (!started_) {
    // The folder is made when missing; a failure shows in the write below.
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    ReadEarlierEntries(model.StepCount, IndexPath(), ".vtp", entries_);
    if (grid_) ReadEarlierEntries(model.StepCount, GridIndexPath(), ".vti", gridEntries_);
    // The script that opens the series in ParaView, ready to look at.
    const std::string script = folder_ + "/" + kParaViewScriptName;
    if (const std::optional<TMessage> reason = WriteFileAtomically(script, ParaViewScriptText()))
      return WithFailure(TMessageId::WhatParaViewSeries, script, reason);
    started_ = true;
  }
  const std::string file = folder_ + "/" + StepFileName(model.StepCount);
  if (std::optional<TMessage> failure = ExportVtp(model, flowLines, timeStep, file)) return failure;
  // A run started anew (its steps counted from 1 again) replaces the later
  // entries of the one before.
  while (!entries_.empty() && entries_.back().Step >= model.StepCount) entries_.pop_back();
  // The index's times are labels for people (the exact time is each file's
  // TimeValue): "40.16", not the last bit of a sum of 1004 steps.
  entries_.push_back({model.StepCount, LabelNumberText(model.ModelTime)});
  const std::string description = StudyDescriptionJson(model, timeStep, 2);
  const std::optional<TMessage> reason = WriteFileAtomically(IndexPath(), IndexText(entries_, ".vtp", description));
  if (reason) return WithFailure(TMessageId::WhatParaViewSeries, IndexPath(), reason);
  if (!grid_) return std::nullopt;
  const std::string gridFile = folder_ + "/" + StepFileName(model.StepCount, ".vti");
  if (std::optional<TMessage> failure = ExportVti(model, *grid_, timeStep, gridFile)) return failure;
  while (!gridEntries_.empty() && gridEntries_.back().Step >= model.StepCount) gridEntries_.pop_back();
  gridEntries_.push_back({model.StepCount, LabelNumberText(model.ModelTime)});
  const std::optional<TMessage> gridReason =
      WriteFileAtomically(GridIndexPath(), IndexText(gridEntries_, ".vti", description));
  if (gridReason) return WithFailure(TMessageId::WhatParaViewSeries, GridIndexPath(), gridReason);
  return std::nullopt;
}

// --- CSV -------------------------------------------------------------------------

std::string FlowLinesCsv(const std::vector<std::vector<T3dPoint>>& flowLines) {
  std::string s = "line,point,x,y,z\n";
  // Point numbers restart at 0 on each line. A line without points gives no rows but still uses up
  // its number, so line numbers in the table can have gaps.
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
  std::vector<T3dPoint> points;
  for (const TCalcPoint& cp : model.CalcPoints) points.push_back(cp.p);
  const std::vector<T3dVector> velocities = model.VelocitiesAt(points);
  for (std::size_t i = 0; i < model.CalcPoints.size(); ++i) {
    const T3dPoint p = model.CalcPoints[i].p;
    const T3dVector& V = velocities[i];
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
  // A dot that begins the file's name (".hidden") starts no extension.
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Only the last extension goes: "out/run.v2.csv" becomes the stem "out/run.v2". In "a.b/run" the
  // dot is at 1 and the name starts at 4, so the dot belongs to the folder and the stem stays
  // whole.
  if (dot != std::string::npos && dot > nameStart) stem.erase(dot);
  return {stem + "-streamlines.csv", stem + "-inflow.csv"};
}

std::vector<std::string> CsvSidecarPaths(const std::string& path) {
  std::vector<std::string> paths = CsvExportPaths(path);
  for (std::string& p : paths) p.replace(p.size() - 4, 4, ".json");
  return paths;
}

std::optional<TMessage> ExportCsv(const TFlowModel& model, const std::vector<std::vector<T3dPoint>>& flowLines,
                                  const std::string& timeStep, const std::string& path) {
  // The path names the tables' stem, so a folder (or a path ending in "/",
  // ".", "..", with no name to take the stem from) is refused, instead of
  // tables named "-inflow.csv" in it or beside it.
  const std::string name = FileNameOf(path);
  std::error_code ignored;
  const bool folder = std::filesystem::is_directory(path, ignored);
  if (folder || name.empty() || name == "." || name == "..")
    return Message(TMessageId::CannotWrite, Message(TMessageId::WhatCsvTable), path,
                   Message(folder ? TMessageId::IsADirectory : TMessageId::NoFileName));
  const std::vector<std::string> paths = CsvExportPaths(path), sidecars = CsvSidecarPaths(path);
  // The tables hold the header and the rows alone, in every mode, so that a
  // data-frame reader takes them with its defaults; what they belong to (the
  // study, the fast mode's error record) goes into each one's sidecar.
  const std::string tables[2] = {FlowLinesCsv(flowLines), InflowReportCsv(model)};
  const std::string notes[2] = {
      DescribedSidecar("{\"table\": \"streamlines\", \"columns\": {\"line\": \"\", \"point\": \"\", \"x\": \"m\", "
                       "\"y\": \"m\", \"z\": \"m\"}}",
                       model, timeStep),
      DescribedSidecar("{\"table\": \"inflow\", \"columns\": {\"N\": \"\", \"x\": \"m\", \"y\": \"m\", \"z\": \"m\", "
                       "\"vx\": \"m/s\", \"vy\": \"m/s\", \"vz\": \"m/s\", \"frame\": \"\", \"gamma\": \"m^2/s\"}}",
                       model, timeStep)};
  for (std::size_t i = 0; i < 2; ++i) {
    if (const std::optional<TMessage> reason = WriteFileAtomically(paths[i], tables[i]))
      return WithFailure(TMessageId::WhatCsvTable, paths[i], reason);
    if (const std::optional<TMessage> reason = WriteFileAtomically(sidecars[i], notes[i]))
      return WithFailure(TMessageId::WhatCsvTable, sidecars[i], reason);
  }
  return std::nullopt;
}

}  // namespace quarnel
