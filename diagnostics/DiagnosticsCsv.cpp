#include "diagnostics/DiagnosticsCsv.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "model/NumberText.h"

namespace quarnel {

namespace {

using OrderedJson = nlohmann::ordered_json;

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
      const std::size_t equals = label.find('=');
      variants[label.substr(0, equals)] = equals == std::string::npos ? std::string() : label.substr(equals + 1);
    }
    o["model_variants"] = variants;
  }
  return o;
}

std::string Dump(const OrderedJson& o) { return o.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n"; }

}  // namespace

template <typename TResult>
std::string TableCsv(const TDiagnosticTable<TResult>& table, const TResult& result) {
  std::string s;
  for (const TTableColumn<TResult>& column : table.Columns) {
    if (!(column.Writers & kCsvColumn)) continue;
    if (!s.empty()) s += ",";
    s += column.Name;
    if (column.Type == TColumnType::Wall) s += std::string(",") + column.Name + "_name";
  }
  s += "\n";
  const std::size_t rows = table.RowCount(result);
  for (std::size_t row = 0; row < rows; ++row) {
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
  if (!leak.Points.empty()) {
    const TWallPoint& top = leak.Points[leak.Largest];
    o["largest_abs_vn"] = Number(std::fabs(top.Vn));
    o["largest_on"] = WallName(top.Wall);
    o["largest_at"] = PointJson(top.P);
  }
  return Dump(o);
}

std::string SidecarPath(const std::string& csvPath) {
  const std::string path = std::filesystem::path(csvPath).replace_extension(".json").string();
  return path == csvPath ? csvPath + ".json" : path;
}

}  // namespace quarnel
