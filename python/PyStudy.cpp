#include "python/PyStudy.h"

#include "diagnostics/Monitors.h"
#include "model/Commands.h"
#include "model/NumberText.h"
#include "python/PyErrors.h"
#include "python/PyNumbersIn.h"
#include "python/PyPaths.h"
#include "study/FastModeText.h"
#include "study/StudySettings.h"

namespace quarnel::python {

TParameterTexts TPyStudy::TextsWith(const py::dict& values) const {
  // The eight parameters are the settings table's parameter rows, by their
  // Python names; each value is read by its row.
  TStudySettings settings;
  settings.SetParameterTexts(Model().AppliedTexts);
  for (const auto& [key, value] : values) {
    const std::string name = py::str(key);
    const TSettingRow* field = nullptr;
    for (const TSettingRow& row : StudySettingRows())
      if (row.Parameter && row.PythonName && name == row.PythonName) field = &row;
    if (!field) throw py::type_error("unknown parameter '" + name + "'");
    const bool count = field->Kind == TSettingKind::CountText;
    if (count && !value.is_none() && IsBool(value)) throw py::type_error(name + " must be a whole number, not bool");
    if (!value.is_none()) field->Read(ParameterText(value, count), settings);
  }
  return settings.ParameterTexts();
}

void TPyStudy::Apply(const TParameterTexts& texts) {
  TBusy busy(*this);
  const std::optional<TMessage> refusal =
      Compute([&] { return session_.Apply(texts, [](double) { return !PythonSignalRaised(); }); });
  if (refusal) RaiseMessage(PyExc_ValueError, *refusal, Language());
}

void TPyStudy::SetFast(py::handle value) {
  TFastSettings settings = Model().Fast;
  if (py::isinstance<py::bool_>(value) || value.is_none()) {
    settings.Enabled = !value.is_none() && value.cast<bool>();
  } else {
    // A float is the double it holds; anything else is read as its text,
    // by the reader of every front end.
    double tolerance = 0;
    bool valid = false;
    if (py::isinstance<py::float_>(value) || py::isinstance(value, Numpy().attr("floating"))) {
      tolerance = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
      valid = ValidFastTolerance(tolerance);
    } else {
      valid = TryTextToFastTolerance(ParameterText(value), tolerance);
    }
    if (!valid) RaiseMessage(PyExc_ValueError, Message(TMessageId::FastToleranceRange, "fast"), Language());
    settings.Enabled = true;
    settings.Tolerance = tolerance;
  }
  if (!(settings == Model().Fast)) session_.SetFastMode(settings);
}

namespace {

// The settings row of a model variant's Python name, or null.
const TSettingRow* VariantRow(const std::string& name) {
  for (const TSettingRow& row : StudySettingRows())
    if (row.AtDefault && row.PythonName && name == row.PythonName) return &row;
  return nullptr;
}

}  // namespace

bool IsVariantName(const std::string& name) { return name == "core_factor" || VariantRow(name) != nullptr; }

void TPyStudy::SetVariant(const std::string& name, py::handle value) {
  TStudySettings settings = SettingsOf(Model(), session_.Extras().TimeStep);
  if (name == "core_factor") {
    // The factor of the study's core: a core must be chosen first.
    if (settings.Variants.Core.Kind == TCoreKind::None)
      throw py::value_error("core_factor needs a core: set core first (rosenhead-moore, vatistas or lamb-oseen)");
    if (IsBool(value)) throw py::type_error("core_factor must be a number, not bool");
    const std::string text = std::string(CoreKindName(settings.Variants.Core.Kind)) + "," + ParameterText(value);
    if (std::optional<TMessage> refusal = FindSetting("core")->Read(text, settings))
      RaiseMessage(PyExc_ValueError, *refusal, Language());
  } else {
    const TSettingRow* row = VariantRow(name);
    if (!row) throw py::type_error("unknown model variant '" + name + "'");
    std::string text;
    if (row->Kind == TSettingKind::Flag) {
      if (!IsBool(value)) throw py::type_error(name + " must be True or False");
      text = value.cast<bool>() ? "true" : "false";
    } else if (name == "core" && py::isinstance<py::tuple>(value) && py::len(value) == 2) {
      // core=("vatistas", 0.25): the name and the factor in one.
      const py::tuple pair = py::reinterpret_borrow<py::tuple>(value);
      if (!IsText(pair[0])) throw py::type_error("core's name must be a str");
      if (IsBool(pair[1])) throw py::type_error("core's factor must be a number, not bool");
      text = TextBytes(pair[0]) + "," + ParameterText(pair[1]);
    } else if (name == "core" && value.is_none()) {
      text = "none";
    } else {
      if (!IsText(value)) throw py::type_error(name + " must be a str");
      text = TextBytes(value);
    }
    if (std::optional<TMessage> refusal = row->Read(text, settings))
      RaiseMessage(PyExc_ValueError, *refusal, Language());
  }
  // A change of the collocation rebuilds the study, as an apply does.
  const std::optional<TMessage> refusal =
      Compute([&] { return session_.SetVariants(settings.Variants, [](double) { return !PythonSignalRaised(); }); });
  if (refusal) RaiseMessage(PyExc_ValueError, *refusal, Language());
}

std::string TPyStudy::TimeStepText(py::handle value) const {
  const std::string text = ParameterText(value);
  Extended dt = 0;
  if (!TryTextToExtended(text, dt)) RaiseMessage(PyExc_ValueError, Message(TMessageId::BadTimeStep, text), Language());
  return text;
}

long TPyStudy::Step(long n, py::object dt, py::object progress, TVtpSeries* series) {
  if (n < 0) throw py::value_error("n must be 0 or more, not " + std::to_string(n));
  TBusy busy(*this);
  if (!dt.is_none()) session_.SetTimeStep(TimeStepText(dt));
  const bool wasLost = FirstNonFiniteFreeFrame(Model()).has_value();
  std::optional<TMessage> seriesFailure;
  long done = 0;
  try {
    done = Compute([&] {
      return session_.StepMany(n, [&](long k) {
        // Progress is told of every step made; then Ctrl+C is seen. At the
        // interpreter's end the steps stop without the GIL.
        if (InterpreterEnding()) return false;
        py::gil_scoped_acquire gil;
        // Between two steps the study is whole: progress may read it.
        struct TAtRest {
          bool& Flag;
          explicit TAtRest(bool& flag) : Flag(flag) { Flag = false; }
          ~TAtRest() { Flag = true; }
        } atRest(computing_);
        if (series)
          if ((seriesFailure =
                   series->AfterStep(session_.Model(), session_.Extras().FlowLines, session_.Extras().TimeStep)))
            return false;
        // The first corner of a run faster than 1000 U is warned of at the
        // step that finds it (a run started anew may warn again).
        const TFlowModel& model = session_.Model();
        if (model.StepCount <= flungAt_) flungAt_ = -1;
        if (flungAt_ < 0 && CornerFlung(model.LastStepFastestCorner)) {
          flungAt_ = model.StepCount;
          const std::string text =
              MessageText(FlungCornerWarning(model.LastStepStart, model.LastStepFastestCorner), Language());
          if (PyErr_WarnEx(FlingWarning(), text.c_str(), 1) != 0) return false;
        }
        bool go_on = true;
        if (!progress.is_none()) {
          try {
            // None (a callback that returns nothing) goes on; any other
            // false value (False, 0, numpy.False_) stops.
            const py::object answer = progress(k, n);
            go_on = answer.is_none() || PyObject_IsTrue(answer.ptr()) == 1;
            if (PyErr_Occurred()) throw py::error_already_set();
          } catch (py::error_already_set& e) {
            e.restore();
            return false;
          }
        }
        return PyErr_CheckSignals() == 0 && go_on;
      });
    });
  } catch (const EResourceError& e) {
    RaiseMessage(e.Message.Id == TMessageId::StepCountLimit ? PyExc_OverflowError : PyExc_MemoryError, e.Message,
                 Language());
  } catch (const EMessageError& e) {
    RaiseMessage(PyExc_ValueError, e.Message, Language());
  }
  if (seriesFailure) CheckFile(seriesFailure, *this);
  // Once, when these steps left a free frame with a corner that is not a
  // finite number: the steps go on as the model makes them, but their
  // numbers are gone and the study cannot be saved.
  if (const std::optional<Integer> shed = FirstNonFiniteFreeFrame(Model()); shed && !wasLost) {
    const std::string text = MessageText(Message(TMessageId::FreeFrameWentNonFinite, *shed), Language());
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
  }
  // Once, too, when after these steps the fast mode's largest error is above
  // its tolerance, as the batch driver warns.
  const std::optional<TMessage> warning = FastErrorWarning(Model());
  const bool warn = warning && !fastWarned_;
  fastWarned_ = warning.has_value();
  if (warn && PyErr_WarnEx(PyExc_RuntimeWarning, MessageText(*warning, Language()).c_str(), 1) != 0)
    throw py::error_already_set();
  return done;
}

std::unique_ptr<TPyStudy> NewStudy(const py::dict& parameters, py::object fast, py::object language,
                                   const py::kwargs& variants) {
  const std::optional<TMessageLanguage> lang = OptionalLanguageOf(language);
  auto study = std::make_unique<TPyStudy>(lang);
  // The program's start-up, then the eight texts as one apply: what the
  // batch driver does before its actions, so the bits are the same.
  const TParameterTexts texts = study->TextsWith(parameters);
  WithoutGil([&] {
    study->Session().Start();
    return true;
  });
  // Every keyword is checked before any work is done; the variants are set
  // in the order of the settings table (a core before its factor), before
  // the apply, as a study file's are.
  for (const auto& [key, value] : variants) {
    (void)value;
    const std::string name = py::str(key);
    if (!IsVariantName(name)) throw py::type_error("Study() got an unexpected keyword argument '" + name + "'");
  }
  for (const TSettingRow& row : StudySettingRows())
    if (row.AtDefault && row.PythonName && variants.contains(row.PythonName))
      study->SetVariant(row.PythonName, variants[row.PythonName]);
  if (variants.contains("core_factor")) study->SetVariant("core_factor", variants["core_factor"]);
  study->Apply(texts);
  if (!fast.is_none()) study->SetFast(fast);
  return study;
}

std::unique_ptr<TPyStudy> LoadStudy(py::object pathLike, py::object language) {
  const std::string path = PathOf(pathLike);
  const std::optional<TMessageLanguage> lang = OptionalLanguageOf(language);
  auto s = std::make_unique<TPyStudy>(lang);
  WithoutGil([&] {
    s->Session().Start();
    return true;
  });
  TPyStudy::TBusy busy(*s);
  const std::optional<TMessage> failure =
      s->Compute([&] { return s->Session().Open(path, [](double) { return !PythonSignalRaised(); }); });
  CheckFile(failure, *s);
  return s;
}

void CheckFile(const std::optional<TMessage>& failure, const TPyStudy& study) {
  if (failure) RaiseMessage(PyExc_OSError, *failure, study.Language());
}

}  // namespace quarnel::python
