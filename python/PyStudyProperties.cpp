// The properties of a study: its parameters, its settings and its state,
// every Extended as numpy.longdouble.
#include <string>
#include <vector>

#include "python/PyErrors.h"
#include "python/PyNumbersIn.h"
#include "python/PyNumbersOut.h"
#include "python/PyPaths.h"
#include "python/PyResults.h"
#include "python/PyStudy.h"

namespace quarnel::python {

// Exposes a study's parameters, settings and state as Python attributes. The getters read the
// study's current model or session at each access and convert what they find, so nothing is cached
// here. The setters of the time step, the wake length, the fast mode and the variants first take a
// TBusy guard and then pass the value to the study or its session, which decides whether it is
// acceptable. The variants share one setter factory and differ only in the settings key they give
// it.
void BindStudyProperties(py::class_<TPyStudy>& study) {
  study.def_property_readonly(
      "length", [](const TPyStudy& s) { return LongScalar(s.Model().TubeLength); },
      "The tube's length (numpy.longdouble).");
  study.def_property_readonly(
      "height", [](const TPyStudy& s) { return LongScalar(s.Model().TubeHeight); },
      "The tube's height (numpy.longdouble).");
  study.def_property_readonly(
      "width", [](const TPyStudy& s) { return LongScalar(s.Model().TubeWidth); },
      "The tube's width (numpy.longdouble).");
  study.def_property_readonly(
      "speed", [](const TPyStudy& s) { return LongScalar(s.Model().InflowSpeed); },
      "The inflow speed (numpy.longdouble).");
  study.def_property_readonly(
      "rings", [](const TPyStudy& s) { return s.Model().RectCount; }, "The number of ring frames.");
  study.def_property_readonly(
      "rows", [](const TPyStudy& s) { return s.Model().HeightRibsCount; }, "Inflow frames along the height.");
  study.def_property_readonly(
      "cols", [](const TPyStudy& s) { return s.Model().WidthRibsCount; }, "Inflow frames along the width.");
  study.def_property_readonly(
      "h", [](const TPyStudy& s) { return LongScalar(s.Model().DiscrStep); },
      "The discretization step (numpy.longdouble).");
  study.def_property_readonly(
      "texts", [](const TPyStudy& s) { return TextsTable(s.Model().AppliedTexts); },
      "The eight parameter texts of the last apply, as a saved study records them.");
  // Reads back as the kept text, not as a number, so a caller who wants to calculate with it has
  // to convert it.
  study.def_property(
      "dt", [](const TPyStudy& s) { return TextObject(s.Session().Extras().TimeStep); },
      [](TPyStudy& s, py::handle value) {
        TPyStudy::TBusy busy(s);
        // The argument is turned into text before SetTimeStep is entered, so a value on which
        // TimeStepText throws leaves the old time step in place.
        s.Session().SetTimeStep(s.TimeStepText(value));
      },
      "The time-step text the steps use (a str, as the study keeps it; set it with a number or a text).");
  study.def_property(
      "wake_length", [](const TPyStudy& s) { return LongScalar(s.Model().WakeLength); },
      [](TPyStudy& s, py::handle value) {
        TPyStudy::TBusy busy(s);
        // None becomes an empty text, which stands for no limit; any other value is turned into a
        // parameter text, so numbers and strings take the same way in.
        const std::string text = value.is_none() ? std::string() : ParameterText(value);
        // The session returns its refusal instead of throwing, so it has to be tested here;
        // ignoring it would make a rejected assignment look like a successful one.
        if (const std::optional<TMessage> refusal = s.Session().SetWakeLength(text))
          RaiseMessage(PyExc_ValueError, *refusal, s.Language());
      },
      "How far behind the outlet free frames are kept (0 or None: no limit); used from the next step on.");
  study.def_property(
      "fast",
      [](const TPyStudy& s) -> py::object {
        // Returns either False or the tolerance, so setting True reads back as a number. The
        // allowed tolerances start at 1e-12, so an enabled mode is true in a Python condition, and
        // the value read can be assigned back.
        if (!s.Model().Fast.Enabled) return py::bool_(false);
        return py::float_(s.Model().Fast.Tolerance);
      },
      [](TPyStudy& s, py::handle value) {
        TPyStudy::TBusy busy(s);
        s.SetFast(value);
      },
      "The fast mode: False (exact, the default) or its tolerance; set True, False or a tolerance from 1e-12 to "
      "0.1. The fast mode is approximate: see fast_error.");
  // A variant's attribute sets it through its settings row, as the keyword does.
  auto VariantSetter = [](const char* key) {
    // The key is captured as a bare pointer and used whenever the attribute is set, long after
    // this function has returned; it must therefore be a string literal or something else that
    // lives as long as the module.
    return [key](TPyStudy& s, py::handle value) {
      TPyStudy::TBusy busy(s);
      s.SetVariant(key, value);
    };
  };
  // Gives the kind without its factor: after setting 'rosenhead-moore,0.7' this reads
  // 'rosenhead-moore' and core_factor reads 0.7.
  study.def_property(
      "core", [](const TPyStudy& s) { return std::string(CoreKindName(s.Model().Variants.Core.Kind)); },
      VariantSetter("core"),
      "The vortex core on the free frames' ribs: 'none' (the line vortex, the default), 'rosenhead-moore', "
      "'vatistas' or 'lamb-oseen'; set a name, 'name,factor', a (name, factor) tuple or None. Used from the next "
      "step or velocity on.");
  study.def_property(
      "core_factor", [](const TPyStudy& s) { return LongScalar(s.Model().Variants.Core.Factor); },
      VariantSetter("core_factor"),
      "The core's radius in units of h (above 0, at most 100; 0.5 by default); a core must be set first.");
  study.def_property(
      "core_bound_ribs", [](const TPyStudy& s) { return s.Model().Variants.Core.OnBoundRibs; },
      VariantSetter("core_bound_ribs"),
      "Whether the core is on the bound frames' ribs too, in the motion of the free corners only (False by "
      "default).");
  study.def_property(
      "shedding", [](const TPyStudy& s) { return std::string(SheddingRuleName(s.Model().Variants.Shedding)); },
      VariantSetter("shedding"),
      "What the outlet ring frame sheds each step: 'whole' (all of its intensity, the default), 'convect' (the "
      "wall sheet carried past the rim in the step: its intensity times Vx at the outlet's centre times dt over "
      "twice the ring spacing) or 'kutta' (half the square of the speed at the outlet's centre times dt, of the "
      "ring's sign). Used from the next step on.");
  study.def_property(
      "substeps", [](const TPyStudy& s) { return s.Model().Variants.Substeps; }, VariantSetter("substeps"),
      "Whether a free corner whose step would be longer than h moves in sub-steps (ceil(step / h), at most 64, "
      "each with the velocity where the one before ended); False by default.");
  // The getter lets the settings row write the value, so the attribute shows the same text as the
  // setting itself. The row's Write is called directly on what FindSetting returns, so a row with
  // this key has to exist.
  study.def_property(
      "collocation",
      [](const TPyStudy& s) { return FindSetting("collocation")->Write(SettingsOf(s.Model(), std::string())); },
      VariantSetter("collocation"),
      "Where no penetration is enforced: 'top' (the top wall's calc points, the model as defined) or 'walls' "
      "(every wall). A change rebuilds the study as an apply does: the free frames go.");
  study.def_property_readonly(
      "model_variants",
      [](const TPyStudy& s) {
        py::dict d;
        for (const std::string& label : VariantLabels(s.Model().Variants)) {
          // Only the first equals sign separates: 'core=rosenhead-moore,0.5' gives the key 'core'
          // and the text 'rosenhead-moore,0.5'.
          const std::size_t equals = label.find('=');
          // A label without an equals sign becomes a key with an empty text. It needs its own case
          // because npos + 1 wraps to 0, and substr would then repeat the whole label as the text.
          d[py::str(label.substr(0, equals))] =
              py::str(equals == std::string::npos ? std::string() : label.substr(equals + 1));
        }
        return d;
      },
      "The model variants not at their defaults, by their study-file keys, with their texts there "
      "({'core': 'rosenhead-moore,0.5'}); empty for the model as defined.");
  study.def_property_readonly(
      "fast_error",
      [](const TPyStudy& s) -> py::object {
        const TFlowModel& m = s.Model();
        // A negative maximum marks that nothing has been measured yet, whereas 0 is a real result
        // and is returned as 0.0.
        if (!m.Fast.Enabled || m.FastErrorMax < 0) return py::none();
        return py::float_(m.FastErrorMax);
      },
      "The fast mode's largest relative velocity error measured so far; None in the exact mode or before the "
      "first measurement (as quarnel-batch --state's fast_error).");
  study.def_property_readonly(
      "fast_error_sample",
      [](const TPyStudy& s) -> py::object {
        const TFlowModel& m = s.Model();
        // Tested by the number of points, not by the error itself, so fast_error can have a value
        // while this is None, as in a study opened from a file.
        if (!m.Fast.Enabled || m.FastErrorPoints == 0) return py::none();
        return py::make_tuple(m.FastErrorSampled, m.FastErrorPoints);
      },
      "How the last measurement of fast_error was made: (points evaluated exactly, points of the step), a sample "
      "unless both are equal; None in the exact mode, before the first measurement and in a study opened from a "
      "file (as --state's fast_error_sampled and fast_error_points).");
  study.def_property_readonly(
      "fast_tree_used",
      [](const TPyStudy& s) -> py::object {
        const TFlowModel& m = s.Model();
        // The field has three states: negative for not known, 1 for expansions used, and otherwise
        // not used. Converting it straight to bool would turn the unknown state into True.
        if (!m.Fast.Enabled || m.FastTreeUsed < 0) return py::none();
        return py::bool_(m.FastTreeUsed == 1);
      },
      "Whether the last fast step took any of the tree's expansions; False: every frame was summed directly at "
      "every point, so the tolerance had no effect on this state; None in the exact mode or when not known (as "
      "--state's fast_tree_used).");
  // The getter gives the language in effect, so after None is assigned it reads as the module's
  // language and not as None.
  study.def_property(
      "language", [](const TPyStudy& s) { return LanguageName(s.Language()); },
      [](TPyStudy& s, py::object value) { s.SetLanguage(OptionalLanguageOf(value)); },
      "The language of this study's messages: 'ru' or 'en' (None: the module's, see set_language).");
  study.def_property_readonly(
      "step_count", [](const TPyStudy& s) { return s.Model().StepCount; }, "Time steps made since the last apply.");
  study.def_property_readonly(
      "model_time", [](const TPyStudy& s) { return LongScalar(s.Model().ModelTime); },
      "The model time (numpy.longdouble).");
  study.def_property_readonly(
      "gammas", [](const TPyStudy& s) { return LongVector(s.Model().Gammas); },
      "The bound frames' intensities, (B,) numpy.longdouble.");
  study.def_property_readonly(
      "calc_points",
      [](const TPyStudy& s) {
        // Only the position p of each calc point is collected, in the model's order, so row i
        // belongs to CalcPoints[i].
        std::vector<T3dPoint> points;
        for (const TCalcPoint& cp : s.Model().CalcPoints) points.push_back(cp.p);
        return PointRows(points);
      },
      "The calc points, (C, 3) numpy.longdouble.");
  study.def_property_readonly(
      "free_frames", [](const TPyStudy& s) { return FramesTable(s.Model().FreeVortexFrames); },
      "The free frames: a dict of corners (F, 4, 3) and gamma (F,) as numpy.longdouble, and shed_step (F,), the "
      "step that shed each.");
  study.def_property_readonly(
      "bound_frames", [](const TPyStudy& s) { return FramesTable(s.Model().VortexFrames); },
      "The bound frames (rings, then the inflow grid): corners (B, 4, 3) and gamma (B,).");
  study.def_property_readonly(
      "streamlines",
      [](const TPyStudy& s) {
        // A list and not one array, because the lines may have different numbers of points and
        // could not be stacked.
        py::list lines;
        for (const std::vector<T3dPoint>& line : s.Session().Extras().FlowLines) lines.append(PointRows(line));
        return lines;
      },
      "The streamlines traced since the last apply, oldest first, each an (M, 3) numpy.longdouble array.");
  study.def_property_readonly(
      "modified", [](const TPyStudy& s) { return s.Session().Modified(); },
      "True when the study changed since it was opened or saved.");
  study.def_property_readonly(
      "path",
      [](const TPyStudy& s) -> py::object {
        // The session keeps an empty path for a study without a file; Python callers get None
        // instead, which cannot be mistaken for a path.
        if (s.Session().FilePath().empty()) return py::none();
        return PathObject(s.Session().FilePath());
      },
      "The study's file (last opened or saved), or None.");
  study.def("__repr__", [](const TPyStudy& s) {
    // Built from the texts of the last apply and not from the numbers, so a parameter shows as it
    // was recorded, without rounding. The step and the number of free frames follow a # and so
    // read as a Python comment after the call.
    const TParameterTexts& t = s.Model().AppliedTexts;
    return TextObject("quarnel.Study(length='" + t.edTubeLength + "', height='" + t.edTubeHeight + "', width='" +
                      t.edTubeWidth + "', speed='" + t.edSpeed + "', rings='" + t.edRectCount + "', rows='" +
                      t.edHeightRibsCount + "', cols='" + t.edWidthRibsCount + "', h='" + t.edH + "')  # step " +
                      std::to_string(s.Model().StepCount) + ", " + std::to_string(s.Model().FreeVortexFrames.size()) +
                      " free frames");
  });
}

}  // namespace quarnel::python
