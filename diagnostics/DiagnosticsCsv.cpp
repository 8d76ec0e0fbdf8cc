/*
 * Formats finished diagnostic results as CSV tables and as JSON descriptions to go beside them;
 * nothing is computed or written to disk here. The table functions build each row from Number and
 * close it with Flags, which supplies the last two columns and the line end. The sidecar functions
 * start from StepJson, add what belongs to their table and finish through Dump. Column titles and
 * row expressions are separate texts, so a change of order has to be made in both.
 */
#include "DiagnosticsCsv.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "NumberText.h"

namespace quarnel {

namespace {

using OrderedJson = nlohmann::ordered_json;

// The JSON objects store this text as a string too, because a JSON number of this library is held
// as a double and would lose digits of the extended value.
std::string Number(Extended value) { return ShortestRoundTrip(value); }

// Has to come last in a row, as it starts with the separating comma and ends the line.
std::string Flags(const TProximity& p) {
  return "," + std::to_string(p.SkippedFrames) + "," + (p.Near ? "1" : "0") + "\n";
}

/// The wall's plane without blanks, so that the column reads as one word.
std::string CompactWallName(TWall wall) {
  std::string name;
  for (char c : WallName(wall))
    if (c != ' ') name += c;
  return name;
}

OrderedJson PointJson(const T3dPoint& p) { return OrderedJson::array({Number(p.x), Number(p.y), Number(p.z)}); }

// The ordered object keeps insertion order, so these three keys lead every sidecar.
OrderedJson StepJson(const char* table, const TDiagnosticsStep& step) {
  OrderedJson o = OrderedJson::object();
  o["table"] = table;
  o["step_count"] = step.StepCount;
  o["model_time"] = Number(step.ModelTime);
  return o;
}

// The replace handler puts a substitute character where a string is not valid UTF-8; the default
// handler would throw.
std::string Dump(const OrderedJson& o) { return o.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n"; }

}  // namespace

std::string ProfileCsv(const TProfile& profile) {
  std::string s = "x,y,z,vx,vy,vz,speed,cp,skipped_frames,near_frame\n";
  for (const TProfilePoint& p : profile.Points)
    s += Number(p.P.x) + "," + Number(p.P.y) + "," + Number(p.P.z) + "," + Number(p.V.x) + "," + Number(p.V.y) + "," +
         Number(p.V.z) + "," + Number(p.Speed) + "," + Number(p.Cp) + Flags(p.Proximity);
  return s;
}

std::string FluxCsv(const TFlux& flux) {
  std::string s = "x,flux,on_frame,skipped_frames,near_frame\n";
  for (const TFluxSection& section : flux.Sections)
    s +=
        Number(section.X) + "," + Number(section.Flux) + "," + (section.OnFrame ? "1" : "0") + Flags(section.Proximity);
  return s;
}

std::string WallLeakCsv(const TWallLeak& leak) {
  std::string s = "wall,wall_name,i,j,x,y,z,vn,skipped_frames,near_frame\n";
  for (const TWallPoint& p : leak.Points)
    s += std::to_string(static_cast<int>(p.Wall)) + "," + CompactWallName(p.Wall) + "," + std::to_string(p.I) + "," +
         std::to_string(p.J) + "," + Number(p.P.x) + "," + Number(p.P.y) + "," + Number(p.P.z) + "," + Number(p.Vn) +
         Flags(p.Proximity);
  return s;
}

std::string CellFluxCsv(const TCellFlux& flux) {
  std::string s = "x,cell_from,cell_to,cell_flux,skipped_frames,near_frame\n";
  for (const TCellFluxSection& section : flux.Sections)
    s += Number(section.X) + "," + Number(section.From) + "," + Number(section.To) + "," + Number(section.Flux) +
         Flags(section.Proximity);
  return s;
}

std::string WallPanelsCsv(const TWallPanels& panels) {
  std::string s = "wall,wall_name,panel,x_from,x_to,flow,skipped_frames,near_frame\n";
  for (const TWallPanel& p : panels.Panels)
    s += std::to_string(static_cast<int>(p.Wall)) + "," + CompactWallName(p.Wall) + "," + std::to_string(p.Index) +
         "," + Number(p.From) + "," + Number(p.To) + "," + Number(p.Flow) + Flags(p.Proximity);
  return s;
}

std::string ProfileSidecar(const TProfile& profile) {
  OrderedJson o = StepJson("profile", profile.Step);
  o["points"] = profile.Points.size();
  o["from"] = PointJson(profile.From);
  o["to"] = PointJson(profile.To);
  o["inflow_speed"] = Number(profile.InflowSpeed);
  o["cp"] = "1 - |V|^2/U^2 (steady Bernoulli), U the inflow speed";
  return Dump(o);
}

std::string FluxSidecar(const TFlux& flux) {
  OrderedJson o = StepJson("flux", flux.Step);
  o["sections"] = flux.Sections.size();
  o["order"] = flux.Order;
  o["reference"] = Number(flux.Reference);
  o["reference_is"] = "U*H*W";
  return Dump(o);
}

std::string WallLeakSidecar(const TWallLeak& leak) {
  OrderedJson o = StepJson("wall_leak", leak.Step);
  o["walls"] = kWallCount;
  o["count"] = leak.Count;
  // Largest is an index into Points and means nothing when there are none, so an empty result
  // simply lacks the three keys.
  if (!leak.Points.empty()) {
    const TWallPoint& top = leak.Points[leak.Largest];
    // Vn is signed, positive out of the tube, while the largest is chosen by size; the sign is
    // dropped here to match the key.
    o["largest_abs_vn"] = Number(std::fabs(top.Vn));
    o["largest_on"] = WallName(top.Wall);
    o["largest_at"] = PointJson(top.P);
  }
  return Dump(o);
}

// "run.csv" gives "run.json". A table itself called "run.json" would get its own path back, so the
// suffix is appended instead, giving "run.json.json", and the sidecar does not overwrite the
// table.
std::string SidecarPath(const std::string& csvPath) {
  const std::string path = std::filesystem::path(csvPath).replace_extension(".json").string();
  return path == csvPath ? csvPath + ".json" : path;
}

}  // namespace quarnel
