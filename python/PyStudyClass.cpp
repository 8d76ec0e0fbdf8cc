// The class Study: its documentation, its construction and opening; the
// commands and the properties are added in PyStudyCommands.cpp and
// PyStudyProperties.cpp.
#include "python/PyStudy.h"

namespace quarnel::python {

// Registers the Python type in stages: the class object comes first with its help text, then the
// constructor and the static load, and the Bind functions add the rest to the same object. Both
// ways of making a study end in a std::unique_ptr<TPyStudy>, pybind11's default holder, so the
// Python object owns the study and destroys it.
void BindStudy(py::module_& module) {
  // The defaults printed in this text are documentation only: the constructor binds None to each
  // named parameter, so a changed default has to be edited here by hand too.
  py::class_<TPyStudy> study(module, "Study", R"(One study: the tube, its bound frames and their intensities, the free
frames shed so far, the time step and the streamlines drawn.

Study(length=1.0, height=0.4, width=0.4, speed=1.0, rings=12, rows=6, cols=6,
      h=0.05, *, fast=None, language=None, core=None, core_factor=0.5,
      core_bound_ribs=False, shedding='whole', substeps=False)

Each parameter may be a number or the text typed in the program's field of
the same name ("0.4", "12"); the texts are checked in the program's order and
the first refused one raises ValueError with the program's message. fast=True
(or a tolerance from 1e-12 to 0.1) turns on the approximate fast mode;
language='ru' gives this study's messages in the program's Russian ('en', or
None for the module's language, English unless set_language says otherwise).
Every refusal of the program carries its message's identifier as
message_id ("BadDiscrStep"), the same in either language. The model variants are
off by default (the model as defined): core='rosenhead-moore', 'vatistas' or
'lamb-oseen' (or 'none') puts a vortex core of radius core_factor * h on the
free frames' ribs (core=('vatistas', 0.25) gives both at once), and
core_bound_ribs=True on the bound ribs too, in the free corners' motion only;
shedding='convect' sheds the wall sheet carried past the rim each step in
place of the outlet ring's whole intensity; substeps=True moves a corner
whose step would be longer than h in sub-steps.)");

  // Study(1.0, 0.4) sets length and height by position; fast and language follow kw_only and need
  // their names. Other keywords land in variants, so the signature does not refuse a misspelt one
  // and leaves it for NewStudy to judge.
  study.def(py::init([](py::object length, py::object height, py::object width, py::object speed, py::object rings,
                        py::object rows, py::object cols, py::object h, py::object fast, py::object language,
                        const py::kwargs& variants) {
              // None is stored like a value, so the dict holds all eight names.
              py::dict parameters;
              parameters["length"] = length;
              parameters["height"] = height;
              parameters["width"] = width;
              parameters["speed"] = speed;
              parameters["rings"] = rings;
              parameters["rows"] = rows;
              parameters["cols"] = cols;
              parameters["h"] = h;
              return NewStudy(parameters, fast, language, variants);
            }),
            py::arg("length") = py::none(), py::arg("height") = py::none(), py::arg("width") = py::none(),
            py::arg("speed") = py::none(), py::arg("rings") = py::none(), py::arg("rows") = py::none(),
            py::arg("cols") = py::none(), py::arg("h") = py::none(), py::kw_only(), py::arg("fast") = py::none(),
            py::arg("language") = py::none());

  study.def_static("load", &LoadStudy, py::arg("path"), py::kw_only(), py::arg("language") = py::none(),
                   "Opens the study saved in path (by save, the program or quarnel-batch --save). A file that cannot "
                   "be read raises OSError with the program's message; Ctrl+C cancels the opening.");

  // These need the class object made above. A method name defined in two of them would become a
  // pybind11 overload beside the first, not replace it.
  BindStudyCommands(study);
  BindStudyProperties(study);
  BindStudyLevels(study);
  BindStudyCopies(study);
  BindStudyEnsemble(study);
  BindStudyExports(study);
}

}  // namespace quarnel::python
