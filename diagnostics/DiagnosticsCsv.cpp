/*
 * Turns diagnostic results into CSV text and into small JSON sidecars that state what a bare table
 * cannot, such as the step, the end points and the units. One template writes all five CSV tables
 * by walking the columns of a TDiagnosticTable, so the named functions only pair a result with its
 * table. The sidecars are put together member by member in an ordered JSON type, which keeps the
 * order of assignment. Everything is returned as a string, and writing files is left to the
 * caller.
 */
#include "diagnostics/DiagnosticsCsv.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "model/NumberText.h"

namespace quarnel {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Sidecars carry these texts as JSON strings, because a reader that parses numbers into doubles
// would lose digits of an Extended.
std::string Number(Extended value) { return ShortestRoundTrip(value); }

OrderedJson PointJson(const T3dPoint& p) { return OrderedJson::array({Number(p.x), Number(p.y), Number(p.z)}); }

OrderedJson StepJson(const char* table, const TDiagnosticsStep& step) {
  OrderedJson o = OrderedJson::object();
  o["table"] = table;
  o["step_count"] = step.StepCount;
  o["model_time"] = Number(step.ModelTime);
  // A study with model variants names them, each by its study-file key.
  if (!step.Variants.empty()) {
    OrderedJson variants = OrderedJson::object();
    for (const std::string& label : step.Variants) {
      // Splits at the first '=' only, so a=b=c gives key a and value b=c; a label without one
      // becomes a key with an empty value.
      const std::size_t equals = label.find('=');
      variants[label.substr(0, equals)] = equals == std::string::npos ? std::string() : label.substr(equals + 1);
    }
    o["model_variants"] = variants;
  }
  return o;
}

// The replace handler turns invalid UTF-8 into U+FFFD, where the library's default would throw.
std::string Dump(const OrderedJson& o) { return o.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n"; }

}  // namespace

template <typename TResult>
std::string TableCsv(const TDiagnosticTable<TResult>& table, const TResult& result) {
  std::string s;
  for (const TTableColumn<TResult>& column : table.Columns) {
    if (!(column.Writers & kCsvColumn)) continue;
    if (!s.empty()) s += ",";
    s += column.Name;
    // A wall fills two cells, so it needs two names: wall,wall_name stands above 0,y=+H/2. This
    // must match the Wall case below.
    if (column.Type == TColumnType::Wall) s += std::string(",") + column.Name + "_name";
  }
  s += "\n";
  const std::size_t rows = table.RowCount(result);
  for (std::size_t row = 0; row < rows; ++row) {
    // The header is already in s, so each row needs its own marker for the first cell.
    bool first = true;
    for (const TTableColumn<TResult>& column : table.Columns) {
      if (!(column.Writers & kCsvColumn)) continue;
      if (!first) s += ",";
      first = false;
      const TTableValue v = column.Value(result, row);
      switch (column.Type) {
        case TColumnType::Real: s += Number(v.Real); break;
        case TColumnType::Count: s += std::to_string(v.Count); break;
        case TColumnType::Flag: s += v.Flag ? "1" : "0"; break;
        case TColumnType::Wall: s += std::to_string(static_cast<int>(v.Wall)) + "," + CompactWallName(v.Wall); break;
      }
    }
    s += "\n";
  }
  return s;
}

// The template body is in this source file, so a result type not listed here fails to link when
// used elsewhere.
template std::string TableCsv(const TDiagnosticTable<TProfile>&, const TProfile&);
template std::string TableCsv(const TDiagnosticTable<TFlux>&, const TFlux&);
template std::string TableCsv(const TDiagnosticTable<TCellFlux>&, const TCellFlux&);
template std::string TableCsv(const TDiagnosticTable<TWallLeak>&, const TWallLeak&);
template std::string TableCsv(const TDiagnosticTable<TWallPanels>&, const TWallPanels&);

std::string ProfileCsv(const TProfile& profile) { return TableCsv(ProfileTable(), profile); }
std::string FluxCsv(const TFlux& flux) { return TableCsv(FluxTable(), flux); }
std::string WallLeakCsv(const TWallLeak& leak) { return TableCsv(WallLeakTable(), leak); }
std::string CellFluxCsv(const TCellFlux& flux) { return TableCsv(CellFluxTable(), flux); }
std::string WallPanelsCsv(const TWallPanels& panels) { return TableCsv(WallPanelsTable(), panels); }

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
  // Left out when both directions have the same number of points.
  if (leak.Across != leak.Count) o["across"] = leak.Across;
  // Largest indexes Points, so without rows it must not be used.
  if (!leak.Points.empty()) {
    const TWallPoint& top = leak.Points[leak.Largest];
    o["largest_abs_vn"] = Number(std::fabs(top.Vn));
    o["largest_on"] = WallName(top.Wall);
    o["largest_at"] = PointJson(top.P);
  }
  return Dump(o);
}

std::string MonitorSidecar(const std::vector<Extended>& sections, const std::string& header) {
  OrderedJson o = OrderedJson::object();
  o["table"] = "monitors";
  OrderedJson exact = OrderedJson::array();
  for (const Extended x : sections) exact.push_back(Number(x));
  o["flux_sections"] = exact;
  static const std::pair<std::string_view, const char*> kUnits[] = {
      {"time", "s"},
      {"dt", "s"},
      {"circulation", "m^2/s"},
      {"shed", "m^2/s"},
      {"shed_per_second", "m^2/s^2"},
      {"half_ue2", "m^2/s^2"},
      {"outlet_speed", "m/s"},
      {"outlet_vx", "m/s"},
      {"symmetry_defect_y", "m/s"},
      {"symmetry_defect_z", "m/s"},
      {"symmetry_defect_yz", "m/s"},
      {"divergence", "tube lengths"},
      {"fastest_corner_u", "inflow speeds"},
      {"closest_pass_h", "h"},
  };
  OrderedJson columns = OrderedJson::object();
  // The line end is trimmed first, or the last name would carry it and match no unit.
  std::string_view rest(header);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    // Without a further comma, npos + 1 would wrap to 0 and repeat the same name forever, hence
    // the empty view.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // An ensemble's figures of a monitor are in the monitor's unit.
    std::string_view base(name);
    // At most one ending is cut, so circulation_mean takes the unit of circulation but stays
    // listed under its full name.
    for (const std::string_view figure : {"_mean", "_spread", "_min", "_max"})
      if (base.size() > figure.size() && base.substr(base.size() - figure.size()) == figure) {
        base.remove_suffix(figure.size());
        break;
      }
    // A name that is neither a section's flux nor in kUnits is kept with an empty unit.
    const char* unit = base.substr(0, 8) == "flux_at_" ? "m^3/s" : "";
    for (const auto& [column, u] : kUnits)
      if (base == column) unit = u;
    columns[name] = unit;
  }
  o["columns"] = columns;
  return Dump(o);
}

std::string ConvergenceSidecar(TDiagnosticKind kind, const std::vector<TParameterTexts>& levels, TLadder ladder) {
  OrderedJson o = OrderedJson::object();
  o["table"] = "convergence";
  o["diagnostic"] = DiagnosticName(kind);
  if (ladder != TLadder::Diagonal) o["ladder"] = LadderName(ladder);
  // Each braced list of name and value pairs below becomes a JSON object, one per level in the
  // caller's order.
  OrderedJson list = OrderedJson::array();
  for (const TParameterTexts& t : levels)
    list.push_back(
        {{"rings", t.edRectCount}, {"rows", t.edHeightRibsCount}, {"cols", t.edWidthRibsCount}, {"h", t.edH}});
  o["levels"] = list;
  return Dump(o);
}

std::string SidecarPath(const std::string& csvPath) {
  // Both run.csv and run give run.json. A table already named run.json gets run.json.json, so that
  // the sidecar does not take its path.
  const std::string path = std::filesystem::path(csvPath).replace_extension(".json").string();
  return path == csvPath ? csvPath + ".json" : path;
}

}  // namespace quarnel
