/*
 * Writes the batch run's results as JSON, one object on one line for each call. Most functions
 * begin with Line, which opens the outer object and hands back a TJsonWriter; they chain calls on
 * it for the value, and EndLine adds the last brace and the newline. The writer decides on commas
 * from its depth and from whether a key was just written, so calls must come in the order of the
 * text and each opening needs its closing. The report, the ensemble and the advisor's further
 * members are written by hand. Bytes go out as the calls run, so an exception midway leaves part
 * of a line behind.
 */
#include "app/batch/BatchJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "diagnostics/DiagnosticTables.h"
#include "study/JsonText.h"
#include "study/VariantsText.h"

namespace quarnel {

namespace {

// Writes one JSON value member by member: the commas between the members of
// an object or the items of an array come from the writer, the rest is
// written at once, so nothing of the line is held in memory.
class TJsonWriter {
 public:
  explicit TJsonWriter(std::ostream& out) : out_(out) {}

  TJsonWriter& Object() { return Open('{'); }
  TJsonWriter& EndObject() { return Close('}'); }
  TJsonWriter& Array() { return Open('['); }
  TJsonWriter& EndArray() { return Close(']'); }
  /// The name of the next member; the value follows.
  TJsonWriter& Key(const char* name) {
    // The key takes the member's comma, and afterKey_ then keeps the value from adding a second
    // one. The name is written without escaping, so it must hold no quote, backslash or control
    // character.
    Separate();
    out_ << '"' << name << "\":";
    afterKey_ = true;
    return *this;
  }
  TJsonWriter& Number(Extended value) {
    Separate();
    // JsonExtended returns the text with its quotes, so an 80-bit value stands in the line as a
    // JSON string and a reader that parses numbers as doubles cannot round it.
    out_ << JsonExtended(value);
    return *this;
  }
  TJsonWriter& Integer(long long value) {
    Separate();
    // The longest result is 20 characters (-9223372036854775808), so to_chars cannot run out of
    // room. It writes no terminating zero, hence the length from the returned pointer, and it
    // ignores the stream's locale and flags, so digit grouping cannot get into the JSON.
    char text[24];
    out_.write(text, std::to_chars(text, text + sizeof text, value).ptr - text);
    return *this;
  }
  TJsonWriter& Unsigned(unsigned long long value) {
    Separate();
    char text[24];
    out_.write(text, std::to_chars(text, text + sizeof text, value).ptr - text);
    return *this;
  }
  TJsonWriter& Bool(bool value) {
    Separate();
    out_ << (value ? "true" : "false");
    return *this;
  }
  TJsonWriter& Null() {
    Separate();
    out_ << "null";
    return *this;
  }
  /// A text as JsonQuoted writes it; a double as nlohmann writes it (its
  /// shortest form, null when not finite).
  TJsonWriter& Text(const std::string& text) {
    Separate();
    out_ << JsonQuoted(text);
    return *this;
  }
  // Not sent through operator<<, whose default precision of six digits would shorten the value.
  TJsonWriter& Double(double value) { return Scalar(nlohmann::json(value)); }
  TJsonWriter& Point(const T3dPoint& p) { return Array().Number(p.x).Number(p.y).Number(p.z).EndArray(); }
  TJsonWriter& Vector(const T3dVector& v) { return Array().Number(v.x).Number(v.y).Number(v.z).EndArray(); }
  TJsonWriter& Numbers(const std::vector<Extended>& values) {
    Array();
    for (const Extended v : values) Number(v);
    return EndArray();
  }
  // An empty optional still writes a value, so the key before it is not left without one.
  TJsonWriter& Optional(const std::optional<Extended>& value) { return value ? Number(*value) : Null(); }
  /// Ends the line: {"name": value} is complete.
  void EndLine() { out_ << "}\n"; }

 private:
  TJsonWriter& Open(char bracket) {
    // Must run before the new level is pushed: the bracket is itself an item of the enclosing
    // container, so its comma depends on that container's flag.
    Separate();
    out_ << bracket;
    first_[depth_++] = true;
    return *this;
  }
  TJsonWriter& Close(char bracket) {
    // The enclosing level needs no update, since Separate already marked it as no longer empty
    // when this container was opened or its key was written.
    --depth_;
    out_ << bracket;
    return *this;
  }
  TJsonWriter& Scalar(const nlohmann::json& value) {
    Separate();
    out_ << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return *this;
  }
  // A comma before every member or item but the first of its container.
  void Separate() {
    // For {"a":1,"b":[2,3]}: key a finds its object's flag set and writes no comma; the 1 only
    // clears afterKey_; key b finds the flag cleared and writes one; the bracket clears afterKey_
    // and starts a level of its own, where 2 gets no comma and 3 does. At depth 0 no comma is
    // written at all.
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (depth_ > 0 && !first_[depth_ - 1]) out_ << ',';
    if (depth_ > 0) first_[depth_ - 1] = false;
  }

  std::ostream& out_;
  // One flag per open container, true until its first member is written. The deepest line here is
  // the state, with five levels: object, free_frames, frame, corners, point. Open does not check
  // the bound, so deeper nesting needs a larger array.
  bool first_[16] = {};  // deep enough for every line the driver writes
  int depth_ = 0;
  bool afterKey_ = false;
};

// {"name": — the line's single member; EndLine closes it.
TJsonWriter Line(std::ostream& out, const char* name) {
  // The outer brace and this key bypass the writer, which therefore starts at depth 0 and writes
  // the value without a comma. EndLine supplies the matching brace.
  out << "{\"" << name << "\":";
  return TJsonWriter(out);
}

// Four of the level's texts, the ones that set its resolution, written as JSON strings and not as
// numbers.
void Level(TJsonWriter& w, const TParameterTexts& texts) {
  w.Object()
      .Key("rings")
      .Text(texts.edRectCount)
      .Key("rows")
      .Text(texts.edHeightRibsCount)
      .Key("cols")
      .Text(texts.edWidthRibsCount)
      .Key("h")
      .Text(texts.edH)
      .EndObject();
}

}  // namespace

void WriteJsonVelocity(std::ostream& out, const T3dVector& v) {
  TJsonWriter w = Line(out, "velocity");
  w.Vector(v);
  w.EndLine();
}

void WriteJsonStreamline(std::ostream& out, const std::vector<T3dPoint>& points) {
  TJsonWriter w = Line(out, "streamline");
  w.Array();
  for (const T3dPoint& p : points) w.Point(p);
  w.EndArray();
  w.EndLine();
}

void WriteJsonReport(std::ostream& out, const std::string& report) {
  out << "{\"report\":" << JsonQuoted(report) << "}\n";
}

void WriteJsonAdvisor(std::ostream& out, const std::array<Extended, 3>& values, bool named,
                      const TRingSpacingRule* rule) {
  TJsonWriter w = Line(out, "advisor");
  w.Array();
  for (const Extended v : values) w.Number(v);
  // The writer is back at depth 0 here, where it writes no commas, so the members that follow
  // bring their own and go straight to the stream, still inside the outer object.
  w.EndArray();
  // The line's further members, after its first ("advisor").
  if (named)
    out << ",\"rib_length\":" << JsonExtended(values[0]) << ",\"ring_spacing\":" << JsonExtended(values[1])
        << ",\"min_calc_point_rib_distance\":" << JsonExtended(values[2]);
  if (rule)
    out << ",\"inflow_cell\":" << JsonExtended(rule->InflowCell)
        << ",\"ring_spacing_ratio\":" << JsonExtended(rule->Ratio)
        << ",\"ring_spacing_rule\":" << JsonExtended(kRingSpacingRuleFraction)
        << ",\"ring_spacing_rule_kept\":" << (rule->Kept ? "true" : "false");
  w.EndLine();
}

template <typename TResult>
void WriteJsonTable(std::ostream& out, const TDiagnosticTable<TResult>& table, const TResult& result) {
  TJsonWriter w = Line(out, table.Name);
  w.Object();
  for (const TTableMember<TResult>& member : table.Members) {
    const TTableValue v = member.Value(result);
    w.Key(member.Name);
    switch (member.Type) {
      case TMemberType::Real: w.Number(v.Real); break;
      case TMemberType::Count: w.Integer(v.Count); break;
      case TMemberType::Point: w.Point(v.Point); break;
    }
  }
  w.Key(table.RowsName).Array();
  std::vector<const TTableColumn<TResult>*> columns;
  // Filtered once before the rows, so that the neighbours compared below are the neighbours in the
  // JSON; a column left out of it cannot split a group.
  for (const TTableColumn<TResult>& column : table.Columns)
    if (column.Writers & kJsonColumn) columns.push_back(&column);
  const std::size_t rows = table.RowCount(result);
  for (std::size_t row = 0; row < rows; ++row) {
    w.Object();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const TTableColumn<TResult>& column = *columns[c];
      const char* group = column.JsonGroup;
      // A group opens at its first column and closes at its last, and its columns' own names are
      // not written: columns x, p and q of group g, then y, give {"x":..,"g":[..,..],"y":..}.
      // Groups are compared as pointers, so the columns of one group must share the same pointer
      // and stand next to each other.
      const bool opens = group && (c == 0 || columns[c - 1]->JsonGroup != group);
      const bool closes = group && (c + 1 == columns.size() || columns[c + 1]->JsonGroup != group);
      if (opens) w.Key(group).Array();
      if (!group) w.Key(column.JsonName ? column.JsonName : column.Name);
      const TTableValue v = column.Value(result, row);
      // The column's type says which field of the value is read, so Type and the column's Value
      // function must agree.
      switch (column.Type) {
        case TColumnType::Real: w.Number(v.Real); break;
        case TColumnType::Count: w.Integer(v.Count); break;
        case TColumnType::Flag: w.Bool(v.Flag); break;
        case TColumnType::Wall: w.Text(WallName(v.Wall)); break;
      }
      if (closes) w.EndArray();
    }
    w.EndObject();
  }
  w.EndArray().EndObject();
  w.EndLine();
}

// The template's body is in this file alone, so a table of another result type needs its own line
// here, or its callers will not link.
template void WriteJsonTable(std::ostream&, const TDiagnosticTable<TProfile>&, const TProfile&);
template void WriteJsonTable(std::ostream&, const TDiagnosticTable<TFlux>&, const TFlux&);
template void WriteJsonTable(std::ostream&, const TDiagnosticTable<TCellFlux>&, const TCellFlux&);
template void WriteJsonTable(std::ostream&, const TDiagnosticTable<TWallLeak>&, const TWallLeak&);
template void WriteJsonTable(std::ostream&, const TDiagnosticTable<TWallPanels>&, const TWallPanels&);

void WriteJsonState(std::ostream& out, const TFlowModel& model) {
  TJsonWriter w = Line(out, "state");
  w.Object();
  w.Key("step_count").Integer(model.StepCount).Key("model_time").Number(model.ModelTime);
  w.Key("gammas").Numbers(model.Gammas);
  w.Key("calc_points").Array();
  for (const TCalcPoint& cp : model.CalcPoints) w.Point(cp.p);
  w.EndArray();
  w.Key("free_frames").Array();
  for (const TVortexFrame& frame : model.FreeVortexFrames) {
    w.Object().Key("gamma").Number(frame.Gamma).Key("corners").Array();
    for (const TRib& rib : frame.Ribs) w.Point(rib.a);
    w.EndArray().EndObject();
  }
  w.EndArray();
  // Only in the fast mode: the largest relative velocity error measured so
  // far, null before the first measurement; one that is not finite is the
  // string "nan" or "inf", as the state's 80-bit values write theirs (JSON
  // has no number for it, and float() reads both forms).
  // Only with model variants: each variant not at its default, by its
  // study-file key, with its text there.
  if (const auto variants = VariantPairs(model.Variants); !variants.empty()) {
    w.Key("model_variants").Object();
    for (const auto& [name, value] : variants) w.Key(name.c_str()).Text(value);
    w.EndObject();
  }
  if (model.Fast.Enabled) {
    w.Key("fast_error");
    const double error = model.FastErrorMax;
    // The order of the tests matters: NaN fails any comparison and would fall through to null, and
    // infinity would pass error >= 0 and become null in Double. A finite negative value stands for
    // no measurement yet.
    if (!std::isfinite(error))
      w.Text(std::isnan(error) ? "nan" : "inf");
    else if (error >= 0)
      w.Double(error);
    else
      w.Null();
    // How it was measured (null before the first measurement, and in a
    // study opened from a file), and whether the last step used the tree
    // (null: not known).
    w.Key("fast_error_sampled");
    // The number of points decides both members, so they are null together; a sampled flag without
    // a measurement would say nothing.
    if (model.FastErrorPoints > 0)
      w.Integer(static_cast<long long>(model.FastErrorSampled));
    else
      w.Null();
    w.Key("fast_error_points");
    if (model.FastErrorPoints > 0)
      w.Integer(static_cast<long long>(model.FastErrorPoints));
    else
      w.Null();
    w.Key("fast_tree_used");
    // Three states: negative is unknown and becomes null, 1 is true, and 0 or another positive
    // value is false.
    if (model.FastTreeUsed >= 0)
      w.Bool(model.FastTreeUsed == 1);
    else
      w.Null();
  }
  w.EndObject();
  w.EndLine();
}

void WriteJsonConvergence(std::ostream& out, TDiagnosticKind kind, const std::vector<TParameterTexts>& levels,
                          const std::vector<TConvergenceValue>& values, TLadder ladder) {
  TJsonWriter w = Line(out, "convergence");
  w.Object().Key("diagnostic").Text(DiagnosticName(kind));
  // The member is left out for the diagonal ladder, so a reader should take its absence to mean
  // diagonal.
  if (ladder != TLadder::Diagonal) w.Key("ladder").Text(LadderName(ladder));
  w.Key("discretizations").Array();
  for (const TParameterTexts& texts : levels) Level(w, texts);
  w.EndArray();
  w.Key("safety_factor").Number(kGciSafetyFactor);
  w.Key("values").Array();
  for (const TConvergenceValue& v : values) {
    w.Object().Key("name").Text(v.Name).Key("levels").Numbers(v.Levels);
    w.Key("observed_order").Optional(v.ObservedOrder).Key("extrapolated").Optional(v.Extrapolated);
    w.Key("gci").Optional(v.Gci).Key("note").Text(v.Note);
    w.Key("orders").Array();
    for (const std::optional<Extended>& order : v.Orders) w.Optional(order);
    w.EndArray();
    w.Key("asymptotic_ratio").Optional(v.AsymptoticRatio).Key("verdict").Text(VerdictText(v.Verdict));
    w.Key("on_frame").Array();
    // The flags are split into three arrays, each with one entry per level in the order of
    // LevelFlags.
    for (const TValueFlags& f : v.LevelFlags) w.Bool(f.OnFrame);
    w.EndArray().Key("skipped_frames").Array();
    for (const TValueFlags& f : v.LevelFlags) w.Integer(f.SkippedFrames);
    w.EndArray().Key("skipped_share").Array();
    for (const TValueFlags& f : v.LevelFlags) w.Number(f.SkippedShare);
    w.EndArray();
    w.Key("verdict_note").Text(VerdictNote(v));
    w.EndObject();
  }
  w.EndArray().EndObject();
  w.EndLine();
}

void WriteJsonErrorEstimate(std::ostream& out, TDiagnosticKind kind, const TParameterTexts& half,
                            const TParameterTexts* finer, const std::vector<TErrorEstimateValue>& estimates,
                            Integer steps) {
  TJsonWriter w = Line(out, "error_estimate");
  w.Object().Key("diagnostic").Text(DiagnosticName(kind));
  w.Key("half_resolution");
  Level(w, half);
  if (finer) {
    w.Key("finer");
    Level(w, *finer);
  }
  w.Key("values").Array();
  for (const TErrorEstimateValue& e : estimates) {
    w.Object().Key("name").Text(e.Name).Key("value").Number(e.Value);
    w.Key("half_resolution").Number(e.Half);
    w.Key("difference").Number(e.Difference);
    w.Key("estimated_error").Number(e.EstimatedError);
    w.Key("order").Number(e.Order).Key("order_source").Text(OrderSourceText(e.Source));
    // This note and the finer value below are left out when there is none, whereas mark stays
    // present as null; readers have to handle both forms.
    if (!e.OrderNote.empty()) w.Key("order_note").Text(e.OrderNote);
    if (e.Finer) w.Key("finer").Number(*e.Finer);
    w.Key("skipped_frames").Integer(e.Skipped).Key("half_skipped_frames").Integer(e.HalfSkipped);
    w.Key("mark");
    if (e.Mark == TSkipMark::None)
      w.Null();
    else
      w.Text(SkipMarkText(e.Mark));
    w.EndObject();
  }
  w.EndArray();
  w.Key("sign").Text(kErrorEstimateSign);
  w.Key("steady_half_note");
  if (steps > 0)
    w.Text(SteadyHalfNote(steps));
  else
    w.Null();
  w.EndObject();
  w.EndLine();
}

void WriteJsonEnsemble(std::ostream& out, const std::vector<std::string>& columns,
                       const std::vector<std::optional<TEnsembleFigures>>& figures, std::size_t realisations) {
  // Column 0 is the step, so its mean serves as the step number. ShortestRoundTrip's text goes in
  // without quotes, unlike the figures below, which go through JsonExtended.
  const std::string step = figures.empty() || !figures[0] ? std::string("null") : ShortestRoundTrip(figures[0]->Mean);
  out << "{\"ensemble\":{\"step\":" << step << ",\"realisations\":" << realisations << ",\"columns\":{";
  // Starts after the step column and stops at the shorter of the two lists. A column without
  // figures keeps its key with null.
  for (std::size_t c = 1; c < columns.size() && c < figures.size(); ++c) {
    if (c > 1) out << ',';
    out << JsonQuoted(columns[c]) << ':';
    if (!figures[c]) {
      out << "null";
      continue;
    }
    const TEnsembleFigures& f = *figures[c];
    out << "{\"mean\":" << JsonExtended(f.Mean) << ",\"spread\":" << JsonExtended(f.Spread)
        << ",\"min\":" << JsonExtended(f.Min) << ",\"max\":" << JsonExtended(f.Max) << '}';
  }
  out << "}}}\n";
}

}  // namespace quarnel
