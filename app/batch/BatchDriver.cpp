#include "BatchDriver.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "DiagnosticsCsv.h"
#include "Exports.h"
#include "FlowDiagnostics.h"
#include "GaussLegendre.h"
#include "ModelView.h"
#include "NumberText.h"
#include "RunProgress.h"
#include "BlockDistribution.h"
#include "StudyFile.h"

namespace {

// The view of a batch run shows nothing; it only hands every time step the
// time-step text of the command line, as the window's edit box would.
class TBatchView : public TModelView {
 public:
  explicit TBatchView(std::string timeStepText) : timeStepText_(std::move(timeStepText)) {}
  std::string TimeStepText() const override { return timeStepText_; }
  void SetTimeStepText(std::string text) { timeStepText_ = std::move(text); }

 private:
  std::string timeStepText_;
};

// The eight parameter options and the edit box each one stands for.
struct TParameterOption {
  const char* Name;
  std::string TParameterTexts::*Field;
};

constexpr std::array<TParameterOption, 8> kParameterOptions{{
    {"--length", &TParameterTexts::edTubeLength},
    {"--height", &TParameterTexts::edTubeHeight},
    {"--width", &TParameterTexts::edTubeWidth},
    {"--speed", &TParameterTexts::edSpeed},
    {"--rings", &TParameterTexts::edRectCount},
    {"--rows", &TParameterTexts::edHeightRibsCount},
    {"--cols", &TParameterTexts::edWidthRibsCount},
    {"--h", &TParameterTexts::edH},
}};

// A count of time steps: decimal digits only, at most kMaxBatchSteps.
bool ParseStepCount(const std::string& text, long& count) {
  if (text.empty()) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > kMaxBatchSteps) return false;
  }
  count = value;
  return true;
}

// A count text of a diagnostics option: TryTextToInteger's grammar, from low
// to high.
bool ParseCount(const std::string& text, int low, int high, int& count) {
  Integer value = 0;
  if (!TryTextToInteger(text, value) || value < low || value > high) return false;
  count = value;
  return true;
}

// The texts of --profile, --flux or --wall-leak into action; false with the
// reason in error when they do not read.
bool ParseDiagnosticsOption(const std::string& option, const std::string& value, TBatchAction& action,
                            std::string& error) {
  const std::vector<std::string> texts = SplitOnCommas(value);
  if (option == "--profile") {
    action.Kind = TBatchActionKind::Profile;
    Extended c[6];
    bool ok = texts.size() == 7;
    for (int i = 0; ok && i < 6; ++i) ok = TryTextToExtended(texts[i], c[i]);
    if (!ok || !ParseCount(texts[6], 2, kMaxProfilePoints, action.Points)) {
      error = "--profile takes X1,Y1,Z1,X2,Y2,Z2,N (six numbers and a count from 2 to " +
              std::to_string(kMaxProfilePoints) + "), not '" + value + "'";
      return false;
    }
    action.From = Point3d(c[0], c[1], c[2]);
    action.To = Point3d(c[3], c[4], c[5]);
  } else if (option == "--flux") {
    action.Kind = TBatchActionKind::Flux;
    if (texts.size() != 2 || !ParseCount(texts[0], 2, kMaxFluxSections, action.Points) ||
        !ParseCount(texts[1], 1, kMaxGaussLegendreOrder, action.Order)) {
      error = "--flux takes N,ORDER (sections from 2 to " + std::to_string(kMaxFluxSections) + ", order from 1 to " +
              std::to_string(kMaxGaussLegendreOrder) + "), not '" + value + "'";
      return false;
    }
  } else {
    action.Kind = TBatchActionKind::WallLeak;
    if (texts.size() != 1 || !ParseCount(texts[0], 1, kMaxWallLeakCount, action.Points)) {
      error = "--wall-leak takes N (points along and across each wall, from 1 to " +
              std::to_string(kMaxWallLeakCount) + "), not '" + value + "'";
      return false;
    }
  }
  return true;
}

// JSON output is built as ordered trees (members in the order written here)
// and printed compactly, one object a line.
using OrderedJson = nlohmann::ordered_json;

std::string Dump(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

OrderedJson ExtendedJson(Extended value) { return ShortestRoundTrip(value); }

OrderedJson PointJson(T3dPoint p) {
  OrderedJson a = OrderedJson::array();
  a.push_back(ExtendedJson(p.x));
  a.push_back(ExtendedJson(p.y));
  a.push_back(ExtendedJson(p.z));
  return a;
}

OrderedJson VectorJson(T3dVector v) { return PointJson(Point3d(v.x, v.y, v.z)); }

OrderedJson ExtendedListJson(const std::vector<Extended>& values) {
  OrderedJson a = OrderedJson::array();
  for (const Extended v : values) a.push_back(ExtendedJson(v));
  return a;
}

/// {name: value} as one line.
std::string JsonLine(const char* name, OrderedJson value) {
  OrderedJson line = OrderedJson::object();
  line[name] = std::move(value);
  return Dump(line) + "\n";
}

OrderedJson StepJson(const TDiagnosticsStep& step) {
  OrderedJson o = OrderedJson::object();
  o["step_count"] = step.StepCount;
  o["model_time"] = ExtendedJson(step.ModelTime);
  return o;
}

std::string JsonProfile(const TProfile& profile) {
  OrderedJson o = StepJson(profile.Step);
  o["from"] = PointJson(profile.From);
  o["to"] = PointJson(profile.To);
  o["inflow_speed"] = ExtendedJson(profile.InflowSpeed);
  OrderedJson points = OrderedJson::array();
  for (const TProfilePoint& p : profile.Points) {
    OrderedJson point = OrderedJson::object();
    point["p"] = PointJson(p.P);
    point["v"] = VectorJson(p.V);
    point["speed"] = ExtendedJson(p.Speed);
    point["cp"] = ExtendedJson(p.Cp);
    points.push_back(std::move(point));
  }
  o["points"] = std::move(points);
  return JsonLine("profile", std::move(o));
}

std::string JsonFlux(const TFlux& flux) {
  OrderedJson o = StepJson(flux.Step);
  o["order"] = flux.Order;
  o["reference"] = ExtendedJson(flux.Reference);
  OrderedJson sections = OrderedJson::array();
  for (const TFluxSection& section : flux.Sections) {
    OrderedJson s = OrderedJson::object();
    s["x"] = ExtendedJson(section.X);
    s["flux"] = ExtendedJson(section.Flux);
    s["on_frame"] = static_cast<bool>(section.OnFrame);
    sections.push_back(std::move(s));
  }
  o["sections"] = std::move(sections);
  return JsonLine("flux", std::move(o));
}

std::string JsonWallLeak(const TWallLeak& leak) {
  OrderedJson o = StepJson(leak.Step);
  o["count"] = leak.Count;
  o["largest"] = leak.Largest;
  OrderedJson points = OrderedJson::array();
  for (const TWallPoint& p : leak.Points) {
    OrderedJson point = OrderedJson::object();
    point["wall"] = WallName(p.Wall);
    point["i"] = p.I;
    point["j"] = p.J;
    point["p"] = PointJson(p.P);
    point["vn"] = ExtendedJson(p.Vn);
    points.push_back(std::move(point));
  }
  o["points"] = std::move(points);
  return JsonLine("wall_leak", std::move(o));
}

std::string JsonState(const TFlowModel& model) {
  OrderedJson o = OrderedJson::object();
  o["step_count"] = model.StepCount;
  o["model_time"] = ExtendedJson(model.ModelTime);
  o["gammas"] = ExtendedListJson(model.Gammas);
  OrderedJson points = OrderedJson::array();
  for (const TCalcPoint& cp : model.CalcPoints) points.push_back(PointJson(cp.p));
  o["calc_points"] = std::move(points);
  OrderedJson frames = OrderedJson::array();
  for (const TVortexFrame& frame : model.FreeVortexFrames) {
    OrderedJson f = OrderedJson::object();
    f["gamma"] = ExtendedJson(frame.Gamma);
    OrderedJson corners = OrderedJson::array();
    for (const TRib& rib : frame.Ribs) corners.push_back(PointJson(rib.a));
    f["corners"] = std::move(corners);
    frames.push_back(std::move(f));
  }
  o["free_frames"] = std::move(frames);
  return JsonLine("state", std::move(o));
}

// A few lines for a reader: the parameters in force, the counters and the
// number of frames; the exact numbers are what the JSON form is for.
std::string TextState(const TFlowModel& model) {
  return "tube: length " + FormatGeneral(model.TubeLength) + ", height " + FormatGeneral(model.TubeHeight) +
         ", width " + FormatGeneral(model.TubeWidth) + ", inflow speed " + FormatGeneral(model.InflowSpeed) +
         "\n" + "discretization: " + std::to_string(model.RectCount) + " ring frames, " +
         std::to_string(model.HeightRibsCount) + " x " + std::to_string(model.WidthRibsCount) +
         " inflow frames, h " + FormatGeneral(model.ActiveDiscrStep) + "\n" +
         "steps: " + std::to_string(model.StepCount) + ", model time " + FormatGeneral(model.ModelTime) + "\n" +
         "bound frames: " + std::to_string(model.VortexFrames.size()) +
         ", free frames: " + std::to_string(model.FreeVortexFrames.size()) + "\n";
}

// The progress line on standard error: rewritten in place (a carriage return,
// the text, blanks over the rest of the previous text) at most four times a
// second and after the last step of every --steps, then ended by a newline.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, bool on) : err_(err), on_(on) {}
  void Start(const TFlowModel& model, long planned) {
    if (on_) progress_.Start(model.VortexFrames.size(), model.FreeVortexFrames.size(), planned);
  }
  void StepDone(double seconds, std::size_t freeFrames, bool last) {
    if (!on_) return;
    progress_.StepDone(seconds, freeFrames);
    const auto now = std::chrono::steady_clock::now();
    if (!last && shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
    Show(ProgressLine(progress_), now);
  }
  /// An apply of `frames` frames begins; ApplyProgress then shows its
  /// fraction done and time left, once it has taken half a second (a small
  /// apply shows nothing).
  void ApplyStart(double frames) {
    frames_ = frames;
    applyStart_ = std::chrono::steady_clock::now();
  }
  void ApplyProgress(double fraction) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - applyStart_;
    if (elapsed.count() < 0.5 || (shown_ && fraction < 1 && now - lastShown_ < std::chrono::milliseconds(250))) return;
    char done[32];
    std::snprintf(done, sizeof done, "%.1f", fraction * 100);
    std::string line = "apply: " + std::to_string(static_cast<long long>(frames_)) + " frames, " + done + " % done";
    if (fraction > 0.02 && fraction < 1)
      line += ", about " + FormatDuration(elapsed.count() / fraction * (1 - fraction)) + " left";
    Show(line, now);
  }
  /// Ends the line, so what follows on standard error starts a line of its own.
  void End() {
    if (!shown_) return;
    err_ << '\n';
    err_.flush();
    shown_ = false;
    width_ = 0;
  }

 private:
  void Show(const std::string& line, std::chrono::steady_clock::time_point now) {
    lastShown_ = now;
    shown_ = true;
    err_ << '\r' << line;
    if (line.size() < width_) err_ << std::string(width_ - line.size(), ' ');
    width_ = std::max(width_, line.size());
    err_.flush();
  }

  std::ostream& err_;
  bool on_;
  bool shown_ = false;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point lastShown_;
  TRunProgress progress_;
  double frames_ = 0;
  std::chrono::steady_clock::time_point applyStart_;
};

// The signal that asked the run to end (SIGINT or SIGTERM), 0 while none has.
volatile std::sig_atomic_t gInterruptSignal = 0;

extern "C" void OnInterruptSignal(int signal) { gInterruptSignal = signal; }

// The signal that ends the run after the step just done, agreed by every
// process of a run spread over several, so they all stop after the same step.
int InterruptAfterStep() {
  int signal = gInterruptSignal;
  if (TBlockDistribution* d = BlockDistribution()) signal = static_cast<int>(-d->Min(-static_cast<long double>(signal)));
  return signal;
}

// An apply with its progress on the line. SIGINT or SIGTERM cancels it (the
// study stays as it was) and returns the signal; a run spread over several
// processes finishes it instead, as every process must.
std::optional<std::string> ApplyShowingProgress(TFlowModel& model, const TParameterTexts& texts,
                                                TProgressLine& line, int& signal) {
  signal = 0;
  if (const std::optional<TApplyCost> cost = model.EstimateApply(texts)) line.ApplyStart(cost->Frames);
  const bool spread = BlockDistribution() != nullptr;
  std::optional<std::string> outcome = model.ApplyParameters(texts, [&](double fraction) {
    line.ApplyProgress(fraction);
    return spread || gInterruptSignal == 0;
  });
  line.End();
  if (outcome && *outcome == kApplyCancelledMessage) signal = gInterruptSignal;
  return outcome;
}

// The message of a run ended by a signal during an apply.
int InterruptedApply(std::ostream& out, std::ostream& err, int signal) {
  out.flush();
  err << "quarnel-batch: " << (signal == SIGINT ? "interrupted" : "terminated")
      << " during an apply; it was cancelled, the study is as it was before it\n";
  err.flush();
  return signal == SIGINT ? kBatchInterrupted : kBatchTerminated;
}

// Only the first process of a spread run writes files.
bool WritesFiles() {
  const TBlockDistribution* d = BlockDistribution();
  return !d || d->Part() == 0;
}

// Prints the message of a failed command after everything printed so far.
int Fail(std::ostream& out, std::ostream& err, const std::string& message) {
  out.flush();
  err << message << "\n";
  err.flush();
  return kBatchCommandFailed;
}

// Hands everything printed so far to the system, so that results already
// computed survive whatever ends the run later (a signal, a full disk). False,
// with a message on err, when the output could not be written.
bool Flushed(std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (out) return true;
  const int code = errno;
  err << "quarnel-batch: cannot write the output" << (code ? std::string(": ") + std::strerror(code) : std::string())
      << "\n";
  err.flush();
  return false;
}

}  // namespace

std::vector<std::string> SplitOnCommas(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

namespace {

const char* const kGrammar =
    "usage: quarnel-batch [--length T] [--height T] [--width T] [--speed T] [--rings T] [--rows T]\n"
    "                     [--cols T] [--h T] [--dt T] [--format text|json] ACTION...\n";

}  // namespace

std::string BatchUsageText() {
  return std::string(kGrammar) +
         "parameters, texts read as the window reads its fields (initial text in brackets):\n"
         "  --length T   tube length [1.0]            --rings T  ring frames, even [12]\n"
         "  --height T   tube height [0.4]            --rows T   inflow frames along the height [6]\n"
         "  --width T    tube width [0.4]             --cols T   inflow frames along the width [6]\n"
         "  --speed T    inflow speed [1.0]           --h T      discretization step [0.05]\n"
         "  --dt T       time step of every step [0.04]\n"
         "  --wake-length D\n"
         "               drop every free frame whose corners all lie more than D behind the\n"
         "               outlet (x > length / 2 + D); empty or 0: no limit [empty]\n"
         "  --format F   text (as the window shows it) or json (one object a line) [text]\n"
         "  --progress   during the time steps, one line on standard error updated in place:\n"
         "               the step, the free frames, seconds per step and the time left;\n"
         "               for an apply of more than half a second, its share done and time left\n"
         "               (on without it when standard error is a terminal)\n"
         "actions, run in the order given:\n"
         "  --steps K                    K time steps (0 <= K <= 10000000)\n"
         "  --velocity X,Y,Z             the velocity at a point\n"
         "  --streamline X,Y,Z,LEN,STEP  a streamline and its points\n"
         "  --report                     the inflow report\n"
         "  --advisor                    the three values of the discretization step advisor\n"
         "  --state                      the model state\n"
         "  --profile X1,Y1,Z1,X2,Y2,Z2,N  the velocity and cp at N points from (X1,Y1,Z1) to (X2,Y2,Z2),\n"
         "                               both ends included (2 <= N <= 100000)\n"
         "  --flux N,ORDER               the volume flux through N sections from x = -L/2 to +L/2, both\n"
         "                               included, by Gauss-Legendre of ORDER (2 <= N <= 10000, 1 <= ORDER <= 64)\n"
         "  --wall-leak N                the outward normal velocity on N x N points of each wall\n"
         "                               (1 <= N <= 1000)\n"
         "  --save FILE                  save the study (parameters, time step, free frames, intensities,\n"
         "                               streamlines) to FILE, replacing it whole\n"
         "  --load FILE                  open the study in FILE: it replaces the model and the time step\n"
         "                               (a --dt after it sets another); a damaged file changes nothing\n"
         "  --export-vtp FILE            the frames, calc points and streamlines as VTK PolyData (.vtp)\n"
         "  --export-csv FILE            two CSV tables: NAME-streamlines.csv (line,point,x,y,z) and\n"
         "                               NAME-inflow.csv (the inflow report's table), NAME being FILE\n"
         "                               without its extension\n"
         "  --help                       this text\n"
         "files of a run:\n"
         "  --vtp-series DIR             write DIR/step_NNNNNN.vtp after the time steps of --steps and the\n"
         "                               index DIR/series.pvd for ParaView (earlier steps of a continued\n"
         "                               run stay listed)\n"
         "  --checkpoint FILE            save the study to FILE (replaced whole, never half written) after\n"
         "                               the time steps of --steps, and when SIGINT or SIGTERM ends the\n"
         "                               run; --load FILE continues it with the bits of a run never stopped\n"
         "  --every K                    write the series file and the checkpoint only after the steps whose\n"
         "                               count is a multiple of K (1 <= K <= 10000000) [1]\n"
         "  SIGINT or SIGTERM during --steps: the step in progress is finished, the checkpoint saved and\n"
         "  its place printed; the run ends with status 130 (SIGINT) or 143 (SIGTERM); during an apply, the\n"
         "  apply is cancelled with the study as it was before it, and the run ends likewise\n"
         "parameter options, --dt and --wake-length may also follow an action, and then take effect where\n"
         "they stand:\n"
         "  a parameter option there applies all eight texts again, as the window's Apply does (the free\n"
         "  frames, the step count and the model time start anew); --dt there sets the time step of the\n"
         "  steps that follow, and --wake-length their wake length. --format applies to the whole output\n"
         "  wherever it stands.\n"
         "every result is written out as soon as its action ends.\n"
         "exit status: 0 done; 2 a command failed (its message on standard error) or the output could\n"
         "not be written; 64 a malformed command line; 130 or 143 ended by SIGINT or SIGTERM.\n";
}

bool ParseBatchArguments(const std::vector<std::string>& args, TBatchOptions& options, std::string& error) {
  options = TBatchOptions{};
  // The eight texts in force at this point of the command line; a parameter
  // option after an action applies them all again, as the window's Apply
  // takes all eight edit boxes. Options in a row between two actions make
  // one Apply.
  TParameterTexts current;
  bool everyGiven = false;
  auto lastActionIs = [&options](TBatchActionKind kind) {
    return !options.Actions.empty() && options.Actions.back().Kind == kind;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      options.Help = true;
      continue;
    }
    if (arg == "--progress") {
      options.Progress = true;
      continue;
    }
    if (arg == "--report" || arg == "--advisor" || arg == "--state") {
      TBatchAction action;
      action.Kind = arg == "--report"    ? TBatchActionKind::Report
                    : arg == "--advisor" ? TBatchActionKind::Advisor
                                         : TBatchActionKind::State;
      options.Actions.push_back(action);
      continue;
    }

    // Every other option takes the next argument as its value, whatever it
    // holds: a text may be empty, hold spaces or begin with a minus sign.
    const TParameterOption* parameter = nullptr;
    for (const TParameterOption& p : kParameterOptions)
      if (arg == p.Name) parameter = &p;
    const bool fileAction =
        arg == "--save" || arg == "--load" || arg == "--export-vtp" || arg == "--export-csv";
    const bool known = parameter || fileAction || arg == "--vtp-series" || arg == "--every" || arg == "--dt" ||
                       arg == "--checkpoint" ||
                       arg == "--wake-length" || arg == "--format" ||
                       arg == "--steps" || arg == "--velocity" || arg == "--streamline" || arg == "--profile" ||
                       arg == "--flux" || arg == "--wall-leak";
    if (!known) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      error = "option " + arg + " needs a value";
      return false;
    }
    const std::string& value = args[++i];

    if (parameter) {
      current.*(parameter->Field) = value;
      if (options.Actions.empty()) {
        options.Parameters = current;
      } else if (lastActionIs(TBatchActionKind::Apply)) {
        options.Actions.back().Parameters = current;
      } else {
        TBatchAction action;
        action.Kind = TBatchActionKind::Apply;
        action.Parameters = current;
        options.Actions.push_back(action);
      }
    } else if (arg == "--dt") {
      if (options.Actions.empty()) {
        options.TimeStepText = value;
      } else if (lastActionIs(TBatchActionKind::TimeStep)) {
        options.Actions.back().Texts = {value};
      } else {
        TBatchAction action;
        action.Kind = TBatchActionKind::TimeStep;
        action.Texts = {value};
        options.Actions.push_back(action);
      }
    } else if (fileAction) {
      if (value.empty()) {
        error = arg + " needs a file name";
        return false;
      }
      TBatchAction action;
      action.Kind = arg == "--save"         ? TBatchActionKind::Save
                    : arg == "--load"       ? TBatchActionKind::Load
                    : arg == "--export-vtp" ? TBatchActionKind::ExportVtp
                                            : TBatchActionKind::ExportCsv;
      action.Texts = {value};
      options.Actions.push_back(action);
    } else if (arg == "--vtp-series") {
      if (value.empty()) {
        error = "--vtp-series needs a folder";
        return false;
      }
      options.VtpSeriesFolder = value;
    } else if (arg == "--checkpoint") {
      if (value.empty()) {
        error = "--checkpoint needs a file name";
        return false;
      }
      options.CheckpointPath = value;
    } else if (arg == "--every") {
      if (!ParseStepCount(value, options.Every) || options.Every < 1) {
        error = "--every takes a count from 1 to " + std::to_string(kMaxBatchSteps) + ", not '" + value + "'";
        return false;
      }
      everyGiven = true;
    } else if (arg == "--wake-length") {
      if (options.Actions.empty()) {
        options.WakeLengthText = value;
      } else {
        TBatchAction action;
        action.Kind = TBatchActionKind::WakeLength;
        action.Texts = {value};
        options.Actions.push_back(action);
      }
    } else if (arg == "--format") {
      if (value == "text") {
        options.Format = TBatchFormat::Text;
      } else if (value == "json") {
        options.Format = TBatchFormat::Json;
      } else {
        error = "--format takes text or json, not '" + value + "'";
        return false;
      }
    } else if (arg == "--steps") {
      TBatchAction action;
      action.Kind = TBatchActionKind::Steps;
      if (!ParseStepCount(value, action.Count)) {
        error = "--steps takes a count from 0 to " + std::to_string(kMaxBatchSteps) + ", not '" + value + "'";
        return false;
      }
      options.Actions.push_back(action);
    } else if (arg == "--profile" || arg == "--flux" || arg == "--wall-leak") {
      TBatchAction action;
      if (!ParseDiagnosticsOption(arg, value, action, error)) return false;
      options.Actions.push_back(action);
    } else {
      const bool velocity = arg == "--velocity";
      const std::size_t wanted = velocity ? 3 : 5;
      TBatchAction action;
      action.Kind = velocity ? TBatchActionKind::Velocity : TBatchActionKind::Streamline;
      action.Texts = SplitOnCommas(value);
      if (action.Texts.size() != wanted) {
        error = arg + " takes " + std::to_string(wanted) + " comma-separated texts, not '" + value + "'";
        return false;
      }
      options.Actions.push_back(action);
    }
  }
  if (!options.Help && options.Actions.empty()) {
    error = "no action given";
    return false;
  }
  if (everyGiven && options.VtpSeriesFolder.empty() && options.CheckpointPath.empty()) {
    error = "--every needs --vtp-series or --checkpoint";
    return false;
  }
  return true;
}

// A command that runs out of memory (start-up included) ends the run with the
// message, after what the commands before it printed; the model's own
// operations leave the state as it was.
int RunBatch(const TBatchOptions& options, std::ostream& out, std::ostream& err) try {
  const bool json = options.Format == TBatchFormat::Json;
  TBatchView view(options.TimeStepText);
  TFlowModel model(&view);
  // The window's start-up: the rebuild sequence with the initial parameters;
  // then the texts of the command line as one Apply.
  model.RebuildSequence();
  TProgressLine progress(err, options.Progress);
  int signal = 0;
  if (const std::optional<std::string> refusal = ApplyShowingProgress(model, options.Parameters, progress, signal))
    return signal != 0 ? InterruptedApply(out, err, signal) : Fail(out, err, *refusal);
  if (const std::optional<std::string> refusal = model.ApplyWakeLength(options.WakeLengthText))
    return Fail(out, err, *refusal);
  // What a saved study keeps besides the model: the texts the window would
  // hold and the streamlines drawn since the last rebuild.
  TStudyExtras extras;
  extras.TimeStepText = options.TimeStepText;
  std::optional<TVtpSeries> series;
  if (!options.VtpSeriesFolder.empty()) series.emplace(options.VtpSeriesFolder, options.Every);

  long planned = 0;
  for (const TBatchAction& action : options.Actions)
    if (action.Kind == TBatchActionKind::Steps) planned += action.Count;
  progress.Start(model, planned);

  for (const TBatchAction& action : options.Actions) {
    switch (action.Kind) {
      case TBatchActionKind::Steps:
        try {
          for (long k = 0; k < action.Count; ++k) {
            const auto start = std::chrono::steady_clock::now();
            model.TimeStep();
            if (series)
              if (const std::optional<std::string> failure = series->AfterStep(model, extras.FlowLines))
                return Fail(out, err, *failure);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            progress.StepDone(took.count(), model.FreeVortexFrames.size(), k + 1 == action.Count);
            const int signal = InterruptAfterStep();
            const bool due = !options.CheckpointPath.empty() && model.StepCount % options.Every == 0;
            if (signal == 0 && !due) continue;
            if (!options.CheckpointPath.empty() && WritesFiles()) {
              if (const std::optional<std::string> failure = SaveStudy(model, extras, options.CheckpointPath)) {
                progress.End();
                return Fail(out, err, *failure);
              }
            }
            if (signal != 0) {
              progress.End();
              out.flush();
              err << "quarnel-batch: " << (signal == SIGINT ? "interrupted" : "terminated") << " after step "
                  << model.StepCount << "; "
                  << (options.CheckpointPath.empty() ? std::string("no checkpoint was asked for (--checkpoint FILE)")
                                                     : "the study is saved in " + options.CheckpointPath +
                                                           " (continue with --load " + options.CheckpointPath + ")")
                  << "\n";
              err.flush();
              return signal == SIGINT ? kBatchInterrupted : kBatchTerminated;
            }
          }
        } catch (const EConvertError& e) {
          progress.End();
          return Fail(out, err, e.what());
        } catch (const EResourceError& e) {
          progress.End();
          return Fail(out, err, e.what());
        }
        progress.End();
        break;

      case TBatchActionKind::Velocity: {
        T3dVector V;
        const TCommandResult result =
            CountSpeedCommand(model, action.Texts[0], action.Texts[1], action.Texts[2], &V);
        if (!result.Ok) return Fail(out, err, result.Message);
        extras.PointTexts = {action.Texts[0], action.Texts[1], action.Texts[2]};
        if (json)
          out << JsonLine("velocity", VectorJson(V));
        else
          out << result.Message << "\n";
        break;
      }

      case TBatchActionKind::Streamline: {
        TFlowLine line;
        const std::array<std::string, 5> texts{action.Texts[0], action.Texts[1], action.Texts[2], action.Texts[3],
                                               action.Texts[4]};
        const TCommandResult result = FlowLineCommand(model, texts, &line);
        if (!result.Ok) return Fail(out, err, result.Message);
        extras.FlowLineTexts = texts;
        extras.FlowLines.push_back(line.Points);
        if (json) {
          OrderedJson points = OrderedJson::array();
          for (const T3dPoint& p : line.Points) points.push_back(PointJson(p));
          out << JsonLine("streamline", std::move(points));
        } else {
          for (const std::string& row : line.Rows) out << row << "\n";
        }
        // A line ended at the tracing's bound: its points as traced, the note
        // beside them on the error stream.
        if (!result.Message.empty()) err << result.Message << "\n";
        break;
      }

      case TBatchActionKind::Report:
        if (json)
          out << JsonLine("report", InflowReportText(model));
        else
          out << InflowReportText(model) << "\n";
        break;

      case TBatchActionKind::Advisor: {
        const std::array<Extended, 3> values = AdvisorValues(model);
        if (json)
          out << JsonLine("advisor", ExtendedListJson({values[0], values[1], values[2]}));
        else
          for (const Extended v : values) out << AdvisorText(v) << "\n";
        break;
      }

      case TBatchActionKind::State:
        out << (json ? JsonState(model) : TextState(model));
        break;

      case TBatchActionKind::Profile: {
        TProfile profile;
        ComputeProfile(model, action.From, action.To, action.Points, profile);
        out << (json ? JsonProfile(profile) : ProfileCsv(profile));
        break;
      }

      case TBatchActionKind::Flux: {
        TFlux flux;
        ComputeFlux(model, action.Points, action.Order, flux);
        out << (json ? JsonFlux(flux) : FluxCsv(flux));
        break;
      }

      case TBatchActionKind::WallLeak: {
        TWallLeak leak;
        ComputeWallLeak(model, action.Points, leak);
        out << (json ? JsonWallLeak(leak) : WallLeakCsv(leak));
        break;
      }

      case TBatchActionKind::Apply:
        if (const std::optional<std::string> refusal =
                ApplyShowingProgress(model, action.Parameters, progress, signal))
          return signal != 0 ? InterruptedApply(out, err, signal) : Fail(out, err, *refusal);
        extras.FlowLines.clear();  // the rebuild clears the drawn streamlines
        break;

      case TBatchActionKind::TimeStep:
        view.SetTimeStepText(action.Texts[0]);
        extras.TimeStepText = action.Texts[0];
        break;

      case TBatchActionKind::Save:
        if (const std::optional<std::string> failure = SaveStudy(model, extras, action.Texts[0]))
          return Fail(out, err, *failure);
        break;

      case TBatchActionKind::Load:
        if (const std::optional<std::string> failure = LoadStudy(action.Texts[0], model, extras))
          return Fail(out, err, *failure);
        view.SetTimeStepText(extras.TimeStepText);
        break;

      case TBatchActionKind::ExportVtp:
        if (const std::optional<std::string> failure = ExportVtp(model, extras.FlowLines, action.Texts[0]))
          return Fail(out, err, *failure);
        break;

      case TBatchActionKind::ExportCsv:
        if (const std::optional<std::string> failure = ExportCsv(model, extras.FlowLines, action.Texts[0]))
          return Fail(out, err, *failure);
        break;

      case TBatchActionKind::WakeLength:
        if (const std::optional<std::string> refusal = model.ApplyWakeLength(action.Texts[0]))
          return Fail(out, err, *refusal);
        break;
    }
    if (!Flushed(out, err)) return kBatchCommandFailed;
  }
  return Flushed(out, err) ? kBatchOk : kBatchCommandFailed;
} catch (const std::bad_alloc&) {
  return Fail(out, err, kOutOfMemoryMessage);
}

void InstallBatchSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int BatchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  TBatchOptions options;
  std::string error;
  if (!ParseBatchArguments(args, options, error)) {
    err << "quarnel-batch: " << error << "\n" << kGrammar << "Try quarnel-batch --help for the actions.\n";
    return kBatchUsageError;
  }
  if (options.Help) {
    out << BatchUsageText();
    return Flushed(out, err) ? kBatchOk : kBatchCommandFailed;
  }
  if (errIsTerminal) options.Progress = true;
  return RunBatch(options, out, err);
}
