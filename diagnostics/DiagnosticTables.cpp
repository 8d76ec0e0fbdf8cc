/*
 * Describes the results of the five diagnostics as tables: for each one, how it is computed, which
 * members describe it as a whole and which columns its rows have. Nothing is formatted here. Each
 * column holds a captureless lambda that reads one value out of a result by row number, and a
 * writer picks the format from the column's type. A table is built on its first request in a
 * function-local static and then shared read-only. Columns are written in the order they are
 * pushed. Small row adapters let the shared proximity columns serve results that keep their rows
 * under different names.
 */
#include "diagnostics/DiagnosticTables.h"

#include <cmath>

namespace quarnel {

namespace {

// Like the helpers after it, fills the one field that its column type is read by and leaves the
// others at their defaults. Helper and declared type must match: a Count in a Real column
// compiles, but TableCsv would then read the untouched Real, which is 0.
TTableValue Real(Extended v) {
  TTableValue value;
  value.Real = v;
  return value;
}

// Narrower counters widen to long long without loss; an unsigned size, such as the index of the
// largest wall leak, is cast by its caller.
TTableValue Count(long long n) {
  TTableValue value;
  value.Count = n;
  return value;
}

TTableValue Flag(bool b) {
  TTableValue value;
  value.Flag = b;
  return value;
}

// An unset Wall reads as TWall::Top, which is a real wall, so a Wall column filled by another
// helper would name a plausible but wrong plane.
TTableValue WallValue(TWall wall) {
  TTableValue value;
  value.Wall = wall;
  return value;
}

// Serves table members alone: rows spread a point over three Real columns, because TColumnType has
// no point.
TTableValue PointValue(const T3dPoint& p) {
  TTableValue value;
  value.Point = p;
  return value;
}

// The proximity columns every table ends with.
template <typename TResult, typename TRows>
void AddProximity(std::vector<TTableColumn<TResult>>& columns) {
  // Rows are reached through TRows::Of, so one body serves Points, Sections and Panels. TRows
  // cannot be deduced from the argument, which is why each call spells out both template
  // arguments.
  columns.push_back({"skipped_frames", TColumnType::Count, "",
                     [](const TResult& r, std::size_t i) { return Count(TRows::Of(r)[i].Proximity.SkippedFrames); }});
  // NearRows finds this column by its text. Under another name FlaggedRows would match nothing and
  // report 0 rows instead of failing.
  columns.push_back({"near_frame", TColumnType::Flag, "",
                     [](const TResult& r, std::size_t i) { return Flag(TRows::Of(r)[i].Proximity.Near); }});
}

// The share of the left-out frames and its flag, after a table's own
// columns of their weight.
template <typename TResult, typename TRows>
void AddSkippedShare(std::vector<TTableColumn<TResult>>& columns) {
  // A ratio and so without a unit, unlike the skipped column each table pushes just before it in
  // m/s or m^3/s.
  columns.push_back({"skipped_share", TColumnType::Real, "",
                     [](const TResult& r, std::size_t i) { return Real(TRows::Of(r)[i].Proximity.SkippedShare); }});
  // SkippedMattersRows depends on this name in the same way as NearRows on near_frame.
  columns.push_back({"skipped_matters", TColumnType::Flag, "",
                     [](const TResult& r, std::size_t i) { return Flag(TRows::Of(r)[i].Proximity.SkippedMatters); }});
}

// The adapters return references into the result, so reading a cell copies no rows. A new
// diagnostic needs one before it can use AddProximity, AddSkippedShare or RowCount.
struct ProfileRows {
  static const std::vector<TProfilePoint>& Of(const TProfile& r) { return r.Points; }
};
struct FluxRows {
  static const std::vector<TFluxSection>& Of(const TFlux& r) { return r.Sections; }
};
struct CellFluxRows {
  static const std::vector<TCellFluxSection>& Of(const TCellFlux& r) { return r.Sections; }
};
struct WallLeakRows {
  static const std::vector<TWallPoint>& Of(const TWallLeak& r) { return r.Points; }
};
struct WallPanelRows {
  static const std::vector<TWallPanel>& Of(const TWallPanels& r) { return r.Panels; }
};

// Stored in the table as a plain function pointer. It counts the same vector that the column
// lambdas index without a bounds check, so writers must keep the row below this number.
template <typename TResult, typename TRows>
std::size_t RowCount(const TResult& r) {
  return TRows::Of(r).size();
}

// Chooses type and accessor together, so that the step count goes out as a whole number and the
// model time as a Real. The choice is made here because a captureless lambda cannot remember it.
template <typename TResult>
TTableMember<TResult> StepMember(const char* name, bool time) {
  if (time) return {name, TMemberType::Real, [](const TResult& r) { return Real(r.Step.ModelTime); }};
  return {name, TMemberType::Count, [](const TResult& r) { return Count(r.Step.StepCount); }};
}

// Every table's JSON starts with the step it belongs to.
template <typename TResult>
std::vector<TTableMember<TResult>> WithStep(std::vector<TTableMember<TResult>> members) {
  // Inserting at the front keeps the table's own members in their order behind the step: a flux
  // has step_count, model_time, order, reference.
  members.insert(members.begin(), {StepMember<TResult>("step_count", false), StepMember<TResult>("model_time", true)});
  return members;
}

}  // namespace

// Drops blanks and nothing else, so "y = +H/2" becomes "y=+H/2". TableCsv writes the name
// unquoted, so a comma in it would split the cell in two.
std::string CompactWallName(TWall wall) {
  std::string name;
  for (char c : WallName(wall))
    if (c != ' ') name += c;
  return name;
}

const TDiagnosticTable<TProfile>& ProfileTable() {
  using R = TProfile;
  // The lambda is invoked on the spot and runs once, on the first call; C++ makes this
  // initialization thread-safe. Later calls return the same object, so callers can keep the
  // reference instead of copying the table.
  static const TDiagnosticTable<R> table = [] {
    // The initializers follow the fields of TDiagnosticTable by position, ending with an empty
    // column list that is filled below. A field added in the middle of the struct shifts this list
    // in every table.
    TDiagnosticTable<R> t{TDiagnosticKind::Profile,
                          [](const TFlowModel& m, const TDiagnosticRequest& q, R& r, const TDiagnosticsControl& c) {
                            // A profile uses the request's two ends and its number of points;
                            // Order, Across and Edges have no effect on it.
                            return ComputeProfile(m, q.From, q.To, q.Count, r, c);
                          },
                          "profile",
                          WithStep<R>({
                              {"from", TMemberType::Point, [](const R& r) { return PointValue(r.From); }},
                              {"to", TMemberType::Point, [](const R& r) { return PointValue(r.To); }},
                              {"inflow_speed", TMemberType::Real, [](const R& r) { return Real(r.InflowSpeed); }},
                          }),
                          "points",
                          RowCount<R, ProfileRows>,
                          {}};
    // Refers to the vector itself and not to an element, so it stays valid when a push reallocates
    // the columns.
    auto& c = t.Columns;
    // The writers and the null JSON name are spelled out just to reach the last field, the group.
    // It makes x, y and z one JSON array "p", while CSV keeps three cells. Only neighbouring
    // columns are joined, so nothing may be pushed between them.
    c.push_back({"x", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Points[i].P.x); },
                 kEveryWriter, nullptr, "p"});
    c.push_back({"y", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Points[i].P.y); },
                 kEveryWriter, nullptr, "p"});
    c.push_back({"z", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Points[i].P.z); },
                 kEveryWriter, nullptr, "p"});
    // The JSON array "v" has no names for its entries, so the order of these three pushes is what
    // tells the components apart.
    c.push_back({"vx", TColumnType::Real, "m/s", [](const R& r, std::size_t i) { return Real(r.Points[i].V.x); },
                 kEveryWriter, nullptr, "v"});
    c.push_back({"vy", TColumnType::Real, "m/s", [](const R& r, std::size_t i) { return Real(r.Points[i].V.y); },
                 kEveryWriter, nullptr, "v"});
    c.push_back({"vz", TColumnType::Real, "m/s", [](const R& r, std::size_t i) { return Real(r.Points[i].V.z); },
                 kEveryWriter, nullptr, "v"});
    c.push_back({"speed", TColumnType::Real, "m/s", [](const R& r, std::size_t i) { return Real(r.Points[i].Speed); }});
    c.push_back({"cp", TColumnType::Real, "", [](const R& r, std::size_t i) { return Real(r.Points[i].Cp); }});
    AddProximity<R, ProfileRows>(c);
    c.push_back({"skipped_vx", TColumnType::Real, "m/s",
                 [](const R& r, std::size_t i) { return Real(r.Points[i].Proximity.Skipped.x); }, kEveryWriter, nullptr,
                 "skipped_v"});
    c.push_back({"skipped_vy", TColumnType::Real, "m/s",
                 [](const R& r, std::size_t i) { return Real(r.Points[i].Proximity.Skipped.y); }, kEveryWriter, nullptr,
                 "skipped_v"});
    c.push_back({"skipped_vz", TColumnType::Real, "m/s",
                 [](const R& r, std::size_t i) { return Real(r.Points[i].Proximity.Skipped.z); }, kEveryWriter, nullptr,
                 "skipped_v"});
    // The one profile column worked out in its accessor: the root is taken each time the cell is
    // read, so a squared length of 0.25 gives 0.5.
    c.push_back({"skipped_speed", TColumnType::Real, "m/s",
                 [](const R& r, std::size_t i) { return Real(std::sqrt(SqrLength(r.Points[i].Proximity.Skipped))); }});
    AddSkippedShare<R, ProfileRows>(c);
    return t;
  }();
  return table;
}

const TDiagnosticTable<TFlux>& FluxTable() {
  using R = TFlux;
  static const TDiagnosticTable<R> table = [] {
    TDiagnosticTable<R> t{TDiagnosticKind::Flux,
                          [](const TFlowModel& m, const TDiagnosticRequest& q, R& r, const TDiagnosticsControl& c) {
                            // Passes on the result of ComputeFlux, so the false of a cancelled run
                            // reaches whoever called Compute.
                            return ComputeFlux(m, q.Count, q.Order, r, c);
                          },
                          "flux",
                          WithStep<R>({
                              {"order", TMemberType::Count, [](const R& r) { return Count(r.Order); }},
                              {"reference", TMemberType::Real, [](const R& r) { return Real(r.Reference); }},
                          }),
                          "sections",
                          RowCount<R, FluxRows>,
                          {}};
    auto& c = t.Columns;
    c.push_back({"x", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Sections[i].X); }});
    c.push_back(
        {"flux", TColumnType::Real, "m^3/s", [](const R& r, std::size_t i) { return Real(r.Sections[i].Flux); }});
    // U * H * W beside every section, so that a data frame holds the ratio's denominator.
    c.push_back({"reference", TColumnType::Real, "m^3/s", [](const R& r, std::size_t) { return Real(r.Reference); },
                 kNumpyColumn});
    // Differs from near_frame: this marks a section in the plane of a bound frame, near_frame a
    // row within h of a frame.
    c.push_back(
        {"on_frame", TColumnType::Flag, "", [](const R& r, std::size_t i) { return Flag(r.Sections[i].OnFrame); }});
    AddProximity<R, FluxRows>(c);
    c.push_back({"skipped_flux", TColumnType::Real, "m^3/s",
                 [](const R& r, std::size_t i) { return Real(r.Sections[i].SkippedFlux); }});
    AddSkippedShare<R, FluxRows>(c);
    // Follows the shared columns, so skipped_matters is not the last column of the two flux
    // tables, as it is in the other three.
    c.push_back({"exact_flux", TColumnType::Real, "m^3/s",
                 [](const R& r, std::size_t i) { return Real(r.Sections[i].ExactFlux); }});
    return t;
  }();
  return table;
}

const TDiagnosticTable<TCellFlux>& CellFluxTable() {
  using R = TCellFlux;
  static const TDiagnosticTable<R> table = [] {
    TDiagnosticTable<R> t{TDiagnosticKind::CellFlux,
                          [](const TFlowModel& m, const TDiagnosticRequest& q, R& r, const TDiagnosticsControl& c) {
                            return ComputeCellFlux(m, q.Count, q.Order, r, c);
                          },
                          "cell_flux",
                          WithStep<R>({
                              {"order", TMemberType::Count, [](const R& r) { return Count(r.Order); }},
                              {"reference", TMemberType::Real, [](const R& r) { return Real(r.Reference); }},
                          }),
                          "sections",
                          RowCount<R, CellFluxRows>,
                          {}};
    auto& c = t.Columns;
    c.push_back({"x", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Sections[i].X); }});
    // JSON gathers both ends into one array, cell: [from, to].
    c.push_back({"cell_from", TColumnType::Real, "m",
                 [](const R& r, std::size_t i) { return Real(r.Sections[i].From); }, kEveryWriter, nullptr, "cell"});
    c.push_back({"cell_to", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Sections[i].To); },
                 kEveryWriter, nullptr, "cell"});
    // JSON calls this flux, as in the plain flux table, while the CSV header says cell_flux. A
    // lookup by Name, as in FlaggedRows, has to use cell_flux.
    c.push_back({"cell_flux", TColumnType::Real, "m^3/s",
                 [](const R& r, std::size_t i) { return Real(r.Sections[i].Flux); }, kEveryWriter, "flux"});
    // The same number in every row, so the row argument is unused. JSON has it once as a member of
    // the table, and the CSV leaves it out.
    c.push_back({"reference", TColumnType::Real, "m^3/s", [](const R& r, std::size_t) { return Real(r.Reference); },
                 kNumpyColumn});
    AddProximity<R, CellFluxRows>(c);
    c.push_back({"skipped_flux", TColumnType::Real, "m^3/s",
                 [](const R& r, std::size_t i) { return Real(r.Sections[i].SkippedFlux); }});
    AddSkippedShare<R, CellFluxRows>(c);
    c.push_back({"exact_cell_flux", TColumnType::Real, "m^3/s",
                 [](const R& r, std::size_t i) { return Real(r.Sections[i].ExactFlux); }, kEveryWriter, "exact_flux"});
    return t;
  }();
  return table;
}

const TDiagnosticTable<TWallLeak>& WallLeakTable() {
  using R = TWallLeak;
  static const TDiagnosticTable<R> table = [] {
    TDiagnosticTable<R> t{
        TDiagnosticKind::WallLeak,
        [](const TFlowModel& m, const TDiagnosticRequest& q, R& r, const TDiagnosticsControl& c) {
          // Across comes last, after the control; 0 asks for as many points across a wall as along
          // it.
          return ComputeWallLeak(m, q.Count, r, c, q.Across);
        },
        "wall_leak",
        WithStep<R>({
            {"count", TMemberType::Count, [](const R& r) { return Count(r.Count); }},
            {"largest", TMemberType::Count, [](const R& r) { return Count(static_cast<long long>(r.Largest)); }},
        }),
        "points",
        RowCount<R, WallLeakRows>,
        {}};
    auto& c = t.Columns;
    c.push_back({"wall", TColumnType::Wall, "", [](const R& r, std::size_t i) { return WallValue(r.Points[i].Wall); }});
    c.push_back({"i", TColumnType::Count, "", [](const R& r, std::size_t i) { return Count(r.Points[i].I); }});
    c.push_back({"j", TColumnType::Count, "", [](const R& r, std::size_t i) { return Count(r.Points[i].J); }});
    c.push_back({"x", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Points[i].P.x); },
                 kEveryWriter, nullptr, "p"});
    c.push_back({"y", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Points[i].P.y); },
                 kEveryWriter, nullptr, "p"});
    c.push_back({"z", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Points[i].P.z); },
                 kEveryWriter, nullptr, "p"});
    c.push_back({"vn", TColumnType::Real, "m/s", [](const R& r, std::size_t i) { return Real(r.Points[i].Vn); }});
    // Set in the one row whose number equals Largest. JSON gives that row number as the member
    // largest instead of a flag per row.
    c.push_back({"largest", TColumnType::Flag, "", [](const R& r, std::size_t i) { return Flag(i == r.Largest); },
                 kNumpyColumn});
    AddProximity<R, WallLeakRows>(c);
    c.push_back({"skipped_vn", TColumnType::Real, "m/s",
                 [](const R& r, std::size_t i) { return Real(r.Points[i].SkippedVn); }});
    AddSkippedShare<R, WallLeakRows>(c);
    return t;
  }();
  return table;
}

const TDiagnosticTable<TWallPanels>& WallPanelsTable() {
  using R = TWallPanels;
  static const TDiagnosticTable<R> table = [] {
    TDiagnosticTable<R> t{TDiagnosticKind::WallPanels,
                          [](const TFlowModel& m, const TDiagnosticRequest& q, R& r, const TDiagnosticsControl& c) {
                            // Edges is the one request field used; an empty list keeps the model's
                            // own cells. The quadrature order cannot be requested, so the order
                            // member below returns a constant and ignores the result.
                            return ComputeWallPanels(m, r, c, q.Edges);
                          },
                          "wall_panels",
                          WithStep<R>({
                              {"order", TMemberType::Count, [](const R&) { return Count(kWallPanelOrder); }},
                          }),
                          "panels",
                          RowCount<R, WallPanelRows>,
                          {}};
    auto& c = t.Columns;
    c.push_back({"wall", TColumnType::Wall, "", [](const R& r, std::size_t i) { return WallValue(r.Panels[i].Wall); }});
    c.push_back({"panel", TColumnType::Count, "", [](const R& r, std::size_t i) { return Count(r.Panels[i].Index); }});
    // In this table's JSON x is an array of the panel's two ends, whereas in the flux tables it is
    // a single number.
    c.push_back({"x_from", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Panels[i].From); },
                 kEveryWriter, nullptr, "x"});
    c.push_back({"x_to", TColumnType::Real, "m", [](const R& r, std::size_t i) { return Real(r.Panels[i].To); },
                 kEveryWriter, nullptr, "x"});
    c.push_back({"flow", TColumnType::Real, "m^3/s", [](const R& r, std::size_t i) { return Real(r.Panels[i].Flow); }});
    AddProximity<R, WallPanelRows>(c);
    c.push_back({"skipped_flow", TColumnType::Real, "m^3/s",
                 [](const R& r, std::size_t i) { return Real(r.Panels[i].SkippedFlow); }});
    AddSkippedShare<R, WallPanelRows>(c);
    return t;
  }();
  return table;
}

}  // namespace quarnel
