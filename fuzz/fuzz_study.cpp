// The study reader on any bytes. A refused file comes with a message and
// leaves the open study (model and extras) bit for bit as it was; an
// accepted one gives a study whose own file reads back to the same state and
// the same text.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "model/NumberText.h"
#include "study/StudyFile.h"

using namespace quarnel;

namespace {

// The bytes as a file without touching the disk: a memory file opened by its
// /proc path, as the reader opens any path.
struct TMemoryFile {
  int fd = -1;
  std::string path;
  TMemoryFile(const uint8_t* data, size_t size) {
    fd = memfd_create("study", 0);
    if (fd < 0) return;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~TMemoryFile() {
    if (fd >= 0) close(fd);
  }
};

bool SameExtras(const TStudyExtras& a, const TStudyExtras& b) {
  if (a.TimeStep != b.TimeStep || a.PointTexts != b.PointTexts || a.FlowLineTexts != b.FlowLineTexts ||
      a.FlowLines.size() != b.FlowLines.size())
    return false;
  for (size_t i = 0; i < a.FlowLines.size(); ++i) {
    if (a.FlowLines[i].size() != b.FlowLines[i].size()) return false;
    for (size_t k = 0; k < a.FlowLines[i].size(); ++k)
      if (!SamePointBits(a.FlowLines[i][k], b.FlowLines[i][k])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TStudyRecord record;
  if (const std::optional<TMessage> reason = ReadStudyText(text, record)) {
    if (MessageText(*reason).empty()) Violation("a refusal without a reason");
  } else {
    // Large systems and long wakes are legitimate but slow to solve.
    Integer rings = 0, rows = 0, cols = 0;
    TryTextToInteger(record.Settings.Rings, rings);
    TryTextToInteger(record.Settings.Rows, rows);
    TryTextToInteger(record.Settings.Cols, cols);
    if (rings > 40 || rows > 8 || cols > 8 || record.FreeFrames.size() > 100) return 0;
  }

  const TMemoryFile file(data, size);
  if (file.fd < 0) return 0;
  TFlowModel model = SteppedModel();
  TStudyExtras extras;
  extras.FlowLines.push_back({Point3d(1, 0, 0)});
  const TFlowModel before = model;
  const TStudyExtras extrasBefore = extras;
  if (const std::optional<TMessage> message = LoadStudy(file.path, model, extras)) {
    if (MessageText(*message).empty()) Violation("a refusal without a message");
    if (!SameStateBits(model, before)) Violation("a refused file changed the model");
    if (!SameExtras(extras, extrasBefore)) Violation("a refused file changed the extras");
    return 0;
  }
  const std::string saved = StudyText(model, extras);
  TStudyRecord again;
  if (ReadStudyText(saved, again)) Violation("a study's own file was refused");
  TFlowModel reopened;
  if (BuildStudyModel(again, reopened)) Violation("a study's own file did not rebuild");
  if (!SameStateBits(model, reopened)) Violation("a study's own file gave another state");
  if (!SameExtras(extras, again.Extras)) Violation("a study's own file gave other extras");
  if (StudyText(reopened, again.Extras) != saved) Violation("a study's own file gave another text");
  return 0;
}
