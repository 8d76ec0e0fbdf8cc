// The Python module quarnel: the study session (TStudySession) as a Python
// class. It is a front end like the window and the batch driver: every number
// is the model's own, and every Extended crosses as numpy.longdouble, which on
// x86-64 Linux is the same 80-bit format, so nothing is rounded on the way.
//
// Inputs: a text is read with the model's number grammar (as the window's
// fields are); a numpy.longdouble is taken bit for bit; an integer exactly; a
// Python float (a double) is read as the shortest decimal text that gives it
// back, i.e. as the number Python prints for it, so that 0.1 means what the
// text "0.1" means to the window and the batch driver.
//
// The GIL is released while the model computes; between two steps, and
// between the batches of a diagnostic, an apply or an opening, the module
// takes it back for a moment to let Python see Ctrl+C. A KeyboardInterrupt
// then ends the command with the study whole: after the step in progress, or
// with the apply, the opening or the diagnostic given up and nothing changed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "DiagnosticRequests.h"
#include "FlowDiagnostics.h"
#include "GaussLegendre.h"
#include "Interruption.h"
#include "MessageCatalogue.h"
#include "NumberText.h"
#include "StudySession.h"
#include "WorkerPool.h"

using namespace quarnel;

namespace py = pybind11;

namespace {

using LongArray = py::array_t<long double, py::array::c_style | py::array::forcecast>;

// --- Language of the messages ---------------------------------------------------

TMessageLanguage gLanguage = TMessageLanguage::Russian;

// Matches the two codes exactly, so "EN" or "english" raises ValueError. Callers convert the
// argument before they store it, so a refused name leaves the language in force untouched.
TMessageLanguage LanguageOf(const std::string& name) {
  if (name == "ru") return TMessageLanguage::Russian;
  if (name == "en") return TMessageLanguage::English;
  throw py::value_error("language must be 'ru' or 'en', not '" + name + "'");
}

// The way back from LanguageOf. Everything that is not English comes out as "ru", so a further
// language needs a branch here as well as there.
std::string LanguageName(TMessageLanguage language) { return language == TMessageLanguage::English ? "en" : "ru"; }

// --- Errors ------------------------------------------------------------------------

[[noreturn]] void Raise(PyObject* type, const std::string& text) {
  // Python copies the text, so the temporary string need not outlive the call. error_already_set
  // then picks the pending error up from this thread, which is why the two lines belong together
  // and need the GIL.
  PyErr_SetString(type, text.c_str());
  throw py::error_already_set();
}

// The messages that stand for a lack of memory, whichever command gave them. A new message of that
// kind has to be added here, or RaiseMessage reports it with the type its caller passed, such as
// ValueError.
bool IsOutOfMemory(const TMessage& message) {
  return message.Id == TMessageId::OutOfMemory || message.Id == TMessageId::StepOutOfMemory ||
         message.Id == TMessageId::NotEnoughMemory;
}

/// A refusal of the model as the Python exception of its kind: MemoryError
/// for memory, else `type`.
[[noreturn]] void RaiseMessage(PyObject* type, const TMessage& message, TMessageLanguage language) {
  // The caller's type gives way when the message is about memory: a save that fails for memory
  // raises MemoryError even though CheckFile asks for OSError.
  Raise(IsOutOfMemory(message) ? PyExc_MemoryError : type, MessageText(message, language));
}

// --- Ctrl+C while the model computes -----------------------------------------------

/// Takes the GIL for a moment and lets Python run its signal handlers; true
/// when one raised (KeyboardInterrupt from Ctrl+C), the error then left set
/// on this thread for ThrowIfPythonError. Only Python's main thread sees
/// signals; elsewhere this is always false.
bool PythonSignalRaised() {
  // Called from inside computations that run without the GIL, and PyErr_CheckSignals may not be
  // called without it. Acquiring also works on a thread that already holds it, so callers need not
  // know which case they are in.
  py::gil_scoped_acquire gil;
  return PyErr_CheckSignals() != 0;
}

/// Raises the Python error a signal check left set; called with the GIL.
void ThrowIfPythonError() {
  // The pending error belongs to the thread that set it, so this has to run on the same thread as
  // the check that found the signal.
  if (PyErr_Occurred()) throw py::error_already_set();
}

/// The model's interruption check (streamlines, the inflow report) while
/// the module computes.
bool InterruptCheck() { return PythonSignalRaised(); }

/// Runs body with the GIL released and the model's interruption check asking
/// Python; raises what a signal raised once the GIL is back.
template <typename F>
auto WithoutGil(F body) {
  // Installs the check for one scope. The destructor takes it out again when body throws too, so
  // no check that asks Python stays behind after the command.
  struct TCheck {
    TCheck() { SetInterruptCheck(&InterruptCheck); }
    ~TCheck() { SetInterruptCheck(nullptr); }
  };
  // Holds the result across the end of the block that has released the GIL, without asking its
  // type for a default constructor. As a value is stored, body must return something: the velocity
  // command returns true for this reason alone.
  std::optional<decltype(body())> result;
  {
    // Declared before the release, so destroyed after it: on the way out the GIL is taken back
    // first and the check is removed second.
    TCheck check;
    py::gil_scoped_release release;
    result.emplace(body());
  }
  // A pending Python error wins over the result. A command cancelled by Ctrl+C may well return a
  // refusal or false, but the caller never sees it, because KeyboardInterrupt leaves from here.
  // When body itself throws, this line is not reached.
  ThrowIfPythonError();
  return std::move(*result);
}

// --- Numbers in ------------------------------------------------------------------

/// The shortest decimal text that reads back to d (what Python prints).
std::string ShortestDoubleText(double d) {
  // The longest shortest form of a double, such as -1.7976931348623157e+308, has 24 characters, so
  // 64 leave room and the conversion's error code needs no check. to_chars writes no terminating
  // zero, hence the string built from the two pointers.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, d).ptr;
  return std::string(text, end);
}

/// A file name given as a str or an os.PathLike (pathlib.Path).
std::string PathOf(py::handle path) { return py::module_::import("os").attr("fspath")(path).cast<std::string>(); }

py::module_& Numpy() {
  // Kept for the life of the process: never released after Python ends.
  static py::module_* numpy = new py::module_(py::module_::import("numpy"));
  return *numpy;
}

// Both kinds are later cast to std::string: a str gives its UTF-8 bytes, a bytes object its bytes
// as they are.
bool IsText(py::handle value) { return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value); }

/// A number or a text as an Extended, the model's way (see the top of the
/// file); false when a text does not read or the object is no number.
bool TryToExtended(py::handle value, Extended& out) {
  if (IsText(value)) return TryTextToExtended(value.cast<std::string>(), out);
  // Has to come before the floating test below: numpy.longdouble is a numpy.floating too, and on
  // that path it would pass through a double and lose the lower 11 of its 64 mantissa bits.
  if (py::isinstance(value, Numpy().attr("longdouble"))) {
    // ensure makes a zero-dimensional array that lives until the end of this statement, so the
    // value is copied out before its memory goes.
    out = *LongArray::ensure(value).data();
    return true;
  }
  // A Python bool is an int to Python, so without this line True would read as the number 1.
  if (py::isinstance<py::bool_>(value) || py::isinstance(value, Numpy().attr("bool_"))) return false;
  // An integer goes through its decimal digits and not through a C type, so 10**30 reaches the
  // reader whole instead of overflowing 64 bits.
  if (py::isinstance<py::int_>(value) || py::isinstance(value, Numpy().attr("integer")))
    return TryTextToExtended(py::str(py::int_(py::reinterpret_borrow<py::object>(value))).cast<std::string>(), out);
  // The narrower numpy floats come here as well and are widened first: numpy.float32(0.1) reads as
  // 0.10000000149011612, the double it equals, and not as 0.1.
  if (py::isinstance<py::float_>(value) || py::isinstance(value, Numpy().attr("floating"))) {
    const double d = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    // Infinities and NaN skip the number grammar and count as read. Callers that need a finite
    // number test for it themselves, as ToPoints and the streamline command do.
    if (!std::isfinite(d)) {
      out = static_cast<Extended>(d);
      return true;
    }
    return TryTextToExtended(ShortestDoubleText(d), out);
  }
  return false;
}

/// A parameter's text: a text as it is, a number as the text that reads
/// back to it exactly (the model then reads it as it reads any text). For a
/// count (`count`), anything but an integer is written as Python shows it, so
/// 12.0 is refused as the text "12.0" is.
std::string ParameterText(py::handle value, bool count = false) {
  // A text is passed on without being read here; whether it is a number is decided by the code
  // that takes it.
  if (IsText(value)) return value.cast<std::string>();
  // Python's bool passes this test as an int and is caught by the next line. A float given for a
  // count stops here and keeps its decimal point, where the path at the end could drop it.
  if (count && !py::isinstance<py::int_>(value) && !py::isinstance(value, Numpy().attr("integer")))
    return py::str(value).cast<std::string>();
  if (py::isinstance<py::bool_>(value)) return py::str(value).cast<std::string>();  // refused as a text
  if (py::isinstance<py::int_>(value) || py::isinstance(value, Numpy().attr("integer")))
    return py::str(py::int_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
  // The float 0.1 is read as the Extended nearest to the decimal 0.1 and written back as "0.1", so
  // the text kept with the study shows the digits the user gave and still names the same 80-bit
  // value.
  Extended x = 0;
  if (TryToExtended(value, x)) return ShortestRoundTrip(x);
  // An object that is no number, such as a list, goes on as the text Python shows for it, so the
  // refusal comes from the reader of the text and not from here.
  return py::str(value).cast<std::string>();
}

/// Points as an array-like of shape (N, 3), or (3,) for one point (`single`
/// then set); every coordinate read the model's way, each a finite number,
/// else the point command's refusal.
std::vector<T3dPoint> ToPoints(py::handle points, bool& single, TMessageLanguage language) {
  py::array array = Numpy().attr("asarray")(points);
  single = array.ndim() == 1;
  // A (3, 3) array is three points and a (0, 3) array is none, which gives an empty result. A flat
  // array of six numbers is refused and not cut into two points.
  if (!((array.ndim() == 2 && array.shape(1) == 3) || (array.ndim() == 1 && array.shape(0) == 3)))
    throw py::value_error("points must be an array-like of shape (N, 3) or (3,)");
  const std::size_t n = single ? 1 : static_cast<std::size_t>(array.shape(0));
  std::vector<Extended> values(3 * n);
  // numpy's one-letter class of the element type: 'f' covers the floats of every width, 'i' and
  // 'u' the signed and unsigned integers. Texts, objects and bools have other letters and fall to
  // the last branch.
  const char kind = array.dtype().kind();
  const TMessage refusal = Message(TMessageId::BadPointCoordinates);
  // longdouble has the kind 'f' too, so it must be recognised before that branch, which would
  // narrow it to double. The values are copied without a test here; the loop after the branches
  // finds any NaN or infinity.
  if (py::isinstance<py::array_t<long double>>(array)) {
    // The conversion also lays the numbers out row after row without gaps. A transposed or sliced
    // array has strides, and the plain copy below would otherwise read its elements in the wrong
    // order.
    LongArray exact = LongArray::ensure(array);
    std::copy(exact.data(), exact.data() + values.size(), values.begin());
  } else if (kind == 'i' || kind == 'u') {
    // Integers of up to 64 bits are exact in the 64-bit mantissa.
    LongArray exact = LongArray::ensure(array);
    std::copy(exact.data(), exact.data() + values.size(), values.begin());
  } else if (kind == 'f') {
    // Brings float16 and float32 to double, contiguous in row order. Each value then goes through
    // its shortest text, like a single Python float, so 0.1 in an array and 0.1 alone give the
    // same Extended.
    py::array_t<double, py::array::c_style | py::array::forcecast> doubles(array);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double d = doubles.data()[i];
      if (!std::isfinite(d) || !TryTextToExtended(ShortestDoubleText(d), values[i]))
        RaiseMessage(PyExc_ValueError, refusal, language);
    }
  } else {
    // Texts and mixed objects, element by element.
    py::list flat = array.attr("ravel")().attr("tolist")();
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!TryToExtended(flat[i], values[i])) RaiseMessage(PyExc_ValueError, refusal, language);
  }
  // The one finiteness test that covers every branch: the longdouble copy tests nothing, and
  // TryToExtended accepts an infinite float.
  for (const Extended v : values)
    if (!std::isfinite(v)) RaiseMessage(PyExc_ValueError, refusal, language);
  std::vector<T3dPoint> result(n);
  for (std::size_t i = 0; i < n; ++i) result[i] = Point3d(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
  return result;
}

// --- Numbers out -----------------------------------------------------------------

py::object LongScalar(Extended value) {
  // An empty shape makes an array of no dimensions that holds exactly one element.
  LongArray a(std::vector<py::ssize_t>{});
  *a.mutable_data() = value;
  // Indexing with an empty tuple takes that element out as a numpy.longdouble scalar. A py::float_
  // would be a double and drop 11 bits of the mantissa.
  return a.attr("__getitem__")(py::tuple());
}

// The array owns a copy. Writing to it in Python does not reach the model, and it stays valid when
// the study changes or goes away.
LongArray LongVector(const std::vector<Extended>& values) {
  LongArray a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

// Fills the array through one running pointer, which relies on a new array being contiguous in row
// order. No points give shape (0, 3), so code that indexes columns still works on an empty result.
LongArray PointRows(const std::vector<T3dPoint>& points) {
  LongArray a({static_cast<py::ssize_t>(points.size()), py::ssize_t(3)});
  long double* d = a.mutable_data();
  for (const T3dPoint& p : points) {
    *d++ = p.x;
    *d++ = p.y;
    *d++ = p.z;
  }
  return a;
}

// Builds one table column by calling value(i) for i from 0 to n - 1 in order. T fixes the numpy
// type of the column, so it is named at each call and not deduced. Creates a Python object, hence
// needs the GIL.
template <typename T, typename F>
py::array_t<T> Column(std::size_t n, F value) {
  py::array_t<T> a(static_cast<py::ssize_t>(n));
  T* d = a.mutable_data();
  for (std::size_t i = 0; i < n; ++i) d[i] = value(i);
  return a;
}

/// Three columns of a diagnostic's table from the points' coordinates.
void AddCoordinates(py::dict& table, const std::vector<T3dPoint>& points, const char* x, const char* y, const char* z) {
  // A dict keeps the order of insertion, so the order of these assignments is the order of the
  // columns in a table made from it.
  table[x] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].x; });
  table[y] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].y; });
  table[z] = Column<long double>(points.size(), [&](std::size_t i) { return points[i].z; });
}

/// The proximity columns of a diagnostic's rows.
template <typename Rows>
void AddProximity(py::dict& table, const Rows& rows) {
  // Works for any container whose elements have a Proximity member with these two fields, which is
  // how the profile, flux and wall tables share it.
  table["skipped_frames"] = Column<long>(rows.size(), [&](std::size_t i) { return rows[i].Proximity.SkippedFrames; });
  table["near_frame"] = Column<bool>(rows.size(), [&](std::size_t i) { return rows[i].Proximity.Near; });
}

// --- The study -----------------------------------------------------------------

/// Counts a request argument of a diagnostic: an int from low to high.
int CountArgument(py::handle value, const char* name, TRequestField field) {
  // A float is refused even when it is whole, such as 5.0, and nothing is truncated silently.
  if (!py::isinstance<py::int_>(value) && !py::isinstance(value, Numpy().attr("integer")))
    throw py::type_error(std::string(name) + " must be an integer");
  const long long n = py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
  // The range is checked while the number is still a long long. Narrowed first, 2^32 + 5 would
  // become 5 and pass; checked first, it is refused and the message shows the number as given.
  if (const std::optional<TRequestRefusal> refusal = CheckCount(field, n))
    throw py::value_error(std::string(name) + " must be from " + std::to_string(refusal->Range.Low) + " to " +
                          std::to_string(refusal->Range.High) + ", not " + std::to_string(n));
  return static_cast<int>(n);
}

// One session and the two flags that guard it once the GIL is free. busy_ covers a command from
// start to end and keeps other commands out; computing_ covers the stretches in which the model
// runs and keeps readers out too. Both are plain bools because they are read and written with the
// GIL held. A command takes a TBusy, runs the model through Compute, and turns refusals into
// Python exceptions afterwards.
class TPyStudy {
 public:
  explicit TPyStudy(std::optional<TMessageLanguage> language) : language_(language) {}

  // Looked up at every message, so set_language also changes the messages of existing studies that
  // were given no language of their own.
  TMessageLanguage Language() const { return language_.value_or(gLanguage); }
  /// For commands, which hold a TBusy.
  TStudySession& Session() { return session_; }
  /// For reading the study: refused while the model computes for another
  /// thread (a progress callback, between two steps, may read).
  const TStudySession& Session() const {
    // Which overload runs depends on the constness of the object. The property getters take a
    // const study and so come through this check; a command holding a non-const study gets the
    // unchecked one above.
    CheckAtRest();
    return session_;
  }
  // Goes through the const overload even when called on a non-const study, so it throws while
  // computing_ is set. A command therefore fetches the model before Compute, or reaches it through
  // session_ or the non-const Session() inside.
  const TFlowModel& Model() const { return Session().Model(); }

  void CheckAtRest() const {
    // pybind11 turns std::runtime_error into Python's RuntimeError. The reader is refused and does
    // not wait.
    if (computing_) throw std::runtime_error("the study is computing in another thread");
  }

  /// Runs body without the GIL (WithoutGil), the study marked computing.
  template <typename F>
  auto Compute(F body) {
    // The flag goes down on every way out, exceptions included. WithoutGil has taken the GIL back
    // by then, so no reader sees the flag change halfway. Callers hold a TBusy, which keeps a
    // second Compute from clearing the flag of the first.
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
    // Test and set need no lock, as the GIL is held across both lines. A second command fails at
    // once and does not wait. The same happens on a single thread when a progress callback calls a
    // command of the study being stepped.
    explicit TBusy(TPyStudy& study) : study_(study) {
      if (study_.busy_) throw std::runtime_error("the study is busy with a command in another thread");
      study_.busy_ = true;
    }
    ~TBusy() { study_.busy_ = false; }
    // A copy would clear busy_ when it went, while the original was still inside its command.
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TPyStudy& study_;
  };

  /// The eight texts with the given values over the current ones.
  TParameterTexts TextsWith(const py::dict& values) const {
    // Starts from the texts of the last apply, so a parameter that is not named keeps its text
    // character for character and is not written anew from its number.
    TParameterTexts texts = Model().AppliedTexts;
    struct TField {
      const char* Name;
      std::string TParameterTexts::*Field;
      bool Count;
    };
    // Ties each Python name to its text by a pointer to member. The last entry is true for the
    // counts, which makes ParameterText keep a float's decimal point for them. The names must
    // agree with the keys the constructor fills in and the texts property gives out.
    static const TField kFields[] = {
        {"length", &TParameterTexts::edTubeLength, false},  {"height", &TParameterTexts::edTubeHeight, false},
        {"width", &TParameterTexts::edTubeWidth, false},    {"speed", &TParameterTexts::edSpeed, false},
        {"rings", &TParameterTexts::edRectCount, true},     {"rows", &TParameterTexts::edHeightRibsCount, true},
        {"cols", &TParameterTexts::edWidthRibsCount, true}, {"h", &TParameterTexts::edH, false},
    };
    for (const auto& [key, value] : values) {
      const std::string name = py::str(key);
      const TField* field = nullptr;
      for (const TField& f : kFields)
        if (name == f.Name) field = &f;
      // TypeError is what Python itself raises for an unexpected keyword. It can happen through
      // apply, which takes any keywords; the constructor passes a fixed set.
      if (!field) throw py::type_error("unknown parameter '" + name + "'");
      // None means not given, and is how the constructor's defaults leave the current text in
      // place.
      if (!value.is_none()) texts.*(field->Field) = ParameterText(value, field->Count);
    }
    return texts;
  }

  /// The apply of the texts, Ctrl+C cancelling it; raises with the study as
  /// it was on a refusal.
  void Apply(const TParameterTexts& texts) {
    TBusy busy(*this);
    // The callback runs without the GIL, and PythonSignalRaised takes it for the moment it needs.
    // After Ctrl+C, Compute throws KeyboardInterrupt, so the refusal tested below is one of the
    // model's own.
    const std::optional<TMessage> refusal =
        Compute([&] { return session_.Apply(texts, [](double) { return !PythonSignalRaised(); }); });
    if (refusal) RaiseMessage(PyExc_ValueError, *refusal, Language());
  }

  // Takes no TBusy itself: the fast property holds one around the call, and NewStudy calls it
  // before any other thread can have the study.
  void SetFast(py::handle value) {
    // Begins from the current settings, so True switches the mode on with the tolerance it had
    // before, while a number sets the mode and the tolerance together.
    TFastSettings settings = Model().Fast;
    // Bools are sorted out first because TryToExtended refuses them. None switches the mode off
    // like False.
    if (py::isinstance<py::bool_>(value) || value.is_none()) {
      settings.Enabled = !value.is_none() && value.cast<bool>();
    } else {
      Extended tolerance = 0;
      // The range is tested on the double that will be stored, not on the Extended that was read,
      // so rounding after the test cannot carry the tolerance out of range.
      if (!TryToExtended(value, tolerance) || !ValidFastTolerance(static_cast<double>(tolerance)))
        RaiseMessage(PyExc_ValueError, Message(TMessageId::FastToleranceRange, "fast"), Language());
      settings.Enabled = true;
      settings.Tolerance = static_cast<double>(tolerance);
    }
    // Setting the mode already in force does not reach the session at all.
    if (!(settings == Model().Fast)) session_.SetFastMode(settings);
  }

  /// Reads a time-step argument the model's way; raises its refusal.
  std::string TimeStepText(py::handle value) const {
    // The result is the text, which is what the session keeps; the number is read just to find out
    // whether it can be. For the float 0.04 the text is "0.04". Because it throws before
    // returning, a refused value leaves the old time step.
    const std::string text = ParameterText(value);
    Extended dt = 0;
    if (!TryTextToExtended(text, dt))
      RaiseMessage(PyExc_ValueError, Message(TMessageId::BadTimeStep, text), Language());
    return text;
  }

  long Step(long n, py::object dt, py::object progress) {
    // Tested before anything is taken or changed. Zero is accepted: no step is asked for, but a
    // given dt still becomes the study's time step.
    if (n < 0) throw py::value_error("n must be 0 or more, not " + std::to_string(n));
    TBusy busy(*this);
    // Set before the first step and not taken back if the steps then fail or are interrupted.
    if (!dt.is_none()) session_.SetTimeStep(TimeStepText(dt));
    // Remembered so that the warning after the steps is given at the change from finite to
    // non-finite, and not at every later call on a study that is already lost.
    const bool wasLost = FirstNonFiniteFreeFrame(Model()).has_value();
    long done = 0;
    try {
      done = Compute([&] {
        return session_.StepMany(n, [&](long k) {
          // Progress is told of every step made; then Ctrl+C is seen.
          py::gil_scoped_acquire gil;
          // Between two steps the study is whole: progress may read it.
          struct TAtRest {
            // The reverse of the flag in Compute: down for the callback, up again after it. It is
            // declared after the GIL guard and so destroyed before it, which puts the flag back up
            // before another thread can run Python code. Without it, reading s.step_count in
            // progress would raise RuntimeError.
            bool& Flag;
            explicit TAtRest(bool& flag) : Flag(flag) { Flag = false; }
            ~TAtRest() { Flag = true; }
          } atRest(computing_);
          bool go_on = true;
          if (!progress.is_none()) {
            try {
              // Stops just for the object False itself. A callback that returns nothing gives
              // None, and one that returns 0 gives an int; both let the steps go on.
              go_on = !progress(k, n).is(py::bool_(false));
            } catch (py::error_already_set& e) {
              // Puts the callback's exception back as this thread's pending error and ends the
              // steps by returning false, so no Python exception has to unwind through the model.
              // WithoutGil raises it once the model has returned.
              e.restore();
              return false;
            }
          }
          // Signals are looked at first, so a Ctrl+C that arrives together with a False from the
          // callback is still raised and not left for later Python code.
          return PyErr_CheckSignals() == 0 && go_on;
        });
      });
    } catch (const EResourceError& e) {
      // Reaching the limit on the step count is not a lack of memory, so it gets OverflowError.
      // The exception replaces the number of steps made; step_count still tells how far the study
      // has come.
      RaiseMessage(e.Message.Id == TMessageId::StepCountLimit ? PyExc_OverflowError : PyExc_MemoryError, e.Message,
                   Language());
    } catch (const EMessageError& e) {
      RaiseMessage(PyExc_ValueError, e.Message, Language());
    }
    // Once, when these steps left a free frame with a corner that is not a
    // finite number: the steps go on as the model makes them, but their
    // numbers are gone and the study cannot be saved.
    if (const std::optional<Integer> shed = FirstNonFiniteFreeFrame(Model()); shed && !wasLost) {
      const std::string text = MessageText(Message(TMessageId::FreeFrameWentNonFinite, *shed), Language());
      // A nonzero return means the user's warning filters turn warnings into errors. The error is
      // then pending and has to be raised, but the steps stay made.
      if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
    }
    return done;
  }

  /// A diagnostic computed without the GIL, Ctrl+C giving it up.
  template <typename F>
  void Diagnostic(F compute) {
    // Runs one of the flow diagnostics. compute fills a result that its caller holds by reference
    // and returns whether it was finished; the table is built by the caller after this returns,
    // with the GIL held and the study free again.
    TBusy busy(*this);
    // Progress and the computation share this flag through control. All of it lives on this stack
    // frame, so the computation must not keep the control after it returns.
    std::atomic<bool> cancel{false};
    TDiagnosticsControl control;
    control.Cancel = &cancel;
    // The two counts are not used; the call serves as a regular moment to look for Ctrl+C.
    control.Progress = [&cancel](std::size_t, std::size_t) {
      if (PythonSignalRaised()) cancel = true;
    };
    // Takes the model from session_ directly, because Model() would throw here: computing_ is
    // already set when the lambda runs.
    const bool done = Compute([&] { return compute(session_.Model(), control); });
    // A Ctrl+C has been thrown by Compute before this line, so false means that the diagnostic
    // gave up for another reason.
    if (!done) throw std::runtime_error("the diagnostic was not computed");
  }

  std::optional<TMessageLanguage> language_;

 private:
  TStudySession session_;
  bool busy_ = false;
  // True while the model runs inside Compute, except for the moments in which a progress callback
  // is being called. busy_ is true whenever this is.
  bool computing_ = false;
};

// The language is settled first, so that a refusal of the very first parameters is already worded
// in it. If a later step throws, the unique_ptr frees the half-made study and Python gets no
// object.
std::unique_ptr<TPyStudy> NewStudy(const py::dict& parameters, py::object fast, py::object language) {
  std::optional<TMessageLanguage> lang;
  if (!language.is_none()) lang = LanguageOf(language.cast<std::string>());
  auto study = std::make_unique<TPyStudy>(lang);
  // The program's start-up, then the eight texts as one apply: what the
  // batch driver does before its actions, so the bits are the same.
  const TParameterTexts texts = study->TextsWith(parameters);
  {
    // No TBusy and no computing flag are needed here, since the study is not yet known to any
    // other thread.
    py::gil_scoped_release release;
    study->Session().Start();
  }
  // Applied even when no parameter was given, so a default study takes the same path as one with
  // all eight texts.
  study->Apply(texts);
  // None leaves the mode as the start-up set it. Passed on to SetFast, it would mean switching the
  // mode off.
  if (!fast.is_none()) study->SetFast(fast);
  return study;
}

// Shared by load, save and the exports, whose session calls return an empty optional on success.
void CheckFile(const std::optional<TMessage>& failure, const TPyStudy& study) {
  if (failure) RaiseMessage(PyExc_OSError, *failure, study.Language());
}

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

Messages (the text of ValueError, OSError, MemoryError) are in Russian, the
program's language, unless set_language("en") or a study's language="en"
asks for English.

    >>> import quarnel
    >>> s = quarnel.Study()
    >>> s.step(25)
    25
    >>> s.velocity([[0.1, 0, 0]])     # an (N, 3) numpy.longdouble array
)";

}  // namespace

// The bindings share one pattern: arguments are converted and checked with the GIL held, a TBusy
// is taken, the model runs in Compute, and the numpy results are built once the GIL is back.
// Python objects must not be touched inside the body given to Compute.
PYBIND11_MODULE(quarnel, m) {
  m.doc() = kModuleDoc;
  m.attr("__version__") = QUARNEL_VERSION;

  m.def(
      "set_language", [](const std::string& language) { gLanguage = LanguageOf(language); }, py::arg("language"),
      "Sets the language of the messages of every study that has none of its own: 'ru' (the default) or 'en'.");
  m.def(
      "get_language", [] { return LanguageName(gLanguage); }, "The language of the messages: 'ru' or 'en'.");
  // Zero and negative numbers are raised to 1 and not refused.
  m.def(
      "set_threads", [](int threads) { SetWorkerThreadCount(std::max(1, threads)); }, py::arg("threads"),
      "Sets the number of threads the model computes with (at least 1); results never depend on it.");
  m.def(
      "threads", [] { return WorkerThreadCount(); },
      "The number of threads the model computes with (QUARNEL_THREADS or the number of cores).");
  m.def(
      "shortest_text",
      [](py::handle value) {
        Extended x = 0;
        // Text that does not read and objects that are no number end alike in TypeError here, as
        // there is no model command whose refusal could be used.
        if (!TryToExtended(value, x)) throw py::type_error("a number or a number text is needed");
        return ShortestRoundTrip(x);
      },
      py::arg("value"),
      "The shortest decimal text that reads back to exactly the same 80-bit value (the form of quarnel-batch "
      "--format json).");

  // Handles C++ exceptions that leave any of the bound functions. One that matches neither branch
  // is thrown out of the lambda again, and pybind11 offers it to the translators registered
  // before.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const std::bad_alloc&) {
      // No study is known at this point, so the text is in the module's language even when the
      // study has its own.
      PyErr_SetString(PyExc_MemoryError, MessageText(kOutOfMemoryMessage, gLanguage).c_str());
    } catch (const EInterrupted&) {
      // The signal handler has normally left its error pending, and that one is kept: a handler
      // installed by the user may have raised something other than KeyboardInterrupt.
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
  });

  // The default holder is a unique_ptr, which is what NewStudy and load return, so ownership
  // passes to the Python object without a copy.
  py::class_<TPyStudy> study(m, "Study", R"(One study: the tube, its bound frames and their intensities, the free
frames shed so far, the time step and the streamlines drawn.

Study(length=1.0, height=0.4, width=0.4, speed=1.0, rings=12, rows=6, cols=6,
      h=0.05, *, fast=None, language=None)

Each parameter may be a number or the text typed in the program's field of
the same name ("0.4", "12"); the texts are checked in the program's order and
the first refused one raises ValueError with the program's message. fast=True
(or a tolerance from 1e-12 to 0.1) turns on the approximate fast mode;
language='en' gives this study's messages in English.)");

  study.def(py::init([](py::object length, py::object height, py::object width, py::object speed, py::object rings,
                        py::object rows, py::object cols, py::object h, py::object fast, py::object language) {
              // These keys have to be names from the table in TextsWith, or building a study would
              // fail as an unknown parameter. Arguments left out are None and keep the default
              // texts.
              py::dict parameters;
              parameters["length"] = length;
              parameters["height"] = height;
              parameters["width"] = width;
              parameters["speed"] = speed;
              parameters["rings"] = rings;
              parameters["rows"] = rows;
              parameters["cols"] = cols;
              parameters["h"] = h;
              return NewStudy(parameters, fast, language);
            }),
            py::arg("length") = py::none(), py::arg("height") = py::none(), py::arg("width") = py::none(),
            py::arg("speed") = py::none(), py::arg("rings") = py::none(), py::arg("rows") = py::none(),
            py::arg("cols") = py::none(), py::arg("h") = py::none(), py::kw_only(), py::arg("fast") = py::none(),
            py::arg("language") = py::none());

  study.def_static(
      "load",
      [](py::object pathLike, py::object language) {
        // The path is converted before the study is made, so an argument that is no path raises
        // TypeError without any work done.
        const std::string path = PathOf(pathLike);
        std::optional<TMessageLanguage> lang;
        if (!language.is_none()) lang = LanguageOf(language.cast<std::string>());
        auto s = std::make_unique<TPyStudy>(lang);
        {
          // Started as in NewStudy, but with no texts applied: Open follows directly.
          py::gil_scoped_release release;
          s->Session().Start();
        }
        // The guard refers to the study itself and not to the pointer, so it stays valid when the
        // return statement moves the pointer out.
        TPyStudy::TBusy busy(*s);
        // s is not const, so Session() is the overload without the check. The const one would
        // refuse, as the study is marked computing here.
        const std::optional<TMessage> failure =
            s->Compute([&] { return s->Session().Open(path, [](double) { return !PythonSignalRaised(); }); });
        CheckFile(failure, *s);
        return s;
      },
      py::arg("path"), py::kw_only(), py::arg("language") = py::none(),
      "Opens the study saved in path (by save, the program or quarnel-batch --save). A file that cannot be read "
      "raises OSError with the program's message; Ctrl+C cancels the opening.");

  // The new texts are laid over the current ones before Apply marks the study busy, so an unknown
  // name or an unreadable state raises without a command being started.
  study.def(
      "apply", [](TPyStudy& s, const py::kwargs& parameters) { s.Apply(s.TextsWith(parameters)); },
      R"(apply(**parameters): the program's Apply with the given parameters changed (length, height, width,
speed, rings, rows, cols, h; numbers or texts), the others as they are. The
free frames, the step count and the model time start anew. A refused text
raises ValueError and changes nothing.)");

  study.def("step", &TPyStudy::Step, py::arg("n") = 1, py::arg("dt") = py::none(), py::arg("progress") = py::none(),
            R"(Makes n time steps and returns the number made.

dt, when given, becomes the study's time step (a number or a text; a
refused one raises ValueError and changes nothing); by default the study's
own time step is used (0.04 in a new study). progress(done, n) is called
after every step; returning False stops there. Ctrl+C ends the steps after
the step in progress with KeyboardInterrupt, the study whole: steps go on
from it with the same bits as if never stopped. A step without memory left
raises MemoryError and changes nothing.)");

  study.def(
      "velocity",
      [](TPyStudy& s, py::object points) -> py::object {
        bool single = false;
        // Conversion runs Python code and may raise, so it is done before the study is taken.
        const std::vector<T3dPoint> p = ToPoints(points, single, s.Language());
        std::vector<T3dVector> v(p.size());
        {
          // The inner block frees the study before the result array is built, which needs just the
          // copied velocities.
          TPyStudy::TBusy busy(s);
          // The reference is taken before Compute; Model() would throw inside it.
          const TFlowModel& model = s.Model();
          s.Compute([&] {
            // Each index writes its own element of v, which has its full size beforehand, so the
            // threads need no lock and the order in which they finish does not matter.
            ParallelFor(p.size(), [&](std::size_t i) { v[i] = model.VelocityAt(p[i]); });
            return true;
          });
        }
        std::vector<T3dPoint> rows(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) rows[i] = Point3d(v[i].x, v[i].y, v[i].z);
        LongArray out = PointRows(rows);
        // A single point comes back in the shape it was given, (3,). A (1, 3) input does not count
        // as single and keeps its two dimensions.
        if (single) return out.attr("reshape")(3);
        return out;
      },
      py::arg("points"),
      R"(The velocity at points: an array-like of shape (N, 3) (or one point (3,)) in, an (N, 3)
numpy.longdouble array out (or (3,)), each row the program's point velocity
command at that point. Coordinates read as the module reads every number; a
coordinate that is no finite number raises ValueError.)");

  study.def(
      "streamline",
      [](TPyStudy& s, py::object start, py::object length, py::object step) {
        bool single = false;
        const std::vector<T3dPoint> p = ToPoints(start, single, s.Language());
        // One row in a (1, 3) array is refused too: it has to be a flat sequence of three.
        if (!single) throw py::value_error("start must be one point (x, y, z)");
        Extended values[2];
        // The finite tests are needed beside the conversions, because TryToExtended accepts
        // infinities and NaN.
        if (!TryToExtended(length, values[0]) || !TryToExtended(step, values[1]) || !std::isfinite(values[0]) ||
            !std::isfinite(values[1]))
          RaiseMessage(PyExc_ValueError, Message(TMessageId::BadFlowLineInput), s.Language());
        // The session's command takes texts in the order x, y, z, length, step, as they would be
        // typed. The shortest round-trip texts read back to the same 80-bit values, so the detour
        // loses nothing.
        const std::array<std::string, 5> texts{ShortestRoundTrip(p[0].x), ShortestRoundTrip(p[0].y),
                                               ShortestRoundTrip(p[0].z), ShortestRoundTrip(values[0]),
                                               ShortestRoundTrip(values[1])};
        TPyStudy::TBusy busy(s);
        TFlowLine line;
        const TCommandResult result = s.Compute([&] { return s.Session().Streamline(texts, &line); });
        if (!result.Ok) RaiseMessage(PyExc_ValueError, *result.Message, s.Language());
        if (result.Message) PyErr_WarnEx(PyExc_RuntimeWarning, MessageText(*result.Message, s.Language()).c_str(), 1);
        return PointRows(line.Points);
      },
      py::arg("start"), py::arg("length"), py::arg("step"),
      R"(Traces a streamline from start over length in steps of step, as the program's streamline
command does, and keeps it with the study (saved and exported with it).
Returns its points, the start first, as an (M, 3) numpy.longdouble array. A
line ended at the tracing's bound warns (RuntimeWarning).)");

  study.def(
      "profile",
      [](TPyStudy& s, py::object p1, py::object p2, py::object n) {
        bool single1 = false, single2 = false;
        const T3dPoint from = ToPoints(p1, single1, s.Language())[0];
        const T3dPoint to = ToPoints(p2, single2, s.Language())[0];
        if (!single1 || !single2) throw py::value_error("p1 and p2 must be single points (x, y, z)");
        // Each end is finite by itself after ToPoints, but the distance between two very distant
        // ends can still overflow.
        if (CheckProfileEnds(from, to)) throw py::value_error("the distance between p1 and p2 must be finite");
        const int count = CountArgument(n, "n", TRequestField::ProfileCount);
        TProfile profile;
        // The result is captured by reference and filled while the GIL is free; no Python object
        // is involved until the table is built.
        s.Diagnostic([&](const TFlowModel& model, const TDiagnosticsControl& c) {
          return ComputeProfile(model, from, to, count, profile, c);
        });
        const auto& rows = profile.Points;
        // Velocities are copied into points because AddCoordinates takes points. Both lists follow
        // the order of the rows, so index i means the same point in every column.
        std::vector<T3dPoint> points, velocities;
        points.reserve(rows.size());
        velocities.reserve(rows.size());
        for (const TProfilePoint& r : rows) {
          points.push_back(r.P);
          velocities.push_back(Point3d(r.V.x, r.V.y, r.V.z));
        }
        py::dict table;
        AddCoordinates(table, points, "x", "y", "z");
        AddCoordinates(table, velocities, "vx", "vy", "vz");
        table["speed"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Speed; });
        table["cp"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Cp; });
        AddProximity(table, rows);
        return table;
      },
      py::arg("p1"), py::arg("p2"), py::arg("n"),
      R"(The velocity at n points (2 to 100000) equally spaced from p1 to p2, both included, as
quarnel-batch --profile computes it. Returns a dict of 1-D numpy arrays, one
row per point (pandas.DataFrame(result) makes a table): x, y, z, vx, vy, vz,
speed, cp (1 - |V|^2/U^2) as longdouble; skipped_frames (frames the proximity
rule left out) and near_frame (within h of a frame: not to be trusted).)");

  study.def(
      "flux",
      [](TPyStudy& s, py::object n, py::object order) {
        // Both counts are checked before the study is taken, so a bad order does not cost a
        // computation.
        const int sections = CountArgument(n, "n", TRequestField::FluxSections);
        const int o = CountArgument(order, "order", TRequestField::FluxOrder);
        TFlux flux;
        s.Diagnostic([&](const TFlowModel& model, const TDiagnosticsControl& c) {
          return ComputeFlux(model, sections, o, flux, c);
        });
        const auto& rows = flux.Sections;
        py::dict table;
        table["x"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].X; });
        table["flux"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Flux; });
        // One value for the whole flux, repeated in every row so that all columns have the same
        // length and the dict can become a table directly.
        table["reference"] = Column<long double>(rows.size(), [&](std::size_t) { return flux.Reference; });
        table["on_frame"] = Column<bool>(rows.size(), [&](std::size_t i) { return rows[i].OnFrame; });
        AddProximity(table, rows);
        return table;
      },
      py::arg("n"), py::arg("order"),
      R"(The volume flux through n cross-sections (2 to 10000) from x = -L/2 to +L/2, both
included, each by Gauss-Legendre of the order (1 to 64), as quarnel-batch
--flux computes it. Returns a dict of 1-D numpy arrays, one row per section:
x, flux, reference (U*H*W, what the inlet lets in) as longdouble; on_frame
(the section lies in a bound frame's plane), skipped_frames, near_frame.)");

  study.def(
      "wall_leak",
      [](TPyStudy& s, py::object n) {
        // The work grows with the square of this count: n = 1000 on four walls gives 4,000,000
        // rows.
        const int count = CountArgument(n, "n", TRequestField::WallCount);
        TWallLeak leak;
        s.Diagnostic([&](const TFlowModel& model, const TDiagnosticsControl& c) {
          return ComputeWallLeak(model, count, leak, c);
        });
        const auto& rows = leak.Points;
        std::vector<T3dPoint> points;
        for (const TWallPoint& r : rows) points.push_back(r.P);
        py::list walls;
        for (const TWallPoint& r : rows) walls.append(WallName(r.Wall));
        py::dict table;
        // numpy turns the list of names into a column of fixed-width text.
        table["wall"] = Numpy().attr("array")(walls);
        table["i"] = Column<long>(rows.size(), [&](std::size_t i) { return rows[i].I; });
        table["j"] = Column<long>(rows.size(), [&](std::size_t i) { return rows[i].J; });
        AddCoordinates(table, points, "x", "y", "z");
        table["vn"] = Column<long double>(rows.size(), [&](std::size_t i) { return rows[i].Vn; });
        // Compares row numbers and not velocities, so two points with the same |vn| do not both
        // get True.
        table["largest"] = Column<bool>(rows.size(), [&](std::size_t i) { return i == leak.Largest; });
        AddProximity(table, rows);
        return table;
      },
      py::arg("n"),
      R"(The outward normal velocity on an n x n grid (1 to 1000) of cell centres on each of the four
walls, as quarnel-batch --wall-leak computes it. Returns a dict of 1-D numpy
arrays, one row per point (walls in turn, then along x, then across): wall
("y = +H/2", ...), i, j, x, y, z, vn (positive leaks out) as longdouble,
largest (True at the first point of largest |vn|), skipped_frames, near_frame.)");

  study.def(
      "report",
      [](TPyStudy& s) {
        TPyStudy::TBusy busy(s);
        // Model and language are fetched before Compute: the model because Model() throws while
        // the study computes, the language because another Python thread may change the module's
        // setting once the GIL is free.
        const TFlowModel& model = s.Model();
        const TMessageLanguage language = s.Language();
        return s.Compute([&] { return InflowReportText(model, language); });
      },
      "The inflow report as the program shows it (the calc points with their velocities, the bound frames' "
      "intensities), in the study's language.");

  study.def(
      "measure_fast_error",
      [](TPyStudy& s) -> py::object {
        TPyStudy::TBusy busy(s);
        // The mutable model is needed because measuring also records the error in it.
        TFlowModel& model = s.Session().MutableModel();
        const double error = s.Compute([&] { return model.MeasureFastError(); });
        // A negative value stands for no measurement and becomes None, since a true error is not
        // negative.
        if (error < 0) return py::none();
        return py::float_(error);
      },
      "In the fast mode, measures its error now against the exact sums, records it (fast_error) and returns it; "
      "None in the exact mode.");

  study.def(
      "save",
      [](TPyStudy& s, py::object pathLike) {
        const std::string path = PathOf(pathLike);
        TPyStudy::TBusy busy(s);
        // The study counts as computing while the file is written, so other threads can neither
        // change nor read it until the save is done.
        CheckFile(s.Compute([&] { return s.Session().Save(path); }), s);
      },
      py::arg("path"),
      "Saves the study to path (the program's study file, which quarnel-batch --load and the window open), "
      "replacing it whole. A file that cannot be written raises OSError; nothing is half written.");
  study.def(
      "export_vtp",
      [](TPyStudy& s, py::object pathLike) {
        const std::string path = PathOf(pathLike);
        TPyStudy::TBusy busy(s);
        CheckFile(s.Compute([&] { return s.Session().ExportVtp(path); }), s);
      },
      py::arg("path"), "Writes the frames, calc points and streamlines as VTK PolyData (.vtp) for ParaView.");
  study.def(
      "export_csv",
      [](TPyStudy& s, py::object pathLike) {
        const std::string path = PathOf(pathLike);
        TPyStudy::TBusy busy(s);
        CheckFile(s.Compute([&] { return s.Session().ExportCsv(path); }), s);
      },
      py::arg("path"), "Writes NAME-streamlines.csv and NAME-inflow.csv, NAME being path without its extension.");

  // --- Parameters and state ---------------------------------------------------------
  study.def_property_readonly(
      "length", [](const TPyStudy& s) { return LongScalar(s.Model().TubeLength); },
      "The tube's length (numpy.longdouble).");
  // Like the other getters that read the model, this takes a const study and goes through
  // CheckAtRest, so it raises RuntimeError while another thread computes.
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
  // The keys are the constructor's argument names, so Study(**s.texts) builds a study with the
  // same parameters. The dict is a copy, and changing it does not change the study.
  study.def_property_readonly(
      "texts",
      [](const TPyStudy& s) {
        const TParameterTexts& t = s.Model().AppliedTexts;
        py::dict d;
        d["length"] = t.edTubeLength;
        d["height"] = t.edTubeHeight;
        d["width"] = t.edTubeWidth;
        d["speed"] = t.edSpeed;
        d["rings"] = t.edRectCount;
        d["rows"] = t.edHeightRibsCount;
        d["cols"] = t.edWidthRibsCount;
        d["h"] = t.edH;
        return d;
      },
      "The eight parameter texts of the last apply, as a saved study records them.");
  study.def_property(
      "dt", [](const TPyStudy& s) { return s.Session().Extras().TimeStep; },
      [](TPyStudy& s, py::handle value) {
        TPyStudy::TBusy busy(s);
        // TimeStepText throws on an unreadable value before SetTimeStep is called, so the old time
        // step stays.
        s.Session().SetTimeStep(s.TimeStepText(value));
      },
      "The time-step text the steps use (a str, as the study keeps it; set it with a number or a text).");
  study.def_property(
      "wake_length", [](const TPyStudy& s) { return LongScalar(s.Model().WakeLength); },
      [](TPyStudy& s, py::handle value) {
        TPyStudy::TBusy busy(s);
        const std::string text = value.is_none() ? std::string() : ParameterText(value);
        // Unlike the time step, this text is checked by the session itself, which hands back its
        // refusal to be raised here.
        if (const std::optional<TMessage> refusal = s.Session().SetWakeLength(text))
          RaiseMessage(PyExc_ValueError, *refusal, s.Language());
      },
      "How far behind the outlet free frames are kept (0 or None: no limit); used from the next step on.");
  // Reading gives False or a tolerance and never True, so the value says both whether the mode is
  // on and how tight it is. Either can be given back to the setter.
  study.def_property(
      "fast",
      [](const TPyStudy& s) -> py::object {
        if (!s.Model().Fast.Enabled) return py::bool_(false);
        return py::float_(s.Model().Fast.Tolerance);
      },
      [](TPyStudy& s, py::handle value) {
        // Taken here because SetFast does not guard the study itself.
        TPyStudy::TBusy busy(s);
        s.SetFast(value);
      },
      "The fast mode: False (exact, the default) or its tolerance; set True, False or a tolerance from 1e-12 to "
      "0.1. The fast mode is approximate: see fast_error.");
  study.def_property_readonly(
      "fast_error",
      [](const TPyStudy& s) -> py::object {
        const TFlowModel& m = s.Model();
        // A negative recorded error marks that nothing has been measured yet.
        if (!m.Fast.Enabled || m.FastErrorMax < 0) return py::none();
        return py::float_(m.FastErrorMax);
      },
      "The fast mode's largest relative velocity error measured so far; None in the exact mode or before the "
      "first measurement (as quarnel-batch --state's fast_error).");
  study.def_property(
      "language", [](const TPyStudy& s) { return LanguageName(s.Language()); },
      [](TPyStudy& s, py::object value) {
        // Touches the wrapper's own field and not the session, so no TBusy is taken. An unknown
        // name throws before the assignment, and the old language stays.
        s.language_ = value.is_none() ? std::nullopt : std::optional(LanguageOf(value.cast<std::string>()));
      },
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
        std::vector<T3dPoint> points;
        for (const TCalcPoint& cp : s.Model().CalcPoints) points.push_back(cp.p);
        return PointRows(points);
      },
      "The calc points, (C, 3) numpy.longdouble.");
  // Serves both kinds of frames, so their dicts have the same keys and shapes. Everything is
  // copied out of the model, and the arrays do not follow later steps.
  auto framesOf = [](const TVortexFrameArray& frames) {
    LongArray corners({static_cast<py::ssize_t>(frames.size()), py::ssize_t(4), py::ssize_t(3)});
    long double* d = corners.mutable_data();
    for (const TVortexFrame& f : frames)
      for (std::size_t k = 0; k < 4; ++k) {
        // Corner k is the start of rib k. A frame with fewer than four ribs gets NaN for the
        // missing corners, so each frame fills 12 numbers and row i of corners still matches
        // gamma[i]; of a longer one, the first four ribs are used.
        const T3dPoint p = k < f.Ribs.size() ? f.Ribs[k].a : Point3d(NAN, NAN, NAN);
        *d++ = p.x;
        *d++ = p.y;
        *d++ = p.z;
      }
    py::dict result;
    result["corners"] = corners;
    result["gamma"] = Column<long double>(frames.size(), [&](std::size_t i) { return frames[i].Gamma; });
    result["shed_step"] = Column<long>(frames.size(), [&](std::size_t i) { return frames[i].ShedStep; });
    return result;
  };
  // framesOf is captured by value because the getter outlives this initialisation function.
  study.def_property_readonly(
      "free_frames", [framesOf](const TPyStudy& s) { return framesOf(s.Model().FreeVortexFrames); },
      "The free frames: a dict of corners (F, 4, 3) and gamma (F,) as numpy.longdouble, and shed_step (F,), the "
      "step that shed each.");
  study.def_property_readonly(
      "bound_frames", [framesOf](const TPyStudy& s) { return framesOf(s.Model().VortexFrames); },
      "The bound frames (rings, then the inflow grid): corners (B, 4, 3) and gamma (B,).");
  study.def_property_readonly(
      "streamlines",
      [](const TPyStudy& s) {
        py::list lines;
        // A list of arrays and not one array, because the lines may differ in their number of
        // points.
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
        // An empty path means the study has no file so far, and Python gets None for it.
        if (s.Session().FilePath().empty()) return py::none();
        return py::str(s.Session().FilePath());
      },
      "The study's file (last opened or saved), or None.");
  // The text up to the # is a valid constructor call with the applied texts in quotes. Pasted
  // back, it makes a study with the same parameters but without the steps, the rest being a Python
  // comment.
  study.def("__repr__", [](const TPyStudy& s) {
    const TParameterTexts& t = s.Model().AppliedTexts;
    return "quarnel.Study(length='" + t.edTubeLength + "', height='" + t.edTubeHeight + "', width='" + t.edTubeWidth +
           "', speed='" + t.edSpeed + "', rings='" + t.edRectCount + "', rows='" + t.edHeightRibsCount + "', cols='" +
           t.edWidthRibsCount + "', h='" + t.edH + "')  # step " + std::to_string(s.Model().StepCount) + ", " +
           std::to_string(s.Model().FreeVortexFrames.size()) + " free frames";
  });
}
