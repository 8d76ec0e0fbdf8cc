#include "BatchDriver.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <ostream>

#include "Commands.h"
#include "DiagnosticsCsv.h"
#include "FlowDiagnostics.h"
#include "GaussLegendre.h"
#include "ModelView.h"
#include "NumberText.h"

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

std::string JsonPoint(T3dPoint p) {
  return "[" + JsonExtended(p.x) + "," + JsonExtended(p.y) + "," + JsonExtended(p.z) + "]";
}

std::string JsonExtendedList(const std::vector<Extended>& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) s += ",";
    s += JsonExtended(values[i]);
  }
  return s + "]";
}

std::string JsonStep(const TDiagnosticsStep& step) {
  return "\"step_count\":" + std::to_string(step.StepCount) + ",\"model_time\":" + JsonExtended(step.ModelTime);
}

std::string JsonProfile(const TProfile& profile) {
  std::string s = "{\"profile\":{" + JsonStep(profile.Step) + ",\"from\":" + JsonPoint(profile.From) +
                  ",\"to\":" + JsonPoint(profile.To) + ",\"inflow_speed\":" + JsonExtended(profile.InflowSpeed) +
                  ",\"points\":[";
  for (std::size_t i = 0; i < profile.Points.size(); ++i) {
    const TProfilePoint& p = profile.Points[i];
    if (i) s += ",";
    s += "{\"p\":" + JsonPoint(p.P) + ",\"v\":" + JsonPoint(Point3d(p.V.x, p.V.y, p.V.z)) +
         ",\"speed\":" + JsonExtended(p.Speed) + ",\"cp\":" + JsonExtended(p.Cp) + "}";
  }
  return s + "]}}";
}

std::string JsonFlux(const TFlux& flux) {
  std::string s = "{\"flux\":{" + JsonStep(flux.Step) + ",\"order\":" + std::to_string(flux.Order) +
                  ",\"reference\":" + JsonExtended(flux.Reference) + ",\"sections\":[";
  for (std::size_t i = 0; i < flux.Sections.size(); ++i) {
    const TFluxSection& section = flux.Sections[i];
    if (i) s += ",";
    s += "{\"x\":" + JsonExtended(section.X) + ",\"flux\":" + JsonExtended(section.Flux) +
         ",\"on_frame\":" + (section.OnFrame ? "true" : "false") + "}";
  }
  return s + "]}}";
}

std::string JsonWallLeak(const TWallLeak& leak) {
  std::string s = "{\"wall_leak\":{" + JsonStep(leak.Step) + ",\"count\":" + std::to_string(leak.Count) +
                  ",\"largest\":" + std::to_string(leak.Largest) + ",\"points\":[";
  for (std::size_t i = 0; i < leak.Points.size(); ++i) {
    const TWallPoint& p = leak.Points[i];
    if (i) s += ",";
    s += "{\"wall\":" + JsonString(WallName(p.Wall)) + ",\"i\":" + std::to_string(p.I) +
         ",\"j\":" + std::to_string(p.J) + ",\"p\":" + JsonPoint(p.P) + ",\"vn\":" + JsonExtended(p.Vn) + "}";
  }
  return s + "]}}";
}

std::string JsonState(const TFlowModel& model) {
  std::string s = "{\"state\":{\"step_count\":" + std::to_string(model.StepCount) +
                  ",\"model_time\":" + JsonExtended(model.ModelTime) +
                  ",\"gammas\":" + JsonExtendedList(model.Gammas) + ",\"calc_points\":[";
  for (std::size_t i = 0; i < model.CalcPoints.size(); ++i) {
    if (i) s += ",";
    s += JsonPoint(model.CalcPoints[i].p);
  }
  s += "],\"free_frames\":[";
  for (std::size_t i = 0; i < model.FreeVortexFrames.size(); ++i) {
    const TVortexFrame& frame = model.FreeVortexFrames[i];
    if (i) s += ",";
    s += "{\"gamma\":" + JsonExtended(frame.Gamma) + ",\"corners\":[";
    for (std::size_t k = 0; k < frame.Ribs.size(); ++k) {
      if (k) s += ",";
      s += JsonPoint(frame.Ribs[k].a);
    }
    s += "]}";
  }
  return s + "]}}";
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

std::string JsonString(std::string_view text) {
  std::string s = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '\b': s += "\\b"; break;
      case '\f': s += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          s += buf;
        } else {
          s += ch;
        }
    }
  }
  return s + "\"";
}

std::string JsonExtended(Extended value) { return JsonString(ShortestRoundTrip(value)); }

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
         "  --help                       this text\n"
         "parameter options and --dt may also follow an action, and then take effect where they stand:\n"
         "  a parameter option there applies all eight texts again, as the window's Apply does (the free\n"
         "  frames, the step count and the model time start anew); --dt there sets the time step of the\n"
         "  steps that follow. --format applies to the whole output wherever it stands.\n"
         "every result is written out as soon as its action ends.\n"
         "exit status: 0 done; 2 a command failed (its message on standard error) or the output could\n"
         "not be written; 64 a malformed command line.\n";
}

bool ParseBatchArguments(const std::vector<std::string>& args, TBatchOptions& options, std::string& error) {
  options = TBatchOptions{};
  // The eight texts in force at this point of the command line; a parameter
  // option after an action applies them all again, as the window's Apply
  // takes all eight edit boxes. Options in a row between two actions make
  // one Apply.
  TParameterTexts current;
  auto lastActionIs = [&options](TBatchActionKind kind) {
    return !options.Actions.empty() && options.Actions.back().Kind == kind;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      options.Help = true;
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
    const bool known = parameter || arg == "--dt" || arg == "--wake-length" || arg == "--format" ||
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
    } else if (arg == "--wake-length") {
      options.WakeLengthText = value;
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
  return true;
}

int RunBatch(const TBatchOptions& options, std::ostream& out, std::ostream& err) {
  const bool json = options.Format == TBatchFormat::Json;
  TBatchView view(options.TimeStepText);
  TFlowModel model(&view);
  // The window's start-up: the rebuild sequence with the initial parameters;
  // then the texts of the command line as one Apply.
  model.RebuildSequence();
  if (const std::optional<std::string> refusal = model.ApplyParameters(options.Parameters))
    return Fail(out, err, *refusal);
  if (const std::optional<std::string> refusal = model.ApplyWakeLength(options.WakeLengthText))
    return Fail(out, err, *refusal);

  for (const TBatchAction& action : options.Actions) {
    switch (action.Kind) {
      case TBatchActionKind::Steps:
        try {
          for (long k = 0; k < action.Count; ++k) model.TimeStep();
        } catch (const EConvertError& e) {
          return Fail(out, err, e.what());
        } catch (const EResourceError& e) {
          return Fail(out, err, e.what());
        }
        break;

      case TBatchActionKind::Velocity: {
        T3dVector V;
        const TCommandResult result =
            CountSpeedCommand(model, action.Texts[0], action.Texts[1], action.Texts[2], &V);
        if (!result.Ok) return Fail(out, err, result.Message);
        if (json)
          out << "{\"velocity\":[" << JsonExtended(V.x) << "," << JsonExtended(V.y) << "," << JsonExtended(V.z)
              << "]}\n";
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
        if (json) {
          out << "{\"streamline\":[";
          for (std::size_t i = 0; i < line.Points.size(); ++i) out << (i ? "," : "") << JsonPoint(line.Points[i]);
          out << "]}\n";
        } else {
          for (const std::string& row : line.Rows) out << row << "\n";
        }
        break;
      }

      case TBatchActionKind::Report:
        if (json)
          out << "{\"report\":" << JsonString(InflowReportText(model)) << "}\n";
        else
          out << InflowReportText(model) << "\n";
        break;

      case TBatchActionKind::Advisor: {
        const std::array<Extended, 3> values = AdvisorValues(model);
        if (json)
          out << "{\"advisor\":[" << JsonExtended(values[0]) << "," << JsonExtended(values[1]) << ","
              << JsonExtended(values[2]) << "]}\n";
        else
          for (const Extended v : values) out << AdvisorText(v) << "\n";
        break;
      }

      case TBatchActionKind::State:
        out << (json ? JsonState(model) + "\n" : TextState(model));
        break;

      case TBatchActionKind::Profile: {
        TProfile profile;
        ComputeProfile(model, action.From, action.To, action.Points, profile);
        out << (json ? JsonProfile(profile) + "\n" : ProfileCsv(profile));
        break;
      }

      case TBatchActionKind::Flux: {
        TFlux flux;
        ComputeFlux(model, action.Points, action.Order, flux);
        out << (json ? JsonFlux(flux) + "\n" : FluxCsv(flux));
        break;
      }

      case TBatchActionKind::WallLeak: {
        TWallLeak leak;
        ComputeWallLeak(model, action.Points, leak);
        out << (json ? JsonWallLeak(leak) + "\n" : WallLeakCsv(leak));
        break;
      }

      case TBatchActionKind::Apply:
        if (const std::optional<std::string> refusal = model.ApplyParameters(action.Parameters))
          return Fail(out, err, *refusal);
        break;

      case TBatchActionKind::TimeStep:
        view.SetTimeStepText(action.Texts[0]);
        break;
    }
    if (!Flushed(out, err)) return kBatchCommandFailed;
  }
  return Flushed(out, err) ? kBatchOk : kBatchCommandFailed;
}

int BatchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
  return RunBatch(options, out, err);
}
