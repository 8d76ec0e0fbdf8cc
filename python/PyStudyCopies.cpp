// Copies of a study: copy.copy, copy.deepcopy and pickle all go through the
// text of the study's file, which reads back to the same bits, so a copy (in
// this process or another one) steps on exactly as its original does.
//
// The pickled state is a tuple (format, text, path, modified, language,
// fast_warned): the study file's text as bytes, the study's file as the
// bytes of its path (b"" for none), its unsaved flag, its own language
// ('ru', 'en' or None) and whether the fast mode's error has been warned of.
#include <string>

#include "python/PyErrors.h"
#include "python/PyStudy.h"

namespace quarnel::python {

namespace {

/// The version of the pickled state this module writes and reads.
constexpr int kPickleFormat = 1;

/// The state of a study at rest; the reason its file would not be saved
/// raises ValueError (a free frame that is no finite number).
py::tuple StateOf(TPyStudy& s) {
  TPyStudy::TBusy busy(s);
  std::string text;
  const std::optional<TMessage> refusal = s.Compute([&] { return s.Session().FileText(text); });
  if (refusal) RaiseMessage(PyExc_ValueError, *refusal, s.Language());
  const std::optional<TMessageLanguage> own = s.OwnLanguage();
  return py::make_tuple(kPickleFormat, py::bytes(text), py::bytes(s.Session().FilePath()), s.Session().Modified(),
                        own ? py::object(py::str(LanguageName(*own))) : py::object(py::none()), s.FastWarned());
}

/// A new study opened from a state StateOf made.
std::unique_ptr<TPyStudy> StudyOf(const py::tuple& state) {
  if (state.size() != 6 || !py::isinstance<py::int_>(state[0]) || !py::isinstance<py::bytes>(state[1]) ||
      !py::isinstance<py::bytes>(state[2]) || !py::isinstance<py::bool_>(state[3]) ||
      !py::isinstance<py::bool_>(state[5]))
    throw py::value_error("not the pickled state of a quarnel.Study");
  if (state[0].cast<int>() != kPickleFormat)
    throw py::value_error("a quarnel.Study pickled in format " + std::string(py::str(state[0])) +
                          ", which this module does not read (it reads " + std::to_string(kPickleFormat) + ")");
  const std::string text = state[1].cast<std::string>();
  const std::string path = state[2].cast<std::string>();
  const bool modified = state[3].cast<bool>();
  auto s = std::make_unique<TPyStudy>(OptionalLanguageOf(state[4]));
  WithoutGil([&] {
    s->Session().Start();
    return true;
  });
  {
    TPyStudy::TBusy busy(*s);
    const std::optional<TMessage> failure = s->Compute(
        [&] { return s->Session().OpenText(text, path, modified, [](double) { return !PythonSignalRaised(); }); });
    if (failure) RaiseMessage(PyExc_ValueError, *failure, s->Language());
  }
  s->SetFastWarned(state[5].cast<bool>());
  return s;
}

}  // namespace

void BindStudyCopies(py::class_<TPyStudy>& study) {
  study.def(py::pickle([](TPyStudy& s) { return StateOf(s); }, [](const py::tuple& state) { return StudyOf(state); }));
  // Every protocol the same way: pickle's own reduction for protocols 0 and
  // 1 would make the object by a base class a pybind11 class does not have.
  study.def(
      "__reduce_ex__",
      [](py::object self, py::object) {
        return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"), py::make_tuple(py::type::of(self)),
                              self.attr("__getstate__")());
      },
      py::arg("protocol"));
  study.def(
      "__copy__", [](TPyStudy& s) { return StudyOf(StateOf(s)); },
      "A new study equal to this one bit for bit (through its study file's text).");
  study.def(
      "__deepcopy__", [](TPyStudy& s, const py::dict&) { return StudyOf(StateOf(s)); }, py::arg("memo"),
      "A new study equal to this one bit for bit (through its study file's text).");
}

}  // namespace quarnel::python
