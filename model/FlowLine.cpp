// Streamline tracing: fixed-length steps along the local velocity, ending
// early where a step crosses a side wall of the tube or enters x < 0 from
// inside the tube.
#include <cmath>

#include "model/FieldFrames.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "runtime/Interruption.h"

namespace quarnel {

std::string TFlowModel::FlowLineRow(T3dPoint p) {
  return FormatFixed(p.x, 10, 6) + "\t" + FormatFixed(p.y, 10, 6) + "\t" + FormatFixed(p.z, 10, 6);
}

bool TFlowModel::IsInsideTube(T3dPoint P) const {
  return std::fabs(P.x) < TubeLength / 2 && std::fabs(P.y) < TubeHeight / 2 && std::fabs(P.z) < TubeWidth / 2;
}

TFlowLine TFlowModel::BuildFlowLine(T3dPoint P0, Extended Length, Extended Step) {
  TFlowLine line;
  line.Points.push_back(P0);
  line.Rows.push_back(FlowLineRow(P0));

  T3dPoint P = P0;
  Extended travelled = 0;
  const Extended halfL = TubeLength / 2;
  // The count of steps is bounded, so that a tracing ends soon for any
  // Length / Step (a step of zero or below never ends the loop by itself).
  long steps = 0;
  // Every step's velocity is VelocityAt's, from the frames prepared once for
  // the whole line and summed by the run kernel on this thread. Spreading a
  // step's terms over threads costs about four times the kernel's time a
  // frame (a call for each frame, then their sum in order), so it pays only
  // on many threads with many frames each (StreamlineThreads).
  const TFieldFrames field = ExactField();
  const int threads = StreamlineThreads(field.Size());
  TFieldFrames::TTerms room;
  while (Length > travelled) {
    if (steps == kMaxFlowLineSteps) {
      line.Note = kFlowLineBoundNote;
      break;
    }
    ++steps;
    ThrowIfInterrupted();
    const T3dVector V = field.VelocityAtOverFrames(P, ActiveDiscrStep, threads, room);
    const Extended speed = VectorLength(V);
    // Where the velocity is zero (no frames, all intensities zero, every frame
    // left out) or not finite, the direction of the step is undefined: the
    // line ends at its last accepted point.
    if (!(speed > 0) || !std::isfinite(speed)) break;
    const Extended k = Step / speed;
    const T3dVector D = VectorScale(V, k);
    const T3dPoint Pprev = P;
    P = T3dPoint{P.x + D.x, P.y + D.y, P.z + D.z};
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) break;
    const bool inPrev = IsInsideTube(Pprev);
    const bool inNew = IsInsideTube(P);
    if (inPrev && P.x < 0) {
      // A start inside the tube at x < 0 gives a line of its start alone:
      // said, so the single row is not taken for a fault.
      if (line.Points.size() == 1) line.Note = Message(TMessageId::FlowLineEndsAtStart);
      break;
    }
    if (inPrev != inNew && std::fabs(P.x) < halfL && std::fabs(Pprev.x) < halfL) break;
    line.Points.push_back(P);
    line.Rows.push_back(FlowLineRow(P));
    travelled = travelled + Step;
  }
  // The listener hears of the line only once it is whole: a tracing that
  // runs out of memory (std::bad_alloc) leaves the rows and the picture of
  // the previous line as they were.
  if (listener_) listener_->FlowLineAdded(line);
  return line;
}

}  // namespace quarnel
