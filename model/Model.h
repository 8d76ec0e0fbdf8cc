// The flow model: one object holds the whole state of a study (parameters,
// bound frames and calc points, the influence matrix and intensities, the
// free frames and the counters) with the operations that change it.
//
// The state is kept in public fields under the names the users' reports and
// the documentation use; only the model's own operations write them in the
// program, and tests may set up states directly.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "messages/Message.h"
#include "model/ApplyCost.h"
#include "model/FastMode.h"
#include "model/IntensityCache.h"
#include "model/ModelEvents.h"
#include "model/ModelVariants.h"
#include "numerics/MathUtils.h"
#include "runtime/Progress.h"

namespace quarnel {

class TFieldFrames;

/// The time-step text a study starts with (the window's edit box edStep).
inline constexpr const char* kInitialTimeStep = "0.04";

/// The eight parameter texts, as typed in the edit boxes of the same names.
struct TParameterTexts {
  std::string edTubeLength = "1.0";
  std::string edTubeHeight = "0.4";
  std::string edTubeWidth = "0.4";
  std::string edSpeed = "1.0";
  std::string edRectCount = "12";
  std::string edHeightRibsCount = "6";
  std::string edWidthRibsCount = "6";
  std::string edH = "0.05";

  bool operator==(const TParameterTexts&) const = default;
};

/// The eight bounds of one time step.
struct StepBounds {
  Extended EndX = 0, OuterEndX = 0;
  Extended WallY = 0, InnerY = 0, OuterY = 0;
  Extended WallZ = 0, InnerZ = 0, OuterZ = 0;
};

/// A failure of a command that carries its message; nothing has changed
/// when it is thrown. what() is the message's identifier only: front ends
/// render Message.
class EMessageError : public std::runtime_error {
 public:
  explicit EMessageError(TMessage message) : std::runtime_error("quarnel message"), Message(std::move(message)) {}
  TMessage Message;
};

/// The conversion error of the time-step text (BadTimeStep with the text).
class EConvertError : public EMessageError {
 public:
  using EMessageError::EMessageError;
};

/// A time step that would need more memory than the machine has left, or one
/// past the largest step count; thrown before anything changes, so the state
/// stays usable (StepOutOfMemory, StepCountLimit).
class EResourceError : public EMessageError {
 public:
  using EMessageError::EMessageError;
};

/// The time step of a time-step text as the user typed it; EConvertError
/// (BadTimeStep with the text) when it does not convert.
Extended TimeStepOfText(const std::string& text);

/// Bytes of memory a time step may count on now: MemoryRoomBytes with the
/// step's reserve (the system's MemAvailable, the room under the process's
/// cgroup limit and under its address-space limit).
long double AvailableMemoryBytes();

/// The message of a command that ran out of memory; the state is as it was
/// before the command.
inline const TMessage kOutOfMemoryMessage{TMessageId::OutOfMemory, {}};

/// The refusal of a step when the step count is at its largest (2147483647).
inline const TMessage kStepCountLimitMessage{TMessageId::StepCountLimit, {}};

/// What an apply cancelled through its progress callback returns; the state
/// is then as it was before the apply.
inline const TMessage kApplyCancelledMessage{TMessageId::ApplyCancelled, {}};

/// The outcome of one streamline tracing.
struct TFlowLine {
  std::vector<T3dPoint> Points;   ///< the start point first
  std::vector<std::string> Rows;  ///< one text row per point
  std::optional<TMessage> Note;   ///< why the line ended early, shown to the user; none as a rule
};

class TFlowModel {
 public:
  explicit TFlowModel(TModelListener* listener = nullptr) : listener_(listener) {}
  TFlowModel(const TFlowModel&) = default;
  TFlowModel& operator=(const TFlowModel&) = default;
  TFlowModel(TFlowModel&&) = default;
  TFlowModel& operator=(TFlowModel&&) = default;

  /// The listener told of every change that is shown; not owned, may be null.
  void SetListener(TModelListener* listener) { listener_ = listener; }
  TModelListener* Listener() const { return listener_; }

  // Parameters and derived scalars, with their initial values.
  Extended TubeLength = 1.0L;
  Extended TubeHeight = 0.4L;
  Extended TubeWidth = 0.4L;
  Extended InflowSpeed = 1.0L;
  Integer RectCount = 12;
  Integer HeightRibsCount = 6;
  Integer WidthRibsCount = 6;
  Extended DiscrStep = 0.05L;
  Extended ActiveDiscrStep = 0.05L;
  Extended DiscrStepMargin = 0.05L * 1.001L;
  Extended DiscrStepSqr = 0.05L * 0.05L;
  Integer StepCount = 0;
  Extended ModelTime = 0;
  Extended MinCalcPointRibDistance = 0;
  /// How far behind the outlet (x = TubeLength / 2) free frames are kept;
  /// a frame all of whose corners lie further is dropped by the cull. 0 (the
  /// initial value) keeps every frame. Not touched by an apply or a reset.
  Extended WakeLength = 0;
  /// The eight texts of the last successful apply (the initial texts until
  /// then): what a saved study records as its parameters.
  TParameterTexts AppliedTexts;

  // Arrays, empty until the start-up sequence runs.
  TVortexFrameArray VortexFrames;
  TCalcPointArray CalcPoints;
  TFloatMatr InfluenceMatr;
  TFloatArray Gammas;
  TVortexFrameArray FreeVortexFrames;
  /// False while Gammas are not the solution of the present system: the
  /// elimination met a singular system (the intensities it could not reach
  /// keep their previous values), or a run has cleared the free frames and
  /// not yet made its first step. The next step starts from Gammas either
  /// way; a saved study records the flag, since such intensities cannot be
  /// derived again from the frames.
  bool GammasSolved = true;
  /// Whether Gammas were solved with the fast mode's right-hand side (the
  /// free frames' part summed in double precision, see RightHandSides): a
  /// mode switched after a step leaves them so until the next one, and a
  /// saved study records it, so that opening checks them against the same
  /// sums.
  bool GammasFast = false;

  /// The model variants of this study (ModelVariants.h); all at their
  /// defaults, the model as defined, unless a study chooses otherwise. Kept
  /// by an apply and a reset, like the wake length.
  TModelVariants Variants;

  /// The fastest free corner of the state the last step started from: its
  /// speed (the velocity the step moved it by) over |U|, the speed itself
  /// when U = 0; 0 before the first step of a run and without free frames.
  /// What the warning of a corner being flung reads (CornerFlung).
  Extended LastStepFastestCorner = 0;
  /// The step count of the state the last step started from (the state
  /// LastStepFastestCorner belongs to).
  Integer LastStepStart = 0;

  // --- Fast mode (FastMode.h) ----------------------------------------------
  /// The fast mode's settings; Enabled is false (exact) by default. Set them
  /// with SetFastMode, which starts the error record afresh.
  TFastSettings Fast;
  /// The fast mode's measured error: the largest relative velocity
  /// difference of the last measurement and the largest of all since the mode
  /// was set; negative before the first.
  double FastErrorLast = -1;
  double FastErrorMax = -1;
  /// Of the last measurement: the points evaluated exactly, and the points
  /// of the step it was made on; 0 before the first (and in a study opened
  /// from a file, which keeps only the errors).
  std::size_t FastErrorSampled = 0, FastErrorPoints = 0;
  /// Whether the last fast step's velocities took any of the tree's
  /// expansions: -1 not known (no fast step since the mode was set or the
  /// study opened), 0 none (every point summed directly, so the tolerance
  /// had no effect on that state), 1 some.
  int FastTreeUsed = -1;
  /// Sets the fast mode's settings and clears the error record; used from
  /// the next velocity or right-hand side computed on.
  void SetFastMode(const TFastSettings& settings);
  /// Measures the fast mode's error now, on the present state: the velocity
  /// at a sample of the points a step would move, fast and exact. Records it
  /// as a step's measurement does and returns it; -1 (nothing recorded) when
  /// the mode is off.
  double MeasureFastError();

  // --- Parameters and rebuild -------------------------------------------
  /// Reads the wake-length text ("" means 0, no limit); a text that is not a
  /// finite number of zero or more returns kWakeLengthRefusal and changes
  /// nothing. The new length is used from the next time step on.
  std::optional<TMessage> ApplyWakeLength(const std::string& text);
  /// The refusal the apply would give the eight texts (the first refused
  /// one's message, in the apply's order), or nullopt; nothing is changed.
  static std::optional<TMessage> CheckParameters(const TParameterTexts& texts);
  /// The same for a study with the given variants (a collocation on every
  /// wall makes the system larger, and its memory is checked for it).
  static std::optional<TMessage> CheckParameters(const TParameterTexts& texts, const TModelVariants& variants);
  /// Validates the eight texts in order; on the first failing one returns its
  /// message and changes nothing. On success stores them and runs the
  /// rebuild sequence; one that runs out of memory returns
  /// kOutOfMemoryMessage and changes nothing.
  ///
  /// The rebuild is computed into a model of its own and taken over only once
  /// it is complete, so the view and the state never show a half-built
  /// system. `progress`, when given, is told the fraction done between blocks
  /// of the assembly and steps of the elimination (on this thread); when it
  /// returns false the apply returns kApplyCancelledMessage and the state is
  /// bit for bit as it was, the kept system included.
  std::optional<TMessage> ApplyParameters(const TParameterTexts& texts, const TProgressCallback& progress = {});
  /// The apply with the given variants in place of the model's own: they are
  /// taken over with the texts, or not at all.
  std::optional<TMessage> ApplyParameters(const TParameterTexts& texts, const TModelVariants& variants,
                                          const TProgressCallback& progress = {});
  /// What applying the texts would cost (see ApplyCost.h); nullopt when
  /// the apply would refuse them. Changes nothing.
  std::optional<TApplyCost> EstimateApply(const TParameterTexts& texts) const;
  std::optional<TApplyCost> EstimateApply(const TParameterTexts& texts, const TModelVariants& variants) const;
  /// How many bound frames stand on the walls: they come first in
  /// VortexFrames and CalcPoints, the inflow grid after them. RectCount ring
  /// frames, or with collocation on every wall the wall panels.
  Integer WallFrameCount() const;
  /// Whether bound frame i stands at the outlet: the outlet ring frame, or
  /// with collocation on every wall the outlet station's four panels.
  bool IsOutletFrame(std::size_t i) const;
  /// The frame a step sheds from, at the outlet's rim, and the intensity it
  /// sheds with: the outlet ring frame and its intensity, or with
  /// collocation on every wall a ring frame on the outlet station's rim with
  /// the rim's mean intensity (see Model.cpp).
  TVortexFrame OutletRing() const;
  Extended OutletGamma() const;
  /// ResetModel, BuildMatrix, SolveGammas: start-up and every successful apply.
  void RebuildSequence();
  void ResetModel();
  /// Tells the listener of the whole state again: rebuilt, the free frames
  /// and the step counted. Used after a state is put in place as a whole, such
  /// as an opened study.
  void TellWholeState();
  void BuildDiscretization();

  // --- Intensity system --------------------------------------------------
  void BuildMatrix();
  /// The bound columns with the right-hand side of the free frames. Any
  /// exception (std::bad_alloc) leaves the state as it was.
  void UpdateMatrix();
  /// Any exception (std::bad_alloc) leaves the state as it was, when the
  /// columns are the kept ones (after BuildMatrix or UpdateMatrix).
  std::int16_t SolveGammas();

  // --- Velocity field ------------------------------------------------------
  /// The velocity at P: the bound frames' line vortices and the free frames
  /// with their core (Variants.Core), if any.
  T3dVector VelocityAt(T3dPoint P) const;
  /// VelocityAt at every point, bit for bit, on the run kernel: the frames
  /// prepared once (ExactField), the points spread over the worker threads.
  std::vector<T3dVector> VelocitiesAt(std::span<const T3dPoint> points) const;
  /// The same with frames prepared by ExactField on this unchanged state
  /// (for callers that evaluate in batches); out is as long as points.
  void VelocitiesAt(const TFieldFrames& field, std::span<const T3dPoint> points, std::span<T3dVector> out) const;
  /// The present state's frames prepared for the run kernel (bound frames
  /// with Gammas, then the free frames with their core); it refers to them,
  /// so it is valid while they stay as they are.
  TFieldFrames ExactField() const;
  /// The core of the free frames' ribs, of radius Variants.Core.Factor * h;
  /// none for the model as defined. Every velocity the free frames induce
  /// takes it.
  TRibCore FreeRibCore() const;
  /// The core of the bound frames' ribs in the motion of the free corners
  /// (Variants.Core.OnBoundRibs); none otherwise.
  TRibCore BoundRibCoreInMotion() const;

  // --- Streamlines ---------------------------------------------------------
  bool IsInsideTube(T3dPoint P) const;
  /// Traces one streamline, then tells the listener and returns it;
  /// std::bad_alloc while tracing tells nothing. At most kMaxFlowLineSteps
  /// steps are made; a line ended by that bound carries kFlowLineBoundNote.
  /// Throws EInterrupted (see Interruption.h) between two steps when asked
  /// to stop.
  TFlowLine BuildFlowLine(T3dPoint P0, Extended Length, Extended Step);
  /// The text row of one streamline point: x, y, z in fixed notation (10
  /// significant digits, 6 decimals), separated by TABs.
  static std::string FlowLineRow(T3dPoint p);

  // --- Free-frame motion ---------------------------------------------------
  StepBounds ComputeStepBounds() const;
  T3dPoint MoveFreePoint(T3dPoint P, Extended dt, const StepBounds& B) const;
  T3dPoint MoveShedPoint(T3dPoint P, Extended dt, const StepBounds& B) const;
  T3dPoint PushFromRim(T3dPoint N, T3dPoint E) const;
  /// The same corner rules with the free step N - P given directly instead of
  /// V * dt (the velocity lookup is the only difference).
  T3dPoint MoveFreePointBy(T3dPoint P, T3dVector step, const StepBounds& B) const;
  T3dPoint MoveShedPointFrom(T3dPoint N, const StepBounds& B) const;

  // --- Time steps ----------------------------------------------------------
  /// One time step of the free frames with the time-step text as typed.
  /// Throws EConvertError, before changing anything, on a bad text.
  void DoTimeStep(const std::string& timeStepText = kInitialTimeStep);
  /// DoTimeStep with an already converted time step. Throws EResourceError,
  /// before changing anything, when the step would exhaust memory.
  void DoTimeStepWith(Extended dt);
  /// Where a time step asks how much memory is left; tests replace it.
  long double (*AvailableMemory)() = &AvailableMemoryBytes;
  /// A generous estimate of the memory one free frame takes during a step
  /// (the frame, its moved copy, its prepared field data, its four
  /// velocities and its drawing).
  static constexpr long double kStepBytesPerFreeFrame = 4096;
  /// The memory a step leaves to the rest of the system.
  static constexpr long double kStepReserveBytes = 64.0L * 1024 * 1024;
  /// DoTimeStepWith, UpdateMatrix, SolveGammas, computed off to the side and
  /// then taken over at once: a step that runs out of memory (a failed
  /// allocation on any thread) throws EResourceError and changes nothing.
  void TimeStep(Extended dt);
  /// TimeStep with the time step of a text (TimeStepOfText): EConvertError,
  /// before anything else is checked, on a bad text.
  void TimeStep(const std::string& timeStepText = kInitialTimeStep);

  /// The start of a new run ("Старт"): the counters from zero and the free
  /// frames gone; the intensities stay those of the frames before until the
  /// first step solves the system again. Tells the listener of the frames
  /// (the step labels keep their texts until the first step).
  void BeginRun();

  /// A saved run taken back (a study file being opened): its free frames, its
  /// step count and model time, and the fast mode's error readings. The
  /// caller solves the system again afterwards (UpdateMatrix, SolveGammas).
  void RestoreRun(TVortexFrameArray freeFrames, Integer stepCount, Extended modelTime, double fastErrorLast,
                  double fastErrorMax);
  /// Intensities saved with a run, taken in place of those just solved: a
  /// fast study's own numbers, or ones that were not the solution of the
  /// system when saved (solved false; see GammasSolved).
  void RestoreGammas(std::vector<Extended> gammas, bool solved);

 private:
  /// The parameter values of eight valid texts.
  struct TParameterValues {
    Extended Length = 0, Height = 0, Width = 0, Speed = 0, Step = 0;
    Integer Rects = 0, Rows = 0, Cols = 0;
  };
  /// Reads and checks the texts in order: the message of the first refused
  /// one, or nullopt with the values filled in.
  static std::optional<TMessage> ReadParameters(const TParameterTexts& texts, TParameterValues& values,
                                                TWallCollocation collocation = TWallCollocation::TopWall);
  /// A model without view with the values, the texts, the variants and this
  /// model's other settings, reset to them (discretized, counters at zero, no
  /// system).
  TFlowModel ResetWith(const TParameterValues& values, const TParameterTexts& texts,
                       const TModelVariants& variants) const;
  /// ApplyParameters, throwing std::bad_alloc or ECancelled with the state
  /// as it was.
  std::optional<TMessage> ApplyParametersOrThrow(const TParameterTexts& texts, const TModelVariants& variants,
                                                 const TProgressCallback& progress);
  /// The wall panels of collocation on every wall (BuildDiscretization).
  void BuildWallPanels();
  /// The free frames after a step of dt from the present state, the shed
  /// frame last; changes nothing.
  /// In the fast mode, *fast is told whether the tree's expansions were
  /// used, and a step due for an error measurement puts it there (else the
  /// error is left as it is).
  /// *fastestCorner is told the fastest free corner's speed over |U| (the
  /// speed itself when U = 0; 0 without free frames).
  TVortexFrameArray MovedFreeFrames(Extended dt, TFastStepRecord* fast = nullptr,
                                    Extended* fastestCorner = nullptr) const;
  /// With sub-steps (TModelVariants::Substeps): every free corner moved as
  /// MovedFreeFrames moves it, in the order of StepPoints, those whose step
  /// is longer than h in sub-steps (see Motion.cpp); empty when no corner's
  /// is, so the step is the plain one.
  std::vector<T3dPoint> SubsteppedCorners(const std::vector<T3dVector>& velocities, Extended dt,
                                          const StepBounds& bounds) const;
  /// The velocity at p of every frame but free frame `own`, each summed
  /// exactly as VelocityAt sums it (the proximity rule applied), in the
  /// same order.
  T3dVector VelocityWithoutFreeFrame(T3dPoint p, std::size_t own) const;
  /// The points a step moves: every corner of every free frame as the end of
  /// the rib that ends there, then the four corners of the outlet ring
  /// (OutletRing).
  std::vector<T3dPoint> StepPoints() const;
  /// Records what a fast step or measurement found (an error below 0: none
  /// measured).
  void RecordFastError(const TFastStepRecord& fast);
  /// Takes over the frames of MovedFreeFrames (the previous ones are left in
  /// next), counts the step and shows it; allocates nothing.
  void CommitFreeFrames(TVortexFrameArray& next, Extended dt);
  /// Throws EResourceError when the step count can grow no further.
  void CheckStepCount() const;
  /// Throws EResourceError when a step with the present free frames would
  /// exhaust the memory left.
  void CheckStepMemory() const;
  void TellFreeFrames();
  void TellRebuilt();
  /// Makes the kept columns those of the present bound frames and calc
  /// points, and their elimination done; changes only intensityCache_.
  void EnsureKeptElimination();
  /// The right-hand sides of every row with the given free frames folded in.
  TFloatArray RightHandSides(const TVortexFrameArray& freeFrames) const;
  /// InfluenceMatr made n x (n + 1) if it is not; returns a matrix to swap
  /// in (empty when it already is).
  TFloatMatr SizedMatrixOrEmpty() const;
  /// The bound frames and calc points, flattened bit for bit with their counts.
  std::vector<Extended> GeometryKey() const;
  /// Assembles the coefficient columns of every row (rows spread over the
  /// worker threads) and keeps them in intensityCache_.
  void AssembleBoundColumns();
  /// The right-hand side of row i with the free frames folded in.
  Extended RightHandSide(std::size_t i, const TFieldFrames& freeFrames) const;

  TIntensityCache intensityCache_;

  TModelListener* listener_ = nullptr;
  /// The progress of the apply this model is being built for; null outside one.
  TApplyMeter* meter_ = nullptr;
};

/// The refusal of a wake-length text that is not a finite number >= 0.
inline const TMessage kWakeLengthRefusal{TMessageId::BadWakeLength, {}};

/// The text a wake length is shown with in an edit box: "" for no limit,
/// else the shortest text that reads back to the same value.
std::string WakeLengthText(Extended wakeLength);
/// Reads a wake-length text as ApplyWakeLength does ("" or blanks: 0, no
/// limit); kWakeLengthRefusal, value untouched, for any other text that is
/// not a finite number of zero or more.
std::optional<TMessage> ReadWakeLength(std::string_view text, Extended& value);

/// The shed step of the first free frame with a corner that is not a finite
/// number, or none. A close pass of frames can fling a corner far away in one
/// step and make it non-finite in the next; the state then gives no numbers
/// and cannot be saved.
std::optional<Integer> FirstNonFiniteFreeFrame(const TFlowModel& model);

/// How many frames keep one thread of a single velocity's sum busy long
/// enough to repay its wake-up; fewer frames a thread and the sum is spread
/// over fewer threads (bench/ModelBench.cpp, "Streamline", measures it).
inline constexpr std::size_t kFramesPerVelocityThread = 256;
/// The threads one velocity among `frames` frames is spread over: the worker
/// threads, but none with fewer than kFramesPerVelocityThread frames.
int VelocityThreads(std::size_t frames);
/// The threads a streamline's step among `frames` frames is spread over:
/// one (the run kernel on the calling thread) unless at least
/// kMinStreamlineThreads threads would each have kFramesPerStreamlineThread
/// frames; measured by bench/scaling (quarnel_scaling_bench --only streamline).
inline constexpr std::size_t kFramesPerStreamlineThread = 2048;
inline constexpr int kMinStreamlineThreads = 8;
int StreamlineThreads(std::size_t frames);

/// Largest number of steps one streamline tracing makes, so that it always
/// ends soon whatever Length / Step is: the line ends there with
/// kFlowLineBoundNote.
inline constexpr long kMaxFlowLineSteps = 100000;
inline const TMessage kFlowLineBoundNote{TMessageId::FlowLineBound, {}};

}  // namespace quarnel
