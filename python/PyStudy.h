// One study of the Python module: the study session (TStudySession) with the
// module's rules for threads. The GIL is released while the model computes;
// another thread's command on the same study meanwhile is refused ("busy"),
// and its reads are refused while the model computes (a progress callback,
// between two steps, may read).
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "diagnostics/FlowDiagnostics.h"
#include "python/PyInterrupt.h"
#include "python/PyLanguage.h"
#include "session/MessageCatalogue.h"
#include "session/StudySession.h"
#include "study/Exports.h"

namespace quarnel::python {

namespace py = pybind11;

class TPyStudy {
 public:
  explicit TPyStudy(std::optional<TMessageLanguage> language) : language_(language) {}

  /// The study's own language, or the module's.
  TMessageLanguage Language() const { return language_.value_or(ModuleLanguage()); }
  void SetLanguage(std::optional<TMessageLanguage> language) { language_ = language; }
  /// The study's own language, none when it speaks the module's.
  std::optional<TMessageLanguage> OwnLanguage() const { return language_; }

  /// Whether the fast mode's error above its tolerance was warned of.
  bool FastWarned() const { return fastWarned_; }
  void SetFastWarned(bool warned) { fastWarned_ = warned; }

  /// For commands, which hold a TBusy.
  TStudySession& Session() { return session_; }
  /// For reading the study: refused while the model computes for another
  /// thread (a progress callback, between two steps, may read).
  const TStudySession& Session() const {
    CheckAtRest();
    return session_;
  }
  const TFlowModel& Model() const { return Session().Model(); }

  void CheckAtRest() const {
    if (computing_) throw std::runtime_error("the study is computing in another thread");
  }

  /// Runs body without the GIL (WithoutGil), the study marked computing.
  template <typename F>
  auto Compute(F body) {
    struct TFlag {
      bool& Flag;
      explicit TFlag(bool& flag) : Flag(flag) { Flag = true; }
      ~TFlag() { Flag = false; }
    } flag(computing_);
    return WithoutGil(body);
  }

  /// Raises RuntimeError when another thread is inside a command of this
  /// study (the GIL is released while the model computes).
  class TBusy {
   public:
    explicit TBusy(TPyStudy& study) : study_(study) {
      if (study_.busy_) throw std::runtime_error("the study is busy with a command in another thread");
      study_.busy_ = true;
    }
    ~TBusy() { study_.busy_ = false; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TPyStudy& study_;
  };

  /// The eight texts with the given values over the current ones.
  TParameterTexts TextsWith(const py::dict& values) const;

  /// The apply of the texts, Ctrl+C cancelling it; raises with the study as
  /// it was on a refusal.
  void Apply(const TParameterTexts& texts);

  /// The fast mode from False/None, True or a tolerance.
  void SetFast(py::handle value);

  /// A model variant by its Python name (a settings row's, or core_factor):
  /// the value read by the row as the study file's text would be; raises
  /// ValueError with the row's refusal, TypeError for a value of the wrong
  /// type. The study keeps the variants it had on a refusal.
  void SetVariant(const std::string& name, py::handle value);

  /// Reads a time-step argument the model's way; raises its refusal.
  std::string TimeStepText(py::handle value) const;

  /// n time steps (dt, when not None, the study's time step first), progress
  /// told of each; the number made.
  /// With series, each step is also told to it (the .vtp series of
  /// Study.step's series=); a file it cannot write ends the steps there and
  /// raises OSError.
  long Step(long n, py::object dt, py::object progress, TVtpSeries* series = nullptr);

  /// A diagnostic computed without the GIL, Ctrl+C giving it up.
  template <typename F>
  void Diagnostic(F compute) {
    TBusy busy(*this);
    std::atomic<bool> cancel{false};
    TDiagnosticsControl control;
    control.Cancel = &cancel;
    control.Progress = [&cancel](std::size_t, std::size_t) {
      if (PythonSignalRaised()) cancel = true;
    };
    const bool done = Compute([&] { return compute(session_.Model(), control); });
    if (!done) throw std::runtime_error("the diagnostic was not computed");
  }

 private:
  std::optional<TMessageLanguage> language_;
  TStudySession session_;
  bool busy_ = false;
  bool computing_ = false;
  /// Whether the fast mode's error above its tolerance has been warned of
  /// (once, until an error record within it).
  bool fastWarned_ = false;
  /// The step count at which this run's flung corner was warned of; -1: not
  /// yet (a run started anew warns again).
  Integer flungAt_ = -1;
};

/// A new study: the program's start-up, then the given parameters (a dict of
/// the eight names, None for the default) as one apply, then the fast mode.
std::unique_ptr<TPyStudy> NewStudy(const py::dict& parameters, py::object fast, py::object language,
                                   const py::kwargs& variants = {});

/// Whether name is a model variant's keyword of Study (a settings row's
/// Python name, or core_factor).
bool IsVariantName(const std::string& name);

/// The study saved in path.
std::unique_ptr<TPyStudy> LoadStudy(py::object path, py::object language);

/// Raises OSError (or MemoryError) with the program's message on a failure
/// of a file command.
void CheckFile(const std::optional<TMessage>& failure, const TPyStudy& study);

/// Adds the study's commands and its properties to the class.
void BindStudyCommands(py::class_<TPyStudy>& study);
void BindStudyProperties(py::class_<TPyStudy>& study);
/// The convergence study and the error estimate.
void BindStudyLevels(py::class_<TPyStudy>& study);

/// The run monitors of the next steps, over realisations with ensemble=M.
void BindStudyEnsemble(py::class_<TPyStudy>& study);

/// The velocity on a grid as VTK ImageData (.vti).
void BindStudyExports(py::class_<TPyStudy>& study);
/// The grid of grid=(nx, ny, nz) and box=(x0, x1, y0, y1, z0, z1) or None
/// (the tube and its wake), as --grid reads it; TypeError or ValueError.
TVtiGrid GridArgument(const TFlowModel& model, py::object counts, py::object box);

/// copy.copy, copy.deepcopy and pickle of a study, through its file's text.
void BindStudyCopies(py::class_<TPyStudy>& study);

/// The class Study of the module.
void BindStudy(py::module_& module);

}  // namespace quarnel::python

namespace pybind11::detail {

/// A Study as an argument: one made by Study.__new__ alone, never by
/// __init__ or load, holds no study and is refused with TypeError before any
/// command or property reads it.
template <>
class type_caster<quarnel::python::TPyStudy> : public type_caster_base<quarnel::python::TPyStudy> {
 public:
  bool load(handle src, bool convert) {
    const bool loaded = type_caster_base<quarnel::python::TPyStudy>::load(src, convert);
    if (loaded && src && !src.is_none() && isinstance<quarnel::python::TPyStudy>(src)) {
      auto* inst = reinterpret_cast<instance*>(src.ptr());
      const value_and_holder v_h = inst->get_value_and_holder(get_type_info(typeid(quarnel::python::TPyStudy)));
      if (!v_h.holder_constructed())
        throw type_error("this Study was never initialised: make one with quarnel.Study(...) or quarnel.Study.load()");
    }
    return loaded;
  }
};

}  // namespace pybind11::detail
