// The Python module quarnel: the study session as the class Study, with the
// module's own settings (the language of the messages, the model's threads)
// as free functions. It is a front end like the window and the batch driver:
// every number is the model's own, and every Extended crosses as
// numpy.longdouble (PyNumbersIn.h, PyNumbersOut.h say how).
//
// The GIL is released while the model computes; between two steps, and
// between the batches of a diagnostic, an apply or an opening, the module
// takes it back for a moment to let Python see Ctrl+C (PyInterrupt.h). A
// KeyboardInterrupt then ends the command with the study whole: after the
// step in progress, or with the apply, the opening or the diagnostic given up
// and nothing changed.
#include <pybind11/pybind11.h>

#include <string>

#include "model/NumberText.h"
#include "packaging/Version.h"
#include "python/PyErrors.h"
#include "python/PyInterrupt.h"
#include "python/PyLanguage.h"
#include "python/PyNumbersIn.h"
#include "python/PyResults.h"
#include "python/PyStudy.h"
#include "runtime/WorkerPool.h"

using namespace quarnel;
using namespace quarnel::python;

namespace {

const char* const kModuleDoc = R"(The flow in a straight tube of rectangular cross-section by discrete closed
vortex frames: the study session of the quarnel program as a Python class.

Every model quantity is an 80-bit extended number; on x86-64 Linux that is
numpy.longdouble, so every array the module returns holds the model's bits
exactly, the same bits quarnel-batch --format json prints as shortest texts.

Numbers given to the module are read as the program reads the texts typed in
its fields: a str is read with the model's grammar ("0.1", "1e-3"); a
numpy.longdouble is taken bit for bit; an int exactly; a Python float (a
double) as the decimal Python prints for it (0.1 as "0.1"). For exact inputs
give longdouble arrays or strings.

Messages (the text of ValueError, OSError, MemoryError) are in English unless
set_language("ru") or a study's language="ru" asks for the program's Russian.
A refusal of the program names its message on the exception, whatever the
language: err.message_id ("BadTimeStep", "CannotOpen", ...).

    >>> import quarnel
    >>> s = quarnel.Study()
    >>> s.step(25)
    25
    >>> s.velocity([[0.1, 0, 0]])     # an (N, 3) numpy.longdouble array
)";

}  // namespace

PYBIND11_MODULE(quarnel, m) {
  m.doc() = kModuleDoc;
  m.attr("__version__") = kVersion;
  DefineTableClass(m);
  DefineWarnings(m);

  m.def(
      "set_language", [](const std::string& language) { SetModuleLanguage(LanguageOf(language)); }, py::arg("language"),
      "Sets the language of the messages of every study that has none of its own: 'en' (the default) or 'ru'.");
  m.def(
      "get_language", [] { return LanguageName(ModuleLanguage()); }, "The language of the messages: 'ru' or 'en'.");
  m.def(
      "set_threads",
      [](py::object threads) {
        // Below 1 means 1; the top is QUARNEL_THREADS's.
        const bool belowOne = WholeNumber(threads, "threads") < py::int_(1);
        SetWorkerThreadCount(belowOne ? 1 : static_cast<int>(IntegerArgument(threads, "threads", 1, kMaxThreads)));
      },
      py::arg("threads"),
      "Sets the number of threads the model computes with (at least 1, at most 1024); results never depend on it.");
  m.def(
      "threads", [] { return WorkerThreadCount(); },
      "The number of threads the model computes with (QUARNEL_THREADS or the number of cores).");
  m.def(
      "shortest_text",
      [](py::handle value) {
        Extended x = 0;
        if (!TryToExtended(value, x)) throw py::type_error("a number or a number text is needed");
        return ShortestRoundTrip(x);
      },
      py::arg("value"),
      "The shortest decimal text that reads back to exactly the same 80-bit value (the form of quarnel-batch "
      "--format json).");

  RegisterExceptionTranslator();
  RegisterExitHandler();
  BindStudy(m);
}
